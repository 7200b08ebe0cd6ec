// Seeks on a looping automatic stream: wherever the client moves, inside the loop, to its end, past
// it or past the file's end, its next buffers hold the bytes it would read had it played through
// from there with the loop in effect (a position at or past the loop end goes on at the loop
// start), whatever was buffered, in flight or still held by the client at the time of the seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "stream/StreamFixture.h"
#include "support/AssertRecorder.h"
#include "support/HangWatchdog.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kFileSize = 12000;
constexpr VxUInt32 kBufferSize = 1024;
// About six buffers ahead at the default 380 ms target: once the client has taken a few, the
// stream's buffers and transfers run over the loop end into the loop start.
constexpr VxReal32 kThroughput = 16.0f;
constexpr int kBuffersAfterSeek = 9;  // more than one pass of every loop below

constexpr VxUInt32 kLoopUnchanged = 0xFFFFFFFF;

struct Seek {
  const char* name;
  VxUInt32 blockSize;  // the low-level block size
  VxUInt32 loopStart, loopEnd;  // loop end 0: no loop
  int taken;          // buffers the client takes (and releases) before the seek
  bool holdLast;      // the last of them stays granted over the seek
  bool inFlight;      // the transfers the stream asks for after the taking are still pending
  VxInt64 offset;
  VxMoveMethod method;
  VxUInt32 loopEndAfterSeek = kLoopUnchanged;  // a loop end set between the seek and the next buffer
};

// Where and how large the client's next buffers are from a position: one at or past the loop end
// goes on at the loop start; each buffer runs to the next transfer boundary (transfers start on
// the block grid, at the loop start or where the one before ended) and stops at the loop end.
// Without a loop, the buffers end with the file's.
std::vector<std::pair<VxUInt64, VxUInt32>> ExpectedFrom(VxUInt32 in_uBlockSize, VxUInt32 in_uLoopStart,
                                                         VxUInt32 in_uLoopEnd, VxUInt64 in_uPos, int in_count) {
  const VxUInt64 uLoopStart = in_uLoopStart - in_uLoopStart % in_uBlockSize;
  const VxUInt64 uLoopEnd = in_uLoopEnd ? std::min<VxUInt64>(in_uLoopEnd, kFileSize) : kFileSize;
  std::vector<std::pair<VxUInt64, VxUInt32>> out;
  VxUInt64 uPos = in_uLoopEnd && in_uPos >= uLoopEnd ? uLoopStart : in_uPos;
  VxUInt64 uTransferStart = uPos - uPos % in_uBlockSize;
  for (int i = 0; i < in_count && uPos < kFileSize; ++i) {
    const VxUInt64 uEnd = std::min(uTransferStart + kBufferSize, uLoopEnd);
    out.emplace_back(uPos, (VxUInt32)(uEnd - uPos));
    uPos = uTransferStart = in_uLoopEnd && uEnd >= uLoopEnd ? uLoopStart : uEnd;
  }
  return out;
}

}  // namespace

class AutoStreamLoopSeek : public StreamFixture {
 protected:
  // The file's bytes at a position (the indexed file tells each word's position).
  bool Holds(const void* in_pData, VxUInt64 in_uPos, VxUInt32 in_uSize) {
    const std::vector<VxUInt8>& file = m_hook.files["loop"].data;
    return in_uPos + in_uSize <= file.size() && std::memcmp(in_pData, file.data() + in_uPos, in_uSize) == 0;
  }
  // Where a buffer's first whole word says it comes from, for the failure messages.
  static std::string Origin(const void* in_pData, VxUInt32 in_uSize) {
    return in_uSize >= 4 ? "the buffer holds file words from about " + std::to_string(FakeIOHook::PositionOf(in_pData))
                         : "the buffer is " + std::to_string(in_uSize) + " bytes";
  }

  // Takes the case's first buffers, seeks, and checks the next buffers' positions, sizes and bytes.
  void RunSeek(const Seek& s) {
    // Assertions are recorded here and each one stops the case: the stream would go on from
    // wherever its recovery left it.
    AssertRecorder asserts;
    m_hook.uBlockSize = s.blockSize;
    m_hook.bHoldTransfers = false;
    VxAutoStmHeuristics h = {kThroughput, s.loopStart, s.loopEnd, 0, 50};
    VxAutoStmBufSettings buf = {kBufferSize, 0, 0};
    VX::IVxAutoStream* p = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("loop"), h, &buf, p, true, false));
    // However the case ends, the stream goes and no transfer stays held.
    struct Cleanup {
      FakeIOHook& hook;
      VX::IVxAutoStream* p;
      ~Cleanup() {
        hook.bHoldTransfers = false;
        hook.ReleaseAll();
        p->Destroy();
      }
    } cleanup{m_hook, p};
    ASSERT_EQ(VX_Success, p->Start());
    // The client takes its first buffers as a voice would, with the loop in effect.
    const std::vector<std::pair<VxUInt64, VxUInt32>> before =
        ExpectedFrom(s.blockSize, s.loopStart, s.loopEnd, 0, s.taken);
    void* data = nullptr;
    VxUInt32 size = 0;
    void* held = nullptr;
    VxUInt32 avail = 0;
    for (int i = 0; i < s.taken; ++i) {
      // Each taking from a settled stream, so that the in-flight cases hold only what follows.
      ASSERT_TRUE(WaitUntil([&] { return p->QueryBufferingStatus(avail) == VX_NoMoreData; })) << i;
      if (i == s.taken - 1 && s.inFlight) m_hook.bHoldTransfers = true;  // what the last taking asks for waits
      ASSERT_EQ(VX_DataReady, p->GetBuffer(data, size, true)) << i;
      ASSERT_EQ(before[i].second, size) << i;
      ASSERT_TRUE(Holds(data, before[i].first, size)) << i << ": " << Origin(data, size);
      if (i == s.taken - 1 && s.holdLast)
        held = data;
      else
        ASSERT_EQ(VX_Success, p->ReleaseBuffer());
    }
    if (s.inFlight) {
      ASSERT_TRUE(WaitUntil([&] { return m_hook.NumHeld() > 0; }));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return p->QueryBufferingStatus(avail) == VX_NoMoreData; }));
    }
    VxInt64 iBase = 0;
    if (s.method == VX_MoveEnd) iBase = kFileSize;
    if (s.method == VX_MoveCurrent) iBase = (VxInt64)p->GetPosition(nullptr);
    const VxUInt64 uTarget = (VxUInt64)(iBase + s.offset);
    ASSERT_EQ(VX_Success, p->SetPosition(s.offset, s.method));
    EXPECT_EQ(uTarget, p->GetPosition(nullptr));
    if (s.inFlight) {
      m_hook.bHoldTransfers = false;
      m_hook.ReleaseAll();
    }
    VxUInt32 uLoopEnd = s.loopEnd;
    if (s.loopEndAfterSeek != kLoopUnchanged) {
      uLoopEnd = s.loopEndAfterSeek;
      VxAutoStmHeuristics loop = {kThroughput, s.loopStart, uLoopEnd, 0, 50};
      ASSERT_EQ(VX_Success, p->SetHeuristics(loop));
    }
    const std::vector<std::pair<VxUInt64, VxUInt32>> after =
        ExpectedFrom(s.blockSize, s.loopStart, uLoopEnd, uTarget, kBuffersAfterSeek);
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE("buffer " + std::to_string(i) + " after the seek");
      const bool bLast = uLoopEnd == 0 && after[i].first + after[i].second == kFileSize;
      ASSERT_EQ(bLast ? VX_NoMoreData : VX_DataReady, p->GetBuffer(data, size, true));
      ASSERT_EQ(0u, asserts.Count()) << asserts.Expressions().front();
      ASSERT_EQ(after[i].second, size) << "expected the bytes from " << after[i].first << "; " << Origin(data, size);
      ASSERT_TRUE(Holds(data, after[i].first, size)) << "expected the bytes from " << after[i].first << "; "
                                                     << Origin(data, size);
      if (held) {
        // Granted before the seek, the held buffer kept its bytes until the client gave it back
        // (buffers go back in the order granted, so it goes first).
        ASSERT_TRUE(Holds(held, before.back().first, before.back().second)) << Origin(held, before.back().second);
        ASSERT_EQ(VX_Success, p->ReleaseBuffer());
        held = nullptr;
      }
      ASSERT_EQ(VX_Success, p->ReleaseBuffer());
    }
    EXPECT_EQ(VX_Fail, p->ReleaseBuffer());
    EXPECT_EQ(0u, asserts.Count());
  }

 private:
  HangWatchdog m_watchdog{"a seek on a looping automatic stream", std::chrono::seconds(240)};
};

TEST_F(AutoStreamLoopSeek, TheNextBuffersFollowTheLoopFromWhereverTheClientMoves) {
  AddDevice(DefaultDevice());
  m_hook.AddIndexedFile("loop", kFileSize);
  // Loop [2100, 6500): its end lies inside a transfer of the 1,024-byte grid ([6144, 7168)) and,
  // for 512-byte blocks, inside a block ([6144, 6656)); its start moves down to 2048 on them.
  // Loop [2100, end of file): the last transfer is short, cut by the file's end.
  const Seek seeks[] = {
      {"inside the loop, views buffered over the wrap", 1, 2100, 6500, 3, false, false, 4000, VX_MoveBegin},
      {"inside the loop, 512-byte blocks", 512, 2100, 6500, 3, false, false, 4100, VX_MoveBegin},
      {"inside the loop's last block", 512, 2100, 6500, 6, false, false, 6400, VX_MoveBegin},
      {"before the loop start", 512, 2100, 6500, 4, false, false, 1000, VX_MoveBegin},
      {"at the loop end", 1, 2100, 6500, 6, false, false, 6500, VX_MoveBegin},
      {"at the loop end, its block next to grant", 512, 2100, 6500, 6, false, false, 6500, VX_MoveBegin},
      {"at the loop end, the loop start next to grant", 512, 2100, 6500, 7, false, false, 6500, VX_MoveBegin},
      {"at the loop end from the current position", 512, 2100, 6500, 6, false, false, 356, VX_MoveCurrent},
      {"past the loop end", 1, 2100, 6500, 6, false, false, 6800, VX_MoveBegin},
      {"past the loop end, inside its block", 512, 2100, 6500, 6, false, false, 6600, VX_MoveBegin},
      {"past the loop end, a later block", 512, 2100, 6500, 6, false, false, 7200, VX_MoveBegin},
      {"at the file's end", 512, 2100, 6500, 3, false, false, 0, VX_MoveEnd},
      {"past the file's end", 1, 2100, 6500, 3, false, false, 500, VX_MoveEnd},
      {"past the file's end, 512-byte blocks", 512, 2100, 6500, 3, false, false, 700, VX_MoveEnd},
      {"at the loop end, the buffer before it held", 512, 2100, 6500, 6, true, false, 6500, VX_MoveBegin},
      {"past the loop end, a buffer held", 1, 2100, 6500, 7, true, false, 6700, VX_MoveBegin},
      {"inside the loop, a buffer held", 512, 2100, 6500, 7, true, false, 3000, VX_MoveBegin},
      {"at the loop end, transfers in flight", 512, 2100, 6500, 6, false, true, 6500, VX_MoveBegin},
      {"past the loop end, transfers in flight", 1, 2100, 6500, 4, false, true, 7000, VX_MoveBegin},
      {"at the loop end, a buffer held, transfers in flight", 512, 2100, 6500, 6, true, true, 6500, VX_MoveBegin},
      {"loop to the file's end, at its end", 512, 2100, kFileSize, 3, false, false, 0, VX_MoveEnd},
      {"loop to the file's end, inside its last block", 512, 2100, kFileSize, 3, false, false, 11900, VX_MoveBegin},
      {"loop to the file's end, past it", 1, 2100, kFileSize, 3, false, false, 40, VX_MoveEnd},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.name);
    RunSeek(s);
  }
}

// The client's position stays where it asked until it takes its next buffer: a loop dropped or
// set in between decides whether a position at or past the loop end goes on at the loop start.
TEST_F(AutoStreamLoopSeek, ALoopChangedAfterTheSeekDecidesWhereTheClientGoesOn) {
  AddDevice(DefaultDevice());
  m_hook.AddIndexedFile("loop", kFileSize);
  const Seek seeks[] = {
      {"at the loop end, the loop dropped", 512, 2100, 6500, 6, false, false, 6500, VX_MoveBegin, 0},
      {"past the loop end, the loop dropped", 1, 2100, 6500, 6, false, false, 6800, VX_MoveBegin, 0},
      {"past a loop set after the seek", 512, 2100, 0, 6, false, false, 6600, VX_MoveBegin, 6500},
      {"at the end of a loop set after the seek, a buffer held", 1, 2100, 0, 6, true, false, 6500, VX_MoveBegin,
       6500},
      {"inside a loop set after the seek", 512, 2100, 0, 6, false, false, 6400, VX_MoveBegin, 6500},
      {"past a loop end moved below the seek", 512, 2100, 9000, 6, false, false, 6600, VX_MoveBegin, 6500},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.name);
    RunSeek(s);
  }
}
