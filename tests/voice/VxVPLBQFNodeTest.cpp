// The voice filter node: it passes the voice's values to its filter and resets the filter's
// ramp when the voice goes virtual.
#include <gtest/gtest.h>

#include <vector>

#include "voice/VxVPLBQFNode.h"
#include "support/ScopedMemoryMgr.h"

// Going virtual resets the voice filter's ramp: the next value snaps and the memories are zero.
TEST(VxVPLBQFNodeTest, VirtualOnResetsTheRamp) {
  vxtest::ScopedMemoryMgr mem;
  CVxVPLBQFNode node;
  ASSERT_EQ(VX_Success, node.Init(VxChannelConfig(2, 0x3)));
  node.SetLPF(40);
  node.SetHPF(150);
  EXPECT_EQ(40.0f, node.GetLPF());
  EXPECT_EQ(100.0f, node.GetHPF());
  CVxSrcLpHpFilter* f = &node.GetFilter();
  std::vector<float> data(2048, 0.5f);
  VxAudioBuffer buf;
  buf.AttachContiguousDeinterleavedData(data.data(), 1024, 1024, VxChannelConfig(2, 0x3));
  VxAudioBuffer* pb = &buf;
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(1, &f, nullptr, &pb);
  node.SetLPF(60);
  EXPECT_FALSE(f->LPFParams().bSnapToTarget);
  EXPECT_NE(0.0f, f->State()->pLPFMems[1].fY1);
  node.VirtualOn(VxVirtualQueueBehavior_FromBeginning);
  EXPECT_TRUE(f->LPFParams().bSnapToTarget);
  EXPECT_TRUE(f->HPFParams().bSnapToTarget);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(0.0f, f->State()->pLPFMems[c].fY1);
    EXPECT_EQ(0.0f, f->State()->pHPFMems[c].fX1);
  }
  // The next buffer jumps to 60 at once: no sweep.
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(1, &f, nullptr, &pb);
  EXPECT_EQ(60.0f, f->LPFParams().fCurrentPar);
  EXPECT_FALSE(f->LPFParams().IsInterpolating());
  node.Term();
}
