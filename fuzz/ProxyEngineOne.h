// One authoring-connection message on a running engine, as live edits reach a game: the engine
// (offline rendering, the bank thread) has the playable bank (fuzz/PlayableBank.h) loaded and its
// looping sound playing; the message is handed to the proxy framework after a handshake, under the
// global lock, so that its records create proxies of the bank's objects (and new ones), edit them,
// post events and set game syncs on the engine; a frame renders, then the same bytes come as a
// connection's first message, the tool leaves, everything stops and the bank unloads. Shared by the
// proxy_engine fuzz target and the test that replays its corpus; false when the input left
// anything behind (a bank, media, indexed objects, bank memory).
#pragma once

#include "fuzz/BankPlayOne.h"
#include "fuzz/PlayableBank.h"
#include "fuzz/ProxyExecuteOne.h"

namespace vxfuzz {

inline bool ProxyEngineOne(PlayEngine& io_engine, const uint8_t* in_data, size_t in_size) {
  (void)io_engine;  // started: its bank thread, offline frames and game object serve the input
  static const vxbank::Bytes s_bank = Playable(false);
  const EngineContent before = EngineContent::Now();
  VxUInt32 bankID = 0;
  if (VX::SoundEngine::LoadBankMemoryCopy(s_bank.data(), (VxUInt32)s_bank.size(), bankID) != VX_Success) std::abort();
  if (VX::SoundEngine::PostEvent(kPlayableEvent, kPlayObject) == VX_INVALID_PLAYING_ID) std::abort();
  RenderFrames(1);
  ProxyMessageOne(in_data, in_size, true, [] { RenderFrames(1); });
  VX::SoundEngine::StopAll();
  RenderFrames(1);
  // The tool's game objects go, and the harness's comes back: each input starts from one object.
  VX::SoundEngine::UnregisterAllGameObj();
  VX::SoundEngine::RegisterGameObj(kPlayObject);
  VX::SoundEngine::UnloadBank(bankID, nullptr);
  RenderFrames(1);
  ForgetUnloadedBanks();
  return CheckNothingLeft(before);
}

}  // namespace vxfuzz
