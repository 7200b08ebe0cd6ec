// libFuzzer target: see vxfuzz::ProxyEngineOne in ProxyEngineOne.h. One engine serves every input
// (the bank target's); anything an input leaves behind aborts, like a sanitizer report.
#include <cstdio>
#include <cstdlib>

#include "fuzz/ProxyEngineOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vxfuzz::ProxyEngineOne(vxfuzz::FuzzPlayEngine(), data, size)) {
    std::fprintf(stderr, "live edits left content behind\n");
    std::abort();
  }
  return 0;
}
