// More real voices than 16 bits can count playing one media, spread over three top-level busses,
// on each road the media comes by (a loaded media bank, a preparation, the game's memory), while
// that road lets go: every voice's release finds its copy (no "ReleaseMedia couldn't find"
// assertion: the test's hook fails on one), the copy stays until the last voice lets go, and what
// the voices play after the road let go is what they played before, sample for sample of the
// mix, until they are stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bank/BankTestSupport.h"
#include "bank/VxUsageSlot.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxPropBundle.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineOutputs.h"
#include "support/AssertRecorder.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kVoices = 70000;  // past 65,535: a 16-bit count of users would wrap
constexpr VxUInt32 kBusses = 3;
constexpr VxUInt32 kMedia = 9, kMediaBank = 61, kStructureBank = 62;
constexpr VxUInt32 kBus0 = 6200, kSound0 = 6210, kAction0 = 6220, kEvent0 = 6230;
constexpr std::int16_t kSample = 1;  // every sample of the media: the mix stays far below full scale

// One second of a constant level, looping: every frame of every voice is the same sample.
Bytes ConstantMedia() {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(std::vector<std::int16_t>(48000, kSample));
  m.hasLoop = true;
  m.loopStart = 0;
  m.loopEnd = 47999;
  return vxbank::WritePcmVxm(m);
}

// Three top-level busses, a sound looping for ever on each (its media named, not held) and an
// event playing it.
Bytes StructureBank(VxUInt32 in_uMediaSize) {
  vxbank::BankWriter w(kStructureBank);
  for (VxUInt32 b = 0; b < kBusses; ++b) {
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus0 + b));
    vxbank::SourceRecord s;
    s.sourceID = kMedia;
    s.inMemorySize = in_uMediaSize;
    vxbank::NodeBaseRecipe node;
    vxbank::PropRecipe loop;
    loop.id = VxPropID_Loop;
    loop.isInt = true;
    loop.intValue = 0;
    node.props.push_back(loop);
    node.outputBus = kBus0 + b;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound0 + b, s, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction0 + b, 0x0403, kSound0 + b));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent0 + b, {kAction0 + b}));
  }
  return w.Build();
}

// What the main device took, frame by frame: each frame's sum of samples, the largest difference
// of any sample from its frame's first, and whether the frame never rises (a stop fade of a
// constant level falls or holds from sample to sample on every channel).
struct Frame {
  double sum = 0.0;
  double spread = 0.0;
  bool nonRising = true;
};
struct MixFrames {
  std::vector<Frame> frames;
  static void Func(VxAudioBuffer& in_buffer, VxOutputDeviceID, void* in_pCookie) {
    const float* pData = static_cast<const float*>(in_buffer.GetInterleavedData());
    const VxUInt32 uChannels = in_buffer.NumChannels();
    const VxUInt32 n = (VxUInt32)in_buffer.uMaxFrames * uChannels;
    Frame f;
    for (VxUInt32 i = 0; i < n; ++i) {
      f.sum += pData[i];
      f.spread = std::fmax(f.spread, std::fabs((double)pData[i] - pData[0]));
      if (i >= uChannels && pData[i] > pData[i - uChannels]) f.nonRising = false;
    }
    static_cast<MixFrames*>(in_pCookie)->frames.push_back(f);
  }
  const Frame& Last() const { return frames.back(); }
};

VxUInt32 PhysicalVoices() {
  CVxFunctionCritical lock;
  return CVxURenderer::NumContexts() - CVxURenderer::NumVirtualizedSounds();
}

class MediaVoices : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    OfflineEngineTestOver::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterCaptureCallback(&MixFrames::Func, 0, &m_mix));
  }
  void TearDown() override {
    VX::SoundEngine::UnregisterCaptureCallback(&MixFrames::Func, 0, &m_mix);
    OfflineEngineTestOver::TearDown();
  }
  // kVoices plays of the media, shared out over the three busses' events, posted a frame's worth
  // at a time (what the test engine's 256 KB command queue holds; fewer frames while the voices
  // come in keep the test short under the sanitizers), then a frame rendered.
  void PlayAll() {
    for (VxUInt32 i = 0; i < kVoices; ++i) {
      ASSERT_NE(VX_INVALID_PLAYING_ID, VX::SoundEngine::PostEvent(kEvent0 + i % kBusses, 42)) << i;
      if (i % kPostsPerFrame == kPostsPerFrame - 1) { ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio()); }
    }
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  static constexpr VxUInt32 kPostsPerFrame = 4000;
  MixFrames m_mix;
};

TEST_F(MediaVoices, SeventyThousandRealVoicesKeepTheirMediaWhileItsRoadLetsGo) {
  enum Road { InBank, Prepared, Loose };
  struct Case {
    const char* name;
    Road road;
  };
  const Bytes media = ConstantMedia();
  const Bytes structure = StructureBank((VxUInt32)media.size());
  const Bytes mediaBank = vxbank::BankWriter(kMediaBank).Media(kMedia, media).Build();
  CVxBankMgr& mgr = *g_pBankManager;
  ASSERT_GE(VX::SoundEngine::GetMaxNumVoicesLimit(), 1u);
  for (const Case& c : {Case{"a loaded media bank", InBank}, Case{"a preparation", Prepared}, Case{"the game's media", Loose}}) {
    SCOPED_TRACE(c.name);
    VxUInt32 structureID = 0, mediaBankID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(structure.data(), (VxUInt32)structure.size(), structureID));
    CVxUsageSlot* pPrepared = nullptr;
    Bytes game = media;
    const VxSourceSettings loose = {kMedia, game.data(), (VxUInt32)game.size()};
    if (c.road == InBank) {
      ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(mediaBank.data(), (VxUInt32)mediaBank.size(), mediaBankID));
    }
    if (c.road == Prepared) {
      VxBankLoadSource src;
      src.bankID = kMediaBank;
      src.pMemory = mediaBank.data();
      src.uMemorySize = (VxUInt32)mediaBank.size();
      src.eFlag = VxBankLoadSource::MemoryCopy;
      AssertRecorder preparedFromMemory;  // a preparation from memory raises an assertion by design
      ASSERT_EQ(VX_Success, mgr.LoadBank(src, pPrepared, CVxBankMgr::VxLoadBankDataMode_MediaAndStructure));
    }
    if (c.road == Loose) {
      ASSERT_EQ(VX_Success, VX::SoundEngine::SetMedia(&loose, 1));
    }

    PlayAll();
    ASSERT_EQ(kVoices, PhysicalVoices()) << "every voice is real";
    ASSERT_EQ(1u, mgr.NumMediaCopies(kMedia));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    const Frame playing = m_mix.Last();
    // Each voice adds the same sample to every sample of the mix: a constant level, to the rounding
    // of float sums of that many terms.
    EXPECT_GT(playing.sum, 0.0);
    EXPECT_LE(playing.spread, playing.sum / (2.0 * 1024.0) * kVoices * 0x1p-24);
    EXPECT_TRUE(playing.nonRising);

    // The road lets go while every voice plays.
    const size_t uFramesBefore = m_mix.frames.size();
    if (c.road == InBank) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(mediaBankID, nullptr));
    }
    if (c.road == Prepared) {
      CVxFunctionCritical lock;
      pPrepared->ReleasePrepare(true);
    }
    if (c.road == Loose) {
      EXPECT_EQ(VX_ResourceInUse, VX::SoundEngine::TryUnsetMedia(&loose, 1, nullptr));
    }
    if (c.road == Prepared) {
      // A preparation let go leaves its media to what plays it: the voices play on from the copy
      // until they are stopped, and their stop fades them out of it.
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      EXPECT_EQ(1u, mgr.NumMediaCopies(kMedia)) << "the copy stays while voices hold it";
      EXPECT_EQ(kVoices, PhysicalVoices());
      VX::SoundEngine::StopAll();
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      const Frame& fade = m_mix.Last();
      EXPECT_GT(fade.sum, 0.0) << "the fade reads the media";
      EXPECT_LT(fade.sum, playing.sum);
      EXPECT_TRUE(fade.nonRising) << "a fade of the constant level, nothing else";
    } else {
      // An unloaded bank and unset game media stop what plays them, in the frame the call renders
      // itself: every voice plays that frame from the copy it holds, then lets go of it, and the
      // last one takes it away.
      EXPECT_EQ(0u, PhysicalVoices());
      EXPECT_EQ(0u, mgr.NumMediaCopies(kMedia));
    }
    ASSERT_GT(m_mix.frames.size(), uFramesBefore);
    const Frame& after = m_mix.frames[uFramesBefore];
    EXPECT_EQ(playing.sum, after.sum) << "the first frame after the road let go plays on from the same copy";
    EXPECT_EQ(playing.spread, after.spread);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(0u, PhysicalVoices());
    EXPECT_EQ(0.0, m_mix.Last().sum);
    EXPECT_EQ(0u, mgr.NumMediaCopies(kMedia)) << "the last voice took the copy away";
    if (c.road == Loose) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::TryUnsetMedia(&loose, 1, nullptr));
    }
    EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(structureID, nullptr));
    EXPECT_EQ(0u, mgr.NumMediaEntries());
  }
}

}  // namespace
}  // namespace vxtest
