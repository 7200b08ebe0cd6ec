// The global plug-in context: what plug-ins (effects, sources, codecs, global extensions) and
// engine components reach the sound engine through: its settings and frame, registrations,
// monitor messages, synchronous posting and instrumentation zones. A context carries the merged
// ID of the plug-in it was made for (plug-in type + company × 16 + plug-in ID × 65536), which
// only its monitor messages use. One process-wide instance (ID 0) exists; every global-callback
// record is also a context.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxInitSettings.h"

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
  virtual ~IVxGlobalPluginContext() {}
  // Samples per frame. Lock-free.
  virtual VxUInt16 GetMaxBufferLength() const = 0;
  virtual bool IsRenderingOffline() const = 0;
  // The core sample rate. Lock-free.
  virtual VxUInt32 GetSampleRate() const = 0;
  // Posts the message to the monitor (code 104 with the plug-in ID, or 190 without). Any thread.
  virtual VXRESULT PostMonitorMessage(const char* in_pszError, VxUInt32 in_eErrorLevel) = 0;
  // Takes the global lock.
  virtual VXRESULT RegisterGlobalCallback(VxUInt32 in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                          VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation,
                                          void* in_pCookie) = 0;
  virtual VXRESULT UnregisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation) = 0;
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
  // The audio manager's buffer tick. Lock-free.
  virtual VxUInt32 GetBufferTick() const = 0;
  virtual VxUInt32 Random() = 0;
  virtual VxUInt32 GetmsPerBufferTick() const = 0;
  virtual VxUInt32 GetPipelineCoreFrequency() const = 0;
  virtual VxUInt32 GetNumOfSamplesPerFrame() const = 0;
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
}  // namespace SoundEngine
}  // namespace VX
