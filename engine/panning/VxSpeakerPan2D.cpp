// 2D panning: dispatch by configuration types and panning type, the constant-power pan-law
// family, balance-fade panning, direct speaker assignment with the downmix tables, the LFE rule.
#include <cmath>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "panning/VxSpeakerPan.h"

using VX::SpeakerVolumes::Matrix::GetChannel;

namespace {
constexpr VxReal32 g2 = 0.70710677f;
constexpr VxReal32 kThird = 0.33333334f;

VxReal32 Sq(VxReal32 in_f) { return in_f > 0.0f ? std::sqrt(in_f) : 0.0f; }
VxReal32 Clamp01(VxReal32 in_f) { return in_f < 0.0f ? 0.0f : (in_f > 1.0f ? 1.0f : in_f); }
void AssertSum(VxReal32 in_fSum) {
  VX_ASSERT(in_fSum > 1.0f - 0.00001f && in_fSum < 1.0f + 0.00001f);
  (void)in_fSum;
}
// Front split of the route-to-centre members: left, right and centre shares.
void FrontSplit(VxReal32 x, VxReal32 c, VxReal32& l, VxReal32& r, VxReal32& m) {
  if (x > 0.5f) {
    r = x + c * (x - 1.0f);
    m = 2.0f * c * (1.0f - x);
  } else {
    r = x * (1.0f - c);
    m = 2.0f * c * x;
  }
  l = 1.0f - r - m;
}
// Position after the front pair: 3 with a centre channel in the mask, else 2.
VxUInt32 AfterFront(VxUInt32 in_uMask) { return (in_uMask & VX_SPEAKER_FRONT_CENTER) ? 3u : 2u; }

// Downmix tables: one row per source speaker bit 0 to 17, columns of the target layout.
struct DownmixTable {
  VxUInt32 mask;
  VxUInt32 cols;
  VxReal32 rows[18][7];
};
// Top speaker spread evenly over the target: 1 / sqrt(n).
const DownmixTable kTables[] = {
    {0x4, 1, {{g2}, {g2}, {1}, {0}, {0.5f}, {0.5f}, {0}, {0}, {0.5f}, {0.5f}, {0.5f}, {1}, {0.5f}, {g2}, {0.5f}, {0.35355338f}, {0}, {0.35355338f}}},
    {0x3, 2, {{1, 0}, {0, 1}, {g2, g2}, {0}, {g2, 0}, {0, g2}, {0}, {0}, {g2, g2}, {g2, 0}, {0, g2}, {g2, g2}, {g2, 0}, {0.5f, 0.5f}, {0, g2}, {0.5f, 0}, {0}, {0, 0.5f}}},
    {0x7, 3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0}, {g2, 0, 0}, {0, g2, 0}, {0}, {0}, {0, 0, g2}, {g2, 0, 0}, {0, g2, 0},
              {0.57735026f, 0.57735026f, 0.57735026f}, {g2, 0, 0}, {0, 0, g2}, {0, g2, 0}, {0.5f, 0, 0}, {0}, {0, 0.5f, 0}}},
    {0x603, 4, {{1, 0, 0, 0}, {0, 1, 0, 0}, {g2, g2, 0, 0}, {0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0}, {0}, {g2, g2, 0, 0}, {0, 0, 1, 0},
                {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {g2, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0, g2, 0, 0}, {0, 0, g2, 0}, {0}, {0, 0, 0, g2}}},
    // The back centre of 5.0 goes to the surround pair at 0.5 each (power preserved, from behind).
    {0x607, 5, {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}, {0}, {0}, {0, 0, 0, g2, g2},
                {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}, {0.44721359f, 0.44721359f, 0.44721359f, 0.44721359f, 0.44721359f},
                {g2, 0, 0, 0, 0}, {0, 0, g2, 0, 0}, {0, g2, 0, 0, 0}, {0, 0, 0, g2, 0}, {0}, {0, 0, 0, 0, g2}}},
    {0x633, 6, {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {g2, g2, 0, 0, 0, 0}, {0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0}, {0},
                {g2, g2, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1},
                {0.4082483f, 0.4082483f, 0.4082483f, 0.4082483f, 0.4082483f, 0.4082483f}, {g2, 0, 0, 0, 0, 0},
                {0.5f, 0.5f, 0, 0, 0, 0}, {0, g2, 0, 0, 0, 0}, {0, 0, g2, 0, 0, 0}, {0}, {0, 0, 0, g2, 0, 0}}},
    {0x637, 7, {{1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0}, {0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0},
                {0}, {0}, {0, 0, g2, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 1},
                {0.37796447f, 0.37796447f, 0.37796447f, 0.37796447f, 0.37796447f, 0.37796447f, 0.37796447f},
                {g2, 0, 0, 0, 0, 0, 0}, {0, 0, g2, 0, 0, 0, 0}, {0, g2, 0, 0, 0, 0, 0}, {0, 0, 0, g2, 0, 0, 0}, {0},
                {0, 0, 0, 0, g2, 0, 0}}},
};
const DownmixTable* FindTable(VxUInt32 in_uMaskNoLfe) {
  const VxUInt32 m = in_uMaskNoLfe & 0x737u;
  for (const DownmixTable& t : kTables)
    if (t.mask == m) return &t;
  return nullptr;
}
}  // namespace

namespace SpeakerPan {
const VxUInt32 s_NumChannelsToChannelMasks[13][13] = {
    {0x4},
    {0x1, 0x2},
    {0x1, 0x2, 0x4},
    {0x1, 0x2, 0x200, 0x400},
    {0x1, 0x2, 0x4, 0x200, 0x400},
    {0x1, 0x2, 0x10, 0x20, 0x200, 0x400},
    {0x1, 0x2, 0x4, 0x10, 0x20, 0x200, 0x400},
    {0x1, 0x2, 0x4, 0x10, 0x20, 0x200, 0x400, 0x2000},
    {0x1, 0x2, 0x4, 0x10, 0x20, 0x200, 0x400, 0x1000, 0x4000},
    {0x1, 0x2, 0x4, 0x10, 0x20, 0x200, 0x400, 0x1000, 0x2000, 0x4000},
    {0x1, 0x2, 0x4, 0x10, 0x20, 0x200, 0x400, 0x1000, 0x4000, 0x8000, 0x20000},
    {0x1, 0x2, 0x4, 0x10, 0x20, 0x200, 0x400, 0x1000, 0x2000, 0x4000, 0x8000, 0x20000},
    {0x1, 0x2, 0x4, 0x10, 0x20, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x20000},
};

VxUInt32 GetBufferLayoutMaskForChannelConfigMask(VxUInt32 in_uNumChannels, VxUInt32 in_uChannelMask) {
  VX_ASSERT(in_uNumChannels <= 13);
  if (in_uNumChannels == 0 || in_uNumChannels > 13) return 0;
  VxUInt32 r = 0;
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i)
    if (s_NumChannelsToChannelMasks[in_uNumChannels - 1][i] & in_uChannelMask) r |= 1u << i;
  return r;
}
}  // namespace SpeakerPan

namespace VxDownmix {

const VxReal32* TableRow(VxUInt32 in_uTargetMask, VxUInt32 in_uBitIndex, VxUInt32& out_uCols) {
  const DownmixTable* t = FindTable(in_uTargetMask);
  out_uCols = t ? t->cols : 0;
  return t && in_uBitIndex < 18 ? t->rows[in_uBitIndex] : nullptr;
}

void ComputeDirectSpeakerAssignment(VxChannelConfig in_in, VxChannelConfig in_outNoLfe, VxUInt32 in_uNumOut, VxReal32* out_p) {
  VX_ASSERT(in_in.eConfigType == VX_ChannelConfigType_Standard && in_outNoLfe.eConfigType == VX_ChannelConfigType_Standard);
  VX_ASSERT((in_outNoLfe.uChannelMask & ~VX::VX_ALL_SUPPORTED_SPEAKERS) == 0);
  VX_ASSERT(!in_in.HasLFE() && !in_outNoLfe.HasLFE());
  const DownmixTable* t = FindTable(in_outNoLfe.uChannelMask);
  // The matrix has a row per input channel: a mask naming more speakers than that gets no more.
  const VxUInt32 uRows = in_in.uNumChannels;
  if (t) {
    VxUInt32 row = 0;
    for (VxUInt32 b = 0; b < 18 && row < uRows; ++b) {
      if (!(in_in.uChannelMask & (1u << b))) continue;
      VxReal32* r = GetChannel(out_p, row++, in_uNumOut);
      for (VxUInt32 o = 0; o < in_uNumOut; ++o) r[o] = 0.0f;
      for (VxUInt32 o = 0; o < t->cols && o < in_uNumOut; ++o) r[o] = t->rows[b][o];
    }
  }
  if (VX::HasHeightChannels(in_in.uChannelMask) && VX::HasHeightChannels(in_outNoLfe.uChannelMask)) {
    for (VxUInt32 bit = 0x800; bit <= 0x20000; bit <<= 1) {
      if (!(in_in.uChannelMask & bit)) continue;
      const VxUInt32 row = VX::GetNumNonZeroBits(in_in.uChannelMask & (bit - 1));
      if (row >= uRows) break;
      VxReal32* r = GetChannel(out_p, row, in_uNumOut);
      for (VxUInt32 o = 0; o < in_uNumOut; ++o) r[o] = 0.0f;
      if (in_outNoLfe.uChannelMask & bit) {
        const VxUInt32 col = VX::GetNumNonZeroBits(in_outNoLfe.uChannelMask & (bit - 1));
        if (col < in_uNumOut) r[col] = 1.0f;
      }
    }
  }
}

void Transform(VxChannelConfig in_in, VxChannelConfig in_outOrig, VxChannelConfig in_outNoLfe, VxUInt32 in_uNumOut,
               const VxReal32* in_pSource, VxReal32* out_p) {
  VX_ASSERT(in_in.eConfigType == VX_ChannelConfigType_Standard && in_outOrig.eConfigType == VX_ChannelConfigType_Standard &&
            in_outNoLfe.eConfigType == VX_ChannelConfigType_Standard);
  VX_ASSERT(!in_in.HasLFE() && !in_outNoLfe.HasLFE());
  const DownmixTable* t = FindTable(in_outNoLfe.uChannelMask);
  if (!t) return;
  for (VxUInt32 i = 0; i < in_in.uNumChannels; ++i) {
    VxReal32* r = GetChannel(out_p, i, in_uNumOut);
    for (VxUInt32 o = 0; o < in_uNumOut; ++o) r[o] = 0.0f;
    const VxReal32* src = GetChannel(in_pSource, i, in_outOrig.uNumChannels);
    VxUInt32 k = 0;
    for (VxUInt32 b = 0; b < 18 && k < in_outOrig.uNumChannels; ++b) {
      if (!(in_outOrig.uChannelMask & (1u << b))) continue;
      for (VxUInt32 o = 0; o < t->cols && o < in_uNumOut; ++o) r[o] += src[k] * t->rows[b][o];
      ++k;
    }
  }
}

}  // namespace VxDownmix

// ---- Pan-law family --------------------------------------------------------------------------

void CVxSpeakerPan::_GetSpeakerVolumes2DPan1(VxReal32 x, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_STEREO || in_uMask == VX_SPEAKER_SETUP_3STEREO);
  (void)in_uMask;
  out_p[0] = Sq(1.0f - x);
  out_p[1] = Sq(x);
}
void CVxSpeakerPan::_GetSpeakerVolumes2DPan1HasCenter(VxReal32 x, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_3STEREO);
  (void)in_uMask;
  out_p[0] = Sq((2.0f - 2.0f * x) / 3.0f);
  out_p[1] = Sq(2.0f * x / 3.0f);
  out_p[2] = Sq(kThird);
}
void CVxSpeakerPan::_GetSpeakerVolumes2DPan1RouteToCenter(VxReal32 x, VxReal32 c, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_3STEREO);
  (void)in_uMask;
  VxReal32 l, r, m;
  FrontSplit(x, c, l, r, m);
  out_p[0] = Sq(l);
  out_p[1] = Sq(r);
  out_p[2] = Sq(m);
}
void CVxSpeakerPan::_GetSpeakerVolumes2DPan2(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_4 || in_uMask == VX_SPEAKER_SETUP_5);
  const VxUInt32 s = AfterFront(in_uMask);
  out_p[0] = Sq((1.0f - x) * y);
  out_p[1] = Sq(x * y);
  if (s == 3) out_p[2] = 0.0f;
  out_p[s] = Sq((1.0f - x) * (1.0f - y));
  out_p[s + 1] = Sq(x * (1.0f - y));
}
void CVxSpeakerPan::_GetSpeakerVolumes2DPan2HasCenter(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_5);
  (void)in_uMask;
  const VxReal32 q = y < 0.5f ? 1.0f - 6.0f * y / 5.0f : (4.0f - 4.0f * y) / 5.0f;
  const VxReal32 f = 1.0f - q;
  const VxReal32 L = f * (2.0f - 2.0f * x) / 3.0f, R = f * (2.0f * x) / 3.0f, C = f / 3.0f, SL = q * (1.0f - x), SR = q * x;
  AssertSum(L + R + C + SL + SR);
  out_p[0] = Sq(L);
  out_p[1] = Sq(R);
  out_p[2] = Sq(C);
  out_p[3] = Sq(SL);
  out_p[4] = Sq(SR);
}
void CVxSpeakerPan::_GetSpeakerVolumes2DPan2RouteToCenter(VxReal32 x, VxReal32 y, VxReal32 c, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_5);
  (void)in_uMask;
  VxReal32 l, r, m;
  FrontSplit(x, c, l, r, m);
  out_p[0] = Sq(l * y);
  out_p[1] = Sq(r * y);
  out_p[2] = Sq(m * y);
  out_p[3] = Sq((1.0f - x) * (1.0f - y));
  out_p[4] = Sq(x * (1.0f - y));
}
namespace {
void Pan3Shares(VxReal32 y, VxReal32& a, VxReal32& b, VxReal32& s) {
  a = (4.0f * y - 1.0f) / 3.0f;
  a = a > 0.0f ? a : 0.0f;
  b = (3.0f - 4.0f * y) / 3.0f;
  b = b > 0.0f ? b : 0.0f;
  s = 1.0f - (a + b);
}
}  // namespace
void CVxSpeakerPan::_GetSpeakerVolumes2DPan3(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_6 || in_uMask == VX_SPEAKER_SETUP_7);
  VxReal32 a, b, s;
  Pan3Shares(y, a, b, s);
  AssertSum(a + b + s);
  const VxUInt32 p = AfterFront(in_uMask);
  out_p[0] = Sq((1.0f - x) * a);
  out_p[1] = Sq(x * a);
  if (p == 3) out_p[2] = 0.0f;
  out_p[p] = Sq((1.0f - x) * b);
  out_p[p + 1] = Sq(x * b);
  out_p[p + 2] = Sq((1.0f - x) * s);
  out_p[p + 3] = Sq(x * s);
}
void CVxSpeakerPan::_GetSpeakerVolumes2DPan3HasCenter(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_7);
  (void)in_uMask;
  const VxReal32 e = (2.0f - 2.0f * x) / 3.0f;
  VxReal32 g = 1.0f - (e + kThird);
  g = g > 0.0f ? g : 0.0f;
  VxReal32 a = (8.0f * y - 1.0f) / 7.0f;
  a = a > 0.0f ? a : 0.0f;
  VxReal32 b = (7.0f - 10.0f * y) / 7.0f;
  b = b > 0.0f ? b : 0.0f;
  const VxReal32 s = 1.0f - (a + b);
  out_p[0] = Sq(e * a);
  out_p[1] = Sq(g * a);
  out_p[2] = Sq(a / 3.0f);
  out_p[3] = Sq((1.0f - x) * b);
  out_p[4] = Sq(x * b);
  out_p[5] = Sq((1.0f - x) * s);
  out_p[6] = Sq(x * s);
}
void CVxSpeakerPan::_GetSpeakerVolumes2DPan3RouteToCenter(VxReal32 x, VxReal32 y, VxReal32 c, VxReal32* out_p, VxUInt32 in_uMask) {
  VX_ASSERT(in_uMask == VX_SPEAKER_SETUP_7);
  (void)in_uMask;
  VxReal32 a, b, s, l, r, m;
  Pan3Shares(y, a, b, s);
  FrontSplit(x, c, l, r, m);
  AssertSum(a + b + s);
  out_p[0] = Sq(l * a);
  out_p[1] = Sq(r * a);
  out_p[2] = Sq(m * a);
  out_p[3] = Sq((1.0f - x) * b);
  out_p[4] = Sq(x * b);
  out_p[5] = Sq((1.0f - x) * s);
  out_p[6] = Sq(x * s);
}

// ---- LFE, direct assignment ------------------------------------------------------------------

void CVxSpeakerPan::HandleLfe(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* io_p) {
  if (!in_in.HasLFE() || in_in.uNumChannels == 0) return;
  VxReal32* r = GetChannel(io_p, in_in.uNumChannels - 1, in_out.uNumChannels);
  for (VxUInt32 o = 0; o < in_out.uNumChannels; ++o) r[o] = 0.0f;
  if (in_out.HasLFE() && in_out.uNumChannels) r[in_out.uNumChannels - 1] = 1.0f;
}

void CVxSpeakerPan::GetSpeakerVolumesDirectNoMask(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_p) {
  if (!out_p) return;
  VX::SpeakerVolumes::Matrix::Zero(out_p, in_in.uNumChannels, in_out.uNumChannels);
  // By position. Mixed-order ambisonic inputs, which skip harmonics, come with the ambisonic
  // panner; full-order ones map one to one.
  for (VxUInt32 i = 0; i < in_in.uNumChannels && i < in_out.uNumChannels; ++i) GetChannel(out_p, i, in_out.uNumChannels)[i] = 1.0f;
}

void CVxSpeakerPan::GetSpeakerVolumesDirectStd(VxChannelConfig in_in, VxChannelConfig in_inNoLfe, VxChannelConfig in_out,
                                               VxChannelConfig in_outNoLfe, VxReal32 in_fCenter, VxReal32* out_p) {
  VX_ASSERT(in_inNoLfe == in_in.RemoveLFE() && in_outNoLfe == in_out.RemoveLFE());
  if (in_inNoLfe.uNumChannels == 1) {
    VxReal32* r = GetChannel(out_p, 0, in_out.uNumChannels);
    for (VxUInt32 o = 0; o < in_out.uNumChannels; ++o) r[o] = 0.0f;
    if (in_outNoLfe.uNumChannels >= 2) {
      if ((in_outNoLfe.uChannelMask & 7u) == 7u) {
        r[0] = r[1] = Sq((1.0f - in_fCenter) * 0.5f);
        r[2] = Sq(in_fCenter);
      } else {
        VX_ASSERT(in_outNoLfe.uChannelMask & VX_SPEAKER_SETUP_STEREO);
        r[0] = r[1] = g2;
      }
    } else if (in_outNoLfe.uNumChannels == 1) {
      r[0] = 1.0f;
    }
  } else if (in_inNoLfe.uNumChannels > 1) {
    VxDownmix::ComputeDirectSpeakerAssignment(in_inNoLfe, in_outNoLfe, in_out.uNumChannels, out_p);
  }
  HandleLfe(in_in, in_out, out_p);
}

void CVxSpeakerPan::GetSpeakerVolumesDirect(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                            VxReal32* out_pMatrix) {
  if (!out_pMatrix) return;
  // A lone back pair is panned as the side pair the downmix tables know; channel positions
  // stay the same.
  if (in_in.eConfigType == VX_ChannelConfigType_Standard) in_in.uChannelMask = VX::BackToSideChannels(in_in.uChannelMask);
  if (in_out.eConfigType == VX_ChannelConfigType_Standard) in_out.uChannelMask = VX::BackToSideChannels(in_out.uChannelMask);
  GetSpeakerVolumes2DPan(0.0f, 0.0f, 0.0f, in_fCenterPerc, VxSpeakerPanning_Direct, in_in, in_out, out_pMatrix, nullptr);
}

// ---- Balance-fade ----------------------------------------------------------------------------

void CVxSpeakerPan::BalanceFadePan(VxReal32 in_fPanX, VxReal32 in_fPanY, VxReal32 in_fCenter, VxChannelConfig in_in,
                                   VxChannelConfig in_out, VxReal32* out_p) {
  const VxReal32 x = Clamp01(0.5f * in_fPanX + 0.5f);
  const VxReal32 y = Clamp01(0.5f * in_fPanY + 0.5f);
  const VxChannelConfig inNoLfe = in_in.RemoveLFE();
  const VxChannelConfig outNoLfe = in_out.RemoveLFE();
  const VxUInt32 outPlanar = outNoLfe.uChannelMask & VX_SPEAKER_SETUP_DEFAULT_PLANE;
  if (inNoLfe.uNumChannels == 1) {
    VxReal32* r = GetChannel(out_p, 0, in_out.uNumChannels);
    for (VxUInt32 o = 0; o < in_out.uNumChannels; ++o) r[o] = 0.0f;
    switch (outPlanar) {
      case 0:
        VX::SpeakerVolumes::Matrix::Zero(out_p, in_in.uNumChannels, in_out.uNumChannels);
        HandleLfe(in_in, in_out, out_p);
        return;
      case 0x637: _GetSpeakerVolumes2DPan3RouteToCenter(x, y, in_fCenter, r, outPlanar); break;
      case 0x633: _GetSpeakerVolumes2DPan3(x, y, r, outPlanar); break;
      case 0x607: _GetSpeakerVolumes2DPan2RouteToCenter(x, y, in_fCenter, r, outPlanar); break;
      case 0x603: _GetSpeakerVolumes2DPan2(x, y, r, outPlanar); break;
      case 0x7: _GetSpeakerVolumes2DPan1RouteToCenter(x, in_fCenter, r, outPlanar); break;
      default: _GetSpeakerVolumes2DPan1(x, r, outPlanar); break;
    }
    return;
  }
  const VxUInt32 inPlanar = VX::BackToSideChannels(inNoLfe.uChannelMask & VX_SPEAKER_SETUP_DEFAULT_PLANE);
  if (!inPlanar) {
    VX::SpeakerVolumes::Matrix::Zero(out_p, in_in.uNumChannels, in_out.uNumChannels);
    HandleLfe(in_in, in_out, out_p);
    return;
  }
  const VxUInt32 mix = inPlanar | outPlanar;
  const VxChannelConfig configIn2D = VxChannelConfig::Standard(inPlanar);
  const VxChannelConfig configMix = VxChannelConfig::Standard(mix);
  const VxUInt32 n = configIn2D.uNumChannels, nm = configMix.uNumChannels;
  const VxUInt32 c = (mix & VX_SPEAKER_FRONT_CENTER) ? 1 : 0;
  const bool b67 = mix == 0x633 || mix == 0x637;
  const bool b45 = mix == 0x603 || mix == 0x607;
  VxReal32 T[7 * 8] = {};
  VxReal32 g[8] = {};
  auto set = [&](VxUInt32 row, VxUInt32 col, VxReal32 v) {
    if (row < 7 && col < nm) GetChannel(T, row, nm)[col] = v;
  };
  bool bKnown = true;
  switch (inPlanar) {
    case 0x3:
      set(0, 0, 1);
      set(1, 1, 1);
      if (b67) { set(0, c + 2, 1); set(0, c + 4, 1); set(1, c + 3, 1); set(1, c + 5, 1); _GetSpeakerVolumes2DPan3(x, y, g, mix); }
      else if (b45) { set(0, c + 2, 1); set(1, c + 3, 1); _GetSpeakerVolumes2DPan2(x, y, g, mix); }
      else _GetSpeakerVolumes2DPan1(x, g, mix);
      break;
    case 0x7:
      set(0, 0, 1);
      set(1, 1, 1);
      set(2, 2, 1);
      if (b67) {
        set(0, c + 2, 1); set(0, c + 4, 1); set(1, c + 3, 1); set(1, c + 5, 1);
        for (VxUInt32 k = 2; k <= 5; ++k) set(2, c + k, 0.5f);
        _GetSpeakerVolumes2DPan3HasCenter(x, y, g, mix);
      } else if (b45) {
        set(0, c + 2, 1); set(1, c + 3, 1); set(2, c + 2, 0.5f); set(2, c + 3, 0.5f);
        _GetSpeakerVolumes2DPan2HasCenter(x, y, g, mix);
      } else {
        _GetSpeakerVolumes2DPan1HasCenter(x, g, mix);
      }
      break;
    case 0x603:
      set(0, 0, 1); set(1, 1, 1); set(2, c + 2, 1); set(3, c + 3, 1);
      if (b67) { set(2, c + 4, 1); set(3, c + 5, 1); _GetSpeakerVolumes2DPan3(x, y, g, mix); }
      else _GetSpeakerVolumes2DPan2(x, y, g, mix);
      break;
    case 0x607:
      set(0, 0, 1); set(1, 1, 1); set(2, 2, 1); set(3, c + 2, 1); set(4, c + 3, 1);
      if (b67) { set(3, c + 4, 1); set(4, c + 5, 1); _GetSpeakerVolumes2DPan3HasCenter(x, y, g, mix); }
      else _GetSpeakerVolumes2DPan2HasCenter(x, y, g, mix);
      break;
    case 0x633:
      set(0, 0, 1); set(1, 1, 1); set(2, c + 2, 1); set(3, c + 3, 1); set(4, c + 4, 1); set(5, c + 5, 1);
      _GetSpeakerVolumes2DPan3(x, y, g, mix);
      break;
    case 0x637:
      set(0, 0, 1); set(1, 1, 1); set(2, 2, 1); set(3, c + 2, 1); set(4, c + 3, 1); set(5, c + 4, 1); set(6, c + 5, 1);
      _GetSpeakerVolumes2DPan3HasCenter(x, y, g, mix);
      break;
    default:
      bKnown = false;
      break;
  }
  VX_ASSERT(configIn2D.uNumChannels > 0);
  if (!bKnown) {
    for (VxUInt32 k = 0; k < 8; ++k) g[k] = 0.0f;
  }
  const VxReal32 s = VxMath::FastSqrtLarge((VxReal32)n);
  for (VxUInt32 i = 0; i < n && i < 7; ++i) {
    VxReal32* row = GetChannel(T, i, nm);
    for (VxUInt32 k = 0; k < nm; ++k) row[k] *= g[k] * s;
  }
  VxDownmix::Transform(configIn2D, configMix, outNoLfe, in_out.uNumChannels, T, out_p);
}

// ---- Dispatch --------------------------------------------------------------------------------

void CVxSpeakerPan::GetSpeakerVolumes2DPanStd(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fCenter,
                                              VxSpeakerPanningType in_eType, VxChannelConfig in_in, VxChannelConfig in_out,
                                              VxReal32* out_p) {
  const VxChannelConfig outNoLfe = in_out.RemoveLFE();
  if (in_eType == VxSpeakerPanning_Direct || outNoLfe.uNumChannels == 1) {
    GetSpeakerVolumesDirectStd(in_in, in_in.RemoveLFE(), in_out, outNoLfe, in_fCenter, out_p);
    return;
  }
  if (in_eType == VxSpeakerPanning_BalanceFade)
    BalanceFadePan(in_fX, in_fY, in_fCenter, in_in, in_out, out_p);
  else if (in_eType == VxSpeakerPanning_Steering)
    SpeakerPan::Steering::Pan(in_fX, in_fY, in_fZ, in_fCenter, in_in, in_out, out_p);
  else
    VX_ASSERT(false);  // no such panner: the matrix stays zero
  HandleLfe(in_in, in_out, out_p);
}

namespace {
constexpr VxReal32 kDeg = 0.017453292f;
// Encoding directions of standard channels, degrees, positive to the left (the encoder gets the
// azimuth negated): the planar channels in mask order, then the others (back centre, heights).
const VxReal32 kPlaneLayerAmbisonicsEncodingAngles[7][7] = {
    {0}, {90, -90}, {90, -90, 0}, {45, -45, 135, -135}, {45, -45, 0, 135, -135}, {30, -30, 150, -150, 90, -90},
    {30, -30, 0, 150, -150, 90, -90}};
const VxReal32 kHeightLayerAmbisonicsEncodingAzimuth[6][6] = {
    {0}, {90, -90}, {90, 0, -90}, {45, -45, 135, -135}, {0, 45, -45, 135, -135}, {0, 45, 0, -45, 135, -135}};
const VxReal32 kHeightLayerAmbisonicsEncodingElevation[6][6] = {
    {45}, {45, 45}, {45, 45, 45}, {45, 45, 45, 45}, {90, 45, 45, 45, 45}, {90, 45, 45, 45, 45, 45}};
}  // namespace

void CVxSpeakerPan::EncodeStandardToAmbisonics(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_p) {
  const VxChannelConfig inNoLfe = in_in.RemoveLFE();
  const VxUInt32 uOut = in_out.uNumChannels;
  if (inNoLfe.uNumChannels == 0) return;
  if (inNoLfe.uNumChannels == 1) {
    GetChannel(out_p, 0, uOut)[0] = 1.0f;
    return;
  }
  const VxUInt32 p = VX::GetNumNonZeroBits(inNoLfe.uChannelMask & 0x63Fu);
  const VxUInt32 h = VX::GetNumNonZeroBits(inNoLfe.uChannelMask & ~0x63Fu);
  // Layouts outside the tables (more than 7 planar or 6 other channels) stay silent.
  if (p > 7 || h > 6) return;
  for (VxUInt32 i = 0; i < p; ++i)
    SpeakerPan::Ambisonics::EncodeToAmbisonics(-kPlaneLayerAmbisonicsEncodingAngles[p - 1][i] * kDeg, 0.0f,
                                               GetChannel(out_p, i, uOut), uOut);
  for (VxUInt32 j = 0; j < h; ++j)
    SpeakerPan::Ambisonics::EncodeToAmbisonics(-kHeightLayerAmbisonicsEncodingAzimuth[h - 1][j] * kDeg,
                                               kHeightLayerAmbisonicsEncodingElevation[h - 1][j] * kDeg,
                                               GetChannel(out_p, p + j, uOut), uOut);
}

void CVxSpeakerPan::GetSpeakerVolumes2DPan(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fCenter,
                                           VxSpeakerPanningType in_eType, VxChannelConfig in_in, VxChannelConfig in_out,
                                           VxReal32* out_p, SpeakerInfo* in_pInfo) {
  if (!out_p) return;
  in_in = VX::PannableConfig(in_in);
  in_out = VX::PannableConfig(in_out);
  VX::SpeakerVolumes::Matrix::Zero(out_p, in_in.uNumChannels, in_out.uNumChannels);
  const VxUInt32 ti = in_in.eConfigType, to = in_out.eConfigType;
  if (ti == to) {
    if (ti == VX_ChannelConfigType_Standard) {
      GetSpeakerVolumes2DPanStd(in_fX, in_fY, in_fZ, in_fCenter, in_eType, in_in, in_out, out_p);
      return;
    }
    VX_ASSERT(in_out.eConfigType == VX_ChannelConfigType_Ambisonic || in_out.eConfigType == VX_ChannelConfigType_Anonymous);
    GetSpeakerVolumesDirectNoMask(in_in, in_out, out_p);
    return;
  }
  if (ti == VX_ChannelConfigType_Ambisonic) {
    DecodeAmbisonicsBasic(in_in, in_out, out_p, in_pInfo);
    return;
  }
  if (ti == VX_ChannelConfigType_Standard && to == VX_ChannelConfigType_Ambisonic) {
    if (in_eType == VxSpeakerPanning_Steering) {
      SpeakerPan::Steering::Pan(in_fX, in_fY, in_fZ, in_fCenter, in_in, in_out, out_p);
      return;
    }
    EncodeStandardToAmbisonics(in_in, in_out, out_p);
    return;
  }
  for (VxUInt32 i = 0; i < in_in.uNumChannels && i < in_out.uNumChannels; ++i) GetChannel(out_p, i, in_out.uNumChannels)[i] = 1.0f;
}

void CVxSpeakerPan::ComputeSpeakerMatrix_SpatNone(const VxBehavioralPositioningData& in_data, VxChannelConfig in_in,
                                                  VxChannelConfig in_out, SpeakerInfo* in_pInfo, VxReal32* out_p) {
  GetSpeakerVolumes2DPan(in_data.panX, in_data.panY, in_data.panZ, in_data.center, in_data.panType, in_in, in_out, out_p,
                         in_pInfo);
}
