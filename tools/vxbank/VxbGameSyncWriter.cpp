#include "vxbank/VxbGameSyncWriter.h"

namespace vxbank {

void WriteGraphPoints(ByteWriter& io_w, const std::vector<GraphPoint>& in_points, std::int32_t in_claimed) {
  io_w.u16((std::uint16_t)(in_claimed >= 0 ? in_claimed : (std::int32_t)in_points.size()));
  for (const GraphPoint& p : in_points) io_w.f32(p.from).f32(p.to).i32(p.interp);
}

void WriteRtpcCurveListClaiming(ByteWriter& io_w, const std::vector<RtpcCurveRecipe>& in_curves,
                                std::uint16_t in_claimedCount) {
  io_w.u16(in_claimedCount);
  for (const RtpcCurveRecipe& c : in_curves) {
    io_w.u32(c.syncID).u8(c.syncType).u8(c.accum).varint(c.paramID).u32(c.curveID).u8(c.scaling);
    WriteGraphPoints(io_w, c.points, c.claimedPoints);
  }
}

void WriteRtpcCurveList(ByteWriter& io_w, const std::vector<RtpcCurveRecipe>& in_curves) {
  WriteRtpcCurveListClaiming(io_w, in_curves, (std::uint16_t)in_curves.size());
}

Bytes RtpcCurveList(const std::vector<RtpcCurveRecipe>& in_curves) {
  ByteWriter w;
  WriteRtpcCurveList(w, in_curves);
  return w.bytes();
}

void WriteEnvSettings(ByteWriter& io_w, const EnvCurveRecipe (&in_curves)[6]) {
  for (const EnvCurveRecipe& c : in_curves) {
    io_w.u8(c.enabled ? 1 : 0).u8(c.scaling);
    WriteGraphPoints(io_w, c.points, c.claimedPoints);
  }
}

Bytes EnvSettings(const EnvCurveRecipe (&in_curves)[6]) {
  ByteWriter w;
  WriteEnvSettings(w, in_curves);
  return w.bytes();
}

}  // namespace vxbank
