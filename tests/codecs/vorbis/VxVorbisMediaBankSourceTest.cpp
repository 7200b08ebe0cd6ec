// The in-memory Vorbis source and the grain codec source plug-ins get through the codec
// descriptor: passes of a loop with their trims, seeks against the straight decode (a remainder
// past 65535 frames included), the virtual-voice restart, and headers that lie.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/vorbis/VorbisMediaSupport.h"
#include "codecs/vorbis/VxSrcBankVorbis.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "codecs/vorbis/VxVorbisGrainCodec.h"
#include "codecs/vorbis/VxVorbisRegistration.h"
#include "bus/VxEffectsMgr.h"
#include "playback/VxPBI.h"
#include "voice/MediaTestSupport.h"

using namespace vxtest;
using vxbank::Bytes;

namespace {

struct GrainDeleter {
  void operator()(IVxGrainCodec* in_p) const { CVxEffectsMgr::FreeGrainCodec(in_p); }
};
using GrainCodecPtr = std::unique_ptr<IVxGrainCodec, GrainDeleter>;

// Writes in_uLoopEnd over the loop end of the media's sampler chunk (a lie the writer refuses).
void PatchLoopEnd(Bytes& io_media, std::uint32_t in_uLoopEnd) {
  for (size_t at = 12; at + 8 <= io_media.size();) {
    const std::uint32_t size = io_media[at + 4] | (io_media[at + 5] << 8) | (io_media[at + 6] << 16) | ((std::uint32_t)io_media[at + 7] << 24);
    if (std::memcmp(&io_media[at], "smpl", 4) == 0) {
      std::memcpy(&io_media[at + 8 + 48], &in_uLoopEnd, 4);
      return;
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no sampler chunk";
}

const VorbisMode kStereo{"stereo 44.1 kHz q5 sweep", MediaSignal::Sweep, 2, 0x3, 44100, 0.5f, 2.0};

// Appends the planar frames of a buffer to out.
void Append(const VxAudioBuffer& in_b, VorbisPlanes& out) {
  const VxUInt32 uCh = in_b.channelConfig.uNumChannels;
  out.channels = uCh;
  out.planes.resize(uCh);
  const float* p = static_cast<const float*>(in_b.pData);
  for (VxUInt32 c = 0; c < uCh; ++c)
    out.planes[c].insert(out.planes[c].end(), p + (size_t)c * in_b.uMaxFrames, p + (size_t)c * in_b.uMaxFrames + in_b.uValidFrames);
}
class VorbisBankSource : public MediaFixture {
 protected:
  void TearDown() override {
    EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries()) << "a setup reference was not given back";
    MediaFixture::TearDown();
  }
  // The straight decode of a media through a grain codec that never loops back (frames up to the
  // total).
  static VorbisPlanes Straight(Bytes& io_media, VxUInt32 in_uTotal) {
    GrainCodecPtr g(CreateVorbisGrainCodec());
    EXPECT_EQ(VX_Success, g->Init(io_media.data(), (VxUInt32)io_media.size()));
    VorbisPlanes out;
    Pull(*g, out, in_uTotal);
    g->Term();
    return out;
  }
  static VXRESULT Pull(IVxGrainCodec& io_codec, VorbisPlanes& out, VxUInt32 in_uFrames) {
    VXRESULT e = VX_DataReady;
    for (int guard = 0; guard < 100000 && out.Frames() < in_uFrames && e == VX_DataReady; ++guard) {
      VxAudioBuffer b;
      e = io_codec.GetBuffer(b);
      if (b.HasData() && b.uValidFrames) Append(b, out);
      io_codec.ReleaseBuffer();
    }
    return e;
  }
  VXRESULT Pull(CVxSrcBankVorbis& io_src, VorbisPlanes& out, VxUInt32 in_uMax = 1u << 24) {
    VXRESULT e = VX_DataReady;
    for (int guard = 0; guard < 100000 && e == VX_DataReady && out.Frames() < in_uMax; ++guard) {
      VxVPLState st;
      st.SetRequestSize(1024);
      io_src.GetBuffer(st);
      e = st.result;
      if (st.HasData() && st.uValidFrames) Append(st, out);
      io_src.ReleaseBuffer();
    }
    return e;
  }
  CVxPBI m_pbi{nullptr, nullptr, 903};
};

}  // namespace

TEST_F(VorbisBankSource, TheGrainCodecLoopsForEverAndSeeksToTheFramesOfAStraightDecode) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo);
  vxbank::VorbisVxm m;
  m.enc = enc;
  Bytes media = vxbank::WriteVorbisVxm(m);
  const VorbisPlanes straight = Straight(media, enc.totalFrames);
  ASSERT_EQ(enc.totalFrames, straight.Frames());
  EXPECT_LE(Compare(straight, OvReference(enc)).maxAbs, 1e-4);

  GrainCodecPtr g(CreateVorbisGrainCodec());
  ASSERT_EQ(VX_Success, g->Init(media.data(), (VxUInt32)media.size()));
  // Without a loop chunk: frame 0 to the last, for ever.
  VorbisPlanes passes;
  EXPECT_EQ(VX_DataReady, Pull(*g, passes, 2 * enc.totalFrames + 1000));
  ExpectFramesAt(straight, passes, 0, "pass 1");
  ExpectFramesAt(straight, passes, enc.totalFrames, "pass 2");
  ExpectFramesAt(Slice(straight, 0, 1000), passes, 2 * enc.totalFrames, "pass 3");
  std::mt19937 rng(5);
  std::uniform_int_distribution<VxUInt32> frame(0, enc.totalFrames - 1200);
  for (int i = 0; i < 30; ++i) {
    const VxUInt32 target = frame(rng);
    SCOPED_TRACE(target);
    ASSERT_EQ(VX_Success, g->SeekTo(target));
    VorbisPlanes got;
    Pull(*g, got, 1200);
    ExpectFramesAt(Slice(straight, target, 1200), got, 0, "after the seek");
  }
  EXPECT_EQ(VX_Fail, g->SeekTo(enc.totalFrames));
  g->Term();
}

TEST_F(VorbisBankSource, TheGrainCodecLoopsOverTheLoopRegionCutAtItsEnd) {
  // Looping for ever, every pass ends with the loop's trim, the first one too.
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo);
  vxbank::VorbisVxm plain;
  plain.enc = enc;
  Bytes plainMedia = vxbank::WriteVorbisVxm(plain);
  const VorbisPlanes straight = Straight(plainMedia, enc.totalFrames);
  vxbank::VorbisVxm m;
  m.enc = enc;
  m.hasLoop = true;
  m.loopStart = 5000;
  m.loopEnd = 60000;
  Bytes media = vxbank::WriteVorbisVxm(m);
  GrainCodecPtr g(CreateVorbisGrainCodec());
  ASSERT_EQ(VX_Success, g->Init(media.data(), (VxUInt32)media.size()));
  VorbisPlanes got;
  EXPECT_EQ(VX_DataReady, Pull(*g, got, 60001 + 2 * 55001));
  ExpectFramesAt(Slice(straight, 0, 60001), got, 0, "pass 1");
  ExpectFramesAt(Slice(straight, 5000, 55001), got, 60001, "pass 2");
  ExpectFramesAt(Slice(straight, 5000, 55001), got, 60001 + 55001, "pass 3");
  g->Term();
}

TEST_F(VorbisBankSource, ASeekRemainderPast65535FramesIsDroppedWhole) {
  // Media without a seek table decode from the first packet: a seek to frame 70000 drops 70000
  // frames, which a 16-bit count would wrap to 4464.
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo);
  ASSERT_GT(enc.totalFrames, 72000u);
  vxbank::VorbisVxm m;
  m.enc = enc;
  m.seekTable = false;
  Bytes media = vxbank::WriteVorbisVxm(m);
  const VorbisPlanes straight = Straight(media, enc.totalFrames);
  GrainCodecPtr g(CreateVorbisGrainCodec());
  ASSERT_EQ(VX_Success, g->Init(media.data(), (VxUInt32)media.size()));
  for (VxUInt32 target : {70000u, 65536u, 1000u}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(VX_Success, g->SeekTo(target));
    VorbisPlanes got;
    Pull(*g, got, 2000);
    ExpectFramesAt(Slice(straight, target, 2000), got, 0, "after the seek");
  }
  g->Term();
}

TEST_F(VorbisBankSource, LoopCountThreeTrimsWithTheLoopsDiscardThenTheEnds) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo);
  vxbank::VorbisVxm plain;
  plain.enc = enc;
  Bytes plainMedia = vxbank::WriteVorbisVxm(plain);
  const VorbisPlanes straight = Straight(plainMedia, enc.totalFrames);
  vxbank::VorbisVxm m;
  m.enc = enc;
  m.hasLoop = true;
  m.loopStart = 5000;
  m.loopEnd = 60000;
  vxbank::VorbisVxmLayout lay;
  Bytes media = vxbank::WriteVorbisVxm(m, &lay);
  m_pbi.SetLooping(3);
  CVxSrcBankVorbis src(&m_pbi);
  ASSERT_EQ(VX_Success, src.StartStream(media.data(), (VxUInt32)media.size()));
  EXPECT_EQ(VX_FLOAT, m_pbi.GetMediaFormat().uTypeID);
  EXPECT_EQ(lay.loopEndDiscard, src.Dsp().trim_frames);
  VorbisPlanes got;
  EXPECT_EQ(VX_NoMoreData, Pull(src, got));
  ASSERT_EQ(60001u + 55001u + (enc.totalFrames - 5000u), got.Frames());
  ExpectFramesAt(Slice(straight, 0, 60001), got, 0, "pass 1");
  ExpectFramesAt(Slice(straight, 5000, 55001), got, 60001, "pass 2");
  ExpectFramesAt(Slice(straight, 5000, enc.totalFrames - 5000), got, 115002, "pass 3");
  EXPECT_EQ(1u, src.GetLoopCnt());
  EXPECT_EQ(lay.endDiscard, src.Dsp().trim_frames);
  src.StopStream();
}

TEST_F(VorbisBankSource, VirtualFromTheElapsedTimeResumesAtItsSeekTableGroup) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo);
  vxbank::VorbisVxm m;
  m.enc = enc;
  vxbank::VorbisVxmLayout lay;
  Bytes media = vxbank::WriteVorbisVxm(m, &lay);
  const VorbisPlanes straight = Straight(media, enc.totalFrames);
  CVxSrcBankVorbis src(&m_pbi);
  ASSERT_EQ(VX_Success, src.StartStream(media.data(), (VxUInt32)media.size()));
  VorbisPlanes first;
  Pull(src, first, 30000);
  const VxUInt32 elapsed = src.GetCurSample();
  src.VirtualOn(VxVirtualQueueBehavior_FromElapsedTime);
  EXPECT_EQ(nullptr, src.Dsp().pOverlapBlock);
  ASSERT_EQ(VX_Success, src.VirtualOff(VxVirtualQueueBehavior_FromElapsedTime, false));
  VxUInt32 group = 0;
  for (const auto& gr : lay.groups)
    if (gr.first <= elapsed) group = gr.first;
  EXPECT_EQ(group, src.GetCurSample());
  VorbisPlanes rest;
  EXPECT_EQ(VX_NoMoreData, Pull(src, rest));
  ExpectFramesAt(Slice(straight, group, enc.totalFrames - group), rest, 0, "after the virtual stretch");
  src.StopStream();
}

TEST_F(VorbisBankSource, HeadersThatLieAreRefusedWithTheirCodes) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kStereo);
  struct Case {
    const char* name;
    void (*lie)(vxbank::VorbisVxm&);
    bool cutEnd;  // the buffer is one byte longer than the data
    std::int64_t loopEnd;  // >= 0: written over the sampler chunk's loop end
    VXRESULT want;
    VxUInt32 code;
  } cases[] = {
      {"another format tag", [](vxbank::VorbisVxm& m) { m.formatTag = 0x3041; }, false, -1, VX_InvalidFile,
       VX::Monitor::ErrorCode_FileFormatMismatch},
      {"record of 65 bytes", [](vxbank::VorbisVxm& m) { m.fmtSize = 65; }, false, -1, VX_InvalidFile, 0},
      {"loop end at the total", [](vxbank::VorbisVxm& m) { m.hasLoop = true; m.loopStart = 10; m.loopEnd = 20000; }, false,
       (std::int64_t)enc.totalFrames, VX_Fail, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"loop end before its start", [](vxbank::VorbisVxm& m) { m.hasLoop = true; m.loopStart = 900; m.loopEnd = 20000; }, false,
       800, VX_Fail, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"data not ending the buffer", [](vxbank::VorbisVxm&) {}, true, -1, VX_Fail,
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"library index past the count", [](vxbank::VorbisVxm& m) { m.setupOverride = {0x00, 0xFF, 0x03, 0}; }, false, -1,
       VX_Fail, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::VorbisVxm m;
    m.enc = enc;
    c.lie(m);
    std::string err;
    Bytes media;
    ASSERT_TRUE(vxbank::WriteVorbisVxm(m, media, err)) << err;
    if (c.cutEnd) media.push_back(0);
    if (c.loopEnd >= 0) PatchLoopEnd(media, (std::uint32_t)c.loopEnd);
    const size_t before = c.code ? m_log.Count(c.code) : 0;
    CVxSrcBankVorbis src(&m_pbi);
    EXPECT_EQ(c.want, src.StartStream(media.data(), (VxUInt32)media.size()));
    if (c.code) {
      EXPECT_EQ(before + 1, m_log.Count(c.code));
    }
    src.StopStream();
  }
}
