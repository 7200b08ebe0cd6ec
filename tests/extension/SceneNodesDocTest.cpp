// docs/scene-nodes.md's small scene is true: its script and scene, taken from the document as
// they stand, run as the main scene of the demo project (its banks and generated ID script) and
// do what the document says; every {"name", "id"} it writes has the ID the ID script gives the name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "soundengine/VxSoundEngine.h"
#include "tests/extension/DemoProject.h"
#include "tests/extension/DocMembers.h"
#include "tests/extension/ExtensionFixture.h"
#include "vxbank/VxbIdScript.h"

namespace vxtest {
namespace {

// Each scene node class's section lists its own stored properties, as the extension binds them.
TEST(SceneNodesDoc, ListsEveryBoundPropertyOfEachNodeClass) {
    expect_document_as_bound("docs/scene-nodes.md", false, [](const vexlo_host::Host &host) {
        std::vector<std::string> nodes;
        for (const std::string &cls : host.class_list_of_library())
            if (godot::ClassDB::is_parent_class(godot::StringName(cls.c_str()), "Node")) nodes.push_back(cls);
        EXPECT_GE(nodes.size(), 10u);
        return nodes;
    });
}

} // namespace
} // namespace vxtest

// The demo's banks come from the bank writer's command line, which a cross build does not have.
#if defined(VEXLO_TESTS_HAVE_DEMO_BANKS)
namespace vxtest {
namespace {

// The body of the document's first fenced block of that language.
std::string fenced(const std::string &doc, const std::string &language) {
    const std::string open = "```" + language + "\n";
    const size_t at = doc.find(open);
    if (at == std::string::npos) return std::string();
    const size_t body = at + open.size();
    const size_t end = doc.find("\n```", body);
    return end == std::string::npos ? std::string() : doc.substr(body, end + 1 - body);
}

TEST(SceneNodesDoc, TheDocumentsSceneRunsAsItSays) {
    const std::string doc = read_text_file(std::string(VEXLO_SOURCE_DIR) + "/docs/scene-nodes.md");
    const std::string script = fenced(doc, "gdscript");
    const std::string scene = fenced(doc, "tscn");
    ASSERT_FALSE(script.empty()) << "no gdscript block in docs/scene-nodes.md";
    ASSERT_FALSE(scene.empty()) << "no tscn block in docs/scene-nodes.md";

    // Each name the scene gives an ID has that ID in the ID script the bank build wrote, and it is
    // the engine's hash of the name.
    std::map<std::string, std::string> ids;
    for (const vxbank::IdName &n : vxbank::IdScriptNames(read_text_file(std::string(VEXLO_DEMO_BANKS) + "/vx_ids.gd")))
        ids[n.name] = std::to_string(n.id);
    const std::regex named("\"name\": \"([^\"]*)\",\n\"id\": ([0-9]+)");
    size_t checked = 0;
    for (auto m = std::sregex_iterator(scene.begin(), scene.end(), named); m != std::sregex_iterator(); ++m, ++checked) {
        const std::string name = (*m)[1], id = (*m)[2];
        EXPECT_EQ(ids[name], id) << name;
        EXPECT_EQ(id, std::to_string(VX::SoundEngine::GetIDFromString(name.c_str()))) << name;
    }
    EXPECT_EQ(checked, 5u);

    DemoProject project;
    project.write("level.gd", script);
    project.write("level.tscn", scene);
    std::string settings = read_text_file(project.dir() + "/project.godot");
    const std::string main = "run/main_scene=\"res://main.tscn\"";
    ASSERT_NE(settings.find(main), std::string::npos);
    settings.replace(settings.find(main), main.size(), "run/main_scene=\"res://level.tscn\"");
    project.write("project.godot", settings);

    ExtensionHost game(project, false);
    ASSERT_TRUE(game.load(ExtensionHost::InProcess));
    game.pace_frames_with_audio();
    ASSERT_TRUE(game.host->run_main_scene(60)) << game.log_text();
    EXPECT_EQ(game.prints("state set: { \"name\": \"Music\", \"id\": 3991942870 } { \"name\": \"Combat\" }"), 1u) << game.log_text();
    EXPECT_EQ(game.prints("switch set: { \"name\": \"Surface\", \"id\": 1834394558 } { \"name\": \"Grass\", \"id\": 4248645337 }"), 1u)
        << game.log_text();
    EXPECT_EQ(game.prints("event ended: "), 1u) << game.log_text();
    EXPECT_EQ(game.prints("[Vexlo] Shut down Vexlo systems"), 1u) << game.log_text();
    EXPECT_EQ(game.errors(""), 0u) << game.log_text();
    EXPECT_EQ(game.warnings(""), 0u) << game.log_text();
}

}  // namespace
}  // namespace vxtest
#endif
