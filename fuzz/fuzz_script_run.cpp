// libFuzzer target: see vxfuzz::ScriptRunOne in ScriptRunOne.h. One host with the extension and
// its running engine serves every input; it shuts down at exit, before the engine's own statics
// go, so that what the engine holds is freed (LeakSanitizer reads what is left then).
#include "fuzz/ScriptRunOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vxfuzz::ScriptEngine s_engine;
  vxfuzz::ScriptRunOne(s_engine, data, size);
  return 0;
}
