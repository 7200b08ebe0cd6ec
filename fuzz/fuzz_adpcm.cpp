// libFuzzer target: an ADPCM media through the ADPCM source (header, decoding, straddling blocks).
#include <cstdlib>

#include "fuzz/AdpcmSourceOne.h"
#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_bMemory = [] {
    VxMemSettings mem;
    VX::MemoryMgr::GetDefaultSettings(mem);
    VX::MemoryMgr::GetCrtHooks(mem);
    if (VX::MemoryMgr::Init(&mem) != VX_Success) return false;
    std::atexit([] { VX::MemoryMgr::Term(); });
    return true;
  }();
  if (!s_bMemory) std::abort();
  vxfuzz::AdpcmSourceOne(data, size);
  return 0;
}
