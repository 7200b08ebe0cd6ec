#include "output/VxSinkiOS.h"

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxPlatform.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "output/VxSinkParams.h"
#include "output/VxiOSContext.h"
#include "platform/apple/AVFoundation.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"

using namespace VXAPPLE;

AudioComponent CVxSinkiOS::s_rioComponent = nullptr;
VxUInt32 CVxSinkiOS::s_uInitCalls = 0;

namespace {

// The layout tag a route of n channels without usable labels gets.
AudioChannelLayoutTag TagForChannelCount(VxUInt32 in_uChannels) {
  switch (in_uChannels) {
    case 1: return 0x640001;
    case 2: return 0x650002;
    case 3: return 0x830003;
    case 4: return 0x730004;
    case 5: return 0x750005;
    case 6: return 0x790006;
    case 7: return 0x7D0007;
    case 8: case 9: return 0x800008;
    case 10: case 11: return 0xC3000A;
    case 12: case 13: case 14: case 15: return 0xC0000C;
    case 16: return 0xC10010;
    default: return 0x930000 + in_uChannels;  // discrete channels in order
  }
}

VXRESULT SetUInt32Property(AudioUnit in_unit, AudioUnitPropertyID in_id, AudioUnitScope in_scope,
                           AudioUnitElement in_element, VxUInt32 in_uValue) {
  return AudioUnitSetProperty(in_unit, in_id, in_scope, in_element, &in_uValue, sizeof(in_uValue)) == noErr ? VX_Success
                                                                                                            : VX_Fail;
}

VXRESULT SetCallbackProperty(AudioUnit in_unit, AudioUnitPropertyID in_id, AudioUnitScope in_scope,
                             AudioUnitElement in_element, AURenderCallback in_proc, void* in_pRefCon) {
  const AURenderCallbackStruct cb{in_proc, in_pRefCon};
  return AudioUnitSetProperty(in_unit, in_id, in_scope, in_element, &cb, sizeof(cb)) == noErr ? VX_Success : VX_Fail;
}

}  // namespace

VX::IVxPlugin* VxCreateLegacySink(VX::IVxPluginMemAlloc* in_pAllocator) { return VxPluginNew<CVxSinkiOS>(in_pAllocator); }

void CVxSinkiOS::InitRemoteAudioUnit() {
  ++s_uInitCalls;
  AudioComponentDescription desc;
  desc.componentType = kAudioUnitType_Output;
  desc.componentSubType = kAudioUnitSubType_RemoteIO;
  desc.componentManufacturer = kAudioUnitManufacturer_Apple;
  desc.componentFlags = 0;
  desc.componentFlagsMask = 0;
  s_rioComponent = AudioComponentFindNext(nullptr, &desc);
}

CVxSinkiOS::~CVxSinkiOS() {
  if (m_pInputBuffer) VxFree(VxMemID_Processing, m_pInputBuffer);
  m_pInputBuffer = nullptr;
}

VXRESULT CVxSinkiOS::Init(VX::IVxPluginMemAlloc*, VX::IVxSinkPluginContext* in_pContext, VX::IVxPluginParam*,
                          VxAudioFormat& io_format) {
  m_pContext = in_pContext;
  VX::IVxGlobalPluginContext* pGlobal = in_pContext ? in_pContext->GlobalContext() : nullptr;
  m_pIOSContext = pGlobal ? dynamic_cast<VX::IVxiOSContext*>(pGlobal->GetPlatformContext()) : nullptr;
  if (!m_pIOSContext) return VX_Fail;
  return Activate(io_format.channelConfig);
}

VXRESULT CVxSinkiOS::Activate(VxChannelConfig& io_config) {
  const VXRESULT eSession = m_pIOSContext->ActivateAudioSession();
  if (eSession != VX_Success) return eSession;
  const VxUInt8 eBefore = m_eUnitState;
  if (eBefore == UnitNone && Create() != VX_Success) return VX_Fail;
  if (eBefore <= UnitCreated) {
    if (Configure(io_config) != VX_Success || Initialize() != VX_Success) return VX_Fail;
  }
  VxUInt32 R = g_PDSettings.uRefillBufferCount ? g_PDSettings.uRefillBufferCount : 4;
  VxUInt32 N = g_settings.uNumSamplesPerFrame ? g_settings.uNumSamplesPerFrame : FrameSize();
  if (IsBluetooth()) {
    // A hands-free route's latency is large: at least 125 ms of buffering plus two frames.
    const double fRate = g_PDSettings.uSampleRate ? (double)g_PDSettings.uSampleRate : 48000.0;
    R = (VxUInt32)std::ceil(0.125 * fRate / (double)N) + 2;
    if (g_settings.uMaxHardwareTimeoutMs < 2000) g_settings.uMaxHardwareTimeoutMs = 2000;
  }
  AllocBuffer(R * N);
  if (!HasBuffer()) return VX_InsufficientMemory;
  // The unit starts pulling before the engine has rendered anything for it: an empty ring
  // would starve at every start of the output (and every route change).
  FillWithSilence();
  return VX_Success;
}

VXRESULT CVxSinkiOS::Configure(VxChannelConfig& io_config) {
  DetectOutputLayout();
  m_Layout.SetStereoPair(1, 2);
  if (!m_Layout.ProcessOriginalLayout())
    VXPLATFORM::OutputDebugMsg("VX Warning: Failed to retrieve preferred out channel layout. Using stereo instead.\n");
  m_Layout.NegociateLayout(io_config);
  m_SpeakersConfig = m_Layout.GetNegociatedChannelConfig();
  io_config = m_SpeakersConfig;
  if (g_PDSettings.bLogPlatformInfo)
    VXPLATFORM::OutputDebugMsgV("VX Info: Initializing sink output using %d channels.\n", (int)m_SpeakersConfig.uNumChannels);
  ClearWriteBuffer();

  if (SetUInt32Property(m_OutputUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, 1) != VX_Success)
    return VX_Fail;
  const bool bPlayAndRecord =
      m_pIOSContext->GetAudioSessionProperties().eSessionCategory == VxAudioSessionCategoryPlayAndRecord;
  if (bPlayAndRecord) {
    SetInputCallback();
    if (SetUInt32Property(m_OutputUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, 1) != VX_Success)
      return VX_Fail;
  }
  if (SetChannelConfig() != VX_Success) return VX_InsufficientMemory;

  const AudioStreamBasicDescription ring = RingStreamFormat(m_Layout.GetMixerLayout()->mNumberChannelDescriptions);
  const OSStatus result =
      AudioUnitSetProperty(m_OutputUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &ring, sizeof(ring));
  VX_ASSERT(result == noErr && "result == noErr");
  (void)result;
  if (bPlayAndRecord) {
    const AudioStreamBasicDescription mic = RingStreamFormat(1);
    if (AudioUnitSetProperty(m_OutputUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, &mic, sizeof(mic)) !=
        noErr)
      return VX_Fail;
  }
  if (SetChannelLayout() != VX_Success) return VX_Fail;
  // The input callback is a property of the unit as a whole (its global scope), not of the
  // microphone's bus: the unit calls it when input is available on that bus.
  if (bPlayAndRecord && SetCallbackProperty(m_OutputUnit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global,
                                            0, &CVxSinkiOS::InputCallbackFunc, this) != VX_Success)
    return VX_Fail;
  return SetCallbackProperty(m_OutputUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                             &CVxSinkCoreAudioBase::RenderCallbackFunc, this);
}

VXRESULT CVxSinkiOS::Deactivate() {
  if (m_eUnitState == UnitInitialized) {
    UnInitialize();
  } else if (m_eUnitState == UnitStarted) {
    Stop();
    UnInitialize();
  }
  VXRESULT eRes = VX_Success;
  if ((m_eUnitState == UnitCreated || m_OutputUnit) && Destroy() != VX_Success) eRes = VX_Fail;
  if (m_pIOSContext) m_pIOSContext->DeactivateAudioSession();
  return eRes;
}

VXRESULT CVxSinkiOS::Create() {
  if (AudioComponentInstanceNew(s_rioComponent, &m_OutputUnit) != noErr) {
    m_OutputUnit = nullptr;
    return VX_Fail;
  }
  m_eUnitState = UnitCreated;
  return VX_Success;
}

VXRESULT CVxSinkiOS::Initialize() {
  if (AudioUnitInitialize(m_OutputUnit) != noErr) return VX_Fail;
  m_eUnitState = UnitInitialized;
  return VX_Success;
}

VXRESULT CVxSinkiOS::Start() {
  if (AudioOutputUnitStart(m_OutputUnit) != noErr) return VX_Fail;
  m_eUnitState = UnitStarted;
  return VX_Success;
}

VXRESULT CVxSinkiOS::Stop() {
  if (AudioOutputUnitStop(m_OutputUnit) != noErr) return VX_Fail;
  m_eUnitState = UnitInitialized;
  return VX_Success;
}

VXRESULT CVxSinkiOS::UnInitialize() {
  if (AudioUnitUninitialize(m_OutputUnit) != noErr) return VX_Fail;
  m_eUnitState = UnitCreated;
  return VX_Success;
}

VXRESULT CVxSinkiOS::Destroy() {
  if (!m_OutputUnit) return VX_Success;
  const OSStatus r = AudioComponentInstanceDispose(m_OutputUnit);
  m_eUnitState = UnitNone;
  m_OutputUnit = nullptr;
  return r == noErr ? VX_Success : VX_Fail;
}

VXRESULT CVxSinkiOS::Reset() {
  CVxFunctionCritical lock;
  if (m_eUnitState == UnitStarted) {
    if (Stop() != VX_Success) return VX_Fail;
    return Start();
  }
  if (m_eUnitState == UnitInitialized) return Start();
  return VX_Success;
}

VXRESULT CVxSinkiOS::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  Deactivate();
  return CVxSinkCoreAudioBase::Term(in_pAllocator);
}

void CVxSinkiOS::SetInputCallback() {
  m_fnInputCallback = g_PDSettings.audioCallbacks.inputCallback;
  m_pInputCallbackCookie = g_PDSettings.audioCallbacks.inputCallbackCookie;
}

bool CVxSinkiOS::IsBluetooth() {
  Strong<AVAudioSessionRouteDescription> route = AVAudioSession::sharedInstance()->currentRoute();
  if (!route) return false;
  for (const auto& port : route->outputs)
    if (port && std::strcmp(port->portType(), AVAudioSessionPortBluetoothHFP) == 0) return true;
  return false;
}

void CVxSinkiOS::DetectOutputLayout() {
  AVAudioSession* pSession = AVAudioSession::sharedInstance();
  const NSInteger iMax = pSession->maximumOutputNumberOfChannels();
  if (iMax <= 0) return;
  const VxUInt32 n = (VxUInt32)iMax;
  // The port with the most channels; the earlier one on equal counts.
  const AVAudioSessionPortDescription* pPort = nullptr;
  Strong<AVAudioSessionRouteDescription> route = pSession->currentRoute();
  if (route)
    for (const auto& port : route->outputs)
      if (port && (!pPort || port->channels().size() > pPort->channels().size())) pPort = port.get();
  if (!m_Layout.Init((VxUInt32)AudioChannelLayoutSize(n))) return;
  AudioChannelLayout* pLayout = m_Layout.OriginalLayout();
  if (pPort && pPort->channels().size() == n) {
    pLayout->mNumberChannelDescriptions = n;
    bool bAnyKnown = false;
    for (VxUInt32 i = 0; i < n; ++i) {
      const AudioChannelLabel label = pPort->channels()[i]->channelLabel();
      pLayout->mChannelDescriptions[i].mChannelLabel = label;
      bAnyKnown = bAnyKnown || label != kAudioChannelLabel_Unknown;
    }
    if (bAnyKnown) {
      pLayout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
      return;
    }
  }
  pLayout->mChannelLayoutTag = TagForChannelCount(n);
}

OSStatus CVxSinkiOS::InputCallbackFunc(void* in_pRefCon, AudioUnitRenderActionFlags* io_pFlags,
                                       const AudioTimeStamp* in_pTimeStamp, VxUInt32 in_uBus, VxUInt32 in_uFrames,
                                       AudioBufferList*) {
  CVxSinkiOS* This = static_cast<CVxSinkiOS*>(in_pRefCon);
  if (!This || !This->m_fnInputCallback) return kInputFailedStatus;
  if (in_uFrames > This->m_uInputBufferFrames) {
    if (This->m_pInputBuffer) VxFree(VxMemID_Processing, This->m_pInputBuffer);
    This->m_pInputBuffer = static_cast<VxReal32*>(VxAlloc(VxMemID_Processing, (size_t)in_uFrames * 4));
    // Without the larger buffer there is nothing to render into.
    This->m_uInputBufferFrames = This->m_pInputBuffer ? in_uFrames : 0;
    if (!This->m_pInputBuffer) return kInputFailedStatus;
  }
  std::memset(This->m_pInputBuffer, 0, (size_t)in_uFrames * 4);
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = 1;
  list.mBuffers[0].mDataByteSize = in_uFrames * 4;
  list.mBuffers[0].mData = This->m_pInputBuffer;
  OSStatus status = AudioUnitRender(This->m_OutputUnit, io_pFlags, in_pTimeStamp, in_uBus, in_uFrames, &list);
  if (status == noErr && This->m_fnInputCallback &&
      This->m_fnInputCallback(&list, This->m_pInputCallbackCookie) != VX_Success)
    status = kInputFailedStatus;
  return status;
}
