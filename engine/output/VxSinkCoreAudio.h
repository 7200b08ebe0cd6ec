// The two bases of the RemoteIO sink. CVxSink turns a sink into a producer/consumer ring of planar
// 32-bit float samples: the audio thread writes one engine frame at a time at the refill position
// and publishes it at the frame's end; the platform's audio I/O thread drains it from the render
// callback. CVxSinkCoreAudioBase adds the audio-unit handles, the render callback itself, the
// stream-format and channel-layout properties that describe the ring to the unit, and the
// orderly stop of the unit at termination.
//
// Threads: AllocBuffer, Consume, PassData, PassSilence and IsDataNeeded on the audio thread (or
// the one creating the device); RenderCallbackFunc on the platform's I/O thread. m_mutex guards
// the positions, the count, the size and the buffer pointer, and the copies in and out; Consume
// writes its frame without it, at the refill position, which the render callback does not read
// until PassData publishes the frame. Nothing here allocates but AllocBuffer.
#pragma once

#include <pthread.h>

#include <atomic>

#include "lower/VxAudioBuffer.h"
#include "output/VxSinkAppleLayout.h"
#include "output/VxSinkBase.h"
#include "platform/apple/AudioToolbox.h"

class CVxSink : public CVxSinkBase {
 public:
  CVxSink();
  ~CVxSink() override;

  // Whole engine frames of free room. Takes the ring's lock.
  VXRESULT IsDataNeeded(VxUInt32& out_uNumFramesNeeded) override;
  bool IsStarved() override { return m_bStarved.load(std::memory_order_relaxed); }
  void ResetStarved() override { m_bStarved.store(false, std::memory_order_relaxed); }
  // Copies the mix with the ramp into the ring's next frame when there is room for it; a frame
  // that does not fit is dropped and counted (nothing written, nothing published). No allocation.
  void Consume(VxAudioBuffer* in_pMix, VxRamp in_gain) override;
  // A view of the ring at the refill position (planes m_uBufferSize apart, 0 valid frames).
  VxAudioBuffer* NextWriteBuffer() override;
  // Publishes the frame written: the refill position and the count advance by one frame when
  // the ring has room; otherwise nothing moves and the frame is counted as dropped.
  void PassData() override;
  // Writes one frame of zeros and publishes it, as PassData; a full ring is left as it is.
  void PassSilence() override;
  virtual VXRESULT StopRendering() { return VX_Success; }
  virtual VXRESULT StartRendering() { return VX_Success; }

  // Makes a ring of in_uSize samples per plane (a multiple of the engine frame) for the channel
  // configuration; a ring at least that large is kept as it is. Allocates (memory category 5);
  // the caller tests HasBuffer for success.
  void AllocBuffer(VxUInt32 in_uSize);
  void DestroyBuffer();
  bool HasBuffer() const { return m_pBuffer != nullptr; }
  // The whole ring counts as ready silence (its samples are zero after AllocBuffer): the unit's
  // first pulls play the ring's latency of silence instead of finding it empty.
  void FillWithSilence();

  // ---- Inspection (tests, diagnostics) ----
  VxUInt32 BufferSize() const;
  VxInt32 SamplesReady() const;
  VxUInt32 ReadPos() const;
  VxUInt32 RefillPos() const;
  const VxReal32* Plane(VxUInt32 in_uChannel) const { return m_pBuffer ? m_pBuffer + (size_t)in_uChannel * m_uBufferSize : nullptr; }
  VxChannelConfig SpeakersConfig() const { return m_SpeakersConfig; }
  // Frames the audio thread could not put in a full ring.
  VxUInt32 DroppedFrames() const { return m_uDroppedFrames; }
  // Tests set the ring's configuration before AllocBuffer, as the sink's configuration does.
  void SetSpeakersConfig(VxChannelConfig in_config) {
    m_SpeakersConfig = in_config;
    ClearWriteBuffer();
  }

 protected:
  // The write point in plane 0 (under the ring's lock).
  VxReal32* GetRefillPosition();
  static VxUInt32 FrameSize();
  // Whether one more frame fits (under the ring's lock).
  bool HasRoom() const { return m_SamplesReady + (VxInt32)FrameSize() <= (VxInt32)m_uBufferSize; }
  void Advance();
  // The write view gets the ring's configuration, no data and 0 frames.
  void ClearWriteBuffer();

  VxChannelConfig m_SpeakersConfig;
  VxUInt32 m_uReadPos = 0;
  VxUInt32 m_uRefillPos = 0;
  VxUInt32 m_uBufferSize = 0;
  VxInt32 m_SamplesReady = 0;
  VxReal32* m_pBuffer = nullptr;  // owned: uNumChannels planes of m_uBufferSize samples
  mutable pthread_mutex_t m_mutex;
  std::atomic<bool> m_bStarved{false};
  VxAudioBuffer m_WriteBuffer;
  // Underruns empty the ring from the I/O thread and move the refill position back to 0: a frame
  // written at the old position before one is moved there when it is published.
  VxUInt32 m_uUnderruns = 0;         // under m_mutex
  VxUInt32 m_uWritePos = 0;          // where the pending frame was written (audio thread)
  VxUInt32 m_uWriteUnderruns = 0;    // m_uUnderruns when it was
  bool m_bFrameDropped = false;      // the pending frame had no room (audio thread)
  VxUInt32 m_uDroppedFrames = 0;     // audio thread
};

class CVxSinkCoreAudioBase : public CVxSink {
 public:
  CVxSinkCoreAudioBase() {}
  ~CVxSinkCoreAudioBase() override {}

  // Starts the audio graph: VX_Fail unless the platform accepts (there is never one on this
  // platform's RemoteIO road, so VX_Fail).
  VXRESULT Reset() override;
  // Stops and uninitialises the unit, closes the graph, frees the layouts, destroys the object.
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  virtual VXRESULT SetChannelConfig() = 0;
  // The ring's stream format on the unit's input scope, element 0 (asserted to be accepted).
  virtual void SetupStreamFormat();
  // The mixer layout of the negotiation on the unit's input scope, element 0; VX_Fail when refused.
  VXRESULT SetChannelLayout();

  // Engine frames × the refill count of the platform settings (the rate is not used).
  static VxUInt32 EstimateBufferSize(VxUInt32 in_uSampleRate);
  // The ring's format: the pipeline rate, float, packed, non-interleaved, 32 bits, channel fields
  // for in_uChannels.
  static VXAPPLE::AudioStreamBasicDescription RingStreamFormat(VxUInt32 in_uChannels);
  static void SetAsbdChannelFields(VXAPPLE::AudioStreamBasicDescription& io_desc, VxUInt32 in_uChannels);

  // The unit's render callback (I/O thread): the reference value is the sink. Copies what is
  // ready into at most the list's buffers, each within its byte size, zeroes the rest; on an
  // underrun every buffer is silent, the sink starved and the ring emptied. Wakes the audio
  // thread. No allocation; takes the ring's lock. Always 0.
  static VXAPPLE::OSStatus RenderCallbackFunc(void* in_pRefCon, VXAPPLE::AudioUnitRenderActionFlags* io_pFlags,
                                              const VXAPPLE::AudioTimeStamp* in_pTimeStamp, VxUInt32 in_uBus,
                                              VxUInt32 in_uFrames, VXAPPLE::AudioBufferList* io_pData);

  VXAPPLE::AudioUnit GetOutputUnit() const { return m_OutputUnit; }
  const VxSinkAppleLayout& GetLayout() const { return m_Layout; }

 protected:
  VXRESULT _Init();

  VXAPPLE::AUGraph m_Graph = nullptr;  // never made on this platform
  VXAPPLE::AudioUnit m_OutputUnit = nullptr;
  VxSinkAppleLayout m_Layout;
};
