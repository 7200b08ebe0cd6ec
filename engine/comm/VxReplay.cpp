#include "comm/VxReplay.h"

#include "comm/VxReplayMgr.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioMgr.h"

namespace VX {
namespace Replay {

IVxReplayMgr* g_pReplayMgr = nullptr;

VXRESULT Init(const VxReplaySettings& in_settings) {
  VX_ASSERT(VX::MemoryMgr::IsInitialized());
  if (g_pReplayMgr) Term();
  // Offline rendering runs each request at once on the caller's thread; otherwise requests wait
  // for the host's Process.
  if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE))
    g_pReplayMgr = VxNew(VxMemID_Profiler, CVxReplayMgr)();
  else
    g_pReplayMgr = VxNew(VxMemID_Profiler, CVxReplayMgrDeferred)();
  if (!g_pReplayMgr) return VX_InsufficientMemory;
  return g_pReplayMgr->Init(in_settings);
}

void Term() {
  if (!g_pReplayMgr) return;
  g_pReplayMgr->Term();
  VxDelete(VxMemID_Profiler, g_pReplayMgr);
  g_pReplayMgr = nullptr;
}

bool IsInitialized() { return g_pReplayMgr != nullptr; }

VXRESULT Process() { return g_pReplayMgr ? g_pReplayMgr->Process() : VX_Success; }
VXRESULT InitSoundEngine() { return g_pReplayMgr ? g_pReplayMgr->InitSoundEngine() : VX_Success; }
void TermSoundEngine() {
  if (g_pReplayMgr) g_pReplayMgr->TermSoundEngine();
}
VXRESULT PreparePlayback() { return g_pReplayMgr ? g_pReplayMgr->PreparePlayback() : VX_Success; }
VXRESULT Start() { return g_pReplayMgr ? g_pReplayMgr->Start() : VX_Success; }
VXRESULT Stop() { return g_pReplayMgr ? g_pReplayMgr->Stop() : VX_Success; }
VXRESULT Clear() { return g_pReplayMgr ? g_pReplayMgr->Clear() : VX_Success; }
VXRESULT RegisterApiExtension(ApiMsgExtensionFunc in_pf) {
  return g_pReplayMgr ? g_pReplayMgr->RegisterApiMsgExtension(in_pf) : VX_Success;
}
VXRESULT UnregisterApiExtension(ApiMsgExtensionFunc in_pf) {
  return g_pReplayMgr ? g_pReplayMgr->UnregisterApiMsgExtension(in_pf) : VX_Success;
}
VXRESULT RegisterMonitorDataExtension(VxUInt64 in_uMask, MonitorDataExtensionFunc in_pf) {
  return g_pReplayMgr ? g_pReplayMgr->RegisterMonitorDataExtension(in_uMask, in_pf) : VX_Success;
}
VXRESULT UnregisterMonitorDataExtension(VxUInt64 in_uMask, MonitorDataExtensionFunc in_pf) {
  return g_pReplayMgr ? g_pReplayMgr->UnregisterMonitorDataExtension(in_uMask, in_pf) : VX_Success;
}
VXRESULT RegisterNotificationCallback(VxUInt32 in_uMask, NotificationFunc in_pf, void* in_pCookie) {
  return g_pReplayMgr ? g_pReplayMgr->RegisterNotificationCallback(in_uMask, in_pf, in_pCookie) : VX_Success;
}
VXRESULT UnregisterNotificationCallback(VxUInt32 in_uMask, NotificationFunc in_pf) {
  return g_pReplayMgr ? g_pReplayMgr->UnregisterNotificationCallback(in_uMask, in_pf) : VX_Success;
}

}  // namespace Replay
}  // namespace VX
