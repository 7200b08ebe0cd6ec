#include "vxbank/VxbRanSeqWriter.h"

#include <algorithm>

namespace vxbank {

Bytes RanSeqSettings(const RanSeqRecipe& in_s) {
  ByteWriter w;
  w.u16(in_s.loopCount).i16(in_s.loopMin).i16(in_s.loopMax);
  w.f32(in_s.transitionMs).f32(in_s.transitionMin).f32(in_s.transitionMax);
  w.u16(in_s.avoidRepeat).u8(in_s.transitionMode).u8(in_s.randomMode).u8(in_s.mode).u8(in_s.flags);
  w.u32(in_s.claimedChildren < 0 ? (std::uint32_t)in_s.children.size() : (std::uint32_t)in_s.claimedChildren);
  for (std::uint32_t c : in_s.children) w.u32(c);
  w.u16(in_s.claimedItems < 0 ? (std::uint16_t)in_s.playlist.size() : (std::uint16_t)in_s.claimedItems);
  for (const PlaylistItemRecipe& i : in_s.playlist) w.u32(i.child).u32(i.weight);
  return w.bytes();
}

Bytes RanSeqRecordOf(const RanSeqRecipe& in_s) {
  ByteWriter w;
  w.u32(in_s.id);
  WriteNodeBase(w, in_s.node);
  w.raw(RanSeqSettings(in_s));
  return w.bytes();
}

RanSeqRecipe SequenceOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_playlist) {
  RanSeqRecipe s;
  s.id = in_id;
  for (std::uint32_t c : in_playlist) {
    if (std::find(s.children.begin(), s.children.end(), c) == s.children.end()) s.children.push_back(c);
    s.playlist.push_back({c, kDefaultPlaylistWeight});
  }
  return s;
}

RanSeqRecipe ContinuousSequenceOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_playlist,
                                std::uint8_t in_transitionMode, float in_ms) {
  RanSeqRecipe s = SequenceOf(in_id, in_playlist);
  s.flags |= RanSeqFlag_Continuous;
  s.transitionMode = in_transitionMode;
  s.transitionMs = in_ms;
  return s;
}

}  // namespace vxbank
