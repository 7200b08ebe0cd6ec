// The Opus media records and the channel layout rules both Opus codecs share: the 36-byte format
// records of vxm Opus (packets without Ogg framing) and Ogg Opus media, and the mapping from the
// engine's channel configuration to an Opus channel mapping (family, streams, coupled streams and
// the decoder's channel table). Pure functions; nothing allocates or locks.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"

constexpr VxUInt16 VX_WAVE_FORMAT_OPUS = 0x3040;      // Ogg Opus media
constexpr VxUInt16 VX_WAVE_FORMAT_OPUS_VXM = 0x3041;  // vxm Opus media

#pragma pack(push, 1)
// vxm Opus: the "seek" chunk holds one u16 size per packet, the "data" chunk the packets back to
// back.
struct WaveFormatOpusVXM {
  VxUInt16 wFormatTag;
  VxUInt16 nChannels;
  VxUInt32 nSamplesPerSec;
  VxUInt32 nAvgBytesPerSec;
  VxUInt16 nBlockAlign;
  VxUInt16 wBitsPerSample;
  VxUInt16 cbSize;
  VxUInt16 wSamplesPerPacket;  // every packet decodes to this many frames
  VxUInt32 dwChannelConfig;
  VxUInt32 dwTotalPCMFrames;
  VxUInt32 dwSeekTableEntries;  // = packet count
  VxUInt16 wCodecDelay;         // pre-skip, frames
  VxUInt8 uVersion;             // 1
  VxUInt8 uMappingFamily;       // 0, 1 or 255
};
// Ogg Opus: the "data" chunk holds a whole Ogg Opus stream.
struct WaveFormatOpus {
  VxUInt16 wFormatTag;
  VxUInt16 nChannels;
  VxUInt32 nSamplesPerSec;
  VxUInt32 nAvgBytesPerSec;
  VxUInt16 nBlockAlign;
  VxUInt16 wBitsPerSample;
  VxUInt16 cbSize;
  VxUInt16 wReserved;
  VxUInt32 dwChannelConfig;
  VxUInt32 dwTotalPCMFrames;
  VxUInt32 dwLastPageOffset;  // within the data chunk
  VxUInt32 dwLastGranulePos;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatOpusVXM) == 36, "the vxm Opus format record is 36 bytes");
static_assert(sizeof(WaveFormatOpus) == 36, "the Ogg Opus format record is 36 bytes");

namespace VX {
namespace Opus {

// Every Opus packet decodes at 48 kHz, whatever rate the record names.
constexpr VxUInt32 kDecodeRate = 48000;
// The longest Opus packet: 120 ms at 48 kHz.
constexpr VxUInt32 kMaxPacketFrames = 5760;
// Frames decoded and dropped before a seek or loop target so that the decoder has converged.
constexpr VxUInt32 kPreRollFrames = kDecodeRate * 80 / 1000;

struct StreamInfo {
  VxUInt8 uMappingFamily;
  VxUInt8 uNumStreams;
  VxUInt8 uNumCoupledStreams;
};

// Family 0 for mono and stereo, 1 for the Vorbis layouts 3.0 to 7.1, 255 for anything else.
StreamInfo ChannelConfigToMapping(VxChannelConfig in_config);
// The decoder's 255-entry channel table: for family 1 the Vorbis row of the channel count, else
// the identity; entries past the channel count are 255.
void WriteChannelMapping(VxUInt8 out_mapping[255], VxUInt8 in_uFamily, VxUInt32 in_uNumChannels);
// Plane i of a decoded Vorbis-ordered (family 1) or standard-ordered buffer, as a slot of an
// interleaved 16-bit frame in standard (mask-bit) order.
VxUInt32 DecodedChannelToInterleavedSlot(VxChannelConfig in_config, bool in_bVorbisOrder, VxUInt32 in_uIndex);
// Converts one float sample to 16-bit PCM: × 32767, clamped, truncated toward zero.
inline VxInt16 FloatToPcm16(VxReal32 in_f) {
  const VxReal32 v = in_f * 32767.0f;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return (VxInt16)v;
}

}  // namespace Opus
}  // namespace VX
