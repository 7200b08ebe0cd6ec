// The engine limits that the game, the authoring tool and the Init bank set, each with the
// priority of its setter.
#include "events/VxURenderer.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngine.h"

namespace {
constexpr VxReal32 kDefaultVolumeThreshold = -96.3f;
constexpr VxUInt16 kDefaultMaxVoices = 0xFFFF;
constexpr VxUInt16 kDefaultMaxDangerousVirtVoices = 0xFFFF;
constexpr VxUInt32 kUnset = 0xFFFFFFFFu;

struct Limits {
  VxReal32 fVolumeThreshold = kDefaultVolumeThreshold;
  VxUInt32 eVolumePriority = kUnset;
  VxUInt16 uMaxVoices = kDefaultMaxVoices;
  VxUInt32 eMaxVoicesPriority = kUnset;
  VxUInt16 uMaxDangerous = kDefaultMaxDangerousVirtVoices;
  VxUInt32 eMaxDangerousPriority = kUnset;
};
Limits g_limits;

void PostInvalid(const char* in_pszParam, const char* in_pszFunction) {
  VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_InvalidParameter, VX::Monitor::ErrorLevel_Error,
                                     VX::Monitor::MsgContext(), in_pszParam, in_pszFunction);
}
}  // namespace

namespace VX {
namespace SoundEngine {

VXRESULT SetVolumeThresholdInternal(VxReal32 in_fDB, VxUInt32 in_ePriority) {
  if (!(in_fDB >= -96.3f && in_fDB <= 0.f)) {
    PostInvalid("in_fVolumeThresholdDB", "VX::SoundEngine::SetVolumeThreshold");
    return VX_InvalidParameter;
  }
  if (g_limits.eVolumePriority == kUnset || in_ePriority <= g_limits.eVolumePriority) {
    g_limits.fVolumeThreshold = in_fDB;
    g_limits.eVolumePriority = in_ePriority;
  }
  return VX_Success;
}

VXRESULT SetMaxNumVoicesLimitInternal(VxUInt16 in_uMax, VxUInt32 in_ePriority) {
  if (in_uMax == 0) {
    PostInvalid("in_maxNumberVoices", "VX::SoundEngine::SetMaxNumVoicesLimit");
    return VX_InvalidParameter;
  }
  if (g_limits.eMaxVoicesPriority == kUnset || in_ePriority <= g_limits.eMaxVoicesPriority) {
    g_limits.uMaxVoices = in_uMax;
    g_limits.eMaxVoicesPriority = in_ePriority;
    CVxURenderer::SetMaxNumVoicesLimit(in_uMax);
  }
  return VX_Success;
}

VXRESULT SetMaxNumDangerousVirtVoicesLimitInternal(VxUInt16 in_uMax, VxUInt32 in_ePriority) {
  if (g_limits.eMaxDangerousPriority == kUnset || in_ePriority <= g_limits.eMaxDangerousPriority) {
    g_limits.uMaxDangerous = in_uMax;
    g_limits.eMaxDangerousPriority = in_ePriority;
    CVxURenderer::SetMaxNumDangerousVirtVoices(in_uMax);
  }
  return VX_Success;
}

VxReal32 GetVolumeThreshold() { return g_limits.fVolumeThreshold; }
VxUInt16 GetMaxNumVoicesLimit() { return g_limits.uMaxVoices; }
VxUInt16 GetMaxNumDangerousVirtVoicesLimit() { return g_limits.uMaxDangerous; }
void ResetEngineLimits() { g_limits = Limits(); }

}  // namespace SoundEngine
}  // namespace VX
