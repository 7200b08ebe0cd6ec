// ADPCM sounds posted through the engine and rendered offline into the silent sink: one IMA
// media held in the bank, one second-order media streamed from a file and looping three times.
// Each capture is compared, sample for sample, with the capture of a PCM sound holding the
// reference decoder's output (the loop passes written out end to end), played through the same
// resampler, mixer and capture: within 2 LSB, and a seamless loop is the unrolled one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lower/VxLEngine.h"
#include "support/MediaPlayback.h"
#include "support/StreamTestSupport.h"
#include "voice/AdpcmReference.h"
#include "voice/VxSrcFileADPCM.h"
#include "vxbank/VxbAdpcmWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 81;
constexpr std::uint32_t kCodecPCM = 0x00010001, kCodecADPCM = 0x00020001;

// Tones and a chirp, 44.1 kHz mono.
std::vector<std::int16_t> Signal(std::size_t in_frames) {
  std::vector<std::int16_t> s(in_frames);
  for (std::size_t n = 0; n < in_frames; ++n)
    s[n] = (std::int16_t)(11000.0 * std::sin(2.0 * M_PI * 523.25 * n / 44100.0) +
                          6000.0 * std::sin(2.0 * M_PI * (200.0 + 0.05 * n) * n / 44100.0));
  return s;
}

class ADPCMPlayback : public MediaPlaybackTest {
 protected:
  // Two events played at once, to both their ends (and one buffer more): the left side of the
  // capture.
  std::vector<std::int16_t> PlayTogether(std::uint32_t in_a, std::uint32_t in_b, const std::string& in_name) {
    int ends = 0;
    const auto onEnd = [](VxUInt32 in_eType, void* in_pInfo) {
      if (in_eType == 1) ++*static_cast<int*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie);
    };
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture(in_name.c_str()));
    for (const std::uint32_t e : {in_a, in_b}) EXPECT_NE(0u, VX::SoundEngine::PostEvent(e, kObj, 1, onEnd, &ends));
    for (int i = 0; i < 300 && ends < 2; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(2, ends) << in_name;
    EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    return WavLeftChannel(m_capture.m_files.files[in_name]);
  }
};

TEST_F(ADPCMPlayback, MemoryAndStreamedADPCMSoundLikeTheirReferenceDecode) {
  ASSERT_TRUE(m_stream.Ok());
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  // IMA in the bank: 0.3 s.
  const std::vector<std::int16_t> ima = Signal(64 * 207);
  const vxbank::Bytes imaMedia = vxbank::WriteAdpcmVxm(vxbank::kAdpcmTagIma, 1, 44100, ima);
  const vxbank::Bytes imaBlocks = vxbank::EncodeImaAdpcm(ima, 1);
  const std::vector<std::int16_t> imaRef = adpcmref::Decode(true, imaBlocks.data(), imaBlocks.size(), 1);
  // Second order, streamed, its frames 640..1279 looped: three passes, then the rest.
  const std::vector<std::int16_t> pt = Signal(64 * 60);
  const vxbank::Bytes ptMedia = vxbank::WriteAdpcmVxm(vxbank::kAdpcmTagSecondOrder, 1, 44100, pt, true, 640, 1279);
  const vxbank::Bytes ptBlocks = vxbank::EncodeSecondOrderAdpcm(pt, 1);
  const std::vector<std::int16_t> ptDecoded = adpcmref::Decode(false, ptBlocks.data(), ptBlocks.size(), 1);
  std::vector<std::int16_t> ptUnrolled(ptDecoded.begin(), ptDecoded.begin() + 1280);
  for (int pass = 0; pass < 2; ++pass) ptUnrolled.insert(ptUnrolled.end(), ptDecoded.begin() + 640, ptDecoded.begin() + 1280);
  ptUnrolled.insert(ptUnrolled.end(), ptDecoded.begin() + 1280, ptDecoded.end());

  vxbank::VxmPcm imaPcm, ptPcm;
  imaPcm.channels = ptPcm.channels = 1;
  imaPcm.sampleRate = ptPcm.sampleRate = 44100;
  imaPcm.data = vxbank::PcmSamples(imaRef);
  ptPcm.data = vxbank::PcmSamples(ptUnrolled);

  const std::vector<Sound> sounds = {
      {701, 301, 401, 501, kCodecADPCM, false, 1},
      {702, 302, 402, 502, kCodecADPCM, true, 3},
      {703, 303, 403, 503, kCodecPCM, false, 1},
      {704, 304, 404, 504, kCodecPCM, false, 1},
  };
  const vxbank::Bytes bank =
      Bank(kBank, sounds, {imaMedia, vxbank::Bytes(), vxbank::WritePcmVxm(imaPcm), vxbank::WritePcmVxm(ptPcm)});
  const VxBankID bankID = LoadBank(bank, {{702, &ptMedia}});
  ExpectLikeReference(501, 503, "IMA from the bank");
  ExpectLikeReference(502, 504, "second order streamed, looping");
  // Both at once: the voices a thread runs share its decoded frames, and the frames each holds
  // into its next frame must stay its own (the scratch's road, as from many voices, and the
  // voices' own buffers).
  const VxUInt32 uSaved = CVxSrcFileADPCM::ScratchFromVoices();
  for (const VxUInt32 uFrom : {0u, uSaved}) {
    CVxSrcFileADPCM::SetScratchFromVoices(uFrom);
    const std::string name = "both-" + std::to_string(uFrom);
    ExpectWithin2Lsb(PlayTogether(501, 502, name + ".wav"), PlayTogether(503, 504, name + "-ref.wav"), name.c_str());
  }
  CVxSrcFileADPCM::SetScratchFromVoices(uSaved);
  UnloadBank(bankID);
}

}  // namespace
}  // namespace vxtest
