// The position repository: which sources a position query sees and in what order, how it
// extrapolates a reported position by the time since the report at the source's rate (held at
// the media's end, still while paused), how a playing ID's streams report their buffering (the
// least buffered counts), and reports and queries from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gameobjects/VxPositionRepository.h"
#include "lower/VxLEngine.h"
#include "support/ScopedMemoryMgr.h"

namespace {

constexpr VxPlayingID kID = 7;

VxBufferPosInformation At(VxUInt32 in_uFrame, VxReal32 in_fRate = 1.0f, VxUInt32 in_uEnd = 480000,
                          VxUInt32 in_uSampleRate = 48000) {
  VxBufferPosInformation i;
  i.uStartPos = in_uFrame;
  i.fLastRate = in_fRate;
  i.uFileEnd = in_uEnd;
  i.uSampleRate = in_uSampleRate;
  return i;
}

class PositionRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
    ASSERT_EQ(VX_Success, m_repo.Init());
  }
  void TearDown() override {
    m_repo.Term();
    VxAudioLibSettings::g_pipelineCoreFrequency = m_savedRate;
  }
  static double MsSince(std::chrono::steady_clock::time_point in_t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - in_t).count();
  }
  vxtest::ScopedMemoryMgr m_memory;
  CVxPositionRepository m_repo;
  VxUInt32 m_savedRate = 0;
  int m_sources[100] = {};  // stand-ins for source nodes: only their addresses count
};

}  // namespace

// Sources count once they report; a count of 0 only counts; the order is the order they started.
TEST_F(PositionRepository, QueriesSeeTheSourcesThatReported) {
  m_repo.AddSource(kID, &m_sources[0]);
  m_repo.AddSource(kID, &m_sources[1]);
  m_repo.AddSource(kID + 1, &m_sources[2]);
  VxUInt32 n = 0;
  EXPECT_EQ(VX_PlayingIDNotFound, m_repo.GetCurrPositions(kID, nullptr, n, false));  // none reported yet
  EXPECT_EQ(0u, n);
  m_repo.UpdatePositionInfo(kID, At(9600), &m_sources[1]);
  m_repo.UpdatePositionInfo(kID + 1, At(4800), &m_sources[2]);
  n = 0;
  EXPECT_EQ(VX_Success, m_repo.GetCurrPositions(kID, nullptr, n, false));
  EXPECT_EQ(1u, n);
  m_repo.UpdatePositionInfo(kID, At(48000), &m_sources[0]);
  VxSourcePosition out[3];
  n = 3;
  ASSERT_EQ(VX_Success, m_repo.GetCurrPositions(kID, out, n, false));
  ASSERT_EQ(2u, n);
  EXPECT_EQ(1000, out[0].msTime);  // the first to start
  EXPECT_EQ(48000u, out[0].samplePosition);
  EXPECT_EQ(200, out[1].msTime);
  n = 1;
  ASSERT_EQ(VX_Success, m_repo.GetCurrPositions(kID, out, n, false));
  EXPECT_EQ(1u, n);
  VxTimeMs ms = -1;
  ASSERT_EQ(VX_Success, m_repo.GetCurrPosition(kID, false, ms));
  EXPECT_EQ(1000, ms);
  // A source that ends leaves; the others keep their order.
  m_repo.RemoveSource(kID, &m_sources[0]);
  ASSERT_EQ(VX_Success, m_repo.GetCurrPosition(kID, false, ms));
  EXPECT_EQ(200, ms);
  m_repo.RemoveSource(kID, &m_sources[1]);
  EXPECT_EQ(VX_PlayingIDNotFound, m_repo.GetCurrPosition(kID, false, ms));
  EXPECT_EQ(0, ms);
  // A source reporting before it was added is added then.
  m_repo.UpdatePositionInfo(kID, At(24000, 1.0f, 480000, 24000), &m_sources[3]);
  ASSERT_EQ(VX_Success, m_repo.GetCurrPosition(kID, false, ms));
  EXPECT_EQ(1000, ms);
}

// Extrapolated, a position moves on by the time since its report at the source's rate (source
// frames per pipeline frame), never past the media's end, and not at all while paused. The
// bounds are this thread's own measures of the time around the report and the query.
TEST_F(PositionRepository, ExtrapolationFollowsTheRateUpToTheEnd) {
  const struct {
    const char* name;
    VxReal32 fRate;
    VxUInt32 uEnd;
    bool bPause;
  } cases[] = {
      {"unity", 1.0f, 480000, false}, {"half speed", 0.5f, 480000, false}, {"paused", 1.0f, 480000, true},
      {"at its end", 1.0f, 48480, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int* pSource = &m_sources[10];
    m_repo.RemoveSource(kID, pSource);
    m_repo.AddSource(kID, pSource);
    const auto before = std::chrono::steady_clock::now();
    m_repo.UpdateTime();
    m_repo.UpdatePositionInfo(kID, At(48000, c.fRate, c.uEnd), pSource);
    if (c.bPause) m_repo.SetRate(kID, pSource, 0.0f);
    const double fAfterReport = MsSince(before);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const double fMin = MsSince(before) - fAfterReport;
    VxTimeMs still = -1, ms = -1;
    ASSERT_EQ(VX_Success, m_repo.GetCurrPosition(kID, false, still));
    ASSERT_EQ(VX_Success, m_repo.GetCurrPosition(kID, true, ms));
    const double fMax = MsSince(before);
    EXPECT_EQ(1000, still);
    if (c.bPause) {
      EXPECT_EQ(1000, ms);
    } else if (c.uEnd < 480000) {
      EXPECT_EQ(1010, ms);  // 48480 frames: 1010 ms
    } else {
      EXPECT_GE(ms, 1000 + (VxTimeMs)(fMin * c.fRate) - 1);
      EXPECT_LE(ms, 1000 + (VxTimeMs)(fMax * c.fRate) + 1);
    }
  }
}

// A playing ID with several streams: the least buffered amount, still filling while one of
// them fills; a failing stream does not lower it. It goes when the playing ID ends.
TEST_F(PositionRepository, BufferingKeepsTheLeastBufferedStream) {
  VxInt32 ms = -1;
  VXRESULT e = VX_Success;
  EXPECT_EQ(VX_PlayingIDNotFound, m_repo.GetBuffering(kID, ms, e));
  m_repo.UpdateBufferingInfo(kID, &m_sources[0], 200, VX_NoMoreData);
  m_repo.UpdateBufferingInfo(kID, &m_sources[1], 50, VX_Success);
  ASSERT_EQ(VX_Success, m_repo.GetBuffering(kID, ms, e));
  EXPECT_EQ(50, ms);
  EXPECT_EQ(VX_Success, e);  // one of them still fills
  m_repo.UpdateBufferingInfo(kID, &m_sources[0], 10, VX_Fail);
  ASSERT_EQ(VX_Success, m_repo.GetBuffering(kID, ms, e));
  EXPECT_EQ(50, ms);
  m_repo.UpdateBufferingInfo(kID, &m_sources[0], 300, VX_NoMoreData);  // the last reporter again: taken as it is
  ASSERT_EQ(VX_Success, m_repo.GetBuffering(kID, ms, e));
  EXPECT_EQ(300, ms);
  EXPECT_EQ(VX_NoMoreData, e);
  m_repo.RemovePlayingIDForBuffering(kID);
  EXPECT_EQ(VX_PlayingIDNotFound, m_repo.GetBuffering(kID, ms, e));
}

// The lists grow: every one of more sources than any fixed table would hold is tracked.
TEST_F(PositionRepository, ManySourcesAreAllTracked) {
  for (VxUInt32 i = 0; i < 100; ++i) m_repo.UpdatePositionInfo(kID, At(480 * i), &m_sources[i]);
  EXPECT_EQ(100u, m_repo.NumSources());
  std::vector<VxSourcePosition> out(100);
  VxUInt32 n = 100;
  ASSERT_EQ(VX_Success, m_repo.GetCurrPositions(kID, out.data(), n, false));
  ASSERT_EQ(100u, n);
  for (VxUInt32 i = 0; i < 100; ++i) EXPECT_EQ((VxTimeMs)(10 * i), out[i].msTime) << i;
  for (VxUInt32 i = 0; i < 100; ++i) m_repo.RemoveSource(kID, &m_sources[i]);
  m_repo.VerifyNoPlayingID(kID);
}

// One thread stamps the frame's time, another reports (as a voice job on a lent worker would)
// and the game asks, all at once: no race (the thread sanitizer's build runs this) and no
// position past the media's end.
TEST_F(PositionRepository, ReportsAndQueriesConcurrency) {
  std::atomic<bool> bStop{false};
  std::thread frames([&] {
    while (!bStop.load()) m_repo.UpdateTime();
  });
  std::thread voices([&] {
    VxUInt32 k = 0;
    while (!bStop.load()) {
      m_repo.AddSource(kID, &m_sources[k % 4]);
      m_repo.UpdatePositionInfo(kID, At(480 * (k % 100)), &m_sources[k % 4]);
      m_repo.SetRate(kID, &m_sources[(k + 1) % 4], (k & 1) ? 1.0f : 0.0f);
      m_repo.UpdateBufferingInfo(kID, &m_sources[k % 4], (VxInt32)(k % 300), VX_Success);
      if (k % 7 == 0) m_repo.RemoveSource(kID, &m_sources[(k + 2) % 4]);
      ++k;
    }
  });
  VxSourcePosition out[4];
  for (int i = 0; i < 20000; ++i) {
    VxUInt32 n = 4;
    if (m_repo.GetCurrPositions(kID, out, n, true) == VX_Success) {
      for (VxUInt32 j = 0; j < n; ++j) ASSERT_LE(out[j].msTime, 10000);
    }
    VxInt32 ms = 0;
    VXRESULT e = VX_Success;
    m_repo.GetBuffering(kID, ms, e);
  }
  bStop.store(true);
  frames.join();
  voices.join();
}
