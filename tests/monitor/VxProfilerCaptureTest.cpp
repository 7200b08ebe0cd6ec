// The profiler capture (its file read back record by record) and the capture file writer of the
// output capture, both over a stream manager of in-memory files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RecapTestSupport.h"
#include "monitor/VxFileCaptureWriter.h"
#include "monitor/VxLocalProfilerCaptureSink.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngine.h"
#include "support/FailingMemHooks.h"

using namespace VxMonitorData;
using vxtest::ReadU32;
using vxtest::RecapEngine;

namespace {

struct Record {
  VxUInt32 size;
  std::vector<VxUInt8> item;
};

// The records after the 145-byte header; false when a size runs past the end of the file.
bool ReadRecords(const std::vector<VxUInt8>& in_file, std::vector<Record>& out_records) {
  size_t pos = 145;
  while (pos < in_file.size()) {
    if (pos + 4 > in_file.size()) return false;
    const VxUInt32 uSize = ReadU32(in_file, pos);
    pos += 4;
    if (uSize < 4 || pos + uSize > in_file.size()) return false;
    out_records.push_back({uSize, std::vector<VxUInt8>(in_file.begin() + pos, in_file.begin() + pos + uSize)});
    pos += uSize;
  }
  return true;
}

}  // namespace

TEST(VxProfilerCapture, StartAndStopWriteTheHeaderThenTheRecapRecords) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  vxtest::MemoryFileStreamMgr& files = engine.Streams();
  VxMonitor* pMonitor = engine.Monitor();
  const VxUInt64 uFilterBefore = pMonitor->GetNotifFilter();

  EXPECT_EQ(pMonitor->StopProfilerCapture(), VX_Fail);  // none runs
  ASSERT_EQ(VX::SoundEngine::StartProfilerCapture("session.prof"), VX_Success);
  EXPECT_EQ(pMonitor->GetNotifFilter(), ~0ULL);
  // A second start leaves the running capture alone.
  EXPECT_EQ(VX::SoundEngine::StartProfilerCapture("other.prof"), VX_AlreadyConnected);
  EXPECT_EQ(files.opens, 1);
  EXPECT_FALSE(files.HasFile("other.prof"));
  ASSERT_EQ(VX::SoundEngine::StopProfilerCapture(), VX_Success);
  EXPECT_EQ(VX::SoundEngine::StopProfilerCapture(), VX_Fail);
  EXPECT_EQ(pMonitor->GetNotifFilter(), uFilterBefore);

  const vxtest::MemoryFileStreamMgr::File& f = files.FileNamed("session.prof");
  EXPECT_FALSE(f.open);
  EXPECT_EQ(f.codecID, 14u);
  EXPECT_EQ(f.companyID, 0u);
  EXPECT_EQ(f.openMode, VX_OpenModeWriteOverwrite);
  EXPECT_EQ(f.streamName, "session.prof");
  const std::vector<VxUInt8>& bytes = f.bytes;
  ASSERT_GT(bytes.size(), 145u);
  EXPECT_EQ(ReadU32(bytes, 0), 3u);
  EXPECT_EQ(ReadU32(bytes, 4), 0x20231006u);
  EXPECT_EQ(ReadU32(bytes, 8), 9u);
  for (size_t i = 12; i < 140; ++i) ASSERT_EQ(bytes[i], 0u) << i;  // no platform name
  EXPECT_EQ(bytes[140], 64u);
  EXPECT_EQ(ReadU32(bytes, 141), 0u);

  std::vector<Record> records;
  ASSERT_TRUE(ReadRecords(bytes, records));
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(vxtest::KindOf(records.front().item), "0");
  EXPECT_EQ(records.front().size, 8u);
  EXPECT_EQ(vxtest::KindOf(records[1].item), "55/13");
  EXPECT_EQ(vxtest::KindOf(records.back().item), "55/14");
  size_t poolNames = 0, platformItems = 0;
  for (const Record& r : records) {
    poolNames += r.item[0] == MonitorDataMemoryPoolName;
    if (vxtest::KindOf(r.item) == "55/7") {
      ++platformItems;
      EXPECT_EQ(r.size, 184u);
      EXPECT_EQ(ReadU32(r.item, 4), 176u);
    }
  }
  EXPECT_EQ(poolNames, 40u);  // 20 categories, and each again as a device pool
  EXPECT_EQ(platformItems, 1u);
  // Batched: every write but the last holds at least 16 KiB, all at priority 50.
  for (size_t i = 0; i < f.writes.size(); ++i) {
    if (i + 1 < f.writes.size()) {
      EXPECT_GE(f.writes[i].size, 16384u);
    }
    EXPECT_EQ(f.writes[i].priority, 50);
  }
}

TEST(VxProfilerCapture, TheFirstFailedWriteIsReturnedAtStop) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  engine.Streams().FailWritesFrom(1, VX_UnknownFileError);
  ASSERT_EQ(VX::SoundEngine::StartProfilerCapture("full.prof"), VX_Success);
  // Enough items for several batches, each refused.
  for (VxUInt32 i = 0; i < 2000; ++i) VxMonitor::Monitor_EventTriggered(i + 1, 7, 42, VxCustomParamType());
  engine.Monitor()->DispatchAll();
  const size_t refused = engine.Streams().FileNamed("full.prof").writes.size();
  EXPECT_GE(refused, 4u);
  // A later failure of another kind, at the stop's last write, does not replace the first.
  engine.Streams().FailWritesFrom(1, VX_FilePermissionError);
  EXPECT_EQ(VX::SoundEngine::StopProfilerCapture(), VX_UnknownFileError);
  EXPECT_EQ(engine.Streams().FileNamed("full.prof").writes.size(), refused + 1);
  EXPECT_FALSE(engine.Streams().FileNamed("full.prof").open);
}

TEST(VxProfilerCapture, BadStartsRegisterNothing) {
  RecapEngine engine(vxtest::SyncSettings(), vxtest::ScopedMemoryMgr::Hooks_Failing);
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  const VxUInt64 uFilter = pMonitor->GetNotifFilter();
  {
    vxtest::ReportRecorder reports;
    EXPECT_EQ(VX::SoundEngine::StartProfilerCapture(nullptr), VX_InvalidParameter);
    EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_InvalidParameter, "in_CaptureFileName",
                            "VX::SoundEngine::StartProfilerCapture"));
  }
  // The file cannot be opened: the stream manager's result.
  engine.Streams().RefuseOpens(VX_FilePermissionError);
  EXPECT_EQ(VX::SoundEngine::StartProfilerCapture("denied.prof"), VX_FilePermissionError);
  EXPECT_FALSE(pMonitor->IsProfilerCapturing());
  EXPECT_EQ(pMonitor->GetNotifFilter(), uFilter);
  // The sink cannot be allocated: the stream opened for it is closed again.
  engine.Streams().RefuseOpens(VX_Success);
  vxtest::FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX::SoundEngine::StartProfilerCapture("nomem.prof"), VX_InsufficientMemory);
  vxtest::FailingMemHooks::Disarm();
  EXPECT_TRUE(engine.Streams().HasFile("nomem.prof"));
  EXPECT_FALSE(engine.Streams().FileNamed("nomem.prof").open);
  EXPECT_FALSE(pMonitor->IsProfilerCapturing());
  EXPECT_EQ(pMonitor->GetNotifFilter(), uFilter);
  EXPECT_EQ(VX::SoundEngine::StopProfilerCapture(), VX_Fail);
}

TEST(VxProfilerCapture, WithoutAMonitorBothCallsSucceed) {
  vxtest::ScopedMemoryMgr mem;
  ASSERT_EQ(VxMonitor::Get(), nullptr);
  EXPECT_EQ(VX::SoundEngine::StartProfilerCapture("x.prof"), VX_Success);
  EXPECT_EQ(VX::SoundEngine::StopProfilerCapture(), VX_Success);
}

TEST(VxProfilerCapture, HeaderCarriesAtMost128BytesOfThePlatformName) {
  const std::string longName(200, 'p');
  struct Case {
    const char* name;
    size_t nameBytes;  // bytes of the name in the field; the rest is zero
  };
  const Case aCases[] = {{nullptr, 0}, {"", 0}, {"iOS Simulator", 13}, {longName.c_str(), 128}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.nameBytes);
    VxUInt8 header[VxLocalProfilerCaptureSink::kHeaderSize];
    std::memset(header, 0xAA, sizeof header);
    VxLocalProfilerCaptureSink::BuildHeader(header, c.name);
    for (size_t i = 0; i < 128; ++i) EXPECT_EQ(header[12 + i], i < c.nameBytes ? (VxUInt8)c.name[i] : 0u) << i;
    EXPECT_EQ(header[140], 64u);
    for (size_t i = 141; i < 145; ++i) EXPECT_EQ(header[i], 0u);
  }
}

TEST(VxFileCaptureWriter, TheHeaderIsWrittenOnceAndRewrittenAtStop) {
  vxtest::ScopedMemoryMgr mem;
  vxtest::MemoryFileStreamMgr files;
  IVxCaptureWriter* pWriter = FileCaptureWriterFactory::Instance()->CreateWriter();
  ASSERT_TRUE(pWriter);
  VxUInt8 aStart[8] = {'s', 't', 'a', 'r', 't', 0, 0, 0};
  VxUInt8 aEnd[8] = {'e', 'n', 'd', 0, 9, 9, 9, 9};
  VxUInt8 aAudio[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(pWriter->StartCapture("out.wav", aStart, sizeof aStart), VX_Success);
  EXPECT_EQ(pWriter->StartCapture("out.wav", aStart, sizeof aStart), VX_Success);  // open already
  EXPECT_EQ(files.opens, 1);
  EXPECT_EQ(pWriter->PassAudioData(aAudio, sizeof aAudio), VX_Success);
  EXPECT_EQ(pWriter->StopCapture(aEnd, sizeof aEnd), VX_Success);
  EXPECT_EQ(pWriter->StopCapture(aEnd, sizeof aEnd), VX_Fail);
  const vxtest::MemoryFileStreamMgr::File& f = files.FileNamed("out.wav");
  EXPECT_EQ(f.codecID, 1u);
  EXPECT_FALSE(f.open);
  const std::vector<VxUInt8> expected = {'e', 'n', 'd', 0, 9, 9, 9, 9, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(f.bytes, expected);
  ASSERT_EQ(f.writes.size(), 3u);
  EXPECT_EQ(f.writes[0].priority, 100);  // the header at start
  EXPECT_EQ(f.writes[2].position, 0u);   // the header again, at the start of the file

  // A header that cannot be written leaves the writer closed.
  files.FailWritesFrom(1, VX_UnknownFileError);
  EXPECT_EQ(pWriter->StartCapture("bad.wav", aStart, sizeof aStart), VX_UnknownFileError);
  EXPECT_FALSE(files.FileNamed("bad.wav").open);
  EXPECT_EQ(pWriter->StopCapture(aEnd, sizeof aEnd), VX_Fail);
  pWriter->Destroy();
}
