// libFuzzer target: a media file (.vxm, or media inside a bank) through the media parser.
#include "fuzz/FuzzMemoryMgr.h"
#include "fuzz/MediaParseOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::EnsureFuzzMemoryMgr();  // markers are allocated through the memory manager
  vxfuzz::ParseMediaOne(data, size);
  return 0;
}
