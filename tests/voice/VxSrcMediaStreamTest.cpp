// The media reader over the stream manager: prefetch hand-over, byte loops trimmed at the loop
// end, seeks inside the buffer and back into the prefetch, stopping a loop, the end of the data.
// Files are "indexed": every aligned 4-byte word holds its own position / 4, so a buffer tells
// where in the file it starts.
#include <gtest/gtest.h>

#include "voice/MediaTestSupport.h"

namespace Stream = VX::SrcMedia::Stream;
using vxtest::FakeIOHook;

namespace {

vxbank::Bytes Indexed(size_t in_size) {
  vxbank::Bytes b(in_size);
  for (size_t i = 0; i < in_size; ++i) b[i] = (VxUInt8)(((i / 4) >> (8 * (i % 4))) & 0xFF);
  return b;
}
size_t At(const VxUInt8* in_p) { return FakeIOHook::PositionOf(in_p); }

class SrcMediaStream : public vxtest::MediaFixture {
 protected:
  void TearDown() override {
    if (m_s.pStream) {
      if (m_s.bStreamBufferHeld) Stream::ReleaseStreamBuffer(m_s);
      Stream::Term(m_s);
    }
    MediaFixture::TearDown();
  }
  Stream::State m_s{};
};

}  // namespace

TEST_F(SrcMediaStream, PrefetchIsServedFirstThenTheStreamContinuesBehindIt) {
  AddDeviceWithBuffers(8192);
  vxbank::Bytes file = Indexed(100000);
  AddMediaFile(3, file);
  Stream::InitParams p = FileParams(3);
  p.pMediaData = file.data();
  p.uMediaSize = 4096;
  ASSERT_EQ(VX_Success, Stream::Init(m_s, p));
  EXPECT_TRUE(Stream::HasPrefetch(m_s));
  Stream::UpdateFileSize(m_s, 100000);
  Stream::UpdateLooping(m_s, 0, 100000, 1);
  VxUInt8* d = nullptr;
  VxUInt32 n = 0;
  ASSERT_EQ(VX_DataReady, Stream::ReadStreamBuffer(m_s, d, n));
  EXPECT_EQ(file.data(), d);
  EXPECT_EQ(4096u, n);
  ASSERT_EQ(VX_Success, Stream::CommitStreamBuffer(m_s, d, n));
  EXPECT_EQ(1u, m_s.eHandOver);
  EXPECT_EQ(4096u, m_s.uFileOffset);
  Stream::ConsumeData(m_s, 4096);
  Stream::ReleaseStreamBuffer(m_s);  // the prefetch is not the stream's to release
  EXPECT_EQ(Stream::Prefetch_Done, m_s.ePrefetchState);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(4096u, At(m_s.pNextAddress));
  EXPECT_EQ(4096u, m_s.uCurFileOffset);
  EXPECT_EQ(2u, m_s.eHandOver);
}

TEST_F(SrcMediaStream, LoopEndInsideABufferTrimsItAndRepositions) {
  AddDeviceWithBuffers(4096);
  AddMediaFile(4, Indexed(20000));
  ASSERT_EQ(VX_Success, Stream::Init(m_s, FileParams(4, 3)));
  Stream::UpdateFileSize(m_s, 20000);
  Stream::UpdateLooping(m_s, 1000, 10000, 3);
  size_t pos = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
    EXPECT_EQ(pos, At(m_s.pNextAddress));
    pos += m_s.uSizeLeft;
    Stream::ConsumeData(m_s, m_s.uSizeLeft);
    Stream::ReleaseStreamBuffer(m_s);
    EXPECT_FALSE(Stream::NextFetchWillLoop(m_s));
  }
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(8192u, At(m_s.pNextAddress));
  EXPECT_EQ(10000u - 8192u, m_s.uSizeLeft);  // trimmed at the loop end
  EXPECT_EQ(2, m_s.uLoopCnt);
  EXPECT_TRUE(Stream::NextFetchWillLoop(m_s));
  Stream::ConsumeData(m_s, m_s.uSizeLeft);
  Stream::ReleaseStreamBuffer(m_s);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_FALSE(Stream::NextFetchWillLoop(m_s));
  EXPECT_EQ(1000u, m_s.uCurFileOffset);
  EXPECT_EQ(1000u, At(m_s.pNextAddress));
  // Down to the last pass: the count reaches 1 at the next loop end and the stream then runs on.
  while (m_s.uLoopCnt != 1) {
    Stream::ConsumeData(m_s, m_s.uSizeLeft);
    Stream::ReleaseStreamBuffer(m_s);
    ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  }
  VxAutoStmHeuristics h;
  m_s.pStream->GetHeuristics(h);
  EXPECT_EQ(0u, h.uLoopEnd);
}

TEST_F(SrcMediaStream, SeekInsideTheBufferOnlyMovesTheCursor) {
  AddDeviceWithBuffers(4096);
  AddMediaFile(5, Indexed(20000));
  ASSERT_EQ(VX_Success, Stream::Init(m_s, FileParams(5)));
  Stream::UpdateFileSize(m_s, 20000);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  VxUInt8* const pBuffer = m_s.pNextAddress;
  EXPECT_EQ(VX_PartialSuccess, Stream::Seek(m_s, 1000, 1));
  EXPECT_EQ(pBuffer + 1000, m_s.pNextAddress);
  EXPECT_EQ(3096u, m_s.uSizeLeft);
  EXPECT_EQ(1000u, m_s.uCurFileOffset);
  // Outside the buffer: the stream is repositioned.
  EXPECT_EQ(VX_Success, Stream::Seek(m_s, 12000, 1));
  Stream::ReleaseStreamBuffer(m_s);
  Stream::ForgetCurrentBuffer(m_s);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(12000u, At(m_s.pNextAddress));
}

TEST_F(SrcMediaStream, SeekBackIntoThePrefetchServesItAgain) {
  AddDeviceWithBuffers(4096);
  vxbank::Bytes file = Indexed(50000);
  AddMediaFile(6, file);
  Stream::InitParams p = FileParams(6);
  p.pMediaData = file.data();
  p.uMediaSize = 8192;
  ASSERT_EQ(VX_Success, Stream::Init(m_s, p));
  Stream::UpdateFileSize(m_s, 50000);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  Stream::ConsumeData(m_s, m_s.uSizeLeft);
  Stream::ReleaseStreamBuffer(m_s);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));  // the stream's own, from 8192
  EXPECT_EQ(8192u, At(m_s.pNextAddress));
  ASSERT_EQ(VX_Success, Stream::Seek(m_s, 100, 1));
  Stream::ReleaseStreamBuffer(m_s);
  Stream::ForgetCurrentBuffer(m_s);
  EXPECT_EQ(Stream::Prefetch_Pending, m_s.ePrefetchState);
  EXPECT_EQ(0u, m_s.eHandOver);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(file.data() + 100, m_s.pNextAddress);  // the prefetch itself
  EXPECT_EQ(8192u - 100u, m_s.uSizeLeft);
  EXPECT_EQ(1u, m_s.eHandOver);
  // A seek back while the prefetched buffer is current, then its release: nothing goes to the
  // stream that it did not give.
  ASSERT_EQ(VX_Success, Stream::Seek(m_s, 40, 1));
  Stream::ReleaseStreamBuffer(m_s);
  Stream::ForgetCurrentBuffer(m_s);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(file.data() + 40, m_s.pNextAddress);
  Stream::ConsumeData(m_s, m_s.uSizeLeft);
  Stream::ReleaseStreamBuffer(m_s);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(8192u, At(m_s.pNextAddress));
}

TEST_F(SrcMediaStream, StopLoopingOnAMemoryStreamContinuesAfterTheLoopEnd) {
  vxbank::Bytes media = Indexed(8000);
  ASSERT_EQ(VX_Success, Stream::Init(m_s, MemoryParams(media, 0)));
  Stream::UpdateFileSize(m_s, 8000);
  Stream::UpdateLooping(m_s, 400, 4000, 0);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(media.data(), m_s.pNextAddress);
  EXPECT_EQ(4000u, m_s.uSizeLeft);
  EXPECT_TRUE(Stream::NextFetchWillLoop(m_s));
  ASSERT_EQ(VX_Success, Stream::StopLooping(m_s));
  EXPECT_FALSE(Stream::NextFetchWillLoop(m_s));
  Stream::ConsumeData(m_s, m_s.uSizeLeft);
  Stream::ReleaseStreamBuffer(m_s);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(media.data() + 4000, m_s.pNextAddress);
  EXPECT_EQ(4000u, m_s.uSizeLeft);
  EXPECT_TRUE(Stream::HasNoMoreStreamData(m_s));
}

TEST_F(SrcMediaStream, EndOfDataAndRefusedSources) {
  vxbank::Bytes media = Indexed(3000);
  ASSERT_EQ(VX_Success, Stream::Init(m_s, MemoryParams(media)));
  Stream::UpdateFileSize(m_s, 2000);  // the data ends before the memory does
  Stream::UpdateLooping(m_s, 0, 2000, 1);
  ASSERT_EQ(VX_DataReady, Stream::FetchStreamBuffer(m_s));
  EXPECT_EQ(2000u, m_s.uSizeLeft);
  EXPECT_TRUE(Stream::HasNoMoreStreamData(m_s));
  EXPECT_EQ(VX_Fail, Stream::FetchStreamBuffer(m_s));  // no further read past the end
  Stream::ReleaseStreamBuffer(m_s);
  Stream::Term(m_s);

  Stream::State s{};
  Stream::InitParams noName = FileParams(VX_INVALID_FILE_ID);
  EXPECT_EQ(VX_Fail, Stream::Init(s, noName));
  EXPECT_EQ(nullptr, s.pStream);
  Stream::InitParams notLoaded;
  notLoaded.eSrcType = Stream::SrcTypeMemory;
  EXPECT_EQ(VX_NoDataReady, Stream::Init(s, notLoaded));
  EXPECT_EQ(nullptr, s.pStream);
}

TEST_F(SrcMediaStream, FileSystemFlagsOfTheOpen) {
  Stream::InitParams p = FileParams(77);
  p.uPluginID = 0x00020001;
  p.bIsLanguageSpecific = true;
  p.bIsExternal = true;
  p.uCacheID = 77;
  const VxFileSystemFlags f = Stream::CreateFileSystemFlags(p);
  EXPECT_EQ(1u, f.uCompanyID);
  EXPECT_EQ(2u, f.uCodecID);
  EXPECT_TRUE(f.bIsLanguageSpecific);
  EXPECT_EQ(77u, f.uCacheID);
  EXPECT_EQ(0u, f.uCustomParamSize);
}

// The voice's priority reaches the stream's heuristics; an unchanged one is not set again, and
// heuristics replaced from elsewhere (the codec's) take the voice's priority back at the next call.
TEST_F(SrcMediaStream, PriorityFollowsTheVoiceAndSurvivesReplacedHeuristics) {
  AddDeviceWithBuffers(8192);
  vxbank::Bytes file = Indexed(20000);
  AddMediaFile(4, file);
  ASSERT_EQ(VX_Success, Stream::Init(m_s, FileParams(4)));
  ASSERT_NE(nullptr, m_s.pStream);
  auto StreamPriority = [&] {
    VxAutoStmHeuristics h;
    m_s.pStream->GetHeuristics(h);
    return h.priority;
  };
  Stream::SetPriority(m_s, 70);
  EXPECT_EQ(70, StreamPriority());
  Stream::SetPriority(m_s, 70);
  EXPECT_EQ(70, StreamPriority());
  Stream::SetPriority(m_s, 20);
  EXPECT_EQ(20, StreamPriority());
  // Heuristics set whole (as a codec's are) carry their own priority.
  VxAutoStmHeuristics h;
  m_s.pStream->GetHeuristics(h);
  h.priority = 99;
  m_s.pStream->SetHeuristics(h);
  m_s.bPrioritySynced = 0;
  Stream::SetPriority(m_s, 20);
  EXPECT_EQ(20, StreamPriority());
}
