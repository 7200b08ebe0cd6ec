/*
 * Writes the limiter's settings into m_params, from a packed block or one ID at a time, and raises
 * the flags that tell the effect what to recompute. bLayoutChanged costs it a new delay line, so
 * among single values just look-ahead, LFE and link raise it. The output gain arrives in dB and is
 * stored linear.
 */
#include "plugins/effects/peaklimiter/VxPeakLimiterFXParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxPeakLimiterFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxPeakLimiterFXParams::Create(in_pAllocator);
}

CVxPeakLimiterFXParams::CVxPeakLimiterFXParams(const CVxPeakLimiterFXParams& in_other) : m_params(in_other.m_params) {
  // The source's flags may already be cleared, while whoever uses the copy has taken none of its
  // values yet.
  m_params.bDynamicsChanged = true;
  m_params.bLayoutChanged = true;
}

VXRESULT CVxPeakLimiterFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  const VxPeakLimiterFXParamsStruct defaults;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  // The reads follow the block's order, where look-ahead comes before release, not the order of
  // the struct.
  r.F32(m_params.fThreshold, defaults.fThreshold);
  r.F32(m_params.fRatio, defaults.fRatio);
  r.F32(m_params.fLookAhead, defaults.fLookAhead);
  r.F32(m_params.fRelease, defaults.fRelease);
  VxReal32 fGainDb = 0.0f;
  // Going through a local keeps the stored gain when the block is too short to hold one.
  if (r.F32(fGainDb, 0.0f)) m_params.fOutputGain = VX::FX::DbToLin(fGainDb);
  r.Bool(m_params.bProcessLFE);
  r.Bool(m_params.bChannelLink);
  m_params.bDynamicsChanged = true;
  m_params.bLayoutChanged = true;
  return r.Finish(VX_PEAKLIMITERFX_BLOCK_SIZE);
}

VXRESULT CVxPeakLimiterFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  VX_ASSERT(in_pValue != NULL);
  if (in_paramID == VX_PEAKLIMITERFXPARAM_PROCESSLFE_ID || in_paramID == VX_PEAKLIMITERFXPARAM_CHANNELLINK_ID) {
    if (!in_pValue || in_uParamSize < 1) return VX_InvalidParameter;
    const bool b = *static_cast<const VxUInt8*>(in_pValue) != 0;
    (in_paramID == VX_PEAKLIMITERFXPARAM_PROCESSLFE_ID ? m_params.bProcessLFE : m_params.bChannelLink) = b;
    m_params.bLayoutChanged = true;
    return VX_Success;
  }
  if (in_paramID < VX_PEAKLIMITERFXPARAM_THRESHOLD_ID || in_paramID > VX_PEAKLIMITERFXPARAM_OUTPUTGAIN_ID) {
    VX_ASSERT(!"Invalid parameter.");
    return VX_InvalidParameter;
  }
  VxReal32 f;
  const VXRESULT eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
  if (eResult != VX_Success) return eResult;
  switch (in_paramID) {
    case VX_PEAKLIMITERFXPARAM_THRESHOLD_ID:
      m_params.fThreshold = VX::FX::ClampParam(f, -96.3f, 0.0f);
      break;
    case VX_PEAKLIMITERFXPARAM_RATIO_ID:
      m_params.fRatio = f;
      break;
    case VX_PEAKLIMITERFXPARAM_LOOKAHEAD_ID:
      m_params.fLookAhead = f;
      m_params.bLayoutChanged = true;
      // Leaves before bDynamicsChanged is raised: the attack coefficient depends on the
      // look-ahead, but the layout rebuild computes it.
      return VX_Success;
    case VX_PEAKLIMITERFXPARAM_RELEASE_ID:
      m_params.fRelease = f;
      break;
    // The range check leaves just the output gain here; ±24 dB becomes about 0.063 to 15.8.
    default:
      m_params.fOutputGain = VX::FX::DbToLin(VX::FX::ClampParam(f, -24.0f, 24.0f));
      break;
  }
  m_params.bDynamicsChanged = true;
  return VX_Success;
}
