// A bank unloaded while its event plays, in every arrangement of threads the engine runs with (a
// bank thread or none, an audio thread or frames on the game's RenderAudio): the unload stops
// what plays from the bank, the end of the event comes once, the bank leaves nothing behind, and
// the engine plays the bank again once it is loaded again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bank/BankTestSupport.h"
#include "events/VxURenderer.h"
#include "jobs/VxGlobalLock.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

// The renderer's count of playing instances, read under the global lock (the audio thread changes it).
inline VxUInt32 NumContextsLocked() {
  CVxFunctionCritical lock;
  return CVxURenderer::NumContexts();
}

constexpr VxUInt32 kBank = 41, kEvent = 4101, kMedia = 4102;

// Two seconds of a 440 Hz tone: still playing when the unload comes.
Bytes ToneBank() {
  const VxUInt32 frames = 2 * 48000;
  std::vector<std::int16_t> s(frames);
  for (VxUInt32 i = 0; i < frames; ++i) s[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(s);
  const Bytes media = vxbank::WritePcmVxm(m);
  vxbank::BankWriter w(kBank);
  w.Media(kMedia, media);
  vxbank::SourceRecord src;
  src.sourceID = kMedia;
  src.inMemorySize = (std::uint32_t)media.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(4103, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(4104, 0x0403, 4103));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {4104}));
  return w.Build();
}

std::mutex g_endsLock;
std::vector<VxPlayingID> g_ends;
void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != 1) return;
  std::lock_guard<std::mutex> lock(g_endsLock);
  g_ends.push_back(static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID);
}
std::vector<VxPlayingID> Ends() {
  std::lock_guard<std::mutex> lock(g_endsLock);
  return g_ends;
}

struct Arrangement {
  const char* what;
  bool bankThread;
  bool audioThread;
};

class BankUnloadWhilePlaying : public ::testing::TestWithParam<Arrangement> {
 protected:
  void SetUp() override {
    VxInitSettings s = SyncSettings();
    s.bUseBankMgrThread = GetParam().bankThread;
    s.bUseAudioThread = GetParam().audioThread;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
    std::lock_guard<std::mutex> lock(g_endsLock);
    g_ends.clear();
  }
  void TearDown() override { VX::SoundEngine::Term(); }
  // One frame: rendered here, or by the audio thread once woken.
  void Frame() {
    VX::SoundEngine::RenderAudio(true);
    if (GetParam().audioThread) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool FramesUntil(const std::function<bool()>& in_done) {
    for (int i = 0; i < 300; ++i) {
      if (in_done()) return true;
      Frame();
    }
    return in_done();
  }

  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
};

TEST_P(BankUnloadWhilePlaying, TheUnloadStopsWhatPlaysAndLeavesNothing) {
  using namespace VX::SoundEngine;
  const Bytes bank = ToneBank();
  ASSERT_EQ(VX_Success, RegisterGameObj(9));
  // One round: load, play, unload while it plays; what the engine holds afterwards.
  auto round = [&](int in_round) -> VxUInt64 {
    SCOPED_TRACE(in_round);
    {
      std::lock_guard<std::mutex> lock(g_endsLock);
      g_ends.clear();
    }
    VxUInt32 id = 0;
    EXPECT_EQ(VX_Success, LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
    const VxPlayingID playing = PostEvent(kEvent, 9, 1, &OnEvent, nullptr);
    EXPECT_NE(0u, playing);
    EXPECT_TRUE(FramesUntil([] { return NumContextsLocked() > 0; })) << "the sound starts";
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(Ends().empty()) << "and plays on";

    // The unload runs on another thread so that a wait that never ends shows as a failure here.
    auto unload = std::async(std::launch::async, [] { return UnloadBank(kBank, nullptr); });
    const bool returned = unload.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
      // Frames of the game may be what it waits for; give them, so that the test can end.
      while (unload.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Frame();
    }
    EXPECT_TRUE(returned) << "the unload waited for frames of the game";
    EXPECT_EQ(VX_Success, unload.get());
    EXPECT_EQ(0u, g_pBankManager->GetBankListRef().Length());

    // What played has stopped: its end comes once (at the latest with the next frames).
    EXPECT_TRUE(FramesUntil([] { return !Ends().empty(); }));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(std::vector<VxPlayingID>{playing}, Ends());
    EXPECT_EQ(0u, NumContextsLocked());
    EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
    EXPECT_EQ(0u, g_pIndex->GetEvents().Length());
    EXPECT_EQ(0u, g_pIndex->GetAudioNode().Length());
    EXPECT_EQ(0u, PostEvent(kEvent, 9)) << "its event went with it";
    return BankMemoryInUse();
  };
  const VxUInt64 afterFirst = round(1);
  // The second round plays the bank again, and leaves exactly what the first one left (the
  // engine's pools kept from the first), so nothing of either bank stayed behind.
  EXPECT_EQ(afterFirst, round(2));
}

INSTANTIATE_TEST_SUITE_P(Threads, BankUnloadWhilePlaying,
                         ::testing::Values(Arrangement{"CallerOnly", false, false}, Arrangement{"BankThread", true, false},
                                           Arrangement{"AudioThread", false, true},
                                           Arrangement{"BankAndAudioThreads", true, true}),
                         [](const ::testing::TestParamInfo<Arrangement>& in_info) { return std::string(in_info.param.what); });

}  // namespace
}  // namespace vxtest
