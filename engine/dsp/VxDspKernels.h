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
// With uSkip set, mix frame k is read instead at the 16.16 position uPos + k × uSkip by the
// resampler's 16-bit linear rule (VxSimdScalar::LerpI16Lane): position p between frames
// (p >> 16) − 1 and p >> 16, frame −1 being iLast. Then every position of frame 4 on is at least
// 65536, no position reaches 2^32, and every frame read lies in the input.
struct VxMixI16Input {
  const VxInt16* pFrames;  // the first frame; null: the input's float samples are read instead
  VxUInt32 uStride;        // samples a frame, at least 1
  VxUInt32 uChannel;       // below uStride
  VxUInt32 uSkip = 0;      // 0: mix frame k is frame k
  VxUInt32 uPos = 0;
  VxInt32 iLast = 0;
};

// Channel in_uChannel of a buffer as a mix input: its deferred 16-bit frames, as they are or read
// at its step (pFrames null when it has none).
inline VxMixI16Input VxMixI16InputOf(const VxAudioBuffer& in_buf, VxUInt32 in_uChannel) {
  VxMixI16Input r{in_buf.pPendingI16, in_buf.NumChannels(), in_uChannel};
  if (in_buf.pPendingI16 && in_buf.uPendingSkip) {
    const VxAudioBuffer::PendingLerpStart start = in_buf.PendingLerp();
    r.uSkip = in_buf.uPendingSkip;
    r.uPos = start.uPos;
    r.iLast = start.aLast[in_uChannel < 2 ? in_uChannel : 0];
  }
  return r;
}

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
