#include "vxbank/VxbDialogueWriter.h"

#include <algorithm>
#include <utility>

namespace vxbank {

TreeNodeRecipe TreeLeaf(std::uint32_t in_key, std::uint32_t in_node, std::uint16_t in_weight, std::uint16_t in_probability) {
  TreeNodeRecipe n;
  n.key = in_key;
  n.audioNode = in_node;
  n.weight = in_weight;
  n.probability = in_probability;
  return n;
}

TreeNodeRecipe TreeBranch(std::uint32_t in_key, std::vector<TreeNodeRecipe> in_children) {
  TreeNodeRecipe n;
  n.key = in_key;
  n.children = std::move(in_children);
  return n;
}

Bytes DecisionTreeBytes(const TreeNodeRecipe& in_root, std::uint32_t in_depth) {
  // Level-order layout: every node gets its index before its children are placed.
  struct Placed {
    const TreeNodeRecipe* node;
    std::uint32_t level;
    std::vector<const TreeNodeRecipe*> sorted;
    std::uint32_t firstChild = 0;
  };
  std::vector<Placed> order;
  order.push_back({&in_root, 0, {}});
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i].level >= in_depth) continue;
    std::vector<const TreeNodeRecipe*> kids;
    for (const TreeNodeRecipe& c : order[i].node->children) kids.push_back(&c);
    std::stable_sort(kids.begin(), kids.end(),
                     [](const TreeNodeRecipe* a, const TreeNodeRecipe* b) { return a->key < b->key; });
    order[i].firstChild = (std::uint32_t)order.size();
    order[i].sorted = kids;
    const std::uint32_t level = order[i].level + 1;
    for (const TreeNodeRecipe* k : kids) order.push_back({k, level, {}});
  }
  ByteWriter w;
  for (const Placed& p : order) {
    w.u32(p.node->key);
    if (p.level >= in_depth) {
      w.u32(p.node->audioNode);
    } else {
      w.u16((std::uint16_t)(p.sorted.empty() ? 0 : p.firstChild));
      w.u16((std::uint16_t)p.sorted.size());
    }
    w.u16(p.node->weight);
    w.u16(p.node->probability);
  }
  return w.bytes();
}

Bytes DialogueEventRecord(const DialogueEventRecipe& in_s) {
  const std::uint32_t depth = (std::uint32_t)in_s.argumentGroups.size();
  const Bytes tree = in_s.rawTree.empty() ? DecisionTreeBytes(in_s.tree, depth) : in_s.rawTree;
  ByteWriter w;
  w.u32(in_s.id);
  w.u8(in_s.probability);
  w.u32(in_s.claimedArguments >= 0 ? (std::uint32_t)in_s.claimedArguments : depth);
  for (std::uint32_t g : in_s.argumentGroups) w.u32(g);
  for (size_t i = 0; i < in_s.argumentGroups.size(); ++i)
    w.u8(i < in_s.argumentTypes.size() ? in_s.argumentTypes[i] : 0);
  w.u32(in_s.claimedTreeSize >= 0 ? (std::uint32_t)in_s.claimedTreeSize : (std::uint32_t)tree.size());
  w.u8(in_s.mode);
  w.raw(tree);
  w.u8((std::uint8_t)(in_s.claimedProps >= 0 ? in_s.claimedProps : (std::int32_t)in_s.props.size()));
  for (const DialoguePropRecipe& p : in_s.props) w.u8(p.id);
  for (const DialoguePropRecipe& p : in_s.props) w.u32(p.value);
  w.u8((std::uint8_t)(in_s.claimedRangedProps >= 0 ? in_s.claimedRangedProps : (std::int32_t)in_s.rangedProps.size()));
  for (const DialogueRangedPropRecipe& p : in_s.rangedProps) w.u8(p.id);
  for (const DialogueRangedPropRecipe& p : in_s.rangedProps) w.u32(p.min).u32(p.max);
  return w.bytes();
}

}  // namespace vxbank
