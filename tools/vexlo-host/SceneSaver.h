// The text-scene writer behind the editor's save: the scene under its root in the form the
// reader (SceneLoader.h) takes and the game engine's editor writes, format 3. Only what the
// scene itself holds is written: the nodes the root owns, their properties that differ from a
// new node of their class, scripts and file resources as [ext_resource], resources without a
// file as [sub_resource], groups, and the persistent connections between saved nodes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/godot/godot.h"

namespace vexlo_host {

struct SavedConnection {
    godot::StringName signal;
    godot::Callable callable;
    uint32_t flags;
};

struct SceneSaveSource {
    // The stored properties of a class, its ancestors' first.
    std::function<std::vector<godot::PropertyInfo>(const godot::String &class_name)> properties;
    // The connections made on an object's signals.
    std::function<std::vector<SavedConnection>(godot::Object *object)> connections;
};

// The file's text; `uid` (may be empty) goes into the header as it stood in the file before.
godot::String write_text_scene(godot::Node *root, const SceneSaveSource &source, const godot::String &uid);

// The global script classes of a project, from the editor's cache file
// (.godot/global_script_class_cache.cfg: `list=Array[Dictionary]([{...}, ...])`). False with a
// message when the text does not hold such a list.
bool read_global_class_cache(const std::string &text, godot::Array &r_classes, std::string &r_error);

} // namespace vexlo_host
