#include "vxbank/VxbModulatorWriter.h"

namespace vxbank {

Bytes ModulatorRecord(const ModulatorRecipe& in_s) {
  ByteWriter w;
  w.u32(in_s.id);
  WritePropBundles(w, in_s.props, in_s.ranges, in_s.claimedProps, in_s.claimedRanges);
  if (in_s.claimedCurves >= 0)
    WriteRtpcCurveListClaiming(w, in_s.curves, (std::uint16_t)in_s.claimedCurves);
  else
    WriteRtpcCurveList(w, in_s.curves);
  return w.bytes();
}

}  // namespace vxbank
