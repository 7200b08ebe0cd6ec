/*
 * Stores what the host sets, either a whole packed block or one parameter by ID, into the
 * structure the plug-in reads. Levels arrive in dB and are kept linear. A change to the line
 * set-up raises the dirty flag, on which the plug-in's next Execute rebuilds its lines; a decay or
 * level set by ID does not, so the tail goes on.
 */
#include "plugins/effects/matrixreverb/VxFDNReverbFXParams.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxMatrixReverbFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxFDNReverbFXParams::Create(in_pAllocator);
}

// The source's flag may already have been cleared by its own plug-in, so the copy raises it anew.
CVxFDNReverbFXParams::CVxFDNReverbFXParams(const CVxFDNReverbFXParams& in_other) : m_params(in_other.m_params) {
  m_params.bDirty = true;
}

VXRESULT CVxFDNReverbFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  const VxFDNReverbFXParams d;
  VxFDNReverbFXParams& p = m_params;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  // The reads follow the block's layout, so their order and widths are fixed: six 4-byte values,
  // one byte, then a 4-byte mode make 29.
  r.F32(p.RTPC.fReverbTime, d.RTPC.fReverbTime);
  r.F32(p.RTPC.fHFRatio, d.RTPC.fHFRatio);
  r.U32(p.NonRTPC.uNumberOfDelays);
  if (r.F32(f, -3.0f)) p.RTPC.fDryLevel = VX::FX::DbToLin(f);
  if (r.F32(f, -10.0f)) p.RTPC.fWetLevel = VX::FX::DbToLin(f);
  r.F32(p.NonRTPC.fPreDelay, d.NonRTPC.fPreDelay);
  // The block holds one byte but the field is wider, hence the local, which starts from the
  // current setting.
  VxUInt8 lfe = p.NonRTPC.uProcessLFE ? 1 : 0;
  r.U8(lfe);
  p.NonRTPC.uProcessLFE = lfe;
  r.U32(p.NonRTPC.uDelayLengthsMode);
  VX_ASSERT(p.NonRTPC.uDelayLengthsMode == VXDELAYLENGTHSMODE_CUSTOM ||
            p.NonRTPC.uDelayLengthsMode == VX_FDNREVERB_DELAYLENGTHSMODE_DEF);
  // Custom mode with 8 lines expects 29 + 32 = 61 bytes.
  VxUInt32 expected = VX_FDNREVERBFX_BLOCK_SIZE;
  if (p.NonRTPC.uDelayLengthsMode == VXDELAYLENGTHSMODE_CUSTOM) {
    // The times of this block's lines; never more than the structure holds.
    const VxUInt32 n = p.NonRTPC.uNumberOfDelays < VX_FDNREVERB_MAXDELAYS ? p.NonRTPC.uNumberOfDelays
                                                                          : VX_FDNREVERB_MAXDELAYS;
    for (VxUInt32 i = 0; i < n; ++i) r.F32(p.NonRTPC.fDelayTime[i], p.NonRTPC.fDelayTime[i]);
    expected += 4 * n;
  }
  // Raised before the reader's verdict, since fields may have changed even if the block is
  // refused.
  p.bDirty = true;
  return r.Finish(expected);
}

VXRESULT CVxFDNReverbFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (in_paramID < 0 || in_paramID > VX_FDNREVERBFXPARAM_LASTDELAYTIME_ID) {
    VX_ASSERT(in_paramID >= VX_FDNREVERBFXPARAM_FIRSTDELAYTIME_ID && in_paramID <= VX_FDNREVERBFXPARAM_LASTDELAYTIME_ID);
    return VX_InvalidParameter;
  }
  const VxUInt32 need = in_paramID == VX_FDNREVERBFXPARAM_PROCESSLFE_ID ? 1 : 4;
  if (!in_pValue || in_uParamSize < need) return VX_InvalidParameter;
  VxReal32 f;
  VxUInt32 u;
  // The LFE switch is a single byte, so nothing is copied for it; its case reads the byte directly
  // and uses neither local.
  std::memcpy(&f, in_pValue, need == 4 ? 4 : 0);
  std::memcpy(&u, in_pValue, need == 4 ? 4 : 0);
  VxFDNReverbFXParams& p = m_params;
  switch (in_paramID) {
    case VX_FDNREVERBFXPARAM_REVERBTIME_ID: p.RTPC.fReverbTime = f; return VX_Success;
    case VX_FDNREVERBFXPARAM_HFRATIO_ID: p.RTPC.fHFRatio = f; return VX_Success;
    case VX_FDNREVERBFXPARAM_DRYLEVEL_ID: p.RTPC.fDryLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.3f, 0.0f)); return VX_Success;
    case VX_FDNREVERBFXPARAM_WETLEVEL_ID: p.RTPC.fWetLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.3f, 0.0f)); return VX_Success;
    case VX_FDNREVERBFXPARAM_NUMBEROFDELAYS_ID: p.NonRTPC.uNumberOfDelays = u; break;
    case VX_FDNREVERBFXPARAM_PREDELAY_ID: p.NonRTPC.fPreDelay = f; break;
    case VX_FDNREVERBFXPARAM_PROCESSLFE_ID: p.NonRTPC.uProcessLFE = *static_cast<const VxUInt8*>(in_pValue) != 0; break;
    case VX_FDNREVERBFXPARAM_DELAYLENGTHSMODE_ID: p.NonRTPC.uDelayLengthsMode = u; break;
    // ID 10 sets line time 2; the range check above keeps the index within 0 to 15.
    default: p.NonRTPC.fDelayTime[in_paramID - VX_FDNREVERBFXPARAM_FIRSTDELAYTIME_ID] = f; break;
  }
  p.bDirty = true;
  return VX_Success;
}
