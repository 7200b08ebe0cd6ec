// CVxReplayAudioMgr: turns the captured items that describe what the game told the sound engine
// (recaps, API calls, init items) back into calls and command-queue records of this process. Owned
// by the replay manager, which hands it the items of its types during the dispatch pass on the
// audio thread.
// Built so far: its lifetime, the API-message extension handlers that modules register, and the
// end-of-frame step. Applying captured items is not built yet: DispatchMonitorData answers false.
#pragma once

#include "base/VxArray.h"
#include "comm/VxReplay.h"

class CVxReplayAudioMgr {
 public:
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
  // End of every audio frame while playing.
  void OnPerformEnd() {}

  // Appended in order (the same handler may appear twice); VX_InsufficientMemory when the list
  // cannot grow. Unregistering removes the first occurrence; VX_Fail when there is none.
  VXRESULT RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler);
  VXRESULT UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler);
  VxUInt32 NumApiMsgExtensions() const { return m_apiExtensions.Length(); }

 private:
  VxArray<VX::Replay::ApiMsgExtensionFunc, VX::Replay::ApiMsgExtensionFunc> m_apiExtensions;
};
