/*
 * Keeps the distortion's settings between the host that writes them and the effect that reads
 * them. SetParamsBlock takes a whole packed block and SetParam one value by its ID; both write
 * m_params. GetParams hands out the structure with its change flags and then lowers them, so a
 * change is reported once. The output level and the mix have no flag and are simply taken from the
 * copy.
 */
#include "plugins/effects/distortion/VxGuitarDistortionFXParams.h"

#include <initializer_list>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxGuitarDistortionFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxGuitarDistortionFXParams::Create(in_pAllocator);
}

CVxGuitarDistortionFXParams::CVxGuitarDistortionFXParams(const CVxGuitarDistortionFXParams& in_other)
    : m_params(in_other.m_params) {
  // The source's flags may already have been lowered by its reader, so the copy raises its own and
  // its first GetParams reports everything as changed.
  SetAllChanged();
}

void CVxGuitarDistortionFXParams::SetAllChanged() {
  for (VxUInt32 b = 0; b < VX_GUITARDISTORTION_NUM_BANDS; ++b) {
    m_params.PreEQ[b].bHasChanged = true;
    m_params.PostEQ[b].bHasChanged = true;
  }
  m_params.bDistortionHasChanged = true;
}

// The copy is taken before the flags are lowered; in the other order the caller would never learn
// of a change.
void CVxGuitarDistortionFXParams::GetParams(VxGuitarDistortionFXParams* out_pParams) {
  *out_pParams = m_params;
  for (VxUInt32 b = 0; b < VX_GUITARDISTORTION_NUM_BANDS; ++b) {
    m_params.PreEQ[b].bHasChanged = false;
    m_params.PostEQ[b].bHasChanged = false;
  }
  m_params.bDistortionHasChanged = false;
}

VXRESULT CVxGuitarDistortionFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // A field the block does not hold keeps its value; a non-finite one takes the default.
  const VxGuitarDistortionFXParams d;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  // The block holds the pre-equaliser's bands first. Both equalisers fall back on d.PreEQ, as the
  // two arrays start from the same defaults.
  for (DistortionBandParams* eq : {m_params.PreEQ, m_params.PostEQ}) {
    for (VxUInt32 b = 0; b < VX_GUITARDISTORTION_NUM_BANDS; ++b) {
      r.U32(eq[b].eFilterType);
      r.F32(eq[b].fGain, d.PreEQ[b].fGain);
      r.F32(eq[b].fFrequency, d.PreEQ[b].fFrequency);
      r.F32(eq[b].fQFactor, d.PreEQ[b].fQFactor);
      r.Bool(eq[b].bOnOff);
    }
  }
  r.U32(m_params.eDistortionType);
  r.F32(m_params.fDrive, d.fDrive);
  r.F32(m_params.fTone, d.fTone);
  r.F32(m_params.fRectification, d.fRectification);
  VxReal32 fLevelDb = 0.0f;
  // The level arrives in decibels but is stored as a linear factor, so it goes through a local and
  // is converted only when the read reports a value; 0 dB becomes 1.
  if (r.F32(fLevelDb, 0.0f)) m_params.fOutputLevel = VX::FX::DbToLin(fLevelDb);
  r.F32(m_params.fWetDryMix, d.fWetDryMix);
  SetAllChanged();
  return r.Finish(VX_GUITARDISTORTION_BLOCK_SIZE);
}

VXRESULT CVxGuitarDistortionFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  // The sign is tested because the remainder of a negative ID is zero or negative and would pass
  // the last test. The last digit picks the field: 24 is the switch of band 2, while 25 to 29 are
  // refused.
  const bool bBand = in_paramID >= 0 && in_paramID < VX_GUITARDISTORTION_TYPE_ID && in_paramID % 10 <= 4;
  const bool bOwn = in_paramID >= VX_GUITARDISTORTION_TYPE_ID && in_paramID <= VX_GUITARDISTORTION_WETDRYMIX_ID;
  if (!bBand && !bOwn) {
    VX_ASSERT(!L"Invalid EQ parameter ID");
    return VX_InvalidParameter;
  }
  VxReal32 f;
  VXRESULT eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
  if (eResult != VX_Success) return eResult;
  if (bBand) {
    // The pointer first, then the index: indexing the conditional of the two arrays directly was
    // compiled (GCC with the undefined-behaviour checks) as the post-equaliser's first band for
    // every post-equaliser ID.
    DistortionBandParams* pBands = in_paramID < VX_GUITARDISTORTION_POSTEQ_BASE_ID ? m_params.PreEQ : m_params.PostEQ;
    // ID 43 is not below 30, so it belongs to the post-equaliser; 43 % 30 = 13 and 13 / 10 = 1
    // give its second band, and the last digit 3 selects the Q.
    DistortionBandParams& band = pBands[(in_paramID % VX_GUITARDISTORTION_POSTEQ_BASE_ID) / 10];
    switch (in_paramID % 10) {
      case 0:
        if (!std::isfinite(f)) return VX_InvalidParameter;
        band.eFilterType = (VxUInt32)VX::FX::TruncateToInt32(f);
        break;
      case 1: band.fGain = VX::FX::ClampParam(f, -48.0f, 48.0f); break;
      case 2:
      case 3:
        // Unclamped: only a finite value can be stored.
        if (!std::isfinite(f)) return VX_InvalidParameter;
        (in_paramID % 10 == 2 ? band.fFrequency : band.fQFactor) = f;
        break;
      default: band.bOnOff = f != 0.0f; break;
    }
    // A refused value has returned before this point, leaving the band and its flag as they were.
    band.bHasChanged = true;
    return VX_Success;
  }
  switch (in_paramID) {
    case VX_GUITARDISTORTION_TYPE_ID:
      if (!std::isfinite(f)) return VX_InvalidParameter;
      m_params.eDistortionType = (VxUInt32)VX::FX::TruncateToInt32(f);
      break;
    case VX_GUITARDISTORTION_DRIVE_ID: m_params.fDrive = VX::FX::ClampParam(f, 0.0f, 100.0f); break;
    case VX_GUITARDISTORTION_TONE_ID: m_params.fTone = VX::FX::ClampParam(f, 0.0f, 100.0f); break;
    case VX_GUITARDISTORTION_RECTIFICATION_ID: m_params.fRectification = VX::FX::ClampParam(f, 0.0f, 100.0f); break;
    case VX_GUITARDISTORTION_OUTPUTLEVEL_ID:
      m_params.fOutputLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -24.0f, 24.0f));
      // Returns past the flag below, which stands for the kind, drive, tone and rectification
      // only.
      return VX_Success;
    default: m_params.fWetDryMix = VX::FX::ClampParam(f, 0.0f, 100.0f); return VX_Success;
  }
  m_params.bDistortionHasChanged = true;
  return VX_Success;
}
