// Text scenes through ResourceLoader: every section kind, an instanced sub-scene, connections
// with binds, values over several lines, and broken files refused with their line.
#include <fstream>

#include "HostFixture.h"
#include "platform/godot/gd_host_helpers.h"

using namespace godot;
using vexlo_host::LogEntry;

namespace vxtest {
namespace {

class HostSceneLoader : public SceneHostFixture {
protected:
    Ref<PackedScene> load(const std::string &path) {
        return ResourceLoader::get_singleton()->load(String::utf8(path.c_str()), "", ResourceLoader::CACHE_MODE_IGNORE);
    }
    // Errors that name this place of a file ("<file>:<line> - ").
    size_t errors_at(const std::string &file, int line) {
        return host->count_log(LogEntry::ERROR, file + ":" + std::to_string(line) + " - ");
    }
    size_t errors_in(const std::string &file) { return host->count_log(LogEntry::ERROR, file + ":"); }
};

TEST_F(HostSceneLoader, InstantiateBuildsTheTreeOwnedByItsRoot) {
    Ref<PackedScene> scene = load("res://main.tscn");
    ASSERT_TRUE(scene.is_valid());
    EXPECT_TRUE(scene->can_instantiate());
    Node *main = scene->instantiate();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_EQ(main->get_name(), StringName("Main"));
    EXPECT_EQ(main->get_class(), String("Node3D"));
    EXPECT_FALSE(main->is_inside_tree()); // built outside the tree; the caller adds it
    Ref<Script> script = host->get(main, "script");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(script->get_path(), String("res://main.gd"));

    struct Expected {
        const char *path, *cls, *owner;
    } nodes[] = {
        {"First", "ProbeNode", "Main"},  {"Zone", "ProbeArea", "Main"},  {"Zone/Shape", "CollisionShape3D", "Main"},
        {"Sub", "Node3D", "Main"},       {"Sub/Inner", "Node3D", "Sub"}, {"Sub/Inner/Deep", "ProbeNode", "Main"},
    };
    for (const Expected &e : nodes) {
        Node *n = main->get_node_or_null(NodePath(e.path));
        ASSERT_NE(n, nullptr) << e.path;
        EXPECT_EQ(n->get_class(), String(e.cls)) << e.path;
        ASSERT_NE(n->get_owner(), nullptr) << e.path;
        EXPECT_EQ(n->get_owner()->get_name(), StringName(e.owner)) << e.path;
    }
    // Properties in file order: the position written after the transform wins.
    Node3D *first = Object::cast_to<Node3D>(main->get_node_or_null(NodePath("First")));
    EXPECT_EQ(first->get_position(), Vector3(5, 6, 7));
    TypedArray<StringName> groups = first->get_groups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(StringName(groups[0]), StringName("probes"));
    EXPECT_TRUE(first->is_in_group("loud"));
    // The sub-resource, with its property.
    CollisionShape3D *shape = Object::cast_to<CollisionShape3D>(main->get_node_or_null(NodePath("Zone/Shape")));
    Ref<BoxShape3D> box = shape->get_shape();
    ASSERT_TRUE(box.is_valid());
    EXPECT_EQ(box->get_size(), Vector3(2, 3, 4));
    // The instanced sub-scene: its root renamed, the outer scene's value over its own, and its
    // own script and multi-line metadata kept.
    Node3D *sub = Object::cast_to<Node3D>(main->get_node_or_null(NodePath("Sub")));
    EXPECT_EQ(sub->get_position(), Vector3(0, 0, -9));
    EXPECT_TRUE(Ref<Script>(host->get(sub, "script")).is_valid());
    Dictionary info = sub->get_meta("info");
    EXPECT_EQ(info["name"], Variant("sub"));
    EXPECT_EQ(Array(info["ids"]).size(), 2);
    // A second instance is a tree of its own.
    Node *again = scene->instantiate();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->get_node_or_null(NodePath("First")), first);
    memdelete(again);
    memdelete(main);
}

TEST_F(HostSceneLoader, ConnectionsCarryTheirBindsAndFlags) {
    Node *main = Object::cast_to<PackedScene>(load("res://main.tscn").ptr())->instantiate();
    ASSERT_NE(main, nullptr);
    host->root()->add_child(main);
    host->call(probe, "clear_events");
    Area3D *zone = Object::cast_to<Area3D>(main->get_node_or_null(NodePath("Zone")));
    Area3D *other = Object::cast_to<Area3D>(host->instantiate("Area3D"));
    other->set_name("Visitor");
    host->root()->add_child(other);
    host->inject_area_entered(zone, other);
    // flags=3 (deferred | persistent): the call waits for the end of the frame.
    Array notes = events();
    EXPECT_FALSE(notes.has("zone"));
    host->flush_deferred();
    notes = events();
    EXPECT_TRUE(notes.has("zone")) << host::std_utf8(Variant(notes).stringify());
    // The signal's own argument, then the binds in order.
    EXPECT_EQ(host->count_log(LogEntry::PRINT, ": zone 7"), 1u);
    // The plain connection to the script's method ran when First got ready in the tree.
    EXPECT_EQ(host->count_log(LogEntry::PRINT, "[Probe] first is ready"), 1u);
    // Connections that name a freed object go with it.
    TypedArray<Dictionary> before = zone->get_signal_connection_list("area_entered");
    host->root()->remove_child(main);
    memdelete(main);
    host->free_object(other);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_GE(before.size(), 2); // ProbeArea's own and the scene's
}

// A connection with binds goes when its target is freed, as a plain one does: the source that
// stays emits to nobody.
TEST_F(HostSceneLoader, BoundConnectionsGoWithTheirTarget) {
    write("bound.tscn",
          "[gd_scene format=3]\n"
          "[node name=\"Main\" type=\"Node3D\"]\n"
          "[node name=\"Source\" type=\"ProbeArea\" parent=\".\"]\n"
          "[node name=\"Target\" type=\"ProbeNode\" parent=\".\"]\n"
          "[connection signal=\"area_entered\" from=\"Source\" to=\"Target\" method=\"set_log_process\" unbinds=1 binds=[true]]\n");
    Node *main = Object::cast_to<PackedScene>(load("res://bound.tscn").ptr())->instantiate();
    ASSERT_NE(main, nullptr);
    Area3D *source = Object::cast_to<Area3D>(main->get_node_or_null(NodePath("Source")));
    Node *target = main->get_node_or_null(NodePath("Target"));
    ASSERT_EQ(source->get_signal_connection_list("area_entered").size(), 1);
    // unbinds drops the signal's area, binds gives the flag: set_log_process(true).
    source->emit_signal("area_entered", source);
    EXPECT_TRUE((bool)host->get(target, "log_process"));
    main->remove_child(source);
    memdelete(main);
    EXPECT_EQ(source->get_signal_connection_list("area_entered").size(), 0);
    memdelete(source);
}

TEST_F(HostSceneLoader, BrokenScenesAreRefusedAtTheirLine) {
    const std::string head = "[gd_scene load_steps=2 format=3]\n\n";
    const std::string root = "[node name=\"Main\" type=\"Node3D\"]\n";
    struct Case {
        const char *what;
        std::string text;
        int line;
    } cases[] = {
        {"missing parent", head + root + "[node name=\"X\" type=\"Node3D\" parent=\"Nowhere\"]\n", 4},
        {"bad value", head + root + "position = Vector3(1, 2\n", 4},
        {"bad value, unknown word", head + root + "position = Nonsense(1)\n", 4},
        {"format 2", "[gd_scene load_steps=2 format=2]\n\n" + root, 1},
        {"format 5", "[gd_scene load_steps=2 format=5]\n\n" + root, 1},
        {"base64 that is not", head + root + "metadata/b = PackedByteArray(\"AB$C\")\n", 4},
        {"open Dictionary", head + root + "metadata/info = {\n\"a\": 1,\n\n[node name=\"X\" type=\"Node3D\" parent=\".\"]\n", 4},
        {"value open at the end", head + root + "metadata/info = [1,\n2,\n", 4},
        {"ExtResource not declared", head + root + "script = ExtResource(\"9\")\n", 4},
        {"SubResource not declared", head + root + "[node name=\"S\" type=\"CollisionShape3D\" parent=\".\"]\nshape = SubResource(\"b\")\n", 5},
        {"a scene in itself", head + "[ext_resource type=\"PackedScene\" path=\"res://broken.tscn\" id=\"1\"]\n" + root, 3},
        {"second root", head + root + "[node name=\"Other\" type=\"Node3D\"]\n", 4},
        {"root with a parent", head + "[node name=\"Main\" type=\"Node3D\" parent=\".\"]\n", 3},
        {"no header", root, 1},
        {"line without '='", head + root + "position Vector3(1, 2, 3)\n", 4},
        {"unknown section", head + root + "[frobnicate name=\"x\"]\n", 4},
        {"header not closed", head + "[node name=\"Main\" type=\"Node3D\"\n", 3},
        {"node without type", head + root + "[node name=\"X\" parent=\".\"]\n", 4},
        {"connection to nowhere", head + root + "[connection signal=\"ready\" from=\"Ghost\" to=\".\" method=\"m\"]\n", 4},
        {"not a Node class", head + root + "[node name=\"X\" type=\"BoxShape3D\" parent=\".\"]\n", 4},
        {"a resource file's header in a scene", "[gd_resource type=\"Resource\" format=3]\n" + root, 1},
    };
    for (const Case &c : cases) {
        write("broken.tscn", c.text);
        host->clear_log();
        Ref<Resource> r = load("res://broken.tscn");
        EXPECT_TRUE(r.is_null()) << c.what;
        EXPECT_EQ(errors_at("res://broken.tscn", c.line), 1u) << c.what << "\n" << c.text;
        EXPECT_EQ(errors_in("res://broken.tscn"), 1u) << c.what;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, "Failed loading resource: res://broken.tscn."), 1u) << c.what;
    }
    // A failed load is not cached: the mended file loads.
    write("broken.tscn", head + root);
    EXPECT_TRUE(ResourceLoader::get_singleton()->load("res://broken.tscn").is_valid());
}

// Nodes, sections and connections the editor writes that need nothing here load as they are:
// comments, quoted property names, index attributes, [editable] and unbinds.
TEST_F(HostSceneLoader, EditorExtrasAreAccepted) {
    write("extras.tscn",
          "[gd_scene format=3 uid=\"uid://x\"]\n"
          "[ext_resource type=\"PackedScene\" path=\"res://parts/sub.tscn\" id=\"1\"]\n"
          "[node name=\"Main\" type=\"Node3D\"]\n"
          "\"metadata/odd name\" = 1\n"
          "[node name=\"Sub\" parent=\".\" index=\"0\" instance=ExtResource(\"1\")]\n"
          "[node name=\"P\" type=\"ProbeNode\" parent=\".\" unique_id=12]\n"
          "[connection signal=\"tree_exiting\" from=\"P\" to=\".\" method=\"say\" unbinds=0]\n"
          "[editable path=\"Sub\"]\n");
    Ref<PackedScene> scene = load("res://extras.tscn");
    ASSERT_TRUE(scene.is_valid());
    Node *main = scene->instantiate();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ((int64_t)main->get_meta("odd name"), 1);
    EXPECT_NE(main->get_node_or_null(NodePath("Sub/Inner")), nullptr);
    memdelete(main);
}

// Format 4 differs from 3 in writing a PackedByteArray as one base64 string; both forms read to
// the same bytes, checked against the bytes the text encodes (RFC 4648's own examples among them).
TEST_F(HostSceneLoader, Format4ReadsByteArraysInBase64) {
    struct Case {
        const char *text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"\"\"", {}},
        {"\"Zg==\"", {'f'}},
        {"\"Zm8=\"", {'f', 'o'}},
        {"\"Zm9vYmFy\"", {'f', 'o', 'o', 'b', 'a', 'r'}},
        {"\"AP8Q/w\"", {0x00, 0xFF, 0x10, 0xFF}}, // padding left out
        {"0, 255, 16", {0, 255, 16}},             // the format 3 form in a format 4 file
    };
    for (const Case &c : cases) {
        write("f4.tscn", std::string("[gd_scene format=4 uid=\"uid://f4\"]\n[node name=\"Main\" type=\"Node3D\"]\nmetadata/b = PackedByteArray(") +
                             c.text + ")\n");
        host->clear_log();
        Ref<PackedScene> scene = load("res://f4.tscn");
        ASSERT_TRUE(scene.is_valid()) << c.text;
        Node *main = scene->instantiate();
        ASSERT_NE(main, nullptr) << c.text;
        PackedByteArray got = main->get_meta("b");
        std::vector<uint8_t> bytes;
        for (int64_t i = 0; i < got.size(); ++i) bytes.push_back(got[i]);
        EXPECT_EQ(bytes, c.bytes) << c.text;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u) << c.text;
        memdelete(main);
    }
}

// An extension's class the loaded extension does not register (a misspelt Vx... class), and a
// property an extension's class does not have, are each an error line of their own, naming the
// line, the node and the name: they are not items of the file's note about what the host lacks.
TEST_F(HostSceneLoader, AnExtensionsUnknownClassOrPropertyIsAnErrorOfItsOwn) {
    write("typo.tscn", "[gd_scene format=3]\n"                                    // 1
                       "[node name=\"Main\" type=\"Node3D\"]\n"                    // 2
                       "[node name=\"Ev\" type=\"VxEvnt3D\" parent=\".\"]\n"        // 3
                       "[node name=\"P\" type=\"ProbeNode\" parent=\".\"]\n"        // 4
                       "volum = 3\n"                                                // 5
                       "[node name=\"Body\" type=\"CharacterBody3D\" parent=\".\"]\n"); // 6
    host->clear_log();
    Ref<PackedScene> scene = load("res://typo.tscn");
    ASSERT_TRUE(scene.is_valid());
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "res://typo.tscn:3 - Error: Node 'Ev' is of class 'VxEvnt3D', which the loaded extension does not register"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "res://typo.tscn:5 - Error: Property 'volum' of node 'P' (ProbeNode) is not one ProbeNode has: left out."), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 2u);
    // What the host itself lacks is still the one note, and names neither.
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://typo.tscn:6 - Note: Node 'Body' of class 'CharacterBody3D'"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "Vx"), 0u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "volum"), 0u);
}

// Classes the host does not have, and resources it cannot load, leave placeholders that keep what
// the file wrote; the scene loads, says so once for the file (at the first one's line, the others'
// lines after it), and its known nodes work.
TEST_F(HostSceneLoader, WhatTheHostLacksIsKeptAsPlaceholders) {
    write("shader.gdshader", "shader_type spatial;\n");
    write("mesh.res", std::string("RSRC\0\0\0\0", 8));
    const std::string text =
        "[gd_scene load_steps=6 format=3]\n"                                                        // 1
        "[ext_resource type=\"Shader\" path=\"res://shader.gdshader\" id=\"1_sh\"]\n"               // 2
        "[ext_resource type=\"ArrayMesh\" path=\"res://mesh.res\" id=\"2_me\"]\n"                   // 3
        "[ext_resource type=\"Texture2D\" path=\"res://absent.png\" id=\"3_tx\"]\n"                 // 4
        "[sub_resource type=\"PrismMesh\" id=\"PrismMesh_a\"]\n"                                    // 5
        "size = Vector3(2, 3, 4)\n"                                                                 // 6
        "left_to_right = 0.25\n"                                                                    // 7
        "[node name=\"Main\" type=\"Node3D\"]\n"                                                    // 8
        "[node name=\"Body\" type=\"CharacterBody3D\" parent=\".\"]\n"                              // 9
        "transform = Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0)\n"                             // 10
        "mesh = SubResource(\"PrismMesh_a\")\n"                                                     // 11
        "shader = ExtResource(\"1_sh\")\n"                                                          // 12
        "[node name=\"Probe\" type=\"ProbeNode\" parent=\"Body\"]\n"                                // 13
        "[node name=\"Tex\" type=\"Sprite3D\" parent=\".\"]\n"                                      // 14
        "texture = ExtResource(\"3_tx\")\n"                                                         // 15
        "other = ExtResource(\"2_me\")\n"                                                           // 16
        "[node name=\"Later\" parent=\".\" instance_placeholder=\"res://parts/sub.tscn\"]\n"          // 17
        "[connection signal=\"tree_exiting\" from=\"Body\" to=\"Body/Probe\" method=\"set_log_process\" binds=[true]]\n"
        "[connection signal=\"texture_changed\" from=\"Tex\" to=\"Body/Probe\" method=\"set_log_process\"]\n"; // 19
    write("lacks.tscn", text);
    host->clear_log();
    Ref<PackedScene> scene = load("res://lacks.tscn");
    ASSERT_TRUE(scene.is_valid());
    // The files with no loader here are told of by the loader, once each; absent.png is an error.
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://shader.gdshader - Note: this host has no loader for .gdshader files"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://mesh.res - Note: this host has no loader for .res files"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Cannot open file 'res://absent.png'."), 1u);
    // One note for the scene: at line 4 (the first), naming the lines of the others and each of them.
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://lacks.tscn:"), 1u);
    const char *const told[] = {
        "res://lacks.tscn:4 - Note: [ext_resource] res://absent.png (Texture2D) did not load",
        "The same for 5 more in this file, at lines 5, 9, 14, 17, 19:",
        "[connection] of 'texture_changed' from 'Tex', a placeholder without that signal: left out.",
        "Node 'Later' is an instance placeholder",
        "'PrismMesh'",
        "'CharacterBody3D'",
        "'Sprite3D'",
    };
    for (const char *text : told) EXPECT_EQ(host->count_log(LogEntry::WARNING, text), 1u) << text;
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "res://lacks.tscn"), 0u);

    host->clear_log();
    Node *main = scene->instantiate();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    struct Expected {
        const char *path, *original;
    } placeholders[] = {{"Body", "CharacterBody3D"}, {"Tex", "Sprite3D"}, {"Later", "InstancePlaceholder"}};
    for (const Expected &e : placeholders) {
        Node *n = main->get_node_or_null(NodePath(e.path));
        ASSERT_NE(n, nullptr) << e.path;
        EXPECT_EQ(n->get_class(), String("MissingNode")) << e.path;
        EXPECT_EQ((String)host->get(n, "original_class"), String(e.original)) << e.path;
        EXPECT_EQ(n->get_owner(), main) << e.path;
    }
    Node *body = main->get_node_or_null(NodePath("Body"));
    // Its properties as written, readable as properties; its resources placeholders too.
    EXPECT_EQ((Transform3D)host->get(body, "transform"), Transform3D(Basis(), Vector3(0, 2, 0)));
    Ref<MissingResource> prism = host->get(body, "mesh");
    ASSERT_TRUE(prism.is_valid());
    EXPECT_EQ(prism->get_original_class(), String("PrismMesh"));
    EXPECT_EQ((Vector3)host->get(prism.ptr(), "size"), Vector3(2, 3, 4));
    EXPECT_DOUBLE_EQ((double)host->get(prism.ptr(), "left_to_right"), 0.25);
    Ref<MissingResource> shader = host->get(body, "shader");
    ASSERT_TRUE(shader.is_valid());
    EXPECT_EQ(shader->get_original_class(), String("Shader"));
    EXPECT_EQ(shader->get_path(), String("res://shader.gdshader"));
    Node *tex = main->get_node_or_null(NodePath("Tex"));
    EXPECT_EQ(Ref<MissingResource>(host->get(tex, "texture"))->get_original_class(), String("Texture2D"));
    EXPECT_EQ(Ref<MissingResource>(host->get(tex, "other"))->get_original_class(), String("ArrayMesh"));
    // The known node under the placeholder, and the connection from it, work.
    Node *probe_node = main->get_node_or_null(NodePath("Body/Probe"));
    ASSERT_NE(probe_node, nullptr);
    EXPECT_EQ(probe_node->get_class(), String("ProbeNode"));
    host->root()->add_child(main);
    host->root()->remove_child(main);
    EXPECT_TRUE((bool)host->get(probe_node, "log_process"));
    memdelete(main);
}

// A class the host has may lack properties the engine's class has: those are left out (setting
// them would be refused), told in the file's one note, and the rest is set.
TEST_F(HostSceneLoader, PropertiesAKnownClassLacksAreLeftOutWithANote) {
    write("props.tscn",
          "[gd_scene load_steps=2 format=3]\n"            // 1
          "[sub_resource type=\"BoxShape3D\" id=\"b\"]\n" // 2
          "margin = 0.04\n"                               // 3
          "size = Vector3(1, 2, 3)\n"                     // 4
          "[node name=\"Main\" type=\"Node3D\"]\n"        // 5
          "visible = false\n"                             // 6
          "position = Vector3(4, 5, 6)\n"                 // 7
          "metadata/kept = 1\n"                           // 8
          "[node name=\"S\" type=\"CollisionShape3D\" parent=\".\"]\n"
          "shape = SubResource(\"b\")\n"
          "unique_name_in_owner = true\n");               // 11
    host->clear_log();
    Ref<PackedScene> scene = load("res://props.tscn");
    ASSERT_TRUE(scene.is_valid());
    Node *main = scene->instantiate();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://props.tscn:3 - Note: Property 'margin' of a resource (BoxShape3D)"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "The same for 2 more in this file, at lines 6, 11:"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "Property 'visible' of node 'Main' (Node3D)"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "Property 'unique_name_in_owner' of node 'S' (CollisionShape3D)"), 1u);
    EXPECT_EQ(Object::cast_to<Node3D>(main)->get_position(), Vector3(4, 5, 6));
    EXPECT_EQ((int64_t)main->get_meta("kept"), 1);
    CollisionShape3D *shape = Object::cast_to<CollisionShape3D>(main->get_node_or_null(NodePath("S")));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(Ref<BoxShape3D>(shape->get_shape())->get_size(), Vector3(1, 2, 3));
    memdelete(main);
}

// A [gd_resource] file (.tres) loads as its resource: its sub-resources, and its properties under
// [resource]; one of a class the host lacks is a placeholder holding them.
TEST_F(HostSceneLoader, TextResourceFilesLoad) {
    write("box.tres", "[gd_resource type=\"BoxShape3D\" format=3 uid=\"uid://boxres\"]\n\n[resource]\nsize = Vector3(3, 1, 2)\n");
    write("env.tres",
          "[gd_resource type=\"Environment\" load_steps=3 format=3]\n"
          "[ext_resource type=\"Resource\" path=\"box.tres\" id=\"1\"]\n" // relative to this file
          "[sub_resource type=\"Sky\" id=\"Sky_1\"]\n"
          "[resource]\n"
          "background_mode = 2\n"
          "sky = SubResource(\"Sky_1\")\n"
          "shape = ExtResource(\"1\")\n");
    Ref<BoxShape3D> box = ResourceLoader::get_singleton()->load("res://box.tres");
    ASSERT_TRUE(box.is_valid());
    EXPECT_EQ(box->get_size(), Vector3(3, 1, 2));
    EXPECT_EQ(box->get_path(), String("res://box.tres"));
    host->clear_log();
    Ref<MissingResource> env = ResourceLoader::get_singleton()->load("res://env.tres");
    ASSERT_TRUE(env.is_valid());
    EXPECT_EQ(env->get_original_class(), String("Environment"));
    EXPECT_EQ((int64_t)host->get(env.ptr(), "background_mode"), 2);
    EXPECT_EQ(Ref<MissingResource>(host->get(env.ptr(), "sky"))->get_original_class(), String("Sky"));
    EXPECT_EQ(Ref<Resource>(host->get(env.ptr(), "shape")), Ref<Resource>(box));
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://env.tres:1 - Note: [gd_resource] of class 'Environment'"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "The same for 1 more in this file, at line 3:"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
}

// uid:// paths resolve as the editor records them: a scene's or resource's own header, the .uid
// file beside a script, an imported file's .import; an [ext_resource]'s uid wins over a path it
// has moved from, and a uid nothing declares is refused by name.
TEST_F(HostSceneLoader, UidPathsResolveToTheFilesThatDeclareThem) {
    write("moved.gd", "extends Node3D\nfunc _ready():\n\tprint(\"moved script ready\")\n");
    write("moved.gd.uid", "uid://cmovedscript\n");
    write("tone.wav.import", "[remap]\n\nimporter=\"wav\"\ntype=\"AudioStreamWAV\"\nuid=\"uid://btoneimport\"\npath=\"res://.godot/imported/tone.wav-1.sample\"\n");
    write("tone.wav", "RIFF");
    write("uidmain.tscn",
          "[gd_scene load_steps=2 format=3 uid=\"uid://duidmain\"]\n"
          "[ext_resource type=\"Script\" uid=\"uid://cmovedscript\" path=\"res://old/place.gd\" id=\"1\"]\n"
          "[node name=\"Main\" type=\"Node3D\"]\n"
          "script = ExtResource(\"1\")\n");
    struct Case {
        const char *uid, *path;
    } cases[] = {{"uid://duidmain", "res://uidmain.tscn"}, {"uid://cmovedscript", "res://moved.gd"}, {"uid://btoneimport", "res://tone.wav"}};
    for (const Case &c : cases) {
        Ref<Resource> r = ResourceLoader::get_singleton()->load(c.uid);
        ASSERT_TRUE(r.is_valid()) << c.uid;
        EXPECT_EQ(r->get_path(), String(c.path)) << c.uid;
    }
    host->clear_log();
    ASSERT_NE(host->change_scene_to_file("uid://duidmain"), nullptr);
    EXPECT_EQ(host->count_log(LogEntry::PRINT, "moved script ready"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_TRUE(ResourceLoader::get_singleton()->exists("uid://cmovedscript"));
    EXPECT_FALSE(ResourceLoader::get_singleton()->exists("uid://nobodys"));
    EXPECT_TRUE(ResourceLoader::get_singleton()->load("uid://nobodys").is_null());
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Unrecognized UID: \"uid://nobodys\""), 1u);
}

// The editor saves placeholders back as they were read: their original classes and the
// properties the file wrote, so that opening and saving a project's scene loses nothing of it.
class HostSceneEditor : public HostSceneLoader {
protected:
    void SetUp() override { start(true, "scenes"); }
};

TEST_F(HostSceneEditor, PlaceholdersAreSavedAsTheyWereRead) {
    const std::string text = "[gd_scene load_steps=3 format=3]\n"
                             "\n"
                             "[ext_resource type=\"ArrayMesh\" path=\"res://mesh.res\" id=\"1_mesh\"]\n"
                             "\n"
                             "[sub_resource type=\"Environment\" id=\"Environment_a\"]\n"
                             "background_mode = 2\n"
                             "fog_enabled = true\n"
                             "\n"
                             "[node name=\"Main\" type=\"Node3D\"]\n"
                             "\n"
                             "[node name=\"World\" type=\"WorldEnvironment\" parent=\".\"]\n"
                             "environment = SubResource(\"Environment_a\")\n"
                             "mesh = ExtResource(\"1_mesh\")\n";
    write("mesh.res", "RSRC");
    write("kept.tscn", text);
    ASSERT_NE(host->open_scene_for_editing("res://kept.tscn"), nullptr);
    ASSERT_EQ(host->save_scene(), OK);
    std::ifstream in(project + "/kept.tscn");
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, text);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
}

} // namespace
} // namespace vxtest
