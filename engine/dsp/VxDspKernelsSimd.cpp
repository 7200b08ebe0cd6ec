// The engine's build of the kernels, on the platform's vector back-end.
#include "dsp/VxDspKernels.h"
#include "dsp/VxSimd.h"
#include "dsp/VxDspKernelsCommon.h"
#include "dsp/VxBiquadFilterSimd.h"

namespace VX {
namespace DspSimd {
#include "dsp/VxMixerKernels.inl"
#include "dsp/VxBiquadKernels.inl"
#include "dsp/VxResamplerKernels.inl"
const char* BackendName() { return VXSIMD_BACKEND_NAME; }
}  // namespace DspSimd
}  // namespace VX
