// The event nodes in the tree: posting and stopping on game events, the callbacks they ask for
// and the signals those become, what reaches the engine of their positions, and what happens to
// their callbacks when they are freed while their event plays. Also the environments an aware
// event node stands in, and the aux sends they give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/node3d.hpp>

#include "base/VxEstimate.h"
#include "extension/src/cookie_wrapper.h"
#include "extension/src/scene/vx_environment.h"
#include "extension/src/scene/vx_event.h"
#include "playback/VxPlayingMgr.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "tests/extension/SceneNodeFixture.h"

using namespace vxtest;
using godot::Area3D;
using godot::Array;
using godot::Basis;
using godot::Callable;
using godot::Dictionary;
using godot::Node;
using godot::Node2D;
using godot::Node3D;
using godot::String;
using godot::Transform3D;
using godot::Variant;
using godot::Vector2;
using godot::Vector3;

namespace {

constexpr double kToneAmplitude = 0.5;

class VxEventNodes : public SceneNodeFixture {
protected:
    void SetUp() override {
        // A 3-second tone and a 0.1-second one.
        project.write("GeneratedSoundBanks/iOS/Scene.bnk",
                      tone_bank(VX::SoundEngine::GetIDFromString("Scene"), kLong, 3.0, kToneAmplitude));
        ToneBankIDs other;
        other.media = 502;
        other.sound = 101;
        other.action = 11;
        const vxbank::Bytes b = ToneBank(VX::SoundEngine::GetIDFromString("Short"), kShort, 0.1, kToneAmplitude, other);
        project.write("GeneratedSoundBanks/iOS/Short.bnk", std::string(b.begin(), b.end()));
        start_device();
        ASSERT_TRUE(vexlo->load_bank("Scene")) << log_text();
        ASSERT_TRUE(vexlo->load_bank("Short")) << log_text();
        host->clear_log();
    }
    VxEvent3D *event3d(uint32_t event_id, const std::function<void(VxEvent3D *)> &setup = {}, Node *parent = nullptr) {
        return add<VxEvent3D>("VxEvent3D", [&](VxEvent3D *e) {
            e->set_event(authored("Play", event_id));
            if (setup) setup(e);
        }, parent);
    }
    // The flags and cookie the engine keeps for a playing ID (flags 0 and no cookie: no callback).
    struct Registered {
        bool known = false;
        bool calls_back = false;
        uint32_t flags = 0;
        void *cookie = nullptr;
    };
    Registered registration(uint32_t playing) {
        Registered r;
        CVxPlayingMgr::CallbackFunc fn = nullptr;
        VxUInt32 flags = 0;
        r.known = g_pPlayingMgr->GetCallback(playing, fn, r.cookie, flags);
        r.calls_back = fn != nullptr;
        r.flags = flags;
        return r;
    }
    // The left channel of what the device played since the tap started.
    static std::vector<float> left() {
        const std::vector<float> tap = VXAPPLE::StandIn::OutputTapSamples();
        const uint32_t ch = VXAPPLE::StandIn::OutputTapChannels();
        std::vector<float> out;
        for (size_t i = 0; ch && i + ch <= tap.size(); i += ch) out.push_back(tap[i]);
        return out;
    }

    static constexpr uint32_t kLong = 9001, kShort = 9002;
};

// A connection to one signal that can be taken back; the emissions it heard, from any thread.
struct Connection {
    struct Heard {
        std::mutex m;
        std::vector<Dictionary> all;
    };
    Node *node;
    std::string signal;
    Callable callable;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    Connection(Node *n, const std::string &s) : node(n), signal(s) {
        auto store = heard;
        callable = godot::host::callable_from_function([store](const Variant **args, int argc) -> Variant {
            std::lock_guard<std::mutex> lock(store->m);
            if (argc == 1) store->all.push_back(Dictionary(*args[0]));
            return Variant();
        });
        node->connect(String(s.c_str()), callable);
    }
    void disconnect() { node->disconnect(String(signal.c_str()), callable); }
    std::vector<Dictionary> got() const {
        std::lock_guard<std::mutex> lock(heard->m);
        return heard->all;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(heard->m);
        heard->all.clear();
    }
};

} // namespace

TEST_F(VxEventNodes, OnTheSameGameEventThePostComesFirstAndTheStopFadesItOut) {
    struct Row {
        uint32_t fade_ms;
    } rows[] = {{0}, {300}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fade_ms);
        VXAPPLE::StandIn::SetOutputTap();
        VxEvent3D *e = event3d(kLong, [&](VxEvent3D *n) {
            n->set_trigger_on(VxUtils::GAMEEVENT_READY);
            n->set_stop_on(VxUtils::GAMEEVENT_READY);
            n->set_stop_fade_time(row.fade_ms);
            n->set_interpolation_mode(VxUtils::VX_CURVE_LINEAR);
        });
        ASSERT_NE(0u, e->get_playing_id()) << log_text();
        // Long enough for the fade, far shorter than the 3-second tone.
        frames(40);
        const std::vector<float> s = left();
        size_t first = s.size(), last = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::fabs(s[i]) > 1e-4f) { first = std::min(first, i); last = i; }
        const double audible_ms = first < s.size() ? 1000.0 * double(last - first + 1) / kDeviceRate : 0.0;
        // The engine's frame is the fade's grain: the tone sounds for the fade, give or take a buffer.
        const double buffer_ms = 1000.0 * kDeviceFrames / kDeviceRate;
        EXPECT_NEAR(double(row.fade_ms), audible_ms, buffer_ms + 1) << "the event did not stop with its fade";
        if (row.fade_ms > 0) {
            // A linear fade: the tone's peak falls along a straight line from the mono tone's level on
            // one side of the stereo output (amplitude times the square root of one half) to 0.
            const double a0 = kToneAmplitude * std::sqrt(0.5);
            for (double at : {0.25, 0.5, 0.75}) {
                const size_t mid = first + size_t(at * row.fade_ms * kDeviceRate / 1000.0);
                float peak = 0;
                for (size_t i = mid - 120; i < mid + 120 && i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
                EXPECT_NEAR(a0 * (1.0 - at), peak, 0.05 * a0 + a0 * buffer_ms / row.fade_ms) << "at " << at;
            }
        }
        EXPECT_FALSE(g_pPlayingMgr->IsActive(e->get_playing_id()));
        host->free_object(e);
    }
    EXPECT_EQ(0u, errors("")) << log_text();
}

TEST_F(VxEventNodes, TwoPostsInARowStopOnlyTheSecond) {
    VxEvent3D *e = event3d(kLong);
    Connection end(e, "end_of_event");
    e->post_event();
    const uint32_t first = e->get_playing_id();
    e->post_event();
    const uint32_t second = e->get_playing_id();
    ASSERT_NE(0u, first);
    ASSERT_NE(first, second);
    e->stop_event();
    frames(6);
    ASSERT_EQ(1u, end.got().size());
    EXPECT_EQ(int64_t(second), int64_t(end.got()[0]["playingID"]));
    EXPECT_TRUE(g_pPlayingMgr->IsActive(first));
    EXPECT_FALSE(g_pPlayingMgr->IsActive(second));
    vexlo->stop_event(first, 0, VxUtils::VX_CURVE_LINEAR);
    frames(4);
    host->free_object(e);
}

// Each post asks for what the node's connections ask for now: a signal connected after a post
// counts at the next one, and one disconnected since no longer holds the cookie in the engine.
TEST_F(VxEventNodes, EachPostAsksForTheCallbacksOfTheSignalsConnectedThen) {
    VxEvent3D *e = event3d(kLong);
    std::map<std::string, std::unique_ptr<Connection>> live;
    struct Step {
        const char *what;
        std::vector<const char *> connect, disconnect;
        uint32_t flags;
    } steps[] = {
        {"no signal: no callback, no cookie", {}, {}, 0},
        {"connected after the last post", {"end_of_event"}, {}, 0x1},
        {"a second signal", {"audio_marker"}, {}, 0x5},
        {"only music_sync_all", {"music_sync_all"}, {"end_of_event", "audio_marker"}, 0x7F00},
        {"a request-only entry", {"enable_get_source_play_position"}, {"music_sync_all"}, 0x100000},
        {"everything disconnected", {}, {"enable_get_source_play_position"}, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        for (const char *s : step.connect) live[s] = std::make_unique<Connection>(e, s);
        for (const char *s : step.disconnect) {
            live[s]->disconnect();
            live.erase(s);
        }
        e->post_event();
        const uint32_t playing = e->get_playing_id();
        ASSERT_NE(0u, playing) << log_text();
        EXPECT_EQ(step.flags, e->get_callback_flags());
        const Registered r = registration(playing);
        ASSERT_TRUE(r.known);
        EXPECT_EQ(step.flags != 0, r.calls_back);
        EXPECT_EQ(step.flags, r.flags);
        EXPECT_EQ(step.flags != 0 ? (void *)e->get_cookie() : nullptr, r.cookie);
        e->stop_event();
        frames(3);
    }
    // No music plays, so music_sync_all heard nothing; it is never emitted itself.
    EXPECT_EQ(0u, errors("")) << log_text();
    host->free_object(e);
}

// A delivered callback carries one type and becomes the signal of that type; the entries that
// only widen a request are never emitted for the types they cover.
TEST_F(VxEventNodes, ACallbackBecomesTheSignalOfItsType) {
    VxEvent3D *e3 = event3d(kLong);
    VxEvent2D *e2 = add<VxEvent2D>("VxEvent2D");
    for (Node *e : {(Node *)e3, (Node *)e2}) {
        SCOPED_TRACE(String(e->get_class()).utf8().get_data());
        std::map<std::string, std::unique_ptr<Connection>> all;
        for (const std::string &s : event_signals()) all[s] = std::make_unique<Connection>(e, s);
        struct Row {
            const char *what;
            Dictionary data;
            const char *signal;  // null: nothing emitted
        };
        Dictionary none, beat, marker, sync_all, unknown, wide;
        none["playingID"] = 5;
        beat["callback_type"] = 0x100;
        marker["callback_type"] = 0x4;
        sync_all["callback_type"] = 0x7F00;
        unknown["callback_type"] = 0x3;
        wide["callback_type"] = int64_t(0x100000001);
        const Row rows[] = {
            {"type absent: end of event", none, "end_of_event"},
            {"a music beat", beat, "music_sync_beat"},
            {"a marker", marker, "audio_marker"},
            {"a type no table entry has", unknown, nullptr},
            {"a type wider than 32 bits", wide, nullptr},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.what);
            for (auto &c : all) c.second->clear();
            host->call(e, "callback_emitter", {row.data});
            for (auto &c : all) {
                const size_t want = row.signal && c.first == row.signal ? 1u : 0u;
                EXPECT_EQ(want, c.second->got().size()) << c.first;
                if (want) {
                    EXPECT_EQ(row.data, c.second->got()[0]);
                }
            }
        }
    }
    host->free_object(e3);
    host->free_object(e2);
}

// A node freed while its event plays with callbacks: the engine forgets its cookie at once, and
// the end of the event reaches nobody (under ASan, a freed cookie used would be reported).
TEST_F(VxEventNodes, FreedWhilePlayingWithCallbacksNothingReachesItsCookie) {
    VxEvent3D *e = event3d(kLong);
    Connection end(e, "end_of_event");
    e->post_event();
    const uint32_t playing = e->get_playing_id();
    ASSERT_NE(0u, playing);
    frames(3);
    ASSERT_TRUE(g_pPlayingMgr->IsActive(playing));
    host->free_object(e);
    const Registered r = registration(playing);
    EXPECT_FALSE(r.calls_back) << "the engine still calls back into the freed node's cookie";
    vexlo->stop_event(playing, 0, VxUtils::VX_CURVE_LINEAR);
    frames(6);
    EXPECT_FALSE(g_pPlayingMgr->IsActive(playing));
    EXPECT_TRUE(end.got().empty());
    EXPECT_EQ(0u, errors("")) << log_text();
}

TEST_F(VxEventNodes, PositionsFollowTheGlobalTransformInEngineAxes) {
    Node3D *parent3 = add<Node3D>("Node3D", [](Node3D *n) { n->set_position(Vector3(1, 2, 3)); });
    VxEvent3D *e3 = event3d(kLong, {}, parent3);
    Node2D *parent2 = add<Node2D>("Node2D", [](Node2D *n) { n->set_position(Vector2(4, 5)); });
    VxEvent2D *e2 = add<VxEvent2D>("VxEvent2D", [](VxEvent2D *n) { n->set_z_index(2); }, parent2);
    frames();
    EXPECT_TRUE(registered(e3));
    expect_vec3(position(e3).Position(), {1, 2, -3}, "3D under (1, 2, 3)");
    expect_vec3(position(e3).OrientationFront(), {0, 0, 1}, "3D front");
    expect_vec3(position(e2).Position(), {4, 5, -2}, "2D under (4, 5) at z index 2");
    // Moved: the next frame sends the new place.
    parent3->set_position(Vector3(-2, 0, 7));
    frames();
    expect_vec3(position(e3).Position(), {-2, 0, -7}, "3D moved");
    EXPECT_EQ(0u, errors("")) << log_text();
    host->free_object(parent3);
    host->free_object(parent2);
}

// An event node given only its event's name resolves the name as the script API's name calls do
// (its tone is heard); an ID wins over the name; a failure names the node's path and the event.
TEST_F(VxEventNodes, AnEventGivenItsNameResolvesItAndAFailureNamesTheNode) {
    ToneBankIDs named;
    named.media = 503;
    named.sound = 102;
    named.action = 12;
    const uint32_t kNamed = VX::SoundEngine::GetIDFromString("Play_Named");
    const vxbank::Bytes b = ToneBank(VX::SoundEngine::GetIDFromString("Named"), kNamed, 3.0, kToneAmplitude, named);
    project.write("GeneratedSoundBanks/iOS/Named.bnk", std::string(b.begin(), b.end()));
    ASSERT_TRUE(vexlo->load_bank("Named")) << log_text();
    const std::string missing_id = std::to_string(VX::SoundEngine::GetIDFromString("Play_Missing"));
    struct Row {
        const char *what, *name;
        int64_t id;     // -1: no "id" entry at all
        bool posts;
        std::string error; // after "VxEvent3D /root/<node name> "
    } rows[] = {
        {"a name and no id", "Play_Named", -1, true, ""},
        {"a name and id 0", "Play_Named", 0, true, ""},
        {"an id over the name", "Play_Missing", kLong, true, ""},
        {"a name no bank holds", "Play_Missing", -1, false,
         "failed to post its event 'Play_Missing' (ID " + missing_id + ") on Game Object: "},
        {"neither", "", 0, false, "has no event to post: its event has neither a name nor an ID."},
    };
    // The tone's crest on one side of the centred stereo output: the sampled sine's top, the
    // 16-bit samples and the pan gain's estimates bound how far the played peak may be from it.
    const double a0 = kToneAmplitude * std::sqrt(0.5);
    const double crest = a0 * (1.0 - std::cos(M_PI * 440.0 / kDeviceRate) + 2.0 * VxEstimate::kRelError) + 1.0 / 32767.0;
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        host->clear_log();
        VXAPPLE::StandIn::SetOutputTap();
        const std::string name = "Ev" + std::to_string(++n);
        VxEvent3D *e = add<VxEvent3D>("VxEvent3D", [&](VxEvent3D *node) {
            node->set_name(String(name.c_str()));
            Dictionary d;
            d["name"] = String(row.name);
            if (row.id >= 0) d["id"] = row.id;
            node->set_event(d);
            node->set_trigger_on(VxUtils::GAMEEVENT_ENTER_TREE);
        });
        frames(10);
        float peak = 0;
        for (float v : left()) peak = std::max(peak, std::fabs(v));
        if (row.posts) {
            EXPECT_NE(0u, e->get_playing_id()) << log_text();
            EXPECT_NEAR(a0, peak, crest) << "the event's tone did not play";
            EXPECT_EQ(0u, errors("")) << log_text();
        } else {
            EXPECT_EQ(0u, e->get_playing_id());
            EXPECT_EQ(0.0f, peak);
            EXPECT_EQ(1u, errors("VxEvent3D /root/" + name + " " + row.error)) << log_text();
        }
        // Silence before the next row: the 3-second tones would still sound in its tap, and the
        // device plays what the engine rendered ahead of it (the first row's tone is heard four
        // buffers after its post) for as many frames after the stop.
        e->stop_event();
        frames(10);
        host->free_object(e);
    }
}

// ---------------------------------------------------------------- environments

namespace {

// An aware event node standing still at `at`, with its sensing area (a unit box) as a child.
struct Aware {
    VxEvent3D *node;
    Area3D *sensor;
};

} // namespace

class VxEnvironments : public VxEventNodes {
protected:
    // The engine keeps a send toward every listener: one listener to hear it.
    void SetUp() override {
        VxEventNodes::SetUp();
        listener = add<Node>("VxListener3D");
    }
    void TearDown() override {
        if (listener) host->free_object(listener);
        VxEventNodes::TearDown();
    }
    Node *listener = nullptr;
    Aware aware(const Vector3 &at, Node *parent = nullptr) {
        Aware a;
        a.node = event3d(kLong, [&](VxEvent3D *n) {
            n->set_is_environment_aware(true);
            n->set_position(at);
        }, parent);
        a.sensor = add<Area3D>("Area3D", [](Area3D *s) { s->add_child(box(1)); }, a.node);
        return a;
    }
    static godot::CollisionShape3D *box(float size) {
        auto *cs = static_cast<godot::CollisionShape3D *>(vexlo_host::Host::get()->instantiate("CollisionShape3D"));
        godot::Ref<godot::BoxShape3D> shape;
        shape.instantiate();
        shape->set_size(Vector3(size, size, size));
        cs->set_shape(shape);
        return cs;
    }
    VxEnvironment *environment(int64_t priority, int64_t bus, float size = 0) {
        return add<VxEnvironment>("VxEnvironment", [&](VxEnvironment *env) {
            env->set_priority(priority);
            env->set_aux_bus(authored("Bus", bus));
            if (size > 0) env->add_child(box(size));
        });
    }
    std::vector<uint32_t> buses(const godot::Object *o) {
        std::vector<uint32_t> out;
        for (const VxAuxSendValue &v : aux_sends(o)) {
            EXPECT_FLOAT_EQ(1.0f, v.fControlValue);
            out.push_back(v.auxBusID);
        }
        return out;
    }
    // The areas meet or part, as the physics step reports it.
    void enter(VxEnvironment *env, Area3D *sensor) { host->inject_area_entered(env, sensor); }
    void leave(VxEnvironment *env, Area3D *sensor) { host->inject_area_exited(env, sensor); }
};

// Boxes centred on the origin: 5 (size 10) holds 2 (size 4); another 5 (size 2) sits at (4, 3, 0)
// inside the first. The node walks from one to the next; each change reaches the engine the frame
// the overlap is found.
TEST_F(VxEnvironments, TheSmallestPriorityWinsAndAmongEqualsTheLastEntered) {
    VxEnvironment *five = environment(5, 505, 10), *two = environment(2, 502, 4);
    VxEnvironment *five_b = environment(5, 515, 2);
    five_b->set_position(Vector3(4, 3, 0));
    const Aware a = aware(Vector3(20, 0, 0));
    frames();
    EXPECT_TRUE(buses(a.node).empty()) << "standing in nothing";
    struct Step {
        const char *what;
        Vector3 at;
        std::vector<uint32_t> want;
    } steps[] = {
        {"into 5", Vector3(4, 0, 0), {505}},
        {"into 2 as well: only 2's bus", Vector3(0, 0, 0), {502}},
        {"out of 2: 5's bus", Vector3(4, 0, 0), {505}},
        {"into another 5: the last entered of equals", Vector3(4, 3, 0), {515}},
        {"out of it", Vector3(4, 0, 0), {505}},
        {"out of the last one: no send", Vector3(20, 0, 0), {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        a.node->set_position(step.at);
        frames(1);
        EXPECT_EQ(step.want, buses(a.node));
        frames(2);
        EXPECT_EQ(step.want, buses(a.node));
    }
    EXPECT_EQ(0u, errors("")) << log_text();
    for (godot::Object *o : {(godot::Object *)a.node, (godot::Object *)five, (godot::Object *)two, (godot::Object *)five_b})
        host->free_object(o);
}

TEST_F(VxEnvironments, OnlyTheSensingAreaOfAnAwareEvent3DCounts) {
    VxEnvironment *env = environment(1, 501);
    VxEvent3D *unaware = event3d(kLong);
    VxEvent2D *flat = add<VxEvent2D>("VxEvent2D");
    Node3D *plain = add<Node3D>("Node3D");
    struct Row {
        const char *what;
        Node *owner;
    } rows[] = {{"an event node that is not aware", unaware}, {"a 2D event node", flat}, {"a plain node", plain}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Area3D *area = add<Area3D>("Area3D", {}, row.owner);
        enter(env, area);
        frames();
        EXPECT_TRUE(buses(row.owner).empty());
        leave(env, area);
    }
    // An area with no parent at all.
    Area3D *orphan = static_cast<Area3D *>(host->instantiate("Area3D"));
    enter(env, orphan);
    leave(env, orphan);
    host->free_object(orphan);
    // A sensing area that is a grandchild, not a child, of an aware node.
    const Aware a = aware(Vector3(1, 1, 1));
    Node3D *between = add<Node3D>("Node3D", {}, a.node);
    Area3D *deep = add<Area3D>("Area3D", {}, between);
    enter(env, deep);
    frames();
    EXPECT_TRUE(buses(a.node).empty());
    EXPECT_EQ(0u, errors("")) << log_text();
    for (godot::Object *o : {(godot::Object *)env, (godot::Object *)unaware, (godot::Object *)flat, (godot::Object *)plain,
                             (godot::Object *)a.node})
        host->free_object(o);
}

// A still node with a stable list sends nothing: a send set behind its back stays. A moving one
// sends its unchanged list every frame, and so overwrites it.
TEST_F(VxEnvironments, AMovingNodeSendsEveryFrameAStillOneNothing) {
    const Aware a = aware(Vector3(2, 0, 0));
    VxEnvironment *env = environment(1, 501, 10);
    frames();
    ASSERT_EQ(std::vector<uint32_t>{501}, buses(a.node));
    VxAuxSendValue behind = {VX_INVALID_GAME_OBJECT, 999, 1.0f};
    auto overwrite = [&] { ASSERT_EQ(VX_Success, VX::SoundEngine::SetGameObjectAuxSendValues(id(a.node), &behind, 1)); };
    overwrite();
    frames(5);
    EXPECT_EQ(std::vector<uint32_t>{999}, buses(a.node)) << "a still node re-sent its sends";
    for (int f = 0; f < 3; ++f) {
        overwrite();
        a.node->set_position(Vector3(2, 0, 0.01f * (f + 1)));
        frames(1);
        frames(2);
        EXPECT_EQ(std::vector<uint32_t>{501}, buses(a.node)) << "frame " << f << ": a moving node did not send";
    }
    host->free_object(a.node);
    host->free_object(env);
}

// The environment goes while the node stands in it: leaving the tree, its area parts from the
// node's sensing area, and the next frame sends no aux send (under ASan, a freed environment
// read would be reported).
TEST_F(VxEnvironments, AnEnvironmentFreedWhileTheNodeStandsInItEmptiesTheSendNextFrame) {
    VxEnvironment *env = environment(3, 503, 10);
    const Aware a = aware(Vector3(0.5f, 0, 0));
    frames(4);
    ASSERT_EQ(std::vector<uint32_t>{503}, buses(a.node)) << "the boxes overlap";
    host->free_object(env);
    frames(1);
    frames(2);
    EXPECT_TRUE(buses(a.node).empty());
    // The node walks on and nothing it reads is the freed environment.
    a.node->set_position(Vector3(1, 0, 0));
    frames(3);
    EXPECT_TRUE(buses(a.node).empty());
    EXPECT_EQ(0u, errors("")) << log_text();
    host->free_object(a.node);
}

// The node leaves the tree while standing in an environment: its data goes with it, and coming
// back it starts again from what the areas report.
TEST_F(VxEnvironments, AnAwareNodeThatLeavesAndReturnsStartsAfresh) {
    VxEnvironment *env = environment(3, 503, 10);
    const Aware a = aware(Vector3(0.5f, 0, 0));
    frames(4);
    ASSERT_EQ(std::vector<uint32_t>{503}, buses(a.node));
    ASSERT_NE(nullptr, a.node->get_environment_data());
    host->root()->remove_child(a.node);
    EXPECT_EQ(nullptr, a.node->get_environment_data());
    host->root()->add_child(a.node);
    ASSERT_NE(nullptr, a.node->get_environment_data());
    EXPECT_TRUE(a.node->get_environment_data()->get_environments().empty());
    frames(4);
    EXPECT_EQ(std::vector<uint32_t>{503}, buses(a.node)) << "the overlap is found again";
    EXPECT_EQ(1u, a.node->get_environment_data()->get_environments().size());
    host->free_object(a.node);
    host->free_object(env);
}

// ---------------------------------------------------------------- from the audio thread

class VxEventNodeConcurrency : public VxEventNodes {};

TEST_F(VxEventNodeConcurrency, EndOfEventArrivesFromTheAudioThread) {
    VxEvent3D *e = event3d(kShort);
    std::mutex m;
    std::vector<std::thread::id> threads;
    std::vector<Dictionary> got;
    const Callable c = godot::host::callable_from_function([&](const Variant **args, int argc) -> Variant {
        std::lock_guard<std::mutex> lock(m);
        threads.push_back(std::this_thread::get_id());
        if (argc == 1) got.push_back(Dictionary(*args[0]));
        return Variant();
    });
    e->connect("end_of_event", c);
    e->post_event();
    const uint32_t playing = e->get_playing_id();
    ASSERT_NE(0u, playing);
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return got.size();
    };
    for (int i = 0; i < 60 && count() == 0; ++i) frames(1);
    ASSERT_EQ(1u, count()) << log_text();
    std::lock_guard<std::mutex> lock(m);
    EXPECT_NE(std::this_thread::get_id(), threads[0]);
    EXPECT_EQ(int64_t(playing), int64_t(got[0]["playingID"]));
    EXPECT_EQ(int64_t(kShort), int64_t(got[0]["eventID"]));
    EXPECT_EQ(int64_t(id(e)), int64_t(got[0]["gameObjID"]));
    EXPECT_EQ(1, int64_t(got[0]["callback_type"]));
    host->free_object(e);
}
