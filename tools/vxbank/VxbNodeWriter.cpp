#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

void WriteFxChunk(ByteWriter& io_w, const FxChunkRecipe& in_s) {
  io_w.u8(in_s.overrideParent ? 1 : 0).u8((std::uint8_t)Claimed(in_s.claimedEntries, in_s.entries.size()));
  if (Claimed(in_s.claimedEntries, in_s.entries.size()) == 0) return;
  io_w.u8(in_s.bypassAll ? 1 : 0);
  for (const FxEntryRecipe& e : in_s.entries)
    io_w.u8(e.slot).u32(e.fxID).u8((std::uint8_t)((e.bypass ? 1 : 0) | (e.shareSet ? 2 : 0) | (e.rendered ? 4 : 0)));
}

void WriteMetadataChunk(ByteWriter& io_w, const MetadataChunkRecipe& in_s) {
  const std::uint32_t n = Claimed(in_s.claimedEntries, in_s.entries.size());
  io_w.u8(in_s.overrideParent ? 1 : 0).u8((std::uint8_t)n);
  if (n == 0) return;
  for (const MetadataEntryRecipe& e : in_s.entries) io_w.u8(e.slot).u32(e.id).u8(e.shareSet ? 1 : 0);
}

void WritePropBundles(ByteWriter& io_w, const std::vector<PropRecipe>& in_props, const std::vector<RangeRecipe>& in_ranges,
                      std::int32_t in_claimedProps, std::int32_t in_claimedRanges) {
  io_w.u8((std::uint8_t)Claimed(in_claimedProps, in_props.size()));
  for (const PropRecipe& p : in_props) io_w.u8(p.id);
  for (const PropRecipe& p : in_props) {
    if (p.isInt)
      io_w.i32(p.intValue);
    else
      io_w.f32(p.value);
  }
  io_w.u8((std::uint8_t)Claimed(in_claimedRanges, in_ranges.size()));
  for (const RangeRecipe& r : in_ranges) io_w.u8(r.id);
  for (const RangeRecipe& r : in_ranges) {
    if (r.isInt)
      io_w.i32(r.intMin).i32(r.intMax);
    else
      io_w.f32(r.min).f32(r.max);
  }
}

void WritePositioning(ByteWriter& io_w, const PositioningRecipe& in_s) {
  io_w.u8(in_s.flags);
  if (!(in_s.flags & 1) || !(in_s.flags & 2)) return;
  io_w.u8(in_s.flags2);
  const std::uint8_t type = (in_s.flags >> 5) & 3;
  if (type != 1 && type != 2) return;
  io_w.u8(in_s.pathMode).i32(in_s.transitionTime);
  io_w.u32(Claimed(in_s.claimedVertices, in_s.vertices.size()));
  for (const PathVertexRecipe& v : in_s.vertices) io_w.f32(v.x).f32(v.y).f32(v.z).i32(v.duration);
  io_w.u32(Claimed(in_s.claimedItems, in_s.items.size()));
  for (const PlayListItemRecipe& it : in_s.items) io_w.u32(it.offset).u32(it.count);
  for (const PlayListItemRecipe& it : in_s.items) io_w.f32(it.rangeX).f32(it.rangeY).f32(it.rangeZ);
}

void WriteAux(ByteWriter& io_w, const AuxRecipe& in_s) {
  io_w.u8(in_s.flags);
  if (in_s.flags & 8)
    for (std::uint32_t id : in_s.userAux) io_w.u32(id);
  io_w.u32(in_s.reflectionsBus);
}

void WriteAdvSettings(ByteWriter& io_w, const AdvSettingsRecipe& in_s) {
  io_w.u8(in_s.flags).u8(in_s.virtualQueue).u16(in_s.maxInstances).u8(in_s.belowThreshold).u8(in_s.flags2);
}

void WriteStateChunk(ByteWriter& io_w, const StateChunkRecipe& in_s) {
  io_w.varint(Claimed(in_s.claimedProps, in_s.props.size()));
  for (const StatePropRecipe& p : in_s.props) io_w.varint(p.key).u8(p.accum).u8(p.inDb ? 1 : 0);
  io_w.varint(Claimed(in_s.claimedGroups, in_s.groups.size()));
  for (const StateGroupRecipe& g : in_s.groups) {
    io_w.u32(g.groupID).u8(g.syncType).varint(Claimed(g.claimedStates, g.states.size()));
    for (const StateRecipe& s : g.states) {
      io_w.u32(s.stateID).u16((std::uint16_t)s.values.size());
      for (const StateValueRecipe& v : s.values) io_w.u16(v.key);
      for (const StateValueRecipe& v : s.values) io_w.f32(v.value);
    }
  }
}

void WriteNodeBase(ByteWriter& io_w, const NodeBaseRecipe& in_s) {
  WriteFxChunk(io_w, in_s.fx);
  WriteMetadataChunk(io_w, in_s.metadata);
  io_w.u32(in_s.outputBus).u32(in_s.parent).u8(in_s.flags);
  WritePropBundles(io_w, in_s.props, in_s.ranges);
  WritePositioning(io_w, in_s.positioning);
  WriteAux(io_w, in_s.aux);
  WriteAdvSettings(io_w, in_s.adv);
  WriteStateChunk(io_w, in_s.states);
  WriteRtpcCurveList(io_w, in_s.curves);
}

Bytes NodeBase(const NodeBaseRecipe& in_s) {
  ByteWriter w;
  WriteNodeBase(w, in_s);
  return w.bytes();
}

NodeBaseRecipe LoopingPositionedNode(std::uint32_t in_outputBus, std::uint32_t in_attenuationID) {
  NodeBaseRecipe node;
  node.outputBus = in_outputBus;
  PropRecipe loop;
  loop.id = 84;  // loop count: 0 for ever
  loop.isInt = true;
  loop.intValue = 0;
  node.props.push_back(loop);
  PropRecipe att;
  att.id = 85;  // attenuation share set
  att.isInt = true;
  att.intValue = (std::int32_t)in_attenuationID;
  node.props.push_back(att);
  node.positioning.flags = 1 | 2;     // overridden, relative to the listener
  node.positioning.flags2 = 1 | 0x08;  // 3D position, attenuation enabled
  return node;
}

}  // namespace vxbank
