#include "vxbank/VxbMusicWriter.h"

namespace vxbank {

void WriteMusicNode(ByteWriter& io_w, const MusicNodeSpec& in_s) {
  io_w.u32(in_s.id);
  io_w.u8(in_s.musicFlags);
  WriteNodeBase(io_w, in_s.node);
  io_w.u32(Claimed(in_s.claimedChildren, in_s.children.size()));
  for (std::uint32_t c : in_s.children) io_w.u32(c);
  io_w.f64(in_s.meter.gridPeriodMs);
  io_w.f64(in_s.meter.gridOffsetMs);
  io_w.f32(in_s.meter.tempo);
  io_w.u8(in_s.meter.beatsPerBar);
  io_w.u8(in_s.meter.beatValue);
  io_w.u8(in_s.meterFlag);
  io_w.u32(Claimed(in_s.claimedStingers, in_s.stingers.size()));
  for (const StingerSpec& st : in_s.stingers) {
    io_w.u32(st.trigger);
    io_w.u32(st.segment);
    io_w.u32(st.syncPlayAt);
    io_w.u32(st.cueFilter);
    io_w.i32(st.dontRepeatMs);
    io_w.u32(st.segmentLookAhead);
  }
}

Bytes MusicNodeBlock(const MusicNodeSpec& in_s) {
  ByteWriter w;
  WriteMusicNode(w, in_s);
  return w.bytes();
}

}  // namespace vxbank
