/*
 * Decodes a whole Ogg Opus media held in memory into interleaved 16-bit PCM in one call. The
 * parser locates the format record and the data, opusfile reads the data in place, and the decoded
 * floats are converted and moved to the output's channel order. Output space the stream does not
 * fill is zeroed and counted in the reported size.
 */
#include "codecs/opus/VxOpusFileCodec.h"

#include <opusfile.h>

#include <cstring>

#include "codecs/opus/VxOggOpusReader.h"
#include "codecs/opus/VxOpusFormat.h"
#include "voice/VxFileParser.h"

VXRESULT CVxOpusFileCodec::DecodeFile(VxUInt8* in_pDst, VxUInt32 in_uDstCapacity, VxUInt8* in_pSrc, VxUInt32 in_uSrcSize,
                                      VxUInt32& out_uSize) {
  out_uSize = 0;
  if (!in_pDst || !in_pSrc) return VX_InvalidParameter;
  VxFileParser::FormatInfo fi;
  VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0, uDataOffset = 0;
  const VXRESULT e = VxFileParser::Parse(in_pSrc, in_uSrcSize, fi, nullptr, uLoopStart, uLoopEnd, uDataSize, uDataOffset,
                                         nullptr, nullptr, false);
  if (e != VX_Success) return e;
  // The sum is taken in 64 bits: offset 0x20 plus size 0xFFFFFFF0 would wrap to 0x10 in 32 bits
  // and pass.
  if (!fi.pFormat || fi.uFormatSize != sizeof(WaveFormatOpus) || (VxUInt64)uDataOffset + uDataSize > in_uSrcSize)
    return VX_InvalidFile;
  WaveFormatOpus fmt;
  // Copied rather than cast, so the record may lie at any alignment in the source.
  std::memcpy(&fmt, fi.pFormat, sizeof(fmt));
  if (fmt.wFormatTag != VX_WAVE_FORMAT_OPUS) return VX_InvalidFile;
  VxChannelConfig cfg;
  cfg.Deserialize(fmt.dwChannelConfig);

  int err = 0;
  OggOpusFile* pReader = op_open_memory(in_pSrc + uDataOffset, uDataSize, &err);
  if (!pReader) return (err == OP_EBADHEADER || err == OP_ENOTFORMAT) ? VX_InvalidFile : VX_Fail;
  const OpusHead* pHead = op_head(pReader, 0);
  const VxUInt32 uChannels = pHead ? (VxUInt32)pHead->channel_count : 0;
  // The record and the stream must agree on the layout, or the slots below would be wrong.
  if (uChannels == 0 || uChannels != cfg.uNumChannels || op_link_count(pReader) != 1) {
    op_free(pReader);
    return VX_InvalidFile;
  }
  // Mono and stereo packets decode through the single-stream decoder.
  CVxOggOpusSingleStream singleStream;
  // Each return below frees the reader first; the decoder state goes afterwards, with
  // singleStream's destructor, so the reader never outlives it.
  const VXRESULT eAttach = singleStream.Attach(pReader);
  if (eAttach != VX_Success) {
    op_free(pReader);
    return eAttach;
  }
  const bool bVorbis = pHead->mapping_family == 1;
  VxUInt32 aSlots[255];
  for (VxUInt32 c = 0; c < uChannels; ++c) aSlots[c] = VX::Opus::DecodedChannelToInterleavedSlot(cfg, bVorbis, c);

  VxInt16* pOut = (VxInt16*)in_pDst;
  // Whole frames only: 4099 bytes of stereo give 1024 frames, and the 3 bytes left over are zeroed
  // at the end.
  const VxUInt32 uFramesFit = in_uDstCapacity / (2u * uChannels);
  VxUInt32 uWritten = 0;
  float aPcm[4096];  // opusfile hands out what fits and keeps the rest
  VXRESULT eResult = VX_Success;
  while (uWritten < uFramesFit) {
    const int n = op_read_float(pReader, aPcm, (int)(sizeof(aPcm) / sizeof(aPcm[0])), nullptr);
    if (n == 0) break;
    // A hole in the data is negative too and ends the decode. out_uSize then stays 0, though
    // earlier frames may already be in the output.
    if (n < 0) {
      eResult = VX_Fail;
      break;
    }
    VxUInt32 uFrames = (VxUInt32)n;
    // Never past the output, whatever the stream holds.
    if (uFrames > uFramesFit - uWritten) uFrames = uFramesFit - uWritten;
    for (VxUInt32 i = 0; i < uFrames; ++i)
      for (VxUInt32 c = 0; c < uChannels; ++c)
        pOut[(size_t)(uWritten + i) * uChannels + aSlots[c]] = VX::Opus::FloatToPcm16(aPcm[(size_t)i * uChannels + c]);
    uWritten += uFrames;
  }
  op_free(pReader);
  if (eResult != VX_Success) return eResult;
  const size_t uBytes = (size_t)uWritten * uChannels * 2u;
  std::memset(in_pDst + uBytes, 0, in_uDstCapacity - uBytes);
  out_uSize = in_uDstCapacity;
  return VX_Success;
}
