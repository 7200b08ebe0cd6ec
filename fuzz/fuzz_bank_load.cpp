// libFuzzer target: a bank from memory into a started engine (copied, then in place) and unloaded;
// then the same bytes as a bank file through the bank thread and the stream manager, its events
// prepared, posted and rendered for a few frames, then unloaded. One engine serves every input;
// anything an input leaves behind aborts, like a sanitizer report.
#include <cstdio>
#include <cstdlib>

#include "fuzz/BankPlayOne.h"
#include "memory/VxCrtMemHooks.h"
#include "monitor/VxMonitor.h"
#include "music/VxMusicEngine.h"

namespace {

struct Engine {
  Engine() {
    VxMemSettings mem;
    VX::MemoryMgr::GetDefaultSettings(mem);
    VX::MemoryMgr::GetCrtHooks(mem);
    if (VX::MemoryMgr::Init(&mem) != VX_Success) std::abort();
    play = new vxfuzz::PlayEngine();
    if (!play->Ok()) std::abort();
    // Music records are read only while the music engine runs.
    if (VX::MusicEngine::Init(nullptr) != VX_Success) std::abort();
    // Every refused input posts its codes; printing them would only slow the run.
    VxMonitor::SetLocalOutput(0, nullptr);
  }
  vxfuzz::PlayEngine* play;  // never destroyed: the process ends with the run
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine* s_pEngine = new Engine();
  if (!vxfuzz::LoadOne(data, size)) {
    std::fprintf(stderr, "bank load left content behind\n");
    std::abort();
  }
  if (!vxfuzz::PlayOne(*s_pEngine->play, data, size)) {
    std::fprintf(stderr, "bank play left content behind\n");
    std::abort();
  }
  return 0;
}
