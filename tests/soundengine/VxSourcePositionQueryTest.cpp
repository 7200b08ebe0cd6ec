// The play-position and stream-buffering queries of the sound-engine API over the engine's
// position repository: their refusals, which sources a playing ID shows (only those that have
// reported, in the order they started, however many), how a position is extrapolated to the
// present (elapsed time times the source's rate, held at the media's end, still while paused),
// a playing ID's least-buffered stream, and a posted sound's own position, node and media.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gameobjects/VxPositionRepository.h"
#include "lower/VxLEngine.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEnginePlayPosition.h"
#include "support/StreamTestSupport.h"
#include "support/ToneBank.h"

namespace vxtest {
namespace {

using namespace VX::SoundEngine;
using Clock = std::chrono::steady_clock;

constexpr VxPlayingID kID = 7;

class SourcePositionQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_NE(nullptr, g_pPositionRepository);
    m_uRate = VxAudioLibSettings::g_pipelineCoreFrequency;  // rate 1: the media move in real time
  }
  // A report of the source at in_uMs into media of in_uEndMs, at that rate.
  void Report(int in_source, VxUInt32 in_uMs, VxReal32 in_fRate = 1.0f, VxUInt32 in_uEndMs = 10000,
              VxPlayingID in_id = kID) {
    VxBufferPosInformation i;
    i.uStartPos = (VxUInt32)((VxUInt64)in_uMs * m_uRate / 1000);
    i.fLastRate = in_fRate;
    i.uFileEnd = (VxUInt32)((VxUInt64)in_uEndMs * m_uRate / 1000);
    i.uSampleRate = m_uRate;
    g_pPositionRepository->UpdatePositionInfo(in_id, i, &m_sources[in_source]);
  }
  VxTimeMs Extrapolated() {
    VxSourcePosition pos;
    VxUInt32 n = 1;
    EXPECT_EQ(VX_Success, GetSourcePlayPositions(kID, &pos, &n, true));
    return pos.msTime;
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  ReportRecorder m_reports;
  VxUInt32 m_uRate = 48000;
  int m_sources[100] = {};  // stand-ins for source nodes: only their addresses count
};

TEST_F(SourcePositionQuery, RefusalsNameTheArgument) {
  VxSourcePosition pos[2];
  VxUInt32 n = 2;
  EXPECT_EQ(VX_InvalidParameter, GetSourcePlayPositions(kID, pos, nullptr, false));
  EXPECT_TRUE(m_reports.Saw(195, "io_pcPositions", "VX::SoundEngine::GetSourcePlayPositions"));
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, GetSourcePlayPositions(kID, nullptr, &n, false));
  EXPECT_TRUE(m_reports.Saw(195, "out_puPositions", "VX::SoundEngine::GetSourcePlayPositions"));
  EXPECT_EQ(2u, n);
  // Counting needs no array; nothing known is no error worth a report.
  m_reports.Clear();
  n = 0;
  EXPECT_EQ(VX_PlayingIDNotFound, GetSourcePlayPositions(kID, nullptr, &n, false));
  EXPECT_EQ(0u, n);
  EXPECT_TRUE(m_reports.All().empty());
  // Buffering of a playing ID that never reported: 131, both outputs cleared.
  VxInt32 ms = 55;
  bool bBuffering = true;
  EXPECT_EQ(VX_PlayingIDNotFound, GetSourceStreamBuffering(kID, ms, bBuffering));
  EXPECT_EQ(0, ms);
  EXPECT_FALSE(bBuffering);
  EXPECT_TRUE(m_reports.Saw(131, "7", "VX::SoundEngine::GetSourceStreamBuffering"));
}

// Only sources that reported count; a count of 0 counts them; a smaller array takes the first;
// the order is the order they started; another playing ID's sources are not shown.
TEST_F(SourcePositionQuery, PositionsOfTheSourcesThatReported) {
  g_pPositionRepository->AddSource(kID, &m_sources[0], 300, 500);
  g_pPositionRepository->AddSource(kID, &m_sources[1], 300, 501);
  g_pPositionRepository->AddSource(kID, &m_sources[2], 301, 502);
  g_pPositionRepository->AddSource(kID + 1, &m_sources[3]);
  VxUInt32 n = 0;
  EXPECT_EQ(VX_PlayingIDNotFound, GetSourcePlayPositions(kID, nullptr, &n, false)) << "registered, never reported";
  Report(2, 1000);
  Report(0, 250);
  Report(3, 4000, 1.0f, 10000, kID + 1);
  n = 0;
  EXPECT_EQ(VX_Success, GetSourcePlayPositions(kID, nullptr, &n, false));
  EXPECT_EQ(2u, n) << "the source that never reported is not counted";
  VxSourcePosition pos[4];
  n = 4;
  ASSERT_EQ(VX_Success, GetSourcePlayPositions(kID, pos, &n, false));
  ASSERT_EQ(2u, n);
  EXPECT_EQ(250, pos[0].msTime);
  EXPECT_EQ(300u, pos[0].audioNodeID);
  EXPECT_EQ(500u, pos[0].mediaID);
  EXPECT_EQ(m_uRate / 4, pos[0].samplePosition);
  EXPECT_EQ(1000, pos[1].msTime);
  EXPECT_EQ(301u, pos[1].audioNodeID);
  EXPECT_EQ(502u, pos[1].mediaID);
  n = 1;
  ASSERT_EQ(VX_Success, GetSourcePlayPositions(kID, pos, &n, false));
  EXPECT_EQ(1u, n);
  EXPECT_EQ(250, pos[0].msTime);
  VxTimeMs one = 0;
  EXPECT_EQ(VX_Success, GetSourcePlayPosition(kID, &one, false));
  EXPECT_EQ(250, one);
  // A source that ends leaves; the others keep their order.
  g_pPositionRepository->RemoveSource(kID, &m_sources[0]);
  n = 4;
  ASSERT_EQ(VX_Success, GetSourcePlayPositions(kID, pos, &n, false));
  ASSERT_EQ(1u, n);
  EXPECT_EQ(1000, pos[0].msTime);
}

// However many sources a playing ID has, each is tracked and shown.
TEST_F(SourcePositionQuery, ManySourcesAreAllTracked) {
  constexpr int kMany = 100;
  for (int i = 0; i < kMany; ++i) {
    g_pPositionRepository->AddSource(kID, &m_sources[i], 1000 + i, 2000 + i);
    Report(i, 10 * (VxUInt32)i);
  }
  std::vector<VxSourcePosition> pos(kMany + 5);
  VxUInt32 n = (VxUInt32)pos.size();
  ASSERT_EQ(VX_Success, GetSourcePlayPositions(kID, pos.data(), &n, false));
  ASSERT_EQ((VxUInt32)kMany, n);
  for (int i = 0; i < kMany; ++i) {
    EXPECT_EQ(10 * i, pos[i].msTime) << i;
    EXPECT_EQ((VxUniqueID)(1000 + i), pos[i].audioNodeID) << i;
  }
}

// Extrapolated, a position advances by the time since its frame's report times the rate, never
// past the media's end; without, it stays where it was reported; paused (rate 0), it stays.
TEST_F(SourcePositionQuery, ExtrapolationFollowsTheRateUpToTheEnd) {
  const struct {
    VxReal32 rate;
    VxUInt32 endMs;
  } cases[] = {{1.0f, 10000}, {2.0f, 10000}, {0.5f, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const Clock::time_point t0 = Clock::now();
    g_pPositionRepository->UpdateTime();  // the frame's time, which the report carries
    // The first report into an empty repository takes the frame's time itself (nothing kept it):
    // either way it was taken before this.
    Report(0, 1000, c.rate, c.endMs);
    const Clock::time_point t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    VxTimeMs still = 0;
    ASSERT_EQ(VX_Success, GetSourcePlayPosition(kID, &still, false));
    EXPECT_EQ(1000, still);
    const Clock::time_point t2 = Clock::now();
    const VxTimeMs ms = Extrapolated();
    const Clock::time_point t3 = Clock::now();
    const double lo = std::chrono::duration<double, std::milli>(t2 - t1).count();
    const double hi = std::chrono::duration<double, std::milli>(t3 - t0).count();
    EXPECT_GE(ms, (VxTimeMs)(1000 + c.rate * lo) - 1);
    EXPECT_LE(ms, (VxTimeMs)(1000 + c.rate * hi) + 1);
  }
  // Past its end the position holds at the end.
  g_pPositionRepository->UpdateTime();
  Report(0, 1000, 1.0f, 1010);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(1010, Extrapolated());
  // Paused: the rate drops to 0 from the frame it paused in.
  g_pPositionRepository->UpdateTime();
  Report(0, 2000, 1.0f, 10000);
  g_pPositionRepository->SetRate(kID, &m_sources[0], 0.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(2000, Extrapolated());
}

// Two streams of one playing ID: the least buffered counts, and one still filling keeps the
// playing ID buffering.
TEST_F(SourcePositionQuery, BufferingIsTheLeastBufferedStreams) {
  g_pPositionRepository->UpdateBufferingInfo(kID, &m_sources[0], 200, VX_NoMoreData);
  g_pPositionRepository->UpdateBufferingInfo(kID, &m_sources[1], 50, VX_Success);
  VxInt32 ms = 0;
  bool bBuffering = false;
  ASSERT_EQ(VX_Success, GetSourceStreamBuffering(kID, ms, bBuffering));
  EXPECT_EQ(50, ms);
  EXPECT_TRUE(bBuffering);
  g_pPositionRepository->RemovePlayingIDForBuffering(kID);
  g_pPositionRepository->UpdateBufferingInfo(kID, &m_sources[0], 300, VX_NoMoreData);
  ASSERT_EQ(VX_Success, GetSourceStreamBuffering(kID, ms, bBuffering));
  EXPECT_EQ(300, ms);
  EXPECT_FALSE(bBuffering) << "full: no longer buffering";
  g_pPositionRepository->RemovePlayingIDForBuffering(kID);
}

// A posted sound's source reports from the audio frame: its node, its media and where it is.
class PostedSourcePosition : public OfflineEngineTestOver<StreamMgrScope> {};

TEST_F(PostedSourcePosition, APostedSoundShowsItsNodeMediaAndPosition) {
  const ToneBankIDs ids;
  const vxbank::Bytes bank = ToneBank(8, 1, 2.0);
  VxUInt32 uBank = 0;
  ASSERT_EQ(VX_Success, LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBank));
  const VxPlayingID plain = PostEvent(1, 42, 0, nullptr, nullptr);
  const VxPlayingID tracked = PostEvent(1, 42, 0x100000, nullptr, nullptr);
  ASSERT_NE(0u, tracked);
  constexpr int kBuffers = 20;
  for (int i = 0; i < kBuffers; ++i) ASSERT_EQ(VX_Success, RenderAudio());
  VxUInt32 n = 0;
  EXPECT_EQ(VX_PlayingIDNotFound, GetSourcePlayPositions(plain, nullptr, &n, false)) << "posted without the flag";
  VxSourcePosition pos[2];
  n = 2;
  ASSERT_EQ(VX_Success, GetSourcePlayPositions(tracked, pos, &n, false));
  ASSERT_EQ(1u, n);
  EXPECT_EQ(ids.sound, pos[0].audioNodeID);
  EXPECT_EQ(ids.media, pos[0].mediaID);
  // The voice started in the first buffer after the post: it has played all but one or two of
  // the buffers, at unity pitch.
  const double msPerBuffer = 1000.0 * m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency;
  EXPECT_GE(pos[0].msTime, (VxTimeMs)((kBuffers - 2) * msPerBuffer));
  EXPECT_LE(pos[0].msTime, (VxTimeMs)(kBuffers * msPerBuffer) + 1);
  EXPECT_EQ((VxUInt64)pos[0].msTime, (VxUInt64)pos[0].samplePosition * 1000 / 48000);
}

// When the playing ID ends, its sources have left and what its streams buffered goes with it.
TEST_F(PostedSourcePosition, AnEndedPlayingIDAnswersNothing) {
  const vxbank::Bytes bank = ToneBank(8, 1, 0.1);
  VxUInt32 uBank = 0;
  ASSERT_EQ(VX_Success, LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBank));
  const VxPlayingID id = PostEvent(1, 42, 0x100000 | 0x400000, nullptr, nullptr);
  ASSERT_NE(0u, id);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, RenderAudio());
  VxUInt32 n = 0;
  EXPECT_EQ(VX_Success, GetSourcePlayPositions(id, nullptr, &n, false));
  VxInt32 ms = -1;
  bool bBuffering = false;
  ASSERT_EQ(VX_Success, GetSourceStreamBuffering(id, ms, bBuffering)) << "the voice reports its buffering";
  for (int i = 0; i < 20; ++i) ASSERT_EQ(VX_Success, RenderAudio());
  ReportRecorder reports;
  n = 0;
  EXPECT_EQ(VX_PlayingIDNotFound, GetSourcePlayPositions(id, nullptr, &n, false));
  EXPECT_EQ(VX_PlayingIDNotFound, GetSourceStreamBuffering(id, ms, bBuffering));
  EXPECT_EQ(0, ms);
  EXPECT_TRUE(reports.Saw(131, std::to_string(id), "VX::SoundEngine::GetSourceStreamBuffering"));
}

}  // namespace
}  // namespace vxtest
