// libFuzzer target: a bank from memory into a started engine (copied, then in place) and unloaded;
// then the same bytes as a bank file through the bank thread and the stream manager, its events
// prepared, posted and rendered for a few frames, then unloaded. One engine serves every input;
// anything an input leaves behind aborts, like a sanitizer report.
#include <cstdio>
#include <cstdlib>

#include "fuzz/BankPlayOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::PlayEngine& engine = vxfuzz::FuzzPlayEngine();
  if (!vxfuzz::LoadOne(data, size)) {
    std::fprintf(stderr, "bank load left content behind\n");
    std::abort();
  }
  if (!vxfuzz::PlayOne(engine, data, size)) {
    std::fprintf(stderr, "bank play left content behind\n");
    std::abort();
  }
  return 0;
}
