#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "CommTestPeer.h"
#include "comm/VxComm.h"
#include "comm/VxCommunicationCentral.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "support/AssertRecorder.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
VX::Comm::CommunicationCentral* Central() { return static_cast<VX::Comm::CommunicationCentral*>(g_pCommCentral); }

// Tests of a running connection: skipped in a build without it; every socket wait bounded.
class VxCommStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VX::Comm::IsConnectionBuilt()) GTEST_SKIP() << "built without the authoring connection";
  }
  ScopedMemoryMgr m_mm;
  HangWatchdog m_watchdog{"connection start-up", std::chrono::seconds(30)};
};
}  // namespace

// The build has the connection exactly when it asked for it: a Release build, the shipped game,
// leaves it out, and nothing compiles it in behind the option's back.
TEST(VxCommInit, TheConnectionIsBuiltExactlyWhenTheBuildAsksForIt) {
  EXPECT_EQ(VX_TEST_CONNECTION_ASKED != 0, VX::Comm::IsConnectionBuilt());
}

TEST(VxCommInit, DefaultsAndTheSettingsKeptByInit) {
  ScopedMemoryMgr mm;
  VxCommSettings settings;
  VX::Comm::GetDefaultInitSettings(settings);
  EXPECT_EQ(24024, settings.ports.uDiscoveryBroadcast);
  EXPECT_EQ(0, settings.ports.uCommand);
  EXPECT_TRUE(settings.bInitSystemComms);
  EXPECT_STREQ("Unspecified", settings.szNetworkName);
  EXPECT_STREQ("ws://127.0.0.1:8095", settings.szServerUrl);

  EXPECT_FALSE(VX::Comm::IsInitialized());
  EXPECT_EQ(0, VX::Comm::GetCommandPort());
  VX::Comm::Term();  // safe when not started, and twice
  VX::Comm::Term();
  ASSERT_NE(nullptr, VX::Comm::GetCurrentSettings());

  if (!VX::Comm::IsConnectionBuilt()) {
    // A build without the connection keeps the settings and opens nothing.
    settings.ports.uDiscoveryBroadcast = 0;
    EXPECT_EQ(VX_NotImplemented, VX::Comm::Init(settings));
    EXPECT_EQ(nullptr, g_pCommCentral);
    EXPECT_EQ(0, VX::Comm::GetCurrentSettings()->ports.uDiscoveryBroadcast);
    return;
  }
  std::memset(settings.szNetworkName, 'x', sizeof(settings.szNetworkName));  // unterminated
  settings.ports.uDiscoveryBroadcast = 0;
  CommScope scope;  // installs the framework hook and the loopback address
  ASSERT_EQ(VX_Success, VX::Comm::Init(settings));
  ASSERT_TRUE(VX::Comm::IsInitialized());
  EXPECT_EQ(63u, std::strlen(VX::Comm::GetCurrentSettings()->szNetworkName));
  VX::Comm::Term();
  EXPECT_FALSE(VX::Comm::IsInitialized());
  EXPECT_EQ(nullptr, g_pCommCentral);
}

TEST_F(VxCommStart, ACommandPortEqualToTheDiscoveryPortIsRefused) {
  const VxUInt16 freeUdp = FreeUdpPort();
  struct Case {
    VxUInt16 discovery;
    VxUInt16 command;
    VXRESULT expected;
  } cases[] = {
      {24024, 24024, VX_InvalidParameter},
      {freeUdp, 0, VX_Success},  // the system chooses the command port
      {0, 0, VX_Success},
  };
  for (const Case& c : cases) {
    AssertRecorder asserts;
    CommScope scope(c.discovery, c.command);
    EXPECT_EQ(c.expected, scope.result) << c.discovery << " " << c.command;
    EXPECT_EQ(c.expected == VX_Success, VX::Comm::IsInitialized());
    EXPECT_EQ(c.expected != VX_Success, asserts.Saw("Command port must differ")) << c.command;
    if (c.expected != VX_Success) {
      EXPECT_EQ(nullptr, scope.Framework()) << "a refused start creates nothing";
      EXPECT_EQ(nullptr, g_pCommCentral);
    }
  }
}

// Start-up: the framework is created, initialised and given the notification channel; port 0
// asks the system for a command port; discovery port 0 opens no discovery socket; a second Init
// replaces the first connection; the sound engine's termination callback terminates the
// framework and a later Term still completes.
TEST_F(VxCommStart, StartUpWiresTheFrameworkAndASecondInitReplacesTheFirst) {
  CommScope scope;
  ASSERT_EQ(VX_Success, scope.result);
  const RecordingFramework* first = scope.Framework();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(1, first->iInits);
  EXPECT_EQ(g_pCommCentral->GetNotificationChannel(), first->pChannel);
  EXPECT_NE(nullptr, first->pRemote) << "the connection's own remote file I/O is handed to the framework";
  const VxUInt16 port = VX::Comm::GetCommandPort();
  EXPECT_NE(0, port);
  EXPECT_FALSE(Central()->GetDiscoveryChannel().IsSocketValid());
  EXPECT_EQ(VX_Success, scope.Pump()) << "discovery off: the pump still serves commands";

  const int created = RecordingFramework::s_iCreated;
  ASSERT_EQ(VX_Success, VX::Comm::Init(scope.settings));
  ASSERT_NE(nullptr, scope.Framework());
  EXPECT_EQ(created + 1, RecordingFramework::s_iCreated);
  EXPECT_EQ(0, scope.Framework()->iTerms) << "a new framework, the first one destroyed";
  TestTool stale;
  EXPECT_TRUE(VX::Comm::GetCommandPort() == port || !stale.Connect(port))
      << "the first connection's listening socket is closed";

  // The engine terminates first: its Term callback terminates the framework, not destroys it.
  const int termsBefore = scope.Framework()->iTerms;
  _CallGlobalExtensions(VxGlobalCallbackLocation_Term);
  EXPECT_EQ(termsBefore + 1, scope.Framework()->iTerms);
  EXPECT_TRUE(VX::Comm::IsInitialized());
  VX::Comm::Term();
  EXPECT_FALSE(VX::Comm::IsInitialized());
  EXPECT_EQ(0, VX::Comm::GetCommandPort());
  EXPECT_EQ(0u, _NumGlobalExtensions(7, false)) << "Term unregistered the termination callback";
}

TEST_F(VxCommStart, StartUpFailuresLeaveNothingRunning) {
  {
    // No framework to run the tool's commands: out of memory, as a failed creation.
    CommScope scope;
    ASSERT_EQ(VX_Success, scope.result);
    VX::Comm::Term();
    VX::Comm::SetProxyFrameworkFactory(nullptr);
    EXPECT_EQ(VX_InsufficientMemory, VX::Comm::Init(scope.settings));
    EXPECT_FALSE(VX::Comm::IsInitialized());
    EXPECT_EQ(nullptr, g_pCommCentral);
  }
  {
    // The command port is taken: the listening socket cannot bind, everything is stopped again.
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kLoopback);
    VX::Comm::GameSocket taken;
    ASSERT_TRUE(taken.Create(VX::Comm::GameSocket::Kind_Stream) && taken.Bind(0) && taken.Listen(1));
    CommScope scope(0, taken.GetPort());
    EXPECT_EQ(VX_Fail, scope.result);
    EXPECT_FALSE(VX::Comm::IsInitialized());
    EXPECT_EQ(nullptr, g_pCommCentral);
    EXPECT_EQ(nullptr, scope.Framework());
  }
}

TEST_F(VxCommStart, SuspendAndResumeOfTheCentral) {
  CommScope scope;
  ASSERT_EQ(VX_Success, scope.result);
  const VxUInt16 port = VX::Comm::GetCommandPort();
  EXPECT_FALSE(g_pCommCentral->Resume()) << "nothing suspended";
  EXPECT_EQ(port, VX::Comm::GetCommandPort());
  g_pCommCentral->Suspend();
  EXPECT_EQ(VX_PartialSuccess, scope.Pump()) << "channels closed while suspended";
  EXPECT_EQ(0, VX::Comm::GetCommandPort());
  EXPECT_TRUE(g_pCommCentral->Resume());
  EXPECT_NE(0, VX::Comm::GetCommandPort());
  EXPECT_EQ(VX_Success, scope.Pump());
}
