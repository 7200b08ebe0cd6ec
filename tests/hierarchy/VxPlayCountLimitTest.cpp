// One node counts at most VX_MAX_PLAY_COUNT instances as playing (its count is 16 bits, signed):
// a play past it is refused before anything is counted, with a message naming the sound, so that
// no count wraps and every instance stays reachable by a stop. Rendered offline: the voices are
// scripted and only live until stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "playback/PlayTestSupport.h"

using namespace vxtest;

namespace {

enum StopKind { Stop_ByEvent, Stop_All };

class PlayCountLimit : public PlayEngineTest, public ::testing::WithParamInterface<StopKind> {
 protected:
  static constexpr VxUniqueID kStopEvent = 2, kStopAction = 11;

  void SetUp() override {
    PlayEngineTest::SetUp();
    // Only messages: an object notification per play would be tens of thousands of items.
    VxMonitor::Get()->Unregister(&m_sink);
    VxMonitor::Get()->Register(&m_sink, 1ULL << VxMonitorData::MonitorDataMessage);
    JobVoice::s_iFramesToLive = -1;  // plays until stopped
    LoadSoundBank();
    vxbank::BankWriter w(kBank + 1);
    w.Record(vxbank::Hirc_Action, vxbank::ActiveActionRecord(kStopAction, 0x0102, kSound, 0, 4, 0));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kStopEvent, {kStopAction}));
    const Bytes bank = w.Build();
    VxUInt32 uID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uID));
  }
  static VxInt16 PlayCountOfSound() {
    CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, CVxParameterNodeBase::NodeType_Audio);
    if (!p) return -1;
    const VxInt16 n = p->GetPlayCount();
    p->Release();
    return n;
  }
  static VxUInt64 MemoryUsed() {
    VX::MemoryMgr::GlobalStats stats;
    VX::MemoryMgr::GetGlobalStats(stats);
    return stats.uUsed;
  }

  ReportRecorder m_reports;
};

TEST_P(PlayCountLimit, APlayPastTheMostOneSoundCountsIsRefusedAndEveryInstanceStops) {
  const int kMax = VX_MAX_PLAY_COUNT;
  const VxUInt64 uBefore = MemoryUsed();
  // Posted in batches that the command queue holds, each batch started in a frame.
  for (int i = 0; i < kMax; ++i) {
    ASSERT_NE(0u, Post()) << i;
    if (i % 2000 == 1999) Render();
  }
  Render();
  ASSERT_EQ(kMax, PlayCountOfSound());
  EXPECT_TRUE(EndOfEventCalls().empty());
  // Each instance costs a bounded amount: under 4 KiB with its voice.
  EXPECT_LT(MemoryUsed() - uBefore, (VxUInt64)kMax * 4096);
  m_reports.Clear();

  // The next plays are refused, and their playing IDs end at once. However many a frame refuses,
  // the frame reports them once, with their count: a flood of posts past the cap costs one
  // message, and the monitor's queue does not fill.
  size_t uRefused = 0;
  for (const int iRefusals : {1, 3, 500}) {
    SCOPED_TRACE(iRefusals);
    m_reports.Clear();
    const size_t uEndsBefore = EndOfEventCalls().size();
    std::vector<VxUInt32> refused;
    for (int i = 0; i < iRefusals; ++i) {
      refused.push_back(Post());
      ASSERT_NE(0u, refused.back());
    }
    Render();
    uRefused += refused.size();
    EXPECT_EQ(kMax, PlayCountOfSound());
    EXPECT_EQ(refused, std::vector<VxUInt32>(EndOfEventCalls().begin() + (std::ptrdiff_t)uEndsBefore, EndOfEventCalls().end()));
    std::vector<std::string> texts;
    for (const Report& r : m_reports.All()) {
      EXPECT_NE(VX::Monitor::ErrorCode_MonitorQueueFull, r.code);
      if (r.code == VX::Monitor::ErrorCode_GameMessage && r.objectID == kSound) texts.push_back(r.arg1);
    }
    ASSERT_EQ(1u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("Play of object " + std::to_string(kSound) + " refused"));
    EXPECT_NE(std::string::npos, texts[0].find(std::to_string(kMax)));
    EXPECT_NE(std::string::npos, texts[0].find("(" + std::to_string(iRefusals) + " plays refused this frame)")) << texts[0];
  }

  // Every instance stops and every count and byte goes back.
  if (GetParam() == Stop_ByEvent)
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(kStopEvent, kObj));
  else
    VX::SoundEngine::StopAll();
  Render(3);
  EXPECT_EQ(0, PlayCountOfSound());
  EXPECT_EQ((size_t)kMax + uRefused, EndOfEventCalls().size());
  // A play after them all is counted from zero again, in memory the first ones gave back (the
  // instance blocks and lists stay with the engine for the next plays; its end checks every byte).
  const VxUInt64 uAfterStop = MemoryUsed();
  Post();
  Render();
  EXPECT_EQ(1, PlayCountOfSound());
  VX::SoundEngine::StopAll();
  // The device's own mix, made for this play, stays for its idle keep time after the last voice.
  const VxUInt32 uMsPerFrame = VxAudioLibSettings::g_msPerBufferTick ? VxAudioLibSettings::g_msPerBufferTick : 1u;
  Render(3 + (int)(CVxLEngine::IdleBusKeepMs() / uMsPerFrame));
  EXPECT_EQ(0, PlayCountOfSound());
  EXPECT_LE(MemoryUsed(), uAfterStop);
}

INSTANTIATE_TEST_SUITE_P(Stops, PlayCountLimit, ::testing::Values(Stop_ByEvent, Stop_All),
                         [](const ::testing::TestParamInfo<StopKind>& in_info) {
                           return in_info.param == Stop_ByEvent ? std::string("StopEvent") : std::string("StopAll");
                         });

}  // namespace
