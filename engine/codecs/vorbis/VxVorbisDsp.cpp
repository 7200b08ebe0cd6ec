// One audio packet: mode, floors, residues, inverse coupling, transform; then the overlap with
// the previous packet on output.
#include "codecs/vorbis/VxVorbisDsp.h"

#include <cmath>
#include <cstring>

#include "codecs/vorbis/VxVorbisMdct.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
namespace Vorbis {

namespace {

constexpr VxInt32 kMaxPosts = 65;
constexpr VxInt32 kClassBytes = 8192;       // the classification table of one residue
const VxInt32 quant_look[4] = {256, 128, 86, 64};

struct FloorTable {
  float v[256];
  FloorTable() {
    // The floor's 256 amplitudes: 1.0649863e-07 (about -139.5 dB) to 1.0 in equal dB steps.
    for (VxInt32 i = 0; i < 256; ++i) v[i] = (float)std::pow(1.0649863e-07, (255 - i) / 255.0);
  }
};
const float* FloorFromDb() {
  static const FloorTable s_table;
  return s_table.v;
}

struct FloorFit {
  VxInt16 y[kMaxPosts];
  VxUInt8 step2[kMaxPosts];
};

VxInt32 RenderPoint(VxInt32 x0, VxInt32 y0, VxInt32 x1, VxInt32 y1, VxInt32 x) {
  const VxInt32 dy = y1 - y0, adx = x1 - x0;
  const VxInt32 ady = dy < 0 ? -dy : dy;
  const VxInt32 off = adx ? (ady * (x - x0)) / adx : 0;
  return dy < 0 ? y0 - off : y0 + off;
}

// The floor's amplitudes; false when the floor is not used in this packet (or the packet ended
// inside it, which Vorbis I treats the same way).
bool floor1_inverse1(oggpack_buffer* r, const codec_setup_info* ci, const vorbis_info_floor1* f, FloorFit& out) {
  if (!oggpack_read_var(r, 1)) return false;
  const VxInt32 range = quant_look[f->multiplier - 1];
  const VxInt32 w = vx_ilog((VxUInt32)range - 1);
  VxInt32 fit[kMaxPosts];
  fit[0] = (VxInt32)oggpack_read_var(r, w);
  fit[1] = (VxInt32)oggpack_read_var(r, w);
  for (VxInt32 i = 0, j = 2; i < f->partitions; ++i) {
    const VxUInt8* c = f->pClass + 11 * f->pPartitionClass[i];
    const VxInt32 cdim = c[0], csub = c[1];
    VxInt32 cval = 0;
    if (csub) {
      cval = vx_vorbis_book_decode(&ci->pBooks[c[2]], r);
      if (cval < 0) return false;
    }
    for (VxInt32 k = 0; k < cdim; ++k) {
      const VxUInt8 book = c[3 + (cval & ((1 << csub) - 1))];
      cval >>= csub;
      fit[j + k] = 0;
      if (book != 255) {
        fit[j + k] = vx_vorbis_book_decode(&ci->pBooks[book], r);
        if (fit[j + k] < 0) return false;
      }
    }
    j += cdim;
  }
  if (oggpack_eop(r)) return false;
  out.y[0] = (VxInt16)fit[0];
  out.y[1] = (VxInt16)fit[1];
  out.step2[0] = out.step2[1] = 1;
  for (VxInt32 i = 2; i < f->posts; ++i) {
    const VxInt32 lo = f->pLowNeighbour[i - 2], hi = f->pHighNeighbour[i - 2];
    const VxInt32 pred = RenderPoint(f->pPostX[lo], out.y[lo], f->pPostX[hi], out.y[hi], f->pPostX[i]);
    const VxInt32 val = fit[i];
    const VxInt32 highroom = range - pred, lowroom = pred;
    const VxInt32 room = (highroom < lowroom ? highroom : lowroom) * 2;
    VxInt32 y = pred;
    if (val) {
      out.step2[lo] = out.step2[hi] = 1;
      out.step2[i] = 1;
      if (val >= room)
        y = highroom > lowroom ? val - lowroom + pred : pred - val + highroom - 1;
      else
        y = (val & 1) ? pred - (val + 1) / 2 : pred + val / 2;
    } else {
      out.step2[i] = 0;
    }
    out.y[i] = (VxInt16)(y < 0 ? 0 : (y > 32767 ? 32767 : y));
  }
  return true;
}

inline float DbValue(const float* in_table, VxInt32 in_y) { return in_table[in_y < 0 ? 0 : (in_y > 255 ? 255 : in_y)]; }

// The integer line of the floor from (x0, y0) to x1 (excluded), clipped at in_limit: at x0 + k it
// is y0 + sign(dy) floor(k |dy| / adx). A line that stays inside the table (both ends within it:
// the line lies between them) and is at most 4096 bins long computes each value on its own, the
// quotient by a multiply with the rounded-up reciprocal 2^32 / adx (exact while k |dy| < 2^20):
// no step waits for the one before, and the table is read unclamped. Other lines step their
// error term, choosing the step without a branch (the carry is as likely as not, so a branch on
// it mispredicts).
void RenderLine(VxInt32 x0, VxInt32 y0, VxInt32 x1, VxInt32 y1, float* out, VxInt32 in_limit, const float* tab) {
  const VxInt32 dy = y1 - y0, adx = x1 - x0;
  if (adx <= 0) return;
  const VxInt32 end = x1 < in_limit ? x1 : in_limit;
  if (x0 >= end) return;
  const VxInt32 ady = dy < 0 ? -dy : dy;
  if (y0 >= 0 && y0 <= 255 && y1 >= 0 && y1 <= 255 && adx <= 4096) {
    const VxUInt64 recip = (VxUInt64)(0xFFFFFFFFu / (VxUInt32)adx) + 1;  // 2^32 / adx rounded up
    const VxInt32 sign = dy < 0 ? -1 : 0;
    float* o = out + x0;
    const VxInt32 count = end - x0;
    for (VxInt32 k = 0; k < count; ++k) {
      const VxInt32 q = (VxInt32)(((VxUInt64)(VxUInt32)(k * ady) * recip) >> 32);
      o[k] = tab[y0 + ((q ^ sign) - sign)];
    }
    return;
  }
  const VxInt32 base = dy / adx;
  const VxInt32 carry = dy < 0 ? -1 : 1;  // the extra step when the error term overflows
  const VxInt32 rem = ady - (base < 0 ? -base : base) * adx;
  VxInt32 y = y0, err = 0;
  out[x0] = DbValue(tab, y);
  for (VxInt32 x = x0 + 1; x < end; ++x) {
    err += rem;
    const VxInt32 over = -(VxInt32)(err >= adx);  // all ones when the error term overflows
    err -= adx & over;
    y += base + (carry & over);
    out[x] = DbValue(tab, y);
  }
}

void floor1_inverse2(const vorbis_info_floor1* f, const FloorFit* in_fit, float* out_curve, VxInt32 in_limit) {
  if (!in_fit) {
    std::memset(out_curve, 0, sizeof(float) * (size_t)in_limit);
    return;
  }
  const float* tab = FloorFromDb();
  const VxInt32 mult = f->multiplier;
  VxInt32 lx = 0, ly = in_fit->y[0] * mult, hx = 0, hy = ly;
  for (VxInt32 j = 1; j < f->posts; ++j) {
    const VxInt32 i = f->pSorted[j];
    if (!in_fit->step2[i]) continue;
    hy = in_fit->y[i] * mult;
    hx = f->pPostX[i];
    RenderLine(lx, ly, hx, hy, out_curve, in_limit, tab);
    lx = hx;
    ly = hy;
  }
  for (VxInt32 x = hx < 0 ? 0 : hx; x < in_limit; ++x) out_curve[x] = DbValue(tab, hy);
}

// Decodes one partition of a type 0 residue: the book's vectors interleaved over the partition.
VxInt32 DecodeType0(const codebook* b, VxInt32* out, oggpack_buffer* r, VxInt32 in_n) {
  const VxVorbisResidueParams& rp = *b->pResidueParams;
  const VxInt32 step = in_n / b->dim;
  for (VxInt32 i = 0; i < step; ++i) {
    const VxInt32 e = vx_vorbis_book_decode(b, r);
    if (e < 0) return -1;
    VxUInt32 packed = b->pValues[e];
    for (VxInt32 j = 0; j < b->dim; ++j) {
      out[i + j * step] += rp.iMinimum + rp.iDelShift * (VxInt32)(packed & rp.uValueMask);
      packed = rp.uBits < 32 ? packed >> rp.uBits : 0;
    }
  }
  return 0;
}

// One partition of a type 2 residue over in_ch channels other than two: value p of the
// interleaved vector goes to channel p mod in_ch.
VxInt32 DecodeInterleaved(const codebook* b, VxInt32** in_ppVec, VxInt32 in_ch, VxInt32 in_offset, oggpack_buffer* r,
                          VxInt32 in_n) {
  const VxVorbisResidueParams& rp = *b->pResidueParams;
  VxInt32 c = in_offset % in_ch, idx = in_offset / in_ch;
  for (VxInt32 i = 0; i < in_n;) {
    const VxInt32 e = vx_vorbis_book_decode(b, r);
    if (e < 0) return -1;
    VxUInt32 packed = b->pValues[e];
    for (VxInt32 j = 0; j < b->dim && i < in_n; ++j, ++i) {
      in_ppVec[c][idx] += rp.iMinimum + rp.iDelShift * (VxInt32)(packed & rp.uValueMask);
      packed = rp.uBits < 32 ? packed >> rp.uBits : 0;
      if (++c == in_ch) {
        c = 0;
        ++idx;
      }
    }
  }
  return 0;
}

void res_inverse(vorbis_dsp_state* v, const vorbis_info_residue* info, VxInt32** in_ppVec, const bool* in_pNonzero,
                 VxInt32 in_ch, VxInt32 in_n) {
  const codec_setup_info* ci = v->pSetup;
  oggpack_buffer* r = &v->reader;
  const codebook* classBook = &ci->pBooks[info->classBook];
  const VxInt32 classwords = classBook->dim;
  const VxInt32 psize = info->partitionSize;
  VxInt32* vecs[kMaxDecodeChannels];
  VxInt32 used = 0;
  VxInt32 limitEnd;
  if (info->type == 2) {
    bool any = false;
    for (VxInt32 j = 0; j < in_ch; ++j) any = any || in_pNonzero[j];
    if (!any) return;
    for (VxInt32 j = 0; j < in_ch; ++j) vecs[j] = in_ppVec[j];
    used = 1;
    limitEnd = info->end < in_n * in_ch / 2 ? info->end : in_n * in_ch / 2;
  } else {
    for (VxInt32 j = 0; j < in_ch; ++j)
      if (in_pNonzero[j]) vecs[used++] = in_ppVec[j];
    if (!used) return;
    limitEnd = info->end < in_n / 2 ? info->end : in_n / 2;
  }
  const VxInt32 toRead = limitEnd - info->begin;
  if (toRead <= 0) return;
  VxInt32 partitions = toRead / psize;
  VxUInt8 classes[kClassBytes];
  // More partitions than the table holds: decode what fits (no stream of ours comes near it).
  if (partitions * used > kClassBytes) partitions = kClassBytes / used;
  // A class word's digits by a multiply with the rounded-up reciprocal of the class count (at most
  // 64): exact for the word's values (below 2^15), and no division per digit.
  const VxUInt32 cls = info->classifications;
  const VxUInt64 clsRecip = (VxUInt64)(0xFFFFFFFFu / cls) + 1;
  for (VxInt32 pass = 0; pass < info->stages; ++pass) {
    for (VxInt32 p = 0; p < partitions;) {
      if (pass == 0) {
        for (VxInt32 j = 0; j < used; ++j) {
          VxInt32 temp = vx_vorbis_book_decode(classBook, r);
          if (temp < 0 || oggpack_eop(r)) return;
          for (VxInt32 i = classwords - 1; i >= 0; --i) {
            const VxUInt32 q = (VxUInt32)(((VxUInt64)(VxUInt32)temp * clsRecip) >> 32);
            if (p + i < partitions) classes[j * partitions + p + i] = (VxUInt8)((VxUInt32)temp - q * cls);
            temp = (VxInt32)q;
          }
        }
      }
      for (VxInt32 i = 0; i < classwords && p < partitions; ++i, ++p) {
        for (VxInt32 j = 0; j < used; ++j) {
          const VxUInt8 book = info->pStageBooks[8 * classes[j * partitions + p] + pass];
          if (book == 255) continue;
          const codebook* b = &ci->pBooks[book];
          const VxInt32 off = info->begin + p * psize;
          VxInt32 res;
          if (info->type == 2 && in_ch == 2)
            res = b->pResidueParams->Decode(b, vecs, off, r, psize);
          else if (info->type == 2)
            res = DecodeInterleaved(b, vecs, in_ch, off, r, psize);
          else if (info->type == 1)
            res = b->pResidueParams->Decode(b, &vecs[j], off, r, psize);
          else
            res = DecodeType0(b, vecs[j] + off, r, psize);
          if (res < 0 || oggpack_eop(r)) return;
        }
      }
    }
  }
}

// Magnitude and angle back to the two channels. The signs of both are as good as random, so the
// four cases are written as selects rather than branches: with s the angle signed by the
// magnitude, a positive angle keeps the magnitude and gives m - s, any other keeps m on the angle
// channel and gives m + s.
void InverseCoupling(VxInt32* io_mag, VxInt32* io_ang, VxInt32 in_count) {
  for (VxInt32 i = 0; i < in_count; ++i) {
    const VxInt32 m = io_mag[i], a = io_ang[i];
    const VxInt32 s = m > 0 ? a : -a;
    const bool positive = a > 0;
    io_mag[i] = positive ? m : m + s;
    io_ang[i] = positive ? m - s : m;
  }
}

void mapping_inverse(vorbis_dsp_state* v, const vorbis_info_mapping* map) {
  const codec_setup_info* ci = v->pSetup;
  const VxInt32 n = ci->blocksizes[v->cur_long_block];
  const VxInt32 ch = v->channels;
  FloorFit fits[kMaxDecodeChannels];
  bool used[kMaxDecodeChannels];
  bool nonzero[kMaxDecodeChannels];
  for (VxInt32 c = 0; c < ch; ++c) {
    const VxInt32 submap = map->pChannelMux ? map->pChannelMux[c] : 0;
    const vorbis_info_floor1* f = &ci->pFloors[map->pSubmap[2 * submap]];
    used[c] = floor1_inverse1(&v->reader, ci, f, fits[c]);
    nonzero[c] = used[c];
    std::memset(v->ppWork[c], 0, sizeof(VxInt32) * (size_t)(n / 2));
  }
  for (VxInt32 s = 0; s < map->couplingSteps; ++s) {
    const VxInt32 m = map->pCoupling[2 * s], a = map->pCoupling[2 * s + 1];
    if (nonzero[m] || nonzero[a]) nonzero[m] = nonzero[a] = true;
  }
  for (VxInt32 s = 0; s < map->submaps; ++s) {
    VxInt32* vecs[kMaxDecodeChannels];
    bool nz[kMaxDecodeChannels];
    VxInt32 count = 0;
    for (VxInt32 c = 0; c < ch; ++c) {
      if ((map->pChannelMux ? map->pChannelMux[c] : 0) != s) continue;
      vecs[count] = v->ppWork[c];
      nz[count++] = nonzero[c];
    }
    res_inverse(v, &ci->pResidues[map->pSubmap[2 * s + 1]], vecs, nz, count, n);
  }
  for (VxInt32 s = map->couplingSteps - 1; s >= 0; --s)
    InverseCoupling(v->ppWork[map->pCoupling[2 * s]], v->ppWork[map->pCoupling[2 * s + 1]], n / 2);
  // Bins above every residue's end hold no residue: neither the curve nor the transform reads them.
  VxInt32 limit = 0;
  for (VxInt32 i = 0; i < ci->residues; ++i) {
    const vorbis_info_residue& res = ci->pResidues[i];
    const VxInt32 end = res.type == 2 ? (res.end + 1) / 2 : res.end;
    limit = end > limit ? end : limit;
  }
  limit = limit < n / 2 ? limit : n / 2;
  alignas(16) float curve[VX_VORBIS_MAX_BLOCKSIZE / 2];
  for (VxInt32 c = 0; c < ch; ++c) {
    const VxInt32 submap = map->pChannelMux ? map->pChannelMux[c] : 0;
    floor1_inverse2(&ci->pFloors[map->pSubmap[2 * submap]], used[c] ? &fits[c] : nullptr, curve, limit);
    mdct_backward(n, v->ppWork[c], curve, limit);
  }
  v->bShiftedDCT = false;
}

void SaveRightPart(vorbis_dsp_state* v, VxInt32 in_n) {
  for (VxInt32 c = 0; c < v->channels; ++c)
    std::memcpy(v->ppOverlap[c], reinterpret_cast<const float*>(v->ppWork[c]) + in_n / 4, sizeof(float) * (size_t)(in_n / 4));
  v->bShiftedDCT = true;
}

}  // namespace

VxUInt32 vorbis_dsp_work_size(const codec_setup_info* in_pSetup, VxInt32 in_iChannels) {
  const VxUInt32 perChannel = (VxUInt32)(in_pSetup->blocksizes[1] / 2) * 4u;
  return (perChannel * (VxUInt32)in_iChannels + 15u) & ~15u;
}

VxInt32 vorbis_dsp_init(vorbis_dsp_state* io_pState, const codec_setup_info* in_pSetup, VxInt32 in_iChannels) {
  std::memset(io_pState, 0, sizeof(*io_pState));
  io_pState->pSetup = in_pSetup;
  io_pState->channels = in_iChannels;
  io_pState->out_begin = io_pState->out_stop = -1;
  if (!in_pSetup || in_iChannels < 1 || in_iChannels > kMaxDecodeChannels) return -1;
  io_pState->pPointers = VxAllocAligned(VxMemID_Processing, sizeof(void*) * 2 * (size_t)in_iChannels, 16);
  if (!io_pState->pPointers) return -1;
  io_pState->ppWork = static_cast<VxInt32**>(io_pState->pPointers);
  io_pState->ppOverlap = reinterpret_cast<float**>(io_pState->ppWork + in_iChannels);
  const VxInt32 quarter = in_pSetup->blocksizes[1] / 4;
  const size_t bytes = (sizeof(float) * (size_t)quarter * (size_t)in_iChannels + 15) & ~(size_t)15;
  io_pState->pOverlapBlock = static_cast<float*>(VxAllocAligned(VxMemID_Processing, bytes, 16));
  if (!io_pState->pOverlapBlock) return -1;
  std::memset(io_pState->pOverlapBlock, 0, bytes);
  for (VxInt32 c = 0; c < in_iChannels; ++c) {
    io_pState->ppOverlap[c] = io_pState->pOverlapBlock + (size_t)c * (size_t)quarter;
    io_pState->ppWork[c] = nullptr;
  }
  io_pState->bShiftedDCT = true;
  return 0;
}

void vorbis_dsp_clear(vorbis_dsp_state* io_pState) {
  VxFree(VxMemID_Processing, io_pState->pOverlapBlock);
  VxFree(VxMemID_Processing, io_pState->pPointers);
  io_pState->pOverlapBlock = nullptr;
  io_pState->pPointers = nullptr;
  io_pState->ppWork = nullptr;
  io_pState->ppOverlap = nullptr;
}

VxInt32 vorbis_dsp_restart(vorbis_dsp_state* io_pState, VxInt32 in_iSkip, VxInt32 in_iTrim) {
  io_pState->out_begin = io_pState->out_stop = -1;
  io_pState->skip_frames = in_iSkip;
  io_pState->trim_frames = in_iTrim;
  return 0;
}

void vorbis_dsp_synthesis(vorbis_dsp_state* v, const vorbis_packet& in_packet, void* in_pWork, VxUInt32 in_uWorkSize) {
  const codec_setup_info* ci = v->pSetup;
  if (!ci || !v->ppWork) return;
  if (!in_pWork || in_uWorkSize < vorbis_dsp_work_size(ci, v->channels)) {
    if (v->out_begin >= 0) v->out_begin = v->out_stop;
    return;
  }
  const VxInt32 prevN = ci->blocksizes[v->cur_long_block];
  const VxUInt32 per = (in_uWorkSize / (VxUInt32)v->channels) & ~3u;
  for (VxInt32 c = 0; c < v->channels; ++c)
    v->ppWork[c] = reinterpret_cast<VxInt32*>(static_cast<VxUInt8*>(in_pWork) + (size_t)c * per);
  oggpack_readinit(&v->reader, in_packet.pData, in_packet.iSize);
  const VxUInt32 mode = oggpack_read_var(&v->reader, 1);
  // A mode the setup does not have (or an empty packet): the packet is dropped, as if absent.
  if (oggpack_eop(&v->reader) || (VxInt32)mode >= ci->modes) {
    if (v->out_begin >= 0) v->out_begin = v->out_stop;
    return;
  }
  v->prev_long_block = v->cur_long_block;
  v->cur_long_block = ci->pModes[mode].blockFlag;
  if (!v->bShiftedDCT) SaveRightPart(v, prevN);
  const VxInt32 curN = ci->blocksizes[v->cur_long_block];
  v->bDecoded = false;
  if (v->out_begin == -1) {
    v->out_begin = v->out_stop = 0;
    if (v->skip_frames >= ci->blocksizes[1] / 2) return;
  } else {
    v->out_begin = 0;
    v->out_stop = prevN / 4 + curN / 4;
    if (v->skip_frames > 0) {
      if (v->skip_frames <= v->out_stop) {
        v->out_begin = v->skip_frames;
        v->skip_frames = 0;
      } else {
        v->out_begin = v->out_stop;
        v->skip_frames -= v->out_stop;
        if (v->skip_frames >= ci->blocksizes[1] / 2) return;
      }
    }
    if (in_packet.bLastPacket) {
      const VxInt32 stop = v->out_stop - v->trim_frames;
      v->out_stop = stop > v->out_begin ? stop : v->out_begin;
    }
  }
  mapping_inverse(v, &ci->pMaps[ci->pModes[mode].mapping]);
  v->bDecoded = true;
}

VxInt32 vorbis_dsp_pcmout(vorbis_dsp_state* v, float* out_pPcm, VxInt32 in_iCapacity, VxInt32 in_iLfeIndex) {
  if (v->out_begin < 0 || v->out_begin >= v->out_stop) return 0;
  const VxInt32 pending = v->out_stop - v->out_begin;
  if (!out_pPcm) return pending;
  const codec_setup_info* ci = v->pSetup;
  const VxInt32 frames = in_iCapacity < pending ? in_iCapacity : pending;
  if (frames <= 0) return 0;
  const VxInt32 n = ci->blocksizes[v->cur_long_block];
  for (VxInt32 i = 0; i < v->channels; ++i) {
    const VxInt32 h = i < in_iLfeIndex ? i : (i == in_iLfeIndex ? v->channels - 1 : i - 1);
    const float* work = reinterpret_cast<const float*>(v->ppWork[i]);
    mdct_unroll_lap(ci->blocksizes[0], ci->blocksizes[1], v->prev_long_block, v->cur_long_block, work, v->ppOverlap[i],
                    out_pPcm + (size_t)in_iCapacity * (size_t)h, v->out_begin, v->out_begin + frames);
  }
  // The right part is saved only once every pending frame is out: a partial read keeps the
  // previous overlap that the remaining frames still need.
  v->out_begin += frames;
  if (v->out_begin >= v->out_stop && !v->bShiftedDCT && v->bDecoded) SaveRightPart(v, n);
  return frames;
}

void vorbis_shift_dct(vorbis_dsp_state* v) {
  if (v->bShiftedDCT || !v->ppWork || !v->pSetup || !v->ppWork[0]) return;
  SaveRightPart(v, v->pSetup->blocksizes[v->cur_long_block]);
}

}  // namespace Vorbis
}  // namespace VX
