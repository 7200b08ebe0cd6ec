// Media decoded while a bank is prepared with decoding: compressed media hold 16-bit PCM in the
// media table afterwards (format tag 0xFFFE, data aligned to 4 bytes behind a JUNK chunk when
// needed), their samples those of the libraries' own decode, and their voices play them as PCM;
// PCM and ADPCM media stay as they were; a decoded size that does not fit 32 bits is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bank/VxBankMgr.h"
#include "codecs/opus/VxOpusFormat.h"
#include "codecs/vorbis/VxVorbisRegistration.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/MediaPlayback.h"
#include "support/OpusReference.h"
#include "support/VorbisDecodeReference.h"
#include "vxbank/VxbAdpcmWriter.h"
#include "vxbank/VxbOpusWriter.h"
#include "vxbank/VxbVorbisWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kCodecPCM = 0x00010001, kCodecADPCM = 0x00020001, kCodecVorbis = 0x00040001,
                        kCodecOggOpus = 0x00130001, kCodecVxmOpus = 0x00140001;

std::uint16_t Rd16(const vxbank::Bytes& in_b, size_t in_at) { return (std::uint16_t)(in_b[in_at] | (in_b[in_at + 1] << 8)); }
std::uint32_t Rd32(const vxbank::Bytes& in_b, size_t in_at) {
  return (std::uint32_t)in_b[in_at] | ((std::uint32_t)in_b[in_at + 1] << 8) | ((std::uint32_t)in_b[in_at + 2] << 16) |
         ((std::uint32_t)in_b[in_at + 3] << 24);
}

// Where the "data" payload starts (the header's size), walking the chunks.
size_t DataOffset(const vxbank::Bytes& in_media) {
  size_t at = 12;
  while (at + 8 <= in_media.size()) {
    if (std::memcmp(&in_media[at], "data", 4) == 0) return at + 8;
    at += 8 + Rd32(in_media, at + 4);
  }
  return 0;
}

// The media with a chunk of in_uPayload bytes put before its data chunk, so that its header
// no longer ends on a multiple of 4.
vxbank::Bytes WithChunkBeforeData(const vxbank::Bytes& in_media, std::uint32_t in_uPayload) {
  const size_t dataHeader = DataOffset(in_media) - 8;
  vxbank::Bytes chunk = {'x', 't', 'r', 'a', (std::uint8_t)in_uPayload, 0, 0, 0};
  chunk.resize(8 + in_uPayload, 0x5A);
  vxbank::Bytes out = in_media;
  out.insert(out.begin() + (std::ptrdiff_t)dataHeader, chunk.begin(), chunk.end());
  return out;
}

// Float frames as the whole-file decoders write them: × 32767, clamped, truncated.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& in_f) {
  std::vector<std::int16_t> out(in_f.size());
  for (size_t i = 0; i < in_f.size(); ++i) {
    const double v = std::trunc((double)in_f[i] * 32767.0);
    out[i] = (std::int16_t)(v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v);
  }
  return out;
}

class BankDecodeAtLoad : public MediaPlaybackTest {
 protected:
  vxbank::Bytes MediaOf(std::uint32_t in_id) {
    VxMediaRef ref;
    g_pBankManager->GetMedia(in_id, SrcTypeMemory, ref);
    vxbank::Bytes out = ref.pData ? vxbank::Bytes(ref.pData, ref.pData + ref.uSize) : vxbank::Bytes();
    g_pBankManager->ReleaseMedia(ref);
    return out;
  }

  // Checks the decoded layout of a media whose source had a header of in_uSourceHeader bytes and
  // returns its samples.
  std::vector<std::int16_t> ExpectDecodedLayout(const vxbank::Bytes& in_media, size_t in_uSourceHeader,
                                                std::uint16_t in_channels, std::uint32_t in_frames, const char* in_what) {
    const size_t header = in_uSourceHeader % 4 ? in_uSourceHeader + 8 + (4 - in_uSourceHeader % 4) : in_uSourceHeader;
    EXPECT_EQ(header + (size_t)in_frames * in_channels * 2, in_media.size()) << in_what;
    EXPECT_EQ(header, DataOffset(in_media)) << in_what;
    if (in_media.size() < header) return {};
    EXPECT_EQ(0xFFFEu, Rd16(in_media, 20)) << in_what;
    EXPECT_EQ(in_channels, Rd16(in_media, 22)) << in_what;
    EXPECT_EQ(2u * in_channels, Rd16(in_media, 32)) << in_what << ": block align";
    EXPECT_EQ(16u, Rd16(in_media, 34)) << in_what << ": bits per sample";
    EXPECT_EQ((std::uint32_t)in_frames * in_channels * 2, Rd32(in_media, header - 4)) << in_what << ": data size";
    if (in_uSourceHeader % 4) {
      const size_t junk = in_uSourceHeader - 8;
      EXPECT_EQ(0, std::memcmp(&in_media[junk], "JUNK", 4)) << in_what;
      const std::uint32_t pad = Rd32(in_media, junk + 4);
      EXPECT_EQ(4 - in_uSourceHeader % 4, pad) << in_what;
      for (std::uint32_t i = 0; i < pad; ++i) EXPECT_EQ(0, in_media[junk + 8 + i]) << in_what;
    }
    std::vector<std::int16_t> pcm((in_media.size() - header) / 2);
    std::memcpy(pcm.data(), in_media.data() + header, pcm.size() * 2);
    return pcm;
  }

  static void ExpectWithin1Lsb(const std::vector<std::int16_t>& in_got, const std::vector<std::int16_t>& in_want,
                               const char* in_what) {
    ASSERT_EQ(in_want.size(), in_got.size()) << in_what;
    size_t bad = 0;
    for (size_t i = 0; i < in_want.size(); ++i)
      if (std::abs(in_got[i] - in_want[i]) > 1) ++bad;
    EXPECT_EQ(0u, bad) << in_what;
  }
};

TEST_F(BankDecodeAtLoad, PreparedBankHoldsPcmOfCompressedMediaAndLeavesTheRest) {
  ASSERT_NE(nullptr, g_VorbisCodecDescriptor.pFileDecoderCreator);  // the registration is linked
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  // vxm Opus, stereo, its header moved off a multiple of 4 by a 2-byte chunk.
  vxbank::VxmOpus vxm;
  vxm.enc = vxbank::EncodeOpus(vxbank::SineSignal(9600, 2, 440.0, 0.5), 2, 0x3);
  const vxbank::Bytes vxmMedia = WithChunkBeforeData(vxbank::WriteOpusVxm(vxm), 2);
  ASSERT_NE(0u, DataOffset(vxmMedia) % 4);
  // Ogg Opus, mono.
  vxbank::OggOpusMedia ogg;
  ogg.enc = vxbank::EncodeOpus(vxbank::SineSignal(7000, 1, 523.25, 0.5), 1, 0x4);
  const vxbank::Bytes oggMedia = vxbank::WriteOggOpusVxm(ogg);
  // Vorbis, stereo: its 66-byte record leaves the header 2 bytes off a multiple of 4.
  const vxbank::VorbisEncoded vorbisEnc =
      vxbank::EncodeVorbis(vxbank::ChordSignal(30000, 2, 48000, 330.0, 0.8), 2, 48000, 0.5f, 0x3);
  vxbank::VorbisVxm vorbis;
  vorbis.enc = vorbisEnc;
  const vxbank::Bytes vorbisMedia = vxbank::WriteVorbisVxm(vorbis);
  ASSERT_EQ(2u, DataOffset(vorbisMedia) % 4);
  // PCM and ADPCM: not decoded.
  vxbank::VxmPcm pcm;
  pcm.channels = 1;
  pcm.data = vxbank::PcmSamples(std::vector<std::int16_t>(4000, 1234));
  const vxbank::Bytes pcmMedia = vxbank::WritePcmVxm(pcm);
  const vxbank::Bytes adpcmMedia =
      vxbank::WriteAdpcmVxm(2, 1, 48000, std::vector<std::int16_t>(640, 500));

  // The reference sounds: PCM media of the libraries' own decodes.
  const std::vector<std::int16_t> vxmRef =
      ToPcm16(DecodeFromPacket(vxm.enc, 0, vxm.enc.preSkip, vxm.enc.totalFrames));
  const std::vector<std::int16_t> oggRef = ToPcm16(OpReadFloatReference(ogg.enc));
  const VorbisPlanes vorbisPlanes = OvReadFloatReference(vorbisEnc);
  std::vector<float> vorbisInterleaved;
  for (std::uint32_t f = 0; f < vorbisPlanes.Frames(); ++f)
    for (std::uint32_t c = 0; c < 2; ++c) vorbisInterleaved.push_back(vorbisPlanes.planes[c][f]);
  const std::vector<std::int16_t> vorbisRef = ToPcm16(vorbisInterleaved);
  vxbank::VxmPcm vxmRefPcm, oggRefPcm, vorbisRefPcm;
  vxmRefPcm.channels = 2;
  oggRefPcm.channels = 1;
  vorbisRefPcm.channels = 2;
  vxmRefPcm.data = vxbank::PcmSamples(vxmRef);
  oggRefPcm.data = vxbank::PcmSamples(oggRef);
  vorbisRefPcm.data = vxbank::PcmSamples(vorbisRef);

  const std::vector<Sound> sounds = {
      {801, 301, 401, 501, kCodecVxmOpus, false, 1}, {802, 302, 402, 502, kCodecOggOpus, false, 1},
      {803, 303, 403, 503, kCodecPCM, false, 1},     {804, 304, 404, 504, kCodecADPCM, false, 1},
      {805, 305, 405, 505, kCodecPCM, false, 1},     {806, 306, 406, 506, kCodecPCM, false, 1},
      {807, 307, 407, 507, kCodecVorbis, false, 1},  {808, 308, 408, 508, kCodecPCM, false, 1},
  };
  const vxbank::Bytes bank = Bank(91, sounds,
                                  {vxmMedia, oggMedia, pcmMedia, adpcmMedia, vxbank::WritePcmVxm(vxmRefPcm),
                                   vxbank::WritePcmVxm(oggRefPcm), vorbisMedia, vxbank::WritePcmVxm(vorbisRefPcm)});
  m_stream.Hook().Set("Decoded.bnk", bank.data(), bank.size());
  ASSERT_EQ(VX_Success, VX::SoundEngine::PrepareBank(VX::SoundEngine::Preparation_LoadAndDecode, "Decoded",
                                                     VX::SoundEngine::VxBankContent_All));

  const vxbank::Bytes vxmDecoded = MediaOf(801);
  ExpectWithin1Lsb(ExpectDecodedLayout(vxmDecoded, DataOffset(vxmMedia), 2, vxm.enc.totalFrames, "vxm Opus"), vxmRef,
                   "vxm Opus samples");
  const vxbank::Bytes oggDecoded = MediaOf(802);
  ExpectWithin1Lsb(ExpectDecodedLayout(oggDecoded, DataOffset(oggMedia), 1, ogg.enc.totalFrames, "Ogg Opus"), oggRef,
                   "Ogg Opus samples");
  // Our decoder against libvorbis's: within 1e-4 of full scale, 4 LSB after truncation.
  const std::vector<std::int16_t> vorbisGot =
      ExpectDecodedLayout(MediaOf(807), DataOffset(vorbisMedia), 2, vorbisEnc.totalFrames, "Vorbis");
  ASSERT_EQ(vorbisRef.size(), vorbisGot.size());
  size_t vorbisBad = 0;
  for (size_t i = 0; i < vorbisRef.size(); ++i)
    if (std::abs(vorbisGot[i] - vorbisRef[i]) > 4) ++vorbisBad;
  EXPECT_EQ(0u, vorbisBad);
  EXPECT_EQ(pcmMedia, MediaOf(803));
  EXPECT_EQ(adpcmMedia, MediaOf(804));

  // Their voices play PCM: the same capture as the reference sounds'.
  ExpectLikeReference(501, 505, "decoded vxm Opus");
  ExpectLikeReference(502, 506, "decoded Ogg Opus");
  ExpectLikeReference(507, 508, "decoded Vorbis");
  VX::SoundEngine::StopAll();
  VX::SoundEngine::RenderAudio();
  EXPECT_EQ(VX_Success, VX::SoundEngine::PrepareBank(VX::SoundEngine::Preparation_Unload, "Decoded"));
}

TEST_F(BankDecodeAtLoad, DecodedSizeIsHeaderPlusFramesTimesChannelsTimesTwo) {
  struct Case {
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint32_t frames;
    std::uint32_t header;
    std::uint32_t want;
  };
  AssertRecorder asserts;  // the tag that is not decoded raises a debug assertion
  for (const Case& c : {Case{0xFFFF, 2, 1000, 46, 4056}, Case{0xFFFF, 2, 1000, 44, 4044}, Case{0x3040, 1, 7, 64, 78},
                        Case{0x3041, 6, 48000, 93, 93 + 8 + 3 + 576000},
                        // Past 32 bits: refused, not wrapped to a header-sized block.
                        Case{0xFFFF, 2, 0x40000000, 46, 0}, Case{0x3041, 255, 0xFFFFFFFF, 64, 0},
                        Case{0xFFFE, 2, 1000, 44, 0}}) {
    std::uint8_t record[66] = {};
    record[0] = (std::uint8_t)c.tag;
    record[1] = (std::uint8_t)(c.tag >> 8);
    record[2] = (std::uint8_t)c.channels;
    std::memcpy(record + 24, &c.frames, 4);
    VxFileParser::FormatInfo fi;
    fi.uFormatSize = 66;
    fi.pFormat = reinterpret_cast<WaveFormatExtensible*>(record);
    EXPECT_EQ(c.want, CVxBankMgr::GetBufferSizeForDecodedMedia(fi, 0, c.header))
        << std::hex << c.tag << std::dec << " " << c.channels << " × " << c.frames;
  }
}

}  // namespace
}  // namespace vxtest
