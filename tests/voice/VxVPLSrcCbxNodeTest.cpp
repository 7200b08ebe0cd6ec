// The voice: adding a source from an instance's media (codec and source-type decisions, refusals
// with their codes, kill and virtual starts, the look-ahead), the chain it builds, the frame's
// start decision (stop offsets, start offsets, virtual voices, make-up gain), starvation and the
// transport. Frames are run by the scripted driver in the lower engine's order, and what reaches a
// bus is compared with the media's samples through the pan law computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "support/ContextMetadata.h"
#include "voice/VoiceTestSupport.h"
#include "voice/VxVPLPitchNode.h"
#include "voice/VxSrcMedia.h"

using namespace vxtest;
using namespace vxbank;

namespace {

Bytes MonoMedia(VxUInt32 in_uFrames, VxUInt32 in_uRate = 48000, std::uint16_t in_tag = 0xFFFE) {
  VxmPcm m;
  m.formatTag = in_tag;
  m.channels = 1;
  m.sampleRate = in_uRate;
  m.data = PcmSamples(Sine16(in_uFrames, 1000.0, in_uRate));
  return WritePcmVxm(m);
}

class Voice : public VoiceFixture {};

}  // namespace

TEST_F(Voice, AddSrcDecidesCodecAndSourceTypeFromTheMediaHeader) {
  Bytes media = MonoMedia(4800);
  struct Case {
    const char* what;
    VxUInt32 uCodec;       // as the instance gives it
    bool bStreamedWhole;   // a streamed source whose whole media lies in its prefetch
    VxUInt32 uWantCodec;
    VxUInt32 uWantType;
  };
  const Case cases[] = {
      {"tag 0xFFFE gets the PCM codec", 0, false, 0x00010001, SrcTypeMemory},
      {"in memory keeps its codec", 0x00010001, false, 0x00010001, SrcTypeMemory},
      {"streamed, wholly prefetched, plays from memory", 0x00010001, true, 0x00010001, SrcTypeMemory},
  };
  for (const Case& c : cases) {
    VoicePBI pbi(Obj(1));
    if (c.bStreamedWhole) {
      Streamed(pbi, 77, &media);
    } else {
      InMemory(pbi, media, c.uCodec);
    }
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&pbi, true)) << c.what;
    EXPECT_EQ(c.uWantCodec, pbi.GetSrcTypeInfo()->pluginID) << c.what;
    EXPECT_EQ(c.uWantType, pbi.GetSrcTypeInfo()->GetType()) << c.what;
    ASSERT_NE(nullptr, v->GetSources()[0]) << c.what;
    EXPECT_TRUE(v->GetSources()[0]->IsSourceInitialized()) << c.what;
    EXPECT_EQ(v, pbi.GetCbx()) << c.what;
    EXPECT_EQ(&pbi, v->GetPBI()) << c.what;
    EXPECT_FALSE(pbi.IsVoiceAsleep()) << c.what;
    EXPECT_FALSE(pbi.IsDestroyPending()) << c.what;
    m_voices.clear();
  }
  EXPECT_EQ(0u, m_log.Count());
}

TEST_F(Voice, AddSrcRefusalsDestroyTheInstanceWithTheirCodes) {
  Bytes media = MonoMedia(4800);
  Bytes broken = media;
  broken.resize(30);  // a header cut inside "fmt "
  struct Case {
    const char* what;
    int kind;  // 0 media not loaded, 1 broken header, 2 codec 0 on a non-PCM tag, 3 ray reservation fails
    VXRESULT eWant;
    VxUInt32 uCode;  // 0: none
    bool bDestroyed;
  };
  const Case cases[] = {
      {"in-memory media not loaded", 0, VX_Fail, 36, true},
      {"header invalid: the parser's result", 1, VX_InvalidFile, 0, true},
      {"source cannot be created", 2, VX_Fail, 48, true},
      {"no ray: source terminated", 3, VX_Fail, 0, true},
  };
  for (const Case& c : cases) {
    const size_t uBefore = c.uCode ? Count(c.uCode) : 0;
    VoicePBI pbi(Obj(1));
    switch (c.kind) {
      case 0: {
        VxSrcTypeInfo info;
        info.sourceID = kVoiceMediaID;
        info.pluginID = 0x00010001;
        info.SetType(SrcTypeMemory);
        pbi.SetSrcTypeInfo(info);
        break;
      }
      case 1:
        InMemory(pbi, broken);
        break;
      case 2: {
        static Bytes adpcmTagged = MonoMedia(4800, 48000, 2);
        InMemory(pbi, adpcmTagged, 0);
        break;
      }
      case 3:
        InMemory(pbi, media);
        pbi.eRayReservation = VX_Fail;
        break;
    }
    CVxVPLSrcCbxNode* v = NewVoice();
    const VXRESULT e = v->AddSrc(&pbi, true);
    if (c.kind == 1)
      EXPECT_NE(VX_Success, e) << c.what;
    else
      EXPECT_EQ(c.eWant, e) << c.what;
    EXPECT_EQ(nullptr, v->GetSources()[0]) << c.what;
    EXPECT_EQ(c.bDestroyed, pbi.IsDestroyPending()) << c.what;
    if (c.kind != 3) {
      EXPECT_EQ(VxCtxDestroyReason_PlayFailed, pbi.GetDestroyReason()) << c.what;
    }
    if (c.uCode) {
      EXPECT_EQ(uBefore + 1, Count(c.uCode)) << c.what;
    }
    m_voices.clear();
  }
}

TEST_F(Voice, AddSrcUnderTheThresholdKillsOrStartsVirtualWithoutItsStream) {
  Bytes media = MonoMedia(4800);
  {
    VoicePBI pbi(Obj(1));
    InMemory(pbi, media);
    pbi.SetVirtualBehavior(1);  // kill
    pbi.SetVolumedB(-120.0f);
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_PartialSuccess, v->AddSrc(&pbi, true));
    EXPECT_EQ(std::vector<VxUInt32>{41}, pbi.reasons);
    EXPECT_EQ(nullptr, v->GetSources()[0]);
    EXPECT_TRUE(pbi.IsDestroyPending());
  }
  {
    VoicePBI pbi(Obj(1));
    InMemory(pbi, media);
    pbi.SetVirtualBehavior(2);  // virtual, from the beginning
    pbi.SetVolumedB(-120.0f);
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&pbi, true));
    ASSERT_NE(nullptr, v->GetSources()[0]);
    EXPECT_FALSE(v->GetSources()[0]->IsSourceInitialized());  // its stream was not started
    EXPECT_TRUE(v->IsVirtualVoice());
    EXPECT_TRUE(pbi.IsVirtual());
    EXPECT_TRUE(pbi.reasons.empty());
  }
  {
    // Continue-to-play ignores the threshold.
    VoicePBI pbi(Obj(1));
    InMemory(pbi, media);
    pbi.SetVolumedB(-120.0f);
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&pbi, true));
    EXPECT_TRUE(v->GetSources()[0]->IsSourceInitialized());
    EXPECT_FALSE(v->IsVirtualVoice());
  }
}

TEST_F(Voice, AStartBeyondTheLookAheadIsNotReadyThoughItsDataIs) {
  Bytes media = MonoMedia(4800);
  struct Case {
    VxInt32 iOffset;
    VXRESULT eWant;
  };
  // Look-ahead 1: the start must lie within two frames.
  for (const Case& c : {Case{0, VX_Success}, Case{2047, VX_Success}, Case{2048, VX_FormatNotReady}, Case{5000, VX_FormatNotReady}}) {
    VoicePBI pbi(Obj(1));
    InMemory(pbi, media);
    pbi.SetFrameOffset(c.iOffset);
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(c.eWant, v->AddSrc(&pbi, true)) << c.iOffset;
    EXPECT_TRUE(v->GetSources()[0]->IsSourceInitialized()) << c.iOffset;
    EXPECT_EQ(c.eWant, v->FetchStreamedData(&pbi)) << c.iOffset;
    m_voices.clear();
  }
}

// A streamed media whose prefetch ends before its data (a long analysis chunk) used to be
// refused as "header too large" and its instance destroyed; the media source reads the rest of
// the header from the stream, so the voice creates it and it plays the media's samples.
TEST_F(Voice, APrefetchEndingBeforeTheDataStillPlaysFromTheStream) {
  AddDeviceWithBuffers(2048);
  VxmPcm m;
  m.channels = 1;
  m.hasAnalysis = true;
  for (VxUInt32 i = 0; i < 600; ++i) m.envelope.push_back({i * 8, (std::uint16_t)(i % 7)});  // 3600 bytes of "vxd "
  m.data = PcmSamples(Sine16(4000, 1000.0, 48000));
  Bytes file = WritePcmVxm(m);
  ASSERT_GT(DataOffsetOf(file), 2048u);
  AddMediaFile(78, file);
  Bytes prefetch(file.begin(), file.begin() + 2048);

  VoicePBI pbi(Obj(1));
  Streamed(pbi, 78, &prefetch);
  CVxVPLSrcCbxNode* v = NewVoice();
  const VXRESULT e = v->AddSrc(&pbi, true);
  ASSERT_TRUE(e == VX_Success || e == VX_FormatNotReady) << e;
  EXPECT_FALSE(pbi.IsDestroyPending());
  ASSERT_NE(nullptr, v->GetSources()[0]);
  EXPECT_EQ(SrcTypeFile, pbi.GetSrcTypeInfo()->GetType());
  int guard = 0;
  while (v->FetchStreamedData(&pbi) != VX_Success && ++guard < 100) {
  }
  ASSERT_EQ(VX_Success, v->FetchStreamedData(&pbi));
  // The source hands out the media's samples from the first frame.
  VxVPLState st;
  st.SetRequestSize(256);
  v->GetSources()[0]->GetBuffer(st);
  ASSERT_TRUE(st.HasData());
  ASSERT_GT(st.uValidFrames, 0);
  const std::int16_t* p = static_cast<const std::int16_t*>(st.GetInterleavedData());
  const std::vector<std::int16_t> want = Sine16(4000, 1000.0, 48000);
  for (VxUInt32 i = 0; i < st.uValidFrames; ++i) ASSERT_EQ(want[i], p[i]) << i;
  v->GetSources()[0]->ReleaseBuffer();
}

TEST_F(Voice, AddPipelineBuildsSourcePitchFilterAndVolumeAutomation) {
  Bytes media = MonoMedia(4800, 44100);
  VoicePBI pbi(Obj(1));
  InMemory(pbi, media);
  CVxVPLSrcCbxNode* v = NewVoice();
  ASSERT_EQ(VX_Success, v->AddSrc(&pbi, true));
  ASSERT_EQ(VX_Success, v->AddPipeline());
  EXPECT_TRUE(v->PipelineAdded());
  ASSERT_NE(nullptr, v->GetPitchNode());
  VxVPLSrcCbxRec& rec = v->GetChain();
  EXPECT_EQ(&rec.m_BQF, rec.m_VolAutm.GetInput());
  EXPECT_EQ(v->GetPitchNode(), rec.m_BQF.GetInput());
  EXPECT_EQ(v->GetSources()[0], v->GetPitchNode()->GetInput());
  EXPECT_EQ(1u, v->GetChannelConfig().uNumChannels);
  v->RemovePipeline(VxCtxDestroyReason_Finished);
  EXPECT_FALSE(v->PipelineAdded());
  EXPECT_EQ(nullptr, v->GetPitchNode());
  EXPECT_EQ(nullptr, v->GetSources()[0]);
  EXPECT_TRUE(pbi.IsDestroyPending());
  EXPECT_EQ(VxCtxDestroyReason_Finished, pbi.GetDestroyReason());
}

namespace {
constexpr double kG2 = 0.70710677;  // a mono signal on both speakers of a stereo pair, centre 0

// A voice playing in-memory media on object 1 into a stereo bus entry, started.
struct PlayingVoice {
  PlayingVoice(CVxVPLSrcCbxNode* in_pVoice, VoicePBI& io_pbi, Bytes& in_media, VxVPL* in_pEntry,
               VxUInt16 in_uLoops = 1)
      : v(in_pVoice), pbi(io_pbi) {
    VoiceFixture::InMemory(pbi, in_media, 0x00010001, in_uLoops);
    eAdd = v->AddSrc(&pbi, true);
    if (eAdd != VX_Success) return;
    if (!v->IsVirtualVoice()) ePipeline = v->AddPipeline();
    eConnect = v->AddOutputBus(in_pEntry, ConnectionType_Direct);
    v->Start();
  }
  CVxVPLSrcCbxNode* v;
  VoicePBI& pbi;
  VXRESULT eAdd = VX_Fail, ePipeline = VX_Success, eConnect = VX_Fail;
};
}  // namespace

TEST_F(Voice, PlaysItsSamplesIntoAStereoBusThroughThePanLawAndEndsAfterTheLast) {
  const VxUInt32 uLen = 3000;
  const std::vector<std::int16_t> s = Sine16(uLen, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  PlayingVoice pv(NewVoice(), pbi, media, pEntry);
  ASSERT_EQ(VX_Success, pv.eAdd);
  ASSERT_EQ(VX_Success, pv.ePipeline);
  ASSERT_EQ(VX_Success, pv.eConnect);
  ASSERT_EQ(CVxVPLSrcCbxNode::State_Playing, pv.v->GetState());
  int frames = 0;
  while (pv.v->GetState() == CVxVPLSrcCbxNode::State_Playing && frames < 10) {
    Frame({pv.v});
    ++frames;
  }
  EXPECT_EQ(3, frames);  // 1024 + 1024 + 952, the last one ending the voice
  const std::vector<std::vector<float>>& out = m_mixed[pEntry];
  ASSERT_EQ(2u, out.size());
  ASSERT_EQ(3u * 1024, out[0].size());
  for (VxUInt32 ch = 0; ch < 2; ++ch) {
    for (VxUInt32 i = 0; i < 3 * 1024; ++i) {
      const double want = i < uLen ? s[i] / 32768.0 * kG2 : 0.0;
      ASSERT_NEAR(want, out[ch][i], 1e-6) << "channel " << ch << " frame " << i;
    }
  }
}

// The voice's start of run gives each connection's object the voice's audio object of the frame:
// the instance's pipeline ID as instigator, its priority and its custom metadata in order, the
// object's own key kept; the end of the frame drops that metadata again.
TEST_F(Voice, EachConnectionsObjectCarriesTheVoicesAudioObjectForTheFrame) {
  const std::vector<std::int16_t> s = Sine16(4096, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pDirect = Entry(10);
  VxVPL* pOther = Entry(11);
  VoicePBI pbi(Obj(1));
  ASSERT_TRUE(ContextMetadata::Add(pbi, 1234));
  ASSERT_TRUE(ContextMetadata::Add(pbi, 5678));
  PlayingVoice pv(NewVoice(), pbi, media, pDirect);
  ASSERT_EQ(VX_Success, pv.eConnect);
  ASSERT_EQ(VX_Success, pv.v->AddOutputBus(pOther, ConnectionType_Direct));
  for (int frame = 0; frame < 2; ++frame) {
    VxVPLState& st = pv.v->GetVPLState();
    pv.v->UpdateConnections(true);
    ASSERT_TRUE(pv.v->StartRun(st));
    int connections = 0;
    for (VxMixConnection* c = pv.v->BeginConnection(); c; c = c->pNextItem, ++connections) {
      ASSERT_EQ(1u, c->Objects().Length());
      const VxAudioObject& obj = c->Objects()[0].AudioObject();
      EXPECT_EQ(pbi.GetPipelineID(), obj.instigatorID);
      EXPECT_EQ(pbi.GetPriority(), obj.priority);
      EXPECT_EQ(0u, obj.key);
      ASSERT_EQ(2u, obj.arrayMetadata.Length()) << "frame " << frame;
      EXPECT_EQ(1234u, obj.arrayMetadata[0].contextID);
      EXPECT_EQ(5678u, obj.arrayMetadata[1].contextID);
      EXPECT_EQ(0u, obj.arrayMetadata[1].pluginID);  // no plug-in behind the test's entries
    }
    EXPECT_EQ(2, connections);
    st.uValidFrames = 0;
    st.ResetMarkers();
    st.result = VX_DataNeeded;
    pv.v->RunFrame();
    ASSERT_EQ(VX_DataReady, st.result);
    pv.v->SetMixableBuffer();
    pv.v->ReleaseBuffer();
    pv.v->ResetMixingState();
    for (VxMixConnection* c = pv.v->BeginConnection(); c; c = c->pNextItem)
      EXPECT_TRUE(c->Objects()[0].AudioObject().arrayMetadata.IsEmpty());
  }
}

TEST_F(Voice, A44kMediaIsResampledByLinearInterpolation) {
  const VxUInt32 uLen = 8000;
  const std::vector<std::int16_t> s = Sine16(uLen, 440.0, 44100, 0.8);
  VxmPcm m;
  m.channels = 1;
  m.sampleRate = 44100;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  PlayingVoice pv(NewVoice(), pbi, media, pEntry);
  ASSERT_EQ(VX_Success, pv.ePipeline);
  for (int f = 0; f < 4; ++f) Frame({pv.v});
  const std::vector<float>& left = m_mixed[pEntry][0];
  ASSERT_EQ(4u * 1024, left.size());
  // 16.16 fixed-point step of 44100 / 48000, truncated.
  const std::uint64_t uStep = (44100ull << 16) / 48000ull;
  for (VxUInt32 k = 0; k < 4 * 1024; ++k) {
    const std::uint64_t pos = k * uStep;
    const std::uint64_t i = pos >> 16;
    const double frac = (double)(pos & 0xFFFF) / 65536.0;
    ASSERT_LT(i + 1, uLen);
    const double want = (s[i] + frac * (s[i + 1] - s[i])) / 32768.0 * kG2;
    ASSERT_NEAR(want, left[k], 2.0 / 32768.0) << k;
  }
}

TEST_F(Voice, StartRunHonoursStopAndStartOffsets) {
  Bytes media = MonoMedia(48000);
  VxVPL* pEntry = Entry(10);
  {
    VoicePBI pbi(Obj(1));
    PlayingVoice pv(NewVoice(), pbi, media, pEntry);
    pbi.SetStopOffset(0);
    EXPECT_FALSE(pv.v->StartRun(pv.v->GetVPLState()));
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Stopped, pv.v->GetState());
  }
  m_voices.clear();
  {
    VoicePBI pbi(Obj(1));
    PlayingVoice pv(NewVoice(), pbi, media, pEntry);
    Frame({pv.v});
    pbi.SetStopOffset(100);
    Frame({pv.v});
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Stopped, pv.v->GetState());
    EXPECT_EQ(0xFFFFFFFFu, pbi.GetStopOffset());
    // The second frame carried 100 frames and then silence.
    const std::vector<float>& left = m_mixed[pEntry][0];
    ASSERT_EQ(2048u, left.size());
    EXPECT_NE(0.0f, left[1024 + 99] + left[1024 + 98]);
    for (VxUInt32 i = 1024 + 100; i < 2048; ++i) ASSERT_EQ(0.0f, left[i]) << i;
  }
  m_voices.clear();
  m_mixed.clear();
  {
    // A start two frames and a bit ahead: not run, the offset shrinking one frame at a time.
    VoicePBI pbi(Obj(1));
    PlayingVoice pv(NewVoice(), pbi, media, pEntry);
    pbi.SetFrameOffset(2100);
    VxVPLState& st = pv.v->GetVPLState();
    EXPECT_FALSE(pv.v->StartRun(st));
    EXPECT_EQ(2100 - 1024, pbi.GetFrameOffset());
    EXPECT_FALSE(pv.v->StartRun(st));
    EXPECT_EQ(2100 - 2048, pbi.GetFrameOffset());
    EXPECT_TRUE(pv.v->StartRun(st));  // starts 52 frames into this one
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, pv.v->GetState());
  }
}

TEST_F(Voice, MakeUpGainAndNormalisationScaleTheVoiceAndAreRecomputedOnChange) {
  const std::vector<std::int16_t> s = Sine16(48000, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.hasAnalysis = true;
  m.mediaGain = 0.5f;
  m.loudnessGain = 0.25f;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  PlayingVoice pv(NewVoice(), pbi, media, pEntry);
  ASSERT_EQ(VX_Success, pv.ePipeline);
  Frame({pv.v});  // the first frame computes it whatever its dB value
  EXPECT_FLOAT_EQ(0.5f, pv.v->GetMakeupLinearNormalized());
  pbi.SetMakeupdB(6.0f);
  Frame({pv.v});
  const double g6 = std::pow(10.0, 6.0 / 20.0);
  EXPECT_NEAR(0.5 * g6, pv.v->GetMakeupLinearNormalized(), 0.5 * g6 * 3e-3);  // the fast power of ten
  const VxReal32 fAt6 = pv.v->GetMakeupLinearNormalized();
  // Loudness normalisation switched on: not read again while the dB value stays...
  pbi.SetNormalizeLoudness(true);
  VxVPLState probe;
  pv.v->UpdateConnections(true);
  pv.v->StartRun(probe);
  EXPECT_EQ(fAt6, pv.v->GetMakeupLinearNormalized());
  // ... and taken with the next change.
  pbi.SetMakeupdB(0.0f);
  pv.v->StartRun(probe);
  EXPECT_NEAR(0.5 * 0.25, pv.v->GetMakeupLinearNormalized(), 0.125 * 3e-3);
  // The second frame ramps from 0.5 to 0.5 × 10^(6/20): sample k gets 0.5 + (k + 1) × step.
  const std::vector<float>& left = m_mixed[pEntry][0];
  for (VxUInt32 k = 0; k < 1024; k += 97) {
    const double gain = 0.5 + (k + 1) * (fAt6 - 0.5) / 1024.0;
    ASSERT_NEAR(s[k] / 32768.0 * kG2 * 0.5, left[k], 1e-6) << k;
    ASSERT_NEAR(s[1024 + k] / 32768.0 * kG2 * gain, left[1024 + k], 1e-5) << k;
  }
}

// The voice filter's targets follow the effective LPF and HPF in the frame that changes them,
// clamped to 0..100 (a NaN counts as 0), and stay while the values stay.
TEST_F(Voice, TheVoiceFilterTakesAChangedLPFOrHPFInTheSameFrame) {
  Bytes media = MonoMedia(48000);
  VoicePBI pbi(Obj(1));
  PlayingVoice pv(NewVoice(), pbi, media, Entry(10));
  ASSERT_EQ(VX_Success, pv.ePipeline);
  Frame({pv.v});
  const CVxSrcLpHpFilter& filter = pv.v->GetChain().m_BQF.GetFilter();
  struct Case {
    VxReal32 fLPF, fHPF;
    VxReal32 fWantLPF, fWantHPF;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f},       {30.0f, 0.0f, 30.0f, 0.0f},  {30.0f, 0.0f, 30.0f, 0.0f},
      {30.0f, 12.5f, 30.0f, 12.5f},   {0.0f, 12.5f, 0.0f, 12.5f},  {150.0f, -4.0f, 100.0f, 0.0f},
      {150.0f, -4.0f, 100.0f, 0.0f},  {100.0f, 0.0f, 100.0f, 0.0f}, {NAN, 70.0f, 0.0f, 70.0f},
  };
  for (const Case& c : cases) {
    VxSoundParams p = pbi.GetEffectiveParams();
    p.values[2] = c.fLPF;
    p.values[3] = c.fHPF;
    pbi.SetEffectiveParams(p);
    pv.v->StartRun(pv.v->GetVPLState());
    EXPECT_EQ(c.fWantLPF, filter.GetLPFPar()) << c.fLPF;
    EXPECT_EQ(c.fWantHPF, filter.GetHPFPar()) << c.fHPF;
    pv.v->GetVPLState().result = VX_NoDataNeeded;
  }
}

TEST_F(Voice, InaudibleVoicesGoVirtualSkipTimeOrKeepPlaying) {
  Bytes media = MonoMedia(3000);
  VxVPL* pEntry = Entry(10);
  {
    // Virtual from the elapsed time: one frame skipped per frame, then the end of the source.
    VoicePBI pbi(Obj(1));
    pbi.SetVirtualBehavior(2);
    pbi.SetVirtualQueueBehavior(VxVirtualQueueBehavior_FromElapsedTime);
    PlayingVoice pv(NewVoice(), pbi, media, pEntry);
    ASSERT_EQ(VX_Success, pv.ePipeline);
    pv.v->SetBehavioralVolume(0.0f);
    VxVPLState& st = pv.v->GetVPLState();
    std::vector<VXRESULT> results;
    for (int f = 0; f < 3; ++f) {
      pv.v->UpdateConnections(true);
      st.result = VX_NoDataNeeded;
      EXPECT_FALSE(pv.v->StartRun(st)) << f;
      results.push_back(st.result);
      EXPECT_TRUE(pv.v->IsVirtualVoice()) << f;
      EXPECT_TRUE(pbi.IsVirtual()) << f;
    }
    EXPECT_EQ((std::vector<VXRESULT>{VX_DataReady, VX_DataReady, VX_NoMoreData}), results);
  }
  m_voices.clear();
  {
    // Continue to play: runs, inaudible, not virtualised.
    VoicePBI pbi(Obj(1));
    PlayingVoice pv(NewVoice(), pbi, media, pEntry);
    pv.v->SetBehavioralVolume(0.0f);
    pv.v->UpdateConnections(true);
    EXPECT_TRUE(pv.v->StartRun(pv.v->GetVPLState()));
    EXPECT_TRUE(pv.v->IsVirtualVoice());
    EXPECT_FALSE(pbi.IsVirtual());
  }
  m_voices.clear();
  {
    // Kill: stopped with notification 41.
    VoicePBI pbi(Obj(1));
    pbi.SetVirtualBehavior(1);
    PlayingVoice pv(NewVoice(), pbi, media, pEntry);
    pv.v->SetBehavioralVolume(0.0f);
    pv.v->UpdateConnections(true);
    EXPECT_FALSE(pv.v->StartRun(pv.v->GetVPLState()));
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Stopped, pv.v->GetState());
    EXPECT_EQ(std::vector<VxUInt32>{41}, pbi.reasons);
  }
}

// A voice job may start a voice beside others only when its start touches nothing but the
// voice's own state: a voice that plays on, heard, or inaudible but continuing to play, or that
// only stops at a stop offset. Going virtual, being killed under the threshold, a forced
// virtual voice, a voice started virtual (its chain still to build), a matrix callback, metadata
// or the range check each keep the start on the audio thread. Asking changes nothing.
TEST_F(Voice, AVoiceStartsBesideOthersOnlyWhenItsStartTouchesItsOwnState) {
  Bytes media = MonoMedia(48000);
  VxVPL* pEntry = Entry(10);
  struct Row {
    const char* what;
    std::function<void(VoicePBI&)> beforePlay;
    std::function<void(PlayingVoice&)> afterFirstFrame;
    bool bAlone;
    bool bFadesFirst = false;  // its last heard frame, fading out, comes first
  };
  const std::vector<Row> rows = {
      {"heard", nullptr, nullptr, true},
      {"inaudible, continues to play", nullptr, [](PlayingVoice& pv) { pv.v->SetBehavioralVolume(0.0f); }, true},
      {"stop offset 0", nullptr, [](PlayingVoice& pv) { pv.pbi.SetStopOffset(0); }, true},
      {"inaudible, goes virtual", [](VoicePBI& p) { p.SetVirtualBehavior(2); },
       [](PlayingVoice& pv) { pv.v->SetBehavioralVolume(0.0f); }, false, true},
      {"inaudible, killed", [](VoicePBI& p) { p.SetVirtualBehavior(1); },
       [](PlayingVoice& pv) { pv.v->SetBehavioralVolume(0.0f); }, false, true},
      {"forced virtual", nullptr, [](PlayingVoice& pv) { pv.pbi.SetForcedVirtualized(true); }, false},
      {"matrix callback", nullptr, [](PlayingVoice& pv) { pv.pbi.SetRegisteredNotif(0x10); }, false},  // the speaker-matrix notification
      {"metadata", nullptr, [](PlayingVoice& pv) { ASSERT_TRUE(ContextMetadata::Add(pv.pbi, 1234)); }, false},
      {"range check", nullptr, [](PlayingVoice&) { g_settings.bDebugOutOfRangeCheckEnabled = true; }, false},
  };
  for (const Row& r : rows) {
    {
      VoicePBI pbi(Obj(1));
      if (r.beforePlay) r.beforePlay(pbi);
      PlayingVoice pv(NewVoice(), pbi, media, pEntry);
      ASSERT_EQ(VX_Success, pv.eAdd) << r.what;
      Frame({pv.v});
      ASSERT_EQ(CVxVPLSrcCbxNode::State_Playing, pv.v->GetState()) << r.what;
      if (r.afterFirstFrame) r.afterFirstFrame(pv);
      if (r.bFadesFirst) {
        Frame({pv.v});
        ASSERT_EQ(CVxVPLSrcCbxNode::State_Playing, pv.v->GetState()) << r.what;
      }
      pv.v->UpdateConnections(true);
      const bool bVirtual = pv.v->IsVirtualVoice();
      EXPECT_EQ(r.bAlone, pv.v->StartsRunAlone()) << r.what;
      EXPECT_EQ(r.bAlone, pv.v->StartsRunAlone()) << r.what << ", asked again";
      EXPECT_EQ(bVirtual, pv.v->IsVirtualVoice()) << r.what;
      EXPECT_FALSE(pbi.IsVirtual()) << r.what;
      EXPECT_TRUE(pbi.reasons.empty()) << r.what;
      g_settings.bDebugOutOfRangeCheckEnabled = false;
    }
    m_voices.clear();
  }
  {
    // Started virtual: its first audible start builds the chain.
    VoicePBI pbi(Obj(1));
    pbi.SetVirtualBehavior(2);
    pbi.SetVolumedB(-120.0f);
    PlayingVoice pv(NewVoice(), pbi, media, pEntry);
    pv.v->SetBehavioralVolume(0.0f);
    Frame({pv.v});
    ASSERT_FALSE(pv.v->PipelineAdded());
    pv.v->SetBehavioralVolume(1.0f);
    pv.v->UpdateConnections(true);
    EXPECT_FALSE(pv.v->StartsRunAlone());
  }
}

TEST_F(Voice, AVoiceStartedVirtualBuildsItsChainWhenItBecomesAudible) {
  const std::vector<std::int16_t> s = Sine16(6000, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  pbi.SetVirtualBehavior(2);
  pbi.SetVolumedB(-120.0f);
  PlayingVoice pv(NewVoice(), pbi, media, pEntry);
  ASSERT_EQ(VX_Success, pv.eAdd);
  EXPECT_FALSE(pv.v->PipelineAdded());
  pv.v->SetBehavioralVolume(0.0f);
  Frame({pv.v});
  EXPECT_FALSE(pv.v->PipelineAdded());
  EXPECT_FALSE(pv.v->GetSources()[0]->IsSourceInitialized());
  pv.v->SetBehavioralVolume(1.0f);
  Frame({pv.v});
  EXPECT_TRUE(pv.v->PipelineAdded());
  EXPECT_FALSE(pv.v->IsVirtualVoice());
  EXPECT_FALSE(pbi.IsVirtual());
  // Heard from the media's first sample, fading in from the silent frame before.
  const std::vector<float>& left = m_mixed[pEntry][0];
  ASSERT_EQ(2048u, left.size());
  for (VxUInt32 k = 0; k < 1024; ++k) ASSERT_EQ(0.0f, left[k]) << k;
  for (VxUInt32 k = 0; k < 1024; k += 31)
    ASSERT_NEAR(s[k] / 32768.0 * kG2 * (k + 1) / 1024.0, left[1024 + k], 1e-6) << k;
}

TEST_F(Voice, AForcedVirtualVoiceThatWasHeardRampsToSilenceOnce) {
  const std::vector<std::int16_t> s = Sine16(48000, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  PlayingVoice pv(NewVoice(), pbi, media, pEntry);
  Frame({pv.v});
  pbi.SetForcedVirtualized(true);
  Frame({pv.v});
  Frame({pv.v});
  const std::vector<float>& left = m_mixed[pEntry][0];
  ASSERT_EQ(3u * 1024, left.size());
  for (VxUInt32 k = 0; k < 1024; k += 13) {
    ASSERT_NEAR(s[1024 + k] / 32768.0 * kG2 * (1.0 - (k + 1) / 1024.0), left[1024 + k], 1e-6) << k;
    ASSERT_EQ(0.0f, left[2048 + k]) << k;
  }
}

namespace {
// A source that resamples itself (no pitch node) and answers each pull from a script: 'g' a good
// buffer, 's' no data this frame (starvation).
class ScriptedSrc : public CVxVPLSrcNode {
 public:
  explicit ScriptedSrc(CVxPBI* in_pCtx) : CVxVPLSrcNode(in_pCtx) {}
  VXRESULT StartStream(VxUInt8*, VxUInt32) override { return VX_Success; }
  void StopStream() override {}
  void GetBuffer(VxVPLState& io_state) override {
    const char c = script.empty() ? 'g' : script[0];
    if (!script.empty()) script.erase(0, 1);
    if (c == 's') {
      io_state.result = VX_NoDataReady;
      return;
    }
    VxChannelConfig cfg;
    cfg.SetStandard(0x4);  // centre
    io_state.AttachContiguousDeinterleavedData(block, 1024, 1024, cfg);
    io_state.result = VX_DataReady;
  }
  VxReal32 GetDuration() const override { return 1000.0f; }
  VXRESULT StopLooping() override { return VX_Success; }
  VXRESULT ChangeSourcePosition() override { return VX_Success; }
  void RecapPluginParamDelta() override {}
  bool SupportResampling() const override { return true; }
  std::string script;
  float block[1024] = {};
};
}  // namespace

TEST_F(Voice, StarvationPostsItsMessageAtMostOncePer20GoodBuffersAndNotifiesEveryTime) {
  VoicePBI pbi(Obj(1));
  VxSrcTypeInfo info;
  info.sourceID = kVoiceMediaID;
  info.pluginID = 0x00010001;
  pbi.SetSrcTypeInfo(info);
  CVxVPLSrcCbxNode* v = NewVoice();
  ScriptedSrc* pSrc = VxNew(VxMemID_Processing, ScriptedSrc(&pbi));
  ASSERT_EQ(VX_Success, v->AddSrc(pSrc, true, true));
  ASSERT_EQ(VX_Success, v->AddPipeline());
  EXPECT_EQ(nullptr, v->GetPitchNode());
  EXPECT_EQ(pSrc, v->GetChain().m_BQF.GetInput());
  struct Step {
    const char* script;
    size_t messages;       // code 38 so far
    int notifications;     // starvation callbacks so far
  };
  const Step steps[] = {
      {"s", 1, 1},                // the first starvation: message and notification
      {"ggggg", 1, 1},            // the countdown starts at 20 and falls by one per good buffer
      {"s", 1, 2},                // 5 good buffers since the message: notification only
      {"gggggggggggggg", 1, 2},   // 19
      {"s", 1, 3},
      {"g", 1, 3},                // 20 good buffers since the message
      {"s", 2, 4},                // message again
  };
  for (const Step& st : steps) {
    pSrc->script = st.script;
    while (!pSrc->script.empty()) {
      VxVPLState s;
      v->GetOneSourceBuffer(s);
    }
    EXPECT_EQ(st.messages, Count(38)) << st.script;
    EXPECT_EQ(st.notifications, VoiceCallbacks::starvations) << st.script;
  }
  // While pre-buffering, waiting for the stream is no starvation.
  pbi.SetRequiresPreBuffering(true);
  pSrc->EnterPreBufferingState();
  pSrc->script = "s";
  VxVPLState s;
  v->GetOneSourceBuffer(s);
  EXPECT_EQ(2u, Count(38));
  EXPECT_EQ(4, VoiceCallbacks::starvations);
}

TEST_F(Voice, TransportFromAWrongStateStopsTheVoiceWithCode35) {
  Bytes media = MonoMedia(4800);
  struct Case {
    const char* what;
    const char* ops;  // S start, P pause, R resume
    CVxVPLSrcCbxNode::State eWant;
    size_t codes;
  };
  const Case cases[] = {
      {"pause on idle", "P", CVxVPLSrcCbxNode::State_Stopped, 1},
      {"resume on idle", "R", CVxVPLSrcCbxNode::State_Stopped, 1},
      {"resume while playing: nothing", "SR", CVxVPLSrcCbxNode::State_Playing, 0},
      {"start while playing", "SS", CVxVPLSrcCbxNode::State_Stopped, 1},
      {"pause, pause again: nothing", "SPP", CVxVPLSrcCbxNode::State_Paused, 0},
      {"pause, resume", "SPR", CVxVPLSrcCbxNode::State_Playing, 0},
      {"start while paused", "SPS", CVxVPLSrcCbxNode::State_Stopped, 1},
  };
  for (const Case& c : cases) {
    const size_t uBefore = Count(35);
    VoicePBI pbi(Obj(1));
    InMemory(pbi, media);
    CVxVPLSrcCbxNode* v = NewVoice();
    ASSERT_EQ(VX_Success, v->AddSrc(&pbi, true)) << c.what;
    for (const char* p = c.ops; *p; ++p) {
      if (*p == 'S') v->Start();
      if (*p == 'P') v->Pause();
      if (*p == 'R') v->Resume();
    }
    EXPECT_EQ(c.eWant, v->GetState()) << c.what;
    EXPECT_EQ(uBefore + c.codes, Count(35)) << c.what;
    // The instance follows a pause and a resume of its source.
    const std::string ops = c.ops;
    EXPECT_EQ(ops == "SPP" || ops == "SPS", pbi.WasPaused()) << c.what;
    m_voices.clear();
  }
}

namespace {
// A scripted source that cannot leave the virtual state, or hands out out-of-range floats.
class AwkwardSrc : public ScriptedSrc {
 public:
  using ScriptedSrc::ScriptedSrc;
  VXRESULT VirtualOff(VxVirtualQueueBehavior, bool) override { return eVirtualOff; }
  VXRESULT eVirtualOff = VX_Success;
};

VoicePBI* ScriptedInstance(VoicePBI& io_pbi, bool in_bFloat) {
  VxSrcTypeInfo info;
  info.sourceID = kVoiceMediaID;
  info.pluginID = 0x00010001;
  io_pbi.SetSrcTypeInfo(info);
  VxAudioFormat f;
  f.SetAll(48000, VxChannelConfig(1, 0x4), in_bFloat ? 32 : 16, in_bFloat ? 4 : 2, in_bFloat ? VX_FLOAT : VX_INT,
           VX_NONINTERLEAVED);
  io_pbi.SetMediaFormat(f);
  return &io_pbi;
}
}  // namespace

TEST_F(Voice, ASourceThatCannotLeaveTheVirtualStateStopsTheVoiceWithCode33) {
  VoicePBI pbi(Obj(1));
  ScriptedInstance(pbi, false);
  pbi.SetVirtualBehavior(2);  // virtual, from the beginning
  CVxVPLSrcCbxNode* v = NewVoice();
  AwkwardSrc* pSrc = VxNew(VxMemID_Processing, AwkwardSrc(&pbi));
  pSrc->eVirtualOff = VX_Fail;
  ASSERT_EQ(VX_Success, v->AddSrc(pSrc, true, true));
  ASSERT_EQ(VX_Success, v->AddPipeline());
  ASSERT_EQ(VX_Success, v->AddOutputBus(Entry(10), ConnectionType_Direct));
  v->Start();
  Frame({v});  // heard
  v->SetBehavioralVolume(0.0f);
  Frame({v});  // fades out
  Frame({v});  // virtual
  EXPECT_TRUE(v->IsVirtualVoice());
  EXPECT_EQ(0u, Count(33));
  v->SetBehavioralVolume(1.0f);
  v->UpdateConnections(true);
  EXPECT_FALSE(v->StartRun(v->GetVPLState()));
  EXPECT_EQ(CVxVPLSrcCbxNode::State_Stopped, v->GetState());
  EXPECT_EQ(1u, Count(33));
}

TEST_F(Voice, OutOfRangeSamplesFromASourceArePostedWhenTheCheckIsOn) {
  const bool bSaved = g_settings.bDebugOutOfRangeCheckEnabled;
  const VxReal32 fSavedLimit = g_settings.fDebugOutOfRangeLimit;
  g_settings.fDebugOutOfRangeLimit = 16.0f;
  VoicePBI pbi(Obj(1));
  ScriptedInstance(pbi, true);
  CVxVPLSrcCbxNode* v = NewVoice();
  ScriptedSrc* pSrc = VxNew(VxMemID_Processing, ScriptedSrc(&pbi));
  ASSERT_EQ(VX_Success, v->AddSrc(pSrc, true, true));
  pSrc->block[100] = 100.0f;
  struct Case {
    bool bCheck;
    size_t want;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
    g_settings.bDebugOutOfRangeCheckEnabled = c.bCheck;
    VxVPLState s;
    v->GetOneSourceBuffer(s);
    EXPECT_EQ(c.want, Count(106)) << c.bCheck;
  }
  bool bText = false;
  for (const LocalOutput& o : m_log.Outputs())
    if ((VxUInt32)o.eCode == 106) bText = o.message.find("After calling GetBuffer on a source") != std::string::npos;
  EXPECT_TRUE(bText);
  g_settings.bDebugOutOfRangeCheckEnabled = bSaved;
  g_settings.fDebugOutOfRangeLimit = fSavedLimit;
}

TEST_F(Voice, MarkersAreNotifiedInTheFrameThatCarriesThem) {
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(Sine16(4000, 1000.0, 48000));
  m.markers = {{1, 100, false, ""}, {2, 1500, false, ""}, {3, 3999, false, ""}};
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  pbi.SetRegisteredNotif(VX_MARKER);
  PlayingVoice pv(NewVoice(), pbi, media, pEntry);
  ASSERT_EQ(VX_Success, pv.ePipeline);
  std::vector<std::vector<VxUInt32>> perFrame;
  for (int f = 0; f < 4 && pv.v->GetState() == CVxVPLSrcCbxNode::State_Playing; ++f) {
    VoiceCallbacks::markers.clear();
    Frame({pv.v});
    perFrame.push_back(VoiceCallbacks::markers);
  }
  EXPECT_EQ((std::vector<std::vector<VxUInt32>>{{1}, {2}, {}, {3}}), perFrame);
  EXPECT_EQ(0u, pv.v->GetPendingMarkersQueue().Front().uLength);
}

TEST_F(Voice, AStreamedVoicePlaysTheFilesSamples) {
  AddDeviceWithBuffers(2048);
  const std::vector<std::int16_t> s = Sine16(5000, 700.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  AddMediaFile(91, WritePcmVxm(m));
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  Streamed(pbi, 91);
  CVxVPLSrcCbxNode* v = NewVoice();
  VXRESULT e = v->AddSrc(&pbi, true);
  for (int i = 0; i < 50 && e == VX_FormatNotReady; ++i) e = v->FetchStreamedData(&pbi);
  ASSERT_EQ(VX_Success, e);
  ASSERT_EQ(VX_Success, v->AddPipeline());
  ASSERT_EQ(VX_Success, v->AddOutputBus(pEntry, ConnectionType_Direct));
  v->Start();
  for (int f = 0; f < 8 && v->GetState() == CVxVPLSrcCbxNode::State_Playing; ++f) Frame({v});
  EXPECT_EQ(CVxVPLSrcCbxNode::State_Stopped, v->GetState());
  const std::vector<float>& right = m_mixed[pEntry][1];
  ASSERT_GE(right.size(), 5000u);
  for (VxUInt32 i = 0; i < right.size(); ++i)
    ASSERT_NEAR(i < 5000 ? s[i] / 32768.0 * kG2 : 0.0, right[i], 1e-6) << i;
}

TEST_F(Voice, ALoopedVoiceIsSampleContinuousAcrossItsLoopPoints) {
  const std::vector<std::int16_t> s = Sine16(1500, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  m.hasLoop = true;
  m.loopStart = 200;
  m.loopEnd = 1299;  // inclusive: 1100 frames per pass
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1));
  PlayingVoice pv(NewVoice(), pbi, media, pEntry, 3);  // the loop region three times
  ASSERT_EQ(VX_Success, pv.ePipeline);
  for (int f = 0; f < 8 && pv.v->GetState() == CVxVPLSrcCbxNode::State_Playing; ++f) Frame({pv.v});
  EXPECT_EQ(CVxVPLSrcCbxNode::State_Stopped, pv.v->GetState());
  std::vector<double> want;
  for (VxUInt32 i = 0; i <= 1299; ++i) want.push_back(s[i]);
  for (int pass = 1; pass < 3; ++pass)
    for (VxUInt32 i = 200; i <= 1299; ++i) want.push_back(s[i]);
  for (VxUInt32 i = 1300; i < 1500; ++i) want.push_back(s[i]);
  ASSERT_EQ(1300u + 2 * 1100 + 200, want.size());
  const std::vector<float>& left = m_mixed[pEntry][0];
  ASSERT_GE(left.size(), want.size());
  for (VxUInt32 i = 0; i < left.size(); ++i)
    ASSERT_NEAR(i < want.size() ? want[i] / 32768.0 * kG2 : 0.0, left[i], 1e-6) << i;
}

namespace {
// Where a voice's members lie in its block. Pointers to members named through a derived class
// reach the protected members of any voice.
struct VoiceLayout : CVxVPLSrcCbxNode {
  struct Member {
    const char* what;
    size_t uOffset;
  };
  static size_t At(const CVxVPLSrcCbxNode& in_v, const void* in_p) {
    return (size_t)(static_cast<const char*>(in_p) - reinterpret_cast<const char*>(&in_v));
  }
  // What the graph analysis and the frame's epilogue read of every voice (the buffer's result and
  // the chain's head apart).
  static std::vector<Member> AnalysisAndEpilogue(const CVxVPLSrcCbxNode& v) {
    return {{"instance", At(v, &(v.*(&VoiceLayout::m_pCtx)))},
            {"first connection", At(v, &(v.*(&VoiceLayout::m_pFirstOutput)))},
            {"behavioural volume", At(v, &(v.*(&VoiceLayout::m_fBehavioralVolume)))},
            {"HDR peaks", At(v, &(v.*(&VoiceLayout::m_peaksPerHdrBus)))},
            {"processed-frame flag", At(v, &(v.*(&VoiceLayout::m_bHasProcessedFrame)))},
            {"audible flag", At(v, &(v.*(&VoiceLayout::m_bAudible)))},
            {"instances", At(v, &(v.*(&VoiceLayout::m_apCtx)))},
            {"state", At(v, &(v.*(&VoiceLayout::m_eState)))},
            {"chain flag", At(v, &(v.*(&VoiceLayout::m_bPipelineAdded)))},
            {"virtual behaviour", At(v, &(v.*(&VoiceLayout::m_eVirtualBehavior)))},
            {"below-threshold behaviour", At(v, &(v.*(&VoiceLayout::m_eBelowThresholdBehavior)))},
            {"sequence key", At(v, &v.uLESequence)},
            {"slot", At(v, &v.uLESlot)}};
  }
  static size_t Result(const CVxVPLSrcCbxNode& v) { return At(v, &(v.*(&VoiceLayout::m_VPLState)).result); }
  static size_t ChainHead(const CVxVPLSrcCbxNode& v) { return At(v, &(v.*(&VoiceLayout::m_cbxRec)).m_BQF); }
  static size_t ColdTail(const CVxVPLSrcCbxNode& v) { return At(v, &(v.*(&VoiceLayout::m_pendingMarkersQueue))); }
};
}  // namespace

// The frame walks come to each voice with its lines out of the cache: the analysis and the
// epilogue read its first two lines, then the buffer's result and the chain's head in the next
// two, and what no frame reads lies behind all of that, in blocks aligned to lines.
TEST_F(Voice, TheLinesEveryFrameReadsOfAVoiceComeFirstInALineAlignedBlock) {
  EXPECT_EQ(64u, alignof(CVxVPLSrcCbxNode));
  CVxVPLSrcCbxNode* voices[3] = {NewVoice(), NewVoice(), NewVoice()};
  m_voices.pop_back();  // its block goes back to the recycler and comes out again
  voices[2] = NewVoice();
  for (const CVxVPLSrcCbxNode* v : voices) EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(v) % 64);
  const CVxVPLSrcCbxNode& v = *voices[0];
  for (const VoiceLayout::Member& m : VoiceLayout::AnalysisAndEpilogue(v)) EXPECT_LT(m.uOffset, 128u) << m.what;
  EXPECT_LT(VoiceLayout::Result(v), 256u);
  EXPECT_LT(VoiceLayout::ChainHead(v) + 16, 256u);  // its table pointer and upstream link
  EXPECT_GT(VoiceLayout::ColdTail(v), std::max(VoiceLayout::Result(v), VoiceLayout::ChainHead(v)));
}
