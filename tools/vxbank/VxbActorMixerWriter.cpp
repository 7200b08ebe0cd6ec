#include "vxbank/VxbActorMixerWriter.h"

namespace vxbank {

Bytes ActorMixerRecord(const ActorMixerRecipe& in_s) {
  ByteWriter w;
  w.u32(in_s.id);
  WriteNodeBase(w, in_s.node);
  w.u32(in_s.claimedChildren < 0 ? (std::uint32_t)in_s.children.size() : (std::uint32_t)in_s.claimedChildren);
  for (std::uint32_t c : in_s.children) w.u32(c);
  return w.bytes();
}

std::vector<Bytes> NestedActorMixers(std::uint32_t in_firstID, std::uint32_t in_count, bool in_bBottomFirst,
                                     std::uint32_t in_topParent) {
  std::vector<Bytes> out;
  out.reserve(in_count);
  for (std::uint32_t k = 0; k < in_count; ++k) {
    const std::uint32_t i = in_bBottomFirst ? in_count - 1 - k : k;
    ActorMixerRecipe m;
    m.id = in_firstID + i;
    if (in_bBottomFirst) {
      if (i + 1 < in_count) m.children.push_back(m.id + 1);
      if (i == 0) m.node.parent = in_topParent;
    } else {
      m.node.parent = i == 0 ? in_topParent : m.id - 1;
    }
    out.push_back(ActorMixerRecord(m));
  }
  return out;
}

Bytes AdvSettings(const AdvSettingsRecipe& in_s) {
  ByteWriter w;
  WriteAdvSettings(w, in_s);
  return w.bytes();
}

}  // namespace vxbank
