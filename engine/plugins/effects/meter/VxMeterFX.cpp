/*
 * Measures the level of the audio passing through, smooths it with attack, hold and release, and
 * posts it for monitoring, leaving the samples as they are. Init registers the meter with a shared
 * manager, and Execute registers it again when its game object or game parameter changes. Each
 * Execute combines the channel levels into one value, which Ballistics turns into the meter value.
 * After Term the manager owns the meter and frees it, unless there is no manager.
 */
#include "plugins/effects/meter/VxMeterFX.h"

#include <cmath>
#include <cstring>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxTempAlloc.h"
#include "plugins/effects/common/VxLevelKernels.h"
#include "plugins/effects/meter/VxMeterFXParams.h"
#include "plugins/effects/meter/VxMeterManager.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "voice/VxAudioObject.h"

namespace {
// Stands in for the logarithm of zero, which would be minus infinity.
constexpr VxReal32 kSilenceDb = -200.0f;
constexpr VxReal32 kNoFramesDb = -96.3f;
// Registering and removing share this mask, so that no location is left behind.
constexpr VxUInt32 kManagerLocations = VxGlobalCallbackLocation_EndRender | VxGlobalCallbackLocation_Term;
}  // namespace


VX::IVxPlugin* CreateVxMeterFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxMeterFX>(in_pAllocator, __FILE__, __LINE__);
}

void VxMeterFXRegisterCallback(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation, void*) {
  // Once, however often the plug-in list is registered; the list's end removes it.
  static bool s_bRegistered = false;
  if (!in_pContext) return;
  // The flag is set only on success, so a failed attempt is made again at the next Register call;
  // Term clears it so that a later start can register anew.
  if (in_eLocation == VxGlobalCallbackLocation_Register && !s_bRegistered) {
    s_bRegistered = in_pContext->RegisterGlobalCallback(VxPluginTypeEffect, 0, 129, CVxMeterManager::BehavioralExtension,
                                                        kManagerLocations, nullptr) == VX_Success;
    // Out of memory half-way: the locations already registered go too.
    if (!s_bRegistered) in_pContext->UnregisterGlobalCallback(CVxMeterManager::BehavioralExtension, kManagerLocations);
  } else if (in_eLocation == VxGlobalCallbackLocation_Term && s_bRegistered) {
    in_pContext->UnregisterGlobalCallback(CVxMeterManager::BehavioralExtension, kManagerLocations);
    s_bRegistered = false;
  }
}

// Invalid for a meter of another scope, without a context or without game object information.
// Execute compares the result with the stored ID to notice a change.
VxGameObjectID CVxMeterFX::GameObjectOf() const {
  if (m_pParams->m_params.NonRTPC.eScope != VxMeterScope_GameObject || !m_pContext) return VX_INVALID_GAME_OBJECT;
  VX::IVxGameObjectPluginInfo* pInfo = m_pContext->GetGameObjectInfo();
  return pInfo ? pInfo->GetGameObjectID() : VX_INVALID_GAME_OBJECT;
}

VXRESULT CVxMeterFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                          VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pAllocator = in_pAllocator;
  m_pContext = in_pContext;
  m_pParams = static_cast<CVxMeterFXParams*>(in_pParams);
  // Ballistics divides by the rate, so zero must not get through.
  m_uSampleRate = io_format.uSampleRate ? io_format.uSampleRate : 48000;
  m_pManager = CVxMeterManager::Instance(in_pAllocator);
  if (!m_pManager) return VX_Fail;
  const VxMeterFXParamsStruct& p = m_pParams->m_params;
  m_fTermValue = p.RTPC.fMin;
  m_uGameParamID = p.NonRTPC.uGameParamID;
  m_gameObjectID = GameObjectOf();
  m_uNodeID = in_pContext ? in_pContext->GetAudioNodeID() : 0;
  m_eMode = p.NonRTPC.eMode;
  m_bObjectConfig = io_format.channelConfig.eConfigType == VX_ChannelConfigType_Objects;
  // Comes last, when the fields that identify the meter are filled in.
  m_pManager->Register(this);
  return VX_Success;
}

// While the manager is running, the meter must outlive this call, so it is only marked. The direct
// delete at the end serves a meter that never got a manager.
VXRESULT CVxMeterFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (m_pManager && !m_pManager->TermReached()) {
    m_bTerminated = true;  // the manager publishes the last value, then frees the meter
    return VX_Success;
  }
  if (m_pManager) {
    m_pManager->ReleaseTerminated(this);  // frees this meter
    return VX_Success;
  }
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxMeterFX::Reset() {
  const VxReal32 fMin = m_pParams->m_params.RTPC.fMin;
  m_fHoldTime = 0.0f;
  m_fHoldMax = m_fMeterValue = fMin;
  for (VxReal32& f : m_fHoldHistory) f = fMin;
  return VX_Success;
}

VXRESULT CVxMeterFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  VX::FX::GetInPlaceEffectInfo(out_rPluginInfo);
  out_rPluginInfo.bProcessesObjects = true;
  out_rPluginInfo.bAppliesObjectGain = true;  // reads the gains, leaves them as they are
  return VX_Success;
}

// Moves the meter value towards the clamped input: a rise restarts the hold, anything else lets
// the hold run and then falls at the release rate. The eight history slots remember the peaks that
// followed the held one, so the value can step down to the next peak instead of straight to the
// input.
void CVxMeterFX::Ballistics(VxReal32 in_fInputDb, VxUInt32 in_uFrames) {
  const VxMeterFXParamsStruct::RTPCPart& p = m_pParams->m_params.RTPC;
  const VxReal32 J = m_fMeterValue;
  const VxReal32 fRate = (VxReal32)m_uSampleRate;
  VxReal32 K = in_fInputDb < p.fMin ? p.fMin : (in_fInputDb > p.fMax ? p.fMax : in_fInputDb);
  // The target never lies below the present value, so an infinite hold can only rise.
  if (p.bInfiniteHold && J > K) K = J;
  if (K > J) {
    m_fHoldTime = 0.0f;
    for (VxReal32& f : m_fHoldHistory) f = p.fMin;
    if (p.fAttack != 0.0f) {
      // With an attack of 0.1 s, 1024 frames at 48000 Hz allow a rise of about 2.13 dB; an attack
      // of zero jumps at once.
      const VxReal32 fLimit = J + 10.0f * (VxReal32)in_uFrames / (p.fAttack * fRate);  // 10 dB per attack time
      K = K < fLimit ? K : fLimit;
    }
    m_fHoldMax = m_fMeterValue = K;
    return;
  }
  const VxReal32 u = (VxReal32)in_uFrames / fRate;
  m_fHoldTime += u;
  const VxReal32 H = p.fHold;
  // A hold of zero always takes this branch, which keeps the division by H below from being
  // reached.
  if (m_fHoldTime >= H) {
    // The hold ran out: the largest of the slots and the target becomes the held value, and the
    // hold restarts for the slots after it.
    VxReal32 fMax = K;
    // Index 8 means that the current target is the largest. On a tie the later slot wins.
    VxUInt32 uIndex = 8;
    for (VxUInt32 i = 0; i < 8; ++i)
      if (m_fHoldHistory[i] >= fMax) {
        fMax = m_fHoldHistory[i];
        uIndex = i;
      }
    // The new held value was met some time ago, so part of its hold is already used: slot 5 starts
    // at 3/9 of H, the current target at 0.
    m_fHoldTime = H * 0.11111111f * (VxReal32)(8 - uIndex);
    VxUInt32 k = 0;
    // Only slots later than the chosen one still matter. After slot 5, slots 6 and 7 move to 0 and
    // 1 and the rest return to the minimum.
    if (uIndex < 7)
      for (; k + uIndex + 1 < 8; ++k) m_fHoldHistory[k] = m_fHoldHistory[k + uIndex + 1];
    for (; k < 8; ++k) m_fHoldHistory[k] = p.fMin;
    m_fHoldMax = fMax;
  } else {
    // Rounds the elapsed time to eighths of the hold: 0.2 s of 0.5 s gives 3, thus slot 2. In the
    // first sixteenth n is 0 and no slot is written.
    const VxUInt32 n = (VxUInt32)(m_fHoldTime * 8.0f / H + 0.5f);
    if (n >= 1 && n <= 8 && K > m_fHoldHistory[n - 1]) m_fHoldHistory[n - 1] = K;
    if (K > m_fHoldMax) m_fHoldMax = K;
  }
  VxReal32 fValue = m_fHoldMax;
  if (p.fRelease != 0.0f) {
    // With a release of 1 s, 1024 frames at 48000 Hz allow a fall of about 0.21 dB.
    const VxReal32 fFloor = J - 10.0f * u / p.fRelease;  // 10 dB per release time
    fValue = fValue > fFloor ? fValue : fFloor;
  }
  m_fMeterValue = fValue;
}

void CVxMeterFX::Execute(const VxAudioObjects& io_objects) {
  const VxUInt32 uNum = io_objects.uNumObjects;
  const VxMeterFXParamsStruct& p = m_pParams->m_params;
  VxUInt32 uTotalChannels = 0;
  for (VxUInt32 i = 0; i < uNum; ++i) uTotalChannels += io_objects.ppObjectBuffers[i]->NumChannels();

  // The metering record's size follows the bus's object count: it comes from the frame's
  // temporary memory, never from a worker's stack.
  VxReal32* pRecord = nullptr;
  // The record stays null when nobody monitors, and later uses test for that. It holds a
  // configuration word, one level per channel and the meter value: 16 bytes for stereo.
  if (m_pContext && m_pContext->CanPostMonitorData())
    pRecord = static_cast<VxReal32*>(VX::TempAlloc::Malign(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                           8 + 4 * (size_t)uTotalChannels, 4, "MeterRecord"));

  VX::IVxGlobalPluginContext* pGlobal = m_pContext ? m_pContext->GlobalContext() : nullptr;
  // The ballistics run on the full buffer length, so time passes at the same pace when the input
  // is short or empty.
  const VxUInt32 F = pGlobal ? pGlobal->GetMaxBufferLength() : (uNum ? io_objects.ppObjectBuffers[0]->MaxFrames() : 0);
  const VxUInt32 G = uNum == 1 ? io_objects.ppObjectBuffers[0]->uValidFrames : F;

  VxReal32 d = 1.0f, d0 = 1.0f;
  if (p.NonRTPC.bApplyDownstreamVolume && G != 0 && m_pContext) {
    d = m_pContext->GetDownstreamGain();
    // The first frame has no earlier gain to ramp from, so it starts at the current one.
    d0 = m_bFirstFrame ? d : m_fPrevDownstreamGain;
    m_fPrevDownstreamGain = d;
    m_bFirstFrame = false;
  }

  const bool bRMS = p.NonRTPC.eMode != VxMeterMode_Peak;
  VX_ASSERT(p.NonRTPC.eMode == VxMeterMode_Peak || p.NonRTPC.eMode == VxMeterMode_RMS);
  VxReal32 w = 0.0f;  // peak: the largest; RMS: the sum of mean squares
  VxUInt32 uOut = 0;
  // Outside an object configuration only the first buffer is measured.
  const VxUInt32 uBuffers = m_bObjectConfig ? uNum : (uNum ? 1 : 0);
  for (VxUInt32 i = 0; i < uBuffers; ++i) {
    VxAudioBuffer* pBuffer = io_objects.ppObjectBuffers[i];
    const VxAudioObject* pObject = io_objects.ppObjects ? io_objects.ppObjects[i] : nullptr;
    const VxRamp gain = pObject ? pObject->cumulativeGain : VxRamp();
    const VxUInt32 uFrames = m_bObjectConfig ? pBuffer->uValidFrames : G;
    // Object and downstream gains are multiplied at both ends and the product is ramped linearly,
    // so the level is measured as if both were applied. From 1 to 0.5 over 512 frames the step is
    // about -0.00098.
    const VxReal32 g0 = gain.fPrev * d0;
    const VxReal32 fStep = uFrames ? (gain.fNext * d - g0) / (VxReal32)uFrames : 0.0f;
    const bool bAmbisonic = pBuffer->GetChannelConfig().eConfigType == VX_ChannelConfigType_Ambisonic;
    const VxUInt32 uValid = pBuffer->uValidFrames;
    for (VxUInt32 c = 0; c < pBuffer->NumChannels(); ++c) {
      VxReal32 fLevel;
      if (!m_bObjectConfig && uValid == 0) {
        fLevel = kNoFramesDb;
      } else if (bRMS) {
        const VxReal32 m = VX::FX::ComputeMeanSquare(pBuffer->GetChannel(c), uValid, g0, fStep);
        fLevel = m > 0.0f ? 10.0f * log10f(m) : kSilenceDb;
        // In an ambisonic buffer only channel 0 counts towards the meter value; the other channels
        // still get their own level in the record.
        if (!bAmbisonic || c == 0) w += m;
      } else {
        const VxReal32 pk = VX::FX::ComputePeak(pBuffer->GetChannel(c), uValid, g0, fStep);
        fLevel = pk > 0.0f ? 20.0f * log10f(pk) : kSilenceDb;
        if ((!bAmbisonic || c == 0) && pk > w) w = pk;
      }
      if (pRecord) pRecord[1 + uOut] = fLevel;
      ++uOut;
    }
  }
  // Two channels with a mean square of 0.25 each sum to 0.5, whose root is 0.707, or about -3 dB.
  if (bRMS) w = sqrtf(w);
  const VxReal32 h = w > 0.0f ? 20.0f * log10f(w) : kSilenceDb;

  Ballistics(h, F);

  // A meter whose input ended keeps its node alive while its value falls to the minimum.
  bool bAllEnded = uNum != 0;
  // Without objects the flag starts false, so buffer 0 is not touched below.
  for (VxUInt32 i = 0; i < uNum; ++i) bAllEnded = bAllEnded && io_objects.ppObjectBuffers[i]->eState == VX_NoMoreData;
  if (bAllEnded && m_fMeterValue > p.RTPC.fMin) {
    io_objects.ppObjectBuffers[0]->ZeroPadToMaxFrames();
    io_objects.ppObjectBuffers[0]->eState = VX_DataReady;
  }

  // Refreshed in each frame, so that the latest settings are in place once Execute no longer runs.
  m_fTermValue = p.RTPC.fMin;
  m_eMode = p.NonRTPC.eMode;
  if (m_pContext) m_uNodeID = m_pContext->GetAudioNodeID();
  const VxGameObjectID go = GameObjectOf();
  if (go != m_gameObjectID || p.NonRTPC.uGameParamID != m_uGameParamID) {
    // The meter leaves the list under its old IDs before they change; altering them in place would
    // break the list's order.
    m_pManager->Unregister(this);
    m_gameObjectID = go;
    m_uGameParamID = p.NonRTPC.uGameParamID;
    m_pManager->Register(this);  // keeps the manager's list sorted
  }

  if (pRecord) {
    VxChannelConfig config;
    if (uNum == 1)
      config = io_objects.ppObjectBuffers[0]->GetChannelConfig();
    else
      config.SetAnonymous(uTotalChannels);
    const VxUInt32 uWord = config.Serialize();
    // The word's bits are copied unconverted, because the record is an array of floats.
    std::memcpy(pRecord, &uWord, 4);
    pRecord[1 + uTotalChannels] = m_fMeterValue;
    m_pContext->PostMonitorData(pRecord, 8 + 4 * uTotalChannels);
  }
}
