// Mixing-graph analysis: depths, processing order and the adjacency bits that order the bus jobs;
// feedback loops; unreached entries; graph re-evaluation; and sorts that cannot get memory, which
// must keep every bus from running that frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "LowerEngineTestSupport.h"

using namespace vxtest;

namespace {
typedef std::vector<std::pair<VxUInt32, VxUInt32>> Bits;

Bits MatrixBits() {
  Bits out;
  const CVxAdjacencyMatrix& m = CVxLEngine::AdjacencyMatrix();
  for (CVxAdjacencyMatrix::Iterator it = m.Begin(); it != m.End(); ++it) out.emplace_back(it.X(), it.Y());
  return out;
}

std::pair<VxUInt32, VxUInt32> Bit(VxVPL* in_r, VxVPL* in_c) { return {(VxUInt32)IndexOf(in_r), (VxUInt32)IndexOf(in_c)}; }

// Entries built directly: the device's own entry for object 1, and bus entries under it.
struct Chain {
  explicit Chain(LowerEngine& io_e) {
    pBusA = io_e.Bus(1);
    pBusB = io_e.Bus(2, pBusA);
    pBusC = io_e.Bus(3, pBusB);
    pObj = io_e.Obj(1);
    d = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(nullptr, pObj), nullptr);
    a = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pBusA, pObj), d);
    b = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pBusB, pObj), a);
    c = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pBusC, pObj), b);
  }
  CVxBus *pBusA, *pBusB, *pBusC;
  CVxRegisteredObj* pObj;
  VxVPL *d, *a, *b, *c;
};
}  // namespace

TEST(VxLEngineAnalysis, AChainGetsOneDepthPerHopAndOneBitPerEdge) {
  LowerEngine e;
  // Created child last-first would not change the outcome: create in a shuffled order.
  Chain ch(e);
  ASSERT_TRUE(ch.d && ch.a && ch.b && ch.c);
  ASSERT_EQ(VX_Success, CVxLEngine::SortVPLs());
  EXPECT_FALSE(CVxLEngine::VPLsDirty());
  const VxVPL* expectedOrder[] = {ch.d, ch.a, ch.b, ch.c};
  for (VxUInt32 i = 0; i < 4; ++i) {
    EXPECT_EQ(expectedOrder[i], CVxLEngine::VPLs()[i]) << i;
    EXPECT_EQ((VxInt32)i, CVxLEngine::VPLs()[i]->GetDepth()) << i;
  }
  EXPECT_EQ((Bits{Bit(ch.d, ch.a), Bit(ch.a, ch.b), Bit(ch.b, ch.c)}), MatrixBits());
  EXPECT_FALSE(CVxLEngine::VPLsHaveCycles());
}

// The order follows connections between busses only: a voice's connection coming or going
// leaves the sort as it was (a frame in which voices start or end walks no bus's inputs), a
// bus's makes the next analysis sort again.
TEST(VxLEngineAnalysis, OnlyABussConnectionsMakeTheGraphSortAgain) {
  LowerEngine e;
  Chain ch(e);
  ASSERT_TRUE(ch.d && ch.a && ch.b && ch.c);
  ASSERT_EQ(VX_Success, CVxLEngine::SortVPLs());
  CVxVPLSrcCbxNode* pVoice = VxNew(VxMemID_Processing, CVxVPLSrcCbxNode());
  ASSERT_NE(nullptr, pVoice);
  ASSERT_EQ(VX_Success, pVoice->AddOutputBus(ch.c, ConnectionType_Direct));
  EXPECT_FALSE(CVxLEngine::VPLsDirty());
  pVoice->RemoveAllOutputBusses();
  EXPECT_FALSE(CVxLEngine::VPLsDirty());
  delete pVoice;
  ASSERT_EQ(VX_Success, ch.c->AddOutputBus(ch.a, ConnectionType_UserDefSend));
  EXPECT_TRUE(CVxLEngine::VPLsDirty());
  ASSERT_EQ(VX_Success, CVxLEngine::SortVPLs());
  ch.c->RemoveOutputBus(ch.c->FindConnectionTo(ch.a));
  EXPECT_TRUE(CVxLEngine::VPLsDirty());
}

TEST(VxLEngineAnalysis, ABusReachedByAShortAndALongPathTakesTheLongOne) {
  LowerEngine e;
  Chain ch(e);
  // C also feeds A directly: its depth stays that of the longer path through B.
  ASSERT_EQ(VX_Success, ch.c->AddOutputBus(ch.a, ConnectionType_UserDefSend));
  ASSERT_EQ(VX_Success, CVxLEngine::SortVPLs());
  EXPECT_EQ(3, ch.c->GetDepth());
  EXPECT_GT(IndexOf(ch.c), IndexOf(ch.b));
  const Bits bits = MatrixBits();
  for (auto want : {Bit(ch.a, ch.b), Bit(ch.b, ch.c), Bit(ch.a, ch.c)})
    EXPECT_NE(bits.end(), std::find(bits.begin(), bits.end(), want)) << want.first << "," << want.second;
}

TEST(VxLEngineAnalysis, TopLevelBussesRunOneAfterTheOther) {
  LowerEngine e;
  VxListenerSet set;
  set.Set(2);
  VxOutputSettings second;
  second.audioDeviceShareset = 77;
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(second, set));
  set.Term();
  VxVPL* x = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(e.Bus(1), e.Obj(1)), nullptr);
  VxVPL* y = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(e.Bus(2), e.Obj(2)), nullptr);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(nullptr, CVxOutputMgr::GetPrimaryDevice()->GetExtraMixNode());  // one top bus per device
  ASSERT_EQ(VX_Success, CVxLEngine::SortVPLs());
  ASSERT_EQ(2u, CVxLEngine::VPLs().Length());
  EXPECT_EQ((Bits{{0, 1}}), MatrixBits());
  EXPECT_EQ(0, x->GetDepth());
  EXPECT_EQ(0, y->GetDepth());
}

TEST(VxLEngineAnalysis, AFeedbackLoopMarksItsClosingConnectionAndGetsNoBit) {
  LowerEngine e;
  Chain ch(e);
  // B also feeds C, whose output feeds B: B -> C -> B.
  ASSERT_EQ(VX_Success, ch.b->AddOutputBus(ch.c, ConnectionType_UserDefSend));
  VxMixConnection* pClosing = ch.b->BeginConnection();
  ASSERT_EQ(ch.c, pClosing->GetOutputBus());
  ASSERT_EQ(VX_Success, CVxLEngine::SortVPLs());
  EXPECT_TRUE(CVxLEngine::VPLsHaveCycles());
  EXPECT_TRUE(pClosing->GetFeedback());
  for (VxMixConnection* p = ch.c->BeginConnection(); p; p = p->pNextItem) EXPECT_FALSE(p->GetFeedback());
  const Bits bits = MatrixBits();
  EXPECT_EQ(bits.end(), std::find(bits.begin(), bits.end(), Bit(ch.c, ch.b)));
  EXPECT_NE(bits.end(), std::find(bits.begin(), bits.end(), Bit(ch.b, ch.c)));
}

TEST(VxLEngineAnalysis, AnUnreachedEntryGoesLastWithoutBits) {
  LowerEngine e;
  Chain ch(e);
  // A child bus whose output went away: not top-level (its bus has a parent), reached by nobody.
  VxVPL* pLost = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(e.Bus(9, ch.pBusA), ch.pObj), ch.a);
  ASSERT_NE(nullptr, pLost);
  pLost->RemoveOutputBus(pLost->BeginConnection());
  ASSERT_EQ(VX_Success, CVxLEngine::SortVPLs());
  EXPECT_EQ(-1, pLost->GetDepth());
  EXPECT_EQ((VxInt32)CVxLEngine::VPLs().Length() - 1, IndexOf(pLost));
  for (auto bit : MatrixBits()) {
    EXPECT_NE((VxUInt32)IndexOf(pLost), bit.first);
    EXPECT_NE((VxUInt32)IndexOf(pLost), bit.second);
  }
}

TEST(VxLEngineAnalysis, ReevaluationKeepsConnectedBussesOrRebuildsAll) {
  LowerEngine e;
  CVxBus* pTop = e.Bus(1);
  CVxBus* pChild = e.Bus(2, pTop);
  TestPBI a(e.Obj(1), pChild);
  ASSERT_EQ(VX_Success, a._Play());
  e.Pass();
  VxVPL* pChildEntry = EntryOf(pChild, e.Obj(1));
  VxVPL* pTopEntry = EntryOf(pTop, e.Obj(1));
  ASSERT_TRUE(pChildEntry && pTopEntry);

  CVxLEngine::ReevaluateGraph(false);
  EXPECT_EQ(CVxLEngine::GraphState_Reevaluate, CVxLEngine::GetGraphState());
  CVxLEngine::DoGraphReeval();
  EXPECT_EQ(CVxLEngine::GraphState_None, CVxLEngine::GetGraphState());
  EXPECT_EQ(pChildEntry, EntryOf(pChild, e.Obj(1)));  // still connected: kept
  EXPECT_EQ(pTopEntry, EntryOf(pTop, e.Obj(1)));
  ASSERT_NE(nullptr, a.GetCbx()->BeginConnection());
  EXPECT_EQ(pChildEntry, a.GetCbx()->BeginConnection()->GetOutputBus());
  EXPECT_EQ(1u, pChildEntry->Inputs());

  // A full rebuild requested first survives a later plain request.
  CVxLEngine::ReevaluateGraph(true);
  CVxLEngine::ReevaluateGraph(false);
  EXPECT_EQ(CVxLEngine::GraphState_DestroyAll, CVxLEngine::GetGraphState());
  CVxLEngine::DoGraphReeval();
  VxVPL* pRebuilt = EntryOf(pChild, e.Obj(1));
  ASSERT_NE(nullptr, pRebuilt);
  EXPECT_EQ(2u, CVxLEngine::VPLs().Length());
  EXPECT_EQ(pRebuilt, a.GetCbx()->BeginConnection()->GetOutputBus());
  EXPECT_FALSE(pRebuilt->IsReevaluate());
  e.Frame();
  EXPECT_EQ(2u, CVxLEngine::GetBusJobsRun());
}

// A sort that cannot get its memory fails whole, whichever allocation it was: the graph stays
// dirty and a frame runs its voices but no bus.
TEST(VxLEngineAnalysis, ASortWithoutMemoryFailsAndNoBusRunsThatFrame) {
  struct Case {
    const char* what;
    int iEntries;     // bus entries under the device's mix node (more than 64 grow the matrix)
    int iExtraEdges;  // more connections from B to A than four per entry
  };
  const Case cases[] = {
      {"matrix", 70, 0},
      {"edge array", 2, 0},
      {"edge growth", 2, 12},  // the edge array's reserve holds, its growth fails
  };
  for (const Case& c : cases) {
    LowerEngine e;
    CVxBus* pA = e.Bus(1);
    CVxBus* pB = e.Bus(2, pA);
    TestPBI voice(e.Obj(1), pB);
    ASSERT_EQ(VX_Success, voice._Play());
    e.Pass();
    VxVPL* pEntryA = EntryOf(pA, e.Obj(1));
    VxVPL* pEntryB = EntryOf(pB, e.Obj(1));
    ASSERT_TRUE(pEntryA && pEntryB);
    for (int i = 0; i < c.iExtraEdges; ++i) ASSERT_EQ(VX_Success, pEntryB->AddOutputBus(pEntryA, ConnectionType_UserDefSend));
    e.Pass();
    e.Pass();  // warmed up: a frame of this graph allocates nothing unless it must sort
    FailingMemHooks::Reset();
    e.Frame();
    ASSERT_EQ(0u, FailingMemHooks::AllocCalls()) << c.what;
    ASSERT_EQ(2u, CVxLEngine::GetBusJobsRun()) << c.what;

    // More entries than the matrix has rows: the next sort must grow it.
    for (int i = 0; i < c.iEntries - 2; ++i)
      ASSERT_NE(nullptr, CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pA, e.Obj(100 + i)), nullptr));
    CVxLEngine::SetVPLsDirty();
    const int iRuns = ScriptedVoice::s_runs.load();
    // The edge array's reserve is the first allocation of a sort that needs no bigger matrix.
    FailingMemHooks::FailFromCall(c.iExtraEdges ? 2 : 1);
    e.Frame();
    FailingMemHooks::Disarm();
    EXPECT_TRUE(CVxLEngine::VPLsDirty()) << c.what;
    EXPECT_EQ(0u, CVxLEngine::GetBusJobsRun()) << c.what;
    EXPECT_GT(ScriptedVoice::s_runs.load(), iRuns) << c.what;
    e.TakeErrorCodes();

    // Memory back: the next frame sorts and mixes again.
    e.Frame();
    EXPECT_FALSE(CVxLEngine::VPLsDirty()) << c.what;
    EXPECT_EQ(CVxLEngine::VPLs().Length(), CVxLEngine::GetBusJobsRun()) << c.what;
  }
}
