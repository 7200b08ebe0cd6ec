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

// A probe area in the tree at pos with one box shape of the given size.
Area3D *area_with_box(vexlo_host::Host &h, const char *name, Vector3 pos, float size = 2) {
    Area3D *a = Object::cast_to<Area3D>(make(h, "ProbeArea", name, nullptr));
    CollisionShape3D *cs = memnew(CollisionShape3D);
    Ref<BoxShape3D> box;
    box.instantiate();
    box->set_size(Vector3(size, size, size));
    cs->set_shape(box);
    a->add_child(cs);
    a->set_position(pos);
    h.root()->add_child(a);
    return a;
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
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"a:predelete", "c:exit", "b:exit", "a:exit", "c:predelete", "b:predelete"}));
}

TEST_F(HostScene, ProcessRunsEachFrameForNodesInTheTreeOnly) {
    Node *a = make(*host, "ProbeNode", "a", host->root());
    Node *loose = make(*host, "ProbeNode", "loose", nullptr);
    host->set(a, "log_process", true);
    host->set(loose, "log_process", true);
    host->call(probe, "clear_events");
    host->set_frame_hook([&] { host->call(probe, "render_audio"); });
    host->run_frames(3);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"a:physics", "a:process", "a:physics", "a:process",
                                                           "a:physics", "a:process"}));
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
    Area3D *x = area_with_box(*host, "x", Vector3(0, 0, 0));
    Area3D *y = area_with_box(*host, "y", Vector3(10, 0, 0));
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

// Node's own level of a notification runs first, so the virtuals it calls (_ready, _process,
// _physics_process) come before a derived class's _notification. ENTER_TREE goes down the class
// chain from Node; EXIT_TREE comes up from the most derived class.
TEST_F(HostScene, VirtualsComeBeforeTheClassNotificationAndExitRunsReversed) {
    Node *x = make(*host, "ProbeSubNode", "x", nullptr);
    host->set(x, "log_notifications", true);
    host->set(x, "log_process", true);
    host->call(probe, "clear_events");
    host->root()->add_child(x);
    host->run_frames(1);
    host->root()->remove_child(x);
    EXPECT_EQ(strings(events()),
              (std::vector<std::string>{"x:n_enter", "x:sub_enter", "x:enter", "x:n_post_enter", "x:ready", "x:n_ready", "x:physics",
                                        "x:n_physics", "x:process", "x:n_process", "x:exit", "x:sub_exit", "x:n_exit"}));
    host->free_object(x);
}

// "tree_exited" goes only once the whole subtree has left (each node's exit has run), children
// first; "tree_exiting" goes with each node's own exit.
TEST_F(HostScene, TreeExitedFollowsTheWholeSubtreesExit) {
    Node *a = make(*host, "ProbeNode", "a", host->root());
    Node *b = make(*host, "ProbeNode", "b", a);
    for (Node *n : {a, b})
        for (const char *sig : {"tree_exiting", "tree_exited"}) {
            std::string label = host::std_utf8(n->get_name()) + ":" + sig;
            Object *p = probe;
            n->connect(sig, host::callable_from_function([p, label](const Variant **, int) {
                p->call("note", host::from_std(label));
                return Variant();
            }));
        }
    host->call(probe, "clear_events");
    host->root()->remove_child(a);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"b:exit", "b:tree_exiting", "a:exit", "a:tree_exiting",
                                                           "b:tree_exited", "a:tree_exited"}));
    host->free_object(a);
}

// Freeing a parent frees its children during its PREDELETE, the last child first, so a child
// never outlives the parent's own teardown.
TEST_F(HostScene, ChildrenAreFreedLastFirstDuringTheParentsPredelete) {
    Node *p = make(*host, "ProbeNode", "p", nullptr);
    for (const char *n : {"k1", "k2", "k3"}) make(*host, "ProbeNode", n, p);
    host->call(probe, "clear_events");
    host->free_object(p);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"p:predelete", "k3:predelete", "k2:predelete", "k1:predelete"}));
}

// READY turns processing on for a class that overrides _process, whatever was set before; a
// set_process(false) after READY holds.
TEST_F(HostScene, ReadyTurnsProcessingOnForClassesThatProcess) {
    Node *a = make(*host, "ProbeNode", "a", nullptr);
    Node *plain = make(*host, "Node", "plain", nullptr);
    a->set_process(false);
    EXPECT_FALSE(a->is_processing());
    host->root()->add_child(a);
    host->root()->add_child(plain);
    EXPECT_TRUE(a->is_processing());
    EXPECT_TRUE(a->is_physics_processing());
    EXPECT_FALSE(plain->is_processing());
    host->set(a, "log_process", true);
    a->set_process(false);
    host->call(probe, "clear_events");
    host->run_frames(2);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"a:physics", "a:physics"}));
    // A node made ready again (request_ready, then re-entering the tree) is turned on again.
    host->root()->remove_child(a);
    a->request_ready();
    host->root()->add_child(a);
    EXPECT_TRUE(a->is_processing());
}

// Physics ticks at a fixed rate whatever the frame time; each frame runs its ticks before
// process. Calls deferred during physics run after physics, those deferred during process after
// process.
TEST_F(HostScene, PhysicsTicksAtAFixedRateBeforeProcessAndDeferredCallsFollowEach) {
    Node *a = make(*host, "ProbeNode", "a", host->root());
    host->set(a, "log_delta", true);
    struct Case {
        double frame;
        int frames;
        std::vector<std::string> expected;
    } cases[] = {
        {1.0 / 60, 1, {"a:physics 0.0167", "a:process 0.0167"}},
        {1.0 / 30, 1, {"a:physics 0.0167", "a:physics 0.0167", "a:process 0.0333"}},
        {1.0 / 120, 2, {"a:process 0.0083", "a:physics 0.0167", "a:process 0.0083"}},
    };
    for (const Case &c : cases) {
        host->call(probe, "clear_events");
        host->run_frames(c.frames, c.frame);
        EXPECT_EQ(strings(events()), c.expected) << c.frame;
    }
    ProjectSettings::get_singleton()->set_setting("physics/common/physics_ticks_per_second", 30);
    host->call(probe, "clear_events");
    host->run_frames(2, 1.0 / 60);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"a:process 0.0167", "a:physics 0.0333", "a:process 0.0167"}));
    ProjectSettings::get_singleton()->set_setting("physics/common/physics_ticks_per_second", 60);

    Node *b = make(*host, "ProbeNode", "b", host->root());
    host->set(a, "log_delta", false);
    for (Node *n : {a, b}) {
        host->set(n, "log_process", true);
        host->set(n, "defer_notes", true);
    }
    host->call(probe, "clear_events");
    host->run_frames(1, 1.0 / 60);
    EXPECT_EQ(strings(events()),
              (std::vector<std::string>{"a:physics", "b:physics", "a:deferred from physics", "b:deferred from physics",
                                        "a:process", "b:process", "a:deferred from process", "b:deferred from process"}));
}

// Overlaps are found in the physics tick: a frame too short for a tick sees none yet.
// An area leaving the tree parts at once from every area it overlapped: first each of them
// reports it gone, then it reports each of them; nothing is left to part from a frame later, and
// coming back the overlaps are found again.
TEST_F(HostScene, AnAreaLeavingTheTreePartsFromEveryAreaItOverlapped) {
    Area3D *x = area_with_box(*host, "x", Vector3(0, 0, 0));
    Area3D *y = area_with_box(*host, "y", Vector3(1.5f, 0, 0));
    Area3D *z = area_with_box(*host, "z", Vector3(-1.5f, 0, 0));
    area_with_box(*host, "far", Vector3(50, 0, 0));
    host->run_frames(1);
    ASSERT_TRUE(x->overlaps_area(y) && x->overlaps_area(z) && y->overlaps_area(x));
    host->call(probe, "clear_events");
    host->root()->remove_child(x);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"y:exited:x", "z:exited:x", "x:exited:y", "x:exited:z"}));
    EXPECT_FALSE(y->overlaps_area(x));
    EXPECT_FALSE(x->overlaps_area(y));
    host->call(probe, "clear_events");
    host->run_frames(1);
    EXPECT_TRUE(strings(events()).empty());
    host->root()->add_child(x);
    host->run_frames(1);
    // x is now the last of the tree: the others find it first.
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"y:entered:x", "z:entered:x", "x:entered:y", "x:entered:z"}));
    // Freed in the tree, the same: the others hear of it before it goes.
    host->call(probe, "clear_events");
    host->free_object(x);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"y:exited:x", "z:exited:x", "x:exited:y", "x:exited:z"}));
    host->run_frames(1);
}

TEST_F(HostScene, OneCameraOfATreeIsCurrent) {
    Camera3D *a = Object::cast_to<Camera3D>(make(*host, "Camera3D", "a", host->root()));
    Camera3D *b = Object::cast_to<Camera3D>(make(*host, "Camera3D", "b", host->root()));
    a->make_current();
    EXPECT_TRUE(a->is_current());
    b->make_current();
    EXPECT_FALSE(a->is_current());
    EXPECT_TRUE(b->is_current());
    b->clear_current();
    EXPECT_FALSE(b->is_current());
    a->set_position(Vector3(0, 1.7f, 0));
    EXPECT_EQ(a->get_global_transform().origin, a->get_camera_transform().origin);
    EXPECT_TRUE(host->set(a, "current", true));
    EXPECT_TRUE(bool(host->get(a, "current")));
    EXPECT_FLOAT_EQ(75.0f, float(double(host->get(a, "fov"))));
    Camera2D *c = Object::cast_to<Camera2D>(make(*host, "Camera2D", "c", host->root()));
    Camera2D *d = Object::cast_to<Camera2D>(make(*host, "Camera2D", "d", host->root()));
    c->make_current();
    d->make_current();
    EXPECT_FALSE(c->is_current());
    EXPECT_TRUE(d->is_current());
    EXPECT_TRUE(a->is_current()) << "2D cameras leave the 3D one alone";
}

TEST_F(HostScene, OverlapsAreFoundInThePhysicsTick) {
    area_with_box(*host, "x", Vector3(0, 0, 0), 1);
    Area3D *y = area_with_box(*host, "y", Vector3(10, 0, 0), 1);
    host->run_frames(1);
    host->call(probe, "clear_events");
    y->set_position(Vector3(0.5f, 0, 0));
    host->run_frames(1, 1.0 / 120);
    EXPECT_TRUE(strings(events()).empty());
    host->run_frames(1, 1.0 / 120);
    EXPECT_EQ(strings(events()), (std::vector<std::string>{"x:entered:y", "y:entered:x"}));
}

// With thread-safety checks on, a node in the tree used from another thread is reported; with
// them off, or for a node outside the tree, it is not.
TEST_F(HostScene, NodeCallsFromOtherThreadsAreReportedWhenChecksAreOn) {
    Node *inside = make(*host, "ProbeNode", "inside", host->root());
    Node *outside = make(*host, "ProbeNode", "outside", nullptr);
    struct Case {
        Node *node;
        bool checks;
        size_t reports;
    } cases[] = {{inside, true, 2}, {inside, false, 0}, {outside, true, 0}};
    for (const Case &c : cases) {
        host->clear_log();
        host->call(c.node, "touch_from_thread", {Variant(c.checks)});
        EXPECT_EQ(host->count_log(vexlo_host::LogEntry::ERROR, "from a thread other than the main one"), c.reports)
            << host::std_utf8(c.node->get_name()) << " checks " << c.checks;
        if (c.reports) {
            EXPECT_TRUE(host->log_contains("Node '/root/inside' is in the scene tree and was used by 'set_process'"));
        }
    }
    host->free_object(outside);
}

} // namespace
} // namespace vxtest
