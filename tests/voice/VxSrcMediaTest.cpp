// The PCM media source end to end: media from memory and streamed through the stream manager,
// frames handed out compared byte for byte with the media's own samples, loops, markers, seeks,
// virtual behaviours, broken media, and the source factory.
#include <gtest/gtest.h>

#include <vector>

#include "bus/VxEffectsMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "voice/MediaTestSupport.h"
#include "voice/VxSrcMedia.h"
#include "voice/VxSrcMediaCodecPCM.h"
#include "voice/VxVPLSrcCbxNode.h"

using namespace vxbank;
namespace Stream = VX::SrcMedia::Stream;

namespace {

constexpr VxPlayingID kPlayingID = 900;
constexpr VxUInt32 kMediaID = 4242;

// What the game's callbacks received.
struct Calls {
  struct Marker {
    VxUInt32 id, pos;
  };
  static inline std::vector<Marker> markers;
  static inline std::vector<VxDurationCallbackInfo> durations;
  static void Func(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == VX_MARKER) {
      const VxMarkerCallbackInfo* p = static_cast<const VxMarkerCallbackInfo*>(in_pInfo);
      markers.push_back({p->uIdentifier, p->uPosition});
    } else if (in_eType == VX_DURATION) {
      durations.push_back(*static_cast<const VxDurationCallbackInfo*>(in_pInfo));
    }
  }
};

class SrcMedia : public vxtest::MediaFixture {
 protected:
  void SetUp() override {
    MediaFixture::SetUp();
    m_pSavedPlaying = g_pPlayingMgr;
    g_pPlayingMgr = &m_playing;
    Calls::markers.clear();
    Calls::durations.clear();
    ASSERT_EQ(VX_Success, m_playing.AddPlayingID(kPlayingID, 1, 2, 0, &Calls::Func, nullptr, 0x4 | 0x8));
    ASSERT_EQ(VX_Success, m_voice.GetPendingMarkersQueue().Init());
    m_pbi.SetCbx(&m_voice);
  }
  void TearDown() override {
    delete m_pSrc;
    m_pSrc = nullptr;
    m_voice.GetPendingMarkersQueue().Term();
    m_playing.Term();
    g_pPlayingMgr = m_pSavedPlaying;
    MediaFixture::TearDown();
  }
  // The instance plays media in memory.
  void InMemory(Bytes& io_media, VxUInt16 in_uLoops = 1) {
    VxSrcTypeInfo info;
    info.sourceID = kMediaID;
    info.pluginID = 0x00010001;
    info.SetType(SrcTypeMemory);
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.GetMediaRef().pData = io_media.data();
    m_pbi.GetMediaRef().uSize = (VxUInt32)io_media.size();
    m_pbi.SetLooping(in_uLoops);
    m_pSrc = VxNew(VxMemID_Processing, CVxSrcMedia(&m_pbi, &CreateSrcMediaCodecPCM));
  }
  // The instance streams file in_id (optionally with a prefetch of its first bytes).
  void Streamed(VxFileID in_id, VxUInt16 in_uLoops = 1, Bytes* in_pPrefetch = nullptr) {
    VxSrcTypeInfo info;
    info.sourceID = kMediaID;
    info.fileID = in_id;
    info.pluginID = 0x00010001;
    info.SetType(SrcTypeFile);
    if (in_pPrefetch) {
      info.uFlags |= VxSrcTypeInfo::kPrefetched;
      m_pbi.GetMediaRef().pData = in_pPrefetch->data();
      m_pbi.GetMediaRef().uSize = (VxUInt32)in_pPrefetch->size();
    }
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.SetLooping(in_uLoops);
    m_pSrc = VxNew(VxMemID_Processing, CVxSrcMedia(&m_pbi, &CreateSrcMediaCodecPCM));
  }
  // Pulls buffers of up to in_uMax frames until the source ends (or in_uLimit frames), appending
  // the bytes handed out; returns the last result.
  VXRESULT Pull(Bytes& out_bytes, VxUInt16 in_uMax = 1024, size_t in_uLimit = (size_t)-1) {
    VXRESULT e = VX_DataReady;
    const VxUInt32 uBlock = m_pbi.GetMediaFormat().GetBlockAlign();
    while (e == VX_DataReady && out_bytes.size() / uBlock < in_uLimit) {
      VxVPLState st;
      st.SetRequestSize(in_uMax);
      m_pSrc->GetBuffer(st);
      e = st.result;
      if (st.HasData()) {
        const VxUInt8* p = static_cast<const VxUInt8*>(st.GetInterleavedData());
        out_bytes.insert(out_bytes.end(), p, p + (size_t)st.uValidFrames * uBlock);
        m_pSrc->ReleaseBuffer();
      }
    }
    return e;
  }
  size_t Count(VxUInt32 in_code) {
    size_t n = 0;
    for (const vxtest::LocalOutput& o : m_log.Outputs())
      if ((VxUInt32)o.eCode == in_code) ++n;
    return n;
  }

  CVxPlayingMgr m_playing;
  CVxPlayingMgr* m_pSavedPlaying = nullptr;
  CVxVPLSrcCbxNode m_voice;
  CVxPBI m_pbi{nullptr, nullptr, kPlayingID};
  CVxSrcMedia* m_pSrc = nullptr;
};

Bytes Frames(const Bytes& in_data, size_t in_from, size_t in_to, VxUInt32 in_block = 4) {
  return Bytes(in_data.begin() + in_from * in_block, in_data.begin() + in_to * in_block);
}
void Append(Bytes& io_to, const Bytes& in_more) { io_to.insert(io_to.end(), in_more.begin(), in_more.end()); }

// The source's private members, named for the layout check alone: an explicit instantiation may
// name them (the access check does not apply to its arguments).
template <class TAG, typename TAG::type M>
struct MemberOf {
  friend typename TAG::type Get(TAG) { return M; }
};
#define SRC_MEDIA_MEMBER(CLASS, NAME, ...)                \
  struct NAME##Tag {                                       \
    using type = __VA_ARGS__ CLASS::*;                     \
    friend type Get(NAME##Tag);                            \
  };                                                       \
  template struct MemberOf<NAME##Tag, &CVxSrcMedia::NAME>;
SRC_MEDIA_MEMBER(CVxVPLSrcNode, m_pCtx, CVxPBI*)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_Position, VX::SrcMedia::Position::State)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_uCodecFlags, VxUInt16)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_Stream, VX::SrcMedia::Stream::State)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_pCodec, IVxSrcMediaCodec*)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_markers, CVxMarkers)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_Header, VX::SrcMedia::Header)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_EnvelopeState, VX::SrcMedia::EnvelopeAnalyzer::State)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_TimeSkip, VX::SrcMedia::VirtualVoice::TimeSkipState)
SRC_MEDIA_MEMBER(CVxSrcMedia, m_pHeaderBuffer, VxUInt8*)
#undef SRC_MEDIA_MEMBER

// Where a member of the source lies: its first byte and one past its last, from the object's start.
struct Span {
  size_t uBegin, uEnd;
};
template <class TAG>
Span SpanOf(const CVxSrcMedia& in_src, TAG in_tag) {
  const auto& member = in_src.*Get(in_tag);
  const size_t uBegin = (size_t)(reinterpret_cast<const char*>(&member) - static_cast<const char*>(dynamic_cast<const void*>(&in_src)));
  return {uBegin, uBegin + sizeof(member)};
}

}  // namespace

TEST_F(SrcMedia, MemoryMediaHandsOutItsOwnBytesAndEndsAtTheTotal) {
  VxmPcm m;
  m.data = IndexedPcmSamples(5000, 2);
  Bytes media = WritePcmVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  EXPECT_EQ(48000u, m_pbi.GetMediaFormat().uSampleRate);
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out));
  EXPECT_EQ(m.data, out);
  EXPECT_EQ(5000u, m_pSrc->GetPosition().uCurSample);
  EXPECT_FLOAT_EQ(5000.0f * 1000.0f / 48000.0f, m_pSrc->GetDuration());
  EXPECT_EQ(&VxWaveChannelMappingFunc, m_pSrc->GetChannelMappingFunc());
  EXPECT_TRUE(m_pSrc->MustRelocatePitchInputBufferOnMediaRelocation());
  EXPECT_EQ(0u, m_log.Count());
}

// Every buffer of a voice reads the source's object pointer, its instance, position, codec flags
// and marks (the pitch node's questions, before the buffer), stream, codec and markers: they lie
// together from the object's start, in three lines when it starts on a 32-byte boundary and four
// at most otherwise, instead of five or six spread over the whole object; what is read at start,
// seek, virtual time or analysis only comes after them.
TEST_F(SrcMedia, TheFieldsEveryBufferReadsLieTogetherAtTheStartOfTheSource) {
  VxmPcm m;
  m.data = IndexedPcmSamples(64, 2);
  Bytes media = WritePcmVxm(m);
  InMemory(media);
  const CVxSrcMedia& src = *m_pSrc;
  const Span hot[] = {SpanOf(src, m_pCtxTag()),  SpanOf(src, m_PositionTag()), SpanOf(src, m_uCodecFlagsTag()),
                      SpanOf(src, m_StreamTag()), SpanOf(src, m_pCodecTag()),   SpanOf(src, m_markersTag())};
  const Span cold[] = {SpanOf(src, m_HeaderTag()), SpanOf(src, m_EnvelopeStateTag()), SpanOf(src, m_TimeSkipTag()),
                       SpanOf(src, m_pHeaderBufferTag())};
  size_t uHotEnd = 0;
  for (const Span& h : hot) uHotEnd = h.uEnd > uHotEnd ? h.uEnd : uHotEnd;
  EXPECT_LE(uHotEnd + 32, 3u * 64) << uHotEnd << " bytes";
  for (const Span& c : cold) EXPECT_GE(c.uBegin, uHotEnd) << c.uBegin;
}

TEST_F(SrcMedia, LoopCountPlaysTheRegionThatManyTimes) {
  VxmPcm m;
  m.data = IndexedPcmSamples(5000, 2);
  m.hasLoop = true;
  m.loopStart = 1000;
  m.loopEnd = 2999;
  Bytes media = WritePcmVxm(m);
  InMemory(media, 3);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  EXPECT_FLOAT_EQ((5000.0f + 2 * 2000.0f) * 1000.0f / 48000.0f, m_pSrc->GetDuration());
  Bytes expected = Frames(m.data, 0, 3000);
  Append(expected, Frames(m.data, 1000, 3000));
  Append(expected, Frames(m.data, 1000, 5000));
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out, 700));
  EXPECT_EQ(expected.size(), out.size());
  EXPECT_TRUE(expected == out);
}

TEST_F(SrcMedia, LoopCountOneEndsExactlyAtTheTotal) {
  VxmPcm m;
  m.data = IndexedPcmSamples(2048, 2);
  Bytes media = WritePcmVxm(m);
  InMemory(media, 1);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VxVPLState a;
  a.SetRequestSize(1024);
  m_pSrc->GetBuffer(a);
  EXPECT_EQ(VX_DataReady, a.result);
  m_pSrc->ReleaseBuffer();
  VxVPLState b;
  b.SetRequestSize(1024);
  m_pSrc->GetBuffer(b);
  EXPECT_EQ(1024, b.uValidFrames);
  EXPECT_EQ(VX_NoMoreData, b.result);  // reached the total with this very buffer
  m_pSrc->ReleaseBuffer();
}

TEST_F(SrcMedia, StreamedMediaInOddBufferSizesHandsOutEveryFrame) {
  AddDeviceWithBuffers(2050);
  VxmPcm m;
  m.data = IndexedPcmSamples(9000, 2);
  m.markers = {{1, 10, true, "a"}};
  AddMediaFile(11, WritePcmVxm(m));
  Streamed(11);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  EXPECT_FALSE(m_pSrc->IsAnalysisInPlace());
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out));
  EXPECT_TRUE(m.data == out);
  EXPECT_EQ(0u, m_log.Count());
}

TEST_F(SrcMedia, HeaderOverThreeStreamBuffersStartsAfterTheThird) {
  AddDeviceWithBuffers(2048);
  VxmPcm m;
  m.data = IndexedPcmSamples(3000, 2);
  for (VxUInt32 i = 0; i < 40; ++i) m.markers.push_back({i + 1, i * 50, true, std::string(90, (char)('a' + i % 26))});
  const Bytes file = WritePcmVxm(m);
  const VxUInt32 dataOffset = DataOffsetOf(file);
  ASSERT_GT(dataOffset, 2u * 2048);
  ASSERT_LT(dataOffset, 3u * 2048);
  AddMediaFile(12, file);
  Streamed(12);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  // The third buffer is current, its cursor at the data: the data offset minus the first two.
  EXPECT_EQ(dataOffset, m_pSrc->GetStreamState().uCurFileOffset);
  EXPECT_EQ(3u * 2048 - dataOffset, m_pSrc->GetStreamState().uSizeLeft);
  ASSERT_EQ(40u, m_pSrc->GetMarkers().Count());
  EXPECT_EQ(std::string(90, 'z'), m_pSrc->GetMarkers().Markers()[25].strLabel);
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out));
  EXPECT_TRUE(m.data == out);
  EXPECT_EQ(0u, Count(17));  // "too large" is never posted: the source reads on
}

TEST_F(SrcMedia, PrefetchedStreamContinuesBehindThePrefetchAcrossTheHeader) {
  AddDeviceWithBuffers(4096);
  VxmPcm m;
  m.data = IndexedPcmSamples(6000, 2);
  m.hasAnalysis = true;
  m.mediaGain = 0.5f;
  m.envelope = {{0, 0}};
  const Bytes file = WritePcmVxm(m);
  AddMediaFile(13, file);
  Bytes prefetch(file.begin(), file.begin() + 1000);
  Streamed(13, 1, &prefetch);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  EXPECT_TRUE(m_pSrc->IsAnalysisInPlace());  // the header lies in the prefetch, which stays
  EXPECT_FLOAT_EQ(0.5f, m_pSrc->GetNormalization());
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out));
  EXPECT_TRUE(m.data == out);
}

TEST_F(SrcMedia, StreamedFileWithoutDataIsRefusedInsteadOfReadForever) {
  AddDeviceWithBuffers(2048);
  // A header whose "data" never comes: the file ends inside its metadata.
  const Bytes noData = RiffBuilder().chunk("fmt ", FmtPayload(VxmPcm())).chunk("JUNK", Bytes(5000, 1)).finish();
  AddMediaFile(14, noData);
  Streamed(14);
  EXPECT_EQ(VX_InvalidFile, m_pSrc->StartStream(nullptr, 0));
  EXPECT_EQ(1u, Count(16));
  EXPECT_EQ(0u, Count(17));
}

TEST_F(SrcMedia, BrokenMediaIsRefusedWithItsCode) {
  struct Case {
    const char* name;
    Bytes media;
    VXRESULT result;
    VxUInt32 code;
  };
  VxmPcm ok;
  ok.data = IndexedPcmSamples(100, 2);
  auto edit = [&](auto in_f) {
    VxmPcm m = ok;
    in_f(m);
    return WritePcmVxm(m);
  };
  const Bytes full = WritePcmVxm(ok);
  const std::vector<Case> cases = {
      {"loop start at its end", edit([](VxmPcm& m) { m.hasLoop = true; m.loopStart = 50; m.loopEnd = 50; }),
       VX_InvalidFile, 16},
      {"loop start past its end", edit([](VxmPcm& m) { m.hasLoop = true; m.loopStart = 60; m.loopEnd = 50; }),
       VX_InvalidFile, 16},
      {"loop end past the data", edit([](VxmPcm& m) { m.hasLoop = true; m.loopEnd = 500; }), VX_InvalidFile, 16},
      // The codec gives no code of its own: the source tells the parser's for its answer.
      {"format tag 2", edit([](VxmPcm& m) { m.formatTag = 2; }), VX_FileFormatMismatch, 62},
      {"rate 0", edit([](VxmPcm& m) { m.sampleRate = 0; }), VX_InvalidFile, 16},
      {"no data frames", edit([](VxmPcm& m) { m.data.clear(); }), VX_InvalidFile, 16},
      {"channel word of 6 channels", edit([](VxmPcm& m) { m.rawChannelWord = true; m.channelWord = 0x60F106; }),
       VX_InvalidFile, 16},
      {"data before fmt", RiffBuilder().chunk("data", ok.data).chunk("fmt ", FmtPayload(ok)).finish(), VX_InvalidFile, 16},
      {"RIFX", [&] { Bytes b = full; b[3] = 'X'; return b; }(), VX_InvalidFile, 16},
      {"ends in the header", Bytes(full.begin(), full.begin() + 30), VX_InvalidFile, 16},
  };
  for (const Case& c : cases) {
    Bytes media = c.media;
    InMemory(media);
    const size_t before = m_log.Count();
    EXPECT_EQ(c.result, m_pSrc->StartStream(nullptr, 0)) << c.name;
    const std::vector<vxtest::LocalOutput> outs = m_log.Outputs();
    EXPECT_EQ(before + (c.code ? 1 : 0), outs.size()) << c.name;
    if (c.code && outs.size() > before) {
      EXPECT_EQ(c.code, (VxUInt32)outs.back().eCode) << c.name;
      EXPECT_EQ(kPlayingID, outs.back().playingID) << c.name;
    }
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

TEST_F(SrcMedia, EveryTruncationOfMemoryMediaIsRefused) {
  VxmPcm m;
  m.data = IndexedPcmSamples(300, 2);
  m.markers = {{1, 5, true, "x"}, {2, 200, false, ""}};
  m.hasLoop = true;
  m.loopStart = 10;
  m.loopEnd = 250;
  m.hasAnalysis = true;
  m.envelope = {{0, 1}, {100, 2}};
  const Bytes full = WritePcmVxm(m);
  for (size_t len = 1; len <= full.size(); ++len) {
    // An exact heap block: ASan catches any read past it.
    Bytes media(full.begin(), full.begin() + len);
    media.shrink_to_fit();
    InMemory(media, 2);
    const size_t before = Count(16);
    const VXRESULT e = m_pSrc->StartStream(nullptr, 0);
    if (len < full.size()) {
      EXPECT_EQ(VX_InvalidFile, e) << len;
      EXPECT_EQ(before + 1, Count(16)) << len;
    } else {
      ASSERT_EQ(VX_Success, e);
      Bytes out;
      EXPECT_EQ(VX_NoMoreData, Pull(out, 64));
      Bytes expected = Frames(m.data, 0, 251);
      Append(expected, Frames(m.data, 10, 300));
      EXPECT_TRUE(expected == out);
    }
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

TEST_F(SrcMedia, StreamedFileEndingInsideItsDataFailsAfterItsFrames) {
  AddDeviceWithBuffers(2048);
  VxmPcm m;
  m.data = IndexedPcmSamples(3000, 2);
  const Bytes full = WritePcmVxm(m);
  const VxUInt32 dataOffset = DataOffsetOf(full);
  for (size_t cut : {(size_t)dataOffset + 2, (size_t)dataOffset + 4001, (size_t)dataOffset + 6000}) {
    AddMediaFile(20, Bytes(full.begin(), full.begin() + cut));
    Streamed(20);
    ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0)) << cut;
    Bytes out;
    VXRESULT e = Pull(out);
    if (e == VX_NoDataReady) e = Pull(out);  // a split frame waits once for bytes that never come
    EXPECT_EQ(VX_Fail, e) << cut;
    EXPECT_TRUE(Frames(m.data, 0, out.size() / 4) == out) << cut;
    EXPECT_EQ((cut - dataOffset) / 4, out.size() / 4) << cut;
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

TEST_F(SrcMedia, SeeksInsideTheBufferPastTheEndAndToMarkers) {
  VxmPcm m;
  m.data = IndexedPcmSamples(4000, 2);
  m.markers = {{5, 3000, false, ""}};
  Bytes media = WritePcmVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VxVPLState st;
  st.SetRequestSize(100);
  m_pSrc->GetBuffer(st);
  ASSERT_EQ(100, st.uValidFrames);
  const VxUInt8* pFirst = static_cast<const VxUInt8*>(st.GetInterleavedData());
  m_pSrc->ReleaseBuffer();
  // Inside the current (whole-media) buffer: the same buffer is reused, cursor moved.
  ASSERT_EQ(VX_Success, m_pSrc->SeekTo(1000, 1));
  EXPECT_EQ(0u, m_pbi.GetSourceOffsetRemainder());
  VxVPLState after;
  after.SetRequestSize(100);
  m_pSrc->GetBuffer(after);
  EXPECT_EQ(pFirst + 1000 * 4 - 0, static_cast<const VxUInt8*>(after.GetInterleavedData()) + 0);
  EXPECT_EQ(1100u, m_pSrc->GetPosition().uCurSample);
  m_pSrc->ReleaseBuffer();
  // At or past the total: refused with code 56.
  EXPECT_EQ(VX_Fail, m_pSrc->SeekTo(4000, 1));
  EXPECT_EQ(1u, Count(56));
  // Snapped to the nearest marker; a media without markers posts code 54 and keeps the position.
  m_pbi.SetSourceSeekFrames(2500, true);  // core rate 48000 = media rate
  ASSERT_EQ(VX_Success, m_pSrc->ChangeSourcePosition());
  EXPECT_EQ(3000u, m_pSrc->GetPosition().uCurSample);
  delete m_pSrc;
  VxmPcm plain;
  plain.data = IndexedPcmSamples(4000, 2);
  Bytes media2 = WritePcmVxm(plain);
  InMemory(media2);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  m_pbi.SetSourceSeekPercent(0.25f, true);
  ASSERT_EQ(VX_Success, m_pSrc->ChangeSourcePosition());
  EXPECT_EQ(1000u, m_pSrc->GetPosition().uCurSample);
  EXPECT_EQ(1u, Count(54));
  Bytes out;
  Pull(out, 1024, 10);
  EXPECT_TRUE(Frames(plain.data, 1000, 1010) == Bytes(out.begin(), out.begin() + 40));
}

TEST_F(SrcMedia, SeekRequestedBeforeTheStartIsAppliedByIt) {
  AddDeviceWithBuffers(4096);
  VxmPcm m;
  m.data = IndexedPcmSamples(8000, 2);
  AddMediaFile(15, WritePcmVxm(m));
  Streamed(15);
  m_pbi.SetSourceSeekFrames(5001, false);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  EXPECT_EQ(5001u, m_pSrc->GetPosition().uCurSample);
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out));
  EXPECT_TRUE(Frames(m.data, 5001, 8000) == out);
}

namespace {
// A codec that decodes ahead: it hands out buffers of exactly the frames asked for, reporting
// them all as consumed, across the loop point (the position wraps inside one buffer).
class DecodeAheadCodec : public IVxSrcMediaCodec {
 public:
  Result Init(const VX::SrcMedia::Header& in_h, VX::SrcMedia::CodecInfo& out_info, const InitialCodecState&) override {
    out_info.format.SetAll(48000, VxChannelConfig::Standard(0x3), 16, 4, VX_INT, VX_INTERLEAVED);
    out_info.uSampleRate = 48000;
    out_info.uTotalSamples = in_h.uDataSize / 4;
    out_info.heuristics.fThroughput = 192.0f;
    out_info.heuristics.uLoopStart = in_h.uDataOffset;
    out_info.heuristics.uLoopEnd = in_h.uDataOffset + in_h.uDataSize;
    return VX_Success;
  }
  Result Warmup(VX::SrcMedia::Stream::State&) override { return VX_Success; }
  void Term() override {}
  Result PrepareNextBuffer(VX::SrcMedia::Stream::State&, const VX::SrcMedia::Position::State&, const PitchInfo&,
                           bool) override {
    return VX_Success;
  }
  Result GetBuffer(VX::SrcMedia::Stream::State&, VxUInt16 in_uMax, BufferInfo& io_info) override {
    io_info.Buffer.AttachInterleavedData(m_samples, in_uMax, in_uMax, VxChannelConfig::Standard(0x3));
    io_info.uSrcFrames = in_uMax;
    return VX_DataReady;
  }
  void ReleaseBuffer(VX::SrcMedia::Stream::State&) override {}
  void VirtualOn() override {}
  Result VirtualOff() override { return VX_Success; }
  Result FindClosestFileOffset(VxUInt32 in_u, SeekInfo& out_s) override {
    out_s = {in_u, 0, in_u * 4};
    return VX_Success;
  }
  Result Seek(VX::SrcMedia::Stream::State&, const SeekInfo&, VxUInt32, VxUInt16) override { return VX_Success; }
  void StopLooping(const VX::SrcMedia::Position::State&) override {}
  Result SwitchToNext(IVxSrcMediaCodec*) override { return VX_Success; }

 private:
  VxInt16 m_samples[2 * 1024] = {};
};
IVxSrcMediaCodec* CreateDecodeAhead(const VX::SrcMedia::Header&) { return VxNew(VxMemID_Processing, DecodeAheadCodec()); }
}  // namespace

TEST_F(SrcMedia, LoopEndInsideOneBufferKeepsTheMarkersOfBothSides) {
  VxmPcm m;
  m.data = IndexedPcmSamples(1000, 2);
  m.hasLoop = true;
  m.loopStart = 100;
  m.loopEnd = 899;
  m.markers = {{1, 890, false, ""}, {2, 105, false, ""}, {3, 150, false, ""}};
  Bytes media = WritePcmVxm(m);
  InMemory(media, 0);
  delete m_pSrc;
  m_pSrc = VxNew(VxMemID_Processing, CVxSrcMedia(&m_pbi, &CreateDecodeAhead));
  m_pbi.SetRegisteredNotif(VX_NOTIF_MARKER);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  ASSERT_EQ(VX_Success, m_pSrc->SeekTo(880, 0));
  VxVPLState st;
  st.SetRequestSize(64);  // 880..899 then 100..143
  m_pSrc->GetBuffer(st);
  EXPECT_EQ(VX_DataReady, st.result);
  EXPECT_EQ(144u, m_pSrc->GetPosition().uCurSample);
  const VxMarkerNotificationRange q = m_voice.GetPendingMarkersQueue().Front();
  ASSERT_EQ(2u, q.uLength);
  EXPECT_EQ(0u, st.uPendingMarkerIndex);
  EXPECT_EQ(2u, st.uPendingMarkerLength);  // one run for the one buffer
  EXPECT_EQ(1u, q.pMarkers[0].marker.dwIdentifier);  // 890, before the loop point
  EXPECT_EQ(2u, q.pMarkers[1].marker.dwIdentifier);  // 105, after it
  EXPECT_LT(q.pMarkers[0].uOffsetInBuffer, 64u);
  EXPECT_LT(q.pMarkers[1].uOffsetInBuffer, 64u);
  m_pSrc->ReleaseBuffer();
}

TEST_F(SrcMedia, VirtualBehaviours) {
  AddDeviceWithBuffers(4096);
  VxmPcm m;
  m.data = IndexedPcmSamples(20000, 2);
  m.hasLoop = true;
  m.loopStart = 2000;
  m.loopEnd = 9999;
  m.markers = {{7, 3000, false, ""}};
  AddMediaFile(16, WritePcmVxm(m));
  m_pbi.SetRegisteredNotif(VX_NOTIF_MARKER);

  // From the beginning: the stream goes away and comes back at 0.
  Streamed(16, 0);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  Bytes out;
  Pull(out, 1000, 1000);
  const VxUInt32 uPlayed = m_pSrc->GetPosition().uCurSample;
  ASSERT_LT(uPlayed, 3000u);
  m_pSrc->VirtualOn(VxVirtualQueueBehavior_FromBeginning);
  EXPECT_EQ(nullptr, m_pSrc->GetStreamState().pStream);
  EXPECT_TRUE(m_pSrc->IsCodecVirtual());
  VxUInt32 frames = 2500;
  EXPECT_EQ(VX_DataReady, m_pSrc->TimeSkip(frames));
  EXPECT_EQ(uPlayed + 2500, m_pSrc->GetPosition().uCurSample);
  ASSERT_EQ(1u, Calls::markers.size());  // the marker at 3000 was skipped over: notified at once
  EXPECT_EQ(7u, Calls::markers[0].id);
  ASSERT_EQ(VX_Success, m_pSrc->VirtualOff(VxVirtualQueueBehavior_FromBeginning, false));
  EXPECT_EQ(0u, m_pSrc->GetPosition().uCurSample);
  out.clear();
  Pull(out, 1000, 500);
  EXPECT_TRUE(Frames(m.data, 0, out.size() / 4) == out);
  delete m_pSrc;
  m_pSrc = nullptr;

  // From the elapsed time: back where the time skip got to, wrapped into the loop region.
  Streamed(16, 0);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  m_pSrc->VirtualOn(VxVirtualQueueBehavior_FromElapsedTime);
  frames = 10000;
  m_pSrc->TimeSkip(frames);  // 0 → 10000 = loop end + 1: wraps to 2000
  EXPECT_EQ(2000u, m_pSrc->GetPosition().uCurSample);
  frames = 1234;
  m_pSrc->TimeSkip(frames);
  frames = 1000;
  m_pSrc->TimeSkip(frames);
  ASSERT_EQ(4234u, m_pSrc->GetPosition().uCurSample);
  ASSERT_EQ(VX_Success, m_pSrc->VirtualOff(VxVirtualQueueBehavior_FromElapsedTime, false));
  out.clear();
  Pull(out, 1000, 300);
  EXPECT_TRUE(Frames(m.data, 4234, 4234 + out.size() / 4) == out);
  delete m_pSrc;
  m_pSrc = nullptr;

  // Resume: stream and codec kept; playback goes on with the next bytes.
  Streamed(16, 0);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  out.clear();
  Pull(out, 1000, 1000);
  m_pSrc->VirtualOn(VxVirtualQueueBehavior_Resume);
  EXPECT_NE(nullptr, m_pSrc->GetStreamState().pStream);
  EXPECT_FALSE(m_pSrc->IsCodecVirtual());
  ASSERT_EQ(VX_Success, m_pSrc->VirtualOff(VxVirtualQueueBehavior_Resume, false));
  Pull(out, 1000, 2000);
  EXPECT_TRUE(Frames(m.data, 0, out.size() / 4) == out);
}

TEST_F(SrcMedia, StopLoopingPlaysOnToTheEnd) {
  VxmPcm m;
  m.data = IndexedPcmSamples(3000, 2);
  m.hasLoop = true;
  m.loopStart = 500;
  m.loopEnd = 1499;
  Bytes media = WritePcmVxm(m);
  InMemory(media, 0);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  Bytes out;
  Pull(out, 700, 1600);  // one wrap: 0..1499, then 500..
  ASSERT_EQ(VX_Success, m_pSrc->StopLooping());
  EXPECT_EQ(VX_NoMoreData, Pull(out, 700));
  Bytes expected = Frames(m.data, 0, 1500);
  Append(expected, Frames(m.data, 500, 3000));
  EXPECT_TRUE(expected == out) << out.size() / 4;
}

TEST_F(SrcMedia, CreatePicksTheSourceAndReportsWhatItCannot) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::Init(nullptr));
  VxSrcTypeInfo info;
  info.sourceID = kMediaID;
  m_pbi.SetSrcTypeInfo(info);
  CVxVPLSrcNode* p = CVxVPLSrcNode::Create(SrcTypeMemory, 0x00010001, &m_pbi);
  ASSERT_NE(nullptr, p);
  EXPECT_NE(nullptr, dynamic_cast<CVxSrcMedia*>(p));
  VxDelete(VxMemID_Processing, p);
  p = CVxVPLSrcNode::Create(SrcTypeFile, 0x00010001, &m_pbi);
  EXPECT_NE(nullptr, dynamic_cast<CVxSrcMedia*>(p));
  VxDelete(VxMemID_Processing, p);
  EXPECT_EQ(0u, m_log.Count());
  EXPECT_EQ(nullptr, CVxVPLSrcNode::Create(SrcTypeMemory, 0x0000FFFF, &m_pbi));  // codec 0
  EXPECT_EQ(1u, Count(48));
  EXPECT_EQ(nullptr, CVxVPLSrcNode::Create(SrcTypeNone, 0x00010001, &m_pbi));
  EXPECT_EQ(2u, Count(48));
  EXPECT_EQ(nullptr, CVxVPLSrcNode::Create(SrcTypeNone, 0x00010001, nullptr));  // no instance: no message
  EXPECT_EQ(2u, Count(48));
  // A codec nothing registers: the voice's one message names its media and sound with the codec.
  EXPECT_EQ(nullptr, CVxVPLSrcNode::Create(SrcTypeMemory, 0x00090001, &m_pbi));
  ASSERT_EQ(1u, Count(VX::Monitor::ErrorCode_GameMessage));
  for (const vxtest::LocalOutput& o : m_log.Outputs()) {
    if (o.eCode != VX::Monitor::ErrorCode_GameMessage) continue;
    EXPECT_NE(o.message.find("Media " + std::to_string(kMediaID) + " of sound "), std::string::npos) << o.message;
  }
  CVxEffectsMgr::Term();
}

TEST_F(SrcMedia, StartReportsTheDurationScaledByPitch) {
  VxmPcm m;
  m.data = IndexedPcmSamples(4800, 2);  // 100 ms
  Bytes media = WritePcmVxm(m);
  struct Case {
    VxReal32 cents;
    VxReal32 scaled;
  };
  m_pbi.SetRegisteredNotif(VX_DURATION);  // as the instance's Init copies its playing ID's flags
  for (const Case& c : {Case{0.0f, 100.0f}, Case{1200.0f, 50.0f}, Case{-1200.0f, 200.0f}}) {
    InMemory(media);
    VxSoundParams sp;
    sp.AddToPitch(c.cents);
    m_pbi.SetEffectiveParams(sp);
    Calls::durations.clear();
    ASSERT_EQ(VX_Success, m_pSrc->FetchStreamedData());
    EXPECT_TRUE(m_pSrc->IsSourceInitialized());
    m_pSrc->Start();
    ASSERT_EQ(1u, Calls::durations.size());
    EXPECT_FLOAT_EQ(100.0f, Calls::durations[0].fDuration);
    EXPECT_FLOAT_EQ(c.scaled, Calls::durations[0].fEstimatedDuration);
    EXPECT_EQ(kMediaID, Calls::durations[0].mediaID);
    EXPECT_FALSE(Calls::durations[0].bStreaming);
    EXPECT_FLOAT_EQ(c.scaled, m_pbi.GetPlayDuration());
    delete m_pSrc;
    m_pSrc = nullptr;
  }
  // Not started: 0 and 0.
  InMemory(media);
  Calls::durations.clear();
  m_pSrc->Start();
  ASSERT_EQ(1u, Calls::durations.size());
  EXPECT_EQ(0.0f, Calls::durations[0].fDuration);
  EXPECT_EQ(0.0f, Calls::durations[0].fEstimatedDuration);
}

TEST_F(SrcMedia, NodeDefaultsWithoutInputOrAnalysis) {
  VxmPcm m;
  m.data = IndexedPcmSamples(10, 2);
  Bytes media = WritePcmVxm(m);
  InMemory(media);
  m_pbi.SetNormalizeLoudness(true);
  EXPECT_EQ(1.0f, m_pSrc->GetNormalization());
  ASSERT_EQ(VX_Success, m_pSrc->FetchStreamedData());
  EXPECT_EQ(VX_Success, m_pSrc->FetchStreamedData());  // started already: nothing touched
  EXPECT_EQ(1.0f, m_pSrc->GetNormalization());
  EXPECT_EQ(0.0f, m_pSrc->GetAnalyzedEnvelope(0));
  // A node without input.
  struct Plain : CVxVPLNode {
    void ReleaseBuffer() override {}
    VXRESULT TimeSkip(VxUInt32&) override { return VX_Success; }
  } node;
  EXPECT_EQ(VX_Fail, node.Seek());
  EXPECT_EQ(VX_Success, node.VirtualOff(VxVirtualQueueBehavior_Resume, false));
  EXPECT_EQ(0.0f, node.GetPitch());
  EXPECT_EQ(nullptr, node.GetChannelMappingFunc());
  node.Connect(m_pSrc);
  EXPECT_EQ(&VxWaveChannelMappingFunc, node.GetChannelMappingFunc());
}

TEST_F(SrcMedia, FrameSplitRightAfterTheHeaderIsCompletedFromTheNextBuffer) {
  // Data at 2048 in stream buffers of 2050 bytes: the first buffer holds half a frame of data.
  AddDeviceWithBuffers(2050);
  VxmPcm m;
  m.data = IndexedPcmSamples(2000, 2);
  const Bytes file = RiffBuilder().chunk("fmt ", FmtPayload(m)).chunk("JUNK", Bytes(1988, 0)).chunk("data", m.data).finish();
  ASSERT_EQ(2048u, DataOffsetOf(file));
  AddMediaFile(21, file);
  Streamed(21);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out));
  EXPECT_TRUE(m.data == out);
}

TEST_F(SrcMedia, PlayPositionAndBufferingReachTheRepository) {
  CVxPositionRepository repo;
  CVxPositionRepository* pSaved = g_pPositionRepository;
  g_pPositionRepository = &repo;
  AddDeviceWithBuffers(4096);
  VxmPcm m;
  m.data = IndexedPcmSamples(10000, 2);
  m.hasAnalysis = true;
  m.loudnessGain = 0.25f;
  m.mediaGain = 2.0f;
  m.envelopePeak = 1.0f;
  m.envelope = {{0, 0}, {5000, 10}};
  AddMediaFile(22, WritePcmVxm(m));
  Streamed(22);
  m_pbi.SetRegisteredNotif(0x100000 | 0x400000);
  m_pbi.SetNormalizeLoudness(true);
  ASSERT_EQ(VX_Success, m_pSrc->FetchStreamedData());
  EXPECT_FLOAT_EQ(0.5f, m_pSrc->GetNormalization());
  m_pSrc->Start();
  CVxPositionRepository::Entry e;
  ASSERT_TRUE(repo.GetEntry(kPlayingID, m_pSrc, e));
  Bytes out;
  Pull(out, 1000, 2500);
  const VxUInt32 cur = m_pSrc->GetPosition().uCurSample;
  // The envelope 100 frames behind the position (what the pitch node still holds).
  const VxReal32 fExpected = -(10.0f * (VxReal32)(cur - 100) / 5000.0f) - 1.0f;
  EXPECT_FLOAT_EQ(fExpected, m_pSrc->GetAnalyzedEnvelope(100));
  m_pbi.SetSourceSeekFrames(7000, false);
  ASSERT_EQ(VX_Success, m_pSrc->Seek());
  ASSERT_TRUE(repo.GetEntry(kPlayingID, m_pSrc, e));
  EXPECT_TRUE(e.bHasPosition);
  EXPECT_EQ(7000u, e.posInfo.uStartPos);
  EXPECT_EQ(0.0f, e.posInfo.fLastRate);
  EXPECT_EQ(10000u, e.posInfo.uFileEnd);
  EXPECT_EQ(48000u, e.posInfo.uSampleRate);
  VxVPLState st;
  st.SetRequestSize(64);
  m_pSrc->GetBuffer(st);  // refreshes the buffering
  VxInt32 iBufferingMs = -1;
  VXRESULT eBuffering = VX_Fail;
  ASSERT_EQ(VX_Success, repo.GetBuffering(kPlayingID, iBufferingMs, eBuffering));
  EXPECT_GE(iBufferingMs, 0);
  EXPECT_NE(VX_Fail, eBuffering);
  m_pSrc->ReleaseBuffer();
  m_pSrc->Term(VxCtxDestroyReason_Finished);
  EXPECT_FALSE(repo.GetEntry(kPlayingID, m_pSrc, e));
  EXPECT_TRUE(m_pbi.IsDestroyPending());
  g_pPositionRepository = pSaved;
}

TEST_F(SrcMedia, StreamedLoopsWrapAtTheLoopEndAndStopLoopingPlaysTheFetchedPass) {
  AddDeviceWithBuffers(2050);
  VxmPcm m;
  m.data = IndexedPcmSamples(6000, 2);
  m.hasLoop = true;
  m.loopStart = 700;
  m.loopEnd = 3299;
  AddMediaFile(23, WritePcmVxm(m));
  Streamed(23, 3);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  Bytes expected = Frames(m.data, 0, 3300);
  Append(expected, Frames(m.data, 700, 3300));
  Append(expected, Frames(m.data, 700, 6000));
  Bytes out;
  EXPECT_EQ(VX_NoMoreData, Pull(out, 1024));
  EXPECT_EQ(expected.size(), out.size());
  EXPECT_TRUE(expected == out);
  delete m_pSrc;
  m_pSrc = nullptr;

  // Endless, then stop looping in the middle of a pass: the rest of that pass, then on to the end.
  Streamed(23, 0);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  out.clear();
  Pull(out, 1024, 4000);  // past the first wrap
  const size_t played = out.size() / 4;
  ASSERT_GT(played, 3300u);
  ASSERT_EQ(VX_Success, m_pSrc->StopLooping());
  EXPECT_EQ(VX_NoMoreData, Pull(out, 1024));
  Bytes expected2 = Frames(m.data, 0, 3300);
  const VxUInt32 cur = 700 + (VxUInt32)(played - 3300);
  Append(expected2, Frames(m.data, 700, cur));
  // The stream may already have fetched the next pass: then that pass plays once more.
  const size_t tail = out.size() / 4 - played;
  Bytes restOnce = Frames(m.data, cur, 6000);
  Bytes restTwice = Frames(m.data, cur, 3300);
  Append(restTwice, Frames(m.data, 700, 6000));
  Bytes got(out.begin() + played * 4, out.end());
  EXPECT_TRUE(got == restOnce || got == restTwice) << tail;
  EXPECT_TRUE(Bytes(out.begin(), out.begin() + played * 4) == expected2);
}
