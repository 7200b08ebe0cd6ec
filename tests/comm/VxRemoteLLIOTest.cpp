// The remote file I/O against a test peer: the requests it sends (checked byte by byte), the
// answers it takes (written by the records' own Serialize), what it refuses, and what happens to
// waiting opens and reads when answers are cut, lie, come for unknown files or never come.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "comm/RemoteFileTool.h"
#include "comm/VxRemoteLLIO.h"
#include "stream/VxStreamMgr.h"
#include "stream/FakeIOHook.h"
#include "support/AssertRecorder.h"
#include "support/HangWatchdog.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"

namespace vxtest {
namespace {

// An open as the stream manager hands it to a hook, recording each completion.
struct OpenProbe {
  // The hook is handed this member's address and the cookie holds the probe's own, so a probe must
  // neither move nor die while its open is pending. Tests that leave opens waiting call
  // OnDisconnect to complete them first.
  VxAsyncFileOpenData data;
  VxFileSystemFlags flags;
  // A list rather than a single value, so that comparing it with a one-element vector catches both
  // a completion that did not come and one that came twice.
  std::vector<VXRESULT> results;

  // A null name is allowed and leaves the open without one. No flags are attached here, and the
  // request then carries zeros for company, codec and language.
  explicit OpenProbe(const char* in_pszName, VxOpenMode in_eMode = VX_OpenModeRead) { Init(in_eMode); data.pszFileName = in_pszName; }
  OpenProbe(VxFileID in_fileID, VxUInt32 in_uCompanyID, VxUInt32 in_uCodecID, bool in_bLanguage) {
    Init(VX_OpenModeRead);
    data.fileID = in_fileID;
    flags = VxFileSystemFlags(in_uCompanyID, in_uCodecID, 0, nullptr, in_bLanguage);
    // The data holds a pointer, so the flags are a member and live as long as the probe.
    data.pFlags = &flags;
  }
  void Init(VxOpenMode in_eMode) {
    data.eOpenMode = in_eMode;
    data.pCallback = &Done;
    data.pCookie = this;
  }
  static void Done(VxAsyncFileOpenData* in_p, VXRESULT in_e) { static_cast<OpenProbe*>(in_p->pCookie)->results.push_back(in_e); }
};

// A transfer into a buffer with guard bytes after it, recording each completion.
struct ReadProbe {
  static constexpr size_t kGuard = 16;
  VxAsyncIOTransferInfo info{};
  std::vector<VxUInt8> buffer;
  std::vector<VXRESULT> results;

  // The hook is told of in_uBufferSize bytes while the vector holds 16 more, all filled with 0xEE.
  // For a buffer of 24 the vector has 40 bytes, and 24 to 39 are the guard. The vector is not
  // resized afterwards, so pBuffer stays valid.
  ReadProbe(VxUInt64 in_uPosition, VxUInt32 in_uRequested, VxUInt32 in_uBufferSize)
      : buffer(in_uBufferSize + kGuard, 0xEE) {
    info.uFilePosition = in_uPosition;
    info.uRequestedSize = in_uRequested;
    info.uBufferSize = in_uBufferSize;
    info.pBuffer = buffer.data();
    info.pCallback = &Done;
    info.pCookie = this;
  }
  bool GuardIntact() const {
    // Starts at the buffer's size, not the requested size: with 32 bytes requested into a buffer
    // of 48, bytes 32 to 47 are not checked here.
    for (size_t i = info.uBufferSize; i < buffer.size(); ++i)
      if (buffer[i] != 0xEE) return false;
    return true;
  }
  static void Done(VxAsyncIOTransferInfo* in_p, VXRESULT in_e) { static_cast<ReadProbe*>(in_p->pCookie)->results.push_back(in_e); }
};

std::vector<VxUInt8> Pattern(size_t in_size, VxUInt8 in_seed) {
  std::vector<VxUInt8> v(in_size);
  // The cast keeps the low byte, so Pattern(8, 1) begins 1, 14, 27. Because 13 is odd, the values
  // run through all 256 bytes before they repeat.
  for (size_t i = 0; i < in_size; ++i) v[i] = (VxUInt8)(in_seed + i * 13);
  return v;
}

// The first argument is taken by value and extended, so the caller's vector stays as it was. Tests
// use this to put several records into one payload.
std::vector<VxUInt8> Concat(std::vector<VxUInt8> in_a, const std::vector<VxUInt8>& in_b) {
  in_a.insert(in_a.end(), in_b.begin(), in_b.end());
  return in_a;
}

class RemoteLLIOTest : public ::testing::Test {
 protected:
  // BatchOpen takes an array of pointers; the address of the local p serves as an array of one. A
  // null in_pLLIO means the fixture's own instance.
  void Open(OpenProbe& io_probe, VX::RemoteLLIO* in_pLLIO = nullptr) {
    VxAsyncFileOpenData* p = &io_probe.data;
    (in_pLLIO ? *in_pLLIO : m_llio).BatchOpen(1, &p);
  }
  void Read(VxFileDesc* in_pDesc, ReadProbe& io_probe) {
    // The item dies when this function returns, but the answer comes later. What must survive
    // until then is the transfer info, which belongs to the probe.
    VX::StreamMgr::IVxLowLevelIOHook::BatchIoTransferItem item{in_pDesc, {0.0f, 50}, &io_probe.info};
    m_llio.BatchRead(1, &item);
  }
  // Opens a file and answers it with success and the given size; the descriptor the hook lent.
  VxFileDesc* OpenAnswered(OpenProbe& io_probe, VxUInt64 in_uSize, VxUInt64& out_handle) {
    Open(io_probe);
    // Take also empties the list, so requests sent earlier must have been taken before this call
    // or the count of one fails.
    std::vector<RemoteFileTool::Request> r = m_tool.Take();
    EXPECT_EQ(1u, r.size());
    // The ASSERT macros need a function returning void, so this one returns null instead and its
    // callers assert on the result. It also keeps r[0] from being read on an empty list.
    if (r.empty()) return nullptr;
    out_handle = r[0].handle;
    // The completion runs inside Send, which is why the result can be checked on the next line
    // without waiting.
    m_tool.Send(RemoteFileTool::OpenAnswer(out_handle, VX_Success, in_uSize));
    EXPECT_EQ(std::vector<VXRESULT>{VX_Success}, io_probe.results);
    return io_probe.data.pFileDesc;
  }

  // Members are built in this order and destroyed in reverse: the tool refers to the I/O object,
  // and both need the monitor and the memory manager to stand.
  ScopedMemoryMgr m_mem;
  MonitorScope m_monitor{65536};
  VX::RemoteLLIO m_llio{false};
  RemoteFileTool m_tool{m_llio};
};

TEST_F(RemoteLLIOTest, OpenRequestsCarryTheirFieldsAndHandlesCountFromOne) {
  OpenProbe named("0123456789");  // 10 characters
  OpenProbe byID(4242, 1, 7, true);
  Open(named);
  Open(byID);
  const std::vector<RemoteFileTool::Request> r = m_tool.Take();
  ASSERT_EQ(2u, r.size());

  // Numbers are little-endian: four head bytes, the handle in eight, then file ID, company and
  // codec in four each. No file ID shows as all ones. Byte 24 is the language flag and byte 26 the
  // name's length with its terminator, 10 + 1 = 11. That makes 28 + 11 = 39 bytes.
  const std::vector<VxUInt8> expectedNamed = {52, 0, 0, 0,  1, 0, 0, 0, 0, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF,
                                              0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 11, 0,
                                              '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0};
  EXPECT_EQ(39u, r[0].bytes.size());
  EXPECT_EQ(expectedNamed, r[0].bytes);

  // 4242 is 0x1092, hence 0x92, 0x10. With no name the length is 0 and the record ends after its
  // 28 fixed bytes.
  const std::vector<VxUInt8> expectedByID = {52, 0, 0, 0,  2, 0, 0, 0, 0, 0, 0, 0,  0x92, 0x10, 0, 0,
                                             1, 0, 0, 0,  7, 0, 0, 0,  1, 0, 0, 0};
  EXPECT_EQ(expectedByID, r[1].bytes);
  // Both stay pending until the tool answers.
  EXPECT_TRUE(named.results.empty());
  EXPECT_TRUE(byID.results.empty());
  // The descriptor is lent as soon as the request is sent, before it is known whether the file
  // exists; a failed open sets the pointer back to null.
  EXPECT_NE(nullptr, named.data.pFileDesc);
  m_llio.OnDisconnect();  // before the probes go
}

TEST_F(RemoteLLIOTest, RefusedOpensCompleteAtOnceSendNothingAndTakeNoHandle) {
  struct Case {
    const char* what;
    bool bStandAlone;
    VxUInt32 codec;
    VxOpenMode mode;
    VXRESULT expected;  // VX_Deferred: a request goes to the tool
  } cases[] = {
      {"bank", false, 0, VX_OpenModeRead, VX_FileNotFound},
      {"event bank", false, 30, VX_OpenModeRead, VX_FileNotFound},
      {"bus bank", false, 31, VX_OpenModeRead, VX_FileNotFound},
      {"media", false, 1, VX_OpenModeRead, VX_Deferred},
      {"write", false, 1, VX_OpenModeWrite, VX_FileNotFound},
      {"read-write", false, 1, VX_OpenModeReadWrite, VX_FileNotFound},
      {"bank, stand-alone", true, 0, VX_OpenModeRead, VX_Deferred},
      {"event bank, stand-alone", true, 30, VX_OpenModeRead, VX_Deferred},
      {"bus bank, stand-alone", true, 31, VX_OpenModeRead, VX_Deferred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh instance, so its handles start from one again and the numbers below
    // hold whatever ran before.
    VX::RemoteLLIO llio(c.bStandAlone);
    RemoteFileTool tool(llio);
    // The fixture's tool steps aside while this case's tool watches, and returns at the end of the
    // round.
    m_tool.Unwatch();
    OpenProbe refused(77, 0, c.codec, false);
    refused.data.eOpenMode = c.mode;
    Open(refused, &llio);
    OpenProbe next(78, 0, 1, false);  // always sent: shows which handle came next
    Open(next, &llio);
    const std::vector<RemoteFileTool::Request> r = tool.Take();
    if (c.expected == VX_Deferred) {
      EXPECT_TRUE(refused.results.empty());
      ASSERT_EQ(2u, r.size());
      EXPECT_EQ(1u, r[0].handle);
      EXPECT_EQ(c.codec, r[0].codecID);
      EXPECT_EQ(2u, r[1].handle);
    } else {
      EXPECT_EQ(std::vector<VXRESULT>{c.expected}, refused.results);
      // A refused open leaves no descriptor behind for the caller to close.
      EXPECT_EQ(nullptr, refused.data.pFileDesc);
      ASSERT_EQ(1u, r.size());
      EXPECT_EQ(1u, r[0].handle);  // the refused open took none
    }
    // Completes whatever is still waiting, at least the second open, before the probes leave scope
    // with this round.
    llio.OnDisconnect();
    m_tool.Watch();
  }
}

// An open must name a file exactly one way. The name can come from the tool's own records, so
// a bad one is input: completed at once with VX_InvalidParameter and counted, never asserted
// (the suite's hook fails the test on any assertion), no request sent, no handle taken.
TEST_F(RemoteLLIOTest, AnOpenNamingBothOrNeitherIsRefusedAndCounted) {
  // What counts is whether the name pointer is null, not its length: an empty string beside an ID
  // is still two ways of naming the file.
  struct Case {
    const char* what;
    const char* pszName;
    VxFileID fileID;
    VXRESULT result;
  } cases[] = {
      {"neither", nullptr, VX_INVALID_FILE_ID, VX_InvalidParameter},
      {"both", "x", 5, VX_InvalidParameter},
      {"an empty name and an ID", "", 5, VX_InvalidParameter},
      {"a name", "x", VX_INVALID_FILE_ID, VX_Deferred},
      {"an ID", nullptr, 5, VX_Deferred},
  };
  // One instance serves all rows, so its counter adds up: 1, 2 and 3 after the refused rows, and
  // still 3 after the two that are sent.
  VxUInt32 uInvalid = 0;
  for (const Case& c : cases) {
    OpenProbe probe(c.pszName);
    probe.data.fileID = c.fileID;
    Open(probe);
    const std::vector<RemoteFileTool::Request> sent = m_tool.Take();
    if (c.result == VX_Deferred) {
      EXPECT_TRUE(probe.results.empty()) << c.what;
      EXPECT_EQ(1u, sent.size()) << c.what;
      // The answer completes the open while its probe is alive; the probe ends with this round.
      for (const RemoteFileTool::Request& r : sent) m_tool.Send(RemoteFileTool::OpenAnswer(r.handle, VX_FileNotFound, 0));
    } else {
      ++uInvalid;
      EXPECT_EQ(std::vector<VXRESULT>{c.result}, probe.results) << c.what;
      EXPECT_TRUE(sent.empty()) << c.what;
    }
    EXPECT_EQ(uInvalid, m_llio.NumInvalidOpens()) << c.what;
  }
}

TEST_F(RemoteLLIOTest, OpenAnswersFillTheDescriptorOrForgetTheFile) {
  VxUInt64 handle = 0;
  OpenProbe good("good.vxm");
  VxFileDesc* pDesc = OpenAnswered(good, 123456789012ull, handle);
  ASSERT_NE(nullptr, pDesc);
  // The size does not fit in 32 bits, so a size cut on its way from the answer to the descriptor
  // would show here.
  EXPECT_EQ(123456789012, pDesc->iFileSize);
  // The handle from the wire is kept in the descriptor, which is how later reads and closes of
  // this file can name it.
  EXPECT_EQ(handle, (VxUInt64)pDesc->hFile);
  EXPECT_EQ(m_llio.GetDeviceID(), pDesc->deviceID);

  OpenProbe missing("missing.vxm");
  Open(missing);
  // at() throws when no request was sent, so the test fails there instead of reading past an empty
  // vector.
  const VxUInt64 missingHandle = m_tool.Take().at(0).handle;
  m_tool.Send(RemoteFileTool::OpenAnswer(missingHandle, VX_FileNotFound, 0));
  EXPECT_EQ(std::vector<VXRESULT>{VX_FileNotFound}, missing.results);
  EXPECT_EQ(nullptr, missing.data.pFileDesc);
  // The handle is forgotten: a read answer for it is read whole and ignored.
  const std::vector<VxUInt8> data = Pattern(8, 1);
  const std::vector<VxUInt8> stray = RemoteFileTool::ReadAnswer(missingHandle, data.data(), 8);
  // Send returns how many bytes were consumed. The full size means the record was read through and
  // dropped; a record that cannot be read whole gives 0.
  EXPECT_EQ(stray.size(), m_tool.Send(stray));
}

TEST_F(RemoteLLIOTest, AnAnswerWithoutAPendingOpenIsIgnored) {
  VxUInt64 handle = 0;
  OpenProbe probe("twice.vxm");
  ASSERT_NE(nullptr, OpenAnswered(probe, 100, handle));
  // A second answer for the same file, and one for a handle never given: read whole, no callback.
  const std::vector<VxUInt8> again =
      Concat(RemoteFileTool::OpenAnswer(handle, VX_FileNotFound, 0), RemoteFileTool::OpenAnswer(999, VX_Success, 5));
  // The late failure for a file already open must not undo its success, and the unknown handle
  // must not stop the reading.
  EXPECT_EQ(again.size(), m_tool.Send(again));
  EXPECT_EQ(std::vector<VXRESULT>{VX_Success}, probe.results);
  EXPECT_EQ(100, probe.data.pFileDesc->iFileSize);  // the file stays open as first answered
}

TEST_F(RemoteLLIOTest, ReadsAreAnsweredInRequestOrderAndOnlyExactLengthsSucceed) {
  VxUInt64 handle = 0;
  OpenProbe file("reads.vxm");
  VxFileDesc* pDesc = OpenAnswered(file, 1 << 20, handle);
  ASSERT_NE(nullptr, pDesc);

  // The second read starts at 4 GiB, which needs the upper half of a 64-bit position. The last two
  // get answers of the wrong length: 20 bytes for 32 requested, and 40 for 16 requested into a
  // buffer of 24.
  ReadProbe first(0, 64, 64), second(0x100000000ull, 32, 48), shortRead(4096, 32, 32), longRead(8192, 16, 24);
  Read(pDesc, first);
  Read(pDesc, second);
  Read(pDesc, shortRead);
  Read(pDesc, longRead);
  const std::vector<RemoteFileTool::Request> r = m_tool.Take();
  ASSERT_EQ(4u, r.size());
  // The second byte tells the requests apart: 0 in an open, 1 here, 2 in a close. After handle 1
  // comes the position, whose fifth byte is 1 for 0x100000000, then the requested 32, not the
  // buffer's 48.
  const std::vector<VxUInt8> expectedSecond = {52, 1, 0, 0,  1, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 1, 0, 0, 0,
                                               32, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0};
  EXPECT_EQ(expectedSecond, r[1].bytes);
  EXPECT_EQ(32u, r[0].bytes.size());
  EXPECT_EQ(0u, r[0].position);
  EXPECT_EQ(64u, r[0].size);

  const std::vector<VxUInt8> a = Pattern(64, 3), b = Pattern(32, 90), c = Pattern(20, 7), d = Pattern(40, 200);
  // A read answer names the file but not the read, so the oldest waiting read of that file takes
  // it. Swapping two answers here would give each read the other's data.
  m_tool.Send(Concat(Concat(RemoteFileTool::ReadAnswer(handle, a.data(), 64), RemoteFileTool::ReadAnswer(handle, b.data(), 32)),
                     Concat(RemoteFileTool::ReadAnswer(handle, c.data(), 20), RemoteFileTool::ReadAnswer(handle, d.data(), 40))));
  EXPECT_EQ(std::vector<VXRESULT>{VX_Success}, first.results);
  EXPECT_EQ(std::vector<VXRESULT>{VX_Success}, second.results);
  EXPECT_EQ(std::vector<VXRESULT>{VX_Fail}, shortRead.results);
  // The buffer had room for more than was requested, yet the length must equal the request, so 40
  // for 16 fails like 20 for 32.
  EXPECT_EQ(std::vector<VXRESULT>{VX_Fail}, longRead.results);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), first.buffer.begin()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), second.buffer.begin()));
  EXPECT_TRUE(std::equal(c.begin(), c.end(), shortRead.buffer.begin()));  // what came is copied
  // 24 of the 40 bytes fit. The 16 left over are exactly as many as the guard holds, so an
  // unchecked copy would land in it and be seen.
  EXPECT_TRUE(std::equal(d.begin(), d.begin() + 24, longRead.buffer.begin()));  // up to the buffer's end
  EXPECT_TRUE(first.GuardIntact() && second.GuardIntact() && shortRead.GuardIntact() && longRead.GuardIntact());

  // With no read pending, data are ignored.
  EXPECT_EQ(RemoteFileTool::ReadAnswer(handle, a.data(), 64).size(), m_tool.Send(RemoteFileTool::ReadAnswer(handle, a.data(), 64)));
}

TEST_F(RemoteLLIOTest, CutAndLyingAnswersAreLeftUnreadAndCompleteNothing) {
  VxUInt64 handle = 0;
  OpenProbe file("cut.vxm");
  VxFileDesc* pDesc = OpenAnswered(file, 4096, handle);
  ASSERT_NE(nullptr, pDesc);
  ReadProbe read(0, 16, 16);
  Read(pDesc, read);
  OpenProbe pending("pending.vxm");
  Open(pending);
  const std::vector<RemoteFileTool::Request> r = m_tool.Take();
  ASSERT_EQ(2u, r.size());
  const VxUInt64 pendingHandle = r[1].handle;

  const std::vector<VxUInt8> data = Pattern(16, 5);
  const std::vector<VxUInt8> wholeRead = RemoteFileTool::ReadAnswer(handle, data.data(), 16);
  const std::vector<VxUInt8> wholeOpen = RemoteFileTool::OpenAnswer(pendingHandle, VX_Success, 10);
  std::vector<VxUInt8> lying = wholeRead;
  // The length is a 32-bit number at offset 12 and was 16, so changing its low byte is enough.
  lying[12] = 17;  // the blob's length says one byte more than the record holds
  std::vector<VxUInt8> huge = wholeRead;
  // With a length of 0xFFFFFFFF, a check that added an offset to it in 32 bits would wrap: plus 16
  // it gives 15, which looks as if it fitted.
  std::memset(&huge[12], 0xFF, 4);
  struct Case {
    const char* what;
    std::vector<VxUInt8> bytes;
  } cases[] = {{"lying length", lying}, {"length of all ones", huge}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Cuts at each length from nothing up to one byte short of the whole, so the break falls once
  // inside every field.
  for (size_t n = 0; n < wholeRead.size(); ++n) all.push_back({"cut read answer", std::vector<VxUInt8>(wholeRead.begin(), wholeRead.begin() + n)});
  for (size_t n = 0; n < wholeOpen.size(); ++n) all.push_back({"cut open answer", std::vector<VxUInt8>(wholeOpen.begin(), wholeOpen.begin() + n)});
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
    // Zero, not the part that was there: an incomplete record is not consumed at all.
    EXPECT_EQ(0u, m_tool.Send(c.bytes));
  }
  EXPECT_TRUE(read.results.empty());
  EXPECT_TRUE(pending.results.empty());
  // The whole answers still find their requests afterwards.
  m_tool.Send(Concat(wholeRead, wholeOpen));
  // None of the broken answers used up its request, or the whole ones would find nothing waiting.
  EXPECT_EQ(std::vector<VXRESULT>{VX_Success}, read.results);
  EXPECT_EQ(std::vector<VXRESULT>{VX_Success}, pending.results);
}

TEST_F(RemoteLLIOTest, AnswersForUnknownHandlesAreReadWholeAndTheNextRecordStillRuns) {
  VxUInt64 handle = 0;
  OpenProbe file("known.vxm");
  VxFileDesc* pDesc = OpenAnswered(file, 4096, handle);
  ASSERT_NE(nullptr, pDesc);
  ReadProbe read(0, 8, 8);
  Read(pDesc, read);
  m_tool.Take();
  const std::vector<VxUInt8> junk = Pattern(300, 9), mine = Pattern(8, 40);
  // The first record's 300 bytes must be skipped by their exact length, or the records after it
  // would be read from the wrong place. Handles count from one, so 0 belongs to no file.
  const std::vector<VxUInt8> payload =
      Concat(Concat(RemoteFileTool::ReadAnswer(handle + 1000, junk.data(), 300), RemoteFileTool::OpenAnswer(0, VX_Success, 1)),
             RemoteFileTool::ReadAnswer(handle, mine.data(), 8));
  EXPECT_EQ(payload.size(), m_tool.Send(payload));
  EXPECT_EQ(std::vector<VXRESULT>{VX_Success}, read.results);
  EXPECT_TRUE(std::equal(mine.begin(), mine.end(), read.buffer.begin()));
}

TEST_F(RemoteLLIOTest, WhenTheToolLeavesPendingOpensFailAsNotFoundAndReadsAsFailed) {
  VxUInt64 handle = 0;
  OpenProbe open("open.vxm");
  VxFileDesc* pDesc = OpenAnswered(open, 4096, handle);
  ASSERT_NE(nullptr, pDesc);
  ReadProbe r1(0, 8, 8), r2(8, 8, 8);
  Read(pDesc, r1);
  Read(pDesc, r2);
  OpenProbe waiting1("w1.vxm"), waiting2("w2.vxm");
  Open(waiting1);
  Open(waiting2);
  const std::vector<RemoteFileTool::Request> r = m_tool.Take();
  // Requests stand in the order they were made: two reads, then the two opens, so r[2] is the
  // first waiting open.
  ASSERT_EQ(4u, r.size());

  m_llio.OnDisconnect();
  EXPECT_EQ(std::vector<VXRESULT>{VX_Fail}, r1.results);
  EXPECT_EQ(std::vector<VXRESULT>{VX_Fail}, r2.results);
  EXPECT_EQ(std::vector<VXRESULT>{VX_FileNotFound}, waiting1.results);
  EXPECT_EQ(std::vector<VXRESULT>{VX_FileNotFound}, waiting2.results);
  EXPECT_EQ(nullptr, waiting1.data.pFileDesc);
  // Late answers find nothing waiting; the open file stays open until closed.
  const std::vector<VxUInt8> data = Pattern(8, 1);
  m_tool.Send(Concat(RemoteFileTool::OpenAnswer(r[2].handle, VX_Success, 9), RemoteFileTool::ReadAnswer(handle, data.data(), 8)));
  EXPECT_EQ(1u, waiting1.results.size());
  EXPECT_EQ(1u, r1.results.size());
  // The disconnect failed the pending reads but kept the descriptor valid. The close succeeds
  // because the test's tool still watches and a request can be sent.
  EXPECT_EQ(VX_Success, m_llio.Close(pDesc));
}

TEST_F(RemoteLLIOTest, CloseSendsItsRequestAndForgetsTheFile) {
  VxUInt64 handle = 0;
  OpenProbe file("close.vxm");
  VxFileDesc* pDesc = OpenAnswered(file, 4096, handle);
  ASSERT_NE(nullptr, pDesc);
  EXPECT_EQ(VX_Success, m_llio.Close(pDesc));
  const std::vector<RemoteFileTool::Request> r = m_tool.Take();
  ASSERT_EQ(1u, r.size());
  // A close carries only the handle, at offset 4; the rest of its 32 bytes are zero. The copy uses
  // the host's byte order, so the expectation holds on a little-endian machine.
  std::vector<VxUInt8> expected(32, 0);
  expected[0] = 52;
  expected[1] = 2;
  std::memcpy(&expected[4], &handle, 8);
  EXPECT_EQ(expected, r[0].bytes);
}

TEST_F(RemoteLLIOTest, WithoutAWatchingToolNothingIsSentAndEverythingFails) {
  VxUInt64 handle = 0;
  OpenProbe file("file.vxm");
  VxFileDesc* pDesc = OpenAnswered(file, 4096, handle);
  ASSERT_NE(nullptr, pDesc);
  m_tool.Unwatch();
  OpenProbe open("later.vxm");
  Open(open);
  ReadProbe read(0, 8, 8);
  Read(pDesc, read);
  EXPECT_EQ(std::vector<VXRESULT>{VX_FileNotFound}, open.results);
  EXPECT_EQ(std::vector<VXRESULT>{VX_Fail}, read.results);
  // Close has no callback to report through, so its return value says that no request could be
  // made.
  EXPECT_EQ(VX_InsufficientMemory, m_llio.Close(pDesc));
  m_tool.Watch();
  // Requests made while nobody watched are dropped, not kept for a tool that comes back.
  EXPECT_TRUE(m_tool.Take().empty());
  // The open that found no request item took no handle.
  OpenProbe next("next.vxm");
  Open(next);
  // The first file has handle 1 and the failed open took none, so this one gets 2.
  EXPECT_EQ(2u, m_tool.Take().at(0).handle);
  m_llio.OnDisconnect();  // before the probes go
}

TEST_F(RemoteLLIOTest, WritesFailAndTheDeviceDescribesItself) {
  ReadProbe write(0, 8, 8);
  VxFileDesc desc;
  VX::StreamMgr::IVxLowLevelIOHook::BatchIoTransferItem item{&desc, {0.0f, 50}, &write.info};
  m_llio.BatchWrite(1, &item);
  // Writing fails at once through the callback, even though the device description below says it
  // can write.
  EXPECT_EQ(std::vector<VXRESULT>{VX_Fail}, write.results);
  EXPECT_TRUE(m_tool.Take().empty());

  VxDeviceDesc d;
  m_llio.GetDeviceDesc(d);
  EXPECT_TRUE(d.bCanRead);
  EXPECT_TRUE(d.bCanWrite);
  // Six letters and the terminator.
  EXPECT_EQ(7u, d.uStringSize);
  EXPECT_EQ(std::u16string(u"Remote"), std::u16string(reinterpret_cast<const char16_t*>(d.szDeviceName)));
  // A block size of 1 puts no alignment on positions or sizes.
  EXPECT_EQ(1u, m_llio.GetBlockSize(desc));
  EXPECT_EQ(0u, m_llio.GetDeviceData());

  // The text is appended to what the buffer holds: 6 + 9 characters and the terminator fill the 16
  // bytes exactly.
  char szPaths[16] = "game; ";
  VxFileOpenData open("a.vxm");
  EXPECT_EQ(VX_Success, m_llio.OutputSearchedPaths(VX_FileNotFound, open, szPaths, sizeof(szPaths)));
  EXPECT_STREQ("game; Authoring", szPaths);
  // Only five letters fit after "ab" in 8 bytes; the name is cut and the terminator kept.
  char szShort[8] = "ab";
  m_llio.OutputSearchedPaths(VX_FileNotFound, open, szShort, sizeof(szShort));
  EXPECT_STREQ("abAutho", szShort);
}

// ---- with a stream manager ----------------------------------------------------------------------

// The game's own resolver: device 0, then device 1, then not found (at once when it knows none).
struct TwoDeviceResolver : public VX::StreamMgr::IVxFileLocationResolver {
  bool bKnowsNone = false;
  VXRESULT GetNextPreferredDevice(VxAsyncFileOpenData&, VxDeviceID& io_id) override {
    // The ID passed in is the device that failed last, and the invalid ID starts the search. With
    // bKnowsNone set, that first call falls through to the end.
    if (io_id == VX_INVALID_DEVICE_ID && !bKnowsNone) {
      io_id = 0;
      return VX_Success;
    }
    if (io_id == 0) {
      io_id = 1;
      return VX_Success;
    }
    io_id = VX_INVALID_DEVICE_ID;
    return VX_FileNotFound;
  }
};

// A stream manager, a monitor with its own thread (requests reach a serving tool without the
// test dispatching them) and a normal remote file I/O.
class RemoteLLIOStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pMgr = VX::StreamMgr::Create(s);
    ASSERT_NE(nullptr, m_pMgr);
  }
  void TearDown() override {
    // The resolver is a plain static pointer. A test that stops at a failed assertion may leave it
    // aimed at an object already gone, so it is cleared before anything else.
    VX::StreamMgr::SetFileLocationResolver(nullptr);
    if (m_pMgr) m_pMgr->Destroy();
    VX::StreamMgr::ResetUsingIOThread();
  }
  ScopedMemoryMgr m_mem;
  MonitorScope m_monitor{65536, false};
  VX::IVxStreamMgr* m_pMgr = nullptr;
};

TEST_F(RemoteLLIOStreamTest, GameDevicesComeFirstTheToolsMachineLast) {
  struct Case {
    const char* what;
    bool bGameResolver;
    bool bKnowsNone;
    // The remote device is third to be created and so has ID 2. It is offered once the game's
    // resolver gives up, even on the first call. Without a resolver device 0 comes first and
    // device 1 is not tried.
    std::vector<VxDeviceID> expected;  // the device to try after each failure, starting from none
  } cases[] = {
      {"with the game's resolver", true, false, {0, 1, 2}},
      {"with a game resolver that knows no device for the file", true, true, {2}},
      {"without a resolver", false, false, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the inner block because the remote I/O asks it first and puts it back when
    // destroyed, so it must outlive that object.
    TwoDeviceResolver game;
    game.bKnowsNone = c.bKnowsNone;
    VX::StreamMgr::SetFileLocationResolver(c.bGameResolver ? &game : nullptr);
    FakeIOHook hook0, hook1;
    VxDeviceID ids[2] = {VX_INVALID_DEVICE_ID, VX_INVALID_DEVICE_ID};
    ASSERT_EQ(VX_Success, VX::StreamMgr::CreateDevice(OrdinaryPriorityDeviceSettings(), &hook0, ids[0]));
    ASSERT_EQ(VX_Success, VX::StreamMgr::CreateDevice(OrdinaryPriorityDeviceSettings(), &hook1, ids[1]));
    {
      VX::RemoteLLIO llio(false);
      RemoteFileTool tool(llio, false);
      // The connect command creates the device and installs the resolver; constructing the object
      // does neither.
      tool.Send(RemoteFileTool::Connect(1000));
      EXPECT_EQ(2u, llio.GetDeviceID());
      EXPECT_EQ(&llio, VX::StreamMgr::GetFileLocationResolver());
      // A second connect must not take the installed resolver, now the object itself, as the one
      // to ask first: the lookup would then call itself without end.
      tool.Send(RemoteFileTool::Connect(2000));  // installed once
      EXPECT_EQ(2u, llio.GetDeviceID());
      EXPECT_EQ(&llio, VX::StreamMgr::GetFileLocationResolver());

      VxAsyncFileOpenData open;
      open.pszFileName = "media.vxm";
      VxDeviceID id = VX_INVALID_DEVICE_ID;
      for (VxDeviceID want : c.expected) {
        // The ID goes in as the last device tried and comes out as the next, so one variable
        // carries the search through all rounds.
        ASSERT_EQ(VX_Success, llio.GetNextPreferredDevice(open, id));
        EXPECT_EQ(want, id);
      }
      EXPECT_EQ(VX_FileNotFound, llio.GetNextPreferredDevice(open, id));
      EXPECT_EQ(VX_INVALID_DEVICE_ID, id);
    }
    // Gone: the game's resolver is back, and so is the device's slot.
    EXPECT_EQ(c.bGameResolver ? &game : nullptr, VX::StreamMgr::GetFileLocationResolver());
    // Both slots are freed so that the next case gets IDs 0, 1 and 2 again.
    VX::StreamMgr::DestroyDevice(ids[0]);
    VX::StreamMgr::DestroyDevice(ids[1]);
    VX::StreamMgr::SetFileLocationResolver(nullptr);
  }
}

TEST_F(RemoteLLIOStreamTest, AStreamOfAFileOnlyTheToolHoldsReadsTheToolsBytes) {
  FakeIOHook gameHook;  // the game's device 0, which lacks the file
  VxDeviceID gameDevice = VX_INVALID_DEVICE_ID;
  ASSERT_EQ(VX_Success, VX::StreamMgr::CreateDevice(OrdinaryPriorityDeviceSettings(), &gameHook, gameDevice));
  {
    VX::RemoteLLIO llio(false);
    RemoteFileTool tool(llio);
    tool.Send(RemoteFileTool::Connect(0));
    ASSERT_EQ(1u, llio.GetDeviceID());
    // 3 × 32768 = 98304, which leaves 1696 bytes for a fourth transfer.
    const std::vector<VxUInt8> file = Pattern(100000, 11);  // more than three 32 KiB transfers
    tool.AddFile("remote.dat", file);
    tool.Serve();
    // The open and the read below block until the tool answers, so a lost answer would otherwise
    // hang the whole run.
    HangWatchdog watchdog("a stream read from the tool", std::chrono::seconds(20));

    VX::IVxStdStream* pStream = nullptr;
    VxFileSystemFlags flags(0, 1, 0, nullptr, false);  // media: the normal instance serves them
    VxFileOpenData open("remote.dat", VX_OpenModeRead, &flags);
    ASSERT_EQ(VX_Success, m_pMgr->CreateStd(open, pStream, true));
    VxStreamInfo info;
    pStream->GetInfo(info);
    // The size comes from the tool's answer to the open, passed on through the descriptor.
    EXPECT_EQ(file.size(), info.uSize);
    EXPECT_EQ(1u, info.deviceID);
    std::vector<VxUInt8> got(file.size());
    VxUInt32 uRead = 0;
    EXPECT_EQ(VX_Success, pStream->Read(got.data(), (VxUInt32)got.size(), true, 50, 0.0f, uRead));
    EXPECT_EQ(file.size(), uRead);
    EXPECT_EQ(file, got);
    // The stream goes first, while its device stands and the tool still serves.
    pStream->Destroy();
    EXPECT_EQ(1u, gameHook.uOpens.load());  // asked first
    // Equality means that nothing was fetched twice.
    EXPECT_EQ(file.size(), tool.BytesServed());
    tool.StopServing();
  }
  // The game's device goes after the remote I/O, whose destructor has run at the end of the block.
  VX::StreamMgr::DestroyDevice(gameDevice);
}

}  // namespace
}  // namespace vxtest
