#include "base/VxRandom.h"

#include <ctime>

namespace VXRANDOM {

CVxRng g_VxRng;

void VxRandomInit() { g_VxRng.Seed(static_cast<VxUInt64>(std::time(nullptr))); }

void VxRandomInit(VxUInt64 in_uSeed) { g_VxRng.Seed(in_uSeed); }

VxUInt32 VxRandom() { return g_VxRng.RandomInt(); }

}  // namespace VXRANDOM
