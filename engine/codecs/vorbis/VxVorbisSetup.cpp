// The setup packet reader: books from the library, then floor 1, residue and mapping records and
// the modes, every record and list from the setup's arena.
#include "codecs/vorbis/VxVorbisSetup.h"

#include <cstring>

#include "codecs/vorbis/VxVorbisLibrary.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
namespace Vorbis {

namespace {

template <class T>
T* ArenaArray(CVxVorbisAllocator& io_alloc, VxUInt32 in_uCount) {
  return static_cast<T*>(io_alloc.ArenaAlloc((VxUInt32)sizeof(T) * in_uCount));
}

// Floor 1 record (there is no floor type: every floor is type 1). 0, -1 bad, -2 arena full.
VxInt32 floor1_info_unpack(vorbis_info_floor1* out_f, const codec_setup_info* in_ci, oggpack_buffer* r,
                           CVxVorbisAllocator& io_alloc) {
  const VxInt32 parts = (VxInt32)oggpack_read_var(r, 5);
  out_f->partitions = parts;
  out_f->pPartitionClass = ArenaArray<VxUInt8>(io_alloc, (VxUInt32)parts);
  if (parts && !out_f->pPartitionClass) return -2;
  VxInt32 maxClass = -1;
  for (VxInt32 j = 0; j < parts; ++j) {
    out_f->pPartitionClass[j] = (VxUInt8)oggpack_read_var(r, 4);
    if (out_f->pPartitionClass[j] > maxClass) maxClass = out_f->pPartitionClass[j];
  }
  out_f->classes = maxClass + 1;
  out_f->pClass = ArenaArray<VxUInt8>(io_alloc, 11u * (VxUInt32)out_f->classes);
  if (out_f->classes && !out_f->pClass) return -2;
  for (VxInt32 j = 0; j < out_f->classes; ++j) {
    VxUInt8* c = out_f->pClass + 11 * j;
    c[0] = (VxUInt8)(oggpack_read_var(r, 3) + 1);
    c[1] = (VxUInt8)oggpack_read_var(r, 2);
    if (c[1]) {
      c[2] = (VxUInt8)oggpack_read_var(r, 8);
      if (c[2] >= in_ci->books) return -1;
    }
    for (VxInt32 k = 0; k < 8; ++k) c[3 + k] = 255;
    for (VxInt32 k = 0; k < (1 << c[1]); ++k) {
      const VxInt32 book = (VxInt32)oggpack_read_var(r, 8) - 1;
      if (book >= in_ci->books) return -1;
      c[3 + k] = (VxUInt8)(book < 0 ? 255 : book);
    }
  }
  out_f->multiplier = (VxInt32)oggpack_read_var(r, 2) + 1;
  const VxInt32 rangeBits = (VxInt32)oggpack_read_var(r, 4);
  VxInt32 posts = 2;
  for (VxInt32 j = 0; j < parts; ++j) posts += out_f->pClass[11 * out_f->pPartitionClass[j]];
  // Posts index bytes (sorted order, neighbours): 65 posts at most in Vorbis I.
  if (posts > 65) return -1;
  out_f->posts = posts;
  out_f->pPostX = ArenaArray<VxUInt16>(io_alloc, (VxUInt32)posts);
  out_f->pSorted = ArenaArray<VxUInt8>(io_alloc, (VxUInt32)posts);
  out_f->pLowNeighbour = ArenaArray<VxUInt8>(io_alloc, (VxUInt32)posts - 2);
  out_f->pHighNeighbour = ArenaArray<VxUInt8>(io_alloc, (VxUInt32)posts - 2);
  if (!out_f->pPostX || !out_f->pSorted || (posts > 2 && (!out_f->pLowNeighbour || !out_f->pHighNeighbour))) return -2;
  out_f->pPostX[0] = 0;
  out_f->pPostX[1] = (VxUInt16)(1u << rangeBits);
  for (VxInt32 j = 0, k = 2; j < parts; ++j) {
    const VxInt32 dim = out_f->pClass[11 * out_f->pPartitionClass[j]];
    for (VxInt32 d = 0; d < dim; ++d, ++k) out_f->pPostX[k] = (VxUInt16)oggpack_read_var(r, rangeBits);
  }
  if (oggpack_eop(r)) return -1;
  // Vorbis I forbids two posts on one x; the curve renderer relies on it.
  for (VxInt32 a = 0; a < posts; ++a)
    for (VxInt32 b = a + 1; b < posts; ++b)
      if (out_f->pPostX[a] == out_f->pPostX[b]) return -1;
  // Sorted order: insertion sort of the post indices on x (at most 65 posts).
  for (VxInt32 j = 0; j < posts; ++j) out_f->pSorted[j] = (VxUInt8)j;
  for (VxInt32 j = 1; j < posts; ++j) {
    const VxUInt8 v = out_f->pSorted[j];
    VxInt32 k = j;
    for (; k > 0 && out_f->pPostX[out_f->pSorted[k - 1]] > out_f->pPostX[v]; --k) out_f->pSorted[k] = out_f->pSorted[k - 1];
    out_f->pSorted[k] = v;
  }
  for (VxInt32 j = 2; j < posts; ++j) {
    VxInt32 lo = 0, hi = 1, lx = 0, hx = out_f->pPostX[1];
    const VxInt32 x = out_f->pPostX[j];
    for (VxInt32 k = 0; k < j; ++k) {
      const VxInt32 kx = out_f->pPostX[k];
      if (kx > lx && kx < x) {
        lo = k;
        lx = kx;
      }
      if (kx < hx && kx > x) {
        hi = k;
        hx = kx;
      }
    }
    out_f->pLowNeighbour[j - 2] = (VxUInt8)lo;
    out_f->pHighNeighbour[j - 2] = (VxUInt8)hi;
  }
  return 0;
}

// Residue record. 0, 1 bad, -2 arena full.
VxInt32 res_unpack(vorbis_info_residue* out_r, const codec_setup_info* in_ci, oggpack_buffer* r,
                   CVxVorbisAllocator& io_alloc) {
  out_r->type = (VxInt32)oggpack_read_var(r, 2);
  out_r->begin = (VxInt32)oggpack_read_var(r, 24);
  out_r->end = (VxInt32)oggpack_read_var(r, 24);
  out_r->partitionSize = (VxInt32)oggpack_read_var(r, 24) + 1;
  out_r->classifications = (VxUInt8)(oggpack_read_var(r, 6) + 1);
  out_r->classBook = (VxUInt8)oggpack_read_var(r, 8);
  if (out_r->type > 2 || out_r->classBook >= in_ci->books) return 1;
  // The books of a two-channel stream add into two interleaved vectors: such a stream can only
  // take type 2 residues. Other streams' books add into one vector (types 0 and 1, and type 2
  // through the decoder's interleaving loop).
  if (in_ci->channels == 2 && out_r->type != 2) return 1;
  out_r->pCascade = ArenaArray<VxUInt8>(io_alloc, out_r->classifications);
  out_r->pStageBooks = ArenaArray<VxUInt8>(io_alloc, 8u * out_r->classifications);
  if (!out_r->pCascade || !out_r->pStageBooks) return -2;
  VxInt32 stages = 0;
  for (VxInt32 j = 0; j < out_r->classifications; ++j) {
    VxUInt32 c = oggpack_read_var(r, 3);
    if (oggpack_read_var(r, 1)) c |= oggpack_read_var(r, 5) << 3;
    out_r->pCascade[j] = (VxUInt8)c;
    const VxInt32 top = vx_ilog(c);
    if (top > stages) stages = top;
  }
  for (VxInt32 j = 0; j < out_r->classifications; ++j) {
    for (VxInt32 s = 0; s < 8; ++s) {
      VxUInt8 book = 255;
      if (out_r->pCascade[j] & (1 << s)) {
        const VxUInt32 b = oggpack_read_var(r, 8);
        // A stage book adds vectors: it must be a vector book.
        if (b >= (VxUInt32)in_ci->books || !in_ci->pBooks[b].pResidueParams) return 1;
        book = (VxUInt8)b;
      }
      out_r->pStageBooks[8 * j + s] = book;
    }
  }
  out_r->stages = (VxUInt8)stages;
  return oggpack_eop(r) ? 1 : 0;
}

// Mapping record (type 0; no type field). 0, -1 bad, -2 arena full.
VxInt32 mapping_info_unpack(vorbis_info_mapping* out_m, const codec_setup_info* in_ci, VxInt32 in_iChannels,
                            oggpack_buffer* r, CVxVorbisAllocator& io_alloc) {
  out_m->submaps = oggpack_read_var(r, 1) ? (VxInt32)oggpack_read_var(r, 4) + 1 : 1;
  if (oggpack_read_var(r, 1)) {
    out_m->couplingSteps = (VxInt32)oggpack_read_var(r, 8) + 1;
    out_m->pCoupling = ArenaArray<VxUInt8>(io_alloc, 2u * (VxUInt32)out_m->couplingSteps);
    if (!out_m->pCoupling) return -2;
    const VxInt32 w = vx_ilog((VxUInt32)(in_iChannels - 1));
    for (VxInt32 s = 0; s < out_m->couplingSteps; ++s) {
      const VxInt32 mag = (VxInt32)oggpack_read_var(r, w);
      const VxInt32 ang = (VxInt32)oggpack_read_var(r, w);
      if (mag == ang || mag >= in_iChannels || ang >= in_iChannels) return -1;
      out_m->pCoupling[2 * s] = (VxUInt8)mag;
      out_m->pCoupling[2 * s + 1] = (VxUInt8)ang;
    }
  }
  if (oggpack_read_var(r, 2)) return -1;
  if (out_m->submaps > 1) {
    out_m->pChannelMux = ArenaArray<VxUInt8>(io_alloc, (VxUInt32)in_iChannels);
    if (!out_m->pChannelMux) return -2;
    for (VxInt32 c = 0; c < in_iChannels; ++c) {
      out_m->pChannelMux[c] = (VxUInt8)oggpack_read_var(r, 4);
      if (out_m->pChannelMux[c] >= out_m->submaps) return -1;
    }
  }
  out_m->pSubmap = ArenaArray<VxUInt8>(io_alloc, 2u * (VxUInt32)out_m->submaps);
  if (!out_m->pSubmap) return -2;
  for (VxInt32 s = 0; s < out_m->submaps; ++s) {
    oggpack_read_var(r, 8);
    const VxUInt32 floor = oggpack_read_var(r, 8);
    const VxUInt32 res = oggpack_read_var(r, 8);
    if (floor >= (VxUInt32)in_ci->floors || res >= (VxUInt32)in_ci->residues) return -1;
    out_m->pSubmap[2 * s] = (VxUInt8)floor;
    out_m->pSubmap[2 * s + 1] = (VxUInt8)res;
  }
  return 0;
}

// A record's result as the setup's: bad → EBADHEADER, arena full → ENOMEM.
inline VxInt32 RecordResult(VxInt32 in_r) {
  return in_r == 0 ? VX_VORBIS_OK : (in_r == -2 ? VX_VORBIS_ENOMEM : VX_VORBIS_EBADHEADER);
}

}  // namespace

VxInt32 vorbis_info_init(codec_setup_info* out_pInfo, VxUInt32 in_uExp0, VxUInt32 in_uExp1) {
  std::memset(out_pInfo, 0, sizeof(*out_pInfo));
  out_pInfo->blocksizes[0] = (VxInt32)(1u << (in_uExp0 & 31));
  out_pInfo->blocksizes[1] = (VxInt32)(1u << (in_uExp1 & 31));
  // Only these sizes have a window and a transform.
  const VxInt32 s = out_pInfo->blocksizes[0], l = out_pInfo->blocksizes[1];
  return (VX_VORBIS_MIN_BLOCKSIZE <= s && s <= l && l <= VX_VORBIS_MAX_BLOCKSIZE) ? VX_VORBIS_OK : VX_VORBIS_EBADHEADER;
}

namespace {
// in_uArenaOverride, when not 0, sizes the arena instead of the budget (to measure a setup).
VxInt32 UnpackBooks(codec_setup_info* io_pInfo, CVxVorbisAllocator& io_alloc, VxInt32 in_iChannels,
                    oggpack_buffer* r, VxUInt32 in_uSetupAllocSize, VxUInt32 in_uArenaOverride) {
  codec_setup_info* ci = io_pInfo;
  if (in_iChannels < 1 || in_iChannels > VX_VORBIS_MAX_CHANNELS) return VX_VORBIS_EBADHEADER;
  ci->channels = in_iChannels;
  const VxInt32 books = (VxInt32)oggpack_read_var(r, 8) + 1;
  ci->pBooks = static_cast<codebook*>(VxAlloc(VxMemID_Processing, sizeof(codebook) * (size_t)books));
  if (!ci->pBooks) return VX_VORBIS_EBADHEADER;
  std::memset(ci->pBooks, 0, sizeof(codebook) * (size_t)books);
  ci->books = books;
  io_alloc.m_uEstimate += 72u * (VxUInt32)books;
  const VxInt32 mode = in_iChannels == 2 ? 2 : 1;
  for (VxInt32 i = 0; i < books; ++i) {
    VxUInt32 size = 0;
    const VxUInt8* p = VxVorbisLibraryBook(oggpack_read_var(r, 10), size);
    if (!p || oggpack_eop(r)) return VX_VORBIS_EBADHEADER;
    oggpack_buffer br;
    oggpack_readinit(&br, p, (VxInt32)size);
    const VxInt32 res = vorbis_book_unpack(&br, &ci->pBooks[i], io_alloc, mode);
    if (res) return res;
  }
  io_alloc.FreeScratch();
  if (in_uArenaOverride) {
    if (io_alloc.InitArena(in_uArenaOverride)) return VX_VORBIS_ENOMEM;
  } else {
    if (in_uSetupAllocSize < io_alloc.m_uEstimate) return VX_VORBIS_ENOMEM;
    if (io_alloc.InitArena(in_uSetupAllocSize - io_alloc.m_uEstimate)) return VX_VORBIS_ENOMEM;
  }

  ci->floors = (VxInt32)oggpack_read_var(r, 6) + 1;
  ci->pFloors = ArenaArray<vorbis_info_floor1>(io_alloc, (VxUInt32)ci->floors);
  if (!ci->pFloors) return VX_VORBIS_ENOMEM;
  for (VxInt32 i = 0; i < ci->floors; ++i)
    if (VxInt32 res = RecordResult(floor1_info_unpack(&ci->pFloors[i], ci, r, io_alloc))) return res;

  ci->residues = (VxInt32)oggpack_read_var(r, 6) + 1;
  ci->pResidues = ArenaArray<vorbis_info_residue>(io_alloc, (VxUInt32)ci->residues);
  if (!ci->pResidues) return VX_VORBIS_ENOMEM;
  for (VxInt32 i = 0; i < ci->residues; ++i) {
    const VxInt32 res = res_unpack(&ci->pResidues[i], ci, r, io_alloc);
    if (res) return res == -2 ? VX_VORBIS_ENOMEM : VX_VORBIS_EBADHEADER;
  }

  ci->maps = (VxInt32)oggpack_read_var(r, 6) + 1;
  ci->pMaps = ArenaArray<vorbis_info_mapping>(io_alloc, (VxUInt32)ci->maps);
  if (!ci->pMaps) return VX_VORBIS_ENOMEM;
  for (VxInt32 i = 0; i < ci->maps; ++i)
    if (VxInt32 res = RecordResult(mapping_info_unpack(&ci->pMaps[i], ci, in_iChannels, r, io_alloc))) return res;

  ci->modes = (VxInt32)oggpack_read_var(r, 6) + 1;
  ci->pModes = ArenaArray<vorbis_info_mode>(io_alloc, (VxUInt32)ci->modes);
  if (!ci->pModes) return VX_VORBIS_ENOMEM;
  for (VxInt32 i = 0; i < ci->modes; ++i) {
    ci->pModes[i].blockFlag = (VxUInt8)oggpack_read_var(r, 1);
    ci->pModes[i].mapping = (VxUInt8)oggpack_read_var(r, 8);
    if (ci->pModes[i].mapping >= ci->maps) return VX_VORBIS_EBADHEADER;
  }
  if (oggpack_eop(r)) return VX_VORBIS_EBADHEADER;
  return VX_VORBIS_OK;
}
}  // namespace

VxInt32 vorbis_unpack_books(codec_setup_info* io_pInfo, CVxVorbisAllocator& io_alloc, VxInt32 in_iChannels,
                            oggpack_buffer* in_pReader, VxUInt32 in_uSetupAllocSize) {
  return UnpackBooks(io_pInfo, io_alloc, in_iChannels, in_pReader, in_uSetupAllocSize, 0);
}

void vorbis_setup_clear(codec_setup_info* io_pInfo, CVxVorbisAllocator& io_alloc) {
  if (io_pInfo->pBooks) {
    for (VxInt32 i = 0; i < io_pInfo->books; ++i) vorbis_book_clear(&io_pInfo->pBooks[i]);
    VxFree(VxMemID_Processing, io_pInfo->pBooks);
  }
  io_alloc.Term();
  const VxInt32 s = io_pInfo->blocksizes[0], l = io_pInfo->blocksizes[1];
  std::memset(io_pInfo, 0, sizeof(*io_pInfo));
  io_pInfo->blocksizes[0] = s;
  io_pInfo->blocksizes[1] = l;
}

VxInt32 VxVorbisUnpackSetup(codec_setup_info* out_pInfo, CVxVorbisAllocator& io_alloc, const void* in_pData,
                            VxUInt32 in_uSize, VxInt32 in_iChannels, VxUInt32 in_uExp0, VxUInt32 in_uExp1,
                            VxUInt32 in_uSetupAllocSize) {
  VxInt32 res = vorbis_info_init(out_pInfo, in_uExp0, in_uExp1);
  if (res) return res;
  if (!in_pData) return VX_VORBIS_EBADHEADER;
  oggpack_buffer r;
  oggpack_readinit(&r, in_pData, (VxInt32)in_uSize);
  res = vorbis_unpack_books(out_pInfo, io_alloc, in_iChannels, &r, in_uSetupAllocSize);
  if (res) vorbis_setup_clear(out_pInfo, io_alloc);
  return res;
}

VxInt32 VxVorbisMeasureSetup(const void* in_pData, VxUInt32 in_uSize, VxInt32 in_iChannels, VxUInt32 in_uExp0,
                             VxUInt32 in_uExp1, VxUInt32& out_uSetupAllocSize) {
  out_uSetupAllocSize = 0;
  codec_setup_info info;
  CVxVorbisAllocator alloc;
  // Records of 64 floors, residues and mappings of the largest kinds fit in far less than this.
  const VxUInt32 kRoom = 512 * 1024;
  VxInt32 res = vorbis_info_init(&info, in_uExp0, in_uExp1);
  if (res) return res;
  oggpack_buffer r;
  oggpack_readinit(&r, in_pData, (VxInt32)in_uSize);
  // The books' estimate is known only once they are unpacked: unpack with room to spare.
  res = UnpackBooks(&info, alloc, in_iChannels, &r, 0, kRoom);
  if (res == VX_VORBIS_OK) out_uSetupAllocSize = alloc.m_uEstimate + alloc.ArenaUsed();
  vorbis_setup_clear(&info, alloc);
  return res;
}

}  // namespace Vorbis
}  // namespace VX
