// Continuation lists: copied items own independent selection states, the last release of a list
// gives its branch uses back to the multi-play node, only the last branch gets the enclosing list
// back, and the sequence walk of a continuous container follows its loop record.
#include <gtest/gtest.h>

#include <vector>

#include "containers/VxContainerInfo.h"
#include "containers/VxMultiPlayNode.h"
#include "base/VxBytesMem.h"
#include "containers/VxRanSeqCntr.h"
#include "events/VxActionPlayAndContinue.h"
#include "playback/VxContinuationList.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/ScopedMemoryMgr.h"
#include "support/IndexTestSupport.h"

namespace {

class Leaf : public CVxParameterNodeBase {
 public:
  static Leaf* Create(VxUniqueID in_id) { return VxNew(VxMemID_Structure, Leaf(in_id)); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override {}

 private:
  explicit Leaf(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  void DestroyIndexable() override {
    this->~Leaf();
    VxFree(VxMemID_Structure, this);
  }
};

// An object index with a sequence container (ID 1) over n leaves (IDs 10, 11, ...).
class ContinuationWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    m_pCntr = CVxRanSeqCntr::Create(1);
    Add(m_pCntr);
  }
  void TearDown() override {
    for (CVxIndexable* p : m_owned) p->Release();
    m_index.Term();
    g_pIndex = nullptr;
  }
  void Add(CVxIndexable* in_p) {
    ASSERT_TRUE(vxtest::AddToIndex(m_index.GetAudioNode(), in_p));
    m_owned.push_back(in_p);
  }
  void AddChildren(VxUInt32 in_n) {
    for (VxUInt32 i = 0; i < in_n; ++i) {
      Add(Leaf::Create(10 + i));
      ASSERT_EQ(VX_Success, m_pCntr->AddToPlaylist(10 + i));
    }
  }
  // The positions a walk chooses until it ends (at most in_uMax).
  std::vector<int> Walk(VxLoop in_loop, VxUInt32 in_uMax = 20) {
    std::vector<int> out;
    CVxContainerBaseInfo* pInfo = nullptr;
    while (out.size() < in_uMax) {
      VxUInt16 uPos = 0;
      VxUniqueID id = 0;
      CVxParameterNodeBase* p = m_pCntr->GetNextToPlayContinuous(nullptr, uPos, id, pInfo, in_loop);
      if (!p) break;
      EXPECT_EQ(10u + uPos, p->ID());
      out.push_back(uPos);
      p->Release();
    }
    if (pInfo) pInfo->Destroy();
    return out;
  }

  vxtest::ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
  CVxRanSeqCntr* m_pCntr = nullptr;
  std::vector<CVxIndexable*> m_owned;
};

VxLoop Loop(VxInt16 in_count, bool in_bEnabled, bool in_bInfinite) {
  VxLoop loop;
  loop.lLoopCount = in_count;
  loop.bIsEnabled = in_bEnabled;
  loop.bIsInfinite = in_bInfinite;
  return loop;
}

}  // namespace

TEST_F(ContinuationWorld, SequenceWalkFollowsItsLoopRecord) {
  AddChildren(4);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Walk(Loop(0, false, false)));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}), Walk(Loop(2, true, false)));
  EXPECT_EQ(12u, Walk(Loop(0, true, true), 12).size());
  m_pCntr->SetRestartBackward(true);
  // The bounce uses no pass; a pass ends when the walk turns forward again at position 0.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0}), Walk(Loop(2, true, false)));
}

TEST_F(ContinuationWorld, SingleChildPlaysOncePerRemainingLoop) {
  AddChildren(1);
  EXPECT_EQ((std::vector<int>{0, 0, 0}), Walk(Loop(3, true, false)));
  EXPECT_TRUE(Walk(Loop(0, false, false)).empty());
}

TEST_F(ContinuationWorld, CopiedItemOwnsAnIndependentSelectionState) {
  AddChildren(3);
  CVxContinuationList* pList = CVxContinuationList::Create();
  CVxContinueListItem* pFirst = pList->AddItem();
  pFirst->SetContainer(m_pCntr);
  pFirst->m_Loop = Loop(5, true, false);
  VxUInt16 uPos = 0;
  VxUniqueID id = 0;
  m_pCntr->GetNextToPlayContinuous(nullptr, uPos, id, pFirst->m_pContainerInfo, pFirst->m_Loop)->Release();
  CVxContinueListItem* pCopy = pList->AddItem();
  pFirst = pList->At(0);  // the array may have moved
  *pCopy = *pFirst;
  *pCopy = *pCopy;  // self-assignment keeps the state
  ASSERT_NE(nullptr, pCopy->m_pContainerInfo);
  EXPECT_NE(pFirst->m_pContainerInfo, pCopy->m_pContainerInfo);
  EXPECT_EQ(5, pCopy->m_Loop.lLoopCount);
  EXPECT_EQ(2, m_pCntr->GetRefCount() - 1);  // one reference per item besides the index's
  m_pCntr->GetNextToPlayContinuous(nullptr, uPos, id, pCopy->m_pContainerInfo, pCopy->m_Loop)->Release();
  EXPECT_EQ(1, static_cast<CVxSequenceInfo*>(pCopy->m_pContainerInfo)->m_i16LastPositionChosen);
  EXPECT_EQ(0, static_cast<CVxSequenceInfo*>(pFirst->m_pContainerInfo)->m_i16LastPositionChosen);
  pList->Release();
  EXPECT_EQ(1, m_pCntr->GetRefCount());
}

// Two branches share the enclosing list: the first to end gets nothing back, the last gets the
// list; a branch list released while it still holds its branch item gives its use back.
TEST_F(ContinuationWorld, OnlyTheLastBranchGetsTheEnclosingListBack) {
  CVxMultiPlayNode* pNode = CVxMultiPlayNode::Create(2);
  Add(pNode);
  CVxContinuationList* pEnclosing = CVxContinuationList::Create();
  CVxContinuationList* apBranches[3];
  for (CVxContinuationList*& pBranch : apBranches) {
    pBranch = CVxContinuationList::Create();
    CVxContinueListItem* pItem = pBranch->AddItem();
    pItem->SetMultiPlayNode(pNode);
    pItem->m_pAlternateContList = pEnclosing;
    ASSERT_EQ(VX_Success, pNode->ContRefList(pEnclosing));
  }
  EXPECT_EQ(3u, pNode->UseCount(pEnclosing));
  EXPECT_EQ(2, pEnclosing->RefCount());
  apBranches[0]->Release();  // still holds its branch item
  EXPECT_EQ(2u, pNode->UseCount(pEnclosing));
  CVxContinuationList* pBack = nullptr;
  pNode->ContGetList(pEnclosing, pBack);
  EXPECT_EQ(nullptr, pBack);
  apBranches[1]->RemoveLast();
  apBranches[1]->Release();
  pNode->ContGetList(pEnclosing, pBack);
  EXPECT_EQ(pEnclosing, pBack);
  EXPECT_EQ(0u, pNode->UseCount(pEnclosing));
  apBranches[2]->RemoveLast();
  apBranches[2]->Release();
  EXPECT_EQ(2, pEnclosing->RefCount());  // the creator's and the last branch's
  pBack->Release();
  pEnclosing->Release();
}

// The saved loop: count then one byte of bits, read back as written; a record cut short or a
// writer that refuses fails.
TEST(VxLoopRecord, RoundTripsItsCountAndBitsAndFailsOnAShortRecord) {
  vxtest::ScopedMemoryMgr mem;
  const struct {
    VxInt16 count;
    bool bEnabled, bInfinite;
    VxUInt8 bits;
  } cases[] = {{0, false, false, 0}, {3, true, false, 1}, {0, true, true, 3}, {-2, false, true, 2}};
  for (const auto& c : cases) {
    VxLoop loop;
    loop.lLoopCount = c.count;
    loop.bIsEnabled = c.bEnabled;
    loop.bIsInfinite = c.bInfinite;
    VX::WriteBytesMem w;
    w.SetMemPool(VxMemID_Object);
    ASSERT_EQ(VX_Success, loop.Serialize(w));
    ASSERT_EQ(3, w.Count());
    const VxUInt8* p = w.Bytes();
    EXPECT_EQ((VxUInt16)c.count, (VxUInt16)(p[0] | (p[1] << 8)));
    EXPECT_EQ(c.bits, p[2]);
    VxLoop back;
    VX::ReadBytesMem r(p, 3);
    ASSERT_EQ(VX_Success, back.Deserialize(r));
    EXPECT_EQ(c.count, back.lLoopCount);
    EXPECT_EQ(c.bEnabled, (bool)back.bIsEnabled);
    EXPECT_EQ(c.bInfinite, (bool)back.bIsInfinite);
    VX::ReadBytesMem shortRec(p, 2);
    EXPECT_EQ(VX_Fail, back.Deserialize(shortRec));
  }
}

// A request's continuation parameters copied for another one keep the fades, path and pauses but
// no list; the copy's end leaves the original's list alone.
TEST(VxContParams, ACopyHasNoListAndKeepsTheRest) {
  vxtest::ScopedMemoryMgr mem;
  CVxContinuationList* pList = CVxContinuationList::Create();
  ASSERT_NE(nullptr, pList);
  VxPathInfo path;
  // Only the pointer travels: the record never follows it.
  alignas(8) unsigned char fadeStandIn[8] = {};
  CVxTransition* pFade = reinterpret_cast<CVxTransition*>(fadeStandIn);
  {
    ContParams from(pFade, nullptr, &path, 2);
    from.spContList.Attach(pList);
    pList->AddRef();
    {
      VxContParamsAndPath copy(&from);
      EXPECT_EQ(nullptr, ContListOf(copy.Get()));
      EXPECT_EQ(pFade, copy.Get()->pPlayStopTransition);
      EXPECT_EQ(nullptr, copy.Get()->pPauseResumeTransition);
      EXPECT_EQ(&path, copy.Get()->pPathInfo);
      EXPECT_EQ(2u, copy.Get()->uPauseCount);
    }
    EXPECT_EQ(2, pList->RefCount());
  }
  EXPECT_EQ(1, pList->RefCount());
  pList->Release();
}
