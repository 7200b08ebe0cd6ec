// The headless editor controls record their state and emit the signals the inspector tools use.
#include <gtest/gtest.h>

#include "tools/vexlo-host/Host.h"

using namespace godot;

namespace vxtest {
namespace {

// Claims each Vector3 property it is offered, whatever its name. The class test is an exact match,
// so an object of a class derived from Node3D is refused; PositionAndBasisPlugin uses is_class and
// accepts those too.
class DictPlugin : public EditorInspectorPlugin {
public:
    bool _can_handle(Object *o) const override { return o && o->get_class() == "Node3D"; }
    bool _parse_property(Object *, Variant::Type type, const String &name, PropertyHint, const String &, BitField<PropertyUsageFlags>, bool) override {
        if (type != Variant::VECTOR3) return false;
        EditorProperty *p = memnew(EditorProperty);
        add_property_editor(name, p);
        // Returning true tells the inspector that this property is handled, so its built-in editor
        // is left out.
        return true;
    }
};

// Counts how often the inspector asks it to show its property's value.
class RecordingProperty : public EditorProperty {
public:
    void _update_property() override {
        updates++;
        // The value is read back from the edited object, not taken from the signal, so shown
        // proves that a change reached the node before the refresh.
        shown = get_edited_object()->get(get_edited_property());
    }
    int updates = 0;
    Variant shown;
};

// Selects by name instead of type, because basis is not a Vector3. Its editors are all
// RecordingProperty, which is what makes the static_cast in the test below valid.
class PositionAndBasisPlugin : public EditorInspectorPlugin {
public:
    bool _can_handle(Object *o) const override { return o && o->is_class("Node3D"); }
    bool _parse_property(Object *, Variant::Type, const String &name, PropertyHint, const String &, BitField<PropertyUsageFlags>, bool) override {
        if (name != "position" && name != "basis") return false;
        add_property_editor(name, memnew(RecordingProperty));
        return true;
    }
};

TEST(HeadlessEditor, ChangesRefreshTheEditorsOfTheChangedProperty) {
    vexlo_host::HostOptions o;
    o.echo = false;
    o.editor = true;
    vexlo_host::Host host(o);
    Node3D *n = memnew(Node3D);
    PositionAndBasisPlugin plugin;
    auto added = host.inspect(&plugin, n);
    ASSERT_EQ(added.size(), 2u);
    RecordingProperty *position = static_cast<RecordingProperty *>(added[0].editor);
    RecordingProperty *basis = static_cast<RecordingProperty *>(added[1].editor);
    // The entries are used by position in the list, so this stops the test if the order differs;
    // otherwise the counts below would be read from the wrong editor.
    ASSERT_EQ(position->get_edited_property(), StringName("position"));
    EXPECT_EQ(position->updates, 1); // shown once when the inspector is built
    EXPECT_EQ(basis->updates, 1);
    // Emitting the change stores the value in the node and then refreshes the editor: updates goes
    // from 1 to 2, while the basis editor stays at 1.
    position->emit_changed("position", Vector3(4, 5, 6));
    EXPECT_EQ(position->updates, 2);
    EXPECT_EQ((Vector3)position->shown, Vector3(4, 5, 6));
    EXPECT_EQ(basis->updates, 1);
    // One editor may reset another property (a group change resets its value): that one refreshes.
    position->emit_changed("basis", Basis::from_scale(Vector3(2, 2, 2)));
    // The refresh follows the property named in the signal, not the editor that sent it: basis
    // goes from 1 to 2 and position stays at 2.
    EXPECT_EQ(basis->updates, 2);
    EXPECT_EQ(position->updates, 2);
    EXPECT_EQ(n->get_basis().get_scale(), Vector3(2, 2, 2));
    // The caller frees the editors that inspect returned, and does so before the node they edit.
    for (auto &x : added) memdelete(x.editor);
    memdelete(n);
}

TEST(HeadlessEditor, TreeDialogAndInspector) {
    vexlo_host::HostOptions o;
    o.echo = false;
    o.editor = true;
    vexlo_host::Host host(o);

    Tree *tree = memnew(Tree);
    // Recording has to start before the first select, or that emission would be missed.
    auto selected = host.record_signal(tree, "item_selected");
    TreeItem *root = tree->create_item();
    TreeItem *a = tree->create_item(root);
    a->set_text(0, "Init");
    a->set_meta("id", 1355168291);
    TreeItem *b = tree->create_item(root);
    EXPECT_EQ(root->get_child_count(), 2);
    EXPECT_EQ(a->get_next(), b);
    a->select(0);
    EXPECT_EQ(tree->get_selected(), a);
    a->select(0); // no reselect by default
    EXPECT_EQ(selected->count(), 1u);
    // Clearing frees the items, so root, a and b must not be used after this.
    tree->clear();
    EXPECT_EQ(tree->get_root(), nullptr);

    AcceptDialog *dlg = memnew(AcceptDialog);
    auto confirmed = host.record_signal(dlg, "confirmed");
    dlg->set_ok_button_text("Close");
    dlg->set_min_size(Vector2i(400, 600));
    // The requested size of 1 by 1 is below the minimum, so the dialog opens at 400 by 600.
    dlg->popup(Rect2i(10, 20, 1, 1));
    EXPECT_TRUE(dlg->is_visible());
    EXPECT_EQ(dlg->get_size(), Vector2i(400, 600));
    // Confirming both emits the signal and hides the dialog.
    dlg->confirm();
    EXPECT_EQ(confirmed->count(), 1u);
    EXPECT_FALSE(dlg->is_visible());
    EXPECT_EQ(dlg->get_ok_button_text(), String("Close"));

    // The pointer position and the editor scale the browser places its window with.
    host.set_mouse_position(600, 300);
    Control *c = memnew(Control);
    EXPECT_EQ(c->get_global_mouse_position(), Vector2(600, 300));
    ASSERT_NE(EditorInterface::get_singleton(), nullptr);
    EXPECT_EQ(EditorInterface::get_singleton()->get_editor_scale(), 1.0);
    memdelete(c);

    Node3D *n = memnew(Node3D);
    DictPlugin plugin;
    auto added = host.inspect(&plugin, n);
    ASSERT_EQ(added.size(), 1u); // "position"; global_position is not shown in the editor
    EditorProperty *ep = Object::cast_to<EditorProperty>(added[0].editor);
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ep->get_edited_object(), n);
    ep->emit_changed(ep->get_edited_property(), Vector3(1, 2, 3));
    EXPECT_EQ(n->get_position(), Vector3(1, 2, 3));
    for (auto &x : added) memdelete(x.editor);
    memdelete(n);
    memdelete(dlg);
    memdelete(tree);
}

// In the editor, the extension's editor plug-in runs as a node of the tree and its inspector
// plug-in serves the inspector; an exported game runs none.
TEST(HeadlessEditorPlugins, EditorPluginsRunOnlyInTheEditorAndLeaveBeforeUnload) {
    for (bool editor : {true, false}) {
        vexlo_host::HostOptions o;
        o.echo = false;
        o.editor = editor;
        // Each round gets its own host, so the game round starts with nothing left from the editor
        // round.
        vexlo_host::Host host(o);
        ASSERT_TRUE(host.load_extension(VEXLO_PROBE_MANIFEST)) << host.last_load_error();
        Object *probe = host.singleton("Probe");
        std::vector<EditorPlugin *> plugins = host.editor_plugins();
        // Stops the test before plugins[0] is read when the count is wrong.
        ASSERT_EQ(plugins.size(), editor ? 1u : 0u);
        Node *node = Object::cast_to<Node>(host.instantiate("ProbeNode"));
        // No plug-in is passed here, so the editors can only come from those the extension
        // registered.
        std::vector<EditorInspectorPlugin::Added> added = host.inspect(node);
        if (editor) {
            EXPECT_TRUE(plugins[0]->is_inside_tree());
            EXPECT_EQ(plugins[0]->get_class(), String("ProbeEditorPlugin"));
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added[0].property, String("log_process"));
            EXPECT_EQ(Object::cast_to<EditorProperty>(added[0].editor)->get_edited_object(), node);
        } else {
            EXPECT_TRUE(added.empty());
        }
        // The editors and the node go while the extension is still loaded, since its code is
        // needed to destroy a ProbeNode. In the game round the list is empty and only the node is
        // freed.
        for (const auto &a : added) host.free_object(a.editor);
        host.free_object(node);
        host.call(probe, "clear_events");
        host.unload_extension();
        // The list is fetched again because plugins is a copy taken before the unload, and its
        // pointers are stale by now.
        EXPECT_TRUE(host.editor_plugins().empty());
        EXPECT_EQ(host.count_log(vexlo_host::LogEntry::ERROR, ""), 0u);
    }
}

} // namespace
} // namespace vxtest
