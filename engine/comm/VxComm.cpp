#include "comm/VxComm.h"

#include <cstring>

#include "base/VxAssert.h"
#include "comm/VxCommunicationCentral.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"

#ifndef VX_AUTHORING_CONNECTION
#define VX_AUTHORING_CONNECTION 0
#endif

#if VX_AUTHORING_CONNECTION
#include "comm/VxRemoteLLIO.h"
#include "proxies/VxProxyFrameworkConnected.h"
#endif

namespace {
VxCommSettings s_settings;
VX::Comm::IProxyFrameworkConnected* s_pFramework = nullptr;  // owned between Init and Term
VX::Comm::IRemoteLLIOHandler* s_pRemoteLLIO = nullptr;       // owned between Init and Term
#if VX_AUTHORING_CONNECTION
// The engine's own proxy framework and remote file I/O (the connection's instance, which refuses
// banks) unless a caller (a test) installs others.
VX::Comm::IProxyFrameworkConnected* CreateEngineProxyFramework() { return ProxyFrameworkConnected::Create(); }
VX::Comm::IRemoteLLIOHandler* CreateConnectionRemoteLLIO() { return VxNew(VxMemID_Profiler, VX::RemoteLLIO(false)); }
void DestroyConnectionRemoteLLIO(VX::Comm::IRemoteLLIOHandler* in_pHandler) {
  VxDelete(VxMemID_Profiler, static_cast<VX::RemoteLLIO*>(in_pHandler));
}
VX::Comm::ProxyFrameworkCreateFunc s_pfnCreateFramework = &CreateEngineProxyFramework;
VX::Comm::RemoteLLIOCreateFunc s_pfnCreateRemoteLLIO = &CreateConnectionRemoteLLIO;
VX::Comm::RemoteLLIODestroyFunc s_pfnDestroyRemoteLLIO = &DestroyConnectionRemoteLLIO;
#else
VX::Comm::ProxyFrameworkCreateFunc s_pfnCreateFramework = nullptr;
VX::Comm::RemoteLLIOCreateFunc s_pfnCreateRemoteLLIO = nullptr;
VX::Comm::RemoteLLIODestroyFunc s_pfnDestroyRemoteLLIO = nullptr;
#endif

void CopyText(char* out_pszDest, size_t in_uSize, const char* in_pszText) {
  std::strncpy(out_pszDest, in_pszText, in_uSize - 1);
  out_pszDest[in_uSize - 1] = 0;
}

#if VX_AUTHORING_CONNECTION
// The sound engine terminates: the framework lets go of the engine's objects now; the
// connection's own Term, later, still destroys it.
void OnSoundEngineTerm(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation in_eLocation, void*) {
  VX_ASSERT(in_eLocation == VxGlobalCallbackLocation_Term && "the connection's callback is for termination");
  if (s_pFramework) s_pFramework->Term();
}
#endif
}  // namespace

namespace VX {
namespace Comm {

bool IsConnectionBuilt() { return VX_AUTHORING_CONNECTION != 0; }

void GetDefaultInitSettings(VxCommSettings& out_settings) {
  out_settings = VxCommSettings();
  out_settings.ports.uDiscoveryBroadcast = 24024;
  out_settings.ports.uCommand = 0;
  out_settings.bInitSystemComms = true;
  CopyText(out_settings.szNetworkName, VxCommSettings::kNetworkNameSize, "Unspecified");
  CopyText(out_settings.szServerUrl, VxCommSettings::kServerUrlSize, "ws://127.0.0.1:8095");
}

VXRESULT Init(const VxCommSettings& in_settings) {
  const bool bPortsClash =
      in_settings.ports.uCommand != 0 && in_settings.ports.uCommand == in_settings.ports.uDiscoveryBroadcast;
  VX_ASSERT(!bPortsClash && "Command port must differ from the discovery port");
  if (bPortsClash) return VX_InvalidParameter;

  CVxFunctionCritical lock;
  if (s_pFramework || g_pCommCentral) Term();
  s_settings = in_settings;
  s_settings.szNetworkName[VxCommSettings::kNetworkNameSize - 1] = 0;
  s_settings.szServerUrl[VxCommSettings::kServerUrlSize - 1] = 0;
#if VX_AUTHORING_CONNECTION
  s_pFramework = s_pfnCreateFramework ? s_pfnCreateFramework() : nullptr;
  if (!s_pFramework) return VX_InsufficientMemory;
  CommunicationCentral* pCentral = VxNew(VxMemID_Profiler, CommunicationCentral)();
  if (!pCentral) return VX_InsufficientMemory;  // the framework goes at the next Term
  g_pCommCentral = pCentral;
  g_pHandshakeResponder = pCentral;
  if (!pCentral->Init(s_pFramework, s_pFramework, s_settings.bInitSystemComms)) {
    Term();
    return VX_Fail;
  }
  const VXRESULT eCallback =
      VX::SoundEngine::RegisterGlobalCallback(&OnSoundEngineTerm, VxGlobalCallbackLocation_Term);
  VX_ASSERT(eCallback == VX_Success && "the connection's termination callback could not be registered");
  (void)eCallback;
  s_pFramework->Init();
  s_pFramework->SetNotificationChannel(pCentral->GetNotificationChannel());
  s_pRemoteLLIO = s_pfnCreateRemoteLLIO ? s_pfnCreateRemoteLLIO() : nullptr;
  s_pFramework->SetRemoteLLIO(s_pRemoteLLIO);
  return VX_Success;
#else
  return VX_NotImplemented;
#endif
}

void Term() {
#if VX_AUTHORING_CONNECTION
  if (!s_pFramework && !g_pCommCentral) return;
  VX::SoundEngine::StopProfilerCapture();
  CVxFunctionCritical lock;
  if (s_pRemoteLLIO && s_pfnDestroyRemoteLLIO) s_pfnDestroyRemoteLLIO(s_pRemoteLLIO);
  s_pRemoteLLIO = nullptr;
  if (g_pCommCentral) g_pCommCentral->PreTerm();
  VX::SoundEngine::UnregisterGlobalCallback(&OnSoundEngineTerm, VxGlobalCallbackLocation_Term);
  if (s_pFramework) {
    s_pFramework->Term();
    s_pFramework->Destroy();
    s_pFramework = nullptr;
  }
  if (g_pCommCentral) {
    ICommunicationCentral* pCentral = g_pCommCentral;
    g_pCommCentral = nullptr;
    g_pHandshakeResponder = nullptr;
    pCentral->Term();
    pCentral->Destroy();
  }
#endif
}

VXRESULT Reset() {
  Term();
  return Init(s_settings);
}

bool IsInitialized() { return s_pFramework != nullptr && g_pCommCentral != nullptr; }

const VxCommSettings* GetCurrentSettings() { return &s_settings; }

VxUInt16 GetCommandPort() { return g_pCommCentral ? g_pCommCentral->GetPort() : 0; }

void SetProxyFrameworkFactory(ProxyFrameworkCreateFunc in_pfnCreate) { s_pfnCreateFramework = in_pfnCreate; }

ProxyFrameworkCreateFunc GetProxyFrameworkFactory() { return s_pfnCreateFramework; }

void SetRemoteLLIOFactory(RemoteLLIOCreateFunc in_pfnCreate, RemoteLLIODestroyFunc in_pfnDestroy) {
  s_pfnCreateRemoteLLIO = in_pfnCreate;
  s_pfnDestroyRemoteLLIO = in_pfnDestroy;
}

}  // namespace Comm
}  // namespace VX
