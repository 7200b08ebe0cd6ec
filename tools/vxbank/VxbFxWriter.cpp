#include "vxbank/VxbFxWriter.h"

namespace vxbank {

namespace {
std::uint32_t Claimed(std::int64_t in_claimed, size_t in_real) {
  return in_claimed < 0 ? (std::uint32_t)in_real : (std::uint32_t)in_claimed;
}
}  // namespace

void WriteFxStateChunk(ByteWriter& io_w, const FxRecordSpec& in_spec) {
  io_w.varint(Claimed(in_spec.claimedStateProps, in_spec.stateProps.size()));
  for (const FxStatePropertySpec& p : in_spec.stateProps) io_w.varint(p.propertyID).u8(p.accum).u8(p.inDb);
  io_w.varint(Claimed(in_spec.claimedStateGroups, in_spec.stateGroups.size()));
  for (const FxStateGroupSpec& g : in_spec.stateGroups) {
    io_w.u32(g.groupID).u8(g.syncType).varint(Claimed(g.claimedStates, g.states.size()));
    for (const FxStateSpec& s : g.states) {
      io_w.u32(s.stateID).u16((std::uint16_t)Claimed(s.claimedValues, s.values.size()));
      for (const auto& v : s.values) io_w.u16(v.first);
      for (const auto& v : s.values) io_w.f32(v.second);
    }
  }
}

void WriteFxRecord(ByteWriter& io_w, const FxRecordSpec& in_spec) {
  io_w.u32(in_spec.id).u32(in_spec.pluginID).u32(Claimed(in_spec.claimedBlockSize, in_spec.block.size()));
  io_w.raw(in_spec.block);
  io_w.u8((std::uint8_t)Claimed(in_spec.claimedMedia, in_spec.media.size()));
  for (size_t i = 0; i < in_spec.media.size(); ++i) io_w.u8((std::uint8_t)i).u32(in_spec.media[i]);
  if (in_spec.claimedCurves < 0)
    WriteRtpcCurveList(io_w, in_spec.curves);
  else
    WriteRtpcCurveListClaiming(io_w, in_spec.curves, (std::uint16_t)in_spec.claimedCurves);
  WriteFxStateChunk(io_w, in_spec);
  io_w.u16((std::uint16_t)Claimed(in_spec.claimedProps, in_spec.props.size()));
  for (const FxPropertySpec& p : in_spec.props) io_w.varint(p.propertyID).u8(p.accum).f32(p.value);
}

Bytes FxRecord(const FxRecordSpec& in_spec) {
  ByteWriter w;
  WriteFxRecord(w, in_spec);
  return w.bytes();
}

void WriteFxSlotList(ByteWriter& io_w, const FxSlotListSpec& in_spec) {
  const std::uint32_t uCount = Claimed(in_spec.claimedSlots, in_spec.slots.size());
  io_w.u8((std::uint8_t)uCount);
  if (uCount == 0) return;
  io_w.u8(in_spec.bypassBits);
  for (const FxSlotSpec& s : in_spec.slots) io_w.u8(s.slot).u32(s.effectID).u8(s.flags);
}

Bytes FxSlotList(const FxSlotListSpec& in_spec) {
  ByteWriter w;
  WriteFxSlotList(w, in_spec);
  return w.bytes();
}

Bytes AudioDeviceRecord(const FxRecordSpec& in_spec, const FxSlotListSpec& in_slots) {
  ByteWriter w;
  WriteFxRecord(w, in_spec);
  WriteFxSlotList(w, in_slots);
  return w.bytes();
}

}  // namespace vxbank
