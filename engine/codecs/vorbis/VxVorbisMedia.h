// The Vorbis media layout every Vorbis reader of the engine reads: the 66-byte format record of
// tag 0xFFFF (rate, channels, block sizes, loop packet offsets and trims, the seek table's and the
// setup's place, the setup's memory budget and sharing key) inside the RIFF media, then in the
// "data" chunk a seek table of {frames, bytes} groups, the setup packet and the size-prefixed
// audio packets. Also the per-voice decoder state the readers share. Pure functions; nothing
// here allocates or locks.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "codecs/vorbis/VxVorbisDsp.h"

constexpr VxUInt16 VX_WAVE_FORMAT_VORBIS = 0xFFFF;

#pragma pack(push, 1)
// The Vorbis part of the format record (offsets 28..65 of the record).
struct VorbisInfo {
  VxUInt32 dwLoopFirstPacketOffset;  // from the end of the seek table
  VxUInt32 dwLoopLastPacketOffset;   // exclusive, from the end of the seek table
  VxUInt16 uLoopStartDiscard;        // frames dropped after a jump back to the loop start
  VxUInt16 uLoopEndDiscard;          // frames trimmed from the loop's last packet while passes remain
  VxUInt32 dwSeekTableSize;          // bytes; 0: none
  VxUInt32 dwFirstAudioPacketOffset; // from the start of the data chunk
  VxUInt16 uPacketSizeMax;           // largest audio packet, prefix not counted
  VxUInt16 uEndDiscard;              // frames trimmed from the media's last packet
  VxUInt32 dwReserved;
  VxUInt32 dwSetupAllocSize;         // memory budget of the unpacked setup
  VxUInt32 uCodebookHash;            // key under which the unpacked setup is shared
  VxUInt8 uBlockSizeExp0;
  VxUInt8 uBlockSizeExp1;
};
struct WaveFormatVorbis {
  VxUInt16 wFormatTag;  // 0xFFFF
  VxUInt16 nChannels;
  VxUInt32 nSamplesPerSec;
  VxUInt32 nAvgBytesPerSec;
  VxUInt16 nBlockAlign;      // not read
  VxUInt16 wBitsPerSample;   // not read
  VxUInt16 cbSize;           // not read
  VxUInt16 wReserved;        // not read
  VxUInt32 dwChannelConfig;  // VxChannelConfig, serialised
  VxUInt32 dwTotalPCMFrames;
  VorbisInfo vorbisInfo;
};
// A seek-table entry: one group of consecutive packets.
struct VxVorbisSeekEntry {
  VxUInt16 uFrames;
  VxUInt16 uBytes;  // the group's packets with their prefixes (group 0: the setup packet too)
};
#pragma pack(pop)
static_assert(sizeof(VorbisInfo) == 38, "VorbisInfo is 38 bytes");
static_assert(sizeof(WaveFormatVorbis) == 66, "the Vorbis format record is 66 bytes");

// Decoder states of a Vorbis reader.
enum VxVorbisDecoderState : VxUInt32 {
  UNINITIALIZED = 0,
  INITIALIZED = 1,
  SEEK_TABLE_DONE = 2,  // the media codec only
  PACKET_STREAM = 3,
  LAST_PACKET = 4,      // the driver handed the final packet to the synthesis
};

// What the decode driver returns, and the input it reads.
struct VxVorbisReturnInfo {
  VxUInt32 uFramesProduced;
  VXRESULT eDecoderStatus;
  VxUInt32 eDecoderState;  // VxVorbisDecoderState
  VxUInt32 uInputDataConsumed;
};
struct VxTremorInfo {
  VxVorbisReturnInfo ReturnInfo;
  VX::Vorbis::vorbis_dsp_state VorbisDSPState;  // its setup pointer: the shared setup, or null
  VxUInt32 uChannelConfig;                       // the record's channel word
  VxUInt32 uFramesLastOutput;
  VxUInt32 uInputDataSize;                       // bytes readable from the input pointer
  VxUInt8 bNoMoreInputPackets;                   // the input ends the stream
};
// The state every Vorbis reader keeps for its voice.
struct VxVorbisSourceState {
  VxTremorInfo TremorInfo;
  ::VorbisInfo VorbisInfo;  // the record's copy
};

namespace VX {
namespace Vorbis {

// Where decoding resumes for a target frame: the seek-table group holding it (or frame 0 and the
// first audio packet without a table, or for a target in the first group). Offsets are from the
// start of the data chunk. An entry count of table bytes / 4; a remainder is ignored.
struct SeekPoint {
  VxUInt32 uStartFrame;
  VxUInt32 uDataOffset;
};
SeekPoint LookUpSeekTable(const VxUInt8* in_pSeekTable, VxUInt32 in_uSeekTableSize,
                          VxUInt32 in_uFirstAudioPacketOffset, VxUInt32 in_uTargetFrame);

// The record as the readers take it: tag 0xFFFF and 66 bytes. VX_FileFormatMismatch for another
// tag, VX_InvalidFile for a record of another size or under a null pointer. out_fmt is a copy.
VXRESULT ReadFormat(const void* in_pFormat, VxUInt32 in_uFormatSize, WaveFormatVorbis& out_fmt);

// Channels the decoder delivers: the low byte of the channel word.
inline VxUInt32 NumChannels(VxUInt32 in_uChannelConfig) { return in_uChannelConfig & 0xFF; }
// Whether the readers can start on the record's channels: a playable configuration of its channel
// count (the parser's rule) that the synthesis state can decode (at most kMaxDecodeChannels). A
// record past that would only fail later, when the first packet is decoded.
bool HasDecodableChannels(const WaveFormatVorbis& in_fmt);
// The stored channel that goes to the last plane: after the front ones when the configuration
// has a low-frequency channel, else past the last channel (none moves).
VxInt32 LfeIndex(VxUInt32 in_uChannelConfig);

// Frames to trim when the current pass is the last (loop count 1) or more passes remain.
inline VxUInt16 FramesToTrim(const VorbisInfo& in_info, VxUInt16 in_uLoopCount) {
  return in_uLoopCount == 1 ? in_info.uEndDiscard : in_info.uLoopEndDiscard;
}

}  // namespace Vorbis
}  // namespace VX
