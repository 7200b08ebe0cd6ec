// The local output's error handler: filters, the appended context, the callback and the debug
// output, from payloads encoded as posting encodes them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "monitor/VxMonitorErrorArgs.h"
#include "monitor/VxVexloErrorHandler.h"
#include "support/AssertRecorder.h"

using namespace VX::Monitor;

namespace {

// One call of the output callback. The text is copied into a string, so a test can compare it
// after the callback has returned.
struct Output {
  ErrorCode eCode;
  std::string message;
  ErrorLevel eLevel;
  VxPlayingID playingID;
  VxGameObjectID gameObjID;
};
// Filled in call order, so an index in a test is the position of the post that got through the
// filters; a dropped post takes no index. There is no lock, so this recorder serves the tests that
// post from a single thread.
std::vector<Output> g_outputs;

void RecordOutput(ErrorCode in_eCode, const char* in_pszMessage, ErrorLevel in_eLevel, VxPlayingID in_playingID,
                  VxGameObjectID in_gameObjID) {
  g_outputs.push_back({in_eCode, in_pszMessage, in_eLevel, in_playingID, in_gameObjID});
}

// Encodes a whole error item as posting does, takes it apart as the local output does, and
// executes it.
void Post(ErrorCode in_eCode, ErrorLevel in_eLevel, const MsgContext& in_context, ...) {
  va_list args;
  va_start(args, in_context);
  const VxUInt32 uPayload = ComputeErrorPayloadSize(in_eCode, in_eLevel, in_context, args);
  // The item is an 8-byte header and the payload: type in byte 0, sub-kind in byte 1, bytes 2 and
  // 3 left at zero, payload size in bytes 4 to 7. A payload of 20 bytes makes an item of 28.
  std::vector<VxUInt8> item(8 + uPayload, 0);
  item[0] = VX_ERROR_ITEM_TYPE;
  item[1] = ErrorItemSubKind(in_eLevel);
  std::memcpy(&item[4], &uPayload, 4);
  VxUInt32 uWritten = 0;
  // EXPECT rather than ASSERT: a failed ASSERT would return here and skip va_end.
  EXPECT_TRUE(EncodeErrorPayload(in_eCode, in_eLevel, in_context, args, item.data() + 8, uPayload, uWritten));
  va_end(args);

  ErrorPayloadView view;
  // A failed ASSERT leaves only this helper, not the calling test; the test then notices the
  // missing entry through its own count of outputs.
  ASSERT_TRUE(ReadErrorItem(item.data(), (VxUInt32)item.size(), view));
  // The code comes out of the encoded bytes, so its range is checked before it picks a template
  // and is cast to the enum.
  ASSERT_LT(view.uCode, (VxUInt32)Num_ErrorCodes);
  VxVexloErrorHandler::Execute((ErrorCode)view.uCode, GetErrorTemplate(view.uCode), (ErrorLevel)view.uLevel,
                               view.playingID, view.gameObjID, view.objectID, view.pArgs, view.uArgSize);
}

// Resolves the 'w' tags alone, as prefix plus number, and leaves the others to the translator
// behind it. The prefix in the text shows which translator of a chain answered. Only the prefix
// pointer is kept, so the string must outlive the object.
class NameTranslator : public VxErrorMessageTranslator {
 public:
  explicit NameTranslator(const char* in_pszPrefix) : m_pszPrefix(in_pszPrefix) {}
  void Term() override {}

 protected:
  bool GetInfo(TagInformation* io_pTags, VxUInt32 in_uTagCount, VxUInt32& io_uResolvedCount) override {
    bool bAll = true;
    for (VxUInt32 i = 0; i < in_uTagCount; ++i) {
      // A tag resolved earlier keeps its text and is not counted a second time; it does not turn
      // the result to false either.
      if (io_pTags[i].bResolved) continue;
      if (*io_pTags[i].pTag != 'w') {
        bAll = false;
        continue;
      }
      // Prefix "a" and argument 10 give "a10".
      const std::string name = m_pszPrefix + std::to_string(TagArgU32(io_pTags[i]));
      CharPrintResult(io_pTags[i].szTagText, sizeof(io_pTags[i].szTagText), io_pTags[i].uTextLen, name.c_str());
      io_pTags[i].bResolved = true;
      ++io_uResolvedCount;
    }
    // True tells the caller that no tag is left open; one tag of another kind is enough for false.
    return bAll;
  }

 private:
  const char* m_pszPrefix;
};

class VxVexloErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_outputs.clear();
    VxVexloErrorHandler::Init();
    // Only the error level passes at first, so a test that expects messages of another level has
    // to widen the mask itself.
    VxVexloErrorHandler::SetLocalOutputFunc(ErrorLevel_Error, RecordOutput);
  }
  // Also runs after a test that has already called Release in its body, so a second Release in a
  // row must be harmless.
  void TearDown() override { VxVexloErrorHandler::Release(); }
};

}  // namespace

TEST_F(VxVexloErrorHandlerTest, QueueFullWithoutContext) {
  // Variadic arguments are not converted to what the template expects, so the number is passed as
  // unsigned explicitly.
  Post(ErrorCode_MonitorQueueFull, ErrorLevel_Error, MsgContext(), 4096u);
  ASSERT_EQ(g_outputs.size(), 1u);
  EXPECT_EQ(g_outputs[0].eCode, ErrorCode_MonitorQueueFull);
  EXPECT_EQ(g_outputs[0].message, "Monitor queue full. Increase the size of uMonitorQueuePoolSize. Message size 4096 bytes");
  EXPECT_EQ(g_outputs[0].eLevel, ErrorLevel_Error);
  EXPECT_EQ(g_outputs[0].playingID, 0u);
  EXPECT_EQ(g_outputs[0].gameObjID, VX_INVALID_GAME_OBJECT);
}

TEST_F(VxVexloErrorHandlerTest, ContextIsAppended) {
  // The playing ID 31 reaches the callback as a parameter only; the text gets the name 12 and the
  // game object 5.
  Post(ErrorCode_MediaNotLoaded, ErrorLevel_Error, MsgContext(31, 5, 12), 77u);
  Post(ErrorCode_EventIDNotFound, ErrorLevel_Error, MsgContext(0, 0, 0));   // game object 0 is a real object
  Post(ErrorCode_EventIDNotFound, ErrorLevel_Error, MsgContext(0, VX_INVALID_GAME_OBJECT, 8, true));
  ASSERT_EQ(g_outputs.size(), 3u);
  EXPECT_EQ(g_outputs[0].message, "Media 77 was not loaded for this source Name: 12 GO: 5");
  EXPECT_EQ(g_outputs[0].playingID, 31u);
  EXPECT_EQ(g_outputs[0].gameObjID, 5u);
  EXPECT_EQ(g_outputs[1].message, "Event ID not found GO: 0");
  EXPECT_EQ(g_outputs[2].message, "Event ID not found Name: 8");
}

TEST_F(VxVexloErrorHandlerTest, LevelMaskAndCodeZeroFilter) {
  Post(ErrorCode_GameMessage, ErrorLevel_Message, MsgContext(), "hello");
  // The level passes the mask here, so it is the code alone that stops this one, while the post
  // above is stopped by its level alone.
  Post(ErrorCode_NoError, ErrorLevel_Error, MsgContext());
  EXPECT_TRUE(g_outputs.empty());

  VxVexloErrorHandler::SetLocalOutputFunc(ErrorLevel_All, RecordOutput);
  Post(ErrorCode_GameMessage, ErrorLevel_Message, MsgContext(), "hello");
  ASSERT_EQ(g_outputs.size(), 1u);
  EXPECT_EQ(g_outputs[0].message, "hello (Game Message)");
  EXPECT_EQ(g_outputs[0].eLevel, ErrorLevel_Message);

  // Without a translator (monitoring released) nothing is output.
  VxVexloErrorHandler::Release();
  // Callback and mask are set again so that neither can be the reason for the silence that
  // follows. The count stays at 1 from "hello", and the mask keeps its new value although nothing
  // is printed.
  VxVexloErrorHandler::SetLocalOutputFunc(ErrorLevel_All, RecordOutput);
  Post(ErrorCode_GameMessage, ErrorLevel_Error, MsgContext(), "lost");
  EXPECT_EQ(g_outputs.size(), 1u);
  EXPECT_EQ(VxVexloErrorHandler::m_uLocalOutputErrorLevel.load(), (VxUInt32)ErrorLevel_All);
}

TEST_F(VxVexloErrorHandlerTest, DebugOutputWithoutCallback) {
  // With no callback the text goes to stderr, one line per error, with a prefix chosen by the
  // level. The capture has to start before the first post.
  VxVexloErrorHandler::SetLocalOutputFunc(ErrorLevel_All, nullptr);
  testing::internal::CaptureStderr();
  Post(ErrorCode_GameMessage, ErrorLevel_Message, MsgContext(), "quiet");
  Post(ErrorCode_DynamicSequenceIdNotFound, ErrorLevel_Error, MsgContext(), 42u);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "VX Message: quiet (Game Message)\nVX Error: Dynamic Sequence ID not found: 42\n");
}

TEST_F(VxVexloErrorHandlerTest, LongGameMessageIsBounded) {
  // Far more text than any buffer of the output holds.
  const std::string longText(100000, 'y');
  Post(ErrorCode_GameMessage, ErrorLevel_Error, MsgContext(7, 3, 9), longText.c_str());
  ASSERT_EQ(g_outputs.size(), 1u);
  // The limit applies to the inserted text, not to the whole message: 149 characters of the 100000
  // remain, then the template's own " (Game Message)" and the context follow uncut, 178 characters
  // in all.
  EXPECT_EQ(g_outputs[0].message, std::string(149, 'y') + " (Game Message) Name: 9 GO: 3");

  // Twelve texts of the longest kind still leave the context in place.
  g_outputs.clear();
  const std::string t(400, 'z');
  // Three texts of 400 characters are each cut to 149 on their own, so the numbers 6 and 7 behind
  // them and the context still appear.
  Post(ErrorCode_MemoryAllocationFailed, ErrorLevel_Error, MsgContext(0, 1, 2), 5u, t.c_str(), t.c_str(), t.c_str(),
       6u, 7u);
  ASSERT_EQ(g_outputs.size(), 1u);
  const std::string z(149, 'z');
  EXPECT_EQ(g_outputs[0].message, "Memory allocation failed: 5 bytes in category '" + z + "' - media?: " + z +
                                      " - device?: " + z + " - currently allocated 6 / 7 bytes Name: 2 GO: 1");
}

TEST_F(VxVexloErrorHandlerTest, TranslatorsAndBypass) {
  NameTranslator first("a");
  NameTranslator second("b");
  VxVexloErrorHandler::AddTranslator(&first, false);
  Post(ErrorCode_MasterBusStructureNotLoaded, ErrorLevel_Error, MsgContext(0, 4), 10u);
  // The newer translator is asked first and the earlier one becomes its fallback, so bus 11 prints
  // as "b11" and not "a11".
  VxVexloErrorHandler::AddTranslator(&second, false);
  Post(ErrorCode_MasterBusStructureNotLoaded, ErrorLevel_Error, MsgContext(), 11u);
  EXPECT_EQ(second.GetFallBackTranslator(), &first);
  VxVexloErrorHandler::AddTranslator(&first, true);  // a fresh chain: first, then the default
  EXPECT_EQ(first.GetFallBackTranslator(), &VxVexloErrorHandler::m_defaultErrorMessageTranslator);

  // Another sink connected: the chain is bypassed and IDs print as numbers.
  const std::vector<VxUInt8> args = {12, 0, 0, 0};
  // The translator with prefix "a" is still installed, so "a12" would show that the chain had been
  // asked. The four argument bytes are 12 in little-endian order.
  VxVexloErrorHandler::Execute(ErrorCode_MasterBusStructureNotLoaded,
                               GetErrorTemplate(ErrorCode_MasterBusStructureNotLoaded), ErrorLevel_Error, 0,
                               VX_INVALID_GAME_OBJECT, 0, args.data(), (VxUInt32)args.size(), true);

  ASSERT_EQ(g_outputs.size(), 3u);
  EXPECT_EQ(g_outputs[0].message, "Output bus a10 not found. Make sure that the Init bank is loaded first. GO: 4");
  EXPECT_EQ(g_outputs[1].message, "Output bus b11 not found. Make sure that the Init bank is loaded first.");
  EXPECT_EQ(g_outputs[2].message, "Output bus 12 not found. Make sure that the Init bank is loaded first.");
}

TEST_F(VxVexloErrorHandlerTest, MalformedArgumentsStaySafe) {
  // A payload cut inside its text: the message shows the template from there on.
  const std::vector<VxUInt8> args = {50, 0, 0, 0, 'a', 'b'};
  // Must exist before the calls, since it is checked at the end for the same text that the
  // callback received.
  vxtest::AssertRecorder rec;
  VxVexloErrorHandler::Execute(ErrorCode_GameMessage, GetErrorTemplate(ErrorCode_GameMessage), ErrorLevel_Error, 0,
                               VX_INVALID_GAME_OBJECT, 0, args.data(), (VxUInt32)args.size());
  // A null pointer with a large size must count as no arguments at all, whatever the size says.
  VxVexloErrorHandler::Execute(ErrorCode_GameMessage, GetErrorTemplate(ErrorCode_GameMessage), ErrorLevel_Error, 0,
                               VX_INVALID_GAME_OBJECT, 0, nullptr, 1000000);
  ASSERT_EQ(g_outputs.size(), 2u);
  EXPECT_EQ(g_outputs[0].message, "%s (Game Message)");
  EXPECT_EQ(g_outputs[1].message, "%s (Game Message)");
  EXPECT_TRUE(rec.Saw("%s (Game Message)"));
}

namespace {
// The callback type carries no user pointer, so the counts have to live outside the test.
std::atomic<VxUInt32> g_firstOutputs{0};
std::atomic<VxUInt32> g_secondOutputs{0};
void CountFirst(ErrorCode, const char*, ErrorLevel, VxPlayingID, VxGameObjectID) { g_firstOutputs.fetch_add(1); }
void CountSecond(ErrorCode, const char*, ErrorLevel, VxPlayingID, VxGameObjectID) { g_secondOutputs.fetch_add(1); }
}  // namespace

// The game changes the local output while the monitor thread prints: each error goes whole to
// the one output or the other (never to the debug output, nor lost), and the change is no data
// race (the thread sanitizer runs this).
TEST(VxVexloErrorHandlerConcurrency, OutputChangedWhileErrorsArePrinted) {
  VxVexloErrorHandler::Init();
  // Set before the second thread starts, so even the first error finds a callback and has no
  // reason to go to stderr.
  VxVexloErrorHandler::SetLocalOutputFunc(ErrorLevel_All, CountFirst);
  constexpr VxUInt32 kErrors = 4000;
  std::atomic<bool> printing{true};
  std::thread game([&] {
    // Even rounds install the second callback and odd rounds the first. The mask stays the same,
    // so only the callback changes under the printing thread.
    for (VxUInt32 n = 0; printing.load(); ++n)
      VxVexloErrorHandler::SetLocalOutputFunc(ErrorLevel_All, (n & 1) ? CountFirst : CountSecond);
  });
  testing::internal::CaptureStderr();
  for (VxUInt32 i = 0; i < kErrors; ++i) Post(ErrorCode_GameMessage, ErrorLevel_Error, MsgContext(), "racing");
  // The flag drops only after the last post, so changes go on during the whole run. The join comes
  // before Release, which keeps the other thread from setting an output afterwards, and before the
  // flag it reads goes out of scope.
  printing = false;
  game.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // How the 4000 errors split depends on scheduling, so only the sum is fixed: a lost error would
  // make it smaller, one delivered to both callbacks larger.
  EXPECT_EQ(g_firstOutputs.load() + g_secondOutputs.load(), kErrors);
  VxVexloErrorHandler::Release();
}
