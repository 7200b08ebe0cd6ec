#include "platform/godot/gd_packed_scene.h"

#include <algorithm>

#include "platform/godot/godot.h"

namespace godot {

namespace {

// A connection's target: a method of an object, with the scene's bound arguments appended to
// the signal's own (after dropping `unbinds` of its last ones). Goes with its object: a call
// after the object is freed does nothing.
class SceneBoundMethod : public CallableCustom {
public:
    SceneBoundMethod(ObjectID object, const StringName &method, const Array &binds, int64_t unbinds)
        : m_object(object), m_method(method), m_binds(binds.duplicate()), m_unbinds(unbinds) {}
    void call(const Variant **args, int argc, Variant &r_return, GDExtensionCallError &r_call_error) const override {
        Object *o = internal::interface_ready() ? (Object *)internal::gdx.object_get_instance_from_id(m_object.get_id()) : nullptr;
        if (!o) {
            r_call_error.error = GDX_CALL_ERROR_INSTANCE_IS_NULL;
            return;
        }
        std::vector<const Variant *> all;
        const int kept = argc - (int)std::min<int64_t>(m_unbinds, argc);
        for (int i = 0; i < kept; ++i) all.push_back(args[i]);
        for (int64_t i = 0; i < m_binds.size(); ++i) all.push_back(&m_binds[i]);
        GDXCallError err{GDX_CALL_OK, 0, 0};
        internal::gdx.object_call(o, m_method.utf8().get_data(), (const GDXConstVariantPtr *)all.data(), (int32_t)all.size(),
                                  &r_return, &err);
        r_call_error.error = err.error;
    }
    String get_as_text() const override { return String(m_method) + " (bound)"; }
    bool is_valid() const override {
        return internal::interface_ready() && internal::gdx.object_get_instance_from_id(m_object.get_id()) != nullptr;
    }
    ObjectID get_object() const override { return m_object; }

private:
    ObjectID m_object;
    StringName m_method;
    Array m_binds;
    int64_t m_unbinds;
};

void report(const String &text) { _err_print_error("instantiate", __FILE__, __LINE__, text); }

} // namespace

Node *PackedScene::instantiate(GenEditState edit_state) const {
    (void)edit_state; // no editor state is kept: every instance is a game's
    if (m_records.nodes.empty()) {
        report("Can't instantiate an empty scene: " + get_path() + ".");
        return nullptr;
    }
    Node *root = nullptr;
    for (const internal::SceneNodeRecord &rec : m_records.nodes) {
        Node *node = nullptr;
        if (rec.instance.is_valid()) {
            node = rec.instance->instantiate(edit_state);
        } else {
            node = Object::cast_to<Node>(ClassDB::instantiate(rec.type));
            if (!node) report("Node '" + String(rec.name) + "' of type '" + String(rec.type) + "' cannot be created (" + get_path() + ").");
        }
        if (!node) {
            if (root) memdelete(root);
            return nullptr;
        }
        node->set_name(rec.name);
        for (const auto &p : rec.properties) node->set(p.first, p.second);
        for (const StringName &g : rec.groups) node->add_to_group(g, true);
        if (!root) {
            root = node;
            continue;
        }
        Node *parent = rec.parent == "." ? root : root->get_node_or_null(NodePath(rec.parent));
        if (!parent) {
            report("Parent node '" + rec.parent + "' of '" + String(rec.name) + "' not found in " + get_path() + "; the node is left out.");
            memdelete(node);
            continue;
        }
        parent->add_child(node);
        node->set_owner(root);
    }
    for (const internal::SceneConnectionRecord &c : m_records.connections) {
        Node *from = root->get_node_or_null(c.from);
        Node *to = root->get_node_or_null(c.to);
        if (!from || !to) {
            report("Connection of signal '" + String(c.signal) + "' from '" + String(c.from) + "' to '" + String(c.to) +
                   "' names a node that is not in " + get_path() + ".");
            continue;
        }
        Callable target = (c.binds.is_empty() && c.unbinds == 0)
                              ? Callable(to, c.method)
                              : Callable(new SceneBoundMethod(to->get_instance_id(), c.method, c.binds, c.unbinds));
        from->connect(c.signal, target, c.flags);
    }
    return root;
}

void PackedScene::_bind_methods() {
    ClassDB::bind_method(D_METHOD("instantiate", "edit_state"), &PackedScene::instantiate, DEFVAL(0));
    ClassDB::bind_method(D_METHOD("can_instantiate"), &PackedScene::can_instantiate);
    BIND_ENUM_CONSTANT(GEN_EDIT_STATE_DISABLED);
    BIND_ENUM_CONSTANT(GEN_EDIT_STATE_INSTANCE);
    BIND_ENUM_CONSTANT(GEN_EDIT_STATE_MAIN);
    BIND_ENUM_CONSTANT(GEN_EDIT_STATE_MAIN_INHERITED);
}

} // namespace godot
