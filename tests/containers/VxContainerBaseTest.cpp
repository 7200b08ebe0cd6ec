// Which children containers and actor-mixers accept: the 65,535-child limit, the kinds a
// container takes, a child that already has a parent, a duplicate, the node itself; and an
// actor-mixer record whose ID already belongs to an object of another kind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bank/BankTestSupport.h"
#include "containers/VxParentNode.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxActorMixer.h"
#include "soundengine/SoundEngineFixture.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbActorMixerWriter.h"

using namespace vxtest;
using vxbank::BankWriter;

namespace {

class TestContainer : public CVxContainerBase {
 public:
  explicit TestContainer(VxUniqueID in_id) : CVxContainerBase(in_id) { Init(); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_RanSeqCntr; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT PlayInternal(VxPBIParams&) override { return VX_Success; }

 protected:
  void DestroyIndexable() override {}
};

class TestMixer : public CVxActorMixer {
 public:
  explicit TestMixer(VxUniqueID in_id) : CVxActorMixer(in_id) { Init(); }

 protected:
  void DestroyIndexable() override {}
};

TEST(ContainerChildren, TheKindsAndTheChecksInOrder) {
  ScopedMemoryMgr mem;
  PlayNode sound(1), blend(2, VxNodeCategory_LayerCntr), bus(3, VxNodeCategory_Bus);
  PlayNode other(4);
  TestMixer mixer(10), mixer2(11);
  TestContainer cntr(20);
  EXPECT_EQ(VX_Success, cntr.AddChildInternal(&sound));
  EXPECT_EQ(&cntr, sound.Parent());
  EXPECT_EQ(VX_Success, cntr.AddChildInternal(&blend));
  EXPECT_EQ(VX_NotCompatible, cntr.AddChildInternal(&mixer));  // an actor-mixer under a container
  EXPECT_EQ(VX_NotCompatible, cntr.AddChildInternal(&bus));
  EXPECT_EQ(VX_ChildAlreadyHasAParent, cntr.AddChildInternal(&sound));
  EXPECT_EQ(VX_Success, mixer2.AddChildInternal(&mixer));  // any kind under an actor-mixer
  EXPECT_EQ(VX_ChildAlreadyHasAParent, mixer2.AddChildInternal(&mixer));  // twice: its parent is set
  EXPECT_EQ(VX_CannotAddItselfAsAChild, mixer2.AddChildInternal(&mixer2));
  EXPECT_EQ(VX_Success, mixer2.AddChildInternal(&other));
  EXPECT_EQ(2u, cntr.Children());
  EXPECT_EQ(1u, cntr.ChildAt(0)->ID());  // by ID
  // A child that lost its parent but is still listed.
  other.SetParent(nullptr);
  EXPECT_EQ(VX_AlreadyConnected, mixer2.AddChildInternal(&other));
  other.SetParent(&mixer2);
  mixer2.RemoveChild(&mixer);
  EXPECT_EQ(nullptr, mixer.Parent());
  EXPECT_EQ(1u, mixer2.Children());
}

TEST(ContainerChildren, The65536thChildIsRefusedBeforeAnyOtherCheck) {
  ScopedMemoryMgr mem;
  std::vector<std::unique_ptr<PlayNode>> children;
  children.reserve(65536);
  for (VxUInt32 i = 0; i < 65536; ++i) children.emplace_back(new PlayNode(1000 + i));
  ReportRecorder reports;
  {
    TestContainer cntr(5);
    for (VxUInt32 i = 0; i < 65535; ++i) ASSERT_EQ(VX_Success, cntr.AddChildInternal(children[i].get())) << i;
    PlayNode mixerKind(7, VxNodeCategory_ActorMixer);  // would be refused for its kind
    EXPECT_EQ(VX_MaxReached, cntr.AddChildInternal(&mixerKind));
    EXPECT_EQ(VX_MaxReached, cntr.AddChildInternal(children[65535].get()));
    EXPECT_EQ(2u, reports.CountOf(148));
    ASSERT_FALSE(reports.All().empty());
    EXPECT_EQ("65535", reports.All().back().arg1);
    EXPECT_EQ("65535", reports.All().back().arg2);
  }
}

TEST(ContainerChildren, AChildAddedByIDIsFoundInTheIndex) {
  ScopedMemoryMgr mem;
  PlayNode sound(9);
  TestMixer mixer(10);
  EXPECT_EQ(VX_IDNotFound, mixer.AddChild(9));  // no index: not loaded
  EXPECT_EQ(0u, mixer.Children());
}

class ActorMixerBank : public BankTest {};

TEST_F(ActorMixerBank, AnIDOfAnotherKindIsReportedAndLeftOut) {
  AssertRecorder asserts;
  BankWriter a(1);
  vxbank::SourceRecord src;
  src.sourceID = 3;
  a.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(500, src));
  ASSERT_EQ(Load(a.Build()), VX_Success);
  BankWriter b(2);
  vxbank::ActorMixerRecipe m;
  m.id = 500;
  b.Record(vxbank::Hirc_ActorMixer, vxbank::ActorMixerRecord(m));
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Load(b.Build(), VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
  EXPECT_EQ(0u, pSlot->NumLoadedItems());
  EXPECT_EQ(1u, Reports().CountOf(146));
  EXPECT_FALSE(asserts.Saw("Type mismatch while loading bank.")) << "a bank's content is reported, never asserted";
  // A proper one loads, children not yet loaded included.
  BankWriter c(3);
  m.id = 600;
  m.children = {500, 601};
  c.Record(vxbank::Hirc_ActorMixer, vxbank::ActorMixerRecord(m));
  ASSERT_EQ(Load(c.Build(), VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
  EXPECT_EQ(1u, pSlot->NumLoadedItems());
}

}  // namespace
