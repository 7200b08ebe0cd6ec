#include <gtest/gtest.h>

#include "base/VxResult.h"

TEST(VxResult, NamesValuesAndGaps) {
  struct Case {
    VxUInt32 value;
    const char* name;
  } const cases[] = {
      {0, "VX_NotImplemented"}, {1, "VX_Success"},           {31, "VX_InvalidParameter"},
      {52, "VX_InsufficientMemory"}, {81, "VX_CommandTooLarge"}, {109, "VX_InvalidState"},
      {6, "Unknown Error"},      {70, "Unknown Error"},        {110, "Unknown Error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.name, VxResultName(static_cast<VXRESULT>(c.value))) << c.value;

  int named = 0;
  for (VxUInt32 v = 0; v < 256; ++v)
    if (std::string(VxResultName(static_cast<VXRESULT>(v))) != "Unknown Error") ++named;
  EXPECT_EQ(78, named);
}
