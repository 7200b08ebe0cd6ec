// The WAVE header of capture files and of media written by the engine: the standard extensible
// form (68 bytes) that captures use, and the media form (52 bytes) whose channel-configuration
// word the media parser reads. All fields little-endian. Pure functions; no allocation.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"

namespace VxFileParser {

constexpr VxUInt32 kStandardHeaderSize = 68;
constexpr VxUInt32 kMediaHeaderSize = 52;

// Format types of FillHeader.
enum FormatType : VxUInt32 {
  WAVEFORMATEX = 0,  // the standard extensible form
  VXM = 1,           // the media form
};

// Room for the larger form.
struct Header {
  VxUInt8 bytes[kStandardHeaderSize];
};

// A sub-format GUID: a 32-bit field, two 16-bit fields and 8 bytes.
struct Guid {
  VxUInt32 data1;
  VxUInt16 data2;
  VxUInt16 data3;
  VxUInt8 data4[8];
};

// Sub-format of the samples: data1 is 1 (integer PCM) for format tag 1, else 3 (IEEE float); the
// rest names the ambisonic B-format family for an ambisonic configuration, else the standard one.
void FillGuid(VxChannelConfig in_channelConfig, Guid& out_guid, VxUInt32 in_uFormatTag);

// Fills the header with placeholder sizes (RIFF 0xFFFFFFFF, data 0). Samples are 16-bit integers
// for format tag 1, 32-bit floats for any other tag. Returns the header size (68 or 52).
VxUInt32 FillHeader(VxUInt32 in_uSampleRate, VxUInt32 in_uFormatTag, VxUInt32 in_eFormatType,
                    VxChannelConfig in_channelConfig, Header& out_header);

// Rewrites the RIFF size (offset 4) and the standard form's data size (offset 64).
void SetStandardHeaderSizes(Header& io_header, VxUInt32 in_uRiffSize, VxUInt32 in_uDataSize);

}  // namespace VxFileParser
