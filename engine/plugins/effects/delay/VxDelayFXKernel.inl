// The delay run's body, written once on the including file's VXSIMD back-end. Products and sums
// are kept apart (no multiply-add), so every back-end gives the same bits.
void ProcessDelayRun(VxReal32* io_pSamples, VxReal32* io_pLine, VxUInt32 in_uFrames, VxUInt32 in_uFirstFrame,
                     const DelayRamps& in_ramps) {
  using namespace VXSIMD;
  const VxReal32 w0 = in_ramps.fWet, dw = in_ramps.fWetStep;
  const VxReal32 g0 = in_ramps.fLevel, dg = in_ramps.fLevelStep;
  const VxReal32 f0 = in_ramps.fFeedback, df = in_ramps.fFeedbackStep;
  const V4F32 vOne = Splat(1.0f), vFour = Splat(4.0f);
  const V4F32 vW0 = Splat(w0), vDw = Splat(dw), vG0 = Splat(g0), vDg = Splat(dg), vF0 = Splat(f0), vDf = Splat(df);
  const VxReal32 j0 = (VxReal32)in_uFirstFrame;
  V4F32 vJ = Set(j0, j0 + 1.0f, j0 + 2.0f, j0 + 3.0f);  // exact: frame counts stay far below 2^24
  VxUInt32 k = 0;
  for (; k + 4 <= in_uFrames; k += 4) {
    const V4F32 w = Add(vW0, Mul(vDw, vJ));
    const V4F32 g = Add(vG0, Mul(vDg, vJ));
    const V4F32 f = Add(vF0, Mul(vDf, vJ));
    const V4F32 x = Load(io_pSamples + k), y = Load(io_pLine + k);
    Store(io_pSamples + k, Mul(g, Add(Mul(w, y), Mul(Sub(vOne, w), x))));
    Store(io_pLine + k, Add(x, Mul(f, y)));
    vJ = Add(vJ, vFour);
  }
  for (; k < in_uFrames; ++k) {
    const VxReal32 j = (VxReal32)(in_uFirstFrame + k);
    const VxReal32 w = w0 + dw * j, g = g0 + dg * j, f = f0 + df * j;
    const VxReal32 x = io_pSamples[k], y = io_pLine[k];
    io_pSamples[k] = g * (w * y + (1.0f - w) * x);
    io_pLine[k] = x + f * y;
  }
}
