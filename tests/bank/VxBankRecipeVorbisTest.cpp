// Vorbis media in a recipe: a generated signal and a game's own Ogg Vorbis file, in a bank's media
// and as loose streamed media, repacked into the engine's Vorbis media; an Ogg file whose codebooks
// the engine's library does not hold stops the build with the file's name.
#if defined(VXBANK_EXE)

#include <cstring>
#include <filesystem>
#include <fstream>

#include "bank/BankTestSupport.h"
#include "codecs/opus/VxOpusFormat.h"
#include "containers/VxSound.h"
#include "soundengine/VxSoundEngine.h"
#include "codecs/vorbis/VxVorbisFileCodec.h"
#include "codecs/vorbis/VxVorbisMedia.h"
#include "samples/TempDir.h"
#include "support/RunCommand.h"
#include "support/VorbisDecodeReference.h"
#include "voice/VxFileParser.h"
#include "vxbank/VxbVorbisWriter.h"

using namespace vxtest;

namespace {
Bytes ReadAll(const std::string& in_path) {
  std::ifstream f(in_path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& in_path, const Bytes& in_b) {
  std::ofstream(in_path, std::ios::binary).write((const char*)in_b.data(), (std::streamsize)in_b.size());
}
VxUInt16 FormatTag(Bytes& io_media) {
  VxFileParser::FormatInfo fi{};
  VxUInt32 ls = 0, le = 0, size = 0, offset = 0;
  if (VxFileParser::Parse(io_media.data(), (VxUInt32)io_media.size(), fi, nullptr, ls, le, size, offset, nullptr, nullptr,
                          true) != VX_Success)
    return 0;
  return fi.pFormat->wFormatTag;
}
}  // namespace

TEST_F(BankTest, ARecipeRepacksVorbisSignalsAndOggFiles) {
  TempDir dir;
  const vxbank::VorbisEncoded music =
      vxbank::EncodeVorbis(vxbank::ChordSignal(44100, 2, 44100, 220.0, 0.7), 2, 44100, 0.4f, 0x3);
  WriteAll(dir / "music.ogg", vxbank::WriteOggVorbisStream(music));
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [{"name": "Music",
               "media": [{"id": 1, "file": "music.ogg"},
                         {"id": 2, "vorbis": {"signal": "sweep", "channels": 1, "rate": 22050, "seconds": 1,
                                              "quality": 0.0, "loop": true}},
                         {"id": 4, "tone": {"hz": 440, "seconds": 0.1}}],
               "objects": [{"kind": "sound", "name": "Music", "media": 1},
                           {"kind": "sound", "name": "Sweep", "media": 2},
                           {"kind": "sound", "name": "Streamed", "media": 3, "stream": 2},
                           {"kind": "sound", "name": "Tone", "media": 4}]}],
    "media": [{"id": 3, "vorbis": {"signal": "chord", "channels": 2, "rate": 48000, "seconds": 0.5, "quality": 1.0}}]
  })";
  int rc = -1;
  const std::string out = RunCommand(std::string(VXBANK_EXE) + " build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  Bytes loose = ReadAll(dir / "out/Media/3.vxm");
  EXPECT_EQ(VX_WAVE_FORMAT_VORBIS, FormatTag(loose));
  ASSERT_EQ(Load(ReadAll(dir / "out/Music.bnk")), VX_Success);
  // Every sound of Vorbis media names the Vorbis codec (codec 4), a sound of PCM media the PCM
  // codec (codec 1).
  for (const auto& want : {std::make_pair("Music", 0x00040001u), std::make_pair("Sweep", 0x00040001u),
                           std::make_pair("Streamed", 0x00040001u), std::make_pair("Tone", 0x00010001u)}) {
    auto* pSound =
        static_cast<CVxSound*>(g_pIndex->GetAudioNode().AddRefIndexable(VX::SoundEngine::GetIDFromString(want.first)));
    ASSERT_NE(nullptr, pSound) << want.first;
    EXPECT_EQ(want.second, pSound->GetSrcTypeInfo()->pluginID) << want.first;
    pSound->Release();
  }

  // The imported file decodes as libvorbis decodes the file.
  VxMediaRef ref;
  Mgr().GetMedia(1, SrcTypeMemory, ref);
  ASSERT_NE(nullptr, ref.pData);
  Bytes media(ref.pData, ref.pData + ref.uSize);
  Mgr().ReleaseMedia(ref);
  EXPECT_EQ(VX_WAVE_FORMAT_VORBIS, FormatTag(media));
  std::vector<VxUInt8> pcm(music.totalFrames * 4);
  CVxVorbisFileCodec codec;
  VxUInt32 written = 0;
  ASSERT_EQ(VX_Success, codec.DecodeFile(pcm.data(), (VxUInt32)pcm.size(), media.data(), (VxUInt32)media.size(), written));
  const VorbisPlanes want = OvReadFloatReference(music);
  ASSERT_EQ(music.totalFrames, want.Frames());
  size_t bad = 0;
  for (VxUInt32 f = 0; f < music.totalFrames; ++f)
    for (VxUInt32 c = 0; c < 2; ++c) {
      VxInt16 v;
      std::memcpy(&v, &pcm[(f * 2 + c) * 2], 2);
      if (std::abs(v - VX::Opus::FloatToPcm16(want.planes[c][f])) > 4) ++bad;
    }
  EXPECT_EQ(0u, bad);
}

TEST_F(BankTest, AnOggFileWithCodebooksOutsideTheLibraryIsRefusedByName) {
  TempDir dir;
  vxbank::VorbisEncoded enc = vxbank::EncodeVorbis(vxbank::NoiseSignal(8000, 1, 0.5), 1, 22050, 0.5f, 0x4);
  // The first codebook's dimension field (after the header's type, "vorbis", the count and the
  // book's sync): a book the encoder never writes.
  enc.setupHeader[11] ^= 0x02;
  WriteAll(dir / "foreign.ogg", vxbank::WriteOggVorbisStream(enc));
  std::ofstream(dir / "recipe.json") << R"({"banks": [{"name": "Foreign", "media": [{"id": 1, "file": "foreign.ogg"}]}]})";
  int rc = 0;
  const std::string out = RunCommand(std::string(VXBANK_EXE) + " build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  EXPECT_NE(rc, 0);
  EXPECT_NE(out.find("foreign.ogg"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/Foreign.bnk"));
}

// An Ogg file whose identification header names more channels than the engine plays (its pages'
// CRCs valid) stops the build with the file's name, as a WAVE file of as many channels does; it
// used to build, and the engine then made no voice of it.
TEST_F(BankTest, AnOggFileOfMoreChannelsThanTheEnginePlaysIsRefusedByName) {
  const vxbank::VorbisEncoded mono = vxbank::EncodeVorbis(vxbank::NoiseSignal(8000, 1, 0.5), 1, 22050, 0.5f, 0x4);
  for (const std::uint8_t channels : {9, 255}) {
    SCOPED_TRACE(channels);
    TempDir dir;
    vxbank::VorbisEncoded enc = mono;
    enc.idHeader[11] = channels;  // after the packet type, "vorbis" and the version
    WriteAll(dir / "wide.ogg", vxbank::WriteOggVorbisStream(enc));
    std::ofstream(dir / "recipe.json") << R"({"banks": [{"name": "Wide", "media": [{"id": 1, "file": "wide.ogg"}]}]})";
    int rc = 0;
    const std::string out = RunCommand(std::string(VXBANK_EXE) + " build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("wide.ogg: " + std::to_string(channels) + " channels: vxbank imports 1 to 8 (mono to 7.1)"),
              std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Wide.bnk"));
  }
}

#endif  // VXBANK_EXE
