// The host's scene tree: notification order, processing, transform notifications and overlaps.
#include "HostFixture.h"
#include "platform/godot/gd_host_helpers.h"

using namespace godot;

namespace vxtest {
namespace {

using HostScene = HostFixture;

Node *make(vexlo_host::Host &h, const char *cls, const char *name, Node *parent) {
    Node *n = Object::cast_to<Node>(h.instantiate(cls));
    n->set_name(name);
    if (parent) parent->add_child(n);
    return n;
}

std::vector<std::string> strings(const Array &a) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < a.size(); ++i) out.push_back(host::std_utf8((String)a[i]));
    return out;
}

TEST_F(HostScene, EnterTopDownReadyBottomUpExitBottomUpThenPredelete) {
    Node *a = make(*host, "ProbeNode", "a", nullptr);
    make(*host, "ProbeNode", "b", a);
    make(*host, "ProbeNode", "c", a);
    host->root()->add_child(a);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"a:enter", "b:enter", "c:enter", "b:ready", "c:ready", "a:ready"}));
    host->call(probe, "clear_events");
    host->free_object(a);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"a:predelete", "c:exit", "b:exit", "a:exit", "b:predelete", "c:predelete"}));
}

TEST_F(HostScene, ProcessRunsEachFrameForNodesInTheTreeOnly) {
    Node *a = make(*host, "ProbeNode", "a", host->root());
    Node *loose = make(*host, "ProbeNode", "loose", nullptr);
    host->set(a, "log_process", true);
    host->set(loose, "log_process", true);
    host->call(probe, "clear_events");
    host->set_frame_hook([&] { host->call(probe, "render_audio"); });
    host->run_frames(3);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"a:process", "a:process", "a:process"}));
    EXPECT_EQ((int64_t)host->call(probe, "get_frames"), 3);
    EXPECT_TRUE(a->is_processing());
    EXPECT_FALSE(host->root()->is_processing()); // a plain Node does not override _process
    host->free_object(loose);
}

TEST_F(HostScene, TransformChangesNotifyOnlyWatchingNodesOncePerFrame) {
    Node3D *a = Object::cast_to<Node3D>(make(*host, "ProbeNode", "a", host->root()));
    Node3D *b = Object::cast_to<Node3D>(make(*host, "ProbeNode", "b", a));
    Node3D *quiet = Object::cast_to<Node3D>(make(*host, "ProbeNode", "quiet", host->root()));
    host->set(b, "watch_transform", true);
    host->call(probe, "clear_events");
    a->set_position(Vector3(1, 0, 0)); // moves b too
    a->set_position(Vector3(2, 0, 0));
    quiet->set_position(Vector3(3, 0, 0));
    host->run_frames(2);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"b:transform"}));
    EXPECT_EQ(b->get_global_transform().origin, Vector3(2, 0, 0));
}

TEST_F(HostScene, BoxOverlapsEmitEnterAndExitAndCanBeInjected) {
    auto area_with_box = [&](const char *name, Vector3 pos) {
        Area3D *a = Object::cast_to<Area3D>(make(*host, "ProbeArea", name, nullptr));
        CollisionShape3D *cs = memnew(CollisionShape3D);
        Ref<BoxShape3D> box;
        box.instantiate();
        box->set_size(Vector3(2, 2, 2));
        cs->set_shape(box);
        a->add_child(cs);
        a->set_position(pos);
        host->root()->add_child(a);
        return a;
    };
    Area3D *x = area_with_box("x", Vector3(0, 0, 0));
    Area3D *y = area_with_box("y", Vector3(10, 0, 0));
    host->call(probe, "clear_events");
    host->run_frames(1);
    EXPECT_TRUE(strings(events()).empty());
    y->set_position(Vector3(1.5f, 0, 0));
    host->run_frames(1);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"x:entered:y", "y:entered:x"}));
    host->call(probe, "clear_events");
    host->run_frames(1); // still overlapping: nothing new
    y->set_position(Vector3(5, 0, 0));
    host->run_frames(1);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"x:exited:y", "y:exited:x"}));
    host->call(probe, "clear_events");
    host->inject_area_entered(x, y);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"x:entered:y"}));
    EXPECT_TRUE(x->overlaps_area(y));
}

TEST_F(HostScene, NodePathsResolveAndMissingOnesAreReported) {
    Node *a = make(*host, "Node", "a", host->root());
    Node *b = make(*host, "Node3D", "b", a);
    EXPECT_EQ(a->get_node_or_null(NodePath("b")), b);
    EXPECT_EQ(b->get_node_or_null(NodePath("..")), a);
    EXPECT_EQ(b->get_node_or_null(NodePath("/root/a")), a);
    host->clear_log();
    EXPECT_EQ(a->get_node<Node>(NodePath("nothing")), nullptr);
    EXPECT_TRUE(host->log_contains("Node not found: \"nothing\""));
    EXPECT_EQ(a->get_node<Area3D>(NodePath("b")), nullptr); // wrong class casts to null
}

TEST_F(HostScene, MeshDataToolReadsArrayAndPrimitiveMeshes) {
    Ref<BoxMesh> box;
    box.instantiate();
    Ref<ArrayMesh> am;
    am.instantiate();
    am->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, box->surface_get_arrays(0));
    Ref<MeshDataTool> tool;
    tool.instantiate();
    ASSERT_EQ(tool->create_from_surface(am, 0), OK);
    EXPECT_EQ(tool->get_vertex_count(), 8);
    EXPECT_EQ(tool->get_face_count(), 12);
    // Every face has three distinct corners of the unit box.
    for (int f = 0; f < tool->get_face_count(); ++f) {
        int v0 = tool->get_face_vertex(f, 0), v1 = tool->get_face_vertex(f, 1), v2 = tool->get_face_vertex(f, 2);
        EXPECT_TRUE(v0 != v1 && v1 != v2 && v0 != v2);
        EXPECT_EQ(tool->get_vertex(v0).abs(), Vector3(0.5f, 0.5f, 0.5f));
    }
    EXPECT_NE(tool->create_from_surface(am, 3), OK);
}

} // namespace
} // namespace vxtest
