// The singleton's spatial-audio methods, called as scripts call them, checked by what reaches the
// engine's geometry database and the game objects' spatial-audio state.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>

#include "extension/src/vexlo_gdextension.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "jobs/VxGlobalLock.h"
#include "platform/godot/gd_host_helpers.h"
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
// triangle are dropped, each with its printed line; an index outside the vertices drops its
// triangle without reading past them.
TEST_F(VexloSpatialApi, MeshesBecomeGeometryWithDistinctVerticesAndWholeTriangles) {
    const Array vertices = vector3s({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}});
    const Array triangles = ints({0, 1, 2, 3, 2, 4, 0, 1, 3, 1, 2, 40, 2});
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
