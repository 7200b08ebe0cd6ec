// MIDI objects when memory runs out: frame events, note events, note states and target entries
// each fail in turn (the memory hooks refuse one allocation call after another). The events are
// dropped, nothing crashes, and everything made is given back: the "Object" category returns to
// where it started and the context keeps only its creator's reference. The target records the
// plays and makes no voice.
#include <gtest/gtest.h>

#include <vector>

#include "MidiTestNode.h"
#include "gameobjects/VxRegisteredObj.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiBaseMgr.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

class Mgr : public CVxMidiBaseMgr {
 public:
  void UpdateOnFirstNote(VxMidiFrameList&, VxMidiFrameEvent*) override {}
};

class Ctx : public CVxMidiBaseCtx {
 public:
  Ctx(Mgr* in_pMgr, CVxRegisteredObj* in_pObj, CVxParameterNodeBase* in_pNode)
      : CVxMidiBaseCtx(in_pObj, TransParams(), UserParams(), in_pNode->ID()), m_pMgr(in_pMgr), m_pNode(in_pNode) {}
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override { return in_id; }
  bool ResolveMidiTarget() override {
    SetTargetNode(m_pNode, false);
    return true;
  }
  CVxMidiBaseMgr* GetMidiMgr() const override { return m_pMgr; }

 private:
  Mgr* m_pMgr;
  CVxParameterNodeBase* m_pNode;
};

VxUInt64 ObjectBytes() {
  VX::MemoryMgr::CategoryStats st;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Object, st);
  return st.uUsed;
}

TEST(MidiMemory, EachFailedAllocationDropsItsEventAndLeavesNothingBehind) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  MidiTargetNode* pNode = MidiTargetNode::Create(300);
  ASSERT_NE(nullptr, pNode);
  CVxRegisteredObj* pObj = VxNew(VxMemID_GameObject, CVxRegisteredObj(42));
  ASSERT_NE(nullptr, pObj);
  bool bSawCleanRun = false;
  for (std::uint32_t uFail = 1; uFail < 200 && !bSawCleanRun; ++uFail) {
    SCOPED_TRACE(uFail);
    const VxUInt64 uBefore = ObjectBytes();
    {
      Mgr mgr;
      Ctx* pCtx = VxNew(VxMemID_Object, Ctx(&mgr, pObj, pNode));
      ASSERT_NE(nullptr, pCtx);
      ASSERT_EQ(VX_Success, pCtx->Init());
      mgr.AttachCtx(pCtx);
      FailingMemHooks::Reset();
      FailingMemHooks::FailOnCall(uFail);
      for (int frame = 0; frame < 3; ++frame) {
        VxMidiFrameList list;
        pCtx->AddMidiEvent(list, VxMidiEventEx::Make(0x90, 0, (VxUInt8)(60 + frame), 100), 10, 0, false, false);
        pCtx->AddMidiEvent(list, VxMidiEventEx::Make(0xB0, 0, 7, 90), 20, 0, false, false);
        pCtx->AddMidiEvent(list, VxMidiEventEx::MakeCmd(VxMidiEventEx::Cmd_Play), 30, 0, false, false);
        if (frame) pCtx->AddMidiEvent(list, VxMidiEventEx::Make(0x80, 0, (VxUInt8)(59 + frame), 0), 40, 0, false, false);
        mgr.ScheduleMidiEvents(list, 512);
      }
      bSawCleanRun = FailingMemHooks::FailedCalls() == 0;
      FailingMemHooks::Disarm();
      pCtx->CleanupActions();
      mgr.DetachCtx(pCtx);
      mgr.CleanupTargetInfo();
      EXPECT_EQ(1, pCtx->RefCount());
      pCtx->Release();
    }
    EXPECT_EQ(uBefore, ObjectBytes());
  }
  EXPECT_TRUE(bSawCleanRun) << "every allocation of the scenario was made to fail once";
  pNode->Release();
  pObj->Release();
}

}  // namespace
