// The script API through the binding layer: banks loaded and unloaded synchronously and with a
// CookieWrapper, game objects, listeners, events and their callbacks as Dictionaries, game syncs,
// and what a script sees when a call fails. Banks are written by the bank writer into the
// project's bank folder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>

#include "bank/VxBankMgr.h"
#include "comm/VxComm.h"
#include "extension/src/cookie_wrapper.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vx_utils.h"
#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxMusicEngine.h"
#include "playback/VxPlayingMgr.h"
#include "platform/godot/gd_host_helpers.h"
#include "soundengine/VxMonitorApi.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/IVxStreamMgr.h"
#include "tests/extension/EngineTeardown.h"
#include "tests/extension/ExtensionFixture.h"
#include "vxbank/VxbBankWriter.h"

using namespace vxtest;
using godot::Array;
using godot::Dictionary;
using godot::String;
using godot::Variant;

namespace {

std::string bank_bytes(uint32_t bank_id, const std::vector<uint32_t> &events) {
    vxbank::BankWriter w(bank_id);
    for (uint32_t e : events) w.Record(vxbank::Hirc_Event, vxbank::EventRecord(e, {}));
    const vxbank::Bytes b = w.Build();
    return std::string(b.begin(), b.end());
}

// The Dictionaries a script Callable received, from whatever thread called it.
struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Dictionary> all;
    std::vector<std::thread::id> threads;

    godot::Callable callable() {
        return godot::host::callable_from_function([this](const Variant **args, int argc) -> Variant {
            std::lock_guard<std::mutex> lock(m);
            if (argc == 1) all.push_back(Dictionary(*args[0]));
            threads.push_back(std::this_thread::get_id());
            cv.notify_all();
            return Variant();
        });
    }
    bool wait_for(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return all.size() >= n; });
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m);
        return all.size();
    }
};

std::vector<std::string> keys_of(const Dictionary &d) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < d.size(); ++i) out.push_back(godot::host::std_utf8(String(godot::host::key_at(d, i))));
    return out;
}

class VexloScriptApi : public ::testing::Test {
protected:
    void SetUp() override {
        project.write("GeneratedSoundBanks/iOS/Music.bnk",
                      bank_bytes(VX::SoundEngine::GetIDFromString("Music"), {VX::SoundEngine::GetIDFromString("Hit"), 7001}));
        project.write("GeneratedSoundBanks/iOS/4242.bnk", bank_bytes(4242, {7002}));
        project.write("GeneratedSoundBanks/iOS/Broken.bnk", bank_bytes(VX::SoundEngine::GetIDFromString("Broken"), {7003}).substr(0, 40));
        host = std::make_unique<ExtensionHost>(project);
        ASSERT_TRUE(host->load(ExtensionHost::InProcess)) << host->host->last_load_error();
        vexlo = Vexlo::get_singleton();
        ASSERT_NE(nullptr, vexlo);
        vexlo->init();
        ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
        host->host->clear_log();
    }
    void TearDown() override {
        if (vexlo) vxtest::tear_down_everything(vexlo);
        host.reset();
    }
    CookieWrapper *new_cookie(Received &r) {
        CookieWrapper *c = static_cast<CookieWrapper *>(host->host->instantiate("CookieWrapper"));
        c->set_cookie(r.callable());
        return c;
    }
    godot::Node3D *new_node() { return static_cast<godot::Node3D *>(host->host->instantiate("Node3D")); }
    // Frames until the audio thread has run what was queued.
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i) {
            vexlo->render_audio();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    bool loaded(uint32_t id) { return g_pBankManager->GetBankListRef().Get(VxBankKey{id, 0, nullptr}) != nullptr; }

    TempProject project;
    std::unique_ptr<ExtensionHost> host;
    Vexlo *vexlo = nullptr;
};

} // namespace

TEST_F(VexloScriptApi, BanksLoadAndUnloadByNameAndId) {
    const uint32_t music = VX::SoundEngine::GetIDFromString("Music");
    EXPECT_TRUE(bool(host->call("load_bank", {String("Music")}))) << host->log_text();
    EXPECT_TRUE(bool(host->call("load_bank_id", {int64_t(4242)}))) << host->log_text();
    EXPECT_TRUE(loaded(music));
    EXPECT_TRUE(loaded(4242));
    EXPECT_EQ(0u, host->errors("")) << host->log_text();

    // Loaded twice: false and one printed error with the result's name.
    EXPECT_FALSE(bool(host->call("load_bank", {String("Music")})));
    EXPECT_EQ(1u, host->errors("[VX_BankAlreadyLoaded]: load_bank in src/vexlo_systems.cpp:")) << host->log_text();

    EXPECT_TRUE(bool(host->call("unload_bank", {String("Music")}))) << host->log_text();
    EXPECT_TRUE(bool(host->call("unload_bank_id", {int64_t(4242)}))) << host->log_text();
    EXPECT_FALSE(loaded(music));
    EXPECT_FALSE(loaded(4242));
    host->host->clear_log();
    EXPECT_FALSE(bool(host->call("unload_bank_id", {int64_t(4242)})));
    EXPECT_EQ(1u, host->errors("[VX_UnknownBankID]: unload_bank_id")) << host->log_text();
}

TEST_F(VexloScriptApi, AsynchronousBankCallsAnswerTheCookieWithBankIdAndResult) {
    Received got;
    CookieWrapper *cookie = new_cookie(got);
    const uint32_t music = VX::SoundEngine::GetIDFromString("Music");
    const uint32_t broken = VX::SoundEngine::GetIDFromString("Broken");
    const uint32_t missing = VX::SoundEngine::GetIDFromString("Missing");
    EXPECT_TRUE(bool(host->call("load_bank_async", {String("Music"), Variant(cookie)})));
    EXPECT_TRUE(bool(host->call("load_bank_async", {String("Broken"), Variant(cookie)})));
    // Queued even though the file is not there: the failure comes through the callback.
    EXPECT_TRUE(bool(host->call("load_bank_async", {String("Missing"), Variant(cookie)})));
    EXPECT_TRUE(bool(host->call("load_bank_async_id", {int64_t(4242), Variant(cookie)})));
    ASSERT_TRUE(got.wait_for(4));
    struct Row {
        uint32_t id;
        bool ok;
    };
    const Row rows[] = {{music, true}, {broken, false}, {missing, false}, {4242, true}};
    for (size_t i = 0; i < 4; ++i) {
        const Dictionary &d = got.all[i];
        EXPECT_EQ(keys_of(d), (std::vector<std::string>{"bank_id", "result", "message"}));
        EXPECT_EQ(int64_t(d["bank_id"]), int64_t(rows[i].id)) << i;
        if (rows[i].ok)
            EXPECT_EQ(int64_t(d["result"]), int64_t(VX_Success)) << i;
        else
            EXPECT_NE(int64_t(d["result"]), int64_t(VX_Success)) << i;
        EXPECT_NE(got.threads[i], std::this_thread::get_id()) << "bank callbacks come from the bank thread";
    }
    // The other banks keep working after the broken one.
    EXPECT_TRUE(loaded(music) && loaded(4242));
    EXPECT_TRUE(bool(host->call("unload_bank_async", {String("Music"), Variant(cookie)})));
    EXPECT_TRUE(bool(host->call("unload_bank_async_id", {int64_t(4242), Variant(cookie)})));
    frames();
    ASSERT_TRUE(got.wait_for(6));
    EXPECT_EQ(int64_t(got.all[4]["bank_id"]), int64_t(music));
    EXPECT_EQ(int64_t(got.all[4]["result"]), int64_t(VX_Success));
    EXPECT_EQ(int64_t(got.all[5]["bank_id"]), 4242);
    EXPECT_FALSE(loaded(music));
    host->host->free_object(cookie);
}

// A background load that fails says why as a synchronous one does: its callback's "message" is
// the error it prints, with the call's name, and the same reason words a synchronous load of the
// bank prints (the file not found); a bank stopped at a record names the record's type and ID.
TEST_F(VexloScriptApi, AFailedBackgroundLoadGivesItsReasonAsASynchronousOneDoes) {
    vxbank::BankWriter w(VX::SoundEngine::GetIDFromString("Cut"));
    w.Record(vxbank::Hirc_Event, vxbank::Bytes{0x5B, 0x1B, 0, 0});  // event 7003: its ID, then nothing
    const vxbank::Bytes cut = w.Build();
    project.write("GeneratedSoundBanks/iOS/Cut.bnk", std::string(cut.begin(), cut.end()));
    // The words after the report's place ("... in src/file.cpp:N. "): the reason.
    auto reason = [](const std::string &text) {
        const size_t place = text.find(".cpp:");
        const size_t end = place == std::string::npos ? place : text.find(". ", place);
        return end == std::string::npos ? std::string() : text.substr(end + 2);
    };
    struct Case {
        const char *bank;
        const char *result;
        const char *words;  // what the reason holds
    } cases[] = {
        {"Missing", "[VX_UnknownFileError]: load_bank_async in src/vexlo_callbacks.cpp:",
         "Bank 'Missing' not loaded: no such file in res://GeneratedSoundBanks/iOS/English(US)/, and no such file in "
         "res://GeneratedSoundBanks/iOS/."},
        {"Cut", "[VX_BankReadError]: load_bank_async in src/vexlo_callbacks.cpp:",
         "Bank 'Cut' not loaded: HIRC record 1 of 1, an event (type 4) of ID 7003, refused: VX_BankReadError, its fields "
         "run past its end."},
    };
    Received got;
    CookieWrapper *cookie = new_cookie(got);
    size_t answers = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bank);
        host->host->clear_log();
        EXPECT_FALSE(bool(host->call("load_bank", {String(c.bank)})));
        std::string sync_text;
        for (const auto &e : host->host->log())
            if (e.kind == vexlo_host::LogEntry::ERROR && e.text.find("load_bank in") != std::string::npos) sync_text = e.text;
        ASSERT_FALSE(sync_text.empty()) << host->log_text();
        const std::string sync_reason = reason(sync_text);

        host->host->clear_log();
        EXPECT_TRUE(bool(host->call("load_bank_async", {String(c.bank), Variant(cookie)})));
        ASSERT_TRUE(got.wait_for(++answers));
        const Dictionary d = got.all[answers - 1];
        const std::string message = godot::host::std_utf8(String(d["message"]));
        EXPECT_EQ(message.rfind(c.result, 0), 0u) << message;
        EXPECT_EQ(reason(message), c.words);
        // The file's reason, or the record's, is the synchronous load's too.
        EXPECT_EQ(reason(message), sync_reason);
        EXPECT_EQ(1u, host->errors(message)) << host->log_text();  // printed too, once
    }
    // A load that works answers with no message.
    EXPECT_TRUE(bool(host->call("load_bank_async", {String("Music"), Variant(cookie)})));
    ASSERT_TRUE(got.wait_for(++answers));
    EXPECT_EQ(String(got.all[answers - 1]["message"]), String());
    host->host->free_object(cookie);
}

// A bank that cannot be loaded, whatever is wrong with its file, gives false and exactly one
// message (the engine's, printed with engine logging on) that names the bank's file and gives the
// path(s) where it was looked for: the language folder and beside it when it was not found, the
// path it was read from when it was found.
TEST_F(VexloScriptApi, ABankThatCannotLoadGivesFalseAndOneMessageWithItsNameAndPath) {
    // What init installs with engine logging on.
    ASSERT_EQ(VX_Success, VX::Monitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, LocalOutput));

    const vxbank::Bytes whole = vxbank::BankWriter(77).Media(1, vxbank::Bytes(300, 5)).Build();
    auto text = [](const vxbank::Bytes &b) { return std::string(b.begin(), b.end()); };
    vxbank::Bytes wrong_version = whole;
    wrong_version[8] = 200;  // the header's version field
    std::string random(2000, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 11);
    struct Case {
        const char *what;
        bool exists;
        std::string bytes;
        const char *result;
    };
    const Case cases[] = {
        {"missing", false, "", "[VX_UnknownFileError]"},
        {"empty", true, "", "[VX_InvalidFileSize]"},
        {"cut in the chunk header", true, text(vxbank::Cut(whole, 6)), "[VX_InvalidFile]"},
        {"cut in the bank header", true, text(vxbank::Cut(whole, 30)), "[VX_BankReadError]"},
        {"cut in the media", true, text(vxbank::Cut(whole, whole.size() - 100)), ""},
        {"random bytes", true, random, "[VX_InvalidFile]"},
        {"wrong version", true, text(wrong_version), "[VX_WrongBankVersion]"},
    };
    const std::string base = "res://GeneratedSoundBanks/iOS/";
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Bad" + std::to_string(k++);
        const std::string file = name + ".bnk";
        if (c.exists) project.write("GeneratedSoundBanks/iOS/" + file, c.bytes);
        host->host->clear_log();
        EXPECT_FALSE(bool(host->call("load_bank", {String(name.c_str())})));
        VxMonitor::Get()->DispatchAll();
        // Looked for in the language folder first, then beside it; read from where it was found.
        const std::string where = c.exists ? base + file : base + "English(US)/" + file + "; " + base + file;
        size_t naming = 0;
        for (const auto &e : host->host->log()) {
            if (e.text.find(file) == std::string::npos) continue;
            ++naming;
            EXPECT_NE(e.text.find(where), std::string::npos) << e.text;
        }
        EXPECT_EQ(1u, naming) << host->log_text();
        EXPECT_EQ(1u, host->errors(std::string(c.result) + (c.result[0] ? ": " : "") + "load_bank in src/vexlo_systems.cpp:"))
            << host->log_text();
        EXPECT_FALSE(loaded(VX::SoundEngine::GetIDFromString(name.c_str())));
    }
}

TEST_F(VexloScriptApi, BadArgumentsAreReportedOnceAndGiveTheDocumentedValue) {
    godot::Node3D *node = new_node();
    // A null cookie is reported, the call goes on, and the callback says the cookie is not valid.
    EXPECT_TRUE(vexlo->load_bank_async("Missing", nullptr));
    EXPECT_EQ(1u, host->warnings("VXASSERT: cookie")) << host->log_text();
    for (int i = 0; i < 100 && host->errors("The Bank Callback cookie is not valid.") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(1u, host->errors("[VX_Fail]: bank_callback")) << host->log_text();

    host->host->clear_log();
    EXPECT_FALSE(vexlo->register_game_obj(nullptr, "x"));
    EXPECT_EQ(1u, host->warnings("VXASSERT: game_object")) << host->log_text();
    EXPECT_TRUE(vexlo->register_game_obj(node, ""));
    EXPECT_EQ(1u, host->warnings("VXASSERT: !game_object_name.is_empty()")) << host->log_text();
    EXPECT_EQ(0u, host->errors("")) << host->log_text();

    // A post that does not resolve: 0 and the sentence with the name and the object's ID.
    host->host->clear_log();
    EXPECT_EQ(0u, vexlo->post_event("Nope", node));
    const std::string id = std::to_string(int64_t(node->get_instance_id()));
    // The engine knows no such event: its code, not a misspelt argument's.
    EXPECT_EQ(1u, host->errors("[VX_IDNotFound]: post_event in src/vexlo_script_api.cpp:")) << host->log_text();
    EXPECT_EQ(1u, host->errors("Failed to post Event: Nope on Game Object: " + id + ".")) << host->log_text();
    EXPECT_EQ(0u, vexlo->post_event_id(999, node));
    EXPECT_EQ(1u, host->errors("Failed to post Event with ID: 999 on Game Object: " + id + ".")) << host->log_text();
    EXPECT_EQ(0u, vexlo->post_event_id(999, nullptr));
    EXPECT_EQ(1u, host->warnings("VXASSERT: game_object")) << host->log_text();

    // A game parameter that does not exist: 1.0 and the failure printed.
    host->host->clear_log();
    EXPECT_FLOAT_EQ(1.0f, float(double(host->call("get_rtpc_value", {String("NoSuchParameter"), Variant()}))));
    EXPECT_EQ(1u, host->errors("get_rtpc_value in src/vexlo_script_api.cpp:")) << host->log_text();
    host->host->free_object(node);
}

TEST_F(VexloScriptApi, GameObjectsEventsAndGameSyncs) {
    ASSERT_TRUE(vexlo->load_bank("Music")) << host->log_text();
    godot::Node3D *node = new_node(), *listener = new_node(), *other = new_node();
    EXPECT_TRUE(bool(host->call("register_game_obj", {Variant(node), String("Player")})));
    EXPECT_TRUE(bool(host->call("register_listener", {Variant(listener)})));
    EXPECT_TRUE(bool(host->call("register_game_obj", {Variant(other), String("Other")})));
    EXPECT_TRUE(bool(host->call("set_listeners", {Variant(other), Variant(listener)})));
    frames();
    EXPECT_TRUE(g_pRegistryMgr->GetObj(node->get_instance_id()) != nullptr);
    EXPECT_TRUE(g_pRegistryMgr->GetObj(listener->get_instance_id()) != nullptr);

    const int64_t playing = int64_t(host->call("post_event", {String("Hit"), Variant(node)}));
    EXPECT_NE(0, playing) << host->log_text();
    EXPECT_NE(0, int64_t(host->call("post_event_id", {int64_t(7001), Variant(node)})));
    EXPECT_TRUE(bool(host->call("set_rtpc_value", {String("Speed"), 0.25, Variant(node)})));
    EXPECT_TRUE(bool(host->call("set_rtpc_value_id", {int64_t(55), 0.5, Variant()}))) << "a null object is the global value";
    EXPECT_TRUE(bool(host->call("set_switch", {String("Surface"), String("Grass"), Variant(node)})));
    EXPECT_TRUE(bool(host->call("set_switch_id", {int64_t(1), int64_t(2), Variant(node)})));
    EXPECT_TRUE(bool(host->call("set_state", {String("Weather"), String("Rain")})));
    EXPECT_TRUE(bool(host->call("set_state_id", {int64_t(3), int64_t(4)})));
    EXPECT_TRUE(bool(host->call("post_trigger", {String("Jump"), Variant(node)})));
    host->call("stop_event", {int64_t(playing), int64_t(0), int64_t(4)});
    host->call("stop_event", {int64_t(0), int64_t(500), int64_t(4)});  // nothing
    frames();
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    EXPECT_TRUE(bool(host->call("unregister_game_obj", {Variant(node)})));
    for (godot::Object *o : {(godot::Object *)node, (godot::Object *)listener, (godot::Object *)other})
        host->host->free_object(o);
}

// A call site that knows its argument types calls the same methods without Variants: the same
// results, and a failed post is reported exactly as through a Variant call.
TEST_F(VexloScriptApi, TypedCallsGiveTheSameResultsAsVariantCalls) {
    ASSERT_TRUE(vexlo->load_bank("Music")) << host->log_text();
    godot::Node3D *node = new_node();
    EXPECT_TRUE(bool(host->call("register_game_obj", {Variant(node), String("Player")})));
    vexlo_host::Host &h = *host->host;
    const vexlo_host::Host::BoundMethod post = h.resolve_method(host->vexlo(), "post_event_id");
    const vexlo_host::Host::BoundMethod rtpc = h.resolve_method(host->vexlo(), "set_rtpc_value_id");
    ASSERT_NE(post.ptrcall, nullptr);
    ASSERT_NE(rtpc.ptrcall, nullptr);

    godot::Object *object = node;
    int64_t event = 7001;
    const void *post_args[] = {&event, &object};
    int64_t playing = 0;
    EXPECT_TRUE(h.ptrcall(post, host->vexlo(), post_args, &playing));
    EXPECT_GT(playing, 0);
    event = 999;  // no such event
    playing = -1;
    host->host->clear_log();
    EXPECT_TRUE(h.ptrcall(post, host->vexlo(), post_args, &playing));
    EXPECT_EQ(0, playing);
    EXPECT_EQ(1u, host->errors("Failed to post Event with ID: 999 on Game Object: ")) << host->log_text();

    const int64_t id = 55;
    const double value = 0.5;
    godot::Object *global = nullptr;
    const void *rtpc_args[] = {&id, &value, &global};
    GDXBool ok = 0;
    EXPECT_TRUE(h.ptrcall(rtpc, host->vexlo(), rtpc_args, &ok));
    EXPECT_EQ(1, ok) << "a null object is the global value, as through a Variant call";
    frames();
    EXPECT_TRUE(bool(host->call("unregister_game_obj", {Variant(node)})));
    host->host->free_object(node);
}

// The head the engine's event-level callback records start with.
struct EventHead {
    void *pCookie;
    VxGameObjectID gameObjID;
    VxPlayingID playingID;
    VxUniqueID eventID;
};

TEST_F(VexloScriptApi, EventCallbacksReachTheCallableAsDictionariesInKeyOrder) {
    ASSERT_TRUE(vexlo->load_bank("Music")) << host->log_text();
    godot::Node3D *node = new_node();
    ASSERT_TRUE(vexlo->register_game_obj(node, "Player"));
    Received got;
    CookieWrapper *cookie = new_cookie(got);
    const uint32_t flags = VxUtils::VX_END_OF_EVENT | VxUtils::VX_MARKER | VxUtils::VX_DURATION;
    const int64_t playing = int64_t(
            host->call("post_event_callback", {String("Hit"), int64_t(flags), Variant(node), Variant(cookie)}));
    ASSERT_NE(0, playing) << host->log_text();
    // The engine raises them through the playing ID's registration (no frame has run yet, so the
    // playing ID is still held by the post).
    const uint32_t hit = VX::SoundEngine::GetIDFromString("Hit");
    const VxGameObjectID go = node->get_instance_id();
    EventHead end = {cookie, go, (VxPlayingID)playing, hit};
    VxMarkerCallbackInfo marker = {cookie, go, (VxPlayingID)playing, hit, 3, 480, "cue", 3};
    VxDurationCallbackInfo duration = {cookie, go, (VxPlayingID)playing, hit, 1500.f, 750.f, 77, 88, true};
    ASSERT_TRUE(g_pPlayingMgr->NotifyCallback((VxPlayingID)playing, VxUtils::VX_MARKER, &marker));
    ASSERT_TRUE(g_pPlayingMgr->NotifyCallback((VxPlayingID)playing, VxUtils::VX_DURATION, &duration));
    ASSERT_TRUE(g_pPlayingMgr->NotifyCallback((VxPlayingID)playing, VxUtils::VX_END_OF_EVENT, &end));
    ASSERT_EQ(3u, got.size());

    EXPECT_EQ(keys_of(got.all[0]), (std::vector<std::string>{"callback_type", "uIdentifier", "uPosition", "strLabel"}));
    EXPECT_EQ(int64_t(got.all[0]["callback_type"]), 4);
    EXPECT_EQ(int64_t(got.all[0]["uPosition"]), 480);
    EXPECT_EQ(godot::host::std_utf8(String(got.all[0]["strLabel"])), "cue");

    EXPECT_EQ(keys_of(got.all[1]), (std::vector<std::string>{"callback_type", "audioNodeID", "bStreaming", "eventID",
                                                             "fDuration", "fEstimatedDuration", "gameObjID", "mediaID",
                                                             "playingID"}));
    EXPECT_EQ(int64_t(got.all[1]["callback_type"]), 8);
    EXPECT_DOUBLE_EQ(double(got.all[1]["fEstimatedDuration"]), 750.0);
    EXPECT_TRUE(bool(got.all[1]["bStreaming"]));

    const Dictionary &d = got.all[2];
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"callback_type", "eventID", "gameObjID", "playingID"}));
    EXPECT_EQ(int64_t(d["callback_type"]), 1);
    EXPECT_EQ(int64_t(d["eventID"]), int64_t(hit));
    EXPECT_EQ(int64_t(d["gameObjID"]), int64_t(go));
    EXPECT_EQ(int64_t(d["playingID"]), playing);

    // A game object whose top bit is set reaches the script as the same 64 bits.
    end.gameObjID = 0x8000000000000005ull;
    Vexlo::event_callback(VxUtils::VX_END_OF_EVENT, &end);
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(int64_t(got.all[3]["gameObjID"]), int64_t(0x8000000000000005ull));

    // A wrapper whose Callable was never set: the error line, no call.
    CookieWrapper *empty = static_cast<CookieWrapper *>(host->host->instantiate("CookieWrapper"));
    end.pCookie = empty;
    host->host->clear_log();
    Vexlo::event_callback(VxUtils::VX_END_OF_EVENT, &end);
    EXPECT_EQ(1u, host->errors("The Event Callback cookie is not valid.")) << host->log_text();
    EXPECT_EQ(4u, got.size());
    host->host->free_object(empty);
    host->host->free_object(cookie);
    host->host->free_object(node);
}

TEST_F(VexloScriptApi, AFreedCookieWrapperHearsNoMoreCallbacks) {
    ASSERT_TRUE(vexlo->load_bank("Music")) << host->log_text();
    godot::Node3D *node = new_node();
    ASSERT_TRUE(vexlo->register_game_obj(node, "Player"));
    Received got;
    CookieWrapper *cookie = new_cookie(got);
    const VxPlayingID playing = vexlo->post_event_callback("Hit", VxUtils::VX_END_OF_EVENT, node, cookie);
    ASSERT_NE(0u, playing);
    // The script frees the wrapper before the event has ended: the engine forgets the cookie.
    host->host->free_object(cookie);
    CVxPlayingMgr::CallbackFunc pfn = nullptr;
    void *kept = nullptr;
    VxUInt32 flags = 0;
    ASSERT_TRUE(g_pPlayingMgr->GetCallback(playing, pfn, kept, flags));
    EXPECT_EQ(nullptr, pfn) << "the playing ID still calls back into a freed wrapper";
    EventHead end = {nullptr, node->get_instance_id(), playing, 0};
    EXPECT_FALSE(g_pPlayingMgr->NotifyCallback(playing, VxUtils::VX_END_OF_EVENT, &end));
    frames();
    EXPECT_EQ(0u, got.size());
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    host->host->free_object(node);
}

TEST_F(VexloScriptApi, AFreedCookieWrapperIsNeverCalledBackEvenWhenTheEngineStillNamesIt) {
    Received got;
    CookieWrapper *cookie = new_cookie(got);
    host->host->free_object(cookie);
    // A callback that was already on its way when the wrapper went.
    EventHead end = {cookie, 1, 2, 3};
    Vexlo::event_callback(VxUtils::VX_END_OF_EVENT, &end);
    Vexlo::bank_callback(5, nullptr, VX_Success, cookie);
    EXPECT_EQ(0u, got.size());
}

TEST_F(VexloScriptApi, CookieWrapperHoldsItsCallableAsAStoredProperty) {
    bool found = false;
    for (const godot::PropertyInfo &p : host->host->class_properties("CookieWrapper")) {
        if (godot::host::std_utf8(String(p.name)) != "cookie") continue;
        found = true;
        EXPECT_EQ(int(p.type), int(Variant::CALLABLE));
        EXPECT_EQ(int(p.type), 25);
        EXPECT_EQ(uint32_t(p.usage), 6u);
    }
    EXPECT_TRUE(found);
    Received got;
    godot::Object *cookie = host->host->instantiate("CookieWrapper");
    EXPECT_FALSE(godot::Callable(host->host->get(cookie, "cookie")).is_valid());
    EXPECT_TRUE(host->host->set(cookie, "cookie", got.callable()));
    EXPECT_TRUE(godot::Callable(host->host->get(cookie, "cookie")).is_valid());
    Vexlo::bank_callback(12, nullptr, VX_BankAlreadyLoaded, cookie);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(int64_t(got.all[0]["result"]), int64_t(VX_BankAlreadyLoaded));
    host->host->free_object(cookie);
}

namespace vxtest {
namespace {

// The engine's messages name what the game named: an event posted by a name no bank holds is
// "Name: <name> (ID <id>)" in the monitor's words, which the post's failure line carries; one
// posted by its ID alone stays the ID.
TEST_F(VexloScriptApi, MonitorLinesNameWhatTheGameNamed) {
    godot::Node3D *node = new_node();
    ASSERT_TRUE(bool(host->call("register_game_obj", {node, String("Player")})));
    // As the project's engine_logging does: the engine's messages become Godot's lines.
    VX::Monitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, LocalOutput);
    host->host->clear_log();
    const std::string id = std::to_string(VX::SoundEngine::GetIDFromString("Not_In_Any_Bank"));
    EXPECT_EQ(0, int64_t(host->call("post_event", {String("Not_In_Any_Bank"), node})));
    EXPECT_EQ(0, int64_t(host->call("post_event_id", {int64_t(4077), node})));
    frames();
    VxMonitor::Get()->DispatchAll();
    const std::string go = std::to_string(node->get_instance_id());
    EXPECT_EQ(1u, host->errors("[VX_IDNotFound]: post_event in src/vexlo_script_api.cpp:")) << host->log_text();
    EXPECT_EQ(1u, host->errors(". Event ID not found Name: Not_In_Any_Bank (ID " + id + ") GO: " + go))
        << host->log_text();
    EXPECT_EQ(1u, host->errors(". Event ID not found Name: 4077 GO: " + go)) << host->log_text();
    EXPECT_EQ(0u, host->errors("Vexlo monitor: ")) << "the reasons are the failures' own lines\n" << host->log_text();
    memdelete(node);
}

} // namespace
} // namespace vxtest
