#include "vxbank/VxbBlendWriter.h"

namespace vxbank {

void WriteBlendLayer(ByteWriter& io_w, const BlendLayerRecipe& in_s) {
  io_w.u32(in_s.id);
  WriteRtpcCurveList(io_w, in_s.curves);
  io_w.u32(in_s.syncID).u8(in_s.syncType);
  io_w.u32(Claimed(in_s.claimedAssocs, in_s.assocs.size()));
  for (const BlendAssocRecipe& a : in_s.assocs) {
    io_w.u32(a.child).u32(Claimed(a.claimedPoints, a.points.size()));
    for (const GraphPoint& p : a.points) io_w.f32(p.from).f32(p.to).i32(p.interp);
  }
}

Bytes BlendRecordOf(const BlendRecipe& in_s) {
  ByteWriter w;
  w.u32(in_s.id);
  WriteNodeBase(w, in_s.node);
  w.u32(Claimed(in_s.claimedChildren, in_s.children.size()));
  for (std::uint32_t c : in_s.children) w.u32(c);
  w.u32(Claimed(in_s.claimedLayers, in_s.layers.size()));
  for (const BlendLayerRecipe& l : in_s.layers) WriteBlendLayer(w, l);
  w.u8(in_s.continuous ? 1 : 0);
  return w.bytes();
}

std::vector<GraphPoint> LinearFade(float in_from, float in_to, bool in_rising) {
  return {{in_from, in_rising ? 0.0f : 1.0f, 4}, {in_to, in_rising ? 1.0f : 0.0f, 9}};
}

}  // namespace vxbank
