// Voice-to-bus graph building: entries per (bus, game object), listener-relative routing, the
// device's extra mix node, sample-accurate continuation, notifications for voices and busses that
// reach no device, and allocation failures while a voice is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "LowerEngineTestSupport.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {
// Plays the instance through a whole pass.
void Play(LowerEngine& io_engine, TestPBI& io_pbi) {
  ASSERT_EQ(VX_Success, io_pbi._Play());
  CVxLEngineCmds::IncrementSyncCount();
  io_engine.Pass();
}
VxUInt32 CountConnections(CVxVPL3dMixable* in_p) {
  VxUInt32 n = 0;
  for (VxMixConnection* c = in_p->BeginConnection(); c; c = c->pNextItem) ++n;
  return n;
}
}  // namespace

TEST(VxLEngineGraph, VoicesOfOneBusShareTheEntryOfTheirGameObject) {
  LowerEngine e;
  ASSERT_EQ(VX_Success, e.InitResult());
  CVxBus* pBus = e.Bus(100);
  TestPBI a(e.Obj(1), pBus, 1), b(e.Obj(1), pBus, 2), c(e.Obj(2), pBus, 3);
  Play(e, a);
  Play(e, b);
  Play(e, c);
  ASSERT_EQ(3u, CVxLEngine::Sources().Length());
  VxVPL* p1 = EntryOf(pBus, e.Obj(1));
  VxVPL* p2 = EntryOf(pBus, e.Obj(2));
  ASSERT_NE(nullptr, p1);
  ASSERT_NE(nullptr, p2);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(2u, p1->Inputs());
  EXPECT_EQ(1u, p2->Inputs());
  // The second top-level entry on the device brought the device's mix node.
  EXPECT_EQ(3u, CVxLEngine::VPLs().Length());
  EXPECT_NE(nullptr, CVxOutputMgr::GetPrimaryDevice()->GetExtraMixNode());
  for (CVxVPLSrcCbxNode* v : {a.GetCbx(), b.GetCbx(), c.GetCbx()}) {
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, v->GetState());
    EXPECT_EQ(1u, CountConnections(v));
  }
}

TEST(VxLEngineGraph, AListenerRelativeSoundGetsOneEntryPerListener) {
  LowerEngine e;
  CVxBus* pBus = e.Bus(100);
  e.SetListeners(1, {10, 11});
  TestPBI a(e.Obj(1), pBus);
  a.SetListenerRelativeRouting(true);
  Play(e, a);
  ASSERT_NE(nullptr, a.GetCbx());
  EXPECT_EQ(2u, CountConnections(a.GetCbx()));
  EXPECT_NE(nullptr, EntryOf(pBus, e.Obj(10)));
  EXPECT_NE(nullptr, EntryOf(pBus, e.Obj(11)));
  EXPECT_EQ(nullptr, EntryOf(pBus, e.Obj(1)));
}

TEST(VxLEngineGraph, ASecondTopLevelBusOnADeviceMakesItsMixNodeAndRewiresTheFirst) {
  LowerEngine e;
  CVxBus* pX = e.Bus(100);
  CVxBus* pY = e.Bus(200);
  TestPBI a(e.Obj(1), pX), b(e.Obj(1), pY);
  Play(e, a);
  VxVPL* pEntryX = EntryOf(pX, e.Obj(1));
  ASSERT_NE(nullptr, pEntryX);
  EXPECT_TRUE(pEntryX->IsTopLevelNode());
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  EXPECT_EQ(nullptr, pDevice->GetExtraMixNode());
  Play(e, b);
  VxVPL* pMix = pDevice->GetExtraMixNode();
  ASSERT_NE(nullptr, pMix);
  EXPECT_FALSE(pMix->GetBusContext().HasBus());
  EXPECT_EQ(3u, CVxLEngine::VPLs().Length());
  VxVPL* pEntryY = EntryOf(pY, e.Obj(1));
  ASSERT_NE(nullptr, pEntryY);
  // Both busses now feed the mix node, which alone is top-level.
  for (VxVPL* p : {pEntryX, pEntryY}) {
    ASSERT_NE(nullptr, p->BeginConnection());
    EXPECT_EQ(pMix, p->BeginConnection()->GetOutputBus());
    EXPECT_FALSE(p->IsTopLevelNode());
  }
  EXPECT_TRUE(pMix->IsTopLevelNode());
  EXPECT_EQ(2u, pMix->Inputs());
}

// The device's mix node cannot be made for a second top-level bus (each allocation of its voice's
// connection is failed in turn: the node's own, and those of its initialisation): that bus gets no
// entry and its voice no connection, the first bus keeps the device to itself in the frames after
// without a second push, and the next top-level bus makes the node and rewires the first.
TEST(VxLEngineGraph, AMixNodeThatCannotBeMadeLeavesTheSecondBusOutAndTheFirstPlaying) {
  VxUInt32 uSeen = 0;
  for (std::uint32_t k = 1; k < 64; ++k) {
    LowerEngine e;
    CVxBus* pX = e.Bus(100);
    CVxBus* pY = e.Bus(200);
    CVxBus* pZ = e.Bus(300);
    TestPBI a(e.Obj(1), pX), b(e.Obj(1), pY), c(e.Obj(1), pZ);
    Play(e, a);
    VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
    ASSERT_NE(nullptr, EntryOf(pX, e.Obj(1)));
    e.TakeErrorCodes();
    AssertRecorder asserts;
    ASSERT_EQ(VX_Success, b._Play());
    CVxLEngineCmds::IncrementSyncCount();
    FailingMemHooks::FailOnCall(k);
    CVxLEngineCmds::ProcessPlayCommands();
    FailingMemHooks::Disarm();
    if (FailingMemHooks::FailedCalls() == 0) break;
    // Only the failure of the node itself leaves b's voice playing with no node on the device.
    if (!b.GetCbx() || !CVxLEngine::Sources().Contains(b.GetCbx()) || pDevice->GetExtraMixNode()) continue;
    ++uSeen;
    EXPECT_EQ(nullptr, EntryOf(pY, e.Obj(1))) << k;
    EXPECT_FALSE(b.GetCbx()->HasConnections()) << k;
    VxVPL* pEntryX = EntryOf(pX, e.Obj(1));
    ASSERT_NE(nullptr, pEntryX);
    EXPECT_TRUE(pEntryX->IsTopLevelNode());
    for (int f = 0; f < 10; ++f) e.Pass();
    EXPECT_EQ(0u, asserts.Count()) << k << ": " << (asserts.Count() ? asserts.Expressions()[0] : "");
    const std::vector<VxUInt32> codes = e.TakeErrorCodes();
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), 150u)) << k;  // the failed allocation's report
    Play(e, c);
    VxVPL* pMix = pDevice->GetExtraMixNode();
    ASSERT_NE(nullptr, pMix) << k;
    ASSERT_NE(nullptr, pEntryX->BeginConnection()) << k;
    EXPECT_EQ(pMix, pEntryX->BeginConnection()->GetOutputBus()) << k;
    EXPECT_EQ(2u, pMix->Inputs()) << k;
    e.Pass();
    EXPECT_EQ(0u, asserts.Count()) << k;
  }
  EXPECT_GE(uSeen, 2u);  // the node, and at least one allocation of its initialisation
}

TEST(VxLEngineGraph, ASampleAccurateNextItemBecomesTheVoicesNextSource) {
  LowerEngine e;
  CVxBus* pBus = e.Bus(100);
  TestPBI first(e.Obj(1), pBus, 1), next(e.Obj(1), pBus, 1);
  first.SetSequenceID(7);
  next.SetSequenceID(7);
  Play(e, first);
  Play(e, next);
  ASSERT_EQ(1u, CVxLEngine::Sources().Length());
  CVxVPLSrcCbxNode* pVoice = first.GetCbx();
  ASSERT_NE(nullptr, pVoice);
  EXPECT_EQ(&next, pVoice->GetContextOfSlot(1));
  EXPECT_TRUE(next.WasAddedAsSA());
  EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty());
  // A stop-looping command for the next source reaches the voice.
  ASSERT_EQ(VX_Success, next.PlayToEnd());
  e.Pass();
  EXPECT_EQ(1u, pVoice->NumStopLooping());
}

TEST(VxLEngineGraph, AVoiceThatReachesNoDeviceNotifiesWhetherItsObjectHasListeners) {
  struct Case {
    std::vector<VxGameObjectID> listeners;
    VxUInt32 uReason;
  };
  const Case cases[] = {{{}, 43}, {{10}, 42}};
  for (const Case& c : cases) {
    LowerEngine e;
    e.SetListeners(1, c.listeners);
    CVxOutputMgr::Term();  // no device at all
    TestPBI a(e.Obj(1), nullptr);
    Play(e, a);
    ASSERT_NE(nullptr, a.GetCbx());
    EXPECT_FALSE(a.GetCbx()->HasConnections());
    EXPECT_EQ(std::vector<VxUInt32>{c.uReason}, a.m_reasons);
    EXPECT_EQ(std::vector<VxUInt32>{c.uReason}, e.ObjectReasons());
  }
}

TEST(VxLEngineGraph, AListenerRelativeBusWithoutListenerPostsItsNotificationAndMakesNoEntry) {
  LowerEngine e;
  CVxBus* pTop = e.Bus(100);
  CVxBus* pChild = e.Bus(200, pTop);
  pChild->SetListenerRelativeRouting(true);
  TestPBI a(e.Obj(1), pChild);
  Play(e, a);
  EXPECT_EQ(nullptr, EntryOf(pChild, e.Obj(1)));
  EXPECT_EQ(0u, CVxLEngine::VPLs().Length());
  const std::vector<VxUInt32> reasons = e.ObjectReasons();
  ASSERT_EQ(2u, reasons.size());
  EXPECT_EQ(44u, reasons[0]);  // the bus
  EXPECT_EQ(43u, reasons[1]);  // then the voice, unconnected
}

TEST(VxLEngineGraph, AListenerRelativeBusFeedsItsParentOncePerListener) {
  LowerEngine e;
  CVxBus* pTop = e.Bus(100);
  CVxBus* pChild = e.Bus(200, pTop);
  pChild->SetListenerRelativeRouting(true);
  e.SetListeners(1, {10, 11});
  TestPBI a(e.Obj(1), pChild);
  Play(e, a);
  VxVPL* pEntry = EntryOf(pChild, e.Obj(1));
  ASSERT_NE(nullptr, pEntry);
  EXPECT_EQ(2u, CountConnections(pEntry));
  EXPECT_NE(nullptr, EntryOf(pTop, e.Obj(10)));
  EXPECT_NE(nullptr, EntryOf(pTop, e.Obj(11)));
}

// Allocation failures while the voice is made: the voice itself (instance destroyed with reason 1,
// no error), its pipeline or the voice array (voice destroyed with error 32).
TEST(VxLEngineGraph, FailuresWhileMakingAVoice) {
  struct Case {
    const char* what;
    bool bFailVoiceAlloc;
    bool bFailPipeline;
    bool bFailArray;
    VxUInt32 uDestroyReason;
    std::vector<VxUInt32> errors;
  };
  const Case cases[] = {
      // 150: the memory manager's own report of the failed allocation.
      {"voice", true, false, false, 1, {150}},
      {"pipeline", false, true, false, 0, {32}},
      {"array", false, false, true, 0, {150, 32}},
  };
  for (const Case& c : cases) {
    LowerEngine e;
    CVxBus* pBus = e.Bus(100);
    TestPBI a(e.Obj(1), pBus);
    ASSERT_EQ(VX_Success, a._Play());
    ScriptedVoice::s_eAddPipeline = c.bFailPipeline ? VX_Fail : VX_Success;
    if (c.bFailVoiceAlloc) FailingMemHooks::FailOnCall(1);
    if (c.bFailArray) FailingMemHooks::FailOnCall(2);  // the voice, then the array's first storage
    CVxLEngineCmds::ProcessPlayCommands();
    FailingMemHooks::Disarm();
    EXPECT_EQ(0u, CVxLEngine::Sources().Length()) << c.what;
    EXPECT_EQ(nullptr, a.GetCbx()) << c.what;
    EXPECT_TRUE(a.IsDestroyPending()) << c.what;
    EXPECT_EQ(c.uDestroyReason, a.GetDestroyReason()) << c.what;
    EXPECT_EQ(c.errors, e.TakeErrorCodes()) << c.what;
    EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty()) << c.what;
    EXPECT_EQ(0u, CVxLEngine::VPLs().Length()) << c.what;
  }
}

// A voice's user-defined aux send connects it to the aux bus's entry for the send's game object
// during the frame's analysis; the send's level becomes the connection's volume.
TEST(VxLEngineGraph, AnAuxSendGetsItsOwnConnectionDuringTheFrame) {
  LowerEngine e;
  CVxBus* pDry = e.Bus(100);
  CVxBus* pAux = e.Bus(200);
  TestPBI a(e.Obj(1), pDry);
  VxAuxSendValueEx send;
  send.auxBusID = 200;
  send.pAuxBus = pAux;
  send.listenerID = 1;
  send.fControlValue = 0.5f;
  send.eConnectionType = ConnectionType_UserDefSend;
  ASSERT_TRUE(a.AddUserAuxSend(send));
  Play(e, a);
  e.Frame();
  CVxVPLSrcCbxNode* pVoice = a.GetCbx();
  ASSERT_NE(nullptr, pVoice);
  EXPECT_EQ(2u, CountConnections(pVoice));
  EXPECT_EQ(1u, pVoice->NumDirectConnections());
  VxMixConnection* pSend = pVoice->FindConnection(pAux, 1);
  ASSERT_NE(nullptr, pSend);
  EXPECT_EQ(ConnectionType_UserDefSend, pSend->GetType());
  EXPECT_EQ(0.5f, pSend->GetVolume());
  EXPECT_EQ(0.5f, pSend->MixVolume().fNext);
  EXPECT_EQ(1.0f, pVoice->FindConnection(pDry, 1)->MixVolume().fNext);
  // The next frames find the connection and add no other.
  e.Frame();
  EXPECT_EQ(2u, CountConnections(pVoice));
}
// Voices of no bus on three game objects: the second brings the device's mix node, which then
// stands in for the device's own entry of every object but the first. A graph re-evaluation
// connects each voice again: none gets a second connection to the node (it would be heard twice).
TEST(VxLEngineGraph, AVoiceOfNoBusIsConnectedToTheMixNodeOnceThroughReevaluations) {
  LowerEngine e;
  TestPBI a(e.Obj(1), nullptr), b(e.Obj(2), nullptr), c(e.Obj(3), nullptr);
  Play(e, a);
  Play(e, b);
  VxVPL* pMix = CVxOutputMgr::GetPrimaryDevice()->GetExtraMixNode();
  ASSERT_NE(nullptr, pMix);
  // The audio manager's pass re-evaluates the graph before its play commands.
  auto reevaluate = [&] {
    CVxLEngine::ReevaluateGraph(false);
    CVxLEngine::DoGraphReeval();
    e.Pass();
  };
  reevaluate();
  reevaluate();
  Play(e, c);
  reevaluate();
  for (TestPBI* p : {&a, &b, &c}) {
    ASSERT_NE(nullptr, p->GetCbx());
    EXPECT_EQ(1u, CountConnections(p->GetCbx())) << p->GetGameObjectPtr()->ID();
  }
  EXPECT_EQ(pMix, b.GetCbx()->BeginConnection()->GetOutputBus());
  EXPECT_EQ(pMix, c.GetCbx()->BeginConnection()->GetOutputBus());
  EXPECT_EQ(3u, pMix->Inputs());  // b, c and the first object's entry
}
