// libFuzzer target: an Opus media (vxm Opus or Ogg Opus) through its decoders.
#include <cstdlib>

#include "fuzz/OpusMediaOne.h"
#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The codecs allocate through the memory manager.
  static const bool s_bMemory = [] {
    VxMemSettings mem;
    VX::MemoryMgr::GetDefaultSettings(mem);
    VX::MemoryMgr::GetCrtHooks(mem);
    if (VX::MemoryMgr::Init(&mem) != VX_Success) return false;
    // The manager lives for the whole run; ending it at exit returns its temporary blocks before
    // their registry's destructor checks that it was emptied.
    std::atexit([] { VX::MemoryMgr::Term(); });
    return true;
  }();
  if (!s_bMemory) std::abort();
  vxfuzz::DecodeOpusMediaOne(data, size);
  return 0;
}
