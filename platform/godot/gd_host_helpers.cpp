#include "platform/godot/gd_host_helpers.h"

#include <utility>

namespace godot {
namespace host {

std::string std_utf8(const String &s) {
    CharString u = s.utf8();
    return std::string(u.get_data(), (size_t)u.length());
}
String from_std(const std::string &utf8) { return String::utf8(utf8.data(), (int64_t)utf8.size()); }

Variant key_at(const Dictionary &d, int64_t i) { return Access::key_at(d, i); }
Variant value_at(const Dictionary &d, int64_t i) { return Access::value_at(d, i); }

namespace {
class FunctionCallable : public CallableCustom {
public:
    FunctionCallable(std::function<Variant(const Variant **, int)> fn, const String &text)
        : m_fn(std::move(fn)), m_text(text) {}
    void call(const Variant **args, int argc, Variant &r_return, GDExtensionCallError &r_call_error) const override {
        r_call_error.error = GDEXTENSION_CALL_OK;
        r_return = m_fn(args, argc);
    }
    String get_as_text() const override { return m_text; }

private:
    std::function<Variant(const Variant **, int)> m_fn;
    String m_text;
};
} // namespace

Callable callable_from_function(std::function<Variant(const Variant **, int)> fn, const String &text) {
    return Callable(new FunctionCallable(std::move(fn), text));
}

void propagate_enter_tree(Node *node) { if (node) Access::propagate_enter_tree(node); }
void propagate_ready(Node *node) { if (node) Access::propagate_ready(node); }
void propagate_exit_tree(Node *node) { if (node) Access::propagate_exit_tree(node); }
std::vector<ObjectID> &overlap_state(Area3D *area) { return Access::overlap_state(area); }
internal::SceneRecords &scene_records(PackedScene *scene) { return Access::scene_records(scene); }

void set_text_object(Resource *r, const String &cls, const Dictionary &properties) {
    if (r) Access::set_text_object(r, cls, properties);
}
bool get_text_object(const Resource *r, String &r_cls, Dictionary &r_properties) {
    return r && Access::get_text_object(r, r_cls, r_properties);
}

std::vector<Ref<EditorInspectorPlugin>> inspector_plugins(const EditorPlugin *plugin) {
    return plugin ? Access::inspector_plugins(plugin) : std::vector<Ref<EditorInspectorPlugin>>();
}

void type_text(LineEdit *edit, const String &text) {
    if (!edit) return;
    edit->set_text(text);
    edit->emit_signal("text_changed", text);
}

} // namespace host
} // namespace godot
