// The engine's build of the batch test, on the platform's vector back-end.
#include "dsp/VxSimd.h"
#include "spatial/VxTriangleBatch.h"

namespace VX {
namespace SpatialAudio {
namespace TriangleBatchSimd {
#include "spatial/VxTriangleBatch.inl"
}  // namespace TriangleBatchSimd
}  // namespace SpatialAudio
}  // namespace VX
