// The room, portal, geometry and early-reflection nodes and the spatial listener in the host's
// tree with the extension linked in: what they declared is read back from spatial audio's
// database (rooms, portals, geometry sets and instances) and the game objects' spatial state.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/box_mesh.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/editor_interface.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>

#include "extension/src/scene/vx_early_reflections.h"
#include "extension/src/scene/vx_event.h"
#include "extension/src/scene/vx_geometry.h"
#include "extension/src/scene/vx_listener.h"
#include "extension/src/scene/vx_portal.h"
#include "extension/src/scene/vx_room.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "tests/extension/SceneNodeFixture.h"

using namespace vxtest;
using godot::Area3D;
using godot::Basis;
using godot::Node;
using godot::Node3D;
using godot::NodePath;
using godot::PropertyInfo;
using godot::Ref;
using godot::String;
using godot::Transform3D;
using godot::Variant;
using godot::Vector3;
using godot::host::std_utf8;

namespace {

Node *node_of(godot::Object *o) { return godot::Object::cast_to<Node>(o); }

// Engine vectors of the geometry code (lower-case members).
template <typename V>
void expect_v3(const V &got, Vec3 want, const std::string &what) {
    EXPECT_NEAR(want.x, got.x, 1e-5) << what;
    EXPECT_NEAR(want.y, got.y, 1e-5) << what;
    EXPECT_NEAR(want.z, got.z, 1e-5) << what;
}

class VxSpatialNodes : public SceneNodeFixture {
protected:
    void SetUp() override { start_device(); }
    static const VxSoundGeometry &geo() { return VX::SpatialAudio::g_pInstance->GetGeometryConst(); }
    static VxUInt64 sid(const godot::Object *o) { return (VxUInt64)o->get_instance_id(); }
    const CVxSpatialAudioComponent *spatial(const godot::Object *o) const {
        CVxRegisteredObj *obj = g_pRegistryMgr->GetObj(id(o));
        return obj ? obj->GetComponent<CVxSpatialAudioComponent>() : nullptr;
    }
    static godot::CollisionShape3D *box(const Vector3 &size) {
        auto *cs = static_cast<godot::CollisionShape3D *>(vexlo_host::Host::get()->instantiate("CollisionShape3D"));
        Ref<godot::BoxShape3D> shape;
        shape.instantiate();
        shape->set_size(size);
        cs->set_shape(shape);
        return cs;
    }
    // A mesh instance at `at` holding a box mesh of size 2 (or the same box as an array mesh of
    // 24 unwelded corners, as a modelling tool exports one), with a geometry node as its child.
    godot::MeshInstance3D *mesh_with_geometry(const Vector3 &at, bool array_mesh, VxGeometry *&geometry,
                                              const std::function<void(VxGeometry *)> &setup = {}) {
        auto *mi = add<godot::MeshInstance3D>("MeshInstance3D", [&](godot::MeshInstance3D *m) {
            m->set_position(at);
            if (array_mesh) m->set_mesh(unwelded_box());
            else {
                Ref<godot::BoxMesh> b;
                b.instantiate();
                b->set_size(Vector3(2, 2, 2));
                m->set_mesh(b);
            }
        });
        geometry = add<VxGeometry>("VxGeometry", setup, mi);
        return mi;
    }
    // The size-2 box as 6 faces of 4 corners each, two triangles per face.
    static Ref<godot::ArrayMesh> unwelded_box() {
        godot::PackedVector3Array v;
        godot::PackedInt32Array idx;
        const Vector3 c[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
        const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto &q : quads) {
            const int base = (int)v.size();
            for (int k = 0; k < 4; ++k) v.push_back(c[q[k]]);
            for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
        }
        godot::Array arrays;
        arrays.resize(godot::Mesh::ARRAY_MAX);
        arrays[godot::Mesh::ARRAY_VERTEX] = v;
        arrays[godot::Mesh::ARRAY_INDEX] = idx;
        Ref<godot::ArrayMesh> m;
        m.instantiate();
        m->add_surface_from_arrays(godot::Mesh::PRIMITIVE_TRIANGLES, arrays);
        return m;
    }
    // The geometry set's vertices, sorted, for comparison with expected corners.
    static std::vector<std::vector<float>> set_vertices(const VxGeometrySet *set) {
        std::vector<std::vector<float>> out;
        for (VxUInt16 i = 0; i < set->numVerts; ++i) out.push_back({set->verts[i].X, set->verts[i].Y, set->verts[i].Z});
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::vector<float>> box_corners(const Vector3 &centre) {
        std::vector<std::vector<float>> out;
        for (int i = 0; i < 8; ++i)
            out.push_back({centre.x + ((i & 1) ? 1.f : -1.f), centre.y + ((i & 2) ? 1.f : -1.f), centre.z + ((i & 4) ? 1.f : -1.f)});
        std::sort(out.begin(), out.end());
        return out;
    }
};


} // namespace

// Values at construction.
TEST_F(VxSpatialNodes, NodesStartAsTheirFieldsSay) {
    Node *room = node_of(host->instantiate("VxRoom"));
    EXPECT_EQ(authored("", 0), godot::Dictionary(host->get(room, "aux_bus")));
    EXPECT_DOUBLE_EQ(1.0, double(host->get(room, "reverb_level")));
    EXPECT_DOUBLE_EQ(1.0, double(host->get(room, "transmission_loss")));
    EXPECT_TRUE(bool(host->get(room, "keep_registered")));
    Node *portal = node_of(host->instantiate("VxPortal"));
    EXPECT_TRUE(bool(host->get(portal, "enabled")));  // a placed portal lets sound through
    Node *geometry = node_of(host->instantiate("VxGeometry"));
    EXPECT_TRUE(bool(host->get(geometry, "is_static")));
    EXPECT_FALSE(bool(host->get(geometry, "enable_diffraction")));
    EXPECT_EQ(Variant(), host->get(geometry, "acoustic_texture"));
    EXPECT_FLOAT_EQ(1.0f, static_cast<VxGeometry *>(geometry)->get_transmission_loss_value());
    // The quad a-b-c-d as the triangles a, c, d and a, b, c.
    static_cast<VxGeometry *>(geometry)->add_indices(4, 5, 6, 7);
    const godot::PackedInt32Array &quad = static_cast<VxGeometry *>(geometry)->get_quad_indices();
    std::vector<int32_t> got;
    for (int64_t i = 0; i < quad.size(); ++i) got.push_back(quad[i]);
    EXPECT_EQ((std::vector<int32_t>{4, 6, 7, 4, 5, 6}), got);
    // Scripts get a data tool over a primitive mesh's surface as over an array mesh's.
    Ref<godot::BoxMesh> primitive;
    primitive.instantiate();
    for (const Variant &mesh : {Variant(primitive), Variant(unwelded_box())}) {
        Ref<godot::MeshDataTool> tool = host->call(geometry, "create_mesh_data_tool", {mesh});
        ASSERT_TRUE(tool.is_valid());
        EXPECT_EQ(12, tool->get_face_count());
    }
    Node *reflections = node_of(host->instantiate("VxEarlyReflections"));
    EXPECT_DOUBLE_EQ(1.0, double(host->get(reflections, "volume")));
    for (Node *n : {room, portal, geometry, reflections}) host->free_object(n);
}

// A room turned a quarter turn counterclockwise about Y faces +X; its settings reach the engine
// with the priority and self send the extension always gives, and leaving the tree removes it.
TEST_F(VxSpatialNodes, ARoomIsDeclaredOrientedByItsTransformAndRemovedOnExit) {
    VxRoom *room = add<VxRoom>("VxRoom", [](VxRoom *r) {
        r->set_aux_bus(authored("Hall", 4321));
        r->set_reverb_level(0.75f);
        r->set_transmission_loss(0.25f);
        r->set_keep_registered(false);
        r->set_transform(Transform3D(Basis(Vector3(0, 1, 0), (godot::real_t)(M_PI / 2)), Vector3(1, 2, 3)));
    });
    frames();
    {
        CVxFunctionCritical lock;
        const VxAcousticRoom *r = geo().GetRoom(VxRoomID(sid(room)));
        ASSERT_NE(nullptr, r) << log_text();
        const VxRoomParams &p = r->GetParams();
        expect_vec3(p.Front, {1, 0, 0}, "front");
        expect_vec3(p.Up, {0, 1, 0}, "up");
        EXPECT_EQ(4321u, p.ReverbAuxBus);
        EXPECT_FLOAT_EQ(0.75f, p.ReverbLevel);
        EXPECT_FLOAT_EQ(0.25f, p.TransmissionLoss);
        EXPECT_FALSE(p.KeepRegistered);
        EXPECT_FLOAT_EQ(0.0f, p.SelfSendLevel);
        EXPECT_EQ(100u, p.RoomPriority);
        EXPECT_FALSE(p.GeometryInstanceID.IsValid());
    }
    host->root()->remove_child(room);
    frames();
    {
        CVxFunctionCritical lock;
        EXPECT_EQ(nullptr, geo().GetRoom(VxRoomID(sid(room))));
    }
    host->free_object(room);
}

// A room described by a geometry node is described by that node's instance, whether the
// geometry entered before the room or, under it, after.
TEST_F(VxSpatialNodes, ARoomsAssociatedGeometryIsTheInstanceItsNodeSends) {
    for (bool under_the_room : {false, true}) {
        SCOPED_TRACE(under_the_room ? "geometry under the room" : "geometry entered first");
        VxGeometry *g = nullptr;
        VxRoom *room = nullptr;
        if (under_the_room) {
            room = static_cast<VxRoom *>(node_of(host->instantiate("VxRoom")));
            room->set_name("Walled");
            auto *mi = static_cast<godot::MeshInstance3D *>(node_of(host->instantiate("MeshInstance3D")));
            Ref<godot::BoxMesh> b;
            b.instantiate();
            mi->set_mesh(b);
            g = static_cast<VxGeometry *>(node_of(host->instantiate("VxGeometry")));
            mi->add_child(g);
            room->add_child(mi);
            room->set_associated_geometry(NodePath("MeshInstance3D/VxGeometry"));
            mi->set_name("MeshInstance3D");
            g->set_name("VxGeometry");
            host->root()->add_child(room);
        } else {
            godot::MeshInstance3D *mi = mesh_with_geometry(Vector3(0, 0, 0), false, g);
            mi->set_name("Walls");
            g->set_name("Geo");
            room = add<VxRoom>("VxRoom", [](VxRoom *r) { r->set_associated_geometry(NodePath("../Walls/Geo")); });
        }
        frames();
        ASSERT_NE(nullptr, g->get_instance_object());
        CVxFunctionCritical lock;
        const VxAcousticRoom *r = geo().GetRoom(VxRoomID(sid(room)));
        ASSERT_NE(nullptr, r) << log_text();
        EXPECT_EQ(sid(g->get_instance_object()), r->GetAssociatedGeometryInstanceID().id);
        EXPECT_NE(nullptr, geo().GetGeometryInstance(r->GetAssociatedGeometryInstanceID()));
    }
}

// The sensing area of a listener or an event node (its direct child) puts that node in the room
// on entering and takes it out on leaving; an area under any other node is ignored.
TEST_F(VxSpatialNodes, ListenersAndEventsStandInTheRoomTheirAreaEnters) {
    VxRoom *room = add<VxRoom>("VxRoom", [](VxRoom *r) { r->add_child(box(Vector3(10, 10, 10))); });
    VxListener3D *ears = add<VxListener3D>("VxListener3D");
    VxEvent3D *event = add<VxEvent3D>("VxEvent3D");
    Node3D *plain = add<Node3D>("Node3D");
    ASSERT_TRUE(vexlo->register_game_obj(plain, "Plain"));
    Node3D *owners[3] = {ears, event, plain};
    for (int i = 0; i < 3; ++i)
        add<Area3D>("Area3D", [](Area3D *a) { a->add_child(box(Vector3(1, 1, 1))); }, owners[i]);
    frames();
    {
        CVxFunctionCritical lock;
        for (Node3D *n : {(Node3D *)ears, (Node3D *)event}) {
            const CVxSpatialAudioComponent *c = spatial(n);
            ASSERT_NE(nullptr, c) << std_utf8(n->get_class());
            EXPECT_TRUE(c->IsRoomAssigned()) << std_utf8(n->get_class());
            EXPECT_EQ(VxRoomID(sid(room)), c->GetAssignedRoom()) << std_utf8(n->get_class());
        }
        const CVxSpatialAudioComponent *c = spatial(plain);
        EXPECT_TRUE(c == nullptr || !c->IsRoomAssigned());
    }
    // Out of the room: the invalid room, all bits set.
    for (Node3D *n : owners) n->set_position(Vector3(50, 0, 0));
    frames();
    CVxFunctionCritical lock;
    for (Node3D *n : {(Node3D *)ears, (Node3D *)event}) {
        const CVxSpatialAudioComponent *c = spatial(n);
        ASSERT_NE(nullptr, c);
        EXPECT_TRUE(c->IsRoomAssigned());
        EXPECT_EQ(~0ULL, c->GetAssignedRoom().id) << std_utf8(n->get_class());
    }
}

// The portal's box gives its full size, which the engine holds as half sizes; a changed
// `enabled` declares it again where it now stands, an equal one does nothing.
TEST_F(VxSpatialNodes, APortalIsDeclaredFromItsBoxBetweenItsRooms) {
    VxRoom *inside = add<VxRoom>("VxRoom", [](VxRoom *r) { r->set_name("Inside"); });
    VxRoom *outside = add<VxRoom>("VxRoom", [](VxRoom *r) { r->set_name("Outside"); });
    VxPortal *door = add<VxPortal>("VxPortal", [](VxPortal *p) {
        p->add_child(box(Vector3(2, 3, 0.5f)));
        p->set_front_room(NodePath("../Inside"));
        p->set_back_room(NodePath("../Outside"));
        p->set_position(Vector3(1, 0, -2));
    });
    EXPECT_EQ(1, door->get_child_count());  // it had a child: none added
    frames();
    auto check = [&](bool enabled, Vec3 centre) {
        CVxFunctionCritical lock;
        const VxAcousticPortal *p = geo().GetPortal(sid(door));
        ASSERT_NE(nullptr, p) << log_text();
        EXPECT_FLOAT_EQ(1.0f, p->GetExtent().halfWidth);
        EXPECT_FLOAT_EQ(1.5f, p->GetExtent().halfHeight);
        EXPECT_FLOAT_EQ(0.25f, p->GetExtent().halfDepth);
        EXPECT_EQ(enabled, p->IsEnabled());
        EXPECT_EQ(VxRoomID(sid(inside)), p->GetFrontRoomID());
        EXPECT_EQ(VxRoomID(sid(outside)), p->GetBackRoomID());
        expect_v3(p->GetCenter(), centre, "centre");
    };
    check(true, {1, 0, 2});
    // Moving the node alone does not move the portal.
    door->set_position(Vector3(5, 0, 0));
    door->set_enabled(true);
    frames();
    check(true, {1, 0, 2});
    door->set_enabled(false);
    frames();
    check(false, {5, 0, 0});
}

// A portal without a box child of its own declares nothing; one with no child at all gets the
// door-sized box at run time too.
TEST_F(VxSpatialNodes, APortalDeclaresOnlyWhatItsFirstChildBoxes) {
    VxRoom *a = add<VxRoom>("VxRoom", [](VxRoom *r) { r->set_name("A"); });
    add<VxRoom>("VxRoom", [](VxRoom *r) { r->set_name("B"); });
    (void)a;
    struct Row {
        const char *what;
        std::function<Node *()> child;
        bool declared;
    } rows[] = {
        {"no child", [] { return (Node *)nullptr; }, true},
        {"a plain node first", [] { return node_of(vexlo_host::Host::get()->instantiate("Node3D")); }, false},
        {"a shape without a shape", [] { return node_of(vexlo_host::Host::get()->instantiate("CollisionShape3D")); }, false},
        {"a shape that is no box",
         [] {
             auto *cs = static_cast<godot::CollisionShape3D *>(vexlo_host::Host::get()->instantiate("CollisionShape3D"));
             Ref<godot::Shape3D> s;
             s.instantiate();
             cs->set_shape(s);
             return (Node *)cs;
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        VxPortal *p = add<VxPortal>("VxPortal", [&](VxPortal *n) {
            if (Node *c = row.child()) n->add_child(c);
            n->set_front_room(NodePath("../A"));
            n->set_back_room(NodePath("../B"));
        });
        EXPECT_EQ(1, p->get_child_count());
        frames();
        CVxFunctionCritical lock;
        const VxAcousticPortal *got = geo().GetPortal(sid(p));
        EXPECT_EQ(row.declared, got != nullptr);
        if (got) {
            EXPECT_EQ(String("Shape"), String(p->get_child(0)->get_name()));
            EXPECT_FLOAT_EQ(0.45f, got->GetExtent().halfWidth);
            EXPECT_FLOAT_EQ(1.0f, got->GetExtent().halfHeight);
            EXPECT_FLOAT_EQ(0.15f, got->GetExtent().halfDepth);
        }
    }
    // Without rooms the engine refuses the portal and the singleton prints why.
    host->clear_log();
    VxPortal *lonely = add<VxPortal>("VxPortal");
    EXPECT_EQ(1u, errors("[VX_InvalidParameter]: set_portal")) << log_text();
    frames();
    CVxFunctionCritical lock;
    EXPECT_EQ(nullptr, geo().GetPortal(sid(lonely)));
}

// A box mesh and the same box as an unwelded array mesh both give 8 corners and 12 triangles,
// in world space; the instance names the set and its room and stands at the origin.
TEST_F(VxSpatialNodes, GeometryNodesSendTheirMeshInWorldSpace) {
    VxRoom *room = add<VxRoom>("VxRoom", [](VxRoom *r) { r->set_name("Cellar"); });
    for (bool array_mesh : {false, true}) {
        SCOPED_TRACE(array_mesh ? "array mesh" : "box mesh");
        VxGeometry *g = nullptr;
        mesh_with_geometry(Vector3(10, 0, -3), array_mesh, g, [](VxGeometry *n) {
            n->set_associated_room(NodePath("../../Cellar"));
        });
        frames();
        CVxFunctionCritical lock;
        const VxGeometrySet *set = geo().GetGeometrySet(sid(g));
        ASSERT_NE(nullptr, set) << log_text();
        EXPECT_EQ(12u, set->numTris);
        EXPECT_EQ(box_corners(Vector3(10, 0, -3)), set_vertices(set));
        const VxGeometryInstance *inst = geo().GetGeometryInstance(sid(g->get_instance_object()));
        ASSERT_NE(nullptr, inst);
        EXPECT_EQ(set, inst->GetGeometrySet());
        EXPECT_EQ(VxRoomID(sid(room)), inst->GetContainingRoomID());
        expect_v3(inst->GetReferential().position, {0, 0, 0}, "instance position");
        expect_v3(inst->GetReferential().scale, {1, 1, -1}, "instance scale");
    }
}

// A geometry node placed off its mesh's origin: its vertices carry the offset (its own global
// transform), and the instance does not carry it a second time.
TEST_F(VxSpatialNodes, AGeometryNodesOwnOffsetIsAppliedOnce) {
    VxGeometry *g = nullptr;
    mesh_with_geometry(Vector3(0, 0, 0), false, g, [](VxGeometry *n) { n->set_position(Vector3(0, 0, 5)); });
    frames();
    CVxFunctionCritical lock;
    const VxGeometrySet *set = geo().GetGeometrySet(sid(g));
    ASSERT_NE(nullptr, set) << log_text();
    EXPECT_EQ(box_corners(Vector3(0, 0, 5)), set_vertices(set));
    const VxGeometryInstance *inst = geo().GetGeometryInstance(sid(g->get_instance_object()));
    ASSERT_NE(nullptr, inst);
    expect_v3(inst->GetReferential().position, {0, 0, 0}, "instance position");
}

// A static node ignores moves; another is sent again from where it now stands. Leaving the tree
// removes the instance and the set and frees the instance object.
TEST_F(VxSpatialNodes, MovingGeometryIsSentAgainAndLeavingRemovesIt) {
    VxGeometry *still = nullptr, *moving = nullptr;
    godot::MeshInstance3D *a = mesh_with_geometry(Vector3(0, 0, 0), false, still);
    godot::MeshInstance3D *b = mesh_with_geometry(Vector3(20, 0, 0), true, moving,
                                                  [](VxGeometry *n) { n->set_is_static(false); });
    frames();
    a->set_position(Vector3(0, 4, 0));
    b->set_position(Vector3(20, 4, 0));
    frames();
    {
        CVxFunctionCritical lock;
        const VxGeometrySet *s = geo().GetGeometrySet(sid(still));
        const VxGeometrySet *m = geo().GetGeometrySet(sid(moving));
        ASSERT_TRUE(s && m) << log_text();
        EXPECT_EQ(box_corners(Vector3(0, 0, 0)), set_vertices(s));
        EXPECT_EQ(box_corners(Vector3(20, 4, 0)), set_vertices(m));
        EXPECT_NE(nullptr, geo().GetGeometryInstance(sid(moving->get_instance_object())));
    }
    const godot::ObjectID instance_id = moving->get_instance_object()->get_instance_id();
    b->remove_child(moving);
    EXPECT_EQ(nullptr, moving->get_instance_object());
    EXPECT_EQ(nullptr, godot::ObjectDB::get_instance(instance_id));
    frames();
    {
        CVxFunctionCritical lock;
        EXPECT_EQ(nullptr, geo().GetGeometrySet(sid(moving)));
        EXPECT_EQ(nullptr, geo().GetGeometryInstance((VxUInt64)instance_id));
    }
    host->free_object(moving);
}

// A geometry node whose parent is no mesh instance sends nothing.
TEST_F(VxSpatialNodes, GeometryWithoutAMeshParentSendsNothing) {
    Node3D *parent = add<Node3D>("Node3D");
    VxGeometry *g = add<VxGeometry>("VxGeometry", {}, parent);
    frames();
    EXPECT_FALSE(g->set_geometry(nullptr));
    CVxFunctionCritical lock;
    EXPECT_EQ(nullptr, geo().GetGeometrySet(sid(g)));
    EXPECT_EQ(nullptr, geo().GetGeometryInstance(sid(g->get_instance_object())));
}

// The early-reflection settings reach the emitter its path names, once on entry; an empty path
// warns with the node's ID and sets nothing.
TEST_F(VxSpatialNodes, EarlyReflectionsSetTheBusAndVolumeOfTheNamedEmitter) {
    Node3D *emitter = add<Node3D>("Node3D", [](Node3D *n) { n->set_name("Emitter"); });
    ASSERT_TRUE(vexlo->register_game_obj(emitter, "Emitter"));
    VxEarlyReflections *empty = add<VxEarlyReflections>("VxEarlyReflections", [](VxEarlyReflections *n) {
        n->set_aux_bus(authored("Early", 777));
        n->set_volume(0.5f);
    });
    EXPECT_EQ(1u, warnings("GameObject NodePath in VxEarlyReflections is empty, id: " +
                           std::to_string((int64_t)empty->get_instance_id())))
        << log_text();
    frames();
    {
        CVxFunctionCritical lock;
        const CVxSpatialAudioComponent *c = spatial(emitter);
        EXPECT_TRUE(c == nullptr || (c->GetEarlyReflectionsBus() == 0 && c->GetEarlyReflectionsVolume() == 1.0f));
    }
    add<VxEarlyReflections>("VxEarlyReflections", [](VxEarlyReflections *n) {
        n->set_aux_bus(authored("Early", 777));
        n->set_volume(0.5f);
        n->set_game_object_path(NodePath("../Emitter"));
    });
    frames();
    CVxFunctionCritical lock;
    const CVxSpatialAudioComponent *c = spatial(emitter);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(777u, c->GetEarlyReflectionsBus());
    EXPECT_FLOAT_EQ(0.5f, c->GetEarlyReflectionsVolume());
}

// Only a listener marked spatial becomes spatial audio's listener: a plain one entering later is
// the default listener but not the spatial one.
TEST_F(VxSpatialNodes, OnlyASpatialListenerIsRegisteredWithSpatialAudio) {
    VxListener3D *ears = add<VxListener3D>("VxListener3D", [](VxListener3D *l) { l->set_is_spatial(true); });
    frames();
    EXPECT_EQ(sid(ears), VX::SpatialAudio::g_pInstance->GetListenerID());
    VxListener3D *plain = add<VxListener3D>("VxListener3D");
    frames();
    // The fixture's node hears the default listener.
    VxGameObjectID heard_by[2] = {};
    VxUInt32 n = 2;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Query::GetListeners(id(node), heard_by, n));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(sid(plain), heard_by[0]);
    EXPECT_EQ(sid(ears), VX::SpatialAudio::g_pInstance->GetListenerID());
}

// ---------------------------------------------------------------- in the editor

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// A portal placed in an empty edited scene gets its door-sized box, owned by the scene's root so
// that the saved scene holds it; a portal that already has a child gets none.
TEST(VxSpatialNodesInTheEditor, ANewPortalGetsItsBoxAndTheSavedSceneHoldsIt) {
    TempProject project;
    project.write("level.tscn", "[gd_scene format=3]\n\n[node name=\"Level\" type=\"Node3D\"]\n");
    ExtensionHost editor(project, true);
    ASSERT_TRUE(editor.load(ExtensionHost::InProcess));
    Node *scene = editor.host->open_scene_for_editing("res://level.tscn");
    ASSERT_NE(nullptr, scene) << editor.log_text();
    // The editor shows the edited scene in its viewport: there its nodes enter the tree.
    editor.host->root()->add_child(scene);
    Node *portal = node_of(editor.host->instantiate("VxPortal"));
    portal->set_name("Door");
    scene->add_child(portal);
    portal->set_owner(scene);
    Node *framed = node_of(editor.host->instantiate("VxPortal"));
    framed->set_name("Framed");
    Node *own = node_of(editor.host->instantiate("CollisionShape3D"));
    own->set_name("Mine");
    framed->add_child(own);
    scene->add_child(framed);
    framed->set_owner(scene);
    own->set_owner(scene);

    ASSERT_EQ(1, portal->get_child_count());
    auto *shape = godot::Object::cast_to<godot::CollisionShape3D>(portal->get_child(0));
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(String("Shape"), String(shape->get_name()));
    EXPECT_EQ(scene, shape->get_owner());
    Ref<godot::BoxShape3D> door = shape->get_shape();
    ASSERT_TRUE(door.is_valid());
    EXPECT_EQ(Vector3(0.9f, 2.0f, 0.3f), door->get_size());
    ASSERT_EQ(1, framed->get_child_count());
    EXPECT_EQ(String("Mine"), String(framed->get_child(0)->get_name()));

    editor.host->root()->remove_child(scene);
    ASSERT_EQ(godot::OK, godot::EditorInterface::get_singleton()->save_scene()) << editor.log_text();
    const std::string saved = read_text(project.dir() + "/level.tscn");
    EXPECT_NE(std::string::npos, saved.find("[sub_resource type=\"BoxShape3D\"")) << saved;
    EXPECT_NE(std::string::npos, saved.find("size = Vector3(0.9, 2, 0.3)")) << saved;
    EXPECT_NE(std::string::npos, saved.find("[node name=\"Shape\" type=\"CollisionShape3D\" parent=\"Door\"]")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("parent=\"Framed\"]\nshape")) << saved;
}

// ---------------------------------------------------------------- a level from its scene file

// A level as the editor saves it: two rooms, a portal between them, walls with a geometry node, a
// spatial listener standing in the hall. Everything is declared when the scene runs, and what the
// nodes remove goes when the scene is freed.
TEST_F(VxSpatialNodes, ALevelSceneDeclaresItsRoomsPortalGeometryAndListener) {
    project.write("level.tscn", R"([gd_scene load_steps=4 format=3]

[sub_resource type="BoxShape3D" id="BoxShape3D_hall"]
size = Vector3(10, 4, 10)

[sub_resource type="BoxShape3D" id="BoxShape3D_door"]
size = Vector3(2, 3, 0.5)

[sub_resource type="BoxShape3D" id="BoxShape3D_ears"]
size = Vector3(0.5, 0.5, 0.5)

[sub_resource type="BoxMesh" id="BoxMesh_walls"]
size = Vector3(2, 2, 2)

[node name="Level" type="Node3D"]

[node name="Hall" type="VxRoom" parent="."]
aux_bus = {
"id": 11,
"name": "Hall_Reverb"
}
reverb_level = 0.5

[node name="Shape" type="CollisionShape3D" parent="Hall"]
shape = SubResource("BoxShape3D_hall")

[node name="Yard" type="VxRoom" parent="."]
transform = Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 20)

[node name="Door" type="VxPortal" parent="."]
transform = Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5)
front_room = NodePath("../Hall")
back_room = NodePath("../Yard")

[node name="Shape" type="CollisionShape3D" parent="Door"]
shape = SubResource("BoxShape3D_door")

[node name="Walls" type="MeshInstance3D" parent="."]
transform = Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 0)
mesh = SubResource("BoxMesh_walls")

[node name="Geo" type="VxGeometry" parent="Walls"]
associated_room = NodePath("../../Hall")

[node name="Ears" type="VxListener3D" parent="."]
is_spatial = true

[node name="Sensor" type="Area3D" parent="Ears"]

[node name="Shape" type="CollisionShape3D" parent="Ears/Sensor"]
shape = SubResource("BoxShape3D_ears")
)");
    Node *level = host->change_scene_to_file("res://level.tscn");
    ASSERT_NE(nullptr, level) << log_text();
    frames();
    Node *hall = level->get_node_or_null(NodePath("Hall")), *yard = level->get_node_or_null(NodePath("Yard"));
    Node *door = level->get_node_or_null(NodePath("Door")), *ears = level->get_node_or_null(NodePath("Ears"));
    auto *geo_node = godot::Object::cast_to<VxGeometry>(level->get_node_or_null(NodePath("Walls/Geo")));
    ASSERT_TRUE(hall && yard && door && ears && geo_node);
    const VxUInt64 instance_id = sid(geo_node->get_instance_object());
    const VxUInt64 hall_id = sid(hall), yard_id = sid(yard), set_id = sid(geo_node);
    {
        CVxFunctionCritical lock;
        const VxAcousticRoom *r = geo().GetRoom(VxRoomID(sid(hall)));
        ASSERT_NE(nullptr, r) << log_text();
        EXPECT_EQ(11u, r->GetParams().ReverbAuxBus);
        EXPECT_FLOAT_EQ(0.5f, r->GetParams().ReverbLevel);
        EXPECT_TRUE(r->GetParams().KeepRegistered);
        EXPECT_NE(nullptr, geo().GetRoom(VxRoomID(sid(yard))));
        const VxAcousticPortal *p = geo().GetPortal(sid(door));
        ASSERT_NE(nullptr, p);
        EXPECT_FLOAT_EQ(1.5f, p->GetExtent().halfHeight);
        EXPECT_TRUE(p->IsEnabled());
        expect_v3(p->GetCenter(), {0, 0, -5}, "door");
        const VxGeometrySet *set = geo().GetGeometrySet(sid(geo_node));
        ASSERT_NE(nullptr, set);
        EXPECT_EQ(12u, set->numTris);
        EXPECT_EQ(box_corners(Vector3(3, 0, 0)), set_vertices(set));
        const VxGeometryInstance *inst = geo().GetGeometryInstance(instance_id);
        ASSERT_NE(nullptr, inst);
        EXPECT_EQ(VxRoomID(sid(hall)), inst->GetContainingRoomID());
        EXPECT_EQ(sid(ears), VX::SpatialAudio::g_pInstance->GetListenerID());
        const CVxSpatialAudioComponent *c = spatial(ears);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(VxRoomID(sid(hall)), c->GetAssignedRoom());
    }
    host->free_current_scene();
    frames();
    CVxFunctionCritical lock;
    EXPECT_EQ(nullptr, geo().GetRoom(VxRoomID(hall_id)));
    EXPECT_EQ(nullptr, geo().GetRoom(VxRoomID(yard_id)));
    EXPECT_EQ(nullptr, geo().GetGeometrySet(set_id));
    EXPECT_EQ(nullptr, geo().GetGeometryInstance(instance_id));
}
