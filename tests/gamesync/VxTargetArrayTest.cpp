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
 public:  // the case tables of the tests reach the fixture through a reference
  void SetUp() override {
    for (int i = 0; i < 5; ++i) {
      cbs[i].id = i;
      cbs[i].pLog = &log;
    }
  }
  void TearDown() override { a.Term(); }
  ScopedMemoryMgr m_mem;
  Cb cbs[5];
  Cb extra[5];
  std::vector<int> log;
  Array a;
  int layout = 0;
  bool bDestroy = false;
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

namespace {
// Targets added with a kind reach a run function, which takes them one by one; each run is logged.
const char kKindA = 'a', kKindB = 'b';
enum Layout { NoKinds, OneKind, MixedKinds };
const void* KindOf(int in_eLayout, int in_id) {
  switch (in_eLayout) {
    case OneKind:
      return &kKindA;
    case MixedKinds:  // A A - A B: runs of two and of one, with targets told alone (none, another kind)
      return in_id == 2 ? nullptr : in_id == 4 ? &kKindB : &kKindA;
    default:
      return nullptr;
  }
}
void NotifyRuns(Array& io_a, std::vector<std::vector<int>>* out_pRuns = nullptr) {
  io_a.NotifyAll(
      [](Cb* p) {
        p->pLog->push_back(p->id);
        if (p->onCall) p->onCall();
      },
      [&](const void*, Array::Run in_run) {
        if (out_pRuns) out_pRuns->emplace_back();
        while (Cb* p = in_run.Next()) {
          if (out_pRuns) out_pRuns->back().push_back(p->id);
          p->pLog->push_back(p->id);
          if (p->onCall) p->onCall();
        }
        return in_run;
      });
}
}  // namespace

TEST_F(SafeArrays, RunsOfOneKindAreToldTogetherInOrder) {
  for (int i = 0; i < 5; ++i) a.Add(&cbs[i], KindOf(MixedKinds, i));
  std::vector<std::vector<int>> runs;
  NotifyRuns(a, &runs);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), log);
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 1}, {3}}), runs);  // the array's kind is the first given
  // Moves keep the kind (an empty array takes it; the last target moves first); a pass without
  // a run function tells everyone one by one.
  Array other;
  a.MoveAllTo(other);
  EXPECT_EQ(&kKindA, other.Kind());
  log.clear();
  runs.clear();
  NotifyRuns(other, &runs);
  EXPECT_EQ((std::vector<int>{4, 3, 2, 1, 0}), log);
  EXPECT_EQ((std::vector<std::vector<int>>{{3}, {1, 0}}), runs);
  log.clear();
  NotifyAll(other);
  EXPECT_EQ(5u, log.size());
  // An array of another kind tells the moved targets one by one.
  Array third;
  third.Add(&cbs[4], &kKindB);
  other.MoveIf(third, [](Cb*) { return true; });
  log.clear();
  runs.clear();
  NotifyRuns(third, &runs);
  EXPECT_EQ((std::vector<int>{4, 0, 1, 2, 3}), log);
  EXPECT_EQ((std::vector<std::vector<int>>{{4}}), runs);
  other.Term();
  third.Term();
}

// Whatever the kinds, a pass tells the same targets in the same order when callbacks remove,
// add, ask for destruction or start a nested pass, even when the items move under a run.
TEST_F(SafeArrays, RunsKeepThePassRulesWhenCallbacksChangeTheArray) {
  struct Case {
    const char* name;
    std::function<void(SafeArrays&)> hooks;
    std::vector<int> first, second;  // the logs of two passes
  };
  const std::vector<Case> cases = {
      {"removes itself, then an earlier one",
       [](SafeArrays& t) {
         t.cbs[1].onCall = [&t] { t.a.Remove(&t.cbs[1]); };
         t.cbs[2].onCall = [&t] {
           t.a.Remove(&t.cbs[0]);
           t.cbs[2].onCall = nullptr;
         };
       },
       {0, 1, 2, 3, 4},
       {2, 3, 4}},
      {"removes a later one",
       [](SafeArrays& t) {
         t.cbs[1].onCall = [&t] {
           t.a.Remove(&t.cbs[3]);
           t.cbs[1].onCall = nullptr;
         };
       },
       {0, 1, 2, 4},
       {0, 1, 2, 4}},
      {"adds one, which waits for the next pass",
       [](SafeArrays& t) {
         t.a.Remove(&t.cbs[4]);
         t.cbs[0].onCall = [&t] {
           t.a.Add(&t.cbs[4], KindOf(t.layout, 4));
           t.cbs[0].onCall = nullptr;
         };
       },
       {0, 1, 2, 3},
       {0, 1, 2, 3, 4}},
      {"asks for destruction",
       [](SafeArrays& t) {
         t.cbs[1].onCall = [&t] {
           t.bDestroy = t.a.DestroyIf(true);
           t.cbs[1].onCall = nullptr;
         };
       },
       {0, 1},
       {0}},  // still pending: every pass ends at its first call
      {"starts a nested pass, which supersedes the outer one",
       [](SafeArrays& t) {
         t.cbs[0].onCall = [&t] {
           t.cbs[0].onCall = nullptr;
           NotifyRuns(t.a);
         };
       },
       {0, 0, 1, 2, 3, 4},
       {0, 1, 2, 3, 4}},
      {"starts a nested pass after adding many (the items move)",
       [](SafeArrays& t) {
         t.cbs[1].onCall = [&t] {
           t.cbs[1].onCall = nullptr;
           for (int i = 0; i < 5; ++i) t.extra[i].pLog = &t.log, t.extra[i].id = 10 + i;
           for (int i = 0; i < 5; ++i) t.a.Add(&t.extra[i], KindOf(t.layout, 0));
           NotifyRuns(t.a);
         };
       },
       {0, 1, 0, 1, 2, 3, 4, 10, 11, 12, 13, 14},
       {0, 1, 2, 3, 4, 10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    for (Layout eLayout : {NoKinds, OneKind, MixedKinds}) {
      SCOPED_TRACE(testing::Message() << c.name << ", layout " << eLayout);
      a = Array();  // a fresh array: no destroy request left
      for (Cb& cb : cbs) cb.onCall = nullptr;
      layout = eLayout;
      for (int i = 0; i < 5; ++i) a.Add(&cbs[i], KindOf(eLayout, i));
      c.hooks(*this);
      log.clear();
      NotifyRuns(a);
      EXPECT_EQ(c.first, log);
      log.clear();
      NotifyRuns(a);
      EXPECT_EQ(c.second, log);
    }
  }
}
