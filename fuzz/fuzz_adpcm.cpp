// libFuzzer target: an ADPCM media through the ADPCM source (header, decoding, straddling blocks).
#include "fuzz/AdpcmSourceOne.h"
#include "fuzz/FuzzMemoryMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::EnsureFuzzMemoryMgr();
  vxfuzz::AdpcmSourceOne(data, size);
  return 0;
}
