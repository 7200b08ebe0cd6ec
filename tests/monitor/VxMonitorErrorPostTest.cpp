// Error posting: the exact bytes of error items, the gates of the monitor's own reports, and
// posting that quietly does nothing.
#include <gtest/gtest.h>

#include <functional>

#include "support/MonitorTestSupport.h"
#include "monitor/VxMonitor.h"

using namespace VX::Monitor;
using namespace VxMonitorData;
using vxtest::MonitorScope;
using vxtest::RecordingSink;

namespace {

// Collects error items for one test. The constructor registers the sink for the error type alone,
// and the destructor takes it off again before the sink member is destroyed. The monitor is held
// by reference, so a test declares its MonitorScope first and the watcher after it.
struct ErrorWatcher {
  explicit ErrorWatcher(MonitorScope& io_monitor) : monitor(io_monitor) {
    monitor->Register(&sink, TypeBit(MonitorDataMessage));
    // Drops whatever the registration itself may have handed to the sink, so that the first Take
    // starts from an empty list.
    sink.Clear();
  }
  ~ErrorWatcher() { monitor->Unregister(&sink); }
  // Posting queues an item and dispatching delivers it, so the dispatch comes first. The sink is
  // cleared after parsing, which makes a second Take return what was posted since the first.
  std::vector<vxtest::ErrorItemFields> Take() {
    monitor->DispatchNotification();
    std::vector<vxtest::ErrorItemFields> out;
    for (const auto& item : sink.Items(MonitorDataMessage)) {
      out.push_back(vxtest::ParseErrorItem(item));
      // Ties the parsed payload size to the real length: 8 bytes stand before the payload, so an
      // item with one 4-byte argument has 8 + 29 = 37 bytes.
      EXPECT_EQ(item.size(), 8 + out.back().payloadSize);
    }
    sink.Clear();
    return out;
  }
  MonitorScope& monitor;
  RecordingSink sink;
};

// Argument bytes built by hand, in the documented encoding.
struct Args {
  std::vector<VxUInt8> bytes;
  // Appends the object's raw bytes, so the type given decides the width: 1.5f adds four bytes
  // where 1.5 would add eight. That is why callers cast their literals.
  template <class T>
  Args& V(T in_v) {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_v);
    bytes.insert(bytes.end(), p, p + sizeof(T));
    return *this;
  }
  // A text is its length in four bytes, terminator counted, then the characters. "abc" gives 4 and
  // four bytes, "" gives 1 and a single zero byte, and null gives length 0 with nothing after it,
  // which keeps null and empty apart.
  Args& S(const char* in_psz) {
    const VxInt32 n = in_psz ? (VxInt32)std::strlen(in_psz) + 1 : 0;
    V(n);
    if (n) bytes.insert(bytes.end(), in_psz, in_psz + n);
    return *this;
  }
};

}  // namespace

TEST(VxMonitorErrorPost, CodeWithParamCarriesContextAndItsArgument) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  VxMonitor::Monitor_PostCodeWithParam(ErrorCode_MonitorQueueFull, ErrorLevel_Error, 4096, 11, 22, 33, true);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  const auto& f = items[0];
  EXPECT_EQ(f.subKind, 3);
  // Context, code and level take 25 bytes; the one 32-bit argument adds 4.
  EXPECT_EQ(f.payloadSize, 25u + 4u);
  EXPECT_EQ(f.playingID, 11u);
  EXPECT_EQ(f.gameObjID, 22u);
  EXPECT_EQ(f.objectID, 33u);
  EXPECT_EQ(f.isBus, 1);
  EXPECT_EQ(f.code, 98u);
  EXPECT_EQ(f.level, 2u);
  EXPECT_EQ(f.args, Args().V((VxUInt32)4096).bytes);
}

TEST(VxMonitorErrorPost, LevelsChooseTheSubKind) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  VxMonitor::Monitor_PostCode(ErrorCode_EventIDNotFound, ErrorLevel_Message);
  VxMonitor::Monitor_PostCode(ErrorCode_EventIDNotFound, ErrorLevel_Error);
  // ErrorLevel_All is neither of the two levels above, and it falls in with the errors: sub-kind
  // 3.
  VxMonitor::Monitor_PostCode(ErrorCode_EventIDNotFound, ErrorLevel_All);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].subKind, 2);
  EXPECT_EQ(items[1].subKind, 3);
  EXPECT_EQ(items[2].subKind, 3);
  for (const auto& f : items) {
    EXPECT_EQ(f.payloadSize, 25u);  // the template takes no argument
    EXPECT_EQ(f.playingID, 0u);
    EXPECT_EQ(f.gameObjID, VX_INVALID_GAME_OBJECT);
  }
}

TEST(VxMonitorErrorPost, VarArgEncodesEveryTagInTemplateOrder) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  struct Case {
    ErrorCode code;
    std::function<void()> post;
    std::vector<VxUInt8> args;
  };
  const MsgContext ctx(5, 6, 7, false);
  // The expected bytes follow the template and not the C++ types passed: the double 1.5 shrinks to
  // a 4-byte float. In the string size case, null and empty make 4 + 5 = 9 bytes. The first two
  // templates list more tags than there are values, and the surplus tags add no bytes.
  const std::vector<Case> cases = {
      {ErrorCode_TranslatorStandardTagTest,  // "%i %f %u %s %llu %l %le %lle %y"
       [&] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_TranslatorStandardTagTest, ErrorLevel_Error, ctx, -4, 1.5, 9u, "abc", 1ull << 40); },
       Args().V((VxInt32)-4).V(1.5f).V((VxUInt32)9).S("abc").V((VxUInt64)(1ull << 40)).bytes},
      {ErrorCode_TranslatorVexloTagTest,  // "$$w $y $b $g $m $p $w $s $s $w"
       [&] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_TranslatorVexloTagTest, ErrorLevel_Error, ctx, 1u, 2ull, 3u, 4u, 5u, 6u, 7u, 8u); },
       Args().V(1u).V((VxUInt64)2).V(3u).V(4u).V(5u).V(6u).V(7u).V(8u).bytes},
      {ErrorCode_TranslatorStringSizeTest,  // "%s%s"
       [&] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_TranslatorStringSizeTest, ErrorLevel_Error, ctx, (const char*)nullptr, ""); },
       Args().S(nullptr).S("").bytes},
      {ErrorCode_MemoryAllocationFailed,
       [&] { VxMonitor::Monitor_PostCode_VarArg(ErrorCode_MemoryAllocationFailed, ErrorLevel_Error, ctx, 10u, "Object", "no", "yes", 20u, 30u); },
       Args().V(10u).S("Object").S("no").S("yes").V(20u).V(30u).bytes},
  };
  for (const Case& c : cases) {
    c.post();
    const auto items = w.Take();
    ASSERT_EQ(items.size(), 1u) << c.code;
    EXPECT_EQ(items[0].code, (VxUInt32)c.code);
    EXPECT_EQ(items[0].playingID, 5u);
    EXPECT_EQ(items[0].args, c.args) << c.code;
    EXPECT_EQ(items[0].payloadSize, 25u + c.args.size());
  }
}

TEST(VxMonitorErrorPost, CodesWithoutTemplateCarryNoArguments) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  // With no template, nothing tells how wide the variadic values are, so both are dropped while
  // the code itself still goes out.
  VxMonitor::Monitor_PostCode_VarArg((ErrorCode)300, ErrorLevel_Error, MsgContext(), 1u, 2u);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].code, 300u);
  EXPECT_TRUE(items[0].args.empty());
}

TEST(VxMonitorErrorPost, PluginErrorsNeedAMessageAndAValidPlugin) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  VxMonitor::Monitor_PostPluginError(nullptr, ErrorLevel_Error, 12, 13);
  VxMonitor::Monitor_PostPluginError("oops", ErrorLevel_Error, ~0u, 13);
  // Taking here proves both refusals before the good post: a null message, then ~0u as the first
  // of the two plug-in numbers.
  EXPECT_TRUE(w.Take().empty());
  VxMonitor::Monitor_PostPluginError("oops", ErrorLevel_Message, 12, 13, 1, 2, 3);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].code, 204u);
  EXPECT_EQ(items[0].subKind, 2);
  EXPECT_EQ(items[0].args, Args().S("oops").V(12u).V(13u).bytes);
}

TEST(VxMonitorErrorPost, GameStringsBecomeCode190) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  VxMonitor::Monitor_PostString("hello", ErrorLevel_Message);
  // Wide text arrives as UTF-8: U+00E9 becomes C3 A9, so the length is 4 with the terminator.
  VxMonitor::Monitor_PostString(L"h\u00e9", ErrorLevel_Message);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].code, 190u);
  EXPECT_EQ(items[0].args, Args().S("hello").bytes);
  EXPECT_EQ(items[1].args, Args().S("h\xc3\xa9").bytes);
}

TEST(VxMonitorErrorPost, AllocationFailuresReportOncePerGate) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  // Bit 29 in the memory ID turns the first text into "yes"; bit 30, used further down, does the
  // same for the second.
  const VxMemID media = (VxMemID)(VxMemID_Media | (1u << 29));
  VxMonitor::MonitorAllocFailure(media, "Media", 0x100000010ull, 500, 1000);
  // The first failure closed the gate, so this one queues nothing. ResetOutOfMemoryMsgGate below
  // opens it again.
  VxMonitor::MonitorAllocFailure(media, "Media", 8, 500, 1000);
  auto items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].code, 150u);
  EXPECT_EQ(items[0].level, 2u);
  // The requested size travels in 32 bits, so 0x100000010 is reported as 0x10.
  EXPECT_EQ(items[0].args, Args().V(0x10u).S("Media").S("yes").S("no").V(500u).V(1000u).bytes);
  monitor->ResetOutOfMemoryMsgGate();
  VxMonitor::MonitorAllocFailure((VxMemID)(VxMemID_Object | (1u << 30)), "Object", 8, 1, 2);
  items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].args, Args().V(8u).S("Object").S("no").S("yes").V(1u).V(2u).bytes);
}

TEST(VxMonitorErrorPost, NothingWithoutAWatcherOfErrors) {
  MonitorScope monitor(4096);
  monitor->DispatchAll();  // the mark of the local output's retained errors
  ASSERT_TRUE(monitor->IsQueueEmpty());
  // Once the local output sink is gone, no sink asks for errors, and a post has to stop before the
  // queue. An ErrorWatcher would bring the interest back, so the queue is inspected directly.
  monitor->Unregister(&VxMonitor::m_localOutputSink);
  EXPECT_FALSE(VxMonitor::IsMonitoring(TypeBit(MonitorDataMessage)));
  VxMonitor::Monitor_PostCode(ErrorCode_EventIDNotFound, ErrorLevel_Error);
  VxMonitor::MonitorAllocFailure(VxMemID_Object, "Object", 8, 1, 2);
  EXPECT_TRUE(monitor->IsQueueEmpty());
}

TEST(VxMonitorErrorPost, PostCodeSuppliesAZeroArgumentForItsTemplate) {
  MonitorScope monitor(4096);
  ErrorWatcher w(monitor);
  struct Case {
    ErrorCode code;
    std::vector<VxUInt8> args;
  };
  // The number 0 and the null text have the same encoding, four zero bytes, so three cases have a
  // payload of 29 and the first has 25.
  const Case cases[] = {
      {ErrorCode_EventIDNotFound, {}},                                // no tag
      {ErrorCode_DynamicSequenceIdNotFound, Args().V(0u).bytes},      // "%u": 0
      {ErrorCode_InsufficientSpaceToLoadBank, Args().V(0u).bytes},    // "%u": 0
      {ErrorCode_NotEnoughMemInFunction, Args().S(nullptr).bytes},    // "%s": the null text
  };
  for (const Case& c : cases) {
    VxMonitor::Monitor_PostCode(c.code, ErrorLevel_Error, 3, 4, 5, true);
    const auto items = w.Take();
    ASSERT_EQ(items.size(), 1u) << c.code;
    EXPECT_EQ(items[0].code, (VxUInt32)c.code);
    EXPECT_EQ(items[0].playingID, 3u);
    EXPECT_EQ(items[0].gameObjID, 4u);
    EXPECT_EQ(items[0].objectID, 5u);
    EXPECT_EQ(items[0].isBus, 1);
    EXPECT_EQ(items[0].payloadSize, 25u + c.args.size()) << c.code;
    EXPECT_EQ(items[0].args, c.args) << c.code;
  }
}
