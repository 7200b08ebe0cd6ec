// VxMixer: the engine's block kernels for gains, interleaving, channel mixing and biquad filters,
// reached through one dispatch point per family (the gain table filled at lower-engine start; the
// others call the vector build directly). Every entry point touches only its arguments and the
// read-only tables: no allocation, no lock; any number may run at once on different outputs.
#pragma once

#include "base/VxTypes.h"
#include "dsp/VxBiquadTypes.h"
#include "dsp/VxDspKernels.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxRamp.h"

namespace VxMixer {

// [input speaker preset][output speaker preset][16-bit output]; filled by InitMixerFunctTable.
extern VxApplyGainFunc ApplyGainFuncTable[5][5][2];
// The processor tier; 0, the only tier (every tier runs the same four-lane kernels).
extern VxUInt32 ActiveMixerCpuTier;

// Fills the gain table and sets the tier. Once, at lower-engine start, before any voice runs.
void InitMixerFunctTable();
// 0 mono (0x4), 1 stereo (0x3), 2 5.1 (0x60F), 3 7.1 (0x63F), 4 anything else.
VxUInt32 GetApplyGainSpeakerPreset(VxUInt32 in_uChannelMask);

// Deinterleaved pipeline input → interleaved standard-order output, float or 16-bit; the input has
// no more channels than the output. Processes the input's MaxFrames; leaves uValidFrames alone.
void ApplyGainAndInterleave(const VxAudioBuffer* in_pInput, VxAudioBuffer* io_pOutput, VxRamp in_ramp, bool in_bOutputInt16);
// Same layout in and out (equal channel configurations); 16-bit output is one flat run, channel
// after channel, each the input's MaxFrames long.
void ApplyGain(const VxAudioBuffer* in_pInput, VxAudioBuffer* io_pOutput, VxRamp in_ramp, bool in_bOutputInt16);

// Adds in_pSrc into io_pDst with gain start + (i + 1) × increment at frame i (multiples of 8 frames).
void MixChannel(const VxReal32* in_pSrc, VxReal32* io_pDst, VxReal32 in_fStartGain, VxReal32 in_fGainIncrement,
                VxUInt32 in_uNumFrames);
// Adds one channel into the first in_config.uNumChannels channels of io_pOutput through the
// previous and next volume vectors, both scaled by the ramp. in_fOneOverNumFrames is not read.
void MixOneInNChannels(const VxReal32* in_pSrc, VxAudioBuffer* io_pOutput, VxChannelConfig in_config, const VxRamp& in_ramp,
                       const VxReal32* in_pPrevVolumes, const VxReal32* in_pNextVolumes, VxReal32 in_fOneOverNumFrames,
                       VxUInt32 in_uNumFrames);
// Adds every input channel into every output channel through the two matrices (rows of the output
// count rounded up to 4 floats); raises the output's uValidFrames to the frame count.
void MixNinNChannels(const VxAudioBuffer* in_pInput, VxAudioBuffer* io_pOutput, const VxRamp& in_ramp,
                     const VxReal32* in_pPrevMatrix, const VxReal32* in_pNextMatrix, VxReal32 in_fOneOverNumFrames,
                     VxUInt32 in_uNumFrames);
void ProcessMix(const VxReal32* const* in_ppInputs, VxReal32* const* in_ppOutputs, const VxRamp* in_pRamps,
                const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes, VxUInt32 in_uNumFrames,
                VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);
// ProcessMix with inputs that may be read from 16-bit frames (in_pI16[i].pFrames set: input i's
// float pointer is not read); bit for bit the mix of those frames converted to float first.
// in_bWrite: the outputs are written, not read: the bits a mix into zeroed outputs gives.
void ProcessMixI16(const VxReal32* const* in_ppInputs, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOutputs,
                   const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes,
                   VxUInt32 in_uNumFrames, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs, bool in_bWrite = false);
// Frames [in_uBegin, in_uEnd) of ProcessMixI16 over in_uNumFrames frames, bit for bit what the
// whole call writes there (in_uBegin a multiple of 16; in_uEnd one too, or in_uNumFrames): several
// threads may mix disjoint ranges of one output.
void ProcessMixI16Frames(const VxReal32* const* in_ppInputs, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOutputs,
                         const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                         const VxReal32* const* in_ppNextVolumes, VxUInt32 in_uNumFrames, VxUInt32 in_uBegin,
                         VxUInt32 in_uEnd, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);

// Filters the first in_uNumSamples frames (a multiple of 4) of every input channel into the output
// channel of the same index: one coefficient record for all, one memories record per channel.
void ProcessBiquadFilter(const VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                         const VX::VxBiquadCoefficients* in_pCoefs, VX::VxBiquadMemories* io_pMemories, VxUInt32 in_uNumSamples);
// The first filter, then the second, on every channel.
void ProcessPairedBiquadFilter(const VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                               const VX::VxBiquadCoefficients* in_pCoefs1, VX::VxBiquadMemories* io_pMemories1,
                               const VX::VxBiquadCoefficients* in_pCoefs2, VX::VxBiquadMemories* io_pMemories2,
                               VxUInt32 in_uNumSamples);

// Segmented filters: coefficient record s × numChannels + c for segment s of channel c; the
// memories carry across segments.
void ProcessInterpBiquadFilter(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                               const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                               const VxUInt32* in_pSegmentLengths, VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels);
void ProcessPairedInterpBiquadFilter(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                     VX::VxBiquadMemories* const* io_ppMems1,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                     VX::VxBiquadMemories* const* io_ppMems2, const VxUInt32* in_pSegmentLengths,
                                     VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels);
// Filter, then add into the mix outputs through the ramps and volume vectors, eight channels at a
// time through a scratch block taken from the pool sized at lower-engine start (lock-free; no
// allocation). A call longer than the pool's blocks, or one made while every block is in use, is
// cut into pieces that fit a small stack scratch, the mix gains continuing across the pieces.
void ProcessInterpBiquadFilterAndMix(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs,
                                     VX::VxBiquadMemories* const* io_ppMems, VxReal32* const* in_ppMixOut,
                                     const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                     const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
                                     VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);
void ProcessPairedInterpBiquadFilterAndMix(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                           VX::VxBiquadMemories* const* io_ppMems1,
                                           const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                           VX::VxBiquadMemories* const* io_ppMems2, VxReal32* const* in_ppMixOut,
                                           const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                           const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
                                           VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs);

// The filter-and-mix scratch pool: in_uNumBlocks blocks of eight channels of in_uMaxFrames floats
// (memory category 5), one per thread that may mix at once. Lower-engine start and end; allocates
// and frees through the memory manager. VX_InsufficientMemory leaves no pool (calls then use the
// stack pieces).
constexpr VxUInt32 kFilterAndMixScratchBlocks = 8;
VXRESULT InitFilterAndMixScratch(VxUInt32 in_uMaxFrames, VxUInt32 in_uNumBlocks);
void TermFilterAndMixScratch();
VxUInt32 FilterAndMixScratchFrames();

}  // namespace VxMixer
