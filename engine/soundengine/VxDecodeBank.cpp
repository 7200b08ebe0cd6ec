// A bank in memory turned into an equivalent bank whose compressed media are decoded to 16-bit
// PCM, so that a game pays the decoding once and keeps the result. Two passes over the chunks:
// the size, then the copy. Every size and offset the bank gives is checked against the source
// block before it is used, and nothing is written outside the output block.
#include "soundengine/VxDecodeBank.h"

#include <cstring>

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "voice/VxFileParser.h"

namespace VX {
namespace SoundEngine {
namespace {

constexpr VxUInt32 kTagDIDX = 0x58444944u;  // "DIDX"
constexpr VxUInt32 kTagDATA = 0x41544144u;  // "DATA"
constexpr VxUInt32 kIndexEntrySize = 12;

VxUInt32 Rd32(const VxUInt8* in_p) {
  return (VxUInt32)in_p[0] | ((VxUInt32)in_p[1] << 8) | ((VxUInt32)in_p[2] << 16) | ((VxUInt32)in_p[3] << 24);
}
void Wr32(VxUInt8* out_p, VxUInt32 in_u) {
  out_p[0] = (VxUInt8)in_u;
  out_p[1] = (VxUInt8)(in_u >> 8);
  out_p[2] = (VxUInt8)(in_u >> 16);
  out_p[3] = (VxUInt8)(in_u >> 24);
}
VxUInt64 Round16(VxUInt64 in_u) { return (in_u + 15) & ~(VxUInt64)15; }

bool IsDecodedTag(VxUInt16 in_tag) { return in_tag == 0xFFFF || in_tag == 0x3040 || in_tag == 0x3041; }

// One media of the index, as both passes see it.
struct Media {
  VxUInt32 id = 0;
  const VxUInt8* pData = nullptr;  // in the source DATA body
  VxUInt32 uSize = 0;
  bool bDecode = false;
  VxFileParser::FormatInfo format = {0, nullptr};
  VxUInt32 uDataOffset = 0;
  VxUInt32 uDecodedSize = 0;
};

// Reads index entry in_uIndex and parses its media: VX_Success (a media to copy or decode),
// VX_InvalidFile for an entry outside the DATA body, or the parser's own refusal.
VXRESULT ReadMedia(const VxUInt8* in_pIndex, VxUInt32 in_uIndex, const VxUInt8* in_pDataBody, VxUInt32 in_uDataSize,
                   Media& out_media) {
  const VxUInt8* pEntry = in_pIndex + (size_t)in_uIndex * kIndexEntrySize;
  out_media = Media();
  out_media.id = Rd32(pEntry);
  const VxUInt32 uOffset = Rd32(pEntry + 4);
  out_media.uSize = Rd32(pEntry + 8);
  if ((VxUInt64)uOffset + out_media.uSize > in_uDataSize) return VX_InvalidFile;
  out_media.pData = in_pDataBody + uOffset;
  if (out_media.uSize == 0) return VX_Success;
  VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0;
  // The parser takes a writable buffer for the markers it could collect; none are asked for.
  const VXRESULT eParse = VxFileParser::Parse(const_cast<VxUInt8*>(out_media.pData), out_media.uSize, out_media.format,
                                              nullptr, uLoopStart, uLoopEnd, uDataSize, out_media.uDataOffset, nullptr,
                                              nullptr, false);
  if (eParse == VX_InvalidFile) return VX_Success;  // not a media this call understands: copied
  if (eParse != VX_Success) return eParse;
  const VxUInt8* pFmt = reinterpret_cast<const VxUInt8*>(out_media.format.pFormat);
  if (!pFmt || out_media.format.uFormatSize < 4) return VX_Success;
  const VxUInt16 tag = (VxUInt16)(pFmt[0] | (pFmt[1] << 8));
  // A media whose data runs past its size (a prefetch) is copied as it stands.
  if (!IsDecodedTag(tag) || (VxUInt64)out_media.uDataOffset + uDataSize > out_media.uSize) return VX_Success;
  out_media.uDecodedSize = CVxBankMgr::GetBufferSizeForDecodedMedia(out_media.format, uDataSize, out_media.uDataOffset);
  out_media.bDecode = out_media.uDecodedSize != 0;
  return VX_Success;
}

VxUInt64 ShareOf(const Media& in_media) {
  return Round16(in_media.bDecode ? in_media.uDecodedSize : in_media.uSize);
}

}  // namespace

VXRESULT DecodeBank(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize, VxMemID in_poolForDecodedBank,
                    void*& out_pDecodedBankPtr, VxUInt32& out_uDecodedBankSize) {
  const VxUInt8* pIn = static_cast<const VxUInt8*>(in_pInMemoryBankPtr);
  if (!pIn && in_uInMemoryBankSize) return VX_InvalidParameter;

  // ---- Pass 1: the size ----
  const VxUInt8* pIndex = nullptr;
  VxUInt32 uIndexEntries = 0;
  const VxUInt8* pDataBody = nullptr;
  VxUInt32 uDataSize = 0;
  bool bDataBeforeIndex = false;
  VxUInt64 uTotal = 0;
  for (VxUInt64 uAt = 0; uAt < in_uInMemoryBankSize;) {
    if (in_uInMemoryBankSize - uAt < 8) return VX_InvalidFile;
    const VxUInt32 tag = Rd32(pIn + uAt);
    const VxUInt32 uBody = Rd32(pIn + uAt + 4);
    if (uBody > in_uInMemoryBankSize - uAt - 8) return VX_InvalidFile;
    if (tag == kTagDIDX) {
      if (pIndex) return VX_InvalidFile;  // one index lays the media out
      pIndex = pIn + uAt + 8;
      uIndexEntries = uBody / kIndexEntrySize;
    } else if (tag == kTagDATA) {
      if (pDataBody) return VX_InvalidFile;
      pDataBody = pIn + uAt + 8;
      uDataSize = uBody;
      bDataBeforeIndex = pIndex == nullptr;
    }
    uTotal += tag == kTagDATA ? 8 : (VxUInt64)uBody + 8;
    uAt += 8 + (VxUInt64)uBody;
  }
  // The media are laid out from the index: data met before it has nothing to place it by.
  if (pDataBody && pIndex && bDataBeforeIndex) return VX_InvalidFile;
  if (pDataBody && !pIndex) return VX_InvalidFile;
  const bool bMedia = pIndex && pDataBody;
  if (bMedia) {
    for (VxUInt32 i = 0; i < uIndexEntries; ++i) {
      Media m;
      const VXRESULT e = ReadMedia(pIndex, i, pDataBody, uDataSize, m);
      if (e != VX_Success) return e;
      uTotal += ShareOf(m);
    }
  }
  // Sums of shares past what a 32-bit size says cannot be allocated (nor described).
  if (uTotal > 0xFFFFFFFFull) return VX_InsufficientMemory;
  out_uDecodedBankSize = (VxUInt32)uTotal;

  // ---- The output block ----
  bool bOwnBlock = false;
  if (in_poolForDecodedBank == -1) {
    if (!out_pDecodedBankPtr) return VX_Success;  // a size query
  } else {
    VX_ASSERT(out_pDecodedBankPtr == NULL && "out_pDecodedBankPtr == NULL");
    out_pDecodedBankPtr = VxAlloc(in_poolForDecodedBank, uTotal ? (size_t)uTotal : 1);
    if (!out_pDecodedBankPtr) return VX_InsufficientMemory;
    bOwnBlock = true;
  }
  VxUInt8* const pOut = static_cast<VxUInt8*>(out_pDecodedBankPtr);
  VxUInt8* const pOutEnd = pOut + uTotal;

  // ---- Pass 2: the copy ----
  VXRESULT eRes = VX_Success;
  VxUInt8* pW = pOut;
  VxUInt8* pOutIndex = nullptr;
  for (VxUInt64 uAt = 0; uAt < in_uInMemoryBankSize && eRes == VX_Success;) {
    const VxUInt32 tag = Rd32(pIn + uAt);
    const VxUInt32 uBody = Rd32(pIn + uAt + 4);
    std::memcpy(pW, pIn + uAt, 8);
    VxUInt8* pHeader = pW;
    pW += 8;
    if (tag == kTagDIDX && bMedia) {
      pOutIndex = pW;
      std::memset(pW, 0, uBody);  // entries written with the media; a remainder stays zero
      pW += uBody;
    } else if (tag == kTagDATA && bMedia) {
      VxUInt8* const pBody = pW;
      for (VxUInt32 i = 0; i < uIndexEntries; ++i) {
        Media m;
        eRes = ReadMedia(pIndex, i, pDataBody, uDataSize, m);
        if (eRes != VX_Success) break;
        VxUInt32 uWritten = m.uSize;
        if (m.bDecode) {
          // The decoder is given the media's own decoded size: within what is left of the block,
          // and no more, since a whole-file decoder fills what it is given (the Opus one goes on
          // past the media's frame count into the next media's place).
          const VxUInt32 uFmtOffset = (VxUInt32)(reinterpret_cast<const VxUInt8*>(m.format.pFormat) - m.pData);
          const VxUInt8* pFmt = reinterpret_cast<const VxUInt8*>(m.format.pFormat);
          const VxUInt32 uChannels = (VxUInt32)(pFmt[2] | (pFmt[3] << 8));
          VX_ASSERT((VxUInt64)(pOutEnd - pW) >= m.uDecodedSize);
          eRes = CVxBankMgr::DecodeMedia(pW, m.uDecodedSize, const_cast<VxUInt8*>(m.pData), m.uSize, uFmtOffset,
                                         m.uDataOffset, 2 * uChannels, m.format);
          if (eRes != VX_Success) break;
          uWritten = m.uDecodedSize;
        } else if (m.uSize) {
          std::memcpy(pW, m.pData, m.uSize);
        }
        // The padding to the next 16-byte boundary is zeroed: games store these blocks.
        const VxUInt64 uShare = ShareOf(m);
        std::memset(pW + uWritten, 0, (size_t)(uShare - uWritten));
        VxUInt8* pEntry = pOutIndex + (size_t)i * kIndexEntrySize;
        Wr32(pEntry, m.id);
        Wr32(pEntry + 4, (VxUInt32)(pW - pBody));
        Wr32(pEntry + 8, uWritten);
        pW += uShare;
      }
      Wr32(pHeader + 4, (VxUInt32)(pW - pBody));
    } else {
      std::memcpy(pW, pIn + uAt + 8, uBody);
      pW += uBody;
    }
    uAt += 8 + (VxUInt64)uBody;
  }
  if (eRes != VX_Success && bOwnBlock) {
    VxFree(in_poolForDecodedBank, out_pDecodedBankPtr);
    out_pDecodedBankPtr = nullptr;
  }
  return eRes;
}

}  // namespace SoundEngine
}  // namespace VX
