#include "hierarchy/VxPropBundle.h"

#include "base/VxRandom.h"

VxPropValue g_VxPropDefault[VxPropID_NUM];

namespace {
// Fills the defaults once when the library is loaded.
struct PropDefaults {
  PropDefaults() {
    for (VxPropValue& v : g_VxPropDefault) v.iValue = 0;
    auto f = [](VxUInt32 id, VxReal32 v) { g_VxPropDefault[id].fValue = v; };
    auto i = [](VxUInt32 id, VxInt32 v) { g_VxPropDefault[id].iValue = v; };
    f(VxPropID_Priority, 50.0f);
    f(VxPropID_MuteRatio, 1.0f);
    f(VxPropID_HdrThreshold, 96.0f);
    f(VxPropID_HdrRatio, 16.0f);
    f(VxPropID_HdrReleaseTime, 1.0f);
    f(VxPropID_HDRActiveRange, 12.0f);
    f(VxPropID_PlaybackSpeed, 1.0f);
    f(VxPropID_PositioningTypeBlend, 100.0f);
    f(VxPropID_PriorityDistanceOffset, -10.0f);
    f(VxPropID_Probability, 100.0f);
    f(VxPropID_HdrWindowTopMax, 200.0f);
    i(VxPropID_FadeInCurve, 1);
    i(VxPropID_FadeOutCurve, 1);
    i(VxPropID_LoopCrossfadeInCurve, 1);
    i(VxPropID_LoopCrossfadeOutCurve, 7);
    i(VxPropID_MidiTrackingRootNote, 60);
    i(VxPropID_MidiPlayOnNoteType, 1);
    i(VxPropID_MidiKeyRangeMax, 127);
    i(VxPropID_MidiVelocityRangeMax, 127);
    i(VxPropID_MidiChannelMask, 65535);
    i(VxPropID_Loop, 1);
  }
} s_propDefaults;
}  // namespace

// Fades of these run in decibels.
const VxUInt8 g_VxPropDecibel[VxPropID_NUM] = {
    1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Live updates of these reach a voice's accumulated parameters: 0-37, 41 and 42.
const VxUInt8 g_VxPropToVexlo[VxPropID_NUM] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace RandomizerModifier {
namespace {
double Draw() { return (double)VXRANDOM::VxRandom() / 2147483647.0; }
}  // namespace

VxReal32 GetModWith(const RANGED_MODIFIERS<VxReal32>& in_r, double in_r01) {
  const VxReal32 fRange = in_r.m_max - in_r.m_min;
  if (fRange == 0.0f) return in_r.m_min;
  return (VxReal32)(in_r.m_min + in_r01 * fRange);
}
VxInt32 GetModWith(const RANGED_MODIFIERS<VxInt32>& in_r, double in_r01) {
  return in_r.m_min + (VxInt32)(in_r01 * (double)(in_r.m_max - in_r.m_min) + 0.5);
}
VxReal32 GetMod(const RANGED_MODIFIERS<VxReal32>& in_r) {
  if (in_r.m_max - in_r.m_min == 0.0f) return in_r.m_min;
  return GetModWith(in_r, Draw());
}
VxInt32 GetMod(const RANGED_MODIFIERS<VxInt32>& in_r) { return GetModWith(in_r, Draw()); }
VxInt16 GetMod(const RANGED_MODIFIERS<VxInt16>& in_r) {
  return (VxInt16)(in_r.m_min + (VxInt16)(Draw() * (double)(VxInt16)(in_r.m_max - in_r.m_min) + 0.5));
}
}  // namespace RandomizerModifier
