// One untrusted bank through the engine as a game drives it: loaded by name through the bank
// thread and the stream manager (a memory hook serving the input as the bank file, and each of its
// media under its ID for streamed sources), its events prepared, every event posted and a few
// offline frames rendered into the silent sink, then everything stopped, unprepared and unloaded.
// An input may carry a loose media file after the bank, behind kMediaMark: every file then opened
// by an ID the bank does not hold (a streamed source's media, a bank preparation loads) reads as
// that file.
// Shared by the bank fuzz target and the test that replays its corpus. One PlayEngine serves every
// input (starting the threads each time would cost more than the input); PlayOne is false when an
// input left anything behind, so each input starts from the same engine state.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/BankLoadOne.h"
#include "fuzz/MemoryFileHook.h"
#include "bank/VxUsageSlot.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "memory/VxCrtMemHooks.h"
#include "monitor/VxMonitor.h"
#include "music/VxMusicEngine.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "stream/VxStreamMgr.h"
#include "support/StreamTestSupport.h"

namespace vxfuzz {

constexpr VxGameObjectID kPlayObject = 7;
constexpr const char* kBankFile = "fuzz.bnk";
constexpr VxUInt32 kMaxPostedEvents = 64;  // keeps one execution within milliseconds
constexpr int kPlayFrames = 4;
constexpr char kMediaMark[] = "VXFUZZMF";  // 8 bytes

inline void IgnoreAssert(const char*, const char*, VxInt32) {}

// A started engine (memory manager already running) with its bank thread, no audio thread,
// offline rendering and a stream manager whose one device reads the hook. Its assertions go to
// in_pAssertHook; null keeps the process's own hook (the test suite's fails the running test).
class PlayEngine {
 public:
  explicit PlayEngine(VxAssertHook in_pAssertHook = IgnoreAssert) {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings stm;
    VX::StreamMgr::GetDefaultSettings(stm);
    m_pStm = VX::StreamMgr::Create(stm);
    if (!m_pStm) return;
    if (VX::StreamMgr::CreateDevice(vxtest::OrdinaryPriorityDeviceSettings(), &m_hook, m_device) != VX_Success) return;
    VxInitSettings s;
    VX::SoundEngine::GetDefaultInitSettings(s);
    s.bUseAudioThread = false;
    s.bUseBankMgrThread = true;
    s.pAssertHook = in_pAssertHook;
    if (VX::SoundEngine::Init(&s, nullptr) != VX_Success) return;
    m_bStarted = true;
    const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    m_bOk = VX::SoundEngine::SetOfflineRendering(true) == VX_Success &&
            VX::SoundEngine::SetOfflineRenderingFrameTime(
                (VxReal32)((double)uFrame / VxAudioLibSettings::g_pipelineCoreFrequency)) == VX_Success &&
            VX::SoundEngine::RegisterGameObj(kPlayObject) == VX_Success &&
            VX::SoundEngine::RenderAudio() == VX_Success;
  }
  ~PlayEngine() {
    if (m_bStarted) {
      VX::SoundEngine::UnregisterAllGameObj();
      VX::SoundEngine::SetOfflineRendering(false);
      VX::SoundEngine::RenderAudio();
      VX::SoundEngine::Term();
    }
    if (m_device != VX_INVALID_DEVICE_ID) VX::StreamMgr::DestroyDevice(m_device);
    if (m_pStm) m_pStm->Destroy();
    VX::StreamMgr::ResetUsingIOThread();
  }
  PlayEngine(const PlayEngine&) = delete;
  PlayEngine& operator=(const PlayEngine&) = delete;

  bool Ok() const { return m_bOk; }
  MemoryFileHook& Hook() { return m_hook; }

 private:
  MemoryFileHook m_hook;
  VX::IVxStreamMgr* m_pStm = nullptr;
  VxDeviceID m_device = VX_INVALID_DEVICE_ID;
  bool m_bStarted = false;
  bool m_bOk = false;
};

// The fuzz targets' one engine, started on first use and never ended (the process ends with the
// run): memory manager, PlayEngine, the music engine (music records are read only while it runs),
// the monitor's local output off (every refused input posts its codes; printing them would only
// slow the run). Aborts when it cannot start.
inline PlayEngine& FuzzPlayEngine() {
  static PlayEngine* s_pEngine = [] {
    VxMemSettings mem;
    VX::MemoryMgr::GetDefaultSettings(mem);
    VX::MemoryMgr::GetCrtHooks(mem);
    if (VX::MemoryMgr::Init(&mem) != VX_Success) std::abort();
    PlayEngine* p = new PlayEngine();
    if (!p->Ok() || VX::MusicEngine::Init(nullptr) != VX_Success) std::abort();
    VxMonitor::SetLocalOutput(0, nullptr);
    return p;
  }();
  return *s_pEngine;
}

inline void RenderFrames(int in_iFrames) {
  for (int i = 0; i < in_iFrames; ++i) VX::SoundEngine::RenderAudio();
}

// Serves each media of the loaded bank as a loose file under its ID (copied: the hook's files
// outlive nothing of the bank's).
inline void ServeBankMedia(MemoryFileHook& io_hook, VxUInt32 in_bankID) {
  CVxBankMgr& mgr = *g_pBankManager;
  CVxUsageSlot* pSlot = mgr.GetBankListRef().Get(VxBankKey{in_bankID, 0, nullptr});
  for (VxUInt32 i = 0; pSlot && pSlot->m_paLoadedMedia && i < pSlot->m_uIndexSize; ++i) {
    VxMediaRef ref;
    mgr.GetMedia(pSlot->m_paLoadedMedia[i].id, SrcTypeMemory, ref);
    if (ref.pData) io_hook.Set(std::to_string(pSlot->m_paLoadedMedia[i].id), ref.pData, ref.uSize);
    mgr.ReleaseMedia(ref);
  }
}

inline std::vector<VxUInt32> LoadedEvents() {
  std::vector<VxUInt32> ids;
  CVxIndexBase& events = g_pIndex->GetEvents();
  AutoIndexReadLock lock(events);
  for (auto it = events.Map().Begin(); it != events.Map().End() && ids.size() < kMaxPostedEvents; ++it)
    ids.push_back((*it)->ID());
  return ids;
}

// What an input may leave behind: banks in the list, media in the table, indexed objects and the
// bytes of the bank-content memory categories.
struct EngineContent {
  VxUInt32 uBanks = 0, uMedia = 0, uObjects = 0;
  VxUInt64 uBytes = 0;
  static EngineContent Now() {
    CVxBankMgr& mgr = *g_pBankManager;
    return EngineContent{mgr.GetBankListRef().Length(), mgr.NumMediaEntries(), BankObjects(), BankContentBytes()};
  }
  bool SameHeld(const EngineContent& in_o) const {
    return uBanks == in_o.uBanks && uMedia == in_o.uMedia && uObjects == in_o.uObjects;
  }
  bool Same(const EngineContent& in_o) const { return SameHeld(in_o) && uBytes == in_o.uBytes; }
};

// False, with what changed on stderr, when the engine holds other content than before the input.
inline bool CheckNothingLeft(const EngineContent& in_before) {
  const EngineContent now = EngineContent::Now();
  if (now.Same(in_before)) return true;
  std::fprintf(stderr, "left behind: banks %u -> %u, media %u -> %u, objects %u -> %u, bytes %llu -> %llu\n",
               in_before.uBanks, now.uBanks, in_before.uMedia, now.uMedia, in_before.uObjects, now.uObjects,
               (unsigned long long)in_before.uBytes, (unsigned long long)now.uBytes);
  return false;
}

// After an input's banks are unloaded: its preparations go, and the state groups of a bank's
// settings, which stay until the last top-level bus goes (as when a game unloads its Init bank; a
// bank without busses leaves them). What that bus's end would do is done here, so that every input
// starts from the same engine state.
inline void ForgetUnloadedBanks() {
  VX::SoundEngine::ClearPreparedEvents();
  if (g_pBankManager->GetBankListRef().Length() == 0) {
    CVxFunctionCritical globalLock;
    CVxBankMgr::SignalLastBankUnloaded();
  }
}

// One play of the bank in the hook (bank file and loose media already served).
inline void PlayBankFile(MemoryFileHook& io_hook) {
  VxUInt32 bankID = 0;
  if (VX::SoundEngine::LoadBank(kBankFile, bankID) == VX_Success) {
    ServeBankMedia(io_hook, bankID);
    std::vector<VxUInt32> events = LoadedEvents();
    const VxUInt32 uEvents = (VxUInt32)events.size();
    if (uEvents) VX::SoundEngine::PrepareEvent(VX::SoundEngine::Preparation_Load, events.data(), uEvents);
    for (VxUInt32 id : events) VX::SoundEngine::PostEvent(id, kPlayObject);
    RenderFrames(kPlayFrames);
    VX::SoundEngine::StopAll();
    RenderFrames(2);
    if (uEvents) VX::SoundEngine::PrepareEvent(VX::SoundEngine::Preparation_Unload, events.data(), uEvents);
    VX::SoundEngine::UnloadBank(bankID, nullptr);
    RenderFrames(1);
  }
  ForgetUnloadedBanks();
}

inline bool PlayOne(PlayEngine& io_engine, const VxUInt8* in_pData, size_t in_uSize) {
  if (in_uSize > (1u << 20)) return true;
  const EngineContent before = EngineContent::Now();
  MemoryFileHook& hook = io_engine.Hook();
  hook.Clear();
  const VxUInt8* pEnd = in_pData + in_uSize;
  const VxUInt8* pMark = std::search(in_pData, pEnd, kMediaMark, kMediaMark + 8);
  hook.Set(kBankFile, in_pData, (size_t)(pMark - in_pData));
  if (pMark != pEnd) hook.SetFallback(pMark + 8, (size_t)(pEnd - pMark - 8));
  PlayBankFile(hook);
  const EngineContent afterFirst = EngineContent::Now();
  bool bClean = afterFirst.Same(before);
  if (!bClean && afterFirst.SameHeld(before)) {
    // The engine keeps some caches for its whole life, filled at their first use (the 3D panning
    // tables of a speaker layout): a second play of the same bank must leave nothing more.
    PlayBankFile(hook);
    bClean = CheckNothingLeft(afterFirst);
  } else if (!bClean) {
    CheckNothingLeft(before);
  }
  hook.Clear();
  return bClean;
}

}  // namespace vxfuzz
