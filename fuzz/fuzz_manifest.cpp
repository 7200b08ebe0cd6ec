// libFuzzer target: see vxfuzz::ManifestOne in HostInputOne.h.
#include "fuzz/HostInputOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::ManifestOne(data, size);
  return 0;
}
