#include "output/VxSinkCoreAudio.h"

#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

using namespace VXAPPLE;

namespace {

// The view's frame counts are 16-bit: a ring plane is at most that long.
constexpr VxUInt32 kMaxPlaneSamples = 0xFFFF;

struct RingLock {
  explicit RingLock(pthread_mutex_t& in_m) : m(in_m) {
    const int r = pthread_mutex_lock(&m);
    VX_ASSERT(r == 0 && "pthread_mutex_lock( &m_mutex ) == 0");
    (void)r;
  }
  ~RingLock() {
    const int r = pthread_mutex_unlock(&m);
    VX_ASSERT(r == 0 && "pthread_mutex_unlock( &m_mutex ) == 0");
    (void)r;
  }
  pthread_mutex_t& m;
};

}  // namespace

// ---- CVxSink ----

CVxSink::CVxSink() {
  pthread_mutexattr_t attr;
  int r = pthread_mutexattr_init(&attr);
  VX_ASSERT(r == 0 && "pthread_mutexattr_init( &attr ) == 0");
  r = pthread_mutex_init(&m_mutex, &attr);
  VX_ASSERT(r == 0 && "pthread_mutex_init( &m_mutex, &attr ) == 0");
  r = pthread_mutexattr_destroy(&attr);
  VX_ASSERT(r == 0 && "pthread_mutexattr_destroy( &attr ) == 0");
  (void)r;
  DestroyBuffer();
}

CVxSink::~CVxSink() {
  DestroyBuffer();
  const int r = pthread_mutex_destroy(&m_mutex);
  VX_ASSERT(r == 0 && "pthread_mutex_destroy( &m_mutex ) == 0");
  (void)r;
}

VxUInt32 CVxSink::FrameSize() { return VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF; }

void CVxSink::AllocBuffer(VxUInt32 in_uSize) {
  if (m_uBufferSize >= in_uSize && m_pBuffer) return;
  DestroyBuffer();
  const VxUInt32 uChannels = m_SpeakersConfig.uNumChannels;
  VxReal32* p = nullptr;
  {
    RingLock lock(m_mutex);
    VX_ASSERT(FrameSize() != 0 && in_uSize % FrameSize() == 0 && "in_size % VX_NUM_VOICE_REFILL_FRAMES == 0");
    if (in_uSize > 0 && in_uSize <= kMaxPlaneSamples && uChannels > 0) {
      p = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Processing, (size_t)in_uSize * 4 * uChannels, 16));
      m_pBuffer = p;
      m_uBufferSize = p ? in_uSize : 0;
    }
  }
  if (p)
    std::memset(p, 0, (size_t)in_uSize * 4 * uChannels);
  else
    DestroyBuffer();
}

void CVxSink::DestroyBuffer() {
  RingLock lock(m_mutex);
  if (m_pBuffer) VxFree(VxMemID_Processing, m_pBuffer);
  m_pBuffer = nullptr;
  m_uBufferSize = 0;
  m_SamplesReady = 0;
  m_uReadPos = 0;
  m_uRefillPos = 0;
}

void CVxSink::FillWithSilence() {
  RingLock lock(m_mutex);
  if (!m_pBuffer) return;
  for (VxUInt32 c = 0; c < m_SpeakersConfig.uNumChannels; ++c)
    std::memset(m_pBuffer + (size_t)c * m_uBufferSize, 0, (size_t)m_uBufferSize * 4);
  m_uReadPos = 0;
  m_uRefillPos = 0;
  m_SamplesReady = (VxInt32)m_uBufferSize;
}

VxReal32* CVxSink::GetRefillPosition() { return m_pBuffer + m_uRefillPos; }

void CVxSink::ClearWriteBuffer() {
  m_WriteBuffer.ClearData();
  m_WriteBuffer.channelConfig = m_SpeakersConfig;
  m_WriteBuffer.uMaxFrames = 0;
  m_WriteBuffer.eState = VX_DataNeeded;
}

VxAudioBuffer* CVxSink::NextWriteBuffer() {
  RingLock lock(m_mutex);
  m_uWritePos = m_uRefillPos;
  m_uWriteUnderruns = m_uUnderruns;
  m_WriteBuffer.AttachContiguousDeinterleavedData(m_pBuffer ? GetRefillPosition() : nullptr, (VxUInt16)m_uBufferSize, 0,
                                                  m_SpeakersConfig);
  return &m_WriteBuffer;
}

void CVxSink::Consume(VxAudioBuffer* in_pMix, VxRamp in_gain) {
  if (!in_pMix || in_pMix->uValidFrames == 0) return;
  VxAudioBuffer* pOut = NextWriteBuffer();
  m_bDataReady = true;
  m_bFrameDropped = false;
  if (!pOut->HasData()) return;
  bool bRoom;
  {
    RingLock lock(m_mutex);
    bRoom = HasRoom();
  }
  // The render thread only ever frees room, so a frame that fits now still fits at PassData.
  if (!bRoom) {
    m_bFrameDropped = true;
    ++m_uDroppedFrames;
    return;
  }
  const VxUInt32 F = FrameSize();
  if (in_pMix->HasData() && in_pMix->GetChannelConfig() == m_SpeakersConfig && in_pMix->MaxFrames() == F) {
    VxMixer::ApplyGain(in_pMix, pOut, in_gain, false);
  } else {
    // A mix of another shape than the ring's is played as silence.
    for (VxUInt32 c = 0; c < m_SpeakersConfig.uNumChannels; ++c) std::memset(pOut->GetChannel(c), 0, (size_t)F * 4);
  }
  pOut->uValidFrames = in_pMix->uValidFrames;
}

void CVxSink::Advance() {
  const VxUInt32 F = FrameSize();
  m_uRefillPos = (m_uRefillPos + F) % m_uBufferSize;
  m_SamplesReady += (VxInt32)F;
}

void CVxSink::PassData() {
  if (!m_pBuffer) return;
  if (m_bFrameDropped) {
    m_bFrameDropped = false;
    return;
  }
  RingLock lock(m_mutex);
  if (!HasRoom()) {
    ++m_uDroppedFrames;
    return;
  }
  if (m_uWriteUnderruns != m_uUnderruns && m_uWritePos != m_uRefillPos) {
    // An underrun emptied the ring while the frame was written: it moves to the new refill
    // position (nothing is read from the empty ring meanwhile).
    for (VxUInt32 c = 0; c < m_SpeakersConfig.uNumChannels; ++c) {
      VxReal32* pPlane = m_pBuffer + (size_t)c * m_uBufferSize;
      std::memmove(pPlane + m_uRefillPos, pPlane + m_uWritePos, (size_t)FrameSize() * 4);
    }
  }
  Advance();
}

void CVxSink::PassSilence() {
  if (!m_pBuffer) return;
  m_bFrameDropped = false;
  RingLock lock(m_mutex);
  if (!HasRoom()) {
    ++m_uDroppedFrames;
    return;
  }
  for (VxUInt32 c = 0; c < m_SpeakersConfig.uNumChannels; ++c)
    std::memset(m_pBuffer + (size_t)c * m_uBufferSize + m_uRefillPos, 0, (size_t)FrameSize() * 4);
  Advance();
}

VXRESULT CVxSink::IsDataNeeded(VxUInt32& out_uNumFramesNeeded) {
  RingLock lock(m_mutex);
  const VxUInt32 F = FrameSize();
  out_uNumFramesNeeded = F ? (VxUInt32)((VxInt32)m_uBufferSize - m_SamplesReady) / F : 0;
  return VX_Success;
}

VxUInt32 CVxSink::BufferSize() const {
  RingLock lock(m_mutex);
  return m_uBufferSize;
}
VxInt32 CVxSink::SamplesReady() const {
  RingLock lock(m_mutex);
  return m_SamplesReady;
}
VxUInt32 CVxSink::ReadPos() const {
  RingLock lock(m_mutex);
  return m_uReadPos;
}
VxUInt32 CVxSink::RefillPos() const {
  RingLock lock(m_mutex);
  return m_uRefillPos;
}

// ---- CVxSinkCoreAudioBase ----

VxUInt32 CVxSinkCoreAudioBase::EstimateBufferSize(VxUInt32 /*in_uSampleRate*/) {
  return FrameSize() * g_PDSettings.uRefillBufferCount;
}

VXRESULT CVxSinkCoreAudioBase::_Init() {
  AllocBuffer(EstimateBufferSize(VxAudioLibSettings::g_pipelineCoreFrequency));
  return m_pBuffer ? VX_Success : VX_InsufficientMemory;
}

VXRESULT CVxSinkCoreAudioBase::Reset() { return AUGraphStart(m_Graph) == noErr ? VX_Success : VX_Fail; }

VXRESULT CVxSinkCoreAudioBase::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  OSStatus r;
  if (m_Graph) {
    r = AUGraphStop(m_Graph);
    VX_ASSERT(r == noErr && "AUGraphStop( m_Graph ) == noErr");
  }
  if (m_OutputUnit) {
    r = AudioOutputUnitStop(m_OutputUnit);
    VX_ASSERT(r == noErr && "AudioOutputUnitStop( m_OutputUnit ) == noErr");
    r = AudioUnitUninitialize(m_OutputUnit);
    VX_ASSERT(r == noErr && "AudioUnitUninitialize( m_OutputUnit ) == noErr");
  }
  m_OutputUnit = nullptr;
  if (m_Graph) {
    r = AUGraphClose(m_Graph);
    VX_ASSERT(r == noErr && "AUGraphClose( m_Graph ) == noErr");
    r = DisposeAUGraph(m_Graph);
    VX_ASSERT(r == noErr && "DisposeAUGraph( m_Graph ) == noErr");
  }
  m_Graph = nullptr;
  m_Layout.Term();
  return CVxSinkBase::Term(in_pAllocator);
}

void CVxSinkCoreAudioBase::SetAsbdChannelFields(AudioStreamBasicDescription& io_desc, VxUInt32 in_uChannels) {
  io_desc.mChannelsPerFrame = in_uChannels;
  if (io_desc.mFormatFlags & kAudioFormatFlagIsNonInterleaved) {
    io_desc.mBytesPerFrame = io_desc.mBitsPerChannel / 8;
    io_desc.mBytesPerPacket = io_desc.mBitsPerChannel / 8;
  } else {
    io_desc.mBytesPerFrame = in_uChannels * io_desc.mBitsPerChannel / 8;
    io_desc.mBytesPerPacket = io_desc.mFramesPerPacket * io_desc.mBytesPerFrame;
  }
}

AudioStreamBasicDescription CVxSinkCoreAudioBase::RingStreamFormat(VxUInt32 in_uChannels) {
  AudioStreamBasicDescription d;
  std::memset(&d, 0, sizeof(d));
  d.mSampleRate = (double)VxAudioLibSettings::g_pipelineCoreFrequency;
  d.mFormatID = kAudioFormatLinearPCM;
  d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;  // 0x29
  d.mFramesPerPacket = 1;
  d.mBitsPerChannel = 32;
  SetAsbdChannelFields(d, in_uChannels);
  return d;
}

void CVxSinkCoreAudioBase::SetupStreamFormat() {
  const AudioStreamBasicDescription d = RingStreamFormat(m_Layout.GetMixerLayout()->mNumberChannelDescriptions);
  const OSStatus result = AudioUnitSetProperty(m_OutputUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                               &d, sizeof(d));
  VX_ASSERT(result == noErr && "result == noErr");
  (void)result;
}

VXRESULT CVxSinkCoreAudioBase::SetChannelLayout() {
  const AudioChannelLayout* pLayout = m_Layout.GetMixerLayout();
  const VxUInt32 uSize = (VxUInt32)AudioChannelLayoutSize(pLayout->mNumberChannelDescriptions);
  return AudioUnitSetProperty(m_OutputUnit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Input, 0, pLayout,
                              uSize) == noErr
             ? VX_Success
             : VX_Fail;
}

OSStatus CVxSinkCoreAudioBase::RenderCallbackFunc(void* in_pRefCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                  VxUInt32, VxUInt32 in_uFrames, AudioBufferList* io_pData) {
  CVxSinkCoreAudioBase* This = static_cast<CVxSinkCoreAudioBase*>(in_pRefCon);
  if (!This) return noErr;
  const VxUInt32 uBuffers = io_pData ? io_pData->mNumberBuffers : 0;
  // Samples buffer b can take: the request, within its byte size.
  auto capacity = [&](VxUInt32 b) -> VxUInt32 {
    const AudioBuffer& ab = io_pData->mBuffers[b];
    if (!ab.mData) return 0;
    const VxUInt32 uRoom = ab.mDataByteSize / 4;
    return in_uFrames < uRoom ? in_uFrames : uRoom;
  };
  {
    RingLock lock(This->m_mutex);
    const VxUInt32 uReady = (VxUInt32)This->m_SamplesReady;
    const VxUInt32 frames = in_uFrames < uReady ? in_uFrames : uReady;
    const VxUInt32 uToEnd = This->m_uBufferSize - This->m_uReadPos;
    const VxUInt32 first = uToEnd < frames ? uToEnd : frames;
    const VxUInt32 second = frames - first;
    const bool bUnderrun = in_uFrames > uReady;
    const VxUInt32 uPlanes = This->m_SpeakersConfig.uNumChannels;
    for (VxUInt32 b = 0; b < uBuffers; ++b) {
      VxReal32* pOut = static_cast<VxReal32*>(io_pData->mBuffers[b].mData);
      const VxUInt32 uCap = capacity(b);
      VxUInt32 uDone = 0;
      if (!bUnderrun && b < uPlanes && This->m_pBuffer) {
        const VxReal32* pPlane = This->m_pBuffer + (size_t)b * This->m_uBufferSize;
        const VxUInt32 n1 = first < uCap ? first : uCap;
        std::memcpy(pOut, pPlane + This->m_uReadPos, (size_t)n1 * 4);
        const VxUInt32 n2 = second < uCap - n1 ? second : uCap - n1;
        std::memcpy(pOut + n1, pPlane, (size_t)n2 * 4);
        uDone = n1 + n2;
      }
      if (uCap > uDone) std::memset(pOut + uDone, 0, (size_t)(uCap - uDone) * 4);
    }
    if (bUnderrun) {
      This->m_bStarved.store(true, std::memory_order_relaxed);
      This->m_uReadPos = 0;
      This->m_uRefillPos = 0;
      This->m_SamplesReady = 0;
      ++This->m_uUnderruns;
    } else {
      This->m_SamplesReady -= (VxInt32)in_uFrames;
      VX_ASSERT(This->m_SamplesReady >= 0 && "This->m_SamplesReady >= 0");
      if (This->m_uBufferSize) This->m_uReadPos = (This->m_uReadPos + in_uFrames) % This->m_uBufferSize;
    }
  }
  // The platform's thread: the audio manager may still be starting (the unit runs from Init on).
  if (CVxAudioMgr* pMgr = __atomic_load_n(&g_pAudioMgr, __ATOMIC_ACQUIRE)) pMgr->WakeupEventsConsumer();
  return noErr;
}
