// MIDI device contexts: the game's posts queued per (target, playing ID, game object) and
// released buffer by buffer from the per-buffer callback; absolute offsets; stop, pause and
// resume; and, rendered offline, a note-on posted 5000 samples ahead whose click is heard at
// output sample 5000, its context living while the note sounds and its playing ID ending after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "MidiTestNode.h"
#include "gameobjects/VxRegistryMgr.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MediaPlayback.h"
#include "vxbank/VxmWriter.h"

using namespace vxtest;

namespace {

constexpr VxUniqueID kTarget = 300;

VxMIDIPost Post(VxUInt8 in_type, VxUInt8 in_note, VxUInt64 in_offset, VxUInt8 in_vel = 100) {
  VxMIDIPost p;
  static_cast<VxMidiEventEx&>(p) = VxMidiEventEx::Make(in_type, 0, in_note, in_vel);
  p.uOffset = in_offset;
  return p;
}

// Buffers of 1024 frames.
class MidiDeviceCtx : private FrameSizeForEngines<1024>, public OfflineEngineTest {
 protected:
  void SetUp() override {
    OfflineEngineTest::SetUp();
    m_pNode = MidiTargetNode::Create(kTarget);
    Add(g_pIndex->GetAudioNode(), m_pNode);
    m_pMgr = CVxMidiDeviceMgr::Get();
    ASSERT_NE(nullptr, m_pMgr);
    for (VxPlayingID id : {kA, kB}) ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(id, 42, 1, 0, nullptr, nullptr, 0));
  }
  void TearDown() override {
    m_pMgr->StopAll(0, VX_INVALID_GAME_OBJECT, 0);
    OfflineEngineTest::TearDown();
  }
  // Renders buffers; each play lands as (buffer index since the start, frame offset).
  void Render(int in_n) {
    for (int i = 0; i < in_n; ++i) {
      const size_t before = m_pNode->m_plays.size();
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      for (size_t k = before; k < m_pNode->m_plays.size(); ++k)
        m_heard.push_back({m_iBuffer, m_pNode->m_plays[k].uFrameOffset});
      ++m_iBuffer;
    }
  }
  static constexpr VxPlayingID kA = 901, kB = 902;
  MidiTargetNode* m_pNode = nullptr;
  CVxMidiDeviceMgr* m_pMgr = nullptr;
  std::vector<std::pair<int, VxUInt32>> m_heard;
  int m_iBuffer = 0;
};

TEST_F(MidiDeviceCtx, TheCallbackRunsAtTheStartOfEachRenderIteration) {
  // Its record sits at location 0x10 (index 4): taking it away leaves one record fewer there.
  const VxUInt32 uBefore = _NumGlobalExtensions(4, false);
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnregisterGlobalCallback(&CVxMidiDeviceMgr::GlobalCallback,
                                                                  VxGlobalCallbackLocation_BeginRender));
  EXPECT_EQ(uBefore - 1, _NumGlobalExtensions(4, false));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CVxMidiDeviceMgr::GlobalCallback,
                                                                VxGlobalCallbackLocation_BeginRender, nullptr, 8, 0, 802));
}

TEST_F(MidiDeviceCtx, PostOffsetsBecomeBufferAndFrameOffset) {
  ASSERT_EQ(1024u, m_uFrame);
  // Notes 60-63 at offsets posted out of order; equal offsets keep their posting order.
  const VxMIDIPost posts[] = {Post(0x90, 63, 5000), Post(0x90, 60, 0), Post(0x90, 61, 1023), Post(0x90, 62, 1024),
                              Post(0x90, 64, 1024)};
  m_pMgr->PostEvents(kTarget, 42, kA, posts, 5, false);
  Render(6);
  ASSERT_EQ(5u, m_pNode->m_plays.size());
  const std::vector<std::pair<int, VxUInt32>> want = {{0, 0}, {0, 1023}, {1, 0}, {1, 0}, {4, 904}};
  EXPECT_EQ(want, m_heard);
  std::vector<int> notes;
  for (const PlayRecord& r : m_pNode->m_plays) notes.push_back(r.event.Note());
  EXPECT_EQ((std::vector<int>{60, 61, 62, 64, 63}), notes);
}

TEST_F(MidiDeviceCtx, AbsoluteOffsetsCountFromTheNextBuffersTick) {
  Render(1);
  const VxUInt64 uTick = m_pMgr->GetEventSampleTick();
  // The callback took the sample tick plus one buffer; the pass has since moved on by one buffer,
  // so the event tick is where the next buffer starts.
  EXPECT_EQ(g_pAudioMgr->GetSampleTick(), uTick);
  const VxMIDIPost posts[] = {Post(0x90, 60, uTick + 100), Post(0x90, 61, uTick - 1),
                              Post(0x90, 62, uTick + (VxUInt64)48000 * 3600 + 1)};
  m_pMgr->PostEvents(kTarget, 42, kA, posts, 3, true);
  m_heard.clear();
  m_iBuffer = 0;
  Render(1);
  // Past, and more than an hour ahead: at the start of the buffer.
  EXPECT_EQ((std::vector<std::pair<int, VxUInt32>>{{0, 0}, {0, 0}, {0, 100}}), m_heard);
}

TEST_F(MidiDeviceCtx, RelativeOffsetsBeyond32BitsAreNotWrappedToNearOffsets) {
  // 2^32 + 5 samples ahead is as far as a queued offset can say, never 5 samples ahead.
  const VxMIDIPost posts[] = {Post(0x90, 60, (1ull << 32) + 5)};
  m_pMgr->PostEvents(kTarget, 42, kA, posts, 1, false);
  Render(3);
  EXPECT_TRUE(m_pNode->m_plays.empty());
  EXPECT_EQ(1u, m_pMgr->NumQueuedEvents(kTarget));
}

TEST_F(MidiDeviceCtx, TwoPlayingIDsMakeTwoContextsThatStopTogetherOrAlone) {
  const VxMIDIPost post = Post(0x90, 60, 100000);
  m_pMgr->PostEvents(kTarget, 42, kA, &post, 1, false);
  m_pMgr->PostEvents(kTarget, 42, kB, &post, 1, false);
  m_pMgr->PostEvents(kTarget, 42, kA, &post, 1, false);  // joins kA's context
  EXPECT_EQ(2u, m_pMgr->NumContexts());
  EXPECT_EQ(3u, m_pMgr->NumQueuedEvents(kTarget));
  EXPECT_TRUE(g_pPlayingMgr->IsActive(kA));
  m_pMgr->StopAll(kTarget, 42, kB);
  EXPECT_EQ(1u, m_pMgr->NumContexts());
  EXPECT_EQ(2u, m_pMgr->NumQueuedEvents(kTarget));
  m_pMgr->PostEvents(kTarget, 42, kB, &post, 1, false);
  m_pMgr->StopAll(kTarget, 42, 0);
  EXPECT_EQ(0u, m_pMgr->NumContexts());
  // Bad posts are dropped: target 0, an unregistered game object, a node that is not there.
  m_pMgr->PostEvents(0, 42, kA, &post, 1, false);
  m_pMgr->PostEvents(kTarget, 4242, kA, &post, 1, false);
  m_pMgr->PostEvents(kTarget + 1, 42, kA, &post, 1, false);
  EXPECT_EQ(0u, m_pMgr->NumContexts());
}

TEST_F(MidiDeviceCtx, APausedContextKeepsItsOffsets) {
  const VxMIDIPost post = Post(0x90, 60, 2000);
  m_pMgr->PostEvents(kTarget, 42, kA, &post, 1, false);
  m_pMgr->ExecuteAction(1, kTarget, VX_INVALID_GAME_OBJECT, kA);
  EXPECT_TRUE(m_pMgr->IsPaused(kTarget, kA));
  Render(5);
  EXPECT_TRUE(m_heard.empty());
  m_pMgr->ExecuteAction(2, 0, VX_INVALID_GAME_OBJECT, 0);
  Render(2);
  // 2000 samples from the resume: buffer 5 (the first after it) is 0-1023, buffer 6 has 976.
  EXPECT_EQ((std::vector<std::pair<int, VxUInt32>>{{6, 976}}), m_heard);
}

// ---- Heard --------------------------------------------------------------------------------

class MidiDeviceRender : private FrameSizeForEngines<1024>, public MediaPlaybackTest {};

TEST_F(MidiDeviceRender, ANoteOnPostedAt5000SoundsAtOutputSample5000) {
  // A click: 960 samples (20 ms) of a constant level, then nothing.
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(std::vector<std::int16_t>(960, 16000));
  const vxbank::Bytes click = vxbank::WritePcmVxm(m);
  const std::vector<Sound> sounds = {{800, kTarget, 401, 501, 0x00010001, false, 1}};
  const VxBankID bank = LoadBank(Bank(92, sounds, {click}), {});
  ASSERT_NE(0u, bank);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("midi.wav"));
  const VxMIDIPost post = Post(0x90, 60, 5000);
  const VxPlayingID id = VX::SoundEngine::PostMIDIOnEvent(501, kObj, &post, 1);
  ASSERT_NE(0u, id);
  CVxMidiDeviceMgr* pMgr = CVxMidiDeviceMgr::Get();
  bool bLivedWhileSounding = false;
  int i = 0;
  for (; i < 20 && (i < 6 || g_pPlayingMgr->IsActive(id)); ++i) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    // Buffer 5 holds the click (samples 5120 to 6143 sound); its queue is empty by then.
    if (i == 5) bLivedWhileSounding = pMgr->NumContexts() == 1 && pMgr->NumQueuedEvents(kTarget) == 0;
  }
  EXPECT_TRUE(bLivedWhileSounding);
  EXPECT_FALSE(g_pPlayingMgr->IsActive(id)) << "the playing ID ends once its note has";
  EXPECT_EQ(0u, pMgr->NumContexts());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<std::int16_t> left = WavLeftChannel(m_capture.m_files.files["midi.wav"]);
  ASSERT_GT(left.size(), 7000u);
  size_t onset = 0;
  while (onset < left.size() && std::abs(left[onset]) < 500) ++onset;
  EXPECT_EQ(5000u, onset);
  // The click lasts its 960 samples at one level (a mono source panned to both sides).
  size_t end = onset;
  while (end < left.size() && std::abs(left[end]) >= 500) ++end;
  EXPECT_EQ(960u, end - onset);
  UnloadBank(bank);
}

}  // namespace
