// Vorbis media for tests, the demo and games' own music: signals encoded with libvorbisenc (the
// writer calls the library's encoder; nothing here decodes), Ogg Vorbis streams framed with
// libogg (the form references and games' files take), and the engine's Vorbis media: the 66-byte
// format record of tag 0xFFFF, a seek table, the setup packet with library codebook indices and
// the size-prefixed audio packets in the decoder's form, with knobs for every field a broken
// variant lies about. Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxmWriter.h"

namespace vxbank {

// One Vorbis I stream: its three headers and its audio packets, as an encoder wrote them.
struct VorbisEncoded {
  std::uint16_t channels = 0;
  std::uint32_t channelMask = 0;  // standard configuration's mask; 0: anonymous
  std::uint32_t rate = 0;
  Bytes idHeader, commentHeader, setupHeader;
  std::vector<Bytes> packets;          // audio packets, standard form
  std::vector<std::int64_t> granules;  // each packet's granule position (-1: not set)
  std::uint32_t totalFrames = 0;       // the last granule position
};

// Encodes in_interleaved (in_channels channels, in the standard order of in_mask, the
// low-frequency channel at its mask position) at in_rate with libvorbisenc's VBR mode at
// in_quality (-0.1 .. 1.0). Aborts on an encoder error (tool code).
VorbisEncoded EncodeVorbis(const std::vector<float>& in_interleaved, std::uint16_t in_channels, std::uint32_t in_rate,
                           float in_quality, std::uint32_t in_mask = 0);
// The packets as an Ogg Vorbis stream (one logical stream; a page after every in_packetsPerPage
// audio packets).
Bytes WriteOggVorbisStream(const VorbisEncoded& in_enc, std::uint32_t in_packetsPerPage = 8);
// Reads an Ogg Vorbis stream of one logical stream (a game's file). False, with the reason, when
// it is not one.
bool ReadOggVorbisStream(const Bytes& in_ogg, VorbisEncoded& out_enc, std::string& out_err);

// Test signals, interleaved, channel c a little different from the others.
// A logarithmic sweep from in_f0 to in_f1 Hz at in_amplitude.
std::vector<float> SweepSignal(std::uint32_t in_frames, std::uint16_t in_channels, std::uint32_t in_rate, double in_f0,
                               double in_f1, double in_amplitude);
// Uniform white noise at in_amplitude from a fixed seed.
std::vector<float> NoiseSignal(std::uint32_t in_frames, std::uint16_t in_channels, double in_amplitude,
                               std::uint32_t in_seed = 1);
// A major chord (root, third, fifth) on in_root Hz, each tone at in_amplitude / 3.
std::vector<float> ChordSignal(std::uint32_t in_frames, std::uint16_t in_channels, std::uint32_t in_rate, double in_root,
                               double in_amplitude);

// Where each packet of a stream lies in frames: packet k delivers frames [start[k], start[k] +
// frames[k]) of the straight decode (the first delivers none; later ones a quarter of the previous
// and of their own block).
struct VorbisPacketFrames {
  std::vector<std::uint32_t> frames;
  std::vector<std::uint64_t> start;
  std::uint64_t sum = 0;  // frames of all packets, before the end trim
};

// An engine Vorbis media. Fields with a value of -1 take what the encoding gives.
struct VorbisVxm {
  VorbisEncoded enc;
  std::uint32_t framesPerGroup = 4096;  // a seek-table group ends at the first packet past this
  bool seekTable = true;                // false: no seek table (dwSeekTableSize 0)
  bool hasLoop = false;
  std::uint32_t loopStart = 0;          // frames
  std::uint32_t loopEnd = 0;            // frames, inclusive; 0 means the last frame
  std::vector<VxmMarker> markers;

  std::uint16_t formatTag = 0xFFFF;
  std::uint32_t fmtSize = 66;           // fewer bytes write a cut record, more pad it with zeros
  std::int64_t channels = -1;
  std::int64_t channelWord = -1;
  std::int64_t totalFrames = -1;
  std::int64_t packetSizeMax = -1;
  std::int64_t endDiscard = -1;
  std::int64_t setupAllocSize = -1;
  std::int64_t codebookHash = -1;
  std::int64_t blockExp0 = -1, blockExp1 = -1;
  std::int64_t seekTableBytes = -1;     // bytes of the table written (cut, or padded with zeros)
  Bytes setupOverride;                  // replaces the setup packet when not empty
  std::int64_t dataBytes = -1;          // bytes of the data chunk written (cut)
};

// What WriteVorbisVxm laid out, for tests that check the readers against it.
struct VorbisVxmLayout {
  std::uint32_t seekTableSize = 0;
  std::uint32_t firstAudioPacketOffset = 0;  // from the start of the data chunk
  std::uint32_t loopFirstPacketOffset = 0, loopLastPacketOffset = 0;  // from the end of the seek table
  std::uint16_t loopStartDiscard = 0, loopEndDiscard = 0, endDiscard = 0;
  std::uint16_t packetSizeMax = 0;
  std::uint32_t totalFrames = 0;
  std::vector<std::uint32_t> packetOffsets;  // each audio packet's size prefix, from the start of the data chunk
  std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;  // {start frame, data offset} per seek-table group
  Bytes setup;                               // the setup packet written
  VorbisPacketFrames frames;
};

// Repacks the stream into the engine's form. False, with a message naming what failed (a
// codebook the library does not hold, a layout the decoder does not take), when it cannot.
bool WriteVorbisVxm(const VorbisVxm& in_media, Bytes& out_file, std::string& out_err,
                    VorbisVxmLayout* out_layout = nullptr);
// The same for a media that must work (tests, the demo): aborts with the message on failure.
Bytes WriteVorbisVxm(const VorbisVxm& in_media, VorbisVxmLayout* out_layout = nullptr);

// The key media of equal setups share: a hash of the setup packet, block sizes and channels.
std::uint32_t VorbisSetupHash(const Bytes& in_setup, std::uint32_t in_channels, std::uint8_t in_exp0,
                              std::uint8_t in_exp1);

}  // namespace vxbank
