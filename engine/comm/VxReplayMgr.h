// CVxReplayMgr: plays a captured session again on this process's sound engine. It starts the
// engine and its modules through the host's functions, with the settings recorded in the capture
// (or the host's defaults), then releases the captured items at their recorded times to the audio
// and bank sub-managers and to the extensions that modules registered (spatial audio's items).
// The dispatch pass runs on the audio thread, before the command queue is drained, so the records
// the sub-managers write run in the same frame. Every operation runs on its caller's thread; the
// deferred wrapper moves them to the host's Process.
#pragma once

#include "base/VxArray.h"
#include "base/VxPlatform.h"
#include "comm/VxCommSettings.h"
#include "comm/VxReplay.h"
#include "comm/VxReplayAudioMgr.h"
#include "comm/VxReplayBankMgr.h"
#include "lower/VxPlatformInitSettings.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxInitSettings.h"
#include "spatial/VxSpatialAudioInitSettings.h"
#include "stream/VxStreamTypes.h"

class CVxReplayMgr : public IVxReplayMgr {
 public:
  // The settings the engine is started with: the host's defaults, then what the capture's init
  // items say (PreparePlayback).
  struct InitData {
    VxMemSettings memSettings;
    VxInitSettings initSettings;
    VxCommSettings commSettings;
    VxStreamMgrSettings streamMgrSettings;
    struct Device {
      VxUInt32 uDeviceID;
      VxDeviceSettings settings;
    };
    // In the order the capture named them; an ID named again overwrites its entry.
    VxArray<Device> devices;
    VxMusicSettings musicSettings;
    VxSpatialAudioInitSettings spatialAudioSettings;
    VxPlatformInitSettings platformSettings;
    VxUInt64 uRandomSeed = 0;
    VxUInt32 uBufferTick = 0;
    VxUInt32 uPlayingIDCounter = 0;
  };

  CVxReplayMgr();
  ~CVxReplayMgr() override;

  VXRESULT Init(const VxReplaySettings& in_settings) override;
  void Term() override;
  VXRESULT Process() override;
  VXRESULT InitSoundEngine() override;
  void TermSoundEngine() override;
  VXRESULT PreparePlayback() override;
  VXRESULT Start() override;
  VXRESULT Stop() override;
  VXRESULT Clear() override;
  VXRESULT RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) override;
  VXRESULT UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) override;
  VXRESULT RegisterMonitorDataExtension(VxUInt64 in_uTypeMask, VX::Replay::MonitorDataExtensionFunc in_pfHandler) override;
  VXRESULT UnregisterMonitorDataExtension(VxUInt64 in_uTypeMask, VX::Replay::MonitorDataExtensionFunc in_pfHandler) override;
  VXRESULT RegisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pfCallback, void* in_pCookie) override;
  VXRESULT UnregisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pfCallback) override;

  // One captured init item (type 55) applied to the init data; false for a sub-type above 9.
  bool ApplyInitItem(const VxMonitorData::MonitorDataItem* in_pItem);
  // The first buffer tick of the capture: from its first timestamp above 0, else the init data's.
  VxUInt32 GetFirstBufferTick();
  // The buffer holding a time of the capture: ms x rate / (1000 x frame size), truncated; the
  // frame size is read in its low 16 bits (not 0).
  static VxUInt32 BufferTickAt(VxUInt32 in_uMs, VxUInt32 in_uRate, VxUInt32 in_uSamplesPerFrame);
  // The audio thread's pass (normally from the global callback before the command queue drains).
  void DispatchMonitorData();
  // The handler of the first extension whose mask holds the item's type; true when it succeeded.
  bool DispatchToExtension(VxMonitorData::MonitorDataItem* in_pItem);

  const InitData& GetInitData() const { return m_initData; }
  const VxReplaySettings& GetSettings() const { return m_settings; }
  bool IsPlaying() const { return m_bPlaying; }
  bool IsPaused() const { return m_bPaused; }
  VxUInt32 TotalPausedTime() const { return m_uTotalPausedTime; }
  CVxReplayAudioMgr& AudioMgr() { return m_audioMgr; }
  CVxReplayBankMgr& BankMgr() { return m_bankMgr; }

 private:
  struct NotificationCallback {
    VX::Replay::NotificationFunc pfCallback;
    void* pCookie;
  };
  struct RecapCallbackItem {
    VxUInt64 uMask;
    VX::Replay::MonitorDataExtensionFunc pfHandler;
  };
  typedef VxArray<NotificationCallback, const NotificationCallback&> NotificationList;
  static constexpr VxUInt32 kNumNotificationLists = 3;  // bits 1, 2, 4

  void DefaultInitData();
  void Notify(VxReplayNotificationType in_eType);
  void Pause();
  void Resume();
  void StopPlayback();
  static void PreProcessMessageQueueCallback(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie);
  static void PerformEndCallback(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie);

  VxReplaySettings m_settings;
  InitData m_initData;
  CVxReplayAudioMgr m_audioMgr;
  CVxReplayBankMgr m_bankMgr;
  NotificationList m_notifications[kNumNotificationLists];
  bool m_bReentrance = false;  // a dispatch pass runs
  bool m_bCallbacksRegistered = false;  // the two global callbacks
  CVxLock m_lock;
  bool m_bPlaying = false;
  bool m_bPaused = false;
  VxUInt32 m_uPauseStartTime = 0;  // ms of the monitor's thread time
  VxUInt32 m_uTotalPausedTime = 0;
  VxUInt32 m_uNextDueTime = 0;  // compared as a signed value
  VxArray<RecapCallbackItem, const RecapCallbackItem&> m_extensions;
};

// The engine's deferred manager.
#include "comm/VxReplayMgrDeferred.h"
typedef CVxReplayMgrDeferredT<CVxReplayMgr> CVxReplayMgrDeferred;
