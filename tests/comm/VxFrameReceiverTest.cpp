#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "comm/VxFrameReceiver.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using VX::Comm::FrameReceiver;
using vxtest::FailingMemHooks;
using vxtest::ScopedMemoryMgr;

namespace {

typedef std::vector<VxUInt8> Bytes;

// A peer's stream as the socket would deliver it: each pass sees one segment (what arrived
// since the last pump); a receive takes at most what it asks from it.
struct SegmentSource : public VX::Comm::IFrameSource {
  std::deque<Bytes> segments;
  Bytes current;
  size_t recvCalls = 0;
  void NextPass() {
    if (current.empty() && !segments.empty()) {
      current = segments.front();
      segments.pop_front();
    }
  }
  int Recv(void* out_p, VxUInt32 in_uSize) override {
    ++recvCalls;
    if (current.empty()) return -1;  // the pump only receives what a poll said was there
    const size_t n = current.size() < in_uSize ? current.size() : in_uSize;
    std::memcpy(out_p, current.data(), n);
    current.erase(current.begin(), current.begin() + n);
    return (int)n;
  }
  int PollNow() override { return current.empty() ? 0 : 1; }
};

struct Recorder : public VX::Comm::IFrameHandler {
  std::vector<Bytes> frames;
  bool refuse = false;
  bool HandleFrame(const VxUInt8* p, VxUInt32 n) override {
    frames.push_back(Bytes(p, p + n));
    return !refuse;
  }
};

Bytes Frame(const Bytes& in_payload) {
  Bytes out(4);
  const VxUInt32 n = (VxUInt32)in_payload.size();
  std::memcpy(out.data(), &n, 4);
  out.insert(out.end(), in_payload.begin(), in_payload.end());
  return out;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Length(VxUInt32 n) {
  Bytes out(4);
  std::memcpy(out.data(), &n, 4);
  return out;
}

// Runs every segment through the receiver, one pass each; false when it dropped the peer.
bool RunPasses(FrameReceiver& r, SegmentSource& src, Recorder& rec) {
  while (!src.segments.empty() || !src.current.empty()) {
    src.NextPass();
    if (!r.Receive(src, rec)) return false;
  }
  return true;
}

// A fresh receiver fed the segments, one pass each.
struct Outcome {
  bool keeps;
  std::vector<Bytes> frames;
  VxUInt32 bufferSize;
  VxUInt32 held;
};
Outcome Feed(const std::vector<Bytes>& in_segments) {
  FrameReceiver r;
  EXPECT_TRUE(r.Init());
  SegmentSource src;
  for (const Bytes& s : in_segments) src.segments.push_back(s);
  Recorder rec;
  const bool keeps = RunPasses(r, src, rec);
  return Outcome{keeps, rec.frames, r.GetBufferSize(), r.GetHeldBytes()};
}

}  // namespace

TEST(VxFrameReceiver, FramesAreDispatchedOnceHoweverTheStreamCutsThem) {
  ScopedMemoryMgr mm;
  const Bytes a = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes b = {9, 10, 11};
  EXPECT_EQ((Bytes{8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), Frame(a));
  const Bytes two = Cat(Frame(a), Frame(b));
  struct Case {
    const char* name;
    std::vector<Bytes> segments;
    std::vector<Bytes> expected;
  } cases[] = {
      {"one frame", {Frame(a)}, {a}},
      {"two frames in one segment", {two}, {a, b}},
      {"split inside the length", {Bytes(two.begin(), two.begin() + 2), Bytes(two.begin() + 2, two.end())}, {a, b}},
      {"split inside the second length",
       {Bytes(two.begin(), two.begin() + 14), Bytes(two.begin() + 14, two.end())}, {a, b}},
      {"byte by byte", {}, {a, b}},
      {"empty payload", {Frame({})}, {Bytes()}},
      {"empty payload between two", {Cat(Cat(Frame(b), Frame({})), Frame(a))}, {b, Bytes(), a}},
  };
  for (VxUInt8 byte : two) cases[4].segments.push_back(Bytes{byte});
  for (const Case& c : cases) {
    const Outcome o = Feed(c.segments);
    EXPECT_TRUE(o.keeps) << c.name;
    EXPECT_EQ(c.expected, o.frames) << c.name;
    EXPECT_EQ(0u, o.held) << c.name;
  }
}

TEST(VxFrameReceiver, LargeFramesGrowTheBufferOnlyAfterAGoodFrameAndHugeLengthsDropThePeer) {
  ScopedMemoryMgr mm;
  const Bytes big(20000, 0x5A);
  const Bytes small = {1};
  struct Case {
    const char* name;
    std::vector<Bytes> segments;
    bool keeps;
    size_t framesSeen;
    VxUInt32 bufferSize;
  } cases[] = {
      {"a first frame of 20000", {Frame(big)}, false, 0, 16384},
      {"20000 after one frame", {Frame(small), Frame(big)}, true, 2, 20004},
      // 4 + L wraps a u32 here; the length is refused, not taken as a 0-byte frame.
      {"length 2^32 - 4 after one frame", {Frame(small), Cat(Length(0xFFFFFFFCu), Bytes(64, 0))}, false, 1, 16384},
      {"length above 64 MiB after one frame", {Frame(small), Cat(Length(64u * 1024 * 1024 + 1), Bytes(8, 0))}, false,
       1, 16384},
  };
  for (const Case& c : cases) {
    const Outcome o = Feed(c.segments);
    EXPECT_EQ(c.keeps, o.keeps) << c.name;
    EXPECT_EQ(c.framesSeen, o.frames.size()) << c.name;
    EXPECT_EQ(c.bufferSize, o.bufferSize) << c.name;
    if (c.framesSeen == 2) {
      EXPECT_EQ(big, o.frames[1]);
    }
  }

  // A refused frame drops the peer; a new peer starts clean with the grown buffer.
  FrameReceiver r;
  ASSERT_TRUE(r.Init());
  SegmentSource src;
  src.segments = {Cat(Frame(small), Frame(small))};
  Recorder rec;
  rec.refuse = true;
  EXPECT_FALSE(RunPasses(r, src, rec));
  EXPECT_EQ(1u, rec.frames.size());
  EXPECT_EQ(0u, r.GetHeldBytes());
}

TEST(VxFrameReceiver, AFrameWithoutRoomIsDiscardedAsItArrivesWithoutWaiting) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  FrameReceiver r;
  ASSERT_TRUE(r.Init());
  const Bytes big(30000, 0x11);
  const Bytes after = {7, 7};
  const Bytes stream = Cat(Cat(Frame({1}), Frame(big)), Frame(after));
  SegmentSource src;
  // The big frame comes in three segments; the receiver must not wait for the later ones.
  src.segments = {Bytes(stream.begin(), stream.begin() + 10000), Bytes(stream.begin() + 10000, stream.begin() + 25000),
                  Bytes(stream.begin() + 25000, stream.end())};
  Recorder rec;
  FailingMemHooks::Reset();
  FailingMemHooks::FailFromCall(1);
  src.NextPass();
  ASSERT_TRUE(r.Receive(src, rec));
  EXPECT_EQ(1u, rec.frames.size());
  EXPECT_EQ(16384u, r.GetBufferSize());
  EXPECT_GT(r.GetDiscardLeft(), 0u);
  EXPECT_EQ(0, src.PollNow()) << "the pass ended with the segment it had";
  FailingMemHooks::Disarm();
  ASSERT_TRUE(RunPasses(r, src, rec));
  ASSERT_EQ(2u, rec.frames.size());
  EXPECT_EQ(after, rec.frames[1]);
  EXPECT_EQ(0u, r.GetDiscardLeft());
}
