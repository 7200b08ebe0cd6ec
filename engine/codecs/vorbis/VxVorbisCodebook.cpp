// Unpacking library codebooks into decode tables, and the setup allocator.
#include "codecs/vorbis/VxVorbisCodebook.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

namespace VX {
namespace Vorbis {

const VxUInt32 bitwise_mask[34] = {
    0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000F, 0x0000001F, 0x0000003F, 0x0000007F, 0x000000FF,
    0x000001FF, 0x000003FF, 0x000007FF, 0x00000FFF, 0x00001FFF, 0x00003FFF, 0x00007FFF, 0x0000FFFF, 0x0001FFFF,
    0x0003FFFF, 0x0007FFFF, 0x000FFFFF, 0x001FFFFF, 0x003FFFFF, 0x007FFFFF, 0x00FFFFFF, 0x01FFFFFF, 0x03FFFFFF,
    0x07FFFFFF, 0x0FFFFFFF, 0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x00000000};

// ---- allocator ----------------------------------------------------------------------------------

VxUInt16* CVxVorbisAllocator::Scratch(VxUInt32 in_uSlot, VxUInt32 in_uCount) {
  Scratch_& s = m_scratch[in_uSlot];
  if (s.uCapacity < in_uCount) {
    VxUInt32 cap = s.uCapacity + 256;
    if (cap < in_uCount) cap = in_uCount;
    VxUInt16* p = static_cast<VxUInt16*>(VxAlloc(VxMemID_Processing, cap * sizeof(VxUInt16)));
    if (!p) return nullptr;
    VxFree(VxMemID_Processing, s.p);
    s.p = p;
    s.uCapacity = cap;
  }
  return s.p;
}

void CVxVorbisAllocator::FreeScratch() {
  for (Scratch_& s : m_scratch) {
    VxFree(VxMemID_Processing, s.p);
    s = Scratch_();
  }
}

VxInt32 CVxVorbisAllocator::InitArena(VxUInt32 in_uCapacity) {
  VxFree(VxMemID_Processing, m_pArena);
  m_pArena = static_cast<VxUInt8*>(VxAllocAligned(VxMemID_Processing, in_uCapacity ? in_uCapacity : 4, 16));
  m_pArenaNext = m_pArena;
  m_uArenaUsed = 0;
  m_uArenaCapacity = m_pArena ? in_uCapacity : 0;
  m_bArenaOverflow = false;
  return m_pArena ? VX_VORBIS_OK : VX_VORBIS_ENOMEM;
}

void* CVxVorbisAllocator::ArenaAlloc(VxUInt32 in_uSize) {
  // Multiples of 8 keep every record (they hold pointers) aligned.
  const VxUInt32 size = (in_uSize + 7) & ~7u;
  if (!m_pArena || size > m_uArenaCapacity - m_uArenaUsed || size < in_uSize) {
    m_bArenaOverflow = true;
    return nullptr;
  }
  void* p = m_pArenaNext;
  std::memset(p, 0, size);
  m_pArenaNext += size;
  m_uArenaUsed += size;
  return p;
}

void CVxVorbisAllocator::Term() {
  FreeScratch();
  VxFree(VxMemID_Processing, m_pArena);
  m_pArena = m_pArenaNext = nullptr;
  m_uArenaUsed = m_uArenaCapacity = 0;
  m_bArenaOverflow = false;
  m_uEstimate = 0;
}

// ---- unpacking ----------------------------------------------------------------------------------

namespace {

// The largest r with r^dim <= entries (the value count of a lookup book).
VxUInt32 QuantVals(VxUInt32 in_uEntries, VxUInt32 in_uDim) {
  VxUInt32 r = 1;
  for (;;) {
    VxUInt64 p = 1;
    for (VxUInt32 i = 0; i < in_uDim && p <= in_uEntries; ++i) p *= (r + 1);
    if (p > in_uEntries) return r;
    ++r;
  }
}

// A Vorbis float field in units of 1/256; false when it is off that grid or out of range.
bool FixedPoint256(VxUInt32 in_uField, VxInt32& out_v) {
  VxInt64 m = in_uField & 0x1FFFFF;
  const VxInt32 shift = (VxInt32)((in_uField >> 21) & 0x3FF) - 788 + 8;
  if (m != 0) {
    if (shift >= 0) {
      if (shift > 30) return false;
      m <<= shift;
    } else {
      if (shift < -30 || (m & ((1LL << -shift) - 1))) return false;
      m >>= -shift;
    }
  }
  if (m > (1 << 29)) return false;
  out_v = (VxInt32)((in_uField & 0x80000000u) ? -m : m);
  return true;
}

}  // namespace

void vorbis_book_clear(codebook* io_pBook) {
  VxFree(VxMemID_Processing, io_pBook->pFirst);
  VxFree(VxMemID_Processing, io_pBook->pResidueParams);
  std::memset(io_pBook, 0, sizeof(*io_pBook));
}

VxInt32 vorbis_book_unpack(oggpack_buffer* in_pReader, codebook* out_pBook, CVxVorbisAllocator& io_alloc,
                           VxInt32 in_iChannelMode) {
  std::memset(out_pBook, 0, sizeof(*out_pBook));
  oggpack_buffer* r = in_pReader;
  const VxUInt32 dim = oggpack_read_var(r, 4);
  const VxUInt32 entries = oggpack_read_var(r, 14);
  if (dim == 0 || entries == 0) return VX_VORBIS_EBADHEADER;
  // Lengths in scratch 0 (one byte each), codewords in scratch 1 (two words each).
  VxUInt8* lengths = reinterpret_cast<VxUInt8*>(io_alloc.Scratch(0, (entries + 1) / 2));
  VxUInt32* codes = reinterpret_cast<VxUInt32*>(io_alloc.Scratch(1, 2 * entries));
  if (!lengths || !codes) return VX_VORBIS_ENOMEM;
  std::memset(lengths, 0, entries);
  if (oggpack_read_var(r, 1)) {
    // Ordered: runs of rising lengths; a run never passes the entry count.
    VxUInt32 len = oggpack_read_var(r, 5) + 1, cur = 0;
    while (cur < entries) {
      if (len > 32) return VX_VORBIS_EBADHEADER;
      VxUInt32 num = oggpack_read_var(r, vx_ilog(entries - cur));
      if (num > entries - cur) num = entries - cur;
      std::memset(lengths + cur, (int)len, num);
      cur += num;
      ++len;
    }
  } else {
    const VxInt32 w = (VxInt32)oggpack_read_var(r, 3);
    const bool sparse = oggpack_read_var(r, 1) != 0;
    for (VxUInt32 i = 0; i < entries; ++i) {
      if (!sparse || oggpack_read_var(r, 1)) lengths[i] = (VxUInt8)(oggpack_read_var(r, w) + 1);
    }
  }
  const bool lookup = oggpack_read_var(r, 1) != 0;
  VxUInt32 quantvals = 0, bits = 0;
  VxInt32 minimum = 0, delta = 0;
  VxUInt16* mults = nullptr;
  if (lookup) {
    const VxUInt32 minField = oggpack_read_var(r, 32);
    const VxUInt32 delField = oggpack_read_var(r, 32);
    bits = oggpack_read_var(r, 4) + 1;
    oggpack_read_var(r, 1);  // sequence flag: the library holds no accumulating books
    if (!FixedPoint256(minField, minimum) || !FixedPoint256(delField, delta)) return VX_VORBIS_EBADHEADER;
    if (dim * bits > 32) return VX_VORBIS_EBADHEADER;
    quantvals = QuantVals(entries, dim);
    mults = io_alloc.Scratch(2, quantvals);
    if (!mults) return VX_VORBIS_ENOMEM;
    for (VxUInt32 i = 0; i < quantvals; ++i) mults[i] = (VxUInt16)oggpack_read_var(r, (VxInt32)bits);
  }

  // Canonical codewords in entry order (the Vorbis I marker walk), then bit-reversed: the reader
  // takes the first bit of a codeword from the low end.
  VxUInt32 marker[33] = {0};
  VxUInt32 used = 0, minLen = 33, maxLen = 0;
  for (VxUInt32 i = 0; i < entries; ++i) {
    const VxUInt32 len = lengths[i];
    if (!len) continue;
    ++used;
    minLen = len < minLen ? len : minLen;
    maxLen = len > maxLen ? len : maxLen;
    VxUInt32 entry = marker[len];
    if (len < 32 && (entry >> len)) return VX_VORBIS_EBADHEADER;  // overspecified
    codes[i] = entry;
    for (VxUInt32 j = len; j > 0; --j) {
      if (marker[j] & 1) {
        marker[j] = (j == 1) ? marker[1] + 1 : marker[j - 1] << 1;
        break;
      }
      ++marker[j];
    }
    for (VxUInt32 j = len + 1; j < 33; ++j) {
      if ((marker[j] >> 1) == entry) {
        entry = marker[j];
        marker[j] = marker[j - 1] << 1;
      } else {
        break;
      }
    }
    VxUInt32 rev = 0, c = codes[i];
    for (VxUInt32 k = 0; k < len; ++k, c >>= 1) rev = (rev << 1) | (c & 1);
    codes[i] = rev;
  }
  if (!used) return VX_VORBIS_EBADHEADER;

  // First level of b bits; longer codewords hang binary subtrees below their first b bits.
  const VxUInt32 wanted = minLen + 2 > 10 ? minLen + 2 : 10;
  const VxUInt32 b = maxLen < wanted ? maxLen : wanted;
  VxUInt32 nodeBound = 0;
  for (VxUInt32 i = 0; i < entries; ++i)
    if (lengths[i] > b) nodeBound += lengths[i] - b;
  if (nodeBound > used) nodeBound = used;
  const VxUInt32 firstCount = 1u << b;
  const VxUInt32 offLen = firstCount * 2;
  const VxUInt32 offNodes = (offLen + firstCount + 3) & ~3u;
  const VxUInt32 offValues = offNodes + nodeBound * 4;
  const VxUInt32 total = offValues + (lookup ? entries * 4 : 0);
  VxUInt8* block = static_cast<VxUInt8*>(VxAllocAligned(VxMemID_Processing, total, 16));
  if (!block) return VX_VORBIS_ENOMEM;
  codebook& book = *out_pBook;
  book.pFirst = reinterpret_cast<VxUInt16*>(block);
  book.pFirstLen = block + offLen;
  book.pNodes = reinterpret_cast<VxUInt16*>(block + offNodes);
  book.pValues = lookup ? reinterpret_cast<VxUInt32*>(block + offValues) : nullptr;
  book.uEntries = entries;
  book.uFirstBits = (VxUInt8)b;
  book.uFirstMask = (VxUInt16)(firstCount - 1);
  book.dim = (VxUInt8)dim;
  book.uMaxLength = (VxUInt8)maxLen;
  book.uChannelMode = (VxUInt8)in_iChannelMode;
  for (VxUInt32 s = 0; s < firstCount; ++s) {
    book.pFirst[s] = 0xFFFF;  // no codeword: decodes as invalid
    book.pFirstLen[s] = (VxUInt8)b;
  }
  std::memset(book.pNodes, 0xFF, nodeBound * 4);
  VxUInt32 nodes = 0;
  for (VxUInt32 i = 0; i < entries; ++i) {
    const VxUInt32 len = lengths[i];
    if (!len) continue;
    const VxUInt32 code = codes[i];
    if (len <= b) {
      for (VxUInt32 s = code; s < firstCount; s += 1u << len) {
        book.pFirst[s] = (VxUInt16)(0x8000 | i);
        book.pFirstLen[s] = (VxUInt8)len;
      }
      continue;
    }
    VxUInt16* link = &book.pFirst[code & (firstCount - 1)];
    for (VxUInt32 k = b; k < len; ++k) {
      if (*link == 0xFFFF) {
        if (nodes >= nodeBound) {
          VxFree(VxMemID_Processing, block);
          std::memset(out_pBook, 0, sizeof(*out_pBook));
          return VX_VORBIS_EBADHEADER;
        }
        *link = (VxUInt16)nodes++;
      } else if (*link & 0x8000) {  // a shorter codeword is a prefix: not a prefix code
        VxFree(VxMemID_Processing, block);
        std::memset(out_pBook, 0, sizeof(*out_pBook));
        return VX_VORBIS_EBADHEADER;
      }
      link = &book.pNodes[2 * *link + ((code >> k) & 1)];
    }
    *link = (VxUInt16)(0x8000 | i);
  }
  book.uNodes = nodes;
  io_alloc.m_uEstimate += total;

  if (lookup) {
    for (VxUInt32 e = 0; e < entries; ++e) {
      VxUInt32 packed = 0, idx = e;
      for (VxUInt32 j = 0; j < dim; ++j) {
        packed |= (VxUInt32)mults[idx % quantvals] << (j * bits);
        idx /= quantvals;
      }
      book.pValues[e] = packed;
    }
    VxVorbisResidueParams* rp =
        static_cast<VxVorbisResidueParams*>(VxAllocAligned(VxMemID_Processing, sizeof(VxVorbisResidueParams), 16));
    if (!rp) {
      vorbis_book_clear(out_pBook);
      return VX_VORBIS_ENOMEM;
    }
    std::memset(rp, 0, sizeof(*rp));
    rp->iMinimum = minimum;
    rp->iDelShift = delta;
    rp->uBits = (VxUInt8)bits;
    rp->uValueMask = bitwise_mask[bits];
    for (int k = 0; k < 4; ++k) {
      rp->iMinimumLanes[k] = minimum;
      rp->uMaskLanes[k] = (k * bits < 32) ? rp->uValueMask << (k * bits) : 0;
      rp->fDelLanes[k] = (float)((double)delta / (double)(1ULL << (k * bits < 32 ? k * bits : 0)));
    }
    // A lane product (component x delta) is exact in float below 2^24.
    const VxInt64 maxProduct = (VxInt64)(delta < 0 ? -delta : delta) * (VxInt64)rp->uValueMask;
    const bool exact = maxProduct < (1 << 24) && 4 * bits <= 32;
    rp->Decode = VxVorbisChooseDecode(VxVorbisDecode_Simd, in_iChannelMode, (VxInt32)dim, exact);
    book.pResidueParams = rp;
    io_alloc.m_uEstimate += sizeof(VxVorbisResidueParams);
    if (!rp->Decode) {
      vorbis_book_clear(out_pBook);
      return VX_VORBIS_EBADHEADER;
    }
  }
  return VX_VORBIS_OK;
}

}  // namespace Vorbis
}  // namespace VX
