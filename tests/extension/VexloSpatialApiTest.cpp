// The singleton's spatial-audio methods, called as scripts call them, checked by what reaches the
// engine's geometry database and the game objects' spatial-audio state.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>

#include "extension/src/vexlo_gdextension.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "jobs/VxGlobalLock.h"
#include "platform/godot/gd_host_helpers.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "tests/extension/EngineTeardown.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;
using godot::Array;
using godot::Transform3D;
using godot::Variant;
using godot::Vector3;

namespace {

class VexloSpatialApi : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ExtensionHost>(project);
        ASSERT_TRUE(host->load(ExtensionHost::InProcess)) << host->host->last_load_error();
        vexlo = Vexlo::get_singleton();
        ASSERT_NE(nullptr, vexlo);
        vexlo->init();
        ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
        for (godot::Node3D *&n : nodes) n = static_cast<godot::Node3D *>(host->host->instantiate("Node3D"));
        ASSERT_TRUE(vexlo->register_game_obj(nodes[0], "Emitter"));
        host->host->clear_log();
    }
    void TearDown() override {
        if (vexlo) vxtest::tear_down_everything(vexlo);
        for (godot::Node3D *n : nodes)
            if (n) host->host->free_object(n);
        host.reset();
    }
    Variant call(const std::string &method, const std::vector<Variant> &args) { return host->call(method, args); }
    // Frames until the audio thread has applied what was queued.
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i) {
            vexlo->render_audio();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    static VxUInt64 id(const godot::Object *o) { return (VxUInt64)o->get_instance_id(); }
    static const VxSoundGeometry &geo() { return VX::SpatialAudio::g_pInstance->GetGeometryConst(); }

    TempProject project;
    std::unique_ptr<ExtensionHost> host;
    Vexlo *vexlo = nullptr;
    godot::Node3D *nodes[4] = {};
};

Array vector3s(std::initializer_list<Vector3> in_v) {
    Array a;
    for (const Vector3 &v : in_v) a.push_back(v);
    return a;
}
Array ints(std::initializer_list<int> in_v) {
    Array a;
    for (int v : in_v) a.push_back(v);
    return a;
}

} // namespace

// Equal positions become one vertex; a degenerate triangle and the indices after the last whole
// triangle are dropped, each with its printed line.
TEST_F(VexloSpatialApi, MeshesBecomeGeometryWithDistinctVerticesAndWholeTriangles) {
    const Array vertices = vector3s({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}});
    const Array triangles = ints({0, 1, 2, 3, 2, 4, 0, 1, 3, 2});
    ASSERT_TRUE(bool(call("set_geometry", {vertices, triangles, Variant(nodes[3]), 0.5, Variant(nodes[1]), true, false})))
        << host->log_text();
    const std::string mesh = std::to_string((int64_t)nodes[1]->get_instance_id());
    EXPECT_EQ(1u, host->prints("Wrong number of triangles on mesh " + mesh)) << host->log_text();
    EXPECT_EQ(1u, host->prints("Skipped degenerate triangles on mesh " + mesh)) << host->log_text();
    frames();
    {
        CVxFunctionCritical lock;
        const VxGeometrySet *pSet = geo().GetGeometrySet(id(nodes[1]));
        ASSERT_NE(nullptr, pSet);
        EXPECT_EQ(4u, pSet->numVerts);
        ASSERT_EQ(2u, pSet->numTris);
        // The second triangle's first vertex was input vertex 3, the same position as vertex 0.
        EXPECT_EQ(0u, pSet->tris[1].point0);
        EXPECT_EQ(2u, pSet->tris[1].point1);
        EXPECT_EQ(3u, pSet->tris[1].point2);
        EXPECT_EQ(0u, pSet->tris[0].surface);  // a texture resource given: the one surface
    }
    // Without a texture the triangles have no surface; a mesh with nothing left is refused.
    ASSERT_TRUE(bool(call("set_geometry", {vertices, ints({0, 1, 2}), Variant(), 0.5, Variant(nodes[1]), false, false})));
    host->host->clear_log();
    EXPECT_FALSE(bool(call("set_geometry", {vertices, ints({0, 0, 1}), Variant(), 0.5, Variant(nodes[2]), false, false})));
    EXPECT_EQ(1u, host->errors("[VX_InvalidParameter]: set_geometry")) << host->log_text();
    frames();
    {
        CVxFunctionCritical lock;
        const VxGeometrySet *pSet = geo().GetGeometrySet(id(nodes[1]));
        ASSERT_NE(nullptr, pSet);
        ASSERT_EQ(1u, pSet->numTris);
        EXPECT_EQ(VX_SPATIAL_INVALID_INDEX, pSet->tris[0].surface);
        EXPECT_EQ(nullptr, geo().GetGeometrySet(id(nodes[2])));
    }
    EXPECT_TRUE(bool(call("remove_geometry", {Variant(nodes[1])})));
    frames();
    CVxFunctionCritical lock;
    EXPECT_EQ(nullptr, geo().GetGeometrySet(id(nodes[1])));
}

// Rooms and portals are known by their nodes' IDs; a portal's extent is the node's full size.
TEST_F(VexloSpatialApi, RoomsPortalsAndTheRoomOfAGameObject) {
    const Vector3 front(0, 0, -1), up(0, 1, 0);
    ASSERT_TRUE(bool(call("set_room", {Variant(nodes[1]), 7, 0.5, 0.25, front, up, false, Variant()}))) << host->log_text();
    ASSERT_TRUE(bool(call("set_room", {Variant(nodes[2]), 0, 1.0, 1.0, front, up, false, Variant()})));
    ASSERT_TRUE(bool(call("set_portal", {Variant(nodes[3]), Variant(Transform3D()), Vector3(2, 4, 6), Variant(nodes[1]),
                                         Variant(nodes[2]), true})))
        << host->log_text();
    host->host->clear_log();
    EXPECT_FALSE(bool(call("set_portal", {Variant(nodes[3]), Variant(Transform3D()), Vector3(2, 4, 6), Variant(), Variant(),
                                          true})));
    EXPECT_EQ(1u, host->errors("[VX_InvalidParameter]: set_portal")) << host->log_text();
    ASSERT_TRUE(bool(call("set_game_object_in_room", {Variant(nodes[0]), Variant(nodes[1])})));
    ASSERT_TRUE(bool(call("set_game_object_to_portal_obstruction", {Variant(nodes[0]), Variant(nodes[3]), 0.5})));
    ASSERT_TRUE(bool(call("set_early_reflections_volume", {Variant(nodes[0]), 0.5})));
    frames();
    {
        CVxFunctionCritical lock;
        const VxAcousticRoom *pRoom = geo().GetRoom(VxRoomID(id(nodes[1])));
        ASSERT_NE(nullptr, pRoom);
        EXPECT_FLOAT_EQ(0.25f, pRoom->GetTransmissionLoss());
        const VxAcousticPortal *pPortal = geo().GetPortal(id(nodes[3]));
        ASSERT_NE(nullptr, pPortal);
        EXPECT_FLOAT_EQ(1.0f, pPortal->GetExtent().halfWidth);
        EXPECT_FLOAT_EQ(2.0f, pPortal->GetExtent().halfHeight);
        EXPECT_FLOAT_EQ(3.0f, pPortal->GetExtent().halfDepth);
        CVxRegisteredObj *pObj = g_pRegistryMgr->GetObj(id(nodes[0]));
        ASSERT_NE(nullptr, pObj);
        const CVxSpatialAudioComponent *pCmpt = pObj->GetComponent<CVxSpatialAudioComponent>();
        ASSERT_NE(nullptr, pCmpt);
        EXPECT_EQ(VxRoomID(id(nodes[1])), pCmpt->GetAssignedRoom());
        EXPECT_FLOAT_EQ(0.5f, pCmpt->GetObstructionToPortal(id(nodes[3])));
        EXPECT_FLOAT_EQ(0.5f, pCmpt->GetEarlyReflectionsVolume());
    }
    ASSERT_TRUE(bool(call("remove_game_object_from_room", {Variant(nodes[0])})));
    ASSERT_TRUE(bool(call("remove_portal", {Variant(nodes[3])})));
    ASSERT_TRUE(bool(call("remove_room", {Variant(nodes[2])})));
    frames();
    {
        CVxFunctionCritical lock;
        const CVxSpatialAudioComponent *pCmpt =
            g_pRegistryMgr->GetObj(id(nodes[0]))->GetComponent<CVxSpatialAudioComponent>();
        EXPECT_TRUE(pCmpt->IsRoomAssigned());
        EXPECT_FALSE(pCmpt->GetAssignedRoom().IsValid());  // the outdoors
        EXPECT_EQ(nullptr, geo().GetPortal(id(nodes[3])));
        EXPECT_EQ(nullptr, geo().GetRoom(VxRoomID(id(nodes[2]))));
    }
    // Missing arguments are reported by the assert hook and reach no engine call.
    host->host->clear_log();
    EXPECT_FALSE(bool(call("set_portal_to_portal_obstruction", {Variant(nodes[3]), Variant(), 0.5})));
    EXPECT_EQ(1u, host->warnings("VXASSERT: portal1")) << host->log_text();
    EXPECT_EQ(0u, host->errors(""));
    host->host->clear_log();
    EXPECT_FALSE(bool(call("set_portal_obstruction_and_occlusion", {Variant(), 0.5, 0.5})));
    EXPECT_EQ(1u, host->warnings("VXASSERT: portal")) << host->log_text();
    EXPECT_EQ(0u, host->errors(""));
}

// The spatial-audio listener: the engine's listener from the script's call on.
TEST_F(VexloSpatialApi, TheSpatialListenerIsTheRegisteredNode) {
    ASSERT_TRUE(vexlo->register_game_obj(nodes[1], "Listener"));
    ASSERT_TRUE(bool(call("register_spatial_listener", {Variant(nodes[1])}))) << host->log_text();
    frames();
    CVxFunctionCritical lock;
    EXPECT_EQ(id(nodes[1]), VX::SpatialAudio::g_pInstance->GetListenerID());
    EXPECT_NE(nullptr, VX::SpatialAudio::g_pInstance->GetListener());
}

// The cases of a mesh given as arrays: distinct vertices, kept triangles and the printed lines.
TEST_F(VexloSpatialApi, MeshCasesGiveTheirVerticesTrianglesAndMessages) {
    const Array quad = vector3s({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    struct Row {
        const char *what;
        Array vertices;
        Array triangles;
        unsigned vertices_sent, triangles_sent;
        size_t degenerate_lines, wrong_count_lines;
        std::vector<VxUInt16> points;  // of every kept triangle in order
    } rows[] = {
        {"a quad", quad, ints({0, 1, 2, 0, 2, 3}), 4, 2, 0, 0, {0, 1, 2, 0, 2, 3}},
        {"one degenerate triangle", quad, ints({0, 1, 1, 0, 1, 2}), 4, 1, 1, 0, {0, 1, 2}},
        {"a seventh index", quad, ints({0, 1, 2, 0, 2, 3, 1}), 4, 2, 0, 1, {0, 1, 2, 0, 2, 3}},
        {"inputs 0 and 3 at one place", vector3s({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}}),
         ints({0, 1, 2, 3, 2, 4}), 4, 2, 0, 0, {0, 1, 2, 0, 2, 3}},
        {"zero and minus zero", vector3s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, -0.0f}}), ints({0, 1, 2, 3, 2, 1}), 3,
         2, 0, 0, {0, 1, 2, 0, 2, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        host->host->clear_log();
        ASSERT_TRUE(bool(call("set_geometry", {row.vertices, row.triangles, Variant(), 1.0, Variant(nodes[1]), false, false})))
            << host->log_text();
        const std::string mesh = std::to_string((int64_t)nodes[1]->get_instance_id());
        EXPECT_EQ(row.degenerate_lines, host->prints("Skipped degenerate triangles on mesh " + mesh)) << host->log_text();
        EXPECT_EQ(row.wrong_count_lines, host->prints("Wrong number of triangles on mesh " + mesh)) << host->log_text();
        frames();
        CVxFunctionCritical lock;
        const VxGeometrySet *pSet = geo().GetGeometrySet(id(nodes[1]));
        ASSERT_NE(nullptr, pSet);
        EXPECT_EQ(row.vertices_sent, pSet->numVerts);
        ASSERT_EQ(row.triangles_sent, pSet->numTris);
        std::vector<VxUInt16> points;
        for (VxUInt16 t = 0; t < pSet->numTris; ++t) {
            points.insert(points.end(), {pSet->tris[t].point0, pSet->tris[t].point1, pSet->tris[t].point2});
            EXPECT_EQ(VX_SPATIAL_INVALID_INDEX, pSet->tris[t].surface);
        }
        EXPECT_EQ(row.points, points);
        // Godot's axes, unchanged.
        EXPECT_FLOAT_EQ(1.0f, pSet->verts[1].X);
        EXPECT_FLOAT_EQ(0.0f, pSet->verts[1].Z);
    }
}

// A mesh the engine cannot take whole is refused: nothing read past the vertices, no truncated
// counts, nothing sent, and the geometry already there stays.
TEST_F(VexloSpatialApi, MeshesTheEngineCannotTakeWholeAreRefused) {
    const Array quad = vector3s({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    ASSERT_TRUE(bool(call("set_geometry", {quad, ints({0, 1, 2}), Variant(), 1.0, Variant(nodes[1]), false, false})));
    // A strip of 65,536 distinct vertices, and a fan over 65,536 + 2 vertices: 65,536 triangles.
    Array many_vertices, strip_triangles;
    for (int i = 0; i < 65536; ++i) many_vertices.push_back(Vector3((float)i, (float)(i & 1), 0));
    for (int i = 0; i + 2 < 65536; i += 3) {
        strip_triangles.push_back(i);
        strip_triangles.push_back(i + 1);
        strip_triangles.push_back(i + 2);
    }
    Array fan_vertices, fan_triangles;
    for (int i = 0; i < 65535; ++i) fan_vertices.push_back(Vector3(std::cos(i * 1e-4f), std::sin(i * 1e-4f), (float)i));
    for (int t = 0; t < 65536; ++t) {
        fan_triangles.push_back(0);
        fan_triangles.push_back(1 + t % 65534);
        fan_triangles.push_back(1 + (t + 1) % 65534);
    }
    struct Row {
        const char *what;
        Array vertices, triangles;
    } rows[] = {
        {"an index past the vertices", quad, ints({0, 1, 2, 1, 2, 4})},
        {"a negative index", quad, ints({0, 1, 2, -1, 2, 3})},
        {"65,536 distinct vertices", many_vertices, strip_triangles},
        {"65,536 kept triangles", fan_vertices, fan_triangles},
    };
    // The same refusal frame after frame is told once, its count when it stops.
    bool first = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        host->host->clear_log();
        EXPECT_FALSE(bool(call("set_geometry", {row.vertices, row.triangles, Variant(), 1.0, Variant(nodes[1]), false, false})));
        EXPECT_EQ(first ? 1u : 0u, host->errors("[VX_InvalidParameter]: set_geometry")) << host->log_text();
        first = false;
        frames(1);
        CVxFunctionCritical lock;
        const VxGeometrySet *pSet = geo().GetGeometrySet(id(nodes[1]));
        ASSERT_NE(nullptr, pSet);
        EXPECT_EQ(4u, pSet->numVerts);  // every distinct vertex given, used or not
        EXPECT_EQ(1u, pSet->numTris);
    }
    host->host->clear_log();
    frames(1);  // a frame without it
    EXPECT_EQ(1u, host->errors("[VX_InvalidParameter]: set_geometry")) << host->log_text();
    EXPECT_EQ(1u, host->errors(" (repeated 3 more times)")) << host->log_text();
    // 65,535 distinct vertices are still taken.
    many_vertices.resize(65535);
    strip_triangles.resize(65535 / 3 * 3);
    EXPECT_TRUE(bool(call("set_geometry", {many_vertices, strip_triangles, Variant(), 1.0, Variant(nodes[2]), false, false})))
        << host->log_text();
    frames();
    CVxFunctionCritical lock;
    const VxGeometrySet *pSet = geo().GetGeometrySet(id(nodes[2]));
    ASSERT_NE(nullptr, pSet);
    EXPECT_EQ(65535u, pSet->numVerts);
}

// The instance: the transform's position in engine axes, its scale through the axis rule, its
// mesh standing where Godot's transform puts it, the room it is in (none for a null room).
TEST_F(VexloSpatialApi, GeometryInstancesAndRoomsTakeTheirTransforms) {
    ASSERT_TRUE(bool(call("set_geometry", {vector3s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), ints({0, 1, 2}), Variant(), 1.0,
                                           Variant(nodes[1]), false, false})));
    ASSERT_TRUE(bool(call("set_room", {Variant(nodes[2]), 3, 1.0, 1.0, Vector3(1, 0, 1), Vector3(0, 2, 0), true, Variant(nodes[3])})));
    const Transform3D placed(godot::Basis().scaled(Vector3(2, 3, 4)), Vector3(1, 2, 3));
    // A third of a turn about a slanted axis, scaled along its own axes, moved.
    const Transform3D turned(godot::Basis(Vector3(1, 2, 3).normalized(), 2.1f) * godot::Basis::from_scale(Vector3(1.5f, 0.5f, 2)),
                             Vector3(-4, 5, 6));
    ASSERT_TRUE(vexlo->set_geometry_instance(nodes[1], placed, nodes[3], nodes[2])) << host->log_text();
    ASSERT_TRUE(vexlo->set_geometry_instance(nodes[1], turned, nodes[0], nullptr)) << host->log_text();
    frames();
    {
        CVxFunctionCritical lock;
        const VxGeometryInstance *inst = geo().GetGeometryInstance(id(nodes[3]));
        ASSERT_NE(nullptr, inst);
        const VX::SpatialAudio::Transform &t = inst->GetReferential();
        const VxGeometryInstance *plain = geo().GetGeometryInstance(id(nodes[0]));
        ASSERT_NE(nullptr, plain);
        EXPECT_DOUBLE_EQ(1.0, t.position.x);
        EXPECT_DOUBLE_EQ(2.0, t.position.y);
        EXPECT_DOUBLE_EQ(-3.0, t.position.z);
        EXPECT_FLOAT_EQ(2.0f, t.scale.x);
        EXPECT_FLOAT_EQ(3.0f, t.scale.y);
        EXPECT_FLOAT_EQ(-4.0f, t.scale.z);
        // A mesh vertex lands where Godot's transform puts it, in engine axes: where an emitter
        // at that place is heard from.
        for (const auto &placement : {std::make_pair(inst, placed), std::make_pair(plain, turned)})
        for (const Vector3 &p : {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0.5f, -2, 3)}) {
            const Vector3 godot_world = placement.second.xform(p);
            const Vec3d engine = placement.first->LocalToWorldPosition(Vec3f(p.x, p.y, p.z));
            EXPECT_NEAR(godot_world.x, engine.x, 1e-4) << p.x << " " << p.y << " " << p.z;
            EXPECT_NEAR(godot_world.y, engine.y, 1e-4) << p.x << " " << p.y << " " << p.z;
            EXPECT_NEAR(-godot_world.z, engine.z, 1e-4) << p.x << " " << p.y << " " << p.z;
        }
        EXPECT_EQ(VxRoomID(id(nodes[2])), inst->GetContainingRoomID());
        EXPECT_FALSE(plain->GetContainingRoomID().IsValid());
        const VxAcousticRoom *room = geo().GetRoom(VxRoomID(id(nodes[2])));
        ASSERT_NE(nullptr, room);
        const VxRoomParams &p = room->GetParams();
        // The axis rule without normalisation.
        EXPECT_FLOAT_EQ(1.0f, p.Front.X);
        EXPECT_FLOAT_EQ(-1.0f, p.Front.Z);
        EXPECT_FLOAT_EQ(2.0f, p.Up.Y);
        EXPECT_EQ(3u, p.ReverbAuxBus);
        EXPECT_TRUE(p.KeepRegistered);
        EXPECT_EQ(id(nodes[3]), p.GeometryInstanceID.id);
        EXPECT_EQ(100u, p.RoomPriority);
        EXPECT_FLOAT_EQ(0.0f, p.SelfSendLevel);
    }
    EXPECT_TRUE(vexlo->remove_geometry_instance(nodes[3]));
    EXPECT_FALSE(vexlo->remove_geometry_instance(nullptr));
    frames();
    CVxFunctionCritical lock;
    EXPECT_EQ(nullptr, geo().GetGeometryInstance(id(nodes[3])));
}

// Every method given a null object reports its assert text, answers false and calls nothing.
TEST_F(VexloSpatialApi, NullObjectsReportTheirAssertText) {
    const Variant none, n0(nodes[0]);
    const Array one = vector3s({{0, 0, 0}}), idx = ints({0, 0, 0});
    struct Row {
        const char *method;
        std::vector<Variant> args;
        const char *text;
        size_t refusals = 0;  // an empty array still reaches the engine, which refuses it
    } rows[] = {
        {"set_geometry", {one, idx, none, 1.0, none, false, false}, "VXASSERT: game_object"},
        {"set_geometry", {Array(), idx, none, 1.0, n0, false, false}, "VXASSERT: !vertices.is_empty()", 1},
        {"set_geometry", {one, Array(), none, 1.0, n0, false, false}, "VXASSERT: !triangles.is_empty()", 1},
        {"remove_geometry", {none}, "VXASSERT: game_object"},
        {"register_spatial_listener", {none}, "VXASSERT: game_object"},
        {"set_room", {none, 0, 1.0, 1.0, Vector3(), Vector3(), false, none}, "VXASSERT: game_object"},
        {"set_portal", {none, Variant(Transform3D()), Vector3(1, 1, 1), none, none, true}, "VXASSERT: game_object"},
        {"remove_portal", {none}, "VXASSERT: game_object"},
        {"set_game_object_to_portal_obstruction", {none, n0, 0.5}, "VXASSERT: game_object"},
        {"set_game_object_to_portal_obstruction", {n0, none, 0.5}, "VXASSERT: portal"},
        {"set_portal_to_portal_obstruction", {none, n0, 0.5}, "VXASSERT: portal0"},
        {"set_game_object_in_room", {n0, none}, "VXASSERT: room"},
        {"set_game_object_in_room", {none, n0}, "VXASSERT: game_object"},
        {"remove_game_object_from_room", {none}, "VXASSERT: game_object"},
        {"set_early_reflections_aux_send", {none, 1}, "VXASSERT: game_object"},
        {"set_early_reflections_volume", {none, 0.5}, "VXASSERT: game_object"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.text);
        host->host->clear_log();
        EXPECT_FALSE(bool(call(row.method, row.args)));
        EXPECT_EQ(1u, host->warnings(row.text)) << host->log_text();
        EXPECT_EQ(row.refusals, host->errors("")) << host->log_text();
        EXPECT_EQ(row.refusals, host->errors("[VX_InvalidParameter]")) << host->log_text();
    }
}
