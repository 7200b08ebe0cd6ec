// The .vxm media writer: PCM media in a RIFF/WAVE container with its metadata chunks (format,
// cue points and labels, sampler loop, analysis data with envelope, content hash, opaque seek
// table, data at a 4-byte offset), the PLUG and MIDI containers of plug-in and MIDI media, and a
// chunk-level builder for files laid out by hand (broken or unusual variants). Tool code:
// allocates freely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

struct VxmMarker {
  std::uint32_t id = 0;
  std::uint32_t position = 0;  // sample frames from the start of the data
  bool hasLabel = false;
  std::string label;
};

struct VxmEnvelopePoint {
  std::uint32_t position = 0;     // sample frames
  std::uint16_t attenuation = 0;  // below full scale, in the unit of the peak
};

// A PCM media. Unset fields take the usual values: block align = channels × bits / 8, the
// channel word the serialised standard configuration of the default mask of that many channels.
struct VxmPcm {
  std::uint16_t formatTag = 0xFFFE;
  std::uint16_t channels = 2;
  std::uint32_t sampleRate = 48000;
  std::uint16_t bitsPerSample = 16;
  std::uint16_t blockAlign = 0;        // 0: channels × bits / 8
  std::uint32_t avgBytesPerSec = 0;    // 0: block align × rate
  std::uint32_t channelMask = 0;       // 0: the default mask of the channel count
  bool plainMask = false;              // write the plain speaker mask instead of the config word
  bool rawChannelWord = false;         // write channelWord as it stands
  std::uint32_t channelWord = 0;
  std::uint32_t fmtSize = 24;          // 16..24 writes a cut-down record (fewer bytes of the 24)

  std::vector<VxmMarker> markers;      // a "cue " chunk, and a LIST/adtl of "labl" for labelled ones

  bool hasLoop = false;
  std::uint32_t loopStart = 0;         // sample frames
  std::uint32_t loopEnd = 0;           // sample frames, inclusive
  std::uint32_t samplerDataSize = 0;   // bytes of sampler-specific data before the loop record

  bool hasAnalysis = false;
  float loudnessGain = 1.0f;
  float mediaGain = 1.0f;
  float envelopePeak = 0.0f;
  std::vector<VxmEnvelopePoint> envelope;

  bool hasHash = false;
  std::uint32_t hash = 0;

  Bytes seekTable;                     // written as "seek" when not empty

  Bytes data;                          // the encoded samples
  bool alignData = true;               // a filler chunk puts the data payload at a 4-byte offset
};

// The serialised channel configuration of a layout: standard for a mask, anonymous without one.
std::uint32_t ChannelWordOf(std::uint32_t in_mask, std::uint16_t in_channels);

// Interleaved 16-bit samples as bytes.
Bytes PcmSamples(const std::vector<std::int16_t>& in_samples);
// frames × channels 16-bit samples where the sample of frame f, channel c is (f × 8 + c) & 0x7FFF
// (so that any bytes tell which frame and channel they hold).
Bytes IndexedPcmSamples(std::uint32_t in_frames, std::uint16_t in_channels);

// Chunk payloads, for building files by hand.
Bytes FmtPayload(const VxmPcm& in_media);
Bytes CuePayload(const std::vector<VxmMarker>& in_markers);
Bytes LablPayload(std::uint32_t in_cueID, const std::string& in_text);
// A "smpl" payload with one loop record after in_samplerDataSize bytes of sampler data.
Bytes SmplPayload(std::uint32_t in_loopStart, std::uint32_t in_loopEnd, std::uint32_t in_samplerDataSize = 0,
                  std::uint32_t in_loopCount = 1);
Bytes VxdPayload(float in_loudnessGain, float in_mediaGain, float in_peak, const std::vector<VxmEnvelopePoint>& in_points);

// A RIFF file laid out chunk by chunk. Odd payloads get a zero pad byte unless told otherwise.
class RiffBuilder {
 public:
  // "RIFF" + size + form ("WAVE"); for PLUG/MIDI pass the form as head and no form type.
  explicit RiffBuilder(const char* in_form = "WAVE", const char* in_head = "RIFF");
  // A chunk whose declared size is its payload's.
  RiffBuilder& chunk(const char* in_id, const Bytes& in_payload);
  // A chunk with a declared size of its own (may lie about the payload) and a chosen pad byte
  // (-1: none written).
  RiffBuilder& chunkRaw(const char* in_id, std::uint32_t in_declaredSize, const Bytes& in_payload, int in_pad = 0);
  // "LIST" of the given type with the given sub-chunks (already laid out as bytes).
  RiffBuilder& list(const char* in_type, const Bytes& in_subChunks);
  // A filler chunk so that the payload of a chunk started next lies at a 4-byte offset.
  RiffBuilder& alignNextPayload();
  // Raw bytes with no header.
  RiffBuilder& raw(const Bytes& in_bytes);
  // The file, its RIFF size patched (for a PLUG/MIDI head: the container size).
  Bytes finish() const;
  std::size_t size() const { return m_w.size(); }

 private:
  ByteWriter m_w;
  bool m_bHasForm;
};

// A sub-chunk as bytes (for LIST contents): id, size, payload, zero pad when odd.
Bytes SubChunk(const char* in_id, const Bytes& in_payload);

// A whole PCM media file.
Bytes WritePcmVxm(const VxmPcm& in_media);
// A mono 16-bit PCM media of the samples at the rate.
Bytes WriteMonoPcmVxm(const std::vector<std::int16_t>& in_samples, std::uint32_t in_rate);
// in_seconds of a mono sine at in_hz, amplitude in_level of full scale (rounded to 16 bits).
// in_seconds of a sine at in_hz and in_level (of full scale), 16-bit mono at in_rate.
std::vector<std::int16_t> SineSamples(double in_hz, double in_level, double in_seconds, std::uint32_t in_rate);
Bytes WriteToneVxm(double in_hz, double in_level, double in_seconds, std::uint32_t in_rate);
// The offset of the "data" payload in a file written by WritePcmVxm (searched, not assumed).
std::uint32_t DataOffsetOf(const Bytes& in_file);

// A PLUG or MIDI container: "hash" first, then "data".
Bytes WriteMediaContainer(const char* in_form, std::uint32_t in_hash, const Bytes& in_payload);

// The file name of a streamed media, "Media/<id>.vxm".
std::string MediaFileName(std::uint32_t in_mediaID);

}  // namespace vxbank
