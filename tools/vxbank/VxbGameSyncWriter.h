// Writers of the game-sync records of banks: the RTPC curve list that closes hierarchy, effect,
// attenuation, layer and modulator records, and the payload of the environment-settings chunk
// (six obstruction and occlusion curves). Each writer has a broken form for reader tests: a count
// that claims more (or fewer) items than are written. Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

struct GraphPoint {
  float from;
  float to;
  std::int32_t interp;  // fade-curve shape of the segment starting here (9 constant, 4 linear)
};

// u16 point count (in_claimed when not negative, else the real count), then the points
// (f32 from, f32 to, u32 shape).
void WriteGraphPoints(ByteWriter& io_w, const std::vector<GraphPoint>& in_points, std::int32_t in_claimed = -1);

struct RtpcCurveRecipe {
  std::uint32_t syncID = 0;
  std::uint8_t syncType = 0;  // 0 game parameter, 1 MIDI, 2 switch, 3 state, 4 modulator
  std::uint8_t accum = 0;
  std::uint32_t paramID = 0;  // written as a variable-size integer
  std::uint32_t curveID = 0;
  std::uint8_t scaling = 0;
  std::vector<GraphPoint> points;
  // Broken form: the point count written instead of points.size() (negative: the real count).
  std::int32_t claimedPoints = -1;
};

// u16 count, then per curve: sync ID u32, sync type u8, accumulation u8, parameter ID varint,
// curve ID u32, scaling u8, point count u16, points (f32 from, f32 to, u32 shape).
void WriteRtpcCurveList(ByteWriter& io_w, const std::vector<RtpcCurveRecipe>& in_curves);
// The same with a curve count that claims in_claimedCount curves.
void WriteRtpcCurveListClaiming(ByteWriter& io_w, const std::vector<RtpcCurveRecipe>& in_curves,
                                std::uint16_t in_claimedCount);
Bytes RtpcCurveList(const std::vector<RtpcCurveRecipe>& in_curves);

struct EnvCurveRecipe {
  bool enabled = false;
  std::uint8_t scaling = 0;
  std::vector<GraphPoint> points;
  std::int32_t claimedPoints = -1;  // broken form, as above
};

// Six records (obstruction volume, low-pass, high-pass, occlusion volume, low-pass, high-pass):
// enabled u8, scaling u8, point count u16, points.
void WriteEnvSettings(ByteWriter& io_w, const EnvCurveRecipe (&in_curves)[6]);
Bytes EnvSettings(const EnvCurveRecipe (&in_curves)[6]);

}  // namespace vxbank
