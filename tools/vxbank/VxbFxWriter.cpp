#include "vxbank/VxbFxWriter.h"

namespace vxbank {

namespace {
std::uint32_t Claimed(std::int64_t in_claimed, size_t in_real) {
  return in_claimed < 0 ? (std::uint32_t)in_real : (std::uint32_t)in_claimed;
}
}  // namespace

void WriteFxStateChunk(ByteWriter& io_w, const FxRecordRecipe& in_recipe) {
  io_w.varint(Claimed(in_recipe.claimedStateProps, in_recipe.stateProps.size()));
  for (const FxStatePropertyRecipe& p : in_recipe.stateProps) io_w.varint(p.propertyID).u8(p.accum).u8(p.inDb);
  io_w.varint(Claimed(in_recipe.claimedStateGroups, in_recipe.stateGroups.size()));
  for (const FxStateGroupRecipe& g : in_recipe.stateGroups) {
    io_w.u32(g.groupID).u8(g.syncType).varint(Claimed(g.claimedStates, g.states.size()));
    for (const FxStateRecipe& s : g.states) {
      io_w.u32(s.stateID).u16((std::uint16_t)Claimed(s.claimedValues, s.values.size()));
      for (const auto& v : s.values) io_w.u16(v.first);
      for (const auto& v : s.values) io_w.f32(v.second);
    }
  }
}

void WriteFxRecord(ByteWriter& io_w, const FxRecordRecipe& in_recipe) {
  io_w.u32(in_recipe.id).u32(in_recipe.pluginID).u32(Claimed(in_recipe.claimedBlockSize, in_recipe.block.size()));
  io_w.raw(in_recipe.block);
  io_w.u8((std::uint8_t)Claimed(in_recipe.claimedMedia, in_recipe.media.size()));
  for (size_t i = 0; i < in_recipe.media.size(); ++i) io_w.u8((std::uint8_t)i).u32(in_recipe.media[i]);
  if (in_recipe.claimedCurves < 0)
    WriteRtpcCurveList(io_w, in_recipe.curves);
  else
    WriteRtpcCurveListClaiming(io_w, in_recipe.curves, (std::uint16_t)in_recipe.claimedCurves);
  WriteFxStateChunk(io_w, in_recipe);
  io_w.u16((std::uint16_t)Claimed(in_recipe.claimedProps, in_recipe.props.size()));
  for (const FxPropertyRecipe& p : in_recipe.props) io_w.varint(p.propertyID).u8(p.accum).f32(p.value);
}

Bytes FxRecord(const FxRecordRecipe& in_recipe) {
  ByteWriter w;
  WriteFxRecord(w, in_recipe);
  return w.bytes();
}

void WriteFxSlotList(ByteWriter& io_w, const FxSlotListRecipe& in_recipe) {
  const std::uint32_t uCount = Claimed(in_recipe.claimedSlots, in_recipe.slots.size());
  io_w.u8((std::uint8_t)uCount);
  if (uCount == 0) return;
  io_w.u8(in_recipe.bypassBits);
  for (const FxSlotRecipe& s : in_recipe.slots) io_w.u8(s.slot).u32(s.effectID).u8(s.flags);
}

Bytes FxSlotList(const FxSlotListRecipe& in_recipe) {
  ByteWriter w;
  WriteFxSlotList(w, in_recipe);
  return w.bytes();
}

Bytes AudioDeviceRecord(const FxRecordRecipe& in_recipe, const FxSlotListRecipe& in_slots) {
  ByteWriter w;
  WriteFxRecord(w, in_recipe);
  WriteFxSlotList(w, in_slots);
  return w.bytes();
}

}  // namespace vxbank
