// Metering kernels over one deinterleaved channel of floats; declared once per build. The count is
// a multiple of 4 for every kernel but ComputePeakIndex. None allocates or locks; audio thread.

// The largest absolute sample value.
VxReal32 ComputePeak(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames);
// The sum of the squares of the samples.
VxReal32 ComputePower(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames);
// sqrt(power / count).
VxReal32 ComputeRMS(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames);
// Inter-sample peak through the four-times oversampling interpolator. io_pHistory holds the last
// 12 samples of the previous buffer (zero at first) and is replaced by this buffer's; the window
// ending at the last sample is evaluated by the next call. The count is at least 16.
VxReal32 ComputeTruePeak(const VxReal32* in_pSamples, VxReal32* io_pHistory, VxUInt32 in_uMaxFrames);
// The four-phase filter over the vector positions [in_pFirst, in_pLast) of a run, 4 samples apart
// (16 samples readable from each), folding every output into the running minimum and maximum
// (four lanes each).
void ConvolvePolyPhase(const VxReal32* in_pFirst, const VxReal32* in_pLast, VxReal32 (&io_fMin)[4],
                       VxReal32 (&io_fMax)[4]);
// The power of the channel filtered through the high-pass then the shelf filter; the samples are
// left unchanged (a stack copy is filtered) and both filters' memories advance.
VxReal32 ComputeChannelKPower(::DSP::SIMD::BiquadFilter& io_highPass, ::DSP::SIMD::BiquadFilter& io_shelf,
                              const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames);
// The signed sample of largest magnitude (the first of equal ones) and its index.
VxReal32 ComputePeakIndex(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames, VxUInt32& out_uIndex);
