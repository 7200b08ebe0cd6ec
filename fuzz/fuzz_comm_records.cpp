// libFuzzer target: see vxfuzz::ReadCommRecordsOne and DiscoveryDatagramOne in CommRecordsOne.h.
#include "fuzz/CommRecordsOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::ReadCommRecordsOne(data, size);
  vxfuzz::DiscoveryDatagramOne(data, size);
  return 0;
}
