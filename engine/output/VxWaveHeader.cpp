#include "output/VxWaveHeader.h"

#include <cstring>

#include "base/VxAssert.h"

namespace VxFileParser {

namespace {

void Put16(VxUInt8* out_p, VxUInt32 in_v) {
  out_p[0] = (VxUInt8)(in_v & 0xFF);
  out_p[1] = (VxUInt8)((in_v >> 8) & 0xFF);
}
void Put32(VxUInt8* out_p, VxUInt32 in_v) {
  Put16(out_p, in_v & 0xFFFF);
  Put16(out_p + 2, in_v >> 16);
}
void PutTag(VxUInt8* out_p, const char* in_pszTag) { memcpy(out_p, in_pszTag, 4); }

}  // namespace

void FillGuid(VxChannelConfig in_channelConfig, Guid& out_guid, VxUInt32 in_uFormatTag) {
  out_guid.data1 = in_uFormatTag == 1 ? 1u : 3u;
  if (in_channelConfig.eConfigType == VX_ChannelConfigType_Ambisonic) {
    static const VxUInt8 kAmbisonic[8] = {0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    out_guid.data2 = 0x0721;
    out_guid.data3 = 0x11D3;
    memcpy(out_guid.data4, kAmbisonic, 8);
  } else {
    static const VxUInt8 kStandard[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out_guid.data2 = 0x0000;
    out_guid.data3 = 0x0010;
    memcpy(out_guid.data4, kStandard, 8);
  }
}

VxUInt32 FillHeader(VxUInt32 in_uSampleRate, VxUInt32 in_uFormatTag, VxUInt32 in_eFormatType,
                    VxChannelConfig in_channelConfig, Header& out_header) {
  VxUInt8* p = out_header.bytes;
  memset(p, 0, sizeof(out_header.bytes));
  const VxUInt32 uBytesPerSample = in_uFormatTag == 1 ? 2u : 4u;
  const VxUInt32 uChannels = in_channelConfig.uNumChannels;
  const VxUInt32 uBlockAlign = uChannels * uBytesPerSample;
  const bool bStandard = in_eFormatType == WAVEFORMATEX;
  if (!bStandard) VX_ASSERT(in_eFormatType == VXM);  // any other type is written in the media form

  PutTag(p + 0, "RIFF");
  Put32(p + 4, 0xFFFFFFFFu);
  PutTag(p + 8, "WAVE");
  PutTag(p + 12, "fmt ");
  Put32(p + 16, bStandard ? 40u : 24u);
  Put16(p + 20, 0xFFFE);  // extensible format
  Put16(p + 22, uChannels);
  Put32(p + 24, in_uSampleRate);
  Put32(p + 28, in_uSampleRate * uBlockAlign);
  Put16(p + 32, uBlockAlign);
  Put16(p + 34, uBytesPerSample * 8);
  if (bStandard) {
    Put16(p + 36, 22);  // extension size
    Put16(p + 38, 0);   // valid bits left at 0
    Put32(p + 40, in_channelConfig.uChannelMask);
    Guid guid;
    FillGuid(in_channelConfig, guid, in_uFormatTag);
    Put32(p + 44, guid.data1);
    Put16(p + 48, guid.data2);
    Put16(p + 50, guid.data3);
    memcpy(p + 52, guid.data4, 8);
    PutTag(p + 60, "data");
    Put32(p + 64, 0);
    return kStandardHeaderSize;
  }
  // Media form: the serialized channel configuration (count, type, mask) in one word.
  Put16(p + 36, 0);
  Put16(p + 38, 0);
  Put32(p + 40, (uChannels & 0xFF) | ((VxUInt32)in_channelConfig.eConfigType << 8) |
                    ((VxUInt32)in_channelConfig.uChannelMask << 12));
  PutTag(p + 44, "data");
  Put32(p + 48, 0);
  return kMediaHeaderSize;
}

void SetStandardHeaderSizes(Header& io_header, VxUInt32 in_uRiffSize, VxUInt32 in_uDataSize) {
  Put32(io_header.bytes + 4, in_uRiffSize);
  Put32(io_header.bytes + 64, in_uDataSize);
}

}  // namespace VxFileParser
