// The delay run on the platform's vector back-end.
#include "dsp/VxSimd.h"
#include "plugins/effects/delay/VxDelayFXKernel.h"

namespace VX {
namespace DSP {
namespace DelaySimd {
#include "plugins/effects/delay/VxDelayFXKernel.inl"
}  // namespace DelaySimd
}  // namespace DSP
}  // namespace VX
