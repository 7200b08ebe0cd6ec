// Biquad kernels (single and paired, one to eight channels a call), the mono block form of the DSP
// helpers, the segmented forms and filter-and-mix, written once on the VXSIMD layer. No include
// guard: included once per build.
//
// Every channel: y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2], in single
// precision, four frames a block; the history is kept in direct form I (VxBiquadMemories).
// Frame counts that are not a multiple of 4 (a broken precondition) finish with the plain
// recursion one frame at a time, so that nothing past the frames asked for is touched.

namespace {

using VX::VxBiquadCoefficients;
using VX::VxBiquadMemories;

const VxReal32 kZeroBlock[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// The plain recursion over [in_uFrom, in_uTo) of one channel.
inline void BiquadTail(const VxReal32* in_pIn, VxReal32* out_pOut, const VxBiquadCoefficients& in_c, VxBiquadMemories& io_m,
                       VxUInt32 in_uFrom, VxUInt32 in_uTo) {
  for (VxUInt32 i = in_uFrom; i < in_uTo; ++i) {
    const VxReal32 x = in_pIn[i];
    const VxReal32 y = in_c.fB0 * x + in_c.fB1 * io_m.fX1 + in_c.fB2 * io_m.fX2 - in_c.fA1 * io_m.fY1 - in_c.fA2 * io_m.fY2;
    io_m.fX2 = io_m.fX1;
    io_m.fX1 = x;
    io_m.fY2 = io_m.fY1;
    io_m.fY1 = y;
    out_pOut[i] = y;
  }
}

// One channel's expanded filter held in registers.
struct ExpandedBiquad {
  VXSIMD::V4F32 w[8];
  void Load(const VxReal32* in_pGroups) {
    for (int g = 0; g < 8; ++g) w[g] = VXSIMD::Load(in_pGroups + 4 * g);
  }
  // Four outputs of the block X with the history broadcast in x1, x2, y1, y2; advances the history.
  VX_FORCEINLINE VXSIMD::V4F32 Block(VXSIMD::V4F32 X, VXSIMD::V4F32& io_x1, VXSIMD::V4F32& io_x2, VXSIMD::V4F32& io_y1,
                                     VXSIMD::V4F32& io_y2) const {
    VXSIMD::V4F32 acc = VXSIMD::Mul(w[0], X);
    acc = VXSIMD::MAdd(w[4], io_x1, acc);
    acc = VXSIMD::MAdd(w[5], io_x2, acc);
    io_x1 = VXSIMD::Dup<3>(X);
    io_x2 = VXSIMD::Dup<2>(X);
    acc = VXSIMD::MAdd(w[1], io_x2, acc);
    acc = VXSIMD::MAdd(w[2], VXSIMD::Dup<1>(X), acc);
    acc = VXSIMD::MAdd(w[3], VXSIMD::Dup<0>(X), acc);
    acc = VXSIMD::MAdd(w[6], io_y1, acc);
    acc = VXSIMD::MAdd(w[7], io_y2, acc);
    io_y1 = VXSIMD::Dup<3>(acc);
    io_y2 = VXSIMD::Dup<2>(acc);
    return acc;
  }
};

inline void LoadExpanded(const VxBiquadCoefficients& in_c, ExpandedBiquad& out_f) {
  VxReal32 g[8][4];
  VX::DspCommon::ExpandBiquad(in_c.fB0, in_c.fB1, in_c.fB2, in_c.fA1, in_c.fA2, g);
  out_f.Load(&g[0][0]);
}

// Lanes of up to four channels: the five coefficients and the transposed-form state.
struct BiquadLanes {
  VXSIMD::V4F32 b0, b1, b2, na1, na2;  // na1 = −a1, na2 = −a2
  VXSIMD::V4F32 s1, s2;
  VxUInt32 uLanes;

  void Load(const VxBiquadCoefficients* const* in_ppCoefs, VxBiquadMemories* const* in_ppMems, VxUInt32 in_uLanes) {
    uLanes = in_uLanes;
    VxReal32 c[5][4] = {};
    VxReal32 x1[4] = {}, x2[4] = {}, y1[4] = {}, y2[4] = {};
    for (VxUInt32 l = 0; l < in_uLanes; ++l) {
      c[0][l] = in_ppCoefs[l]->fB0;
      c[1][l] = in_ppCoefs[l]->fB1;
      c[2][l] = in_ppCoefs[l]->fB2;
      c[3][l] = -in_ppCoefs[l]->fA1;
      c[4][l] = -in_ppCoefs[l]->fA2;
      x1[l] = in_ppMems[l]->fX1;
      x2[l] = in_ppMems[l]->fX2;
      y1[l] = in_ppMems[l]->fY1;
      y2[l] = in_ppMems[l]->fY2;
    }
    b0 = VXSIMD::Load(c[0]);
    b1 = VXSIMD::Load(c[1]);
    b2 = VXSIMD::Load(c[2]);
    na1 = VXSIMD::Load(c[3]);
    na2 = VXSIMD::Load(c[4]);
    const VXSIMD::V4F32 vx1 = VXSIMD::Load(x1), vx2 = VXSIMD::Load(x2), vy1 = VXSIMD::Load(y1), vy2 = VXSIMD::Load(y2);
    // s1 = (b2·x2 − a2·y2) + (b1·x1 − a1·y1), s2 = b2·x1 − a2·y1: plain products and sums.
    s1 = VXSIMD::Add(VXSIMD::Add(VXSIMD::Mul(b2, vx2), VXSIMD::Mul(na2, vy2)),
                     VXSIMD::Add(VXSIMD::Mul(b1, vx1), VXSIMD::Mul(na1, vy1)));
    s2 = VXSIMD::Add(VXSIMD::Mul(b2, vx1), VXSIMD::Mul(na2, vy1));
  }

  // Frame-major block: x[k] holds frame k across the lanes; y[k] receives the outputs.
  VX_FORCEINLINE void Block(const VXSIMD::V4F32 (&x)[4], VXSIMD::V4F32 (&y)[4]) { Block(x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3]); }
  // The same on values the caller keeps in registers.
  VX_FORCEINLINE void Block(VXSIMD::V4F32 x0, VXSIMD::V4F32 x1, VXSIMD::V4F32 x2, VXSIMD::V4F32 x3, VXSIMD::V4F32& y0,
                            VXSIMD::V4F32& y1, VXSIMD::V4F32& y2, VXSIMD::V4F32& y3) {
    y0 = VXSIMD::MAdd(b0, x0, s1);
    VXSIMD::V4F32 a = VXSIMD::MAdd(b1, x0, s2);
    a = VXSIMD::MAdd(b0, x1, a);
    y1 = VXSIMD::MAdd(na1, y0, a);
    a = VXSIMD::Mul(b2, x0);
    a = VXSIMD::MAdd(b1, x1, a);
    a = VXSIMD::MAdd(b0, x2, a);
    a = VXSIMD::MAdd(na2, y0, a);
    y2 = VXSIMD::MAdd(na1, y1, a);
    a = VXSIMD::Mul(b2, x1);
    a = VXSIMD::MAdd(b1, x2, a);
    a = VXSIMD::MAdd(b0, x3, a);
    a = VXSIMD::MAdd(na2, y1, a);
    y3 = VXSIMD::MAdd(na1, y2, a);
    a = VXSIMD::Mul(b2, x2);
    a = VXSIMD::MAdd(b1, x3, a);
    a = VXSIMD::MAdd(na2, y2, a);
    s1 = VXSIMD::MAdd(na1, y3, a);
    s2 = VXSIMD::MAdd(na2, y3, VXSIMD::Mul(b2, x3));
  }

  // The last block's y2, y3, x2, x3 back into each lane's memories.
  void Store(VxBiquadMemories* const* io_ppMems, VXSIMD::V4F32 in_y2, VXSIMD::V4F32 in_y3, VXSIMD::V4F32 in_x2,
             VXSIMD::V4F32 in_x3) const {
    VXSIMD::V4F32 r0 = in_y2, r1 = in_y3, r2 = in_x2, r3 = in_x3;
    VXSIMD::Transpose4x4(r0, r1, r2, r3);  // row l = (y2, y1, x2, x1) of lane l: the record's layout
    const VXSIMD::V4F32 rows[4] = {r0, r1, r2, r3};
    for (VxUInt32 l = 0; l < uLanes; ++l) {
      VxReal32 v[4];
      VXSIMD::Store(v, rows[l]);
      io_ppMems[l]->fY2 = v[0];
      io_ppMems[l]->fY1 = v[1];
      io_ppMems[l]->fX2 = v[2];
      io_ppMems[l]->fX1 = v[3];
    }
  }
};

// Reads four frames of each lane's channel and turns them frame-major.
VX_FORCEINLINE void LoadBlockFrameMajor(const VxReal32* const* in_ppIn, VxUInt32 in_uLanes, VxUInt32 in_uFrame,
                                        VXSIMD::V4F32 (&out_x)[4]) {
  for (VxUInt32 l = 0; l < 4; ++l) out_x[l] = VXSIMD::Load(l < in_uLanes ? in_ppIn[l] + in_uFrame : kZeroBlock);
  VXSIMD::Transpose4x4(out_x[0], out_x[1], out_x[2], out_x[3]);
}

VX_FORCEINLINE void StoreBlockChannelMajor(VxReal32* const* in_ppOut, VxUInt32 in_uLanes, VxUInt32 in_uFrame,
                                           VXSIMD::V4F32 (&io_y)[4]) {
  VXSIMD::Transpose4x4(io_y[0], io_y[1], io_y[2], io_y[3]);
  for (VxUInt32 l = 0; l < in_uLanes; ++l) VXSIMD::Store(in_ppOut[l] + in_uFrame, io_y[l]);
}

// Four channels in one group of lanes; with PAIRED, two filters in series. The group's
// coefficients, states, block and channel pointers stay in registers for the whole run.
template <bool PAIRED>
VX_FORCEINLINE void BiquadGroupOf4(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut, const VxBiquadCoefficients* const* in_ppCoefs1,
                                   VxBiquadMemories* const* io_ppMems1, const VxBiquadCoefficients* const* in_ppCoefs2,
                                   VxBiquadMemories* const* io_ppMems2, VxUInt32 in_uNumSamples) {
  BiquadLanes f1, f2;
  f1.Load(in_ppCoefs1, io_ppMems1, 4);
  if (PAIRED) f2.Load(in_ppCoefs2, io_ppMems2, 4);
  const VxReal32 *pIn0 = in_ppIn[0], *pIn1 = in_ppIn[1], *pIn2 = in_ppIn[2], *pIn3 = in_ppIn[3];
  VxReal32 *pOut0 = in_ppOut[0], *pOut1 = in_ppOut[1], *pOut2 = in_ppOut[2], *pOut3 = in_ppOut[3];
  const VxUInt32 uVec = in_uNumSamples & ~3u;
  // The last block's frames 2 and 3: inputs, the first filter's and the second's outputs.
  VXSIMD::V4F32 x2 = VXSIMD::Zero(), x3 = x2, a2 = x2, a3 = x2, b2 = x2, b3 = x2;
  for (VxUInt32 i = 0; i < uVec; i += 4) {
    // Every input of the block is read before any output is written (in-place calls).
    VXSIMD::V4F32 x0 = VXSIMD::Load(pIn0 + i), x1 = VXSIMD::Load(pIn1 + i);
    x2 = VXSIMD::Load(pIn2 + i);
    x3 = VXSIMD::Load(pIn3 + i);
    VXSIMD::Transpose4x4(x0, x1, x2, x3);
    VXSIMD::V4F32 a0, a1;
    f1.Block(x0, x1, x2, x3, a0, a1, a2, a3);
    VXSIMD::V4F32 o0 = a0, o1 = a1, o2 = a2, o3 = a3;
    if (PAIRED) {
      f2.Block(a0, a1, a2, a3, o0, o1, b2, b3);
      o2 = b2;
      o3 = b3;
    }
    VXSIMD::Transpose4x4(o0, o1, o2, o3);
    VXSIMD::Store(pOut0 + i, o0);
    VXSIMD::Store(pOut1 + i, o1);
    VXSIMD::Store(pOut2 + i, o2);
    VXSIMD::Store(pOut3 + i, o3);
  }
  if (uVec > 0) {
    f1.Store(io_ppMems1, a2, a3, x2, x3);
    if (PAIRED) f2.Store(io_ppMems2, b2, b3, a2, a3);
  }
}

// One to four channels, any lane count: the same through the block arrays.
template <bool PAIRED>
VX_FORCEINLINE void BiquadGroup(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut, const VxBiquadCoefficients* const* in_ppCoefs1,
                                VxBiquadMemories* const* io_ppMems1, const VxBiquadCoefficients* const* in_ppCoefs2,
                                VxBiquadMemories* const* io_ppMems2, VxUInt32 in_uNumSamples, VxUInt32 in_uLanes) {
  BiquadLanes f1, f2;
  f1.Load(in_ppCoefs1, io_ppMems1, in_uLanes);
  if (PAIRED) f2.Load(in_ppCoefs2, io_ppMems2, in_uLanes);
  const VxUInt32 uVec = in_uNumSamples & ~3u;
  VXSIMD::V4F32 x[4], y1[4], y2[4];
  for (VxUInt32 i = 0; i < uVec; i += 4) {
    // Every input of the block is read before any output is written (in-place calls).
    LoadBlockFrameMajor(in_ppIn, in_uLanes, i, x);
    f1.Block(x, y1);
    if (PAIRED) {
      f2.Block(y1, y2);
      VXSIMD::V4F32 out[4] = {y2[0], y2[1], y2[2], y2[3]};
      StoreBlockChannelMajor(in_ppOut, in_uLanes, i, out);
    } else {
      VXSIMD::V4F32 out[4] = {y1[0], y1[1], y1[2], y1[3]};
      StoreBlockChannelMajor(in_ppOut, in_uLanes, i, out);
    }
  }
  if (uVec > 0) {
    f1.Store(io_ppMems1, y1[2], y1[3], x[2], x[3]);
    if (PAIRED) f2.Store(io_ppMems2, y2[2], y2[3], y1[2], y1[3]);
  }
}

// Three to eight channels in one or two groups of four lanes, one group after the other (each
// channel's filter depends on nothing but its own channel); with PAIRED, two filters in series.
template <bool PAIRED>
void BiquadGroups(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut, const VxBiquadCoefficients* const* in_ppCoefs1,
                  VxBiquadMemories* const* io_ppMems1, const VxBiquadCoefficients* const* in_ppCoefs2,
                  VxBiquadMemories* const* io_ppMems2, VxUInt32 in_uNumSamples, VxUInt32 in_uNumChannels) {
  VX_ASSERT(in_uNumChannels >= 1 && in_uNumChannels <= 8);
  if (in_uNumChannels < 1 || in_uNumChannels > 8) return;
  for (VxUInt32 c = 0; c < in_uNumChannels; c += 4) {
    const VxUInt32 uLanes = in_uNumChannels - c < 4 ? in_uNumChannels - c : 4;
    const VxBiquadCoefficients* const* ppCoefs2 = PAIRED ? in_ppCoefs2 + c : nullptr;
    VxBiquadMemories* const* ppMems2 = PAIRED ? io_ppMems2 + c : nullptr;
    if (uLanes == 4)
      BiquadGroupOf4<PAIRED>(in_ppIn + c, in_ppOut + c, in_ppCoefs1 + c, io_ppMems1 + c, ppCoefs2, ppMems2, in_uNumSamples);
    else
      BiquadGroup<PAIRED>(in_ppIn + c, in_ppOut + c, in_ppCoefs1 + c, io_ppMems1 + c, ppCoefs2, ppMems2, in_uNumSamples, uLanes);
  }
  const VxUInt32 uVec = in_uNumSamples & ~3u;
  if (uVec < in_uNumSamples) {
    VX_ASSERT(in_uNumSamples % 4 == 0);
    for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
      if (PAIRED) {
        // The first filter's tail into the output, then the second over it in place; the inputs
        // of an in-place call are read before being overwritten frame by frame.
        for (VxUInt32 k = uVec; k < in_uNumSamples; ++k) {
          VxReal32 t;
          BiquadTail(in_ppIn[c] + k, &t, *in_ppCoefs1[c], *io_ppMems1[c], 0, 1);
          BiquadTail(&t, in_ppOut[c] + k, *in_ppCoefs2[c], *io_ppMems2[c], 0, 1);
        }
      } else {
        BiquadTail(in_ppIn[c], in_ppOut[c], *in_ppCoefs1[c], *io_ppMems1[c], uVec, in_uNumSamples);
      }
    }
  }
}

// One channel, expanded form, from its memories record.
inline void BiquadOne(const VxReal32* in_pIn, VxReal32* out_pOut, const VxBiquadCoefficients& in_c, VxBiquadMemories& io_m,
                      VxUInt32 in_uNumSamples) {
  ExpandedBiquad f;
  LoadExpanded(in_c, f);
  VXSIMD::V4F32 x1 = VXSIMD::Splat(io_m.fX1), x2 = VXSIMD::Splat(io_m.fX2);
  VXSIMD::V4F32 y1 = VXSIMD::Splat(io_m.fY1), y2 = VXSIMD::Splat(io_m.fY2);
  const VxUInt32 uVec = in_uNumSamples & ~3u;
  for (VxUInt32 i = 0; i < uVec; i += 4) VXSIMD::Store(out_pOut + i, f.Block(VXSIMD::Load(in_pIn + i), x1, x2, y1, y2));
  if (uVec > 0) {
    io_m.fX1 = VXSIMD::Lane(x1, 0);
    io_m.fX2 = VXSIMD::Lane(x2, 0);
    io_m.fY1 = VXSIMD::Lane(y1, 0);
    io_m.fY2 = VXSIMD::Lane(y2, 0);
  }
  if (uVec < in_uNumSamples) BiquadTail(in_pIn, out_pOut, in_c, io_m, uVec, in_uNumSamples);
}

}  // namespace

void ProcessBiquadFilter1_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                                VxUInt32 in_uNumSamples) {
  VX_ASSERT(in_uNumSamples % 4 == 0);
  BiquadOne(in_ppIn[0], in_ppOut[0], *in_ppCoefs[0], *io_ppMems[0], in_uNumSamples);
}

// Two channels side by side: both expanded filters advance block by block, each block's inputs
// of both channels read before either output is written.
void ProcessBiquadFilter2_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                                VxUInt32 in_uNumSamples) {
  VX_ASSERT(in_uNumSamples % 4 == 0);
  ExpandedBiquad f0, f1;
  LoadExpanded(*in_ppCoefs[0], f0);
  LoadExpanded(*in_ppCoefs[1], f1);
  VxBiquadMemories& m0 = *io_ppMems[0];
  VxBiquadMemories& m1 = *io_ppMems[1];
  VXSIMD::V4F32 ax1 = VXSIMD::Splat(m0.fX1), ax2 = VXSIMD::Splat(m0.fX2), ay1 = VXSIMD::Splat(m0.fY1), ay2 = VXSIMD::Splat(m0.fY2);
  VXSIMD::V4F32 bx1 = VXSIMD::Splat(m1.fX1), bx2 = VXSIMD::Splat(m1.fX2), by1 = VXSIMD::Splat(m1.fY1), by2 = VXSIMD::Splat(m1.fY2);
  const VxUInt32 uVec = in_uNumSamples & ~3u;
  for (VxUInt32 i = 0; i < uVec; i += 4) {
    const VXSIMD::V4F32 xa = VXSIMD::Load(in_ppIn[0] + i);
    const VXSIMD::V4F32 xb = VXSIMD::Load(in_ppIn[1] + i);
    const VXSIMD::V4F32 ya = f0.Block(xa, ax1, ax2, ay1, ay2);
    const VXSIMD::V4F32 yb = f1.Block(xb, bx1, bx2, by1, by2);
    VXSIMD::Store(in_ppOut[0] + i, ya);
    VXSIMD::Store(in_ppOut[1] + i, yb);
  }
  if (uVec > 0) {
    m0.fX1 = VXSIMD::Lane(ax1, 0);
    m0.fX2 = VXSIMD::Lane(ax2, 0);
    m0.fY1 = VXSIMD::Lane(ay1, 0);
    m0.fY2 = VXSIMD::Lane(ay2, 0);
    m1.fX1 = VXSIMD::Lane(bx1, 0);
    m1.fX2 = VXSIMD::Lane(bx2, 0);
    m1.fY1 = VXSIMD::Lane(by1, 0);
    m1.fY2 = VXSIMD::Lane(by2, 0);
  }
  if (uVec < in_uNumSamples) {
    BiquadTail(in_ppIn[0], in_ppOut[0], *in_ppCoefs[0], m0, uVec, in_uNumSamples);
    BiquadTail(in_ppIn[1], in_ppOut[1], *in_ppCoefs[1], m1, uVec, in_uNumSamples);
  }
}

void ProcessBiquadFilterN_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                                VxUInt32 in_uNumSamples, VxUInt32 in_uNumChannels) {
  VX_ASSERT(in_uNumSamples % 4 == 0);
  BiquadGroups<false>(in_ppIn, in_ppOut, in_ppCoefs, io_ppMems, nullptr, nullptr, in_uNumSamples, in_uNumChannels);
}

void ProcessPairedBiquadFilterN_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                      const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                      VX::VxBiquadMemories* const* io_ppMems1,
                                      const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                      VX::VxBiquadMemories* const* io_ppMems2, VxUInt32 in_uNumSamples,
                                      VxUInt32 in_uNumChannels) {
  VX_ASSERT(in_uNumSamples % 4 == 0);
  BiquadGroups<true>(in_ppIn, in_ppOut, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2, in_uNumSamples, in_uNumChannels);
}

void ProcessBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                               const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                               VxUInt32 in_uNumSamples, VxUInt32 in_uNumChannels) {
  VxUInt32 c = 0;
  for (; in_uNumChannels - c >= 8; c += 8)
    ProcessBiquadFilterN_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs + c, io_ppMems + c, in_uNumSamples, 8);
  const VxUInt32 r = in_uNumChannels - c;
  if (r == 1)
    ProcessBiquadFilter1_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs + c, io_ppMems + c, in_uNumSamples);
  else if (r == 2)
    ProcessBiquadFilter2_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs + c, io_ppMems + c, in_uNumSamples);
  else if (r >= 3)
    ProcessBiquadFilterN_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs + c, io_ppMems + c, in_uNumSamples, r);
}

void ProcessPairedBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                     VX::VxBiquadMemories* const* io_ppMems1,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                     VX::VxBiquadMemories* const* io_ppMems2, VxUInt32 in_uNumSamples,
                                     VxUInt32 in_uNumChannels) {
  VxUInt32 c = 0;
  for (; in_uNumChannels - c >= 8; c += 8)
    ProcessPairedBiquadFilterN_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs1 + c, io_ppMems1 + c, in_ppCoefs2 + c,
                                     io_ppMems2 + c, in_uNumSamples, 8);
  const VxUInt32 r = in_uNumChannels - c;
  if (r == 1 || r == 2) {
    // Two passes: the first filter into the output, the second over it in place.
    const VxReal32* apOut[2] = {in_ppOut[c], r == 2 ? in_ppOut[c + 1] : nullptr};
    if (r == 1) {
      ProcessBiquadFilter1_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs1 + c, io_ppMems1 + c, in_uNumSamples);
      ProcessBiquadFilter1_V4F32(apOut, in_ppOut + c, in_ppCoefs2 + c, io_ppMems2 + c, in_uNumSamples);
    } else {
      ProcessBiquadFilter2_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs1 + c, io_ppMems1 + c, in_uNumSamples);
      ProcessBiquadFilter2_V4F32(apOut, in_ppOut + c, in_ppCoefs2 + c, io_ppMems2 + c, in_uNumSamples);
    }
  } else if (r >= 3) {
    ProcessPairedBiquadFilterN_V4F32(in_ppIn + c, in_ppOut + c, in_ppCoefs1 + c, io_ppMems1 + c, in_ppCoefs2 + c,
                                     io_ppMems2 + c, in_uNumSamples, r);
  }
}

void ProcessBiquadMonoBlock(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, const VxReal32* in_pExpanded, VxReal32& io_fX1,
                            VxReal32& io_fX2, VxReal32& io_fY1, VxReal32& io_fY2) {
  VX_ASSERT(in_uNumFrames % 4 == 0);
  ExpandedBiquad f;
  f.Load(in_pExpanded);
  VXSIMD::V4F32 x1 = VXSIMD::Splat(io_fX1), x2 = VXSIMD::Splat(io_fX2);
  VXSIMD::V4F32 y1 = VXSIMD::Splat(io_fY1), y2 = VXSIMD::Splat(io_fY2);
  const VxUInt32 uVec = in_uNumFrames & ~3u;
  for (VxUInt32 i = 0; i < uVec; i += 4) VXSIMD::Store(io_pBuffer + i, f.Block(VXSIMD::Load(io_pBuffer + i), x1, x2, y1, y2));
  io_fX1 = VXSIMD::Lane(x1, 0);
  io_fX2 = VXSIMD::Lane(x2, 0);
  io_fY1 = VXSIMD::Lane(y1, 0);
  io_fY2 = VXSIMD::Lane(y2, 0);
}

// ---- the DSP helpers' stereo and quad layouts ----------------------------------------------------

namespace {

// The stereo layout held in registers: one step filters two frames of two channels, the vector
// (c0 n, c0 n+1, c1 n, c1 n+1), the history broadcast in each channel's pair.
struct StereoBiquad {
  VXSIMD::V4F32 w[6];
  void Load(const VxReal32* in_pGroups) {
    for (int g = 0; g < 6; ++g) w[g] = VXSIMD::Load(in_pGroups + 4 * g);
  }
  VX_FORCEINLINE VXSIMD::V4F32 Step(VXSIMD::V4F32 X, VXSIMD::V4F32& io_x1, VXSIMD::V4F32& io_x2, VXSIMD::V4F32& io_y1,
                                    VXSIMD::V4F32& io_y2) const {
    const VXSIMD::V4F32 xn = VXSIMD::DupPairFirst(X);
    VXSIMD::V4F32 acc = VXSIMD::Mul(w[0], X);  // lanes of frame n weigh x[n+1] by 0
    acc = VXSIMD::MAdd(w[1], xn, acc);
    acc = VXSIMD::MAdd(w[2], io_x1, acc);
    acc = VXSIMD::MAdd(w[3], io_x2, acc);
    acc = VXSIMD::MAdd(w[4], io_y1, acc);
    acc = VXSIMD::MAdd(w[5], io_y2, acc);
    io_x2 = xn;
    io_x1 = VXSIMD::DupPairSecond(X);
    io_y2 = VXSIMD::DupPairFirst(acc);
    io_y1 = VXSIMD::DupPairSecond(acc);
    return acc;
  }
};

// The plain recursion over one frame, from the five coefficients b0, b1, b2, −a1, −a2; io_m is
// (x1, x2, y1, y2).
inline VxReal32 BiquadOneFrame(const VxReal32 (&in_c)[5], VxReal32 in_x, VxReal32 (&io_m)[4]) {
  const VxReal32 y = in_c[0] * in_x + in_c[1] * io_m[0] + in_c[2] * io_m[1] + in_c[3] * io_m[2] + in_c[4] * io_m[3];
  io_m[1] = io_m[0];
  io_m[0] = in_x;
  io_m[3] = io_m[2];
  io_m[2] = y;
  return y;
}

// The quad layout held in registers: one lane a channel, one frame a step.
struct QuadBiquad {
  VXSIMD::V4F32 b0, b1, b2, na1, na2;
  VXSIMD::V4F32 x1, x2, y1, y2;
  VX_FORCEINLINE VXSIMD::V4F32 Step(VXSIMD::V4F32 in_x) {
    VXSIMD::V4F32 acc = VXSIMD::Mul(b0, in_x);
    acc = VXSIMD::MAdd(b1, x1, acc);
    acc = VXSIMD::MAdd(b2, x2, acc);
    acc = VXSIMD::MAdd(na1, y1, acc);
    acc = VXSIMD::MAdd(na2, y2, acc);
    x2 = x1;
    x1 = in_x;
    y2 = y1;
    y1 = acc;
    return acc;
  }
};

}  // namespace

template <class Buffer>
void ProcessBiquadStereo(Buffer (&io_buffers)[2], VxUInt32 in_uNumFrames, const VxReal32* in_pStereo,
                         VxReal32 (&io_mems)[2][4]) {
  typedef VXSIMD::Backend B;
  StereoBiquad f;
  f.Load(in_pStereo);
  VXSIMD::V4F32 x1 = VXSIMD::Set(io_mems[0][0], io_mems[0][0], io_mems[1][0], io_mems[1][0]);
  VXSIMD::V4F32 x2 = VXSIMD::Set(io_mems[0][1], io_mems[0][1], io_mems[1][1], io_mems[1][1]);
  VXSIMD::V4F32 y1 = VXSIMD::Set(io_mems[0][2], io_mems[0][2], io_mems[1][2], io_mems[1][2]);
  VXSIMD::V4F32 y2 = VXSIMD::Set(io_mems[0][3], io_mems[0][3], io_mems[1][3], io_mems[1][3]);
  VxUInt32 i = 0;
  for (; in_uNumFrames - i >= 4; i += 4) {
    const VXSIMD::V4F32 a = io_buffers[0].template ReadSIMD<B>(i), b = io_buffers[1].template ReadSIMD<B>(i);
    const VXSIMD::V4F32 y01 = f.Step(VXSIMD::PairLo(a, b), x1, x2, y1, y2);
    const VXSIMD::V4F32 y23 = f.Step(VXSIMD::PairHi(a, b), x1, x2, y1, y2);
    io_buffers[0].template WriteSIMD<B>(i, VXSIMD::PairLo(y01, y23));
    io_buffers[1].template WriteSIMD<B>(i, VXSIMD::PairHi(y01, y23));
  }
  if (in_uNumFrames - i >= 2) {
    const VXSIMD::V4F32 X = VXSIMD::LoadPairs(io_buffers[0].InputPtr() + i, io_buffers[1].InputPtr() + i);
    VXSIMD::StorePairs(io_buffers[0].OutputPtr() + i, io_buffers[1].OutputPtr() + i, f.Step(X, x1, x2, y1, y2));
    i += 2;
  }
  for (VxUInt32 c = 0; c < 2; ++c) {
    io_mems[c][0] = VXSIMD::Lane(x1, 2 * (int)c);
    io_mems[c][1] = VXSIMD::Lane(x2, 2 * (int)c);
    io_mems[c][2] = VXSIMD::Lane(y1, 2 * (int)c);
    io_mems[c][3] = VXSIMD::Lane(y2, 2 * (int)c);
  }
  if (i < in_uNumFrames) {
    // Frame n's weights of the layout are the plain coefficients.
    const VxReal32 c5[5] = {in_pStereo[4], in_pStereo[8], in_pStereo[12], in_pStereo[16], in_pStereo[20]};
    for (VxUInt32 c = 0; c < 2; ++c)
      io_buffers[c].OutputPtr()[i] = BiquadOneFrame(c5, io_buffers[c].InputPtr()[i], io_mems[c]);
  }
}

template <class Buffer>
void ProcessBiquadQuad(Buffer (&io_buffers)[4], VxUInt32 in_uNumFrames, const VxReal32* in_pQuad,
                       VxReal32 (&io_mems)[4][4]) {
  typedef VXSIMD::Backend B;
  QuadBiquad f;
  f.b0 = VXSIMD::Splat(in_pQuad[0]);
  f.b1 = VXSIMD::Splat(in_pQuad[1]);
  f.b2 = VXSIMD::Splat(in_pQuad[2]);
  f.na1 = VXSIMD::Splat(in_pQuad[3]);
  f.na2 = VXSIMD::Splat(in_pQuad[4]);
  f.x1 = VXSIMD::Set(io_mems[0][0], io_mems[1][0], io_mems[2][0], io_mems[3][0]);
  f.x2 = VXSIMD::Set(io_mems[0][1], io_mems[1][1], io_mems[2][1], io_mems[3][1]);
  f.y1 = VXSIMD::Set(io_mems[0][2], io_mems[1][2], io_mems[2][2], io_mems[3][2]);
  f.y2 = VXSIMD::Set(io_mems[0][3], io_mems[1][3], io_mems[2][3], io_mems[3][3]);
  VxUInt32 i = 0;
  for (; in_uNumFrames - i >= 4; i += 4) {
    VXSIMD::V4F32 r0 = io_buffers[0].template ReadSIMD<B>(i), r1 = io_buffers[1].template ReadSIMD<B>(i);
    VXSIMD::V4F32 r2 = io_buffers[2].template ReadSIMD<B>(i), r3 = io_buffers[3].template ReadSIMD<B>(i);
    VXSIMD::Transpose4x4(r0, r1, r2, r3);  // row k: frame i + k of the four channels
    r0 = f.Step(r0);
    r1 = f.Step(r1);
    r2 = f.Step(r2);
    r3 = f.Step(r3);
    VXSIMD::Transpose4x4(r0, r1, r2, r3);
    io_buffers[0].template WriteSIMD<B>(i, r0);
    io_buffers[1].template WriteSIMD<B>(i, r1);
    io_buffers[2].template WriteSIMD<B>(i, r2);
    io_buffers[3].template WriteSIMD<B>(i, r3);
  }
  for (; i < in_uNumFrames; ++i) {
    alignas(16) VxReal32 frame[4];
    for (VxUInt32 c = 0; c < 4; ++c) frame[c] = io_buffers[c].InputPtr()[i];
    VXSIMD::Store(frame, f.Step(VXSIMD::Load(frame)));
    for (VxUInt32 c = 0; c < 4; ++c) io_buffers[c].OutputPtr()[i] = frame[c];
  }
  alignas(16) VxReal32 h[4][4];
  VXSIMD::Store(h[0], f.x1);
  VXSIMD::Store(h[1], f.x2);
  VXSIMD::Store(h[2], f.y1);
  VXSIMD::Store(h[3], f.y2);
  for (VxUInt32 c = 0; c < 4; ++c)
    for (VxUInt32 k = 0; k < 4; ++k) io_mems[c][k] = h[k][c];
}

// The buffer forms the DSP helpers offer.
template void ProcessBiquadStereo<::DSP::SIMD::InPlaceBuffer>(::DSP::SIMD::InPlaceBuffer (&)[2], VxUInt32, const VxReal32*,
                                                               VxReal32 (&)[2][4]);
template void ProcessBiquadStereo<::DSP::SIMD::OutOfPlaceBuffer>(::DSP::SIMD::OutOfPlaceBuffer (&)[2], VxUInt32,
                                                                  const VxReal32*, VxReal32 (&)[2][4]);
template void ProcessBiquadQuad<::DSP::SIMD::InPlaceBuffer>(::DSP::SIMD::InPlaceBuffer (&)[4], VxUInt32, const VxReal32*,
                                                             VxReal32 (&)[4][4]);
template void ProcessBiquadQuad<::DSP::SIMD::OutOfPlaceBuffer>(::DSP::SIMD::OutOfPlaceBuffer (&)[4], VxUInt32,
                                                                const VxReal32*, VxReal32 (&)[4][4]);

// ---- segmented forms ------------------------------------------------------------------------------

namespace {

// Group by group (eight channels at most), segment by segment: the memories carry across the
// segment boundaries, the coefficients switch at them (entry s × numChannels + c).
template <bool PAIRED>
void SegmentedGroup(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut, const VxBiquadCoefficients* const* in_ppCoefs1,
                    VxBiquadMemories* const* io_ppMems1, const VxBiquadCoefficients* const* in_ppCoefs2,
                    VxBiquadMemories* const* io_ppMems2, const VxUInt32* in_pSegmentLengths, VxUInt32 in_uNumSegments,
                    VxUInt32 in_uNumChannels, VxUInt32 in_uFirst, VxUInt32 in_uCount) {
  const VxReal32* apIn[8];
  VxReal32* apOut[8];
  for (VxUInt32 c = 0; c < in_uCount; ++c) {
    apIn[c] = in_ppIn[in_uFirst + c];
    apOut[c] = in_ppOut[c];
  }
  for (VxUInt32 s = 0; s < in_uNumSegments; ++s) {
    const VxUInt32 uLen = in_pSegmentLengths[s];
    const size_t uEntry = (size_t)s * in_uNumChannels + in_uFirst;
    if (PAIRED)
      ProcessPairedBiquadFilter_V4F32(apIn, apOut, in_ppCoefs1 + uEntry, io_ppMems1 + in_uFirst, in_ppCoefs2 + uEntry,
                                      io_ppMems2 + in_uFirst, uLen, in_uCount);
    else
      ProcessBiquadFilter_V4F32(apIn, apOut, in_ppCoefs1 + uEntry, io_ppMems1 + in_uFirst, uLen, in_uCount);
    for (VxUInt32 c = 0; c < in_uCount; ++c) {
      apIn[c] += uLen;
      apOut[c] += uLen;
    }
  }
}

template <bool PAIRED>
void Segmented(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut, const VxBiquadCoefficients* const* in_ppCoefs1,
               VxBiquadMemories* const* io_ppMems1, const VxBiquadCoefficients* const* in_ppCoefs2,
               VxBiquadMemories* const* io_ppMems2, const VxUInt32* in_pSegmentLengths, VxUInt32 in_uNumSegments,
               VxUInt32 in_uNumChannels) {
  if (in_uNumSegments == 0) return;
  if (in_uNumSegments == 1) {
    if (PAIRED)
      ProcessPairedBiquadFilter_V4F32(in_ppIn, in_ppOut, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2,
                                      in_pSegmentLengths[0], in_uNumChannels);
    else
      ProcessBiquadFilter_V4F32(in_ppIn, in_ppOut, in_ppCoefs1, io_ppMems1, in_pSegmentLengths[0], in_uNumChannels);
    return;
  }
  for (VxUInt32 first = 0; first < in_uNumChannels; first += 8) {
    const VxUInt32 uCount = in_uNumChannels - first < 8 ? in_uNumChannels - first : 8;
    SegmentedGroup<PAIRED>(in_ppIn, in_ppOut + first, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2, in_pSegmentLengths,
                           in_uNumSegments, in_uNumChannels, first, uCount);
  }
}

template <bool PAIRED>
void FilterAndMix(const VxReal32* const* in_ppIn, const VxBiquadCoefficients* const* in_ppCoefs1,
                  VxBiquadMemories* const* io_ppMems1, const VxBiquadCoefficients* const* in_ppCoefs2,
                  VxBiquadMemories* const* io_ppMems2, VxReal32* const* in_ppMixOut, const VxRamp* in_pRamps,
                  const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes,
                  const VxUInt32* in_pSegmentLengths, VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs,
                  VxUInt32 in_uNumOutputs, VxReal32* in_pScratch) {
  if (in_uNumSegments == 0) return;
  VxUInt32 uFrames = 0;
  for (VxUInt32 s = 0; s < in_uNumSegments; ++s) uFrames += in_pSegmentLengths[s];
  VX_ASSERT(in_pScratch != nullptr);
  if (!in_pScratch) return;
  VxReal32* apScratch[8];
  const VxReal32* apScratchIn[8];
  for (VxUInt32 k = 0; k < 8; ++k) {
    apScratch[k] = in_pScratch + (size_t)k * uFrames;
    apScratchIn[k] = apScratch[k];
  }
  for (VxUInt32 first = 0; first < in_uNumInputs; first += 8) {
    const VxUInt32 uCount = in_uNumInputs - first < 8 ? in_uNumInputs - first : 8;
    if (in_uNumSegments == 1) {
      if (PAIRED)
        ProcessPairedBiquadFilter_V4F32(in_ppIn + first, apScratch, in_ppCoefs1 + first, io_ppMems1 + first,
                                        in_ppCoefs2 + first, io_ppMems2 + first, uFrames, uCount);
      else
        ProcessBiquadFilter_V4F32(in_ppIn + first, apScratch, in_ppCoefs1 + first, io_ppMems1 + first, uFrames, uCount);
    } else {
      SegmentedGroup<PAIRED>(in_ppIn, apScratch, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2, in_pSegmentLengths,
                             in_uNumSegments, in_uNumInputs, first, uCount);
    }
    ProcessMix_V4F32(apScratchIn, in_ppMixOut, in_pRamps + first, in_ppPrevVolumes + first, in_ppNextVolumes + first,
                     uFrames, uCount, in_uNumOutputs);
  }
}

}  // namespace

void ProcessInterpBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs,
                                     VX::VxBiquadMemories* const* io_ppMems, const VxUInt32* in_pSegmentLengths,
                                     VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels) {
  Segmented<false>(in_ppIn, in_ppOut, in_ppCoefs, io_ppMems, nullptr, nullptr, in_pSegmentLengths, in_uNumSegments,
                   in_uNumChannels);
}

void ProcessPairedInterpBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                           const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                           VX::VxBiquadMemories* const* io_ppMems1,
                                           const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                           VX::VxBiquadMemories* const* io_ppMems2, const VxUInt32* in_pSegmentLengths,
                                           VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels) {
  Segmented<true>(in_ppIn, in_ppOut, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2, in_pSegmentLengths, in_uNumSegments,
                  in_uNumChannels);
}

void ProcessInterpBiquadFilterAndMix_V4F32(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs,
                                           VX::VxBiquadMemories* const* io_ppMems, VxReal32* const* in_ppMixOut,
                                           const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                           const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
                                           VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs,
                                           VxReal32* in_pScratch) {
  FilterAndMix<false>(in_ppIn, in_ppCoefs, io_ppMems, nullptr, nullptr, in_ppMixOut, in_pRamps, in_ppPrevVolumes,
                      in_ppNextVolumes, in_pSegmentLengths, in_uNumSegments, in_uNumInputs, in_uNumOutputs, in_pScratch);
}

void ProcessPairedInterpBiquadFilterAndMix_V4F32(
    const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs1,
    VX::VxBiquadMemories* const* io_ppMems1, const VX::VxBiquadCoefficients* const* in_ppCoefs2,
    VX::VxBiquadMemories* const* io_ppMems2, VxReal32* const* in_ppMixOut, const VxRamp* in_pRamps,
    const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
    VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs, VxReal32* in_pScratch) {
  FilterAndMix<true>(in_ppIn, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2, in_ppMixOut, in_pRamps, in_ppPrevVolumes,
                     in_ppNextVolumes, in_pSegmentLengths, in_uNumSegments, in_uNumInputs, in_uNumOutputs, in_pScratch);
}
