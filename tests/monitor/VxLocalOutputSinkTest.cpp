// The road from posting to the game's local output: translated text with its level, playing ID
// and game object, on the thread that dispatches.
#include "monitor/VxLocalOutputSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "support/MonitorTestSupport.h"
#include "monitor/VxErrorMessageTranslator.h"

using namespace VX::Monitor;
using namespace VxMonitorData;
using vxtest::LocalOutputCapture;
using vxtest::MonitorScope;

namespace {

// Prints every ID tag as "<id>", to tell it from the default translator's plain numbers.
class BracketTranslator : public VxErrorMessageTranslator {
 public:
  void Term() override {}

 protected:
  bool GetInfo(TagInformation* io_pTags, VxUInt32 in_uTagCount, VxUInt32& io_uResolvedCount) override {
    for (VxUInt32 i = 0; i < in_uTagCount; ++i) {
      TagInformation& tag = io_pTags[i];
      if (tag.bResolved || *tag.pTag != 'w') continue;
      const int n = std::snprintf(tag.szTagText, sizeof(tag.szTagText), "<%u>", TagArgU32(tag));
      tag.uTextLen = (VxUInt16)(n + 1);
      tag.bResolved = true;
      ++io_uResolvedCount;
    }
    return false;  // the rest goes down the chain
  }
};

}  // namespace

TEST(VxLocalOutputSink, PostedErrorsReachTheCallbackTranslated) {
  MonitorScope monitor(8192);
  LocalOutputCapture capture;
  struct Case {
    std::function<void()> post;
    ErrorCode code;
    ErrorLevel level;
    VxPlayingID playingID;
    VxGameObjectID gameObj;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[] { VxMonitor::Monitor_PostCodeWithParam(ErrorCode_MonitorQueueFull, ErrorLevel_Error, 4096); },
       ErrorCode_MonitorQueueFull, ErrorLevel_Error, 0, VX_INVALID_GAME_OBJECT,
       "Monitor queue full. Increase the size of uMonitorQueuePoolSize. Message size 4096 bytes"},
      {[] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_MediaNotLoaded, ErrorLevel_Error, MsgContext(3, 5, 12), 77u); },
       ErrorCode_MediaNotLoaded, ErrorLevel_Error, 3, 5, "Media 77 was not loaded for this source Name: 12 GO: 5"},
      {[] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_TranslatorStandardTagTest, ErrorLevel_Message, MsgContext(), -4, 1.5, 9u, "abc", 1ull << 40); },
       ErrorCode_TranslatorStandardTagTest, ErrorLevel_Message, 0, VX_INVALID_GAME_OBJECT,
       "-4 1.500000 9 abc 1099511627776 %l %le %lle %y"},
      {[] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_TranslatorVexloTagTest, ErrorLevel_Error, MsgContext(), 1u, 2ull, 3u, 4u, 5u, 6u, 7u, 8u); },
       ErrorCode_TranslatorVexloTagTest, ErrorLevel_Error, 0, VX_INVALID_GAME_OBJECT, "$w $y 1 2 3 4 5 6 7 8"},
      {[] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_InsufficientSpaceToLoadBank, ErrorLevel_Error, MsgContext(), 512u); },
       ErrorCode_InsufficientSpaceToLoadBank, ErrorLevel_Error, 0, VX_INVALID_GAME_OBJECT,
       "Insufficient Space to Load Bank, requires 512 bytes."},
      {[] { VxMonitor::Monitor_PostPluginError("bad", ErrorLevel_Error, 9, 10, 0, 77); },
       ErrorCode_PluginMsgWithShareSet, ErrorLevel_Error, 0, 77, "bad (Plugin: 9 Shareset: 10) GO: 77"},
      {[] { VxMonitor::Monitor_PostString("hi", ErrorLevel_Message); },
       ErrorCode_GameMessage, ErrorLevel_Message, 0, VX_INVALID_GAME_OBJECT, "hi (Game Message)"},
  };
  for (const Case& c : cases) c.post();
  monitor->DispatchNotification();
  const auto outputs = capture.Outputs();
  ASSERT_EQ(outputs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(outputs[i].eCode, cases[i].code) << i;
    EXPECT_EQ(outputs[i].message, cases[i].text) << i;
    EXPECT_EQ(outputs[i].eLevel, cases[i].level) << i;
    EXPECT_EQ(outputs[i].playingID, cases[i].playingID) << i;
    EXPECT_EQ(outputs[i].gameObjID, cases[i].gameObj) << i;
  }
}

TEST(VxLocalOutputSink, TheLevelMaskFilters) {
  MonitorScope monitor(4096);
  LocalOutputCapture capture(ErrorLevel_Error);
  VxMonitor::Monitor_PostCode(ErrorCode_EventIDNotFound, ErrorLevel_Message);
  VxMonitor::Monitor_PostCode(ErrorCode_EventIDNotFound, ErrorLevel_Error);
  VxMonitor::Monitor_PostCode(ErrorCode_NoError, ErrorLevel_Error);  // code 0 never shows
  VxMonitor::Monitor_PostCode((ErrorCode)228, ErrorLevel_Error);      // no template: ignored
  monitor->DispatchNotification();
  const auto outputs = capture.Outputs();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].message, "Event ID not found");
}

TEST(VxLocalOutputSink, LongGameTextsAreCutNotOverrun) {
  MonitorScope monitor(0);
  LocalOutputCapture capture;
  const std::string longText(20000, 'x');
  VxMonitor::Monitor_PostString(longText.c_str(), ErrorLevel_Error);
  monitor->DispatchNotification();
  const auto outputs = capture.Outputs();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].message, std::string(149, 'x') + " (Game Message)");
}

TEST(VxLocalOutputSink, TranslatorsApplyUnlessAnotherSinkWatches) {
  MonitorScope monitor(4096);
  LocalOutputCapture capture;
  BracketTranslator translator;
  VxMonitor::AddTranslator(&translator, true);
  VxMonitor::Monitor_PostCode_VarArg(ErrorCode_SelectedNodeNotAvailable, ErrorLevel_Error, MsgContext(), 42u);
  monitor->DispatchNotification();
  vxtest::RecordingSink tool;
  monitor->Register(&tool, TypeBit(MonitorDataEndFrame));  // the authoring connection, say
  VxMonitor::Monitor_PostCode_VarArg(ErrorCode_SelectedNodeNotAvailable, ErrorLevel_Error, MsgContext(), 42u);
  monitor->DispatchNotification();
  monitor->Unregister(&tool);
  VxMonitor::ResetTranslator();
  const auto outputs = capture.Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].message.substr(0, 19), "Selected node (<42>");
  EXPECT_EQ(outputs[1].message.substr(0, 18), "Selected node (42)");
}

TEST(VxLocalOutputSink, OutputRunsOnTheMonitorThread) {
  MonitorScope monitor(4096, false);
  LocalOutputCapture capture;
  VxMonitor::Monitor_PostCode(ErrorCode_EventIDNotFound, ErrorLevel_Error, 8);
  monitor->SignalNotifyEvent();
  for (int i = 0; i < 2000 && capture.Outputs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto outputs = capture.Outputs();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].playingID, 8u);
  EXPECT_NE(outputs[0].thread, std::this_thread::get_id());
}

TEST(VxLocalOutputSink, OtherSubKindsAndBrokenItemsAreIgnored) {
  MonitorScope monitor(4096);
  LocalOutputCapture capture;
  VX_ALIGN(4) VxUInt8 item[40] = {27, 0};
  LocalOutputSink& sink = VxMonitor::m_localOutputSink;
  sink.MonitorNotification(*reinterpret_cast<const MonitorDataItem*>(item), 36, true);  // sub-kind 0
  item[1] = 3;
  const VxUInt32 uHuge = 1000;  // a payload size beyond the item
  std::memcpy(item + 4, &uHuge, 4);
  sink.MonitorNotification(*reinterpret_cast<const MonitorDataItem*>(item), 40, true);
  EXPECT_TRUE(capture.Outputs().empty());
}
