// Loads, unloads and posts racing with the audio thread: one bank loaded and unloaded at once by
// memory copy and by name (one key, so the loads meet the one slot or follow each other's end),
// other banks by their own loader, one of them holding a media of the first (so voices move
// between copies when a bank goes) and loaded cut short too (a failed load whose media were
// listed), four threads posting the banks' events, and the engine's bank and audio threads. Bounded by its rounds and a hang watchdog; the sanitizers (ASan, TSan)
// see every read of a bank's memory after its slot let it go.
#if defined(VEXLO_TESTS_HAVE_SAMPLES)

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bank/BankTestSupport.h"
#include "events/VxURenderer.h"
#include "jobs/VxGlobalLock.h"
#include "samples/TempDir.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/VxStreamMgr.h"
#include "support/HangWatchdog.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

inline VxUInt32 NumContextsLocked() {
  CVxFunctionCritical lock;
  return CVxURenderer::NumContexts();
}

// A fifth of a second of a 48 kHz mono tone: 16-bit PCM read in place, at unity pitch.
vxbank::Bytes ToneMediaOf(double in_hz) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(vxbank::SineSamples(in_hz, 0.25, 0.2, 48000));
  return vxbank::WritePcmVxm(m);
}

// A bank whose event plays its media through a sound (IDs derived from the event's).
vxbank::Bytes PlayingBank(VxUInt32 in_bankID, VxUInt32 in_event, VxUInt32 in_media, const vxbank::Bytes& in_bytes) {
  vxbank::BankWriter w(in_bankID);
  w.Media(in_media, in_bytes);
  vxbank::SourceRecord src;
  src.sourceID = in_media;
  src.inMemorySize = (std::uint32_t)in_bytes.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_event + 1, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_event + 2, 0x0403, in_event + 1));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_event, {in_event + 2}));
  return w.Build();
}

std::atomic<size_t> g_errors{0};
void CountErrors(VX::Monitor::ErrorCode, const char*, VX::Monitor::ErrorLevel, VxPlayingID, VxGameObjectID) { ++g_errors; }

// Results a racing command may give: anything else is counted.
bool LoadOk(VXRESULT in_e) { return in_e == VX_Success || in_e == VX_BankAlreadyLoaded; }
bool UnloadOk(VXRESULT in_e) { return in_e == VX_Success || in_e == VX_UnknownBankID; }

class BankLoadRaceConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pStm = VX::StreamMgr::Create(s);
    ASSERT_NE(m_pStm, nullptr);
    ASSERT_EQ(m_hook.Init(OrdinaryPriorityDeviceSettings()), VX_Success);
    ASSERT_EQ(m_hook.AddBasePath(m_dir.Path().c_str()), VX_Success);
    VxInitSettings settings = SyncSettings();
    settings.bUseBankMgrThread = true;
    settings.bUseAudioThread = true;
    ASSERT_EQ(VX::SoundEngine::Init(&settings, nullptr), VX_Success);
    // Posts that find their bank gone are the point: their errors are only counted.
    VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, CountErrors);
  }
  void TearDown() override {
    VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_Error, nullptr);
    VX::SoundEngine::Term();
    m_hook.Term();
    if (m_pStm) m_pStm->Destroy();
  }
  void Write(const std::string& in_name, const vxbank::Bytes& in_bytes) {
    std::ofstream f(m_dir / in_name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(in_bytes.data()), (std::streamsize)in_bytes.size());
  }

  ScopedMemoryMgr m_mem;
  TempDir m_dir;
  VX::IVxStreamMgr* m_pStm = nullptr;
  CVxDefaultIOHookDeferred m_hook;
};

TEST_F(BankLoadRaceConcurrency, NoVoiceReadsABankItsSlotLetGo) {
  using namespace VX::SoundEngine;
  // "Race": loaded by copy and by name. "Shared": another bank with Race's media (same ID, same
  // bytes) and a sound of its own. "Other": a bank of its own media.
  constexpr VxUInt32 kEventRace = 6100, kEventShared = 6200, kEventOther = 6300;
  constexpr VxUInt32 kMediaRace = 6001, kMediaOther = 6002;
  const VxUInt32 idRace = GetBankIDFromString("Race"), idShared = GetBankIDFromString("Shared"),
                 idOther = GetBankIDFromString("Other");
  const vxbank::Bytes raceMedia = ToneMediaOf(440.0);
  const vxbank::Bytes race = PlayingBank(idRace, kEventRace, kMediaRace, raceMedia);
  const vxbank::Bytes shared = PlayingBank(idShared, kEventShared, kMediaRace, raceMedia);
  const vxbank::Bytes cutShared = vxbank::Cut(shared, shared.size() - 3);  // its records cut short
  const vxbank::Bytes other = PlayingBank(idOther, kEventOther, kMediaOther, ToneMediaOf(660.0));
  Write("Race.bnk", race);
  Write("Other.bnk", other);
  for (VxGameObjectID go = 1; go <= 4; ++go) ASSERT_EQ(RegisterGameObj(go, "racer"), VX_Success);

  // Enough rounds for the loaders to meet in every order many times over; each round waits for
  // the audio thread's kill record, so the rounds set the run's length.
  constexpr int kRounds = 60;
  HangWatchdog watchdog("loads, unloads and posts racing the audio thread", std::chrono::seconds(240));
  std::atomic<int> loadersLeft{3};
  std::atomic<size_t> badResults{0}, posted{0}, played{0};  // posts made; those whose event was loaded
  auto loader = [&](auto in_round) {
    for (int r = 0; r < kRounds; ++r) in_round(r);
    --loadersLeft;
  };
  // Between a load and its unload: a few posts more, so that voices play from what was loaded.
  auto letPostsIn = [&] {
    const size_t uFrom = posted.load();
    while (posted.load() < uFrom + 6) std::this_thread::yield();
  };
  std::vector<std::thread> threads;
  threads.emplace_back(loader, [&](int) {
    VxUInt32 id = 0;
    if (!LoadOk(LoadBankMemoryCopy(race.data(), (VxUInt32)race.size(), id))) ++badResults;
    letPostsIn();
    if (!UnloadOk(UnloadBank(idRace, nullptr))) ++badResults;
  });
  threads.emplace_back(loader, [&](int) {
    VxUInt32 id = 0;
    if (!LoadOk(LoadBank("Race", id))) ++badResults;
    letPostsIn();
    if (!UnloadOk(UnloadBank("Race", nullptr))) ++badResults;
  });
  threads.emplace_back(loader, [&](int in_r) {
    VxUInt32 id = 0;
    if (in_r % 3 == 0) {
      if (!LoadOk(LoadBankMemoryCopy(shared.data(), (VxUInt32)shared.size(), id))) ++badResults;
      letPostsIn();
      if (!UnloadOk(UnloadBank(idShared, nullptr))) ++badResults;
    } else if (in_r % 3 == 1) {
      if (!LoadOk(LoadBank("Other", id))) ++badResults;
      letPostsIn();
      if (!UnloadOk(UnloadBank("Other", nullptr))) ++badResults;
    } else {
      // Its media are listed while its records are read, then the load fails and lets them go.
      const VXRESULT e = LoadBankMemoryCopy(cutShared.data(), (VxUInt32)cutShared.size(), id);
      if (e == VX_Success || e == VX_BankAlreadyLoaded) ++badResults;
    }
  });
  for (VxGameObjectID go = 1; go <= 4; ++go)
    threads.emplace_back([&, go] {
      const VxUInt32 events[] = {kEventRace, kEventShared, kEventRace, kEventOther};
      for (VxUInt32 n = 0; loadersLeft.load() > 0; ++n) {
        if (PostEvent(events[(n + go) % 4], go)) ++played;
        ++posted;
        RenderAudio(false);  // the posts go to the audio thread's next pass
        // A few dozen tones at a time: every load and unload meets playing voices.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(0u, badResults.load());
  EXPECT_GT(played.load(), (size_t)kRounds) << "voices played from the banks while they came and went";
  // Whatever still plays ends with the banks.
  EXPECT_EQ(ClearBanks(), VX_Success);
  for (int i = 0; i < 1000 && NumContextsLocked() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, NumContextsLocked());
  EXPECT_EQ(0u, g_pBankManager->GetBankListRef().Length());
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
}

}  // namespace
}  // namespace vxtest

#endif  // VEXLO_TESTS_HAVE_SAMPLES
