// The global plug-in context: what plug-ins (effects, sources, codecs, global extensions) and
// engine components reach the sound engine through: its settings and frame, registrations,
// monitor messages, synchronous posting and instrumentation zones. A context carries the merged
// ID of the plug-in it was made for (plug-in type + company × 16 + plug-in ID × 65536), which
// only its monitor messages use. One process-wide instance (ID 0) exists; every global-callback
// record is also a context.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxPluginTypes.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxInitSettings.h"
#include "soundengine/VxQueuedMsg.h"
#include "base/VxChannelConfig.h"
#include "base/VxCommonTypes.h"

struct VxMIDIPost;
class CVxIndexable;
class VxCaptureFile;
class VxEmitterListenerPair;
namespace VX {
class IVxStreamMgr;
class IVxPluginMemAlloc;
class IVxPlatformContext;
}  // namespace VX

// Plug-in services a context hands out by type.
enum VxPluginServiceType : VxUInt32 {
  VxPluginServiceType_Mixer = 0,
  VxPluginServiceType_RNG = 1,
  VxPluginServiceType_AudioObjectAttenuation = 2,
  VxPluginServiceType_AudioObjectPriority = 3,
  VxPluginServiceType_HashTable = 4,
  VxPluginServiceType_Markers = 5,
  VxPluginServiceType_3DAudio = 0x10000
};

enum VxGlobalCallbackLocation : VxUInt32;

namespace VX {
class IVxGlobalPluginContext;
}
typedef void (*VxGlobalCallbackFunc)(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                                     void* in_pCookie);

struct VxAudioSettings {
  VxUInt32 uNumSamplesPerFrame;
  VxUInt32 uNumSamplesPerSecond;
};

namespace VX {

class IVxGlobalPluginContext {
 public:
  // The order of the virtual functions is the plug-ins' binary interface: add at the end, never
  // reorder.
  virtual ~IVxGlobalPluginContext() {}
  // The stream manager instance (null before one is created). Lock-free.
  virtual IVxStreamMgr* GetStreamMgr() const = 0;
  // Samples per frame. Lock-free.
  virtual VxUInt16 GetMaxBufferLength() const = 0;
  virtual bool IsRenderingOffline() const = 0;
  // The core sample rate. Lock-free.
  virtual VxUInt32 GetSampleRate() const = 0;
  // Posts the message to the monitor (code 104 with the plug-in ID, or 190 without). Any thread.
  virtual VXRESULT PostMonitorMessage(const char* in_pszError, VxUInt32 in_eErrorLevel) = 0;
  // VX::SoundEngine::RegisterPlugin with no device-list function. Allocates; no lock.
  virtual VXRESULT RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                  VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc) = 0;
  // VX::SoundEngine::RegisterCodec. Allocates; no lock.
  virtual VXRESULT RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                 VxCreateFileSourceCallback in_pFileCreateFunc,
                                 VxCreateBankSourceCallback in_pBankCreateFunc) = 0;
  // Takes the global lock.
  virtual VXRESULT RegisterGlobalCallback(VxUInt32 in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                          VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation,
                                          void* in_pCookie) = 0;
  virtual VXRESULT UnregisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation) = 0;
  // The upper engine's plug-in allocator. Lock-free.
  virtual IVxPluginMemAlloc* GetAllocator() = 0;
  // Queued: VX::SoundEngine::SetRTPCValue with playing ID 0. Any thread; writes one record.
  virtual VXRESULT SetRTPCValue(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_gameObjectID,
                                VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                                bool in_bBypassInternalValueInterpolation) = 0;
  // Queued: VX::SoundEngine::SendPluginCustomGameData (copies the data; allocates).
  virtual VXRESULT SendPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_busObjectID, VxUInt32 in_eType,
                                            VxUInt32 in_uCompanyID, VxUInt32 in_uPluginID, const void* in_pData,
                                            VxUInt32 in_uSizeInBytes) = 0;
  // The SN3D coefficients of one direction for an ambisonic configuration (code 195 otherwise,
  // nothing computed). No allocation.
  virtual void ComputeAmbisonicsEncoding(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxChannelConfig in_cfgAmbisonics,
                                         VxReal32* out_pVolumes) = 0;
  // The weighted decoding matrix of an ambisonic configuration for N sampled directions (unit
  // vectors): row c (padded to a multiple of 4 floats) = harmonic c × 4π/N × its max-rE weight.
  // VX_InvalidParameter (code 195) for a configuration that is not ambisonic, a channel count
  // that is no order 1..5, or a direction that is not normalised. Stack scratch only.
  virtual VXRESULT ComputeWeightedAmbisonicsDecodingFromSampledSphere(const VxVector* in_pSamples,
                                                                      VxUInt32 in_uNumSamples,
                                                                      VxChannelConfig in_cfgAmbisonics,
                                                                      VxReal32* out_pMatrix) = 0;
  // The acoustic texture of that ID with a reference taken, or null.
  virtual CVxIndexable* GetAcousticTexture(VxUniqueID in_textureID) = 0;
  // Azimuth and elevation (radians) of the emitter-listener pair in its listener's frame. The
  // listener not found: code 57, VX_Fail. Global lock held by the caller; no allocation.
  virtual VXRESULT ComputeSphericalCoordinates(const VxEmitterListenerPair& in_pair, VxReal32& out_fAzimuth,
                                               VxReal32& out_fElevation) const = 0;
  virtual const VxPlatformInitSettings* GetPlatformInitSettings() const = 0;
  virtual const VxInitSettings* GetInitSettings() const = 0;
  virtual VXRESULT GetAudioSettings(VxAudioSettings& out_settings) const = 0;
  virtual VxUInt32 GetIDFromString(const char* in_pszString) const = 0;
  // Posts the event and executes its immediate actions before returning, on this thread, under
  // the global lock (taken here). The new playing ID, or 0 (codes 205, 45 or the external-source
  // code). Allocates.
  virtual VxPlayingID PostEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags = 0,
                                    void* in_pfnCallback = nullptr, void* in_pCookie = nullptr,
                                    VxUInt32 in_cExternals = 0, const VxExternalSourceInfo* in_pExternalSources = nullptr,
                                    VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID) = 0;
  // Posts MIDI through the event's Play targets now, on this thread (takes the global lock). The
  // playing ID used (the given one when the playing manager holds it for this game object and
  // event, else a new one), or 0 (codes 205, 45, 133; no posts gives 0 without a report).
  virtual VxPlayingID PostMIDIOnEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID,
                                          const VxMIDIPost* in_pPosts, VxUInt16 in_uNumPosts,
                                          bool in_bAbsoluteOffsets = false, VxUInt32 in_uFlags = 0,
                                          void* in_pfnCallback = nullptr, void* in_pCookie = nullptr,
                                          VxPlayingID in_playingID = VX_INVALID_PLAYING_ID) = 0;
  // Stops MIDI posted through the event (event ID 0: every event) now (takes the global lock).
  // VX_NotInitialized (205), VX_Fail for an unknown event (45), else VX_Success.
  virtual VXRESULT StopMIDIOnEventSync(VxUniqueID in_eventID = 0,
                                       VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                                       VxPlayingID in_playingID = VX_INVALID_PLAYING_ID) = 0;
  // The lower engine's platform context (the iOS audio session's door), null when the engine is
  // not initialised. Lock-free.
  virtual VX::IVxPlatformContext* GetPlatformContext() const = 0;
  // The service of that type; null (with an assertion) for an unknown type.
  virtual void* GetPluginService(VxUInt32 in_eServiceType) const = 0;
  // The audio manager's buffer tick. Lock-free.
  virtual VxUInt32 GetBufferTick() const = 0;
  // ---- Engine-internal part (engine components, not third-party plug-ins) ----
  virtual VxUInt32 Random() = 0;
  // Capture of plug-in output into a WAVE file, through the capture manager: StartCapture gives
  // the capture file, or null when it cannot start; PassSampleData appends interleaved samples in
  // the file's format (VX_Fail without a file); StopCapture completes and closes the file, then
  // clears the reference (VX_Success without a file). Blocking file writes: not for the audio
  // thread's hot path beyond what a capture accepts. Allocates at start.
  virtual VXRESULT PassSampleData(const void* in_pData, VxUInt32 in_uSize, VxCaptureFile* in_pCaptureFile) = 0;
  virtual VxCaptureFile* StartCapture(const char* in_pszFileName, VxUInt32 in_uSampleRate,
                                      VxUInt32 in_uBitsPerSample, VxUInt32 in_formatTag,
                                      VxChannelConfig in_channelConfig) = 0;
  virtual VXRESULT StopCapture(VxCaptureFile*& io_pCaptureFile) = 0;
  virtual VxUInt32 GetmsPerBufferTick() const = 0;
  virtual VxUInt32 GetPipelineCoreFrequency() const = 0;
  virtual VxUInt32 GetNumOfSamplesPerFrame() const = 0;
  // Direct assignment of input channels to output speakers (back pairs read as side pairs).
  virtual void ComputeSpeakerVolumesDirect(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                           VxReal32 in_fCenterPerc, VxReal32* out_pMatrix) = 0;
  // For callers under the global lock (plug-ins, global callbacks): sets the game parameter at
  // once on the game object (an unregistered or invalid one: the global scope). Allocates when
  // the value is new.
  virtual VXRESULT SetRTPCValueSync(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_gameObjectID,
                                    VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                                    bool in_bBypassInternalValueInterpolation) = 0;
  // Opens and closes an instrumentation zone (the name is kept by pointer).
  virtual void* BeginInstrumentHook(VxUInt32 in_uZone, const char* in_pszName) = 0;
  virtual void EndInstrumentHook(void* in_pHandle) = 0;
};

}  // namespace VX

class CVxGlobalPluginContext : public VX::IVxGlobalPluginContext {
 public:
  explicit CVxGlobalPluginContext(VxUInt32 in_uPluginID = 0) : m_uPluginID(in_uPluginID) {}
  ~CVxGlobalPluginContext() override {}

  VxUInt32 PluginID() const { return m_uPluginID; }

  VX::IVxStreamMgr* GetStreamMgr() const override;
  VX::IVxPluginMemAlloc* GetAllocator() override;
  VXRESULT SetRTPCValue(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_gameObjectID,
                        VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                        bool in_bBypassInternalValueInterpolation) override;
  VXRESULT SendPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_busObjectID, VxUInt32 in_eType,
                                    VxUInt32 in_uCompanyID, VxUInt32 in_uPluginID, const void* in_pData,
                                    VxUInt32 in_uSizeInBytes) override;
  void ComputeAmbisonicsEncoding(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxChannelConfig in_cfgAmbisonics,
                                 VxReal32* out_pVolumes) override;
  VXRESULT ComputeWeightedAmbisonicsDecodingFromSampledSphere(const VxVector* in_pSamples, VxUInt32 in_uNumSamples,
                                                              VxChannelConfig in_cfgAmbisonics,
                                                              VxReal32* out_pMatrix) override;
  CVxIndexable* GetAcousticTexture(VxUniqueID in_textureID) override;
  VXRESULT ComputeSphericalCoordinates(const VxEmitterListenerPair& in_pair, VxReal32& out_fAzimuth,
                                       VxReal32& out_fElevation) const override;
  void ComputeSpeakerVolumesDirect(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                   VxReal32 in_fCenterPerc, VxReal32* out_pMatrix) override;
  VXRESULT SetRTPCValueSync(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_gameObjectID,
                            VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                            bool in_bBypassInternalValueInterpolation) override;
  void* GetPluginService(VxUInt32 in_eServiceType) const override;
  VxCaptureFile* StartCapture(const char* in_pszFileName, VxUInt32 in_uSampleRate, VxUInt32 in_uBitsPerSample,
                              VxUInt32 in_formatTag, VxChannelConfig in_channelConfig) override;
  VXRESULT StopCapture(VxCaptureFile*& io_pCaptureFile) override;
  VXRESULT PassSampleData(const void* in_pData, VxUInt32 in_uSize, VxCaptureFile* in_pCaptureFile) override;
  VXRESULT RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                          VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc) override;
  VXRESULT RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID, VxCreateFileSourceCallback in_pFileCreateFunc,
                         VxCreateBankSourceCallback in_pBankCreateFunc) override;
  VX::IVxPlatformContext* GetPlatformContext() const override;
  VxPlayingID PostMIDIOnEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, const VxMIDIPost* in_pPosts,
                                  VxUInt16 in_uNumPosts, bool in_bAbsoluteOffsets, VxUInt32 in_uFlags,
                                  void* in_pfnCallback, void* in_pCookie, VxPlayingID in_playingID) override;
  VXRESULT StopMIDIOnEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID,
                               VxPlayingID in_playingID) override;

  VxUInt16 GetMaxBufferLength() const override;
  bool IsRenderingOffline() const override;
  VxUInt32 GetSampleRate() const override;
  VXRESULT PostMonitorMessage(const char* in_pszError, VxUInt32 in_eErrorLevel) override;
  // Refuses plug-in type 0 (VX_InvalidParameter, no report).
  VXRESULT RegisterGlobalCallback(VxUInt32 in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                  VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation, void* in_pCookie) override;
  VXRESULT UnregisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation) override;
  const VxPlatformInitSettings* GetPlatformInitSettings() const override;
  const VxInitSettings* GetInitSettings() const override;
  VXRESULT GetAudioSettings(VxAudioSettings& out_settings) const override;
  VxUInt32 GetIDFromString(const char* in_pszString) const override;
  VxPlayingID PostEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags,
                            void* in_pfnCallback, void* in_pCookie, VxUInt32 in_cExternals,
                            const VxExternalSourceInfo* in_pExternalSources, VxPlayingID in_PlayingID) override;
  VxUInt32 GetBufferTick() const override;
  VxUInt32 Random() override;
  VxUInt32 GetmsPerBufferTick() const override;
  VxUInt32 GetPipelineCoreFrequency() const override;
  VxUInt32 GetNumOfSamplesPerFrame() const override;
  void* BeginInstrumentHook(VxUInt32 in_uZone, const char* in_pszName) override;
  void EndInstrumentHook(void* in_pHandle) override;

 private:
  VxUInt32 m_uPluginID;
};

namespace VX {
namespace SoundEngine {
// The process-wide context (plug-in ID 0), created on first use. Allocates once.
IVxGlobalPluginContext* GetGlobalPluginContext();
// VX_Success, or VX_NotInitialized (code 205 with "GetAudioSettings").
VXRESULT GetAudioSettings(VxAudioSettings& out_settings);
// Queues the data (copied, VxMemID_Processing) for the plug-in's custom-data store; size 0 queues
// a record without data. VX_NotInitialized (205), VX_InsufficientMemory (nothing queued).
VXRESULT SendPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_busObjectID, VxUInt32 in_eType,
                                  VxUInt32 in_uCompanyID, VxUInt32 in_uPluginID, const void* in_pData,
                                  VxUInt32 in_uSizeInBytes);
}  // namespace SoundEngine
}  // namespace VX
