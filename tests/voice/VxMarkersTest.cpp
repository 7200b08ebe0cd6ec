// Markers of a source and the voice's marker queue: selection by source range, offsets mapped
// into produced buffers, runs carried between buffers, labels outliving their source, and the
// game's marker callback through the playing manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/VxPlayingMgr.h"
#include "support/ScopedMemoryMgr.h"
#include "voice/VxMarkers.h"

namespace {

// The fields of a pipeline buffer that carry a marker run.
struct RunBuffer {
  VxUInt16 uValidFrames = 0;
  VxUInt32 uPendingMarkerIndex = 0;
  VxUInt32 uPendingMarkerLength = 0;
};

struct MarkerRecipe {
  VxUInt32 id, pos;
  const char* label;
};

void Fill(CVxMarkers& out_markers, const std::vector<MarkerRecipe>& in_recipes) {
  ASSERT_EQ(VX_Success, out_markers.Allocate((VxUInt32)in_recipes.size()));
  for (size_t i = 0; i < in_recipes.size(); ++i) {
    out_markers.Markers()[i].dwIdentifier = in_recipes[i].id;
    out_markers.Markers()[i].dwPosition = in_recipes[i].pos;
    if (in_recipes[i].label) {
      ASSERT_EQ(VX_Success, out_markers.SetLabel((VxUInt32)i, in_recipes[i].label, (VxUInt32)strlen(in_recipes[i].label)));
    }
  }
}

// Records marker callbacks.
struct Callbacks {
  struct Got {
    VxPlayingID playingID;
    VxUInt32 id, pos;
    std::string label;
    bool hasLabel;
  };
  static inline std::vector<Got> got;
  static void Func(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType != VX_MARKER) return;
    const VxMarkerCallbackInfo* p = static_cast<const VxMarkerCallbackInfo*>(in_pInfo);
    got.push_back({p->playingID, p->uIdentifier, p->uPosition, p->strLabel ? p->strLabel : "", p->strLabel != nullptr});
  }
};

class Markers : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pSaved = g_pPlayingMgr;
    g_pPlayingMgr = &m_playing;
    Callbacks::got.clear();
  }
  void TearDown() override {
    m_playing.Term();
    g_pPlayingMgr = m_pSaved;
  }
  vxtest::ScopedMemoryMgr m_mem;
  CVxPlayingMgr m_playing;
  CVxPlayingMgr* m_pSaved = nullptr;
};

}  // namespace

TEST_F(Markers, SortIsStableAndClosestMarkerPrefersTheEarlier) {
  CVxMarkers m;
  Fill(m, {{1, 50, nullptr}, {2, 10, nullptr}, {3, 50, nullptr}, {4, 10, nullptr}, {5, 0, nullptr}});
  m.Sort();
  const VxUInt32 order[] = {5, 2, 4, 1, 3};
  for (VxUInt32 i = 0; i < 5; ++i) EXPECT_EQ(order[i], m.Markers()[i].dwIdentifier) << i;
  // 30 is 20 from both 10 and 50: the earlier in the array wins.
  EXPECT_EQ(2u, m.GetClosestMarker(30)->dwIdentifier);
  EXPECT_EQ(5u, m.GetClosestMarker(2)->dwIdentifier);
  // The difference is a signed 32-bit one: 0 − 4e9 wraps to +294967296, nearer than 50 − 4e9.
  EXPECT_EQ(5u, m.GetClosestMarker(4000000000u)->dwIdentifier);
  CVxMarkers none;
  EXPECT_EQ(nullptr, none.GetClosestMarker(0));
}

TEST_F(Markers, BufferRunsAndOffsets) {
  CVxMarkers m;
  Fill(m, {{1, 0, nullptr}, {2, 3, nullptr}, {3, 1023, nullptr}, {4, 1024, nullptr}, {5, 1030, nullptr}});
  CVxMarkersQueue q;
  ASSERT_EQ(VX_Success, q.Init());
  // Without the marker notification nothing is queued.
  RunBuffer b;
  b.uValidFrames = 512;
  m.SaveMarkersForBuffer(q, 0, 77, b, 0, 1024);
  EXPECT_EQ(0u, q.Length());
  // 512 frames made from 1024 source frames: offsets halve (3 → 1); the last frame's marker
  // belongs to this buffer, the one at 1024 to the next.
  m.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 77, b, 0, 1024);
  ASSERT_EQ(3u, q.Length());
  EXPECT_EQ(0u, b.uPendingMarkerIndex);
  EXPECT_EQ(3u, b.uPendingMarkerLength);
  const VxMarkerNotificationRange r = q.Front();
  EXPECT_EQ(0u, r.pMarkers[0].uOffsetInBuffer);
  EXPECT_EQ(1u, r.pMarkers[1].uOffsetInBuffer);
  EXPECT_EQ(511u, r.pMarkers[2].uOffsetInBuffer);
  EXPECT_EQ(77u, r.pMarkers[2].playingID);
  // Two saves into one buffer (a loop back inside it) extend its one run.
  RunBuffer c;
  c.uValidFrames = 64;
  m.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 8, c, 1024, 32);
  m.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 8, c, 0, 32);
  EXPECT_EQ(3u, c.uPendingMarkerIndex);
  EXPECT_EQ(4u, c.uPendingMarkerLength);
  EXPECT_EQ(6u * 2, q.Front().pMarkers[4].uOffsetInBuffer);  // 1030 at ratio 2
  // Dequeue the first buffer's run: the rest moves to the front, storage kept.
  const VxUInt32 reserved = q.Reserved();
  q.Dequeue(3);
  EXPECT_EQ(4u, q.Length());
  EXPECT_EQ(4u, q.Front().pMarkers[0].marker.dwIdentifier);
  q.Dequeue(4);
  EXPECT_EQ(0u, q.Length());
  EXPECT_EQ(nullptr, q.Front().pMarkers);
  EXPECT_EQ(reserved, q.Reserved());
}

TEST_F(Markers, QueueGrowsByCountPlusFive) {
  CVxMarkersQueue q;
  ASSERT_EQ(VX_Success, q.Init());
  EXPECT_EQ(5u, q.Reserved());
  ASSERT_EQ(VX_Success, q.Grow(5));
  EXPECT_EQ(5u, q.Reserved());
  ASSERT_EQ(VX_Success, q.Grow(6));
  EXPECT_EQ(16u, q.Reserved());
}

TEST_F(Markers, TransferMovesTheConsumedEntriesToTheOutput) {
  CVxMarkers m;
  Fill(m, {{1, 2, nullptr}, {2, 10, nullptr}, {3, 20, nullptr}});
  CVxMarkersQueue q;
  ASSERT_EQ(VX_Success, q.Init());
  RunBuffer in;
  in.uValidFrames = 32;
  m.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 1, in, 0, 32);
  RunBuffer out;
  CVxMarkers::TransferRelevantMarkers(q.Front(), in, out, 0, 16);
  EXPECT_EQ(2u, out.uPendingMarkerLength);
  EXPECT_EQ(2u, in.uPendingMarkerIndex);
  EXPECT_EQ(1u, in.uPendingMarkerLength);
  EXPECT_EQ(0u, q.Front().pMarkers[1].uOffsetInBuffer);
  EXPECT_EQ(20u, q.Front().pMarkers[2].uOffsetInBuffer);
}

TEST_F(Markers, QueuedLabelsOutliveTheSourceOnceOwned) {
  CVxMarkersQueue q;
  ASSERT_EQ(VX_Success, q.Init());
  {
    CVxMarkers m;
    Fill(m, {{1, 4, "cue one"}, {2, 5, nullptr}});
    RunBuffer b;
    b.uValidFrames = 8;
    m.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 1, b, 0, 8);
    ASSERT_EQ(2u, q.Length());
    EXPECT_EQ(m.Markers()[0].strLabel, q.Front().pMarkers[0].marker.strLabel);  // shared until owned
    q.TakeOwnershipOfMarkerLabels();
    EXPECT_NE(m.Markers()[0].strLabel, q.Front().pMarkers[0].marker.strLabel);
    m.Free();
  }
  EXPECT_STREQ("cue one", q.Front().pMarkers[0].marker.strLabel);
  EXPECT_EQ(8u, q.Front().pMarkers[0].marker.dwLabelSize);
  EXPECT_EQ(nullptr, q.Front().pMarkers[1].marker.strLabel);
  q.Dequeue(1);  // frees the owned label (ASan: no leak)
  q.Term();
}

TEST_F(Markers, NotifiesTheGameInArrayOrderWithinTheRange) {
  ASSERT_EQ(VX_Success, m_playing.AddPlayingID(42, 7, 100, 0, &Callbacks::Func, nullptr, VX_NOTIF_MARKER));
  CVxMarkers m;
  Fill(m, {{1, 5, "a"}, {2, 5, nullptr}, {3, 9, "c"}, {4, 10, nullptr}});
  m.NotifyRelevantMarkers(0, 42, 0, 100);  // not registered for markers
  EXPECT_TRUE(Callbacks::got.empty());
  m.TimeSkipMarkers(VX_NOTIF_MARKER, 42, 5, 5, 0);  // [5, 10)
  ASSERT_EQ(3u, Callbacks::got.size());
  EXPECT_EQ(1u, Callbacks::got[0].id);
  EXPECT_EQ("a", Callbacks::got[0].label);
  EXPECT_EQ(2u, Callbacks::got[1].id);
  EXPECT_FALSE(Callbacks::got[1].hasLabel);
  EXPECT_EQ(3u, Callbacks::got[2].id);
  EXPECT_EQ(9u, Callbacks::got[2].pos);
  EXPECT_EQ(42u, Callbacks::got[2].playingID);
  // A queue run notified through NotifyMarkers keeps each entry's own playing ID.
  ASSERT_EQ(VX_Success, m_playing.AddPlayingID(43, 7, 100, 0, &Callbacks::Func, nullptr, VX_NOTIF_MARKER));
  CVxMarkersQueue q;
  ASSERT_EQ(VX_Success, q.Init());
  RunBuffer b;
  b.uValidFrames = 16;
  m.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 43, b, 8, 8);
  Callbacks::got.clear();
  m_playing.NotifyMarkers(q.Front().pMarkers, q.Front().uLength);
  ASSERT_EQ(2u, Callbacks::got.size());
  EXPECT_EQ(43u, Callbacks::got[0].playingID);
  EXPECT_EQ(4u, Callbacks::got[1].id);
}

// While the first blocks' list is open, a voice's queue that never grew gives its block to the
// next voice's: after the first, queues made and ended in turn allocate nothing. A queue that grew
// frees its larger block, and the next queue still gets a block of the first size (5 entries).
TEST_F(Markers, FirstBlocksGoFromQueueToQueueWhileTheListIsOpen) {
  auto allocs = [] {
    return vxtest::SumOverCategories<VxUInt64>([](const VX::MemoryMgr::CategoryStats& s) { return s.uAllocs; });
  };
  CVxMarkersQueue::OpenPool();
  {
    CVxMarkersQueue q;
    ASSERT_EQ(VX_Success, q.Init());
  }
  const VxUInt64 uBefore = allocs();
  for (int i = 0; i < 10; ++i) {
    CVxMarkersQueue q;
    ASSERT_EQ(VX_Success, q.Init());
    EXPECT_EQ(5u, q.Reserved());
  }
  EXPECT_EQ(uBefore, allocs());
  {
    CVxMarkersQueue q;
    ASSERT_EQ(VX_Success, q.Init());
    ASSERT_EQ(VX_Success, q.Grow(8));
    EXPECT_EQ(18u, q.Reserved());  // 5 + 8 + 5
  }
  CVxMarkersQueue q;
  ASSERT_EQ(VX_Success, q.Init());
  EXPECT_EQ(5u, q.Reserved());
  q.Term();
  // A queue never given storage (a voice's until its first marker) takes a first block on its
  // first growth that fits one, from the list as Init does, and gives it back at its end; a
  // larger first growth allocates its own block.
  const VxUInt64 uOpen = allocs();
  for (int i = 0; i < 3; ++i) {
    CVxMarkersQueue lazy;
    EXPECT_EQ(0u, lazy.Reserved());
    EXPECT_EQ(nullptr, lazy.Front().pMarkers);
    ASSERT_EQ(VX_Success, lazy.Grow(3));
    EXPECT_EQ(5u, lazy.Reserved());
  }
  EXPECT_EQ(uOpen, allocs());
  {
    CVxMarkersQueue big;
    ASSERT_EQ(VX_Success, big.Grow(6));
    EXPECT_EQ(11u, big.Reserved());  // 0 + 6 + 5
  }
  CVxMarkersQueue::ClosePool();
}
