// The pitch node driven as the voice drives it (GetBuffer, then source pulls each followed by
// ConsumeBuffer) over a scripted source: buffer sizes, empty buffers, the source's end, time
// skips. Output samples are checked against the source stream itself (same rate, no pitch) or
// against linear interpolation of the stream computed here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "dsp/VxResampler.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "playback/VxPBI.h"
#include "voice/VxVPLPitchNode.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

struct Step {
  VxUInt16 uFrames;
  VXRESULT eResult;  // VX_DataReady or VX_NoMoreData (also with 0 frames)
};

// A source of deinterleaved float buffers cut from one stream, sample n of channel c being
// Value(c, n); each buffer's start position is its first frame.
class ScriptedSource : public CVxVPLNode {
 public:
  ScriptedSource(VxUInt32 in_uChannels, std::vector<Step> in_steps, double (*in_value)(VxUInt32, size_t))
      : m_uChannels(in_uChannels), m_steps(in_steps.begin(), in_steps.end()), m_value(in_value) {}

  void GetBuffer(VxVPLState& io_state) {
    if (m_steps.empty()) {
      io_state.ClearData();
      io_state.result = VX_NoMoreData;
      return;
    }
    const Step s = m_steps.front();
    m_steps.pop_front();
    m_blocks.emplace_back((size_t)m_uChannels * (s.uFrames ? s.uFrames : 1));
    std::vector<float>& b = m_blocks.back();
    for (VxUInt32 c = 0; c < m_uChannels; ++c)
      for (VxUInt32 i = 0; i < s.uFrames; ++i) b[(size_t)c * s.uFrames + i] = (float)m_value(c, m_uPos + i);
    VxChannelConfig cfg;
    cfg.SetAnonymous(m_uChannels);
    io_state.AttachContiguousDeinterleavedData(b.data(), s.uFrames, s.uFrames, cfg);
    io_state.posInfo.uStartPos = (VxUInt32)m_uPos;
    io_state.posInfo.uSampleRate = 48000;
    io_state.result = s.eResult;
    m_uPos += s.uFrames;
    ++m_uDelivered;
  }

  void ReleaseBuffer() override { ++m_uReleases; }
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override {
    ++m_uTimeSkips;
    if (m_skips.empty()) return VX_Fail;
    const Step s = m_skips.front();
    m_skips.pop_front();
    io_uFrames = s.uFrames;
    return s.eResult;
  }
  VXRESULT Seek() override {
    ++m_uSeeks;
    return VX_Success;
  }
  VxReal32 GetPitch() const override { return m_fPitch; }

  VxUInt32 m_uChannels;
  std::deque<Step> m_steps, m_skips;
  double (*m_value)(VxUInt32, size_t);
  std::deque<std::vector<float>> m_blocks;
  size_t m_uPos = 0;
  VxUInt32 m_uDelivered = 0, m_uReleases = 0, m_uTimeSkips = 0, m_uSeeks = 0;
  VxReal32 m_fPitch = 0.0f;
};

double Ramp(VxUInt32 c, size_t n) { return (double)(c * 100000 + n + 1) / 262144.0; }
double Sine440(VxUInt32, size_t n) { return 0.8 * std::sin(2.0 * M_PI * 440.0 * (double)n / 44100.0); }

// An instance as the lower engine hands it to a voice that starts in_iStart frames into the
// current frame: the frame's length already taken off its start offset.
struct StartedPBI : CVxPBI {
  explicit StartedPBI(VxInt32 in_iStart = 0) : CVxPBI(nullptr, nullptr, 1) {
    SetFrameOffset(in_iStart);
    ConsumeFrameOffset(1024);
  }
};

VxAudioFormat FloatFormat(VxUInt32 in_uRate, VxUInt32 in_uChannels) {
  VxAudioFormat f;
  VxChannelConfig c;
  c.SetAnonymous(in_uChannels);
  f.SetAll(in_uRate, c, 32, 4, VX_FLOAT, VX_NONINTERLEAVED);
  return f;
}

class VxVPLPitchNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    m_uFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::SetAudioBufferSettings(48000, 1024);
    CVxResampler::InitDSPFunctTable();
    VxPipelineBufferBase::InitFreeListBuckets();
  }
  void TearDown() override {
    VxPipelineBufferBase::TermFreeListBuckets();
    VxAudioLibSettings::SetAudioBufferSettings(m_uRate, m_uFrames);
  }

  // One frame as the voice runs it; the delivered output is appended per channel. Without
  // in_bRelease the frame's end (ReleaseBuffer) is left to the test.
  VXRESULT RunFrame(CVxVPLPitchNode& io_node, ScriptedSource& io_src, std::vector<std::vector<float>>* out_pOut,
                    bool in_bRelease = true) {
    VxVPLState st;
    st.uMaxFrames = 1024;
    st.result = VX_DataNeeded;
    io_node.GetBuffer(st);
    int guard = 0;
    while (st.result == VX_DataNeeded && ++guard < 1000) {
      io_src.GetBuffer(st);
      io_node.ConsumeBuffer(st);
    }
    if ((st.result == VX_DataReady || st.result == VX_NoMoreData) && st.HasData() && out_pOut) {
      out_pOut->resize(st.NumChannels());
      for (VxUInt32 c = 0; c < st.NumChannels(); ++c)
        (*out_pOut)[c].insert((*out_pOut)[c].end(), st.GetChannel(c), st.GetChannel(c) + st.uValidFrames);
    }
    m_lastValid = st.uValidFrames;
    m_lastStartPos = st.posInfo.uStartPos;
    if (st.result != VX_Fail && in_bRelease) io_node.ReleaseBuffer();
    return st.result;
  }

  // Failing hooks with no failure planned behave as the C allocator until a test plans one.
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
  VxUInt32 m_uRate = 48000, m_uFrames = 1024;
  VxUInt32 m_lastValid = 0, m_lastStartPos = 0;
};

}  // namespace

// 100 frames into the first frame: 100 zeros, then the stream; the next frames start at frame 0.
TEST_F(VxVPLPitchNodeTest, StartOffsetInsideTheFirstFrameIsZeroPadded) {
  StartedPBI pbi(100);
  ASSERT_EQ(100, pbi.GetFrameOffsetBeforeFrame());
  ScriptedSource src(2, {{512, VX_DataReady}, {512, VX_DataReady}, {512, VX_DataReady}, {512, VX_DataReady},
                         {512, VX_DataReady}},
                     Ramp);
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 2), &pbi, 48000));
  node.Connect(&src);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out));
  ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out));
  ASSERT_EQ(2u, out.size());
  ASSERT_EQ(2048u, out[0].size());
  for (VxUInt32 c = 0; c < 2; ++c) {
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(0.0f, out[c][i]) << i;
    for (size_t i = 100; i < 2048; ++i) ASSERT_EQ((float)Ramp(c, i - 100), out[c][i]) << c << " " << i;
  }
  node.Term();
}

// A source offset beyond the first buffers: they are skipped whole and released; the buffer that
// holds the start is entered at the remaining offset.
TEST_F(VxVPLPitchNodeTest, SourceOffsetSkipsAndReleasesWholeBuffers) {
  StartedPBI pbi;
  pbi.SetSourceOffsetRemainder(700);
  ScriptedSource src(1, {{256, VX_DataReady}, {256, VX_DataReady}, {512, VX_DataReady}, {1024, VX_DataReady}}, Ramp);
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 1), &pbi, 48000));
  node.Connect(&src);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out));
  EXPECT_EQ(0u, pbi.GetSourceOffsetRemainder());
  EXPECT_EQ(700u, m_lastStartPos);
  EXPECT_EQ(3u, src.m_uReleases);  // the two skipped and the third, consumed
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ((float)Ramp(0, 700 + i), out[0][i]) << i;
  node.Term();
}

// Empty buffers: one with VX_DataReady asks for the next; a last one with VX_NoMoreData delivers
// what the frame holds, and the node no longer pulls.
TEST_F(VxVPLPitchNodeTest, EmptyBuffersAndTheSourcesEnd) {
  StartedPBI pbi;
  ScriptedSource src(1, {{300, VX_DataReady}, {0, VX_DataReady}, {400, VX_DataReady}, {0, VX_NoMoreData}}, Ramp);
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 1), &pbi, 48000));
  node.Connect(&src);
  std::vector<std::vector<float>> out;
  EXPECT_EQ(VX_NoMoreData, RunFrame(node, src, &out));
  EXPECT_EQ(4u, src.m_uDelivered);
  EXPECT_EQ(700u, m_lastValid);
  ASSERT_EQ(700u, out[0].size());
  for (size_t i = 0; i < 700; ++i) ASSERT_EQ((float)Ramp(0, i), out[0][i]) << i;
  EXPECT_TRUE(node.IsLast());
  // Ended: the next frame answers at once, Seek does not reach the source.
  EXPECT_EQ(VX_NoMoreData, RunFrame(node, src, nullptr));
  EXPECT_EQ(4u, src.m_uDelivered);
  EXPECT_EQ(VX_Success, node.Seek());
  EXPECT_EQ(0u, src.m_uSeeks);
  node.Term();
}

// Pitch shift type 0 ramps a pitch change over the frame; any other type takes it at once.
TEST_F(VxVPLPitchNodeTest, PitchShiftTypeChoosesRampOrJump) {
  for (VxUInt32 uType : {0u, 1u, 3u}) {
    StartedPBI pbi;
    pbi.SetPitchShiftType(uType);
    ScriptedSource src(1, std::vector<Step>(20, Step{1024, VX_DataReady}), Ramp);
    CVxVPLPitchNode node(nullptr);
    ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 1), &pbi, 48000));
    node.Connect(&src);
    ASSERT_EQ(VX_DataReady, RunFrame(node, src, nullptr));
    src.m_fPitch = 1200.0f;
    std::vector<std::vector<float>> out;
    ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out));
    // The stream is a ramp of slope 1/262144 per frame: the local step shows the frame skip.
    const double stepFirst = (out[0][2] - out[0][1]) * 262144.0, stepLast = (out[0][1023] - out[0][1022]) * 262144.0;
    EXPECT_NEAR(2.0, stepLast, 0.01) << uType;
    if (uType == 0)
      EXPECT_LT(stepFirst, 1.05) << "ramps from the old pitch";
    else
      EXPECT_NEAR(2.0, stepFirst, 0.01) << "at once";
    node.Term();
  }
}

// A time skip that reaches the source's end answers VX_NoMoreData with the frames it skipped.
TEST_F(VxVPLPitchNodeTest, TimeSkipToTheEnd) {
  StartedPBI pbi;
  ScriptedSource src(1, {}, Ramp);
  src.m_skips = {{1024, VX_DataReady}, {300, VX_NoMoreData}};
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 1), &pbi, 48000));
  node.Connect(&src);
  VxUInt32 uFrames = 4096;
  EXPECT_EQ(VX_NoMoreData, node.TimeSkip(uFrames));
  EXPECT_EQ(1324u, uFrames);
  EXPECT_TRUE(node.IsLast());
  // A failing source: its result, the count unchanged.
  CVxVPLPitchNode node2(nullptr);
  ASSERT_EQ(VX_Success, node2.Init(FloatFormat(48000, 1), &pbi, 48000));
  node2.Connect(&src);
  uFrames = 512;
  EXPECT_EQ(VX_Fail, node2.TimeSkip(uFrames));
  EXPECT_EQ(512u, uFrames);
  node.Term();
  node2.Term();
}

// A 440 Hz tone at 44.1 kHz over uneven buffers equals linear interpolation of the stream at
// step 60211/65536, computed in double precision.
TEST_F(VxVPLPitchNodeTest, ToneAt44100MatchesLinearInterpolation) {
  StartedPBI pbi;
  std::vector<Step> steps;
  const VxUInt16 sizes[] = {300, 1000, 7, 512, 1024, 64, 900, 333};
  for (int k = 0; k < 4; ++k)
    for (VxUInt16 s : sizes) steps.push_back({s, VX_DataReady});
  ScriptedSource src(1, steps, Sine440);
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(44100, 1), &pbi, 48000));
  node.Connect(&src);
  std::vector<std::vector<float>> out;
  for (int f = 0; f < 12; ++f) ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out)) << f;
  ASSERT_EQ(12u * 1024u, out[0].size());
  double worst = 0;
  for (size_t n = 0; n < out[0].size(); ++n) {
    // Position 65536 + n × step is stream frame n × step / 65536.
    const double pos = (double)n * 60211.0 / 65536.0;
    const size_t i = (size_t)pos;
    const double frac = pos - (double)i;
    const double a = (float)Sine440(0, i), b = (float)Sine440(0, i + 1);
    worst = std::max(worst, std::fabs(a + frac * (b - a) - (double)out[0][n]));
  }
  EXPECT_LT(worst, 1e-5);
  // The last rate is the pitch's share of the step: none here.
  EXPECT_NEAR(1.0, node.GetLastRate(), 1e-4);
  node.Term();
}

// No pooled output: VX_Fail, the source's buffer stays held and is not released.
TEST_F(VxVPLPitchNodeTest, NoOutputBufferFailsAndKeepsTheInput) {
  StartedPBI pbi;
  ScriptedSource src(7, {{512, VX_DataReady}, {512, VX_DataReady}, {512, VX_DataReady}}, Ramp);
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 7), &pbi, 48000));
  node.Connect(&src);
  vxtest::FailingMemHooks::Reset();
  vxtest::FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, RunFrame(node, src, nullptr));
  EXPECT_EQ(512u, node.GetNumBufferedInputSamples());
  EXPECT_EQ(0u, src.m_uReleases);
  EXPECT_FALSE(node.Output().HasData());
  vxtest::FailingMemHooks::Reset();
  // Memory back: the held frames play first.
  std::vector<std::vector<float>> out;
  EXPECT_EQ(VX_DataReady, RunFrame(node, src, &out));
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ((float)Ramp(3, i), out[3][i]) << i;
  node.Term();
}

// A frame's block goes back to the pool once the frame is mixed, and the next frame takes the
// block given back last: one block serves frame after frame with the stream continuing exactly,
// and a voice holds none between frames (paused, virtual or ended, nothing is left to give back).
TEST_F(VxVPLPitchNodeTest, TheOutputBlockGoesBackToThePoolAfterEachFrameAndTheNextFrameTakesItAgain) {
  StartedPBI pbi;
  std::vector<Step> steps(12, Step{512, VX_DataReady});
  ScriptedSource src(2, steps, Ramp);
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 2), &pbi, 48000));
  node.Connect(&src);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out, false));
  const void* pFirst = node.Output().pData;
  node.ReleaseBuffer();
  EXPECT_FALSE(node.Output().HasData());
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out, false));
    EXPECT_EQ(pFirst, node.Output().pData) << k;
    EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(2));
    node.ReleaseBuffer();
    EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  }
  ASSERT_EQ(3072u, out[0].size());
  for (VxUInt32 c = 0; c < 2; ++c)
    for (size_t i = 0; i < 3072; ++i) ASSERT_EQ((float)Ramp(c, i), out[c][i]) << c << " " << i;
  node.VirtualOn(VxVirtualQueueBehavior_Resume);
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  ASSERT_EQ(VX_DataReady, RunFrame(node, src, &out));
  node.Term();
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
}

// A node whose output has been mixed offers its block; the node that runs next writes into it
// and the donor is left without one: both go on with the right samples from their next frame,
// and no block is made or lost by the exchange.
TEST_F(VxVPLPitchNodeTest, AnOfferedBlockGoesToTheNodeThatRunsNextAndBothGoOn) {
  StartedPBI pbiA, pbiB;
  // Half-frame source buffers: each frame is written in two halves.
  ScriptedSource srcA(2, std::vector<Step>(8, Step{512, VX_DataReady}), Ramp);
  ScriptedSource srcB(2, std::vector<Step>(8, Step{512, VX_DataReady}), Ramp);
  CVxVPLPitchNode a(nullptr), b(nullptr);
  ASSERT_EQ(VX_Success, a.Init(FloatFormat(48000, 2), &pbiA, 48000));
  ASSERT_EQ(VX_Success, b.Init(FloatFormat(48000, 2), &pbiB, 48000));
  a.Connect(&srcA);
  b.Connect(&srcB);
  std::vector<std::vector<float>> outA, outB;
  // One frame of a then b, a's block offered: b writes into it.
  auto FrameWithOffer = [&]() {
    CVxVPLPitchNode::ForgetWarmBlocks();
    ASSERT_EQ(VX_DataReady, RunFrame(a, srcA, &outA, false));
    const void* pOffered = a.Output().pData;
    a.OfferWarmBlock();
    ASSERT_EQ(VX_DataReady, RunFrame(b, srcB, &outB, false));
    EXPECT_EQ(pOffered, b.Output().pData);
    EXPECT_FALSE(a.Output().HasData());
    a.ReleaseBuffer();
    b.ReleaseBuffer();
  };
  FrameWithOffer();
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  // The next frame's first node takes that block again: the pool made one block for both.
  FrameWithOffer();
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  // Nothing offered: each takes a block from the pool.
  CVxVPLPitchNode::ForgetWarmBlocks();
  ASSERT_EQ(VX_DataReady, RunFrame(a, srcA, &outA));
  ASSERT_EQ(VX_DataReady, RunFrame(b, srcB, &outB));
  for (const std::vector<std::vector<float>>* pOut : {&outA, &outB}) {
    ASSERT_EQ(2u, pOut->size());
    for (VxUInt32 c = 0; c < 2; ++c) {
      ASSERT_EQ(3072u, (*pOut)[c].size());
      for (size_t i = 0; i < 3072; ++i) ASSERT_EQ((float)Ramp(c, i), (*pOut)[c][i]) << (pOut == &outA ? "a " : "b ") << c << " " << i;
    }
  }
  a.Term();
  b.Term();
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
}

// Many voices run one after another frame after frame, each mixed block offered to the next, as
// the one voice job runs them, some not mixed early (their blocks stay to the frame's end). Every
// frame writes the blocks of the frame before: over the frames the pool makes no more blocks than
// one frame holds at once, instead of one kept per voice, a pile the frames walked round, which a
// voice that found no offer (and every new voice) wrote long after it had left the caches.
TEST_F(VxVPLPitchNodeTest, VoicesRunFrameAfterFrameWriteTheBlocksOfTheFrameBeforeNotOneBlockEach) {
  constexpr VxUInt32 kVoices = 48, kFrames = 12;
  std::deque<StartedPBI> pbis;
  std::deque<ScriptedSource> sources;
  std::deque<CVxVPLPitchNode> nodes;
  for (VxUInt32 i = 0; i < kVoices; ++i) {
    pbis.emplace_back();
    sources.emplace_back(1, std::vector<Step>(kFrames, Step{1024, VX_DataReady}), Ramp);
    nodes.emplace_back(nullptr);
    ASSERT_EQ(VX_Success, nodes.back().Init(FloatFormat(48000, 1), &pbis.back(), 48000));
    nodes.back().Connect(&sources.back());
  }
  std::vector<const void*> written;
  for (VxUInt32 f = 0; f < kFrames; ++f) {
    CVxVPLPitchNode::ForgetWarmBlocks();
    for (VxUInt32 i = 0; i < kVoices; ++i) {
      // Every fourth voice is not mixed early (its block stays until the frame's end), so the
      // next one finds no offer and takes a block from the pool.
      std::vector<std::vector<float>> out;
      ASSERT_EQ(VX_DataReady, RunFrame(nodes[i], sources[i], &out, false));
      ASSERT_EQ(1u, out.size());
      for (size_t n = 0; n < 1024; ++n) ASSERT_EQ((float)Ramp(0, f * 1024 + n), out[0][n]) << f << " " << i << " " << n;
      written.push_back(nodes[i].Output().pData);
      if (i % 4 != 3) nodes[i].OfferWarmBlock();
    }
    for (CVxVPLPitchNode& n : nodes) n.ReleaseBuffer();
  }
  std::sort(written.begin(), written.end());
  const size_t uDistinct = (size_t)(std::unique(written.begin(), written.end()) - written.begin());
  // A frame holds kVoices / 4 blocks until its end (the voices not mixed early) and one on
  // offer: those are all the frames write.
  EXPECT_LE(uDistinct, (size_t)(kVoices / 4 + 1));
  EXPECT_EQ(uDistinct, VxPipelineBufferBase::NumFreeBlocks(1));
  CVxVPLPitchNode::ForgetWarmBlocks();
  for (CVxVPLPitchNode& n : nodes) n.Term();
  EXPECT_EQ(uDistinct, VxPipelineBufferBase::NumFreeBlocks(1));
}

// The early mix hands over a whole filter group's blocks at once (16 mono voices, up to 32 with
// the unfiltered ones between them): every block the group offers goes to one of the nodes that
// run next, the last offered first, so none of them writes a block that has left the cache.
TEST_F(VxVPLPitchNodeTest, EveryBlockAGroupOffersGoesToOneOfTheNodesThatRunNext) {
  constexpr VxUInt32 kGroup = 32;
  // Made in place: neither nodes nor instances move.
  std::deque<StartedPBI> pbis;
  std::deque<ScriptedSource> sources;
  std::deque<CVxVPLPitchNode> nodes;
  for (VxUInt32 i = 0; i < 2 * kGroup; ++i) {
    pbis.emplace_back();
    sources.emplace_back(1, std::vector<Step>(2, Step{1024, VX_DataReady}), Ramp);
    nodes.emplace_back(nullptr);
    ASSERT_EQ(VX_Success, nodes.back().Init(FloatFormat(48000, 1), &pbis.back(), 48000));
    nodes.back().Connect(&sources.back());
  }
  CVxVPLPitchNode::ForgetWarmBlocks();
  std::vector<const void*> offered;
  for (VxUInt32 i = 0; i < kGroup; ++i) {
    ASSERT_EQ(VX_DataReady, RunFrame(nodes[i], sources[i], nullptr, false));
    offered.push_back(nodes[i].Output().pData);
  }
  for (VxUInt32 i = 0; i < kGroup; ++i) nodes[i].OfferWarmBlock();
  for (VxUInt32 i = 0; i < kGroup; ++i) {
    std::vector<std::vector<float>> out;
    ASSERT_EQ(VX_DataReady, RunFrame(nodes[kGroup + i], sources[kGroup + i], &out, false));
    EXPECT_EQ(offered[kGroup - 1 - i], nodes[kGroup + i].Output().pData) << i;
    ASSERT_EQ(1u, out.size());
    for (size_t n = 0; n < 1024; ++n) ASSERT_EQ((float)Ramp(0, n), out[0][n]) << i << " " << n;
  }
  CVxVPLPitchNode::ForgetWarmBlocks();
  for (CVxVPLPitchNode& n : nodes) n.Term();
}

namespace {
// A source that honours the requested frame count, cut short at every multiple of in_uSegment
// (a loop end): sample n of channel 0 is Ramp(0, n).
class SegmentedSource : public CVxVPLNode {
 public:
  explicit SegmentedSource(size_t in_uSegment) : m_uSegment(in_uSegment) {}
  void GetBuffer(VxVPLState& io_state) {
    size_t n = io_state.uMaxFrames;
    const size_t uToEnd = m_uSegment - m_uPos % m_uSegment;
    if (n > uToEnd) n = uToEnd;
    m_blocks.emplace_back(n);
    for (size_t i = 0; i < n; ++i) m_blocks.back()[i] = (float)Ramp(0, m_uPos + i);
    VxChannelConfig cfg;
    cfg.SetAnonymous(1);
    io_state.AttachContiguousDeinterleavedData(m_blocks.back().data(), (VxUInt16)n, (VxUInt16)n, cfg);
    io_state.posInfo.uStartPos = (VxUInt32)m_uPos;
    io_state.result = VX_DataReady;
    m_uPos += n;
    ++m_uDelivered;
  }
  void ReleaseBuffer() override {}
  VXRESULT TimeSkip(VxUInt32&) override { return VX_Fail; }
  VxReal32 GetPitch() const override { return m_fPitch; }
  bool BuffersStayUntilFrameEnd() const override { return m_bInPlace; }
  size_t m_uSegment, m_uPos = 0;
  VxUInt32 m_uDelivered = 0;
  VxReal32 m_fPitch = 0.0f;
  bool m_bInPlace = false;  // answers as a source reading media in place
  std::deque<std::vector<float>> m_blocks;
};
}  // namespace

// At unity pitch a frame asks its source for just the frames it still lacks: after a short buffer
// at a loop end, the rest of the frame is read and nothing is held into the next one, so every
// later frame reads one buffer. Away from unity the whole frame is asked for.
TEST_F(VxVPLPitchNodeTest, AtUnityAFrameAsksItsSourceForTheFramesItLacks) {
  StartedPBI pbi;
  SegmentedSource src(2500);
  CVxVPLPitchNode node(nullptr);
  ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 1), &pbi, 48000));
  node.Connect(&src);
  std::vector<float> out;
  std::vector<VxUInt32> reads;
  auto Frame = [&](std::vector<VxUInt16>* out_pRequests) {
    VxVPLState st;
    st.uMaxFrames = 1024;
    st.result = VX_DataNeeded;
    const VxUInt32 uBefore = src.m_uDelivered;
    node.GetBuffer(st);
    for (int guard = 0; st.result == VX_DataNeeded && guard < 100; ++guard) {
      st.SetRequestSize(node.SourceFramesWanted(1024));
      if (out_pRequests) out_pRequests->push_back(st.uMaxFrames);
      src.GetBuffer(st);
      node.ConsumeBuffer(st);
    }
    EXPECT_EQ(VX_DataReady, st.result);
    EXPECT_EQ(1024u, st.uValidFrames);
    out.insert(out.end(), st.GetChannel(0), st.GetChannel(0) + st.uValidFrames);
    reads.push_back(src.m_uDelivered - uBefore);
    node.ReleaseBuffer();
  };
  std::vector<VxUInt16> requests;
  for (int f = 0; f < 6; ++f) Frame(f == 2 ? &requests : nullptr);
  // Frame 2 holds the loop end at 2500: 452 frames, then the 572 it lacks.
  EXPECT_EQ((std::vector<VxUInt16>{1024, 572}), requests);
  EXPECT_EQ((std::vector<VxUInt32>{1, 1, 2, 1, 2, 1}), reads);  // loop ends at 2500 and 5000
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ((float)Ramp(0, i), out[i]) << i;
  EXPECT_EQ(0u, node.GetNumBufferedInputSamples());
  // Off unity: a whole frame each time.
  src.m_fPitch = 100.0f;
  VxVPLState st;
  st.uMaxFrames = 1024;
  st.result = VX_DataNeeded;
  node.GetBuffer(st);
  ASSERT_EQ(VX_DataNeeded, st.result);
  st.SetRequestSize(100);
  src.GetBuffer(st);
  node.ConsumeBuffer(st);
  ASSERT_EQ(VX_DataNeeded, st.result);
  EXPECT_NE(PitchMode_Bypass, node.Resampler().GetPitchMode());
  EXPECT_EQ(1024u, node.SourceFramesWanted(1024));
  node.Term();
}

// At a fixed step, a source that reads its media in place is asked for the frames the rest of the
// frame reads, so that every frame runs the resampler over one source buffer: a frame ends with
// nothing held, or (a step below one frame, where the last frame would stay held now and then)
// holding the whole inputs of the next frames, which then ask the source for nothing. Other
// sources are asked for a whole frame each time, and nearly every frame starts with the frames the
// one before left. The output is the same either way: the ramp at each output's position.
TEST_F(VxVPLPitchNodeTest, AtAFixedStepAnInPlaceSourceIsAskedForWhatTheFrameReads) {
  struct Case {
    VxReal32 fCents;
    bool bInPlace;
    int iMinHeld, iMaxHeld;  // frames of 16 that end holding source frames
  };
  const Case kCases[] = {{100.0f, true, 0, 0}, {-100.0f, true, 1, 2}, {100.0f, false, 14, 16}, {-100.0f, false, 14, 16}};
  for (const Case& c : kCases) {
    StartedPBI pbi;
    SegmentedSource src(1u << 20);
    src.m_fPitch = c.fCents;
    src.m_bInPlace = c.bInPlace;
    CVxVPLPitchNode node(nullptr);
    ASSERT_EQ(VX_Success, node.Init(FloatFormat(48000, 1), &pbi, 48000));
    node.Connect(&src);
    std::vector<float> out;
    int iHeld = 0;
    VxUInt32 uHeldBefore = 0;
    for (int f = 0; f < 16; ++f) {
      VxVPLState st;
      st.uMaxFrames = 1024;
      st.result = VX_DataNeeded;
      node.GetBuffer(st);
      int iFetched = 0;
      for (int guard = 0; st.result == VX_DataNeeded && guard < 100; ++guard) {
        st.SetRequestSize(node.SourceFramesWanted(1024));
        src.GetBuffer(st);
        ++iFetched;
        node.ConsumeBuffer(st);
      }
      ASSERT_EQ(VX_DataReady, st.result);
      ASSERT_EQ(1024u, st.uValidFrames);
      out.insert(out.end(), st.GetChannel(0), st.GetChannel(0) + st.uValidFrames);
      const VxUInt32 uHeld = node.GetNumBufferedInputSamples();
      if (uHeld != 0) ++iHeld;
      if (c.bInPlace) {
        // One source buffer a frame: a fresh one, or the one held, whole.
        EXPECT_EQ(uHeldBefore ? 0 : 1, iFetched) << c.fCents << " frame " << f;
        EXPECT_TRUE(uHeld == 0 || uHeld >= 1024 * 0.9) << uHeld << " held, " << c.fCents << " frame " << f;
      }
      uHeldBefore = uHeld;
      node.ReleaseBuffer();
    }
    ASSERT_EQ(PitchMode_Fixed, node.Resampler().GetPitchMode());
    const double skip = node.Resampler().GetPitchState().uCurrentFrameSkip / 65536.0;
    EXPECT_GE(iHeld, c.iMinHeld) << c.fCents << " " << c.bInPlace;
    EXPECT_LE(iHeld, c.iMaxHeld) << c.fCents << " " << c.bInPlace;
    for (size_t k = 0; k < out.size(); ++k)
      ASSERT_NEAR((k * skip + 1.0) / 262144.0, out[k], 1e-8) << c.fCents << " " << c.bInPlace << " " << k;
    node.Term();
  }
}
