// The sample POSIX hook on a temporary folder: its batch calls on their own, then the stream
// manager reading real files through it, alone and behind the dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "samples/TempDir.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "samples/VxFileHelpers.h"
#include "samples/VxDefaultLowLevelIODispatcher.h"
#include "stream/VxStreamMgr.h"
#include "support/AssertRecorder.h"
#include "support/HangWatchdog.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"

using vxtest::AssertRecorder;
using vxtest::TempDir;

namespace {

struct OpenResult {
  VXRESULT result = VX_NotImplemented;
  int calls = 0;
};
void OnOpen(VxAsyncFileOpenData* in_p, VXRESULT in_e) {
  OpenResult* r = static_cast<OpenResult*>(in_p->pCookie);
  r->result = in_e;
  ++r->calls;
}

struct Transfer {
  VxAsyncIOTransferInfo info{};
  VXRESULT result = VX_NotImplemented;
  int calls = 0;
  std::vector<char> buffer;
  Transfer(VxUInt64 in_pos, VxUInt32 in_size) : buffer(in_size) {
    info.uFilePosition = in_pos;
    info.uBufferSize = in_size;
    info.uRequestedSize = in_size;
    info.pBuffer = buffer.data();
    info.pCookie = this;
    info.pCallback = [](VxAsyncIOTransferInfo* in_p, VXRESULT in_e) {
      Transfer* t = static_cast<Transfer*>(in_p->pCookie);
      t->result = in_e;
      ++t->calls;
    };
  }
};

class HookTest : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem;
  TempDir m_dir;
  CVxDefaultIOHookDeferred m_hook;
  void TearDown() override { m_hook.ClearLocations(); }

  VxFileDesc* OpenFile(const VxFileOpenData& in_open, VXRESULT in_expected = VX_Success) {
    VxAsyncFileOpenData item;
    static_cast<VxFileOpenData&>(item) = in_open;
    OpenResult r;
    item.pCallback = &OnOpen;
    item.pCookie = &r;
    VxAsyncFileOpenData* items[] = {&item};
    m_hook.BatchOpen(1, items);
    EXPECT_EQ(1, r.calls);
    EXPECT_EQ(in_expected, r.result);
    return item.pFileDesc;
  }
};

}  // namespace

TEST_F(HookTest, ReadsExactlyWhatIsAskedOrFails) {
  const size_t kSize = 10000;
  m_dir.WriteFile("Media/42.vxm", kSize);
  ASSERT_EQ(VX_Success, m_hook.AddBasePath(m_dir.Path().c_str()));
  VxFileSystemFlags media(0, 2, 0, nullptr, false);
  VxFileDesc* pDesc = OpenFile(VxFileOpenData(42u, VX_OpenModeRead, &media));
  ASSERT_NE(nullptr, pDesc);
  EXPECT_EQ((VxInt64)kSize, pDesc->iFileSize);
  EXPECT_EQ(VX_INVALID_DEVICE_ID, pDesc->deviceID);  // no device yet

  Transfer inside(1000, 4000), crossing(8000, 4000), past(20000, 16), last(kSize - 1, 1);
  Transfer* all[] = {&inside, &crossing, &past, &last};
  std::vector<VX::StreamMgr::IVxLowLevelIOHook::BatchIoTransferItem> items;
  for (Transfer* t : all) items.push_back({pDesc, VxIoHeuristics(), &t->info});
  m_hook.BatchRead((VxUInt32)items.size(), items.data());
  for (Transfer* t : all) {
    EXPECT_EQ(1, t->calls);  // before the batch call returned
    EXPECT_EQ(pDesc, t->info.pUserData);
  }
  EXPECT_EQ(VX_Success, inside.result);
  for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(TempDir::Expected(kSize, 1000 + i), (VxUInt8)inside.buffer[i]) << i;
  EXPECT_EQ(VX_Fail, crossing.result);  // the end of the file inside the request
  EXPECT_EQ(VX_Fail, past.result);
  EXPECT_EQ(VX_Success, last.result);
  EXPECT_EQ(TempDir::Expected(kSize, kSize - 1), (VxUInt8)last.buffer[0]);
  bool* flags[1] = {nullptr};
  m_hook.BatchCancel(1, items.data(), flags);  // nothing left to cancel
  EXPECT_EQ(VX_Success, m_hook.Close(pDesc));
  EXPECT_EQ(VX_Success, m_hook.Close(nullptr));
}

// Each transfer names its own offset: the items of a batch may come in any order, several for one
// file, and none moves the descriptor's file position, which a later transfer would then rely on.
TEST_F(HookTest, TransfersUseTheirOwnOffsetsAndLeaveTheFilePositionAlone) {
  const size_t kSize = 10000;
  m_dir.WriteFile("data.bin", kSize);
  ASSERT_EQ(VX_Success, m_hook.AddBasePath(m_dir.Path().c_str()));
  VxFileDesc* pDesc = OpenFile(VxFileOpenData("data.bin"));
  ASSERT_NE(nullptr, pDesc);
  const int fd = fileno(CVxFileHelpers::FileOf(*pDesc));

  const VxUInt64 kPositions[] = {6000, 0, 6000, 9000};
  std::vector<Transfer> reads;
  reads.reserve(4);  // each record's callback cookie is its own address
  for (VxUInt64 pos : kPositions) reads.emplace_back(pos, 1000);
  std::vector<VX::StreamMgr::IVxLowLevelIOHook::BatchIoTransferItem> items;
  for (Transfer& t : reads) items.push_back({pDesc, VxIoHeuristics(), &t.info});
  m_hook.BatchRead((VxUInt32)items.size(), items.data());
  for (size_t k = 0; k < reads.size(); ++k) {
    EXPECT_EQ(VX_Success, reads[k].result) << k;
    for (size_t i = 0; i < 1000; ++i)
      ASSERT_EQ(TempDir::Expected(kSize, kPositions[k] + i), (VxUInt8)reads[k].buffer[i]) << k << " " << i;
  }
  EXPECT_EQ(0, lseek(fd, 0, SEEK_CUR));

  // A position that no file offset can hold fails without touching the file.
  Transfer far(~0ull - 10, 4);
  VX::StreamMgr::IVxLowLevelIOHook::BatchIoTransferItem farItem = {pDesc, VxIoHeuristics(), &far.info};
  m_hook.BatchRead(1, &farItem);
  EXPECT_EQ(1, far.calls);
  EXPECT_EQ(VX_Fail, far.result);
  EXPECT_EQ(0, lseek(fd, 0, SEEK_CUR));
  EXPECT_EQ(VX_Success, m_hook.Close(pDesc));

  // Writes out of order land where they say, and the file keeps every byte between them.
  VxFileDesc* pOut = OpenFile(VxFileOpenData("out.bin", VX_OpenModeWrite));
  ASSERT_NE(nullptr, pOut);
  Transfer late(8, 3), early(0, 4);
  std::memcpy(late.buffer.data(), "xyz", 3);
  std::memcpy(early.buffer.data(), "abcd", 4);
  VX::StreamMgr::IVxLowLevelIOHook::BatchIoTransferItem writes[] = {{pOut, VxIoHeuristics(), &late.info},
                                                                    {pOut, VxIoHeuristics(), &early.info}};
  m_hook.BatchWrite(2, writes);
  EXPECT_EQ(VX_Success, late.result);
  EXPECT_EQ(VX_Success, early.result);
  EXPECT_EQ(0, lseek(fileno(CVxFileHelpers::FileOf(*pOut)), 0, SEEK_CUR));
  EXPECT_EQ(VX_Success, m_hook.Close(pOut));
  std::vector<char> got = m_dir.ReadFile("out.bin");
  EXPECT_EQ(std::string("abcd\0\0\0\0xyz", 11), std::string(got.begin(), got.end()));
}

TEST_F(HookTest, WritesAndDescribesItself) {
  ASSERT_EQ(VX_Success, m_hook.AddBasePath(m_dir.Path().c_str()));
  VxFileDesc* pDesc = OpenFile(VxFileOpenData("out.bin", VX_OpenModeWrite));
  ASSERT_NE(nullptr, pDesc);
  Transfer a(0, 6), b(10, 4);
  std::memcpy(a.buffer.data(), "abcdef", 6);
  std::memcpy(b.buffer.data(), "WXYZ", 4);
  VX::StreamMgr::IVxLowLevelIOHook::BatchIoTransferItem items[] = {{pDesc, VxIoHeuristics(), &a.info},
                                                                   {pDesc, VxIoHeuristics(), &b.info}};
  m_hook.BatchWrite(2, items);
  EXPECT_EQ(VX_Success, a.result);
  EXPECT_EQ(VX_Success, b.result);
  EXPECT_EQ(VX_Success, m_hook.Close(pDesc));
  std::vector<char> got = m_dir.ReadFile("out.bin");
  EXPECT_EQ(std::string("abcdef\0\0\0\0WXYZ", 14), std::string(got.begin(), got.end()));

  VxDeviceDesc desc;
  m_hook.GetDeviceDesc(desc);
  EXPECT_TRUE(desc.bCanRead && desc.bCanWrite);
  EXPECT_EQ(15u, desc.uStringSize);
  std::string name;
  for (VxUInt32 i = 0; desc.szDeviceName[i]; ++i) name += (char)desc.szDeviceName[i];
  EXPECT_EQ("POSIX Deferred", name);
  VxFileDesc any;
  EXPECT_EQ(1u, m_hook.GetBlockSize(any));
  EXPECT_EQ(1u, m_hook.GetDeviceData());

  VxFileDesc model;
  model.iFileSize = 77;
  model.uStartBlock = 3;
  model.deviceID = 4;
  VxFileDesc* pCopy = m_hook.CreateDescriptor(&model);
  EXPECT_EQ(77, pCopy->iFileSize);
  EXPECT_EQ(3u, pCopy->uStartBlock);
  EXPECT_EQ(4u, pCopy->deviceID);
  VxFree(VxMemID_Streaming, pCopy);
  VxFileDesc* pFresh = m_hook.CreateDescriptor();
  EXPECT_EQ(VX_INVALID_FILE_HANDLE, pFresh->hFile);
  EXPECT_EQ(VX_INVALID_DEVICE_ID, pFresh->deviceID);
  EXPECT_EQ(0, pFresh->iFileSize);
  VxFree(VxMemID_Streaming, pFresh);
}

TEST_F(HookTest, MissingFileGivesNoDescriptor) {
  ASSERT_EQ(VX_Success, m_hook.AddBasePath(m_dir.Path().c_str()));
  EXPECT_EQ(nullptr, OpenFile(VxFileOpenData("none.bnk"), VX_FileNotFound));
  char paths[300];
  EXPECT_EQ(VX_Success, m_hook.OutputSearchedPaths(VX_FileNotFound, VxFileOpenData("none.bnk"), paths, sizeof(paths)));
  EXPECT_EQ(m_dir / "none.bnk", paths);
}

// An empty file holds nothing to read: the open is refused as an invalid size, the file is closed
// again, and nothing asserts (an empty bank is bad content, not a broken program). Written or
// read-write opens of an empty file stay fine.
TEST_F(HookTest, AnEmptyFileIsRefusedForReading) {
  ASSERT_EQ(VX_Success, m_hook.AddBasePath(m_dir.Path().c_str()));
  m_dir.WriteFile("Empty.bnk", 0);
  // No recorder: an assertion fails the test.
  const int iFreeFdBefore = dup(0);
  ASSERT_GE(iFreeFdBefore, 0);
  close(iFreeFdBefore);
  EXPECT_EQ(nullptr, OpenFile(VxFileOpenData("Empty.bnk"), VX_InvalidFileSize));
  // The file was closed: the lowest free descriptor is the same as before.
  const int iFreeFdAfter = dup(0);
  EXPECT_EQ(iFreeFdBefore, iFreeFdAfter);
  if (iFreeFdAfter >= 0) close(iFreeFdAfter);
  VxFileDesc* pDesc = OpenFile(VxFileOpenData("Empty.bnk", VX_OpenModeReadWrite), VX_Success);
  ASSERT_NE(nullptr, pDesc);
  EXPECT_EQ(0, pDesc->iFileSize);
  EXPECT_EQ(VX_Success, m_hook.Close(pDesc));
}

// ---- Through the stream manager (each device runs its I/O thread) ----------------------------

class PosixStreamConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pMgr = VX::StreamMgr::Create(s);
    ASSERT_NE(nullptr, m_pMgr);
  }
  void TearDown() override {
    if (m_pMgr) m_pMgr->Destroy();
  }
  std::vector<VxUInt8> ReadAll(VX::IVxStdStream* in_pStm, VxUInt32 in_chunk) {
    std::vector<VxUInt8> out, buf(in_chunk);
    for (;;) {
      VxUInt32 got = 0;
      if (in_pStm->Read(buf.data(), in_chunk, true, 50, 0.0f, got) != VX_Success || got == 0) break;
      out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    return out;
  }
  // What the monitor's local output rendered.
  std::vector<std::string> Messages() {
    m_monitor->DispatchAll();
    std::vector<std::string> out;
    for (const auto& o : m_capture.Outputs()) out.push_back(o.message);
    return out;
  }

  vxtest::ScopedMemoryMgr m_mem;
  vxtest::MonitorScope m_monitor{65536};
  vxtest::LocalOutputCapture m_capture;
  TempDir m_dir;
  VX::IVxStreamMgr* m_pMgr = nullptr;
};

TEST_F(PosixStreamConcurrency, InitInstallsTheResolverOnlyWhenNoneIs) {
  {
    CVxDefaultIOHookDeferred hook;
    ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
    EXPECT_EQ(0u, hook.GetDeviceID());
    EXPECT_EQ(&hook, VX::StreamMgr::GetFileLocationResolver());
    hook.AddBasePath(m_dir.Path().c_str());
    EXPECT_EQ(VX_Success, hook.Term());
    EXPECT_EQ(nullptr, VX::StreamMgr::GetFileLocationResolver());
    EXPECT_EQ(VX_INVALID_DEVICE_ID, hook.GetDeviceID());
    char paths[300];
    EXPECT_EQ(VX_Success, hook.OutputSearchedPaths(VX_Fail, VxFileOpenData("f"), paths, sizeof(paths)));
    EXPECT_STREQ("f", paths);  // the base paths went with Term
  }
  CVxDefaultLowLevelIODispatcher other;
  VX::StreamMgr::SetFileLocationResolver(&other);
  CVxDefaultIOHookDeferred hook;
  ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
  EXPECT_EQ(&other, VX::StreamMgr::GetFileLocationResolver());
  EXPECT_EQ(VX_Success, hook.Term());
  EXPECT_EQ(&other, VX::StreamMgr::GetFileLocationResolver());
  VX::StreamMgr::SetFileLocationResolver(nullptr);
  AssertRecorder rec;
  VxDeviceSettings bad = vxtest::OrdinaryPriorityDeviceSettings();
  bad.uGranularity = 0;
  EXPECT_EQ(VX_InvalidParameter, hook.Init(bad));
  EXPECT_EQ(VX_INVALID_DEVICE_ID, hook.GetDeviceID());
  VX::StreamMgr::SetFileLocationResolver(nullptr);
}

TEST_F(PosixStreamConcurrency, StandardStreamsByNameIdAndLanguage) {
  CVxDefaultIOHookDeferred hook;
  ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
  ASSERT_EQ(VX_Success, hook.AddBasePath(m_dir.Path().c_str()));
  const size_t kBank = 50000;
  m_dir.WriteFile("Init.bnk", kBank);
  m_dir.WriteFile("Media/1234.vxm", 777);
  m_dir.WriteFile("French/Voices.bnk", 300);
  m_dir.WriteFile("Common.bnk", 200);
  ASSERT_EQ(VX_Success, VX::StreamMgr::SetCurrentLanguage("French"));

  VX::IVxStdStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("Init.bnk"), pStm, true));
  std::vector<VxUInt8> data = ReadAll(pStm, 16384);
  ASSERT_EQ(kBank, data.size());
  for (size_t i = 0; i < kBank; ++i) ASSERT_EQ(TempDir::Expected(kBank, i), data[i]) << i;
  VxStreamInfo info;
  pStm->GetInfo(info);
  EXPECT_EQ(0u, info.deviceID);
  pStm->Destroy();

  VxFileSystemFlags media(0, 2, 0, nullptr, false);
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData(1234u, VX_OpenModeRead, &media), pStm, true));
  EXPECT_EQ(777u, ReadAll(pStm, 100).size());
  pStm->Destroy();

  // A language-specific bank: found in the language folder, or else outside it.
  VxFileSystemFlags bank(0, VX_CODECID_BANK, 0, nullptr, true);
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("Voices.bnk", VX_OpenModeRead, &bank), pStm, true));
  pStm->GetInfo(info);
  EXPECT_TRUE(info.bIsLanguageSpecific);
  EXPECT_EQ(300u, info.uSize);
  pStm->Destroy();
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("Common.bnk", VX_OpenModeRead, &bank), pStm, true));
  pStm->GetInfo(info);
  EXPECT_FALSE(info.bIsLanguageSpecific);
  EXPECT_EQ(200u, info.uSize);
  pStm->Destroy();

  {
    AssertRecorder rec;
    EXPECT_EQ(VX_FileNotFound, m_pMgr->CreateStd(VxFileOpenData("none.bnk"), pStm, true));
  }
  const std::string expected = "File none.bnk not found in path(s): " + (m_dir / "none.bnk");
  std::vector<std::string> messages = Messages();
  EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), expected)) << expected;
  EXPECT_EQ(VX_Success, hook.Term());
}

// An empty file fails its open with the invalid-size result and the one message that names it and
// its path; no stream is handed out and nothing asserts.
TEST_F(PosixStreamConcurrency, AnEmptyFileFailsItsOpenWithTheInvalidSizeMessage) {
  CVxDefaultIOHookDeferred hook;
  ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
  ASSERT_EQ(VX_Success, hook.AddBasePath(m_dir.Path().c_str()));
  m_dir.WriteFile("Empty.bnk", 0);
  // No recorder: an assertion fails the test.
  VX::IVxStdStream* pStm = nullptr;
  EXPECT_EQ(VX_InvalidFileSize, m_pMgr->CreateStd(VxFileOpenData("Empty.bnk"), pStm, true));
  EXPECT_EQ(nullptr, pStm);
  if (pStm) pStm->Destroy();
  std::vector<std::string> about;
  for (const std::string& m : Messages())
    if (m.find("Empty.bnk") != std::string::npos) about.push_back(m);
  ASSERT_EQ(1u, about.size());
  EXPECT_EQ("Invalid file size for: Empty.bnk at path " + (m_dir / "Empty.bnk"), about[0]);
  EXPECT_EQ(VX_Success, hook.Term());
}

TEST_F(PosixStreamConcurrency, WriteThenReadBack) {
  CVxDefaultIOHookDeferred hook;
  ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
  ASSERT_EQ(VX_Success, hook.AddBasePath(m_dir.Path().c_str()));
  std::vector<char> payload(40000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = (char)(i * 31 + 5);
  VX::IVxStdStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("capture.bin", VX_OpenModeWrite), pStm, true));
  VxUInt32 written = 0;
  ASSERT_EQ(VX_Success, pStm->Write(payload.data(), (VxUInt32)payload.size(), true, 50, 0.0f, written));
  EXPECT_EQ(payload.size(), written);
  pStm->Destroy();
  EXPECT_EQ(payload, m_dir.ReadFile("capture.bin"));
  EXPECT_EQ(VX_Success, hook.Term());
}

TEST_F(PosixStreamConcurrency, AutomaticStreamsReadRealFilesInOrder) {
  CVxDefaultIOHookDeferred hook;
  ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
  ASSERT_EQ(VX_Success, hook.AddBasePath(m_dir.Path().c_str()));
  const size_t kSizes[] = {1000000, 16384, 1};
  std::vector<VX::IVxAutoStream*> streams;
  for (size_t k = 0; k < 3; ++k) {
    m_dir.WriteFile("Media/" + std::to_string(k + 1) + ".vxm", kSizes[k]);
    VxFileSystemFlags media(0, 2, 0, nullptr, false);
    VxAutoStmHeuristics h = {500.0f, 0, 0, 0, 50};
    VX::IVxAutoStream* p = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData((VxFileID)(k + 1), VX_OpenModeRead, &media), h, nullptr,
                                             p, true, false));
    ASSERT_EQ(VX_Success, p->Start());
    streams.push_back(p);
  }
  for (size_t k = 0; k < 3; ++k) {
    size_t pos = 0;
    VXRESULT e = VX_DataReady;
    while (e == VX_DataReady) {
      void* p = nullptr;
      VxUInt32 size = 0;
      e = streams[k]->GetBuffer(p, size, true);
      ASSERT_TRUE(e == VX_DataReady || e == VX_NoMoreData) << e;
      for (VxUInt32 i = 0; i < size; ++i)
        ASSERT_EQ(TempDir::Expected(kSizes[k], pos + i), static_cast<VxUInt8*>(p)[i]) << k << " " << pos + i;
      pos += size;
      streams[k]->ReleaseBuffer();
    }
    EXPECT_EQ(kSizes[k], pos);
    streams[k]->Destroy();
  }
  EXPECT_EQ(VX_Success, hook.Term());
}

// Clients that take many streams in turn and wait on each: the I/O thread completes the transfers
// inside its passes and wakes the clients once a pass, and with little I/O memory it also waits
// for the clients' releases. Every byte must arrive, in order, whichever thread waits where.
TEST_F(PosixStreamConcurrency, ClientsWaitingOnManyStreamsInTurnGetEveryByte) {
  constexpr int kFiles = 16;
  constexpr size_t kSize = 100000;  // six transfers of 16 KB, the last one short
  for (int f = 0; f < kFiles; ++f) m_dir.WriteFile("s" + std::to_string(f) + ".bin", kSize + (size_t)f);
  for (int clients : {1, 2}) {
    SCOPED_TRACE(clients);
    CVxDefaultIOHookDeferred hook;
    VxDeviceSettings d = vxtest::OrdinaryPriorityDeviceSettings();
    d.uGranularity = 16384;
    d.uIOMemorySize = kFiles * d.uGranularity;  // one buffer per stream: memory runs out
    ASSERT_EQ(VX_Success, hook.Init(d));
    ASSERT_EQ(VX_Success, hook.AddBasePath(m_dir.Path().c_str()));
    // Each stream wants one buffer ahead (its target buffering is half a buffer), so the pool is
    // full whenever a client holds a granted buffer and the I/O thread waits for memory until it
    // is released. A stream that wanted more could fill the pool while the others are still
    // opening (the first streams are served first), and a client blocked on a stream that holds
    // nothing, while every block holds data of streams it reads later, would wait for ever.
    ASSERT_GT(d.fTargetAutoStmBufferLength, 0.0f);
    const VxReal32 fOneBufferAhead = 0.5f * (VxReal32)d.uGranularity / d.fTargetAutoStmBufferLength;
    const VxAutoStmHeuristics h = {fOneBufferAhead, 0, 0, 0, 50};
    VX::IVxAutoStream* streams[kFiles] = {};
    for (int f = 0; f < kFiles; ++f) {
      const std::string name = "s" + std::to_string(f) + ".bin";
      ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData(name.c_str()), h, nullptr, streams[f], true, false));
      ASSERT_EQ(VX_Success, streams[f]->Start());
    }
    // Client c takes the streams f with f % clients == c, one buffer from each in turn.
    std::vector<std::string> failures((size_t)clients);
    auto client = [&](int c) {
      size_t pos[kFiles] = {};
      bool done[kFiles] = {};
      int remaining = 0;
      for (int f = c; f < kFiles; f += clients) ++remaining;
      while (remaining > 0) {
        for (int f = c; f < kFiles; f += clients) {
          if (done[f]) continue;
          void* p = nullptr;
          VxUInt32 size = 0;
          const VXRESULT e = streams[f]->GetBuffer(p, size, true);
          if (e != VX_DataReady && e != VX_NoMoreData) {
            failures[(size_t)c] = "stream " + std::to_string(f) + ": result " + std::to_string(e);
            return;
          }
          const size_t fileSize = kSize + (size_t)f;
          for (VxUInt32 i = 0; i < size; ++i)
            if (static_cast<VxUInt8*>(p)[i] != TempDir::Expected(fileSize, pos[f] + i)) {
              failures[(size_t)c] = "stream " + std::to_string(f) + ": wrong byte at " + std::to_string(pos[f] + i);
              return;
            }
          pos[f] += size;
          if (p) streams[f]->ReleaseBuffer();
          if (e == VX_NoMoreData) {
            if (pos[f] != fileSize) failures[(size_t)c] = "stream " + std::to_string(f) + ": short";
            done[f] = true;
            --remaining;
          }
        }
      }
    };
    std::vector<std::thread> threads;
    {
      vxtest::HangWatchdog watchdog("clients blocked on their streams", std::chrono::seconds(120));
      for (int c = 0; c < clients; ++c) threads.emplace_back(client, c);
      for (std::thread& t : threads) t.join();
    }
    for (const std::string& f : failures) EXPECT_EQ("", f);
    for (VX::IVxAutoStream* p : streams) p->Destroy();
    EXPECT_EQ(VX_Success, hook.Term());
  }
}

TEST_F(PosixStreamConcurrency, DispatcherTriesItsDevicesInTurn) {
  CVxDefaultLowLevelIODispatcher dispatcher;
  VX::StreamMgr::SetFileLocationResolver(&dispatcher);
  CVxDefaultIOHookDeferred hooks[3];
  const char* folders[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(VX_Success, hooks[i].Init(vxtest::OrdinaryPriorityDeviceSettings()));
    EXPECT_EQ((VxDeviceID)i, hooks[i].GetDeviceID());
    m_dir.MakeDir(folders[i]);
    ASSERT_EQ(VX_Success, hooks[i].AddBasePath((m_dir / folders[i]).c_str()));
  }
  ASSERT_EQ(VX_Success, dispatcher.AddDevice(0));
  ASSERT_EQ(VX_Success, dispatcher.AddDevice(2));
  m_dir.WriteFile("c/onc.bnk", 10);
  m_dir.WriteFile("b/onb.bnk", 10);

  VX::IVxStdStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("onc.bnk"), pStm, true));
  VxStreamInfo info;
  pStm->GetInfo(info);
  EXPECT_EQ(2u, info.deviceID);
  pStm->Destroy();
  {
    AssertRecorder rec;
    // Device 1 is not the dispatcher's: a file there is never found.
    EXPECT_EQ(VX_FileNotFound, m_pMgr->CreateStd(VxFileOpenData("onb.bnk"), pStm, true));
    EXPECT_EQ(VX_FileNotFound, m_pMgr->CreateStd(VxFileOpenData("none.bnk"), pStm, true));
  }
  const std::string expected =
      "File none.bnk not found in path(s): " + (m_dir / "a/none.bnk") + "; " + (m_dir / "c/none.bnk");
  std::vector<std::string> messages = Messages();
  EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), expected)) << expected;
  for (auto& h : hooks) EXPECT_EQ(VX_Success, h.Term());
  EXPECT_EQ(&dispatcher, VX::StreamMgr::GetFileLocationResolver());
}
