// The engine's build of the polar conversion kernels, on the platform's vector back-end.
#include "dsp/VxSimd.h"
#include "plugins/effects/common/VxSpectralWindow.h"

namespace VX {
namespace DSP {
namespace SpectralSimd {
#include "plugins/effects/common/VxSpectralKernels.inl"
}  // namespace SpectralSimd
}  // namespace DSP
}  // namespace VX
