#include "vxbank/VxbSwitchWriter.h"

#include <algorithm>

namespace vxbank {

namespace {
std::uint32_t CountOf(std::int32_t in_claimed, size_t in_real) {
  return in_claimed < 0 ? (std::uint32_t)in_real : (std::uint32_t)in_claimed;
}
}  // namespace

Bytes SwitchCntrSettings(const SwitchCntrRecipe& in_s) {
  ByteWriter w;
  w.u8(in_s.groupType).u32(in_s.group).u32(in_s.defaultSwitch).u8(in_s.continuous ? 1 : 0);
  w.u32(CountOf(in_s.claimedChildren, in_s.children.size()));
  for (std::uint32_t c : in_s.children) w.u32(c);
  w.u32(CountOf(in_s.claimedPackages, in_s.packages.size()));
  for (const SwitchPackageRecipe& p : in_s.packages) {
    w.u32(p.switchID).u32(CountOf(p.claimedNodes, p.nodes.size()));
    for (std::uint32_t n : p.nodes) w.u32(n);
  }
  w.u32(CountOf(in_s.claimedChildParams, in_s.childParams.size()));
  for (const SwitchChildRecipe& c : in_s.childParams) w.u32(c.node).u8(c.flags).u8(c.mode).i32(c.fadeOutMs).i32(c.fadeInMs);
  return w.bytes();
}

Bytes SwitchCntrRecordOf(const SwitchCntrRecipe& in_s) {
  ByteWriter w;
  w.u32(in_s.id);
  WriteNodeBase(w, in_s.node);
  w.raw(SwitchCntrSettings(in_s));
  return w.bytes();
}

SwitchCntrRecipe SwitchOf(std::uint32_t in_id, std::uint32_t in_group, std::uint32_t in_defaultSwitch,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& in_switchToChild) {
  SwitchCntrRecipe s;
  s.id = in_id;
  s.group = in_group;
  s.defaultSwitch = in_defaultSwitch;
  for (const auto& sc : in_switchToChild) {
    if (std::find(s.children.begin(), s.children.end(), sc.second) == s.children.end()) s.children.push_back(sc.second);
    auto it = std::find_if(s.packages.begin(), s.packages.end(),
                           [&](const SwitchPackageRecipe& p) { return p.switchID == sc.first; });
    if (it == s.packages.end()) {
      s.packages.push_back(SwitchPackageRecipe{sc.first, {}, -1});
      it = s.packages.end() - 1;
    }
    it->nodes.push_back(sc.second);
  }
  return s;
}

}  // namespace vxbank
