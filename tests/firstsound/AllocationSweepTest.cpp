// Every allocation the engine makes from its start to its first ten frames may fail: the start,
// a bank loaded from memory, two game objects registered and an event posted on each (each object
// its own top-level entry, so the second brings the device's mix node), then ten frames, once
// rendered offline on the test's thread and once by the engine's audio thread. Each run fails one
// allocation, the N-th, for every N up to the window's last; in every run no assertion fires, no
// memory is left when the engine stops, the failure is told (an API call's error or the memory
// manager's report), and afterwards the engine plays a tone posted on a third object at its level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "MemoryCapture.h"
#include "output/VxCaptureMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/HangWatchdog.h"
#include "support/OneSoundBank.h"
#include "support/StreamTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StereoToneMeter.h"
#include "support/ToneBank.h"
#include "vxbank/VxbBankWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kBank = 81;
constexpr VxUInt32 kFrame = 256;  // small buffers: the audio thread's ten frames take 53 ms of its clock
constexpr double kRate = 48000.0;
constexpr double kAmplitude = 0.25;  // of full scale: the three tones together stay clear of clipping
// Tones of the window's two objects and of the third, measured over a block that holds whole
// periods of all three (440 Hz: 11 in 1200 frames; 660 Hz: 11 in 800; 1000 Hz: 1 in 48), so that
// whatever the first two do, the third's amplitude is read alone.
constexpr size_t kBlock = 2400;
struct Tone {
  VxUniqueID event, sound, media, action;
  VxGameObjectID obj;
  double hz;
};
constexpr Tone kTones[3] = {{8101, 8111, 8121, 8131, 21, 440.0},
                            {8102, 8112, 8122, 8132, 22, 660.0},
                            {8103, 8113, 8123, 8133, 23, 1000.0}};

// One bank of three one-second mono tones at a quarter of full scale, each with its event; no
// bus: each object's voices go to the device's own entry of that object.
const vxbank::Bytes& SweepBank() {
  static const vxbank::Bytes bank = [] {
    vxbank::BankWriter w(kBank);
    for (const Tone& t : kTones) {
      vxbank::VxmPcm pcm;
      pcm.channels = 1;
      pcm.sampleRate = (std::uint32_t)kRate;
      pcm.data = vxbank::PcmSamples(ToneSamples(1.0, kAmplitude, pcm.sampleRate, t.hz));
      OneSoundBankIDs ids;
      ids.media = t.media;
      ids.sound = t.sound;
      ids.action = t.action;
      ids.event = t.event;
      WriteOneSound(w, vxbank::WritePcmVxm(pcm), ids);
    }
    return w.Build();
  }();
  return bank;
}

VxInitSettings Settings(bool in_bAudioThread) {
  VxInitSettings s = SyncSettings();
  s.uNumSamplesPerFrame = kFrame;
  s.bUseAudioThread = in_bAudioThread;
  return s;
}

// What one run saw.
struct Run {
  bool bFailed = false;    // the planned allocation was made, and failed
  bool bApiError = false;  // some call of the window returned an error
  VxUInt32 uCalls = 0;     // allocations of the window
};

// Ten frames: rendered here offline, or by the audio thread on its clock (the queued calls are
// handed to it first).
void TenFrames(bool in_bAudioThread) {
  if (!in_bAudioThread) {
    for (int i = 0; i < 10; ++i) VX::SoundEngine::RenderAudio();
    return;
  }
  VX::SoundEngine::RenderAudio();
  const VxUInt32 uStart = g_pAudioMgr->GetBufferTick();
  while (g_pAudioMgr->GetBufferTick() - uStart < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The window: start, load, register, post, ten frames. Returns whether the engine started.
bool Window(bool in_bAudioThread, VxInitSettings& io_settings, bool& out_bBankLoaded, Run& io_run) {
  auto check = [&](VXRESULT in_eRes) {
    if (in_eRes != VX_Success) io_run.bApiError = true;
    return in_eRes == VX_Success;
  };
  if (!check(VX::SoundEngine::Init(&io_settings, nullptr))) return false;
  if (!in_bAudioThread) {
    check(VX::SoundEngine::SetOfflineRendering(true));
    check(VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)(kFrame / kRate)));
  }
  VxBankID bankID = 0;
  const vxbank::Bytes& bank = SweepBank();
  out_bBankLoaded = check(VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID));
  for (int i = 0; i < 2; ++i) {
    check(VX::SoundEngine::RegisterGameObj(kTones[i].obj));
    if (VX::SoundEngine::PostEvent(kTones[i].event, kTones[i].obj) == 0) io_run.bApiError = true;
  }
  TenFrames(in_bAudioThread);
  return true;
}

// Renders offline from now on (the audio thread, when there is one, takes the switch in its next
// frame; then the frames are the caller's).
void GoOffline() {
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)(kFrame / kRate)));
  while (!__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) {
    VX::SoundEngine::RenderAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// After the window: the third tone, posted on an object of its own, is heard at the level of a
// mono sine on a stereo output (sqrt(1/2) in each channel; the media's 16 bits hold kAmplitude x
// 32767 of 32768); after a window where nothing failed, so are the first two.
void TonesAreHeard(std::uint32_t in_n) {
  ASSERT_NO_FATAL_FAILURE(GoOffline());
  const Tone& t = kTones[2];
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(t.obj)) << in_n;
  g_file.clear();
  ASSERT_EQ(VX_Success, VX::SoundEngine::StartOutputCapture("sweep.wav"));
  VX::SoundEngine::RenderAudio();
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(t.event, t.obj)) << in_n;
  // Two buffers for the start (its volume ramp), then the block.
  const int iBuffers = 2 + (int)((kBlock + kFrame - 1) / kFrame);
  for (int i = 0; i < iBuffers; ++i) VX::SoundEngine::RenderAudio();
  ASSERT_EQ(VX_Success, VX::SoundEngine::StopOutputCapture());
  VX::SoundEngine::RenderAudio();
  Wave wave;
  ASSERT_TRUE(wave.Parse(g_file)) << in_n;
  ASSERT_EQ(2u, wave.uChannels);
  ASSERT_EQ(16u, wave.uBits);
  const size_t uFrames = wave.samples.size() / 2, uData = g_file.size() - wave.samples.size() * 2;
  ASSERT_GE(uFrames, kBlock) << in_n;
  const double expected = kAmplitude * (32767.0 / 32768.0) * std::sqrt(0.5);
  for (size_t i = in_n ? 2 : 0; i < 3; ++i) {
    const StereoTone m = MeasureStereoTone(g_file, uData, uFrames - kBlock, kBlock, kTones[i].hz, kRate);
    // One step of the 16-bit capture.
    EXPECT_NEAR(expected, m.left, 1.0 / 32767.0) << in_n << ", " << kTones[i].hz << " Hz";
    EXPECT_NEAR(expected, m.right, 1.0 / 32767.0) << in_n << ", " << kTones[i].hz << " Hz";
  }
}

// One run failing allocation in_n of the window (0: none).
Run RunOnce(bool in_bAudioThread, std::uint32_t in_n) {
  Run run;
  AssertRecorder asserts;  // outlives the memory manager, whose end reports what is left
  {
    ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
    // The manager holds blocks of its own from its start to its end (its temporary allocator's).
    const VxInt64 iBlocksBefore = BlocksInUse();
    VxCaptureMgr::Instance()->SetWriter(&g_factory);
    {
      StreamMgrScope stream;  // the game's, made before the window
      ReportRecorder reports;  // the monitor from before the start, which the engine keeps
      VxInitSettings settings = Settings(in_bAudioThread);
      const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
      if (in_n) FailingMemHooks::FailOnCall(in_n);
      bool bBankLoaded = false;
      const bool bStarted = Window(in_bAudioThread, settings, bBankLoaded, run);
      FailingMemHooks::Disarm();
      run.uCalls = FailingMemHooks::AllocCalls() - uBefore;
      run.bFailed = FailingMemHooks::FailedCalls() > 0;
      if (run.bFailed) {
        EXPECT_TRUE(run.bApiError || reports.CountOf(150) > 0) << in_n << ": a failure nothing told";
      }
      // Afterwards, without failures: a start that failed is made again, a bank that did not load
      // is loaded again.
      if (!bStarted) {
        VX::SoundEngine::Term();
        settings = Settings(in_bAudioThread);
        EXPECT_EQ(VX_Success, VX::SoundEngine::Init(&settings, nullptr)) << in_n;
      }
      if (VX::SoundEngine::IsInitialized()) {
        if (!bBankLoaded) {
          VxBankID bankID = 0;
          const vxbank::Bytes& bank = SweepBank();
          EXPECT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID)) << in_n;
        }
        TonesAreHeard(in_n);
      }
      VX::SoundEngine::Term();
    }
    VxCaptureMgr::Instance()->SetWriter(nullptr);
    EXPECT_EQ(iBlocksBefore, BlocksInUse()) << in_n << ": blocks left after the engine and its stream manager";
  }
  for (const std::string& e : asserts.Expressions()) ADD_FAILURE() << in_n << ": assertion " << e;
  return run;
}

// Every N from 1 on, until a run past the unfailed window's count fails nothing: the engine's own
// threads allocate beside the window, so a run may make a few calls more or fewer than another.
void Sweep(bool in_bAudioThread) {
  HangWatchdog watchdog("allocation sweep", std::chrono::seconds(900));
  const Run clean = RunOnce(in_bAudioThread, 0);
  ASSERT_FALSE(clean.bApiError);
  ASSERT_GT(clean.uCalls, 50u);
  std::uint32_t uFailedRuns = 0, n = 1;
  for (;; ++n) {
    const Run r = RunOnce(in_bAudioThread, n);
    uFailedRuns += r.bFailed;
    if (!r.bFailed && n > clean.uCalls) break;
    ASSERT_LT(n, 2 * clean.uCalls) << "the window kept allocating";
    if (::testing::Test::HasFailure()) break;  // the first run that fails tells enough
  }
  std::printf("%s: %u allocations in the window, %u runs, %u with a failed allocation\n",
              in_bAudioThread ? "audio thread" : "offline", clean.uCalls, n, uFailedRuns);
}

TEST(AllocationSweep, EveryAllocationOfTheFirstFramesRenderedOfflineMayFail) { Sweep(false); }

TEST(AllocationSweep, EveryAllocationOfTheFirstFramesOfTheAudioThreadMayFail) { Sweep(true); }

}  // namespace
}  // namespace vxtest
