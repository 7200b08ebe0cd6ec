// The reference build of the kernels: the same source on the scalar back-end.
#define VXSIMD_FORCE_SCALAR 1
#include "dsp/VxDspKernels.h"
#include "dsp/VxSimd.h"
#include "dsp/VxDspKernelsCommon.h"
#include "dsp/VxBiquadFilterSimd.h"

namespace VX {
namespace DspScalar {
#include "dsp/VxMixerKernels.inl"
#include "dsp/VxBiquadKernels.inl"
#include "dsp/VxResamplerKernels.inl"
const char* BackendName() { return VXSIMD_BACKEND_NAME; }
}  // namespace DspScalar
}  // namespace VX
