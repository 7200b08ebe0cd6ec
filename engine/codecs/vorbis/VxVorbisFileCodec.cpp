#include "codecs/vorbis/VxVorbisFileCodec.h"

#include <cstring>

#include "codecs/opus/VxOpusFormat.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "codecs/vorbis/VxVorbisDecode.h"
#include "voice/VxFileParser.h"

using namespace VX::Vorbis;

namespace {

// The setup packet and the audio packets behind it, inside the data chunk.
struct FileLayout {
  const VxUInt8* pSetup;
  VxUInt32 uSetupSize;
  const VxUInt8* pPackets;
  VxUInt32 uPacketBytes;
};

bool Locate(const VxUInt8* in_pData, VxUInt32 in_uDataSize, const VorbisInfo& in_info, FileLayout& out) {
  // The setup prefix and its packet, then at least 8 bytes (a first audio packet's prefix and
  // data, or the reader's spare bytes) must lie in the data.
  if ((VxUInt64)in_info.dwSeekTableSize + 2 > in_uDataSize) return false;
  const VxUInt8* p = in_pData + in_info.dwSeekTableSize;
  const VxUInt32 uSetup = (VxUInt32)p[0] | ((VxUInt32)p[1] << 8);
  const VxUInt64 uEnd = (VxUInt64)in_info.dwSeekTableSize + 2 + uSetup;
  if (uEnd + 8 > in_uDataSize) return false;
  out.pSetup = p + 2;
  out.uSetupSize = uSetup;
  out.pPackets = in_pData + uEnd;
  out.uPacketBytes = in_uDataSize - (VxUInt32)uEnd;
  return true;
}

}  // namespace

VXRESULT CVxVorbisFileCodec::DecodeFile(VxUInt8* in_pDst, VxUInt32 in_uDstCapacity, VxUInt8* in_pSrc, VxUInt32 in_uSrcSize,
                                        VxUInt32& out_uSize) {
  out_uSize = 0;
  if (!in_pDst || !in_pSrc) return VX_InvalidParameter;
  VxFileParser::FormatInfo fi{};
  VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0, uDataOffset = 0;
  const VXRESULT eParse = VxFileParser::Parse(in_pSrc, in_uSrcSize, fi, nullptr, uLoopStart, uLoopEnd, uDataSize,
                                              uDataOffset, nullptr, nullptr, false);
  if (eParse != VX_Success) return eParse;
  WaveFormatVorbis fmt;
  if (ReadFormat(fi.pFormat, fi.uFormatSize, fmt) != VX_Success) return VX_InvalidFile;
  if ((VxUInt64)uDataOffset + uDataSize > in_uSrcSize) return VX_InvalidFile;
  FileLayout layout;
  if (!Locate(in_pSrc + uDataOffset, uDataSize, fmt.vorbisInfo, layout)) return VX_InvalidFile;

  VxVorbisSourceState state;
  std::memset(&state, 0, sizeof(state));
  state.VorbisInfo = fmt.vorbisInfo;
  state.TremorInfo.uChannelConfig = fmt.dwChannelConfig;
  state.TremorInfo.ReturnInfo.eDecoderState = INITIALIZED;
  const VxUInt32 uChannels = NumChannels(fmt.dwChannelConfig);
  // The interleave follows the record's channel count; the decoder's planes, the channel word's.
  if (uChannels == 0 || uChannels != fmt.nChannels) return VX_InvalidFile;

  VX::Monitor::ErrorCode eCode = VX::Monitor::ErrorCode_InvalidAudioFileHeader;
  const codec_setup_info* pSetup = g_VorbisCodebookMgr.Decodebook(state, layout.pSetup, layout.uSetupSize, eCode);
  if (!pSetup) return VX_Fail;
  vorbis_dsp_state& dsp = state.TremorInfo.VorbisDSPState;
  VXRESULT eResult = VX_Fail;
  float* pOut = nullptr;
  VxUInt32 uOutSize = 0;
  if (vorbis_dsp_init(&dsp, pSetup, (VxInt32)uChannels) == 0) {
    state.TremorInfo.ReturnInfo.eDecoderState = PACKET_STREAM;
    vorbis_dsp_restart(&dsp, 0, fmt.vorbisInfo.uEndDiscard);
    const VxUInt64 uCapacity = in_uDstCapacity / 2;  // samples
    const VxUInt64 uWanted = (VxUInt64)fmt.dwTotalPCMFrames * uChannels;
    VxInt16* pDst = reinterpret_cast<VxInt16*>(in_pDst);
    const VxUInt8* pIn = layout.pPackets;
    VxUInt32 uInLeft = layout.uPacketBytes;
    VxUInt64 uWritten = 0;
    // The decoder puts the low-frequency channel on the last plane; 16-bit media interleave by
    // mask bit, so it goes back to its stored place.
    VxUInt32 aSlot[256];
    const VxUInt32 uLfe = (VxUInt32)LfeIndex(fmt.dwChannelConfig);
    for (VxUInt32 h = 0; h < uChannels; ++h)
      aSlot[h] = uLfe >= uChannels ? h : h == uChannels - 1 ? uLfe : h < uLfe ? h : h + 1;
    // A destination that cannot hold the whole media fails at once, before any decoding.
    eResult = uWanted <= uCapacity ? VX_Success : VX_Fail;
    while (eResult == VX_Success && uWritten < uWanted) {
      VxTremorInfo& ti = state.TremorInfo;
      ti.bNoMoreInputPackets = 1;
      ti.uInputDataSize = uInLeft;
      ti.ReturnInfo.uFramesProduced = 0;
      if (uInLeft == 0) {
        eResult = VX_Fail;  // the packets ended before the total frames
        break;
      }
      DecodeVorbis(&ti, fmt.vorbisInfo.uPacketSizeMax, pIn, pOut, uOutSize);
      const VXRESULT eStatus = ti.ReturnInfo.eDecoderStatus;
      const VxUInt32 uFrames = ti.ReturnInfo.uFramesProduced;
      if (eStatus == VX_Fail || (uFrames == 0 && eStatus != VX_DataReady)) {
        eResult = VX_Fail;
        break;
      }
      // Never past the destination, whatever the packets hold.
      const VxUInt64 uTake = uFrames * (VxUInt64)uChannels > uWanted - uWritten ? (uWanted - uWritten) / uChannels : uFrames;
      for (VxUInt64 f = 0; f < uTake; ++f)
        for (VxUInt32 c = 0; c < uChannels; ++c) pDst[uWritten + f * uChannels + aSlot[c]] = VX::Opus::FloatToPcm16(pOut[c * uFrames + f]);
      uWritten += uTake * uChannels;
      pIn += ti.ReturnInfo.uInputDataConsumed;
      uInLeft -= ti.ReturnInfo.uInputDataConsumed;
      if (uWritten < uWanted && eStatus == VX_NoMoreData) eResult = VX_Fail;
    }
    if (eResult == VX_Success) out_uSize = (VxUInt32)(uWritten * 2);
  }
  FreeVorbisOutput(pOut, uOutSize);
  vorbis_dsp_clear(&dsp);
  g_VorbisCodebookMgr.ReleaseCodebook(state);
  return eResult;
}
