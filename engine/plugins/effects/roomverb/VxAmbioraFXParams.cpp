/*
 * Turns authored parameter values into the ones the reverb works with, either a whole serialized
 * block at once or a single ID at a time. Both routes write the same three groups of m_params:
 * live values, static values and tuning. Gains arrive in dB and are stored linear. A successful
 * write to a live or static value raises that group's change flag, while a tuning value set by ID
 * raises neither.
 */
#include "plugins/effects/roomverb/VxAmbioraFXParams.h"

#include <cmath>
#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

namespace {

using VX::FX::ClampParam;
using VX::FX::DbToLin;

// The late gain is authored with a −3 dB offset.
inline VxReal32 LateDbToLin(VxReal32 in_fDb) { return powf(10.0f, in_fDb * 0.05f - 0.15f); }

// The tuning fields in ID order (100 to 110).
VxReal32* TuningField(VxAmbioraTuningParams& io_t, VxInt16 in_id) {
  // The table holds addresses inside the struct passed in, so one lookup serves both the live
  // tuning and a local set of defaults. Its order must follow the IDs: 104 gives index 4,
  // fLineRatioHigh. The index is not checked here, so callers must pass only IDs from 100 to 110.
  VxReal32* fields[] = {&io_t.fLongestLineLowMs, &io_t.fLongestLineHighMs, &io_t.fLineJitterPct,
                        &io_t.fLineRatioLow,      &io_t.fLineRatioHigh,      &io_t.fDiffuserStepPct,
                        &io_t.fDiffuserLongestMs, &io_t.fDiffuserJitterPct,  &io_t.fDcCutoffHz,
                        &io_t.fUnitStaggerMs,     &io_t.fUnitStaggerJitterPct};
  return fields[in_id - VX_AMBIORAFXPARAM_FIRSTTUNING_ID];
}

}  // namespace

VX::IVxPluginParam* CreateVxAmbioraFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxAmbioraFXParams::Create(in_pAllocator);
}

CVxAmbioraFXParams::CVxAmbioraFXParams(const CVxAmbioraFXParams& in_other) : m_params(in_other.m_params) {
  // A copy starts with both flags raised whatever the source held, so its user treats every value
  // as new even if the source's changes were already consumed.
  m_params.bRtpcChanged = true;
  m_params.bStaticChanged = true;
}

VXRESULT CVxAmbioraFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  const VxAmbioraFXParams d;
  VxAmbioraRtpcParams& r = m_params.rtpc;
  VxAmbioraStaticParams& s = m_params.stat;
  // The reads below follow the block's byte order, so none may be moved, added or dropped without
  // changing the block format. With one-byte bools they add up to 46 four-byte values and 2 bools,
  // 46 × 4 + 2 = 186, the size given to Finish.
  VX::FX::ParamBlockReader rd(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  rd.F32(r.fDecaySec, d.rtpc.fDecaySec);
  rd.F32(r.fHighFreqDecayRatio, d.rtpc.fHighFreqDecayRatio);
  rd.F32(r.fDiffusionPct, d.rtpc.fDiffusionPct);
  rd.F32(r.fWidthDeg, d.rtpc.fWidthDeg);
  VxReal32* tone[9] = {&r.fTone1GainDb, &r.fTone1FreqHz, &r.fTone1Q, &r.fTone2GainDb, &r.fTone2FreqHz,
                       &r.fTone2Q,      &r.fTone3GainDb, &r.fTone3FreqHz, &r.fTone3Q};
  const VxReal32* toneDefaults[9] = {&d.rtpc.fTone1GainDb, &d.rtpc.fTone1FreqHz, &d.rtpc.fTone1Q,
                                     &d.rtpc.fTone2GainDb, &d.rtpc.fTone2FreqHz, &d.rtpc.fTone2Q,
                                     &d.rtpc.fTone3GainDb, &d.rtpc.fTone3FreqHz, &d.rtpc.fTone3Q};
  for (int i = 0; i < 9; ++i) rd.F32(*tone[i], *toneDefaults[i]);
  // These levels are in dB in the block but linear in the struct, so their defaults are listed in
  // dB instead of being taken from d. Each goes through f and is stored only when the read reports
  // success; otherwise the old linear gain stays.
  VxReal32* gains[6] = {&r.fFrontGain, &r.fRearGain, &r.fCenterGain, &r.fLfeGain, &r.fDryGain, &r.fEarlyGain};
  const VxReal32 gainDefaultsDb[6] = {0.0f, 0.0f, 0.0f, -96.0f, 0.0f, -20.0f};
  for (int i = 0; i < 6; ++i)
    if (rd.F32(f, gainDefaultsDb[i])) *gains[i] = DbToLin(f);
  if (rd.F32(f, -20.0f)) r.fLateGain = LateDbToLin(f);
  rd.Bool(s.bEarlyOn);
  rd.U32(s.uEarlyPatternIndex);
  rd.F32(s.fLateDelayMs, d.stat.fLateDelayMs);
  rd.F32(s.fEarlyTimeScalePct, d.stat.fEarlyTimeScalePct);
  rd.F32(s.fEarlyRearDelayMs, d.stat.fEarlyRearDelayMs);
  rd.F32(s.fLongestLinePct, d.stat.fLongestLinePct);
  rd.F32(s.fLineRatioPct, d.stat.fLineRatioPct);
  rd.U32(s.uUnitCount);
  rd.Bool(s.bToneOn);
  for (int k = 0; k < 3; ++k) {
    rd.U32(s.eToneSlot[k]);
    rd.U32(s.eToneType[k]);
  }
  if (rd.F32(f, 0.0f)) s.fInCenterGain = DbToLin(f);
  if (rd.F32(f, -96.0f)) s.fInLfeGain = DbToLin(f);
  // The defaults are copied on each pass because TuningField needs a writable struct and d is
  // const.
  for (VxInt16 id = VX_AMBIORAFXPARAM_FIRSTTUNING_ID; id <= VX_AMBIORAFXPARAM_LASTTUNING_ID; ++id) {
    VxAmbioraTuningParams defaults = d.tuning;
    rd.F32(*TuningField(m_params.tuning, id), *TuningField(defaults, id));
  }
  // Both flags go up before Finish reports its result, so values already read are picked up even
  // when the block is reported as bad.
  m_params.bRtpcChanged = true;
  m_params.bStaticChanged = true;
  return rd.Finish(VX_AMBIORAFX_BLOCK_SIZE);
}

VXRESULT CVxAmbioraFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  VX_ASSERT(in_pValue != NULL);
  if (!in_pValue) return VX_InvalidParameter;
  VxAmbioraRtpcParams& r = m_params.rtpc;
  VxAmbioraStaticParams& s = m_params.stat;
  // A value shorter than its type is refused and the target keeps its old content. Copying bytes
  // instead of casting the pointer lets the host pass an unaligned value.
  auto f32 = [&](VxReal32& out_f) {
    if (in_uParamSize < sizeof(VxReal32)) return false;
    std::memcpy(&out_f, in_pValue, sizeof(VxReal32));
    return true;
  };
  auto u32 = [&](VxUInt32& out_u) {
    if (in_uParamSize < sizeof(VxUInt32)) return false;
    std::memcpy(&out_u, in_pValue, sizeof(VxUInt32));
    return true;
  };
  // A size of zero reads as false without touching the pointer.
  const bool b = in_uParamSize >= 1 && *static_cast<const VxUInt8*>(in_pValue) != 0;
  VxReal32 f = 0.0f;
  bool bRtpc = true, bRead = true;
  switch (in_paramID) {
    case 10: bRead = f32(r.fDecaySec); break;
    case 11: bRead = f32(r.fHighFreqDecayRatio); break;
    // Clamped values pass through the local f, so the field never holds an out-of-range number,
    // not even briefly.
    case 15: if ((bRead = f32(f))) r.fDiffusionPct = ClampParam(f, 0.0f, 100.0f); break;
    case 16: if ((bRead = f32(f))) r.fWidthDeg = ClampParam(f, 0.0f, 180.0f); break;
    case 23: if ((bRead = f32(f))) r.fTone1GainDb = ClampParam(f, -32.0f, 32.0f); break;
    case 24: bRead = f32(r.fTone1FreqHz); break;
    case 25: bRead = f32(r.fTone1Q); break;
    case 28: if ((bRead = f32(f))) r.fTone2GainDb = ClampParam(f, -32.0f, 32.0f); break;
    case 29: bRead = f32(r.fTone2FreqHz); break;
    case 30: bRead = f32(r.fTone2Q); break;
    case 33: if ((bRead = f32(f))) r.fTone3GainDb = ClampParam(f, -32.0f, 32.0f); break;
    case 34: bRead = f32(r.fTone3FreqHz); break;
    case 35: bRead = f32(r.fTone3Q); break;
    // Clamping happens in dB, before the conversion, which bounds the stored gain between about
    // 0.0000153 (−96.3 dB) and 1 (0 dB).
    case 50: if ((bRead = f32(f))) r.fFrontGain = DbToLin(ClampParam(f, -96.3f, 0.0f)); break;
    case 51: if ((bRead = f32(f))) r.fRearGain = DbToLin(ClampParam(f, -96.3f, 0.0f)); break;
    case 52: if ((bRead = f32(f))) r.fCenterGain = DbToLin(ClampParam(f, -96.3f, 0.0f)); break;
    case 53: if ((bRead = f32(f))) r.fLfeGain = DbToLin(ClampParam(f, -96.3f, 0.0f)); break;
    case 60: if ((bRead = f32(f))) r.fDryGain = DbToLin(ClampParam(f, -96.3f, 0.0f)); break;
    case 61: if ((bRead = f32(f))) r.fEarlyGain = DbToLin(ClampParam(f, -96.3f, 0.0f)); break;
    // The offset comes after the clamp, so 0 dB is stored as about 0.708, the highest late gain
    // this route can set.
    case 62: if ((bRead = f32(f))) r.fLateGain = LateDbToLin(ClampParam(f, -96.3f, 0.0f)); break;
    default:
      // IDs that are not live values land here, and the inner switch sorts them into static,
      // tuning or unknown. The last two return directly and so skip the flag code at the end.
      bRtpc = false;
      switch (in_paramID) {
        case 0: bRead = u32(s.uEarlyPatternIndex); break;
        case 1: bRead = f32(s.fLateDelayMs); break;
        case 2: bRead = f32(s.fEarlyTimeScalePct); break;
        case 3: bRead = f32(s.fEarlyRearDelayMs); break;
        case 4: s.bEarlyOn = b; break;
        case 12: bRead = f32(s.fLongestLinePct); break;
        case 13: bRead = f32(s.fLineRatioPct); break;
        case 14: bRead = u32(s.uUnitCount); break;
        case 20: s.bToneOn = b; break;
        case 21: bRead = u32(s.eToneSlot[0]); break;
        case 22: bRead = u32(s.eToneType[0]); break;
        case 26: bRead = u32(s.eToneSlot[1]); break;
        case 27: bRead = u32(s.eToneType[1]); break;
        case 31: bRead = u32(s.eToneSlot[2]); break;
        case 32: bRead = u32(s.eToneType[2]); break;
        case 40: if ((bRead = f32(f))) s.fInCenterGain = DbToLin(f); break;
        case 41: if ((bRead = f32(f))) s.fInLfeGain = DbToLin(f); break;
        default:
          if (in_paramID >= VX_AMBIORAFXPARAM_FIRSTTUNING_ID && in_paramID <= VX_AMBIORAFXPARAM_LASTTUNING_ID) {
            // Read only when units are built: no flag.
            return f32(*TuningField(m_params.tuning, in_paramID)) ? VX_Success : VX_InvalidParameter;
          }
          return VX_Success;  // not a parameter of this effect: ignored
      }
  }
  if (!bRead) return VX_InvalidParameter;
  // Reached only after a good read. One flag covers its whole group, and it is raised even when
  // the new value equals the old one.
  if (bRtpc)
    m_params.bRtpcChanged = true;
  else
    m_params.bStaticChanged = true;
  return VX_Success;
}
