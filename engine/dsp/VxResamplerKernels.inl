// Resampler kernels: bypass (a copy at unity step), fixed step and ramping step, over 16-bit
// interleaved or float deinterleaved input, written once on the VXSIMD layer. No include guard:
// included once per build.
//
// Read position (16.16, uIndexFP): 0 is the channel's last value, k × 65536 (k ≥ 1) input frame
// k − 1 from uInFrameOffset. Each output is prev + frac × (next − prev) between the samples at
// w = index >> 16 and w + 1 (for 16-bit input in integers, with the fraction's top 15 bits as the
// weight). Positions are carried in 64 bits inside a call, so that large steps cannot wrap; the
// stored index always fits in 32 bits.

namespace {

constexpr VxReal32 kInv65536 = 1.0f / 65536.0f;
constexpr VxReal32 kInv32768 = 1.0f / 32768.0f;

// The sample sources of one input channel.
struct NativeChannel {
  const VxReal32* pSrc;  // frame 0 = the first frame not yet consumed
  VxReal32 fLast;
  VX_FORCEINLINE VxReal32 At(VxUInt32 in_uW) const { return in_uW == 0 ? fLast : pSrc[in_uW - 1]; }
};
struct I16Channel {
  const VxInt16* pSrc;  // first unconsumed frame of this channel; frames in_uStride samples apart
  VxUInt32 uStride;
  VxInt32 iLast;
  VX_FORCEINLINE VxInt32 At(VxUInt32 in_uW) const { return in_uW == 0 ? iLast : (VxInt32)pSrc[(size_t)(in_uW - 1) * uStride]; }
};

// Native interpolation: prev + (f × 2^-16) × (next − prev).
VX_FORCEINLINE VxReal32 InterpNative(const NativeChannel& in_ch, VxUInt64 in_uIndex) {
  const VxUInt32 w = (VxUInt32)(in_uIndex >> 16);
  const VxReal32 prev = in_ch.At(w);
  const VxReal32 next = in_ch.At(w + 1);
  return prev + (VxReal32)(in_uIndex & 0xFFFF) * kInv65536 * (next - prev);
}
// 16-bit interpolation in integers, the vector kernels' rule (VxSimdScalar::LerpI16Lane): prev ×
// (32768 − h) + next × h with the fraction's top 15 bits h, exact, then × 2^-30 (one rounding).
VX_FORCEINLINE VxReal32 InterpI16(const I16Channel& in_ch, VxUInt64 in_uIndex) {
  const VxUInt32 w = (VxUInt32)(in_uIndex >> 16);
  return VxSimdScalar::LerpI16Lane(in_ch.At(w), in_ch.At(w + 1), (VxUInt32)(in_uIndex & 0xFFFF));
}

// What every kernel shares: the room, the valid input, and the bookkeeping at the end.
struct PitchCall {
  VxAudioBuffer* pIn;
  VxAudioBuffer* pOut;
  VxInternalPitchState* pState;
  VxUInt32 uChannels;
  VxUInt32 uRemaining;  // output frames still wanted
  VxUInt32 uValid;      // input frames not consumed

  // False when nothing may be done (a broken precondition, reported).
  bool Begin(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState,
             VxUInt32 in_uChannels) {
    pIn = io_pIn;
    pOut = io_pOut;
    pState = io_pState;
    uChannels = in_uChannels;
    VX_ASSERT(io_pIn && io_pOut && io_pState && io_pIn->HasData() && io_pOut->HasData());
    if (!io_pIn || !io_pOut || !io_pState || !io_pIn->HasData() || !io_pOut->HasData()) return false;
    VX_ASSERT(in_uChannels >= 1 && in_uChannels <= io_pIn->NumChannels());
    if (in_uChannels < 1 || in_uChannels > io_pIn->NumChannels()) return false;
    VxUInt32 uRequested = in_uRequested;
    VX_ASSERT(uRequested <= io_pOut->uMaxFrames && io_pState->uOutFrameOffset <= uRequested);
    if (uRequested > io_pOut->uMaxFrames) uRequested = io_pOut->uMaxFrames;
    if (io_pState->uOutFrameOffset > uRequested) return false;
    // Input frames from uInFrameOffset on must lie inside the block.
    VX_ASSERT((VxUInt32)io_pState->uInFrameOffset + io_pIn->uValidFrames <= io_pIn->uMaxFrames);
    if ((VxUInt32)io_pState->uInFrameOffset + io_pIn->uValidFrames > io_pIn->uMaxFrames) return false;
    uRemaining = uRequested - io_pState->uOutFrameOffset;
    uValid = io_pIn->uValidFrames;
    return true;
  }

  // Output room and channel placement: output channel of input channel i.
  VxReal32* OutChannel(VxUInt32 in_uInput, bool in_bMap) const {
    VxUInt32 uOut = in_bMap ? pState->pChannelMap[in_uInput] : in_uInput;
    VX_ASSERT(uOut < pOut->NumChannels());
    if (uOut >= pOut->NumChannels()) return nullptr;
    return pOut->GetChannel(uOut) + pState->uOutFrameOffset;
  }

  // Bookkeeping after in_uProduced outputs that ended at read position in_uEnd.
  // in_setLast(c, n) stores channel c's last value after n consumed frames.
  template <class SetLast>
  VXRESULT End(VxUInt32 in_uProduced, VxUInt64 in_uEnd, SetLast in_setLast) {
    const VxUInt64 uW = in_uEnd >> 16;
    const VxUInt32 uConsumed = uW < uValid ? (VxUInt32)uW : uValid;
    return Finish(in_uProduced, uConsumed, in_uEnd - (VxUInt64)uConsumed * 65536u, in_setLast);
  }

  template <class SetLast>
  VXRESULT Finish(VxUInt32 in_uProduced, VxUInt32 in_uConsumed, VxUInt64 in_uIndex, SetLast in_setLast) {
    if (in_uConsumed > 0)
      for (VxUInt32 c = 0; c < uChannels; ++c) in_setLast(c, in_uConsumed);
    pState->uIndexFP = (VxUInt32)in_uIndex;
    pIn->uValidFrames = (VxUInt16)(uValid - in_uConsumed);
    pOut->uValidFrames = (VxUInt16)(pState->uOutFrameOffset + in_uProduced);
    pState->uInFrameOffset = (in_uConsumed == uValid) ? 0 : pState->uInFrameOffset + in_uConsumed;
    if (in_uProduced == uRemaining) return VX_DataReady;
    pState->uOutFrameOffset += in_uProduced;
    return VX_DataNeeded;
  }
};

inline const VxReal32* NativeSource(const PitchCall& in_call, VxUInt32 in_uChannel) {
  return in_call.pIn->GetChannel(in_uChannel) + in_call.pState->uInFrameOffset;
}
inline const VxInt16* I16Source(const PitchCall& in_call, VxUInt32 in_uChannel) {
  return static_cast<const VxInt16*>(in_call.pIn->pData) + (size_t)in_call.pState->uInFrameOffset * in_call.uChannels +
         in_uChannel;
}

// Frame counts of a fixed-step call, by division: frames before the first input frame, then
// frames inside the buffer (each 0 once its position limit is reached).
inline VxUInt32 FixedFrames(VxUInt64 in_uIndex, VxUInt32 in_uSkip, VxUInt32 in_uValid, VxUInt32 in_uRemaining) {
  const VxUInt64 uSkip = in_uSkip ? in_uSkip : 1;
  VxUInt64 n1 = in_uIndex >= 65536u ? 0 : (uSkip - in_uIndex + 65535u) / uSkip;
  if (n1 > in_uRemaining) n1 = in_uRemaining;
  const VxUInt64 uIdx1 = in_uIndex + n1 * uSkip;
  const VxUInt64 uLimit = (VxUInt64)in_uValid * 65536u;
  VxUInt64 n2 = uIdx1 >= uLimit ? 0 : (uLimit + uSkip - uIdx1 - 1) / uSkip;
  if (n2 > in_uRemaining - n1) n2 = in_uRemaining - n1;
  return (VxUInt32)(n1 + n2);
}

// in_uCount outputs (a multiple of 4) of one channel at 16.16 positions in_uPos + k × in_uSkip over
// the floats in_pSrc: position p interpolates between in_pSrc[(p >> 16) − 1] and in_pSrc[p >> 16].
// Every position is at least 65536 and below 2^32. The fractions are worked out four at a time in
// the vector; each lane loads its two adjacent samples as a pair.
VX_FORCEINLINE void LerpGroups(VxReal32* out_pDst, const VxReal32* in_pSrc, VxUInt32 in_uPos, VxUInt32 in_uSkip,
                               VxUInt32 in_uCount) {
  VXSIMD::V4I32 vPos = VXSIMD::SetI32((std::int32_t)in_uPos, (std::int32_t)(in_uPos + in_uSkip),
                                      (std::int32_t)(in_uPos + 2 * in_uSkip), (std::int32_t)(in_uPos + 3 * in_uSkip));
  const VXSIMD::V4I32 vStep = VXSIMD::SplatI32((std::int32_t)(4u * in_uSkip));
  const VXSIMD::V4I32 vMask = VXSIMD::SplatI32(0xFFFF);
  const VXSIMD::V4F32 vInv = VXSIMD::Splat(kInv65536);
  VxUInt32 uPos = in_uPos;
  for (VxUInt32 k = 0; k < in_uCount; k += 4) {
    const VXSIMD::V4F32 vFrac = VXSIMD::Mul(VXSIMD::ToFloat(VXSIMD::AndI32(vPos, vMask)), vInv);
    const VxReal32* p0 = in_pSrc + (size_t)(uPos >> 16) - 1;
    const VxReal32* p1 = in_pSrc + (size_t)((uPos + in_uSkip) >> 16) - 1;
    const VxReal32* p2 = in_pSrc + (size_t)((uPos + 2 * in_uSkip) >> 16) - 1;
    const VxReal32* p3 = in_pSrc + (size_t)((uPos + 3 * in_uSkip) >> 16) - 1;
    uPos += 4 * in_uSkip;
    const VXSIMD::V4F32 v01 = VXSIMD::LoadPairs(p0, p1), v23 = VXSIMD::LoadPairs(p2, p3);
    const VXSIMD::V4F32 vPrev = VXSIMD::UnzipEven(v01, v23), vNext = VXSIMD::UnzipOdd(v01, v23);
    VXSIMD::Store(out_pDst + k, VXSIMD::MAdd(VXSIMD::Sub(vNext, vPrev), vFrac, vPrev));
    vPos = VXSIMD::AddI32(vPos, vStep);
  }
}

// in_uCount outputs (a multiple of 4) of 16-bit mono or stereo frames, interleaved from in_pSrc
// (frame 0 = the first unconsumed one), into out_ppDst[c] + in_uAt, at 16.16 positions in_uPos +
// k × in_uSkip: position p interpolates between frames (p >> 16) − 1 and p >> 16. Every position
// is at least 65536 and below 2^32. Each lane loads its two frames straight from the media and
// the integers are interpolated there (no widened copy); the fractions advance in the vector.
// Kept out of line: on its own the loop holds all its values in registers, where inlined into the
// kernel it reloaded one from the stack every group.
__attribute__((noinline)) void LerpI16Groups(VxReal32* const* out_ppDst, VxUInt32 in_uChannels, const VxInt16* in_pSrc, VxUInt32 in_uPos,
                                  VxUInt32 in_uSkip, VxUInt32 in_uAt, VxUInt32 in_uCount) {
  VXSIMD::V8I16 vFrac = VXSIMD::FracPairs(in_uPos, in_uPos + in_uSkip, in_uPos + 2 * in_uSkip, in_uPos + 3 * in_uSkip);
  const VXSIMD::V8I16 vStep = VXSIMD::FracPairsStep(4u * in_uSkip);
  // The four lanes' positions from the group's first.
  const VxUInt32 uSkip2 = 2 * in_uSkip, uSkip3 = 3 * in_uSkip, uSkip4 = 4 * in_uSkip;
  VxUInt32 uPos = in_uPos;
  if (in_uChannels == 1) {
    VxReal32* pDst = out_ppDst[0] + in_uAt;
    VxReal32* const pEnd = pDst + in_uCount;
    for (; pDst != pEnd; pDst += 4) {
      const VxInt16* p0 = in_pSrc + (size_t)(uPos >> 16) - 1;
      const VxInt16* p1 = in_pSrc + (size_t)((uPos + in_uSkip) >> 16) - 1;
      const VxInt16* p2 = in_pSrc + (size_t)((uPos + uSkip2) >> 16) - 1;
      const VxInt16* p3 = in_pSrc + (size_t)((uPos + uSkip3) >> 16) - 1;
      uPos += uSkip4;
      VXSIMD::Store(pDst, VXSIMD::LerpI16Pairs(VXSIMD::LoadI16Pairs(p0, p1, p2, p3), vFrac));
      vFrac = VXSIMD::AddI16(vFrac, vStep);
    }
    return;
  }
  VxReal32* pL = out_ppDst[0] + in_uAt;
  VxReal32* pR = out_ppDst[1] + in_uAt;
  VxReal32* const pEnd = pL + in_uCount;
  for (; pL != pEnd; pL += 4, pR += 4) {
    const VxInt16* p0 = in_pSrc + 2 * (size_t)(uPos >> 16) - 2;
    const VxInt16* p1 = in_pSrc + 2 * (size_t)((uPos + in_uSkip) >> 16) - 2;
    const VxInt16* p2 = in_pSrc + 2 * (size_t)((uPos + uSkip2) >> 16) - 2;
    const VxInt16* p3 = in_pSrc + 2 * (size_t)((uPos + uSkip3) >> 16) - 2;
    uPos += uSkip4;
    VXSIMD::V8I16 vL, vR;
    VXSIMD::LoadI16FramePairs(p0, p1, p2, p3, vL, vR);
    VXSIMD::Store(pL, VXSIMD::LerpI16Pairs(vL, vFrac));
    VXSIMD::Store(pR, VXSIMD::LerpI16Pairs(vR, vFrac));
    vFrac = VXSIMD::AddI16(vFrac, vStep);
  }
}

// The same for one channel of frames in_uStride samples apart (more channels, or a stereo
// channel without its partner).
VX_FORCEINLINE void LerpI16GroupsStrided(VxReal32* out_pDst, const VxInt16* in_pSrc, VxUInt32 in_uStride, VxUInt32 in_uPos,
                                         VxUInt32 in_uSkip, VxUInt32 in_uCount) {
  VXSIMD::V8I16 vFrac = VXSIMD::FracPairs(in_uPos, in_uPos + in_uSkip, in_uPos + 2 * in_uSkip, in_uPos + 3 * in_uSkip);
  const VXSIMD::V8I16 vStep = VXSIMD::FracPairsStep(4u * in_uSkip);
  const size_t s = in_uStride;
  VxUInt32 uPos = in_uPos;
  for (VxUInt32 k = 0; k < in_uCount; k += 4) {
    const VxInt16* p0 = in_pSrc + s * (uPos >> 16) - s;
    const VxInt16* p1 = in_pSrc + s * ((uPos + in_uSkip) >> 16) - s;
    const VxInt16* p2 = in_pSrc + s * ((uPos + 2 * in_uSkip) >> 16) - s;
    const VxInt16* p3 = in_pSrc + s * ((uPos + 3 * in_uSkip) >> 16) - s;
    uPos += 4 * in_uSkip;
    const VXSIMD::V8I16 v = VXSIMD::SetI16(p0[0], p0[s], p1[0], p1[s], p2[0], p2[s], p3[0], p3[s]);
    VXSIMD::Store(out_pDst + k, VXSIMD::LerpI16Pairs(v, vFrac));
    vFrac = VXSIMD::AddI16(vFrac, vStep);
  }
}

// in_uCount outputs of in_uChannels-sample interleaved 16-bit frames (frame 0 = the first
// unconsumed one, frame −1 channel c's in_piLast[c]) at 16.16 positions in_uPos + k × in_uSkip,
// channel c into out_ppDst[c] (null: skipped): outputs still between the last value and the first
// frame, then four a step from the media, then the last 0 to 3, all by the one 16-bit rule.
// Every position must lie inside the frames (below 2^32).
void LerpI16Run(VxReal32* const* out_ppDst, VxUInt32 in_uChannels, const VxInt16* in_pFrames, const VxInt32* in_piLast,
                VxUInt64 in_uPos, VxUInt32 in_uSkip, VxUInt32 in_uCount) {
  VxUInt64 uPos = in_uPos;
  VxUInt32 k = 0;
  const auto one = [&](VxUInt32 in_uK, VxUInt64 in_uP) {
    for (VxUInt32 c = 0; c < in_uChannels; ++c) {
      if (!out_ppDst[c]) continue;
      const I16Channel ch = {in_pFrames + c, in_uChannels, in_piLast[c]};
      out_ppDst[c][in_uK] = InterpI16(ch, in_uP);
    }
  };
  for (; k < in_uCount && uPos < 65536u; ++k, uPos += in_uSkip) one(k, uPos);
  // The vector body: every position from here on lies inside the input (below 2^32, the input
  // holding at most 65535 frames).
  if (in_uCount - k >= 4) {
    const VxUInt32 n = (in_uCount - k) & ~3u;
    if (in_uChannels <= 2 && out_ppDst[0] && (in_uChannels == 1 || out_ppDst[1]))
      LerpI16Groups(out_ppDst, in_uChannels, in_pFrames, (VxUInt32)uPos, in_uSkip, k, n);
    else
      for (VxUInt32 c = 0; c < in_uChannels; ++c)
        if (out_ppDst[c]) LerpI16GroupsStrided(out_ppDst[c] + k, in_pFrames + c, in_uChannels, (VxUInt32)uPos, in_uSkip, n);
    k += n;
    uPos += (VxUInt64)n * in_uSkip;
  }
  for (; k < in_uCount; ++k, uPos += in_uSkip) one(k, uPos);
}

// Fixed step: four outputs a step, each lane gathering its two samples; float input is
// interpolated as floats (fused where the back-end fuses), 16-bit input in integers straight from
// the media, mono and stereo frames loaded once for both channels. Outputs still between the last
// value and the first input frame, and the last 0 to 3, go one by one by the same rule.
template <bool I16, bool MAP>
VXRESULT FixedKernel(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState,
                     VxUInt32 in_uChannels) {
  PitchCall call;
  if (!call.Begin(io_pIn, io_pOut, in_uRequested, io_pState, in_uChannels)) return VX_DataReady;
  VX_ASSERT(io_pState->uCurrentFrameSkip != 0);
  const VxUInt32 uSkip = io_pState->uCurrentFrameSkip ? io_pState->uCurrentFrameSkip : 1;
  const VxUInt64 uIndex = io_pState->uIndexFP;
  const VxUInt32 uProduced = FixedFrames(uIndex, uSkip, call.uValid, call.uRemaining);
  VxReal32* apDst[VX::DspCommon::kMaxChannels];
  for (VxUInt32 c = 0; c < in_uChannels; ++c) apDst[c] = call.OutChannel(c, MAP);
  if (I16) {
    VxInt32 aiLast[VX::DspCommon::kMaxChannels];
    for (VxUInt32 c = 0; c < in_uChannels; ++c) aiLast[c] = io_pState->iLastValue[c].i16;
    LerpI16Run(apDst, in_uChannels, I16Source(call, 0), aiLast, uIndex, uSkip, uProduced);
  } else {
    const VxReal32* apNative[VX::DspCommon::kMaxChannels];
    for (VxUInt32 c = 0; c < in_uChannels; ++c) apNative[c] = NativeSource(call, c);
    const auto one = [&](VxUInt32 in_uK, VxUInt64 in_uP) {
      for (VxUInt32 c = 0; c < in_uChannels; ++c) {
        if (!apDst[c]) continue;
        const NativeChannel ch = {apNative[c], io_pState->iLastValue[c].f32};
        apDst[c][in_uK] = InterpNative(ch, in_uP);
      }
    };
    VxUInt64 uPos = uIndex;
    VxUInt32 k = 0;
    for (; k < uProduced && uPos < 65536u; ++k, uPos += uSkip) one(k, uPos);
    // The vector body: every position from here on lies inside the input (below 2^32, the input
    // holding at most 65535 frames).
    if (uProduced - k >= 4) {
      const VxUInt32 n = (uProduced - k) & ~3u;
      for (VxUInt32 c = 0; c < in_uChannels; ++c)
        if (apDst[c]) LerpGroups(apDst[c] + k, apNative[c], (VxUInt32)uPos, uSkip, n);
      k += n;
      uPos += (VxUInt64)n * uSkip;
    }
    for (; k < uProduced; ++k, uPos += uSkip) one(k, uPos);
  }
  return call.End(uProduced, uIndex + (VxUInt64)uProduced * uSkip, [&](VxUInt32 c, VxUInt32 n) {
    if (I16)
      io_pState->iLastValue[c].i16 = I16Source(call, c)[(size_t)(n - 1) * in_uChannels];
    else
      io_pState->iLastValue[c].f32 = NativeSource(call, c)[n - 1];
  });
}

// Ramping step, one frame at a time, channel after channel from the same start state; stops
// where the ramp count reaches 1024.
template <bool I16, bool MAP>
VXRESULT InterpolatingKernel(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested,
                             VxInternalPitchState* io_pState, VxUInt32 in_uChannels) {
  PitchCall call;
  if (!call.Begin(io_pIn, io_pOut, in_uRequested, io_pState, in_uChannels)) return VX_DataReady;
  const VxUInt32 uInc = io_pState->uRampInc;
  const VxUInt32 uCount0 = io_pState->uRampCount;
  VxUInt32 uLimit = 0;
  if (uInc != 0 && uCount0 < VX_PITCH_RAMP_LENGTH) uLimit = (VX_PITCH_RAMP_LENGTH - uCount0) / uInc;
  if (uLimit > call.uRemaining) uLimit = call.uRemaining;
  const VxUInt64 uC0 = io_pState->uCurrentFrameSkip;
  const VxUInt64 uT = io_pState->uTargetFrameSkip;
  const VxUInt64 uEndPos = (VxUInt64)call.uValid * 65536u;  // first position that needs a frame past the buffer
  VxUInt32 uProduced = 0;
  VxUInt64 uEnd = io_pState->uIndexFP;
  VxUInt32 uCount = uCount0;
  for (VxUInt32 c = 0; c < in_uChannels; ++c) {
    VxReal32* pDst = call.OutChannel(c, MAP);
    VxUInt64 uIndex = io_pState->uIndexFP;
    VxUInt32 uCnt = uCount0;
    VxUInt32 n = 0;
    NativeChannel nch = {nullptr, 0.0f};
    I16Channel ich = {nullptr, in_uChannels, 0};
    if (I16) {
      ich.pSrc = I16Source(call, c);
      ich.iLast = io_pState->iLastValue[c].i16;
    } else {
      nch.pSrc = NativeSource(call, c);
      nch.fLast = io_pState->iLastValue[c].f32;
    }
    while (n < uLimit && uIndex < uEndPos) {
      const VxReal32 y = I16 ? InterpI16(ich, uIndex) : InterpNative(nch, uIndex);
      if (pDst) pDst[n] = y;
      ++n;
      uCnt += uInc;
      // The step between the ramp's start and target at this count, in 64 bits (exact for any skip).
      const VxUInt64 uSkip = (uC0 * (VX_PITCH_RAMP_LENGTH - uCnt) + uT * uCnt) / VX_PITCH_RAMP_LENGTH;
      uIndex += uSkip;
    }
    uProduced = n;
    uEnd = uIndex;
    uCount = uCnt;
  }
  io_pState->uRampCount = uCount;
  return call.End(uProduced, uEnd, [&](VxUInt32 c, VxUInt32 n) {
    if (I16)
      io_pState->iLastValue[c].i16 = I16Source(call, c)[(size_t)(n - 1) * in_uChannels];
    else
      io_pState->iLastValue[c].f32 = NativeSource(call, c)[n - 1];
  });
}

// The unity-step copy: the frames as they are (16-bit ones converted).
template <bool I16, bool MAP>
VXRESULT BypassKernel(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState,
                      VxUInt32 in_uChannels) {
  PitchCall call;
  if (!call.Begin(io_pIn, io_pOut, in_uRequested, io_pState, in_uChannels)) return VX_DataReady;
  const VxUInt32 uCopy = call.uRemaining < call.uValid ? call.uRemaining : call.uValid;
  if (I16) {
    VxReal32* apDst[VX::DspCommon::kMaxChannels];
    for (VxUInt32 c = 0; c < in_uChannels; ++c) apDst[c] = call.OutChannel(c, MAP);
    ConvertI16ToUnit_V4F32(I16Source(call, 0), in_uChannels, uCopy, apDst);
  } else {
    for (VxUInt32 c = 0; c < in_uChannels; ++c) {
      VxReal32* pDst = call.OutChannel(c, MAP);
      if (pDst) std::memcpy(pDst, NativeSource(call, c), uCopy * sizeof(VxReal32));
    }
  }
  // The next output is exactly the next input frame: any fraction is dropped.
  return call.Finish(uCopy, uCopy, 65536u, [&](VxUInt32 c, VxUInt32 n) {
    if (I16)
      io_pState->iLastValue[c].i16 = I16Source(call, c)[(size_t)(n - 1) * in_uChannels];
    else
      io_pState->iLastValue[c].f32 = NativeSource(call, c)[n - 1];
  });
}

inline VxUInt32 InputChannels(const VxAudioBuffer* in_pIn) { return in_pIn ? in_pIn->NumChannels() : 0; }

}  // namespace

namespace {
// Eight mono samples as unit floats, stored.
VX_FORCEINLINE void ConvertMono8(const VxInt16* in_p, VxReal32* out_p) {
  VXSIMD::V4F32 lo, hi;
  VXSIMD::UnpackI16ToUnit(in_p, lo, hi);
  VXSIMD::Store(out_p, lo);
  VXSIMD::Store(out_p + 4, hi);
}
// Four stereo frames split into their two channels, stored.
VX_FORCEINLINE void ConvertStereo4(const VxInt16* in_p, VxReal32* out_pL, VxReal32* out_pR) {
  VXSIMD::V4F32 a, b;
  VXSIMD::UnpackI16ToUnit(in_p, a, b);  // L0 R0 L1 R1 | L2 R2 L3 R3
  VXSIMD::Store(out_pL, VXSIMD::UnzipEven(a, b));
  VXSIMD::Store(out_pR, VXSIMD::UnzipOdd(a, b));
}
}  // namespace

void ConvertI16ToUnit_V4F32(const VxInt16* in_pFrames, VxUInt32 in_uChannels, VxUInt32 in_uFrames,
                            VxReal32* const* out_ppChannels) {
  if (in_uChannels == 2 && out_ppChannels[0] && out_ppChannels[1]) {
    // Interleaved L R pairs split into the two channels, eight frames a step counted up to 0
    // as the mono loop's (25 instructions a step, 19 for four frames before).
    VxReal32* pL = out_ppChannels[0];
    VxReal32* pR = out_ppChannels[1];
    const VxUInt32 uWhole = in_uFrames & ~7u;
    const VxInt16* const pEnd = in_pFrames + 2 * (size_t)uWhole;
    VxReal32* const pLEnd = pL + uWhole;
    VxReal32* const pREnd = pR + uWhole;
    for (ptrdiff_t k = -(ptrdiff_t)uWhole; k < 0; k += 8) {
      ConvertStereo4(pEnd + 2 * k, pLEnd + k, pREnd + k);
      ConvertStereo4(pEnd + 2 * k + 8, pLEnd + k + 4, pREnd + k + 4);
    }
    VxUInt32 i = uWhole;
    if (i + 4 <= in_uFrames) {
      ConvertStereo4(in_pFrames + 2 * i, pL + i, pR + i);
      i += 4;
    }
    for (; i < in_uFrames; ++i) {
      pL[i] = (VxReal32)in_pFrames[2 * i] * kInv32768;
      pR[i] = (VxReal32)in_pFrames[2 * i + 1] * kInv32768;
    }
    return;
  }
  const VXSIMD::V4F32 scale = VXSIMD::Splat(kInv32768);
  for (VxUInt32 c = 0; c < in_uChannels; ++c) {
    VxReal32* pDst = out_ppChannels[c];
    if (!pDst) continue;
    const VxInt16* pSrc = in_pFrames + c;
    VxUInt32 i = 0;
    if (in_uChannels == 1) {
      // 32 samples a step, counted up to 0 from the steps' end (the count's add is the loop's
      // test, and both streams are addressed from it), each eight stored as soon as they are
      // converted (with all of a step's values held first, the compiler copies each loaded
      // vector twice): 39 instructions a step, 26 for 16 before.
      const VxUInt32 uWhole = in_uFrames & ~31u;
      const VxInt16* const pSrcEnd = pSrc + uWhole;
      VxReal32* const pDstEnd = pDst + uWhole;
      for (ptrdiff_t k = -(ptrdiff_t)uWhole; k < 0; k += 32) {
        ConvertMono8(pSrcEnd + k, pDstEnd + k);
        ConvertMono8(pSrcEnd + k + 8, pDstEnd + k + 8);
        ConvertMono8(pSrcEnd + k + 16, pDstEnd + k + 16);
        ConvertMono8(pSrcEnd + k + 24, pDstEnd + k + 24);
      }
      for (i = uWhole; i + 8 <= in_uFrames; i += 8) ConvertMono8(pSrc + i, pDst + i);
    } else {
      for (; i + 4 <= in_uFrames; i += 4) {
        const size_t s = (size_t)i * in_uChannels;
        const VXSIMD::V4I32 v = VXSIMD::SetI32(pSrc[s], pSrc[s + in_uChannels], pSrc[s + 2 * in_uChannels],
                                               pSrc[s + 3 * in_uChannels]);
        VXSIMD::Store(pDst + i, VXSIMD::Mul(VXSIMD::ToFloat(v), scale));
      }
    }
    for (; i < in_uFrames; ++i) pDst[i] = (VxReal32)pSrc[(size_t)i * in_uChannels] * kInv32768;
  }
}

void LerpI16ToUnit_V4F32(const VxInt16* in_pFrames, VxUInt32 in_uChannels, const VxInt32* in_piLast, VxUInt32 in_uPos,
                         VxUInt32 in_uSkip, VxUInt32 in_uFrames, VxReal32* const* out_ppChannels) {
  LerpI16Run(out_ppChannels, in_uChannels, in_pFrames, in_piLast, in_uPos, in_uSkip, in_uFrames);
}

bool CanDeferFixedI16(VxUInt32 in_uIndex, VxUInt32 in_uSkip, VxUInt32 in_uValid, VxUInt32 in_uRequested) {
  // Every requested output from these frames, and only the first group of four may read the last
  // value (a step of at least a quarter frame).
  // (FixedFrames gives them all exactly when the last one's position lies below the frames' end:
  // told without its divisions.)
  return in_uSkip != 0 && in_uRequested != 0 &&
         (VxUInt64)in_uIndex + (VxUInt64)(in_uRequested - 1) * in_uSkip < (VxUInt64)in_uValid * 65536u &&
         (VxUInt64)in_uIndex + 4u * (VxUInt64)in_uSkip >= 65536u;
}

VXRESULT Fixed_I16_Deferred(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  // As the unity copy's deferral: one guard for what the caller has made sure of.
  if (!io_pIn || !io_pOut || !io_pState || !io_pIn->HasData() || !io_pOut->HasData() || in_uRequested == 0 ||
      io_pState->uOutFrameOffset != 0 || in_uRequested != io_pOut->uMaxFrames || io_pIn->NumChannels() < 1 || io_pIn->NumChannels() > 2 ||
      io_pOut->NumChannels() != io_pIn->NumChannels() ||
      (VxUInt32)io_pState->uInFrameOffset + io_pIn->uValidFrames > io_pIn->uMaxFrames ||
      !CanDeferFixedI16(io_pState->uIndexFP, io_pState->uCurrentFrameSkip, io_pIn->uValidFrames, in_uRequested)) {
    VX_ASSERT_MSG("Fixed_I16_Deferred: a whole output from one 16-bit input was not given");
    return VX_Fail;
  }
  const VxUInt32 uChannels = io_pIn->NumChannels();
  const VxUInt32 uSkip = io_pState->uCurrentFrameSkip;
  const VxUInt32 uIndex = io_pState->uIndexFP;
  PitchCall call{io_pIn, io_pOut, io_pState, uChannels, in_uRequested, io_pIn->uValidFrames};
  const VxInt16 aLast[2] = {io_pState->iLastValue[0].i16, uChannels > 1 ? io_pState->iLastValue[1].i16 : (VxInt16)0};
  io_pOut->SetPendingI16Lerp(I16Source(call, 0), uIndex, uSkip, aLast);
  return call.End(in_uRequested, (VxUInt64)uIndex + (VxUInt64)in_uRequested * uSkip, [&](VxUInt32 c, VxUInt32 n) {
    io_pState->iLastValue[c].i16 = I16Source(call, c)[(size_t)(n - 1) * uChannels];
  });
}

VXRESULT Bypass_I16_Deferred(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  // The copy's bookkeeping for the case its caller has already made sure of (whole output, one
  // input), so one guard here instead of the general checks; it only keeps the memory safe.
  if (!io_pIn || !io_pOut || !io_pState || !io_pIn->HasData() || !io_pOut->HasData() || in_uRequested == 0 ||
      io_pState->uOutFrameOffset != 0 || in_uRequested != io_pOut->uMaxFrames || io_pIn->NumChannels() < 1 || io_pIn->NumChannels() > 2 ||
      io_pOut->NumChannels() != io_pIn->NumChannels() || io_pIn->uValidFrames < in_uRequested ||
      (VxUInt32)io_pState->uInFrameOffset + io_pIn->uValidFrames > io_pIn->uMaxFrames) {
    VX_ASSERT_MSG("Bypass_I16_Deferred: a whole output from one 16-bit input was not given");
    return VX_Fail;
  }
  const VxUInt32 uChannels = io_pIn->NumChannels();
  PitchCall call{io_pIn, io_pOut, io_pState, uChannels, in_uRequested, io_pIn->uValidFrames};
  io_pOut->SetPendingI16(I16Source(call, 0));
  // The next output is exactly the next input frame.
  return call.Finish(in_uRequested, in_uRequested, 65536u, [&](VxUInt32 c, VxUInt32 n) {
    io_pState->iLastValue[c].i16 = I16Source(call, c)[(size_t)(n - 1) * uChannels];
  });
}
VXRESULT Gather_I16_Run(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState,
                        bool in_bFixed, VxInt16* io_pRun, VxUInt32* io_puRunFrames, VxUInt32 in_uRunCapacity) {
  if (!io_pIn || !io_pOut || !io_pState || !io_pRun || !io_puRunFrames || !io_pIn->HasData() || !io_pOut->HasData() ||
      in_uRequested == 0 || in_uRequested != io_pOut->uMaxFrames || io_pIn->NumChannels() < 1 || io_pIn->NumChannels() > 2 ||
      io_pOut->NumChannels() != io_pIn->NumChannels() || io_pState->uOutFrameOffset >= in_uRequested ||
      (VxUInt32)io_pState->uInFrameOffset + io_pIn->uValidFrames > io_pIn->uMaxFrames || (in_bFixed && io_pState->uCurrentFrameSkip == 0))
    return VX_Fail;
  const VxUInt32 uChannels = io_pIn->NumChannels();
  PitchCall call{io_pIn, io_pOut, io_pState, uChannels, in_uRequested - io_pState->uOutFrameOffset, io_pIn->uValidFrames};
  // The outputs this input gives, as the kernel counts them, and the frames they read: at unity
  // one each; at a fixed step every frame up to the last output's, or every frame when the input
  // runs out first (the next input's first output then reads this one's last frame as its last
  // value, the frame before it in the run).
  const VxUInt32 uSkip = in_bFixed ? io_pState->uCurrentFrameSkip : 65536u;
  const VxUInt64 uIndex = in_bFixed ? io_pState->uIndexFP : 65536u;
  const VxUInt32 uProduced = in_bFixed ? FixedFrames(uIndex, uSkip, call.uValid, call.uRemaining)
                                       : (call.uRemaining < call.uValid ? call.uRemaining : call.uValid);
  VxUInt32 uRead = call.uValid;
  if (uProduced == call.uRemaining) uRead = in_bFixed ? (VxUInt32)((uIndex + (VxUInt64)(uProduced - 1) * uSkip) >> 16) + 1 : uProduced;
  if (uRead > call.uValid || *io_puRunFrames + uRead > in_uRunCapacity) return VX_Fail;
  std::memcpy(io_pRun + (size_t)*io_puRunFrames * uChannels, I16Source(call, 0), (size_t)uRead * uChannels * sizeof(VxInt16));
  *io_puRunFrames += uRead;
  const auto setLast = [&](VxUInt32 c, VxUInt32 n) { io_pState->iLastValue[c].i16 = I16Source(call, c)[(size_t)(n - 1) * uChannels]; };
  if (!in_bFixed) return call.Finish(uProduced, uProduced, 65536u, setLast);
  return call.End(uProduced, uIndex + (VxUInt64)uProduced * uSkip, setLast);
}

VXRESULT Bypass_I16_1ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return BypassKernel<true, false>(io_pIn, io_pOut, in_uRequested, io_pState, 1);
}
VXRESULT Bypass_I16_2ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return BypassKernel<true, false>(io_pIn, io_pOut, in_uRequested, io_pState, 2);
}
VXRESULT Bypass_I16_NChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return BypassKernel<true, true>(io_pIn, io_pOut, in_uRequested, io_pState, InputChannels(io_pIn));
}
VXRESULT Bypass_Native_NChan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return BypassKernel<false, true>(io_pIn, io_pOut, in_uRequested, io_pState, InputChannels(io_pIn));
}
VXRESULT Fixed_I16_1ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return FixedKernel<true, false>(io_pIn, io_pOut, in_uRequested, io_pState, 1);
}
VXRESULT Fixed_I16_2ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return FixedKernel<true, false>(io_pIn, io_pOut, in_uRequested, io_pState, 2);
}
VXRESULT Fixed_I16_NChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return FixedKernel<true, true>(io_pIn, io_pOut, in_uRequested, io_pState, InputChannels(io_pIn));
}
VXRESULT Fixed_Native_1ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return FixedKernel<false, false>(io_pIn, io_pOut, in_uRequested, io_pState, 1);
}
VXRESULT Fixed_Native_2ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return FixedKernel<false, false>(io_pIn, io_pOut, in_uRequested, io_pState, 2);
}
VXRESULT Fixed_Native_NChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return FixedKernel<false, true>(io_pIn, io_pOut, in_uRequested, io_pState, InputChannels(io_pIn));
}
VXRESULT Interpolating_I16_1Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return InterpolatingKernel<true, false>(io_pIn, io_pOut, in_uRequested, io_pState, 1);
}
VXRESULT Interpolating_I16_2Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return InterpolatingKernel<true, false>(io_pIn, io_pOut, in_uRequested, io_pState, 2);
}
VXRESULT Interpolating_I16_NChan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return InterpolatingKernel<true, true>(io_pIn, io_pOut, in_uRequested, io_pState, InputChannels(io_pIn));
}
VXRESULT Interpolating_Native_1Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return InterpolatingKernel<false, false>(io_pIn, io_pOut, in_uRequested, io_pState, 1);
}
VXRESULT Interpolating_Native_2Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return InterpolatingKernel<false, false>(io_pIn, io_pOut, in_uRequested, io_pState, 2);
}
VXRESULT Interpolating_Native_NChan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState) {
  return InterpolatingKernel<false, true>(io_pIn, io_pOut, in_uRequested, io_pState, InputChannels(io_pIn));
}

void Deinterleave_Native_NChan(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut) {
  VX_ASSERT(in_pIn && io_pOut && in_pIn->HasData() && io_pOut->HasData());
  if (!in_pIn || !io_pOut || !in_pIn->HasData() || !io_pOut->HasData()) return;
  VX_ASSERT(in_pIn->uValidFrames == io_pOut->uMaxFrames && in_pIn->NumChannels() <= io_pOut->NumChannels());
  const VxUInt32 uN = in_pIn->NumChannels();
  if (uN > io_pOut->NumChannels()) return;
  const VxUInt32 uFrames = in_pIn->uValidFrames < io_pOut->uMaxFrames ? in_pIn->uValidFrames : io_pOut->uMaxFrames;
  const VxReal32* pIn = static_cast<const VxReal32*>(in_pIn->pData);
  for (VxUInt32 i = 0; i < uN; ++i) {
    VxReal32* pDst = io_pOut->GetChannel(VxAudioBuffer::StandardToPipelineIndex(in_pIn->channelConfig, i));
    for (VxUInt32 j = 0; j < uFrames; ++j) pDst[j] = pIn[(size_t)j * uN + i];
  }
  io_pOut->uValidFrames = (VxUInt16)uFrames;
}

void Interleave_Native_NChan(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut) {
  VX_ASSERT(in_pIn && io_pOut && in_pIn->HasData() && io_pOut->HasData());
  if (!in_pIn || !io_pOut || !in_pIn->HasData() || !io_pOut->HasData()) return;
  VX_ASSERT(in_pIn->uValidFrames == io_pOut->uMaxFrames && in_pIn->NumChannels() <= io_pOut->NumChannels());
  const VxUInt32 uN = in_pIn->NumChannels();
  if (uN > io_pOut->NumChannels()) return;
  const VxUInt32 uFrames = in_pIn->uValidFrames < io_pOut->uMaxFrames ? in_pIn->uValidFrames : io_pOut->uMaxFrames;
  VxReal32* pOut = static_cast<VxReal32*>(io_pOut->pData);
  for (VxUInt32 i = 0; i < uN; ++i) {
    const VxReal32* pSrc = in_pIn->GetChannel(VxAudioBuffer::StandardToPipelineIndex(in_pIn->channelConfig, i));
    for (VxUInt32 j = 0; j < uFrames; ++j) pOut[(size_t)j * uN + i] = pSrc[j];
  }
  io_pOut->uValidFrames = (VxUInt16)uFrames;
}

void FillPitchTable(VxPitchDSPFunc out_table[3][6]) {
  const VxPitchDSPFunc table[3][6] = {
      {&Bypass_I16_1ChanV4F32, &Bypass_I16_2ChanV4F32, &Bypass_I16_NChanV4F32, &Bypass_Native_NChan, &Bypass_Native_NChan,
       &Bypass_Native_NChan},
      {&Fixed_I16_1ChanV4F32, &Fixed_I16_2ChanV4F32, &Fixed_I16_NChanV4F32, &Fixed_Native_1ChanV4F32,
       &Fixed_Native_2ChanV4F32, &Fixed_Native_NChanV4F32},
      {&Interpolating_I16_1Chan, &Interpolating_I16_2Chan, &Interpolating_I16_NChan, &Interpolating_Native_1Chan,
       &Interpolating_Native_2Chan, &Interpolating_Native_NChan},
  };
  std::memcpy(out_table, table, sizeof(table));
}
