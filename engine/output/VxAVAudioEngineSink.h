// VxAVAudioEngineSink: the system output sink on iOS 13 and later. It plays the engine's output
// through the platform's AVAudioEngine: every stream it receives (the main mix; with Apple
// Spatial Audio a stereo passthrough mix and mono audio objects) becomes an AVAudioSourceNode
// fed from a ring of interleaved floats, connected to the engine's main mixer directly or, with
// spatial audio, through an AVAudioEnvironmentNode of its own. It connects the microphone to the
// game's input callback in the Play And Record category, asks to be rebuilt when the platform
// reports a configuration change, and deepens its rings on routes with a large latency.
//
// Threads: Init, Reset and Term where the device makes and destroys its sink; IsDataNeeded,
// Consume, OnFrameEnd and the source connections on the audio thread; each render block on the
// platform's render thread, synchronised with the audio thread only by its ring's atomic count
// and the source's atomic state. Nothing on the render path locks or allocates; every ring is
// allocated while the graph is built (memory category 0).
#pragma once

#include <atomic>
#include <cmath>
#include <memory>

#include "base/VxArray.h"
#include "base/VxChannelConfig.h"
#include "base/VxRingBuffer.h"
#include "bus/IVxPluginInterfaces.h"
#include "output/VxAVFoundationLayout.h"
#include "output/VxAudioObjects.h"
#include "output/VxNotificationTarget.h"
#include "output/VxOutputRecords.h"
#include "platform/apple/AVFoundation.h"

class SystemSinkParams;
class VxAVAudioEngineSink;

// Brings the microphone from the hardware input's rate to the engine's (an AVAudioSinkNode takes
// the input only at the hardware's rate): linear interpolation, mono, on the platform's I/O
// thread. Nothing allocates after the converter is made.
class VxMicrophoneRateConverter {
 public:
  static constexpr VxUInt32 kChunk = 1024;  // outputs handed on at a time
  // False for a rate that is not above 0.
  bool Init(double in_fInputRate, double in_fOutputRate);
  // Converts in_uFrames input frames, continuing from the previous call; hands each run of
  // outputs (at most kChunk) to in_deliver(samples, count).
  template <class F>
  void Convert(const VxReal32* in_pIn, VxUInt32 in_uFrames, F&& in_deliver) {
    if (!in_pIn || in_uFrames == 0) return;
    // Output positions are in input frames from this call's first frame; -1 is the previous
    // call's last frame, kept in m_fLast.
    VxUInt32 uOut = 0;
    auto at = [&](VxInt64 i) { return i < 0 ? m_fLast : in_pIn[i]; };
    while (m_fPosition < (double)(in_uFrames - 1)) {
      const double fFloor = std::floor(m_fPosition);
      const VxInt64 i = (VxInt64)fFloor;
      const VxReal32 fFrac = (VxReal32)(m_fPosition - fFloor);
      m_out[uOut++] = at(i) + fFrac * (at(i + 1) - at(i));
      if (uOut == kChunk) {
        in_deliver(m_out, uOut);
        uOut = 0;
      }
      m_fPosition += m_fStep;
    }
    if (uOut > 0) in_deliver(m_out, uOut);
    m_fPosition -= (double)in_uFrames;
    m_fLast = in_pIn[in_uFrames - 1];
  }

 private:
  double m_fStep = 1.0;
  double m_fPosition = 0.0;
  VxReal32 m_fLast = 0.0f;
  VxReal32 m_out[kChunk];
};

// Hears the engine's configuration-change notification for its sink (not owning it). The
// notification comes on the platform's own queue: the sink is reached through a target its Term
// clears, which waits for a delivery in progress.
class VxAudioEngineEventListener {
 public:
  VxNotificationTarget<VxAVAudioEngineSink> sink;
  void OnConfigurationChangeCallback(const VXAPPLE::NSNotification& in_notification);
};

class VxAVAudioEngineSink : public VX::IVx3DAudioSinkPlugin {
 public:
  enum SourceState : VxUInt32 { SOURCE_DISCONNECTED = 0, SOURCE_CONNECTED = 1, SOURCE_EOL = 2 };
  static constexpr VxUInt64 kNoKey = ~0ULL;

  struct EngineSource {
    VXAPPLE::Strong<VXAPPLE::AVAudioSourceNode> m_pSourceNode;
    VXAPPLE::Strong<VXAPPLE::AVAudioEnvironmentNode> m_pEnvironmentNode;  // nil without spatial audio
    VxRingBuffer<VxReal32> m_RingBuffer;
    std::atomic<VxUInt32> m_eState{SOURCE_DISCONNECTED};
    SourceState State() const { return (SourceState)m_eState.load(); }
    void SetState(SourceState in_e) { m_eState.store(in_e); }
  };

  VxAVAudioEngineSink();
  ~VxAVAudioEngineSink() override;

  // ---- The plug-in ----
  // Stops the engine, deactivates the session, destroys every source and the sink itself.
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  // Starts the platform engine (VX_Fail when it refuses) and starts hearing its configuration.
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override;
  // Activates the session, builds the graph (spatial or direct) for the route and the requested
  // configuration, which it rewrites (the main mix's configuration, or objects with spatial
  // audio), connects the microphone; the engine stays stopped. Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSinkPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  // Whole engine buffers every connected ring can take; VX_Fail when the engine stopped or a
  // reset is requested (the device then re-creates its sink).
  VXRESULT IsDataNeeded(VxUInt32& out_uNumFramesNeeded) override;
  void OnFrameEnd() override;
  bool IsStarved() override { return m_bStarved.load(std::memory_order_relaxed); }
  void ResetStarved() override { m_bStarved.store(false, std::memory_order_relaxed); }
  VXRESULT Get3DAudioCapabilities(Vx3DAudioSinkCapabilities& out_caps) override;
  // One engine buffer of every stream into its ring. A write that does not fit its ring is
  // dropped and counted (a secondary device is not paced by its own sink).
  void Consume(VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthroughMix, const VxAudioObjects& in_objects,
               VxRamp in_gain) override;

  // The listener's notification: a reset is requested.
  void OnConfigurationChanged(const VXAPPLE::NSNotification& in_notification);

  // ---- Engine sources (audio thread, and the graph building) ----
  VXRESULT CreateEngineSource(VXAPPLE::Strong<VXAPPLE::AVAudioFormat> in_format);
  // VX_NotCompatible when the platform refuses the connection.
  VXRESULT ConnectEngineSource(VxUInt32 in_uIndex, VxUInt64 in_key, VXAPPLE::Strong<VXAPPLE::AVAudioFormat> in_format);
  void SetEngineSourceEOL(VxUInt32 in_uIndex);
  void DisconnectEngineSource(VxUInt32 in_uIndex);
  VxInt32 FindEngineSourceForObject(VxUInt64 in_objectID);
  void TermEngineSources();
  // The body of source in_uIndex's render block (render thread). Always 0.
  VXAPPLE::OSStatus RenderCallbackFunc(VxUInt32 in_uIndex, bool* io_pIsSilence, VxUInt32 in_uFrames,
                                       VXAPPLE::AudioBufferList* io_pData);

  // ---- Inspection (tests, diagnostics) ----
  VxUInt32 NumEngineSources() const { return m_EngineSources.Length(); }
  EngineSource* GetEngineSource(VxUInt32 in_uIndex) const {
    return in_uIndex < m_EngineSources.Length() ? m_EngineSources[in_uIndex] : nullptr;
  }
  VxUInt64 GetEngineSourceKey(VxUInt32 in_uIndex) const {
    return in_uIndex < m_EngineSourceKeys.Length() ? m_EngineSourceKeys[in_uIndex] : kNoKey;
  }
  VXAPPLE::AVAudioEngine* GetPlatformEngine() const { return m_pEngine.get(); }
  VxChannelConfig GetMainMixConfig() const { return m_MainMixConfig; }
  const VX::AVFoundation::ChannelMapping& GetMainMixMapping() const { return m_MainMixMapping; }
  VxUInt32 GetNumRefills() const { return m_uNumRefills; }
  bool IsSpatialAudio() const { return m_bSpatialAudio; }
  bool IsResetRequested() const { return m_bResetRequested.load(std::memory_order_relaxed); }
  // Engine buffers (of any source) dropped because their ring was full.
  VxUInt32 GetDroppedBuffers() const { return m_uDroppedBuffers; }

 private:
  VXRESULT CreateAudioEngine();
  void Read3DAudioSettings(VxUInt32 in_uPluginNumber, VX::IVxPluginParam* in_pParams, const VxAudioFormat& in_format);
  void ResetSpatialAudioState();
  void AdjustForAudioSessionRouteLatency();
  VXRESULT BuildEngineGraph(VxAudioFormat& io_format);
  VXRESULT BuildDirectOutputGraph(VxChannelConfig in_requested);
  VXRESULT BuildSpatialAudioGraph(VxChannelConfig in_requested);
  void ConfigureOutputDeviceChannelConfig(VxChannelConfig in_requested);
  void ReportUnsupportedChannelConfig();
  void DetermineMainMixConfigFromOutputNodeConfig(bool in_bMono, VXAPPLE::Strong<VXAPPLE::AVAudioChannelLayout>& out_layout);
  void DetermineMainMixConfigFromSpatialAudioSettings(VxChannelConfig in_requested);
  VXAPPLE::Strong<VXAPPLE::AVAudioFormat> CreateAVFormat(VxChannelConfig in_config,
                                                          VXAPPLE::Strong<VXAPPLE::AVAudioChannelLayout> in_layout);
  // The main mixer into the output node; false when the platform refuses.
  bool ConnectMainMixer();
  VXRESULT CreatePassthroughEngineSource();
  VXRESULT CreateObjectEngineSources();
  VXRESULT ConnectAudioInputCallbacks();
  VXRESULT CreateEngineEventListener();
  void PrintEngineSignalChain();
  void PrintNodeIO(const char* in_pszName, VxUInt32 in_uIndex, VXAPPLE::AVAudioNode* in_pNode);
  VXAPPLE::AVAudioEnvironmentNode* EnvironmentOf(VxUInt32 in_uIndex) const;

  // Interleaves the buffer (gain ramp) at the ring's write point and advances it by one engine
  // buffer; a buffer that does not fit is dropped and counted.
  void WriteBuffer(EngineSource& io_source, VxAudioBuffer* in_pBuffer, VxRamp in_gain);
  // One engine buffer of zeros; dropped and counted when it does not fit.
  void WriteSilence(EngineSource& io_source);
  VxUInt32 ChannelsOf(const EngineSource& in_source) const;
  void ConsumeObject(const VxAudioObject& in_object, VxAudioBuffer* in_pBuffer, VxRamp in_gain, VxUInt32 in_uReadyBuffers);
  void WriteSilenceForConnectedEngineSources();
  void CollectEOLObjects();
  VxUInt32 FirstObjectSource() const { return m_bBinaural ? 2u : 1u; }

  VX::IVxSinkPluginContext* m_pContext = nullptr;
  SystemSinkParams* m_pParams = nullptr;
  VxUInt32 m_uFramesPerBuffer = 0;
  VxUInt32 m_uNumRefills = 0;
  VxUInt32 m_uMaxObjects = 0;
  VxUInt32 m_uAvailableObjects = 0;
  VxReal32 m_fGameUnitsToMeters = 1.0f;
  VXAPPLE::Strong<VXAPPLE::AVAudioEngine> m_pEngine;
  VXAPPLE::Strong<VxAudioEngineEventListener> m_pListener;
  VxChannelConfig m_MainMixConfig;
  VX::AVFoundation::ChannelMapping m_MainMixMapping;
  VXAPPLE::Strong<VXAPPLE::AVAudioFormat> m_pMainMixFormat;
  VXAPPLE::Strong<VXAPPLE::AVAudioFormat> m_pPassthroughFormat;
  VXAPPLE::Strong<VXAPPLE::AVAudioFormat> m_pObjectFormat;
  VxArray<VxUInt64> m_EngineSourceKeys;
  VxArray<EngineSource*> m_EngineSources;  // each owned (category 0)
  std::atomic<bool> m_bResetRequested{false};
  std::atomic<bool> m_bStarved{false};
  bool m_bSpatialAudio = false;
  bool m_bBinaural = false;
  bool m_bDataConsumed = false;
  bool m_bVerbose = false;
  bool m_bListening = false;
  VxUInt32 m_uDroppedBuffers = 0;
  // The sources connected to the microphone (Play And Record).
  VXAPPLE::Strong<VXAPPLE::AVAudioMixerNode> m_pInputMixer;
  VXAPPLE::Strong<VXAPPLE::AVAudioSinkNode> m_pInputSink;
};

// The sink through the plug-in allocator; null when it gives nothing.
VX::IVxPlugin* VxCreateAVAudioEngineSink(VX::IVxPluginMemAlloc* in_pAllocator);
