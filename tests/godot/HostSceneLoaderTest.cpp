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
        {"unknown class", head + root + "\n[node name=\"X\" type=\"NoSuchNode\" parent=\".\"]\n", 5},
        {"missing parent", head + root + "[node name=\"X\" type=\"Node3D\" parent=\"Nowhere\"]\n", 4},
        {"bad value", head + root + "position = Vector3(1, 2\n", 4},
        {"bad value, unknown word", head + root + "position = Nonsense(1)\n", 4},
        {"format 2", "[gd_scene load_steps=2 format=2]\n\n" + root, 1},
        {"open Dictionary", head + root + "metadata/info = {\n\"a\": 1,\n\n[node name=\"X\" type=\"Node3D\" parent=\".\"]\n", 4},
        {"value open at the end", head + root + "metadata/info = [1,\n2,\n", 4},
        {"missing ext_resource file", head + "[ext_resource type=\"Script\" path=\"res://absent.gd\" id=\"1\"]\n" + root, 3},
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
        {"unknown sub_resource class", head + "[sub_resource type=\"NoSuchShape\" id=\"a\"]\n" + root, 3},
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

} // namespace
} // namespace vxtest
