// libFuzzer target: see vxfuzz::SceneOne in HostInputOne.h. One quiet host serves every input.
#include "fuzz/HostInputOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vexlo_host::Host* s_host = new vexlo_host::Host(vxfuzz::QuietHostOptions());
  vxfuzz::SceneOne(*s_host, data, size);
  return 0;
}
