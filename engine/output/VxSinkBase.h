// The sink side of an output device: CVxSinkBase, the base of sinks that interleave each frame into
// a buffer of their own and hand it to the platform at the frame's end; CVxSinkDummy, the silent
// sink (plug-in 181) that asks for one frame at every request and discards what it gets; and
// CVxSinkHeadless, the stereo sink the system sink (plug-in 174) makes where the platform offers
// no audio output of its own. Audio thread; no lock of their own.
#pragma once

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "lower/VxAudioBuffer.h"
#include "output/VxOutputRecords.h"
#include "output/VxPacingClock.h"

// The merged IDs of the built-in sinks.
constexpr VxUInt32 VX_SINK_SYSTEM_ID = 0xAE0007;  // plug-in 174
constexpr VxUInt32 VX_SINK_DUMMY_ID = 0xB50007;   // plug-in 181

// Every frame hands the platform either the interleaved mix or silence.
class CVxSinkBase : public VX::IVxSinkPlugin {
 public:
  ~CVxSinkBase() override {}
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override { return VX_Success; }
  // Type 7, not in place, the built-in build version; other fields stay as the caller set them.
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override;
  // Concrete sinks replace it: asserts and answers VX_NotImplemented.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSinkPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  // Frame end: PassData when a frame was written, else NextWriteBuffer and PassSilence.
  void OnFrameEnd() override;
  // A buffer with valid frames is interleaved with the ramp into NextWriteBuffer (16-bit integers
  // unless the float flag is set); nothing for a buffer without valid frames. No allocation.
  void Consume(VxAudioBuffer* in_pMix, VxRamp in_gain) override;

  // The buffer the next frame is written to (no storage: the frame is only marked written).
  virtual VxAudioBuffer* NextWriteBuffer() = 0;
  virtual void PassData() = 0;
  virtual void PassSilence() = 0;

  // Bytes per sample in the platform buffer.
  VxUInt32 GetDataUnitSize() const { return m_uFloatOutput ? 4u : 2u; }
  bool IsDataReady() const { return m_bDataReady; }

 protected:
  bool m_bDataReady = false;
  VxUInt16 m_uFloatOutput = 1;  // 1: 32-bit float samples, 0: 16-bit integers
};

// The silent sink: never paces, never starves.
class CVxSinkDummy : public VX::IVx3DAudioSinkPlugin {
 public:
  CVxSinkDummy() { m_caps.Clear(); }
  ~CVxSinkDummy() override {}
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override;
  // Takes the capabilities of its parameters (which must be DummySinkParams); a valid proposed
  // configuration that is not of objects replaces theirs. With 3D audio allowed and a
  // configuration other than mono, the format is switched to objects; else it gets the
  // capabilities' configuration.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSinkPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT IsDataNeeded(VxUInt32& out_uNumFramesNeeded) override {
    out_uNumFramesNeeded = 1;
    return VX_Success;
  }
  void OnFrameEnd() override {}
  bool IsStarved() override { return false; }
  void ResetStarved() override {}
  VXRESULT Get3DAudioCapabilities(Vx3DAudioSinkCapabilities& out_caps) override {
    out_caps = m_caps;
    return VX_Success;
  }
  void Consume(VxAudioBuffer*, VxAudioBuffer*, const VxAudioObjects&, VxRamp) override {}

 private:
  Vx3DAudioSinkCapabilities m_caps;
};

// A stereo sink for a device without audio hardware: it interleaves each frame into its one float
// buffer and drops it at the frame's end. Its device is the primary, pacing output, so the sink
// keeps time as hardware would. With the engine's audio thread it has a clock of its own (a
// CVxPacingClock ticking once per buffer, samples per frame / sample rate): each tick wakes the
// audio thread, and the sink asks for the buffers that the time since its start covers and it
// has not taken yet (at most the refill count; the time of a longer stall is dropped, as a device
// that starved). Without the audio thread, the caller of RenderAudio is the clock: one frame
// every pass. Init allocates the buffer through the allocator and starts the clock thread.
class CVxSinkHeadless : public CVxSinkBase {
 public:
  ~CVxSinkHeadless() override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  // Answers with stereo whatever is proposed. VX_InsufficientMemory without its buffer, VX_Fail
  // when its clock thread does not start.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSinkPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  // Audio thread; no lock, no allocation.
  VXRESULT IsDataNeeded(VxUInt32& out_uNumFramesNeeded) override;
  bool IsStarved() override { return false; }
  void ResetStarved() override {}
  VxAudioBuffer* NextWriteBuffer() override { return &m_buffer; }
  void PassData() override {
    ++m_uFramesPassed;
    ++m_uBuffersTaken;
  }
  void PassSilence() override {
    ++m_uSilentFrames;
    ++m_uBuffersTaken;
  }

  VxUInt32 FramesPassed() const { return m_uFramesPassed; }
  VxUInt32 SilentFrames() const { return m_uSilentFrames; }
  // The last frame written, interleaved.
  const VxAudioBuffer& LastFrame() const { return m_buffer; }
  // Whether the sink keeps time on its own clock (the engine runs its audio thread).
  bool HasClock() { return m_clock.IsStarted(); }
  // The buffer period of the clock, in milliseconds.
  VxReal64 BufferPeriodMs() const { return m_fPeriodMs; }

 private:
  // Wakes the audio thread once per buffer period.
  class Clock : public CVxPacingClock {
   public:
    ~Clock() override { Stop(); }
    VxReal64 m_fPeriodMs = 0.0;

   protected:
    bool KeepTicking() override { return true; }
    VxReal64 PeriodMs() override { return m_fPeriodMs; }
    void Tick() override;
  };

  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;
  VxAudioBuffer m_buffer;
  VxUInt32 m_uFramesPassed = 0;
  VxUInt32 m_uSilentFrames = 0;
  Clock m_clock;
  VxReal64 m_fPeriodMs = 0.0;
  VxInt64 m_iClockStart = 0;    // when the clock started
  VxUInt64 m_uBuffersTaken = 0;  // frames ended since then, written or silent
  VxUInt64 m_uBuffersMissed = 0; // buffer periods dropped in stalls
};

// The silent sink from the allocator; null when it gives nothing.
CVxSinkDummy* VxCreateDummySink(VX::IVxPluginMemAlloc* in_pAllocator);
// The system sink: the platform's own sink where there is one, else the headless stereo sink.
VX::IVxPlugin* VxCreateDefaultSink(VX::IVxPluginMemAlloc* in_pAllocator);
