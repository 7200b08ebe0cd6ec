#include "vxbank/VxbAttenuationWriter.h"

namespace vxbank {

Bytes AttenuationRecord(const AttenuationRecipe& in_s) {
  ByteWriter w;
  w.u32(in_s.id).u8(in_s.heightSpread ? 1 : 0).u8(in_s.coneEnabled ? 1 : 0);
  if (in_s.coneEnabled) w.f32(in_s.insideAngle).f32(in_s.outsideAngle).f32(in_s.outsideVolume).f32(in_s.coneLPF).f32(in_s.coneHPF);
  for (std::uint8_t s : in_s.slots) w.u8(s);
  w.u8((std::uint8_t)(in_s.claimedCurves >= 0 ? in_s.claimedCurves : (std::int32_t)in_s.curves.size()));
  for (const AttenuationCurveRecipe& c : in_s.curves) {
    w.u8(c.scaling);
    WriteGraphPoints(w, c.points);
  }
  WriteRtpcCurveList(w, in_s.rtpcCurves);
  return w.bytes();
}

}  // namespace vxbank
