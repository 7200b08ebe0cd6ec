// The DSP kernels in their two builds from one source: VX::DspSimd on the platform's vector
// back-end (what the engine runs) and VX::DspScalar on the scalar back-end (the reference that
// tests and benchmarks compare it with). Callers normally go through VxMixer and CVxResampler.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxBiquadTypes.h"
#include "dsp/VxPitchState.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxRamp.h"

typedef void (*VxApplyGainFunc)(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp);
typedef VXRESULT (*VxPitchDSPFunc)(VxAudioBuffer* io_pIn, VxAudioBuffer* io_pOut, VxUInt32 in_uRequestedFrames,
                                   VxInternalPitchState* io_pState);

// A mix input read from 16-bit interleaved frames instead of float samples: channel uChannel of
// frames uStride samples wide, each sample taken as sample / 32768 (exact) on its way into the mix.
struct VxMixI16Input {
  const VxInt16* pFrames;  // the first frame; null: the input's float samples are read instead
  VxUInt32 uStride;        // samples a frame, at least 1
  VxUInt32 uChannel;       // below uStride
};

namespace VX {
namespace DspSimd {
#include "dsp/VxDspKernelsDecl.inl"
const char* BackendName();
}  // namespace DspSimd
namespace DspScalar {
#include "dsp/VxDspKernelsDecl.inl"
const char* BackendName();
}  // namespace DspScalar
}  // namespace VX
