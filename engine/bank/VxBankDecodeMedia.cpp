// Decoding at load: compressed media of a bank prepared with decoding become 16-bit PCM media
// before they enter the media table, so that their voices play them through the PCM codec.
#include <cstring>

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "bus/VxEffectsMgr.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"

namespace {

constexpr VxUInt16 kTagVorbis = 0xFFFF;
constexpr VxUInt16 kTagOggOpus = 0x3040;
constexpr VxUInt16 kTagVxmOpus = 0x3041;
constexpr VxUInt16 kTagPcm = 0xFFFE;
// The format records of the decoded tags carry the total frames at offset 24.
constexpr VxUInt32 kTotalFramesOffset = 24;

VxUInt32 DecodedCodecID(VxUInt16 in_uTag) {
  switch (in_uTag) {
    case kTagVorbis:
      return 4;
    case kTagOggOpus:
      return 19;
    case kTagVxmOpus:
      return 20;
    default:
      return 0;
  }
}

VxUInt16 Rd16(const VxUInt8* in_p) { return (VxUInt16)(in_p[0] | (in_p[1] << 8)); }
VxUInt32 Rd32(const VxUInt8* in_p) {
  return (VxUInt32)in_p[0] | ((VxUInt32)in_p[1] << 8) | ((VxUInt32)in_p[2] << 16) | ((VxUInt32)in_p[3] << 24);
}
void Wr16(VxUInt8* out_p, VxUInt16 in_v) {
  out_p[0] = (VxUInt8)in_v;
  out_p[1] = (VxUInt8)(in_v >> 8);
}
void Wr32(VxUInt8* out_p, VxUInt32 in_v) {
  for (int i = 0; i < 4; ++i) out_p[i] = (VxUInt8)(in_v >> (8 * i));
}

// Header bytes of the decoded form: a header that does not end on a multiple of 4 gets a JUNK
// chunk (8 bytes and its padding) before the data chunk header, so that the PCM is aligned.
VxUInt64 DecodedHeaderSize(VxUInt32 in_uHeaderSize) {
  const VxUInt32 uRem = in_uHeaderSize & 3u;
  return uRem ? (VxUInt64)in_uHeaderSize + 8u + (4u - uRem) : in_uHeaderSize;
}

}  // namespace

VxUInt64 CVxBankMgr::DecodedMediaSize64(const VxFileParser::FormatInfo& in_format, VxUInt32 in_uHeaderSize) {
  const VxUInt8* pFmt = reinterpret_cast<const VxUInt8*>(in_format.pFormat);
  if (!pFmt || in_format.uFormatSize < kTotalFramesOffset + 4) return 0;
  if (!DecodedCodecID(Rd16(pFmt))) {
    VX_ASSERT(!"Unsupported Decoded media System");
    return 0;
  }
  const VxUInt64 uChannels = Rd16(pFmt + 2);
  const VxUInt64 uFrames = Rd32(pFmt + kTotalFramesOffset);
  // Every factor is below 2^32, so the sum cannot wrap in 64 bits.
  return DecodedHeaderSize(in_uHeaderSize) + uFrames * uChannels * 2u;
}

VxUInt32 CVxBankMgr::GetBufferSizeForDecodedMedia(VxFileParser::FormatInfo& in_format, VxUInt32 /*in_uDataSize*/,
                                                  VxUInt32 in_uHeaderSize) {
  const VxUInt64 uSize = DecodedMediaSize64(in_format, in_uHeaderSize);
  return uSize > 0xFFFFFFFFull ? 0 : (VxUInt32)uSize;
}

VXRESULT CVxBankMgr::DecodeMedia(VxUInt8* out_pOut, VxUInt32 in_uOutSize, VxUInt8* in_pIn, VxUInt32 in_uInSize,
                                 VxUInt32 in_uFormatOffset, VxUInt32 in_uHeaderSize, VxUInt32 in_uBlockAlign,
                                 const VxFileParser::FormatInfo& in_format) {
  const VxUInt8* pFmt = reinterpret_cast<const VxUInt8*>(in_format.pFormat);
  const VxUInt32 uCodecID = pFmt && in_format.uFormatSize >= 2 ? DecodedCodecID(Rd16(pFmt)) : 0;
  if (!uCodecID) {
    VX_ASSERT(!"Unsupported Decode Media Codec.");
    return VX_Fail;
  }
  // The header holds the patched record and ends with the data chunk header; the decoded header
  // must fit the output.
  const VxUInt64 uOutHeader = DecodedHeaderSize(in_uHeaderSize);
  if (!out_pOut || !in_pIn || in_uHeaderSize < 8 || in_uHeaderSize > in_uInSize ||
      (VxUInt64)in_uFormatOffset + 16 > in_uHeaderSize || uOutHeader > in_uOutSize)
    return VX_Fail;

  IVxFileCodec* pCodec = CVxEffectsMgr::AllocFileCodec(CVxEffectsMgr::GetMergedID(VxPluginTypeCodec, 0, uCodecID));
  if (!pCodec) return VX_InsufficientMemory;

  std::memcpy(out_pOut, in_pIn, in_uHeaderSize);
  VxUInt8* pOutFmt = out_pOut + in_uFormatOffset;
  Wr16(pOutFmt, kTagPcm);
  Wr16(pOutFmt + 12, (VxUInt16)in_uBlockAlign);
  Wr16(pOutFmt + 14, 16);
  VxUInt32 uHeader = in_uHeaderSize;
  if (in_uHeaderSize & 3u) {
    // JUNK where the data chunk header was, its padding zeroed, then the data chunk header.
    const VxUInt32 uPad = 4u - (in_uHeaderSize & 3u);
    VxUInt8* pJunk = out_pOut + in_uHeaderSize - 8;
    std::memcpy(pJunk, "JUNK", 4);
    Wr32(pJunk + 4, uPad);
    std::memset(pJunk + 8, 0, uPad);
    std::memcpy(pJunk + 8 + uPad, in_pIn + in_uHeaderSize - 8, 8);
    uHeader = (VxUInt32)uOutHeader;
  }
  VX_ASSERT((uHeader & 0x3) == 0 && "(uDataOffset & 0x3) == 0");

  VXRESULT eResult;
  VxUInt32 uPcmSize = 0;
  {
    CVxFunctionCritical globalLock;
    eResult = pCodec->DecodeFile(out_pOut + uHeader, in_uOutSize - uHeader, in_pIn, in_uInSize, uPcmSize);
  }
  CVxEffectsMgr::FreeFileCodec(CVxEffectsMgr::GetMergedID(VxPluginTypeCodec, 0, uCodecID), pCodec);
  Wr32(out_pOut + uHeader - 4, uPcmSize);
  return eResult;
}

void CVxBankMgr::_ReplaceWithDecodedMedia(VxInt32 in_memID, VxUInt8*& io_pData, VxUInt32& io_uSize) {
  if (!io_pData || !io_uSize) return;
  VxFileParser::FormatInfo format{};
  VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0, uDataOffset = 0;
  if (VxFileParser::Parse(io_pData, io_uSize, format, nullptr, uLoopStart, uLoopEnd, uDataSize, uDataOffset, nullptr,
                          nullptr, true) != VX_Success)
    return;
  if ((VxUInt64)uDataOffset + uDataSize > io_uSize) return;
  if (!format.pFormat || format.uFormatSize < 2 || !DecodedCodecID(format.pFormat->wFormatTag)) return;

  const VxUInt64 uSize = DecodedMediaSize64(format, uDataOffset);
  // A size that does not fit a block, or more than the engine may still take under its memory
  // limit, is refused before anything is asked of the allocator.
  if (uSize == 0 || uSize > 0xFFFFFFFFull) return;
  VX::MemoryMgr::GlobalStats stats;
  VX::MemoryMgr::GetGlobalStats(stats);
  if (stats.uMax && (stats.uUsed >= stats.uMax || uSize > stats.uMax - stats.uUsed)) return;

  const VxUInt32 uNewSize = (VxUInt32)uSize;
  VxUInt8* pNew = static_cast<VxUInt8*>(VxAllocAligned(in_memID, uNewSize, 16));
  if (!pNew) return;
  const VxUInt32 uFormatOffset = (VxUInt32)(reinterpret_cast<VxUInt8*>(format.pFormat) - io_pData);
  const VxUInt32 uBlockAlign = (VxUInt32)format.pFormat->nChannels * 2u;
  if (DecodeMedia(pNew, uNewSize, io_pData, io_uSize, uFormatOffset, uDataOffset, uBlockAlign, format) != VX_Success) {
    VxFree(in_memID, pNew);
    return;
  }
  VxFree(in_memID, io_pData);
  io_pData = pNew;
  io_uSize = uNewSize;
}
