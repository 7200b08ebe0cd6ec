// The listener's work on rays inside a frame: gathering a listener's rays with their weights,
// placing each ray in the listener's frame, turning the rays into one speaker-volume matrix per
// connected object, audio objects heard along several rays, and the rays' 3D filtering.
#include <alloca.h>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "gameobjects/VxEmitterListenerPair.h"
#include "gameobjects/VxListener.h"
#include "gamesync/VxConversionTable.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxMixConnection.h"
#include "lower/VxVolumeThreshold.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "panning/VxPositioningData.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

namespace SV = VX::SpeakerVolumes;

const VxReal32 CVxListener::m_matIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace {

// Rows side (top × front), top, front.
void RotationFromFrontTop(const VxVector& in_front, const VxVector& in_top, VxReal32* out_m) {
  // The order of the operands fixes the handedness: top (0,1,0) and front (0,0,1) give side
  // (1,0,0), so an unrotated object yields the identity.
  const VxVector side = VxMath::CrossProduct(in_top, in_front);
  const VxReal32 m[9] = {side.X, side.Y, side.Z, in_top.X, in_top.Y, in_top.Z, in_front.X, in_front.Y, in_front.Z};
  memcpy(out_m, m, sizeof(m));
}

bool RangeCheckOn() { return g_settings.bDebugOutOfRangeCheckEnabled; }

bool InRange(VxUInt32 in_uIn, VxUInt32 in_uOut, const VxReal32* in_pMatrix) {
  return SV::Matrix::CheckRangeOfMixingMatrix(in_uIn, in_uOut, in_pMatrix, g_settings.fDebugOutOfRangeLimit);
}

void PostOutOfRange(const char* in_pszWhat, const VX::Monitor::MsgContext& in_ctx) {
  VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error, in_pszWhat,
                                      in_ctx);
}

void PostOutOfRangeRay(const char* in_pszWhat, VxUInt32 in_uRay, const VX::Monitor::MsgContext& in_ctx) {
  VX::SoundEngine::Report::PostArgs(VX::Monitor::ErrorCode_AudioOutOfRangeRay, VX::Monitor::ErrorLevel_Error, in_ctx,
                                    in_pszWhat, (unsigned int)in_uRay);
}

// Only a standard configuration has a speaker mask to strip; the others pass through unchanged. An
// input made of the LFE alone comes back with no channels, which the caller tests before it pans.
VxChannelConfig WithoutLfe(VxChannelConfig in_config) {
  return in_config.eConfigType == VX_ChannelConfigType_Standard
             ? VxChannelConfig::Standard(in_config.uChannelMask & ~VX_SPEAKER_LOW_FREQUENCY)
             : in_config;
}

// Scratch on the stack, 16-byte aligned.
#define VX_STACK_FLOATS(n) \
  reinterpret_cast<VxReal32*>((reinterpret_cast<uintptr_t>(alloca((n) * sizeof(VxReal32) + 16)) + 15) & ~(uintptr_t)15)

}  // namespace

// A cubic that falls from about 0.984 at 0 to about 0.045 at 100. It stays positive over the
// clamped range, so ComputeRayWeightsCorrection can divide by it; beyond the range the cubic would
// turn upward again, hence the clamp.
VxReal32 CVxListener::GetLPFLoudness(VxReal32 in_f) {
  const VxReal32 x = in_f < 0.0f ? 0.0f : (in_f > 100.0f ? 100.0f : in_f);
  return 0.984305203f + x * (-0.00115175906f + x * (-0.000175465437f + x * 9.30272222e-07f));
}

// Climbs slightly to about 0.997 near 9, then falls to about 0.20 at 100, so this one is positive
// over its clamped range as well.
VxReal32 CVxListener::GetHPFLoudness(VxReal32 in_f) {
  const VxReal32 x = in_f < 0.0f ? 0.0f : (in_f > 100.0f ? 100.0f : in_f);
  const VxReal32 v = 0.982247949f + x * (0.00316785835f + x * (-0.000182098593f + x * 7.24402923e-07f));
  return v < 1.0f ? v : 1.0f;
}

VxUInt32 CVxListener::GatherRays(const VxRayVolumeData* in_pRays, VxUInt32 in_uNumRays, VxGameObjectID in_listener,
                                 VxUInt32 in_eConnectionType, const VxRayVolumeData** out_ppRays, VxReal32* out_pWeights) {
  VxUInt32 n = 0;
  VxReal32 fMax = 0.0f;
  for (VxUInt32 i = 0; i < in_uNumRays; ++i) {
    if (in_pRays[i].ListenerID() != in_listener) continue;
    const VxReal32 g = in_pRays[i].GetGainForConnectionType(in_eConnectionType);
    out_ppRays[n] = &in_pRays[i];
    out_pWeights[n] = g;
    if (g > fMax) fMax = g;
    ++n;
  }
  // Weights are relative to the loudest ray: gains 0.5 and 0.25 become 1 and 0.5. When the largest
  // gain is practically zero the division would blow up or give NaN, so the rays then count
  // equally.
  if (fMax > 1.1920929e-07f) {
    for (VxUInt32 i = 0; i < n; ++i) out_pWeights[i] /= fMax;
  } else {
    for (VxUInt32 i = 0; i < n; ++i) out_pWeights[i] = 1.0f;
  }
  return n;
}

void CVxListener::ComputeRayWeightsCorrection(VxUInt32 in_uNumRays, VxReal32 in_fLPF, VxReal32 in_fHPF,
                                              const VxRayVolumeData* const* in_ppRays, VxReal32* io_pWeights) {
  // Reads the filter values that ComputeFiltering3D stores in the rays, so that has to run first.
  // A ray filtered like the connection keeps its weight; with the connection at LPF 0 and a ray at
  // LPF 100, the weight shrinks to about 0.045 of itself. Against a weighted-mean connection
  // value, a less filtered ray can end above 1.
  const VxReal32 fConnLPF = GetLPFLoudness(in_fLPF), fConnHPF = GetHPFLoudness(in_fHPF);
  for (VxUInt32 i = 0; i < in_uNumRays; ++i)
    io_pWeights[i] *= (GetLPFLoudness(in_ppRays[i]->fLPF) / fConnLPF) * (GetHPFLoudness(in_ppRays[i]->fHPF) / fConnHPF);
}

void CVxListener::Apply3dTransforms(const Vx3dData& in_data, VxUInt32 in_uNumRays, const VxRayVolumeData* const* in_ppRays,
                                    VxUInt8 in_eModeObject, VxUInt8 in_eModeVoice, const CVxListener& in_listener,
                                    const CVxConversionTable* in_pSpreadCurve, const CVxConversionTable* in_pFocusCurve,
                                    Vx3dData* out_pData) {
  if (in_uNumRays == 0) VX_ASSERT_MSG("in_numRays > 0");
  if (!in_listener.IsSpatialized()) {
    for (VxUInt32 i = 0; i < in_uNumRays; ++i) out_pData[i] = Vx3dData();
    return;
  }
  // Rows of L are the listener's side, top and front axes, so a dot product with a row gives the
  // coordinate along that axis.
  const VxReal32* L = in_listener.GetMatrix();
  const VxVector64& lp = in_listener.GetTransform().Position();
  for (VxUInt32 i = 0; i < in_uNumRays; ++i) {
    const VxRayVolumeData& ray = *in_ppRays[i];
    Vx3dData& out = out_pData[i];
    out = in_data;
    VxVector p{};
    VxReal32 R[9];
    memcpy(R, m_matIdentity, sizeof(R));
    if (in_eModeVoice != Vx3DSpatialization_None) {
      const VxVector64& rp = ray.Position();
      // The subtraction is done before narrowing to 32 bits. With a ray at 16777217 and the
      // listener at 16777216 the difference is 1; narrowing first would round both to the same
      // float and give 0.
      const VxVector v{(VxReal32)(rp.X - lp.X), (VxReal32)(rp.Y - lp.Y), (VxReal32)(rp.Z - lp.Z)};
      const VxReal32 fScale = ray.ScalingFactor();
      // World offset turned into the listener's axes, then divided by the ray's scaling factor,
      // which must not be zero. A ray 10 units straight ahead with a factor of 2 lands at (0, 0,
      // 5).
      p.X = (L[0] * v.X + L[1] * v.Y + L[2] * v.Z) / fScale;
      p.Y = (L[3] * v.X + L[4] * v.Y + L[5] * v.Z) / fScale;
      p.Z = (L[6] * v.X + L[7] * v.Y + L[8] * v.Z) / fScale;
      if (in_eModeVoice != Vx3DSpatialization_Position) {
        // The ray's own orientation seen from the listener: E row i projected on listener row j.
        VxReal32 E[9];
        RotationFromFrontTop(ray.Emitter().OrientationFront(), ray.Emitter().OrientationTop(), E);
        // This is E times the transpose of L, so R holds the emitter's axes in listener
        // coordinates. An emitter oriented exactly like the listener gives the identity, the same
        // as the position-only mode.
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) R[r * 3 + c] = E[r * 3] * L[c * 3] + E[r * 3 + 1] * L[c * 3 + 1] + E[r * 3 + 2] * L[c * 3 + 2];
      }
      VxReal32 fSpread = ray.Spread(), fFocus = 0.0f;
      if (in_pSpreadCurve || in_pFocusCurve) {
        // This distance is measured from the listener's own position, already scaled. It differs
        // from the ray's stored distance when a distance probe is set.
        const VxReal32 d = VxMath::Magnitude(p);
        if (in_pSpreadCurve) fSpread = in_pSpreadCurve->Convert(d);
        if (in_pFocusCurve) fFocus = in_pFocusCurve->Convert(d);
      }
      // The aperture bounds the spread whether it came from the curve or from the ray. The values
      // are percentages: an object spread of 50, a curve value of 80 and an aperture of 60 give 50
      // × 60 × 0.01 = 30. Focus has no fallback in the ray, so without a focus curve it becomes 0.
      if (fSpread > ray.Aperture()) fSpread = ray.Aperture();
      out.spread = in_data.spread * fSpread * 0.01f;
      out.focus = in_data.focus * fFocus * 0.01f;
      out.uEmitterChannelMask = in_data.uEmitterChannelMask & ray.ChannelMask();
    }
    VxReal32 O[9];
    if (in_eModeObject != Vx3DSpatialization_None) {
      const VxVector& d = in_data.xform.position;
      // The object's offset is rotated by R and added after the scaling, so the scaling factor
      // doesn't shrink it. When the voice has no 3D mode, p is zero and R the identity, and the
      // offset is then taken directly in the listener's frame.
      p.X += d.X * R[0] + d.Y * R[3] + d.Z * R[6];
      p.Y += d.X * R[1] + d.Y * R[4] + d.Z * R[7];
      p.Z += d.X * R[2] + d.Y * R[5] + d.Z * R[8];
      VxReal32 B[9];
      RotationFromFrontTop(in_data.xform.front, in_data.xform.top, B);
      // O is B times R: the object's own axes are first read in the emitter's frame, then carried
      // into the listener's.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) O[r * 3 + c] = B[r * 3] * R[c] + B[r * 3 + 1] * R[3 + c] + B[r * 3 + 2] * R[6 + c];
    } else {
      memcpy(O, R, sizeof(O));
    }
    out.xform.position = p;
    // Only the top and front rows are kept, since side can be rebuilt from them by the cross
    // product.
    out.xform.top = VxVector{O[3], O[4], O[5]};
    out.xform.front = VxVector{O[6], O[7], O[8]};
  }
}

// Works in stages on a scratch block holding one matrix of S floats per ray: pan, LFE, listener
// offsets, then weighting and combination into the next matrix. The order matters, because the LFE
// coefficient must exist before the offsets scale it, and the offsets must be in place before rays
// are compared by magnitude.
void CVxListener::ComputeSpeakerMatrixWithRays(const CVxListener& in_listener, VxUInt32 in_uNumRays,
                                               const VxRayVolumeData* const*, const VxReal32* in_pWeights,
                                               const Vx3dData* in_pData, bool in_bRecompute, VxChannelConfig in_inputConfig,
                                               VxChannelConfig in_outputConfig, bool in_bPrevSilent,
                                               VxReal32 in_fNextRayVolume, VxUInt8 in_eMultiPositionType,
                                               const VxBehavioralPositioningData& in_pos,
                                               CVxSpeakerPan::SpeakerInfo* in_pDeviceInfo, VxAudioMix& io_mix,
                                               const VX::Monitor::MsgContext& in_ctx) {
  if (in_uNumRays == 0) {
    VX_ASSERT_MSG("numRays > 0");
    return;
  }
  const VxUInt32 uIn = in_inputConfig.uNumChannels, uOut = in_outputConfig.uNumChannels;
  const VxChannelConfig noLfe = WithoutLfe(in_inputConfig);
  const VxUInt32 S = SV::Matrix::GetNumElements(uIn, uOut);
  VxReal32* scratch = VX_STACK_FLOATS(in_uNumRays * S + 1);
  // The panning branches may fill only some coefficients, or none when there is no device
  // information, so whatever they leave must read as silence.
  memset(scratch, 0, in_uNumRays * S * sizeof(VxReal32));
  // Distance between the rows of two input channels. Rows are stepped by this value and not by
  // uOut, which is only the number of output channels to process.
  const VxUInt32 uRow = SV::Vector::GetNumElements(uOut);

  if (noLfe.uNumChannels > 0) {
    if (!in_listener.IsSpatialized()) {
      // Every input channel spread evenly over the speakers, at constant power over the inputs.
      for (VxUInt32 r = 0; r < in_uNumRays; ++r) {
        VxReal32* m = scratch + r * S;
        // Two input channels get 1/√2 ≈ 0.707 each. Into a 5.1 output this is divided by the five
        // non-LFE speakers, giving about 0.141 per coefficient.
        VxReal32 g = 1.0f / std::sqrt((VxReal32)noLfe.uNumChannels);
        if (in_outputConfig.eConfigType == VX_ChannelConfigType_Standard ||
            in_outputConfig.eConfigType == VX_ChannelConfigType_Anonymous) {
          const VxUInt32 uOutNoLfe = in_outputConfig.HasLFE() ? uOut - 1 : uOut;
          g /= (VxReal32)(uOutNoLfe ? uOutNoLfe : 1);
          for (VxUInt32 o = 0; o < uOutNoLfe; ++o) m[o] = g;
          for (VxUInt32 i = 1; i < noLfe.uNumChannels; ++i) memcpy(m + i * uRow, m + (i - 1) * uRow, uRow * sizeof(VxReal32));
        } else {
          // With other output types there are no speakers to spread over, so only the first output
          // channel is fed; in ambisonics that is the omnidirectional one.
          for (VxUInt32 i = 0; i < noLfe.uNumChannels; ++i) m[i * uRow] = g;
        }
        if (RangeCheckOn() && !InRange(uIn, uOut, m)) PostOutOfRangeRay("ComputeSpeakerMatrix3D (Custom) Ray ", r, in_ctx);
      }
    } else if (in_pos.spatMode != Vx3DSpatialization_None) {
      if (in_pDeviceInfo) {
        CVxSpeakerPan::ComputeSpeakerMatrices_3DSpat(in_pos, in_pData, in_uNumRays, in_inputConfig, noLfe, in_outputConfig, S,
                                                     in_pDeviceInfo, scratch);
        if (RangeCheckOn())
          for (VxUInt32 r = 0; r < in_uNumRays; ++r)
            if (!InRange(uIn, uOut, scratch + r * S)) PostOutOfRange("ComputeSpeakerMatrices_3DSpat", in_ctx);
      }
    } else {
      // The previous matrix already has its rays combined, so it can replace a fresh pan only when
      // there is a single ray.
      if (!in_bRecompute && !in_bPrevSilent && in_uNumRays <= 1 && io_mix.Prev()) {
        memcpy(scratch, io_mix.Prev(), S * sizeof(VxReal32));
      } else if (in_pDeviceInfo) {
        CVxSpeakerPan::ComputeSpeakerMatrix_SpatNone(in_pos, in_inputConfig, in_outputConfig, in_pDeviceInfo, scratch);
        if (RangeCheckOn() && !InRange(uIn, uOut, scratch)) PostOutOfRange("ComputeSpeakerMatrix_SpatNone", in_ctx);
      }
      // A 2D pan doesn't depend on the direction of a ray, so the matrix of ray 0 serves for the
      // others.
      for (VxUInt32 r = 1; r < in_uNumRays; ++r) memcpy(scratch + r * S, scratch, S * sizeof(VxReal32));
    }
  }

  // Relies on the LFE being the last channel on both sides: from 5.1 to 5.1 this sets row 5,
  // column 5. An input with only an LFE skips the panning above and gets just this coefficient.
  if (in_inputConfig.HasLFE() && in_outputConfig.HasLFE())
    for (VxUInt32 r = 0; r < in_uNumRays; ++r) scratch[r * S + (uIn - 1) * uRow + uOut - 1] = 1.0f;

  // The listener's per-speaker offsets, on 3D-spatialised standard paths.
  if (in_listener.VolumeOffsetsLinear() && in_pos.spatMode != Vx3DSpatialization_None &&
      in_inputConfig.eConfigType == VX_ChannelConfigType_Standard &&
      in_outputConfig.eConfigType == VX_ChannelConfigType_Standard) {
    VxReal32* gains = VX_STACK_FLOATS(uRow + 4);
    for (VxUInt32 o = 0; o < uRow; ++o) gains[o] = 1.0f;
    const VxUInt32 uOutMask = in_outputConfig.uChannelMask, uUserMask = in_listener.UserConfig().uChannelMask;
    const VxReal32* pLin = in_listener.VolumeOffsetsLinear();
    // Two counters run over the speaker bits because the masks may differ: uStdIndex counts output
    // speakers and uOffset the listener's configured channels. With output bits 0, 1, 3 and user
    // bits 0 to 3, bit 3 is output speaker 2 but takes offset 3. Both must advance even when the
    // other mask lacks the bit. Speakers without an offset keep gain 1.
    VxUInt32 uOffset = 0, uStdIndex = 0;
    for (VxUInt32 b = 0; b < 32; ++b) {
      const VxUInt32 bit = 1u << b;
      const bool bOut = (uOutMask & bit) != 0, bUser = (uUserMask & bit) != 0;
      if (bOut) {
        // Mask order is not the order of the columns in the matrix, so the index is converted
        // before it is used.
        const VxUInt32 col = VxAudioBuffer::StandardToPipelineIndex(in_outputConfig, uStdIndex++);
        if (bUser && col < uOut) gains[col] = pLin[uOffset];
      }
      if (bUser) ++uOffset;
    }
    for (VxUInt32 r = 0; r < in_uNumRays; ++r)
      for (VxUInt32 i = 0; i < uIn; ++i) SV::Vector::Mul(scratch + r * S + i * uRow, gains, uOut);
  }

  if (!io_mix.IsAllocated()) {
    VX_ASSERT_MSG("io_pObject->mxDirect.IsAllocated()");
    return;
  }
  VxReal32* pNext = io_mix.Next();
  if (in_uNumRays == 1) {
    // GatherRays divides a lone ray's weight by itself, so it should arrive as 1. A tolerance of
    // 1% is allowed, and volumes at or below the threshold or objects outputs are exempt. The
    // weight is applied below in every case.
    if (!((in_pWeights[0] > 0.99f && in_pWeights[0] < 1.01f) || in_fNextRayVolume <= VxAudioLibSettings::g_fVolumeThreshold ||
          in_outputConfig.eConfigType == VX_ChannelConfigType_Objects))
      VX_ASSERT_MSG(
          "(weights[0] > 0.99f && weights[0] < 1.01f) || in_pMixConnection->RayVolume().fNext <= g_fVolumeThreshold || "
          "outputConfig.eConfigType == VX_ChannelConfigType_Objects");
    memcpy(pNext, scratch, S * sizeof(VxReal32));
    SV::Matrix::Mul(pNext, in_pWeights[0], uIn, uOut);
    return;
  }

  // Both combinations below read this matrix before writing it: one adds to it, the other compares
  // magnitudes with it.
  SV::Matrix::Zero(pNext, uIn, uOut);
  if (in_eMultiPositionType == 1) {
    // Several sources: their contributions add up.
    for (VxUInt32 r = 0; r < in_uNumRays; ++r) {
      VxReal32* m = scratch + r * S;
      SV::Matrix::Mul(m, in_pWeights[r], uIn, uOut);
      if (RangeCheckOn() && !InRange(uIn, uOut, m)) PostOutOfRangeRay("ComputeSpeakerMatrix3D (Custom) Ray", r, in_ctx);
      // Two rays with a coefficient of 0.4 and weights 1 and 0.5 sum to 0.4 + 0.2 = 0.6.
      SV::Matrix::MAdd(pNext, m, 1.0f, uIn, uOut);
    }
    return;
  }
  // One source heard from several directions. On an ambisonic output the rays are decoded to the
  // sphere and the loudest contribution kept per direction; elsewhere, per coefficient.
  if (in_outputConfig.eConfigType == VX_ChannelConfigType_Ambisonic) {
    CVxSpeakerPan::MultiDirectionAmbisonicPan(in_inputConfig, in_outputConfig, scratch, S, in_pWeights, in_uNumRays, pNext);
    if (RangeCheckOn() && !InRange(uIn, uOut, pNext)) PostOutOfRange("MultiDirectionAmbisonicPan", in_ctx);
    return;
  }
  for (VxUInt32 r = 0; r < in_uNumRays; ++r) {
    const VxReal32* m = scratch + r * S;
    const VxReal32 w = in_pWeights[r];
    for (VxUInt32 k = 0; k < S; ++k) {
      const VxReal32 v = m[k] * w;
      // The comparison ignores the sign but the stored value keeps it: 0.5 at weight 1 and -0.8 at
      // weight 0.75 leave -0.6. Taking the larger one, not the sum, keeps a single source from
      // growing louder with each extra direction.
      if (std::fabs(v) >= std::fabs(pNext[k])) pNext[k] = v;
    }
    if (RangeCheckOn() && !InRange(uIn, uOut, pNext)) PostOutOfRange("MultiDirectionAmbisonicPan", in_ctx);
  }
}

void CVxListener::ComputeSpeakerMatrixWithRays(const CVxListener& in_listener, VxUInt32 in_uNumRays,
                                               const VxRayVolumeData* const* in_ppRays, const VxReal32* in_pWeights,
                                               const Vx3dData* in_pData, bool in_bRecompute, VxChannelConfig in_inputConfig,
                                               VxMixConnection& in_conn, VxConnectedObject& io_obj,
                                               VxUInt8 in_eMultiPositionType, const VxBehavioralPositioningData& in_pos,
                                               const VX::Monitor::MsgContext& in_ctx) {
  const VxChannelConfig out = io_obj.GetMxOutputConfig();
  // An objects output needs no speaker layout, so the lookup is skipped. That case and a device
  // that isn't found both pass null speaker information on.
  VxDevice* pDevice = out.eConfigType == VX_ChannelConfigType_Objects ? nullptr : CVxOutputMgr::FindDevice(in_conn.GetOutputBusCtx());
  ComputeSpeakerMatrixWithRays(in_listener, in_uNumRays, in_ppRays, in_pWeights, in_pData, in_bRecompute, in_inputConfig,
                               out, in_conn.IsPrevSilent(), in_conn.RayVolume().fNext, in_eMultiPositionType, in_pos,
                               pDevice ? pDevice->GetSpeakerInfo() : nullptr, io_obj.Mix(), in_ctx);
}

void CVxListener::ComputeSpeakerMatrixForObject(VxReal32 in_fWeight, const Vx3dData& in_data, VxChannelConfig in_inputConfig,
                                                VxConnectedObject& io_obj, Vx3dData& out_objData) {
  // The 3D data is stored before the matrix is checked, so the caller receives it even when the
  // mix has no next matrix.
  out_objData = in_data;
  VxReal32* pNext = io_obj.Mix().Next();
  if (!pNext) return;
  const VxChannelConfig out = io_obj.GetMxOutputConfig();
  CVxSpeakerPan::GetSpeakerVolumesDirectNoMask(in_inputConfig, out, pNext);
  SV::Matrix::Mul(pNext, in_fWeight, in_inputConfig.uNumChannels, out.uNumChannels);
}

void CVxListener::MultiDirectionGainCorrectionForObjects(VxUInt32 in_uNumRays, const VxRayVolumeData* const* in_ppRays,
                                                         const VxReal32* in_pWeights, VxConnectedObject* const* in_ppObjects,
                                                         const Vx3dData* const* in_ppData, const VxUInt8* in_pModes,
                                                         VxUInt32 in_uNumObjects) {
  using namespace SpeakerPan::MultiDirection;
  if (in_uNumRays == 0) return;
  // Five parallel arrays indexed by ray, so the normalisation can treat the rays as one set of
  // directions. They live on the stack and vanish on return.
  VxVector* dirs = reinterpret_cast<VxVector*>(VX_STACK_FLOATS(3 * in_uNumRays));
  VxReal32* spreads = VX_STACK_FLOATS(in_uNumRays);
  VxReal32* volumes = VX_STACK_FLOATS(in_uNumRays);
  VxReal32* gains = VX_STACK_FLOATS(in_uNumRays);
  VxUInt32* found = reinterpret_cast<VxUInt32*>(VX_STACK_FLOATS(in_uNumRays));
  for (VxUInt32 first = 0; first < in_uNumObjects; ++first) {
    if (in_pModes[first] == Vx3DSpatialization_None) continue;
    const VxUInt64 key = in_ppObjects[first]->InputKey();
    // A group is handled at its first spatialised object only.
    bool bSeen = false;
    // Scanning the earlier objects replaces a table of visited keys. Without it, a group of three
    // objects would have its gains applied three times.
    for (VxUInt32 k = 0; k < first && !bSeen; ++k)
      bSeen = in_pModes[k] != Vx3DSpatialization_None && in_ppObjects[k]->InputKey() == key;
    if (bSeen) continue;
    for (VxUInt32 j = 0; j < in_uNumRays; ++j) {
      dirs[j] = VxVector{};
      spreads[j] = k_minSpread;
      volumes[j] = k_minVolume;
      // An index equal to the object count means that no object stands for this ray. Such a ray
      // still enters the normalisation, with a zero direction and the minimum spread and volume,
      // and is skipped when the gains are applied.
      found[j] = in_uNumObjects;
      for (VxUInt32 k = 0; k < in_uNumObjects; ++k) {
        // Objects are paired with rays by ray ID, not by array position, and the first match wins.
        if (in_ppObjects[k]->InputKey() != key || in_ppObjects[k]->RayID() != in_ppRays[j]->ID()) continue;
        found[j] = k;
        const Vx3dData& d = *in_ppData[k];
        spreads[j] = d.spread > k_minSpread ? d.spread : k_minSpread;
        volumes[j] = in_pWeights[j] > k_minVolume ? in_pWeights[j] : k_minVolume;
        const VxReal32 len = VxMath::Magnitude(d.xform.position);
        // An object exactly at the listener has no direction; the zero vector stays, and the
        // division by zero is avoided.
        if (len > 0.0f) dirs[j] = d.xform.position * (1.0f / len);
        break;
      }
    }
    GetMultiDirObjectNormalizationGains(in_uNumRays, dirs, spreads, volumes, gains);
    for (VxUInt32 j = 0; j < in_uNumRays; ++j) {
      if (found[j] >= in_uNumObjects) continue;
      VxConnectedObject& obj = *in_ppObjects[found[j]];
      if (!obj.Mix().Next()) continue;
      SV::Matrix::Mul(obj.Mix().Next(), gains[j], obj.GetInputConfig().uNumChannels, obj.GetNumMxOutputChannels());
    }
  }
}

VxReal32 CVxListener::ComputeConeAttenuation(VxReal32 in_fInner, VxReal32 in_fOuter, VxReal32 in_fAngle, VxReal32 in_fOutsideDB,
                                             VxReal32& out_fFactor) {
  if (in_fAngle <= in_fInner) {
    out_fFactor = 0.0f;
    return 1.0f;
  }
  // The early return above and the test against the outer angle leave the division only for angles
  // strictly between the two, so its denominator is positive. The interpolation is in dB: with
  // inner 0.5, outer 1.5, angle 1.0 and -12 dB outside, the factor is 0.5 and the gain -6 dB,
  // about 0.5.
  out_fFactor = in_fAngle >= in_fOuter ? 1.0f : (in_fAngle - in_fInner) / (in_fOuter - in_fInner);
  return VxMath::dBToLin(out_fFactor * in_fOutsideDB);
}

void CVxListener::ComputeVolumeRays(const VolumeRayCurves& in_c, bool in_bRoomBus, VxRayVolumeData* io_pRays,
                                    VxUInt32 in_uNumRays) {
  if (in_bRoomBus) {
    ComputeRoomBusVolumeRays(io_pRays, in_uNumRays);
    return;
  }
  // An environment value of exactly 0 leaves its factor at 1, whatever the curve says at 0.
  auto factor = [](const CVxConversionTable* in_pCurve, VxReal32 in_x) {
    return in_x == 0.0f ? 1.0f : in_pCurve->Convert(in_x);
  };
  for (VxUInt32 i = 0; i < in_uNumRays; ++i) {
    VxRayVolumeData& r = io_pRays[i];
    // With an attenuation the gains are written afresh. Without one, the factors below multiply
    // what the rays already hold, so a second call on the same rays would apply them twice.
    if (in_c.bHasAttenuation) {
      const VxReal32 d = r.Distance();
      r.fDryMixGain = in_c.pDry ? in_c.pDry->Convert(d) : 1.0f;
      // The aux gains copy the dry value before the cone multiplies it, so the cone affects the
      // dry path alone. Moving these lines below the cone would attenuate the aux sends too.
      r.fGameDefAuxMixGain = !in_c.pGameDefAux ? 1.0f : in_c.pGameDefAux == in_c.pDry ? r.fDryMixGain : in_c.pGameDefAux->Convert(d);
      r.fUserDefAuxMixGain = !in_c.pUserDefAux ? 1.0f : in_c.pUserDefAux == in_c.pDry ? r.fDryMixGain : in_c.pUserDefAux->Convert(d);
      if (in_c.bConeEnabled)
        r.fDryMixGain *= ComputeConeAttenuation(in_c.fConeInner, in_c.fConeOuter, r.EmitterAngle(), in_c.fConeOutsideVolumeDB,
                                                r.fConeInterp);
    }
    // Gathers the factors common to the three gains, while obstruction goes straight into the dry
    // one. Starting from 0.5 everywhere, with occlusion 0.5, obstruction 0.8 and nothing else, dry
    // ends at 0.2 and both aux gains at 0.25.
    VxReal32 all = 1.0f;
    if (in_c.pOcclusion) all *= factor(in_c.pOcclusion, r.Occlusion());
    if (in_c.pTransmission) all *= factor(in_c.pTransmission, r.TransmissionLoss());
    if (in_c.pObstruction) r.fDryMixGain *= factor(in_c.pObstruction, r.Obstruction());
    if (in_c.pDiffraction) all *= factor(in_c.pDiffraction, r.Diffraction());
    all *= r.PathGain();
    r.fDryMixGain *= all;
    r.fGameDefAuxMixGain *= all;
    r.fUserDefAuxMixGain *= all;
  }
}

void CVxListener::ComputeRoomBusVolumeRays(VxRayVolumeData* io_pRays, VxUInt32 in_uNumRays) {
  // A setting that is zero or negative counts as 1, which keeps the denominator below from
  // reaching zero at non-negative distances.
  const VxReal32 m = g_settings.fGameUnitsToMeters > 0.0f ? g_settings.fGameUnitsToMeters : 1.0f;
  auto sq = [](VxReal32 in_fPercent) {
    const VxReal32 c = 1.0f - in_fPercent * 0.01f;
    return c * c;
  };
  for (VxUInt32 i = 0; i < in_uNumRays; ++i) {
    VxRayVolumeData& r = io_pRays[i];
    // At distance 4 with 0.25 meters per unit the distance term is 1 / (1 + 1) = 0.5. An occlusion
    // of 50 contributes 0.5² = 0.25, so the gain is 0.125. The curves, the cone and the path gain
    // play no part here.
    const VxReal32 all = 1.0f / (r.Distance() * m + 1.0f) * sq(r.Occlusion()) * sq(r.TransmissionLoss()) * sq(r.Diffraction());
    r.fDryMixGain = all * sq(r.Obstruction());
    r.fGameDefAuxMixGain = all;
    r.fUserDefAuxMixGain = all;
  }
}

void CVxListener::ComputeFiltering3D(const Filtering3DCurves& in_c, bool in_bRoomBus, bool in_bWeightedMode,
                                     VxRayVolumeData* io_pRays, VxUInt32 in_uNumRays, VxMixConnection& io_conn) {
  VxReal32 fLPF, fHPF;
  // On false the two locals were never set, so the connection must be left with the values it has.
  if (!ComputeFiltering3D(in_c, in_bRoomBus, in_bWeightedMode, io_pRays, in_uNumRays, io_conn.GetListenerID(),
                          io_conn.GetType(), fLPF, fHPF))
    return;
  io_conn.SetPositionDependentLPF(fLPF);
  io_conn.SetPositionDependentHPF(fHPF);
}

bool CVxListener::ComputeFiltering3D(const Filtering3DCurves& in_c, bool in_bRoomBus, bool in_bWeightedMode,
                                     VxRayVolumeData* io_pRays, VxUInt32 in_uNumRays, VxGameObjectID in_listener,
                                     VxUInt32 in_eConnectionType, VxReal32& out_fLPF, VxReal32& out_fHPF) {
  if (in_bRoomBus) return false;
  // The minimum starts from the top of the range and the weighted sum from zero. If no ray belongs
  // to the listener, these starting values are the result: 100 in the minimum mode, 0 in the
  // weighted one.
  VxReal32 fLPF = in_bWeightedMode ? 0.0f : 100.0f, fHPF = fLPF, W = 0.0f;
  const bool bDirect = in_eConnectionType == ConnectionType_Direct;
  auto raise = [](VxReal32& io_v, const CVxConversionTable* in_pCurve, VxReal32 in_x) {
    // An environment value of exactly 0 adds no filtering, even if the curve is above 0 there.
    // Contributions don't add up: the largest one stays.
    if (!in_pCurve || in_x == 0.0f) return;
    const VxReal32 v = in_pCurve->Convert(in_x);
    if (v > io_v) io_v = v;
  };
  for (VxUInt32 i = 0; i < in_uNumRays; ++i) {
    VxRayVolumeData& ray = io_pRays[i];
    if (ray.ListenerID() != in_listener) continue;
    VxReal32 lpf = in_c.pDistanceLPF ? in_c.pDistanceLPF->Convert(ray.Distance()) : 0.0f;
    VxReal32 hpf = in_c.pDistanceHPF ? in_c.pDistanceHPF->Convert(ray.Distance()) : 0.0f;
    // fConeInterp is the cone factor that ComputeVolumeRays stores, so the volumes come first.
    // Halfway through the cone, a cone LPF of 40 contributes 20.
    const VxReal32 coneL = ray.fConeInterp * in_c.fConeLPF, coneH = ray.fConeInterp * in_c.fConeHPF;
    if (coneL > lpf) lpf = coneL;
    if (coneH > hpf) hpf = coneH;
    raise(lpf, in_c.pOcclusionLPF, ray.Occlusion());
    raise(hpf, in_c.pOcclusionHPF, ray.Occlusion());
    raise(lpf, in_c.pTransmissionLPF, ray.TransmissionLoss());
    raise(hpf, in_c.pTransmissionHPF, ray.TransmissionLoss());
    if (bDirect) {  // obstruction filters the direct path only
      raise(lpf, in_c.pObstructionLPF, ray.Obstruction());
      raise(hpf, in_c.pObstructionHPF, ray.Obstruction());
    }
    raise(lpf, in_c.pDiffractionLPF, ray.Diffraction());
    raise(hpf, in_c.pDiffractionHPF, ray.Diffraction());
    // Each ray keeps its own values as well, since ComputeRayWeightsCorrection later compares them
    // with the connection's.
    ray.fLPF = lpf;
    ray.fHPF = hpf;
    if (in_bWeightedMode) {
      const VxReal32 a = ray.GetGainForConnectionType(in_eConnectionType) * GetLPFLoudness(lpf) * GetHPFLoudness(hpf);
      // Squaring makes the weight a power, so loud rays dominate the mean. LPF 20 at amplitude 1
      // and LPF 60 at amplitude 0.5 give (20 + 15) / 1.25 = 28.
      const VxReal32 w = a * a;
      W += w;
      fLPF += lpf * w;
      fHPF += hpf * w;
    } else {
      if (lpf < fLPF) fLPF = lpf;
      if (hpf < fHPF) fHPF = hpf;
    }
  }
  // When the rays are all silent the sums are 0 too, and skipping the division returns 0 instead
  // of NaN.
  if (in_bWeightedMode && W > 0.0f) {
    fLPF /= W;
    fHPF /= W;
  }
  out_fLPF = fLPF;
  out_fHPF = fHPF;
  return true;
}
