// A scene as the resource loader hands it out: the records of a text scene (its nodes in file
// order, their properties, groups and sub-scene instances, and its signal connections), which
// instantiate() turns into a new node tree owned by its root. The host's loader fills the
// records; extension code only instantiates. Main thread only, like the scene tree.
#pragma once

#include <vector>

#include "platform/godot/gd_scene.h"

namespace godot {

class PackedScene;

namespace internal {

// One [node] section: its class (empty for an instance of another scene), the path of its parent
// from the scene's root ("." for the root's children; empty for the root), and its properties in
// the order the file gives them.
struct SceneNodeRecord {
    StringName name;
    StringName type;
    String parent;
    Ref<PackedScene> instance;
    std::vector<StringName> groups;
    std::vector<std::pair<StringName, Variant>> properties;
};

// One [connection] section. Paths are from the scene's root; binds go after the signal's own
// arguments, and unbinds drops that many of the signal's last arguments first.
struct SceneConnectionRecord {
    StringName signal;
    NodePath from, to;
    StringName method;
    uint32_t flags = 0;
    Array binds;
    int64_t unbinds = 0;
};

struct SceneRecords {
    std::vector<SceneNodeRecord> nodes;
    std::vector<SceneConnectionRecord> connections;
};

} // namespace internal

class PackedScene : public Resource {
    GDCLASS(PackedScene, Resource)
public:
    enum GenEditState {
        GEN_EDIT_STATE_DISABLED = 0,
        GEN_EDIT_STATE_INSTANCE = 1,
        GEN_EDIT_STATE_MAIN = 2,
        GEN_EDIT_STATE_MAIN_INHERITED = 3
    };
    bool can_instantiate() const { return !m_records.nodes.empty(); }
    // Builds the tree outside the scene tree: each node made, named, given its properties in file
    // order, added under its parent and owned by the root (an instanced sub-scene's root is owned
    // by this root, its own nodes by it); then the connections. Null, with an error, when a class
    // cannot be made; a node whose parent is missing is reported and left out.
    Node *instantiate(GenEditState edit_state = GEN_EDIT_STATE_DISABLED) const;

protected:
    static void _bind_methods();

private:
    friend struct host::Access;
    internal::SceneRecords m_records;
};

} // namespace godot

VARIANT_ENUM_CAST(PackedScene::GenEditState);
