#include "vxbank/VxbBusWriter.h"

namespace vxbank {

void WriteBus(ByteWriter& io_w, const BusRecipe& in_s) {
  io_w.u32(in_s.id).u32(in_s.parent);
  if (in_s.parent == 0) io_w.u32(in_s.deviceShareSet);
  io_w.u8((std::uint8_t)Claimed(in_s.claimedProps, in_s.props.size()));
  for (const PropRecipe& p : in_s.props) io_w.u8(p.id);
  for (const PropRecipe& p : in_s.props) {
    if (p.isInt)
      io_w.i32(p.intValue);
    else
      io_w.f32(p.value);
  }
  WritePositioning(io_w, in_s.positioning);
  WriteAux(io_w, in_s.aux);
  io_w.u8(in_s.behaviour).u16(in_s.maxInstances).u32(in_s.channelConfig).u8(in_s.hdr);
  io_w.i32(in_s.recoveryMs).f32(in_s.maxDuckVolume);
  io_w.u32(Claimed(in_s.claimedDucks, in_s.ducks.size()));
  for (const DuckRecipe& d : in_s.ducks)
    io_w.u32(d.target).f32(d.volume).i32(d.fadeOutMs).i32(d.fadeInMs).u8(d.curve).u8(d.prop);
  WriteFxSlotList(io_w, in_s.fx);
  io_w.u8((std::uint8_t)Claimed(in_s.claimedMetadata, in_s.metadata.size()));
  for (const MetadataEntryRecipe& m : in_s.metadata) io_w.u8(m.slot).u32(m.id).u8(m.shareSet ? 1 : 0);
  if (in_s.claimedCurves < 0)
    WriteRtpcCurveList(io_w, in_s.curves);
  else
    WriteRtpcCurveListClaiming(io_w, in_s.curves, (std::uint16_t)in_s.claimedCurves);
  WriteStateChunk(io_w, in_s.states);
}

Bytes Bus(const BusRecipe& in_s) {
  ByteWriter w;
  WriteBus(w, in_s);
  return w.bytes();
}

}  // namespace vxbank
