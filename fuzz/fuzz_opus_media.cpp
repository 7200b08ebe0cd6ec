// libFuzzer target: an Opus media (vxm Opus or Ogg Opus) through its decoders.
#include "fuzz/FuzzMemoryMgr.h"
#include "fuzz/OpusMediaOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::EnsureFuzzMemoryMgr();  // the codecs allocate through the memory manager
  vxfuzz::DecodeOpusMediaOne(data, size);
  return 0;
}
