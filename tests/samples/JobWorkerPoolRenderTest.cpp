// The engine rendering with the worker pool lending it threads: an event's 1 kHz sine, rendered
// offline and captured, has the level and frequency computed here from the media, the same as the
// render where the audio thread runs every job; and the pool's threads did run the engine's jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "firstsound/MemoryCapture.h"
#include "lower/VxLEngine.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "samples/VxJobWorkerMgr.h"
#include "voice/VxVPLPitchNode.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr double kHz = 1000.0, kRate = 48000.0, kAmplitude = 0.8;

// Forwards the engine's worker requests to the pool, counting the workers that ran on a thread
// other than the one rendering.
std::atomic<VX::JobMgr::WorkerFunc> g_engineWorker{nullptr};
std::atomic<int> g_requests{0}, g_workersOffRenderThread{0};
std::thread::id g_renderThread;
void CountingWorker(VxUInt32 in_uType, VxUInt32 in_uMaxUs) {
  if (std::this_thread::get_id() != g_renderThread) ++g_workersOffRenderThread;
  g_engineWorker.load()(in_uType, in_uMaxUs);
}
void CountingRequest(VX::JobMgr::WorkerFunc in_fn, VxUInt32 in_uType, VxUInt32 in_uNum, void* in_pUser) {
  g_engineWorker = in_fn;
  g_requests += (int)in_uNum;
  VX::JobWorkerMgr::RequestJobWorker(&CountingWorker, in_uType, in_uNum, in_pUser);
}

struct Render {
  std::vector<double> left, right;  // the captured channels, in 16-bit units
  VxUInt32 uFrame = 0;              // frames a buffer
};

// Renders the sine through an event with an engine whose jobs are served by a pool of
// in_uThreads threads (0: no pool) and returns the capture. in_posts[b] events are posted before
// buffer b (one before the first by default), each a voice of the sine at in_fAmplitude.
void RenderSine(VxUInt32 in_uThreads, Render& out_render, const std::vector<VxUInt32>& in_posts = {1},
                double in_fAmplitude = kAmplitude) {
  ScopedMemoryMgr mem;
  VX::JobWorkerMgr::InitSettings pool;
  pool.uNumWorkerThreads = in_uThreads;
  if (in_uThreads) {
    ASSERT_EQ(VX_Success, VX::JobWorkerMgr::InitWorkers(pool));
  }
  {
    StreamMgrScope stream;
    VxInitSettings settings = SyncSettings();
    settings.jobMgrSettings = pool.GetJobMgrSettings();
    if (in_uThreads) settings.jobMgrSettings.pfnRequestWorker = &CountingRequest;
    ScopedEngine engine(settings);
    ASSERT_EQ(VX_Success, engine.Result());
    g_file.clear();
    VxCaptureMgr::Instance()->SetWriter(&g_factory);
    const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)(uFrame / kRate)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(42));

    out_render.uFrame = uFrame;
    // Long enough for every voice to play over the measured periods.
    const VxUInt32 uLen = (12 + 2 * ((VxUInt32)in_posts.size() - 1)) * uFrame;
    std::vector<std::int16_t> sine(uLen);
    for (VxUInt32 i = 0; i < uLen; ++i)
      sine[i] = (std::int16_t)std::lround(in_fAmplitude * 32767.0 * std::sin(2.0 * M_PI * kHz * i / kRate));
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = (std::uint32_t)kRate;
    m.data = vxbank::PcmSamples(sine);
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    vxbank::BankWriter w(7);
    w.Media(500, media);
    vxbank::SourceRecord src;
    src.sourceID = 500;
    src.pluginID = 0x00040001;
    src.inMemorySize = (std::uint32_t)media.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(100, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10, 0x0403, 100));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(1, {10}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 uBankID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBankID));

    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("pool.wav"));
    const VxUInt32 uBuffers = uLen / uFrame - 1 + (VxUInt32)in_posts.size() - 1;
    for (VxUInt32 b = 0; b < uBuffers; ++b) {
      for (VxUInt32 k = 0; b < in_posts.size() && k < in_posts[b]; ++k) ASSERT_NE(0u, VX::SoundEngine::PostEvent(1, 42));
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    }
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    VX::SoundEngine::SetOfflineRendering(false);
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  VX::JobWorkerMgr::TermWorkers();
  Wave wave;
  ASSERT_TRUE(wave.Parse(g_file));
  ASSERT_EQ(2u, wave.uChannels);
  ASSERT_EQ((VxUInt32)kRate, wave.uRate);
  for (size_t i = 0; i + 1 < wave.samples.size(); i += 2) {
    out_render.left.push_back(wave.samples[i]);
    out_render.right.push_back(wave.samples[i + 1]);
  }
}

// The amplitude of the strongest tone near 1 kHz and its frequency, found by a Goertzel scan in
// 1 Hz steps over whole periods of the steady part of the capture (from in_first on, after the
// first buffer by default).
void Measure(const std::vector<double>& in_s, double& out_fAmplitude, double& out_fHz, size_t in_first = 1024) {
  const size_t first = in_first, last = first + (size_t)(kRate / kHz) * 80;
  ASSERT_GT(in_s.size(), last);
  out_fAmplitude = 0.0;
  for (double f = kHz - 50.0; f <= kHz + 50.0; f += 1.0) {
    const double a = 2.0 * std::sqrt(GoertzelPower(in_s, first, last, f, kRate));
    if (a > out_fAmplitude) {
      out_fAmplitude = a;
      out_fHz = f;
    }
  }
}

// Both renders carry the 1 kHz sine at the level of the sum of the voices' phasors (in_posts[b]
// voices posted before buffer b lag by b buffers: phase -2 pi kHz b frames / rate each), and the
// pooled render is the lone one bit for bit.
void ExpectSumOfPhasors(const Render& in_alone, const Render& in_pooled, const std::vector<VxUInt32>& in_posts,
                        double in_fAmplitude) {
  const VxUInt32 uFrame = in_alone.uFrame;
  ASSERT_EQ(uFrame, in_pooled.uFrame);
  double re = 0.0, im = 0.0;
  for (size_t b = 0; b < in_posts.size(); ++b) {
    const double phase = -2.0 * M_PI * kHz * (double)(b * uFrame) / kRate;
    re += in_posts[b] * std::cos(phase);
    im += in_posts[b] * std::sin(phase);
  }
  const double expected = in_fAmplitude * 32767.0 * std::sqrt(0.5) * std::sqrt(re * re + im * im);
  for (const Render* r : {&in_alone, &in_pooled}) {
    for (const std::vector<double>* ch : {&r->left, &r->right}) {
      double amplitude = 0.0, hz = 0.0;
      ASSERT_NO_FATAL_FAILURE(Measure(*ch, amplitude, hz, (in_posts.size() + 1) * uFrame));
      EXPECT_EQ(kHz, hz);
      EXPECT_NEAR(expected, amplitude, expected * 0.01);
    }
  }
  ASSERT_EQ(in_alone.left.size(), in_pooled.left.size());
  EXPECT_EQ(in_alone.left, in_pooled.left);
  EXPECT_EQ(in_alone.right, in_pooled.right);
}

TEST(JobWorkerPoolRenderConcurrency, TheSineRendersTheSameWithThePoolLendingTwoWorkers) {
  HangWatchdog watchdog("TheSineRendersTheSameWithThePoolLendingTwoWorkers", std::chrono::seconds(120));
  g_renderThread = std::this_thread::get_id();
  g_requests = 0;
  g_workersOffRenderThread = 0;
  Render alone, pooled;
  ASSERT_NO_FATAL_FAILURE(RenderSine(0, alone));
  EXPECT_EQ(0, g_requests.load());
  ASSERT_NO_FATAL_FAILURE(RenderSine(2, pooled));
  EXPECT_GT(g_requests.load(), 0);
  EXPECT_GT(g_workersOffRenderThread.load(), 0) << "the pool's threads ran the engine's jobs";

  // A mono sound on a stereo output: each side carries the sine at √½ of its level.
  const double expected = kAmplitude * 32767.0 * std::sqrt(0.5);
  for (const Render* r : {&alone, &pooled}) {
    for (const std::vector<double>* ch : {&r->left, &r->right}) {
      double amplitude = 0.0, hz = 0.0;
      ASSERT_NO_FATAL_FAILURE(Measure(*ch, amplitude, hz));
      EXPECT_EQ(kHz, hz);
      EXPECT_NEAR(expected, amplitude, expected * 0.01);
    }
  }
  // Lending workers changes where jobs run, not what they compute.
  ASSERT_EQ(alone.left.size(), pooled.left.size());
  EXPECT_EQ(alone.left, pooled.left);
  EXPECT_EQ(alone.right, pooled.right);
}

// Voices started over several buffers (in_posts[b] before buffer b), so that their sines are out
// of phase (a buffer of 512 or 1024 frames is not a whole number of periods of 1 kHz) and a
// changed order of additions would change the bits, rendered by the audio thread alone and with
// four lent workers.
void ExpectFourWorkersSumAsOneThread(const std::vector<VxUInt32>& in_posts, double in_fAmplitude) {
  g_renderThread = std::this_thread::get_id();
  g_requests = 0;
  g_workersOffRenderThread = 0;
  Render alone, pooled;
  ASSERT_NO_FATAL_FAILURE(RenderSine(0, alone, in_posts, in_fAmplitude));
  ASSERT_NO_FATAL_FAILURE(RenderSine(4, pooled, in_posts, in_fAmplitude));
  EXPECT_GT(g_workersOffRenderThread.load(), 0) << "the pool's threads ran the engine's jobs";
  ExpectSumOfPhasors(alone, pooled, in_posts, in_fAmplitude);
}

// With four workers the voice jobs start the voices they render; the sum is what the audio thread
// alone renders, at the level of the phasors' sum.
TEST(JobWorkerPoolRenderConcurrency, ManyVoicesStartedOnFourWorkersSumAsOnOneThread) {
  HangWatchdog watchdog("ManyVoicesStartedOnFourWorkersSumAsOnOneThread", std::chrono::seconds(120));
  ExpectFourWorkersSumAsOneThread({6, 4, 2, 1}, 0.04);
}

// Enough voices that the voice jobs take several runs each, with the deferred 16-bit output off so
// that every voice writes its own float block, and a voice mixed early hands that block to the
// next voice its job runs: the sum is still what the audio thread alone renders, bit for bit, at
// the level of the phasors' sum.
TEST(JobWorkerPoolRenderConcurrency, ManyVoicesHandingOnTheirBlocksOnFourWorkersSumAsOnOneThread) {
  HangWatchdog watchdog("ManyVoicesHandingOnTheirBlocksOnFourWorkersSumAsOnOneThread", std::chrono::seconds(120));
  struct DeferredOff {
    DeferredOff() { CVxVPLPitchNode::SetDeferI16Enabled(false); }
    ~DeferredOff() { CVxVPLPitchNode::SetDeferI16Enabled(true); }
  } deferredOff;
  ExpectFourWorkersSumAsOneThread({60, 40, 30, 20}, 0.002);
}

}  // namespace
}  // namespace vxtest
