// The reference build of the batch test: the same source on the scalar back-end.
#define VXSIMD_FORCE_SCALAR 1
#include "dsp/VxSimd.h"
#include "spatial/VxTriangleBatch.h"

namespace VX {
namespace SpatialAudio {
namespace TriangleBatchScalar {
#include "spatial/VxTriangleBatch.inl"
}  // namespace TriangleBatchScalar
}  // namespace SpatialAudio
}  // namespace VX
