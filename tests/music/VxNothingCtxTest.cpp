// The empty destination of a music switch: one empty item at time 0, no node, the parent's play
// target, and a reference on itself that lives until it stops.
#include <gtest/gtest.h>

#include "music/VxNothingCtx.h"
#include "music/VxScheduledItem.h"
#include "support/ScopedMemoryMgr.h"
#include "MusicTreeHost.h"

using namespace vxtest;

namespace {

class NothingCtx : public ::testing::Test {
 protected:
  ScopedMemoryMgr mem;
  MusicTreeHost host;
};

TEST_F(NothingCtx, HoldsItselfUntilItStops) {
  CVxNothingCtx* p = VxNew(VxMemID_Object, CVxNothingCtx(nullptr));
  ASSERT_NE(nullptr, p);
  p->AddRef();
  UserParams up;
  up.Init(MusicTreeHost::kPlayingID, VxCustomParamType());
  ASSERT_EQ(VX_Success, p->Init(nullptr, up, false));
  EXPECT_TRUE(p->HoldsItself());
  EXPECT_EQ(2u, p->GetRefCount());
  ASSERT_NE(nullptr, p->Chain().First());
  EXPECT_EQ(nullptr, p->Chain().First()->SegmentCtx());
  EXPECT_EQ(0, p->Chain().First()->Time());
  EXPECT_EQ(nullptr, p->Chain().First()->pNextItem);
  EXPECT_EQ(nullptr, p->Node());
  EXPECT_TRUE(p->IsValid());
  EXPECT_EQ(123u, p->GetPlayTargetID(123));
  p->Release();
  ASSERT_EQ(1u, host.Tops().size());  // its own reference keeps it
  p->_Cancel();                        // stops: the last reference goes with it
  host.Frames(2);
  EXPECT_TRUE(host.Tops().empty());
}

TEST_F(NothingCtx, RefusedByItsOwnerTakesNoReference) {
  host.Refuse(true);
  CVxNothingCtx* p = VxNew(VxMemID_Object, CVxNothingCtx(nullptr));
  ASSERT_NE(nullptr, p);
  p->AddRef();
  UserParams up;
  up.Init(MusicTreeHost::kPlayingID, VxCustomParamType());
  EXPECT_EQ(VX_Fail, p->Init(nullptr, up, false));
  EXPECT_FALSE(p->HoldsItself());
  EXPECT_EQ(1u, p->GetRefCount());
  p->_Cancel();
  p->Release();
  host.Refuse(false);
}

}  // namespace
