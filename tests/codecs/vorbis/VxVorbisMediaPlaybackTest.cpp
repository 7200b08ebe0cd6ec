// Vorbis sounds posted through the engine and rendered offline into the silent sink: a 3-second
// 44.1 kHz stereo loop from the writer, held in the bank and streamed from a file, each playing
// three passes of its loop. Each capture is compared, sample for sample, with the capture of a PCM
// sound holding libvorbis's own decode of the same stream, the passes written out end to end,
// played through the same pitch node, mixer and capture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codecs/vorbis/VorbisMediaSupport.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "codecs/vorbis/VxVorbisRegistration.h"
#include "support/MediaPlayback.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 84;
constexpr std::uint32_t kCodecPCM = 0x00010001, kCodecVorbis = 0x00040001;

// Float frames as 16-bit PCM the pipeline reads back as the same floats (s / 32768).
std::vector<std::int16_t> ToPcm(const VorbisPlanes& in_p) {
  std::vector<std::int16_t> out((size_t)in_p.Frames() * in_p.channels);
  for (std::uint32_t f = 0; f < in_p.Frames(); ++f)
    for (std::uint32_t c = 0; c < in_p.channels; ++c) {
      const double v = std::lround((double)in_p.planes[c][f] * 32768.0);
      out[(size_t)f * in_p.channels + c] = (std::int16_t)(v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v);
    }
  return out;
}

using VorbisPlayback = MediaPlaybackTest;

TEST_F(VorbisPlayback, BankAndStreamedVorbisLoopsSoundLikeLibvorbisDecode) {
  ASSERT_TRUE(m_stream.Ok());
  ASSERT_NE(nullptr, g_VorbisCodecDescriptor.pBankSrcCreateFunc);  // the registration is linked
  const vxbank::VorbisEncoded& enc =
      EncodedVorbis({"stereo 44.1 kHz q5 3 s", MediaSignal::Chord, 2, 0x3, 44100, 0.5f, 3.0});
  constexpr std::uint32_t kLoopStart = 22050, kLoopEnd = 110249;
  vxbank::VorbisVxm m;
  m.enc = enc;
  m.hasLoop = true;
  m.loopStart = kLoopStart;
  m.loopEnd = kLoopEnd;
  const vxbank::Bytes media = vxbank::WriteVorbisVxm(m);

  // libvorbis's decode, unrolled: to the loop end, two passes of the loop, then to the end.
  const VorbisPlanes ref = OvReference(enc);
  ASSERT_EQ(enc.totalFrames, ref.Frames());
  VorbisPlanes unrolled;
  unrolled.channels = 2;
  unrolled.planes.resize(2);
  auto append = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t c = 0; c < 2; ++c)
      unrolled.planes[c].insert(unrolled.planes[c].end(), ref.planes[c].begin() + from, ref.planes[c].begin() + to);
  };
  append(0, kLoopEnd + 1);
  append(kLoopStart, kLoopEnd + 1);
  append(kLoopStart, enc.totalFrames);
  vxbank::VxmPcm refPcm;
  refPcm.channels = 2;
  refPcm.sampleRate = 44100;
  refPcm.data = vxbank::PcmSamples(ToPcm(unrolled));

  const std::vector<Sound> sounds = {
      {721, 321, 421, 521, kCodecVorbis, false, 3},
      {722, 322, 422, 522, kCodecVorbis, true, 3},
      {723, 323, 423, 523, kCodecPCM, false, 1},
  };
  const vxbank::Bytes bank = Bank(kBank, sounds, {media, vxbank::Bytes(), vxbank::WritePcmVxm(refPcm)});
  const VxBankID bankID = LoadBank(bank, {{722, &media}});
  const std::vector<std::int16_t> want = Play(523, "vorbis-ref.wav", 1000);
  ExpectWithin2Lsb(Play(521, "vorbis-bank.wav", 1000), want, "Vorbis loop from the bank");
  ExpectWithin2Lsb(Play(522, "vorbis-streamed.wav", 1000), want, "Vorbis loop streamed");
  UnloadBank(bankID);
  EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries());
}

}  // namespace
}  // namespace vxtest
