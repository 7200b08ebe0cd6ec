// The editor's end to end on the demo project: the main scene opens as the edited scene, the
// inspector's browser picks the VxState's group and state, the editor saves the scene, and the
// game started from that saved scene sets the chosen state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <godot_cpp/classes/editor_interface.hpp>

#include "extension/src/editor/inspector_plugin/vx_inspector_plugin.h"
#include "platform/godot/gd_host_helpers.h"
#include "tests/extension/DemoProject.h"
#include "tests/extension/ExtensionFixture.h"

using namespace godot;

// The demo's banks come from the bank writer's command line, which a cross build does not have.
#if defined(VEXLO_TESTS_HAVE_DEMO_BANKS)
namespace vxtest {
namespace {

VxInspectorEditorProperty *editor_of(const std::vector<EditorInspectorPlugin::Added> &added, const char *property) {
    for (const auto &a : added)
        if (a.property == String(property)) return Object::cast_to<VxInspectorEditorProperty>(a.editor);
    return nullptr;
}

void choose(VxInspectorEditorProperty *editor, const char *name) {
    ASSERT_NE(editor, nullptr);
    editor->get_button()->press();
    TreeItem *root = editor->get_window()->get_tree_view()->get_root();
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < root->get_child_count(); ++i)
        if (root->get_child(i)->get_text(0) == String(name)) return root->get_child(i)->select(0);
    ADD_FAILURE() << "the browser does not list " << name;
}

TEST(EditorScene, TheStateChosenInTheEditorIsTheOneTheGameSets) {
    DemoProject project;
    {
        ExtensionHost editor(project, true);
        ASSERT_TRUE(editor.load(ExtensionHost::InProcess));
        Node *scene = editor.host->open_scene_for_editing();
        ASSERT_NE(scene, nullptr) << editor.log_text();
        EXPECT_EQ(EditorInterface::get_singleton()->get_edited_scene_root(), scene);
        EXPECT_FALSE(scene->is_inside_tree()); // nothing of the edited scene acts
        Node *music = scene->get_node_or_null(NodePath("Music"));
        ASSERT_NE(music, nullptr);

        auto added = editor.host->inspect(music);
        VxInspectorEditorProperty *group = editor_of(added, "state_group");
        VxInspectorEditorProperty *value = editor_of(added, "state_value");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->get_button()->get_text(), String("Calm"));
        choose(group, "Music"); // the same group: the state stays
        EXPECT_EQ(String(Dictionary(music->get("state_value"))["name"]), String("Calm"));
        choose(value, "Combat");
        EXPECT_EQ(value->get_button()->get_text(), String("Combat"));
        for (auto &a : added) memdelete(a.editor);

        EXPECT_EQ(EditorInterface::get_singleton()->save_scene(), OK) << editor.log_text();
        EXPECT_EQ(editor.errors(""), 0u) << editor.log_text();
    }
    const std::string saved = read_text_file(project.dir() + "/main.tscn");
    EXPECT_NE(saved.find("[gd_scene load_steps=4 format=3 uid=\"uid://b6vexlodemo\"]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("state_value = {\n\"name\": \"Combat\",\n\"id\": 2764240573\n}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vx_event = NodePath(\"../Hello\")"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[connection signal=\"vexlo_state_set\" from=\"Music\" to=\".\" method=\"_on_music_state_set\"]"),
              std::string::npos) << saved;
    EXPECT_EQ(saved.find("position ="), std::string::npos) << saved; // stored through the transform
    EXPECT_NE(saved.find("[node name=\"Camera\" type=\"Camera3D\" parent=\".\"]\n"
                         "transform = Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1.7, 0)\ncurrent = true\n"),
              std::string::npos) << saved;
    EXPECT_NE(saved.find("[sub_resource type=\"BoxShape3D\" id=\"BoxShape3D_room\"]\nsize = Vector3(10, 4, 10)\n"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("shape = SubResource(\"BoxShape3D_sensor\")"), std::string::npos) << saved;

    ExtensionHost game(project, false);
    ASSERT_TRUE(game.load(ExtensionHost::InProcess));
    game.pace_frames_with_audio();
    ASSERT_TRUE(game.host->run_main_scene(10)) << game.log_text();
    EXPECT_EQ(game.prints("state set: { \"name\": \"Music\", \"id\": 3991942870 } { \"name\": \"Combat\", \"id\": 2764240573 }"), 1u)
        << game.log_text();
    EXPECT_EQ(game.prints("switch set: "), 1u) << game.log_text();
    EXPECT_EQ(game.errors(""), 0u) << game.log_text();
}

TEST(EditorScene, TheSavedSceneReadsBackAsItWas) {
    DemoProject project;
    ExtensionHost editor(project, true);
    ASSERT_TRUE(editor.load(ExtensionHost::InProcess));
    Node *first = editor.host->open_scene_for_editing();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(editor.host->save_scene(), OK);
    const std::string once = read_text_file(project.dir() + "/main.tscn");
    Node *again = editor.host->open_scene_for_editing();
    ASSERT_NE(again, nullptr) << editor.log_text();
    ASSERT_EQ(editor.host->save_scene(), OK);
    EXPECT_EQ(read_text_file(project.dir() + "/main.tscn"), once);
    Node *hello = again->get_node_or_null(NodePath("Hello"));
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ((Vector3)hello->get("position"), Vector3(2, 0, -2));
    EXPECT_TRUE((bool)hello->get("is_environment_aware"));
    Node *shape = again->get_node_or_null(NodePath("Room/Shape"));
    ASSERT_NE(shape, nullptr);
    Object *box = shape->get("shape");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((Vector3)box->get("size"), Vector3(10, 4, 10));
    EXPECT_EQ(editor.errors(""), 0u) << editor.log_text();
}

TEST(EditorScene, AnUnsavableSceneGivesTheEditorsError) {
    DemoProject project;
    ExtensionHost editor(project, true);
    ASSERT_TRUE(editor.load(ExtensionHost::InProcess));
    EXPECT_EQ(editor.host->save_scene(), ERR_UNCONFIGURED); // nothing open
    ASSERT_NE(editor.host->open_scene_for_editing(), nullptr);
    const std::string file = project.dir() + "/main.tscn";
    ASSERT_EQ(std::system(("rm '" + file + "' && mkdir '" + file + "'").c_str()), 0);
    EXPECT_EQ(EditorInterface::get_singleton()->save_scene(), ERR_FILE_CANT_WRITE);
    EXPECT_EQ(editor.errors("Error saving scene 'res://main.tscn'"), 1u) << editor.log_text();
}

} // namespace
} // namespace vxtest
#endif
