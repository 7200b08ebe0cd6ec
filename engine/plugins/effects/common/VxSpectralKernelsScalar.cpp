// The reference build of the polar conversion kernels: the same source on the scalar back-end.
#define VXSIMD_FORCE_SCALAR 1
#include "dsp/VxSimd.h"
#include "plugins/effects/common/VxSpectralWindow.h"

namespace VX {
namespace DSP {
namespace SpectralScalar {
#include "plugins/effects/common/VxSpectralKernels.inl"
}  // namespace SpectralScalar
}  // namespace DSP
}  // namespace VX
