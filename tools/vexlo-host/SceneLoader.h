// The text-scene reader behind ResourceLoader::load for .tscn files: the format the game
// engine's editor writes (format 3), read into a PackedScene whose instantiate() builds the tree.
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
// Values are those of VariantText.h and may span lines. The first fault ends the load: it is
// reported once, with its line ("<path>:<line> - Parse Error: ..."), and nothing is returned.
#pragma once

#include <functional>
#include <string>

#include "platform/godot/godot.h"

namespace vexlo_host {

using LoadErrorSink = std::function<void(const std::string &text)>;

// Reads `text` (the file at `path`, a res:// path) into a scene. Resources it names are loaded
// through ResourceLoader, so their own faults are reported by their loaders; a scene that
// instances itself, directly or through others, is refused.
godot::Ref<godot::PackedScene> load_text_scene(const std::string &path, const std::string &text, const LoadErrorSink &error);

} // namespace vexlo_host
