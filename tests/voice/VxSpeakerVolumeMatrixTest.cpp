// The speaker-volume-matrix callback of a voice: called once per connection with the connection's
// matrix and volumes when the playing ID asked for it, and what the game writes there is what
// the bus receives. Compared with the media's samples through the matrix the callback wrote.
#include <gtest/gtest.h>

#include <vector>

#include "bus/VxBusCallbackMgr.h"
#include "lower/VxVPL.h"
#include "voice/VoiceTestSupport.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxPlayingID kMatrixPlayingID = 701;
constexpr VxUniqueID kMatrixEventID = 33;

struct MatrixCalls {
  static inline std::vector<VxSpeakerVolumeMatrixCallbackInfo> calls;
  static inline int iCookie = 0;
  // Hard right, at half the base volume.
  static void Func(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType != VX_SPEAKER_VOLUME_MATRIX) return;
    VxSpeakerVolumeMatrixCallbackInfo* p = static_cast<VxSpeakerVolumeMatrixCallbackInfo*>(in_pInfo);
    calls.push_back(*p);
    if (!p->pVolumes) return;
    p->pVolumes[0] = 0.0f;
    p->pVolumes[1] = 1.0f;
    *p->pfBaseVolume *= 0.5f;
  }
};

class SpeakerVolumeMatrix : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    MatrixCalls::calls.clear();
    ASSERT_EQ(VX_Success, m_playing.AddPlayingID(kMatrixPlayingID, 1, kMatrixEventID, 0, &MatrixCalls::Func,
                                                 &MatrixCalls::iCookie, VX_SPEAKER_VOLUME_MATRIX));
  }
  CVxVPLSrcCbxNode* Play(VoicePBI& io_pbi, Bytes& in_media, VxVPL* in_pEntry) {
    InMemory(io_pbi, in_media);
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&io_pbi, true));
    EXPECT_EQ(VX_Success, v->AddPipeline());
    EXPECT_EQ(VX_Success, v->AddOutputBus(in_pEntry, ConnectionType_Direct));
    v->Start();
    return v;
  }
};

}  // namespace

TEST_F(SpeakerVolumeMatrix, TheGamesMatrixAndVolumeAreWhatTheBusReceives) {
  const std::vector<std::int16_t> s = Sine16(2048, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1), kMatrixPlayingID);
  pbi.SetRegisteredNotif(VX_SPEAKER_VOLUME_MATRIX);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  Frame({v});
  Frame({v});
  ASSERT_EQ(2u, MatrixCalls::calls.size());  // one connection, one object: once a frame
  const VxSpeakerVolumeMatrixCallbackInfo& i = MatrixCalls::calls[0];
  EXPECT_EQ(&MatrixCalls::iCookie, i.pCookie);
  EXPECT_EQ(1u, i.gameObjID);
  EXPECT_EQ(kMatrixPlayingID, i.playingID);
  EXPECT_EQ(kMatrixEventID, i.eventID);
  EXPECT_EQ(1u, i.inputConfig.uNumChannels);
  EXPECT_EQ(2u, i.outputConfig.uNumChannels);
  EXPECT_NE(nullptr, i.pfEmitterListenerVolume);
  // The output bus instance is the mixer context the game may pan with.
  EXPECT_EQ(static_cast<VX::IVxMixerPluginContext*>(pEntry), i.pMixerContext);
  const std::vector<std::vector<float>>& out = m_mixed[pEntry];
  ASSERT_EQ(2u, out.size());
  ASSERT_EQ(2048u, out[0].size());
  for (VxUInt32 f = 0; f < 2048; ++f) {
    ASSERT_NEAR(0.0, out[0][f], 1e-6) << f;
    ASSERT_NEAR(0.5 * s[f] / 32768.0, out[1][f], 1e-6) << f;
  }
}

TEST_F(SpeakerVolumeMatrix, NoCallbackWithoutTheRegisteredFlag) {
  const std::vector<std::int16_t> s = Sine16(1024, 1000.0, 48000);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(s);
  Bytes media = WritePcmVxm(m);
  VxVPL* pEntry = Entry(10);
  VoicePBI pbi(Obj(1), kMatrixPlayingID);  // the instance did not register the notification
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  Frame({v});
  EXPECT_TRUE(MatrixCalls::calls.empty());
  const std::vector<std::vector<float>>& out = m_mixed[pEntry];
  ASSERT_EQ(2u, out.size());
  EXPECT_NEAR(0.70710677 * s[100] / 32768.0, out[0][100], 1e-6);  // the pan law untouched
}
