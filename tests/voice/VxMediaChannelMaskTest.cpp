// A media whose channel word names more speakers than it has channels (2 channels, a standard mask
// of 5 bits: 0x70003102 for 0x00003102) is refused as the voice starts, by every codec, in the
// bank and streamed, with one message naming it; before, the Vorbis and Opus readers took it and
// the speaker matrix was written one row per mask bit into a matrix of two rows (a heap overflow on
// the audio thread). The media are the bank writer's, their channel word changed in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/opus/VxOpusRegistration.h"
#include "codecs/vorbis/VxVorbisRegistration.h"
#include "support/MediaPlayback.h"
#include "vxbank/VxbAdpcmWriter.h"
#include "vxbank/VxbOpusWriter.h"
#include "vxbank/VxbVorbisWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 91, kMedia = 801, kSound = 802, kAction = 803, kEvent = 804;
constexpr std::uint32_t kGoodWord = 0x00003102, kFiveBitMaskWord = 0x70003102;

// The media with the channel word of its format record replaced.
vxbank::Bytes WithChannelWord(vxbank::Bytes in_media, std::uint32_t in_uWord) {
  size_t at = 12;
  while (at + 8 <= in_media.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, in_media.data() + at + 4, 4);
    if (std::memcmp(in_media.data() + at, "fmt ", 4) == 0) {
      EXPECT_GE(size, 24u);
      std::memcpy(in_media.data() + at + 8 + 20, &in_uWord, 4);
      return in_media;
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no format chunk";
  return in_media;
}

std::vector<std::int16_t> StereoTone(std::uint32_t in_frames) {
  std::vector<std::int16_t> s(in_frames * 2);
  for (std::uint32_t i = 0; i < s.size(); ++i) s[i] = (std::int16_t)(((i * 37) % 2000) * 8 - 8000);
  return s;
}

struct Codec {
  const char* name;
  std::uint32_t pluginID;
  vxbank::Bytes media;  // stereo, standard front pair: plays
};

std::vector<Codec> StereoMediaOfEveryCodec() {
  vxbank::VxmPcm pcm;
  pcm.channels = 2;
  pcm.data = vxbank::IndexedPcmSamples(4800, 2);
  vxbank::VorbisVxm vorbis;
  vorbis.enc = vxbank::EncodeVorbis(vxbank::ChordSignal(6000, 2, 22050, 330.0, 0.6), 2, 22050, 0.0f, 0x3);
  vxbank::VxmOpus opus;
  opus.enc = vxbank::EncodeOpus(vxbank::SineSignal(4800, 2, 440.0, 0.5), 2, 0x3);
  vxbank::OggOpusMedia oggOpus;
  oggOpus.enc = opus.enc;
  return {
      {"PCM", 0x00010001, vxbank::WritePcmVxm(pcm)},
      {"IMA ADPCM", 0x00020001, vxbank::WriteAdpcmVxm(2, 2, 48000, StereoTone(640))},
      {"second-order ADPCM", 0x00020001, vxbank::WriteAdpcmVxm(0x8311, 2, 48000, StereoTone(640))},
      {"Vorbis", 0x00040001, vxbank::WriteVorbisVxm(vorbis)},
      {"vxm Opus", 0x00140001, vxbank::WriteOpusVxm(opus)},
      {"Ogg Opus", 0x00130001, vxbank::WriteOggOpusVxm(oggOpus)},
  };
}

class MediaChannelMask : public MediaPlaybackTest {
 protected:
  // Plays the media looping for ever, from the bank or streamed, for a few frames: whether the
  // voice ended by itself, and every error the monitor was told meanwhile.
  bool PlayLooping(const Codec& in_codec, const vxbank::Bytes& in_media, bool in_bStreamed, std::vector<Report>& out_said) {
    const std::vector<Sound> sounds = {{kMedia, kSound, kAction, kEvent, in_codec.pluginID, in_bStreamed, 0}};
    ReportRecorder reports;
    const VxBankID bankID = LoadBank(Bank(kBank, sounds, {in_media}), {{kMedia, &in_media}});
    m_bEnded = false;
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj, 1, &OnEnd, this));
    {
      HangWatchdog watchdog("an offline frame starting a media", std::chrono::seconds(20));
      for (int i = 0; i < 8; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    }
    const bool bEnded = m_bEnded;
    UnloadBank(bankID);
    out_said = reports.All();
    return bEnded;
  }

 private:
  static void OnEnd(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) static_cast<MediaChannelMask*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }
};

TEST_F(MediaChannelMask, AMaskThatDoesNotCountTheChannelsIsRefusedByEveryCodecNamingTheMedia) {
  ASSERT_TRUE(m_stream.Ok());
  // Referenced, so that the codecs' registrations are linked into this binary.
  ASSERT_NE(nullptr, &VxVorbisDecoderRegistration);
  ASSERT_NE(nullptr, &VxOggOpusDecoderRegistration);
  ASSERT_NE(nullptr, &VxVxmOpusDecoderRegistration);
  const std::string named = "Media " + std::to_string(kMedia) + " of sound " + std::to_string(kSound) + " cannot be played: ";
  for (const Codec& c : StereoMediaOfEveryCodec()) {
    for (const bool bStreamed : {false, true}) {
      for (const std::uint32_t word : {kGoodWord, kFiveBitMaskWord}) {
        SCOPED_TRACE(std::string(c.name) + (bStreamed ? ", streamed" : ", in the bank") +
                     (word == kGoodWord ? ", front pair" : ", five speakers for two channels"));
        std::vector<Report> said;
        const bool bEnded = PlayLooping(c, WithChannelWord(c.media, word), bStreamed, said);
        std::vector<std::string> texts;
        for (const Report& r : said) texts.push_back(std::to_string(r.code) + " " + r.arg1);
        if (word == kGoodWord) {
          // Plays on, looping, and nothing is said.
          EXPECT_FALSE(bEnded);
          EXPECT_TRUE(said.empty()) << ::testing::PrintToString(texts);
          continue;
        }
        EXPECT_TRUE(bEnded);
        ASSERT_EQ(1u, said.size()) << ::testing::PrintToString(texts);
        const Report& r = said[0];
        EXPECT_EQ(kSound, r.objectID);
        EXPECT_NE(0u, r.playingID);
        if (bStreamed) {
          // The source reads the header from the stream: the parser's code with the voice's context.
          EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_InvalidAudioFileHeader, r.code);
        } else {
          // The header is judged as the voice starts, in place.
          EXPECT_EQ(0u, r.arg1.rfind(named, 0)) << r.arg1;
          EXPECT_NE(std::string::npos, r.arg1.find("its header is malformed (VX_InvalidFile)")) << r.arg1;
        }
      }
    }
  }
}

// A media its codec refuses as the voice starts is told with the header's code, in the voice's
// context, in the bank and streamed: a Vorbis media of more channels than the synthesis decodes
// (255, anonymous, as vxbank packed an Ogg file saying so), before taken by the codec and then
// ended without a word when the decoder could not start; and refusals for which the codec gives
// no code of its own (another codec's format, a Vorbis record of another size), before silent.
TEST_F(MediaChannelMask, AMediaItsCodecRefusesIsToldWithTheHeadersCode) {
  ASSERT_TRUE(m_stream.Ok());
  ASSERT_NE(nullptr, &VxVorbisDecoderRegistration);
  vxbank::VorbisVxm wide;
  wide.enc = vxbank::EncodeVorbis(vxbank::ChordSignal(6000, 1, 22050, 330.0, 0.6), 1, 22050, 0.0f, 0x4);
  wide.channels = 255;
  wide.channelWord = 0xFF;  // 255 anonymous channels
  vxbank::VorbisVxm cut;
  cut.enc = vxbank::EncodeVorbis(vxbank::ChordSignal(6000, 2, 22050, 330.0, 0.6), 2, 22050, 0.0f, 0x3);
  const vxbank::Bytes vorbis = vxbank::WriteVorbisVxm(cut);
  cut.fmtSize = 64;  // two bytes short of the Vorbis record
  vxbank::VxmOpus opus;
  opus.enc = vxbank::EncodeOpus(vxbank::SineSignal(4800, 2, 440.0, 0.5), 2, 0x3);
  const struct {
    const char* what;
    Codec codec;
    VxUInt32 code;
  } cases[] = {
      {"Vorbis of 255 channels", {"Vorbis", 0x00040001, vxbank::WriteVorbisVxm(wide)},
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"Vorbis media under the PCM codec", {"PCM", 0x00010001, vorbis}, VX::Monitor::ErrorCode_FileFormatMismatch},
      {"vxm Opus media under the Vorbis codec", {"Vorbis", 0x00040001, vxbank::WriteOpusVxm(opus)},
       VX::Monitor::ErrorCode_FileFormatMismatch},
      {"a Vorbis record of 64 bytes", {"Vorbis", 0x00040001, vxbank::WriteVorbisVxm(cut)},
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
  };
  for (const auto& c : cases) {
    for (const bool bStreamed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (bStreamed ? ", streamed" : ", in the bank"));
      std::vector<Report> said;
      EXPECT_TRUE(PlayLooping(c.codec, c.codec.media, bStreamed, said));
      ASSERT_EQ(1u, said.size());
      EXPECT_EQ(c.code, said[0].code);
      EXPECT_EQ(kSound, said[0].objectID);
      EXPECT_NE(0u, said[0].playingID);
    }
  }
}

}  // namespace
}  // namespace vxtest
