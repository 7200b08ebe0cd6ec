// 3D speaker volumes of one emitter-listener ray: the emitter as a set of sample directions per
// input channel, narrowed by focus, placed on the channels' virtual directions, turned and
// contracted by spread, then panned on the output (planar VBAP, the VBAP map or headphones).
#include <cmath>
#include <cstdio>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "panning/VxSpeakerPan.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

using VX::SpeakerVolumes::Matrix::GetChannel;

namespace {
// Bound of the per-call point sets (the largest set, 3D spread at a 5-degree minimum speaker gap,
// holds 416 points).
constexpr VxUInt32 kMaxPoints = 512;

struct alignas(16) PointBuffer {
  VxReal32 v[4 * kMaxPoints];
};

template <bool SIMD>
void Transform(const VxReal32* in_p, VxUInt32 in_n, const VxTransform& in_t, VxReal32 in_fSpread, VxReal32* out_p) {
  if (SIMD)
    SpeakerPan::TransformSampledSphereSIMD(in_p, in_n, in_t, in_fSpread, out_p);
  else
    SpeakerPan::TransformSampledSphereScalar(in_p, in_n, in_t, in_fSpread, out_p);
}

template <bool SIMD>
void Contract(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p, VxReal32 in_q) {
  if (in_q >= 1.0f) {
    for (VxUInt32 i = 0; i < 4 * in_n; ++i) out_p[i] = in_p[i];
  } else if (in_q <= 0.5f) {
    if (SIMD)
      SpeakerPan::ContractPoints<SpeakerPan::ContractOutside>(in_p, in_n, out_p, in_q);
    else
      SpeakerPan::ContractPointsScalar<SpeakerPan::ContractOutsideScalar>(in_p, in_n, out_p, in_q);
  } else {
    if (SIMD)
      SpeakerPan::ContractPoints<SpeakerPan::ContractInside>(in_p, in_n, out_p, in_q);
    else
      SpeakerPan::ContractPointsScalar<SpeakerPan::ContractInsideScalar>(in_p, in_n, out_p, in_q);
  }
}

template <bool SIMD>
void GetSpeakerVolumesImpl(const VxTransform& in_emitter, VxReal32 in_fCenter, VxReal32 in_fSpread, VxReal32 in_fFocus,
                           VxReal32* out_p, VxChannelConfig in_in, VxUInt32 in_uSel, VxChannelConfig in_out,
                           CVxSpeakerPan::SpeakerInfo* in_pInfo) {
  VX_ASSERT(in_in.uNumChannels > 0 && !in_in.HasLFE() && "Input config not supported for 3D panning");
  if (!out_p || in_in.uNumChannels == 0) return;
  const VxChannelConfig outNoLfe = in_out.eConfigType == VX_ChannelConfigType_Standard ? in_out.RemoveLFE() : in_out;
  const VxUInt32 n = outNoLfe.uNumChannels;
  const VxUInt32 inN = in_in.uNumChannels;
  const VxUInt32 uOut = in_out.uNumChannels;
  if (n == 0) return;
  if (n == 1) {
    if (in_in.eConfigType == VX_ChannelConfigType_Ambisonic || inN == 1) {
      out_p[0] = 1.0f;
      return;
    }
    const VxReal32 g = VxMath::FastRSqrt((VxReal32)inN);
    for (VxUInt32 i = 0; i < inN && i < 13; ++i)
      if (SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & in_uSel) GetChannel(out_p, i, uOut)[0] = g;
    return;
  }
  if (in_in.eConfigType == VX_ChannelConfigType_Anonymous || in_out.eConfigType == VX_ChannelConfigType_Anonymous) {
    CVxSpeakerPan::GetSpeakerVolumesDirectNoMask(in_in, in_out, out_p);
    return;
  }
  // Ambisonic inputs and outputs come with the ambisonic panner.
  if (in_in.eConfigType != VX_ChannelConfigType_Standard || in_out.eConfigType != VX_ChannelConfigType_Standard) return;
  if (!in_pInfo || inN > 13) return;

  const VxUInt32 sel = in_in.uChannelMask & in_uSel;
  const VxUInt32 selectedMask = sel == in_in.uChannelMask ? in_in.uChannelMask : sel;
  const VxUInt32 f = VX::GetNumNonZeroBits(selectedMask);
  if (f == 0) return;
  const VxReal32 inv = 1.0f / (VxReal32)f;
  const bool is3D = VX::HasHeightChannels(outNoLfe.uChannelMask);

  PointBuffer bufA, bufB;
  const VxReal32* F = nullptr;
  VxUInt32 L = 1;
  VxReal32 fSpread = in_fSpread;
  if (!(fSpread > 0.0f)) {
    if (f > kMaxPoints) return;
    SpeakerPan::GenPointsForZeroSpread(f, in_emitter, bufA.v);
    F = bufA.v;
  } else {
    CVxSpeakerPan::PointArray* pCache = in_pInfo->GetSpreadCache(f, is3D);
    if (!pCache) return;
    L = pCache->Length() / 4;
    if (L == 0 || L * f > kMaxPoints) return;
    const VxReal32* E = pCache->Data();
    if (f == 1) {
      fSpread = fSpread * (1.0f - in_fFocus);
    } else {
      Contract<SIMD>(pCache->Data(), L, bufB.v, 1.0f - in_fFocus);
      SpeakerPan::Spatialization::CopyRotatedCopiesOntoChannels(selectedMask, L, bufB.v, bufA.v);
      E = bufA.v;
    }
    Transform<SIMD>(E, L * f, in_emitter, fSpread, bufB.v);
    F = bufB.v;
  }

  const char* pszCase;
  if (!is3D) {
    pszCase = "GetSpeakerVolumes Standard, no height";
    const void* A = in_pInfo->GetPanCache(outNoLfe);
    if (!A) return;
    const VxUInt32 arcs = CVxSpeakerPan::GetNum2dArcs(n);
    const void* B = nullptr;
    if (outNoLfe.HasCenter() && in_fCenter < 1.0f) B = in_pInfo->GetPanCache(outNoLfe.RemoveCenter());
    const bool bHeadphones = outNoLfe.uChannelMask == VX_SPEAKER_SETUP_STEREO && in_pInfo->GetPanningRule() == VxPanningRule_Headphones;
    VxUInt32 k = 0;
    for (VxUInt32 i = 0; i < inN; ++i) {
      if (!(SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & sel)) continue;
      VxReal32* row = GetChannel(out_p, i, uOut);
      const VxReal32* pts = F + 4 * L * k++;
      VxUInt32 p = 0;
      if (SIMD && L >= 4) {
        // Four points at a time; per-position partial sums, added to the row once.
        VxPanSimd::V4 acc[8];
        for (VxUInt32 j = 0; j < 8; ++j) acc[j] = VXSIMD::Zero();
        for (; p + 4 <= L; p += 4) {
          VxPanSimd::V4 X = VXSIMD::Load(pts + 4 * p), Y = VXSIMD::Load(pts + 4 * p + 4), Z = VXSIMD::Load(pts + 4 * p + 8),
                        W = VXSIMD::Load(pts + 4 * p + 12);
          VXSIMD::Transpose4x4(X, Y, Z, W);
          if (bHeadphones) {
            CVxSpeakerPan::AddHeadphonePower4(X, acc);
          } else if (B) {
            CVxSpeakerPan::AddPowerVbap2d4(A, arcs, X, Z, in_fCenter, CVxSpeakerPan::Vbap2dIndices[n - 1], acc);
            CVxSpeakerPan::AddPowerVbap2d4(B, arcs - 1, X, Z, 1.0f - in_fCenter,
                                           CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2], acc);
          } else {
            CVxSpeakerPan::AddPowerVbap2d4(A, arcs, X, Z, 1.0f, CVxSpeakerPan::Vbap2dIndices[n - 1], acc);
          }
        }
        for (VxUInt32 j = 0; j < n && j < 8; ++j) row[j] += VxPanSimd::HSum(acc[j]);
      }
      for (; p < L; ++p) {
        const VxVector dir{pts[4 * p], pts[4 * p + 1], pts[4 * p + 2]};
        if (bHeadphones) {
          CVxSpeakerPan::AddHeadphonePower(dir.X, row);
        } else if (B) {
          CVxSpeakerPan::AddPowerVbap2d(A, arcs, dir, in_fCenter, CVxSpeakerPan::Vbap2dIndices[n - 1], row);
          CVxSpeakerPan::AddPowerVbap2d(B, arcs - 1, dir, 1.0f - in_fCenter, CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2], row);
        } else {
          CVxSpeakerPan::AddPowerVbap2d(A, arcs, dir, 1.0f, CVxSpeakerPan::Vbap2dIndices[n - 1], row);
        }
      }
      VX::SpeakerVolumes::Vector::Mul(row, inv / (VxReal32)L, n);
      VX::SpeakerVolumes::Vector::Sqrt(row, n);
    }
  } else {
    pszCase = "GetSpeakerVolumes Standard, with height";
    VX_ASSERT(VX::HasHeightChannels(outNoLfe.uChannelMask));
    void* A = nullptr;
    void* B = nullptr;
    VxUInt32 m = n;
    if (outNoLfe.HasCenter()) {
      if (in_fCenter >= 1.0f) {
        A = in_pInfo->GetPanCache(outNoLfe);
      } else {
        A = in_pInfo->GetPanCache(outNoLfe.RemoveCenter());
        m = n - 1;
        if (in_fCenter != 0.0f) B = in_pInfo->GetPanCache(outNoLfe);
      }
    } else {
      A = in_pInfo->GetPanCache(outNoLfe);
    }
    if (!A) return;
    if (B) VX_ASSERT(outNoLfe.uNumChannels > 3);
    const VxReal32 wA = B ? 1.0f - in_fCenter : 1.0f;
    VxUInt32 k = 0;
    alignas(16) VxReal32 r[20];
    for (VxUInt32 i = 0; i < inN; ++i) {
      if (!(SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & sel)) continue;
      VxReal32* row = GetChannel(out_p, i, uOut);
      const VxReal32* pts = F + 4 * L * k++;
      VxUInt32 p = 0;
      if (SIMD && L >= 4) {
        // Four points through the map at once, per-channel partial sums added to the row once.
        VxPanSimd::V4 accA[20], accB[20];
        for (VxUInt32 j = 0; j < 20; ++j) accA[j] = accB[j] = VXSIMD::Zero();
        const VxVBAPMap* pA = static_cast<const VxVBAPMap*>(A);
        const VxVBAPMap* pB = static_cast<const VxVBAPMap*>(B);
        for (; p + 4 <= L; p += 4) {
          VxPanSimd::V4 X = VXSIMD::Load(pts + 4 * p), Y = VXSIMD::Load(pts + 4 * p + 4), Z = VXSIMD::Load(pts + 4 * p + 8),
                        W = VXSIMD::Load(pts + 4 * p + 12);
          VXSIMD::Transpose4x4(X, Y, Z, W);
          const VxPanSimd::V4 mx = VXSIMD::Sub(VXSIMD::Zero(), X);  // map axes: front, left, up
          pA->AccumulateVBAPSquared4(Z, mx, Y, m, accA);
          if (pB) pB->AccumulateVBAPSquared4(Z, mx, Y, n, accB);
        }
        row[0] += wA * VxPanSimd::HSum(accA[0]);
        row[1] += wA * VxPanSimd::HSum(accA[1]);
        for (VxUInt32 j = 2; j < m && j < 20; ++j) row[j + (n - m)] += wA * VxPanSimd::HSum(accA[j]);
        if (pB)
          for (VxUInt32 j = 0; j < n && j < 20; ++j) row[j] += in_fCenter * VxPanSimd::HSum(accB[j]);
      }
      for (; p < L; ++p) {
        const VxReal32 x = pts[4 * p], y = pts[4 * p + 1], z = pts[4 * p + 2];
        VxVBAP::ComputeVBAPSquared(A, z, -x, y, m, r);
        row[0] += wA * r[0];
        row[1] += wA * r[1];
        for (VxUInt32 j = 2; j < m; ++j) row[j + (n - m)] += wA * r[j];
        if (B) {
          VxVBAP::ComputeVBAPSquared(B, z, -x, y, n, r);
          for (VxUInt32 j = 0; j < n; ++j) row[j] += in_fCenter * r[j];
        }
      }
      const VxReal32 L1 = VX::SpeakerVolumes::Vector::L1Norm(row, n);
      if (L1 > 0.0f) {
        VX::SpeakerVolumes::Vector::Mul(row, inv / L1, n);
        VX::SpeakerVolumes::Vector::Sqrt(row, n);
      }
    }
  }
  CVxSpeakerPan::CheckRange(pszCase, inN, uOut, out_p, in_fCenter, in_fSpread, in_fFocus);
}
}  // namespace

void CVxSpeakerPan::CheckRange(const char* in_pszName, VxUInt32 in_uIn, VxUInt32 in_uOut, const VxReal32* in_pMatrix,
                               VxReal32 in_fCenter, VxReal32 in_fSpread, VxReal32 in_fFocus) {
  if (!g_settings.bDebugOutOfRangeCheckEnabled) return;
  if (VX::SpeakerVolumes::Matrix::CheckRangeOfMixingMatrix(in_uIn, in_uOut, in_pMatrix, g_settings.fDebugOutOfRangeLimit)) return;
  char szMsg[200];
  std::snprintf(szMsg, sizeof(szMsg), "%s (%f, %f, %f)", in_pszName, (double)in_fCenter, (double)in_fSpread, (double)in_fFocus);
  VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error, szMsg);
}

void CVxSpeakerPan::GetSpeakerVolumes(const VxTransform& in_emitter, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                      VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_supportedInputConfig,
                                      VxUInt32 in_uInputChanSel, VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo) {
  GetSpeakerVolumesImpl<true>(in_emitter, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, in_supportedInputConfig,
                              in_uInputChanSel, in_outputConfig, in_pInfo);
}

void CVxSpeakerPan::GetSpeakerVolumesScalar(const VxTransform& in_emitter, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                            VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_supportedInputConfig,
                                            VxUInt32 in_uInputChanSel, VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo) {
  GetSpeakerVolumesImpl<false>(in_emitter, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, in_supportedInputConfig,
                               in_uInputChanSel, in_outputConfig, in_pInfo);
}
