// A sound's bank record (type 2) as the writer makes it: its source record by plug-in and stream
// type, a source plug-in's parameter block, the node-base record after it, broken records, and the
// source-playback properties the sound reads from it.
#include <algorithm>
#include <set>

#include "containers/VxRanSeqCntr.h"
#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "playback/PlayTestSupport.h"
#include "support/FailingMemHooks.h"

namespace vxtest {
namespace {

using vxbank::Bytes;

class SoundRecord : public PlayEngineTest {
 protected:
  void TearDown() override {
    for (CVxSound* p : m_sounds) p->Release();
    PlayEngineTest::TearDown();
  }
  // Reads the record into a new sound (kept until the end) and gives the result.
  VXRESULT Read(const Bytes& in_record, CVxSound** out_ppSound = nullptr) {
    CVxSound* p = CVxSound::Create(kSound);
    m_sounds.push_back(p);
    if (out_ppSound) *out_ppSound = p;
    return p->SetInitialValues(in_record.data(), (VxUInt32)in_record.size(), nullptr, false);
  }
  static Bytes Record(const vxbank::SourceRecord& in_src, const vxbank::NodeBaseRecipe& in_node = vxbank::NodeBaseRecipe()) {
    return vxbank::SoundRecord(kSound, in_src, vxbank::NodeBase(in_node));
  }
  std::vector<CVxSound*> m_sounds;
};

TEST_F(SoundRecord, SourceTypesFollowThePluginAndStreamType) {
  struct Case {
    const char* what;
    std::uint32_t pluginID;
    std::uint8_t streamType;
    std::uint8_t bits;
    VXRESULT expected;
    VxUInt32 type;
    bool zeroLatency;
  };
  const Case cases[] = {
      {"codec in memory", 0x00040001, 0, 0, VX_Success, SrcTypeMemory, false},
      {"codec streamed, zero latency", 0x00040001, 1, 0, VX_Success, SrcTypeFile, true},
      {"codec streamed", 0x00040001, 2, 0, VX_Success, SrcTypeFile, false},
      {"codec stream type 3", 0x00040001, 3, 0, VX_BankReadError, 0, false},
      {"no plug-in", 0x00040000, 0, 0, VX_Success, SrcTypeNone, false},
      {"plug-in type 3", 0x00040003, 0, 0, VX_BankReadError, 0, false},
      {"plug-in type 15", 0x0004000F, 0, 0, VX_BankReadError, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxbank::SourceRecord src;
    src.pluginID = c.pluginID;
    src.streamType = c.streamType;
    src.sourceID = 77;
    src.inMemorySize = 100;
    src.bits = c.bits;
    CVxSound* pSound = nullptr;
    ASSERT_EQ(c.expected, Read(Record(src), &pSound));
    if (c.expected != VX_Success) continue;
    EXPECT_EQ(c.type, pSound->Source().GetType());
    EXPECT_EQ(c.zeroLatency, pSound->Source().IsZeroLatency());
    EXPECT_EQ(77u, pSound->Source().GetSourceID());
    EXPECT_EQ(c.pluginID, pSound->Source().GetPluginID());
    EXPECT_TRUE(pSound->IsPlayable());
  }
}

TEST_F(SoundRecord, SourceFlagsKeepLanguageAndNonCachable) {
  vxbank::SourceRecord src;
  src.streamType = 2;
  src.sourceID = 78;
  src.bits = 1 | 8 | 4;  // bit 2 is not kept
  CVxSound* pSound = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src), &pSound));
  EXPECT_TRUE(pSound->GetSrcTypeInfo()->IsLanguageSpecific());
  EXPECT_EQ(VX_INVALID_FILE_ID, pSound->Source().GetCacheID());
  EXPECT_EQ(78u, pSound->Source().GetFileID());
  EXPECT_TRUE(pSound->Source().HasBankSource());
  EXPECT_EQ(VX_Success, pSound->PrepareData());  // streamed with nothing in memory
}

TEST_F(SoundRecord, ASourcePluginSkipsItsParameterBlock) {
  vxbank::SourceRecord src;
  src.pluginID = 0x00650002;
  src.sourceID = 900;
  src.pluginParams = Bytes(24, 0xAB);
  vxbank::NodeBaseRecipe node;
  node.props.push_back(vxbank::PropRecipe{VxPropID_Loop, 0, true, 3});
  CVxSound* pSound = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src, node), &pSound));  // the node base read after the block
  EXPECT_EQ((VxUInt32)SrcTypePlugin, pSound->Source().GetType());
  EXPECT_EQ(0xFFFFFFFFu, pSound->Source().GetPluginID());
  EXPECT_EQ(900u, pSound->Source().GetSourceID());
  EXPECT_EQ(3, pSound->Loop());
}

TEST_F(SoundRecord, ShortOrOverlongRecordsAreRefused) {
  vxbank::SourceRecord src;
  src.sourceID = 5;
  src.inMemorySize = 10;
  vxbank::NodeBaseRecipe node;
  node.props.push_back(vxbank::PropRecipe{VxPropID_Volume, -3.0f});
  const Bytes whole = Record(src, node);
  ASSERT_EQ(VX_Success, Read(whole));
  for (size_t n = 4; n < whole.size(); ++n) {
    // Each cut in a block of its own size, so that a read past it is caught under ASan.
    Bytes cut(whole.begin(), whole.begin() + (long)n);
    EXPECT_NE(VX_Success, Read(cut)) << n;
  }
  Bytes longer = whole;
  longer.push_back(0);
  EXPECT_EQ(VX_BankReadError, Read(longer));
}

TEST_F(SoundRecord, SourcePlaybackPropertiesAndTheirDefaults) {
  vxbank::SourceRecord src;
  src.sourceID = 5;
  CVxSound* pDefault = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src), &pDefault));
  EXPECT_EQ(1, pDefault->Loop());
  EXPECT_FALSE(pDefault->IsInfiniteLooping(nullptr));
  VxUInt32 in = 0, out = 0;
  pDefault->LoopCrossfadeCurveShape(in, out);
  EXPECT_EQ(1u, in);
  EXPECT_EQ(7u, out);
  VxReal32 fIn = -1, fOut = -1;
  VxUInt32 cIn = 0, cOut = 0;
  pDefault->GetFade(fIn, cIn, fOut, cOut);
  EXPECT_EQ(0.0f, fIn);
  EXPECT_EQ(1u, cIn);
  EXPECT_EQ(1u, cOut);

  vxbank::NodeBaseRecipe forever;
  forever.props.push_back(vxbank::PropRecipe{VxPropID_Loop, 0, true, 0});
  CVxSound* pForever = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src, forever), &pForever));
  EXPECT_EQ(0, pForever->Loop());
  EXPECT_TRUE(pForever->IsInfiniteLooping(nullptr));

  // A count of 2 with a range of -1..+1 gives 1, 2 or 3, drawn at each call.
  vxbank::NodeBaseRecipe ranged;
  ranged.props.push_back(vxbank::PropRecipe{VxPropID_Loop, 0, true, 2});
  vxbank::RangeRecipe r;
  r.id = VxPropID_Loop;
  std::int32_t lo = -1, hi = 1;
  std::memcpy(&r.min, &lo, 4);
  std::memcpy(&r.max, &hi, 4);
  ranged.ranges.push_back(r);
  CVxSound* pRanged = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src, ranged), &pRanged));
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) seen.insert(pRanged->Loop());
  EXPECT_EQ((std::set<int>{1, 2, 3}), seen);
}

TEST_F(SoundRecord, BelowThresholdThreeDependsOnLoopingForEver) {
  vxbank::SourceRecord src;
  src.sourceID = 5;
  vxbank::NodeBaseRecipe node;
  node.adv.belowThreshold = 3;
  CVxSound* pFinite = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src, node), &pFinite));
  node.props.push_back(vxbank::PropRecipe{VxPropID_Loop, 0, true, 0});
  CVxSound* pForever = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src, node), &pForever));
  VxUInt32 eBehavior = 0;
  EXPECT_FALSE(CVxURenderer::GetVirtualBehaviorAction(pFinite, pFinite->Parent() ? pFinite->Parent() : pFinite, eBehavior));
  EXPECT_EQ(1u, eBehavior);
  EXPECT_TRUE(CVxURenderer::GetVirtualBehaviorAction(pForever, pForever, eBehavior));
  EXPECT_EQ(2u, eBehavior);
  EXPECT_TRUE(CVxURenderer::GetVirtualBehaviorAction(pFinite, nullptr, eBehavior));  // no instigator
  EXPECT_EQ(2u, eBehavior);
}

// A one-shot child of a container that loops forever never ends by itself either: kept virtual
// below the threshold, while the same child of a step container, or one played on its own, is
// killed.
TEST_F(SoundRecord, BelowThresholdThreeAsksTheContainersAbove) {
  vxbank::SourceRecord src;
  src.sourceID = 5;
  vxbank::NodeBaseRecipe node;
  node.adv.belowThreshold = 3;
  node.adv.flags = 16;  // the sound's own virtual-voice settings, not its containers'
  CVxSound* pSound = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src, node), &pSound));
  CVxRanSeqCntr* pOuter = CVxRanSeqCntr::Create(900, CVxRanSeqCntr::ContainerMode_Sequence);
  CVxRanSeqCntr* pInner = CVxRanSeqCntr::Create(901, CVxRanSeqCntr::ContainerMode_Random);
  ASSERT_TRUE(pOuter && pInner);
  pOuter->Loop(true, true, 0, 0, 0);
  pInner->SetParent(pOuter);
  pSound->SetParent(pInner);
  struct Case {
    const char* what;
    bool outerContinuous;
    CVxParameterNodeBase* instigator;
    VxUInt32 behaviour;
  };
  const Case cases[] = {
      {"step containers: one child per play", false, pOuter, 1},
      {"continuous loop above, walk started there", true, pOuter, 2},
      {"continuous loop above, play started below it", true, pInner, 1},
      {"played on its own", true, pSound, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pOuter->SetContinuous(c.outerContinuous);
    VxUInt32 eBehavior = 0;
    EXPECT_EQ(c.behaviour == 2, CVxURenderer::GetVirtualBehaviorAction(pSound, c.instigator, eBehavior));
    EXPECT_EQ(c.behaviour, eBehavior);
  }
  pSound->SetParent(nullptr);
  pInner->SetParent(nullptr);
  pInner->Release();
  pOuter->Release();
}

// A sound is a playable node like any other: what its record decides for the node (its own user
// sends, randomizer ranges, loudness normalization) reaches its voices' parameters, and what it
// does not override comes from its parent.
TEST_F(SoundRecord, ASoundDecidesWhatAnyPlayableNodeDecides) {
  vxbank::SourceRecord src;
  src.sourceID = 5;
  vxbank::NodeBaseRecipe node;
  node.aux.flags = 8;  // user send IDs follow
  node.aux.userAux[0] = 31;
  node.props = {{VxPropID_UserAuxSendVolume0, -4.0f}};
  node.ranges = {{VxPropID_Pitch, -600.0f, 600.0f}};
  node.adv.flags2 = 4;  // normalize loudness
  node.adv.belowThreshold = 2;
  CVxSound* pSound = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(src, node), &pSound));

  float fLow = 1e9f, fHigh = -1e9f;
  for (int i = 0; i < 200; ++i) {
    VxSoundParams p;
    p.wanted.EnableDefaultProps();
    p.ResetServicedFlags();
    VxMutedMap muted;
    VxPBIModValues ranges;
    ASSERT_EQ(VX_Success, pSound->GetAudioParameters(p, muted, VxRTPCKey(), &ranges, nullptr, true, nullptr));
    if (i == 0) {
      EXPECT_EQ(31u, p.userAuxBusIDs[0]);
      EXPECT_FLOAT_EQ(-4.0f, p.GetUserAuxSendVolume(0));
      EXPECT_NE(0, p.flags & VxSoundParams::Flag_Normalization);
    }
    ASSERT_GE(ranges.fPitch, -600.0f);
    ASSERT_LE(ranges.fPitch, 600.0f);
    fLow = std::min(fLow, ranges.fPitch);
    fHigh = std::max(fHigh, ranges.fPitch);
  }
  // 200 uniform draws over 1200 cents: both outer quarters are reached.
  EXPECT_LT(fLow, -300.0f);
  EXPECT_GT(fHigh, 300.0f);

  // Without the override flag, the virtual-voice settings are the parent's.
  CVxRanSeqCntr* pParent = CVxRanSeqCntr::Create(902, CVxRanSeqCntr::ContainerMode_Random);
  ASSERT_NE(nullptr, pParent);
  pParent->SetBelowThresholdBehavior(VxBelowThresholdBehavior_KillVoice);
  VxUInt32 eQueue = 0;
  EXPECT_EQ(2u, (VxUInt32)pSound->GetVirtualBehavior(eQueue));
  pSound->SetParent(pParent);
  EXPECT_EQ((VxUInt32)VxBelowThresholdBehavior_KillVoice, (VxUInt32)pSound->GetVirtualBehavior(eQueue));
  pSound->SetParent(nullptr);
  pParent->Release();
}

// A sound's own initial delay holds its voice back: 0.1 s at 48 kHz is 4,800 samples, more than
// five frames of 512 and less than twelve.
TEST_F(SoundRecord, ASoundsInitialDelayHoldsItsVoiceBack) {
  ASSERT_EQ(512u, VxAudioLibSettings::g_uNumSamplesPerFrame);
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  vxbank::NodeBaseRecipe node;
  node.props = {{VxPropID_InitialDelay, 0.1f}};
  JobVoice::s_iFramesToLive = -1;
  LoadSoundBank(node);
  ASSERT_NE(0u, Post());
  Render(5);
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  Render(7);
  EXPECT_EQ(1u, CVxURenderer::NumContexts());
  JobVoice::s_iFramesToLive = 2;
}

TEST_F(SoundRecord, AFileSourceOfIDZeroStaysEmptyAndAllocatesNothing) {
  CVxSource source;
  const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
  source.SetSource(0, 0x00040001, "music.vxm", 12, SrcTypeFile, true, false);
  EXPECT_EQ(uBefore, FailingMemHooks::AllocCalls());
  EXPECT_EQ(0u, source.GetSourceID());
  EXPECT_EQ(nullptr, source.GetFilename());
  source.SetSource(9, 0x00040001, "music.vxm", 12, SrcTypeFile, true, false);
  ASSERT_NE(nullptr, source.GetFilename());
  EXPECT_STREQ("music.vxm", source.GetFilename());
  EXPECT_TRUE(source.UseFilenameString());
  EXPECT_EQ(12u, source.GetCacheID());
}

}  // namespace
}  // namespace vxtest
