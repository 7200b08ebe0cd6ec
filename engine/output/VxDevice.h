// VxDevice: one output device of the output manager: its output device ID (device ID in the high
// 32 bits, audio-device share set in the low 32), the settings it was opened with, the volume it
// will apply next, effect overrides per slot, its panning rule and speaker angles, and the
// listeners it renders for. Owned by the output manager; audio thread or global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "panning/VxSpeakerPan.h"
#include "lower/VxPipelineBufferBase.h"
#include "lower/VxRamp.h"

class VxVPL;
class VxCaptureFile;

// The game's memory-capture function: the device's final output of one frame (interleaved
// 32-bit floats), called on the audio thread; it must return quickly.
typedef void (*VxCaptureCallbackFunc)(VxAudioBuffer& in_buffer, VxOutputDeviceID in_idOutput, void* in_pCookie);

class VxDevice {
 public:
  static constexpr VxUInt32 kNumFXSlots = 4;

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

  VxDevice() {}
  ~VxDevice() { Term(); }
  VxDevice(const VxDevice&) = delete;
  VxDevice& operator=(const VxDevice&) = delete;
  // Frees the speaker angles and the listener set.
  void Term();

  // Takes the settings and the output device ID they give. Its listeners are copied (allocates).
  VXRESULT Open(const VxOutputSettings& in_settings, const VxListenerSet* in_pListeners);
  VxOutputDeviceID GetOutputID() const { return m_outputID; }
  const VxOutputSettings& Settings() const { return m_settings; }
  const VxListenerSet& Listeners() const { return m_listeners; }

  // The volume ramps to this value over the next buffer. No allocation.
  void SetNextVolume(VxReal32 in_fVolume) { m_fNextVolume = in_fVolume; }
  VxReal32 GetNextVolume() const { return m_fNextVolume; }
  // Replaces the effect of a slot (share-set ID, 0: none); slots past the last are ignored.
  void OverrideEffect(VxUInt32 in_uSlot, VxUniqueID in_shareSetID);
  VxUniqueID GetEffect(VxUInt32 in_uSlot) const { return in_uSlot < kNumFXSlots ? m_aFX[in_uSlot] : 0; }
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
  // The configuration of the settings when it is valid, else the sink's own (stereo).
  VxChannelConfig GetSpeakerConfig() const;
  VxChannelConfig GetMainMixChannelConfig() const { return GetSpeakerConfig(); }
  bool IsSinkConfigObjectBased() const { return false; }
  void RefreshSink3DAudioCapabilities() {}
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
  void MeterSilence() {}
  // Ends the device's frame: every capture record delivers its frame, then the data-ready mark
  // is cleared. Blocks on capture files' writes.
  void FrameEnd();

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
  // record converts it. Called when the device pushes its mix to the sink.
  void CaptureSinkData(VxAudioBuffer& in_mainMix, VxRamp in_ramp);
  bool HasCaptureCallbacks() const { return m_pCaptureHead != nullptr; }
  // The sink's starvation flag: set when the sink ran out of data.
  bool HasSink() const { return true; }
  bool IsSinkStarved() const { return m_bSinkStarved; }
  void SetSinkStarved() { m_bSinkStarved = true; }
  void ResetSinkStarved() { m_bSinkStarved = false; }

 private:
  VxOutputSettings m_settings;
  VxOutputDeviceID m_outputID = 0;
  VxListenerSet m_listeners;
  VxReal32 m_fNextVolume = 1.0f;
  VxUniqueID m_aFX[kNumFXSlots] = {0, 0, 0, 0};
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
