#include "codecs/opus/VxOpusFormat.h"

#include "lower/VxAudioBuffer.h"

namespace VX {
namespace Opus {

StreamInfo ChannelConfigToMapping(VxChannelConfig in_config) {
  StreamInfo s;
  s.uMappingFamily = 255;
  s.uNumCoupledStreams = 0;
  if (in_config.eConfigType == VX_ChannelConfigType_Standard) {
    switch (in_config.uChannelMask) {
      case 0x4: s.uMappingFamily = 0; s.uNumCoupledStreams = 0; break;
      case 0x3: s.uMappingFamily = 0; s.uNumCoupledStreams = 1; break;
      case 0x7: s.uMappingFamily = 1; s.uNumCoupledStreams = 1; break;
      case 0x603: s.uMappingFamily = 1; s.uNumCoupledStreams = 2; break;
      case 0x607: s.uMappingFamily = 1; s.uNumCoupledStreams = 2; break;
      case 0x60F: s.uMappingFamily = 1; s.uNumCoupledStreams = 2; break;
      case 0x63F: s.uMappingFamily = 1; s.uNumCoupledStreams = 3; break;
      default: break;
    }
  }
  s.uNumStreams = (VxUInt8)(in_config.uNumChannels - s.uNumCoupledStreams);
  return s;
}

void WriteChannelMapping(VxUInt8 out_mapping[255], VxUInt8 in_uFamily, VxUInt32 in_uNumChannels) {
  static const VxUInt8 s_aVorbis[8][8] = {
      {0}, {0, 1}, {0, 2, 1}, {0, 1, 2, 3}, {0, 4, 1, 2, 3}, {0, 4, 1, 2, 3, 5}, {0, 6, 1, 2, 3, 4, 5}, {0, 6, 1, 2, 3, 4, 5, 7},
  };
  for (VxUInt32 i = 0; i < 255; ++i) out_mapping[i] = 255;
  const bool bVorbis = in_uFamily == 1 && in_uNumChannels >= 1 && in_uNumChannels <= 8;
  for (VxUInt32 i = 0; i < in_uNumChannels && i < 255; ++i)
    out_mapping[i] = bVorbis ? s_aVorbis[in_uNumChannels - 1][i] : (VxUInt8)i;
}

VxUInt32 DecodedChannelToInterleavedSlot(VxChannelConfig in_config, bool in_bVorbisOrder, VxUInt32 in_uIndex) {
  const bool bStandard = in_config.eConfigType == VX_ChannelConfigType_Standard;
  if (!bStandard || in_config.uNumChannels < 2) return in_uIndex;
  const VxUInt32 uPipeline =
      in_bVorbisOrder ? VxVorbisChannelMappingFunc(in_config, in_uIndex) : VxWaveChannelMappingFunc(in_config, in_uIndex);
  // Interleaved 16-bit media is in mask-bit order; the pipeline puts the LFE last.
  for (VxUInt32 s = 0; s < in_config.uNumChannels; ++s)
    if (VxAudioBuffer::StandardToPipelineIndex(in_config, s) == uPipeline) return s;
  return in_uIndex;
}

}  // namespace Opus
}  // namespace VX
