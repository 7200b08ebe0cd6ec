// The source base: the end-of-buffer rule over loop passes, time skips, the seek conversion,
// durations and the stop-looping rule, on a source that produces position-stamped frames.
#include <gtest/gtest.h>

#include <vector>

#include "base/VxAudioFormat.h"
#include "playback/VxPBI.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "voice/VxSrcBaseEx.h"
#include "voice/VxVPLNode.h"

namespace {

// Mono 16-bit frames whose sample is their position in the media.
class CountingSource : public CVxSrcBaseEx {
 public:
  CountingSource(CVxPBI* in_pCtx, VxUInt32 in_uTotal, VxUInt32 in_uLoopStart, VxUInt32 in_uLoopEnd)
      : CVxSrcBaseEx(in_pCtx) {
    m_uTotalSamples = in_uTotal;
    m_uPCMLoopStart = in_uLoopStart;
    m_uPCMLoopEnd = in_uLoopEnd;
  }
  VXRESULT StartStream(VxUInt8*, VxUInt32) override { return VX_Success; }
  void GetBuffer(VxVPLState& io_state) override {
    // The loop end is inclusive and the total is a count, so the loop end gets the added 1 to make
    // both exclusive limits. The cast comes before the addition, so a loop end of 0xFFFFFFFF
    // cannot wrap to 0.
    const VxUInt64 uLimit = DoLoop() ? (VxUInt64)m_uPCMLoopEnd + 1 : m_uTotalSamples;
    VxUInt32 n = uRead;
    // Cuts the read at the limit, so that no buffer straddles the loop end or the end of the
    // media: at position 180 with loop end 199, a read of 50 becomes 20.
    if (m_uCurSample + n > uLimit) n = (VxUInt32)(uLimit - m_uCurSample);
    // The stamp is 16 bits wide and m_out holds 1024 samples, so media pulled for their stamps
    // must stay below 32,768 frames and uRead must not exceed 1024.
    for (VxUInt32 i = 0; i < n; ++i) m_out[i] = (VxInt16)(m_uCurSample + i);
    VxChannelConfig mono;
    mono.SetStandard(0x4);
    // GetBuffer never advances m_uCurSample itself. Moving the position, wrapping at the loop end
    // and choosing the result are left to this base call, which is what the tests observe.
    SubmitBufferAndUpdate(m_out, (VxUInt16)n, 48000, mono, io_state);
  }
  VXRESULT ChangeSourcePosition() override { return VX_Success; }
  void SetPosition(VxUInt32 in_uPos) { m_uCurSample = in_uPos; }

  VxUInt32 uRead = 50;

 private:
  VxInt16 m_out[1024];
};

// What one GetBuffer call gave. A buffer without data has 0xFFFFFFFF as its start, which cannot be
// mistaken for a position in these short media.
struct Pulled {
  VxUInt32 start;
  VXRESULT result;
};

class SrcBaseEx : public ::testing::Test {
 protected:
  void SetUp() override {
    VxAudioFormat f;
    VxChannelConfig mono;
    mono.SetStandard(0x4);
    f.SetAll(48000, mono, 16, 2, VX_INT, VX_INTERLEAVED);
    m_pbi.SetMediaFormat(f);
  }
  // Pulls until the source stops answering VX_DataReady: the first frame and result of each buffer.
  std::vector<Pulled> PullAll(CountingSource& io_src) {
    std::vector<Pulled> out;
    VXRESULT e = VX_DataReady;
    // The cap of 100 buffers ends the pull even if a source loops forever; the size comparison in
    // the caller then fails instead of the test hanging.
    while (e == VX_DataReady && out.size() < 100) {
      VxVPLState st;
      io_src.GetBuffer(st);
      e = st.result;
      out.push_back({st.HasData() ? (VxUInt32) static_cast<const VxInt16*>(st.GetInterleavedData())[0] : 0xFFFFFFFF, e});
    }
    return out;
  }
  // Declared before m_pbi, so it is constructed first and destroyed last.
  vxtest::ScopedMemoryMgr m_mem;
  CVxPBI m_pbi{nullptr, nullptr, 1};
};

TEST_F(SrcBaseEx, TwoPassesOfTheLoopThenPlaysOnToTheEnd) {
  m_pbi.SetLooping(2);
  CountingSource src(&m_pbi, 300, 100, 199);
  const std::vector<Pulled> got = PullAll(src);
  // The buffer that starts at 150 ends on the loop end, so the next one starts at 100 while a pass
  // remains and at 200 after the second. The last buffer carries both its frames and
  // VX_NoMoreData.
  const std::vector<Pulled> want = {{0, VX_DataReady},   {50, VX_DataReady},  {100, VX_DataReady},
                                    {150, VX_DataReady}, {100, VX_DataReady}, {150, VX_DataReady},
                                    {200, VX_DataReady}, {250, VX_NoMoreData}};
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].start, got[i].start) << i;
    EXPECT_EQ(want[i].result, got[i].result) << i;
  }
  EXPECT_EQ(300u, src.GetCurSample());
}

TEST_F(SrcBaseEx, EndlessLoopingHasNoDurationAndNeverCountsDown) {
  m_pbi.SetLooping(0);
  CountingSource src(&m_pbi, 300, 100, 199);
  EXPECT_EQ(0.0f, src.GetDuration());
  // Forty reads of 50 frames are 2,000 frames, far beyond the 300 of the media, so a loop count
  // that ran down would show as VX_NoMoreData.
  for (int i = 0; i < 40; ++i) {
    VxVPLState st;
    src.GetBuffer(st);
    ASSERT_EQ(VX_DataReady, st.result);
  }
  EXPECT_EQ(0u, src.GetLoopCnt());
  // A time skip across the loop end leaves it endless too.
  VxUInt32 n = 1000;
  src.TimeSkip(n);
  EXPECT_EQ(0u, src.GetLoopCnt());
}

TEST_F(SrcBaseEx, DurationCountsTheLoopPasses) {
  m_pbi.SetLooping(3);
  CountingSource src(&m_pbi, 48000, 0, 23999);
  // 48,000 + 2 × 24,000 frames at 48 kHz.
  EXPECT_FLOAT_EQ(2000.0f, src.GetDuration());
  EXPECT_FLOAT_EQ(1000.0f, src.GetDurationNoLoop());
}

TEST_F(SrcBaseEx, TimeSkipWrapsAtMostOnceAndStopsAtTheEnd) {
  struct Case {
    const char* name;
    VxUInt16 looping;
    VxUInt32 from, skip;
    VxUInt32 wantSkipped, wantPos;
    VxUInt16 wantLoops;
    VXRESULT wantResult;
  };
  // In the first row only 50 of the 1,000 frames are skipped, 150 to 199; the position wraps to
  // 100, one loop is used up and the other 950 frames are dropped. The caller learns this from the
  // count written back.
  const Case cases[] = {
      {"across the loop end", 2, 150, 1000, 50, 100, 1, VX_DataReady},
      {"endless across the loop end", 0, 150, 1000, 50, 100, 0, VX_DataReady},
      {"inside the loop", 2, 110, 20, 20, 130, 2, VX_DataReady},
      {"past the end without looping", 1, 250, 1000, 50, 300, 1, VX_NoMoreData},
      {"to the end exactly", 1, 250, 50, 50, 300, 1, VX_NoMoreData},
  };
  for (const Case& c : cases) {
    m_pbi.SetLooping(c.looping);
    CountingSource src(&m_pbi, 300, 100, 199);
    src.SetPosition(c.from);
    // TimeSkip takes the request and returns the frames really skipped in the same variable, so
    // each case needs its own copy.
    VxUInt32 n = c.skip;
    EXPECT_EQ(c.wantResult, src.TimeSkip(n)) << c.name;
    EXPECT_EQ(c.wantSkipped, n) << c.name;
    EXPECT_EQ(c.wantPos, src.GetCurSample()) << c.name;
    EXPECT_EQ(c.wantLoops, src.GetLoopCnt()) << c.name;
  }
}

// An empty read must differ from the end of the media: the result is VX_NoDataReady, not
// VX_NoMoreData, and the position stays where the next read can resume.
TEST_F(SrcBaseEx, NoFramesIsNoDataAndLeavesThePosition) {
  CountingSource src(&m_pbi, 300, 0, 0);
  src.SetPosition(120);
  src.uRead = 0;
  VxVPLState st;
  src.GetBuffer(st);
  EXPECT_EQ(VX_NoDataReady, st.result);
  EXPECT_EQ(0u, st.uValidFrames);
  EXPECT_EQ(120u, src.GetCurSample());
}

TEST_F(SrcBaseEx, SeekPositionsFoldIntoTheLoop) {
  // Half the duration of a non-looping 48,000-frame media at 48 kHz.
  {
    m_pbi.SetLooping(1);
    CountingSource src(&m_pbi, 48000, 0, 47999);
    m_pbi.SetSourceSeekPercent(0.5f, false);
    EXPECT_EQ(24000u, src.GetSourceOffset());
  }
  // The unrolled timeline of region 100..199 played 3 times.
  struct Case {
    VxUInt32 absolute, wantPos;
    VxUInt16 wantLoops;
  };
  // Offset 250 is 150 frames past the loop start: one whole pass of 100 and 50 more, so position
  // 150 with 2 loops left. The three passes end at unrolled frame 400, so 450 lies 50 frames after
  // the loop, at 250, with the count at 1.
  const Case cases[] = {{50, 50, 3}, {150, 150, 3}, {250, 150, 2}, {350, 150, 1}, {450, 250, 1}};
  m_pbi.SetLooping(3);
  CountingSource src(&m_pbi, 300, 100, 199);
  for (const Case& c : cases) {
    VxUInt32 pos = 0;
    VxUInt16 loops = 0;
    src.AbsoluteToRelativeSourceOffset(c.absolute, pos, loops);
    EXPECT_EQ(c.wantPos, pos) << c.absolute;
    EXPECT_EQ(c.wantLoops, loops) << c.absolute;
  }
}

TEST_F(SrcBaseEx, StopLoopingFinishesThePassThenPlaysOut) {
  m_pbi.SetLooping(3);
  CountingSource src(&m_pbi, 300, 100, 199);
  std::vector<Pulled> got;
  // These reads leave the position at 150, in the middle of a pass, so the buffers after
  // StopLooping show that the pass is finished before frames 200 to 299 play.
  for (int i = 0; i < 3; ++i) {  // 0, 50, 100: inside the first pass
    VxVPLState st;
    src.GetBuffer(st);
  }
  EXPECT_EQ(VX_Success, src.StopLooping());
  got = PullAll(src);
  const std::vector<VxUInt32> want = {150, 200, 250};
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], got[i].start) << i;
  EXPECT_EQ(VX_NoMoreData, got.back().result);
}

TEST_F(SrcBaseEx, OffsetSeekIsNotSupported) {
  CountingSource src(&m_pbi, 300, 0, 0);
  vxtest::AssertRecorder rec;
  EXPECT_EQ(VX_NotImplemented, src.Seek(10u));
}

}  // namespace
