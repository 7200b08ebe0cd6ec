// Completions of bank commands: delivered only while their cookie is registered, and a cancel
// suppresses every registration of the cookie.
#include "bank/BankTestSupport.h"
#include "bank/VxFileNameString.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "bank/VxBankCallbackMgr.h"
#include "memory/VxMemoryMgr.h"

using namespace vxtest;

namespace {
struct Calls {
  int n = 0;
  VxUInt32 bankID = 0;
  VXRESULT result = VX_Fail;
};
void Record(VxUInt32 in_bankID, const void*, VXRESULT in_eResult, void* in_pCookie) {
  Calls* p = static_cast<Calls*>(in_pCookie);
  ++p->n;
  p->bankID = in_bankID;
  p->result = in_eResult;
}
}  // namespace

TEST_F(BankTest, CompletionsFollowTheirCookiesRegistrations) {
  CVxBankCallbackMgr& cb = Mgr().GetCallbackMgr();
  struct Case {
    const char* name;
    int registrations;
    bool cancel;
    int deliveries;  // of two completions
  };
  for (const Case& c : {Case{"not registered", 0, false, 0}, Case{"registered once", 1, false, 1},
                        Case{"registered twice", 2, false, 2}, Case{"twice and cancelled once", 2, true, 0}}) {
    SCOPED_TRACE(c.name);
    Calls calls;
    for (int i = 0; i < c.registrations; ++i) ASSERT_EQ(cb.AddCookie(&calls), VX_Success);
    if (c.cancel) cb.CancelCookie(&calls);
    Mgr().DoCallback(Record, 5, nullptr, VX_WrongBankVersion, &calls);
    Mgr().DoCallback(Record, 5, nullptr, VX_WrongBankVersion, &calls);
    EXPECT_EQ(calls.n, c.deliveries);
    if (c.deliveries) {
      EXPECT_EQ(calls.bankID, 5u);
      EXPECT_EQ(calls.result, VX_WrongBankVersion);
    }
    EXPECT_FALSE(cb.IsRegistered(&calls));
    EXPECT_EQ(Mgr().GetLastCallbackResult(), VX_WrongBankVersion);
  }
  Mgr().DoCallback(nullptr, 5, nullptr, VX_Success, nullptr);  // no callback: nothing
}

TEST_F(BankTest, TheUnloadCompletionReportsTheBankOnce) {
  Calls calls;
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Load(vxbank::BankWriter(8).Build(), VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
  pSlot->SetUnloadCallback(Record, &calls);
  EXPECT_EQ(Unload(8), VX_Success);
  EXPECT_EQ(calls.n, 1);
  EXPECT_EQ(calls.bankID, 8u);
  EXPECT_EQ(calls.result, VX_Success);
}

TEST(VxBankReaderTest, InitAndIOSettings) {
  ScopedMemoryMgr mem;
  AssertRecorder asserts;
  CVxBankReader reader;
  EXPECT_EQ(reader.Init(), VX_Success);
  EXPECT_EQ(reader.Init(), VX_PartialSuccess);
  struct Case {
    float throughput;
    VxInt8 priority;
    VXRESULT expected;
  };
  for (const Case& c : {Case{1.f, 0, VX_Success}, Case{0.f, 100, VX_Success}, Case{-1.f, 50, VX_InvalidParameter},
                        Case{1.f, -1, VX_InvalidParameter}, Case{1.f, 101, VX_InvalidParameter}})
    EXPECT_EQ(reader.SetBankLoadIOSettings(c.throughput, c.priority), c.expected) << c.throughput << " " << (int)c.priority;
  EXPECT_TRUE(asserts.Saw("Invalid bank I/O settings"));
  // Memory: copies, skips and views stop at the end.
  const VxUInt8 data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  reader.SetFile(data, sizeof data);
  VxUInt8 out[8] = {};
  VxUInt32 n = 0;
  EXPECT_EQ(reader.FillData(out, 3, n), VX_Success);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(reader.Skip(2, n), VX_Success);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(reader.GetData(3), data + 5);
  reader.ReleaseData();
  EXPECT_EQ(reader.GetData(3), nullptr);  // two left
  EXPECT_EQ(reader.FillDataEx(out, 3), VX_BankReadError);
  reader.CloseFile();
  reader.Term();
}

TEST(VxFileNameStringTest, BorrowsANameWithItsExtensionAndCopiesTheOthers) {
  ScopedMemoryMgr mem;
  struct Case {
    const char* name;
    const char* expected;
    bool borrowed;
  };
  const char* const kInit = "Init.bnk";
  for (const Case& c : {Case{kInit, "Init.bnk", true}, Case{"Init", "Init.bnk", false}, Case{".bnk", ".bnk.bnk", false},
                        Case{"Init.BNK", "Init.BNK.bnk", false}}) {
    SCOPED_TRACE(c.name);
    VxFileNameString s;
    ASSERT_EQ(s.Set(c.name, ".bnk"), VX_Success);
    EXPECT_STREQ(s.Get(), c.expected);
    EXPECT_EQ(s.IsOwned(), !c.borrowed);
    EXPECT_EQ(s.Get() == c.name, c.borrowed);
  }
  VxFileNameString s;
  EXPECT_EQ(s.Copy((const char*)nullptr, ".bnk"), VX_Success);
  EXPECT_EQ(s.Get(), nullptr);
  EXPECT_EQ(s.Copy(L"Voix", ".bnk"), VX_Success);
  EXPECT_STREQ(s.Get(), "Voix.bnk");
  s.Term();
  EXPECT_EQ(s.Get(), nullptr);
}

namespace vxtest {
namespace {

// A callback manager whose cookie list is cut short by memory gives back the nodes it made: the
// engine's Term skips a manager that never started.
TEST(BankCallbackMgrMemory, AFailedInitLeavesNothingAllocated) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  VX::MemoryMgr::CategoryStats before;
  VX::MemoryMgr::GetCategoryStats(VxMemID_SoundEngine, before);
  {
    CVxBankCallbackMgr cb;
    FailingMemHooks::FailOnCall(2);  // the first node is made, the second is not
    EXPECT_EQ(VX_InsufficientMemory, cb.Init());
    FailingMemHooks::Disarm();
    int cookie = 0;
    EXPECT_EQ(VX_Fail, cb.AddCookie(&cookie));
    VX::MemoryMgr::CategoryStats after;
    VX::MemoryMgr::GetCategoryStats(VxMemID_SoundEngine, after);
    EXPECT_EQ(before.uUsed, after.uUsed);
    cb.Term();
  }
}

}  // namespace
}  // namespace vxtest
