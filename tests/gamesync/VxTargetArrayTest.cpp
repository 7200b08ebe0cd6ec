// Notification-safe target arrays: callbacks that remove themselves, add targets or ask for their
// owner's destruction during a pass; duplicates, order, moves and a wrapping pass stamp.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gamesync/VxGameSyncTarget.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

struct Cb;
typedef VxNotificationSafeArray<Cb*> Array;

struct Cb {
  int id = 0;
  std::vector<int>* pLog = nullptr;
  std::function<void()> onCall;
};

void NotifyAll(Array& io_a) {
  io_a.NotifyAll([](Cb* p) {
    p->pLog->push_back(p->id);
    if (p->onCall) p->onCall();
  });
}

class SafeArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) {
      cbs[i].id = i;
      cbs[i].pLog = &log;
    }
  }
  void TearDown() override { a.Term(); }
  ScopedMemoryMgr m_mem;
  Cb cbs[5];
  std::vector<int> log;
  Array a;
};

}  // namespace

TEST_F(SafeArrays, ACallbackRemovingItselfLetsEveryOtherBeCalledOnce) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, a.Add(&cbs[i]));
  cbs[1].onCall = [&] { a.Remove(&cbs[1]); };
  cbs[2].onCall = [&] { a.Remove(&cbs[0]); };  // one already called
  NotifyAll(a);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), log);
  EXPECT_EQ(2u, a.Length());
}

TEST_F(SafeArrays, ATargetAddedDuringAPassWaitsForTheNext) {
  a.Add(&cbs[0]);
  a.Add(&cbs[1]);
  cbs[0].onCall = [&] {
    a.Add(&cbs[4]);
    cbs[0].onCall = nullptr;
  };
  NotifyAll(a);
  EXPECT_EQ((std::vector<int>{0, 1}), log);
  log.clear();
  NotifyAll(a);
  EXPECT_EQ((std::vector<int>{0, 1, 4}), log);
}

TEST_F(SafeArrays, DestroyRequestedDuringAPassIsDeferredAndEndsThePass) {
  for (int i = 0; i < 3; ++i) a.Add(&cbs[i]);
  bool bAnswer = true;
  cbs[1].onCall = [&] { bAnswer = a.DestroyIf(true); };
  NotifyAll(a);
  EXPECT_FALSE(bAnswer);
  EXPECT_EQ((std::vector<int>{0, 1}), log);
  EXPECT_TRUE(a.DestroyIf(false));
  EXPECT_TRUE(a.DestroyIf(true));
  Array idle;
  EXPECT_FALSE(idle.DestroyIf(false));
}

TEST_F(SafeArrays, DuplicatesOrderAndMoves) {
  EXPECT_EQ(VX_Success, a.Add(&cbs[2]));
  EXPECT_EQ(VX_Success, a.Add(&cbs[2]));
  EXPECT_EQ(1u, a.Length());
  for (int i : {0, 3, 1, 4}) a.Add(&cbs[i]);
  EXPECT_EQ(VX_Success, a.Remove(&cbs[0]));
  EXPECT_EQ(VX_Fail, a.Remove(&cbs[0]));
  EXPECT_EQ(&cbs[2], a[0]);
  EXPECT_EQ(&cbs[3], a[1]);
  EXPECT_EQ(&cbs[1], a[2]);
  EXPECT_EQ(&cbs[4], a[3]);
  Array odd;
  a.MoveIf(odd, [](Cb* p) { return p->id % 2 == 1; });
  EXPECT_EQ(2u, a.Length());
  EXPECT_EQ(2u, odd.Length());
  EXPECT_TRUE(odd.Exists(&cbs[1]) && odd.Exists(&cbs[3]));
  odd.MoveAllTo(a);
  EXPECT_TRUE(odd.IsEmpty());
  EXPECT_EQ(4u, a.Length());
  NotifyAll(a);  // moved items carry a's stamp: all are called
  EXPECT_EQ(4u, log.size());
}

// The pass stamp wraps after 255: between passes every item carries the current stamp.
TEST_F(SafeArrays, ThreeHundredPassesMissNoOne) {
  for (int i = 0; i < 5; ++i) a.Add(&cbs[i]);
  for (int pass = 0; pass < 300; ++pass) {
    log.clear();
    if (pass == 100) a.Remove(&cbs[2]);
    if (pass == 101) a.Add(&cbs[2]);
    NotifyAll(a);
    EXPECT_EQ(5u - (pass == 100 ? 1u : 0u), log.size()) << pass;
  }
}

// A nested pass from a callback calls every target again; the outer pass then calls no one more.
TEST_F(SafeArrays, ANestedPassSupersedesTheOuterOne) {
  for (int i = 0; i < 3; ++i) a.Add(&cbs[i]);
  cbs[0].onCall = [&] {
    cbs[0].onCall = nullptr;
    NotifyAll(a);
  };
  NotifyAll(a);
  EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), log);
}
