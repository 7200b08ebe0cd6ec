// Opus media for tests and the demo, encoded with libopus (the writer calls the library's
// multistream encoder; nothing here decodes): vxm Opus media (raw packets, a packet size table and
// the 36-byte format record) and Ogg Opus media (an Ogg Opus stream written with libogg inside
// the same RIFF form), each with knobs for broken variants. Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxmWriter.h"

namespace vxbank {

// Packets of one encoded signal and the layout they were encoded with.
struct OpusEncoded {
  std::uint16_t channels = 0;
  std::uint32_t channelMask = 0;   // standard configuration's mask; 0: anonymous
  std::uint8_t family = 0;
  std::uint8_t streams = 0;
  std::uint8_t coupled = 0;
  std::uint8_t mapping[255] = {};
  std::uint16_t preSkip = 0;
  std::uint16_t frameSize = 960;
  std::uint32_t totalFrames = 0;   // frames of the signal (the packets hold pre-skip more, rounded up)
  std::vector<Bytes> packets;
};

// Encodes in_frames frames of interleaved float samples (standard channel order of in_mask, or
// channel order for an anonymous layout) at 48 kHz, in_frameSize frames a packet (120, 240, 480,
// 960, 1920 or 2880). Mono and stereo take family 0, the Vorbis layouts 3.0 to 7.1 family 1 and
// anything else family 255. Aborts on an encoder error (tool code).
OpusEncoded EncodeOpus(const std::vector<float>& in_interleaved, std::uint16_t in_channels, std::uint32_t in_mask,
                       std::uint16_t in_frameSize = 960, std::int32_t in_bitrate = 0);
// A sine of in_freq Hz at in_amplitude on every channel (channel c a little higher: freq × (1 +
// c / 8)), in_frames frames at 48 kHz, interleaved.
std::vector<float> SineSignal(std::uint32_t in_frames, std::uint16_t in_channels, double in_freq, double in_amplitude);

// A vxm Opus media. Fields with a value of -1 (or 0 for sizes) take what the encoding gives.
struct VxmOpus {
  OpusEncoded enc;
  std::uint16_t formatTag = 0x3041;
  std::uint32_t fmtSize = 36;           // fewer writes a cut-down record
  std::int64_t channels = -1;           // the record's channel count
  std::int64_t channelWord = -1;        // the configuration word
  std::uint32_t sampleRate = 48000;
  std::int64_t framesPerPacket = -1;
  std::int64_t totalFrames = -1;
  std::int64_t seekEntries = -1;        // entry count in the record
  std::int64_t preSkip = -1;
  std::uint8_t version = 1;
  std::int64_t family = -1;
  std::int64_t seekChunkBytes = -1;     // bytes of the size table written (cut or padded with zeros)
  std::vector<std::uint16_t> sizeOverrides;  // replaces the first sizes of the table
  bool hasLoop = false;
  std::uint32_t loopStart = 0;
  std::uint32_t loopEnd = 0;            // inclusive
  std::vector<VxmMarker> markers;
  std::int64_t dataBytes = -1;          // bytes of the packets written (cut)
};
Bytes WriteOpusVxm(const VxmOpus& in_media);
// The 36-byte record alone (for hand-built files).
Bytes OpusVxmFmtPayload(const VxmOpus& in_media);

// An Ogg Opus stream of the packets (OpusHead, OpusTags, then audio pages of in_packetsPerPage
// packets; the last page's granule position trims the end to the total). out_lastPageOffset: the
// offset of the last page; out_lastGranule its granule position.
Bytes WriteOggOpusStream(const OpusEncoded& in_enc, std::uint32_t in_packetsPerPage = 4,
                         std::uint32_t* out_lastPageOffset = nullptr, std::uint64_t* out_lastGranule = nullptr,
                         std::uint32_t in_serial = 0x56584F50u);
// An Ogg Opus media: the RIFF form with the 36-byte Ogg Opus record and the stream as data.
struct OggOpusMedia {
  OpusEncoded enc;
  std::uint32_t packetsPerPage = 4;
  bool hasLoop = false;
  std::uint32_t loopStart = 0;
  std::uint32_t loopEnd = 0;
  std::uint32_t fmtSize = 36;
  std::int64_t dataBytes = -1;  // bytes of the stream written (cut)
};
Bytes WriteOggOpusVxm(const OggOpusMedia& in_media);

}  // namespace vxbank
