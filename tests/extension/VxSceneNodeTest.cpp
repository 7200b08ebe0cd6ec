// The scene nodes' script interfaces (properties, hints, signals), the bank, state and switch
// nodes acting on their game events, the listener nodes, and every node staying inert in the
// editor. What the nodes did is read back from the engine.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/project_settings.hpp>

#include "bank/VxBankMgr.h"
#include "extension/src/scene/vx_bank.h"
#include "extension/src/scene/vx_environment.h"
#include "extension/src/scene/vx_event.h"
#include "extension/src/scene/vx_listener.h"
#include "extension/src/scene/vx_state.h"
#include "extension/src/scene/vx_switch.h"
#include "gamesync/VxStateMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/extension/SceneNodeFixture.h"

using namespace vxtest;
using godot::Basis;
using godot::Dictionary;
using godot::Node;
using godot::Node2D;
using godot::Node3D;
using godot::NodePath;
using godot::PropertyInfo;
using godot::String;
using godot::Transform3D;
using godot::Variant;
using godot::Vector2;
using godot::Vector3;
using godot::host::std_utf8;

namespace {

const char *kGameEventHint = "None,Enter Tree,Ready,Exit Tree";

class VxSceneNodes : public SceneNodeFixture {
protected:
    void SetUp() override {
        // One bank reachable by name only, and one by ID only.
        project.write("GeneratedSoundBanks/iOS/Scene.bnk", tone_bank(scene_bank(), 9101, 0.2));
        project.write("GeneratedSoundBanks/iOS/4242.bnk", tone_bank(4242, 9102, 0.2));
        start_device();
    }
    static uint32_t scene_bank() { return VX::SoundEngine::GetIDFromString("Scene"); }
    bool loaded(uint32_t bank) { return g_pBankManager->GetBankListRef().Get(VxBankKey{bank, 0, nullptr}) != nullptr; }
    void set_setting(const std::string &key, const Variant &value) {
        godot::ProjectSettings::get_singleton()->set_setting(String(key.c_str()), value);
    }
};

struct Prop {
    std::string name;
    Variant::Type type;
    int hint;
    std::string hint_string;
};

} // namespace

TEST_F(VxSceneNodes, ClassesDeclareTheirPropertiesAndSignalsInOrder) {
    const std::string curves =
            "LOG3:0,SINE:1,LOG1:2,INVSCURVE:3,LINEAR:4,SCURVE:5,EXP1:6,SINERECIP:7,EXP3:8,LASTFADECURVE:8,CONSTANT:9";
    const std::vector<Prop> event_props = {
        {"event", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
        {"trigger_on", Variant::INT, godot::PROPERTY_HINT_ENUM, kGameEventHint},
        {"stop_on", Variant::INT, godot::PROPERTY_HINT_ENUM, kGameEventHint},
        {"stop_fade_time", Variant::INT, godot::PROPERTY_HINT_NONE, ""},
        {"interpolation_mode", Variant::INT, godot::PROPERTY_HINT_ENUM, curves},
    };
    std::vector<Prop> event3d_props = event_props;
    event3d_props.push_back({"is_environment_aware", Variant::BOOL, godot::PROPERTY_HINT_NONE, ""});
    const std::vector<std::string> &events = event_signals();
    struct Row {
        const char *cls;
        const char *parent;
        std::vector<Prop> props;
        std::vector<std::string> signals;
    } rows[] = {
        {"VxEvent3D", "Node3D", event3d_props, events},
        {"VxEvent2D", "Node2D", event_props, events},
        {"VxBank", "Node",
         {{"bank", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"load_on", Variant::INT, godot::PROPERTY_HINT_ENUM, kGameEventHint},
          {"unload_on", Variant::INT, godot::PROPERTY_HINT_ENUM, kGameEventHint}},
         {}},
        {"VxState", "Node",
         {{"state_group", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"state_value", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"trigger_on", Variant::INT, godot::PROPERTY_HINT_ENUM, kGameEventHint}},
         {"vexlo_state_set"}},
        {"VxSwitch", "Node",
         {{"vx_event", Variant::NODE_PATH, godot::PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"},
          {"switch_group", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"switch_value", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"trigger_on", Variant::INT, godot::PROPERTY_HINT_ENUM, kGameEventHint}},
         {"vexlo_switch_set"}},
        {"VxListener3D", "Node3D", {{"is_spatial", Variant::BOOL, godot::PROPERTY_HINT_NONE, ""}}, {}},
        {"VxListener2D", "Node2D", {}, {}},
        {"VxEnvironment", "Area3D",
         {{"aux_bus", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"priority", Variant::INT, godot::PROPERTY_HINT_NONE, ""}},
         {}},
        {"VxEnvironmentData", "Object", {}, {}},
        {"VxRoom", "Area3D",
         {{"aux_bus", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"reverb_level", Variant::FLOAT, godot::PROPERTY_HINT_NONE, ""},
          {"transmission_loss", Variant::FLOAT, godot::PROPERTY_HINT_NONE, ""},
          {"associated_geometry", Variant::NODE_PATH, godot::PROPERTY_HINT_NODE_PATH_VALID_TYPES, "VxGeometry"},
          {"keep_registered", Variant::BOOL, godot::PROPERTY_HINT_NONE, ""}},
         {}},
        {"VxPortal", "Area3D",
         {{"front_room", Variant::NODE_PATH, godot::PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"},
          {"back_room", Variant::NODE_PATH, godot::PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"},
          {"enabled", Variant::BOOL, godot::PROPERTY_HINT_NONE, ""}},
         {}},
        {"VxGeometry", "Node3D",
         {{"is_static", Variant::BOOL, godot::PROPERTY_HINT_NONE, ""},
          {"enable_diffraction", Variant::BOOL, godot::PROPERTY_HINT_NONE, ""},
          {"enable_diffraction_on_boundary_edges", Variant::BOOL, godot::PROPERTY_HINT_NONE, ""},
          {"acoustic_texture", Variant::OBJECT, godot::PROPERTY_HINT_NONE, ""},
          {"associated_room", Variant::NODE_PATH, godot::PROPERTY_HINT_NODE_PATH_VALID_TYPES, "VxRoom"}},
         {}},
        {"VxEarlyReflections", "Node",
         {{"aux_bus", Variant::DICTIONARY, godot::PROPERTY_HINT_NONE, ""},
          {"game_object_path", Variant::NODE_PATH, godot::PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"},
          {"volume", Variant::FLOAT, godot::PROPERTY_HINT_NONE, ""}},
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cls);
        EXPECT_EQ(row.parent, host->class_parent(row.cls));
        const std::vector<PropertyInfo> got = host->class_properties(row.cls);
        ASSERT_EQ(row.props.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(row.props[i].name, std_utf8(String(got[i].name)));
            EXPECT_EQ(int(row.props[i].type), int(got[i].type)) << row.props[i].name;
            EXPECT_EQ(row.props[i].hint, int(got[i].hint)) << row.props[i].name;
            EXPECT_EQ(row.props[i].hint_string, std_utf8(got[i].hint_string)) << row.props[i].name;
            EXPECT_EQ(uint32_t(godot::PROPERTY_USAGE_DEFAULT), uint32_t(got[i].usage)) << row.props[i].name;
        }
        EXPECT_EQ(row.signals, host->class_signals(row.cls));
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), host->method_arguments("VxEnvironmentData", "compare_by_priority"));
    EXPECT_EQ((std::vector<std::string>{"area"}), host->method_arguments("VxEnvironment", "_on_area_entered"));
    EXPECT_EQ((std::vector<std::string>{"game_event"}), host->method_arguments("VxEvent3D", "handle_game_event"));
    EXPECT_EQ((std::vector<std::string>{"area"}), host->method_arguments("VxRoom", "_on_area_exited"));
    EXPECT_EQ((std::vector<std::string>{"mesh_instance"}), host->method_arguments("VxGeometry", "set_geometry"));
    EXPECT_EQ((std::vector<std::string>{"mesh"}), host->method_arguments("VxGeometry", "create_mesh_data_tool"));
    EXPECT_EQ((std::vector<std::string>{"transmission_loss_value"}),
              host->method_arguments("VxGeometry", "set_transmission_loss_value"));
}

// Fields as constructed, and values through the properties as a scene file sets them: each curve
// name of the hint stores its curve's value.
TEST_F(VxSceneNodes, NodesStartAsTheirFieldsSayAndStoreWhatTheyAreGiven) {
    VxEvent3D *e = static_cast<VxEvent3D *>(host->instantiate("VxEvent3D"));
    const Dictionary event = host->get(e, "event");
    EXPECT_EQ(2, event.size());
    EXPECT_EQ("", std_utf8(String(event["name"])));
    EXPECT_EQ(0, int64_t(event["id"]));
    EXPECT_EQ(0, int64_t(host->get(e, "trigger_on")));
    EXPECT_EQ(0, int64_t(host->get(e, "stop_on")));
    EXPECT_EQ(0, int64_t(host->get(e, "stop_fade_time")));
    EXPECT_EQ(4, int64_t(host->get(e, "interpolation_mode")));
    EXPECT_FALSE(bool(host->get(e, "is_environment_aware")));
    EXPECT_EQ(0u, e->get_playing_id());
    EXPECT_EQ(0u, e->get_callback_flags());
    ASSERT_NE(nullptr, e->get_cookie());
    EXPECT_EQ(nullptr, e->get_environment_data());

    // The curve names in the hint and the values they store.
    const std::string hint = [&] {
        for (const PropertyInfo &p : host->class_properties("VxEvent3D"))
            if (std_utf8(String(p.name)) == "interpolation_mode") return std_utf8(p.hint_string);
        return std::string();
    }();
    struct Choice {
        const char *name;
        int64_t value;
    } choices[] = {{"LOG3", 0}, {"LINEAR", 4}, {"EXP3", 8}, {"LASTFADECURVE", 8}, {"CONSTANT", 9}};
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.name);
        const std::string entry = std::string(c.name) + ":";
        const size_t at = hint.find(entry);
        ASSERT_NE(std::string::npos, at);
        ASSERT_TRUE(at == 0 || hint[at - 1] == ',');
        const int64_t stored = std::stoll(hint.substr(at + entry.size()));
        EXPECT_EQ(c.value, stored);
        EXPECT_TRUE(host->set(e, "interpolation_mode", stored));
        EXPECT_EQ(c.value, int64_t(host->get(e, "interpolation_mode")));
    }
    EXPECT_TRUE(host->set(e, "stop_fade_time", int64_t(250)));
    EXPECT_EQ(250u, (uint32_t)int64_t(host->get(e, "stop_fade_time")));
    host->free_object(e);

    struct DictProp {
        const char *cls, *prop;
    } dicts[] = {{"VxBank", "bank"}, {"VxState", "state_group"}, {"VxState", "state_value"},
                 {"VxSwitch", "switch_group"}, {"VxSwitch", "switch_value"}, {"VxEnvironment", "aux_bus"}};
    for (const DictProp &d : dicts) {
        SCOPED_TRACE(std::string(d.cls) + "." + d.prop);
        godot::Object *o = host->instantiate(d.cls);
        const Dictionary v = host->get(o, d.prop);
        EXPECT_EQ(2, v.size());
        EXPECT_EQ("", std_utf8(String(v["name"])));
        EXPECT_EQ(0, int64_t(v["id"]));
        host->free_object(o);
    }
}

// ---------------------------------------------------------------- banks

TEST_F(VxSceneNodes, ABankLoadsAndUnloadsOnItsGameEvents) {
    struct Row {
        const char *what;
        VxUtils::GameEvent load_on, unload_on;
        bool loaded_in_tree;
    } rows[] = {
        {"Enter Tree and Exit Tree", VxUtils::GAMEEVENT_ENTER_TREE, VxUtils::GAMEEVENT_EXIT_TREE, true},
        {"both Ready: loaded, then unloaded at once", VxUtils::GAMEEVENT_READY, VxUtils::GAMEEVENT_READY, false},
        {"neither", VxUtils::GAMEEVENT_NONE, VxUtils::GAMEEVENT_NONE, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        host->clear_log();
        VxBank *b = add<VxBank>("VxBank", [&](VxBank *n) {
            n->set_bank(authored("Scene", 1));
            n->set_load_on(row.load_on);
            n->set_unload_on(row.unload_on);
        });
        EXPECT_EQ(row.loaded_in_tree, loaded(scene_bank()));
        host->root()->remove_child(b);
        EXPECT_FALSE(loaded(scene_bank()));
        // An unload of a bank that was never loaded would be reported.
        EXPECT_EQ(0u, errors("")) << log_text();
        host->free_object(b);
    }
}

// The node reads use_soundbank_names as the engine's start does: the ".iOS" key wins over the
// plain one, and neither set means names.
TEST_F(VxSceneNodes, ABankIsAskedForByNameOrIdAsTheStartReadsTheSetting) {
    const std::string key = "vexlo/common_user_settings/use_soundbank_names";
    struct Row {
        const char *what;
        Variant plain, ios;
        bool by_name;
    } rows[] = {
        {"plain true", true, Variant(), true},
        {"plain false", false, Variant(), false},
        {"plain true, iOS false", true, false, false},
        {"plain false, iOS true", false, true, true},
        {"neither set", Variant(), Variant(), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        set_setting(key, row.plain);
        set_setting(key + ".iOS", row.ios);
        host->clear_log();
        VxBank *b = add<VxBank>("VxBank", [](VxBank *n) {
            n->set_bank(authored("Scene", 4242));
            n->set_load_on(VxUtils::GAMEEVENT_ENTER_TREE);
        });
        EXPECT_EQ(row.by_name, b->get_use_soundbank_names());
        EXPECT_EQ(row.by_name, loaded(scene_bank())) << log_text();
        EXPECT_EQ(!row.by_name, loaded(4242)) << log_text();
        EXPECT_EQ(0u, errors("")) << log_text();
        b->unload_bank();
        host->free_object(b);
    }
    // Names off and a Dictionary with a name but "id" 0: bank ID 0 is asked for, and fails.
    set_setting(key, false);
    set_setting(key + ".iOS", Variant());
    host->clear_log();
    VxBank *b = add<VxBank>("VxBank", [](VxBank *n) {
        n->set_bank(authored("Scene", 0));
        n->set_load_on(VxUtils::GAMEEVENT_READY);
    });
    EXPECT_FALSE(loaded(scene_bank()));
    EXPECT_EQ(1u, errors("load_bank_id")) << log_text();
    host->free_object(b);
}

// ---------------------------------------------------------------- states and switches

TEST_F(VxSceneNodes, AStateIsSetOnItsGameEventAndTheSignalFollowsSuccessOnly) {
    constexpr uint32_t kGroup = 7001, kState = 7002;
    ASSERT_EQ(VX_Success, g_pStateMgr->AddStateGroup(kGroup));
    VxState *s = static_cast<VxState *>(host->instantiate("VxState"));
    s->set_state_group(authored("Weather", kGroup));
    s->set_state_value(authored("Rain", kState));
    s->set_trigger_on(VxUtils::GAMEEVENT_ENTER_TREE);
    auto heard = host->record_signal(s, "vexlo_state_set");
    ASSERT_NE(nullptr, heard);
    host->root()->add_child(s);
    frames();
    VxUInt32 state = 0;
    EXPECT_EQ(VX_Success, VX::SoundEngine::Query::GetState(kGroup, state));
    EXPECT_EQ(kState, state);
    ASSERT_EQ(1u, heard->count());
    const godot::Array args = heard->emissions()[0];
    ASSERT_EQ(2, args.size());
    EXPECT_EQ(int64_t(kGroup), int64_t(Dictionary(args[0])["id"]));
    EXPECT_EQ("Rain", std_utf8(String(Dictionary(args[1])["name"])));

    // The engine refuses (stopped): no signal.
    host->root()->remove_child(s);
    vexlo->shutdown();
    host->clear_log();
    host->root()->add_child(s);
    EXPECT_EQ(1u, heard->count());
    EXPECT_EQ(1u, errors("set_state_id")) << log_text();
    host->free_object(s);
}

TEST_F(VxSceneNodes, ASwitchIsSetOnTheNodeItsPathNames) {
    constexpr uint32_t kGroup = 8001, kValue = 8002;
    Node3D *target = add<Node3D>("Node3D", [](Node3D *n) { n->set_name("Player"); });
    ASSERT_TRUE(vexlo->register_game_obj(target, "Player"));
    struct Row {
        const char *what;
        const char *path;
        bool sets;
        const char *warning;
        const char *error;
    } rows[] = {
        {"an empty path", "", false, "[Vexlo] VxEvent NodePath in VxSwitch is empty, id: ", nullptr},
        {"a path to nowhere", "../Nobody", false, nullptr, "Node not found: \"../Nobody\""},
        {"a path to the player", "../Player", true, nullptr, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        host->clear_log();
        VxSwitch *sw = static_cast<VxSwitch *>(host->instantiate("VxSwitch"));
        sw->set_vx_event(NodePath(row.path));
        sw->set_switch_group(authored("Surface", kGroup));
        sw->set_switch_value(authored("Grass", kValue));
        sw->set_trigger_on(VxUtils::GAMEEVENT_READY);
        auto heard = host->record_signal(sw, "vexlo_switch_set");
        host->root()->add_child(sw);
        frames();
        VxUInt32 value = 0;
        const VXRESULT r = VX::SoundEngine::Query::GetSwitch(kGroup, id(target), value);
        if (row.sets) {
            EXPECT_EQ(VX_Success, r);
            EXPECT_EQ(kValue, value);
            ASSERT_EQ(1u, heard->count());
            const godot::Array args = heard->emissions()[0];
            ASSERT_EQ(3, args.size());
            EXPECT_EQ((godot::Object *)target, args[0].operator godot::Object *());
            EXPECT_EQ(int64_t(kGroup), int64_t(Dictionary(args[1])["id"]));
            EXPECT_EQ(int64_t(kValue), int64_t(Dictionary(args[2])["id"]));
        } else {
            EXPECT_NE(VX_Success, r);
            EXPECT_EQ(0u, heard->count());
        }
        const std::string warning = row.warning ? std::string(row.warning) + std::to_string(id(sw)) : "";
        EXPECT_EQ(row.warning ? 1u : 0u, row.warning ? warnings(warning) : warnings("")) << log_text();
        EXPECT_EQ(row.error ? 1u : 0u, errors(row.error ? row.error : "")) << log_text();
        host->free_object(sw);
    }
    host->free_object(target);
}

// State and switch nodes given names and no IDs resolve the names as the script API's name calls
// do; ID entries win over names. A failure (the engine stopped) names the node's path and what it
// was setting.
TEST_F(VxSceneNodes, StatesAndSwitchesGivenNamesResolveThemAndAFailureNamesTheNode) {
    const uint32_t kWeather = VX::SoundEngine::GetIDFromString("Weather"), kRain = VX::SoundEngine::GetIDFromString("Rain");
    const uint32_t kSurface = VX::SoundEngine::GetIDFromString("Surface"), kGrass = VX::SoundEngine::GetIDFromString("Grass");
    ASSERT_EQ(VX_Success, g_pStateMgr->AddStateGroup(kWeather));
    Node3D *target = add<Node3D>("Node3D", [](Node3D *n) { n->set_name("Player"); });
    ASSERT_TRUE(vexlo->register_game_obj(target, "Player"));
    auto named = [](const char *name) {
        Dictionary d;
        d["name"] = String(name);
        return d;
    };
    enum Form { NO_ID, ID_ZERO, VALUE_ID };
    // The group and value Dictionaries of a row: by name, with "id" absent or 0, or the value's
    // own id given beside a name it does not match.
    auto dicts = [&](Form form, const char *group, const char *value, int64_t value_id) {
        if (form == NO_ID) return std::make_pair(named(group), named(value));
        return std::make_pair(authored(group, 0), authored(value, form == VALUE_ID ? value_id : 0));
    };
    struct Row {
        const char *what;
        Form form;
        uint32_t state, value; // what the engine must hold after
    } rows[] = {
        {"names only", NO_ID, kRain, kGrass},
        {"names with id 0", ID_ZERO, kRain, kGrass},
        {"an id over its name", VALUE_ID, 7102, 8102},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        host->clear_log();
        ++n;
        const auto state = dicts(row.form, "Weather", "Rain", 7102);
        const auto sw_dicts = dicts(row.form, "Surface", "Grass", 8102);
        VxState *st = add<VxState>("VxState", [&](VxState *node) {
            node->set_name(String(("State" + std::to_string(n)).c_str()));
            node->set_state_group(state.first);
            node->set_state_value(state.second);
            node->set_trigger_on(VxUtils::GAMEEVENT_ENTER_TREE);
        });
        frames(); // the engine applies a state at its next audio frame
        VxUInt32 held = 0;
        EXPECT_EQ(VX_Success, VX::SoundEngine::Query::GetState(kWeather, held));
        EXPECT_EQ(row.state, held);
        VxSwitch *sw = add<VxSwitch>("VxSwitch", [&](VxSwitch *node) {
            node->set_name(String(("Switch" + std::to_string(n)).c_str()));
            node->set_vx_event(NodePath("../Player"));
            node->set_switch_group(sw_dicts.first);
            node->set_switch_value(sw_dicts.second);
            node->set_trigger_on(VxUtils::GAMEEVENT_READY);
        });
        frames();
        held = 0;
        EXPECT_EQ(VX_Success, VX::SoundEngine::Query::GetSwitch(kSurface, id(target), held));
        EXPECT_EQ(row.value, held);
        EXPECT_EQ(0u, errors("")) << log_text();
        host->free_object(st);
        host->free_object(sw);
    }
    // Refused by a stopped engine: one error each, naming the node and what it set, by name and ID.
    vexlo->shutdown();
    host->clear_log();
    VxState *st = add<VxState>("VxState", [&](VxState *node) {
        node->set_name("Weather");
        node->set_state_group(named("Weather"));
        node->set_state_value(named("Rain"));
        node->set_trigger_on(VxUtils::GAMEEVENT_ENTER_TREE);
    });
    VxSwitch *sw = add<VxSwitch>("VxSwitch", [&](VxSwitch *node) {
        node->set_name("Steps");
        node->set_vx_event(NodePath("../Player"));
        node->set_switch_group(named("Surface"));
        node->set_switch_value(named("Grass"));
        node->set_trigger_on(VxUtils::GAMEEVENT_READY);
    });
    const std::string ids[] = {std::to_string(kWeather), std::to_string(kRain), std::to_string(kSurface), std::to_string(kGrass)};
    EXPECT_EQ(1u, errors("VxState /root/Weather could not set state group 'Weather' (ID " + ids[0] + ") to 'Rain' (ID " + ids[1] + ")."))
            << log_text();
    EXPECT_EQ(1u, errors("VxSwitch /root/Steps could not set switch group 'Surface' (ID " + ids[2] + ") to 'Grass' (ID " + ids[3] +
                         ") on Node3D /root/Player."))
            << log_text();
    host->free_object(st);
    host->free_object(sw);
    host->free_object(target);
}

// ---------------------------------------------------------------- listeners

TEST_F(VxSceneNodes, OfTwoListenersTheLastEnteredIsTheDefaultAndBothSendPositions) {
    VxListener3D *first = add<VxListener3D>("VxListener3D", [](VxListener3D *n) { n->set_position(Vector3(1, 0, 0)); });
    VxListener3D *second = add<VxListener3D>("VxListener3D", [](VxListener3D *n) {
        n->set_position(Vector3(0, 0, 5));
        n->set_is_spatial(true);
    });
    frames();
    // The fixture's node hears the default listeners.
    VxGameObjectID heard_by[4] = {};
    VxUInt32 n = 4;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Query::GetListeners(id(node), heard_by, n));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(id(second), heard_by[0]);
    VxWorldTransform t;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Query::GetListenerPosition(id(first), t));
    expect_vec3(t.Position(), {1, 0, 0}, "first");
    ASSERT_EQ(VX_Success, VX::SoundEngine::Query::GetListenerPosition(id(second), t));
    expect_vec3(t.Position(), {0, 0, -5}, "second");
    // Leaving the tree does not unregister: the second stays the default.
    host->root()->remove_child(second);
    frames();
    n = 4;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Query::GetListeners(id(node), heard_by, n));
    EXPECT_EQ(id(second), heard_by[0]);
    EXPECT_EQ(0u, errors("")) << log_text();
    host->free_object(first);
    host->free_object(second);
}

// Under a camera at (0, 1.7, 0) turned a quarter about +Y, the listener hears from the camera:
// the camera looks along its local -Z, which the turn takes to Godot's -X; the engine's Z is
// Godot's negated, so the front is (-1, 0, 0) and the top +Y.
TEST_F(VxSceneNodes, AListenerUnderACameraSendsTheCamerasTransform) {
    const double kQuarter = 1.57079632679489661923;
    godot::Camera3D *camera = add<godot::Camera3D>("Camera3D", [&](godot::Camera3D *c) {
        c->set_transform(Transform3D(Basis(Vector3(0, 1, 0), (float)kQuarter), Vector3(0, 1.7f, 0)));
        c->make_current();
    });
    VxListener3D *ears = add<VxListener3D>("VxListener3D", {}, camera);
    VxListener2D *flat = nullptr;
    Node2D *stage = add<Node2D>("Node2D", [](Node2D *n) { n->set_position(Vector2(3, -4)); });
    flat = add<VxListener2D>("VxListener2D", [](VxListener2D *l) { l->set_z_index(6); }, stage);
    frames();
    VxWorldTransform t;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Query::GetListenerPosition(id(ears), t));
    expect_vec3(t.Position(), {0, 1.7, 0}, "position");
    expect_vec3(t.OrientationFront(), {-1, 0, 0}, "front");
    expect_vec3(t.OrientationTop(), {0, 1, 0}, "top");
    EXPECT_TRUE(camera->is_current());
    ASSERT_EQ(VX_Success, VX::SoundEngine::Query::GetListenerPosition(id(flat), t));
    expect_vec3(t.Position(), {3, -4, -6}, "2D listener at z index 6");
    host->free_object(camera);
    host->free_object(stage);
}

// ---------------------------------------------------------------- the editor

TEST_F(VxSceneNodes, InTheEditorNoNodeActs) {
    constexpr uint32_t kGroup = 7101;
    ASSERT_EQ(VX_Success, g_pStateMgr->AddStateGroup(kGroup));
    host->set_editor_hint(true);
    const auto all = VxUtils::GAMEEVENT_ENTER_TREE;
    VxEvent3D *e3 = add<VxEvent3D>("VxEvent3D", [&](VxEvent3D *n) {
        n->set_event(authored("Play", 9101));
        n->set_trigger_on(all);
        n->set_is_environment_aware(true);
    });
    VxEvent2D *e2 = add<VxEvent2D>("VxEvent2D", [&](VxEvent2D *n) {
        n->set_event(authored("Play", 9101));
        n->set_trigger_on(VxUtils::GAMEEVENT_READY);
    });
    VxBank *b = add<VxBank>("VxBank", [&](VxBank *n) {
        n->set_bank(authored("Scene", 1));
        n->set_load_on(all);
    });
    VxState *s = add<VxState>("VxState", [&](VxState *n) {
        n->set_state_group(authored("G", kGroup));
        n->set_state_value(authored("V", 7102));
        n->set_trigger_on(all);
    });
    VxSwitch *sw = add<VxSwitch>("VxSwitch", [&](VxSwitch *n) { n->set_trigger_on(all); });
    VxListener3D *l3 = add<VxListener3D>("VxListener3D");
    VxListener2D *l2 = add<VxListener2D>("VxListener2D");
    VxEnvironment *env = add<VxEnvironment>("VxEnvironment");
    frames();
    for (godot::Object *o : {(godot::Object *)e3, (godot::Object *)e2, (godot::Object *)l3, (godot::Object *)l2})
        EXPECT_FALSE(registered(o)) << std_utf8(o->get_class());
    EXPECT_TRUE(e3->is_in_editor());
    EXPECT_EQ(nullptr, e3->get_environment_data());
    EXPECT_EQ(0u, e3->get_playing_id());
    EXPECT_EQ(0u, e2->get_playing_id());
    EXPECT_FALSE(loaded(scene_bank()));
    VxUInt32 state = 0;
    VX::SoundEngine::Query::GetState(kGroup, state);
    EXPECT_NE(7102u, state);
    EXPECT_TRUE(env->get_signal_connection_list("area_entered").is_empty());
    // Not even the empty-path warning of the switch.
    EXPECT_EQ(0u, warnings("")) << host->log().size();
    EXPECT_EQ(0u, errors(""));
    // A script raising a game event in the editor changes nothing either.
    e3->handle_game_event(all);
    b->handle_game_event(all);
    EXPECT_EQ(0u, e3->get_playing_id());
    EXPECT_FALSE(loaded(scene_bank()));
    host->set_editor_hint(false);
    for (godot::Object *o : {(godot::Object *)e3, (godot::Object *)e2, (godot::Object *)b, (godot::Object *)s,
                             (godot::Object *)sw, (godot::Object *)l3, (godot::Object *)l2, (godot::Object *)env})
        host->free_object(o);
}
