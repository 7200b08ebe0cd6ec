// Conveniences for the headless host and its tests that the binding library extensions are
// written against does not offer: UTF-8 std::string conversions, Dictionary access by position,
// callables from C++ functions, the tree propagation the host's root drives, the overlap state it
// keeps per area, and typing into a line edit. Extension code never includes this header.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/godot/gd_editor.h"
#include "platform/godot/gd_packed_scene.h"

namespace godot {
namespace host {

std::string std_utf8(const String &s);
inline std::string std_utf8(const StringName &s) { return std_utf8(String(s)); }
inline std::string std_utf8(const NodePath &s) { return std_utf8(String(s)); }
String from_std(const std::string &utf8);

// The i-th key and value in insertion order; Nil out of range.
Variant key_at(const Dictionary &d, int64_t i);
Variant value_at(const Dictionary &d, int64_t i);

// A callable running a C++ function; it holds the function until its last copy is gone.
Callable callable_from_function(std::function<Variant(const Variant **, int)> fn, const String &text = "<function>");

// The host's root entering and leaving the tree, and becoming ready.
void propagate_enter_tree(Node *node);
void propagate_ready(Node *node);
void propagate_exit_tree(Node *node);

// The areas an area currently overlaps, kept by the host's physics step.
std::vector<ObjectID> &overlap_state(Area3D *area);

// What typing does: sets the text and emits "text_changed".
void type_text(LineEdit *edit, const String &text);

// The class and properties of an object read from text (Object(Class, ...) in project.godot).
void set_text_object(Resource *r, const String &cls, const Dictionary &properties);
bool get_text_object(const Resource *r, String &r_cls, Dictionary &r_properties);

// The records a scene loader fills: what instantiate() builds.
internal::SceneRecords &scene_records(PackedScene *scene);

// The inspector plug-ins an editor plug-in added, for the host's inspector.
std::vector<Ref<EditorInspectorPlugin>> inspector_plugins(const EditorPlugin *plugin);

struct Access {
    static std::vector<Ref<EditorInspectorPlugin>> inspector_plugins(const EditorPlugin *p) { return p->m_inspector_plugins; }
    static void set_text_object(Resource *r, const String &cls, const Dictionary &p) {
        r->m_text_class = cls;
        r->m_text_properties = p;
    }
    static bool get_text_object(const Resource *r, String &cls, Dictionary &p) {
        if (r->m_text_class.is_empty()) return false;
        cls = r->m_text_class;
        p = r->m_text_properties;
        return true;
    }
    static Variant key_at(const Dictionary &d, int64_t i) { return d.key_at(i); }
    static Variant value_at(const Dictionary &d, int64_t i) { return d.value_at(i); }
    static void propagate_enter_tree(Node *n) { n->propagate_enter_tree(); }
    static void propagate_ready(Node *n) { n->propagate_ready(); }
    static void propagate_exit_tree(Node *n) { n->propagate_exit_tree(); }
    static std::vector<ObjectID> &overlap_state(Area3D *a) { return a->m_overlaps; }
    static internal::SceneRecords &scene_records(PackedScene *s) { return s->m_records; }
};

} // namespace host
} // namespace godot
