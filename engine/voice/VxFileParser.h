// The media file parser. Every media the engine plays, inside a bank or streamed from a .vxm file,
// is a RIFF container: "RIFF"/"WAVE" for audio (format, cue points and labels, sampler loop,
// seek table, analysis data, content hash, data), "PLUG" and "MIDI" for plug-in and MIDI media
// ("hash" then "data"). The parser works on a header buffer (the first bytes of the file, not
// necessarily all of it), never copies, returns pointers into that buffer and may rewrite one
// word of it: a plain speaker mask in the format's channel word becomes a channel configuration.
//
// Every read is bounded by the buffer. Counts and offsets inside a chunk that point outside it
// (a cue count beyond its payload, a loop record or envelope outside theirs, a label shorter than
// its ID, a format record shorter than 16 bytes) make the file invalid, and so does a channel word
// that does not count the record's channels (IsPlayableChannelConfig). Pure functions: no
// allocation except the markers (category "Processing"), no lock, any thread.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"

class CVxMarkers;

// Records laid over the media bytes, which may sit at any even offset: packed (alignment 1), so
// that reading them in place is never a misaligned access.
#pragma pack(push, 1)

// The "fmt " payload in its full 24-byte form.
struct WaveFormatExtensible {
  VxUInt16 wFormatTag;
  VxUInt16 nChannels;
  VxUInt32 nSamplesPerSec;
  VxUInt32 nAvgBytesPerSec;
  VxUInt16 nBlockAlign;
  VxUInt16 wBitsPerSample;
  VxUInt16 cbSize;
  VxUInt16 wSamplesPerBlock;
  VxUInt32 dwChannelConfig;

  // The channel word decoded (only for records of 24 bytes or more).
  VxChannelConfig GetChannelConfig() const {
    VxChannelConfig c;
    c.Deserialize(dwChannelConfig);
    return c;
  }
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatExtensible) == 24, "the format record is 24 bytes");

constexpr VxUInt16 VX_WAVE_FORMAT_EXTENSIBLE = 0xFFFE;  // PCM media

namespace VxFileParser {

struct FormatInfo {
  VxUInt32 uFormatSize;           // the "fmt " payload size
  WaveFormatExtensible* pFormat;  // into the parsed buffer
};

// The "vxd " payload head; envelope points (u32 position, u16 attenuation, 6 bytes each) follow.
// It lies in the media at any even offset: packed, and read through the accessors.
#pragma pack(push, 1)
struct AnalysisData {
  VxReal32 fLoudnessNormalizationGain;
  VxReal32 fMediaGain;
  VxUInt32 uNumEnvelopePoints;
  VxReal32 fEnvelopePeak;
  VxReal32 LoudnessNormalizationGain() const { return ReadF32(0); }
  VxReal32 MediaGain() const { return ReadF32(4); }
  VxUInt32 NumEnvelopePoints() const { return PointPosition32(8); }
  VxReal32 EnvelopePeak() const { return ReadF32(12); }
  // Point i (below the count); the payload was checked to hold them all.
  VxUInt32 PointPosition(VxUInt32 in_i) const;
  VxUInt16 PointAttenuation(VxUInt32 in_i) const;

 private:
  VxReal32 ReadF32(VxUInt32 in_uOffset) const;
  VxUInt32 PointPosition32(VxUInt32 in_uOffset) const;
};
#pragma pack(pop)
constexpr VxUInt32 kAnalysisHeadSize = 16;
constexpr VxUInt32 kEnvelopePointSize = 6;

struct AnalysisDataChunk {
  VxUInt32 uDataSize;    // 0 without analysis chunk
  AnalysisData* pData;
  AnalysisDataChunk() : uDataSize(0), pData(nullptr) {}
};

struct SeekInfo {
  VxUInt32 uSeekChunkSize;  // 0 without seek chunk
  void* pSeekTable;
  SeekInfo() : uSeekChunkSize(0), pSeekTable(nullptr) {}
};

// Parses a header buffer up to the first "data" chunk. Results: VX_Success ("data" reached after
// "fmt "), VX_InvalidParameter (null buffer, size 0, or a missing required output),
// VX_InvalidFile, VX_AudioFileHeaderTooLarge (the buffer ends before "data"), VX_InsufficientMemory
// (markers). A format record whose channel word (after the plain-mask conversion) is not a
// playable configuration of its channel count is VX_InvalidFile, whether or not the word may be
// rewritten. Outputs already written keep their values on failure; markers allocated stay with
// in_pMarkers (which must be empty on entry), whose owner frees them.
VXRESULT Parse(VxUInt8* in_pBuffer, VxUInt32 in_uSize, FormatInfo& out_format, CVxMarkers* io_pMarkers,
               VxUInt32& out_uLoopStart, VxUInt32& out_uLoopEnd, VxUInt32& out_uDataSize, VxUInt32& out_uDataOffset,
               AnalysisDataChunk* out_pAnalysis, SeekInfo* out_pSeek, bool in_bKeepChannelConfig);

// The "hash" payload of a media of any of the three forms (null when none). VX_Fail when "data"
// comes before any "hash"; else the walk's results.
VXRESULT ReadContentHash(const VxUInt8* in_pBuffer, VxUInt32 in_uSize, const VxUInt8*& out_pHash);

// Narrows data to the "data" payload of a container of the given form ("PLUG", "MIDI"): true.
// Data that is no such container (null, 16 bytes or fewer, another tag, a first chunk other than
// "hash") is raw plug-in or MIDI data: true and unchanged. False for a truncated container or one
// without a complete "data" chunk.
bool GetMediaData(const char* in_pszForm, const VxUInt8*& io_pData, VxUInt32& io_uSize);
inline bool GetPluginMediaData(const VxUInt8*& io_pData, VxUInt32& io_uSize) { return GetMediaData("PLUG", io_pData, io_uSize); }
inline bool GetMidiMediaData(const VxUInt8*& io_pData, VxUInt32& io_uSize) { return GetMediaData("MIDI", io_pData, io_uSize); }

// The monitor code for a parse result: 8 → 17, 96 → 62, any other → 16.
VX::Monitor::ErrorCode ParseResultToMonitorMessage(VXRESULT in_eResult);

// Whether a channel configuration can be played as the samples of in_uChannels channels: a valid
// type other than objects, that many channels, and for a standard configuration one speaker bit a
// channel. The pipeline sizes its buffers and matrices by the count and pans by the mask, so a
// mask that names more speakers than there are channels would be panned past them. The parser
// refuses such a media; a source plug-in's output format is held to the same rule.
bool IsPlayableChannelConfig(VxChannelConfig in_config, VxUInt32 in_uChannels);

}  // namespace VxFileParser

// The form check shared by the parser and the hash reader: the form tag ("WAVE", "PLUG", "MIDI"
// as a little-endian u32) and where the first chunk starts. VX_InvalidFile otherwise.
VXRESULT ValidateRIFF(const VxUInt8* in_pBuffer, VxUInt32 in_uSize, VxUInt32& out_uFormTag, VxUInt32& out_uFirstChunk);

namespace VX {
inline VxUInt8 ChannelMaskToNumChannels(VxUInt32 in_uMask) {
  return (VxUInt8)VxChannelConfig::ChannelMaskToNumChannels(in_uMask);
}
}  // namespace VX
