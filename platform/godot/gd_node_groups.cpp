// Node groups: names a node carries, kept on the node itself.
#include <algorithm>

#include "platform/godot/godot.h"

namespace godot {

void Node::add_to_group(const StringName &group, bool persistent) {
    (void)persistent; // only the editor's saving tells persistent groups apart
    if (group.is_empty() || is_in_group(group)) return;
    m_groups.push_back(group);
}
void Node::remove_from_group(const StringName &group) {
    auto it = std::find(m_groups.begin(), m_groups.end(), group);
    ERR_FAIL_COND_MSG(it == m_groups.end(), "Node is not in group '" + String(group) + "'.");
    m_groups.erase(it);
}
bool Node::is_in_group(const StringName &group) const {
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}
TypedArray<StringName> Node::get_groups() const {
    Array a;
    for (const StringName &g : m_groups) a.push_back(g);
    return a;
}

} // namespace godot
