#include "codecs/vorbis/VxVorbisMedia.h"

#include <cstring>

#include "voice/VxFileParser.h"

namespace VX {
namespace Vorbis {

SeekPoint LookUpSeekTable(const VxUInt8* in_pSeekTable, VxUInt32 in_uSeekTableSize, VxUInt32 in_uFirstAudioPacketOffset,
                          VxUInt32 in_uTargetFrame) {
  const VxUInt32 uEntries = in_pSeekTable ? in_uSeekTableSize / 4 : 0;
  if (in_uTargetFrame == 0 || uEntries == 0) return {0, in_uFirstAudioPacketOffset};
  VxUInt64 uFrame = 0, uBytes = 0;
  VxUInt32 i = 0;
  for (; i < uEntries; ++i) {
    VxVorbisSeekEntry e;
    std::memcpy(&e, in_pSeekTable + 4 * i, 4);
    if (uFrame + e.uFrames > in_uTargetFrame) break;
    uFrame += e.uFrames;
    uBytes += e.uBytes;
  }
  if (i == 0) return {0, in_uFirstAudioPacketOffset};
  // Group sizes are 16-bit and counted from the end of the table: 2^16 entries at most sum to
  // less than 2^32 bytes past it.
  return {(VxUInt32)uFrame, (VxUInt32)(in_uSeekTableSize + uBytes)};
}

VXRESULT ReadFormat(const void* in_pFormat, VxUInt32 in_uFormatSize, WaveFormatVorbis& out_fmt) {
  if (!in_pFormat || in_uFormatSize < 2) return VX_InvalidFile;
  VxUInt16 uTag;
  std::memcpy(&uTag, in_pFormat, 2);
  if (uTag != VX_WAVE_FORMAT_VORBIS) return VX_FileFormatMismatch;
  if (in_uFormatSize != sizeof(WaveFormatVorbis)) return VX_InvalidFile;
  std::memcpy(&out_fmt, in_pFormat, sizeof(out_fmt));
  return VX_Success;
}

bool HasDecodableChannels(const WaveFormatVorbis& in_fmt) {
  VxChannelConfig cfg;
  cfg.Deserialize(in_fmt.dwChannelConfig);
  return VxFileParser::IsPlayableChannelConfig(cfg, in_fmt.nChannels) && cfg.uNumChannels <= (VxUInt32)kMaxDecodeChannels;
}

VxInt32 LfeIndex(VxUInt32 in_uChannelConfig) {
  VxChannelConfig cfg;
  cfg.Deserialize(in_uChannelConfig);
  const VxUInt32 uChannels = NumChannels(in_uChannelConfig);
  if (cfg.eConfigType == VX_ChannelConfigType_Standard && (cfg.uChannelMask & VX_SPEAKER_LOW_FREQUENCY))
    return (VxInt32)VxChannelConfig::ChannelMaskToNumChannels(cfg.uChannelMask & 0x7);
  return (VxInt32)uChannels + 1;
}

}  // namespace Vorbis
}  // namespace VX
