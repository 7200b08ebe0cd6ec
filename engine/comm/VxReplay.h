// VX::Replay: the door to playing a captured session again on this process's sound engine. It
// owns one replay manager (the direct one when offline rendering is on at Init, else the deferred
// wrapper that runs requests at the host's Process) and forwards every call to it. Nothing in the
// engine starts a replay: without a host that calls Init every call succeeds and does nothing.
// Init and Term are the host's, from one thread, while no other call runs.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

struct VxQueuedMsg;
struct VxCommSettings;
struct VxStreamMgrSettings;
struct VxDeviceSettings;
struct VxInitSettings;
struct VxPlatformInitSettings;
struct VxMusicSettings;
struct VxSpatialAudioInitSettings;
namespace VxMonitorData {
struct MonitorDataItem;
}

enum VxReplayNotificationType : VxUInt32 {
  VxReplayNotification_PlaybackPrepared = 1,
  VxReplayNotification_PlaybackStarted = 2,
  VxReplayNotification_PlaybackStopped = 4,
};

namespace VX {
namespace Replay {

// The captured items, supplied by the host. An item handed out stays valid and unchanged until
// the end of the audio frame in which it was dispatched.
class IMonitorDataStream {
 public:
  virtual VxMonitorData::MonitorDataItem* Current() = 0;  // at the read position; null at the end
  virtual VxMonitorData::MonitorDataItem* Next() = 0;     // moves on one, returns the item there
  virtual void Rewind() = 0;                              // back to the first item
  virtual void Reset() = 0;  // playback stopped or cleared: nothing is read until the next Rewind

 protected:
  ~IMonitorDataStream() {}
};

// Turns a captured bank ID into the file name to load it from. Supplied by the host.
class IBankNameResolver {
 public:
  virtual VXRESULT ResolveBankName(VxUInt32 in_uBankID, const char*& out_pszFileName) = 0;

 protected:
  ~IBankNameResolver() {}
};

// Handlers that spatial audio (or any module) registers to restore its own captured calls and
// monitor items, and the host's notification callbacks.
typedef VXRESULT (*ApiMsgExtensionFunc)(VxQueuedMsg* in_pMsg, VxUInt32 in_uExtraDataSize);
typedef VXRESULT (*MonitorDataExtensionFunc)(VxMonitorData::MonitorDataItem* in_pItem);
typedef VXRESULT (*NotificationFunc)(VxReplayNotificationType in_eType, void* in_pCookie);

}  // namespace Replay
}  // namespace VX

// The host's replay settings, copied whole by Init: the capture's source, the bank names, and the
// functions that start and stop each module with given settings. Valid only when all 18 function
// and object pointers are set.
struct VxReplaySettings {
  VX::Replay::IMonitorDataStream* pMonitorDataStream = nullptr;
  VX::Replay::IBankNameResolver* pBankNameResolver = nullptr;
  VXRESULT (*pfInitComm)(VxCommSettings&) = nullptr;
  void (*pfTermComm)() = nullptr;
  void (*pfGetDefaultCommSettings)(VxCommSettings&) = nullptr;
  VXRESULT (*pfInitStreamMgr)(VxStreamMgrSettings&, VxDeviceSettings&, const char* in_pszLanguage) = nullptr;
  void (*pfTermStreamMgr)() = nullptr;
  void (*pfGetDefaultStreamMgrSettings)(VxStreamMgrSettings&) = nullptr;
  void (*pfGetDefaultDeviceSettings)(VxDeviceSettings&) = nullptr;
  VXRESULT (*pfInitSoundEngine)(VxInitSettings&, VxPlatformInitSettings&) = nullptr;
  void (*pfTermSoundEngine)() = nullptr;
  void (*pfGetDefaultInitSettings)(VxInitSettings&) = nullptr;
  void (*pfGetDefaultPlatformInitSettings)(VxPlatformInitSettings&) = nullptr;
  VXRESULT (*pfInitMusicEngine)(VxMusicSettings&) = nullptr;
  void (*pfTermMusicEngine)() = nullptr;
  void (*pfGetDefaultMusicSettings)(VxMusicSettings&) = nullptr;
  VXRESULT (*pfInitSpatialAudio)(VxSpatialAudioInitSettings&) = nullptr;
  void (*pfGetDefaultSpatialAudioSettings)(VxSpatialAudioInitSettings&) = nullptr;
  // Start spatial audio with the engine; set by the manager when the capture holds its settings.
  bool bInitSpatialAudio = false;

  bool IsValid() const;
};

// A replay manager as VX::Replay holds it: the direct manager or its deferred wrapper.
class IVxReplayMgr {
 public:
  virtual ~IVxReplayMgr() {}
  virtual VXRESULT Init(const VxReplaySettings& in_settings) = 0;
  virtual void Term() = 0;
  virtual VXRESULT Process() = 0;
  virtual VXRESULT InitSoundEngine() = 0;
  virtual void TermSoundEngine() = 0;
  virtual VXRESULT PreparePlayback() = 0;
  virtual VXRESULT Start() = 0;
  virtual VXRESULT Stop() = 0;
  virtual VXRESULT Clear() = 0;
  virtual VXRESULT RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) = 0;
  virtual VXRESULT UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) = 0;
  virtual VXRESULT RegisterMonitorDataExtension(VxUInt64 in_uTypeMask, VX::Replay::MonitorDataExtensionFunc in_pfHandler) = 0;
  virtual VXRESULT UnregisterMonitorDataExtension(VxUInt64 in_uTypeMask, VX::Replay::MonitorDataExtensionFunc in_pfHandler) = 0;
  virtual VXRESULT RegisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pfCallback, void* in_pCookie) = 0;
  virtual VXRESULT UnregisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pfCallback) = 0;
};

namespace VX {
namespace Replay {

// Null while no replay is set up; created by Init in the profiler's memory category.
extern IVxReplayMgr* g_pReplayMgr;

// Terminates any manager first; VX_InsufficientMemory when none can be made. The manager stays
// even when its own Init fails (Term discards it).
VXRESULT Init(const VxReplaySettings& in_settings);
void Term();
bool IsInitialized();

// Forwarded to the manager; VX_Success (or nothing) without one.
VXRESULT Process();
VXRESULT InitSoundEngine();
void TermSoundEngine();
VXRESULT PreparePlayback();
VXRESULT Start();
VXRESULT Stop();
VXRESULT Clear();
VXRESULT RegisterApiExtension(ApiMsgExtensionFunc in_pfHandler);
VXRESULT UnregisterApiExtension(ApiMsgExtensionFunc in_pfHandler);
VXRESULT RegisterMonitorDataExtension(VxUInt64 in_uTypeMask, MonitorDataExtensionFunc in_pfHandler);
VXRESULT UnregisterMonitorDataExtension(VxUInt64 in_uTypeMask, MonitorDataExtensionFunc in_pfHandler);
VXRESULT RegisterNotificationCallback(VxUInt32 in_uMask, NotificationFunc in_pfCallback, void* in_pCookie);
VXRESULT UnregisterNotificationCallback(VxUInt32 in_uMask, NotificationFunc in_pfCallback);

}  // namespace Replay
}  // namespace VX
