// Declarations of the kernels built from VxDspKernels*.inl. Included twice by VxDspKernels.h,
// inside the namespace of the vector build and inside that of the scalar build: no include guard.
// Every kernel touches only its arguments: no allocation, no lock, no state of its own.

// ---- gain and interleave ----
void ApplyGainMono_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainN_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainNInt16_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainN(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainNInt16(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleaveStereo_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleaveStereoInt16_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleave51_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleave51FromStereo_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleave71_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleave71From51_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleave71FromStereo_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleaveXY(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
void ApplyGainAndInterleaveXYInt16(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
// In place: io_pSamples × in_fGain (nothing when the gain is exactly 1), four at a time, then one by
// one.
void ScaleSamples_V4F32(VxReal32* io_pSamples, VxReal32 in_fGain, VxUInt32 in_uCount);
// In place: sample k (from 0) × (in_fStart + k × step), step = (in_fEnd − in_fStart) / in_uCount,
// four-lane blocks then the samples past the last whole block on the same ramp.
void ScaleSamplesRamp_V4F32(VxReal32* io_pSamples, VxReal32 in_fStart, VxReal32 in_fEnd, VxUInt32 in_uCount);
// Table [input preset][output preset][16-bit output].
void FillApplyGainTable(VxApplyGainFunc out_table[5][5][2]);

// ---- channel mixing ----
void MixChannelNonRamp_V4F32(VxReal32* io_pDst, const VxReal32* in_pSrc, VxReal32 in_fGain, VxUInt32 in_uNumFrames);
void MixChannelRamp_V4F32(VxReal32* io_pDst, const VxReal32* in_pSrc, VxReal32 in_fStart, VxReal32 in_fInc,
                          VxUInt32 in_uNumFrames);
void MixChannel_V4F32(const VxReal32* in_pSrc, VxReal32* io_pDst, VxReal32 in_fStart, VxReal32 in_fInc,
                      VxUInt32 in_uNumFrames);
void ProcessMix_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut, const VxRamp* in_pRamps,
                      const VxReal32* const* in_ppPrevRows, const VxReal32* const* in_ppNextRows, VxUInt32 in_uNumFrames,
                      VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);
// ProcessMix_V4F32 with inputs that may come from 16-bit frames: input i reads in_pI16[i] when its
// pFrames is set (in_ppIn[i] is then not read), else in_ppIn[i] (in_pI16 null: all float). Each
// output receives the same additions in the same order as ProcessMix_V4F32 of the inputs
// converted to float first, hence the same bits.
void ProcessMixI16_V4F32(const VxReal32* const* in_ppIn, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOut,
                         const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevRows, const VxReal32* const* in_ppNextRows,
                         VxUInt32 in_uNumFrames, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);
// ProcessMixI16_V4F32 into outputs whose samples are not read: each gets, bit for bit, what the
// mix into a zeroed output gives (an output no input reaches is cleared), for a mix into a buffer
// of its own that needs no clearing pass first.
void WriteMixI16_V4F32(const VxReal32* const* in_ppIn, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOut,
                       const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevRows, const VxReal32* const* in_ppNextRows,
                       VxUInt32 in_uNumFrames, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);
// Frames [in_uBegin, in_uEnd) of ProcessMixI16_V4F32 over in_uNumFrames frames, with the same bits
// there as the whole-buffer call: in_uBegin a multiple of 16, in_uEnd one too or in_uNumFrames.
// Disjoint ranges of one mix may run on different threads.
void ProcessMixI16Frames_V4F32(const VxReal32* const* in_ppIn, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOut,
                               const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevRows,
                               const VxReal32* const* in_ppNextRows, VxUInt32 in_uNumFrames, VxUInt32 in_uBegin,
                               VxUInt32 in_uEnd, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);
void MixOneInNChannels_V4F32(const VxReal32* in_pSrc, VxAudioBuffer* io_pOut, VxChannelConfig in_config,
                             const VxRamp& in_ramp, const VxReal32* in_pPrev, const VxReal32* in_pNext,
                             VxUInt32 in_uNumFrames);
void MixNinNChannels_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp,
                           const VxReal32* in_pPrevMatrix, const VxReal32* in_pNextMatrix, VxUInt32 in_uNumFrames);

// ---- biquads ----
void ProcessBiquadFilter1_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                                VxUInt32 in_uNumSamples);
void ProcessBiquadFilter2_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                                VxUInt32 in_uNumSamples);
// Three to eight channels.
void ProcessBiquadFilterN_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                                VxUInt32 in_uNumSamples, VxUInt32 in_uNumChannels);
void ProcessPairedBiquadFilterN_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                      const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                      VX::VxBiquadMemories* const* io_ppMems1,
                                      const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                      VX::VxBiquadMemories* const* io_ppMems2, VxUInt32 in_uNumSamples,
                                      VxUInt32 in_uNumChannels);
void ProcessBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                               const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                               VxUInt32 in_uNumSamples, VxUInt32 in_uNumChannels);
void ProcessPairedBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                     VX::VxBiquadMemories* const* io_ppMems1,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                     VX::VxBiquadMemories* const* io_ppMems2, VxUInt32 in_uNumSamples,
                                     VxUInt32 in_uNumChannels);
// One channel in place from its expanded coefficients (32 floats, eight groups of four) and its
// history (x1, x2, y1, y2); in_uNumFrames a multiple of 4.
void ProcessBiquadMonoBlock(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, const VxReal32* in_pExpanded,
                            VxReal32& io_fX1, VxReal32& io_fX2, VxReal32& io_fY1, VxReal32& io_fY2);

// The DSP helpers' stereo and quad layouts (VxBiquadFilterSimd.h): exactly in_uNumFrames frames of
// two or four channels, buffer c channel c, each read and written through its ReadSIMD and
// WriteSIMD; io_mems[c] is channel c's (x1, x2, y1, y2). Built for DSP::SIMD::InPlaceBuffer and
// DSP::SIMD::OutOfPlaceBuffer.
template <class Buffer>
void ProcessBiquadStereo(Buffer (&io_buffers)[2], VxUInt32 in_uNumFrames, const VxReal32* in_pStereo,
                         VxReal32 (&io_mems)[2][4]);
template <class Buffer>
void ProcessBiquadQuad(Buffer (&io_buffers)[4], VxUInt32 in_uNumFrames, const VxReal32* in_pQuad,
                       VxReal32 (&io_mems)[4][4]);

// ---- segmented filters and filter-and-mix ----
void ProcessInterpBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs,
                                     VX::VxBiquadMemories* const* io_ppMems, const VxUInt32* in_pSegmentLengths,
                                     VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels);
void ProcessPairedInterpBiquadFilter_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                           const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                           VX::VxBiquadMemories* const* io_ppMems1,
                                           const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                           VX::VxBiquadMemories* const* io_ppMems2, const VxUInt32* in_pSegmentLengths,
                                           VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels);
// in_pScratch: eight channels of the call's frames (sum of the segment lengths).
void ProcessInterpBiquadFilterAndMix_V4F32(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs,
                                           VX::VxBiquadMemories* const* io_ppMems, VxReal32* const* in_ppMixOut,
                                           const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                           const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
                                           VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs,
                                           VxReal32* in_pScratch);
void ProcessPairedInterpBiquadFilterAndMix_V4F32(
    const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs1,
    VX::VxBiquadMemories* const* io_ppMems1, const VX::VxBiquadCoefficients* const* in_ppCoefs2,
    VX::VxBiquadMemories* const* io_ppMems2, VxReal32* const* in_ppMixOut, const VxRamp* in_pRamps,
    const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
    VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs, VxReal32* in_pScratch);

// ---- resampler ----
// Interleaved 16-bit frames of in_uChannels samples into one float channel each, sample / 32768
// (exact); a null channel pointer skips that channel. The resampler's unity-pitch copy and the
// writing of a deferred buffer's floats both go through it.
void ConvertI16ToUnit_V4F32(const VxInt16* in_pFrames, VxUInt32 in_uChannels, VxUInt32 in_uFrames,
                            VxReal32* const* out_ppChannels);
// The unity-pitch copy of 16-bit mono or stereo input without converting it: the output (at
// offset 0, all its requested frames from this input) is made a deferred buffer over the input's
// frames, and the state moves on exactly as the copy would move it.
VXRESULT Bypass_I16_Deferred(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
// The 16-bit fixed-step kernel's outputs: in_uFrames of them from interleaved frames of
// in_uChannels samples (frame −1 of channel c: in_piLast[c]) at 16.16 positions in_uPos + k ×
// in_uSkip into one float channel each (null: skipped); the writing of a deferred fixed-step
// buffer's floats goes through it.
void LerpI16ToUnit_V4F32(const VxInt16* in_pFrames, VxUInt32 in_uChannels, const VxInt32* in_piLast, VxUInt32 in_uPos,
                         VxUInt32 in_uSkip, VxUInt32 in_uFrames, VxReal32* const* out_ppChannels);
// Whether a fixed-step call from read position in_uIndex over in_uValid frames gives all
// in_uRequested outputs with only the first four reading the last value (what a deferral needs).
bool CanDeferFixedI16(VxUInt32 in_uIndex, VxUInt32 in_uSkip, VxUInt32 in_uValid, VxUInt32 in_uRequested);
// The fixed-step call of 16-bit mono or stereo input without interpolating: the output (at offset
// 0, all its requested frames from this input, CanDeferFixedI16) is made a deferred buffer read
// at the step (VxAudioBuffer::SetPendingI16Lerp), and the state moves on exactly as the kernel
// would move it.
VXRESULT Fixed_I16_Deferred(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
// The unity copy's (in_bFixed false) or the fixed-step kernel's bookkeeping over one input of
// 16-bit mono or stereo frames, without an output sample written: the input frames its outputs
// read are appended to the run io_pRun (*io_puRunFrames frames so far, room for in_uRunCapacity),
// so that a frame whose inputs come from several source buffers (a loop's end and its start) is
// read from one run once it is whole. Counts, offsets, the read position and the last values move
// on exactly as the kernel moves them: VX_DataReady once the output's requested frames are all
// accounted for, VX_DataNeeded when the input ran out first. VX_Fail, with nothing changed, when
// the frames do not fit the run or the call is not of that kind.
VXRESULT Gather_I16_Run(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState,
                        bool in_bFixed, VxInt16* io_pRun, VxUInt32* io_puRunFrames, VxUInt32 in_uRunCapacity);
VXRESULT Bypass_I16_1ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Bypass_I16_2ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Bypass_I16_NChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Bypass_Native_NChan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Fixed_I16_1ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Fixed_I16_2ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Fixed_I16_NChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Fixed_Native_1ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Fixed_Native_2ChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Fixed_Native_NChanV4F32(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Interpolating_I16_1Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Interpolating_I16_2Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Interpolating_I16_NChan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Interpolating_Native_1Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Interpolating_Native_2Chan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
VXRESULT Interpolating_Native_NChan(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequested, VxInternalPitchState* io_pState);
void Deinterleave_Native_NChan(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut);
void Interleave_Native_NChan(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut);
// Table [pitch mode][input format column].
void FillPitchTable(VxPitchDSPFunc out_table[3][6]);
