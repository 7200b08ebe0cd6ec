// CVxReplayAudioMgr: turns the captured items that describe what the game told the sound engine
// back into calls and command-queue records of this process: recaps of the engine's state at the
// capture's start (states, switches, registered game objects, positions, default listeners,
// game-sync values, game-object property values), the API calls that reached the command queue
// (each record restored in place: pointers rebuilt from the captured extra data or looked up
// again, output devices mapped to this machine's), and the game's playlist choices. Owned by the
// replay manager, which hands it the items of its types during the dispatch pass on the audio
// thread, under its lock.
#pragma once

#include "base/VxArray.h"
#include "comm/VxReplay.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxQueuedMsg.h"

struct VxOutputSettings;

class CVxReplayAudioMgr {
 public:
  // A captured output device (share set in the low half, device in the high half) and the one
  // used for it here.
  struct OutputMapping {
    VxUInt64 uCaptured;
    VxUInt64 uUsed;
  };

  CVxReplayAudioMgr() {}
  ~CVxReplayAudioMgr() { Term(); }

  VXRESULT Init() { return VX_Success; }
  void Term();
  VXRESULT OnInitSoundEngine() { return VX_Success; }
  void OnTermSoundEngine() {}
  void Start() {}
  void Stop() {}
  void Clear() {}

  // Closes the batch of records written so far and wakes the audio thread; nothing when offline
  // rendering is on (the frame renders on the caller's thread).
  void RenderAudio(bool in_bAllowSyncRender);
  // Types 2, 11, 12, 14, 44 and 55, and 35 with sub-type 1.
  static bool HandlesDataOfType(VxUInt8 in_uType, VxUInt8 in_uSubType);
  // True when the item was applied or queued.
  bool DispatchMonitorData(VxMonitorData::MonitorDataItem* in_pItem);
  // End of every audio frame while playing: the playlist choices of the frame are forgotten.
  void OnPerformEnd() { m_pendingCallbacks.RemoveAll(); }

  // Appended in order (the same handler may appear twice); VX_InsufficientMemory when the list
  // cannot grow. Unregistering removes the first occurrence; VX_Fail when there is none.
  VXRESULT RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler);
  VXRESULT UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler);
  VxUInt32 NumApiMsgExtensions() const { return m_apiExtensions.Length(); }

  // The callback flag of the music playlist-selection callback: replayed events ask only for it.
  static constexpr VxUInt32 PostEventCallbackFlags() { return 64; }
  // The playing manager's callback of replayed events: the cookie is the audio manager.
  static void StaticEventCallback(VxUInt32 in_eType, void* in_pCallbackInfo);
  // A playlist choice of the game dispatched in this frame replaces the music engine's own.
  void EventCallback(VxUInt32 in_eType, VxMusicPlaylistCallbackInfo* in_pInfo);

  // The dummy sink's plug-in ID: its outputs need no device of this machine.
  static constexpr VxUInt32 kDummySinkPluginID = 0xB50007;
  const VxArray<OutputMapping, const OutputMapping&>& OutputMappings() const { return m_outputMappings; }

 private:
  bool RestoreInit(VxMonitorData::MonitorDataItem* in_pItem);
  bool RestoreApiCall(VxMonitorData::MonitorDataItem* in_pItem);
  bool RestoreRecord(VxQueuedMsg* io_pMsg, const VxUInt8* in_pExtra, VxUInt32 in_uExtraSize);
  bool RestoreEventPointer(VxQueueMsgPtr<CVxIndexable>& out_pEvent, VxUniqueID in_eventID, VxGameObjectID in_gameObj);
  bool RestoreTargetEvent(VxQueuedMsg_EventTarget* io_pTarget);
  bool RestoreExternalSources(void* io_pEventBase, const VxUInt8* in_pExtra, VxUInt32 in_uExtraSize);
  void MapOutputDevice(void* io_pDeviceID);
  // A new output's captured device: the mapping made for it before, else its own device when this
  // machine has it (or it is on the dummy sink, or is device 0), else the same device on the
  // "No Output" share set; the choice is kept for the records that follow.
  void CheckNewOutput(void* io_pSettings);
  static VxUInt32 ShareSetPluginID(VxUniqueID in_shareSet);  // 0 when the index lacks it
  static bool HasDevice(VxUniqueID in_shareSet, VxUInt32 in_uDeviceID);
  void QueuePositions(const VxMonitorData::MonitorDataItem* in_pItem);

  VxArray<VxMonitorData::MonitorDataItem*, VxMonitorData::MonitorDataItem*> m_pendingCallbacks;
  VxArray<VX::Replay::ApiMsgExtensionFunc, VX::Replay::ApiMsgExtensionFunc> m_apiExtensions;
  VxArray<OutputMapping, const OutputMapping&> m_outputMappings;
};
