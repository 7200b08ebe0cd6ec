// Writer of the attenuation share-set record (hierarchy type 14): height spread, cone, the 19
// curve slots, the curves and the RTPC curves. Broken forms for reader tests: a curve count that
// claims more or fewer curves than are written. Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbGameSyncWriter.h"

namespace vxbank {

constexpr std::uint8_t Hirc_Attenuation = 14;
constexpr unsigned kNumAttenuationSlots = 19;
constexpr std::uint8_t kAttenuationNoCurve = 255;
constexpr std::uint8_t kAttenuationProjectCurve = 254;

struct AttenuationCurveRecipe {
  std::uint8_t scaling = 0;  // 0 none, 2 dB, 3 log, 4 dB to linear
  std::vector<GraphPoint> points;
};

struct AttenuationRecipe {
  std::uint32_t id = 0;
  bool heightSpread = false;
  bool coneEnabled = false;
  float insideAngle = 0, outsideAngle = 0;  // degrees, full angles
  float outsideVolume = 0;                  // dB
  float coneLPF = 0, coneHPF = 0;
  // Slot 0 (dry volume) first; each a curve index, 254 (the project's) or 255 (none).
  std::uint8_t slots[kNumAttenuationSlots] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                              255, 255, 255, 255, 255, 255, 255, 255, 255};
  std::vector<AttenuationCurveRecipe> curves;
  std::vector<RtpcCurveRecipe> rtpcCurves;
  // Broken form: the curve count written instead of curves.size() (negative: the real count).
  std::int32_t claimedCurves = -1;
};

// u32 ID, u8 height spread, u8 cone enabled, [5 x f32 cone: inside, outside, volume, LPF, HPF],
// 19 x u8 slots, u8 curve count, per curve (u8 scaling, u16 point count, points), the RTPC list.
Bytes AttenuationRecord(const AttenuationRecipe& in_s);

}  // namespace vxbank
