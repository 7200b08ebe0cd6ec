// libFuzzer target: see vxfuzz::ProxyExecuteOne in ProxyExecuteOne.h.
#include "fuzz/ProxyExecuteOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::ProxyExecuteOne(data, size);
  return 0;
}
