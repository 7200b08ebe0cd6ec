// WAVE import: WAVE files of each kind, written here byte by byte, become media whose header the
// engine's own parser and PCM codec read back (rate, channels, speaker mask, 16-bit frames) and
// whose samples match the conversion worked out here; files the importer cannot take are refused
// with their name and the reason; the command line imports .wav names and keeps other files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "samples/TempDir.h"
#include "support/RunCommand.h"
#include "voice/MediaTestSupport.h"
#include "voice/VxSrcMediaCodecPCM.h"
#include "vxbank/VxbWavReader.h"

using vxbank::ByteWriter;
using vxbank::Bytes;

namespace {

// ---- The test's own WAVE writer ----

struct WaveFormat {
  // The tables below fill these fields by position, so their order matters: {true, 1, 24, 8,
  // 48000, 0x63F, 20} is an extensible record of 24-bit PCM, 8 channels, 48 kHz, with that mask
  // and 20 valid bits.
  bool extensible = false;
  std::uint16_t format = 1;  // 1 PCM, 3 float (the subformat when extensible)
  std::uint16_t bits = 16;
  std::uint16_t channels = 1;
  std::uint32_t rate = 48000;
  std::uint32_t mask = 0;    // extensible only
  std::uint16_t validBits = 0;  // extensible only; 0: the container's
};

// A sample as the container holds it, from a value x in [-1, 1] (floats as they are).
void PutSample(ByteWriter& io_w, const WaveFormat& in_s, double in_x) {
  // Floats are written as 32 bits whatever the bits field says, so a format of 3 has to come with
  // bits of 32 or FmtOf would describe another layout than the data has.
  if (in_s.format == 3) {
    io_w.f32((float)in_x);
    return;
  }
  switch (in_s.bits) {
    // 8-bit WAVE samples are unsigned with silence at 128: x = 1 gives 255 and x = -1 gives 1.
    case 8: io_w.u8((std::uint8_t)(128 + std::lround(in_x * 127.0))); break;
    case 16: io_w.i16((std::int16_t)std::lround(in_x * 32767.0)); break;
    default: {
      // The low three bytes go out lowest first. Masking keeps the two's complement of negative
      // values, so -1 becomes FF FF FF.
      const std::int32_t v = (std::int32_t)std::lround(in_x * 8388607.0);
      io_w.u8((std::uint8_t)(v & 0xFF)).u8((std::uint8_t)((v >> 8) & 0xFF)).u8((std::uint8_t)((v >> 16) & 0xFF));
    }
  }
}

// The record and the samples of PutSample must come from the same WaveFormat. Two channels of 24
// bits give a block align of 6 and, at 48 kHz, 288000 bytes per second.
Bytes FmtOf(const WaveFormat& in_s) {
  const std::uint16_t blockAlign = (std::uint16_t)(in_s.channels * in_s.bits / 8);
  ByteWriter w;
  // 0xFFFE says that the real format code stands in the subformat further on.
  w.u16(in_s.extensible ? 0xFFFE : in_s.format).u16(in_s.channels).u32(in_s.rate).u32(blockAlign * in_s.rate);
  w.u16(blockAlign).u16(in_s.bits);
  if (in_s.extensible) {
    // 22 is the size of what follows: 2 bytes of valid bits, 4 of mask and 16 of subformat. With
    // the 18 bytes up to here the record is 40 bytes long.
    w.u16(22).u16(in_s.validBits ? in_s.validBits : in_s.bits).u32(in_s.mask);
    // The format code fills the first two bytes of the subformat GUID. The length is passed
    // because the other 14 bytes contain zeros, where a C string would end.
    w.u16(in_s.format).raw("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  return w.bytes();
}

// A whole file: "fmt ", a "LIST" the importer skips, then "data" with the given payload.
Bytes WaveFile(const Bytes& in_fmt, const Bytes& in_data) {
  vxbank::RiffBuilder b;
  b.chunk("fmt ", in_fmt);
  // Standing between the two, it makes the importer walk the chunks by their sizes to reach the
  // data.
  b.list("INFO", vxbank::SubChunk("ISFT", Bytes{'t', 'e', 's', 't', 0}));
  b.chunk("data", in_data);
  return b.finish();
}

// Frame f, channel c of the test signal: a sine of its own frequency and level per channel.
double Signal(std::uint32_t in_f, std::uint16_t in_c, std::uint32_t in_rate) {
  // Channel 0 has 300 Hz at 0.9 and channel 7 has 1070 Hz at 0.2, so swapped channels give wrong
  // samples. No level reaches full scale, which leaves clamping to the edge test.
  const double hz = 300.0 + 110.0 * in_c, level = 0.9 - 0.1 * in_c;
  return level * std::sin(2.0 * M_PI * hz * in_f / in_rate);
}

// The 16-bit sample the engine's media must hold for value x in the container, worked out from the
// container's own integer (the importer rounds to the nearest, ties away from zero, and clamps).
std::int16_t Expected16(const WaveFormat& in_s, double in_x) {
  if (in_s.format == 3) {
    // The cast to float repeats the precision lost in the container. Full scale is 32768, so 1.0
    // would give 32768 and is clamped to 32767.
    const double v = (double)(float)in_x * 32768.0;
    return (std::int16_t)std::max(-32768.0, std::min(32767.0, std::round(v)));
  }
  switch (in_s.bits) {
    // Only the distance from silence is scaled: x = 0.5 is stored as 128 + 64 and becomes 64 * 256
    // = 16384.
    case 8: return (std::int16_t)(std::lround(in_x * 127.0) * 256);
    case 16: return (std::int16_t)std::lround(in_x * 32767.0);
    default: {
      const long v = std::lround(in_x * 8388607.0);
      // Integer division cuts toward zero, so negative values are rounded by their magnitude: -384
      // gives -((384 + 128) / 256) = -2, the mirror of 384.
      const long q = v >= 0 ? (v + 128) / 256 : -((-v + 128) / 256);
      // Only the top can overflow: 8388607 rounds to 32768, one too many, while -8388607 rounds to
      // -32768, which fits.
      return (std::int16_t)std::min(32767L, q);
    }
  }
}

// One case of the table: what the WAVE file declares, and the speaker mask its media must carry.
struct Kind {
  const char* name;
  WaveFormat format;
  std::uint32_t wantMask;
};

// A mask given by the file is kept, as with 0x3F for "5.1 back". A plain record, or an extensible
// one with mask 0, gets the mask that goes with its channel count, so six plain channels become
// 0x60F.
const Kind kKinds[] = {
    {"16-bit mono 44.1 kHz", {false, 1, 16, 1, 44100, 0, 0}, 0x4},
    {"16-bit stereo 48 kHz", {false, 1, 16, 2, 48000, 0, 0}, 0x3},
    {"16-bit 5.1 plain (the engine's 5.1)", {false, 1, 16, 6, 48000, 0, 0}, 0x60F},
    {"16-bit 7.1 extensible, mask 0 (the engine's 7.1)", {true, 1, 16, 8, 44100, 0, 0}, 0x63F},
    {"24-bit mono 48 kHz", {false, 1, 24, 1, 48000, 0, 0}, 0x4},
    {"24-bit stereo 44.1 kHz extensible", {true, 1, 24, 2, 44100, 0x3, 0}, 0x3},
    {"24-bit 5.1 back extensible", {true, 1, 24, 6, 48000, 0x3F, 0}, 0x3F},
    {"24-bit 7.1 extensible, 20 valid bits", {true, 1, 24, 8, 48000, 0x63F, 20}, 0x63F},
    {"float mono 48 kHz plain", {false, 3, 32, 1, 48000, 0, 0}, 0x4},
    {"float stereo 44.1 kHz plain", {false, 3, 32, 2, 44100, 0, 0}, 0x3},
    {"float 5.1 extensible", {true, 3, 32, 6, 44100, 0x60F, 0}, 0x60F},
    {"float 7.1 extensible 48 kHz", {true, 3, 32, 8, 48000, 0x63F, 0}, 0x63F},
    {"8-bit mono 22.05 kHz", {false, 1, 8, 1, 22050, 0, 0}, 0x4},
    {"16-bit stereo 96 kHz", {false, 1, 16, 2, 96000, 0, 0}, 0x3},
};

// Each kind goes the whole way: signal, container bytes, WavToVxm, then the engine's header parser
// and codec, and last a comparison of every sample with Expected16.
TEST(WavImport, EveryKindBecomesMediaTheEnginePlays) {
  const std::uint32_t kFrames = 1000;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const WaveFormat& s = k.format;
    ByteWriter data;
    for (std::uint32_t f = 0; f < kFrames; ++f)
      for (std::uint16_t c = 0; c < s.channels; ++c) PutSample(data, s, Signal(f, c, s.rate));
    std::string error;
    Bytes media = vxbank::WavToVxm(WaveFile(FmtOf(s), data.bytes()), "kind.wav", error);
    // An empty error string means success. The test stops here on a failure, as the parser below
    // needs real media.
    ASSERT_EQ("", error);

    // The header as the engine reads it.
    VX::SrcMedia::Header h;
    ASSERT_EQ(VX_Success, vxtest::ParseHeader(media, h));
    WaveFormatExtensible fmt;
    std::memcpy(&fmt, h.FormatInfo.pFormat, sizeof fmt);
    EXPECT_EQ(VX_WAVE_FORMAT_EXTENSIBLE, fmt.wFormatTag);
    EXPECT_EQ(s.channels, fmt.nChannels);
    EXPECT_EQ(s.rate, fmt.nSamplesPerSec);
    EXPECT_EQ(16, fmt.wBitsPerSample);
    // The media holds 16-bit samples whatever the container had, so the block align depends on the
    // channel count alone.
    EXPECT_EQ(2 * s.channels, fmt.nBlockAlign);
    const VxChannelConfig cfg = fmt.GetChannelConfig();
    EXPECT_EQ(VX_ChannelConfigType_Standard, cfg.eConfigType);
    EXPECT_EQ(s.channels, cfg.uNumChannels);
    EXPECT_EQ(k.wantMask, cfg.uChannelMask);
    // Stereo gives 1000 * 2 * 2 = 4000 bytes. This is an ASSERT because the loop below indexes the
    // media by this size.
    ASSERT_EQ(kFrames * s.channels * 2u, h.uDataSize);
    CVxSrcMediaCodecPCM codec;
    VX::SrcMedia::CodecInfo info;
    ASSERT_EQ(VX_Success, codec.Init(h, info, {{0.0f, 0}, 1}).eResult);
    // The codec counts frames, not single samples: the total is 1000 for eight channels as for
    // one.
    EXPECT_EQ(kFrames, info.uTotalSamples);
    EXPECT_EQ(s.rate, info.uSampleRate);

    // The samples, frame by frame in the file's channel order.
    for (std::uint32_t f = 0; f < kFrames; ++f)
      for (std::uint16_t c = 0; c < s.channels; ++c) {
        // Samples are interleaved: in stereo, frame 2 of channel 1 lies 2 * (2 * 2 + 1) = 10 bytes
        // into the data.
        const std::size_t at = h.uDataOffset + 2 * ((std::size_t)f * s.channels + c);
        const std::int16_t got = (std::int16_t)(media[at] | (media[at + 1] << 8));
        // The first wrong sample ends the test, so one bad conversion does not print thousands of
        // failures.
        ASSERT_EQ(Expected16(s, Signal(f, c, s.rate)), got) << "frame " << f << " channel " << c;
      }
  }
}

// The conversions at their edges: rounding ties, full scale and beyond, values that are no number.
TEST(WavImport, ConversionsRoundToTheNearestAndClamp) {
  struct Edge {
    const char* name;
    WaveFormat format;
    // Raw container bytes, given directly because PutSample cannot produce every edge, such as the
    // 8-bit value 0.
    Bytes samples;
    std::vector<std::int16_t> want;
  };
  auto floats = [](std::vector<float> in_v) {
    ByteWriter w;
    for (float f : in_v) w.f32(f);
    return w.bytes();
  };
  auto ints24 = [](std::vector<std::int32_t> in_v) {
    ByteWriter w;
    for (std::int32_t v : in_v) w.u8((std::uint8_t)(v & 0xFF)).u8((std::uint8_t)((v >> 8) & 0xFF)).u8((std::uint8_t)((v >> 16) & 0xFF));
    return w.bytes();
  };
  const float inf = std::numeric_limits<float>::infinity();
  // In 24 bits a step of the result is 256: 127 rounds to 0, 128 to 1, and 256200 to 1001.
  // 0x7FFF7F still rounds to 32767 by itself, while 0x7FFFFF rounds to 32768 and needs the clamp.
  // Half a step as a float also rounds away from zero. Not-a-number becomes silence and the
  // infinities become the ends of the range. An 8-bit value b becomes (b - 128) * 256, so 255
  // gives 32512 rather than 32767.
  const Edge edges[] = {
      {"24-bit", {false, 1, 24, 1, 48000, 0, 0},
       ints24({0, 127, 128, -128, -129, 384, -384, 0x7FFFFF, 0x7FFF7F, -0x800000, 256 * 1000 + 200}),
       {0, 0, 1, -1, -1, 2, -2, 32767, 32767, -32768, 1001}},
      {"float", {false, 3, 32, 1, 48000, 0, 0},
       floats({0.0f, 1.0f, -1.0f, 1.5f, -2.0f, 0.5f / 32768, -0.5f / 32768, 0.25f, std::nanf(""), inf, -inf, 1e-9f}),
       {0, 32767, -32768, 32767, -32768, 1, -1, 8192, 0, 32767, -32768, 0}},
      {"8-bit", {false, 1, 8, 1, 48000, 0, 0}, Bytes{0, 1, 127, 128, 129, 255}, {-32768, -32512, -256, 0, 256, 32512}},
      {"16-bit", {false, 1, 16, 1, 48000, 0, 0}, Bytes{0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00},
       {-32768, 32767, -1, 1}},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.name);
    // ReadWav gives the converted samples before they are wrapped in media, so no header has to be
    // parsed here.
    const vxbank::WavImport w = vxbank::ReadWav(WaveFile(FmtOf(e.format), e.samples), "edge.wav");
    ASSERT_TRUE(w.ok) << w.error;
    std::vector<std::int16_t> got;
    for (std::size_t i = 0; i + 1 < w.media.data.size(); i += 2)
      got.push_back((std::int16_t)(w.media.data[i] | (w.media.data[i + 1] << 8)));
    // Comparing whole vectors also catches a sample too many or too few.
    EXPECT_EQ(e.want, got);
  }
}

// A plain format record gets the engine's layout of its channel count.
TEST(WavImport, PlainRecordsGetTheEnginesLayoutOfTheirChannelCount) {
  // Indexed by the channel count, so entry 0 is a filler. Each mask has as many bits set as it has
  // channels: 0x603 has four.
  const std::uint32_t want[9] = {0, 0x4, 0x3, 0x7, 0x603, 0x607, 0x60F, 0x637, 0x63F};
  for (std::uint16_t n = 1; n <= 8; ++n) {
    WaveFormat s;
    s.channels = n;
    // One silent 16-bit frame, the least the importer accepts, since a file without frames is
    // refused.
    const vxbank::WavImport w = vxbank::ReadWav(WaveFile(FmtOf(s), Bytes(2u * n, 0)), "layout.wav");
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(want[n], w.media.channelMask) << n << " channels";
  }
}

// ---- Refusals ----

Bytes Fmt16(std::uint16_t in_tag, std::uint16_t in_channels, std::uint16_t in_bits, std::uint16_t in_blockAlign,
            std::uint32_t in_rate = 48000) {
  ByteWriter w;
  w.u16(in_tag).u16(in_channels).u32(in_rate).u32(in_blockAlign * in_rate).u16(in_blockAlign).u16(in_bits);
  return w.bytes();
}
Bytes Ext(std::uint16_t in_sub, std::uint16_t in_channels, std::uint32_t in_mask, bool in_bStandardGuid = true) {
  WaveFormat s;
  s.extensible = true;
  s.format = in_sub;
  s.channels = in_channels;
  s.mask = in_mask;
  Bytes b = FmtOf(s);
  // Byte 39 is the last of the 40-byte record and of its GUID. Changing it leaves the format code
  // intact, so only the GUID check can refuse the file.
  if (!in_bStandardGuid) b[39] ^= 0xFF;
  return b;
}
// Replaces the four-letter codes at offsets 0 and 8 and leaves the size between them alone. The
// file must have at least 12 bytes and both codes four letters.
Bytes WithHead(const char* in_riff, const char* in_form, const Bytes& in_file) {
  Bytes b = in_file;
  std::memcpy(b.data(), in_riff, 4);
  std::memcpy(b.data() + 8, in_form, 4);
  return b;
}

TEST(WavImport, RefusalsNameTheFileAndTheReason) {
  const Bytes mono = WaveFile(Fmt16(1, 1, 16, 2), Bytes(200, 0));
  Bytes dataPastEnd = mono;
  // The data chunk comes last, so it still declares 200 bytes while only 190 are left.
  dataPastEnd.resize(dataPastEnd.size() - 10);
  Bytes fmtCut = vxbank::RiffBuilder().chunkRaw("fmt ", 16, Bytes(10, 0), -1).finish();
  // The RIFF head takes 12 bytes and the format chunk 8 + 16, so the three stray bytes start at
  // offset 36, too few for an 8-byte chunk header.
  Bytes headerCut = vxbank::RiffBuilder().chunk("fmt ", Fmt16(1, 1, 16, 2)).raw(Bytes{'d', 'a', 't'}).finish();
  // The engine's media is RIFF as well and passes the check of the head. It is the length of its
  // format record that gets it refused.
  Bytes engineMedia = vxbank::WritePcmVxm(vxbank::VxmPcm());
  // why is a part of the message, not all of it. Some cases rest on arithmetic: 0x3F without 0x8
  // leaves five speakers for six channels, and 15 bytes are two 6-byte frames and three bytes
  // over.
  struct Refusal {
    const char* name;
    Bytes file;
    const char* why;
  } refusals[] = {
      {"empty", Bytes(), "too short for a WAVE file"},
      {"eight bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, "too short for a WAVE file"},
      {"AVI form", WithHead("RIFF", "AVI ", mono), "not a RIFF/WAVE file"},
      {"big-endian", WithHead("RIFX", "WAVE", mono), "big-endian RIFX"},
      {"RF64", WithHead("RF64", "WAVE", mono), "RF64"},
      {"no format", vxbank::RiffBuilder().chunk("data", Bytes(8, 0)).finish(), "no 'fmt ' chunk"},
      {"no data", vxbank::RiffBuilder().chunk("fmt ", Fmt16(1, 1, 16, 2)).finish(), "no 'data' chunk"},
      {"data past the end", dataPastEnd, "'data' chunk at offset"},
      {"format cut short", fmtCut, "'fmt ' chunk at offset 12 declares 16 bytes but only 10 follow"},
      {"chunk header cut short", headerCut, "chunk header cut short at offset 36"},
      {"format record of 14 bytes", WaveFile(Bytes(14, 0), Bytes(8, 0)), "shorter than 16"},
      {"Microsoft ADPCM", WaveFile(Fmt16(2, 1, 4, 256), Bytes(256, 0)), "0x0002 (Microsoft ADPCM) is not supported"},
      {"mu-law", WaveFile(Fmt16(7, 1, 8, 1), Bytes(8, 0)), "0x0007 (mu-law)"},
      {"A-law", WaveFile(Fmt16(6, 1, 8, 1), Bytes(8, 0)), "0x0006 (A-law)"},
      {"IMA ADPCM", WaveFile(Fmt16(0x11, 2, 4, 512), Bytes(512, 0)), "0x0011 (IMA ADPCM)"},
      {"MPEG layer 3", WaveFile(Fmt16(0x55, 2, 0, 1), Bytes(8, 0)), "0x0055 (MPEG layer 3)"},
      {"extensible ADPCM", WaveFile(Ext(2, 1, 0x4), Bytes(8, 0)), "0x0002 (Microsoft ADPCM)"},
      {"extensible, another GUID", WaveFile(Ext(1, 1, 0x4, false), Bytes(8, 0)), "no standard format"},
      {"engine media under a .wav name", engineMedia, "shorter than 40"},
      {"32-bit integer PCM", WaveFile(Fmt16(1, 1, 32, 4), Bytes(8, 0)), "32-bit PCM is not supported"},
      {"12-bit PCM", WaveFile(Fmt16(1, 1, 12, 2), Bytes(8, 0)), "12-bit PCM is not supported"},
      {"64-bit float", WaveFile(Fmt16(3, 1, 64, 8), Bytes(8, 0)), "64-bit float is not supported"},
      {"no channels", WaveFile(Fmt16(1, 0, 16, 0), Bytes(8, 0)), "0 channels: vxbank imports 1 to 8"},
      {"nine channels", WaveFile(Fmt16(1, 9, 16, 18), Bytes(18, 0)), "9 channels"},
      {"rate 0", WaveFile(Fmt16(1, 1, 16, 2, 0), Bytes(8, 0)), "sample rate 0"},
      {"block align", WaveFile(Fmt16(1, 2, 16, 2), Bytes(8, 0)), "block align 2 does not match 2 channels of 16 bits"},
      {"mask of too few speakers", WaveFile(Ext(1, 6, 0x3F & ~0x8u), Bytes(12, 0)), "names 5 speakers for 6 channels"},
      {"mask of no speaker", WaveFile(Ext(1, 2, 0x80000003u), Bytes(4, 0)), "0x80000003 names bits no speaker has"},
      {"valid bits above the container", [] {
         // Built in place because Ext has no parameter for the valid bits. The container keeps its
         // default of 16 bits.
         WaveFormat s;
         s.extensible = true;
         s.validBits = 24;
         return WaveFile(FmtOf(s), Bytes(4, 0));
       }(), "24 valid bits in a 16-bit container"},
      {"no frames", WaveFile(Fmt16(1, 1, 16, 2), Bytes()), "holds no sample frames"},
      {"partial frame", WaveFile(Fmt16(1, 2, 24, 6), Bytes(15, 0)), "15 bytes is not a whole number of 6-byte frames"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const vxbank::WavImport w = vxbank::ReadWav(r.file, "sfx/jump.wav");
    EXPECT_FALSE(w.ok);
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the name as it was passed, folder included.
    EXPECT_EQ(0u, w.error.rfind("sfx/jump.wav: ", 0)) << w.error;
    EXPECT_NE(std::string::npos, w.error.find(r.why)) << w.error;
    // A refused file must not leave half-converted samples behind.
    EXPECT_TRUE(w.media.data.empty());
  }
}

// The last extension decides, in either case and in the long form too. A bare "wav" has no
// extension, and "jump.wav.bin" ends in another one.
TEST(WavImport, WaveNamesAreTheOnesEndingInWav) {
  EXPECT_TRUE(vxbank::IsWaveFileName("jump.wav"));
  EXPECT_TRUE(vxbank::IsWaveFileName("sfx/Jump.WAV"));
  EXPECT_TRUE(vxbank::IsWaveFileName("a.Wave"));
  EXPECT_FALSE(vxbank::IsWaveFileName("tone.vxm"));
  EXPECT_FALSE(vxbank::IsWaveFileName("wav"));
  EXPECT_FALSE(vxbank::IsWaveFileName("jump.wav.bin"));
}

#if defined(VXBANK_EXE)

// A file that cannot be opened reads as empty bytes, which then fail the comparisons with the
// expected media.
Bytes ReadAll(const std::filesystem::path& in_path) {
  std::ifstream f(in_path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::filesystem::path& in_path, const Bytes& in_b) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the tool starts.
  std::ofstream(in_path, std::ios::binary).write(reinterpret_cast<const char*>(in_b.data()), (std::streamsize)in_b.size());
}
std::string RunTool(const std::string& in_args, int& out_rc) {
  return vxtest::RunCommand(std::string(VXBANK_EXE) + " " + in_args, out_rc);
}
// An empty needle would be found in any bank that has bytes, so callers pass real content.
bool Contains(const Bytes& in_hay, const Bytes& in_needle) {
  return std::search(in_hay.begin(), in_hay.end(), in_needle.begin(), in_needle.end()) != in_hay.end();
}

TEST(WavImport, TheCommandLineImportsWaveNamesAndKeepsOtherFiles) {
  vxtest::TempDir dir;
  WaveFormat s;
  s.bits = 24;
  s.channels = 2;
  ByteWriter data;
  for (std::uint32_t f = 0; f < 300; ++f)
    for (std::uint16_t c = 0; c < 2; ++c) PutSample(data, s, Signal(f, c, s.rate));
  const Bytes wav = WaveFile(FmtOf(s), data.bytes());
  WriteAll(dir / "jump.wav", wav);
  // It begins like a WAVE file but is none. Under a .vxm name it must reach the bank byte for
  // byte, which shows that the name decides and not the content.
  const Bytes raw = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E', 9, 9};
  WriteAll(dir / "broken.vxm", raw);
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [{"name": "Sfx", "media": [{"id": 1, "file": "jump.wav"}, {"id": 2, "file": "broken.vxm"}]}],
    "media": [{"id": 3, "file": "jump.wav"}]
  })";
  // Starts as a failure, so that only a result set by the run can pass.
  int rc = -1;
  std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(0, rc) << out;
  std::string error;
  // The same importer makes the expected bytes, so this test covers the way through the tool,
  // while the conversion itself is checked above.
  const Bytes want = vxbank::WavToVxm(wav, "jump.wav", error);
  ASSERT_EQ("", error);
  EXPECT_EQ(want, ReadAll(dir / "out/Media/3.vxm"));
  const Bytes bank = ReadAll(dir / "out/Sfx.bnk");
  EXPECT_TRUE(Contains(bank, want));
  EXPECT_TRUE(Contains(bank, raw));
  // The source file must have been replaced by its media, not stored beside it.
  EXPECT_FALSE(Contains(bank, wav));

  // A WAVE the importer refuses stops the build with the file's name and the reason.
  WriteAll(dir / "jump.wav", WaveFile(Fmt16(2, 1, 4, 256), Bytes(256, 0)));
  // A second output folder keeps the bank of the first build from being taken for one of this
  // build.
  out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out2"), rc);
  EXPECT_NE(0, rc);
  EXPECT_NE(std::string::npos, out.find("jump.wav: format 0x0002 (Microsoft ADPCM) is not supported")) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out2/Sfx.bnk"));
}

#endif

}  // namespace
