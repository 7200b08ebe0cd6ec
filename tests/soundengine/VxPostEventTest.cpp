// Posting events: playing IDs, registration with the playing manager before the record is
// published, reports of failed posts, external sources and callback cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "SoundEngineFixture.h"
#include "events/VxEvent.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxPostEvent.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;

namespace {

// Does nothing: the tests compare its address with the pointer the playing manager hands back.
void GameCallback(VxUInt32, void*) {}

// An engine with one event "Play_Step" loaded.
class PostEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    // The ID is derived from the name, so posts by number and posts by string reach the same
    // event.
    m_eventID = VX::SoundEngine::GetIDFromString("Play_Step");
    CVxEvent* pEvent = CVxEvent::Create(m_eventID);
    ASSERT_TRUE(vxtest::AddToIndex(g_pIndex->GetEvents(), pEvent));
    // Set only once the index has taken the event. A failed ASSERT above leaves SetUp early with
    // the pointer still null, and TearDown then releases nothing.
    m_pEvent = pEvent;
  }
  // Renders first, then drops the fixture's own reference, while the engine member is still alive.
  void TearDown() override {
    VX::SoundEngine::RenderAudio();  // the records release their references
    if (m_pEvent) m_pEvent->Release();
  }
  // Members are built in this order and destroyed in reverse, so the memory manager outlives the
  // stream manager and the engine.
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  VxUniqueID m_eventID = 0;
  CVxEvent* m_pEvent = nullptr;
};

}  // namespace

TEST_F(PostEventTest, IDsIncreaseAndAreRegisteredWithTheCallbackBeforeReturn) {
  int cookie = 0;
  const VxPlayingID a = VX::SoundEngine::PostEvent(m_eventID, 10, 0x1, &GameCallback, &cookie);
  const VxPlayingID b = VX::SoundEngine::PostEvent("play_step", 10);  // names fold to lower case
  ASSERT_NE(0u, a);
  EXPECT_GT(b, a);
  CVxPlayingMgr::CallbackFunc pfn = nullptr;
  void* pCookie = nullptr;
  VxUInt32 uFlags = 0;
  // No RenderAudio has run since the posts, so the entry must have been made by PostEvent itself
  // and not by the processing of its record.
  ASSERT_TRUE(g_pPlayingMgr->GetCallback(a, pfn, pCookie, uFlags));
  EXPECT_EQ(&GameCallback, pfn);
  EXPECT_EQ(&cookie, pCookie);
  EXPECT_EQ(0x1u, uFlags);
  VX::SoundEngine::CancelEventCallbackCookie(&cookie);
  // Cancelling clears the function but keeps the entry: the lookup still succeeds and yields a
  // null callback.
  ASSERT_TRUE(g_pPlayingMgr->GetCallback(a, pfn, pCookie, uFlags));
  EXPECT_EQ(nullptr, pfn);
  VX::SoundEngine::CancelEventCallback(123456);  // unknown: nothing
}

// An unknown numeric ID gives one report. An unknown name gives two, in order: the ID that was not
// found, then the failed post carrying the name as its argument.
TEST_F(PostEventTest, FailedPostsReturnZeroWithTheirReports) {
  ReportRecorder reports;
  EXPECT_EQ(0u, VX::SoundEngine::PostEvent(12345u, 10));
  EXPECT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_EventIDNotFound));
  EXPECT_EQ(0u, reports.CountOf(VX::Monitor::ErrorCode_FailedPostingEvent));
  // Without this the report of the numeric post would be counted in the list read below.
  reports.Clear();
  EXPECT_EQ(0u, VX::SoundEngine::PostEvent("Missing_Event", 10));
  const auto all = reports.All();
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_EventIDNotFound, all[0].code);
  EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_FailedPostingEvent, all[1].code);
  EXPECT_EQ("Missing_Event", all[1].arg1);
}

TEST_F(PostEventTest, ExternalSourceWithoutMemorySizeIsRefused) {
  ReportRecorder reports;
  char media[16] = {};
  VxExternalSourceInfo src;
  src.pInMemory = media;
  src.uiMemorySize = 0;
  // The event itself exists, so the zero return comes from the one external source passed.
  EXPECT_EQ(0u, VX::SoundEngine::PostEvent(m_eventID, 10, 0, nullptr, nullptr, 1, &src));
  EXPECT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_ExternalSourceNoMemorySize));
}

TEST(VxExternalSourceArray, NamesAreCopiedAndAFailingItemFreesWhatWasMade) {
  ScopedMemoryMgr mem;  // leaks fail the test at its end
  char media[4] = {};
  VxExternalSourceInfo srcs[3];
  srcs[0].szFile = "a.vxm";
  srcs[1].szFile = "b.vxm";
  srcs[2].pInMemory = media;  // size 0: refused
  VxExternalSourceArray* pArray = nullptr;
  VX::Monitor::ErrorCode eCode = VX::Monitor::ErrorCode_NoError;
  // Items 0 and 1 are accepted before item 2 fails, so whatever was made for them has to be freed
  // again and the output pointer must stay null.
  EXPECT_EQ(VX_InvalidParameter, VxExternalSourceArray::Create(3, srcs, pArray, eCode));
  EXPECT_EQ(nullptr, pArray);
  EXPECT_EQ(VX::Monitor::ErrorCode_ExternalSourceNoMemorySize, eCode);
  ASSERT_EQ(VX_Success, VxExternalSourceArray::Create(2, srcs, pArray, eCode));
  EXPECT_STREQ("b.vxm", pArray->Item(1).szFile);
  // Equal text at a different address shows that the array holds its own copy of the name.
  EXPECT_NE(srcs[1].szFile, pArray->Item(1).szFile);
  pArray->Release();
}

// No engine is created here. Both posts return 0, but only the one by name adds the failed-posting
// report, hence the count of 1.
TEST(VxPostEventBeforeInit, RefusedWithCode205) {
  ScopedMemoryMgr mem;  // the report's monitor needs memory
  ReportRecorder reports;
  EXPECT_EQ(0u, VX::SoundEngine::PostEvent(1u, 10));
  EXPECT_EQ(0u, VX::SoundEngine::PostEvent("x", 10));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_SoundEngineNotInit, "PostEvent"));
  EXPECT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_FailedPostingEvent));
}

class PostEventConcurrency : public PostEventTest {};

TEST_F(PostEventConcurrency, PostsFromSeveralThreadsGetDistinctIncreasingIDsEachWithItsCallback) {
  constexpr int kThreads = 4, kPosts = 200;
  // Sized before the threads start and never resized, so each thread appends to its own inner
  // vector without a lock, and the address of that vector serves as a stable, distinct cookie.
  std::vector<std::vector<VxPlayingID>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) ids[t].push_back(VX::SoundEngine::PostEvent(m_eventID, 100 + t, 0, &GameCallback, &ids[t]));
    });
  for (auto& th : threads) th.join();
  std::vector<VxPlayingID> all;
  for (int t = 0; t < kThreads; ++t) {
    // Checks the order within one thread. Equal neighbours would pass here; the duplicate search
    // at the end catches them.
    EXPECT_TRUE(std::is_sorted(ids[t].begin(), ids[t].end()));
    for (VxPlayingID id : ids[t]) {
      ASSERT_NE(0u, id);
      CVxPlayingMgr::CallbackFunc pfn = nullptr;
      void* pCookie = nullptr;
      VxUInt32 uFlags = 0;
      ASSERT_TRUE(g_pPlayingMgr->GetCallback(id, pfn, pCookie, uFlags));
      EXPECT_EQ(&ids[t], pCookie);
    }
    all.insert(all.end(), ids[t].begin(), ids[t].end());
  }
  std::sort(all.begin(), all.end());
  // Sorting has put equal IDs side by side, so finding no adjacent pair means all 4 * 200 = 800
  // IDs differ.
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
}
