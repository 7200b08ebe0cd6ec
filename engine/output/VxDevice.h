// VxDevice: one output device of the output manager: its output device ID (device ID in the high
// 32 bits, audio-device share set in the low 32), the settings it was opened with, its sink plug-in
// (the share set's, the system sink, or the silent sink), the main mix the top-level busses mix
// into, its volume, meters, capture records, effect overrides per slot, its panning rule and
// speaker angles, and the listeners it renders for. Owned by the output manager; audio thread or
// global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "panning/VxSpeakerPan.h"
#include "lower/VxPipelineBufferBase.h"
#include "lower/VxRamp.h"
#include "output/VxAudioObjectRegistry.h"
#include "output/VxOutputRecords.h"
#include "output/VxSinkBase.h"
#include "output/VxSinkParams.h"
#include "base/VxSortedKeyArray.h"

class VxVPL;
class VxCaptureFile;
class CVxAudioDevice;
class CVxFxBase;
struct VxAudioFormat;

// Device-status events passed to the device-status callback.
namespace VX {
enum VxAudioDeviceEvent : VxUInt32 {
  VxAudioDeviceEvent_Opened = 0,
  VxAudioDeviceEvent_Closed = 1,
  VxAudioDeviceEvent_Lost = 2,
};
}  // namespace VX

// The game's memory-capture function: the device's final output of one frame (interleaved
// 32-bit floats), called on the audio thread; it must return quickly.
typedef void (*VxCaptureCallbackFunc)(VxAudioBuffer& in_buffer, VxOutputDeviceID in_idOutput, void* in_pCookie);

class VxDevice {
 public:
  static constexpr VxUInt32 kNumFXSlots = 4;

  enum DeviceState : VxUInt32 {
    eDeviceSilent = 0,     // plays into the silent sink; counts as a secondary output
    eDeviceActive = 1,     // its sink is asked each pass how many buffers it needs
    eDeviceNeedsInit = 2,  // takes no part until the manager recreates its sink at a retry point
  };

  // What a plug-in of the device reaches through its context: a device has no game object, no
  // media and no bus node. Audio thread, except SignalAudioThread (any thread).
  template <class Interface>
  class PluginContext : public Interface {
   public:
    explicit PluginContext(VxDevice* in_pDevice) : m_pDevice(in_pDevice) {}
    ~PluginContext() override {}
    void SetOutputID(VxUInt32 in_uDeviceID, VxUInt32 in_uPluginID) {
      m_uDeviceID = in_uDeviceID;
      m_uPluginID = in_uPluginID;
    }
    VX::IVxGlobalPluginContext* GlobalContext() const override;
    VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return nullptr; }
    VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const override {
      out_uDeviceID = m_uDeviceID;
      out_uPluginID = m_uPluginID;
      return VX_Success;
    }
    void GetPluginMedia(VxUInt32, VxUInt8*& out_pData, VxUInt32& out_uSize) override {
      out_pData = nullptr;
      out_uSize = 0;
    }
    void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override {
      out_pData = nullptr;
      out_uSize = 0;
    }
    // Sends the data as plug-in monitor data of the device (nothing for size 0). VX_Success.
    VXRESULT PostMonitorData(void* in_pData, VxUInt32 in_uSize) override;
    bool CanPostMonitorData() override;
    // Code 204 with the text, the plug-in ID and the share set; nothing for a null text or a
    // plug-in ID never set.
    VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) override;
    VxReal32 GetDownstreamGain() override { return 1.0f; }
    VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const override {
      out_config = m_pDevice->GetSpeakerConfig();
      return VX_Success;
    }
    VX::IVxProcessorFeatures* GetProcessorFeatures() override;
    VxUInt32 GetAudioNodeID() const override { return 0; }
    VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override {
      out_config = m_pDevice->GetSpeakerConfig();
      out_caps = m_pDevice->GetSink3DAudioCapabilities();
      return VX_Success;
    }
    VXRESULT ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_in, VxChannelConfig in_out,
                                VxReal32* out_pVolumes) override;

   protected:
    VxUInt32 m_uDeviceID = 0;
    VxUInt32 m_uPluginID = 0xFFFFFFFF;
    VxDevice* m_pDevice;
  };

  class SinkPluginContext : public PluginContext<VX::IVxSinkPluginContext> {
   public:
    explicit SinkPluginContext(VxDevice* in_pDevice) : PluginContext(in_pDevice) {}
    bool IsPrimary() override { return m_pDevice->IsPrimary(); }
    // Primary device: wakes the audio thread, VX_Success; any other: VX_Fail and nothing else.
    VXRESULT SignalAudioThread() override;
    VxUInt16 GetNumRefillsInVoice() override;
    VxUInt32 GetPanningRule() const override { return m_pDevice->GetPanningRule(); }
  };

  // A device effect's context: bound to the device and the effect's slot; what it posts names the
  // slot's effect.
  class EffectPluginContext : public PluginContext<VX::IVxAudioDeviceEffectPluginContext> {
   public:
    EffectPluginContext(VxDevice* in_pDevice, VxUInt32 in_uSlot) : PluginContext(in_pDevice), m_uSlot(in_uSlot) {}
    VXRESULT PostMonitorData(void* in_pData, VxUInt32 in_uSize) override;
    VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) override;
    VxUInt32 Slot() const { return m_uSlot; }

   private:
    VxUInt32 m_uSlot;
  };

  // Bypass now and last frame.
  struct EffectBypassHistory {
    bool bNow = false;
    bool bLast = false;
    void UpdateBypass(bool in_b) {
      bLast = bNow;
      bNow = in_b;
    }
    void UpdateBypassHistory() { bLast = bNow; }
    bool IsBypassed() const { return bNow; }
    bool WasBypassedLastFrame() const { return bLast; }
  };

  // One device-effect slot: its running effect (owned), its context (owned), its bypass history
  // and the game's override of its share set.
  struct VxAudioDeviceEffectInfo {
    VxUInt8 key = 255;  // the slot
    VxAudioDeviceEffectParams* pParams = nullptr;
    EffectPluginContext* pContext = nullptr;
    EffectBypassHistory bypass;
    VxUInt32 uOverride = 0;
    VxUInt32 uPluginID = 0xFFFFFFFF;  // of the running effect's definition
    VxUniqueID uShareSetID = 0;
    // Parameters and context (category 0) when missing; false (both freed) when they cannot be had.
    bool Allocate(VxDevice* in_pDevice);
    // Terminates the effect and frees parameters and context.
    void Delete();
    bool CanRemove() const { return !pParams && !pContext && !bypass.IsBypassed() && uOverride == 0; }
    VxUInt8 Slot() const { return key; }
  };
  typedef VxSortedKeyArray<VxUInt8, VxAudioDeviceEffectInfo> SortedEffectInfo;

  // The game's device metering function (the bus callbacks' owner sets it); null: none.
  typedef void (*DeviceMeteringCallback)(VxOutputDeviceID in_idOutput, const VxOutputDeviceMeteringCallbackInfo& in_info);
  static void SetDeviceMeteringCallback(DeviceMeteringCallback in_pCallback) { s_pMeteringCallback = in_pCallback; }

  // ---- Capture records: each takes a copy of the device's final output every frame ----
  // A record's capture buffer follows the format of the latest frame; its memory comes from the
  // buffer pool and goes back there with the record.
  struct BaseCaptureCallbackStruct {
    BaseCaptureCallbackStruct* pNextItem = nullptr;
    VxCaptureCallbackFunc pCallback;
    void* pCookie;
    VxPipelineBufferBase captureBuffer;

    // Asks for one frame of the main mix configuration from the pool (no data on failure).
    BaseCaptureCallbackStruct(VxCaptureCallbackFunc in_pCallback, void* in_pCookie, VxChannelConfig in_config);
    virtual ~BaseCaptureCallbackStruct();
    // Fills the capture buffer from the source with the gain ramp.
    virtual void ApplyGain(VxAudioBuffer& in_source, VxRamp in_ramp) = 0;
    virtual bool IsValid() const = 0;
    // Hands the frame over.
    virtual void DoCallbackFunc() = 0;

    // Reformats the capture buffer to the source when they differ (a failure drops the frame),
    // converts ambisonics to the FuMa order and normalisation, and applies the gain. Pool only.
    void ConvertForCapture(VxAudioBuffer& in_source, VxRamp in_ramp);
    // Frame end: a frame that got no audio is delivered as silence; nothing when invalid or
    // without memory.
    void CallbackFunc();
    bool HasEquivalentBufferParameters(const VxAudioBuffer& in_buffer) const;
    bool IsMatch(VxCaptureCallbackFunc in_pCallback, void* in_pCookie) const {
      return pCallback == in_pCallback && pCookie == in_pCookie;
    }
    VxAudioBuffer& GetCaptureBuffer() { return captureBuffer; }
  };

  // Writes 16-bit integer samples to a capture file; inactive when the file did not start.
  struct FileCaptureCallbackStruct : BaseCaptureCallbackStruct {
    VxCaptureFile* pCaptureFile;  // owned; stopped (completed and closed) with the record
    FileCaptureCallbackStruct(const char* in_pszFileName, VxChannelConfig in_config);
    ~FileCaptureCallbackStruct() override;
    void ApplyGain(VxAudioBuffer& in_source, VxRamp in_ramp) override;
    bool IsValid() const override { return pCaptureFile != nullptr; }
    void DoCallbackFunc() override;
  };

  // Calls the game's function with 32-bit float samples.
  struct MemoryCaptureCallbackStruct : BaseCaptureCallbackStruct {
    VxOutputDeviceID idOutput;
    MemoryCaptureCallbackStruct(VxCaptureCallbackFunc in_pCallback, void* in_pCookie, VxChannelConfig in_config,
                                VxOutputDeviceID in_idOutput)
        : BaseCaptureCallbackStruct(in_pCallback, in_pCookie, in_config), idOutput(in_idOutput) {}
    void ApplyGain(VxAudioBuffer& in_source, VxRamp in_ramp) override;
    bool IsValid() const override { return pCallback != nullptr; }
    void DoCallbackFunc() override { pCallback(captureBuffer, idOutput, pCookie); }
  };

  // An empty device (no sink, state eDeviceNeedsInit) with its two meter factories (category 14;
  // one that cannot be had only disables its meter).
  VxDevice();
  // From settings (copied) and an output ID; primary and default-device flags.
  VxDevice(const VxOutputSettings& in_settings, VxOutputDeviceID in_outputID, bool in_bPrimary, bool in_bDefaultDevice);
  virtual ~VxDevice();
  VxDevice(const VxDevice&) = delete;
  VxDevice& operator=(const VxDevice&) = delete;
  // Frees the capture records, the sink and its buffers, the speaker angles and the listener set.
  void Term();

  // Takes the settings and the output device ID they give. Its listeners are copied (allocates).
  VXRESULT Open(const VxOutputSettings& in_settings, const VxListenerSet* in_pListeners);
  VxOutputDeviceID GetOutputID() const { return m_outputID; }
  void SetOutputID(VxOutputDeviceID in_id) { m_outputID = in_id; }
  VxOutputSettings& MutableSettings() { return m_settings; }

  // ---- State ----
  DeviceState GetState() const { return m_eState; }
  // Stores the state; a change wakes the audio thread when the engine runs.
  void SetState(DeviceState in_eState);
  bool IsPrimary() const { return m_bPrimary; }
  void SetPrimary(bool in_b) { m_bPrimary = in_b; }
  bool IsDefaultDevice() const { return m_bDefaultDevice; }
  void SetDefaultDevice(bool in_b) { m_bDefaultDevice = in_b; }
  bool IsMultiInstance() const { return m_bMultiInstance; }
  void SetMultiInstance(bool in_b) { m_bMultiInstance = in_b; }
  // Not primary, silent, or on the silent sink.
  bool IsSecondaryOutput() const {
    return !m_bPrimary || m_eState == eDeviceSilent || m_uSinkPluginID == VX_SINK_DUMMY_ID;
  }
  // The sink reported a failure: status callback (lost), silent sink, then eDeviceNeedsInit.
  void ForceReset();

  // ---- Sink (audio thread under the global lock; allocate) ----
  // The device's real sink, from its audio-device share set ("System" without one loaded): the
  // sink is made, initialised with the proposed format, given its mix buffers and reset. Results:
  // VX_NotCompatible (share set 0, a configuration the sink leaves invalid, objects without valid
  // capabilities), VX_IDNotFound (share set not loaded), VX_PluginNotRegistered (code 42),
  // VX_InsufficientMemory, or the sink's own failure. On failure the running sink and its
  // buffers stay as they were.
  VXRESULT CreateSink();
  // The silent sink in the given state (at once when asked for eDeviceSilent while silent).
  // VX_InsufficientMemory; on failure the running sink stays.
  VXRESULT CreateDummy(DeviceState in_eState);
  // CreateSink (the silent sink in offline renders); on failure the silent sink and VX_Fail.
  VXRESULT ReInitSink();
  // Installs the sink prepared in io_params (left without one) with its configuration.
  void SetSink(VxUInt32 in_uPluginID, VxSinkPluginParams& io_params, VxChannelConfig in_config);
  // Terminates the sink, releases its buffers and forgets the share set.
  void ClearSink();
  VX::IVxSinkPluginBase* Sink() const { return m_sink.m_sink; }
  VxUInt32 GetSinkPluginID() const { return m_uSinkPluginID; }
  SinkPluginContext& GetSinkPluginContext() { return m_sinkCtx; }
  Vx3DAudioSinkCapabilities GetSink3DAudioCapabilities() const { return m_3DAudioCaps; }
  // device ID 0 for a default device, else the high word of the output ID; the sink's plug-in ID.
  VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const;
  // The share set's audio-device object, or null.
  CVxAudioDevice* GetAudioDevice() const { return m_pAudioDevice; }
  void SetAudioDevice(CVxAudioDevice* in_pDevice);

  // ---- Mix buffers (one engine frame, category 5, kept while the sink stays) ----
  VxAudioBuffer& GetMainMixBuffer() { return m_mainMix; }
  VxAudioBuffer& GetPassthroughMixBuffer() { return m_passthroughMix; }
  VxAudioObjects& GetSystemAudioObjects() { return m_systemObjects; }
  // The audio objects this output has mixed or handed to its sink, and the decisions kept for
  // them across frames (the 3D audio mixer's records); objects that delivered nothing in a frame
  // go at its end. Sized for the sink's system audio objects when the sink is object based.
  VxAudioObjectRegistry& GetAudioObjectRegistry() { return m_audioObjectRegistry; }
  // One engine frame of the configuration, zeroed; VX_InsufficientMemory.
  VXRESULT AllocateMainMixBuffer(VxChannelConfig in_config);
  void ReleaseMainMixBuffer();
  VXRESULT Allocate3DAudioResources(const Vx3DAudioSinkCapabilities& in_caps);
  void Release3DAudioResources();
  const VxOutputSettings& Settings() const { return m_settings; }
  const VxListenerSet& Listeners() const { return m_listeners; }
  VxListenerSet& MutableListeners() { return m_listeners; }

  // The volume ramps to this value over the next buffer. No allocation.
  void SetNextVolume(VxReal32 in_fVolume) { m_deviceVolume.fNext = in_fVolume; }
  VxReal32 GetNextVolume() const { return m_deviceVolume.fNext; }
  VxRamp GetDeviceVolume() const { return m_deviceVolume; }
  // ---- Device effects (audio thread under the global lock) ----
  // Sets (non-zero) or clears (0) the share set that replaces a slot's effect, then rebuilds the
  // slot. VX_InsufficientMemory when a record is needed and cannot be made. Allocates.
  VXRESULT OverrideEffect(VxUInt32 in_uSlot, VxUniqueID in_shareSetID);
  // The override when the slot has one, else the share set's effect at that slot, else 0.
  VxUniqueID GetEffectShareSetID(VxUInt32 in_uSlot) const;
  // That effect object with one reference added (the caller releases it), or null.
  CVxFxBase* GetEffect(VxUInt32 in_uSlot) const;
  // Rebuilds every slot of the share set (their bypass too when asked): the last failure.
  VXRESULT UpdateEffects(bool in_bWithBypass);
  // Rebuilds one slot, dropping its record when it has nothing left. Allocates.
  VXRESULT UpdateEffect(VxUInt32 in_uSlot);
  VXRESULT UpdateEffect(VxAudioDeviceEffectInfo& io_record);
  void UpdateBypassAll(bool in_bBypass) { m_bypassAll.UpdateBypass(in_bBypass); }
  // A record is made only to bypass.
  void UpdateBypassEffect(VxUInt32 in_uSlot, bool in_bBypass);
  VxUInt32 GetNumEffects() const { return m_effectInfo.Length(); }
  // Slot (255), plug-in ID (0xFFFFFFFF) and share set (0) of record in_uIndex's effect.
  void GetEffectInfo(VxUInt32 in_uIndex, VxUInt32& out_uSlot, VxUInt32& out_uPluginID, VxUInt32& out_uShareSetID) const;
  // Erases every record that has nothing left.
  void SanitizeEffectInfos();
  // The share set's object; bypass-all and every slot follow it.
  VXRESULT SetAudioDeviceAndEffects(CVxAudioDevice* in_pDevice);
  void SetPanningRule(VxUInt8 in_eRule) {
    m_ePanningRule = in_eRule;
    m_speakerInfo.SetPanningRule(in_eRule);
  }
  // The panner's view of the device: its angles in radians and its pan and spread caches. Open
  // It takes the default angles (45, 90, 135, height 54.7) on first use, the device's own ones
  // from SetSpeakerAngles. Allocates on first use (category 0).
  CVxSpeakerPan::SpeakerInfo* GetSpeakerInfo();
  VxUInt8 GetPanningRule() const { return m_ePanningRule; }
  // Angles in degrees of the speakers of one side, and the height layer's angle. A height
  // outside -90..90 is VX_InvalidParameter (asserted); the plane angles are validated as the
  // panner requires (VX_Fail or VX_InvalidParameter); VX_InsufficientMemory when they cannot be
  // kept. Nothing changes on failure. Allocates (category 5).
  VXRESULT SetSpeakerAngles(const VxReal32* in_pAngles, VxUInt32 in_uNumAngles, VxReal32 in_fHeightAngle);
  // VX_Fail when no angles were set; otherwise up to io_uNum angles and the height.
  VXRESULT GetSpeakerAngles(VxReal32* out_pAngles, VxUInt32& io_uNum, VxReal32& out_fHeightAngle) const;

  // ---- The bus graph's side (audio thread under the global lock) ----
  // The running sink's configuration (empty without a sink).
  VxChannelConfig GetSpeakerConfig() const { return m_speakerConfig; }
  // Of the 3D capabilities for an object-based device, else the speaker configuration.
  VxChannelConfig GetMainMixChannelConfig() const {
    return m_bObjectBased ? m_3DAudioCaps.channelConfig : m_speakerConfig;
  }
  bool IsSinkConfigObjectBased() const { return m_bObjectBased; }
  bool Is3DAudioSink() const { return m_b3DAudioSink; }
  // A 3D-audio sink rewrites the capabilities (available objects never above the maximum).
  void RefreshSink3DAudioCapabilities();
  // The first call marks that a top-level bus feeds the device and returns null; later calls
  // return the device's extra mix node (an entry for the device's own context), creating it and
  // setting out_bCreated when it does not exist yet (null when it cannot be made). Allocates.
  VxVPL* ConnectMix(bool& out_bCreated);
  VxVPL* GetExtraMixNode() const { return m_pExtraMixNode; }
  // Deletes the extra mix node; the mark stays.
  void DeleteDeviceAndDisconnectMix();
  // The top node is gone: the mark and the extra mix node are forgotten.
  void TopNodeDeleted();
  bool HasTopNode() const { return m_bTopNodeConnected; }
  bool IsDataReady() const { return m_bDataReady; }
  void MarkDataReady() { m_bDataReady = true; }

  // ---- The frame (audio thread; no allocation) ----
  // The frame's final mix: the ramp is scaled by the device and master volumes, the device
  // effects run, the capture records and meters take it, then the sink consumes it (a 3D-audio
  // sink with the passthrough mix and objects). in_pPassthrough may be null. VX_Success, or
  // VX_Fail without a sink.
  VXRESULT PushData(VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
                    VxRamp in_ramp);
  // Ends the device's frame: every capture record delivers its frame, the status record goes to
  // the monitor when it watches plug-in data, the sink ends its frame, the volume moves on and
  // the data-ready mark is cleared. Blocks on capture files' writes.
  void FrameEnd();

  // ---- Meters ----
  // The main mix at the ramp's next gain, the passthrough mix for an object-based device; then
  // the metering callback when flags are set. Nothing without a main meter context.
  void MeterData(VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
                 VxRamp in_ramp);
  // No mix reached the device: its meters take an empty buffer at gain 0 and fall.
  void MeterSilence();
  // The context of meter source 1 (main) or 2 (passthrough), made or reused; null when none.
  VxMeterCtx* GetMeterCtx(VxUInt32 in_uSource);
  // The factories take the configurations and the types watched or asked for by the callback.
  void RefreshMeterWatch();
  void EnableMeterCallback(VxMeteringFlags in_eFlags);
  VxMeteringFlags GetMeteringFlags() const { return (VxMeteringFlags)m_uMeteringFlags; }
  // 24 bytes, packed, native order: the device's status as its sink context posts it.
  struct StatusRecord {
    VxUInt8 bObjectBased;
    VxUInt8 bPassthrough;
    VxUInt32 uAvailableSystemObjects;
    VxUInt32 uRegistrySystemObjects;
    VxUInt32 uMainMixConfig;
    VxUInt32 uPassthroughConfig;
    VxUInt32 uCapsConfig;
    VxUInt16 uSamplesPerFrame;
  } __attribute__((packed));
  StatusRecord MakeStatusRecord() const;
  // Speaker angles of the default plane (45, 90, 135, height 54.7).
  VXRESULT InitDefaultAngles();

  // ---- Output capture (audio thread under the global lock) ----
  // Stops a running file capture, then starts one into that file (16-bit integer PCM at the
  // pipeline rate, main mix configuration). A file that cannot be started leaves an inactive
  // record. Null name: nothing. VX_InvalidParameter when no record can be made. Allocates.
  VXRESULT StartOutputCapture(const char* in_pszFileName);
  // Erases and frees the file capture record (the file is completed), if any.
  void StopOutputCapture();
  bool HasFileCapture() const { return m_pFileCapture != nullptr; }
  // Passes the text (in_uSize bytes, zero-terminated) to the running capture file, if any.
  void AddOutputCaptureMarker(const char* in_pszText, VxUInt32 in_uSize);
  // Records (category 5), or null when they cannot be made.
  FileCaptureCallbackStruct* AllocFileCaptureCallbackStruct(const char* in_pszFileName);
  MemoryCaptureCallbackStruct* AllocMemoryCaptureCallbackStruct(VxCaptureCallbackFunc in_pCallback, void* in_pCookie);
  // Appends (insertion order); VX_InvalidParameter for null.
  VXRESULT AddCaptureCallbackStruct(BaseCaptureCallbackStruct* in_pRecord);
  bool FindCaptureCallbackFunc(VxCaptureCallbackFunc in_pCallback, void* in_pCookie) const;
  // Erases and frees the first record of that function and cookie.
  void RemoveCaptureCallbackFunc(VxCaptureCallbackFunc in_pCallback, void* in_pCookie);
  void DeallocCaptureCallbackStruct(BaseCaptureCallbackStruct* in_pRecord);
  // The final output of a frame, after the device effects, with the final gain ramp: every
  // record converts it. With a passthrough mix (the sink's capability) or system audio objects,
  // the source is their mix-down into the main mix's configuration (MixForCapture), or the main
  // mix alone when the pool has no memory for it. Called when the device pushes its mix to the
  // sink. Allocates only pooled buffer memory.
  void CaptureSinkData(VxAudioBuffer& in_mainMix, VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
                       VxRamp in_ramp);
  // io_out (set up by the caller with the main mix's configuration and memory for its valid
  // frames) receives the main mix, then the passthrough mix through the default positioning's
  // matrix, then each system audio object through its own positioning's matrix and gain ramp.
  // Matrices on the stack; no allocation beyond the panner's caches.
  void MixForCapture(const VxAudioBuffer& in_mainMix, const VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
                     VxAudioBuffer& io_out);
  bool HasCaptureCallbacks() const { return m_pCaptureHead != nullptr; }
  // The sink's starvation report: starved when the sink ran out of data (or when marked so).
  bool HasSink() const { return m_sink.m_sink != nullptr; }
  bool IsSinkStarved() const { return m_bSinkStarved || (m_sink.m_sink && m_sink.m_sink->IsStarved()); }
  void SetSinkStarved() { m_bSinkStarved = true; }
  void ResetSinkStarved() {
    m_bSinkStarved = false;
    if (m_sink.m_sink) m_sink.m_sink->ResetStarved();
  }

  // Runs the chain in slot order before the sink takes the frame: a bypassed effect (slot or
  // chain) is reset on its first bypassed frame and skipped; an effect may change the ramp. No
  // allocation.
  void ExecuteEffects(VxAudioBuffer* io_pMainMix, VxAudioBuffer* io_pPassthrough, VxAudioObjects& io_objects,
                      VxRamp& io_ramp);
  // Terminates every effect; the records stay.
  void ClearEffects();

 private:
  // Deletes a mix node that is not (or no longer) the device's, keeping the top-node mark.
  void DeleteMixNode(VxVPL* in_pNode);
  void CallSinkCallbackOnFailure(VXRESULT in_eRes);
  VxUniqueID EffectNodeID() const;
  VXRESULT AllocateMix(VxPipelineBufferBase& io_buffer, VxChannelConfig in_config);
  void ReleaseMix(VxPipelineBufferBase& io_buffer);
  // The format a sink is proposed: the pipeline rate, planar float, the given configuration.
  static void FillProposedFormat(VxAudioFormat& out_format, VxChannelConfig in_config);
  VxUInt32 SinkDeviceID() const { return m_bDefaultDevice ? 0u : (VxUInt32)(m_outputID >> 32); }

  VxOutputSettings m_settings;
  VxOutputDeviceID m_outputID = 0;
  VxListenerSet m_listeners;
  VxUInt32 m_uSinkPluginID = 0xFFFFFFFF;
  VxChannelConfig m_speakerConfig;
  Vx3DAudioSinkCapabilities m_3DAudioCaps;
  SinkPluginContext m_sinkCtx{this};
  CVxAudioDevice* m_pAudioDevice = nullptr;  // one reference held
  VxSinkPluginParams m_sink;
  VxRamp m_deviceVolume;
  VxPipelineBufferBase m_mainMix;
  VxPipelineBufferBase m_passthroughMix;
  VxAudioObjects m_systemObjects;
  VxAudioObjectRegistry m_audioObjectRegistry;
  DeviceState m_eState = eDeviceNeedsInit;
  VxMeterCtxFactory* m_pMeterFactory[2] = {nullptr, nullptr};  // main, passthrough
  VxUInt8 m_uMeteringFlags = 0;
  bool m_bPrimary = false;
  bool m_bMultiInstance = false;
  bool m_bDefaultDevice = false;
  bool m_bObjectBased = false;
  bool m_b3DAudioSink = false;
  static DeviceMeteringCallback s_pMeteringCallback;
  SortedEffectInfo m_effectInfo;
  EffectBypassHistory m_bypassAll;
  VxReal32* m_pAngles = nullptr;  // owns
  VxUInt32 m_uNumAngles = 0;
  VxReal32 m_fHeightAngle = 0.0f;
  VxUInt8 m_ePanningRule = 0;
  CVxSpeakerPan::SpeakerInfo m_speakerInfo;
  VxVPL* m_pExtraMixNode = nullptr;  // owned by the lower engine's entry array once added
  bool m_bTopNodeConnected = false;
  bool m_bDataReady = false;
  bool m_bSinkStarved = false;
  BaseCaptureCallbackStruct* m_pCaptureHead = nullptr;  // owned, insertion order
  FileCaptureCallbackStruct* m_pFileCapture = nullptr;  // one of the list, or null
};
