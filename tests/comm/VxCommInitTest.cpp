#include <gtest/gtest.h>

#include <cstring>

#include "comm/VxComm.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

TEST(VxCommInit, DefaultsThenStartAndStop) {
  VxCommSettings settings;
  VX::Comm::GetDefaultInitSettings(settings);
  EXPECT_EQ(24024, settings.ports.uDiscoveryBroadcast);
  EXPECT_EQ(0, settings.ports.uCommand);
  EXPECT_TRUE(settings.bInitSystemComms);
  EXPECT_STREQ("Unspecified", settings.szNetworkName);
  EXPECT_NE(0u, std::strlen(settings.szServerUrl));

  EXPECT_FALSE(VX::Comm::IsInitialized());
  VX::Comm::Term();  // safe when not started
  std::memset(settings.szNetworkName, 'x', sizeof(settings.szNetworkName));  // unterminated
  ASSERT_EQ(VX_Success, VX::Comm::Init(settings));
  ASSERT_TRUE(VX::Comm::IsInitialized());
  EXPECT_EQ(63u, std::strlen(VX::Comm::GetSettings()->szNetworkName));
  VX::Comm::Term();
  EXPECT_FALSE(VX::Comm::IsInitialized());
  EXPECT_EQ(nullptr, VX::Comm::GetSettings());
}

TEST(VxCommInit, ACommandPortEqualToTheDiscoveryPortIsRefused) {
  struct Case {
    VxUInt16 discovery;
    VxUInt16 command;
    VXRESULT expected;
  } cases[] = {
      {24024, 24024, VX_InvalidParameter},
      {24024, 0, VX_Success},   // the system chooses the command port
      {0, 0, VX_Success},
      {24024, 24025, VX_Success},
  };
  for (const Case& c : cases) {
    AssertRecorder asserts;
    VxCommSettings settings;
    VX::Comm::GetDefaultInitSettings(settings);
    settings.ports.uDiscoveryBroadcast = c.discovery;
    settings.ports.uCommand = c.command;
    EXPECT_EQ(c.expected, VX::Comm::Init(settings)) << c.discovery << " " << c.command;
    EXPECT_EQ(c.expected == VX_Success, VX::Comm::IsInitialized());
    EXPECT_EQ(c.expected != VX_Success, asserts.Saw("Command port must differ")) << c.command;
    VX::Comm::Term();
  }
}
