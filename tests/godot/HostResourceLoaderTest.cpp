// ResourceLoader through the host: the generated-ID script the editor tools read (class_name,
// nested classes, constants with literals over several lines), icons, caching and load errors.
#include <fstream>

#include "HostFixture.h"
#include "platform/godot/gd_host_helpers.h"

using namespace godot;
using vexlo_host::LogEntry;

namespace vxtest {
namespace {

using HostResourceLoader = HostFixture;

const char *kIds = "res://addons/ids/vx_ids.gd";

Ref<Script> constant_script(const Ref<Script> &s, const char *name) {
    Ref<Script> inner = s->get_script_constant_map().get(name);
    return inner;
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream f(path);
    f << text;
}

TEST_F(HostResourceLoader, GeneratedIdScriptGivesNestedClassesAndDictionaries) {
    Ref<Script> vx = ResourceLoader::get_singleton()->load(kIds, "", ResourceLoader::CACHE_MODE_REUSE);
    ASSERT_TRUE(vx.is_valid());
    EXPECT_EQ(vx->get_global_name(), StringName("VX"));
    EXPECT_EQ(vx->get_path(), String(kIds));
    Dictionary top = vx->get_script_constant_map();
    Array names = top.keys();
    ASSERT_EQ(names.size(), 7);
    const char *expected[] = {"EVENTS", "BANKS", "STATES", "SWITCHES", "GAME_PARAMETERS", "AUX_BUSSES", "TOP_LEVEL"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ((String)names[i], String(expected[i]));
    EXPECT_EQ((String)top["TOP_LEVEL"], String("after the classes"));

    Ref<Script> events = constant_script(vx, "EVENTS");
    ASSERT_TRUE(events.is_valid());
    EXPECT_EQ((int64_t)events->get_script_constant_map()["PLAY_MUSIC"], 1234); // typed constant
    Dictionary ev = events->get_script_constant_map()["_dict"];
    ASSERT_EQ(ev.size(), 2); // trailing comma accepted
    EXPECT_EQ((String)host::key_at(ev, 0), String("Play_Music"));
    EXPECT_EQ((int64_t)host::value_at(ev, 1), 4294967295LL);

    Dictionary banks = constant_script(vx, "BANKS")->get_script_constant_map()["_dict"];
    EXPECT_EQ((int64_t)banks["Init"], 1355168291);
    EXPECT_EQ((int64_t)banks["Main"], 42);

    // Groups map to their ID and their values' dictionary; nested classes nest.
    Ref<Script> states = constant_script(vx, "STATES");
    Dictionary music = Dictionary(states->get_script_constant_map()["_dict"])["Music_State"];
    EXPECT_EQ((int64_t)music["GROUP"], 111);
    Dictionary values = music["STATE"];
    EXPECT_EQ((int64_t)values["Playing"], 222);
    EXPECT_EQ((String)host::key_at(values, 0), String("None"));
    Ref<Script> group = constant_script(states, "MUSIC_STATE");
    ASSERT_TRUE(group.is_valid());
    EXPECT_EQ((int64_t)group->get_script_constant_map()["GROUP"], 111);
    EXPECT_EQ((int64_t)constant_script(group, "STATE")->get_script_constant_map()["PLAYING"], 222);
    EXPECT_FALSE(states->get_script_constant_map().has("PLAYING"));

    Dictionary surface = Dictionary(constant_script(vx, "SWITCHES")->get_script_constant_map()["_dict"])["Surface"];
    EXPECT_EQ((int64_t)surface["GROUP"], 333);
    EXPECT_EQ((int64_t)Dictionary(surface["SWITCH"])["Wood"], 555);
    // Constant names are names: a StringName key finds them as a String key does.
    EXPECT_TRUE(top.has(StringName("EVENTS")));
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
}

// The fixture project has no .godot/ class cache (the editor never opened it): the global
// classes are those its scripts declare with class_name, as the game engine finds them.
TEST_F(HostResourceLoader, GlobalClassListNamesTheScript) {
    TypedArray<Dictionary> list = ProjectSettings::get_singleton()->get_global_class_list();
    ASSERT_EQ(list.size(), 1);
    Dictionary entry = list[0];
    EXPECT_TRUE(entry["class"] == Variant("VX"));
    EXPECT_TRUE(entry["path"] == Variant(kIds));
    EXPECT_TRUE(entry["base"] == Variant("Object"));
    Ref<Script> s = ResourceLoader::get_singleton()->load(entry["path"]);
    ASSERT_TRUE(s.is_valid());
    EXPECT_TRUE(s->get_script_constant_map().has("EVENTS"));
}

TEST_F(HostResourceLoader, CacheReuseAndIgnore) {
    ResourceLoader *rl = ResourceLoader::get_singleton();
    Ref<Resource> a = rl->load(kIds);
    Ref<Resource> b = rl->load(kIds, "", ResourceLoader::CACHE_MODE_REUSE);
    Ref<Resource> c = rl->load(kIds, "", ResourceLoader::CACHE_MODE_IGNORE);
    ASSERT_TRUE(a.is_valid() && c.is_valid());
    EXPECT_EQ(a.ptr(), b.ptr());
    EXPECT_NE(a.ptr(), c.ptr());
}

TEST_F(HostResourceLoader, IconsLoadAsTexturesAndMissingFilesAreRetried) {
    ResourceLoader *rl = ResourceLoader::get_singleton();
    const char *icon = "res://addons/Vexlo/editor/images/Event_nor.svg";
    host->clear_log();
    Ref<Texture2D> none = rl->load(icon);
    EXPECT_TRUE(none.is_null());
    EXPECT_EQ(host->count_log(LogEntry::ERROR, std::string("Failed loading resource: ") + icon), 1u);
    std::string cmd = "mkdir -p '" + project + "/addons/Vexlo/editor/images'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    write_file(project + "/addons/Vexlo/editor/images/Event_nor.svg", "<svg/>");
    Ref<Texture2D> tex = rl->load(icon); // the failure was not cached
    EXPECT_TRUE(tex.is_valid());
    EXPECT_FALSE(rl->exists("res://addons/Vexlo/editor/images/Bus_nor.svg"));
}

TEST_F(HostResourceLoader, MalformedConstantIsReportedAtItsLine) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"class_name VX\n\nclass EVENTS:\n\tconst _dict = {\n\t\t\"a\": 1,\n", "broken.gd:4:"},
        {"class_name VX\nconst A = 1\nconst B = [1,\n", "broken.gd:3:"},
    };
    for (const Case &c : cases) {
        write_file(project + "/broken.gd", c.text);
        host->clear_log();
        Ref<Resource> r = ResourceLoader::get_singleton()->load("res://broken.gd", "", ResourceLoader::CACHE_MODE_IGNORE);
        EXPECT_TRUE(r.is_null()) << c.text;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, c.message), 1u) << c.text;
    }
}

// A constant whose value is an expression (another constant, preload(...)) is left out with a
// note at its line; the script loads with the others.
TEST_F(HostResourceLoader, ConstantThatIsNotALiteralIsLeftOutWithANote) {
    write_file(project + "/expr.gd", "class_name VX\nconst A = 1\nconst B = nonsense\nconst C = preload(\"res://x.tscn\")\nconst D = 4\n");
    host->clear_log();
    Ref<Script> r = ResourceLoader::get_singleton()->load("res://expr.gd", "", ResourceLoader::CACHE_MODE_IGNORE);
    ASSERT_TRUE(r.is_valid());
    Dictionary constants = r->get_script_constant_map();
    EXPECT_EQ((int64_t)constants.get("A", 0), 1);
    EXPECT_EQ((int64_t)constants.get("D", 0), 4);
    EXPECT_FALSE(constants.has("B"));
    EXPECT_FALSE(constants.has("C"));
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://expr.gd:3 - Note: 'const B = nonsense' is not a literal value"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "The same for 1 more in this file, at line 4."), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
}

// The class name a script declares, however the line goes on: "class_name X extends Y" (one
// line, as Godot 4 allows) and a trailing comment.
TEST_F(HostResourceLoader, ClassNameIsTheLinesFirstWord) {
    struct Case {
        const char *line;
    } cases[] = {{"class_name Player"}, {"class_name Player extends CharacterBody3D"}, {"class_name Player # the hero"},
                 {"class_name Player\textends Node3D"}};
    int n = 0;
    for (const Case &c : cases) {
        const std::string file = "named" + std::to_string(++n) + ".gd";
        write_file(project + "/" + file, std::string(c.line) + "\nconst A = 1\n");
        Ref<Script> r = ResourceLoader::get_singleton()->load(String::utf8(("res://" + file).c_str()));
        ASSERT_TRUE(r.is_valid()) << c.line;
        EXPECT_EQ(r->get_global_name(), StringName("Player")) << c.line;
    }
}

} // namespace
} // namespace vxtest
