// Ogg Opus sounds posted through the engine and rendered offline into the silent sink: a mono
// one streamed from a file and looping three times, a stereo one held in the bank. Each capture
// is compared, sample for sample, with the capture of a PCM sound holding opusfile's own decode
// (op_read_float; after the loop point, opusfile's own seek to the loop start) played through the
// same pitch node, mixer and capture: within 2 LSB, and the loop is seamless when it matches the
// passes written out end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lower/VxLEngine.h"
#include "support/MediaPlayback.h"
#include "support/OpusReference.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbOpusWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 83;
constexpr std::uint32_t kCodecPCM = 0x00010001, kCodecOggOpus = 0x00130001;

// Float frames as 16-bit PCM the pipeline reads back as the same floats (s / 32768).
std::vector<std::int16_t> ToPcm(const std::vector<float>& in_f) {
  std::vector<std::int16_t> out(in_f.size());
  for (size_t i = 0; i < in_f.size(); ++i) {
    const double v = std::lround((double)in_f[i] * 32768.0);
    out[i] = (std::int16_t)(v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v);
  }
  return out;
}

using OggOpusPlayback = MediaPlaybackTest;

TEST_F(OggOpusPlayback, StreamedAndBankOggOpusSoundLikeOpusfilesDecode) {
  ASSERT_TRUE(m_stream.Ok());
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  // Mono, streamed, its frames 2000..9999 looped: three passes, then the rest.
  vxbank::OggOpusMedia mono;
  mono.enc = vxbank::EncodeOpus(vxbank::SineSignal(14400, 1, 523.25, 0.5), 1, 0x4);
  mono.hasLoop = true;
  mono.loopStart = 2000;
  mono.loopEnd = 9999;
  const vxbank::Bytes monoMedia = vxbank::WriteOggOpusVxm(mono);
  const std::vector<float> whole = OpReadFloatReference(mono.enc);
  const std::vector<float> fromLoop = OpSeekReference(mono.enc, 2000);
  ASSERT_EQ(14400u, whole.size());
  std::vector<float> unrolled(whole.begin(), whole.begin() + 10000);
  for (int pass = 0; pass < 2; ++pass) unrolled.insert(unrolled.end(), fromLoop.begin(), fromLoop.begin() + 8000);
  unrolled.insert(unrolled.end(), fromLoop.begin() + 8000, fromLoop.end());
  // Stereo, in the bank, once.
  vxbank::OggOpusMedia stereo;
  stereo.enc = vxbank::EncodeOpus(vxbank::SineSignal(9600, 2, 440.0, 0.5), 2, 0x3);
  const vxbank::Bytes stereoMedia = vxbank::WriteOggOpusVxm(stereo);
  const std::vector<float> stereoRef = OpReadFloatReference(stereo.enc);

  vxbank::VxmPcm monoPcm, stereoPcm;
  monoPcm.channels = 1;
  stereoPcm.channels = 2;
  monoPcm.sampleRate = stereoPcm.sampleRate = 48000;
  monoPcm.data = vxbank::PcmSamples(ToPcm(unrolled));
  stereoPcm.data = vxbank::PcmSamples(ToPcm(stereoRef));

  const std::vector<Sound> sounds = {
      {711, 311, 411, 511, kCodecOggOpus, true, 3},
      {712, 312, 412, 512, kCodecOggOpus, false, 1},
      {713, 313, 413, 513, kCodecPCM, false, 1},
      {714, 314, 414, 514, kCodecPCM, false, 1},
  };
  const vxbank::Bytes bank =
      Bank(kBank, sounds, {vxbank::Bytes(), stereoMedia, vxbank::WritePcmVxm(monoPcm), vxbank::WritePcmVxm(stereoPcm)});
  const VxBankID bankID = LoadBank(bank, {{711, &monoMedia}});
  ExpectLikeReference(511, 513, "mono streamed, looping");
  ExpectLikeReference(512, 514, "stereo from the bank");
  UnloadBank(bankID);
}

}  // namespace
}  // namespace vxtest
