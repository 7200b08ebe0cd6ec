// libFuzzer target: see vxfuzz::RecipeOne in RecipeOne.h.
#include "fuzz/RecipeOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::RecipeOne(data, size);
  return 0;
}
