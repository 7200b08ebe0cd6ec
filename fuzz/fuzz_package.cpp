// libFuzzer target: a file-package header through the package's lookup table.
#include "fuzz/FuzzMemoryMgr.h"
#include "fuzz/PackageLookupOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::EnsureFuzzMemoryMgr();  // the package object lives in its own memory category
  vxfuzz::PackageLookupOne(data, size);
  return 0;
}
