// libFuzzer target: a Vorbis media through its readers (media codec, in-memory source, grain
// codec, whole-file decoder).
#include "fuzz/FuzzMemoryMgr.h"
#include "fuzz/VorbisMediaOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::EnsureFuzzMemoryMgr();  // the readers allocate through the memory manager
  vxfuzz::DecodeVorbisMediaOne(data, size);
  return 0;
}
