// The public monitor calls: forwarders that never fail, the game-message form of texts, the
// monitor's clock, and the stream manager's device reports.
#include <gtest/gtest.h>

#include <string>

#include "monitor/VxMonitor.h"
#include "soundengine/VxMonitorApi.h"
#include "stream/VxStreamTypes.h"
#include "support/MonitorTestSupport.h"

using namespace VX::Monitor;

// Only the memory manager is set up, so VxMonitor::Get() is null. Each forwarder must still return
// VX_Success, which lets callers post without first asking whether a monitor exists.
TEST(VxMonitorApi, PostingWithoutMonitorSucceedsAndDoesNothing) {
  vxtest::ScopedMemoryMgr mem;
  ASSERT_EQ(nullptr, VxMonitor::Get());
  EXPECT_EQ(VX_Success, PostCode(ErrorCode_EventIDNotFound, ErrorLevel_Error, 1, 2, 3, true));
  EXPECT_EQ(VX_Success, PostCodeVarArg(ErrorCode_EventIDNotFound, ErrorLevel_Error, MsgContext(), 5u));
  EXPECT_EQ(VX_Success, PostString("hello", ErrorLevel_Message));
  EXPECT_EQ(VX_Success, PostString(L"hello", ErrorLevel_Message));
  EXPECT_EQ(VX_Success, ResetTranslator());
}

TEST(VxMonitorApi, GameTextsArePostedAsGameMessages) {
  vxtest::MonitorScope monitor(65536);
  vxtest::LocalOutputCapture capture;
  vxtest::RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  // Dispatching once and clearing the sink discards anything delivered so far, so items[0] and
  // items[1] below are exactly the two posts.
  monitor->DispatchAll();
  sink.Clear();
  EXPECT_EQ(VX_Success, PostString("Door opened", ErrorLevel_Message, 7, 8));
  const std::wstring wide(300, L'w');
  EXPECT_EQ(VX_Success, PostString(wide.c_str(), ErrorLevel_Error));
  monitor->DispatchAll();
  const auto out = capture.Outputs();
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(ErrorCode_GameMessage, out[0].eCode);
  // find() returning 0 means the text starts with this; the check leaves open what may follow it.
  EXPECT_EQ(0u, out[0].message.find("Door opened (Game Message)"));
  EXPECT_EQ(7u, out[0].playingID);
  EXPECT_EQ(8u, out[0].gameObjID);
  EXPECT_EQ(ErrorLevel_Error, out[1].eLevel);
  // The wide text's argument holds its first 259 characters (length with the terminator first).
  const auto items = sink.Items(VxMonitorData::MonitorDataMessage);
  ASSERT_EQ(2u, items.size());
  const vxtest::ErrorItemFields f = vxtest::ParseErrorItem(items[1]);
  EXPECT_EQ((VxUInt32)ErrorCode_GameMessage, f.code);
  // 300 characters went in: 259 are kept and the terminator makes 260, so the argument is 4 + 260
  // = 264 bytes.
  ASSERT_EQ(4u + 260u, f.args.size());
  VxInt32 len = 0;
  std::memcpy(&len, f.args.data(), 4);
  EXPECT_EQ(260, len);
  EXPECT_EQ(std::string(259, 'w'), std::string(f.args.begin() + 4, f.args.end() - 1));
  // The sink is declared after the monitor and so is destroyed before it; unregistering keeps the
  // monitor from holding a pointer to a dead sink.
  monitor->Unregister(&sink);
}

TEST(VxMonitorApi, TimeStampIsTheMonitorClock) {
  VxMonitor::SetThreadTime(1600);
  EXPECT_EQ(1600, GetTimeStamp());
  VxMonitor::SetThreadTime(0);
  EXPECT_EQ(0, GetTimeStamp());
}

TEST(VxMonitorApi, StreamManagerReportsReachTheDeviceTable) {
  vxtest::ScopedMemoryMgr mem;
  VxDeviceSettings s{};
  s.uGranularity = 512;
  MonitorStreamMgrInit(VxStreamMgrSettings());
  MonitorStreamingDeviceInit(3, s);
  VxDeviceSettings out{};
  ASSERT_TRUE(VxMonitor::GetStreamingDeviceSettings(3, out));
  EXPECT_EQ(512u, out.uGranularity);
  MonitorStreamingDeviceDestroyed(3);
  EXPECT_FALSE(VxMonitor::GetStreamingDeviceSettings(3, out));
  // Device 3 is already gone, so device 4 is what MonitorStreamMgrTerm has to remove for the count
  // to reach 0.
  MonitorStreamingDeviceInit(4, s);
  MonitorStreamMgrTerm();
  EXPECT_EQ(0u, VxMonitor::NumStreamingDevices());
}
