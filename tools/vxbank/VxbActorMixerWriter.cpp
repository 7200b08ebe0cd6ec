#include "vxbank/VxbActorMixerWriter.h"

namespace vxbank {

Bytes ActorMixerRecord(const ActorMixerSpec& in_s) {
  ByteWriter w;
  w.u32(in_s.id);
  WriteNodeBase(w, in_s.node);
  w.u32(in_s.claimedChildren < 0 ? (std::uint32_t)in_s.children.size() : (std::uint32_t)in_s.claimedChildren);
  for (std::uint32_t c : in_s.children) w.u32(c);
  return w.bytes();
}

Bytes AdvSettings(const AdvSettingsSpec& in_s) {
  ByteWriter w;
  WriteAdvSettings(w, in_s);
  return w.bytes();
}

}  // namespace vxbank
