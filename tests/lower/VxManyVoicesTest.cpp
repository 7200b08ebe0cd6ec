// Many voices at once: thousands of posted events play real voices through the whole engine,
// starting in one frame and in later frames while others end, and every event ends exactly once
// with nothing left behind; and the lower engine's walking order and sample-accurate lookup hold
// against a model while voices come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "LowerEngineTestSupport.h"
#include "events/VxURenderer.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "support/ToneBank.h"

namespace vxtest {
namespace {

std::vector<VxPlayingID>& Ended() {
  static std::vector<VxPlayingID> s_ended;
  return s_ended;
}
void RecordEnd(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == 1) Ended().push_back(static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID);
}

class VxManyVoices : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  static constexpr VxUInt32 kShortEvent = 31, kLongEvent = 32;

  void LoadTones() {
    // Two and five buffers long: the short voices end while the long ones play on.
    const double fBuffer = (double)m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency;
    ToneBankIDs shortIDs, longIDs;
    longIDs.media = 502;
    longIDs.sound = 101;
    longIDs.action = 11;
    const vxbank::Bytes a = ToneBank(61, kShortEvent, 2 * fBuffer, 0.01, shortIDs);
    const vxbank::Bytes b = ToneBank(62, kLongEvent, 5 * fBuffer, 0.01, longIDs);
    VxUInt32 id = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(a.data(), (VxUInt32)a.size(), id));
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(b.data(), (VxUInt32)b.size(), id));
  }
  void Post(VxUInt32 in_uCount, std::vector<VxPlayingID>& io_posted) {
    for (VxUInt32 i = 0; i < in_uCount; ++i) {
      const VxPlayingID id = VX::SoundEngine::PostEvent(i % 2 ? kLongEvent : kShortEvent, 42, 1, &RecordEnd, nullptr);
      ASSERT_NE(VX_INVALID_PLAYING_ID, id);
      io_posted.push_back(id);
    }
  }
  // Posts 1500 events, renders a frame, posts 1000 more while those play, and renders until
  // everything has ended.
  void PlayRound(std::vector<VxPlayingID>& out_posted) {
    Post(1500, out_posted);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(1500u, CVxLEngine::Sources().Length()) << "every voice plays from the first frame";
    Post(1000, out_posted);
    for (int f = 0; f < 12 && CVxURenderer::NumContexts() > 0; ++f)
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
};

TEST_F(VxManyVoices, ThousandsOfVoicesStartPlayAndEndEachEventOnceWithNothingLeft) {
  LoadTones();
  std::vector<VxPlayingID> posted;
  Ended().clear();
  // Two rounds first: pools and arrays grow to what the rounds need (where the first round left
  // an array's items decides whether the second moves or grows it), then stay.
  PlayRound(posted);
  posted.clear();
  PlayRound(posted);
  const VxInt64 iBlocks = BlocksInUse();
  for (int round = 0; round < 2; ++round) {
    posted.clear();
    Ended().clear();
    PlayRound(posted);
    EXPECT_EQ(0u, CVxURenderer::NumContexts());
    EXPECT_TRUE(CVxLEngine::Sources().IsEmpty());
    EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty());
    std::vector<VxPlayingID> ended = Ended();
    std::sort(ended.begin(), ended.end());
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, ended) << "every event ends, each once";
    EXPECT_EQ(iBlocks, BlocksInUse()) << "a round of voices leaves no allocation behind";
  }
}

// ---- Order and sample-accurate lookup against a model ----

// A scripted voice that stops at the end of the frame its instance asks it to.
class EndingPBI : public TestPBI {
 public:
  using TestPBI::TestPBI;
  bool bEnd = false;
};
class EndingVoice : public ScriptedVoice {
 public:
  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, EndingVoice()); }
  void FinishRun() override {
    ScriptedVoice::FinishRun();
    if (GetCurrentPBI() && static_cast<EndingPBI*>(GetCurrentPBI())->bEnd) m_eState = State_Stopped;
  }
};

// The voices in the engine's walking order, by their playing instance.
std::vector<CVxPBI*> Walked() {
  std::vector<CVxPBI*> out;
  for (VxUInt32 i = 0; i < CVxLEngine::Sources().Length(); ++i) out.push_back(CVxLEngine::Sources()[i]->GetCurrentPBI());
  return out;
}

TEST(VxLEngineVoiceOrder, VoicesKeepTheirOrderAndContinuationsFindTheirVoiceWhileVoicesComeAndGo) {
  LowerEngine e;
  CVxLEngine::SetVoiceFactory(&EndingVoice::Create);
  CVxBus* pBus = e.Bus(100);
  std::deque<std::unique_ptr<EndingPBI>> pbis;
  std::deque<CVxPBI*> model;  // walking order: a voice that connects goes first
  std::mt19937 rng(3);
  VxUInt32 uSeq = 100;
  for (int frame = 0; frame < 40; ++frame) {
    // The voices that wait for their media since last frame connect in this one, in their
    // commands' order, and go first.
    std::vector<CVxPBI*> waited;
    for (auto& p : pbis)
      if (p->GetCbx() && p->GetCbx()->GetContextOfSlot(0) == p.get() && !CVxLEngine::Sources().Contains(p->GetCbx()))
        waited.push_back(p.get());
    // A few new voices, each its own sequence and sync group, some with a continuation queued
    // behind it; one in four waits for its media until the next frame.
    std::vector<EndingPBI*> connectNow, next;
    const int n = 3 + (int)(rng() % 6);
    for (int i = 0; i < n; ++i) {
      pbis.emplace_back(new EndingPBI(e.Obj(1), pBus, 1000 + (VxPlayingID)pbis.size()));
      EndingPBI* p = pbis.back().get();
      p->SetSequenceID(++uSeq);
      if (rng() % 4 == 0) p->iMediaWaits = 2;
      ASSERT_EQ(VX_Success, p->_Play());
      if (p->iMediaWaits == 0) connectNow.push_back(p);
      if (p->iMediaWaits == 0 && rng() % 3 == 0) {
        pbis.emplace_back(new EndingPBI(e.Obj(1), pBus, 1000 + (VxPlayingID)pbis.size()));
        pbis.back()->SetSequenceID(uSeq);
        ASSERT_EQ(VX_Success, pbis.back()->_Play());
        next.push_back(pbis.back().get());
      }
      CVxLEngineCmds::IncrementSyncCount();
    }
    // Some playing voices end this frame.
    std::vector<CVxPBI*> ending;
    for (CVxPBI* p : model)
      if (rng() % 5 == 0) {
        static_cast<EndingPBI*>(p)->bEnd = true;
        ending.push_back(p);
      }
    e.Pass();
    for (EndingPBI* p : connectNow) model.push_front(p);
    for (CVxPBI* p : waited) model.push_front(p);
    for (CVxPBI* p : ending) model.erase(std::find(model.begin(), model.end(), p));
    // Each continuation is its own predecessor's next source (that voice had none queued).
    for (EndingPBI* p : next) {
      CVxVPLSrcCbxNode* pVoice = p->GetCbx();
      ASSERT_NE(nullptr, pVoice);
      EXPECT_EQ(p, pVoice->GetContextOfSlot(1));
      EXPECT_EQ(p->GetSequenceID(), pVoice->GetCurrentPBI()->GetSequenceID());
    }
    ASSERT_EQ(std::vector<CVxPBI*>(model.begin(), model.end()), Walked()) << "frame " << frame;
  }
  CVxLEngine::Stop();
}

TEST(VxLEngineVoiceOrder, OfTwoVoicesOfASequenceTheFirstWalkedTakesTheContinuation) {
  LowerEngine e;
  CVxBus* pBus = e.Bus(100);
  // a waits for its media, so b (same sequence) finds no voice and gets its own; a connects a
  // frame later and goes first. Both play the sequence with no next source: c goes to a's.
  TestPBI a(e.Obj(1), pBus, 1), b(e.Obj(1), pBus, 2), c(e.Obj(1), pBus, 3), d(e.Obj(1), pBus, 4);
  for (TestPBI* p : {&a, &b, &c, &d}) p->SetSequenceID(9);
  a.iMediaWaits = 2;
  ASSERT_EQ(VX_Success, a._Play());
  CVxLEngineCmds::IncrementSyncCount();
  ASSERT_EQ(VX_Success, b._Play());
  CVxLEngineCmds::IncrementSyncCount();
  e.Pass();
  e.Pass();
  ASSERT_EQ((std::vector<CVxPBI*>{&a, &b}), Walked());
  ASSERT_EQ(VX_Success, c._Play());
  CVxLEngineCmds::IncrementSyncCount();
  e.Pass();
  EXPECT_EQ(&c, a.GetCbx()->GetContextOfSlot(1));
  EXPECT_EQ(nullptr, b.GetCbx()->GetContextOfSlot(1));
  // a's voice has its next source now: d goes to b's.
  ASSERT_EQ(VX_Success, d._Play());
  CVxLEngineCmds::IncrementSyncCount();
  e.Pass();
  EXPECT_EQ(&d, b.GetCbx()->GetContextOfSlot(1));
  CVxLEngine::Stop();
}

}  // namespace
}  // namespace vxtest
