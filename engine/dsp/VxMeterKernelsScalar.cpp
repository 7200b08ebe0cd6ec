// The reference build of the meter kernels: the same source on the scalar back-end.
#define VXSIMD_FORCE_SCALAR 1
#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxMeterKernels.h"
#include "dsp/VxSimd.h"
#include "dsp/VxDspKernelsCommon.h"

namespace VX {
namespace DspScalar {
#include "dsp/VxMeterKernels.inl"
}  // namespace DspScalar
}  // namespace VX
