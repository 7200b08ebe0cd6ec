// The renderer proxy's commands as the tool sends them, each checked by what the engine then
// holds: the posted playing ID and its flags, registered game objects, a bank result that comes
// later as a reply item, records read and ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "bank/VxBankMgr.h"
#include "containers/VxRanSeqCntr.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxListenerQuery.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxSoundEngineQuery.h"
#include "gamesync/VxGameSyncEntry.h"
#include "gamesync/VxGameSyncQuery.h"
#include "gamesync/VxStateMgr.h"
#include "lower/VxLEngine.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "playback/VxPlayingMgr.h"
#include "proxies/ProxyTestSupport.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineLimits.h"
#include "soundengine/VxSoundEnginePlayPosition.h"
#include "support/ByteBuilder.h"
#include "support/MonitorTestSupport.h"
#include "support/LoopingToneBanks.h"
#include "support/OneSoundBank.h"
#include "support/StreamTestSupport.h"

using namespace vxtest;
using namespace RendererProxyCommandData;

namespace {

// A running engine with one playable event, a framework past its handshake, the monitor's items
// to the tool recorded. STREAMS: the stream manager the engine runs over (a null one unless
// media must play).
template <class STREAMS>
class RendererProxyOver : public ::testing::Test {
 protected:
  // The steps build on each other: the bank and the game object need the running engine, and the
  // channel is set before the handshake opens the connection.
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    const vxbank::Bytes bank = OneSoundBank(vxbank::Bytes(256, 3));
    VxUInt32 uBankID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBankID));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObj));
    m_fw->SetNotificationChannel(&m_channel);
    m_handshakeReply = Run(Message().Add(Handshake())).reply;
  }
  // The tool leaves before the members are destroyed, so the proxies let go of their engine
  // objects while the engine still runs.
  void TearDown() override { m_fw->PeerDisconnected(); }
  // Every record a test sends through here is expected to be accepted. EXPECT rather than ASSERT,
  // since a gtest ASSERT cannot stand in a function that returns a value.
  Executed Run(const Message& in_msg) {
    const Executed ex = Execute(*m_fw, in_msg.Get());
    EXPECT_TRUE(ex.bAccepted);
    return ex;
  }
  // A reply that is not exactly four bytes gives 0xDEADBEEF, so a missing reply is not mistaken
  // for the playing ID 0 of a refused post.
  static VxUInt32 ReplyU32(const Executed& in_ex) {
    VxUInt32 u = 0xDEADBEEF;
    if (in_ex.reply.size() == 4) std::memcpy(&u, in_ex.reply.data(), 4);
    return u;
  }

  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kEvent = OneSoundBankIDs().event;
  ScopedMemoryMgr m_mem;
  STREAMS m_stream;
  ScopedEngine m_engine;
  RecordingChannel m_channel;  // outlives the framework that sends to it
  FrameworkScope m_fw;
  Bytes m_handshakeReply;
};
// Enough for the tests that look at IDs, flags and registrations and do not need the media to
// play.
typedef RendererProxyOver<FakeStreamMgr> RendererProxy;
// The looping sound of the method table plays its media through a stream manager.
typedef RendererProxyOver<StreamMgrScope> RendererProxyPlaying;

// The game object is the fixture's kObj, written as a number because this function stands outside
// the fixture and cannot reach its protected member.
PostEvent Post(VxUInt32 in_eventID, VxUInt32 in_uFlags, VxUInt32 in_uCustom, VxInt32 in_iSeek = 0) {
  PostEvent rec;
  rec.m_eventID = in_eventID;
  rec.m_gameObj = 42;
  rec.m_customParam = in_uCustom;
  rec.m_uFlags = in_uFlags;
  rec.m_iSeekMs = in_iSeek;
  return rec;
}

TEST_F(RendererProxy, APostRepliesItsPlayingIDWithMarkersAndUserCuesAlwaysAsked) {
  struct Case {
    VxUInt32 uFlags, uCustom;
    VxInt32 iSeek;
    VxUInt32 uExpectedFlags;
  };
  // Without a callback the playing manager keeps only its kept bits (end of event is dropped).
  const Case cases[] = {{0, 0, 0, 0x2004}, {1, 7, 0, 0x2004}, {0x2004, 3, 1500, 0x2004}, {0x100000, 0, 0, 0x102004}};
  // The tool's flags are joined with 0x2004 and then filtered: 0 becomes 0x2004, 1 is dropped and
  // also leaves 0x2004, and 0x100000 survives to give 0x102004. The custom value and the seek
  // change nothing here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uFlags);
    const Executed ex = Run(Message().Add(Post(kEvent, c.uFlags, c.uCustom, c.iSeek)));
    const VxPlayingID id = ReplyU32(ex);
    ASSERT_NE(0u, id);
    CVxPlayingMgr::CallbackFunc pfn = nullptr;
    void* pCookie = nullptr;
    VxUInt32 uFlags = 0;
    ASSERT_TRUE(g_pPlayingMgr->GetCallback(id, pfn, pCookie, uFlags));
    EXPECT_EQ(c.uExpectedFlags, uFlags);
    EXPECT_EQ(nullptr, pfn);
    bool bFound = false;
    // Events posted by earlier rows may still be playing, so the walk skips every playing ID but
    // the one this post returned.
    g_pPlayingMgr->ForEachPlayingID([&](VxPlayingID in_id, VxUniqueID in_event, VxGameObjectID in_obj, VxUInt64) {
      if (in_id != id) return;
      bFound = true;
      EXPECT_EQ(kEvent, in_event);
      EXPECT_EQ(kObj, in_obj);
    });
    EXPECT_TRUE(bFound);
  }
  // An event the engine does not know: playing ID 0.
  EXPECT_EQ(0u, ReplyU32(Run(Message().Add(Post(999, 0, 0)))));
}

TEST(RendererProxyCustomParam, TheReservedFlagsMarkTheToolsPostAndWhetherAValueCame) {
  struct Case {
    VxUInt32 uValue, uReserved;
  };
  const Case cases[] = {{0, 0x40000000}, {7, 0x40000001}, {0xFFFFFFFF, 0x40000001}};
  for (const Case& c : cases) {
    // The value is widened without its sign, so 0xFFFFFFFF stays 0x00000000FFFFFFFF. The lowest
    // reserved bit is set for any value but 0: 7 gives 0x40000001 and 0 gives 0x40000000.
    const VxCustomParamType p = ToolPostCustomParam(c.uValue);
    EXPECT_EQ((VxUInt64)c.uValue, p.customParam);
    EXPECT_EQ(c.uReserved, p.ui32Reserved);
    EXPECT_EQ(nullptr, p.pExternalSrcs);
  }
}

TEST_F(RendererProxy, ReservedGameObjectsGoToTheRegistryAndAllOnesUnregistersEveryObject) {
  RegisterGameObj reserved;
  reserved.m_param1 = 0xFFFFFFFFFFFFFFFEull;
  reserved.m_param2.m_psz = "preview";
  RegisterGameObj normal;
  normal.m_param1 = 5;
  // Both registrations travel in one message but take effect at different times: the reserved
  // object is there when Run returns, the normal one after the next RenderAudio has run the queue.
  Run(Message().Add(reserved).Add(normal));
  EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(0xFFFFFFFFFFFFFFFEull));  // at once, not queued
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(5));

  UnregisterGameObj one;
  one.m_param1 = 5;
  Run(Message().Add(one));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_FALSE(g_pRegistryMgr->IsGameObjectRegistered(5));
  // Unregistering one object must leave the fixture's own in place; this also gives the next step
  // something to remove.
  EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(kObj));

  UnregisterGameObj all;
  // As an unregister's argument this ID names no single object but all of them, so kObj goes
  // without having been named.
  all.m_param1 = VX_INVALID_GAME_OBJECT;
  Run(Message().Add(all));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_FALSE(g_pRegistryMgr->IsGameObjectRegistered(kObj));
}

TEST_F(RendererProxy, ABankLoadRepliesLaterInAReplyItemWithItsResult) {
  LoadBank load;
  load.m_param1.m_psz = "NotThere.bnk";
  // The message itself is answered with nothing, because the load has only been started. Its
  // result arrives through the notification channel.
  EXPECT_TRUE(Run(Message().Add(load)).reply.empty());
  // The bank manager answers through its callback; the monitor then hands the item on.
  std::vector<Bytes> replies;
  // The load finishes at a time the test does not control, so it waits on the clock, with a limit
  // that turns a lost reply into a failure and not a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (replies.empty() && std::chrono::steady_clock::now() < until) {
    // The frame and the dispatch are both repeated in each round: the monitor hands items to the
    // channel only when it dispatches, and the result may be posted in any round.
    VX::SoundEngine::RenderAudio();
    VxMonitor::Get()->DispatchAll();
    replies = m_channel.Replies();
    if (replies.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(1u, replies.size());
  ASSERT_EQ(4u, replies[0].size());
  VxUInt32 uResult = 0;
  std::memcpy(&uResult, replies[0].data(), 4);
  EXPECT_NE((VxUInt32)VX_Success, uResult);  // nothing to open the bank with
}

TEST_F(RendererProxy, RecordsReadAndIgnoredLeaveTheNextRecordIntact) {
  SetPanningRule panning;
  panning.m_param1.m_e = VxPanningRule(1);
  SetOutputSettings output;
  const VxUInt64 listeners[] = {1, 2};
  output.m_param2.m_pItems = const_cast<VxUInt64*>(listeners);
  output.m_param2.m_uCount = 2;
  MidiDeviceMgrProxyCommandData::AddTarget add;
  add.m_param1 = 3;
  add.m_param2 = 4;
  MidiDeviceMgrProxyCommandData::RemoveTarget remove;
  MidiDeviceMgrProxyCommandData::MidiEvent midi;
  midi.m_uParam2 = 0x90;
  // The post is last on purpose. If one of the records before it read a byte too many or too few,
  // the post would start at the wrong place and could not be read as sent.
  const Executed ex = Run(Message().Add(panning).Add(output).Add(add).Add(remove).Add(midi).Add(Post(kEvent, 0, 0)));
  EXPECT_NE(0u, ReplyU32(ex));
}

// IDs 1 to 133 are MIDI controls set at once, globally or on a registered object; other IDs are
// game parameters set through the engine's queue. Defaults follow the same split.
TEST_F(RendererProxy, GameParameterValuesSplitBetweenMidiControlsAndGameParameters) {
  struct Case {
    VxUInt32 id;
    VxGameObjectID obj;
    VxGameSyncType eType;
    bool bSet;
  };
  // 133 and 134 are the two sides of the split. The row for object 999 has to come before the one
  // that sets control 7 globally: afterwards a global value would exist, whoever had set it.
  const Case cases[] = {
      {7, 999, VxGameSyncType_MIDIParameter, false},  // not registered: ignored, not made global
      {7, VX_INVALID_GAME_OBJECT, VxGameSyncType_MIDIParameter, true},
      {133, kObj, VxGameSyncType_MIDIParameter, true},
      {134, kObj, VxGameSyncType_GameParameter, true},
  };
  // Each row sends its own value (10, 11, 12, 13), so a value left by an earlier row cannot pass
  // for this one's.
  VxReal32 fValue = 10.f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetRTPCValue rec;
    rec.m_rtpcID = c.id;
    rec.m_fValue = fValue;
    rec.m_gameObj = c.obj;
    Run(Message().Add(rec));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    // A null object makes the key of the global value, which is how a control set on no object is
    // read back.
    CVxRegisteredObj* pObj = c.obj == VX_INVALID_GAME_OBJECT ? nullptr : g_pRegistryMgr->GetObj(c.obj);
    VxReal32 fRead = -1.f;
    const bool bFound = g_pGameSyncMgr->GetValue(VxGameSyncID(c.eType, c.id), VxRTPCKey(pObj), fRead);
    EXPECT_EQ(c.bSet, bFound);
    if (c.bSet) {
      EXPECT_EQ(fValue, fRead);
    }
    fValue += 1.f;
  }

  SetDefaultRTPCValue midiDefault;
  midiDefault.m_param1 = 5;
  midiDefault.m_param2 = 64.f;
  SetDefaultRTPCValue gpDefault;
  gpDefault.m_param1 = 500;
  gpDefault.m_param2 = 0.25f;
  // Both defaults are read back with no RenderAudio in between, since they do not wait for the
  // engine's queue.
  Run(Message().Add(midiDefault).Add(gpDefault));
  VxReal32 fMidi = 0.f, fGp = 0.f;
  EXPECT_EQ(VX_Success, g_pGameSyncMgr->GetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_MIDIParameter, 5), fMidi));
  EXPECT_EQ(VX_Success, g_pGameSyncMgr->GetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_GameParameter, 500), fGp));
  EXPECT_EQ(64.f, fMidi);
  EXPECT_EQ(0.25f, fGp);
}

// The tool's curve types index the manager's tables: one outside them names no curve and
// changes none (a negative Y type would reach the previous X type's last curve).
TEST_F(RendererProxy, ObstructionCurveTypesOutsideTheTablesChangeNoCurve) {
  const VxRTPCGraphPoint points[] = {{0.f, 0.f, 4}, {100.f, -12.f, 4}};
  // The pair (0, 2) is the curve watched through the whole test. It gets its points here, because
  // a curve without points never counts as enabled and a stray enable would go unnoticed.
  SetObsOccCurve curve;
  curve.m_iCurveX = 0;
  curve.m_iCurveY = 2;
  curve.m_curve.m_points.m_pItems = const_cast<VxRTPCGraphPoint*>(points);
  curve.m_curve.m_points.m_uCount = 2;
  SetObsOccCurveEnabled off;
  off.m_iCurveX = 0;
  off.m_iCurveY = 2;
  off.m_bEnabled = false;
  // On the wire: header, the two types, a u32 scaling, the count and 12 bytes a point.
  const Bytes wire = Message().Add(curve).Get();
  // Twenty bytes come before the points: four of header, eight for the two types, four of scaling
  // and four for the count. Two points add 24, so the record is 44 bytes long.
  EXPECT_EQ(ByteBuilder().Raw<VxUInt16>(1).Raw<VxUInt16>(33).I32(0).I32(2).U32(0).U32(2).b,
            Bytes(wire.begin(), wire.begin() + 20));
  EXPECT_EQ(20u + 2 * 12, wire.size());
  Run(Message().Add(curve).Add(off));
  const auto x0 = CVxEnvironmentsMgr::eCurveXType(0);
  const auto y2 = CVxEnvironmentsMgr::eCurveYType(2);
  ASSERT_FALSE(g_pEnvironmentMgr->IsCurveEnabled(x0, y2));

  struct Case {
    VxInt32 x, y;
  };
  // X types run from 0 to 1 and Y types from 0 to 2. Unchecked, (1, -1) would land on index 1 * 3
  // - 1 = 2, which is the curve (0, 2). The last row is the smallest 32-bit value, written as a
  // subtraction because its digits alone do not fit an int.
  const Case cases[] = {{1, -1}, {-1, 2}, {2, 0}, {0, 3}, {-2147483647 - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    SetObsOccCurveEnabled on;
    on.m_iCurveX = c.x;
    on.m_iCurveY = c.y;
    on.m_bEnabled = true;
    SetObsOccCurve other;
    other.m_iCurveX = c.x;
    other.m_iCurveY = c.y;
    // Both records are still accepted: a type outside the tables drops the edit, not the buffer.
    Run(Message().Add(on).Add(other));
    EXPECT_FALSE(g_pEnvironmentMgr->IsCurveEnabled(x0, y2));
  }
}

// The renderer proxy's methods, one row each: the record the tool sends, and what the engine
// holds once the next audio frame has run the calls it queued. The rows run in order on one
// engine; a row's `before` sets up, through the game's own calls, what its record then changes.
TEST_F(RendererProxyPlaying, EveryMethodReachesTheEngine) {
  namespace Q = VX::SoundEngine::Query;
  // Offline, one buffer a RenderAudio: the looping sound plays for as long as nothing stops it.
  const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  // Offline, the sound advances by RenderAudio calls and not by the clock, so the rows can count
  // frames and give the same result on a slow machine.
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
  // The frame time is exactly one buffer in seconds. The cast keeps the division from being done
  // in integers, which would give 0.
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(
                            (VxReal32)((double)uFrame / VxAudioLibSettings::g_pipelineCoreFrequency)));
  // kOther is registered by the second kind of row and then serves as the listener of many later
  // ones. kLate must stay unregistered until the default listeners are set.
  constexpr VxGameObjectID kOther = 60, kLate = 62, kDefaultListener = 61;
  constexpr VxUniqueID kLoopEvent = 950, kLoopBus = 990;  // the looping tone bank's first event
  constexpr VxUniqueID kSeq = 1200, kSeqBank = 1210;
  {
    // A sound that loops for ever into a bus of its own: only a stop ends it.
    vxbank::BankWriter w(8);
    // The bus has a bank of its own, loaded before the sound that names it as its output.
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kLoopBus));
    const vxbank::Bytes busBank = w.Build();
    // The tone is 0.1 seconds long; the seek rows below count on a loop of 100 ms.
    const vxbank::Bytes loopBank = LoopingToneBank("Loop", kLoopBus, {{440.0, 0.0f}}, 0.1);
    for (const vxbank::Bytes* pBank : {&busBank, &loopBank}) {
      VxUInt32 uBankID = 0;
      ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(pBank->data(), (VxUInt32)pBank->size(), uBankID));
    }
  }
  // The playing ID of the row now running: written by the two Play functions, read by Ended, by
  // the seek check and by the rows that put the ID into their record.
  VxPlayingID playing = 0;
  // Three frames are rendered so that the post has left the queue and the sound is really playing.
  // Otherwise a stop row could pass without having stopped anything.
  auto PlayLoop = [&] {
    playing = VX::SoundEngine::PostEvent(kLoopEvent, kObj);
    ASSERT_NE(0u, playing);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_TRUE(g_pPlayingMgr->IsActive(playing));
  };
  // Posted asking for its source's play position.
  auto PlayTracked = [&] {
    playing = VX::SoundEngine::PostEvent(kLoopEvent, kObj, 0x100000);
    ASSERT_NE(0u, playing);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_TRUE(g_pPlayingMgr->IsActive(playing));
  };
  // A stop may take some frames to finish, so eight are rendered before looking. The loop does not
  // end by itself, so an inactive playing ID means that the record stopped it.
  auto Ended = [&] {
    for (int i = 0; i < 8; ++i) VX::SoundEngine::RenderAudio();
    return !g_pPlayingMgr->IsActive(playing);
  };
  // The query takes the scope asked for and writes back the scope in which it found the value. A
  // caller therefore compares the returned scope as well as the number; a failed query gives
  // Unavailable.
  auto Value = [](VxUInt32 in_id, VxGameObjectID in_obj, Q::RTPCValue_type in_eType, VxReal32& out_f) {
    Q::RTPCValue_type eType = in_eType;
    out_f = -1.f;
    return Q::GetRTPCValue(in_id, in_obj, 0, out_f, eType) == VX_Success ? eType : Q::RTPCValue_Unavailable;
  };
  // Null when the object is not registered, which is why the rows test the pointer before they use
  // it.
  auto Emitter = [](VxGameObjectID in_id) -> CVxEmitter* {
    CVxRegisteredObj* p = g_pRegistryMgr->GetObj(in_id);
    return p ? p->GetEmitter() : nullptr;
  };
  VxWorldTransform at;
  at.Set(VxVector64{1, 2, 3}, VxVector{0, 0, 1}, VxVector{0, 1, 0});
  VxWorldTransform two[2] = {at, at};
  two[1].SetPosition(-4, 5, 6);
  // The records hold pointers to these arrays and no copies, so the arrays must live until each
  // message has been turned into bytes.
  VxUInt64 listener[1] = {kOther};
  VxUInt64 defaults[1] = {kDefaultListener};
  ProxyCommandData::AuxSendValue sends[1] = {{kOther, 900, 0.5f, 0}};
  // The points are joined by constant steps: the switch is 90 from value 0 and 91 from value 10,
  // with nothing in between.
  const VxGraphPointBase<VxUInt32> switchPoints[2] = {{0.f, 90, VxCurveInterpolation_Constant},
                                                      {10.f, 91, VxCurveInterpolation_Constant}};
  const VxRTPCGraphPoint occPoints[2] = {{0.f, 0.f, 4}, {100.f, -12.f, 4}};
  const char16_t text[] = u"hello";
  VxUInt32 uBuiltIns = 0, uTriggers = 0, uPanning = 0;  // read by a row's `before`
  RecordingSink messages;

  // Run as before, msg, holds. Rows are not independent: many check or undo what the row above
  // them left, so a new row must fit the state at its place.
  struct Row {
    const char* what;
    std::function<Bytes()> msg;  // made when the row runs: it may name what `before` made
    std::function<bool()> holds;
    std::function<void()> before;
  };
  std::vector<Row> rows;
  auto AddMade = [&](const char* in_what, std::function<Bytes()> in_msg, std::function<bool()> in_holds,
                     std::function<void()> in_before = nullptr) {
    rows.push_back(Row{in_what, std::move(in_msg), std::move(in_holds), std::move(in_before)});
  };
  // For a record whose content is known now. The bytes are taken at once, so the record can go out
  // of scope or change afterwards; AddMade is for records that need something `before` has made.
  auto Add = [&](const char* in_what, const Message& in_msg, std::function<bool()> in_holds, std::function<void()> in_before = nullptr) {
    const Bytes b = in_msg.Get();
    AddMade(in_what, [b] { return b; }, std::move(in_holds), std::move(in_before));
  };
  // On and then off: the second row fails if the record's flag is ignored, and the first if the
  // engine merely kept its default.
  for (bool b : {true, false}) {
    EnableLiveAssetSwap swap;
    swap.m_param1 = b;
    // The checks run long after this loop has ended, so they must hold their own copy of b. The
    // same goes for the locals of the blocks below.
    Add("live asset swap", Message().Add(swap), [=] { return g_pBankManager->IsLiveAssetSwapRequested() == b; });
  }
  {
    RegisterGameObj r;
    r.m_param1 = kOther;
    r.m_param2.m_psz = "other";
    Add("register", Message().Add(r), [=] { return g_pRegistryMgr->IsGameObjectRegistered(kOther); });
  }
  {
    SetListeners r;
    r.m_param1 = kObj;
    r.m_param2.m_pItems = listener;
    r.m_param2.m_uCount = 1;
    Add("listeners", Message().Add(r), [=] {
      VxGameObjectID got[4] = {};
      // In and out: the room in the array goes in, the number of listeners comes back.
      VxUInt32 n = 4;
      return Q::GetListeners(kObj, got, n) == VX_Success && n == 1 && got[0] == kOther;
    });
  }
  {
    SetScalingFactor r;
    r.m_param1 = kObj;
    r.m_param2 = 2.5f;
    Add("scaling factor", Message().Add(r), [&] { return Emitter(kObj) && Emitter(kObj)->GetScalingFactor() == 2.5f; });
    // Another factor than in the row above, so that the value left by the first form cannot
    // satisfy the second.
    SetScalingFactor2 r2;
    r2.m_param1 = kObj;
    r2.m_param2 = 3.5f;
    Add("scaling factor, second form", Message().Add(r2), [&] { return Emitter(kObj) && Emitter(kObj)->GetScalingFactor() == 3.5f; });
  }
  {
    SetAttenuationPreview r;
    // The six values run 0.125, 0.25 up to 0.75. The check reads the first, the second and the
    // last, so a shifted or shortened array is noticed. All are exact in binary and can be
    // compared with ==.
    for (int i = 0; i < 6; ++i) r.m_af[i] = 0.125f * (float)(i + 1);
    Add("attenuation preview", Message().Add(r), [] {
      const auto& p = g_pRegistryMgr->GetAttenuationPreview();
      return p.fDistance == 0.125f && p.fEmitterAngle == 0.25f && p.fTransmissionLoss == 0.75f;
    });
    Add("attenuation preview reset", Message().Add(ResetAttenuationPreview()),
        [] { return g_pRegistryMgr->GetAttenuationPreview().fDistance == 0.f; });
  }
  {
    SetPosition r;
    r.m_param1 = kObj;
    r.m_param2 = at;
    Add("position", Message().Add(r), [=] {
      VxWorldTransform got;
      return Q::GetPosition(kObj, got) == VX_Success && got.Position().X == 1 && got.Position().Z == 3;
    });
    SetMultiplePositions m;
    m.m_gameObj = kObj;
    m.m_eMultiPositionType = 1;
    m.m_positions.m_pItems = two;
    m.m_positions.m_uCount = 2;
    Add("multiple positions", Message().Add(m),
        [&] { return Emitter(kObj) && Emitter(kObj)->GetPosition().GetNumPosition() == 2 && Emitter(kObj)->GetPosition().GetMultiPositionType() == 1; });
  }
  for (bool b : {false, true}) {
    SetListenerSpatialization r;
    r.m_listener = kOther;
    r.m_bSpatialized = b;
    Add("listener spatialization", Message().Add(r), [=] {
      // Starts as the opposite of what is expected, so a query that writes nothing fails the row.
      bool bSpat = !b;
      const VxReal32* pOffsets = nullptr;
      VxChannelConfig cfg;
      return CVxListener::GetListenerSpatialization(kOther, bSpat, pOffsets, cfg) == VX_Success && bSpat == b;
    });
  }
  {
    SetRTPCValue r;
    r.m_rtpcID = 500;
    r.m_fValue = 3.f;
    r.m_gameObj = kObj;
    r.m_bBypassInterpolation = true;
    VxReal32 f = 0.f;
    // The lambda is mutable because Value writes into its own copy of f; the f outside is gone by
    // the time the row runs.
    Add("game parameter value", Message().Add(r), [=]() mutable { return Value(500, kObj, Q::RTPCValue_GameObject, f) == Q::RTPCValue_GameObject && f == 3.f; });
    SetDefaultRTPCValue d;
    d.m_param1 = 501;
    d.m_param2 = 0.25f;
    Add("default value", Message().Add(d), [] {
      VxReal32 fd = 0.f;
      return g_pGameSyncMgr->GetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_GameParameter, 501), fd) == VX_Success && fd == 0.25f;
    });
    BindRTPCToBuiltIn b;
    b.m_param1 = 502;
    b.m_param2 = 1;
    // Counted against the number read just before the record, since bindings to this parameter may
    // already exist.
    Add("bound to a built-in", Message().Add(b), [&] { return g_pGameSyncMgr->NumBuiltInBindings((VxBuiltInParam)1) == uBuiltIns + 1; },
        [&] { uBuiltIns = g_pGameSyncMgr->NumBuiltInBindings((VxBuiltInParam)1); });
    ResetRTPC all;
    all.m_param1 = kObj;
    // The value is set again first, so that there is something to reset. After the reset the query
    // may still find a value in a wider scope, so the check is only that it no longer comes from
    // the object.
    Add("every value of the object reset", Message().Add(all), [=]() mutable { return Value(500, kObj, Q::RTPCValue_GameObject, f) != Q::RTPCValue_GameObject; },
        [] { VX::SoundEngine::SetRTPCValue(500, 4.f, kObj, 0, 4, true); });
    ResetRTPCValue one;
    one.m_rtpcID = 500;
    one.m_gameObj = kObj;
    one.m_bBypassInterpolation = true;
    // The row above removed the object's value; without setting it once more this reset would pass
    // without doing anything.
    Add("one value reset", Message().Add(one), [=]() mutable { return Value(500, kObj, Q::RTPCValue_GameObject, f) != Q::RTPCValue_GameObject; },
        [] { VX::SoundEngine::SetRTPCValue(500, 5.f, kObj, 0, 4, true); });
  }
  {
    SetSwitch r;
    r.m_switchGroup = 70;
    r.m_switchState = 71;
    r.m_gameObj = kObj;
    Add("switch", Message().Add(r), [=] {
      VxUInt32 sw = 0;
      Q::GetSwitch(70, kObj, sw);
      return sw == 71;
    });
    ResetSwitches reset;
    reset.m_param1 = kObj;
    // Relies on the row above, which left switch 71 in group 70.
    Add("switches reset", Message().Add(reset), [=] {
      VxUInt32 sw = 0;
      Q::GetSwitch(70, kObj, sw);
      return sw == 0;
    });
    AddSwitchRTPC bind;
    bind.m_switchGroup = 72;
    bind.m_gameSyncID = 503;
    bind.m_eGameSyncType = VxGameSyncType_GameParameter;
    bind.m_points.m_pItems = const_cast<VxGraphPointBase<VxUInt32>*>(switchPoints);
    bind.m_points.m_uCount = 2;
    // The game parameter moves the switch it is bound to, and no more once unbound.
    auto SwitchAfter = [=](VxReal32 in_f) {
      VX::SoundEngine::SetRTPCValue(503, in_f, kObj, 0, 4, true);
      VX::SoundEngine::RenderAudio();
      VxUInt32 sw = 0;
      Q::GetSwitch(72, kObj, sw);
      return sw;
    };
    // 10 gives 91 and 0 gives 90. The order matters to the next row, which needs the switch to be
    // left at 90.
    Add("switch follows a game parameter", Message().Add(bind), [=] { return SwitchAfter(10.f) == 91 && SwitchAfter(0.f) == 90; });
    RemoveSwitchRTPC unbind;
    unbind.m_param1 = 72;
    // Unbound, the same 10 that chose 91 above must leave the switch at 90.
    Add("switch no longer follows", Message().Add(unbind), [=] { return SwitchAfter(10.f) == 90; });
  }
  Add("every state reset", Message().Add(ResetAllStates()), [] {
    VxUInt32 st = 1;
    return Q::GetState(80, st) == VX_Success && st == 0;
  }, [] {
    // The group is added and put in state 81 first, and that is verified, so the 0 read after the
    // record can only come from the reset. The check starts its variable at 1 for the same reason.
    ASSERT_EQ(VX_Success, g_pStateMgr->AddStateGroup(80));
    VX::SoundEngine::SetState(80, 81);
    VX::SoundEngine::RenderAudio();
    VxUInt32 st = 0;
    ASSERT_EQ(VX_Success, Q::GetState(80, st));
    ASSERT_EQ(81u, st);
  });
  {
    SetGameObjectAuxSendValues r;
    r.m_gameObj = kObj;
    r.m_values.m_pItems = sends;
    r.m_values.m_uCount = 1;
    Add("aux sends", Message().Add(r), [=] {
      VxAuxSendValue got[4] = {};
      VxUInt32 n = 4;
      return Q::GetGameObjectAuxSendValues(kObj, got, n) == VX_Success && n == 1 && got[0].auxBusID == 900 &&
             got[0].fControlValue == 0.5f && got[0].listenerID == kOther;
    });
    SetGameObjectOutputBusVolume v;
    v.m_emitter = kObj;
    v.m_listener = kOther;
    v.m_fVolume = 0.25f;
    Add("output bus volume", Message().Add(v), [=] {
      VxReal32 fDry = 0.f;
      return Q::GetGameObjectDryLevelValue(kObj, kOther, fDry) == VX_Success && fDry == 0.25f;
    });
    SetObjectObstructionAndOcclusion o;
    o.m_emitter = kObj;
    o.m_listener = kOther;
    // Two different values, so a record that mixes up obstruction and occlusion fails.
    o.m_fObstruction = 0.375f;
    o.m_fOcclusion = 0.625f;
    Add("obstruction and occlusion", Message().Add(o), [=] {
      VxReal32 fObs = 0.f, fOcc = 0.f;
      return Q::GetObjectObstructionAndOcclusion(kObj, kOther, fObs, fOcc) == VX_Success && fObs == 0.375f && fOcc == 0.625f;
    });
  }
  {
    SetObsOccCurve r;
    r.m_iCurveX = 1;
    r.m_iCurveY = 1;
    r.m_curve.m_points.m_pItems = const_cast<VxRTPCGraphPoint*>(occPoints);
    r.m_curve.m_points.m_uCount = 2;
    // A curve counts as enabled only once it holds points.
    Add("obstruction curve", Message().Add(r), [] {
      // Enabled by the check itself to learn whether the points arrived, then disabled again, so
      // that the next row's record has to do the enabling.
      g_pEnvironmentMgr->SetCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF, true);
      const bool bHeld = g_pEnvironmentMgr->IsCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF);
      g_pEnvironmentMgr->SetCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF, false);
      return bHeld;
    });
  }
  // Depends on the points sent by the row above: without them the curve would not count as enabled
  // and the first of these rows would fail.
  for (bool b : {true, false}) {
    SetObsOccCurveEnabled r;
    r.m_iCurveX = 1;
    r.m_iCurveY = 1;
    r.m_bEnabled = b;
    Add("obstruction curve enabled", Message().Add(r),
        [=] { return g_pEnvironmentMgr->IsCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF) == b; });
  }
  for (VxUInt32 u : {1u, 0u}) {
    SetFilterBehavior r;
    r.m_param1 = u;
    Add("filter behaviour", Message().Add(r), [=] { return VxFilterBehavior::g_behavior == u; });
  }
  {
    SetVolumeThreshold t;
    t.m_param1 = -50.f;
    Add("volume threshold", Message().Add(t), [] { return VX::SoundEngine::GetVolumeThreshold() == -50.f; });
    SetMaxNumVoicesLimit m;
    m.m_param1 = 17;
    Add("voice limit", Message().Add(m), [] { return VX::SoundEngine::GetMaxNumVoicesLimit() == 17; });
    SetMaxNumDangerousVirtVoicesLimit d;
    d.m_param1 = 33;
    Add("dangerous virtual voice limit", Message().Add(d), [] { return VX::SoundEngine::GetMaxNumDangerousVirtVoicesLimit() == 33; });
  }
  {
    PostMsgMonitor r;
    r.m_param1.m_psz = text;
    // Five characters and the terminating zero.
    r.m_param1.m_uLen = 6;
    // The items reach the sink only when the monitor dispatches. The sink is then unregistered, so
    // later rows add nothing to it. The text is sent as 16-bit characters and looked for as single
    // bytes.
    Add("message to the monitor", Message().Add(r), [&] {
      VxMonitor::Get()->DispatchAll();
      VxMonitor::Get()->Unregister(&messages);
      const std::string want = "hello";
      for (const Bytes& item : messages.Items())
        if (std::search(item.begin(), item.end(), want.begin(), want.end()) != item.end()) return true;
      return false;
    }, [&] { VxMonitor::Get()->Register(&messages, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage)); });
  }
  for (bool b : {true, false}) {
    MonitoringMuteGameObj mute;
    mute.m_param1 = kObj;
    mute.m_param2 = b;
    Add("monitoring mute", Message().Add(mute), [=] { return g_pRegistryMgr->GetObj(kObj)->IsMute() == b; });
    MonitoringSoloGameObj solo;
    solo.m_param1 = kObj;
    solo.m_param2 = b;
    Add("monitoring solo", Message().Add(solo), [=] { return g_pRegistryMgr->GetObj(kObj)->IsSoloExplicit() == b; });
  }
  {
    AddDefaultListeners r;
    r.m_param1.m_pItems = defaults;
    r.m_param1.m_uCount = 1;
    // The listener itself is registered beforehand, and kLate only inside the check, after the
    // record has run.
    Add("default listeners", Message().Add(r), [=] {
      VxGameObjectID got[4] = {};
      VxUInt32 n = 4;
      // An object registered from now on hears the default listeners.
      VX::SoundEngine::RegisterGameObj(kLate);
      VX::SoundEngine::RenderAudio();
      return Q::GetListeners(kLate, got, n) == VX_Success && std::find(got, got + n, kDefaultListener) != got + n;
    }, [=] { VX::SoundEngine::RegisterGameObj(kDefaultListener); });
  }
  {
    PostEvent post = Post(kLoopEvent, 0, 0);
    Add("post", Message().Add(post), [&] {
      bool bLoop = false;
      g_pPlayingMgr->ForEachPlayingID([&](VxPlayingID, VxUniqueID in_event, VxGameObjectID in_obj, VxUInt64) {
        bLoop = bLoop || (in_event == kLoopEvent && in_obj == kObj);
      });
      VX::SoundEngine::StopAll(kObj);  // the next row starts its own
      return bLoop;
    });
    // PlayLoop starts the sound before the record and Ended looks for its end, so this row and the
    // next two differ only in how the record names what to stop.
    StopAll stop;
    stop.m_param1 = kObj;
    Add("stop all", Message().Add(stop), Ended, PlayLoop);
    ExecuteActionOnPlayingID onID;
    onID.m_eActionType = 0;  // stop
    // The playing ID exists only once PlayLoop has posted, so the bytes are made when the row
    // runs. The lambda is mutable because it writes the ID into its own copy of the record.
    AddMade("stop a playing ID", [&, onID]() mutable {
      onID.m_playingID = playing;
      return Message().Add(onID).Get();
    }, Ended, PlayLoop);
    ExecuteActionOnEvent onEvent;
    onEvent.m_eventID = kLoopEvent;
    onEvent.m_eActionType = 0;  // stop
    onEvent.m_gameObj = kObj;
    Add("stop an event", Message().Add(onEvent), Ended, PlayLoop);
  }
  {
    // A seek moves the playing sound's source: its position (posted with the play-position flag)
    // lands at the seek target, give or take the one frame rendered after it.
    const double frameMs = 1000.0 * uFrame / VxAudioLibSettings::g_pipelineCoreFrequency;
    // One millisecond of slack on each side, and a frame more above. With a frame of 10 ms, a seek
    // to 20 would have to be read between 19 and 31.
    auto SoughtTo = [&, frameMs](double in_ms) {
      VxTimeMs pos = 0;
      return VX::SoundEngine::GetSourcePlayPosition(playing, &pos, false) == VX_Success && pos + 1 >= in_ms &&
             pos <= in_ms + frameMs + 1;
    };
    SeekOnEventMs ms;
    ms.m_eventID = kLoopEvent;
    ms.m_gameObj = (VxUInt32)kObj;
    ms.m_iPositionMs = 20;
    Add("seek in ms", Message().Add(ms), [=] { return SoughtTo(20); }, PlayTracked);
    SeekOnEventPct pct;
    pct.m_eventID = kLoopEvent;
    pct.m_gameObj = (VxUInt32)kObj;
    pct.m_fPercent = 0.5f;  // of the 100 ms loop
    // Only the sound just posted is moved: half of the 100 ms loop puts it at 50 ms.
    AddMade("seek in percent, one playing ID", [&, pct]() mutable {
      pct.m_playingID = playing;
      return Message().Add(pct).Get();
    }, [=] { return SoughtTo(50); }, PlayTracked);
    // The seek rows leave their sounds looping, and this stops whatever still plays on the object
    // before the rows that follow.
    StopAll stop;
    stop.m_param1 = kObj;
    Add("stop after the seeks", Message().Add(stop), Ended);
  }
  {
    SetRTPCRamping r;
    r.m_rtpcID = 504;
    r.m_eRampingType = VxTransitionRampingType_SlewRate;
    // Up and down differ, so a record that swaps the two rates fails.
    r.m_fRampUp = 2.f;
    r.m_fRampDown = 8.f;
    Add("game parameter ramping", Message().Add(r), [] {
      const VxGameSyncEntry* p = g_pGameSyncMgr->GetEntry(VxGameSyncID(VxGameSyncType_GameParameter, 504));
      return p && p->m_ramping.eType == VxTransitionRampingType_SlewRate && p->m_ramping.fRampUp == 2.f &&
             p->m_ramping.fRampDown == 8.f;
    });
  }
  {
    PostTrigger r;
    r.m_param1 = 73;
    r.m_param2 = kObj;
    // Checked as one more than the count taken just before, because the count is not reset between
    // rows.
    Add("trigger", Message().Add(r), [&] { return g_pStateMgr->GetTriggerCount() == uTriggers + 1; },
        [&] { uTriggers = g_pStateMgr->GetTriggerCount(); });
  }
  {
    // A sequence container keeps its playlist state once played; the reset drops it.
    auto Container = [] {
      // AddRefIndexable takes a reference, which is given back before returning; otherwise the
      // container would outlive its bank. A container that is not loaded counts as having no
      // state.
      CVxIndexable* p = g_pIndex->GetAudioNode().AddRefIndexable(kSeq);
      const bool bState = p && static_cast<CVxRanSeqCntr*>(p)->GlobalInfo() != nullptr;
      if (p) p->Release();
      return bState;
    };
    // `before` loads a container of two short tones with an event that plays it, posts that event
    // and asserts that the playlist state exists. The record then has something to drop.
    Add("random/sequence playlists reset", Message().Add(ResetRndSeqCntrPlaylists()), [=] { return !Container(); }, [=] {
      vxbank::BankWriter w(kSeqBank);
      const vxbank::SourceRecord src = ToneSource(w, kSeq + 1, 440.0, 0.05);
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSeq + 2, src));
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSeq + 3, src));
      w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(kSeq, {kSeq + 2, kSeq + 3}));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kSeq + 4, 0x0403, kSeq));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kSeq + 5, {kSeq + 4}));
      const vxbank::Bytes bank = w.Build();
      VxUInt32 uBankID = 0;
      ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBankID));
      ASSERT_NE(0u, VX::SoundEngine::PostEvent(kSeq + 5, kObj));
      VX::SoundEngine::RenderAudio();
      ASSERT_TRUE(Container());
    });
  }
  {
    const VxObstructionOcclusionValues rays[2] = {{0.25f, 0.125f}, {0.75f, 0.5f}};
    SetMultipleObstructionAndOcclusion r;
    r.m_emitter = kObj;
    r.m_listener = kOther;
    r.m_uCount = 5;  // the tool's count, overruled by the array's own
    r.m_values.m_pItems = const_cast<VxObstructionOcclusionValues*>(rays);
    r.m_values.m_uCount = 2;
    Add("obstruction and occlusion per ray", Message().Add(r), [&] {
      // Room for the two rays sent. The count of 2 is checked before the parameters are read, so a
      // result of 5 rays, the record's own count, fails the row.
      VxGameRayParams got[2];
      if (!Emitter(kObj) || Emitter(kObj)->GetPosition().NumRays(kOther) != 2) return false;
      Emitter(kObj)->GetPosition().GetGameRayParams(kOther, 2, got);
      return got[0].occlusion == 0.25f && got[0].obstruction == 0.125f && got[1].occlusion == 0.75f &&
             got[1].obstruction == 0.5f;
    });
  }
  {
    // Records the engine reads and has nothing to do with (no plug-in libraries on this platform,
    // panning and output settings the tool does not own): the engine stays as it was and the
    // record after them in the same message still runs.
    // Each row's mark a threshold of its own (the tool's threshold outranks the game's).
    auto Mark = [](VxReal32 in_fDB) {
      SetVolumeThreshold mark;
      mark.m_param1 = in_fDB;
      return mark;
    };
    auto Marked = [](VxReal32 in_fDB) { return [=] { return VX::SoundEngine::GetVolumeThreshold() == in_fDB; }; };
    RegisterPluginDLL dll;
    dll.m_param1.m_psz = "libnothing";
    Add("plug-in library", Message().Add(dll).Add(Mark(-45.f)), Marked(-45.f));
    auto PanningKept = [&] {
      VxUInt32 u = ~0u;
      return VX::SoundEngine::GetPanningRule(u) == VX_Success && u == uPanning;
    };
    auto ReadPanning = [&] { ASSERT_EQ(VX_Success, VX::SoundEngine::GetPanningRule(uPanning)); };
    SetPanningRule pan;
    VxUInt32 uNow = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::GetPanningRule(uNow));
    // Asking for the rule already in force would prove nothing, so the record always names a
    // different one.
    pan.m_param1.m_e = VxPanningRule(uNow == 0 ? 1 : 0);  // another rule than the engine's
    Add("panning rule", Message().Add(pan).Add(Mark(-44.f)), [=] { return Marked(-44.f)() && PanningKept(); }, ReadPanning);
    SetOutputSettings output;
    output.m_param2.m_pItems = listener;
    output.m_param2.m_uCount = 1;
    Add("output settings", Message().Add(output).Add(Mark(-43.f)), [=] { return Marked(-43.f)() && PanningKept(); }, ReadPanning);
  }
  {
    UnregisterGameObj r;
    r.m_param1 = kOther;
    // Last of the rows, since kOther is the listener that the rows above send to and query.
    Add("unregister", Message().Add(r), [=] { return !g_pRegistryMgr->IsGameObjectRegistered(kOther); });
  }

  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.before) {
      r.before();
      // Runs what `before` queued, so the record meets an engine that has already taken the setup
      // in.
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    }
    ASSERT_TRUE(Execute(*m_fw, r.msg()).bAccepted);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    // An EXPECT, so one failing method is reported by its row's name and the remaining rows still
    // run.
    EXPECT_TRUE(r.holds());
  }
  VX::SoundEngine::SetOfflineRendering(false);
  VX::SoundEngine::RenderAudio();
}

}  // namespace
