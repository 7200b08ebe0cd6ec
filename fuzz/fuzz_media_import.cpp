// libFuzzer target: see vxfuzz::MediaImportOne in MediaImportOne.h.
#include "fuzz/MediaImportOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MediaImportOne(data, size);
  return 0;
}
