// The engine as the offline benches run it: without its audio and bank threads, so that each
// RenderAudio renders one buffer on the calling thread, over a stream manager of default settings.
#pragma once

#include <cstdlib>

#include "soundengine/VxSoundEngine.h"
#include "stream/VxStreamMgr.h"

namespace vxbench {

// Creates the stream manager and initialises the engine with the default settings as in_tune
// changes them (threads off first); aborts when either fails. The caller terminates the engine,
// then destroys the stream manager.
template <class F>
VX::IVxStreamMgr* StartOfflineEngine(F in_tune) {
  VxStreamMgrSettings s;
  VX::IVxStreamMgr* stm = VX::StreamMgr::Create(s);
  if (!stm) std::abort();
  VxInitSettings settings;
  VX::SoundEngine::GetDefaultInitSettings(settings);
  settings.bUseAudioThread = false;
  settings.bUseBankMgrThread = false;
  in_tune(settings);
  if (VX::SoundEngine::Init(&settings, nullptr) != VX_Success) std::abort();
  return stm;
}
// The same with in_uFrames frames a buffer.
inline VX::IVxStreamMgr* StartOfflineEngine(VxUInt32 in_uFrames) {
  return StartOfflineEngine([in_uFrames](VxInitSettings& io_s) { io_s.uNumSamplesPerFrame = in_uFrames; });
}

// The offline engine for a bench's lifetime: started with in_uFrames frames a buffer and
// in_uObjects game objects registered from in_firstObject; terminated, then its stream manager
// destroyed, when it goes.
class OfflineEngineScope {
 public:
  OfflineEngineScope(VxUInt32 in_uFrames, VxGameObjectID in_firstObject, VxUInt32 in_uObjects)
      : m_pStm(StartOfflineEngine(in_uFrames)) {
    for (VxUInt32 i = 0; i < in_uObjects; ++i)
      if (VX::SoundEngine::RegisterGameObj(in_firstObject + i) != VX_Success) std::abort();
  }
  ~OfflineEngineScope() {
    VX::SoundEngine::Term();
    m_pStm->Destroy();
  }
  OfflineEngineScope(const OfflineEngineScope&) = delete;
  OfflineEngineScope& operator=(const OfflineEngineScope&) = delete;

 private:
  VX::IVxStreamMgr* m_pStm;
};

}  // namespace vxbench
