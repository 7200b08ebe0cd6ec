// Capture files: what the capture manager writes through the default file writer (header, samples,
// markers, final sizes), read back from disk, and its refusals; the plug-in context's capture rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "output/VxCaptureMgr.h"
#include "output/VxCaptureWriter.h"
#include "output/VxWaveHeader.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "stream/IVxStreamMgr.h"
#include "support/AssertRecorder.h"
#include "support/NullStreamMgr.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// A standard stream over a C file: blocking writes at a position the writer may move back to 0.
class FileStdStream : public VX::IVxStdStream {
 public:
  // The stream takes over the open FILE: Destroy closes it, so the caller must not close it as
  // well.
  explicit FileStdStream(FILE* in_pFile) : m_pFile(in_pFile) {}
  // The stream deletes itself here, so the pointer is dead after the call. The count lets a test
  // prove that the file was closed.
  void Destroy() override {
    fclose(m_pFile);
    ++s_destroyed;
    delete this;
  }
  void GetInfo(VxStreamInfo&) override {}
  VxFileDesc* GetFileDescriptor() override { return nullptr; }
  VXRESULT SetStreamName(const char* in_pszName) override {
    s_lastName = in_pszName ? in_pszName : "";
    return VX_Success;
  }
  // A block size of 1 puts no alignment on sizes or positions, so a 68-byte header or a 3-byte
  // label can be written as it is.
  VxUInt32 GetBlockSize() override { return 1; }
  VXRESULT Read(void*, VxUInt32, bool, VxInt8, VxReal32, VxUInt32& out_size) override {
    out_size = 0;
    return VX_Fail;
  }
  VXRESULT Write(void* in_pBuffer, VxUInt32 in_uReqSize, bool, VxInt8, VxReal32, VxUInt32& out_size) override {
    // The && stops early while the limit is -1, so s_writes counts attempts made while failures
    // are armed. With a limit of 2 and s_writes at 0, two writes pass and the third and later ones
    // fail.
    if (s_failWritesFrom >= 0 && s_writes++ >= s_failWritesFrom) {
      out_size = 0;
      return VX_Fail;
    }
    out_size = (VxUInt32)fwrite(in_pBuffer, 1, in_uReqSize, m_pFile);
    // A short write fails too, with out_size telling how many bytes did reach the file.
    return out_size == in_uReqSize ? VX_Success : VX_Fail;
  }
  VxUInt64 GetPosition(bool*) override { return (VxUInt64)ftell(m_pFile); }
  VXRESULT SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) override {
    const int whence = in_eMoveMethod == VX_MoveBegin ? SEEK_SET : in_eMoveMethod == VX_MoveCurrent ? SEEK_CUR : SEEK_END;
    return fseek(m_pFile, (long)in_iMoveOffset, whence) == 0 ? VX_Success : VX_Fail;
  }
  void Cancel() override {}
  void* GetData(VxUInt32& out_size) override {
    out_size = 0;
    return nullptr;
  }
  VxStmStatus GetStatus() override { return VX_StmStatusIdle; }
  VxStmStatus WaitForPendingOperation() override { return VX_StmStatusIdle; }

  // These are static because Destroy deletes the stream, and the tests read them after that. SetUp
  // resets the three counters for each CaptureMgr test, but not s_lastName.
  static int s_destroyed;
  static int s_failWritesFrom;  // -1: never
  static int s_writes;
  static std::string s_lastName;

 private:
  FILE* m_pFile;
};
int FileStdStream::s_destroyed = 0;
int FileStdStream::s_failWritesFrom = -1;
int FileStdStream::s_writes = 0;
std::string FileStdStream::s_lastName;

// A stream manager whose standard streams are files of a folder; records what it was asked.
class FolderStreamMgr : public NullStreamMgr {
 public:
  explicit FolderStreamMgr(const std::string& in_dir) : m_dir(in_dir) {}
  // The request is recorded before any refusal, so the last* fields also describe an open that
  // failed. A codec of 9999 means the caller gave no flags.
  VXRESULT CreateStd(const VxFileOpenData& in_open, VX::IVxStdStream*& out_pStream, bool in_bSync) override {
    out_pStream = nullptr;
    lastMode = in_open.eOpenMode;
    lastSync = in_bSync;
    lastCodec = in_open.pFlags ? in_open.pFlags->uCodecID : 9999;
    if (!in_open.pszFileName) return VX_InvalidParameter;
    // "w+b" truncates an existing file, so a test can reuse one name for several captures. It
    // creates no folders: a name below a missing folder fails here and returns VX_FileNotFound.
    FILE* f = fopen((m_dir + "/" + in_open.pszFileName).c_str(), "w+b");
    if (!f) return VX_FileNotFound;
    out_pStream = new FileStdStream(f);
    return VX_Success;
  }
  VxOpenMode lastMode = VX_OpenModeRead;
  bool lastSync = false;
  VxUInt32 lastCodec = 0;

 private:
  std::string m_dir;
};

// Both readers build the value from the low byte up, whatever the host's byte order: bytes 34 12
// give 0x1234. They check no bounds, so the tests assert the file size before they read fields.
VxUInt32 U16(const std::vector<VxUInt8>& b, size_t at) { return (VxUInt32)b[at] | ((VxUInt32)b[at + 1] << 8); }
VxUInt32 U32(const std::vector<VxUInt8>& b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
// Exactly four bytes are taken, without a terminator, so the trailing space in "fmt " and "cue "
// is part of the comparison.
std::string Tag(const std::vector<VxUInt8>& b, size_t at) { return std::string((const char*)b.data() + at, 4); }

VxChannelConfig Standard(VxUInt32 in_uChannels, VxUInt32 in_uMask) { return VxChannelConfig(in_uChannels, in_uMask); }
VxChannelConfig Ambisonic(VxUInt32 in_uChannels) {
  VxChannelConfig c;
  c.uNumChannels = in_uChannels;
  c.eConfigType = VX_ChannelConfigType_Ambisonic;
  return c;
}

// Gives each test a folder of its own and a stream manager that writes there. Captures can then be
// read back byte by byte, and no files carry over between tests.
class CaptureMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vexlo-capture-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_dir = pattern;
    m_pStm.reset(new FolderStreamMgr(m_dir));
    FileStdStream::s_destroyed = 0;
    FileStdStream::s_failWritesFrom = -1;
    FileStdStream::s_writes = 0;
    // The capture manager is a singleton that outlives a test. If a test stops at a failed ASSERT
    // before it removes its local factory, this call keeps the next test from using the dead
    // pointer.
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void TearDown() override {
    m_pStm.reset();
    // With an error_code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // A file that cannot be opened reads back as an empty vector, so a missing capture shows up as a
  // wrong size.
  std::vector<VxUInt8> ReadBack(const std::string& in_name) const {
    std::ifstream f(m_dir + "/" + in_name, std::ios::binary);
    return std::vector<VxUInt8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  // Members are destroyed in reverse order, so declaring the memory manager first makes it outlast
  // the stream manager.
  ScopedMemoryMgr m_mem;
  std::string m_dir;
  std::unique_ptr<FolderStreamMgr> m_pStm;
};

// The standard header's fields for a format, each worked out from the format alone.
struct FormatCase {
  const char* label;
  VxChannelConfig config;
  VxUInt32 formatTag;
  VxUInt32 sampleRate;
  // This is an expected value, not an input: the test passes 16 to StartCapture in each case and
  // still expects 4 bytes per sample for format tags 3 and 0.
  VxUInt32 bytesPerSample;
  // For the ambisonic case the header is expected to hold 0, as its channels are not speaker
  // positions.
  VxUInt32 expectedMask;
  // The 16-byte sub-format GUID is split as it lies in the header: 4 bytes at offset 44, 2 at 48,
  // 2 at 50 and 8 at 52.
  VxUInt32 guid1;
  VxUInt16 guid2, guid3;
  VxUInt8 guid4[8];
};

TEST_F(CaptureMgr, WritesTheStandardHeaderAndTheSamplesOfEachFormat) {
  const FormatCase cases[] = {
      {"stereo 16-bit", Standard(2, 0x3), 1, 48000, 2, 0x3, 1, 0x0000, 0x0010, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}},
      {"mono centre 16-bit", Standard(1, 0x4), 1, 48000, 2, 0x4, 1, 0x0000, 0x0010, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}},
      {"5.1 16-bit", Standard(6, 0x60F), 1, 48000, 2, 0x60F, 1, 0x0000, 0x0010, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}},
      {"first-order ambisonic float", Ambisonic(4), 3, 44100, 4, 0, 3, 0x0721, 0x11D3,
       {0x86, 0x44, 0xC8, 0xC1, 0xCA, 0, 0, 0}},
      {"stereo float (tag not 1)", Standard(2, 0x3), 0, 32000, 4, 0x3, 3, 0x0000, 0x0010,
       {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}},
  };
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.label);
    const VxUInt32 channels = c.config.uNumChannels;
    // Bytes per frame: 5.1 at 16 bits gives 6 x 2 = 12, four ambisonic float channels give 4 x 4 =
    // 16.
    const VxUInt32 blockAlign = channels * c.bytesPerSample;
    // Two blocks of distinct bytes, 300 and 211 frames.
    std::vector<VxUInt8> first(300 * blockAlign), second(211 * blockAlign);
    // The two blocks use different steps (1, 8, 15... and 2, 5, 8...), so a swapped, repeated or
    // dropped block changes the bytes read back.
    for (size_t i = 0; i < first.size(); ++i) first[i] = (VxUInt8)(i * 7 + 1);
    for (size_t i = 0; i < second.size(); ++i) second[i] = (VxUInt8)(i * 3 + 2);

    VxCaptureFile* pFile = pCtx->StartCapture("cap.wav", c.sampleRate, 16, c.formatTag, c.config);
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(VX_OpenModeWriteOverwrite, m_pStm->lastMode);
    EXPECT_TRUE(m_pStm->lastSync);
    EXPECT_EQ(1u, m_pStm->lastCodec);
    EXPECT_EQ("cap.wav", FileStdStream::s_lastName);
    EXPECT_EQ(VX_Success, pCtx->PassSampleData(first.data(), (VxUInt32)first.size(), pFile));
    EXPECT_EQ(VX_Success, pCtx->PassSampleData(second.data(), (VxUInt32)second.size(), pFile));
    EXPECT_EQ(VX_Success, pCtx->StopCapture(pFile));
    // StopCapture takes the pointer by reference and clears it, so the caller is not left with a
    // handle to a finished capture.
    EXPECT_EQ(nullptr, pFile);

    const std::vector<VxUInt8> b = ReadBack("cap.wav");
    const VxUInt32 dataBytes = (VxUInt32)(first.size() + second.size());
    // The header takes 68 bytes: 12 for RIFF and WAVE, 8 + 40 for the fmt chunk, 8 for the data
    // chunk's tag and size. Stereo at 16 bits has 511 frames x 4 = 2044 data bytes, so the file is
    // 2112 bytes long.
    ASSERT_EQ(68u + dataBytes, b.size());
    EXPECT_EQ("RIFF", Tag(b, 0));
    // The RIFF size leaves out its own tag and size field: 68 - 8 = 60 on top of the data, or 2104
    // for 16-bit stereo.
    EXPECT_EQ(dataBytes + 60, U32(b, 4));
    EXPECT_EQ("WAVE", Tag(b, 8));
    EXPECT_EQ("fmt ", Tag(b, 12));
    EXPECT_EQ(40u, U32(b, 16));
    // 0xFFFE is the extensible wave format. The actual sample format is then told by the GUID at
    // offset 44, not by this tag.
    EXPECT_EQ(0xFFFEu, U16(b, 20));
    EXPECT_EQ(channels, U16(b, 22));
    EXPECT_EQ(c.sampleRate, U32(b, 24));
    EXPECT_EQ(c.sampleRate * blockAlign, U32(b, 28));
    EXPECT_EQ(blockAlign, U16(b, 32));
    EXPECT_EQ(c.bytesPerSample * 8, U16(b, 34));
    // The extension's 22 bytes are the 2-byte field at 38, the 4-byte channel mask at 40 and the
    // 16-byte GUID at 44.
    EXPECT_EQ(22u, U16(b, 36));
    EXPECT_EQ(0u, U16(b, 38));
    EXPECT_EQ(c.expectedMask, U32(b, 40));
    EXPECT_EQ(c.guid1, U32(b, 44));
    EXPECT_EQ(c.guid2, U16(b, 48));
    EXPECT_EQ(c.guid3, U16(b, 50));
    EXPECT_EQ(0, memcmp(c.guid4, b.data() + 52, 8));
    EXPECT_EQ("data", Tag(b, 60));
    EXPECT_EQ(dataBytes, U32(b, 64));
    std::vector<VxUInt8> expected(first);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b.begin() + 68));
  }
}

// One marker after 4800 frames of 16-bit stereo, then one with an odd label size.
TEST_F(CaptureMgr, MarkersFollowTheDataAsCueAndLabelChunks) {
  VxCaptureFile* pFile = VxCaptureMgr::Instance()->StartCapture("m.wav", 48000, 16, 1, Standard(2, 0x3));
  ASSERT_NE(nullptr, pFile);
  std::vector<VxUInt8> frames(4800 * 4, 0x11);
  ASSERT_EQ(VX_Success, pFile->PassSampleData(frames.data(), (VxUInt32)frames.size()));
  // The label size counts the terminating zero: "A" is 2 bytes, "BC" is 3. The marker's position
  // is the number of frames passed so far, here 4800.
  ASSERT_EQ(VX_Success, pFile->AddOutputCaptureMarker("A", 2));
  ASSERT_EQ(VX_Success, pFile->PassSampleData(frames.data(), 400));  // 100 more frames
  ASSERT_EQ(VX_Success, pFile->AddOutputCaptureMarker("BC", 3));
  ASSERT_EQ(VX_Success, pFile->StopCapture());

  const std::vector<VxUInt8> b = ReadBack("m.wav");
  const VxUInt32 dataBytes = 4800 * 4 + 400;
  size_t p = 68 + dataBytes;
  // Labels rounded up to even sizes: 2 + 4.
  const VxUInt32 labelTotal = 6;
  // The cue chunk is 12 bytes plus 24 per marker, the LIST header 12, and each label has 12 bytes
  // before its text: 12 + 48 + 12 + 30 = 102.
  const VxUInt32 markerBytes = 12 + 24 * 2 + 12 + (12 * 2 + labelTotal);
  ASSERT_EQ(p + markerBytes, b.size());
  // The final RIFF size covers the marker chunks as well, 19600 + 60 + 102 = 19762, while the data
  // size stays at the audio's 19600.
  EXPECT_EQ(dataBytes + 60 + markerBytes, U32(b, 4));
  EXPECT_EQ(dataBytes, U32(b, 64));
  EXPECT_EQ("cue ", Tag(b, p));
  EXPECT_EQ(2u * 24 + 4, U32(b, p + 4));
  EXPECT_EQ(2u, U32(b, p + 8));
  // Positions are in frames, not bytes: the 400 bytes passed after the first marker are 100 frames
  // of 4 bytes.
  const VxUInt32 positions[2] = {4800, 4900};
  for (VxUInt32 i = 0; i < 2; ++i) {
    const size_t q = p + 12 + 24 * i;
    EXPECT_EQ(i + 1, U32(b, q));
    EXPECT_EQ(positions[i], U32(b, q + 4));
    EXPECT_EQ("data", Tag(b, q + 8));
    EXPECT_EQ(0u, U32(b, q + 12));
    EXPECT_EQ(0u, U32(b, q + 16));
    EXPECT_EQ(positions[i], U32(b, q + 20));
  }
  p += 12 + 48;
  EXPECT_EQ("LIST", Tag(b, p));
  // The LIST size counts what follows it: 4 for "adtl", 2 x 12 for the label headers and 6 for the
  // padded text, 34 in all.
  EXPECT_EQ(labelTotal + 2 * 12 + 4, U32(b, p + 4));
  EXPECT_EQ("adtl", Tag(b, p + 8));
  p += 12;
  EXPECT_EQ("labl", Tag(b, p));
  EXPECT_EQ(2u + 4, U32(b, p + 4));
  EXPECT_EQ(1u, U32(b, p + 8));
  EXPECT_EQ(0, memcmp("A\0", b.data() + p + 12, 2));
  // The first label chunk spans 14 bytes: 8 for tag and size, 4 for the marker number and 2 for
  // "A" with its zero.
  p += 14;
  EXPECT_EQ("labl", Tag(b, p));
  // The chunk size states the unpadded 3 bytes plus the marker number. The padding byte is in the
  // file and in the LIST size, but not here.
  EXPECT_EQ(3u + 4, U32(b, p + 4));
  EXPECT_EQ(2u, U32(b, p + 8));
  EXPECT_EQ(0, memcmp("BC\0\0", b.data() + p + 12, 4));  // the odd size is padded with a zero
}

// An integration's writer that keeps the bytes in memory and can refuse its start.
class MemoryWriter : public IVxCaptureWriter {
 public:
  static bool s_refuseStart;
  static int s_destroyed;
  static std::vector<VxUInt8> s_bytes;
  VXRESULT StartCapture(const char*, void* in_pHeader, VxUInt32 in_uSize) override {
    if (s_refuseStart) return VX_Fail;
    // assign drops the bytes of an earlier capture, so the header always sits at the front of the
    // buffer.
    s_bytes.assign((VxUInt8*)in_pHeader, (VxUInt8*)in_pHeader + in_uSize);
    return VX_Success;
  }
  VXRESULT StopCapture(void* in_pHeader, VxUInt32 in_uSize) override {
    // The final header replaces the first one in place, since the sizes are known only now. It
    // must not be longer than the header given to StartCapture.
    memcpy(s_bytes.data(), in_pHeader, in_uSize);
    return VX_Success;
  }
  VXRESULT PassAudioData(void* in_pData, VxUInt32 in_uSize) override { return WriteGenericData(in_pData, in_uSize); }
  VXRESULT WriteGenericData(void* in_pData, VxUInt32 in_uSize) override {
    s_bytes.insert(s_bytes.end(), (VxUInt8*)in_pData, (VxUInt8*)in_pData + in_uSize);
    return VX_Success;
  }
  void Destroy() override {
    ++s_destroyed;
    delete this;
  }
};
bool MemoryWriter::s_refuseStart = false;
int MemoryWriter::s_destroyed = 0;
std::vector<VxUInt8> MemoryWriter::s_bytes;

class MemoryWriterFactory : public IVxCaptureWriterFactory {
 public:
  bool bNone = false;
  IVxCaptureWriter* CreateWriter() override { return bNone ? nullptr : new MemoryWriter; }
};

TEST_F(CaptureMgr, AnInstalledWriterFactoryReceivesTheCapture) {
  MemoryWriterFactory factory;
  // The manager is given a pointer to a local object, so the factory has to be removed again
  // before this test returns.
  VxCaptureMgr::Instance()->SetWriter(&factory);
  MemoryWriter::s_refuseStart = false;
  MemoryWriter::s_destroyed = 0;
  VxCaptureFile* pFile = VxCaptureMgr::Instance()->StartCapture("x", 24000, 16, 1, Standard(1, 0x4));
  ASSERT_NE(nullptr, pFile);
  const VxInt16 samples[3] = {-2, 0, 32767};
  ASSERT_EQ(VX_Success, pFile->PassSampleData(samples, sizeof(samples)));
  ASSERT_EQ(VX_Success, pFile->StopCapture());
  EXPECT_EQ(1, MemoryWriter::s_destroyed);
  ASSERT_EQ(68u + 6u, MemoryWriter::s_bytes.size());
  EXPECT_EQ(6u + 60u, U32(MemoryWriter::s_bytes, 4));
  // The byte rate is 24000 samples x 1 channel x 2 bytes = 48000.
  EXPECT_EQ(48000u, U32(MemoryWriter::s_bytes, 28));
  EXPECT_EQ(0, memcmp(samples, MemoryWriter::s_bytes.data() + 68, 6));

  // A writer that cannot start, or none at all: null, nothing left behind.
  MemoryWriter::s_refuseStart = true;
  EXPECT_EQ(nullptr, VxCaptureMgr::Instance()->StartCapture("x", 24000, 16, 1, Standard(1, 0x4)));
  // The count goes from 1 to 2: a writer that refuses its start is still destroyed.
  EXPECT_EQ(2, MemoryWriter::s_destroyed);
  factory.bNone = true;
  EXPECT_EQ(nullptr, VxCaptureMgr::Instance()->StartCapture("x", 24000, 16, 1, Standard(1, 0x4)));
  VxCaptureMgr::Instance()->SetWriter(nullptr);
}

TEST_F(CaptureMgr, RefusalsLeaveNothingBehind) {
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  // The file cannot be opened (a folder that does not exist).
  EXPECT_EQ(nullptr, pCtx->StartCapture("no/such/dir/x.wav", 48000, 16, 1, Standard(2, 0x3)));
  // The header cannot be written: the file is closed again.
  FileStdStream::s_failWritesFrom = 0;
  // SetUp left s_writes at 0, so with a limit of 0 the very first write, the header, is refused.
  EXPECT_EQ(nullptr, pCtx->StartCapture("h.wav", 48000, 16, 1, Standard(2, 0x3)));
  // The count is 1 because the refusal before this one failed in fopen and never created a stream.
  EXPECT_EQ(1, FileStdStream::s_destroyed);
  FileStdStream::s_failWritesFrom = -1;
  // Without a file or data.
  VxCaptureFile* pNone = nullptr;
  EXPECT_EQ(VX_Fail, pCtx->PassSampleData("x", 1, nullptr));
  // Stopping without a file is a success that does nothing, while passing data without a file is a
  // failure.
  EXPECT_EQ(VX_Success, pCtx->StopCapture(pNone));
  VxCaptureFile* pFile = pCtx->StartCapture("d.wav", 48000, 16, 1, Standard(2, 0x3));
  ASSERT_NE(nullptr, pFile);
  EXPECT_EQ(VX_Fail, pCtx->PassSampleData(nullptr, 4, pFile));
  // Data the stream refuses is not counted.
  FileStdStream::s_writes = 0;
  FileStdStream::s_failWritesFrom = 0;
  {
    AssertRecorder rec;
    EXPECT_EQ(VX_Fail, pCtx->PassSampleData("abcd", 4, pFile));
  }
  FileStdStream::s_failWritesFrom = -1;
  EXPECT_EQ(0u, pFile->DataBytes());
  EXPECT_EQ(VX_Success, pCtx->StopCapture(pFile));
  // Just the 68-byte header is left, as none of the refused data reached the file.
  EXPECT_EQ(68u, ReadBack("d.wav").size());
}

TEST(CaptureMgrNoStreams, NoStreamManagerStartsNothing) {
  ScopedMemoryMgr mem;
  NullStreamMgr stm;  // every open is refused
  EXPECT_EQ(nullptr, VxCaptureMgr::Instance()->StartCapture("x.wav", 48000, 16, 1, Standard(2, 0x3)));
}

// The media form of the header: a 24-byte fmt chunk and the serialized channel configuration.
TEST(WaveHeader, MediaFormCarriesTheChannelConfigurationWord) {
  VxFileParser::Header h;
  const VxChannelConfig cfg = Standard(6, 0x60F);
  // This form takes 52 bytes: 12 for RIFF and WAVE, 8 + 24 for fmt and 8 for the data chunk's tag
  // and size.
  ASSERT_EQ(52u, VxFileParser::FillHeader(48000, 1, VxFileParser::VXM, cfg, h));
  const std::vector<VxUInt8> b(h.bytes, h.bytes + 52);
  EXPECT_EQ(24u, U32(b, 16));
  EXPECT_EQ(12u, U16(b, 32));
  // The word packs the channel count from bit 0, the configuration type from bit 8 and the speaker
  // mask from bit 12: 6, 1 and 0x60F give 0x60F106.
  EXPECT_EQ(6u | (1u << 8) | (0x60Fu << 12), U32(b, 40));
  EXPECT_EQ("data", Tag(b, 44));
  EXPECT_EQ(0u, U32(b, 48));
  EXPECT_EQ(0xFFFFFFFFu, U32(b, 4));
  {
    AssertRecorder rec;
    // A format type of 7 raises the assert, yet the header is still filled in at the media form's
    // 52 bytes.
    EXPECT_EQ(52u, VxFileParser::FillHeader(48000, 1, 7, cfg, h));
    EXPECT_TRUE(rec.Saw("in_eFormatType == VXM"));
  }
}

}  // namespace
