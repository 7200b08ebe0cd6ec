#include <gtest/gtest.h>

#include <thread>

#include "base/VxPlatform.h"
#include "music/VxSegmentInfoRepository.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

VxSegmentInfo Info(VxInt32 in_pos, VxInt32 in_pre, VxInt32 in_active, VxInt32 in_post) {
  VxSegmentInfo info;
  info.iCurrentPosition = in_pos;
  info.iPreEntryDuration = in_pre;
  info.iActiveDuration = in_active;
  info.iPostExitDuration = in_post;
  info.iRemainingLookAheadTime = 7;
  info.fBeatDuration = 0.5f;
  info.fBarDuration = 2.0f;
  info.fGridDuration = 0.25f;
  info.fGridOffset = 0.125f;
  return info;
}

VxInt64 Now() {
  VxInt64 t = 0;
  VXPLATFORM::PerformanceCounter(&t);
  return t;
}

class VxSegmentInfoRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override { VXPLATFORM::UpdatePerformanceFrequency(); }
  void TearDown() override { repo.Term(); }
  ScopedMemoryMgr memory;
  CVxSegmentInfoRepository repo;
};

TEST_F(VxSegmentInfoRepositoryTest, EntryLivesFromCreationToRemoval) {
  VxSegmentInfo out = Info(-5, -5, -5, -5);
  // No entry: the query fails and leaves out alone; an update does not create one.
  EXPECT_EQ(VX_Fail, repo.GetSegmentInfo(11, out, true));
  repo.UpdateSegmentInfo(11, Info(1000, 0, 4000, 0));
  EXPECT_EQ(VX_Fail, repo.GetSegmentInfo(11, out, false));
  EXPECT_EQ(-5, out.iCurrentPosition);

  // Right after creation: zeros, and no extrapolation since no duration is known yet.
  ASSERT_EQ(VX_Success, repo.CreateEntry(11));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(VX_Success, repo.GetSegmentInfo(11, out, true));
  EXPECT_EQ(0, out.iCurrentPosition);
  EXPECT_EQ(0, out.iActiveDuration);
  EXPECT_EQ(0, out.iRemainingLookAheadTime);
  EXPECT_EQ(0.0f, out.fBarDuration);

  // The whole record is copied.
  repo.UpdateSegmentInfo(11, Info(1000, 10, 4000, 20));
  ASSERT_EQ(VX_Success, repo.GetSegmentInfo(11, out, false));
  EXPECT_EQ(1000, out.iCurrentPosition);
  EXPECT_EQ(10, out.iPreEntryDuration);
  EXPECT_EQ(4000, out.iActiveDuration);
  EXPECT_EQ(20, out.iPostExitDuration);
  EXPECT_EQ(7, out.iRemainingLookAheadTime);
  EXPECT_EQ(0.5f, out.fBeatDuration);
  EXPECT_EQ(2.0f, out.fBarDuration);
  EXPECT_EQ(0.25f, out.fGridDuration);
  EXPECT_EQ(0.125f, out.fGridOffset);

  // Creating again restarts the entry from zeros.
  ASSERT_EQ(VX_Success, repo.CreateEntry(11));
  ASSERT_EQ(VX_Success, repo.GetSegmentInfo(11, out, false));
  EXPECT_EQ(0, out.iCurrentPosition);

  repo.RemoveEntry(11);
  out.iCurrentPosition = -5;
  EXPECT_EQ(VX_Fail, repo.GetSegmentInfo(11, out, true));
  EXPECT_EQ(-5, out.iCurrentPosition);
  repo.RemoveEntry(11);  // twice is harmless
}

// The position moves on by the ms since the last write, bounded from both sides by counter reads
// taken around the write and the query.
TEST_F(VxSegmentInfoRepositoryTest, ExtrapolatesByTheTimeSinceTheLastWrite) {
  ASSERT_EQ(VX_Success, repo.CreateEntry(3));
  const VxInt64 tBeforeWrite = Now();
  repo.UpdateSegmentInfo(3, Info(1000, 0, 4000, 0));
  const VxInt64 tAfterWrite = Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  VxSegmentInfo plain, moved;
  ASSERT_EQ(VX_Success, repo.GetSegmentInfo(3, plain, false));
  const VxInt64 tBeforeQuery = Now();
  ASSERT_EQ(VX_Success, repo.GetSegmentInfo(3, moved, true));
  const VxInt64 tAfterQuery = Now();
  EXPECT_EQ(1000, plain.iCurrentPosition);
  const VxInt32 lo = 1000 + (VxInt32)VXPLATFORM::Elapsed(tBeforeQuery, tAfterWrite);
  const VxInt32 hi = 1000 + (VxInt32)VXPLATFORM::Elapsed(tAfterQuery, tBeforeWrite);
  EXPECT_GE(lo, 1025);
  EXPECT_GE(moved.iCurrentPosition, lo);
  EXPECT_LE(moved.iCurrentPosition, hi);
  // Only the position moves.
  EXPECT_EQ(4000, moved.iActiveDuration);
}

// Extrapolation needs one duration above 0.
TEST_F(VxSegmentInfoRepositoryTest, ExtrapolatesOnlyWithAPositiveDuration) {
  struct Case {
    VxInt32 pre, active, post;
    bool moves;
  } cases[] = {
      {0, 0, 0, false}, {-100, -100, -100, false}, {1, 0, 0, true}, {0, 1, 0, true}, {0, 0, 1, true}, {-5, 0, 9, true},
  };
  VxPlayingID id = 100;
  for (const Case& c : cases) {
    ASSERT_EQ(VX_Success, repo.CreateEntry(id));
    repo.UpdateSegmentInfo(id, Info(500, c.pre, c.active, c.post));
    ++id;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  id = 100;
  for (const Case& c : cases) {
    VxSegmentInfo out;
    ASSERT_EQ(VX_Success, repo.GetSegmentInfo(id, out, true));
    if (c.moves)
      EXPECT_GE(out.iCurrentPosition, 505) << c.pre << " " << c.active << " " << c.post;
    else
      EXPECT_EQ(500, out.iCurrentPosition) << c.pre << " " << c.active << " " << c.post;
    ++id;
  }
}

// Any number of playing IDs is tracked; removing one leaves the others' information in place.
TEST_F(VxSegmentInfoRepositoryTest, ManyPlayingIDsKeepTheirOwnInformation) {
  const VxPlayingID kCount = 100;
  for (VxPlayingID id = 1; id <= kCount; ++id) {
    ASSERT_EQ(VX_Success, repo.CreateEntry(id)) << id;
    repo.UpdateSegmentInfo(id, Info((VxInt32)id * 10, 0, 0, 0));
  }
  for (VxPlayingID id = 2; id <= kCount; id += 2) repo.RemoveEntry(id);
  for (VxPlayingID id = 1; id <= kCount; ++id) {
    VxSegmentInfo out;
    const VXRESULT r = repo.GetSegmentInfo(id, out, true);
    if (id % 2) {
      ASSERT_EQ(VX_Success, r) << id;
      EXPECT_EQ((VxInt32)id * 10, out.iCurrentPosition) << id;
    } else {
      EXPECT_EQ(VX_Fail, r) << id;
    }
  }
}

TEST(VxSegmentInfoRepositoryMemory, CreationFailureGivesFailAndNoEntry) {
  ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
  CVxSegmentInfoRepository repo;
  FailingMemHooks::Reset();
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, repo.CreateEntry(5));
  FailingMemHooks::Disarm();
  VxSegmentInfo out;
  EXPECT_EQ(VX_Fail, repo.GetSegmentInfo(5, out, false));
  repo.UpdateSegmentInfo(5, Info(1, 1, 1, 1));
  EXPECT_EQ(VX_Fail, repo.GetSegmentInfo(5, out, false));
  EXPECT_EQ(VX_Success, repo.CreateEntry(5));
  EXPECT_EQ(VX_Success, repo.GetSegmentInfo(5, out, false));
  repo.Term();
}

}  // namespace
