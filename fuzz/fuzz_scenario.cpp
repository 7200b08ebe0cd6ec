// libFuzzer target: see vxfuzz::ScenarioOne in HostInputOne.h.
#include "fuzz/HostInputOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::ScenarioOne(data, size);
  return 0;
}
