// libFuzzer target: a Vorbis setup packet and audio packets through the decode core.
#include "fuzz/FuzzMemoryMgr.h"
#include "fuzz/VorbisCoreOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::EnsureFuzzMemoryMgr();
  vxfuzz::DecodeVorbisCoreOne(data, size);
  return 0;
}
