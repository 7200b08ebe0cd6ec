// The RemoteIO sink's planar ring: frames written by the audio thread, drained by the render
// callback into the platform's buffer lists, with underruns, wrap-around, full rings, buffer
// lists that do not match the ring, and the allocation rules. The sink is driven directly (no
// unit, no engine): 16-sample frames, every sample checked against the frame it came from.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "output/VxSinkiOS.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using namespace VXAPPLE;
using namespace vxtest;

namespace {

constexpr VxUInt32 F = 16;
constexpr float kUntouched = -77.0f;

// Sample f of channel c of the k-th frame written: distinct for every frame, channel and sample.
float Value(VxUInt32 k, VxUInt32 c, VxUInt32 f) { return (float)(k + 1) + 0.01f * (float)c + 0.0001f * (float)f; }

class CoreAudioRing : public ::testing::Test {
 protected:
  void SetUp() override {
    VxAudioLibSettings::SetAudioBufferSettings(48000, F);
    VxMixer::InitMixerFunctTable();
    m_sink.SetSpeakersConfig(VxChannelConfig::Standard(0x3));
  }
  void TearDown() override { m_sink.DestroyBuffer(); }

  // One engine frame of frame number k through Consume and the frame's end.
  void Write(VxUInt32 k) {
    std::vector<float> planar(2 * F);
    for (VxUInt32 c = 0; c < 2; ++c)
      for (VxUInt32 f = 0; f < F; ++f) planar[c * F + f] = Value(k, c, f);
    VxAudioBuffer mix;
    mix.AttachContiguousDeinterleavedData(planar.data(), F, F, VxChannelConfig::Standard(0x3));
    m_sink.Consume(&mix, VxRamp());
    m_sink.OnFrameEnd();
  }
  // What the platform gets for a request of n frames, one buffer per channel (each pre-filled
  // with kUntouched).
  std::vector<std::vector<float>> Render(VxUInt32 n, VxUInt32 in_uBuffers = 2) {
    std::vector<std::vector<float>> out(in_uBuffers, std::vector<float>(n, kUntouched));
    std::vector<std::uint8_t> bytes(AudioBufferListSize(in_uBuffers));
    auto* list = reinterpret_cast<AudioBufferList*>(bytes.data());
    list->mNumberBuffers = in_uBuffers;
    for (VxUInt32 b = 0; b < in_uBuffers; ++b) list->mBuffers[b] = {1, n * 4, out[b].data()};
    EXPECT_EQ(0, CVxSinkCoreAudioBase::RenderCallbackFunc(&m_sink, nullptr, nullptr, 0, n, list));
    return out;
  }
  // Every sample of the listed frames on channel c, in order.
  static std::vector<float> Frames(std::vector<VxUInt32> in_ks, VxUInt32 c) {
    std::vector<float> v;
    for (VxUInt32 k : in_ks)
      for (VxUInt32 f = 0; f < F; ++f) v.push_back(Value(k, c, f));
    return v;
  }

  ScopedMemoryMgr m_mem;
  CVxSinkiOS m_sink;
};

TEST_F(CoreAudioRing, ARequestOfWhatIsReadyDeliversItAndEmptiesTheRing) {
  m_sink.AllocBuffer(4 * F);
  ASSERT_TRUE(m_sink.HasBuffer());
  Write(0);
  Write(1);
  ASSERT_EQ((VxInt32)(2 * F), m_sink.SamplesReady());
  const auto out = Render(2 * F);
  EXPECT_EQ(Frames({0, 1}, 0), out[0]);
  EXPECT_EQ(Frames({0, 1}, 1), out[1]);
  EXPECT_EQ(0, m_sink.SamplesReady());
  EXPECT_FALSE(m_sink.IsStarved());
}

TEST_F(CoreAudioRing, AnUnderrunIsAllSilenceAndEmptiesTheRing) {
  m_sink.AllocBuffer(4 * F);
  Write(0);
  Write(1);
  Render(F);  // read position F, refill 2F, one frame ready
  ASSERT_EQ((VxInt32)F, m_sink.SamplesReady());
  const auto out = Render(F + 1);
  for (const auto& b : out) EXPECT_EQ(std::vector<float>(F + 1, 0.0f), b) << "the frame that was ready is not played either";
  EXPECT_TRUE(m_sink.IsStarved());
  EXPECT_EQ(0u, m_sink.ReadPos());
  EXPECT_EQ(0u, m_sink.RefillPos());
  EXPECT_EQ(0, m_sink.SamplesReady());
  m_sink.ResetStarved();
  EXPECT_FALSE(m_sink.IsStarved());
}

TEST_F(CoreAudioRing, AReadAcrossTheEndGivesTheTailThenTheHeadOfEachPlane) {
  m_sink.AllocBuffer(4 * F);
  for (VxUInt32 k = 0; k < 3; ++k) Write(k);
  Render(2 * F);  // read position 2F
  Write(3);       // at 3F
  Write(4);       // at 0: the refill position wrapped
  ASSERT_EQ(F, m_sink.RefillPos());
  const auto out = Render(3 * F);
  EXPECT_EQ(Frames({2, 3, 4}, 0), out[0]);
  EXPECT_EQ(Frames({2, 3, 4}, 1), out[1]);
  EXPECT_EQ(F, m_sink.ReadPos());
}

TEST_F(CoreAudioRing, RoomIsCountedInWholeFrames) {
  m_sink.AllocBuffer(4 * F);
  VxUInt32 frames = 99;
  ASSERT_EQ(VX_Success, m_sink.IsDataNeeded(frames));
  EXPECT_EQ(4u, frames);
  Write(0);
  Write(1);
  Render(F - 1);  // F + 1 ready
  ASSERT_EQ((VxInt32)(F + 1), m_sink.SamplesReady());
  ASSERT_EQ(VX_Success, m_sink.IsDataNeeded(frames));
  EXPECT_EQ(2u, frames) << "(4F - (F + 1)) / F";
}

// A full ring keeps every sample not yet played: the frame that does not fit is dropped, whether
// it is the mix (Consume), a silent frame, or a publication without a write.
TEST_F(CoreAudioRing, AFullRingKeepsWhatIsNotPlayedYet) {
  m_sink.AllocBuffer(4 * F);
  for (VxUInt32 k = 0; k < 4; ++k) Write(k);
  ASSERT_EQ((VxInt32)(4 * F), m_sink.SamplesReady());
  const VxUInt32 refill = m_sink.RefillPos();
  Write(4);                         // Consume and PassData
  m_sink.OnFrameEnd();              // no mix this frame: PassSilence
  m_sink.PassData();                // a publication alone
  EXPECT_EQ((VxInt32)(4 * F), m_sink.SamplesReady());
  EXPECT_EQ(refill, m_sink.RefillPos());
  EXPECT_EQ(3u, m_sink.DroppedFrames());
  const auto out = Render(4 * F);
  EXPECT_EQ(Frames({0, 1, 2, 3}, 0), out[0]);
  EXPECT_EQ(Frames({0, 1, 2, 3}, 1), out[1]);
}

TEST_F(CoreAudioRing, AFrameWithoutValidFramesEndsAsSilence) {
  m_sink.AllocBuffer(4 * F);
  for (VxUInt32 k = 0; k < 4; ++k) Write(k);
  Render(4 * F);  // the planes still hold frames 0 to 3; refill position 0
  std::vector<float> planar(2 * F, 0.5f);
  VxAudioBuffer mix;
  mix.AttachContiguousDeinterleavedData(planar.data(), F, 0, VxChannelConfig::Standard(0x3));
  m_sink.Consume(&mix, VxRamp());
  EXPECT_FALSE(m_sink.IsDataReady());
  m_sink.OnFrameEnd();
  ASSERT_EQ((VxInt32)F, m_sink.SamplesReady());
  const auto out = Render(F);
  EXPECT_EQ(std::vector<float>(F, 0.0f), out[0]) << "silence written, not frame 0 published again";
  EXPECT_EQ(std::vector<float>(F, 0.0f), out[1]);
}

TEST_F(CoreAudioRing, ConsumeAppliesTheGain) {
  m_sink.AllocBuffer(2 * F);
  std::vector<float> planar(2 * F, 0.5f);
  VxAudioBuffer mix;
  mix.AttachContiguousDeinterleavedData(planar.data(), F, F, VxChannelConfig::Standard(0x3));
  m_sink.Consume(&mix, VxRamp(0.25f, 0.25f));
  m_sink.OnFrameEnd();
  const auto out = Render(F);
  EXPECT_EQ(std::vector<float>(F, 0.125f), out[0]);
  EXPECT_EQ(std::vector<float>(F, 0.125f), out[1]);
}

// The render thread empties the ring on an underrun while the audio thread writes a frame at the
// old refill position: the frame is played from the new one, not the stale samples left there.
TEST_F(CoreAudioRing, AFrameWrittenAcrossAnUnderrunIsPlayed) {
  m_sink.AllocBuffer(4 * F);
  Write(0);
  Write(1);
  Render(2 * F);  // empty, read position and refill position 2F
  std::vector<float> planar(2 * F);
  for (VxUInt32 c = 0; c < 2; ++c)
    for (VxUInt32 f = 0; f < F; ++f) planar[c * F + f] = Value(7, c, f);
  VxAudioBuffer mix;
  mix.AttachContiguousDeinterleavedData(planar.data(), F, F, VxChannelConfig::Standard(0x3));
  m_sink.Consume(&mix, VxRamp());  // written at 2F
  Render(F);                       // underrun: positions back to 0
  m_sink.OnFrameEnd();
  ASSERT_EQ((VxInt32)F, m_sink.SamplesReady());
  const auto out = Render(F);
  EXPECT_EQ(Frames({7}, 0), out[0]);
  EXPECT_EQ(Frames({7}, 1), out[1]);
}

// The list the platform hands over decides how much is written: at most its buffers, each within
// its byte size; buffers beyond the ring's planes, and what is left of a short copy, are zeroed.
TEST_F(CoreAudioRing, TheCallbackWritesOnlyIntoTheBuffersTheListHolds) {
  m_sink.AllocBuffer(4 * F);
  Write(0);
  Write(1);
  struct Row {
    const char* what;
    VxUInt32 buffers;        // mNumberBuffers
    VxUInt32 bytes[3];       // each buffer's byte size
  };
  for (const Row& r : {Row{"one buffer for two planes", 1, {F * 4, 0, 0}},
                       Row{"a buffer shorter than the request", 2, {F * 4, (F / 2) * 4, 0}},
                       Row{"a third buffer beyond the planes", 3, {F * 4, F * 4, F * 4}}}) {
    SCOPED_TRACE(r.what);
    // Three buffers of 2F floats each, behind a list that may declare fewer.
    std::vector<std::vector<float>> store(3, std::vector<float>(2 * F, kUntouched));
    std::vector<std::uint8_t> bytes(AudioBufferListSize(3));
    auto* list = reinterpret_cast<AudioBufferList*>(bytes.data());
    list->mNumberBuffers = r.buffers;
    for (VxUInt32 b = 0; b < 3; ++b) list->mBuffers[b] = {1, r.bytes[b] ? r.bytes[b] : F * 4, store[b].data()};
    CVxSinkCoreAudioBase::RenderCallbackFunc(&m_sink, nullptr, nullptr, 0, F, list);
    for (VxUInt32 b = 0; b < 3; ++b) {
      const VxUInt32 declared = b < r.buffers ? r.bytes[b] / 4 : 0;
      for (VxUInt32 i = 0; i < 2 * F; ++i) {
        const float want = i >= declared ? kUntouched : b < 2 ? Value(0, b, i) : 0.0f;
        ASSERT_EQ(want, store[b][i]) << "buffer " << b << " sample " << i;
      }
    }
    // Put the frame back for the next row.
    m_sink.DestroyBuffer();
    m_sink.AllocBuffer(4 * F);
    Write(0);
    Write(1);
  }
}

TEST_F(CoreAudioRing, ASmallerAllocationKeepsTheRingAndAnOddSizeIsAsserted) {
  m_sink.AllocBuffer(4 * F);
  Write(0);
  m_sink.AllocBuffer(2 * F);
  EXPECT_EQ(4 * F, m_sink.BufferSize());
  EXPECT_EQ((VxInt32)F, m_sink.SamplesReady());
  EXPECT_EQ(Frames({0}, 1), Render(F)[1]);
  AssertRecorder asserts;
  m_sink.AllocBuffer(8 * F + 3);
  EXPECT_TRUE(asserts.Saw("in_size % VX_NUM_VOICE_REFILL_FRAMES == 0"));
}

TEST(CoreAudioRingMemory, WithoutItsBufferTheRingDoesNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  VxAudioLibSettings::SetAudioBufferSettings(48000, F);
  CVxSinkiOS sink;
  sink.SetSpeakersConfig(VxChannelConfig::Standard(0x3));
  FailingMemHooks::FailFromCall(1);
  sink.AllocBuffer(4 * F);
  FailingMemHooks::Disarm();
  EXPECT_FALSE(sink.HasBuffer());
  EXPECT_EQ(0u, sink.BufferSize());
  sink.PassSilence();
  sink.PassData();
  EXPECT_EQ(0, sink.SamplesReady());
  VxUInt32 frames = 99;
  ASSERT_EQ(VX_Success, sink.IsDataNeeded(frames));
  EXPECT_EQ(0u, frames);
  // The callback with nothing to give: silence and a starved sink.
  std::vector<float> out(F, kUntouched);
  std::vector<std::uint8_t> bytes(AudioBufferListSize(1));
  auto* list = reinterpret_cast<AudioBufferList*>(bytes.data());
  list->mNumberBuffers = 1;
  list->mBuffers[0] = {1, F * 4, out.data()};
  CVxSinkCoreAudioBase::RenderCallbackFunc(&sink, nullptr, nullptr, 0, F, list);
  EXPECT_EQ(std::vector<float>(F, 0.0f), out);
  EXPECT_TRUE(sink.IsStarved());
}

}  // namespace

namespace {

// The audio thread writes numbered frames whenever the ring has room while the I/O thread pulls
// 470 and 471 frames at a time: every sample the I/O thread gets is either silence (an
// underrun) or the sample of its frame, the frames come in order, none twice and no plane torn.
// (A frame cut by an underrun is lost, so the order is checked, not that every frame arrives.)
TEST(CoreAudioRingConcurrency, ThePullingThreadGetsWholeFramesInOrder) {
  ScopedMemoryMgr mem;
  VxAudioLibSettings::SetAudioBufferSettings(48000, F);
  VxMixer::InitMixerFunctTable();
  CVxSinkiOS sink;
  sink.SetSpeakersConfig(VxChannelConfig::Standard(0x3));
  sink.AllocBuffer(64 * F);
  ASSERT_TRUE(sink.HasBuffer());
  constexpr VxUInt32 kFramesToWrite = 4000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<float> planar(2 * F);
    VxAudioBuffer mix;
    for (VxUInt32 k = 0; k < kFramesToWrite;) {
      VxUInt32 room = 0;
      sink.IsDataNeeded(room);
      if (room == 0) {
        std::this_thread::yield();
        continue;
      }
      for (VxUInt32 c = 0; c < 2; ++c)
        for (VxUInt32 f = 0; f < F; ++f) planar[c * F + f] = (float)(k + 1) + (c ? 0.5f : 0.0f);
      mix.AttachContiguousDeinterleavedData(planar.data(), F, F, VxChannelConfig::Standard(0x3));
      sink.Consume(&mix, VxRamp());
      sink.OnFrameEnd();
      ++k;
    }
    done = true;
  });
  std::vector<float> left, right;
  std::vector<float> a(471), b(471);
  std::vector<std::uint8_t> bytes(AudioBufferListSize(2));
  auto* list = reinterpret_cast<AudioBufferList*>(bytes.data());
  VxUInt32 slice = 470;
  // The device pulls when a slice is ready, and now and then regardless (an underrun).
  for (VxUInt32 spin = 0; !done || sink.SamplesReady() >= (VxInt32)slice; ++spin) {
    if (sink.SamplesReady() < (VxInt32)slice && spin % 64 != 0) {
      std::this_thread::yield();
      continue;
    }
    list->mNumberBuffers = 2;
    list->mBuffers[0] = {1, slice * 4, a.data()};
    list->mBuffers[1] = {1, slice * 4, b.data()};
    CVxSinkCoreAudioBase::RenderCallbackFunc(&sink, nullptr, nullptr, 0, slice, list);
    left.insert(left.end(), a.begin(), a.begin() + slice);
    right.insert(right.end(), b.begin(), b.begin() + slice);
    slice = slice == 470 ? 471 : 470;
  }
  writer.join();
  float last = 0.0f;
  VxUInt32 run = 0;
  size_t frames = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    if (left[i] == 0.0f) {
      ASSERT_EQ(0.0f, right[i]) << i;
      continue;
    }
    ASSERT_EQ(left[i] + 0.5f, right[i]) << "the planes of one sample come from one frame, " << i;
    if (left[i] != last) {
      ASSERT_GT(left[i], last) << "frames in order, " << i;
      last = left[i];
      run = 0;
      ++frames;
    }
    ASSERT_LT(run++, F) << "no frame played twice, " << i;
  }
  EXPECT_GT(frames, 0u) << "frames reach the I/O thread";
}

}  // namespace
