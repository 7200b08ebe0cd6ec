// The two ADPCM decoders: the block cases that pin their arithmetic, broken block headers, and
// whole signals from our encoders decoded bit-exactly against the reference decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "voice/AdpcmReference.h"
#include "voice/PtADPCM.h"
#include "voice/VxADPCMCodec.h"
#include "vxbank/VxbAdpcmWriter.h"

namespace {

using Block = std::vector<std::uint8_t>;

Block ImaBlockOf(std::int16_t in_first, std::uint8_t in_index, std::uint8_t in_codeByte) {
  Block b(36, in_codeByte);
  b[0] = (std::uint8_t)(in_first & 0xFF);
  b[1] = (std::uint8_t)((std::uint16_t)in_first >> 8);
  b[2] = in_index;
  b[3] = 0;
  return b;
}

Block SecondOrderBlockOf(std::int16_t in_s0, std::int16_t in_s1, std::uint8_t in_level, std::uint8_t in_codeByte) {
  Block b(36, in_codeByte);
  b[0] = (std::uint8_t)(in_s0 & 0xFF);
  b[1] = (std::uint8_t)((std::uint16_t)in_s0 >> 8);
  b[2] = (std::uint8_t)(in_s1 & 0xFF);
  b[3] = (std::uint8_t)((std::uint16_t)in_s1 >> 8);
  b[4] = in_level;
  return b;
}

std::vector<std::int16_t> Ima(const Block& in_b) {
  std::vector<std::int16_t> out(64);
  CVxADPCMCodec::Decode(in_b.data(), out.data(), 1, 36, 1);
  return out;
}

std::vector<std::int16_t> SecondOrder(const Block& in_b) {
  std::vector<std::int16_t> out(64);
  PtADPCM::DecodeBlocks(out.data(), in_b.data(), 64, 36, 1);
  return out;
}

TEST(ADPCMDecoders, BlockCases) {
  // All codes 0 from (0, index 0): +0 each (7 × 1 / 8 = 0).
  EXPECT_EQ(std::vector<std::int16_t>(64, 0), Ima(ImaBlockOf(0, 0, 0x00)));
  // Step 7, code 7: 7 × 15 / 8 = 13 (the sum-of-steps form would give 11).
  EXPECT_EQ(13, Ima(ImaBlockOf(0, 0, 0x77))[1]);
  // Code 8 with step 7 is −0: the value does not change.
  EXPECT_EQ(100, Ima(ImaBlockOf(100, 0, 0x88))[1]);
  // Index 88, code 7 at the top clamps.
  EXPECT_EQ(32767, Ima(ImaBlockOf(32000, 88, 0x77))[1]);
  EXPECT_EQ(-32768, Ima(ImaBlockOf(-32000, 88, 0xFF))[1]);
  // The last byte's high nibble carries no frame: changing it changes nothing.
  Block b = ImaBlockOf(0, 10, 0x34);
  const std::vector<std::int16_t> before = Ima(b);
  b[35] = (std::uint8_t)((b[35] & 0x0F) | 0xF0);
  EXPECT_EQ(before, Ima(b));

  // Second order: 100, 110, level 0, all codes 7 (difference 0) continue the line to 730.
  std::vector<std::int16_t> line(64);
  for (int i = 0; i < 64; ++i) line[i] = (std::int16_t)(100 + 10 * i);
  EXPECT_EQ(line, SecondOrder(SecondOrderBlockOf(100, 110, 0, 0x77)));
  // 2 × 32000 − 30000 + 28672 clamps to 32767.
  EXPECT_EQ(32767, SecondOrder(SecondOrderBlockOf(30000, 32000, 11, 0xFF))[2]);
}

TEST(ADPCMDecoders, HeadersBeyondTheTablesReadAsTheirLastRow) {
  // A step index above 88 and a level above 11 are broken media: they decode as 88 and 11.
  for (std::uint8_t idx : {89, 120, 255}) {
    EXPECT_EQ(Ima(ImaBlockOf(0, 88, 0x5A)), Ima(ImaBlockOf(0, idx, 0x5A))) << (int)idx;
  }
  for (std::uint8_t lvl : {12, 40, 255}) {
    EXPECT_EQ(SecondOrder(SecondOrderBlockOf(0, 0, 11, 0x1E)), SecondOrder(SecondOrderBlockOf(0, 0, lvl, 0x1E)))
        << (int)lvl;
  }
}

TEST(ADPCMDecoders, StridesAndPartialBlocks) {
  // A stereo block: channel 0 from bytes 0..35, channel 1 from 36..71, interleaved out.
  Block st = ImaBlockOf(1000, 20, 0x19);
  const Block right = ImaBlockOf(-500, 5, 0xC3);
  st.insert(st.end(), right.begin(), right.end());
  std::vector<std::int16_t> out(128);
  CVxADPCMCodec::Decode(st.data(), out.data(), 1, 72, 2);
  CVxADPCMCodec::Decode(st.data() + 36, out.data() + 1, 1, 72, 2);
  const std::vector<std::int16_t> ref = adpcmref::Decode(true, st.data(), st.size(), 2);
  EXPECT_EQ(ref, out);

  // 65 frames: one whole block and sample 0 of the next; nothing written after that.
  Block two = SecondOrderBlockOf(10, 20, 3, 0x4B);
  const Block next = SecondOrderBlockOf(-7, 9, 0, 0x00);
  two.insert(two.end(), next.begin(), next.end());
  std::vector<std::int16_t> o(70, 12345);
  PtADPCM::DecodeBlocks(o.data(), two.data(), 65, 36, 1);
  const std::vector<std::int16_t> r = adpcmref::Decode(false, two.data(), two.size(), 1);
  EXPECT_TRUE(std::equal(r.begin(), r.begin() + 65, o.begin()));
  EXPECT_EQ(-7, o[64]);
  EXPECT_EQ(12345, o[65]);
  EXPECT_EQ(1u, PtADPCM::GetEncodedSize(1));
  EXPECT_EQ(31u, PtADPCM::GetEncodedSize(62));
}

// Blocks of random bytes (a corrupted or hostile file): headers beyond the tables, codes that
// drive the index and the level into both ends of their range and the predictions past 16 bits
// again and again, the case the decoders' rare-overflow branches are taken in; the output stays
// the reference's, bit for bit, mono and interleaved.
TEST(ADPCMDecoders, RandomBytesDecodeBitExactlyAgainstTheReference) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int ima = 0; ima < 2; ++ima)
    for (int channels : {1, 2}) {
      const std::size_t blocks = 300, align = 36u * channels;
      Block data(blocks * align);
      for (auto& b : data) b = (std::uint8_t)byte(rng);
      std::vector<std::int16_t> out(blocks * 64 * channels);
      for (int c = 0; c < channels; ++c) {
        if (ima)
          CVxADPCMCodec::Decode(data.data() + 36 * c, out.data() + c, (VxUInt32)blocks, (VxUInt32)align, channels);
        else
          PtADPCM::DecodeBlocks(out.data() + c, data.data() + 36 * c, (VxUInt32)(blocks * 64), (VxUInt32)align, channels);
      }
      EXPECT_EQ(adpcmref::Decode(ima, data.data(), data.size(), channels), out) << ima << " " << channels;
    }
}

// Mono blocks decode four at a time unclamped, a group in which any value overshoots again with
// the clamp: per run length (whole groups and a rest) and per place of one overshooting block
// among quiet ones, the output is the reference's, bit for bit, and nothing past the run is
// written.
TEST(ADPCMDecoders, AnOvershootingBlockAmongQuietOnesDecodesAsTheReference) {
  struct Case {
    int iBlocks;
    int iLoud;  // the overshooting block (-1: none)
  };
  // Groups of four, then a pair or three side by side, then a single block.
  const Case cases[] = {{1, -1}, {2, -1}, {2, 1},    {3, -1}, {3, 2},   {4, -1},  {4, 0},   {4, 3},
                        {5, 4},  {6, 4},  {7, -1},   {7, 5},  {8, 5},   {9, 8},   {16, -1}, {16, 7},
                        {16, 12}, {17, 16}, {18, -1}, {19, 17}};
  for (int ima = 0; ima < 2; ++ima)
    for (const Case& k : cases) {
      Block data;
      for (int b = 0; b < k.iBlocks; ++b) {
        // Quiet blocks of small codes around a tone; the loud one is driven past full scale.
        const std::int16_t first = (std::int16_t)(3000.0 * std::sin(0.7 * b));
        const Block q = ima ? ImaBlockOf(first, (std::uint8_t)(20 + b), (std::uint8_t)(0x19 + 0x10 * (b % 3)))
                            : SecondOrderBlockOf(first, (std::int16_t)(first + 40), (std::uint8_t)(2 + b % 4),
                                                 (std::uint8_t)(0x68 + b % 2));
        const Block loud = ima ? ImaBlockOf(30000, 80, 0x77) : SecondOrderBlockOf(30000, 31000, 10, 0xEF);
        const Block& blk = b == k.iLoud ? loud : q;
        data.insert(data.end(), blk.begin(), blk.end());
      }
      std::vector<std::int16_t> out(k.iBlocks * 64 + 8, 12345);
      if (ima)
        CVxADPCMCodec::Decode(data.data(), out.data(), (VxUInt32)k.iBlocks, 36, 1);
      else
        PtADPCM::DecodeBlocks(out.data(), data.data(), (VxUInt32)(k.iBlocks * 64), 36, 1);
      const std::vector<std::int16_t> ref = adpcmref::Decode(ima, data.data(), data.size(), 1);
      EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin())) << ima << " " << k.iBlocks << " " << k.iLoud;
      EXPECT_EQ(std::vector<std::int16_t>(8, 12345), std::vector<std::int16_t>(out.end() - 8, out.end()));
      if (k.iLoud >= 0) {
        // The loud block does reach full scale (the clamp is what keeps it right).
        const auto loud = ref.begin() + k.iLoud * 64;
        EXPECT_TRUE(std::count(loud, loud + 64, (std::int16_t)32767) + std::count(loud, loud + 64, (std::int16_t)-32768) > 0)
            << ima << " " << k.iBlocks << " " << k.iLoud;
      }
    }
}

// A signal with tones, steps and noise, so that the step index and the level travel their range.
std::vector<std::int16_t> TestSignal(std::size_t in_frames, int in_channels, unsigned in_seed) {
  std::mt19937 rng(in_seed);
  std::normal_distribution<double> noise(0.0, 600.0);
  std::vector<std::int16_t> s(in_frames * in_channels);
  for (std::size_t f = 0; f < in_frames; ++f)
    for (int c = 0; c < in_channels; ++c) {
      double v = 14000.0 * std::sin(2.0 * M_PI * (220.0 + 180.0 * c) * f / 44100.0) +
                 9000.0 * std::sin(2.0 * M_PI * 3100.0 * f / 44100.0) + noise(rng);
      if ((f / 700) % 3 == 2) v = (f & 64) ? 32767.0 : -32768.0;  // full-scale steps
      s[f * in_channels + c] = (std::int16_t)std::max(-32768.0, std::min(32767.0, v));
    }
  return s;
}

TEST(ADPCMDecoders, EncodedSignalsDecodeBitExactlyAgainstTheReference) {
  for (int ima = 0; ima < 2; ++ima)
    for (int channels : {1, 2, 6}) {
      const std::vector<std::int16_t> sig = TestSignal(64 * 40 + 17, channels, 7 + channels);
      const vxbank::Bytes enc =
          ima ? vxbank::EncodeImaAdpcm(sig, (std::uint16_t)channels) : vxbank::EncodeSecondOrderAdpcm(sig, (std::uint16_t)channels);
      const std::size_t align = 36u * channels;
      ASSERT_EQ(41u * align, enc.size());
      const std::size_t blocks = enc.size() / align;
      std::vector<std::int16_t> out(blocks * 64 * channels);
      for (int c = 0; c < channels; ++c) {
        if (ima)
          CVxADPCMCodec::Decode(enc.data() + 36 * c, out.data() + c, (VxUInt32)blocks, (VxUInt32)align, channels);
        else
          PtADPCM::DecodeBlocks(out.data() + c, enc.data() + 36 * c, (VxUInt32)(blocks * 64), (VxUInt32)align, channels);
      }
      EXPECT_EQ(adpcmref::Decode(ima, enc.data(), enc.size(), channels), out) << ima << " " << channels;
      // The encoder is worth its name: above 15 dB signal to error (the full-scale square bursts
      // cost any 4-bit ADPCM its slew; a wrong nibble order or predictor falls below 0 dB).
      double err = 0, sum = 0;
      for (std::size_t i = 0; i < sig.size(); ++i) {
        err += (double)(out[i] - sig[i]) * (out[i] - sig[i]);
        sum += (double)sig[i] * sig[i];
      }
      EXPECT_GT(10.0 * std::log10(sum / err), 15.0) << ima << " " << channels;
    }
}

}  // namespace
