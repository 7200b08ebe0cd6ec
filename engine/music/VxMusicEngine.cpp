#include "music/VxMusicEngine.h"

#include "memory/VxMemoryMgr.h"
#include "music/VxMusicBank.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxUnloadHandlers.h"

namespace {

struct VxMusicRenderer {
  VxMusicSettings settings;
  CVxSegmentInfoRepository segments;
};

VxMusicRenderer* s_pRenderer = nullptr;

// The bank reader hands music records to the music bank items, and tells them of unloads, only
// while the renderer exists.
void InstallBankHandlers(bool in_bInstall) {
  VX::SoundEngine::AddExternalBankHandler(in_bInstall ? VxMusicBank::LoadBankItem : nullptr);
  VX::SoundEngine::AddExternalUnloadBankHandler(in_bInstall ? VxMusicBank::UnloadBankSlot : nullptr);
  VX::SoundEngine::AddExternalUnloadMediaHandler(in_bInstall ? VxMusicBank::UnloadMediaPtr : nullptr);
}

void FreeRenderer() {
  InstallBankHandlers(false);
  s_pRenderer->segments.Term();
  VxDelete(VxMemID_Object, s_pRenderer);
  s_pRenderer = nullptr;
}

// The sound engine removes every registration right after its Term location: only the renderer
// goes here (unregistering from inside the walk would disturb it).
void OnSoundEngineTerm(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  if (s_pRenderer) FreeRenderer();
}

}  // namespace

namespace VX {
namespace MusicEngine {

void GetDefaultInitSettings(VxMusicSettings& out_settings) { out_settings.fStreamingLookAheadRatio = 1.0f; }

VXRESULT Init(VxMusicSettings* in_pSettings) {
  VxMusicSettings settings;
  if (in_pSettings)
    settings = *in_pSettings;
  else
    GetDefaultInitSettings(settings);
  if (s_pRenderer) {
    s_pRenderer->settings = settings;
    return VX_Success;
  }
  if (!VX::SoundEngine::IsInitialized()) return VX_Fail;
  s_pRenderer = VxNew(VxMemID_Object, VxMusicRenderer());
  if (!s_pRenderer) return VX_Fail;
  s_pRenderer->settings = settings;
  VXRESULT eResult = VX::SoundEngine::RegisterGlobalCallback(OnSoundEngineTerm, VxGlobalCallbackLocation_Term);
  if (eResult != VX_Success) {
    FreeRenderer();
    return eResult;
  }
  InstallBankHandlers(true);
  return VX_Success;
}

void Term() {
  if (!s_pRenderer) return;
  VX::SoundEngine::UnregisterGlobalCallback(OnSoundEngineTerm, VxGlobalCallbackLocation_Term);
  FreeRenderer();
}

bool IsInitialized() { return s_pRenderer != nullptr; }

VXRESULT GetPlayingSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate) {
  return s_pRenderer ? s_pRenderer->segments.GetSegmentInfo(in_playingID, out_info, in_bExtrapolate) : VX_Fail;
}

CVxSegmentInfoRepository* GetSegmentInfoRepository() { return s_pRenderer ? &s_pRenderer->segments : nullptr; }

const VxMusicSettings* GetSettings() { return s_pRenderer ? &s_pRenderer->settings : nullptr; }

}  // namespace MusicEngine
}  // namespace VX
