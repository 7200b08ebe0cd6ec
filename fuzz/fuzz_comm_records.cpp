// libFuzzer target: see vxfuzz::ReadCommRecordsOne, DiscoveryDatagramOne and FramedStreamOne in CommRecordsOne.h.
#include "fuzz/CommRecordsOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::ReadCommRecordsOne(data, size);
  vxfuzz::DiscoveryDatagramOne(data, size);
  vxfuzz::FramedStreamOne(data, size);
  return 0;
}
