// The play request record: its defaults, the play history's 32 slots and its count past them,
// the first play target kept, and the precomputation step refusing repeats and MIDI plays.
#include <gtest/gtest.h>

#include "hierarchy/VxParameterNodeBase.h"
#include "playback/VxPBIParams.h"
#include "support/ScopedMemoryMgr.h"

namespace {
class BareNode : public CVxParameterNodeBase {
 public:
  explicit BareNode(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override {}

 private:
  void DestroyIndexable() override {}
};
}  // namespace

TEST(VxPlayRequest, DefaultsAndTheHistoryRecordSize) {
  vxtest::ScopedMemoryMgr mem;
  static_assert(sizeof(VxCntrHistArray) == 68, "the history has the size notifications carry");
  VxPBIParams p;
  EXPECT_TRUE(p.bMidiCheckParent);
  EXPECT_TRUE(p.bIsFirst);
  EXPECT_FALSE(p.bPlayDirectly);
  EXPECT_FALSE(p.bNeedsFadeIn);
  EXPECT_EQ(0u, p.playHistory.Size());
  EXPECT_EQ(0u, p.sequenceID);
  EXPECT_EQ(0u, p.playTargetID);
  EXPECT_EQ(nullptr, p.pInstigator);
  EXPECT_EQ(nullptr, p.pContinuousParams);
  EXPECT_FALSE(p.HasMidiEvent());
  EXPECT_EQ(nullptr, p.initialSoundParams.pFromNode);
  EXPECT_EQ(0u, p.delayParams.uNextSelectedNodeID);
  EXPECT_EQ(0.f, p.initialSoundParams.modValues.fVolume);
}

TEST(VxPlayRequest, HistoryKeepsCountingPastItsSlots) {
  PlayHistory h;
  for (VxUInt16 i = 0; i < 32; ++i) h.Add((VxUInt16)(100 + i), (i % 3) == 0);
  h.Add(999, true);  // the 33rd level
  EXPECT_EQ(33u, h.Size());
  for (VxUInt16 i = 0; i < 32; ++i) {
    EXPECT_EQ(100 + i, h.HistArray.aCntrHist[i]) << i;
    EXPECT_EQ((i % 3) == 0, h.IsContinuous(i)) << i;
  }
  EXPECT_FALSE(h.IsContinuous(32));
  h.RemoveLast();
  EXPECT_EQ(32u, h.Size());
  // A request built from a saved history copies it.
  VxPBIParams p(h);
  EXPECT_EQ(32u, p.playHistory.Size());
  EXPECT_EQ(131, p.playHistory.HistArray.aCntrHist[31]);
  EXPECT_TRUE(p.playHistory.IsContinuous(30));
  // Init empties the positions and leaves the flags.
  h.Init();
  EXPECT_EQ(0u, h.Size());
  EXPECT_TRUE(h.IsContinuous(0));
}

TEST(VxPlayRequest, ThePlayTargetAndThePrecomputedNode) {
  vxtest::ScopedMemoryMgr mem;
  BareNode a(1), b(2);
  VxPBIParams p;
  p.SetPlayTargetID(0);
  p.SetPlayTargetID(10);
  p.SetPlayTargetID(20);
  EXPECT_EQ(10u, p.playTargetID);
  p.PopulateInitialSoundParams(&a);
  EXPECT_EQ(&a, p.initialSoundParams.pFromNode);
  p.PopulateInitialSoundParams(&a);  // the same node: nothing
  EXPECT_EQ(&a, p.initialSoundParams.pFromNode);
  p.PopulateInitialSoundParams(&b);
  EXPECT_EQ(&b, p.initialSoundParams.pFromNode);
  // A MIDI-triggered play never uses precomputed parameters; its MIDI target is the instigator.
  VxPBIParams midi;
  EXPECT_EQ(0u, midi.GetMidiTargetID());
  midi.midiEvent.byType = 0x90;
  midi.pInstigator = &b;
  midi.PopulateInitialSoundParams(&a);
  EXPECT_EQ(nullptr, midi.initialSoundParams.pFromNode);
  EXPECT_EQ(2u, midi.GetMidiTargetID());
}
