// The voice and bus phases of the frame with scripted voices: the order the voice jobs take the
// voices in and how many jobs there are, a tone reaching the device through a bus (level,
// frequency and continuity across buffers), the voice filter batch and the fade of a filtered
// voice's last buffer, the in-place push of a single matching object with its gain, the end of
// a voice (stop, pause, continuation into a queued next source and its failure), and the
// voice batch's arrays on a small stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "memory/VxTempAlloc.h"
#include "soundengine/VxAudioLibTimer.h"

using namespace vxtest;

SignalVoice::Script SignalVoice::s_script;
std::mutex SignalVoice::s_mutex;
std::vector<VxPlayingID> SignalVoice::s_runOrder;
std::vector<VxPlayingID> SignalVoice::s_laterStartOrder;

namespace {

constexpr VxUInt32 kFrames = 512;
constexpr double kPi = 3.14159265358979323846;

// Counts the instrumentation zones of one name.
class ZoneCounter {
 public:
  explicit ZoneCounter(const char* in_pszName) : m_name(in_pszName) {
    s_p = this;
    m_push = VX::Instrument::g_fnPushTimer;
    m_pop = VX::Instrument::g_fnPopTimer;
    VX::Instrument::g_fnPushTimer = &Push;
    VX::Instrument::g_fnPopTimer = [](void*) {};
  }
  ~ZoneCounter() {
    VX::Instrument::g_fnPushTimer = m_push;
    VX::Instrument::g_fnPopTimer = m_pop;
    s_p = nullptr;
  }
  int Count() const { return m_count.load(); }

 private:
  static void* Push(VxUInt32, const char* in_psz) {
    if (in_psz && s_p->m_name == in_psz) s_p->m_count.fetch_add(1);
    return nullptr;
  }
  static ZoneCounter* s_p;
  std::string m_name;
  std::atomic<int> m_count{0};
  VX::Instrument::PushTimerFunc m_push;
  VX::Instrument::PopTimerFunc m_pop;
};
ZoneCounter* ZoneCounter::s_p = nullptr;

struct Engine : SignalVoiceEngine {
  explicit Engine(unsigned in_uWorkers = 0) : SignalVoiceEngine(kFrames, in_uWorkers) {}
};

TEST(VxFrameMix, VoiceJobsTakeVoicesFromTheLastToTheFirst) {
  for (unsigned uWorkers : {0u, 8u}) {
    Engine eng(uWorkers);
    CVxBus* pBus = eng.e.Bus(1);
    for (VxPlayingID id = 1; id <= 5; ++id) eng.Play(id, pBus);
    eng.Start();
    ASSERT_EQ(5u, CVxLEngine::Sources().Length());
    SignalVoice::s_runOrder.clear();
    ZoneCounter jobs("VoiceGraph");
    eng.e.Frame();
    // The voice jobs: one without lent workers, one per voice with more workers than voices.
    EXPECT_EQ(uWorkers ? 5 : 1, jobs.Count()) << uWorkers << " workers";
    ASSERT_EQ(5u, SignalVoice::s_runOrder.size());
    if (uWorkers == 0) {
      std::vector<VxPlayingID> want;
      for (VxUInt32 i = 5; i-- > 0;) want.push_back(CVxLEngine::Sources()[i]->GetPlayingID());
      EXPECT_EQ(want, SignalVoice::s_runOrder);
    }
  }
}

// A mono 1 kHz tone at full scale through a stereo bus panned at -3 dB: from the first buffer on,
// each device channel carries the tone at 0.70710677, phase-continuous across buffers.
TEST(VxFrameMix, AToneReachesTheDeviceThroughItsBus) {
  for (unsigned uWorkers : {0u, 4u}) {
    Engine eng(uWorkers);
    SignalVoice::s_script.signal = [](VxUInt32, VxUInt64 n) { return (float)std::sin(2.0 * kPi * 1000.0 * (double)n / 48000.0); };
    eng.Play(1, eng.e.Bus(1));
    DeviceCapture capture;
    eng.Start();
    for (int f = 0; f < 3; ++f) eng.e.Frame();

    ASSERT_EQ(2u, capture.uChannels);
    ASSERT_GE(capture.frames.size(), 3u);
    // The frames in order, the voice's first buffer in the first one that was heard.
    size_t first = 0;
    while (first < capture.frames.size() && std::fabs(capture.frames[first][2]) < 1e-6f) ++first;
    ASSERT_LT(first + 2, capture.frames.size());
    for (size_t f = first; f < first + 3; ++f) {
      const VxUInt64 n0 = (VxUInt64)(f - first) * kFrames;
      for (VxUInt32 k = 0; k < kFrames; ++k)
        for (VxUInt32 c = 0; c < 2; ++c)
          ASSERT_NEAR(0.70710677 * std::sin(2.0 * kPi * 1000.0 * (double)(n0 + k) / 48000.0), capture.frames[f][k * 2 + c], 2e-6)
              << "frame " << f << " sample " << k << " channel " << c << " workers " << uWorkers;
    }
  }
}

// The voices' filters run in one batch after the voice jobs: a 12 kHz tone through a low-pass of
// 80 loses most of its level. A filtered voice's last buffer fades to silence.
TEST(VxFrameMix, VoiceFiltersRunAndAFilteredLastBufferFadesOut) {
  Engine eng;
  SignalVoice::s_script.signal = [](VxUInt32, VxUInt64 n) { return (float)std::sin(2.0 * kPi * 12000.0 * (double)n / 48000.0); };
  SignalVoice::s_script.fLPF = 80.0f;
  SignalVoice::s_script.uFrames = 4;
  eng.Play(1, eng.e.Bus(1));
  DeviceCapture capture;
  eng.Start();
  for (int f = 0; f < 4; ++f) eng.e.Frame();
  ASSERT_FALSE(capture.frames.empty());
  double peak = 0.0;
  const std::vector<float>& mid = capture.frames[capture.frames.size() - 2];
  for (float x : mid) peak = std::max(peak, (double)std::fabs(x));
  EXPECT_GT(peak, 0.0);
  EXPECT_LT(peak, 0.1 * 0.70710677);  // unfiltered, the device would carry 0.707
  const std::vector<float>& last = capture.frames.back();
  EXPECT_NEAR(0.0f, last[(kFrames - 1) * 2], 1e-5f);
  EXPECT_EQ(0u, CVxLEngine::Sources().Length());  // the voice ended with its last buffer
}

// More voices than 16-bit indices count, all on one bus: the voices' filter batch and the bus's
// filter-and-mix batch take every one of them. Each voice carries 2^-16 through unit gains, so the
// device carries exactly (number of voices) × 2^-16 on both channels (sums of such values are exact
// in float): one voice left out would show.
TEST(VxFrameMix, SixtyFiveThousandVoicesAndMoreAllReachTheDevice) {
  constexpr VxUInt32 kVoices = 65600;
  constexpr VxUInt32 kSmallFrames = 64;
  SignalVoiceEngine eng(kSmallFrames);
  SignalVoice::s_script.row = {1.0f, 1.0f};
  SignalVoice::s_script.signal = [](VxUInt32, VxUInt64) { return 1.0f / 65536.0f; };
  CVxBus* pBus = eng.e.Bus(1);
  for (VxPlayingID id = 1; id <= kVoices; ++id) eng.Play(id, pBus);
  DeviceCapture capture;
  eng.Start();
  ASSERT_EQ(kVoices, CVxLEngine::Sources().Length());
  for (int f = 0; f < 2; ++f) eng.e.Frame();
  ASSERT_EQ(2u, capture.uChannels);
  ASSERT_FALSE(capture.frames.empty());
  const std::vector<float>& last = capture.frames.back();
  ASSERT_EQ((size_t)kSmallFrames * 2, last.size());
  const float want = (float)kVoices / 65536.0f;
  for (size_t i = 0; i < last.size(); ++i) ASSERT_EQ(want, last[i]) << "sample " << i / 2 << " channel " << i % 2;
}

// A single output object in the device's layout is pushed in place with its gain: a stereo object
// on a top-level audio-objects bus, ramping 0 → 1 over the buffer, reaches the device as its
// samples times start + k (end − start) / frames.
TEST(VxFrameMix, ASingleMatchingObjectIsPushedInPlaceWithItsGain) {
  Engine eng;
  CVxBus* pBus = eng.e.Bus(1);
  VxChannelConfig objects;
  objects.eConfigType = VX_ChannelConfigType_Objects;
  pBus->ChannelConfig(objects);
  SignalVoice::s_script.config = VxChannelConfig(2, 0x3);
  SignalVoice::s_script.row = {1.0f, 1.0f};
  SignalVoice::s_script.signal = [](VxUInt32 c, VxUInt64) { return c == 0 ? 0.5f : -0.25f; };
  SignalVoice::s_script.mixVolume = VxRamp(0.0f, 1.0f);
  eng.Play(1, pBus);
  DeviceCapture capture;
  eng.Start();
  eng.e.Frame();
  ASSERT_FALSE(capture.frames.empty());
  const std::vector<float>& out = capture.frames.back();
  ASSERT_EQ(2u, capture.uChannels);
  for (VxUInt32 k = 0; k < kFrames; ++k) {
    const double g = (double)k / kFrames;
    ASSERT_NEAR(0.5 * g, out[k * 2], 1e-6) << k;
    ASSERT_NEAR(-0.25 * g, out[k * 2 + 1], 1e-6) << k;
  }
}

// Two objects in the device's layout are summed into its main mix by the 3D audio mixer, each
// through its gain ramp.
TEST(VxFrameMix, SeveralObjectsAreSummedIntoTheMainMix) {
  Engine eng;
  CVxBus* pBus = eng.e.Bus(1);
  VxChannelConfig objects;
  objects.eConfigType = VX_ChannelConfigType_Objects;
  pBus->ChannelConfig(objects);
  SignalVoice::s_script.config = VxChannelConfig(2, 0x3);
  SignalVoice::s_script.row = {1.0f, 1.0f};
  SignalVoice::s_script.signal = [](VxUInt32 c, VxUInt64) { return c == 0 ? 0.5f : -0.25f; };
  eng.Play(1, pBus);
  eng.Play(2, pBus);
  DeviceCapture capture;
  eng.Start();
  ASSERT_EQ(2u, CVxLEngine::Sources().Length());
  static_cast<SignalVoice*>(CVxLEngine::Sources()[0])->GetScript().mixVolume = VxRamp(0.0f, 1.0f);
  static_cast<SignalVoice*>(CVxLEngine::Sources()[1])->GetScript().mixVolume = VxRamp(0.5f, 0.5f);
  eng.e.Frame();
  ASSERT_FALSE(capture.frames.empty());
  const std::vector<float>& out = capture.frames.back();
  for (VxUInt32 k = 0; k < kFrames; ++k) {
    // The mixing law: the ramping object's gain reaches its next value on the last frame.
    const double g = MixGain(1.0, 1.0, VxRamp(0.0f, 1.0f), k, kFrames) + 0.5;
    ASSERT_NEAR(0.5 * g, out[k * 2], 1e-6) << k;
    ASSERT_NEAR(-0.25 * g, out[k * 2 + 1], 1e-6) << k;
  }
}

// The end of a voice: an instance stopped or paused meanwhile, and a queued next source that
// continues in the same voice or, not ready, stops it with error 22.
TEST(VxFrameMix, EndOfRunStopsPausesOrContinues) {
  {
    Engine eng;
    TestPBI* pStop = eng.Play(1, eng.e.Bus(1));
    TestPBI* pPause = eng.Play(2, eng.e.Bus(1));
    eng.Start();
    ASSERT_EQ(2u, CVxLEngine::Sources().Length());
    pStop->_Stop();
    pPause->_Pause();
    eng.e.Frame();

    ASSERT_EQ(1u, CVxLEngine::Sources().Length());
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Paused, CVxLEngine::Sources()[0]->GetState());
  }
  for (VXRESULT eNextStart : {VX_Success, VX_FormatNotReady}) {
    Engine eng;
    SignalVoice::s_script.uFrames = 2;  // the second buffer is the last
    eng.Play(1, eng.e.Bus(1));
    eng.Start();
    ASSERT_EQ(1u, CVxLEngine::Sources().Length());
    SignalVoice* pVoice = static_cast<SignalVoice*>(CVxLEngine::Sources()[0]);
    eng.pbis.emplace_back(new TestPBI(eng.e.Obj(1), eng.e.Bus(1), 7));
    TestPBI* pNext = eng.pbis.back().get();
    ASSERT_EQ(VX_FormatNotReady == eNextStart ? VX_FormatNotReady : VX_Success, pVoice->QueueNext(pNext, eNextStart));
    eng.e.TakeErrorCodes();
    eng.e.Frame();
    if (eNextStart == VX_Success) {
      ASSERT_EQ(1u, CVxLEngine::Sources().Length());
      EXPECT_EQ(pVoice, CVxLEngine::Sources()[0]);
      EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, pVoice->GetState());
      EXPECT_EQ(pNext, pVoice->GetCurrentPBI());
      EXPECT_FALSE(pVoice->HasNextSource());
    } else {
      EXPECT_EQ(0u, CVxLEngine::Sources().Length());
      const std::vector<VxUInt32> codes = eng.e.TakeErrorCodes();
      EXPECT_EQ(1, std::count(codes.begin(), codes.end(), (VxUInt32)VX::Monitor::ErrorCode_TransitionNotAccurateStarvation));
    }
  }
}

}  // namespace

namespace {

// Twenty thousand voices, the frame run on a thread with a small stack: the arrays sized by every
// voice (the voice filter batch) and by a bus's inputs come from the frame's temporary allocator,
// so the frame completes and every voice is heard.
struct FrameOnThread {
  LowerEngine* pEngine;
};
void* RunFrameOnSmallStack(void* in_p) {
  static_cast<FrameOnThread*>(in_p)->pEngine->Frame();
  VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
  return nullptr;
}

TEST(VxFrameMix, TwentyThousandVoicesNeedNoStackArrays) {
  Engine eng;
  constexpr int kVoices = 20000;
  SignalVoice::s_script.signal = [](VxUInt32, VxUInt64) { return 1.0f / 32768.0f; };
  SignalVoice::s_script.row = {1.0f, 1.0f};
  CVxBus* pBus = eng.e.Bus(1);
  for (int i = 0; i < kVoices; ++i) eng.Play((VxPlayingID)(i + 1), pBus);
  DeviceCapture capture;
  eng.Start();
  ASSERT_EQ((VxUInt32)kVoices, CVxLEngine::Sources().Length());
  FrameOnThread arg{&eng.e};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 192 * 1024);
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attr, &RunFrameOnSmallStack, &arg));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_FALSE(capture.frames.empty());
  EXPECT_NEAR(kVoices / 32768.0, capture.frames.back()[100], 1e-3);
}

}  // namespace

namespace {

// Once the voices and their connections exist, frames allocate nothing from the heap: the
// frame's working memory comes from temporary-allocator blocks made in the first frames.
extern "C" __attribute__((noinline)) void SteadyBeginMarker() { asm volatile(""); }
extern "C" __attribute__((noinline)) void SteadyEndMarker() { asm volatile(""); }
// With lent workers too: their jobs take temporary memory and job bodies on their own threads.
TEST(VxFrameMix, SteadyFramesMakeNoHeapAllocation) {
  struct Case {
    unsigned uWorkers;
    VxPlayingID uVoices;
  };
  for (const Case& c : {Case{0, 64}, Case{1, 1200}, Case{4, 64}, Case{4, 1200}}) {
    SCOPED_TRACE(testing::Message() << c.uWorkers << " workers, " << c.uVoices << " voices");
    Engine eng(c.uWorkers);
    SignalVoice::s_script.signal = [](VxUInt32, VxUInt64 n) { return (float)((n % 64) / 64.0); };
    CVxBus* pBus = eng.e.Bus(1);
    for (VxPlayingID id = 1; id <= c.uVoices; ++id) eng.Play(id, pBus);
    eng.Start();
    auto frame = [&]() {
      VX::TempAlloc::BeginTick(VX::TempAlloc::Type_AudioRender);
      eng.e.Frame();
      VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
    };
    for (int i = 0; i < 4; ++i) frame();
    const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
    SteadyBeginMarker();
    for (int i = 0; i < 16; ++i) frame();
    SteadyEndMarker();
    EXPECT_EQ(uBefore, FailingMemHooks::AllocCalls());
  }
}

}  // namespace
