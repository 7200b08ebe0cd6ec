#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioComponents.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"

bool g_bSpatialAudioInitialized = false;

namespace {

struct VxSpatialAudioInstance {
  VxSpatialAudioInitSettings settings;
};

VxSpatialAudioInstance* s_pInstance = nullptr;

void DestroyInstance() {
  VxDelete(VxMemID_SpatialAudio, s_pInstance);
  s_pInstance = nullptr;
  g_bSpatialAudioInitialized = false;
}

// The sound engine drops every registration right after its Term location.
void OnSoundEngineTerm(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  if (s_pInstance) DestroyInstance();
}

}  // namespace

namespace VX {
namespace SpatialAudio {

VXRESULT Init(const VxSpatialAudioInitSettings& in_settings) {
  VX_ASSERT(!s_pInstance && "SpatialAudio::Init should be called only once");
  if (s_pInstance) return VX_Fail;
  s_pInstance = VxNew(VxMemID_SpatialAudio, VxSpatialAudioInstance());
  if (!s_pInstance) return VX_InsufficientMemory;
  s_pInstance->settings = in_settings;
  if (VX::SoundEngine::RegisterGlobalCallback(OnSoundEngineTerm, VxGlobalCallbackLocation_Term) != VX_Success) {
    DestroyInstance();
    return VX_Fail;
  }
  g_bSpatialAudioInitialized = true;
  return VX_Success;
}

bool IsInitialized() { return s_pInstance != nullptr; }

const VxSpatialAudioInitSettings* GetSettings() { return s_pInstance ? &s_pInstance->settings : nullptr; }

VXRESULT SetGameObjectRadius(VxGameObjectID in_gameObjectID, VxReal32 in_fOuterRadius, VxReal32 in_fInnerRadius) {
  if (!(in_fOuterRadius >= in_fInnerRadius)) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_SetGameObjectRadiusSizeError, VX::Monitor::ErrorLevel_Error,
                                VX_INVALID_PLAYING_ID, in_gameObjectID);
    return VX_InvalidParameter;
  }
  return VX_NotImplemented;
}

}  // namespace SpatialAudio
}  // namespace VX
