// The text-scene reader behind ResourceLoader::load for .tscn and .tres files: the formats the
// game engine's editor writes (format 3, and format 4, which differs only in writing a
// PackedByteArray as one base64 string), read into a PackedScene whose instantiate() builds the
// tree, or into the resource a .tres file holds.
//
//   [gd_scene load_steps=3 format=3 uid="uid://..."]
//   [ext_resource type="Script" path="res://main.gd" id="1_a"]     loaded through ResourceLoader
//   [sub_resource type="BoxShape3D" id="Box_b"]                    made here, properties below it
//   size = Vector3(2, 2, 2)
//   [node name="Main" type="Node3D"]                               the root: no parent
//   script = ExtResource("1_a")
//   [node name="Area" type="Area3D" parent="." groups=["zones"]]
//   [node name="Sub" parent="." instance=ExtResource("2_c")]      a sub-scene instanced here
//   [connection signal="area_entered" from="Area" to="." method="_on_enter" flags=3 binds=[1]]
//
//   [gd_resource type="Environment" format=3 uid="uid://..."]      a .tres: ext and sub resources,
//   [resource]                                                     then the resource's properties
//
// Values are those of VariantText.h and may span lines. An [ext_resource] with a uid="uid://..."
// the project knows is loaded from where that uid is now; otherwise from its path.
//
// The host runs a game's audio and is not the game engine: a node or resource of a class it does
// not have is kept as a placeholder (MissingNode, MissingResource) with its properties, and an
// [ext_resource] that does not load stands as a placeholder of its type. Those are told once per
// file, as a note ("<path>:<line> - Note: ..."), and the load goes on. A fault of the file itself
// (its syntax, a format it does not read, a parent not declared, a scene in itself) ends the load:
// it is reported once, with its line ("<path>:<line> - Parse Error: ..."), and nothing is returned.
#pragma once

#include <functional>
#include <string>

#include "platform/godot/godot.h"

namespace vexlo_host {

using LoadErrorSink = std::function<void(const std::string &text)>;

struct TextLoadContext {
    LoadErrorSink error; // a fault: the load ends
    LoadErrorSink note;  // what the load kept as a placeholder; the load goes on
    // The res:// path a "uid://..." stands for, or "" when the project does not know it.
    std::function<std::string(const std::string &uid)> resolve_uid;
};

// Reads `text` (the file at `path`, a res:// path) into a scene. Resources it names are loaded
// through ResourceLoader, so their own faults are reported by their loaders; a scene that
// instances itself, directly or through others, is refused.
godot::Ref<godot::PackedScene> load_text_scene(const std::string &path, const std::string &text, const TextLoadContext &context);

// Reads a text resource file ([gd_resource]) into its resource: of its class when the host has
// it, else a MissingResource holding its properties.
godot::Ref<godot::Resource> load_text_resource(const std::string &path, const std::string &text, const TextLoadContext &context);

// The uid a text scene or resource file declares in its header ("uid://..."), or "".
std::string text_file_uid(const std::string &text);

} // namespace vexlo_host
