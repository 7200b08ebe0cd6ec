// The scene of the offline end-to-end tests: the main device's capture kept in memory, the
// engine rendering offline one buffer per RenderAudio, and an emitter that hears one listener at
// the origin facing ahead.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "MemoryCapture.h"
#include "lower/VxLEngine.h"
#include "output/VxCaptureMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"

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

// The complex amplitude of the in_fHz tone in each channel over the capture's last in_frames
// frames (16-bit stereo at 48 kHz), its phase taken against the capture's own sample index: a
// steady tone gives the same value in every render, so two renders' paths can be told apart by
// subtraction. in_frames must hold whole periods (no leakage from the tone's negative frequency
// or from another tone).
inline std::vector<std::complex<double>> CapturedTone(size_t in_frames, double in_fHz) {
  std::vector<std::complex<double>> out(2);
  const size_t uBytes = in_frames * 4;
  if (g_file.size() < 44 + uBytes) return out;
  const size_t at = g_file.size() - uBytes, first = (at - 44) / 4;
  for (int ch = 0; ch < 2; ++ch) {
    std::complex<double> sum = 0.0;
    for (size_t k = 0; k < in_frames; ++k) {
      const std::int16_t x = (std::int16_t)U16(g_file, at + k * 4 + (size_t)ch * 2);
      sum += (double)x * std::polar(1.0, -2.0 * 3.14159265358979323846 * in_fHz * (double)(first + k) / 48000.0);
    }
    out[ch] = 2.0 * sum / (double)in_frames / 32767.0;
  }
  return out;
}

// The IDs of a looping sound that uses game-defined aux sends, and of the event that plays it.
struct LoopWithGameSendsIDs {
  VxUniqueID sound, media, event, action, bus, attenuation;
};
// Writes the sound (the bank's media of that size, looping, positioned relative to its listener
// through the bus with the attenuation), which uses game-defined aux sends of its own (sent only
// once the game sets them) straight under its bus, and the event that plays it.
inline void WriteLoopWithGameSends(vxbank::BankWriter& io_w, const LoopWithGameSendsIDs& in_ids, size_t in_uMediaSize) {
  vxbank::SourceRecord src;
  src.sourceID = in_ids.media;
  src.inMemorySize = (std::uint32_t)in_uMediaSize;
  vxbank::NodeBaseRecipe node = vxbank::LoopingPositionedNode(in_ids.bus, in_ids.attenuation);
  node.aux.flags = 2;
  io_w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_ids.sound, src, vxbank::NodeBase(node)));
  io_w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_ids.action, 0x0403, in_ids.sound));
  io_w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_ids.event, {in_ids.action}));
}

inline void StopOfflineScene() {
  VX::SoundEngine::SetOfflineRendering(false);
  VX::SoundEngine::RenderAudio();
  VxCaptureMgr::Instance()->SetWriter(nullptr);
}

}  // namespace
}  // namespace vxtest
