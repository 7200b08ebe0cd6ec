#include "comm/VxComm.h"

#include <cstring>

#include "base/VxAssert.h"

namespace {
bool s_bStarted = false;
VxCommSettings s_settings;

void CopyText(char* out_pszDest, size_t in_uSize, const char* in_pszText) {
  std::strncpy(out_pszDest, in_pszText, in_uSize - 1);
  out_pszDest[in_uSize - 1] = 0;
}
}  // namespace

namespace VX {
namespace Comm {

void GetDefaultInitSettings(VxCommSettings& out_settings) {
  out_settings = VxCommSettings();
  out_settings.ports.uDiscoveryBroadcast = 24024;
  out_settings.ports.uCommand = 0;
  out_settings.bInitSystemComms = true;
  CopyText(out_settings.szNetworkName, VxCommSettings::kNetworkNameSize, "Unspecified");
  CopyText(out_settings.szServerUrl, VxCommSettings::kServerUrlSize, "ws://127.0.0.1:8080");
}

VXRESULT Init(const VxCommSettings& in_settings) {
  const bool bPortsClash =
      in_settings.ports.uCommand != 0 && in_settings.ports.uCommand == in_settings.ports.uDiscoveryBroadcast;
  VX_ASSERT(!bPortsClash && "Command port must differ from the discovery port");
  if (bPortsClash) return VX_InvalidParameter;
  Term();
  s_settings = in_settings;
  s_settings.szNetworkName[VxCommSettings::kNetworkNameSize - 1] = 0;
  s_settings.szServerUrl[VxCommSettings::kServerUrlSize - 1] = 0;
  s_bStarted = true;
  return VX_Success;
}

void Term() {
  s_bStarted = false;
  s_settings = VxCommSettings();
}

bool IsInitialized() { return s_bStarted; }

const VxCommSettings* GetSettings() { return s_bStarted ? &s_settings : nullptr; }

}  // namespace Comm
}  // namespace VX
