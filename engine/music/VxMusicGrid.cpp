#include "music/VxMusicGrid.h"

#include <cmath>

#include "base/VxAssert.h"

namespace {

// ceil(in_value) as 32 bits; false when it is NaN, negative or does not fit.
bool CeilToU32(VxReal64 in_value, VxUInt32& out_value) {
  if (!(in_value >= 0.0)) return false;
  const VxReal64 fCeil = std::ceil(in_value);
  if (fCeil > 4294967295.0) return false;
  out_value = static_cast<VxUInt32>(fCeil);
  return true;
}

}  // namespace

bool VxMusicGridFromMeter(const VxMeterInfo& in_meter, VxUInt32 in_uSampleRate, VxMusicGrid& out_grid) {
  // "!(x > 0)" also refuses NaN.
  const bool bValid = in_uSampleRate > 0 && in_meter.fTempo > 0.0f && in_meter.uTimeSigBeatValue > 0 &&
                      in_meter.uTimeSigNumBeatsBar > 0 && in_meter.fGridPeriod > 0.0 && in_meter.fGridOffset >= 0.0;
  VxMusicGrid grid;
  bool bFits = bValid;
  if (bFits) {
    const VxReal64 fRate = static_cast<VxReal64>(in_uSampleRate);
    const VxReal64 fBeat = 60.0 / static_cast<VxReal64>(in_meter.fTempo) * (4.0 / in_meter.uTimeSigBeatValue) * fRate;
    bFits = CeilToU32(fBeat, grid.uBeatDuration) &&
            CeilToU32(static_cast<VxReal64>(grid.uBeatDuration) * in_meter.uTimeSigNumBeatsBar, grid.uBarDuration) &&
            CeilToU32(in_meter.fGridPeriod * fRate / 1000.0, grid.uGridDuration) &&
            CeilToU32(in_meter.fGridOffset * fRate / 1000.0, grid.uGridOffset);
  }
  if (!bFits) {
    VX_ASSERT_MSG("Music meter refused: it gives no grid");
    return false;
  }
  grid.fTempo = in_meter.fTempo;
  out_grid = grid;
  return true;
}
