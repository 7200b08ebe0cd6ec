// libFuzzer target: a bank from memory into a started engine (no audio or bank thread), then
// unloaded. Anything the load leaves behind aborts, like a sanitizer report.
#include <cstdio>
#include <cstdlib>

#include "fuzz/BankLoadOne.h"
#include "memory/VxCrtMemHooks.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngine.h"
#include "support/NullStreamMgr.h"

namespace {

void IgnoreAssert(const char*, const char*, VxInt32) {}

struct Engine {
  Engine() {
    VxMemSettings mem;
    VX::MemoryMgr::GetDefaultSettings(mem);
    VX::MemoryMgr::GetCrtHooks(mem);
    if (VX::MemoryMgr::Init(&mem) != VX_Success) std::abort();
    VX::SoundEngine::GetDefaultInitSettings(settings);
    settings.bUseAudioThread = false;
    settings.bUseBankMgrThread = false;
    // Broken banks trip debug assertions on purpose; they are reports, not crashes.
    settings.pAssertHook = IgnoreAssert;
    if (VX::SoundEngine::Init(&settings, nullptr) != VX_Success) std::abort();
    // Every refused input posts its codes; printing them would only slow the run.
    VxMonitor::SetLocalOutput(0, nullptr);
  }
  vxtest::NullStreamMgr stm;
  VxInitSettings settings;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine* s_pEngine = new Engine();
  (void)s_pEngine;
  if (!vxfuzz::LoadOne(data, size)) {
    std::fprintf(stderr, "bank load left content behind\n");
    std::abort();
  }
  return 0;
}
