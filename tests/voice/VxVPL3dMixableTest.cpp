// The voice as a mixable: when its connections start at full level or fade in, a send that
// vanishes, listener-relative routing without a ray, audibility without connections, a device that
// cannot be found, the anonymous mix, the first frame with and without fade-in, monitoring mute.
#include <gtest/gtest.h>

#include "lower/VxSpeakerVolumes.h"
#include "lower/VxVolumeThreshold.h"
#include "voice/VoiceTestSupport.h"

using namespace vxtest;
using namespace vxbank;

namespace {

// An instance without any volume ray.
class RaylessPBI : public VoicePBI {
 public:
  using VoicePBI::VoicePBI;
  bool GetMaxRayGain(VxGameObjectID, VxUInt32, VxReal32& out_fGain) const override {
    out_fGain = 0.0f;
    return false;
  }
};

// An instance with one ray at unity toward game object 1.
class OneRayPBI : public VoicePBI {
 public:
  using VoicePBI::VoicePBI;
  const VxRayVolumeData* GetRays(VxUInt32& out_uNumRays) const override {
    out_uNumRays = 1;
    return &m_ray;
  }

 private:
  VxRayVolumeData MakeRay() {
    VxRayVolumeData r;
    r.SetListenerID(1);
    return r;
  }
  VxRayVolumeData m_ray = MakeRay();
};

class Mixable : public VoiceFixture {
 protected:
  // A voice with a playing source and a chain, not yet connected.
  CVxVPLSrcCbxNode* ReadyVoice(VoicePBI& io_pbi) {
    VxmPcm m;
    m.channels = 1;
    m.data = PcmSamples(Sine16(48000, 1000.0, 48000));
    m_media.push_back(WritePcmVxm(m));
    InMemory(io_pbi, m_media.back());
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&io_pbi, true));
    EXPECT_EQ(VX_Success, v->AddPipeline());
    v->Start();
    return v;
  }
  std::vector<Bytes> m_media;
};

}  // namespace

TEST_F(Mixable, ConnectionsMadeBeforeTheFirstFrameStartFullLaterOnesFadeIn) {
  VoicePBI pbi(Obj(1));
  CVxVPLSrcCbxNode* v = ReadyVoice(pbi);
  VxVPL* pA = Entry(10);
  VxVPL* pB = Entry(11);
  ASSERT_EQ(VX_Success, v->AddOutputBus(pA, ConnectionType_Direct));
  VxMixConnection* cA = v->FindConnectionTo(pA);
  EXPECT_FALSE(cA->IsPrevSilent());
  EXPECT_FALSE(cA->IsNextSilent());
  Frame({v});
  EXPECT_EQ(VxRamp(1.0f, 1.0f), cA->MixVolume());  // first frame: flat at full level
  ASSERT_EQ(VX_Success, v->AddOutputBus(pB, ConnectionType_Direct));
  VxMixConnection* cB = v->FindConnectionTo(pB);
  EXPECT_TRUE(cB->IsPrevSilent());
  EXPECT_TRUE(cB->IsNextSilent());
  Frame({v});
  EXPECT_EQ(VxRamp(1.0f, 1.0f), cA->MixVolume());
  EXPECT_EQ(VxRamp(0.0f, 1.0f), cB->MixVolume());  // fades in over its first frame
  // ... with its matrix in place from the first sample.
  const VxConnectedObject& o = cB->Objects()[0];
  ASSERT_TRUE(o.Mix().IsAllocated());
  EXPECT_FLOAT_EQ(0.70710677f, o.Mix().Prev()[0]);
  EXPECT_FLOAT_EQ(0.70710677f, o.Mix().Next()[1]);
  // The bus output of that frame: s × g × (k + 1) / 1024.
  const std::vector<std::int16_t> s = Sine16(48000, 1000.0, 48000);
  const std::vector<float>& left = m_mixed[pB][0];
  ASSERT_EQ(1024u, left.size());  // the bus heard only the second frame
  for (VxUInt32 k = 0; k < 1024; k += 41)
    ASSERT_NEAR(s[1024 + k] / 32768.0 * 0.70710677 * (k + 1) / 1024.0, left[k], 1e-6) << k;
}

TEST_F(Mixable, AVanishedSendFadesOutInOneFrameAndGoesTheNext) {
  VoicePBI pbi(Obj(1));
  CVxVPLSrcCbxNode* v = ReadyVoice(pbi);
  VxVPL* pDirect = Entry(10);
  ASSERT_EQ(VX_Success, v->AddOutputBus(pDirect, ConnectionType_Direct));
  CVxBus* pAux = Bus(20);
  ASSERT_TRUE(pbi.AddUserAuxSend(UserSend(20, pAux, 0.5f)));
  Frame({v});
  VxMixConnection* pSend = v->FindConnection(pAux, 1);
  ASSERT_NE(nullptr, pSend);
  EXPECT_EQ(2u, v->NumDirectConnections() + 1);
  Frame({v});
  EXPECT_EQ(0.5f, pSend->GetVolume());
  EXPECT_EQ(pSend, v->BeginConnection());  // the newest first: the send is passed over
  EXPECT_EQ(v->FindConnectionTo(pDirect), v->GetFirstDirectConnection());
  EXPECT_EQ(VxRamp(0.5f, 0.5f), pSend->MixVolume());
  pbi.ClearAuxSends();
  Frame({v});
  ASSERT_EQ(pSend, v->FindConnection(pAux, 1));
  EXPECT_TRUE(pSend->IsNextSilent());
  EXPECT_EQ(VxRamp(0.5f, 0.0f), pSend->MixVolume());  // ramps to silence within the frame
  Frame({v});
  EXPECT_EQ(nullptr, v->FindConnection(pAux, 1));
  EXPECT_EQ(1u, v->NumDirectConnections());
  EXPECT_EQ(v->FindConnectionTo(pDirect), v->GetFirstDirectConnection());
  v->RemoveAllOutputBusses();
  EXPECT_FALSE(v->HasConnections());
  EXPECT_EQ(nullptr, v->GetFirstDirectConnection());
}

TEST_F(Mixable, ListenerRelativeRoutingWithoutARayIsSilentAndNoConnectionIsInaudible) {
  RaylessPBI pbi(Obj(1));
  pbi.SetListenerRelativeRouting(true);
  CVxVPLSrcCbxNode* v = ReadyVoice(pbi);
  bool bAllNext = false;
  EXPECT_FALSE(v->EvaluateAudibility(bAllNext));  // no connection at all
  EXPECT_TRUE(bAllNext);
  v->UpdateConnections(true);
  EXPECT_EQ(VX_SILENCE_DB, v->DownstreamGainDB());
  ASSERT_EQ(VX_Success, v->AddOutputBus(Entry(10), ConnectionType_Direct));
  v->UpdateConnections(true);
  VxMixConnection* c = v->BeginConnection();
  EXPECT_EQ(VX_SILENCE_DB, c->GetCumulativeDownstreamVolumeDB());
  EXPECT_TRUE(c->IsNextSilent());
  EXPECT_EQ(0.0f, c->RayVolume().fNext);
  EXPECT_EQ(VX_SILENCE_DB, v->DownstreamGainDB());
  // The same voice with a ray at unity toward the connection's listener is heard at its level.
  OneRayPBI heard(Obj(1));
  heard.SetListenerRelativeRouting(true);
  CVxVPLSrcCbxNode* w = ReadyVoice(heard);
  ASSERT_EQ(VX_Success, w->AddOutputBus(Entry(11), ConnectionType_Direct));
  w->SetBehavioralVolume(0.5f);
  w->UpdateConnections(true);
  EXPECT_NEAR(20.0 * std::log10(0.5), w->BeginConnection()->GetCumulativeDownstreamVolumeDB(), 1e-4);
  EXPECT_FALSE(w->BeginConnection()->IsNextSilent());
}

TEST_F(Mixable, AConnectionWithoutADeviceFailsAndLeavesTheOthers) {
  VoicePBI pbi(Obj(1));
  CVxVPLSrcCbxNode* v = ReadyVoice(pbi);
  VxVPL* pA = Entry(10);
  VxVPL* pB = Entry(11);
  ASSERT_EQ(VX_Success, v->AddOutputBus(pA, ConnectionType_Direct));
  CVxOutputMgr::Term();  // no device serves any bus now
  EXPECT_EQ(VX_Fail, v->AddOutputBus(pB, ConnectionType_Direct));
  EXPECT_EQ(pA, v->BeginConnection()->GetOutputBus());
  EXPECT_EQ(nullptr, v->BeginConnection()->pNextItem);
  EXPECT_EQ(0u, pB->Inputs());
  m_voices.clear();
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(VxOutputSettings()));
}

TEST_F(Mixable, TheAnonymousMixLaysObjectsOutInAscendingID) {
  VoicePBI pbi(Obj(1));
  CVxVPLSrcCbxNode* v = ReadyVoice(pbi);
  CVxBus* pBus = Bus(30);
  VxChannelConfig anon;
  anon.SetAnonymous(2);
  pBus->ChannelConfig(anon);
  VxVPL* pEntry = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pBus, Obj(1)), nullptr);
  ASSERT_NE(nullptr, pEntry);
  ASSERT_EQ(VX_Success, v->AddOutputBus(pEntry, ConnectionType_Direct));
  VxMixConnection* c = v->BeginConnection();
  ASSERT_EQ(VX_ChannelConfigType_Anonymous, c->GetOutputConfig().eConfigType);
  c->UpdateVolumes(1.0f, 1.0f, 0.0f, true);
  c->Objects()[0].Invalidate();  // only the two objects below this frame
  VxConnectedObject* pA = c->EnsureObjectExists(5, 0);
  ASSERT_NE(nullptr, pA);
  pA->Validate(VxChannelConfig(2, 0x3));
  VxConnectedObject* pB = c->EnsureObjectExists(3, 0);
  ASSERT_NE(nullptr, pB);
  pB->Validate(VxChannelConfig(1, 0x4));
  v->GetVolumes(&pbi, 1.0f, false);
  pA = &*c->Objects().FindByObjectAndRayID(5, 0);
  pB = &*c->Objects().FindByObjectAndRayID(3, 0);
  const VxUInt32 uStride = VX::SpeakerVolumes::Vector::GetNumElements(2);
  // B's channel to output 0; A's first channel to output 1; A's second nowhere.
  EXPECT_EQ(1.0f, pB->Mix().Next()[0]);
  EXPECT_EQ(0.0f, pB->Mix().Next()[1]);
  EXPECT_EQ(0.0f, pA->Mix().Next()[0]);
  EXPECT_EQ(1.0f, pA->Mix().Next()[1]);
  EXPECT_EQ(0.0f, pA->Mix().Next()[uStride + 0]);
  EXPECT_EQ(0.0f, pA->Mix().Next()[uStride + 1]);
}

TEST_F(Mixable, TheFirstFramePlaysFlatOrFadesInAndAMutedConnectionIsSilent) {
  struct Case {
    const char* what;
    bool bFadeIn;
    bool bMute;
    VxRamp want;
  };
  const Case cases[] = {
      {"first frame without fade-in: previous = next", false, false, VxRamp(0.8f, 0.8f)},
      {"first frame with fade-in: previous 0", true, false, VxRamp(0.0f, 0.8f)},
      {"monitoring mute", false, true, VxRamp(0.0f, 0.0f)},
  };
  for (const Case& cs : cases) {
    VoicePBI pbi(Obj(1));
    CVxVPLSrcCbxNode* v = ReadyVoice(pbi);
    ASSERT_EQ(VX_Success, v->AddOutputBus(Entry(10), ConnectionType_Direct));
    VxMixConnection* c = v->BeginConnection();
    v->SetBehavioralVolume(0.8f);
    v->UpdateConnections(true);
    if (cs.bMute) c->SetMute();
    c->Objects()[0].Validate(VxChannelConfig(1, 0x4));
    v->GetVolumes(&pbi, 1.0f, cs.bFadeIn);
    EXPECT_EQ(cs.want, c->MixVolume()) << cs.what;
    EXPECT_FALSE(pbi.PosParamsChanged()) << cs.what;
    m_voices.clear();
  }
}
