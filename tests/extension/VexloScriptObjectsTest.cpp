// The script methods that place game objects and set what they send towards their listeners,
// the play-position and music-segment queries, and further outputs, called through the binding
// layer with Godot values; what reaches the engine is read back from its registry.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>

#include "comm/VxComm.h"
#include "extension/src/vexlo_gdextension.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "platform/godot/gd_host_helpers.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/IVxStreamMgr.h"
#include "tests/extension/EngineTeardown.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;
using godot::Array;
using godot::Basis;
using godot::Dictionary;
using godot::String;
using godot::Transform2D;
using godot::Transform3D;
using godot::Variant;
using godot::Vector2;
using godot::Vector3;

namespace {

struct Vec {
    double x, y, z;
};
struct Placed {
    Vec position, front, top;
};

class VexloScriptObjects : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ExtensionHost>(project);
        ASSERT_TRUE(host->load(ExtensionHost::InProcess)) << host->host->last_load_error();
        vexlo = Vexlo::get_singleton();
        ASSERT_NE(nullptr, vexlo);
        vexlo->init();
        ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
        node = static_cast<godot::Node3D *>(host->host->instantiate("Node3D"));
        listener = static_cast<godot::Node3D *>(host->host->instantiate("Node3D"));
        ASSERT_TRUE(vexlo->register_game_obj(node, "Emitter"));
        ASSERT_TRUE(vexlo->register_listener(listener));
        host->host->clear_log();
    }
    void TearDown() override {
        if (vexlo) vxtest::tear_down_everything(vexlo);
        for (godot::Object *o : {(godot::Object *)node, (godot::Object *)listener})
            if (o) host->host->free_object(o);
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
    VxGameObjectID id(godot::Object *o) const { return (VxGameObjectID)o->get_instance_id(); }
    // The emitter positions the registry holds for the object, read under the global lock.
    std::vector<Placed> placed(godot::Object *o, VxUInt32 *out_type = nullptr) {
        frames();
        CVxFunctionCritical lock;
        std::vector<Placed> out;
        CVxRegisteredObj *p = g_pRegistryMgr->GetObj(id(o));
        CVxEmitter *e = p ? p->GetEmitter() : nullptr;
        if (!e) return out;
        if (out_type) *out_type = e->GetPosition().GetMultiPositionType();
        for (VxUInt32 i = 0; i < e->GetPosition().GetNumPosition(); ++i) {
            const VxWorldTransform &t = e->GetPosition().GetPositions()[i].position;
            out.push_back({{t.Position().X, t.Position().Y, t.Position().Z},
                           {t.OrientationFront().X, t.OrientationFront().Y, t.OrientationFront().Z},
                           {t.OrientationTop().X, t.OrientationTop().Y, t.OrientationTop().Z}});
        }
        return out;
    }

    TempProject project;
    std::unique_ptr<ExtensionHost> host;
    Vexlo *vexlo = nullptr;
    godot::Node3D *node = nullptr;
    godot::Node3D *listener = nullptr;
};

void expect_vec(const Vec &got, double x, double y, double z, const std::string &what) {
    EXPECT_NEAR(x, got.x, 1e-5) << what;
    EXPECT_NEAR(y, got.y, 1e-5) << what;
    EXPECT_NEAR(z, got.z, 1e-5) << what;
}

} // namespace

// Godot's forward is local -Z, and its Z axis is the engine's -Z: a node at rest faces the
// engine's +Z, a node turned half round faces -Z, and the basis' scale never reaches the engine.
TEST_F(VexloScriptObjects, TransformsReachTheEngineInItsAxes) {
    const double kPi = 3.14159265358979323846;
    struct Row {
        const char *what;
        Transform3D transform;
        Vec position, front, top;
    } rows[] = {
        {"identity at the origin", Transform3D(), {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"moved", Transform3D(Basis(), Vector3(1, 2, 3)), {1, 2, -3}, {0, 0, 1}, {0, 1, 0}},
        {"turned 180 degrees about Y", Transform3D(Basis(Vector3(0, 1, 0), (float)kPi), Vector3()), {0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"turned 90 degrees about Y", Transform3D(Basis(Vector3(0, 1, 0), (float)(kPi / 2)), Vector3()), {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
        {"scaled by 5", Transform3D(Basis::from_scale(Vector3(5, 5, 5)), Vector3()), {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Row &r : rows) {
        ASSERT_TRUE(bool(call("set_3d_position", {Variant(node), Variant(r.transform)}))) << r.what << host->log_text();
        const std::vector<Placed> got = placed(node);
        ASSERT_EQ(1u, got.size()) << r.what;
        expect_vec(got[0].position, r.position.x, r.position.y, r.position.z, std::string(r.what) + " position");
        expect_vec(got[0].front, r.front.x, r.front.y, r.front.z, std::string(r.what) + " front");
        expect_vec(got[0].top, r.top.x, r.top.y, r.top.z, std::string(r.what) + " top");
    }
    EXPECT_EQ(0u, host->errors("")) << host->log_text();

    // A basis whose Z column has no length gives a zero front, which the engine refuses.
    host->host->clear_log();
    const Transform3D flat(Basis(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0)), Vector3());
    EXPECT_FALSE(bool(call("set_3d_position", {Variant(node), Variant(flat)})));
    EXPECT_EQ(1u, host->errors("[VX_InvalidParameter]: set_3d_position in src/vexlo_script_objects.cpp:")) << host->log_text();
    EXPECT_FALSE(bool(call("set_3d_position", {Variant(), Variant(Transform3D())})));
    EXPECT_EQ(1u, host->warnings("VXASSERT: game_object")) << host->log_text();
}

// The radius call reaches spatial audio, which takes radii in order (equal ones too) and refuses
// others: the script sees the answer, and a refusal is printed once.
TEST_F(VexloScriptObjects, GameObjectRadiiReachSpatialAudioAndTheirRefusalsArePrinted) {
    struct Row {
        double outer, inner;
        bool accepted;
        const char *printed;
    } rows[] = {
        {10.0, 2.0, true, nullptr},
        {2.0, 2.0, true, nullptr},
        {1.0, 2.0, false, "[VX_InvalidParameter]: set_game_object_radius in src/vexlo_script_objects.cpp:"},
    };
    for (const Row &r : rows) {
        host->host->clear_log();
        EXPECT_EQ(r.accepted, bool(call("set_game_object_radius", {Variant(node), r.outer, r.inner}))) << r.outer;
        EXPECT_EQ(r.printed ? 1u : 0u, host->errors(r.printed ? r.printed : "")) << host->log_text();
    }
    host->host->clear_log();
    EXPECT_FALSE(bool(call("set_game_object_radius", {Variant(), 1.0, 0.0})));
    EXPECT_EQ(1u, host->warnings("VXASSERT: game_object")) << host->log_text();
    EXPECT_EQ(0u, host->errors("")) << "a null object reaches no engine call";
}

// The single and the multiple 2D forms differ only in the sign of the top vector.
TEST_F(VexloScriptObjects, TwoDimensionalPositionsLieInTheHorizontalPlane) {
    const Transform2D at(Vector2(1, 0), Vector2(0, 1), Vector2(10, 20));
    ASSERT_TRUE(bool(call("set_2d_position", {Variant(node), Variant(at), 3.0}))) << host->log_text();
    std::vector<Placed> got = placed(node);
    ASSERT_EQ(1u, got.size());
    expect_vec(got[0].position, 10, 20, -3, "2D position");
    expect_vec(got[0].front, 0, 0, -1, "2D front");
    expect_vec(got[0].top, 0, -1, 0, "2D top");

    Array positions, depths;
    positions.push_back(Variant(at));
    depths.push_back(3.0);
    ASSERT_TRUE(bool(call("set_multiple_positions_2d", {Variant(node), Variant(positions), Variant(depths), int64_t(1), int64_t(1)})))
            << host->log_text();
    got = placed(node);
    ASSERT_EQ(1u, got.size());
    expect_vec(got[0].position, 10, 20, -3, "multiple 2D position");
    expect_vec(got[0].front, 0, 0, -1, "multiple 2D front");
    expect_vec(got[0].top, 0, 1, 0, "multiple 2D top");

    // A Y axis turned in the plane, and scaled: the front is its unit direction.
    const Transform2D turned(Vector2(0, 1), Vector2(-3, 0), Vector2(0, 0));
    ASSERT_TRUE(bool(call("set_2d_position", {Variant(node), Variant(turned), 0.0})));
    got = placed(node);
    ASSERT_EQ(1u, got.size());
    expect_vec(got[0].front, -1, 0, 0, "turned 2D front");
}

TEST_F(VexloScriptObjects, MultiplePositionsSendWhatTheyFilledInOrder) {
    Array two;
    two.push_back(Variant(Transform3D(Basis(), Vector3(1, 0, 0))));
    two.push_back(Variant(Transform3D(Basis(), Vector3(0, 0, 2))));
    VxUInt32 type = 99;
    ASSERT_TRUE(bool(call("set_multiple_positions_3d", {Variant(node), Variant(two), int64_t(2), int64_t(2)})))
            << host->log_text();
    std::vector<Placed> got = placed(node, &type);
    ASSERT_EQ(2u, got.size());
    expect_vec(got[0].position, 1, 0, 0, "first");
    expect_vec(got[1].position, 0, 0, -2, "second");
    EXPECT_EQ(2u, type);
    EXPECT_EQ(0u, host->warnings("")) << host->log_text();

    // Counts that disagree with the array are reported, and never more is sent than was filled.
    struct Row {
        int64_t count;
        size_t sent;
        const char *report;
    } rows[] = {{5, 2, "VXASSERT: positions.size() == num_positions"},
                {1, 1, "VXASSERT: positions.size() == num_positions"},
                {-3, 0, "VXASSERT: positions.size() == num_positions"}};
    for (const Row &r : rows) {
        host->host->clear_log();
        EXPECT_TRUE(bool(call("set_multiple_positions_3d", {Variant(node), Variant(two), r.count, int64_t(1)}))) << r.count;
        EXPECT_EQ(1u, host->warnings(r.report)) << r.count << host->log_text();
        EXPECT_EQ(r.sent, placed(node).size()) << r.count;
    }
    host->host->clear_log();
    Array depths;
    depths.push_back(1.0);
    EXPECT_TRUE(bool(call("set_multiple_positions_2d", {Variant(node), Variant(two), Variant(depths), int64_t(2), int64_t(1)})));
    EXPECT_EQ(1u, host->warnings("VXASSERT: z_depths.size() == num_positions")) << host->log_text();
    EXPECT_EQ(1u, placed(node).size()) << "one depth: one position";

    // A type the engine does not know is refused, also one too wide for its byte.
    host->host->clear_log();
    EXPECT_FALSE(bool(call("set_multiple_positions_3d", {Variant(node), Variant(two), int64_t(2), int64_t(256)})));
    EXPECT_EQ(1u, host->errors("[VX_InvalidParameter]: set_multiple_positions_3d")) << host->log_text();
    host->host->clear_log();
    EXPECT_TRUE(bool(call("set_multiple_positions_3d", {Variant(node), Variant(Array()), int64_t(0), int64_t(1)})));
    EXPECT_EQ(1u, host->warnings("VXASSERT: positions.size() > 0")) << host->log_text();
    EXPECT_EQ(0u, placed(node).size());
}

// The aux-send list is always four records long; the count says how many the engine takes.
TEST_F(VexloScriptObjects, AuxSendsOutputBusVolumeAndObstructionReachTheRegistry) {
    auto send = [](int64_t bus, double level) {
        Dictionary d;
        d["aux_bus_id"] = bus;
        d["control_value"] = level;
        return d;
    };
    auto sends = [&]() {
        frames();
        CVxFunctionCritical lock;
        std::vector<VxAuxSendValue> out;
        CVxRegisteredObj *p = g_pRegistryMgr->GetObj(id(node));
        const CVxConnectedListeners *c = p ? p->GetConnectedListeners() : nullptr;
        for (VxUInt32 i = 0; c && i < c->GetAuxAssocs().Length(); ++i) {
            const CVxLstnrAssoc &a = c->GetAuxAssocs().GetAssocs()[i];
            out.push_back(VxAuxSendValue{ a.key.listenerID, a.key.auxBusID, a.fGain });
        }
        return out;
    };
    Array one;
    one.push_back(Variant(send(7, 0.8)));
    ASSERT_TRUE(bool(call("set_game_object_aux_send_values", {Variant(node), Variant(one), int64_t(1)}))) << host->log_text();
    std::vector<VxAuxSendValue> got = sends();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(VX_INVALID_GAME_OBJECT, got[0].listenerID);
    EXPECT_EQ(7u, got[0].auxBusID);
    EXPECT_FLOAT_EQ(0.8f, got[0].fControlValue);

    Array five;
    for (int i = 0; i < 5; ++i) five.push_back(Variant(send(10 + i, i == 1 ? 20.0 : 0.5)));
    ASSERT_TRUE(bool(call("set_game_object_aux_send_values", {Variant(node), Variant(five), int64_t(5)})));
    got = sends();
    ASSERT_EQ(4u, got.size()) << "only the first four exist";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VxUniqueID(10 + i), got[i].auxBusID);
    EXPECT_FLOAT_EQ(16.0f, got[1].fControlValue) << "a level above 16 is clamped";
    // Two given, count 3: the third record is a zero one. Sends on bus 0 or with no level are
    // not kept by the game object, so only the first remains.
    Array two;
    two.push_back(Variant(send(1, 0.1)));
    two.push_back(Variant(Dictionary()));  // missing keys read as 0
    ASSERT_TRUE(bool(call("set_game_object_aux_send_values", {Variant(node), Variant(two), int64_t(3)})));
    got = sends();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1u, got[0].auxBusID);
    EXPECT_FLOAT_EQ(0.1f, got[0].fControlValue);
    ASSERT_TRUE(bool(call("set_game_object_aux_send_values", {Variant(node), Variant(Array()), int64_t(0)})));
    EXPECT_EQ(0u, sends().size());
    Array bad;
    bad.push_back(Variant(send(3, NAN)));
    EXPECT_FALSE(bool(call("set_game_object_aux_send_values", {Variant(node), Variant(bad), int64_t(1)})));
    EXPECT_EQ(1u, host->errors("[VX_InvalidFloatValue]: set_game_object_aux_send_values")) << host->log_text();

    // The dry level toward the listener, clamped into 0..16.
    host->host->clear_log();
    ASSERT_TRUE(bool(call("set_game_object_output_bus_volume", {Variant(node), Variant(listener), 0.5})));
    frames();
    auto gain = [&] {
        CVxFunctionCritical lock;
        const CVxConnectedListeners *c = g_pRegistryMgr->GetObj(id(node))->GetConnectedListeners();
        return c ? c->GetUserGain(id(listener)) : -1.0f;
    };
    EXPECT_FLOAT_EQ(0.5f, gain());
    ASSERT_TRUE(bool(call("set_game_object_output_bus_volume", {Variant(node), Variant(listener), 40.0})));
    frames();
    EXPECT_FLOAT_EQ(16.0f, gain());
    EXPECT_FALSE(bool(call("set_game_object_output_bus_volume", {Variant(node), Variant(listener), INFINITY})));
    EXPECT_EQ(1u, host->errors("[VX_InvalidFloatValue]: set_game_object_output_bus_volume")) << host->log_text();

    // Obstruction and occlusion toward the listener, clamped into 0..1.
    host->host->clear_log();
    auto rays = [&] {
        frames();
        CVxFunctionCritical lock;
        VxGameRayParams r;
        g_pRegistryMgr->GetObj(id(node))->GetEmitter()->GetPosition().GetGameRayParams(id(listener), 0u, r);
        return r;
    };
    ASSERT_TRUE(bool(call("set_object_obstruction_and_occlusion", {Variant(node), Variant(listener), 0.25, 0.75})));
    VxGameRayParams r = rays();
    EXPECT_FLOAT_EQ(0.25f, r.obstruction);
    EXPECT_FLOAT_EQ(0.75f, r.occlusion);
    ASSERT_TRUE(bool(call("set_object_obstruction_and_occlusion", {Variant(node), Variant(listener), 3.0, -1.0})));
    r = rays();
    EXPECT_FLOAT_EQ(1.0f, r.obstruction);
    EXPECT_FLOAT_EQ(0.0f, r.occlusion);
    EXPECT_FALSE(bool(call("set_object_obstruction_and_occlusion", {Variant(node), Variant(listener), 0.5, NAN})));
    EXPECT_EQ(1u, host->errors("[VX_InvalidFloatValue]: set_object_obstruction_and_occlusion")) << host->log_text();
    // A null object names no game object: the call goes on without touching it.
    EXPECT_TRUE(bool(call("set_object_obstruction_and_occlusion", {Variant(), Variant(), 0.5, 0.5})));
}

TEST_F(VexloScriptObjects, QueriesGiveTheirDocumentedValuesAndKeys) {
    const std::vector<std::string> keys = {"fBarDuration",     "fBeatDuration",     "fGridDuration",
                                           "fGridOffset",      "iActiveDuration",   "iCurrentPosition",
                                           "iPostExitDuration", "iPreEntryDuration", "iRemainingLookAheadTime"};
    auto keys_of = [](const Dictionary &d) {
        std::vector<std::string> out;
        for (int64_t i = 0; i < d.size(); ++i) out.push_back(godot::host::std_utf8(String(godot::host::key_at(d, i))));
        return out;
    };
    // Nothing plays: the failures are printed, the position is 0 and the Dictionary has its keys.
    EXPECT_EQ(0, int64_t(call("get_source_play_position", {int64_t(777), true})));
    EXPECT_EQ(1u, host->errors("[VX_PlayingIDNotFound]: get_source_play_position")) << host->log_text();
    Dictionary none = call("get_playing_segment_info", {int64_t(777), true});
    EXPECT_EQ(1u, host->errors("[VX_Fail]: get_playing_segment_info")) << host->log_text();
    EXPECT_EQ(keys, keys_of(none));
    for (const std::string &k : keys) EXPECT_EQ(0.0, double(none[String(k.c_str())])) << k;

    // What the music renderer recorded for a playing ID, as it recorded it.
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
    VxSegmentInfo info;
    info.iCurrentPosition = 1000;
    info.iPreEntryDuration = 10;
    info.iActiveDuration = 4000;
    info.iPostExitDuration = 20;
    info.iRemainingLookAheadTime = 30;
    info.fBeatDuration = 500.0f;
    info.fBarDuration = 2000.0f;
    info.fGridDuration = 250.0f;
    info.fGridOffset = 5.0f;
    ASSERT_EQ(VX_Success, VX::MusicEngine::GetSegmentInfoRepository()->CreateEntry(88));
    VX::MusicEngine::GetSegmentInfoRepository()->UpdateSegmentInfo(88, info);
    host->host->clear_log();
    Dictionary d = call("get_playing_segment_info", {int64_t(88), false});
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    EXPECT_EQ(keys, keys_of(d));
    EXPECT_EQ(1000, int64_t(d["iCurrentPosition"]));
    EXPECT_EQ(10, int64_t(d["iPreEntryDuration"]));
    EXPECT_EQ(4000, int64_t(d["iActiveDuration"]));
    EXPECT_EQ(20, int64_t(d["iPostExitDuration"]));
    EXPECT_EQ(30, int64_t(d["iRemainingLookAheadTime"]));
    EXPECT_DOUBLE_EQ(500.0, double(d["fBeatDuration"]));
    EXPECT_DOUBLE_EQ(2000.0, double(d["fBarDuration"]));
    EXPECT_DOUBLE_EQ(250.0, double(d["fGridDuration"]));
    EXPECT_DOUBLE_EQ(5.0, double(d["fGridOffset"]));
    // Extrapolated, the position moves on with the time since it was recorded.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    d = call("get_playing_segment_info", {int64_t(88), true});
    EXPECT_GE(int64_t(d["iCurrentPosition"]), 1050);
    EXPECT_LT(int64_t(d["iCurrentPosition"]), 1000 + 60000);
    // A segment without durations is not extrapolated.
    ASSERT_EQ(VX_Success, VX::MusicEngine::GetSegmentInfoRepository()->CreateEntry(89));
    d = call("get_playing_segment_info", {int64_t(89), true});
    EXPECT_EQ(0, int64_t(d["iCurrentPosition"]));
    VX::MusicEngine::GetSegmentInfoRepository()->RemoveEntry(88);
    host->host->clear_log();
    call("get_playing_segment_info", {int64_t(88), true});
    EXPECT_EQ(1u, host->errors("[VX_Fail]: get_playing_segment_info")) << host->log_text();
}

TEST_F(VexloScriptObjects, OutputsAreQueuedOrRefused) {
    EXPECT_FALSE(bool(call("add_output", {String("No_Such_Device"), int64_t(0)})));
    EXPECT_EQ(1u, host->errors("[VX_IDNotFound]: add_output in src/vexlo_script_objects.cpp:")) << host->log_text();
    host->host->clear_log();
    // An output ID that names no device is not detected by the call.
    EXPECT_TRUE(bool(call("remove_output", {int64_t(0x12345678)})));
    frames();
    EXPECT_EQ(0u, host->errors("remove_output")) << host->log_text();
}
