#include "vxbank/VxbAdpcmWriter.h"

#include <cstdlib>
#include <cstring>

#include "voice/PtADPCM.h"
#include "voice/VxADPCMCodec.h"

namespace vxbank {

namespace {

std::int16_t SampleAt(const std::vector<std::int16_t>& in_s, std::size_t in_frame, std::uint16_t in_c,
                      std::uint16_t in_channels) {
  const std::size_t i = in_frame * in_channels + in_c;
  return i < in_s.size() ? in_s[i] : 0;
}

std::size_t FrameCount(const std::vector<std::int16_t>& in_s, std::uint16_t in_channels) {
  return in_channels ? in_s.size() / in_channels : 0;
}

void PutI16(std::uint8_t* p, std::int32_t v) {
  p[0] = (std::uint8_t)(v & 0xFF);
  p[1] = (std::uint8_t)((v >> 8) & 0xFF);
}

// The code whose decoded value lies nearest in_target (the first on a tie).
template <class F>
std::uint32_t BestCode(std::int32_t in_target, F in_decode) {
  std::uint32_t best = 0;
  std::int32_t bestErr = 0x7FFFFFFF;
  for (std::uint32_t c = 0; c < 16; ++c) {
    const std::int32_t err = std::abs(in_decode(c) - in_target);
    if (err < bestErr) {
      bestErr = err;
      best = c;
    }
  }
  return best;
}

}  // namespace

// Whole 64-frame blocks of every channel: in_block(block bytes, frame of the block, channel)
// writes one 36-byte channel block, carrying its channel's state from block to block.
template <class F>
Bytes EncodeBlocks(const std::vector<std::int16_t>& in_samples, std::uint16_t in_channels, F&& in_block) {
  const std::size_t frames = FrameCount(in_samples, in_channels);
  const std::size_t blocks = (frames + kAdpcmFramesPerBlock - 1) / kAdpcmFramesPerBlock;
  const std::size_t align = kAdpcmBlockBytesPerChannel * in_channels;
  Bytes out(blocks * align, 0);
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::uint16_t c = 0; c < in_channels; ++c)
      in_block(out.data() + b * align + c * kAdpcmBlockBytesPerChannel, b * kAdpcmFramesPerBlock, c);
  return out;
}

Bytes EncodeImaAdpcm(const std::vector<std::int16_t>& in_samples, std::uint16_t in_channels) {
  std::vector<std::int32_t> index(in_channels, 0);
  return EncodeBlocks(in_samples, in_channels, [&](std::uint8_t* p, std::size_t f0, std::uint16_t c) {
    std::int32_t pred = SampleAt(in_samples, f0, c, in_channels);
    PutI16(p, pred);
    p[2] = (std::uint8_t)index[c];
    for (std::uint32_t k = 1; k < kAdpcmFramesPerBlock; ++k) {
      const std::int32_t step = CVxADPCMCodec::kStepTable[index[c]];
      const std::uint32_t code = BestCode(SampleAt(in_samples, f0 + k, c, in_channels),
                                          [&](std::uint32_t q) { return CVxADPCMCodec::DecodeSample(q, pred, step); });
      pred = CVxADPCMCodec::DecodeSample(code, pred, step);
      index[c] = CVxADPCMCodec::NextStepIndex(code, index[c]);
      // Frame k's code: byte 4 + (k − 1) / 2, low nibble for odd k.
      p[4 + (k - 1) / 2] |= (std::uint8_t)(code << (((k - 1) & 1) * 4));
    }
  });
}

Bytes EncodeSecondOrderAdpcm(const std::vector<std::int16_t>& in_samples, std::uint16_t in_channels) {
  std::vector<std::int32_t> level(in_channels, 0);
  return EncodeBlocks(in_samples, in_channels, [&](std::uint8_t* p, std::size_t f0, std::uint16_t c) {
    std::int32_t x2 = SampleAt(in_samples, f0, c, in_channels);
    std::int32_t x1 = SampleAt(in_samples, f0 + 1, c, in_channels);
    PutI16(p, x2);
    PutI16(p + 2, x1);
    p[4] = (std::uint8_t)level[c];
    for (std::uint32_t k = 2; k < kAdpcmFramesPerBlock; ++k) {
      auto decode = [&](std::uint32_t q) {
        const std::int32_t v = 2 * x1 - x2 + PtADPCM::kDiffTable[level[c]][q].iDiff;
        return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
      };
      const std::uint32_t code = BestCode(SampleAt(in_samples, f0 + k, c, in_channels), decode);
      const std::int32_t v = decode(code);
      level[c] = PtADPCM::kDiffTable[level[c]][code].iNextLevel;
      x2 = x1;
      x1 = v;
      // Frame k's code: byte 5 + (k − 2) / 2, low nibble for even k.
      p[5 + (k - 2) / 2] |= (std::uint8_t)(code << (((k - 2) & 1) * 4));
    }
  });
}

Bytes EncodeStandardIma4(const std::vector<std::int16_t>& in_samples) {
  constexpr std::size_t kFrames = 65;
  const std::size_t blocks = (in_samples.size() + kFrames - 1) / kFrames;
  Bytes out(blocks * 36, 0);
  std::int32_t index = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint8_t* p = out.data() + b * 36;
    std::int32_t pred = b * kFrames < in_samples.size() ? in_samples[b * kFrames] : 0;
    PutI16(p, pred);
    p[2] = (std::uint8_t)index;
    for (std::size_t k = 1; k < kFrames; ++k) {
      const std::int32_t step = CVxADPCMCodec::kStepTable[index];
      // The usual decoder: step/8 plus the steps the code's bits select.
      auto decode = [&](std::uint32_t q) {
        std::int32_t d = step >> 3;
        if (q & 4) d += step;
        if (q & 2) d += step >> 1;
        if (q & 1) d += step >> 2;
        const std::int32_t v = (q & 8) ? pred - d : pred + d;
        return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
      };
      const std::size_t i = b * kFrames + k;
      const std::uint32_t code = BestCode(i < in_samples.size() ? in_samples[i] : 0, decode);
      pred = decode(code);
      index = CVxADPCMCodec::NextStepIndex(code, index);
      p[4 + (k - 1) / 2] |= (std::uint8_t)(code << (((k - 1) & 1) * 4));
    }
  }
  return out;
}

VxmPcm AdpcmMedia(std::uint16_t in_tag, std::uint16_t in_channels, std::uint32_t in_sampleRate, const Bytes& in_blocks) {
  VxmPcm m;
  m.formatTag = in_tag;
  m.channels = in_channels;
  m.sampleRate = in_sampleRate;
  m.bitsPerSample = 4;
  m.blockAlign = (std::uint16_t)(kAdpcmBlockBytesPerChannel * in_channels);
  m.avgBytesPerSec = in_sampleRate * m.blockAlign / kAdpcmFramesPerBlock;
  m.data = in_blocks;
  return m;
}

Bytes WriteAdpcmVxm(std::uint16_t in_tag, std::uint16_t in_channels, std::uint32_t in_sampleRate,
                    const std::vector<std::int16_t>& in_samples, bool in_hasLoop, std::uint32_t in_loopStart,
                    std::uint32_t in_loopEnd) {
  const Bytes blocks = in_tag == kAdpcmTagIma ? EncodeImaAdpcm(in_samples, in_channels)
                                              : EncodeSecondOrderAdpcm(in_samples, in_channels);
  VxmPcm m = AdpcmMedia(in_tag, in_channels, in_sampleRate, blocks);
  m.hasLoop = in_hasLoop;
  m.loopStart = in_loopStart;
  m.loopEnd = in_loopEnd;
  return WritePcmVxm(m);
}

std::vector<BrokenMedia> BrokenAdpcmVariants(const VxmPcm& in_good) {
  std::vector<BrokenMedia> out;
  auto add = [&](const char* in_name, VxmPcm m) { out.push_back({in_name, WritePcmVxm(m)}); };
  VxmPcm m = in_good;
  m.formatTag = 0x1234;
  add("unknown format tag", m);
  m = in_good;
  m.blockAlign = (std::uint16_t)(m.blockAlign - 2);
  add("block align short of 36 per channel", m);
  m = in_good;
  m.blockAlign = 1;  // the writer's 0 means "computed"
  add("block align 1", m);
  if (in_good.formatTag == kAdpcmTagIma) {
    m = in_good;
    m.bitsPerSample = 8;
    add("IMA with 8 bits per sample", m);
  }
  m = in_good;
  m.channels = (std::uint16_t)(in_good.channels + 1);
  m.blockAlign = (std::uint16_t)(kAdpcmBlockBytesPerChannel * m.channels);
  // The channel word of the good media: it names one channel fewer than the record.
  m.rawChannelWord = true;
  m.channelWord = (std::uint32_t)in_good.channels | (in_good.channels == 1 ? (1u << 8) | (0x4u << 12) : (1u << 8) | (0x3u << 12));
  add("channel count against the channel word", m);
  m = in_good;
  m.sampleRate = 0;
  m.avgBytesPerSec = 1;
  add("sample rate 0", m);
  m = in_good;
  m.fmtSize = 16;
  add("format record of 16 bytes", m);
  m = in_good;
  m.hasLoop = true;
  m.loopStart = 64;
  m.loopEnd = 100;
  add("loop end off the block grid", m);
  m = in_good;
  m.hasLoop = true;
  m.loopStart = 10;
  m.loopEnd = 127;
  add("loop start off the block grid", m);
  m = in_good;
  m.hasLoop = true;
  m.loopStart = 128;
  m.loopEnd = 63;
  add("inverted loop", m);
  m = in_good;
  m.hasLoop = true;
  m.loopStart = 0;
  m.loopEnd = (std::uint32_t)(in_good.data.size() / in_good.blockAlign + 4) * kAdpcmFramesPerBlock - 1;
  add("loop past the data", m);
  m = in_good;
  m.data.resize(in_good.blockAlign / 2);
  add("data without a whole block", m);
  {
    // The data chunk claims twice its bytes.
    Bytes b = WritePcmVxm(in_good);
    const std::uint32_t at = DataOffsetOf(b);
    if (at >= 8) {
      const std::uint32_t size = (std::uint32_t)in_good.data.size() * 2;
      std::memcpy(b.data() + at - 4, &size, 4);
      out.push_back({"data size beyond the file", b});
    }
    Bytes cut(b.begin(), b.begin() + (at > 20 ? at - 20 : 0));
    out.push_back({"file cut inside its header", cut});
  }
  return out;
}

}  // namespace vxbank
