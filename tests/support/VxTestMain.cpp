// The main of every test executable: engine assertions fail the running test unless a test
// records them with vxtest::AssertRecorder.
#include <gtest/gtest.h>

#include "support/AssertRecorder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vxtest::InstallStrictAssertHook();
  return RUN_ALL_TESTS();
}
