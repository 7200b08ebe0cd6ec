// Eight game threads posting at once while a render thread runs frames back to back, as the audio
// thread does in a game: every post's end-of-event callback comes exactly once, with the post's
// own game object and event, whether the records were drained by the frames or by a poster that
// found the queue full.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "events/VxURenderer.h"
#include "playback/PlayTestSupport.h"
#include "support/HangWatchdog.h"
#include "support/OneSoundBank.h"

using namespace vxtest;

namespace {

struct EndCall {
  VxPlayingID playingID;
  VxGameObjectID gameObj;
  VxUniqueID eventID;
};
std::mutex g_endsLock;
std::vector<EndCall> g_ends;
std::atomic<int> g_iEnds{0};

void RecordEnd(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != VX_END_OF_EVENT) return;
  const VxEventCallbackInfo* p = static_cast<const VxEventCallbackInfo*>(in_pInfo);
  {
    std::lock_guard<std::mutex> lock(g_endsLock);
    g_ends.push_back(EndCall{p->playingID, p->gameObjID, p->eventID});
  }
  g_iEnds.fetch_add(1);
}

struct QueueCase {
  const char* name;
  VxUInt32 queueSize;  // small: posters find it full and drain it themselves
};

// The engine with the case's queue; voices are the play tests' scripted ones (two frames each).
class PlayPostingConcurrency : public ::testing::TestWithParam<QueueCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    CVxLEngine::SetVoiceFactory(&JobVoice::Create);
    JobVoice::s_iFramesToLive = 2;
    const vxbank::Bytes bank = OneSoundBank(vxbank::Bytes(256, 3));
    VxUInt32 uBankID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBankID));
  }
  void TearDown() override { CVxLEngine::SetVoiceFactory(nullptr); }
  static constexpr VxUniqueID kEvent = OneSoundBankIDs().event;
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine{SyncSettings(GetParam().queueSize)};
};

TEST_P(PlayPostingConcurrency, EveryPostOfEightThreadsEndsOnceWithItsOwnObjectAndEvent) {
  constexpr int kThreads = 8, kPostsPerThread = 200;
  for (int t = 0; t < kThreads; ++t) ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(100 + t));
  g_ends.clear();
  g_iEnds = 0;
  HangWatchdog watchdog("eight posting threads", std::chrono::seconds(60));

  std::atomic<bool> bStop{false};
  std::thread renderer([&] {
    while (!bStop.load()) VX::SoundEngine::RenderAudio();
  });
  std::vector<std::vector<VxPlayingID>> posted(kThreads);
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPostsPerThread; ++i)
        posted[t].push_back(VX::SoundEngine::PostEvent(kEvent, 100 + t, VX_END_OF_EVENT, &RecordEnd, nullptr));
    });
  for (auto& th : posters) th.join();
  while (g_iEnds.load() < kThreads * kPostsPerThread) std::this_thread::yield();
  bStop = true;
  renderer.join();
  // A few more frames: a second callback of any playing ID would come in them.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());

  std::vector<EndCall> ends;
  {
    std::lock_guard<std::mutex> lock(g_endsLock);
    ends = g_ends;
  }
  ASSERT_EQ((size_t)(kThreads * kPostsPerThread), ends.size());
  std::sort(ends.begin(), ends.end(), [](const EndCall& a, const EndCall& b) { return a.playingID < b.playingID; });
  for (int t = 0; t < kThreads; ++t) {
    for (VxPlayingID id : posted[t]) {
      ASSERT_NE(0u, id);
      auto it = std::lower_bound(ends.begin(), ends.end(), id,
                                 [](const EndCall& e, VxPlayingID k) { return e.playingID < k; });
      ASSERT_TRUE(it != ends.end() && it->playingID == id) << "no end for " << id;
      EXPECT_TRUE(it + 1 == ends.end() || (it + 1)->playingID != id) << "two ends for " << id;
      EXPECT_EQ((VxGameObjectID)(100 + t), it->gameObj);
      EXPECT_EQ(kEvent, it->eventID);
    }
  }
  EXPECT_EQ(0u, g_pPlayingMgr->NumPlayingIDs());
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
}

INSTANTIATE_TEST_SUITE_P(Queues, PlayPostingConcurrency,
                         ::testing::Values(QueueCase{"DrainedByFrames", 262144}, QueueCase{"PostersDrainAFullQueue", 4096}),
                         [](const ::testing::TestParamInfo<QueueCase>& in_info) { return in_info.param.name; });

}  // namespace
