#include "comm/VxReplayAudioMgr.h"

#include "soundengine/VxAudioMgr.h"

void CVxReplayAudioMgr::Term() {
  Clear();
  m_apiExtensions.Term();
}

void CVxReplayAudioMgr::RenderAudio(bool in_bAllowSyncRender) {
  if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) return;
  if (g_pAudioMgr) g_pAudioMgr->RenderAudio(in_bAllowSyncRender, false);
}

bool CVxReplayAudioMgr::HandlesDataOfType(VxUInt8 in_uType, VxUInt8 in_uSubType) {
  switch (in_uType) {
    case 2:
    case 11:
    case 12:
    case 14:
    case 44:
    case 55:
      return true;
    case 35:
      return in_uSubType == 1;
    default:
      return false;
  }
}

bool CVxReplayAudioMgr::DispatchMonitorData(VxMonitorData::MonitorDataItem*) { return false; }

VXRESULT CVxReplayAudioMgr::RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) {
  return m_apiExtensions.AddLast(in_pfHandler) ? VX_Success : VX_InsufficientMemory;
}

VXRESULT CVxReplayAudioMgr::UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) {
  return m_apiExtensions.Remove(in_pfHandler);
}
