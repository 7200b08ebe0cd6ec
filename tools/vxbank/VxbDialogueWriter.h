// Writer of the dialogue-event record (hierarchy type 15) and of the decision-tree bytes it
// carries: the tree given as nested nodes is laid out root first, then level by level, each
// node's children consecutive and sorted by key. Broken forms for reader tests: argument, tree
// and bundle counts that claim more than is written, and raw tree bytes. Tool code: allocates
// freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

constexpr std::uint8_t Hirc_DialogueEvent = 15;

// One node of a decision tree. At the tree's last level (a leaf) audioNode is written; above it
// the children. Key 0 is the wildcard.
struct TreeNodeRecipe {
  std::uint32_t key = 0;
  std::uint32_t audioNode = 0;
  std::uint16_t weight = 50;
  std::uint16_t probability = 100;
  std::vector<TreeNodeRecipe> children;
};

// A leaf of key in_key (0: wildcard) naming in_node; a branch over its children.
TreeNodeRecipe TreeLeaf(std::uint32_t in_key, std::uint32_t in_node, std::uint16_t in_weight = 50,
                      std::uint16_t in_probability = 100);
TreeNodeRecipe TreeBranch(std::uint32_t in_key, std::vector<TreeNodeRecipe> in_children);

// 12 bytes a node: u32 key, (u16 first child, u16 count) or u32 audio node, u16 weight,
// u16 probability. The root's own key is written as given. A node at level in_depth is a leaf;
// a depth-0 tree is its root alone.
Bytes DecisionTreeBytes(const TreeNodeRecipe& in_root, std::uint32_t in_depth);

struct DialoguePropRecipe {
  std::uint8_t id = 0;
  std::uint32_t value = 0;  // the 4-byte value as stored (an int, or a float's bits)
};
struct DialogueRangedPropRecipe {
  std::uint8_t id = 0;
  std::uint32_t min = 0, max = 0;
};

struct DialogueEventRecipe {
  std::uint32_t id = 0;
  std::uint8_t probability = 100;
  std::uint8_t mode = 0;  // 0 best match, 1 weighted
  std::vector<std::uint32_t> argumentGroups;
  std::vector<std::uint8_t> argumentTypes;  // 0 switch, 1 state; padded with 0 to the group count
  TreeNodeRecipe tree;
  // Written instead of the tree when not empty (hand-made and broken trees).
  Bytes rawTree;
  std::vector<DialoguePropRecipe> props;
  std::vector<DialogueRangedPropRecipe> rangedProps;
  // Broken forms: the count written instead of the real one (negative: the real count).
  std::int64_t claimedArguments = -1;
  std::int64_t claimedTreeSize = -1;
  std::int32_t claimedProps = -1;
  std::int32_t claimedRangedProps = -1;
};

// u32 ID, u8 probability, u32 argument count, the group IDs (u32 each), their types (u8 each),
// u32 tree size, u8 mode, the tree, u8 n + n IDs + n u32 values, u8 m + m IDs + m (min, max).
Bytes DialogueEventRecord(const DialogueEventRecipe& in_s);

}  // namespace vxbank
