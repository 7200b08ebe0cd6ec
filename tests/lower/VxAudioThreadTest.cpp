// The audio thread: a first pass at once and one more per wake-up (wake-ups during a pass are
// counted), stop after start, running without a thread of its own, the output ended on the
// audio thread, and the platform settings in force.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "lower/VxAudioThread.h"
#include "lower/VxLEngine.h"
#include "output/VxOutputMgr.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
struct PassCounter {
  std::atomic<int> passes{0};
  std::atomic<bool> release{true};  // the first pass waits while false
  static void Run(void* in_p) {
    PassCounter* self = static_cast<PassCounter*>(in_p);
    if (self->passes.fetch_add(1) == 0)
      while (!self->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool WaitFor(int in_n) {
    for (int i = 0; i < 2000 && passes.load() < in_n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return passes.load() >= in_n;
  }
};

VxThreadProperties Props() {
  VxThreadProperties p;
  VXPLATFORM::VxGetDefaultThreadProperties(p);
  return p;
}
}  // namespace

TEST(VxAudioThreadConcurrency, TwoWakeUpsDuringAPassMakeTwoMorePasses) {
  ScopedMemoryMgr mem;
  CVxAudioThread thread;
  PassCounter counter;
  counter.release = false;
  thread.SetPassFunc(&PassCounter::Run, &counter);
  ASSERT_EQ(VX_Success, thread.Start(Props()));
  ASSERT_TRUE(counter.WaitFor(1));
  EXPECT_NE(VX_NULL_THREAD, thread.GetAudioThreadID());
  thread.WakeupEventsConsumer();
  thread.WakeupEventsConsumer();
  counter.release = true;
  ASSERT_TRUE(counter.WaitFor(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(3, counter.passes.load());
  EXPECT_EQ(VX_Success, thread.Stop());
  EXPECT_EQ(3, counter.passes.load());  // the stop's wake-up ends the loop without a pass
  EXPECT_EQ(VX_NULL_THREAD, thread.GetAudioThreadID());
}

TEST(VxAudioThreadConcurrency, AStopRightAfterTheStartStillRunsTheFirstPass) {
  ScopedMemoryMgr mem;
  for (int i = 0; i < 3; ++i) {  // the object starts again after each stop
    CVxAudioThread thread;
    PassCounter counter;
    thread.SetPassFunc(&PassCounter::Run, &counter);
    ASSERT_EQ(VX_Success, thread.Start(Props()));
    EXPECT_EQ(VX_Success, thread.Stop());
    EXPECT_EQ(1, counter.passes.load());
    EXPECT_EQ(VX_NULL_THREAD, thread.GetAudioThreadID());
  }
}

// A platform callback may wake the thread from its own thread at any moment, also while the
// engine stops and starts again: the event it signals stays the same one all along (a new event
// per stop would free the one such a waker is about to signal).
TEST(VxAudioThreadConcurrency, AWakerOnAnotherThreadSurvivesStopsAndRestarts) {
  ScopedMemoryMgr mem;
  CVxAudioThread thread;
  PassCounter counter;
  thread.SetPassFunc(&PassCounter::Run, &counter);
  std::atomic<bool> done{false};
  std::thread waker([&] {
    while (!done.load()) thread.WakeupEventsConsumer();
  });
  for (int i = 0; i < 20; ++i) {
    const int before = counter.passes.load();
    ASSERT_EQ(VX_Success, thread.Start(Props()));
    EXPECT_TRUE(counter.WaitFor(before + 1));
    EXPECT_EQ(VX_Success, thread.Stop());
    const int after = counter.passes.load();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_EQ(after, counter.passes.load());  // no pass once stopped
  }
  done.store(true);
  waker.join();
}

TEST(VxAudioThreadConcurrency, WithoutItsOwnThreadStartSucceedsAndWakingDoesNothing) {
  ScopedMemoryMgr mem;
  CVxAudioThread thread;
  PassCounter counter;
  thread.SetPassFunc(&PassCounter::Run, &counter);
  ASSERT_EQ(VX_Success, thread.Start(Props(), false));
  thread.WakeupEventsConsumer();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(0, counter.passes.load());
  EXPECT_EQ(VX_NULL_THREAD, thread.GetAudioThreadID());
  EXPECT_EQ(VX_Success, thread.Stop());
}

TEST(VxAudioThreadConcurrency, TheOutputEndsOnTheAudioThread) {
  ScopedMemoryMgr mem;
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(VxOutputSettings()));
  CVxAudioThread thread;
  PassCounter counter;
  thread.SetPassFunc(&PassCounter::Run, &counter);
  ASSERT_EQ(VX_Success, thread.Start(Props()));
  ASSERT_TRUE(counter.WaitFor(1));
  EXPECT_TRUE(CVxOutputMgr::HasMainDevice());
  thread.Stop();
  EXPECT_FALSE(CVxOutputMgr::HasMainDevice());
}

TEST(VxAudioThreadConcurrency, PlatformSettingsInForceAreCopiedBack) {
  VxPlatformInitSettings settings;
  CVxLEngine::GetDefaultPlatformInitSettings(settings);
  EXPECT_EQ(4u, settings.uRefillBufferCount);
  settings.uRefillBufferCount = 0;
  settings.uSampleRate = 44100;
  CVxLEngine::ApplyGlobalSettings(&settings);
  EXPECT_EQ(4u, settings.uRefillBufferCount);
  EXPECT_EQ(4u, CVxLEngine::PlatformSettings().uRefillBufferCount);
  EXPECT_EQ(44100u, CVxLEngine::PlatformSettings().uSampleRate);
  settings.uRefillBufferCount = 7;
  CVxLEngine::ApplyGlobalSettings(&settings);
  EXPECT_EQ(7u, CVxLEngine::PlatformSettings().uRefillBufferCount);
  CVxLEngine::ApplyGlobalSettings(nullptr);
  EXPECT_EQ(4u, CVxLEngine::PlatformSettings().uRefillBufferCount);
  EXPECT_EQ(48000u, CVxLEngine::PlatformSettings().uSampleRate);

  VxOutputSettings out;
  out.audioDeviceShareset = 9;
  out.channelConfig = VxChannelConfig(2, 0x3);
  CVxLEngine::GetDefaultOutputSettingsCommon(out);
  EXPECT_EQ(0u, out.audioDeviceShareset);
  EXPECT_EQ(0u, out.channelConfig.uNumChannels);
}

TEST(VxLEnginePaths, APluginPathHasOneSlashAndEndsInDylibUnlessCut) {
  struct Case {
    const char* folder;
    const char* name;
    VxUInt32 uSize;
    const char* expected;
  };
  const Case cases[] = {
      {"/plugins", "Reverb", 64, "/plugins/Reverb.dylib"},
      {"/plugins/", "Reverb", 64, "/plugins/Reverb.dylib"},
      {"/plugins", "Reverb", 12, "/plugins/Re"},
      {"/p", "x", 1, ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::memset(buffer, 'z', sizeof(buffer));
    CVxLEngine::GetPluginDLLFullPath(buffer, c.uSize, c.name, c.folder);
    EXPECT_STREQ(c.expected, buffer) << c.folder << " " << c.uSize;
    EXPECT_EQ(0, buffer[c.uSize - 1]);
  }
}
