// The headless editor controls record their state and emit the signals the inspector tools use.
#include <gtest/gtest.h>

#include "tools/vexlo-host/Host.h"

using namespace godot;

namespace vxtest {
namespace {

class DictPlugin : public EditorInspectorPlugin {
public:
    bool _can_handle(Object *o) const override { return o && o->get_class() == "Node3D"; }
    bool _parse_property(Object *, Variant::Type type, const String &name, PropertyHint, const String &, uint32_t, bool) override {
        if (type != Variant::VECTOR3) return false;
        EditorProperty *p = memnew(EditorProperty);
        add_property_editor(name, p);
        return true;
    }
};

TEST(HeadlessEditor, TreeDialogAndInspector) {
    vexlo_host::HostOptions o;
    o.echo = false;
    o.editor = true;
    vexlo_host::Host host(o);

    Tree *tree = memnew(Tree);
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
    tree->clear();
    EXPECT_EQ(tree->get_root(), nullptr);

    AcceptDialog *dlg = memnew(AcceptDialog);
    auto confirmed = host.record_signal(dlg, "confirmed");
    dlg->set_ok_button_text("Close");
    dlg->set_min_size(Vector2(400, 600));
    dlg->popup(Rect2(10, 20, 1, 1));
    EXPECT_TRUE(dlg->is_visible());
    EXPECT_EQ(dlg->get_size(), Vector2(400, 600));
    dlg->confirm();
    EXPECT_EQ(confirmed->count(), 1u);
    EXPECT_FALSE(dlg->is_visible());
    EXPECT_EQ(dlg->get_ok_button_text(), String("Close"));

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

} // namespace
} // namespace vxtest
