/*
 * Stores the effect's parameters in the form the audio code reads, whether they arrive one at a
 * time or as a packed block. Levels, feedback and cross-feed come in as decibels and are kept as
 * linear gains. Both routes raise change flags: a single value raises its own bit, while a block
 * or a copy raises them all. The block route does not apply SetParam's clamps, so a reader of
 * m_params cannot rely on those ranges.
 */
#include "plugins/effects/stereodelay/VxStereoDelayFXParams.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxModFxParamUtils.h"

VX::IVxPluginParam* CreateVxStereoDelayFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxStereoDelayFXParams::Create(in_pAllocator);
}

// The source's flags are not copied. A new object starts with all of them raised, so whoever reads
// it applies every value.
CVxStereoDelayFXParams::CVxStereoDelayFXParams(const CVxStereoDelayFXParams& in_other) : m_params(in_other.m_params) {
  SetAllChanged();
}

VXRESULT CVxStereoDelayFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // Fields the block does not cover keep their values; a non-finite one takes the default.
  const VxStereoDelayFXParams d;
  VxStereoDelayFXParams& p = m_params;
  // The order of the reads is the block's layout: two sides of 16 bytes, four filter fields, three
  // floats and two flag bytes, 32 + 16 + 12 + 2 = 62.
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  for (int side = 0; side < 2; ++side) {
    VxStereoDelayChannelParams& c = p.StereoDelayParams[side];
    r.U32(p.eInputType[side]);
    r.F32(c.fDelayTime, d.StereoDelayParams[side].fDelayTime);
    // The fallback is given in decibels because the block is: the default 0.25 becomes about
    // −12.04 dB, and DbToLin brings it back to about 0.25.
    if (r.F32(f, 20.0f * log10f(d.StereoDelayParams[side].fFeedback))) c.fFeedback = VX::FX::DbToLin(f);
    if (r.F32(f, 20.0f * log10f(d.StereoDelayParams[side].fCrossFeed))) c.fCrossFeed = VX::FX::DbToLin(f);
  }
  r.U32(p.FilterParams.eFilterType);
  r.F32(p.FilterParams.fFilterGain, d.FilterParams.fFilterGain);
  r.F32(p.FilterParams.fFilterFrequency, d.FilterParams.fFilterFrequency);
  r.F32(p.FilterParams.fFilterQFactor, d.FilterParams.fFilterQFactor);
  if (r.F32(f, 0.0f)) p.fDryLevel = VX::FX::DbToLin(f);
  if (r.F32(f, 0.0f)) p.fWetLevel = VX::FX::DbToLin(f);
  r.F32(p.fFrontRearBalance, d.fFrontRearBalance);
  r.Bool(p.bEnableFeedback);
  r.Bool(p.bEnableCrossFeed);
  // Raised before the result is known, since a short block may already have replaced the fields it
  // covers.
  SetAllChanged();
  return r.Finish(VX_STEREODELAYFX_BLOCK_SIZE);
}

VXRESULT CVxStereoDelayFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  // This check also keeps the shift by in_paramID at the end within the 32 bits of the mask.
  if (in_paramID < 0 || in_paramID >= VX_STEREODELAYFXPARAM_NUM) return VX_InvalidParameter;
  VxStereoDelayFXParams& p = m_params;
  VxReal32 f = 0.0f;
  VXRESULT eResult = VX_Success;
  // IDs 13 to 16 belong to the right side. For the shared parameters side is 0 and c goes unused.
  const int side = in_paramID >= VX_STEREODELAYFXPARAM_RIGHTINPUTTYPE_ID ? 1 : 0;
  VxStereoDelayChannelParams& c = p.StereoDelayParams[side];
  switch (in_paramID) {
    case VX_STEREODELAYFXPARAM_LEFTINPUTTYPE_ID:
    case VX_STEREODELAYFXPARAM_RIGHTINPUTTYPE_ID:
      if (!in_pValue || in_uParamSize < sizeof(VxUInt32)) return VX_InvalidParameter;
      // The input selection is read as a raw integer, whereas the filter type arrives as a float
      // and is truncated.
      std::memcpy(&p.eInputType[side], in_pValue, sizeof(VxUInt32));
      break;
    // Unclamped values refuse what is not finite: it would reach a size or a filter design.
    case VX_STEREODELAYFXPARAM_FILTERTYPE_ID:
    case VX_STEREODELAYFXPARAM_FILTERFREQUENCY_ID:
    case VX_STEREODELAYFXPARAM_FILTERQFACTOR_ID:
    case VX_STEREODELAYFXPARAM_LEFTDELAYTIME_ID:
    case VX_STEREODELAYFXPARAM_RIGHTDELAYTIME_ID:
      eResult = VX::FX::ReadParamFiniteF32(in_pValue, in_uParamSize, f);
      if (eResult != VX_Success) return eResult;
      if (in_paramID == VX_STEREODELAYFXPARAM_FILTERTYPE_ID)
        p.FilterParams.eFilterType = VX::FX::TruncToU32(f);
      else if (in_paramID == VX_STEREODELAYFXPARAM_FILTERFREQUENCY_ID)
        p.FilterParams.fFilterFrequency = f;
      else if (in_paramID == VX_STEREODELAYFXPARAM_FILTERQFACTOR_ID)
        p.FilterParams.fFilterQFactor = f;
      else
        c.fDelayTime = f;
      break;
    default:
      eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
      if (eResult != VX_Success) return eResult;
      switch (in_paramID) {
        case VX_STEREODELAYFXPARAM_ENABLECROSSFEED_ID: p.bEnableCrossFeed = f != 0.0f; break;
        case VX_STEREODELAYFXPARAM_ENABLEFEEDBACK_ID: p.bEnableFeedback = f != 0.0f; break;
        case VX_STEREODELAYFXPARAM_DRYLEVEL_ID: p.fDryLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.0f, 24.0f)); break;
        case VX_STEREODELAYFXPARAM_WETLEVEL_ID: p.fWetLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.0f, 24.0f)); break;
        case VX_STEREODELAYFXPARAM_FRONTREARBALANCE_ID: p.fFrontRearBalance = VX::FX::ClampParam(f, -100.0f, 100.0f); break;
        case VX_STEREODELAYFXPARAM_FILTERGAIN_ID: p.FilterParams.fFilterGain = VX::FX::ClampParam(f, -24.0f, 24.0f); break;
        case VX_STEREODELAYFXPARAM_LEFTFEEDBACK_ID:
        case VX_STEREODELAYFXPARAM_RIGHTFEEDBACK_ID: c.fFeedback = VX::FX::DbToLin(VX::FX::ClampParam(f, -48.0f, 0.0f)); break;
        // Only IDs 12 and 16 get here; a new ID without a case of its own would overwrite a
        // cross-feed.
        default: c.fCrossFeed = VX::FX::DbToLin(VX::FX::ClampParam(f, -48.0f, 0.0f)); break;  // a cross-feed
      }
      break;
  }
  // Error paths return earlier, so a refused value leaves its flag as it was.
  m_uChanged |= 1u << in_paramID;
  return VX_Success;
}
