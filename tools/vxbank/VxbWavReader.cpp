#include "vxbank/VxbWavReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vxbank {

namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
constexpr std::uint32_t kWaveSpeakers = 0x3FFFF;  // the 18 speaker bits a WAVE mask may name
constexpr std::uint16_t kMaxChannels = 8;

// The last 14 bytes of every standard subformat GUID ({0000tttt-0000-0010-8000-00AA00389B71},
// as stored): the first two bytes are the format tag.
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t Le16(const std::uint8_t* p) { return (std::uint16_t)(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) | ((std::uint32_t)p[3] << 24);
}

std::string Hex(std::uint32_t in_v, int in_digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", in_digits, in_v);
  return buf;
}

// The engine's layout of a channel count, for records that do not give one.
std::uint32_t EngineLayout(std::uint16_t in_channels) {
  static const std::uint32_t kLayouts[kMaxChannels + 1] = {0, 0x4, 0x3, 0x7, 0x603, 0x607, 0x60F, 0x637, 0x63F};
  return in_channels <= kMaxChannels ? kLayouts[in_channels] : 0;
}

const char* EncodingName(std::uint16_t in_tag) {
  switch (in_tag) {
    case 0x0002: return " (Microsoft ADPCM)";
    case 0x0006: return " (A-law)";
    case 0x0007: return " (mu-law)";
    case 0x0011: return " (IMA ADPCM)";
    case 0x0050: return " (MPEG)";
    case 0x0055: return " (MPEG layer 3)";
    default: return "";
  }
}

std::int16_t Clamp16(double in_v) {
  if (!(in_v == in_v)) return 0;  // NaN
  if (in_v >= 32767.0) return 32767;
  if (in_v <= -32768.0) return -32768;
  return (std::int16_t)std::lround(in_v);
}

// One sample of the container at p, in 16-bit units (before rounding).
double SampleAt(const std::uint8_t* p, std::uint16_t in_format, std::uint16_t in_bits) {
  if (in_format == kTagFloat) {
    const std::uint32_t u = Le32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return (double)f * 32768.0;
  }
  switch (in_bits) {
    case 8: return ((int)p[0] - 128) * 256.0;
    case 16: return (double)(std::int16_t)Le16(p);
    default: {  // 24
      std::int32_t s = (std::int32_t)(p[0] | (p[1] << 8) | (p[2] << 16));
      if (s & 0x800000) s -= 0x1000000;
      return s / 256.0;
    }
  }
}

struct Chunk {
  const std::uint8_t* payload = nullptr;
  std::uint32_t size = 0;
};

// Finds "fmt " and "data". An empty string when both were found, else the reason.
std::string WalkChunks(const Bytes& in_file, Chunk& out_fmt, Chunk& out_data) {
  const std::size_t end = in_file.size();
  std::size_t at = 12;
  while ((!out_fmt.payload || !out_data.payload) && at < end) {
    if (at + 8 > end) return "chunk header cut short at offset " + std::to_string(at) + " (the file is truncated)";
    const std::uint8_t* p = in_file.data() + at;
    const std::uint32_t size = Le32(p + 4);
    const std::size_t left = end - (at + 8);
    const std::string id(reinterpret_cast<const char*>(p), 4);
    if (size > left)
      return "'" + id + "' chunk at offset " + std::to_string(at) + " declares " + std::to_string(size) +
             " bytes but only " + std::to_string(left) + " follow (the file is truncated)";
    if (id == "fmt " && !out_fmt.payload) out_fmt = {p + 8, size};
    if (id == "data" && !out_data.payload) out_data = {p + 8, size};
    at += 8 + (std::size_t)size + (size & 1);
  }
  if (!out_fmt.payload) return "no 'fmt ' chunk";
  if (!out_data.payload) return "no 'data' chunk";
  return "";
}

// Checks the format record and fills the import's format fields. An empty string or the reason.
std::string ReadFormat(const Chunk& in_fmt, WavImport& io_import, std::uint16_t& out_blockAlign) {
  if (in_fmt.size < 16) return "format chunk of " + std::to_string(in_fmt.size) + " bytes is shorter than 16";
  const std::uint8_t* f = in_fmt.payload;
  std::uint16_t tag = Le16(f);
  const std::uint16_t channels = Le16(f + 2);
  const std::uint32_t rate = Le32(f + 4);
  out_blockAlign = Le16(f + 12);
  const std::uint16_t bits = Le16(f + 14);
  std::uint32_t mask = 0;
  if (tag == kTagExtensible) {
    if (in_fmt.size < 40 || Le16(f + 16) < 22)
      return "WAVE_FORMAT_EXTENSIBLE format chunk of " + std::to_string(in_fmt.size) +
             " bytes is shorter than 40 (its extension is missing or cut short)";
    const std::uint16_t validBits = Le16(f + 18);
    if (validBits > bits)
      return std::to_string(validBits) + " valid bits in a " + std::to_string(bits) + "-bit container";
    mask = Le32(f + 20);
    if (std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0) return "WAVE_FORMAT_EXTENSIBLE with a subformat that is no standard format";
    tag = Le16(f + 24);
  }
  if (tag != kTagPcm && tag != kTagFloat)
    return "format " + Hex(tag, 4) + EncodingName(tag) +
           " is not supported: vxbank imports 8-, 16- and 24-bit PCM and 32-bit float";
  if (tag == kTagPcm && bits != 8 && bits != 16 && bits != 24)
    return std::to_string(bits) + "-bit PCM is not supported: vxbank imports 8-, 16- and 24-bit PCM and 32-bit float";
  if (tag == kTagFloat && bits != 32)
    return std::to_string(bits) + "-bit float is not supported: vxbank imports 32-bit float";
  if (channels == 0 || channels > kMaxChannels)
    return std::to_string(channels) + " channels: vxbank imports 1 to 8 (mono to 7.1)";
  if (rate == 0) return "sample rate 0";
  if (out_blockAlign != channels * (bits / 8))
    return "block align " + std::to_string(out_blockAlign) + " does not match " + std::to_string(channels) +
           " channels of " + std::to_string(bits) + " bits";
  if (mask & ~kWaveSpeakers) return "channel mask " + Hex(mask, 8) + " names bits no speaker has";
  if (mask != 0 && (std::uint32_t)__builtin_popcount(mask) != channels)
    return "channel mask " + Hex(mask, 8) + " names " + std::to_string(__builtin_popcount(mask)) + " speakers for " +
           std::to_string(channels) + " channels";
  io_import.sourceFormat = tag;
  io_import.sourceBits = bits;
  io_import.media.channels = channels;
  io_import.media.sampleRate = rate;
  io_import.media.bitsPerSample = 16;
  io_import.media.channelMask = mask ? mask : EngineLayout(channels);
  return "";
}

std::string ReadWavInto(const Bytes& in_file, WavImport& io_import) {
  if (in_file.size() < 12) return "too short for a WAVE file (" + std::to_string(in_file.size()) + " bytes)";
  const std::string riff(reinterpret_cast<const char*>(in_file.data()), 4);
  const std::string form(reinterpret_cast<const char*>(in_file.data()) + 8, 4);
  if (riff == "RIFX") return "big-endian RIFX files are not supported";
  if (riff == "RF64") return "RF64 files are not supported";
  if (riff != "RIFF" || form != "WAVE") return "not a RIFF/WAVE file";
  Chunk fmt, data;
  std::string why = WalkChunks(in_file, fmt, data);
  if (!why.empty()) return why;
  std::uint16_t blockAlign = 0;
  why = ReadFormat(fmt, io_import, blockAlign);
  if (!why.empty()) return why;
  if (data.size == 0) return "the data chunk holds no sample frames";
  if (data.size % blockAlign != 0)
    return "data chunk of " + std::to_string(data.size) + " bytes is not a whole number of " +
           std::to_string(blockAlign) + "-byte frames";

  const std::size_t step = io_import.sourceBits / 8;
  const std::size_t count = data.size / step;
  ByteWriter w;
  for (std::size_t i = 0; i < count; ++i)
    w.i16(Clamp16(SampleAt(data.payload + i * step, io_import.sourceFormat, io_import.sourceBits)));
  io_import.media.data = std::move(w.bytes());
  return "";
}

}  // namespace

bool IsWaveFileName(const std::string& in_name) {
  std::string lower(in_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  auto endsWith = [&](const char* in_suffix) {
    const std::size_t n = std::strlen(in_suffix);
    return lower.size() >= n && lower.compare(lower.size() - n, n, in_suffix) == 0;
  };
  return endsWith(".wav") || endsWith(".wave");
}

WavImport ReadWav(const Bytes& in_file, const std::string& in_name) {
  WavImport out;
  const std::string why = ReadWavInto(in_file, out);
  out.ok = why.empty();
  if (!out.ok) {
    out.error = in_name + ": " + why;
    out.media.data.clear();
  }
  return out;
}

Bytes WavToVxm(const Bytes& in_file, const std::string& in_name, std::string& out_error) {
  const WavImport wav = ReadWav(in_file, in_name);
  out_error = wav.error;
  return wav.ok ? WritePcmVxm(wav.media) : Bytes();
}

}  // namespace vxbank
