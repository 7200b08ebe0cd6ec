// Position, unrolled offsets, seek table, envelope and time skip: the worked examples and their
// edges, each against numbers computed here.
#include <gtest/gtest.h>

#include <cmath>

#include "support/ScopedMemoryMgr.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaHelpers.h"
#include "vxbank/VxmWriter.h"

using namespace VX::SrcMedia;

namespace {

Position::State Pos(VxUInt32 in_total, VxUInt32 in_loopStart, VxUInt32 in_loopEnd, VxUInt16 in_loops,
                    VxUInt32 in_rate = 48000) {
  Position::State s;
  Position::Init(s, in_rate, in_total, in_loopStart, in_loopEnd, in_loops);
  return s;
}

}  // namespace

TEST(SrcMediaPosition, ForwardLoopsBackAndEnds) {
  Position::State s = Pos(1000, 0, 999, 2);
  bool looped = false;
  EXPECT_EQ(VX_DataReady, Position::Forward(s, 1000, looped));
  EXPECT_TRUE(looped);
  EXPECT_EQ(0u, s.uCurSample);
  EXPECT_EQ(1, s.uLoopCnt);
  EXPECT_EQ(VX_NoMoreData, Position::Forward(s, 1000, looped));
  EXPECT_FALSE(looped);
  EXPECT_EQ(1000u, s.uCurSample);
  // Endless: the count never changes and the duration is 0.
  Position::State e = Pos(1000, 100, 199, 0);
  e.uCurSample = 150;
  EXPECT_EQ(VX_DataReady, Position::Forward(e, 50, looped));
  EXPECT_TRUE(looped);
  EXPECT_EQ(100u, e.uCurSample);
  EXPECT_EQ(0, e.uLoopCnt);
  EXPECT_EQ(0.0f, Position::Duration(e, 0));
  EXPECT_EQ(VX_NoDataReady, Position::Forward(e, 0, looped));
}

TEST(SrcMediaPosition, ClampAndDurations) {
  Position::State s = Pos(1000, 0, 999, 1);
  s.uCurSample = 900;
  VxUInt32 n = 300;
  Position::ClampFrames(s, n);
  EXPECT_EQ(100u, n);
  Position::State l = Pos(1000, 100, 199, 3);
  l.uCurSample = 150;
  n = 300;
  Position::ClampFrames(l, n);
  EXPECT_EQ(50u, n);  // up to loop end + 1
  // 1000 + 2 × 100 frames at 48 kHz.
  EXPECT_FLOAT_EQ(1200.0f * 1000.0f / 48000.0f, Position::Duration(l, 3));
  EXPECT_FLOAT_EQ(1000.0f * 1000.0f / 48000.0f, Position::DurationNoLoop(l));
  // A loop end at the top of the range does not wrap the limit to 0.
  Position::State top = Pos(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0);
  EXPECT_EQ(0x100000000ull, Position::GetLimit(top));
}

TEST(SrcMediaPosition, AbsoluteToRelative) {
  struct Case {
    VxUInt32 absolute, loopStart, loopEnd;
    VxUInt16 loops;
    VxUInt32 position;
    VxUInt16 remaining;
  };
  const Case cases[] = {
      {250, 100, 199, 3, 150, 2},
      {450, 100, 199, 2, 350, 1},
      {250, 100, 199, 1, 250, 1},   // no looping: unchanged
      {150, 100, 199, 3, 150, 3},   // inside the first pass
      {199, 100, 199, 3, 199, 3},
      {200, 100, 199, 3, 100, 2},
      {1234567, 100, 199, 0, 167, 0},  // endless: modulo the loop, count stays 0
      {250, 199, 199, 3, 250, 3},   // a one-frame "loop" with end = start is not mapped
  };
  for (const Case& c : cases) {
    VxUInt32 p = 0;
    VxUInt16 r = 0;
    AbsoluteToRelativeSourceOffset(c.absolute, c.loopStart, c.loopEnd, c.loops, p, r);
    EXPECT_EQ(c.position, p) << c.absolute << " " << c.loops;
    EXPECT_EQ(c.remaining, r) << c.absolute << " " << c.loops;
  }
}

TEST(SrcMediaSeekTable, OffsetsFromPacketSizes) {
  vxtest::ScopedMemoryMgr mem;
  const VxUInt8 table[] = {10, 0, 20, 0, 0x2C, 1, 7, 0};  // 10, 20, 300, 7 (unaligned copy source below)
  VxUInt8 unaligned[9];
  std::memcpy(unaligned + 1, table, 8);
  ConstantFrameSeekTable t;
  ASSERT_EQ(VX_Success, t.Init(4, unaligned + 1, 1024));
  EXPECT_EQ(300, t.GetPacketSize(2));
  EXPECT_EQ(0u, t.GetPacketDataOffsetFromIndex(0));
  EXPECT_EQ(330u, t.GetPacketDataOffsetFromIndex(3));
  EXPECT_EQ(337u, t.GetPacketDataOffsetFromIndex(4));
  EXPECT_EQ(10u, t.GetPacketDataOffset(2047));  // packet 1 starts after packet 0
  EXPECT_EQ(30u, t.GetPacketDataOffset(2048));
  t.Term();
  EXPECT_EQ(0u, t.Length());
  ConstantFrameSeekTable z;
  ASSERT_EQ(VX_Success, z.Init(1, table, 0));
  EXPECT_EQ(0u, z.GetPacketDataOffset(5000));
}

TEST(SrcMediaEnvelope, InterpolatesRestartsAfterLoopAndAnswersBeforeTheFirstPoint) {
  vxtest::ScopedMemoryMgr mem;
  auto make = [](const std::vector<vxbank::VxmEnvelopePoint>& in_points, float in_peak) {
    return vxbank::VxdPayload(1.0f, 1.0f, in_peak, in_points);
  };
  vxbank::Bytes v = make({{0, 10}, {100, 20}, {300, 0}}, 2.0f);
  const VxFileParser::AnalysisData* d = reinterpret_cast<const VxFileParser::AnalysisData*>(v.data());
  EnvelopeAnalyzer::State s;
  EnvelopeAnalyzer::Init(s);
  auto ref = [](float a) { return -a - 2.0f; };
  EXPECT_FLOAT_EQ(ref(10.0f), EnvelopeAnalyzer::GetEnvelope(s, d, 0));
  EXPECT_FLOAT_EQ(ref(15.0f), EnvelopeAnalyzer::GetEnvelope(s, d, 50));
  EXPECT_FLOAT_EQ(ref(20.0f), EnvelopeAnalyzer::GetEnvelope(s, d, 100));  // exactly at a point
  EXPECT_EQ(1u, s.uLastEnvelopePtIdx);
  EXPECT_FLOAT_EQ(ref(10.0f), EnvelopeAnalyzer::GetEnvelope(s, d, 200));
  EXPECT_FLOAT_EQ(ref(0.0f), EnvelopeAnalyzer::GetEnvelope(s, d, 5000));  // past the last point
  EXPECT_EQ(2u, s.uLastEnvelopePtIdx);
  EXPECT_FLOAT_EQ(ref(12.0f), EnvelopeAnalyzer::GetEnvelope(s, d, 20));  // looped back: walks again
  EXPECT_EQ(0u, s.uLastEnvelopePtIdx);
  // No data, no points.
  EXPECT_EQ(0.0f, EnvelopeAnalyzer::GetEnvelope(s, nullptr, 10));
  vxbank::Bytes empty = make({}, 2.0f);
  EXPECT_EQ(0.0f, EnvelopeAnalyzer::GetEnvelope(s, reinterpret_cast<const VxFileParser::AnalysisData*>(empty.data()), 10));
  // A first point not at 0: positions before it get the first point's level, and the walk ends.
  vxbank::Bytes late = make({{500, 6}, {600, 8}}, 1.0f);
  const VxFileParser::AnalysisData* l = reinterpret_cast<const VxFileParser::AnalysisData*>(late.data());
  EnvelopeAnalyzer::State ls;
  EnvelopeAnalyzer::Init(ls);
  EXPECT_FLOAT_EQ(-8.0f, EnvelopeAnalyzer::GetEnvelope(ls, l, 550));
  EXPECT_EQ(0u, ls.uLastEnvelopePtIdx);
  EXPECT_FLOAT_EQ(-7.0f, EnvelopeAnalyzer::GetEnvelope(ls, l, 100));
  EXPECT_FLOAT_EQ(-9.0f, EnvelopeAnalyzer::GetEnvelope(ls, l, 600));
  EXPECT_FLOAT_EQ(-7.0f, EnvelopeAnalyzer::GetEnvelope(ls, l, 0));
}

TEST(SrcMediaTimeSkip, FractionsCarryAndTheLimitShortensTheFrames) {
  // Ratio 0.5 (24 kHz source, 48 kHz output): 3 output frames advance 1, then 2 source frames.
  Position::State p = Pos(1000, 0, 999, 1, 24000);
  VirtualVoice::TimeSkipState t;
  VirtualVoice::StartTimeSkip(t, p, 48000);
  VxUInt32 frames = 3, skipped = 0;
  EXPECT_EQ(VX_DataReady, VirtualVoice::AdvanceTimeSkip(t, frames, p, skipped));
  EXPECT_EQ(1u, skipped);
  EXPECT_EQ(3u, frames);
  frames = 3;
  EXPECT_EQ(VX_DataReady, VirtualVoice::AdvanceTimeSkip(t, frames, p, skipped));
  EXPECT_EQ(2u, skipped);
  EXPECT_EQ(3u, p.uCurSample);
  // Near the end: 1000 output frames at ratio 0.5 would be 500 source frames; 7 remain.
  p.uCurSample = 993;
  VirtualVoice::StartTimeSkip(t, p, 48000);
  frames = 1000;
  EXPECT_EQ(VX_NoMoreData, VirtualVoice::AdvanceTimeSkip(t, frames, p, skipped));
  EXPECT_EQ(7u, skipped);
  EXPECT_EQ(14u, frames);
  // Looping: the position wraps and the fractional position restarts from the loop start.
  Position::State lp = Pos(1000, 100, 199, 0, 48000);
  lp.uCurSample = 190;
  VirtualVoice::StartTimeSkip(t, lp, 48000);
  frames = 64;
  EXPECT_EQ(VX_DataReady, VirtualVoice::AdvanceTimeSkip(t, frames, lp, skipped));
  EXPECT_EQ(10u, skipped);
  EXPECT_EQ(100u, lp.uCurSample);
  EXPECT_EQ(100.0, t.fSrcPosition);
}
