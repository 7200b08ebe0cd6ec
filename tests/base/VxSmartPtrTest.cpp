// CVxSmartPtr's reference bookkeeping on a counted object.
#include <gtest/gtest.h>

#include "base/VxSmartPtr.h"

namespace {

struct Counted {
  int refs = 1;  // the creator's reference
  int releasesToZero = 0;
  void AddRef() { ++refs; }
  void Release() {
    if (--refs == 0) ++releasesToZero;
  }
};

TEST(VxSmartPtrTest, ReferencesFollowTheHolders) {
  Counted a, b;
  {
    CVxSmartPtr<Counted> p(&a);
    EXPECT_EQ(a.refs, 2);
    CVxSmartPtr<Counted> q(p);
    EXPECT_EQ(a.refs, 3);
    q = &b;
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(b.refs, 2);
    p = p;  // self-assignment keeps the count
    EXPECT_EQ(a.refs, 2);
    q = q.Cast();
    EXPECT_EQ(b.refs, 2);
    p = q;
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 3);
    EXPECT_EQ(static_cast<Counted*>(p), &b);
    EXPECT_EQ(p->refs, 3);
  }
  EXPECT_EQ(a.refs, 1);
  EXPECT_EQ(b.refs, 1);
}

TEST(VxSmartPtrTest, AttachDetachAndRelease) {
  Counted a, b;
  CVxSmartPtr<Counted> p;
  EXPECT_EQ(p.Cast(), nullptr);
  p.Attach(&a);  // takes the creator's reference
  EXPECT_EQ(a.refs, 1);
  a.AddRef();
  p.Attach(&a);  // a second handed-over reference of the same object: one is dropped
  EXPECT_EQ(a.refs, 1);
  p.Attach(&b);
  EXPECT_EQ(a.refs, 0);
  EXPECT_EQ(a.releasesToZero, 1);
  Counted* raw = p.Detach();
  EXPECT_EQ(raw, &b);
  EXPECT_EQ(b.refs, 1);
  EXPECT_EQ(p.Cast(), nullptr);
  p = &b;
  p.Release();
  EXPECT_EQ(b.refs, 1);
  EXPECT_EQ(p.Cast(), nullptr);
  p.Release();  // releasing nothing is harmless
}

}  // namespace
