// The switch container record (hierarchy type 6): u32 ID, node base, group type (1 state group,
// 0 switch group), group ID, default switch, continuous validation, the children list, the
// switch packages and the children's switch parameters. Counts can lie for reader tests
// (claimed*: negative means the real count). Tool code: allocates freely, checks nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

enum : std::uint8_t { SwitchGroupType_Switch = 0, SwitchGroupType_State = 1 };
// A child's flag byte: bit 0 plays only the first time of its value in a row, bit 1 continues to
// play across a change to a value whose package also holds it.
enum : std::uint8_t { SwitchChildFlag_FirstOnly = 0x01, SwitchChildFlag_Continue = 0x02 };
// What a change does to a child of the old value: let it play to its end, or stop it.
enum : std::uint8_t { SwitchChildMode_PlayToEnd = 0, SwitchChildMode_Stop = 1 };

struct SwitchPackageRecipe {
  std::uint32_t switchID = 0;
  std::vector<std::uint32_t> nodes;
  std::int32_t claimedNodes = -1;
};

struct SwitchChildRecipe {
  std::uint32_t node = 0;
  std::uint8_t flags = 0;
  std::uint8_t mode = SwitchChildMode_PlayToEnd;
  std::int32_t fadeOutMs = 0;
  std::int32_t fadeInMs = 0;
};

struct SwitchCntrRecipe {
  std::uint32_t id = 0;
  NodeBaseRecipe node;
  std::uint8_t groupType = SwitchGroupType_Switch;
  std::uint32_t group = 0;
  std::uint32_t defaultSwitch = 0;
  bool continuous = false;
  std::vector<std::uint32_t> children;
  std::vector<SwitchPackageRecipe> packages;
  std::vector<SwitchChildRecipe> childParams;
  std::int32_t claimedChildren = -1;
  std::int32_t claimedPackages = -1;
  std::int32_t claimedChildParams = -1;
};

// The fields after the node base, as they follow it in the record.
Bytes SwitchCntrSettings(const SwitchCntrRecipe& in_s);
Bytes SwitchCntrRecordOf(const SwitchCntrRecipe& in_s);
// A switch container over a switch group with one package per (switch, child) pair, every child
// of a package its child, every other setting at its default.
SwitchCntrRecipe SwitchOf(std::uint32_t in_id, std::uint32_t in_group, std::uint32_t in_defaultSwitch,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& in_switchToChild);

}  // namespace vxbank
