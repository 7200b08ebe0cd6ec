// libFuzzer target: see vxfuzz::MidiStreamOne in MidiStreamOne.h.
#include "fuzz/MidiStreamOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MidiStreamOne(data, size);
  return 0;
}
