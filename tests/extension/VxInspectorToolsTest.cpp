// The editor's inspector tools over the scene nodes, run in the host's editor with the extension
// linked in: which properties get the browser button, what the browser lists from the project's
// generated ID class, what choosing writes, and the icons.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "extension/src/editor/inspector_plugin/vx_inspector_plugin.h"
#include "extension/src/editor/vx_editor_utils.h"
#include "platform/godot/gd_host_helpers.h"
#include "tests/extension/ExtensionFixture.h"

using namespace godot;

namespace vxtest {
namespace {

std::string read_source(const std::string &relative) {
    std::ifstream in(std::string(VEXLO_SOURCE_DIR) + "/" + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Dictionary named(const char *name, int64_t id) {
    Dictionary d;
    d["name"] = name;
    d["id"] = id;
    return d;
}

class InspectorTools : public ::testing::Test {
protected:
    void SetUp() override {
        project.install_addon();
        project.write("addons/ids/vx_ids.gd", read_source("tests/godot/fixtures/project/addons/ids/vx_ids.gd"));
        editor = std::make_unique<ExtensionHost>(project, true);
        ASSERT_TRUE(editor->load(ExtensionHost::InProcess));
        editor->host->add_global_class("VX", "res://addons/ids/vx_ids.gd", "Object");
    }
    void TearDown() override {
        for (Control *c : editors) memdelete(c);
        for (Object *o : nodes) memdelete(o);
        editor.reset();
    }
    Object *node(const char *cls) {
        Object *o = editor->host->instantiate(cls);
        nodes.push_back(o);
        return o;
    }
    std::vector<EditorInspectorPlugin::Added> inspect(Object *o) {
        auto added = editor->host->inspect(o);
        for (auto &a : added) editors.push_back(a.editor);
        return added;
    }
    VxInspectorEditorProperty *property_of(Object *o, const char *property) {
        for (auto &a : inspect(o))
            if (a.property == String(property)) return Object::cast_to<VxInspectorEditorProperty>(a.editor);
        return nullptr;
    }
    static std::vector<std::string> item_names(VxInspectorTree *tree) {
        std::vector<std::string> out;
        TreeItem *root = tree->get_root();
        for (int i = 0; root && i < root->get_child_count(); ++i) out.push_back(host::std_utf8(root->get_child(i)->get_text(0)));
        return out;
    }
    static TreeItem *item(VxInspectorTree *tree, const char *name) {
        TreeItem *root = tree->get_root();
        for (int i = 0; root && i < root->get_child_count(); ++i)
            if (root->get_child(i)->get_text(0) == String(name)) return root->get_child(i);
        return nullptr;
    }

    TempProject project;
    std::unique_ptr<ExtensionHost> editor;
    std::vector<Object *> nodes;
    std::vector<Control *> editors;
};

TEST_F(InspectorTools, ThePluginHandlesTheNodeClassesAndOnlyTheirObjectProperties) {
    ASSERT_EQ(editor->host->editor_plugins().size(), 1u);
    EXPECT_EQ(editor->host->editor_plugins()[0]->get_class(), String("VxEditorPlugin"));
    Ref<VxInspectorEditorInspectorPlugin> plugin;
    plugin.instantiate();
    for (const char *cls : {"VxBank", "VxState", "VxSwitch", "VxEvent2D", "VxEvent3D", "VxEnvironment", "VxRoom", "VxEarlyReflections"})
        EXPECT_TRUE(plugin->_can_handle(node(cls))) << cls;
    for (const char *cls : {"Node3D", "VxPortal", "VxListener3D", "Area3D"}) EXPECT_FALSE(plugin->_can_handle(node(cls))) << cls;
    EXPECT_FALSE(plugin->_can_handle(nullptr));
    // Only Dictionaries: a property of the table's name but of another type keeps its own editor.
    EXPECT_FALSE(plugin->_parse_property(node("VxBank"), Variant::STRING, "bank", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, false));
    EXPECT_FALSE(plugin->_parse_property(node("VxBank"), Variant::DICTIONARY, "metadata", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, false));
    EXPECT_TRUE(plugin->take_added().empty());

    struct Case {
        const char *cls;
        std::vector<std::string> properties;
    };
    const Case cases[] = {
        {"VxBank", {"bank"}},
        {"VxState", {"state_group", "state_value"}},
        {"VxSwitch", {"switch_group", "switch_value"}},
        {"VxEvent3D", {"event"}},
        {"VxEvent2D", {"event"}},
        {"VxEnvironment", {"aux_bus"}},
        {"Node3D", {}},
        {"VxListener3D", {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        for (auto &a : inspect(node(c.cls))) {
            EXPECT_NE(Object::cast_to<VxInspectorEditorProperty>(a.editor), nullptr) << c.cls;
            got.push_back(host::std_utf8(a.property));
        }
        EXPECT_EQ(got, c.properties) << c.cls;
    }
}

TEST(InspectorToolsInAGame, AGameRegistersNoEditorClass) {
    TempProject project;
    ExtensionHost game(project, false);
    ASSERT_TRUE(game.load(ExtensionHost::InProcess));
    EXPECT_TRUE(game.host->class_exists("VxState"));
    for (const char *cls : {"VxEditorUtils", "VxInspectorTree", "VxInspectorEditor", "VxInspectorEditorProperty",
                            "VxInspectorEditorInspectorPlugin", "VxEditorPlugin"})
        EXPECT_FALSE(game.host->class_exists(cls)) << cls;
    EXPECT_TRUE(game.host->editor_plugins().empty());
    EXPECT_EQ(VxEditorUtils::get_singleton(), nullptr);
}

TEST_F(InspectorTools, EachTypeHasItsLabelPlaceholderAndWindow) {
    struct Case {
        const char *cls, *property, *label, *placeholder;
    };
    const Case cases[] = {
        {"VxEvent3D", "event", "Select Event...", "Search Events..."},
        {"VxBank", "bank", "Select Bank...", "Search Banks..."},
        {"VxState", "state_group", "Select State Group...", "Search State Groups..."},
        {"VxState", "state_value", "Select State...", "Search States..."},
        {"VxSwitch", "switch_group", "Select Switch Group...", "Search Switch Groups..."},
        {"VxSwitch", "switch_value", "Select Switch...", "Search Switches..."},
        {"VxEnvironment", "aux_bus", "Select Aux Bus...", "Search Aux Busses..."},
    };
    for (const Case &c : cases) {
        VxInspectorEditorProperty *p = property_of(node(c.cls), c.property);
        ASSERT_NE(p, nullptr) << c.property;
        EXPECT_EQ(p->get_button()->get_text(), String(c.label)); // an empty name shows the label
        EXPECT_TRUE(p->get_button()->get_button_icon().is_null()) << c.property;
        EXPECT_EQ(p->get_window()->get_search_text()->get_placeholder(), String(c.placeholder));
    }
    EXPECT_EQ(VxInspectorEditorProperty::button_label(VxType::BUS), String("Select Bus..."));
    EXPECT_EQ(VxInspectorEditorProperty::search_placeholder((VxType)42), String("Default Search Label"));

    VxInspectorEditorProperty *p = property_of(node("VxEvent3D"), "event");
    VxInspectorEditor *w = p->get_window();
    EXPECT_EQ(w->get_title(), String("Vexlo Browser"));
    EXPECT_TRUE(w->is_exclusive());
    EXPECT_TRUE(w->is_3d_disabled());
    EXPECT_EQ(w->get_ok_button_text(), String("Close"));
    EXPECT_EQ(w->get_parent_vbox()->get_size(), Vector2(400, 600));
    EXPECT_EQ(w->get_tree_view()->get_name(), StringName("ProjectObjectsTree"));

    editor->host->set_mouse_position(600, 300);
    p->get_button()->press();
    EXPECT_EQ(w->get_popup_count(), 1);
    EXPECT_TRUE(w->is_visible());
    EXPECT_EQ(w->get_parent(), p);
    EXPECT_EQ(w->get_popup_rect().position, Vector2i(50, 185));
    EXPECT_EQ(w->get_size(), Vector2i(400, 600)); // the minimum size governs the 1 x 1 popup
}

TEST_F(InspectorTools, TheBrowserListsTheProjectsObjects) {
    VxInspectorTree *events = property_of(node("VxEvent3D"), "event")->get_window()->get_tree_view();
    EXPECT_EQ(item_names(events), (std::vector<std::string>{"Play_Music", "Stop_All"}));
    EXPECT_EQ((int64_t)item(events, "Stop_All")->get_meta("id"), 4294967295LL);
    EXPECT_EQ(item(events, "Stop_All")->get_meta("name"), Variant("Stop_All"));
    struct Filter {
        const char *text;
        std::vector<std::string> names;
    };
    for (const Filter &f : {Filter{"MUS", {"Play_Music"}}, Filter{"_a", {"Stop_All"}}, Filter{"pLaY_m", {"Play_Music"}},
                            Filter{"", {"Play_Music", "Stop_All"}}, Filter{"none", {}}}) {
        events->_on_text_changed(f.text);
        EXPECT_EQ(item_names(events), f.names) << f.text;
    }

    VxInspectorTree *banks = property_of(node("VxBank"), "bank")->get_window()->get_tree_view();
    VxEditorUtils *icons = VxEditorUtils::get_singleton();
    ASSERT_NE(icons, nullptr);
    const Ref<Texture2D> init = icons->get_editor_icon(VxEditorIconType::SOUNDBANK_INIT);
    const Ref<Texture2D> bank = icons->get_editor_icon(VxEditorIconType::SOUNDBANK);
    ASSERT_TRUE(init.is_valid());
    ASSERT_TRUE(bank.is_valid());
    EXPECT_NE(init, bank);
    EXPECT_EQ(item(banks, "Init")->get_icon(0), init);
    EXPECT_EQ(item(banks, "Main")->get_icon(0), bank);

    // Groups carry their group ID; a state browser lists its group's states, or the groups
    // without one.
    Object *state = node("VxState");
    VxInspectorTree *groups = property_of(state, "state_group")->get_window()->get_tree_view();
    EXPECT_EQ(item_names(groups), (std::vector<std::string>{"Music_State", "Weather"}));
    EXPECT_EQ((int64_t)item(groups, "Weather")->get_meta("id"), 112);
    EXPECT_EQ(item_names(property_of(state, "state_value")->get_window()->get_tree_view()),
              (std::vector<std::string>{"Music_State", "Weather"}));
    state->set("state_group", named("Music_State", 111));
    VxInspectorTree *values = property_of(state, "state_value")->get_window()->get_tree_view();
    EXPECT_EQ(item_names(values), (std::vector<std::string>{"None", "Playing"}));
    EXPECT_EQ((int64_t)item(values, "Playing")->get_meta("id"), 222);
    Object *sw = node("VxSwitch");
    sw->set("switch_group", named("Surface", 333));
    VxInspectorTree *switches = property_of(sw, "switch_value")->get_window()->get_tree_view();
    EXPECT_EQ(item_names(switches), (std::vector<std::string>{"Grass", "Wood"}));
    EXPECT_EQ(item_names(property_of(node("VxEnvironment"), "aux_bus")->get_window()->get_tree_view()),
              (std::vector<std::string>{"Room_Reverb"}));
    EXPECT_EQ((int64_t)events->get_vexlo_ids(VxType::GAME_PARAMETER)["Engine_Rpm"], 777);
    // No list for busses, an unknown type or a project without the generated class.
    EXPECT_TRUE(events->get_vexlo_ids(VxType::BUS).is_empty());
    EXPECT_TRUE(events->get_vexlo_ids((VxType)42).is_empty());
    EXPECT_EQ(editor->errors(""), 0u) << editor->log_text();
}

TEST(InspectorToolsWithoutIds, WithoutTheGeneratedClassTheBrowserIsEmpty) {
    TempProject project;
    project.install_addon();
    ExtensionHost editor(project, true);
    ASSERT_TRUE(editor.load(ExtensionHost::InProcess));
    editor.host->add_global_class("VX", "", "Object"); // an entry without its file is skipped
    Object *bank = editor.host->instantiate("VxBank");
    auto added = editor.host->inspect(bank);
    ASSERT_EQ(added.size(), 1u);
    VxInspectorTree *tree = Object::cast_to<VxInspectorEditorProperty>(added[0].editor)->get_window()->get_tree_view();
    ASSERT_NE(tree->get_root(), nullptr);
    EXPECT_EQ(tree->get_root()->get_child_count(), 0);
    EXPECT_EQ(editor.errors(""), 0u) << editor.log_text();
    memdelete(added[0].editor);
    memdelete(bank);
}

TEST_F(InspectorTools, ChoosingSetsTheValueAndAnotherGroupResetsTheState) {
    Object *state = node("VxState");
    state->set("state_group", named("Music_State", 111));
    state->set("state_value", named("Playing", 222));
    VxInspectorEditorProperty *group = property_of(state, "state_group");
    VxInspectorTree *tree = group->get_window()->get_tree_view();

    // The same group again: the state stays.
    item(tree, "Music_State")->select(0);
    EXPECT_EQ(Dictionary(state->get("state_group")), named("Music_State", 111));
    EXPECT_EQ(Dictionary(state->get("state_value")), named("Playing", 222));
    EXPECT_EQ(group->get_button()->get_text(), String("Music_State"));
    EXPECT_TRUE(group->get_button()->get_button_icon().is_valid());

    // Another group: the state of the old one is cleared.
    item(tree, "Weather")->select(0);
    EXPECT_EQ(Dictionary(state->get("state_group")), named("Weather", 112));
    EXPECT_EQ(Dictionary(state->get("state_value")), named("", 0));

    Object *sw = node("VxSwitch");
    sw->set("switch_group", named("Surface", 333));
    sw->set("switch_value", named("Wood", 555));
    VxInspectorEditorProperty *switch_value = property_of(sw, "switch_value");
    item(switch_value->get_window()->get_tree_view(), "Grass")->select(0);
    EXPECT_EQ(Dictionary(sw->get("switch_value")), named("Grass", 444));
    EXPECT_EQ(Dictionary(sw->get("switch_group")), named("Surface", 333));
}

TEST_F(InspectorTools, AValueWithoutANameLeavesTheButtonWorking) {
    Object *bank = node("VxBank");
    VxInspectorEditorProperty *p = property_of(bank, "bank");
    p->emit_changed("bank", Dictionary()); // refreshed with a value that has no "name"
    EXPECT_FALSE(p->is_updating());
    p->get_button()->press();
    EXPECT_EQ(p->get_window()->get_popup_count(), 1);
}

TEST_F(InspectorTools, AClosedBrowserGoesWithItsProperty) {
    for (bool opened : {false, true}) {
        Object *bank = node("VxBank");
        auto added = editor->host->inspect(bank);
        ASSERT_EQ(added.size(), 1u);
        VxInspectorEditorProperty *p = Object::cast_to<VxInspectorEditorProperty>(added[0].editor);
        const uint64_t window = (uint64_t)p->get_window()->get_instance_id();
        if (opened) {
            p->get_button()->press();
            EXPECT_EQ(p->get_window()->get_parent(), p);
            p->close_popup();
        }
        EXPECT_EQ(p->get_window()->get_parent(), nullptr);
        memdelete(p); // an inspector rebuild
        EXPECT_EQ(ObjectDB::get_instance(window), nullptr) << (opened ? "after a popup" : "never opened");
    }
}

TEST_F(InspectorTools, IconsLoadOnceFromTheAddonAndAMissingOneIsRetried) {
    VxEditorUtils *icons = VxEditorUtils::get_singleton();
    ASSERT_NE(icons, nullptr);
    // Missing: null, and nothing cached, so it loads once the file is there.
    const std::string workunit = "addons/vexlo/editor/images/Workunit_nor.svg";
    std::remove((project.dir() + "/" + workunit).c_str());
    EXPECT_TRUE(icons->get_editor_icon(VxEditorIconType::WORKUNIT).is_null());
    project.write(workunit, read_source("extension/editor/images/Workunit_nor.svg"));
    EXPECT_TRUE(icons->get_editor_icon(VxEditorIconType::WORKUNIT).is_valid());

    for (int i = 0; i <= 13; ++i) {
        const VxEditorIconType type = (VxEditorIconType)i;
        EXPECT_TRUE(icons->get_editor_icon(type).is_valid()) << host::std_utf8(VxEditorUtils::icon_path(type));
        EXPECT_TRUE(VxEditorUtils::icon_path(type).begins_with("res://addons/vexlo/editor/images/"));
    }
    EXPECT_EQ(VxEditorUtils::icon_path((VxEditorIconType)99), VxEditorUtils::icon_path(VxEditorIconType::PROJECT));
    EXPECT_EQ(icons->get_editor_icon(VxType::AUX_BUS), icons->get_editor_icon(VxEditorIconType::AUX_BUS));
    EXPECT_EQ(icons->get_editor_icon(VxType::BANK), icons->get_editor_icon(VxEditorIconType::SOUNDBANK));

    // Cached: the file may go, the icon stays.
    const Ref<Texture2D> first = icons->get_editor_icon(VxEditorIconType::STATE);
    std::remove((project.dir() + "/addons/vexlo/editor/images/State_nor.svg").c_str());
    EXPECT_EQ(icons->get_editor_icon(VxEditorIconType::STATE), first);

    // One service per process: a second instance is refused and changes nothing.
    editor->host->clear_log();
    {
        VxEditorUtils second;
        EXPECT_EQ(VxEditorUtils::get_singleton(), icons);
    }
    EXPECT_EQ(VxEditorUtils::get_singleton(), icons);
    EXPECT_EQ(editor->errors("Condition \"singleton != nullptr\" is true"), 1u) << editor->log_text();
    EXPECT_EQ(editor->errors("Condition \"singleton != this\" is true"), 1u) << editor->log_text();
}

} // namespace
} // namespace vxtest
