// libFuzzer target: see vxfuzz::TextValueOne in HostInputOne.h.
#include "fuzz/HostInputOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::TextValueOne(data, size);
  return 0;
}
