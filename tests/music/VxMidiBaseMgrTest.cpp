// MIDI events, frame lists and the base manager: the event predicates, the order of a frame
// list, note pairing, the sustain pedal per channel, controllers and pitch bend as MIDI game
// parameters, all-notes-off, the clean-up of a stopped context and what the game's MIDI
// callback receives. A recording node stands for the target (it records the plays the notes
// make); the engine runs offline so the game-sync manager and the playing manager are real.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gamesync/VxGameSyncMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiBaseMgr.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "MidiTestNode.h"
#include "containers/VxSound.h"
#include "playback/VxPBI.h"

using namespace vxtest;

namespace {

class TestMgr : public CVxMidiBaseMgr {
 public:
  void UpdateOnFirstNote(VxMidiFrameList&, VxMidiFrameEvent* in_pEvent) override { m_firsts.push_back(in_pEvent->m_event); }
  std::vector<VxMidiEventEx> m_firsts;
};

// A context on one node; whether more events are to come is the test's to say.
class TestCtx : public CVxMidiBaseCtx {
 public:
  TestCtx(TestMgr* in_pMgr, CVxRegisteredObj* in_pObj, VxPlayingID in_playingID, CVxParameterNodeBase* in_pNode)
      : CVxMidiBaseCtx(in_pObj, TransParams(), MakeUser(in_playingID), in_pNode ? in_pNode->ID() : 0),
        m_pMgr(in_pMgr),
        m_pNode(in_pNode) {}
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override { return in_id; }
  bool HasMoreEvents() const override { return m_bMore; }
  bool GetAbsoluteStop() const override { return m_bAbsolute; }
  bool ResolveMidiTarget() override {
    if (m_pNode) SetTargetNode(m_pNode, m_pNode->IsBusCategory());
    return m_pNode != nullptr;
  }
  CVxMidiBaseMgr* GetMidiMgr() const override { return m_pMgr; }
  bool m_bMore = true;
  bool m_bAbsolute = false;

 private:
  static UserParams MakeUser(VxPlayingID in_id) {
    UserParams u;
    u.Init(in_id, VxCustomParamType());
    return u;
  }
  TestMgr* m_pMgr;
  CVxParameterNodeBase* m_pNode;
};

VxMidiEventEx On(VxUInt8 in_note, VxUInt8 in_chan = 0, VxUInt8 in_vel = 100) {
  return VxMidiEventEx::Make(0x90, in_chan, in_note, in_vel);
}
VxMidiEventEx Off(VxUInt8 in_note, VxUInt8 in_chan = 0) { return VxMidiEventEx::Make(0x80, in_chan, in_note, 0); }
VxMidiEventEx Cc(VxUInt8 in_cc, VxUInt8 in_value, VxUInt8 in_chan = 0) {
  return VxMidiEventEx::Make(0xB0, in_chan, in_cc, in_value);
}

std::vector<std::vector<VxUInt8>> g_midiCalls;
void RecordMidi(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != VX_MIDI_EVENT) return;
  const VxMidiEventCallbackInfo* p = static_cast<const VxMidiEventCallbackInfo*>(in_pInfo);
  std::vector<VxUInt8> bytes(12);
  std::memcpy(bytes.data(), p->midiEvent, 8);
  std::memcpy(bytes.data() + 8, &p->uExtra, 4);
  g_midiCalls.push_back(bytes);
}

class MidiBaseMgr : public OfflineEngineTest {
 protected:
  static constexpr VxPlayingID kPlaying = 777;
  void SetUp() override {
    OfflineEngineTest::SetUp();
    g_midiCalls.clear();
    m_pNode = MidiTargetNode::Create(300);
    Add(g_pIndex->GetAudioNode(), m_pNode);
    m_pObj = g_pRegistryMgr->GetObj(42);
    ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(kPlaying, 42, 1, 0, &RecordMidi, nullptr, VX_MIDI_EVENT));
    m_pCtx = VxNew(VxMemID_Object, TestCtx(&m_mgr, m_pObj, kPlaying, m_pNode));
    ASSERT_EQ(VX_Success, m_pCtx->Init());
    m_mgr.AttachCtx(m_pCtx);
  }
  void TearDown() override {
    m_pCtx->CleanupActions();
    m_mgr.DetachCtx(m_pCtx);
    m_mgr.CleanupTargetInfo();
    m_pCtx->Release();
    g_pPlayingMgr->RemoveItemActiveCount(kPlaying);
    OfflineEngineTest::TearDown();
  }
  // The frame: the events at their offsets, through a frame list, as a manager hands them over.
  void Frame(const std::vector<std::pair<VxMidiEventEx, VxUInt32>>& in_events, VxUInt32 in_uLength = 1024) {
    VxMidiFrameList list;
    for (const auto& e : in_events) m_pCtx->AddMidiEvent(list, e.first, e.second, 0, false, false);
    m_mgr.ScheduleMidiEvents(list, in_uLength);
  }
  std::vector<CVxMidiNoteEvent*> Pending() const {
    std::vector<CVxMidiNoteEvent*> v;
    if (CVxMidiBaseMgr::TargetInfo* p = m_mgr.GetTargetInfo(m_pCtx))
      for (CVxMidiNoteEvent* e = p->noteList.First(); e; e = e->pNextItem) v.push_back(e);
    return v;
  }
  bool Param(VxUInt32 in_id, const VxMidiEventEx& in_e, VxReal32& out_f) {
    const VxRTPCKey key(m_pObj, 0, m_pNode->ID(), in_e.GetNoteAndChannel());
    return g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_MIDIParameter, in_id), key, out_f);
  }
  TestMgr m_mgr;
  MidiTargetNode* m_pNode = nullptr;
  CVxRegisteredObj* m_pObj = nullptr;
  TestCtx* m_pCtx = nullptr;
};

TEST(MidiEvent, PredicatesFollowTheTypeAndTheNoteNotTheChannel) {
  const VxMidiEventEx zeroVel = On(60, 0, 0);
  EXPECT_TRUE(zeroVel.IsNoteOff());
  EXPECT_FALSE(zeroVel.IsNoteOn());
  EXPECT_TRUE(On(60).IsNoteOn());
  EXPECT_FALSE(On(60).IsNoteOff());
  const VxMidiEventEx on0 = On(60, 0), on5 = On(60, 5), on61 = On(61, 5);
  EXPECT_TRUE(on0.IsSameNote(on5));
  EXPECT_FALSE(on0.IsSameChannelAndNote(on5));
  EXPECT_TRUE(on0.IsSameChannelAndNote(Off(60, 0)));
  EXPECT_FALSE(on5.IsSameNote(on61));
  EXPECT_FALSE(on0.IsSameNote(Cc(60, 1)));  // a controller is not a note
  EXPECT_TRUE(Cc(7, 1, 0).IsSameCc(Cc(7, 99, 9)));
  EXPECT_FALSE(Cc(7, 1).IsSameCc(Cc(8, 1)));

  const VxMidiEventEx none;
  EXPECT_EQ(0, none.byType);
  EXPECT_EQ(0xFF, none.byChan);
  EXPECT_FALSE(none.IsValid());

  // Type check: what reaches a frame list.
  struct TypeCase {
    VxUInt8 type;
    bool ok;
  } types[] = {{0x00, false}, {0x7F, false}, {0x80, true}, {0xE0, true}, {0xEF, true},
               {0xF0, false}, {0xF8, false}, {0xFE, true}, {0xFF, false}};
  for (const TypeCase& c : types) EXPECT_EQ(c.ok, VxMidiEventEx::Make(c.type, 0).IsTypeOk()) << (int)c.type;

  // The parameter union starts at byte 4; engine commands put a u16 there and a u32 at byte 8.
  const VxMidiEventEx seek = VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_SeekMs, 1500);
  const VxUInt8* raw = reinterpret_cast<const VxUInt8*>(&seek);
  EXPECT_EQ(4, raw[4]);
  EXPECT_EQ(1500u, (VxUInt32)raw[8] | (VxUInt32)raw[9] << 8);
  EXPECT_TRUE(seek.IsVexloCmdSeek() && seek.IsVexloCmdKnown());
  EXPECT_FALSE(VxMidiEventEx::MakeCmd(6).IsVexloCmdKnown());
  EXPECT_EQ(60, reinterpret_cast<const VxUInt8*>(&on0)[4]);

  const VxMidiNoteChannelPair p = Cc(7, 1, 3).GetNoteAndChannel();
  EXPECT_EQ(0xFF, p.note);
  EXPECT_EQ(3, p.channel);
  VxMidiEventEx e = On(60, 1);
  e.MakeSustainPedalOff(9);
  EXPECT_TRUE(e.IsCcEvent());
  EXPECT_EQ(64, e.Cc());
  EXPECT_EQ(0, e.Value());
  EXPECT_EQ(9, e.byChan);
}

TEST_F(MidiBaseMgr, FrameListOrdersByOffsetThenFirstNormalWeak) {
  VxMidiFrameList list;
  m_pCtx->AddMidiEvent(list, On(1), 100, 1, true, false);   // weak
  m_pCtx->AddMidiEvent(list, On(2), 100, 2, false, false);  // normal
  m_pCtx->AddMidiEvent(list, On(3), 100, 3, false, true);   // first
  m_pCtx->AddMidiEvent(list, On(4), 50, 4, false, false);
  m_pCtx->AddMidiEvent(list, On(5), 100, 5, false, false);  // a later normal one, after the first normal
  m_pCtx->AddMidiEvent(list, VxMidiEventEx::Make(0xF8, 0), 0, 6, false, false);  // never delivered
  m_pCtx->AddMidiEvent(list, VxMidiEventEx::Make(0xFF, 0), 0, 7, false, false);
  m_pCtx->AddMidiEvent(list, VxMidiEventEx::MakeCmd(99), 10, 8, false, false);  // examined when scheduled
  std::vector<VxUInt32> idx;
  for (VxMidiFrameEvent* p = list.First(); p; p = p->pNextItem) idx.push_back(p->EventIndex());
  EXPECT_EQ((std::vector<VxUInt32>{8, 4, 3, 2, 5, 1}), idx);
  EXPECT_EQ(7, m_pCtx->RefCount());  // the creator's and one per frame event
  m_pCtx->SetMuted(true);
  m_pCtx->AddMidiEvent(list, On(9), 0, 9, false, false);
  m_pCtx->SetMuted(false);
  while (VxMidiFrameEvent* p = list.First()) {
    list.RemoveFirst();
    VxDelete(VxMemID_Object, p);
  }
  EXPECT_EQ(1, m_pCtx->RefCount());
}

// Producers add their events in runs, each run in time order, and pass an insertion hint along
// the run. The list must come out exactly as inserting every event with a walk from the list's
// start. A clip's run keeps one weak flag and marks only its first event; the last cases change
// the flags along a run, which the hint must survive too.
TEST_F(MidiBaseMgr, RunsInsertedWithAHintLandWhereAWalkFromTheStartPutsThem) {
  constexpr VxUInt32 W = 1u << 16, F = 1u << 17;  // weak and first, or-ed into an offset
  typedef std::vector<VxUInt32> Run;
  const std::vector<std::vector<Run>> cases = {
      // interleaved runs, no offset shared
      {{0, 16, 32, 48}, {1, 17, 33}, {5, 21, 40, 60}},
      // chords: runs sharing offsets, weak runs and first events among them
      {{10 | F, 10, 10, 20}, {10 | W, 10 | W, 20 | W, 20 | W}, {10, 20, 20}, {0 | W | F, 10 | W, 10 | W}, {10 | F, 10, 30}},
      // a run entirely before what is listed, then one after, then one across
      {{50, 60}, {0, 1, 2}, {70 | W, 80 | W}, {0 | F, 55, 60, 90}},
      // every event at one offset
      {{7, 7, 7}, {7 | W | F, 7 | W}, {7 | F, 7, 7}, {7 | W, 7 | W}, {7}},
      // flags changing along a run: a weak event then normal ones at its offset, a late first
      {{10, 10 | W, 20}, {10 | W, 10, 10, 20 | W, 20}, {10 | W, 10 | F, 20 | W, 20 | F}},
  };
  auto order = [&](const std::vector<Run>& in_runs, bool in_bHint) {
    VxMidiFrameList list;
    VxUInt32 idx = 0;
    for (const Run& r : in_runs) {
      CVxMidiBaseCtx::InsertHint hint;
      for (VxUInt32 e : r)
        m_pCtx->AddMidiEvent(list, On(60), e & 0xFFFFu, ++idx, (e & W) != 0, (e & F) != 0, in_bHint ? &hint : nullptr);
    }
    std::vector<VxUInt32> out;
    while (VxMidiFrameEvent* p = list.First()) {
      list.RemoveFirst();
      out.push_back(p->EventIndex());
      VxDelete(VxMemID_Object, p);
    }
    return out;
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const std::vector<VxUInt32> walked = order(cases[c], false);
    EXPECT_EQ(walked, order(cases[c], true));
  }
  EXPECT_EQ(1, m_pCtx->RefCount());
}

// An ended note state waits in the pool with its lists' reserve, and the next note-on takes it
// back clean: its own event, nothing left attached, the lists still reserved.
TEST_F(MidiBaseMgr, APooledNoteStateComesBackCleanForTheNextNote) {
  Frame({{On(60), 10}});
  ASSERT_EQ(1u, m_pNode->m_plays.size());
  CVxMidiNoteState* pFirst = m_pNode->m_plays[0].pNoteState;
  ASSERT_NE(nullptr, pFirst);
  ASSERT_EQ(VX_Success, pFirst->AttachSound(kVxMidiAction_None, nullptr, VxMidiNoteChannelPair(60, 0)));
  const VxUInt32 uPooled = CVxMidiNoteState::PooledStates();
  Frame({{Off(60), 10}});
  for (int k = 0; k < 3 && !Pending().empty(); ++k) Frame({});
  ASSERT_TRUE(Pending().empty());
  EXPECT_EQ(uPooled + 1, CVxMidiNoteState::PooledStates());
  Frame({{On(61, 3), 20}});
  ASSERT_EQ(2u, m_pNode->m_plays.size());
  CVxMidiNoteState* pNext = m_pNode->m_plays[1].pNoteState;
  EXPECT_EQ(pFirst, pNext);  // the pool hands back the state that ended last
  EXPECT_EQ(uPooled, CVxMidiNoteState::PooledStates());
  EXPECT_EQ(61, pNext->GetMidiEvent().Note());
  EXPECT_EQ(3, pNext->GetMidiEvent().byChan);
  EXPECT_EQ(m_pObj, pNext->GetGameObj());
  EXPECT_EQ(m_pCtx, pNext->GetMidiCtx());
  EXPECT_TRUE(pNext->GetSoundList().IsEmpty());
  EXPECT_TRUE(pNext->GetPBIList().IsEmpty());
  EXPECT_GE(pNext->GetSoundList().Reserved(), 4u);
  EXPECT_GE(pNext->GetPBIList().Reserved(), 4u);
  EXPECT_TRUE(pNext->IsFinished());
}

TEST_F(MidiBaseMgr, NoteOffPairsTheOldestOpenNoteOnOfItsChannel) {
  Frame({{On(60), 10}, {On(60), 20}, {On(60, 1), 25}});
  ASSERT_EQ(3u, m_pNode->m_plays.size());
  CVxMidiNoteState* pFirst = m_pNode->m_plays[0].pNoteState;
  CVxMidiNoteState* pSecond = m_pNode->m_plays[1].pNoteState;
  EXPECT_NE(pFirst, pSecond);
  EXPECT_EQ(10u, m_pNode->m_plays[0].uFrameOffset);
  EXPECT_EQ(20u, m_pNode->m_plays[1].uFrameOffset);
  // The note-off is a velocity-0 note-on: it pairs the first note-on of channel 0.
  Frame({{On(60, 0, 0), 5}});
  std::vector<CVxMidiNoteEvent*> v = Pending();
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(pSecond, v[0]->GetNoteState());
  EXPECT_FALSE(v[0]->NoteOffScheduled());
  EXPECT_EQ(1, v[1]->GetMidiEvent().byChan);
  // The executed note-off waits for its note, whose voices are the test's none: finished at once.
  EXPECT_EQ(0u, m_mgr.NumPendingNoteOffs());
  // An unpaired note-off (note 61) is dropped, yet the game heard it.
  g_midiCalls.clear();
  Frame({{Off(61), 0}});
  EXPECT_EQ(2u, Pending().size());
  ASSERT_EQ(1u, g_midiCalls.size());
  EXPECT_EQ(0x80, g_midiCalls[0][0]);
  EXPECT_EQ(61, g_midiCalls[0][4]);
}

TEST_F(MidiBaseMgr, SustainHoldsNoteOffsOfItsChannelOnly) {
  Frame({{Cc(64, 100, 3), 0}, {On(60, 3), 0}, {On(62, 1), 0}});
  Frame({{Off(60, 3), 0}, {Off(62, 1), 0}});
  std::vector<CVxMidiNoteEvent*> v = Pending();
  // Channel 1's note went, and so did both note-ons (paired); channel 3's note-off is held.
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(3, v[0]->GetMidiEvent().byChan);
  EXPECT_TRUE(v[0]->IsNoteOff());
  EXPECT_FALSE(v[0]->ActionExecuted());
  Frame({});
  EXPECT_EQ(1u, Pending().size());
  // The pedal lifts after the held note-off in the list: the note-off goes at the next update.
  Frame({{Cc(64, 63, 3), 0}});
  Frame({});
  EXPECT_TRUE(Pending().empty());
}

TEST_F(MidiBaseMgr, ChannelsWithoutAPedalBitIgnoreTheSustainPedal) {
  // Channel 0xFF is "no channel", and channels 16 to 254 have no bit either: a pedal there holds
  // nothing and a note-off there is never held by the bits of channels 0 to 15.
  for (VxUInt8 chan : {(VxUInt8)16, (VxUInt8)17, (VxUInt8)31, (VxUInt8)32, (VxUInt8)40, (VxUInt8)0xFF}) {
    Frame({{Cc(64, 127, chan), 0}, {Cc(64, 127, (VxUInt8)(chan & 15)), 0}, {On(60, chan), 0}});
    Frame({{Off(60, chan), 0}});
    EXPECT_TRUE(Pending().empty()) << (int)chan;
    Frame({{Cc(64, 0, (VxUInt8)(chan & 15)), 0}});
    EXPECT_TRUE(Pending().empty()) << (int)chan;
  }
}

TEST_F(MidiBaseMgr, ControllersAndPitchBendBecomeMidiParameters) {
  VxReal32 f = 0;
  Frame({{Cc(7, 99, 2), 0}, {VxMidiEventEx::Make(0xE0, 2, 0x7F, 0x7F), 0}});
  ASSERT_TRUE(Param(8, Cc(7, 99, 2), f));
  EXPECT_EQ(99.0f, f);
  ASSERT_TRUE(Param(131, VxMidiEventEx::Make(0xE0, 2), f));
  EXPECT_EQ(127.9921875f, f);
  Frame({{VxMidiEventEx::Make(0xE0, 2, 0x00, 0x40), 0}});
  ASSERT_TRUE(Param(131, VxMidiEventEx::Make(0xE0, 2), f));
  EXPECT_EQ(64.0f, f);
  // Reset all controllers: the values go and the pedal lifts.
  Frame({{Cc(64, 127, 2), 0}, {On(60, 2), 0}, {Off(60, 2), 0}});
  EXPECT_EQ(1u, Pending().size());  // the held note-off
  Frame({{Cc(121, 0, 2), 0}});
  Frame({});
  EXPECT_FALSE(Param(8, Cc(7, 0, 2), f));
  EXPECT_FALSE(Param(131, VxMidiEventEx::Make(0xE0, 2), f));
  EXPECT_FALSE(Param(65, Cc(64, 0, 2), f));
  EXPECT_TRUE(Pending().empty());
}

TEST_F(MidiBaseMgr, AllNotesOffEndsTheChannelsNotesUpToItsOffset) {
  // Offsets beyond the frame keep the notes pending across the scheduling.
  Frame({{On(60, 2), 100}, {On(61, 2), 400}, {On(62, 1), 400}, {On(63, 2), 800}}, 0);
  m_mgr.ScheduleMidiEvent(m_pCtx, Cc(123, 0, 2), 500, false, true);
  std::vector<CVxMidiNoteEvent*> v = Pending();
  VxUInt32 uOpen2 = 0, uOffs = 0;
  for (CVxMidiNoteEvent* p : v) {
    if (p->IsNoteOn() && !p->NoteOffScheduled() && p->GetMidiEvent().byChan == 2) {
      ++uOpen2;
      EXPECT_EQ(63, p->GetMidiEvent().Note());
    }
    if (p->IsNoteOff()) ++uOffs;
  }
  EXPECT_EQ(1u, uOpen2);
  EXPECT_EQ(2u, uOffs);
  m_mgr.UpdateMidiNotes(1024);
}

TEST_F(MidiBaseMgr, StoppingAContextDropsUnsoundedNotesAndEndsSoundedOnes) {
  // The note at 5000 has not reached its time: it is removed without a note-off. The note at 0
  // sounded: it gets its note-off at offset 0, which the game hears.
  Frame({{On(60), 0}, {On(64), 5000}}, 0);
  ASSERT_EQ(2u, Pending().size());
  g_midiCalls.clear();
  m_pCtx->CleanupActions();
  EXPECT_TRUE(Pending().empty());
  std::vector<VxUInt8> types;
  for (const auto& c : g_midiCalls) types.push_back(c[0]);
  // Sixteen pedal-off controllers are applied, not reported; the marker 0xF0 is reported.
  EXPECT_EQ((std::vector<VxUInt8>{0xF0}), types);
  EXPECT_EQ(1, g_midiCalls[0][4]);
  EXPECT_EQ(1, m_pCtx->RefCount());
}

TEST_F(MidiBaseMgr, OneShotNoteInAContextWithoutMoreEventsFinishesWithoutNoteOff) {
  m_pCtx->m_bMore = false;
  Frame({{On(60), 0}});
  // The recording node plays no voice: the note is finished as soon as it sounded.
  EXPECT_TRUE(Pending().empty());
  m_pCtx->m_bMore = true;
  Frame({{On(61), 0}});
  EXPECT_EQ(1u, Pending().size());
}

TEST_F(MidiBaseMgr, BusTargetsTakeOnlyControllers) {
  MidiTargetNode* pBus = MidiTargetNode::Create(301, VxNodeCategory_Bus);
  Add(g_pIndex->GetBusses(), pBus);
  TestCtx* pCtx = VxNew(VxMemID_Object, TestCtx(&m_mgr, m_pObj, kPlaying, pBus));
  ASSERT_EQ(VX_Success, pCtx->Init());
  VxMidiFrameList list;
  pCtx->AddMidiEvent(list, On(60), 0, 0, false, false);
  pCtx->AddMidiEvent(list, Cc(7, 50), 0, 0, false, false);
  m_mgr.ScheduleMidiEvents(list, 1024);
  EXPECT_TRUE(pBus->m_plays.empty());
  VxReal32 f = 0;
  // Bus values have no game object in their scope.
  EXPECT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_MIDIParameter, 8),
                                       VxRTPCKey(nullptr, 0, 301, Cc(7, 50).GetNoteAndChannel()), f));
  EXPECT_EQ(50.0f, f);
  m_mgr.CleanupTargetInfo(pCtx);
  pCtx->Release();
}

TEST_F(MidiBaseMgr, EngineCommandsAreCheckedWhenScheduled) {
  Frame({{VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_Play), 0}, {VxMidiEventEx::MakeCmd(9), 0}});
  ASSERT_EQ(1u, m_pNode->m_plays.size());
  EXPECT_FALSE(m_pNode->m_plays[0].event.IsValid());  // a play command carries no MIDI event
  EXPECT_NE(nullptr, m_pNode->m_plays[0].pNoteState);
  // The unknown command was refused; the play command has no voice, so it is finished.
  EXPECT_TRUE(Pending().empty());
}

// ---- Voices of a note ----------------------------------------------------------------------

// A voice that records what the note does to it instead of reaching a lower engine.
class NoteVoice : public CVxPBI {
 public:
  NoteVoice(VxPBIParams& in_params, CVxSound* in_pSound)
      : CVxPBI(in_params, in_pSound, &in_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0) {}
  void _Stop(VxPBIStopMode, bool) override { ++m_uStops; }
  VXRESULT PlayToEnd(CVxParameterNodeBase* in_pNode) override {
    m_pBrokenTowards = in_pNode;
    return VX_Success;
  }
  VXRESULT SeekTimeAbsolute(VxInt32 in_iSamples) override {
    m_seeks.push_back({in_iSamples, 0});
    return VX_Success;
  }
  VXRESULT SeekTimeAbsolute(VxInt32 in_iMs, bool) override {
    m_seeks.push_back({in_iMs, 1});
    return VX_Success;
  }
  VxUInt32 m_uStops = 0;
  CVxParameterNodeBase* m_pBrokenTowards = nullptr;
  std::vector<std::pair<VxInt32, int>> m_seeks;  // (value, 1 for milliseconds)
};

// The target hands every play to a sound, whose voice attaches to the note state.
class VoiceTargetNode : public CVxParameterNodeBase {
 public:
  static VoiceTargetNode* Create(VxUniqueID in_id, CVxSound* in_pSound) {
    return VxNew(VxMemID_Structure, VoiceTargetNode(in_id, in_pSound));
  }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT Play(VxPBIParams& io_params) override {
    NoteVoice* p = VxNew(VxMemID_Object, NoteVoice(io_params, m_pSound));
    if (p) m_voices.push_back(p);
    return VX_Success;
  }
  std::vector<NoteVoice*> m_voices;

 private:
  VoiceTargetNode(VxUniqueID in_id, CVxSound* in_pSound) : CVxParameterNodeBase(in_id), m_pSound(in_pSound) {}
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
  CVxSound* m_pSound;
};

class MidiNoteVoices : public MidiBaseMgr {
 protected:
  void SetUp() override {
    MidiBaseMgr::SetUp();
    m_pSound = CVxSound::Create(310);
    ASSERT_NE(nullptr, m_pSound);
    m_pVoiceNode = VoiceTargetNode::Create(311, m_pSound);
    Add(g_pIndex->GetAudioNode(), m_pVoiceNode);
    m_pVoiceCtx = VxNew(VxMemID_Object, TestCtx(&m_mgr, m_pObj, kPlaying, m_pVoiceNode));
    ASSERT_EQ(VX_Success, m_pVoiceCtx->Init());
  }
  void TearDown() override {
    m_pVoiceCtx->CleanupActions();
    for (NoteVoice* p : m_pVoiceNode->m_voices) VxDelete(VxMemID_Object, p);  // the voices end
    m_mgr.UpdateMidiNotes(0);
    m_mgr.CleanupTargetInfo();
    m_pVoiceCtx->Release();
    m_pSound->Release();
    MidiBaseMgr::TearDown();
  }
  void VoiceFrame(const std::vector<std::pair<VxMidiEventEx, VxUInt32>>& in_events) {
    VxMidiFrameList list;
    for (const auto& e : in_events) m_pVoiceCtx->AddMidiEvent(list, e.first, e.second, 0, false, false);
    m_mgr.ScheduleMidiEvents(list, 1024);
  }
  std::vector<NoteVoice*>& Voices() { return m_pVoiceNode->m_voices; }
  CVxSound* m_pSound = nullptr;
  VoiceTargetNode* m_pVoiceNode = nullptr;
  TestCtx* m_pVoiceCtx = nullptr;
};

TEST_F(MidiNoteVoices, ANoteOffReleasesAndBreaksItsOwnNotesVoicesOnly) {
  m_pSound->SetOverrideMidiEventsBehavior(true);
  m_pSound->SetIsMidiBreakLoopOnNoteOff(true);
  VoiceFrame({{On(60), 0}, {On(62), 0}});
  ASSERT_EQ(2u, Voices().size());
  NoteVoice* p60 = Voices()[0];
  NoteVoice* p62 = Voices()[1];
  ASSERT_NE(nullptr, p60->GetMidiNoteState());
  EXPECT_EQ(kVxMidiAction_Break, p60->GetMidiNoteState()->GetPBIList().Data()[0].eType);
  VoiceFrame({{Off(60), 300}});
  EXPECT_EQ(m_pVoiceNode, p60->m_pBrokenTowards);
  EXPECT_EQ(nullptr, p62->m_pBrokenTowards);
  // The envelopes of the note's voice release at the note-off's own sample.
  EXPECT_TRUE(p60->GetOwnModulatorData().IsReleasePending());
  EXPECT_EQ(300u, p60->GetOwnModulatorData().GetReleaseOffset());
  EXPECT_FALSE(p62->GetOwnModulatorData().IsReleasePending());
  EXPECT_EQ(0u, p60->m_uStops + p62->m_uStops);
}

TEST_F(MidiNoteVoices, AnAbsoluteStopStopsEveryVoiceOfTheNoteWithoutAnOffset) {
  m_pVoiceCtx->m_bAbsolute = true;
  VoiceFrame({{On(60), 0}, {On(60), 10}});
  ASSERT_EQ(2u, Voices().size());
  VoiceFrame({{Off(60), 300}});
  EXPECT_EQ(1u, Voices()[0]->m_uStops);
  EXPECT_EQ(0xFFFFFFFFu, Voices()[0]->GetStopOffset());
  EXPECT_EQ(0u, Voices()[1]->m_uStops);  // another note (the second note-on)
}

TEST_F(MidiNoteVoices, EngineCommandsStopAndSeekThePlayCommandsVoices) {
  VoiceFrame({{VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_Play), 0}, {VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_Play), 5}});
  ASSERT_EQ(2u, Voices().size());
  VoiceFrame({{VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_SeekMs, 1500), 0},
              {VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_SeekSamples, 1500), 1}});
  for (NoteVoice* p : Voices()) EXPECT_EQ((std::vector<std::pair<VxInt32, int>>{{1500, 1}, {1500, 0}}), p->m_seeks);
  VoiceFrame({{VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_Stop), 300}});
  for (NoteVoice* p : Voices()) {
    EXPECT_EQ(300u, p->GetStopOffset());
    EXPECT_EQ(1u, p->m_uStops);
  }
  // The plays are marked stopped: a later stop leaves them alone, and they are finished.
  VoiceFrame({{VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_Stop), 400}});
  for (NoteVoice* p : Voices()) EXPECT_EQ(1u, p->m_uStops);
}

TEST_F(MidiNoteVoices, ANoteWhoseVoicesEndedFinishesWhenNoMoreEventsCome) {
  VoiceFrame({{On(60), 0}});
  ASSERT_EQ(1u, Voices().size());
  VxDelete(VxMemID_Object, Voices()[0]);  // the one-shot ends before any note-off
  Voices().clear();
  VoiceFrame({});
  ASSERT_NE(nullptr, m_mgr.GetTargetInfo(m_pVoiceCtx));
  EXPECT_FALSE(m_mgr.GetTargetInfo(m_pVoiceCtx)->noteList.IsEmpty());  // more events may come
  m_pVoiceCtx->m_bMore = false;
  VoiceFrame({});
  EXPECT_TRUE(m_mgr.GetTargetInfo(m_pVoiceCtx)->noteList.IsEmpty());
}

}  // namespace
