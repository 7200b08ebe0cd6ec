// The renderer proxy's commands as the tool sends them, each checked by what the engine then
// holds: the posted playing ID and its flags, registered game objects, a bank result that comes
// later as a reply item, records read and ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "playback/VxPlayingMgr.h"
#include "proxies/ProxyTestSupport.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/ByteBuilder.h"
#include "support/OneSoundBank.h"

using namespace vxtest;
using namespace RendererProxyCommandData;

namespace {

// A running engine with one playable event, a framework past its handshake, the monitor's items
// to the tool recorded.
class RendererProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    const vxbank::Bytes bank = OneSoundBank(vxbank::Bytes(256, 3));
    VxUInt32 uBankID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBankID));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObj));
    m_fw->SetNotificationChannel(&m_channel);
    m_handshakeReply = Run(Message().Add(Handshake())).reply;
  }
  void TearDown() override { m_fw->PeerDisconnected(); }
  Executed Run(const Message& in_msg) {
    const Executed ex = Execute(*m_fw, in_msg.Get());
    EXPECT_TRUE(ex.bAccepted);
    return ex;
  }
  static VxUInt32 ReplyU32(const Executed& in_ex) {
    VxUInt32 u = 0xDEADBEEF;
    if (in_ex.reply.size() == 4) std::memcpy(&u, in_ex.reply.data(), 4);
    return u;
  }

  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kEvent = OneSoundBankIDs().event;
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  RecordingChannel m_channel;  // outlives the framework that sends to it
  FrameworkScope m_fw;
  Bytes m_handshakeReply;
};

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
  Run(Message().Add(reserved).Add(normal));
  EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(0xFFFFFFFFFFFFFFFEull));  // at once, not queued
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(5));

  UnregisterGameObj one;
  one.m_param1 = 5;
  Run(Message().Add(one));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_FALSE(g_pRegistryMgr->IsGameObjectRegistered(5));
  EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(kObj));

  UnregisterGameObj all;
  all.m_param1 = VX_INVALID_GAME_OBJECT;
  Run(Message().Add(all));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_FALSE(g_pRegistryMgr->IsGameObjectRegistered(kObj));
}

TEST_F(RendererProxy, ABankLoadRepliesLaterInAReplyItemWithItsResult) {
  LoadBank load;
  load.m_param1.m_psz = "NotThere.bnk";
  EXPECT_TRUE(Run(Message().Add(load)).reply.empty());
  // The bank manager answers through its callback; the monitor then hands the item on.
  std::vector<Bytes> replies;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (replies.empty() && std::chrono::steady_clock::now() < until) {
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
  const Case cases[] = {
      {7, 999, VxGameSyncType_MIDIParameter, false},  // not registered: ignored, not made global
      {7, VX_INVALID_GAME_OBJECT, VxGameSyncType_MIDIParameter, true},
      {133, kObj, VxGameSyncType_MIDIParameter, true},
      {134, kObj, VxGameSyncType_GameParameter, true},
  };
  VxReal32 fValue = 10.f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetRTPCValue rec;
    rec.m_rtpcID = c.id;
    rec.m_fValue = fValue;
    rec.m_gameObj = c.obj;
    Run(Message().Add(rec));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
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
    Run(Message().Add(on).Add(other));
    EXPECT_FALSE(g_pEnvironmentMgr->IsCurveEnabled(x0, y2));
  }
}

}  // namespace
