// Decoded codebooks of the Vorbis decoder: a book of the built-in library unpacked into a
// first-level lookup table with binary subtrees, plus, for vector books, each entry's quantized
// values packed into one word and the fixed-point parameters the residue's decode-and-add uses.
// Books are owned by the setup that unpacked them (VxVorbisSetup.h) and read-only afterwards.
#pragma once

#include "base/VxTypes.h"
#include "codecs/vorbis/VxVorbisBitReader.h"

namespace VX {
namespace Vorbis {

// Results of the setup readers.
constexpr VxInt32 VX_VORBIS_OK = 0;
constexpr VxInt32 VX_VORBIS_EBADHEADER = -133;  // invalid setup (or the codebook array not allocated)
constexpr VxInt32 VX_VORBIS_ENOMEM = -139;      // out of memory, or the setup budget exhausted

struct codebook;
// Decodes in_count values of vectors and adds them into the residue: channel mode 1 adds into
// in_ppVectors[0][in_offset ...]; channel mode 2 adds interleaved value p (p = in_offset ..) into
// in_ppVectors[p & 1][p >> 1]. Returns 0, or -1 when a codeword is invalid or the packet ended
// (the values decoded before it stay). Never allocates.
typedef VxInt32 (*VxVorbisDecodeFn)(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset,
                                   oggpack_buffer* io_pReader, VxInt32 in_count);

// Fixed-point parameters of a vector book: value of component c = iMinimum + iDelShift x c, in
// units of 1/256 (the transform undoes the scale).
struct alignas(16) VxVorbisResidueParams {
  VxInt32 iMinimumLanes[4];  // iMinimum in four lanes
  VxUInt32 uMaskLanes[4];    // uValueMask << (k x value bits), lane k
  float fDelLanes[4];        // iDelShift / 2^(k x value bits), lane k: exact in float
  VxInt32 iMinimum;
  VxInt32 iDelShift;
  VxUInt32 uValueMask;       // 2^value bits - 1
  VxVorbisDecodeFn Decode;
  VxUInt8 uBits;             // value bits
};

struct codebook {
  VxUInt16* pFirst;         // owns (one allocation with the rest): 2^uFirstBits node words
  VxUInt8* pFirstLen;       // borrows from pFirst's allocation: bits a first-level leaf consumes
  VxUInt16* pNodes;         // borrows: subtree nodes, two children each (leaf: 0x8000 | value)
  VxUInt32* pValues;        // borrows: per entry, its quantized components packed (vector books)
  VxVorbisResidueParams* pResidueParams;  // owns: present only for vector books
  VxUInt32 uEntries;
  VxUInt32 uNodes;          // subtree nodes (0: every codeword fits the first level)
  VxUInt16 uFirstMask;      // 2^uFirstBits - 1
  VxUInt8 uFirstBits;
  VxUInt8 dim;
  VxUInt8 uMaxLength;       // longest codeword
  VxUInt8 uChannelMode;     // 1, or 2 for the two-channel decode-and-add
};

// Scratch and arena of one setup. The arena is a bump allocator for the floor, residue, mapping
// and mode records; the scratch is kept from one codebook to the next while a setup is unpacked.
class CVxVorbisAllocator {
 public:
  CVxVorbisAllocator() = default;
  ~CVxVorbisAllocator() { Term(); }
  CVxVorbisAllocator(const CVxVorbisAllocator&) = delete;
  CVxVorbisAllocator& operator=(const CVxVorbisAllocator&) = delete;

  // Scratch of at least in_uCount 16-bit words in slot 0..3 (grown in steps of at least 256); null
  // when memory is short.
  VxUInt16* Scratch(VxUInt32 in_uSlot, VxUInt32 in_uCount);
  void FreeScratch();
  // Allocates the arena of in_uCapacity bytes (VX_VORBIS_ENOMEM on failure).
  VxInt32 InitArena(VxUInt32 in_uCapacity);
  // in_uSize bytes (rounded up to 4) from the arena, or null when it is full (a request of 0
  // bytes gives a non-null pointer that must not be written).
  void* ArenaAlloc(VxUInt32 in_uSize);
  // Frees scratch and arena.
  void Term();

  VxUInt32 ArenaUsed() const { return m_uArenaUsed; }
  VxUInt32 ArenaCapacity() const { return m_uArenaCapacity; }
  bool ArenaOverflowed() const { return m_bArenaOverflow; }

  VxUInt32 m_uEstimate = 0;  // running estimate of the codebooks' table bytes

 private:
  struct Scratch_ {
    VxUInt16* p = nullptr;
    VxUInt32 uCapacity = 0;
  } m_scratch[4];
  VxUInt8* m_pArena = nullptr;  // owns
  VxUInt8* m_pArenaNext = nullptr;
  VxUInt32 m_uArenaUsed = 0;
  VxUInt32 m_uArenaCapacity = 0;
  bool m_bArenaOverflow = false;
};

// Unpacks one packed codebook (the library form) from in_pReader into out_pBook, for channel
// mode 1 or 2. Returns VX_VORBIS_OK, VX_VORBIS_EBADHEADER (a book this decoder cannot use) or
// VX_VORBIS_ENOMEM. On failure the book holds nothing (vorbis_book_clear is still safe).
VxInt32 vorbis_book_unpack(oggpack_buffer* in_pReader, codebook* out_pBook, CVxVorbisAllocator& io_alloc,
                           VxInt32 in_iChannelMode);
// Frees what vorbis_book_unpack allocated; the book is left zeroed.
void vorbis_book_clear(codebook* io_pBook);

// The leaf value (entry number) of the next codeword, or -1 when the codeword is not in the book
// or the packet ended. Never allocates.
inline VxInt32 vx_vorbis_book_decode(const codebook* in_pBook, oggpack_buffer* io_pReader) {
  const VxUInt32 bits = oggpack_peek32(io_pReader);
  VxUInt32 node = in_pBook->pFirst[bits & in_pBook->uFirstMask];
  if (node & 0x8000) {
    oggpack_adv(io_pReader, in_pBook->pFirstLen[bits & in_pBook->uFirstMask]);
  } else {
    VxUInt32 used = in_pBook->uFirstBits;
    do {
      node = in_pBook->pNodes[2 * node + ((bits >> used) & 1)];
      ++used;
    } while (!(node & 0x8000) && used < 32);
    if (!(node & 0x8000)) node = 0xFFFF;
    oggpack_adv(io_pReader, (VxInt32)used);
  }
  if (node == 0xFFFF || oggpack_eop(io_pReader)) return -1;
  return (VxInt32)(node & 0x7FFF);
}

// The two tables of decode-and-add functions, by channel mode and dimension; the vector one is
// the default, the scalar one the reference (and the fallback where a vector form cannot be exact).
enum VxVorbisDecodeTable { VxVorbisDecode_Simd = 0, VxVorbisDecode_Scalar = 1 };
// The function for a book of this shape; null when none exists.
VxVorbisDecodeFn VxVorbisChooseDecode(VxVorbisDecodeTable in_table, VxInt32 in_iChannelMode, VxInt32 in_iDim,
                                      bool in_bVectorExact);

}  // namespace Vorbis
}  // namespace VX
