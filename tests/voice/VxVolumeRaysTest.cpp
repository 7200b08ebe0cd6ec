// The voice heard along its volume rays: with listener-relative routing and a spatialisation
// mode, a connection's matrix is panned along the rays toward the connection's listener (a ray
// straight ahead gives the centred pair, one to the right gives the right speaker alone), the
// connection's ray volume is the loudest ray's gain, a connection whose listener no ray reaches
// is silent, and an audio-objects bus gets one object per ray, each at its ray's weight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gameobjects/VxListener.h"
#include "gameobjects/VxEmitter.h"
#include "support/EstimateBound.h"
#include "voice/VoiceTestSupport.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxGameObjectID kEmitter = 1;
constexpr VxGameObjectID kListener = 2;

// A ray from the listener at the origin (facing +z, top +y, so +x is its right) to a point.
VxRayVolumeData RayTo(VxGameObjectID in_listener, double x, double z, VxUInt32 in_id, VxReal32 in_fDry = 1.0f) {
  VxRayVolumeData r;
  VxWorldTransform t;
  t.Set(VxVector64{x, 0, z}, VxVector{0, 0, 1}, VxVector{0, 1, 0});
  VxGameRayParams params;
  r.UpdateRay(t, params, in_listener, 0xFFFFFFFFu, in_id);
  r.SetDistance((VxReal32)std::sqrt(x * x + z * z));
  r.fDryMixGain = in_fDry;
  return r;
}

// An instance whose rays and spatialisation the test sets.
class RayPBI : public VoicePBI {
 public:
  explicit RayPBI(CVxRegisteredObj* in_pObj) : VoicePBI(in_pObj) { SetListenerRelativeRouting(true); }
  const VxRayVolumeData* GetRays(VxUInt32& out_uNumRays) const override {
    out_uNumRays = (VxUInt32)rays.size();
    return rays.empty() ? nullptr : rays.data();
  }
  VxUInt8 GetSpatializationMode() const override { return Vx3DSpatialization_Position; }
  VxUInt8 MultiPositionType() const override { return 2; }
  std::vector<VxRayVolumeData> rays;
};

class VolumeRays : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    Obj(kEmitter);
    Obj(kListener);
    ASSERT_EQ(VX_Success, CVxListener::SetListenerSpatialization(kListener, true, VxChannelConfig(), nullptr));
    ASSERT_NE(nullptr, CVxListener::GetListenerData(kListener));
  }
  CVxVPLSrcCbxNode* PlayingVoice(VoicePBI& io_pbi, VxVPL* in_pEntry) {
    VxmPcm m;
    m.channels = 1;
    m.data = PcmSamples(Sine16(48000, 1000.0, 48000));
    m_media.push_back(WritePcmVxm(m));
    InMemory(io_pbi, m_media.back());
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&io_pbi, true));
    EXPECT_EQ(VX_Success, v->AddPipeline());
    EXPECT_EQ(VX_Success, v->AddOutputBus(in_pEntry, ConnectionType_Direct));
    v->Start();
    return v;
  }
  std::vector<Bytes> m_media;
};

}  // namespace

// One ray: its direction decides the stereo pair's gains (a mono source ahead is centred at the
// pan law's 0.70710677 on both sides; one to the right is on the right speaker alone), and the
// ray's dry gain is the connection's ray volume.
TEST_F(VolumeRays, AConnectionIsPannedAlongTheRayTowardItsListener) {
  const struct {
    double x, z;
    VxReal32 fDry;
    float left, right;
  } cases[] = {
      {0, 2, 1.0f, 0.70710677f, 0.70710677f},
      {3, 0, 0.5f, 0.0f, 1.0f},
  };
  for (const auto& c : cases) {
    RayPBI pbi(Obj(kEmitter));
    pbi.rays = {RayTo(kListener, c.x, c.z, 7, c.fDry)};
    VxVPL* pEntry = Entry(10 + (VxUniqueID)(&c - cases), kListener);
    CVxVPLSrcCbxNode* v = PlayingVoice(pbi, pEntry);
    Frame({v});
    Frame({v});
    VxMixConnection* pConn = v->FindConnectionTo(pEntry);
    ASSERT_NE(nullptr, pConn);
    EXPECT_FLOAT_EQ(c.fDry, pConn->RayVolume().fNext);
    ASSERT_EQ(1u, pConn->Objects().Length());
    const VxConnectedObject& o = pConn->Objects()[0];
    ASSERT_TRUE(o.Mix().IsAllocated());
    // The panner reads its gains from a cached table, within 1e-4 of the exact pair, and takes
    // their square roots through two hardware estimates, within their bound of the table's value.
    const double estimates = vxtest::EstimateBound(2);
    EXPECT_NEAR(c.left, o.Mix().Next()[0], 1e-4 + c.left * estimates) << c.x << "," << c.z;
    EXPECT_NEAR(c.right, o.Mix().Next()[1], 1e-4 + c.right * estimates) << c.x << "," << c.z;
    // What the bus received in the second frame: the media through ray volume and matrix.
    const std::vector<std::int16_t> s = Sine16(48000, 1000.0, 48000);
    const std::vector<std::vector<float>>& out = m_mixed[pEntry];
    ASSERT_EQ(2u, out.size());
    ASSERT_EQ(2048u, out[1].size());
    for (VxUInt32 k = 1024; k < 2048; k += 97)
      ASSERT_NEAR(s[k] / 32768.0 * c.fDry * o.Mix().Next()[1], out[1][k], 1e-6) << k;
    v->Stop();
  }
}

// Rays toward another listener only: the connection is silent (no ray, no sound).
TEST_F(VolumeRays, NoRayTowardTheConnectionsListenerSilencesIt) {
  Obj(3);
  RayPBI pbi(Obj(kEmitter));
  pbi.rays = {RayTo(3, 0, 2, 1)};
  VxVPL* pEntry = Entry(20, kListener);
  CVxVPLSrcCbxNode* v = PlayingVoice(pbi, pEntry);
  Frame({v});
  Frame({v});
  VxMixConnection* pConn = v->FindConnectionTo(pEntry);
  ASSERT_NE(nullptr, pConn);
  EXPECT_EQ(0.0f, pConn->RayVolume().fNext);
  EXPECT_TRUE(pConn->IsNextSilent());
  for (float x : m_mixed[pEntry][0]) ASSERT_EQ(0.0f, x);
}

// An audio-objects bus hears the voice once per ray toward its listener: one connected object per
// ray (keyed by the ray's ID), each carrying the voice's audio object, its matrix the ray's weight
// (the loudest ray weighs 1); the connection's first, single object fades out over one frame.
TEST_F(VolumeRays, AnObjectsBusGetsOneObjectPerRay) {
  CVxBus* pBus = Bus(30);
  VxChannelConfig objects;
  objects.SetObject();
  pBus->ChannelConfig(objects);
  VxVPL* pEntry = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pBus, Obj(kListener)), nullptr);
  ASSERT_NE(nullptr, pEntry);
  RayPBI pbi(Obj(kEmitter));
  pbi.rays = {RayTo(kListener, 0, 2, 4, 1.0f), RayTo(kListener, 2, 0, 9, 0.5f), RayTo(3, 0, 2, 5, 1.0f)};
  CVxVPLSrcCbxNode* v = PlayingVoice(pbi, pEntry);
  VxMixConnection* pConn = v->FindConnectionTo(pEntry);
  ASSERT_NE(nullptr, pConn);
  // The voice's frames by hand (an objects bus is not mixed into channels): the start of the run
  // lays out the objects and computes their matrices.
  for (int frame = 0; frame < 2; ++frame) {
    VxVPLState& st = v->GetVPLState();
    v->UpdateConnections(true);
    ASSERT_TRUE(v->StartRun(st));
    std::vector<VxUInt32> rayIDs;
    for (VxUInt32 i = 0; i < pConn->Objects().Length(); ++i) {
      const VxConnectedObject& o = pConn->Objects()[i];
      // The connection's first object (not per ray) lives out one last frame.
      if (!o.IsValid() || o.IsLastFrame()) continue;
      rayIDs.push_back(o.RayID());
      EXPECT_TRUE(o.IsPerRay());
      EXPECT_EQ(pbi.GetPipelineID(), o.AudioObject().instigatorID);
      ASSERT_TRUE(o.Mix().IsAllocated());
      EXPECT_NEAR(o.RayID() == 4 ? 1.0f : 0.5f, o.Mix().Next()[0], 1e-6) << o.RayID();
    }
    std::sort(rayIDs.begin(), rayIDs.end());
    EXPECT_EQ((std::vector<VxUInt32>{4, 9}), rayIDs) << "frame " << frame;
    st.uValidFrames = 0;
    st.ResetMarkers();
    st.result = VX_DataNeeded;
    v->RunFrame();
    v->SetMixableBuffer();
    v->ReleaseBuffer();
    v->ResetMixingState();
  }
}
