// The scene of the offline end-to-end tests: the main device's capture kept in memory, the
// engine rendering offline one buffer per RenderAudio, and an emitter that hears one listener at
// the origin facing ahead.
#pragma once

#include <gtest/gtest.h>

#include "MemoryCapture.h"
#include "lower/VxLEngine.h"
#include "output/VxCaptureMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineListeners.h"

namespace vxtest {
// Each test file's own: the capture it starts is that file's (MemoryCapture.h is per file too).
namespace {

// Call with ASSERT_NO_FATAL_FAILURE; out_uFrame: the frames of one buffer.
inline void StartOfflineScene(VxGameObjectID in_emitter, VxGameObjectID in_listener, VxUInt32& out_uFrame) {
  g_file.clear();
  VxCaptureMgr::Instance()->SetWriter(&g_factory);
  out_uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(
                            (VxReal32)((double)out_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency)));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(in_emitter));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(in_listener));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetListeners(in_emitter, &in_listener, 1));
  VxWorldTransform origin;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(in_listener, origin));
}

inline void StopOfflineScene() {
  VX::SoundEngine::SetOfflineRendering(false);
  VX::SoundEngine::RenderAudio();
  VxCaptureMgr::Instance()->SetWriter(nullptr);
}

}  // namespace
}  // namespace vxtest
