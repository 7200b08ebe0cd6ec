// The codebook manager (setups shared by key and counted), the decode driver over size-prefixed
// packets, the whole-file decoder, and the seek-table lookup of the media layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/opus/VxOpusFormat.h"
#include "codecs/vorbis/VorbisMediaSupport.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "codecs/vorbis/VxVorbisDecode.h"
#include "codecs/vorbis/VxVorbisFileCodec.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "voice/VxFileParser.h"

using namespace vxtest;
using namespace VX::Vorbis;
using vxbank::Bytes;

namespace {

const VorbisMode kMono{"mono 22.05 kHz q3 noise", MediaSignal::Noise, 1, 0x4, 22050, 0.3f, 1.0};
const VorbisMode kStereo{"stereo 44.1 kHz q5 chord", MediaSignal::Chord, 2, 0x3, 44100, 0.5f, 1.0};

// A media parsed the way the readers see it, with 8 spare bytes behind its data.
struct Parsed {
  Bytes media;
  WaveFormatVorbis fmt{};
  VxUInt32 dataOffset = 0, dataSize = 0;
  vxbank::VorbisVxmLayout layout;
  const VxUInt8* Data() const { return media.data() + dataOffset; }
  const VxUInt8* Setup() const { return Data() + fmt.vorbisInfo.dwSeekTableSize + 2; }
  VxUInt32 SetupSize() const { return (VxUInt32)layout.setup.size(); }
  const VxUInt8* Packets() const { return Data() + fmt.vorbisInfo.dwFirstAudioPacketOffset; }
  VxUInt32 PacketBytes() const { return dataSize - fmt.vorbisInfo.dwFirstAudioPacketOffset; }
  VxVorbisSourceState State() const {
    VxVorbisSourceState st;
    std::memset(&st, 0, sizeof(st));
    st.VorbisInfo = fmt.vorbisInfo;
    st.TremorInfo.uChannelConfig = fmt.dwChannelConfig;
    return st;
  }
};

Parsed Parse(const vxbank::VorbisVxm& in_m) {
  Parsed p;
  p.media = vxbank::WriteVorbisVxm(in_m, &p.layout);
  const size_t size = p.media.size();
  p.media.resize(size + 8, 0);
  VxFileParser::FormatInfo fi{};
  VxUInt32 ls = 0, le = 0;
  EXPECT_EQ(VX_Success, VxFileParser::Parse(p.media.data(), (VxUInt32)size, fi, nullptr, ls, le, p.dataSize,
                                            p.dataOffset, nullptr, nullptr, true));
  EXPECT_EQ(VX_Success, ReadFormat(fi.pFormat, fi.uFormatSize, p.fmt));
  return p;
}
Parsed Parse(const VorbisMode& in_mode) {
  vxbank::VorbisVxm m;
  m.enc = EncodedVorbis(in_mode);
  return Parse(m);
}

// A synthesis over a shared setup, released at the end of the scope.
struct Synthesis {
  VxVorbisSourceState st;
  float* pOut = nullptr;
  VxUInt32 uOut = 0;
  bool bSetup = false;
  explicit Synthesis(const Parsed& in_p) : st(in_p.State()) {
    VX::Monitor::ErrorCode code = VX::Monitor::ErrorCode_InvalidAudioFileHeader;
    const codec_setup_info* pSetup = g_VorbisCodebookMgr.Decodebook(st, in_p.Setup(), in_p.SetupSize(), code);
    EXPECT_NE(nullptr, pSetup);
    bSetup = pSetup != nullptr;
    if (!pSetup) return;
    EXPECT_EQ(0, vorbis_dsp_init(&st.TremorInfo.VorbisDSPState, pSetup, (VxInt32)NumChannels(st.TremorInfo.uChannelConfig)));
    vorbis_dsp_restart(&st.TremorInfo.VorbisDSPState, 0, st.VorbisInfo.uEndDiscard);
    st.TremorInfo.ReturnInfo.eDecoderState = PACKET_STREAM;
  }
  ~Synthesis() {
    FreeVorbisOutput(pOut, uOut);
    vorbis_dsp_clear(&st.TremorInfo.VorbisDSPState);
    if (bSetup) g_VorbisCodebookMgr.ReleaseCodebook(st);
  }
  const VxVorbisReturnInfo& Decode(const VxUInt8* in_pInput, VxUInt32 in_uSize, VxUInt32 in_uMax, bool in_bLast = true) {
    st.TremorInfo.uInputDataSize = in_uSize;
    st.TremorInfo.bNoMoreInputPackets = in_bLast;
    DecodeVorbis(&st.TremorInfo, in_uMax, in_pInput, pOut, uOut);
    return st.TremorInfo.ReturnInfo;
  }
};

VxUInt32 PrefixAt(const VxUInt8* in_p) { return (VxUInt32)in_p[0] | ((VxUInt32)in_p[1] << 8); }

class VorbisMediaDecode : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries()); }
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
};

}  // namespace

// ---- Codebook manager ----

TEST_F(VorbisMediaDecode, EqualKeysUnpackOnceAndTheLastReleaseFreesTheEntry) {
  const Parsed p = Parse(kStereo);
  VxVorbisSourceState a = p.State(), b = p.State();
  VX::Monitor::ErrorCode code = VX::Monitor::ErrorCode_NoError;
  const codec_setup_info* pA = g_VorbisCodebookMgr.Decodebook(a, p.Setup(), p.SetupSize(), code);
  ASSERT_NE(nullptr, pA);
  FailingMemHooks::Reset();
  const codec_setup_info* pB = g_VorbisCodebookMgr.Decodebook(b, p.Setup(), p.SetupSize(), code);
  EXPECT_EQ(pA, pB);
  EXPECT_EQ(0u, FailingMemHooks::AllocCalls()) << "the second voice unpacked again";
  EXPECT_EQ(1u, g_VorbisCodebookMgr.NumEntries());
  EXPECT_EQ(2u, g_VorbisCodebookMgr.RefCount(p.fmt.vorbisInfo.uCodebookHash));
  g_VorbisCodebookMgr.ReleaseCodebook(a);
  EXPECT_EQ(1u, g_VorbisCodebookMgr.NumEntries());
  g_VorbisCodebookMgr.ReleaseCodebook(b);
  EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries());
  // A release of a key no entry holds changes nothing.
  AssertRecorder asserts;
  g_VorbisCodebookMgr.ReleaseCodebook(a);
  EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries());
}

TEST_F(VorbisMediaDecode, AnEntryOfTheKeyWithAnotherLayoutIsRefused) {
  // Media that name the key of another stream's setup must not decode with its tables.
  const Parsed stereo = Parse(kStereo);
  VxVorbisSourceState owner = stereo.State();
  VX::Monitor::ErrorCode code = VX::Monitor::ErrorCode_NoError;
  ASSERT_NE(nullptr, g_VorbisCodebookMgr.Decodebook(owner, stereo.Setup(), stereo.SetupSize(), code));
  struct Case {
    const char* name;
    VxUInt32 channelConfig;
    VxUInt8 exp0, exp1;
  };
  VxChannelConfig mono;
  mono.SetStandard(0x4);
  const VorbisInfo& vi = stereo.fmt.vorbisInfo;
  for (const Case& c : {Case{"one channel", mono.Serialize(), vi.uBlockSizeExp0, vi.uBlockSizeExp1},
                        Case{"another short block", stereo.fmt.dwChannelConfig, (VxUInt8)(vi.uBlockSizeExp0 + 1), vi.uBlockSizeExp1},
                        Case{"another long block", stereo.fmt.dwChannelConfig, vi.uBlockSizeExp0, (VxUInt8)(vi.uBlockSizeExp1 - 1)}}) {
    SCOPED_TRACE(c.name);
    VxVorbisSourceState other = stereo.State();
    other.TremorInfo.uChannelConfig = c.channelConfig;
    other.VorbisInfo.uBlockSizeExp0 = c.exp0;
    other.VorbisInfo.uBlockSizeExp1 = c.exp1;
    code = VX::Monitor::ErrorCode_NoError;
    EXPECT_EQ(nullptr, g_VorbisCodebookMgr.Decodebook(other, stereo.Setup(), stereo.SetupSize(), code));
    EXPECT_EQ(VX::Monitor::ErrorCode_InvalidAudioFileHeader, code);
    EXPECT_EQ(1u, g_VorbisCodebookMgr.RefCount(vi.uCodebookHash));
  }
  g_VorbisCodebookMgr.ReleaseCodebook(owner);
}

TEST_F(VorbisMediaDecode, AFailedUnpackLeavesNoEntryAndTheNextRequestTriesAgain) {
  const Parsed p = Parse(kMono);
  struct Case {
    const char* name;
    std::vector<VxUInt8> setup;  // empty: the media's own
    VxUInt32 budget;             // 0: the media's own
    VX::Monitor::ErrorCode want;
  };
  const Case cases[] = {
      // One book whose library index is 1023, past the library's count.
      {"library index past the count", {0x00, 0xFF, 0x03, 0, 0, 0, 0, 0, 0, 0}, 0,
       VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"the arena overflows its budget", {}, 256, VX::Monitor::ErrorCode_NotEnoughMemoryToStart},
      // A budget no setup of the library needs: refused before the allocator is asked for it.
      {"a budget of 2.7 GB", {}, 0xA0000000u, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VxVorbisSourceState st = p.State();
    if (c.budget) st.VorbisInfo.dwSetupAllocSize = c.budget;
    VX::Monitor::ErrorCode code = VX::Monitor::ErrorCode_NoError;
    const VxUInt8* pSetup = c.setup.empty() ? p.Setup() : c.setup.data();
    const VxUInt32 uSize = c.setup.empty() ? p.SetupSize() : (VxUInt32)c.setup.size() - 8;
    EXPECT_EQ(nullptr, g_VorbisCodebookMgr.Decodebook(st, pSetup, uSize, code));
    FailingMemHooks::Disarm();
    EXPECT_EQ(c.want, code);
    EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries());
    // The same key with the media's own setup and budget unpacks.
    VxVorbisSourceState good = p.State();
    EXPECT_NE(nullptr, g_VorbisCodebookMgr.Decodebook(good, p.Setup(), p.SetupSize(), code));
    g_VorbisCodebookMgr.ReleaseCodebook(good);
  }
  // Every allocation of the unpacking failing in turn: no entry stays, the code says why.
  for (std::uint32_t call = 1;; ++call) {
    SCOPED_TRACE(call);
    VxVorbisSourceState st = p.State();
    VX::Monitor::ErrorCode code = VX::Monitor::ErrorCode_NoError;
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const codec_setup_info* pSetup = g_VorbisCodebookMgr.Decodebook(st, p.Setup(), p.SetupSize(), code);
    const bool bFailed = FailingMemHooks::FailedCalls() > 0;
    FailingMemHooks::Disarm();
    if (pSetup) {
      // Past the last allocation, or one the manager recovered from (the bucket array is taken
      // again when the first entry goes in).
      g_VorbisCodebookMgr.ReleaseCodebook(st);
      if (!bFailed) break;
      continue;
    }
    EXPECT_TRUE(bFailed);
    EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries());
    // The entry itself: no code; the codebook array: an invalid header; anything else: memory.
    EXPECT_TRUE(code == VX::Monitor::ErrorCode_NoError || code == VX::Monitor::ErrorCode_NotEnoughMemoryToStart ||
                code == VX::Monitor::ErrorCode_InvalidAudioFileHeader)
        << code;
    ASSERT_LT(call, 10000u);
  }
}

// ---- Decode driver ----

TEST_F(VorbisMediaDecode, APacketOfTheLargestSizeIsTakenAndOneByteMoreFails) {
  const Parsed p = Parse(kMono);
  // The largest packet, wherever it lies, with every packet before it.
  VxUInt32 at = 0;
  while (PrefixAt(p.Packets() + at) != p.layout.packetSizeMax) at += 2 + PrefixAt(p.Packets() + at);
  const VxUInt32 uInput = at + 2 + p.layout.packetSizeMax;
  for (VxUInt32 uMax : {p.layout.packetSizeMax - 1u, (VxUInt32)p.layout.packetSizeMax}) {
    SCOPED_TRACE(uMax);
    Synthesis s(p);
    VxUInt32 consumed = 0;
    VXRESULT e = VX_DataReady;
    while (consumed < uInput && e == VX_DataReady) {
      e = s.Decode(p.Packets() + consumed, uInput - consumed, uMax, false).eDecoderStatus;
      consumed += s.st.TremorInfo.ReturnInfo.uInputDataConsumed;
    }
    if (uMax < p.layout.packetSizeMax) {
      EXPECT_EQ(VX_Fail, e);
      EXPECT_EQ(0u, s.st.TremorInfo.ReturnInfo.uFramesProduced);
    } else {
      EXPECT_NE(VX_Fail, e);
      EXPECT_EQ(uInput, consumed);
    }
  }
}

TEST_F(VorbisMediaDecode, ThePrimingPacketYieldsNothingAndTheLastEndsTheStream) {
  const Parsed p = Parse(kMono);
  Synthesis s(p);
  const VxUInt32 first = 2 + PrefixAt(p.Packets());
  const VxUInt32 second = 2 + PrefixAt(p.Packets() + first);
  // One call on the first two packets: the frames of the second, both consumed.
  const VxVorbisReturnInfo& ri = s.Decode(p.Packets(), first + second, 0xFFFF, false);
  EXPECT_EQ(VX_DataReady, ri.eDecoderStatus);
  EXPECT_EQ(first + second, ri.uInputDataConsumed);
  EXPECT_EQ(p.layout.frames.frames[1], ri.uFramesProduced);
  // The rest: the last packet's frames come with VX_NoMoreData, the media's total in all.
  VxUInt64 total = ri.uFramesProduced;
  VxUInt32 at = first + second;
  VXRESULT e = VX_DataReady;
  while (e == VX_DataReady) {
    const VxVorbisReturnInfo& r = s.Decode(p.Packets() + at, p.PacketBytes() - at, 0xFFFF, true);
    e = r.eDecoderStatus;
    total += r.uFramesProduced;
    at += r.uInputDataConsumed;
    if (e == VX_NoMoreData) {
      EXPECT_GT(r.uFramesProduced, 0u);
    }
  }
  EXPECT_EQ(VX_NoMoreData, e);
  EXPECT_EQ(p.PacketBytes(), at);
  EXPECT_EQ(p.fmt.dwTotalPCMFrames, total);
  // An input with no whole packet gives nothing and consumes nothing.
  Synthesis t(p);
  const VxVorbisReturnInfo& cut = t.Decode(p.Packets(), first - 1, 0xFFFF, false);
  EXPECT_EQ(VX_NoDataReady, cut.eDecoderStatus);
  EXPECT_EQ(0u, cut.uInputDataConsumed);
}

TEST_F(VorbisMediaDecode, APacketEndingSevenBytesBeforeTheInputsEndIsCopiedEightInPlace) {
  const Parsed p = Parse(kMono);
  const VxUInt32 first = 2 + PrefixAt(p.Packets());
  const VxUInt32 second = 2 + PrefixAt(p.Packets() + first);
  struct Case {
    VxUInt32 spare;
    VxUInt32 wantCopies;
  };
  for (const Case& c : {Case{7, 1}, Case{8, 0}}) {
    SCOPED_TRACE(c.spare);
    Synthesis s(p);
    // Prime with the first packet, then the second with c.spare bytes behind it in the input.
    s.Decode(p.Packets(), first, 0xFFFF, false);
    ASSERT_EQ(first, s.st.TremorInfo.ReturnInfo.uInputDataConsumed);
    // The output buffer exists already; a copy of the packet is the call's only Malloc.
    std::vector<VxUInt8> input(p.Packets() + first, p.Packets() + first + second);
    input.resize(second + c.spare, 0);
    Synthesis& t = s;
    t.pOut = static_cast<float*>(VxAllocAligned(VxMemID_Processing, 1 << 16, 16));
    t.uOut = 1 << 16;
    FailingMemHooks::Reset();
    const VxVorbisReturnInfo& ri = t.Decode(input.data(), second + c.spare, 0xFFFF, false);
    EXPECT_EQ(c.wantCopies, FailingMemHooks::MallocCalls());
    EXPECT_EQ(VX_DataReady, ri.eDecoderStatus);
    EXPECT_EQ(p.layout.frames.frames[1], ri.uFramesProduced);
  }
}

// ---- Whole-file decoder ----

TEST_F(VorbisMediaDecode, DecodeFileWritesEveryFrameAs16BitPcm) {
  for (const VorbisMode& mode : {kMono, kStereo, VorbisMode{"5.1 48 kHz q4", MediaSignal::Sweep, 6, 0x60F, 48000, 0.4f, 0.5}}) {
    SCOPED_TRACE(mode.name);
    const vxbank::VorbisEncoded& enc = EncodedVorbis(mode);
    vxbank::VorbisVxm m;
    m.enc = enc;
    Bytes media = vxbank::WriteVorbisVxm(m);
    const VxUInt32 uBytes = enc.totalFrames * mode.channels * 2;
    std::vector<VxUInt8> out(uBytes + 64, 0xAB);
    CVxVorbisFileCodec codec;
    VxUInt32 written = 0;
    ASSERT_EQ(VX_Success, codec.DecodeFile(out.data(), uBytes + 64, media.data(), (VxUInt32)media.size(), written));
    EXPECT_EQ(uBytes, written);
    EXPECT_EQ(0xAB, out[uBytes]) << "written past the frames";
    // libvorbis's decode, × 32767 and truncated, interleaved in stored (mask) order.
    const VorbisPlanes ref = OvReadFloatReference(enc);
    size_t bad = 0;
    for (VxUInt32 f = 0; f < enc.totalFrames; ++f)
      for (VxUInt32 c = 0; c < mode.channels; ++c) {
        VxInt16 v;
        std::memcpy(&v, &out[((size_t)f * mode.channels + c) * 2], 2);
        if (std::abs(v - VX::Opus::FloatToPcm16(ref.planes[c][f])) > 4) ++bad;
      }
    EXPECT_EQ(0u, bad);
  }
}

TEST_F(VorbisMediaDecode, DecodeFileRefusesWhatItCannotComplete) {
  const vxbank::VorbisEncoded& enc = EncodedVorbis(kMono);
  const VxUInt32 uBytes = enc.totalFrames * 2;
  struct Case {
    const char* name;
    void (*lie)(vxbank::VorbisVxm&);
    VxUInt32 capacity;  // 0: exactly the frames
    VXRESULT want;
  } cases[] = {
      {"output one frame short", [](vxbank::VorbisVxm&) {}, uBytes - 2, VX_Fail},
      {"packets end before the total", [](vxbank::VorbisVxm& m) { m.totalFrames = (std::int64_t)m.enc.totalFrames + 5000; },
       uBytes + 10000, VX_Fail},
      {"record of 65 bytes", [](vxbank::VorbisVxm& m) { m.fmtSize = 65; }, 0, VX_InvalidFile},
      {"record of 67 bytes", [](vxbank::VorbisVxm& m) { m.fmtSize = 67; }, 0, VX_InvalidFile},
      {"another tag", [](vxbank::VorbisVxm& m) { m.formatTag = 0x3041; }, 0, VX_InvalidFile},
      {"setup that does not unpack", [](vxbank::VorbisVxm& m) { m.setupOverride = {0x00, 0xFF, 0x03, 0}; }, 0, VX_Fail},
      {"data cut inside the setup", [](vxbank::VorbisVxm& m) { m.dataBytes = 40; }, 0, VX_InvalidFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::VorbisVxm m;
    m.enc = enc;
    c.lie(m);
    Bytes media = vxbank::WriteVorbisVxm(m);
    const VxUInt32 cap = c.capacity ? c.capacity : uBytes;
    std::vector<VxUInt8> out(cap);
    CVxVorbisFileCodec codec;
    VxUInt32 written = 123;
    EXPECT_EQ(c.want, codec.DecodeFile(out.data(), cap, media.data(), (VxUInt32)media.size(), written));
    EXPECT_EQ(0u, written);
  }
}

// ---- Seek-table lookup ----

TEST(VorbisMediaLayout, SeekTableLookup) {
  // Groups of 100, 200 and 300 frames over 10, 20 and 30 bytes; 12 bytes of table, audio at 40.
  const VxUInt8 table[14] = {100, 0, 10, 0, 200, 0, 20, 0, 44, 1, 30, 0, 0xEE, 0xEE};
  struct Case {
    VxUInt32 tableSize;
    VxUInt32 target;
    VxUInt32 wantFrame, wantOffset;
  };
  for (const Case& c : {Case{12, 0, 0, 40}, Case{12, 99, 0, 40}, Case{12, 100, 100, 22}, Case{12, 299, 100, 22},
                        Case{12, 300, 300, 42}, Case{12, 599, 300, 42}, Case{12, 600, 600, 72},
                        Case{12, 100000, 600, 72},
                        // A size that is not a multiple of 4: the trailing bytes are no entry.
                        Case{14, 100000, 600, 74},
                        // No table: from the first audio packet.
                        Case{0, 500, 0, 40}}) {
    SCOPED_TRACE(testing::Message() << c.tableSize << " " << c.target);
    const SeekPoint sp = LookUpSeekTable(c.tableSize ? table : nullptr, c.tableSize, 40, c.target);
    EXPECT_EQ(c.wantFrame, sp.uStartFrame);
    EXPECT_EQ(c.wantOffset, sp.uDataOffset);
  }
}

TEST(VorbisMediaLayout, FormatRecordAndLowFrequencyPlane) {
  WaveFormatVorbis rec{};
  rec.wFormatTag = 0xFFFF;
  WaveFormatVorbis out;
  EXPECT_EQ(VX_Success, ReadFormat(&rec, 66, out));
  EXPECT_EQ(VX_InvalidFile, ReadFormat(&rec, 65, out));
  EXPECT_EQ(VX_InvalidFile, ReadFormat(&rec, 67, out));
  EXPECT_EQ(VX_InvalidFile, ReadFormat(nullptr, 66, out));
  rec.wFormatTag = 0xFFFE;
  EXPECT_EQ(VX_FileFormatMismatch, ReadFormat(&rec, 66, out));
  struct Case {
    VxUInt32 mask;
    VxUInt32 channels;
    VxInt32 want;
  };
  for (const Case& c : {Case{0x4, 1, 2}, Case{0x3, 2, 3}, Case{0x60F, 6, 3}, Case{0x63F, 8, 3}, Case{0x60B, 5, 2},
                        Case{0, 6, 7}}) {
    VxChannelConfig cfg;
    if (c.mask) cfg.SetStandard(c.mask); else cfg.SetAnonymous(c.channels);
    EXPECT_EQ(c.want, LfeIndex(cfg.Serialize())) << std::hex << c.mask;
  }
}
