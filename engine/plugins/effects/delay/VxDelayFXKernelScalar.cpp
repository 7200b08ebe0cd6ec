// The reference build of the delay run: the same source on the scalar back-end.
#define VXSIMD_FORCE_SCALAR 1
#include "dsp/VxSimd.h"
#include "plugins/effects/delay/VxDelayFXKernel.h"

namespace VX {
namespace DSP {
namespace DelayScalar {
#include "plugins/effects/delay/VxDelayFXKernel.inl"
}  // namespace DelayScalar
}  // namespace DSP
}  // namespace VX
