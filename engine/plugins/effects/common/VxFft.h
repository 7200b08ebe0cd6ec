// VxFft: the spectral effects' fast Fourier transform. A mixed-radix, out-of-place Stockham
// transform on single-precision complex values, in natural order at both ends (no bit reversal).
// A plan is built once per size and input kind into one block the caller allocates (the
// configuration: header, twiddle tables, strides, group counts and stage routines); transforms
// then run from that block any number of times, on any thread, each call with its own scratch.
// Nothing here allocates: trigonometry happens at plan time only.
//
// Sizes of any factorisation work: radix-3, 4 and 5 stages (vectorised four values at a time
// where the stride allows), one radix-8 first stage, and a direct DFT for whatever factor
// remains. Real input of even size N runs the complex stages on N/2 values and one extra stage
// that turns their spectrum into bins 0 … N/2.
#pragma once

#include <cstddef>

#include "base/VxTypes.h"

namespace VxFft {

struct cpx_bin {
  VxReal32 r;
  VxReal32 i;
};

enum FftInputType : VxUInt32 {
  FftInputType_Cpx = 0,   // N complex values in, N out
  FftInputType_Real = 1,  // N real samples in, N/2 + 1 bins out
};

enum FftProcessMode : VxUInt32 {
  FftProcessMode_Forward = 0,
  FftProcessMode_Inverse = 1,
};

// One stage of a plan. Kinds 5 to 9 compute the scalar kinds' values on four values at a time.
enum FftSimdStage : VxUInt32 {
  RadixGeneric_StageFin_Scalar = 0,  // direct DFT of the remaining factor, always last
  Radix8_Stage0_Scalar = 1,
  Radix3_Stage_Scalar = 2,
  Radix4_Stage_Scalar = 3,
  Radix5_Stage_Scalar = 4,
  Radix8_Stage0_V4F32 = 5,
  Radix3_Stage_V4F32 = 6,
  Radix4_Stage_V4F32 = 7,
  Radix5_Stage_V4F32 = 8,
  Radix4_StageFinal_V4F32 = 9,  // last radix-4 stage, vectorised across groups
  CpxToReal_V4F32 = 10,         // the real-spectrum stage of a real plan
  FftSimdStage_Count = 11,
};

// The plan, at the head of its block (16-byte aligned; the header takes the first 64 bytes).
struct FftConfig {
  cpx_bin** twiddles;        // per stage, its twiddle table (null for kinds without one)
  VxUInt32* stageStride;     // per stage, s
  VxUInt32* stageGroups;     // per stage, m
  VxUInt32* fwdStageFuncs;   // per stage, the kind run forward
  VxUInt32* invStageFuncs;   // per stage, the kind run inverse
  VxUInt32 numStages;
  VxUInt32 fftSize;          // N as configured
  FftInputType inputType;
};
static_assert(sizeof(FftConfig) <= 64, "the plan's header must fit its 64 bytes");

// How n splits into the stage radices: every 3, then every 4, then every 5; one 4 becomes an 8
// when the rest is even; a generic stage takes what remains.
void GetStageComposition(VxUInt32 in_n, VxUInt32* out_pThrees, VxUInt32* out_pFours, VxUInt32* out_pFives,
                         VxUInt32* out_pEights, VxUInt32* out_pGeneric);
VxUInt32 GetNumStages(VxUInt32 in_n);
// The stage kinds in order (out_pStages holds GetNumStages(N') + (real ? 1 : 0) entries); their count.
VxUInt32 DetermineFftStages(VxUInt32* out_pStages, FftInputType in_eInputType, VxUInt32 in_uN);

// The configuration block's byte size; 0 when no plan can be made (complex size 1, size 0, an odd
// real size).
size_t GetFftConfigSize(FftInputType in_eInputType, VxUInt32 in_uN);
// Fills the block. False (the block untouched) when GetFftConfigSize gives 0 for this size: a
// plan with no stage or a real size that is odd or 0 cannot transform. in_simdSupport is accepted
// and does not change the plan. io_pConfig must be 16-byte aligned.
bool InitFftConfig(FftConfig* io_pConfig, FftInputType in_eInputType, VxUInt32 in_uN, VxUInt32 in_simdSupport = 0);
// Scratch bytes a transform needs: 8 × N.
inline size_t GetFftTempSize(const FftConfig* in_pConfig) { return (size_t)8 * in_pConfig->fftSize; }

// Rounds io_offset up to in_uAlign (a power of two), returns that position and moves io_offset past
// in_size bytes.
size_t GetSubAllocPosition(size_t* io_pOffset, size_t in_size, size_t in_uAlign);

// Input, output and scratch are three distinct buffers; the input is only read. Complex: N values
// each way. FftReal: N floats to N/2 + 1 bins. IfftReal: N/2 + 1 bins to N floats. The inverse
// of the forward gives back the input (the inverse is scaled by 1/N).
void FftCpx(const cpx_bin* in_pIn, cpx_bin* out_pOut, void* io_pScratch, const FftConfig* in_pConfig);
void IfftCpx(const cpx_bin* in_pIn, cpx_bin* out_pOut, void* io_pScratch, const FftConfig* in_pConfig);
void FftReal(const VxReal32* in_pIn, cpx_bin* out_pSpectrum, void* io_pScratch, const FftConfig* in_pConfig);
void IfftReal(const cpx_bin* in_pSpectrum, VxReal32* out_pReal, void* io_pScratch, const FftConfig* in_pConfig);
void FftKernel(const cpx_bin* in_pIn, cpx_bin* out_pOut, cpx_bin* io_pScratch, FftProcessMode in_eMode,
               const FftConfig* in_pConfig);

// The real-spectrum stage alone on the scalar path (the plans use the vector one; tests compare).
void CpxToReal_Scalar(const cpx_bin* in_pIn, cpx_bin* out_pOut, const cpx_bin* in_pTwiddles, VxUInt32 in_uN,
                      FftProcessMode in_eMode);

}  // namespace VxFft
