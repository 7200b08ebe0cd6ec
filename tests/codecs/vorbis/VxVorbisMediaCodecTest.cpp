// The Vorbis media codec in the media source, from memory and streamed in small stream buffers:
// every frame against libvorbis's and stb_vorbis's float decodes of the same stream over the
// writer's modes, seeks against the straight decode, loops with their trims, split packets, and
// media whose fields lie.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "codecs/vorbis/VorbisMediaSupport.h"
#include "codecs/vorbis/VxSrcMediaCodecVorbis.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPBI.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/MediaTestSupport.h"
#include "voice/VxSrcMedia.h"

using namespace vxtest;
using vxbank::Bytes;

namespace {

constexpr VxPlayingID kPlayingID = 902;
constexpr VxFileID kFileID = 778;
constexpr VxUInt32 kVorbisCodec = 0x00040001;

class VorbisSource : public MediaFixture {
 protected:
  // Streamed media come in stream buffers of 2050 bytes (the stream's least): most packets lie
  // inside one, some are split across two, some prefixes too.
  static constexpr VxUInt32 kBufferSize = 2050;
  void SetUp() override {
    MediaFixture::SetUp();
    AddDeviceWithBuffers(kBufferSize);
  }
  void TearDown() override {
    m_pSrc.reset();
    EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries()) << "a setup reference was not given back";
    MediaFixture::TearDown();
  }
  void InMemory(Bytes& io_media, VxUInt16 in_uLoops = 1) {
    VxSrcTypeInfo info;
    info.sourceID = 1;
    info.pluginID = kVorbisCodec;
    info.SetType(SrcTypeMemory);
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.GetMediaRef().pData = io_media.data();
    m_pbi.GetMediaRef().uSize = (VxUInt32)io_media.size();
    m_pbi.SetLooping(in_uLoops);
    m_pSrc.reset(VxNew(VxMemID_Processing, CVxSrcMedia(&m_pbi, &CreateVorbisCodec)));
  }
  void Streamed(const Bytes& in_media, VxUInt16 in_uLoops = 1) {
    AddMediaFile(kFileID, in_media);
    VxSrcTypeInfo info;
    info.sourceID = 1;
    info.fileID = kFileID;
    info.pluginID = kVorbisCodec;
    info.SetType(SrcTypeFile);
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.SetLooping(in_uLoops);
    m_pSrc.reset(VxNew(VxMemID_Processing, CVxSrcMedia(&m_pbi, &CreateVorbisCodec)));
  }
  void Open(Bytes& io_media, bool in_bStreamed, VxUInt16 in_uLoops = 1) {
    if (in_bStreamed)
      Streamed(io_media, in_uLoops);
    else
      InMemory(io_media, in_uLoops);
  }
  // Pulls every buffer (at most in_uMaxFrames frames in all) as planes; the last result.
  VXRESULT Pull(VorbisPlanes& out, size_t in_uMaxFrames = 1u << 24, std::vector<VxUInt32>* out_pSizes = nullptr) {
    VXRESULT e = VX_DataReady;
    const VxUInt32 uCh = m_pbi.GetMediaFormat().channelConfig.uNumChannels;
    out.channels = uCh;
    out.planes.resize(uCh);
    for (int guard = 0; guard < 1000000 && e == VX_DataReady && out.Frames() < in_uMaxFrames; ++guard) {
      VxVPLState st;
      st.SetRequestSize(1024);
      m_pSrc->GetBuffer(st);
      e = st.result;
      if (st.HasData()) {
        if (out_pSizes) out_pSizes->push_back(st.uValidFrames);
        for (VxUInt32 c = 0; c < uCh; ++c)
          out.planes[c].insert(out.planes[c].end(), st.GetChannel(c), st.GetChannel(c) + st.uValidFrames);
        m_pSrc->ReleaseBuffer();
      } else if (e == VX_NoDataReady) {
        e = VX_DataReady;  // a stream buffer still on its way
      }
    }
    return e;
  }
  CVxSrcMediaCodecVorbis* Codec() { return static_cast<CVxSrcMediaCodecVorbis*>(m_pSrc->GetCodec()); }

  CVxPBI m_pbi{nullptr, nullptr, kPlayingID};
  std::unique_ptr<CVxSrcMedia> m_pSrc;
};

// Sample for sample the same floats, no more.
void ExpectSameFrames(const VorbisPlanes& in_want, const VorbisPlanes& in_got, const char* in_what) {
  ASSERT_EQ(in_want.Frames(), in_got.Frames()) << in_what;
  ExpectFramesAt(in_want, in_got, 0, in_what);
}

const VorbisMode kStereo441q5{"stereo 44.1 kHz q5 chord", MediaSignal::Chord, 2, 0x3, 44100, 0.5f, 2.0};

}  // namespace

// ---- Against references ----

TEST_F(VorbisSource, EveryModeDecodesLikeLibvorbisAndStbVorbis) {
  const VorbisMode modes[] = {
      {"mono 22.05 kHz q0 sweep", MediaSignal::Sweep, 1, 0x4, 22050, 0.0f, 1.5},
      {"mono 22.05 kHz q5 noise", MediaSignal::Noise, 1, 0x4, 22050, 0.5f, 1.5},
      {"mono 22.05 kHz q10 chord", MediaSignal::Chord, 1, 0x4, 22050, 1.0f, 1.5},
      {"mono 44.1 kHz q0 noise", MediaSignal::Noise, 1, 0x4, 44100, 0.0f, 1.5},
      {"mono 44.1 kHz q5 chord", MediaSignal::Chord, 1, 0x4, 44100, 0.5f, 1.5},
      {"mono 44.1 kHz q10 sweep", MediaSignal::Sweep, 1, 0x4, 44100, 1.0f, 1.5},
      {"stereo 44.1 kHz q0 chord", MediaSignal::Chord, 2, 0x3, 44100, 0.0f, 1.5},
      {"stereo 44.1 kHz q5 sweep", MediaSignal::Sweep, 2, 0x3, 44100, 0.5f, 1.5},
      {"stereo 44.1 kHz q10 noise", MediaSignal::Noise, 2, 0x3, 44100, 1.0f, 1.5},
      {"stereo 48 kHz q0 sweep", MediaSignal::Sweep, 2, 0x3, 48000, 0.0f, 1.5},
      {"stereo 48 kHz q5 noise", MediaSignal::Noise, 2, 0x3, 48000, 0.5f, 1.5},
      {"stereo 48 kHz q10 chord", MediaSignal::Chord, 2, 0x3, 48000, 1.0f, 1.5},
      {"5.1 48 kHz q4 chord", MediaSignal::Chord, 6, 0x60F, 48000, 0.4f, 1.5},
  };
  for (const VorbisMode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const vxbank::VorbisEncoded& enc = EncodedVorbis(mode);
    vxbank::VorbisVxm m;
    m.enc = enc;
    Bytes media = vxbank::WriteVorbisVxm(m);
    InMemory(media);
    ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
    EXPECT_EQ(mode.rate, m_pbi.GetMediaFormat().uSampleRate);
    EXPECT_EQ(VX_FLOAT, m_pbi.GetMediaFormat().uTypeID);
    VorbisPlanes got;
    EXPECT_EQ(VX_NoMoreData, Pull(got));
    ASSERT_EQ(enc.totalFrames, got.Frames());
    const VorbisPlanes ov = OvReference(enc);
    ASSERT_EQ(enc.totalFrames, ov.Frames());
    const DecodeDifference dOv = Compare(got, ov);
    EXPECT_LE(dOv.maxAbs, 1e-4);
    EXPECT_GE(dOv.snrDb, 90.0);
    // stb_vorbis's decode of the 5.1 streams (a mapping of two submaps) differs from libvorbis's
    // on every channel, so it is a reference for mono and stereo only.
    if (mode.channels <= 2) {
      const DecodeDifference dStb = Compare(got, StbReference(enc));
      EXPECT_EQ(enc.totalFrames, dStb.frames);
      EXPECT_LE(dStb.maxAbs, 2e-4);
    }
    m_pSrc.reset();
  }
}

TEST_F(VorbisSource, StreamedInSmallBuffersSplitPacketsAreStitched) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  vxbank::VorbisVxm m;
  m.enc = enc;
  vxbank::VorbisVxmLayout lay;
  Bytes media = vxbank::WriteVorbisVxm(m, &lay);
  // The stream's buffers cut the file every 2050 bytes: some size prefix is cut in two, some
  // packet ends fewer than 8 bytes before a buffer's end.
  const VxUInt32 uData = vxbank::DataOffsetOf(media);
  bool bSplitPrefix = false, bNearEnd = false;
  for (size_t k = 0; k < lay.packetOffsets.size(); ++k) {
    const VxUInt32 at = uData + lay.packetOffsets[k];
    if (at % kBufferSize == kBufferSize - 1) bSplitPrefix = true;
    const VxUInt32 end = k + 1 < lay.packetOffsets.size() ? uData + lay.packetOffsets[k + 1] : (VxUInt32)media.size();
    if (at / kBufferSize == (end - 1) / kBufferSize && kBufferSize - end % kBufferSize < 8) bNearEnd = true;
  }
  ASSERT_TRUE(bSplitPrefix);
  ASSERT_TRUE(bNearEnd);
  Streamed(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VorbisPlanes got;
  EXPECT_EQ(VX_NoMoreData, Pull(got));
  // The same floats as from memory, where every packet lies whole in one buffer.
  m_pSrc.reset();
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VorbisPlanes want;
  EXPECT_EQ(VX_NoMoreData, Pull(want));
  ExpectSameFrames(want, got, "streamed against in memory");
  EXPECT_LE(Compare(got, OvReference(enc)).maxAbs, 1e-4);
}

// Once a streamed voice has started, its split packets, those ending near a buffer's end and the
// media's last packet are decoded without a heap allocation (the platform's default settings:
// the synthesis works on the stack of an audio thread of the default size, as in a game).
TEST_F(VorbisSource, StreamedSplitPacketsAllocateNothingOnceStarted) {
  struct DefaultPlatform {
    VxPlatformInitSettings saved = g_PDSettings;
    DefaultPlatform() { VX::SoundEngine::GetDefaultPlatformInitSettings(g_PDSettings); }
    ~DefaultPlatform() { g_PDSettings = saved; }
  } platform;
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  vxbank::VorbisVxm m;
  m.enc = enc;
  Bytes media = vxbank::WriteVorbisVxm(m);
  Streamed(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VorbisPlanes got;
  ASSERT_EQ(VX_DataReady, Pull(got, 8192));
  VX::MemoryMgr::CategoryStats before, after;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Processing, before);
  EXPECT_EQ(VX_NoMoreData, Pull(got));
  VX::MemoryMgr::GetCategoryStats(VxMemID_Processing, after);
  EXPECT_EQ(before.uAllocs, after.uAllocs);
  EXPECT_EQ(enc.totalFrames, got.Frames());
}

// ---- Seeking ----

TEST_F(VorbisSource, RandomSeeksGiveTheFramesOfAStraightDecode) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  vxbank::VorbisVxm m;
  m.enc = enc;
  m.framesPerGroup = 2048;
  Bytes media = vxbank::WriteVorbisVxm(m);
  for (bool bStreamed : {false, true}) {
    SCOPED_TRACE(bStreamed ? "streamed" : "in memory");
    Open(media, bStreamed);
    ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
    VorbisPlanes straight;
    ASSERT_EQ(VX_NoMoreData, Pull(straight));
    ASSERT_EQ(enc.totalFrames, straight.Frames());
    std::mt19937 rng(bStreamed ? 7 : 3);
    std::uniform_int_distribution<VxUInt32> frame(0, enc.totalFrames - 1);
    for (int i = 0; i < 100; ++i) {
      const VxUInt32 target = i == 0 ? 0 : frame(rng);
      SCOPED_TRACE(target);
      ASSERT_EQ(VX_Success, m_pSrc->SeekTo(target, 1));
      EXPECT_EQ(target, m_pSrc->GetPosition().uCurSample);
      VorbisPlanes got;
      Pull(got, 1500);
      const size_t n = std::min<size_t>(got.Frames(), 1500);
      ASSERT_GE(n, std::min<size_t>(1500, enc.totalFrames - target));
      ExpectSameFrames(Slice(straight, target, n), Slice(got, 0, n), "after the seek");
    }
    EXPECT_EQ(0u, m_log.Count(VX::Monitor::ErrorCode_VorbisSeekTableRecommended));
    m_pSrc.reset();
  }
}

TEST_F(VorbisSource, SeekTableLookupOfTheCodec) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  vxbank::VorbisVxm m;
  m.enc = enc;
  vxbank::VorbisVxmLayout lay;
  Bytes media = vxbank::WriteVorbisVxm(m, &lay);
  ASSERT_GE(lay.groups.size(), 3u);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  struct Case {
    VxUInt32 target;
    VxUInt32 wantStart, wantOffset;
  };
  const auto& g = lay.groups;
  for (const Case& c : {Case{0, 0, lay.firstAudioPacketOffset},
                        Case{g[1].first - 1, 0, lay.firstAudioPacketOffset},  // inside the first group
                        Case{g[1].first, g[1].first, g[1].second}, Case{g[2].first + 5, g[2].first, g[2].second},
                        Case{lay.totalFrames - 1, g.back().first, g.back().second}}) {
    SCOPED_TRACE(c.target);
    IVxSrcMediaCodec::SeekInfo si{};
    const IVxSrcMediaCodec::Result r = Codec()->FindClosestFileOffset(c.target, si);
    EXPECT_EQ(VX_Success, r.eResult);
    EXPECT_EQ(0u, r.eErrorCode);
    EXPECT_EQ(c.target, si.uPCMOffset);
    EXPECT_EQ(c.target - c.wantStart, si.uFramesToSkip);
    EXPECT_EQ(c.wantOffset, si.uFileOffset);
  }
}

TEST_F(VorbisSource, WithoutASeekTableSeeksDecodeFromTheStartAndLongMediaWarn) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);  // 88200 frames: over 65536
  vxbank::VorbisVxm m;
  m.enc = enc;
  m.seekTable = false;
  Bytes media = vxbank::WriteVorbisVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VorbisPlanes straight;
  ASSERT_EQ(VX_NoMoreData, Pull(straight));
  IVxSrcMediaCodec::SeekInfo si{};
  IVxSrcMediaCodec::Result r = Codec()->FindClosestFileOffset(0, si);
  EXPECT_EQ(0u, r.eErrorCode) << "seeking to 0 never warns";
  // Past 65536 frames the whole remainder is dropped by the synthesis, not wrapped in 16 bits.
  const VxUInt32 target = 70000;
  r = Codec()->FindClosestFileOffset(target, si);
  EXPECT_EQ(VX::Monitor::ErrorCode_VorbisSeekTableRecommended, r.eErrorCode);
  EXPECT_EQ(target, si.uFramesToSkip);
  ASSERT_EQ(VX_Success, m_pSrc->SeekTo(target, 1));
  EXPECT_EQ(1u, m_log.Count(VX::Monitor::ErrorCode_VorbisSeekTableRecommended));
  VorbisPlanes got;
  EXPECT_EQ(VX_NoMoreData, Pull(got));
  ExpectSameFrames(Slice(straight, target, enc.totalFrames - target), got, "after the seek");
}

// ---- Loops ----

TEST_F(VorbisSource, ALoopPlaysItsPassesWithTheirTrims) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  struct Case {
    const char* name;
    bool hasLoop;
    VxUInt32 loopStart, loopEnd;  // loop end 0: the last frame
    bool streamed;
  } cases[] = {
      {"loop region, in memory", true, 10000, 50000, false},
      {"loop region, streamed", true, 10000, 50000, true},
      {"loop end 0 loops the whole media", true, 0, 0, false},
      {"no loop chunk loops the whole media, streamed", false, 0, 0, true},
  };
  vxbank::VorbisVxm plain;
  plain.enc = enc;
  Bytes plainMedia = vxbank::WriteVorbisVxm(plain);
  InMemory(plainMedia);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VorbisPlanes straight;
  ASSERT_EQ(VX_NoMoreData, Pull(straight));
  m_pSrc.reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::VorbisVxm m;
    m.enc = enc;
    m.hasLoop = c.hasLoop;
    m.loopStart = c.loopStart;
    m.loopEnd = c.loopEnd;
    vxbank::VorbisVxmLayout lay;
    Bytes media = vxbank::WriteVorbisVxm(m, &lay);
    const VxUInt32 ls = c.loopStart, le = c.loopEnd ? c.loopEnd : enc.totalFrames - 1;
    Open(media, c.streamed, 3);
    ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
    EXPECT_EQ(3u, Codec()->LoopCount());
    // While passes remain the loop's last packet is trimmed by uLoopEndDiscard.
    EXPECT_EQ(lay.loopEndDiscard, Codec()->Dsp().trim_frames);
    VorbisPlanes got;
    std::vector<VxUInt32> sizes;
    EXPECT_EQ(VX_NoMoreData, Pull(got, 1u << 24, &sizes));
    // Pass 1 to the loop end; passes 2 and 3 from the loop start, the last to the media's end.
    const VorbisPlanes want = Concat({Slice(straight, 0, le + 1), Slice(straight, ls, le + 1 - ls),
                                      Slice(straight, ls, enc.totalFrames - ls)});
    ExpectSameFrames(want, got, "three passes");
    EXPECT_EQ(1u, Codec()->LoopCount());
    // The last pass is trimmed by uEndDiscard.
    EXPECT_EQ(lay.endDiscard, Codec()->Dsp().trim_frames);
    VxUInt32 uSum = 0;
    size_t i = 0;
    while (uSum < le + 1 && i < sizes.size()) uSum += sizes[i++];
    EXPECT_EQ(le + 1, uSum) << "a buffer ran past the loop end";
    m_pSrc.reset();
  }
}

// ---- Broken media ----

TEST_F(VorbisSource, LyingOrCutFormatFieldsAreRefused) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  struct Case {
    const char* name;
    void (*lie)(vxbank::VorbisVxm&);
    VXRESULT want;
    VxUInt32 code;
  } cases[] = {
      {"record of 65 bytes", [](vxbank::VorbisVxm& m) { m.fmtSize = 65; }, VX_InvalidFile, 0},
      {"record of 67 bytes", [](vxbank::VorbisVxm& m) { m.fmtSize = 67; }, VX_InvalidFile, 0},
      {"no channels", [](vxbank::VorbisVxm& m) { m.channelWord = 0; }, VX_InvalidFile,
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"no frames", [](vxbank::VorbisVxm& m) { m.totalFrames = 0; }, VX_InvalidFile,
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"seek table past the data", [](vxbank::VorbisVxm& m) { m.seekTableBytes = 1 << 20; m.dataBytes = 4000; },
       VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"block sizes outside 256..4096", [](vxbank::VorbisVxm& m) { m.blockExp1 = 13; }, VX_Fail,
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"short block longer than the long", [](vxbank::VorbisVxm& m) { m.blockExp0 = 12; m.blockExp1 = 11; }, VX_Fail,
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"library index past the count", [](vxbank::VorbisVxm& m) {
         m.setupOverride = {0x00, 0xFF, 0x03, 0, 0, 0, 0, 0};  // one book, index 1023
       }, VX_Fail, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"setup budget too small", [](vxbank::VorbisVxm& m) { m.setupAllocSize = 64; }, VX_Fail,
       VX::Monitor::ErrorCode_NotEnoughMemoryToStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::VorbisVxm m;
    m.enc = enc;
    c.lie(m);
    Bytes media = vxbank::WriteVorbisVxm(m);
    const size_t before = c.code ? m_log.Count(c.code) : 0;
    InMemory(media);
    EXPECT_EQ(c.want, m_pSrc->StartStream(nullptr, 0));
    if (c.code) {
      EXPECT_EQ(before + 1, m_log.Count(c.code));
    }
    m_pSrc.reset();
  }
}

TEST_F(VorbisSource, APacketPastTheLargestSizeFailsTheVoice) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  vxbank::VorbisVxm m;
  m.enc = enc;
  vxbank::VorbisVxmLayout lay;
  Bytes good = vxbank::WriteVorbisVxm(m, &lay);
  // The codec takes packets up to the record's largest size + 8; one more byte fails.
  m.packetSizeMax = lay.packetSizeMax - 9;
  Bytes media = vxbank::WriteVorbisVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VorbisPlanes got;
  EXPECT_EQ(VX_Fail, Pull(got));
  EXPECT_EQ(1u, m_log.Count(VX::Monitor::ErrorCode_VorbisDecodeError));
  m_pSrc.reset();
  m.packetSizeMax = lay.packetSizeMax - 8;
  media = vxbank::WriteVorbisVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  EXPECT_EQ(VX_NoMoreData, Pull(got));
}

TEST_F(VorbisSource, AFileCutAnywhereIsRefusedOrEnds) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis({"mono", MediaSignal::Noise, 1, 0x4, 22050, 0.3f, 0.5});
  vxbank::VorbisVxm m;
  m.enc = enc;
  const Bytes whole = vxbank::WriteVorbisVxm(m);
  for (size_t cut = 8; cut < whole.size(); cut += 1 + whole.size() / 97) {
    SCOPED_TRACE(cut);
    Bytes media(whole.begin(), whole.begin() + (std::ptrdiff_t)cut);
    for (bool bStreamed : {false, true}) {
      Open(media, bStreamed);
      const VXRESULT e = m_pSrc->StartStream(nullptr, 0);
      if (e == VX_Success) {
        VorbisPlanes got;
        const VXRESULT last = Pull(got);
        EXPECT_TRUE(last == VX_NoMoreData || last == VX_Fail) << last;
        EXPECT_LE(got.Frames(), enc.totalFrames);
      }
      m_pSrc.reset();
    }
  }
}

TEST_F(VorbisSource, AVirtualVoiceGivesItsSynthesisBackAndResumes) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo441q5);
  vxbank::VorbisVxm m;
  m.enc = enc;
  Bytes media = vxbank::WriteVorbisVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  VorbisPlanes straight;
  ASSERT_EQ(VX_NoMoreData, Pull(straight));
  ASSERT_EQ(VX_Success, m_pSrc->SeekTo(0, 1));
  VorbisPlanes first;
  Pull(first, 20000);
  Codec()->VirtualOn();
  EXPECT_EQ(nullptr, Codec()->Dsp().pOverlapBlock);
  ASSERT_EQ(VX_Success, Codec()->VirtualOff().eResult);
  const VxUInt32 at = m_pSrc->GetPosition().uCurSample;
  ASSERT_EQ(VX_Success, m_pSrc->SeekTo(at, 1));
  VorbisPlanes rest;
  EXPECT_EQ(VX_NoMoreData, Pull(rest));
  ExpectSameFrames(Slice(straight, at, enc.totalFrames - at), rest, "after the virtual stretch");
}
