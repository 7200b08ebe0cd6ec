// The media parser against files from our writer: the layout rules, the results and codes, and
// every truncation and a sweep of corruptions of a full file (under ASan nothing may be read
// past the buffer: each parse gets a heap block of exactly the bytes it may read).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "support/ScopedMemoryMgr.h"
#include "voice/VxFileParser.h"
#include "voice/VxMarkers.h"
#include "vxbank/VxmWriter.h"

using namespace vxbank;

namespace {

// A parse over an exact-size heap copy of the bytes.
struct ParseRun {
  std::unique_ptr<VxUInt8[]> buf;
  VxUInt32 size = 0;
  VxFileParser::FormatInfo fmt{0, nullptr};
  CVxMarkers markers;
  VxUInt32 loopStart = 77, loopEnd = 77, dataSize = 0, dataOffset = 0;
  VxFileParser::AnalysisDataChunk analysis;
  VxFileParser::SeekInfo seek;
  VXRESULT result = VX_NotImplemented;

  VXRESULT Run(const Bytes& in_bytes, size_t in_uLen, bool in_bWithMarkers = true, bool in_bKeep = false) {
    size = (VxUInt32)in_uLen;
    buf.reset(new VxUInt8[in_uLen ? in_uLen : 1]);
    std::memcpy(buf.get(), in_bytes.data(), in_uLen);
    result = VxFileParser::Parse(buf.get(), size, fmt, in_bWithMarkers ? &markers : nullptr, loopStart, loopEnd, dataSize,
                                 dataOffset, &analysis, &seek, in_bKeep);
    return result;
  }
  VXRESULT RunAll(const Bytes& in_bytes, bool in_bWithMarkers = true, bool in_bKeep = false) {
    return Run(in_bytes, in_bytes.size(), in_bWithMarkers, in_bKeep);
  }
  VxUInt32 Word(VxUInt32 in_at) const {
    VxUInt32 u;
    std::memcpy(&u, buf.get() + in_at, 4);
    return u;
  }
};

VxmPcm FullMedia() {
  VxmPcm m;
  m.channels = 2;
  m.sampleRate = 44100;
  m.markers = {{7, 300, true, "late"}, {3, 100, true, "early"}, {9, 100, false, ""}};
  m.hasLoop = true;
  m.loopStart = 10;
  m.loopEnd = 499;
  m.hasAnalysis = true;
  m.loudnessGain = 0.5f;
  m.mediaGain = 2.0f;
  m.envelopePeak = 3.0f;
  m.envelope = {{0, 10}, {200, 0}, {400, 30}};
  m.hasHash = true;
  m.hash = 0xC0FFEE11;
  m.seekTable = Bytes{1, 2, 3, 4, 5};
  m.data = IndexedPcmSamples(500, 2);
  return m;
}

Bytes Fmt(std::uint16_t in_channels = 2, std::uint32_t in_rate = 48000) {
  VxmPcm m;
  m.channels = in_channels;
  m.sampleRate = in_rate;
  return FmtPayload(m);
}

class FileParser : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem;
};

}  // namespace

TEST_F(FileParser, FullMediaGivesEveryRecordPointingIntoTheBuffer) {
  const Bytes file = WritePcmVxm(FullMedia());
  ParseRun r;
  ASSERT_EQ(VX_Success, r.RunAll(file));
  ASSERT_EQ(24u, r.fmt.uFormatSize);
  WaveFormatExtensible f;
  std::memcpy(&f, r.fmt.pFormat, 24);
  EXPECT_EQ(0xFFFE, f.wFormatTag);
  EXPECT_EQ(2, f.nChannels);
  EXPECT_EQ(44100u, f.nSamplesPerSec);
  EXPECT_EQ(4, f.nBlockAlign);
  EXPECT_EQ(0x3102u, f.dwChannelConfig);  // stereo, standard, mask 3
  EXPECT_EQ(DataOffsetOf(file), r.dataOffset);
  EXPECT_EQ(0u, r.dataOffset % 4);
  EXPECT_EQ(2000u, r.dataSize);
  EXPECT_EQ(10u, r.loopStart);
  EXPECT_EQ(499u, r.loopEnd);
  // Markers sorted by position, equal positions in file order, labels attached by cue ID.
  ASSERT_EQ(3u, r.markers.Count());
  const VxAudioMarker* m = r.markers.Markers();
  EXPECT_EQ(3u, m[0].dwIdentifier);
  EXPECT_STREQ("early", m[0].strLabel);
  EXPECT_EQ(6u, m[0].dwLabelSize);
  EXPECT_EQ(9u, m[1].dwIdentifier);
  EXPECT_EQ(nullptr, m[1].strLabel);
  EXPECT_EQ(0u, m[1].dwLabelSize);
  EXPECT_EQ(7u, m[2].dwIdentifier);
  EXPECT_EQ(300u, m[2].dwPosition);
  EXPECT_STREQ("late", m[2].strLabel);
  // Analysis data and seek table located in place.
  ASSERT_EQ(16u + 3 * 6, r.analysis.uDataSize);
  EXPECT_EQ(0.5f, r.analysis.pData->LoudnessNormalizationGain());
  EXPECT_EQ(2.0f, r.analysis.pData->MediaGain());
  EXPECT_EQ(3u, r.analysis.pData->NumEnvelopePoints());
  EXPECT_EQ(200u, r.analysis.pData->PointPosition(1));
  EXPECT_EQ(30, r.analysis.pData->PointAttenuation(2));
  ASSERT_EQ(5u, r.seek.uSeekChunkSize);
  EXPECT_EQ(0, std::memcmp(r.seek.pSeekTable, "\x01\x02\x03\x04\x05", 5));
  EXPECT_GE((VxUInt8*)r.seek.pSeekTable, r.buf.get());
  EXPECT_LT((VxUInt8*)r.seek.pSeekTable, r.buf.get() + r.size);
}

TEST_F(FileParser, LayoutRulesAndTheirResults) {
  const Bytes data = IndexedPcmSamples(16, 2);
  const Bytes cue = CuePayload({{1, 4, false, ""}});
  struct Case {
    const char* name;
    Bytes file;
    bool withMarkers;
    VXRESULT expected;
  };
  auto riff = [] { return RiffBuilder(); };
  std::vector<Case> cases = {
      {"data before fmt", riff().chunk("data", data).chunk("fmt ", Fmt()).finish(), true, VX_InvalidFile},
      {"cue before fmt", riff().chunk("cue ", cue).chunk("fmt ", Fmt()).chunk("data", data).finish(), true,
       VX_InvalidFile},
      {"cue before fmt, no markers asked", riff().chunk("cue ", cue).chunk("fmt ", Fmt()).chunk("data", data).finish(),
       false, VX_InvalidFile},
      {"RIFX", [&] { Bytes b = riff().chunk("fmt ", Fmt()).chunk("data", data).finish(); b[3] = 'X'; return b; }(), true,
       VX_InvalidFile},
      {"RIFF without WAVE", RiffBuilder("AVI ").chunk("fmt ", Fmt()).chunk("data", data).finish(), true, VX_InvalidFile},
      {"PLUG form", WriteMediaContainer("PLUG", 1, data), true, VX_InvalidFile},
      {"MIDI form", WriteMediaContainer("MIDI", 1, data), true, VX_InvalidFile},
      {"eleven bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, true, VX_InvalidFile},
      {"no data chunk", riff().chunk("fmt ", Fmt()).finish(), true, VX_AudioFileHeaderTooLarge},
      {"chunk larger than the buffer", riff().chunk("fmt ", Fmt()).chunkRaw("JUNK", 1000, Bytes(8, 0), -1).finish(), true,
       VX_AudioFileHeaderTooLarge},
      {"data larger than the buffer", riff().chunk("fmt ", Fmt()).chunkRaw("data", 100000, data, -1).finish(), true,
       VX_Success},
      // Counts and offsets inside a chunk that point outside it.
      {"cue count beyond its payload", riff().chunk("fmt ", Fmt()).chunkRaw("cue ", 28, [&] {
         Bytes c = cue; c[0] = 2; return c; }(), -1).chunk("data", data).finish(), true, VX_InvalidFile},
      {"cue count beyond its payload, no markers asked", riff().chunk("fmt ", Fmt()).chunkRaw("cue ", 28, [&] {
         Bytes c = cue; c[0] = 0xFF; c[3] = 0xFF; return c; }(), -1).chunk("data", data).finish(), false, VX_InvalidFile},
      {"cue shorter than its count", riff().chunk("fmt ", Fmt()).chunk("cue ", Bytes{1, 0}).chunk("data", data).finish(),
       true, VX_InvalidFile},
      {"loop record past smpl", riff().chunk("fmt ", Fmt()).chunk("smpl", [] {
         Bytes s = SmplPayload(0, 9, 0); s[32] = 8; return s; }()).chunk("data", data).finish(), true, VX_InvalidFile},
      {"sampler-data size wrapping", riff().chunk("fmt ", Fmt()).chunk("smpl", [] {
         Bytes s = SmplPayload(0, 9, 0); s[32] = s[33] = s[34] = s[35] = 0xFF; return s; }()).chunk("data", data).finish(),
       true, VX_InvalidFile},
      {"smpl shorter than its head", riff().chunk("fmt ", Fmt()).chunk("smpl", Bytes(20, 0)).chunk("data", data).finish(),
       true, VX_InvalidFile},
      {"envelope points past vxd", riff().chunk("fmt ", Fmt()).chunk("vxd ", [] {
         Bytes v = VxdPayload(1, 1, 0, {{0, 0}, {5, 1}}); v[8] = 3; return v; }()).chunk("data", data).finish(), true,
       VX_InvalidFile},
      {"envelope count wrapping 32 bits", riff().chunk("fmt ", Fmt()).chunk("vxd ", [] {
         Bytes v = VxdPayload(1, 1, 0, {{0, 0}}); v[8] = 0xAB; v[9] = 0xAA; v[10] = 0xAA; v[11] = 0x2A; return v; }())
           .chunk("data", data).finish(), true, VX_InvalidFile},
      {"vxd shorter than its head", riff().chunk("fmt ", Fmt()).chunk("vxd ", Bytes(12, 0)).chunk("data", data).finish(),
       true, VX_InvalidFile},
      {"labl shorter than its ID", riff().chunk("fmt ", Fmt()).chunk("cue ", cue).list("adtl", SubChunk("labl", Bytes{1, 0}))
           .chunk("data", data).finish(), true, VX_InvalidFile},
      {"LIST shorter than its type", riff().chunk("fmt ", Fmt()).chunk("LIST", Bytes{'a', 'd'}).chunk("data", data).finish(),
       true, VX_InvalidFile},
      {"fmt under 16 bytes", riff().chunk("fmt ", Bytes(14, 0)).chunk("data", data).finish(), true, VX_InvalidFile},
  };
  for (const Case& c : cases) {
    ParseRun r;
    EXPECT_EQ(c.expected, r.RunAll(c.file, c.withMarkers)) << c.name;
  }
}

TEST_F(FileParser, HeaderBufferEndingInListIsTooSmallWhileEndingInDataParses) {
  VxmPcm m = FullMedia();
  const Bytes file = WritePcmVxm(m);
  const VxUInt32 dataOffset = DataOffsetOf(file);
  // Find the LIST chunk and cut the buffer inside it.
  size_t list = 0;
  for (size_t i = 12; i + 4 < file.size(); ++i)
    if (std::memcmp(&file[i], "LIST", 4) == 0) {
      list = i;
      break;
    }
  ASSERT_GT(list, 0u);
  ParseRun inList;
  EXPECT_EQ(VX_AudioFileHeaderTooLarge, inList.Run(file, (size_t)list + 14));
  ParseRun inData;
  EXPECT_EQ(VX_Success, inData.Run(file, (size_t)dataOffset + 10));
  EXPECT_EQ(2000u, inData.dataSize);
  ParseRun atData;
  EXPECT_EQ(VX_Success, atData.Run(file, (size_t)dataOffset));
  ParseRun beforeDataHeader;
  EXPECT_EQ(VX_AudioFileHeaderTooLarge, beforeDataHeader.Run(file, (size_t)dataOffset - 1));
}

TEST_F(FileParser, ChunksAfterDataAreNotSeen) {
  const Bytes file = RiffBuilder()
                         .chunk("fmt ", Fmt())
                         .chunk("data", IndexedPcmSamples(16, 2))
                         .chunk("cue ", CuePayload({{1, 4, false, ""}}))
                         .chunk("smpl", SmplPayload(2, 9))
                         .finish();
  ParseRun r;
  ASSERT_EQ(VX_Success, r.RunAll(file));
  EXPECT_EQ(0u, r.markers.Count());
  EXPECT_EQ(0u, r.loopStart);
  EXPECT_EQ(0u, r.loopEnd);
}

TEST_F(FileParser, OddChunkPadByteIsSteppedOverOnlyWhenZero) {
  const Bytes data = IndexedPcmSamples(4, 2);
  // With its zero pad byte, and without (the next header starts right after the odd payload:
  // its first byte is not 0, so it is read as the header).
  const Bytes padded = RiffBuilder().chunk("JUNK", Bytes{1, 2, 3}).chunk("fmt ", Fmt()).chunk("data", data).finish();
  const Bytes unpadded =
      RiffBuilder().chunkRaw("JUNK", 3, Bytes{1, 2, 3}, -1).chunk("fmt ", Fmt()).chunk("data", data).finish();
  for (const Bytes* f : {&padded, &unpadded}) {
    ParseRun r;
    ASSERT_EQ(VX_Success, r.RunAll(*f));
    EXPECT_EQ(24u, r.fmt.uFormatSize);
    EXPECT_EQ(16u, r.dataSize);
  }
  // An odd chunk ending exactly at the buffer end: its pad byte is outside and not read.
  const Bytes lastOdd = RiffBuilder().chunk("fmt ", Fmt()).chunkRaw("JUNK", 3, Bytes{1, 2, 3}, -1).finish();
  ParseRun r;
  EXPECT_EQ(VX_AudioFileHeaderTooLarge, r.RunAll(lastOdd));
}

TEST_F(FileParser, SecondFormatAndCueIgnoredSecondLoopWins) {
  const Bytes file = RiffBuilder()
                         .chunk("fmt ", Fmt(2, 48000))
                         .chunk("fmt ", Fmt(1, 22050))
                         .chunk("cue ", CuePayload({{1, 4, false, ""}}))
                         .chunk("cue ", CuePayload({{2, 5, false, ""}, {3, 6, false, ""}}))
                         .chunk("smpl", SmplPayload(1, 8))
                         .chunk("smpl", SmplPayload(3, 12, 16))
                         .chunk("smpl", SmplPayload(5, 6, 0, 0))  // no loops: keeps the previous
                         .chunk("data", IndexedPcmSamples(16, 2))
                         .finish();
  ParseRun r;
  ASSERT_EQ(VX_Success, r.RunAll(file));
  WaveFormatExtensible f;
  std::memcpy(&f, r.fmt.pFormat, 24);
  EXPECT_EQ(48000u, f.nSamplesPerSec);
  ASSERT_EQ(1u, r.markers.Count());
  EXPECT_EQ(1u, r.markers.Markers()[0].dwIdentifier);
  EXPECT_EQ(3u, r.loopStart);
  EXPECT_EQ(12u, r.loopEnd);
}

TEST_F(FileParser, PlainSpeakerMaskBecomesAConfigurationUnlessKept) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t word;
    bool keep;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {2, 0x3, false, 0x3102},         // front left + right
      {2, 0x3, true, 0x3},             // kept as it stands
      {6, 0x60F, false, 0x60F106},     // 5.1 mask
      {2, 0x3102, false, 0x3102},      // already a configuration
      {1, 0x201, false, 0x201},        // ambisonic, one channel: a configuration
      {3, 0x304, false, 0x304103},     // type 3 (objects) is no media configuration: taken as a mask
  };
  for (const Case& c : cases) {
    VxmPcm m;
    m.channels = c.channels;
    m.rawChannelWord = true;
    m.channelWord = c.word;
    m.data = IndexedPcmSamples(4, c.channels);
    ParseRun r;
    ASSERT_EQ(VX_Success, r.RunAll(WritePcmVxm(m), true, c.keep));
    VxUInt32 w;
    std::memcpy(&w, (VxUInt8*)r.fmt.pFormat + 20, 4);
    EXPECT_EQ(c.expected, w) << std::hex << c.word;
  }
}

// Every reader sizes its voice by the channel count and pans it by the mask: a word whose mask
// names another number of speakers than the record has channels is refused for every codec, kept
// or not (before, the Vorbis and Opus readers took it and the panner wrote a row per mask bit).
TEST_F(FileParser, AChannelWordThatDoesNotCountTheChannelsIsRefused) {
  struct Case {
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint32_t word;
    VXRESULT expected;
  };
  const Case cases[] = {
      {0xFFFF, 2, 0x70003102, VX_InvalidFile},  // two channels, five speaker bits
      {0xFFFF, 2, 0x00003102, VX_Success},      // the front pair
      {0x3041, 2, 0x60F102, VX_InvalidFile},    // two channels over 5.1
      {0x3040, 2, 0x4102, VX_InvalidFile},      // two channels over the centre alone
      {0x0002, 2, 0x202, VX_Success},           // ambisonic: no mask to count
      {0x0002, 2, 0x002, VX_Success},           // anonymous
      {0xFFFE, 4, 0x304, VX_InvalidFile},       // a plain mask of three speakers for four channels
      {0xFFFE, 2, 0x7, VX_InvalidFile},         // a plain mask of three speakers for two channels
      {0xFFFE, 2, 0x0, VX_InvalidFile},         // no channels at all
      {0xFFFE, 2, 0x302, VX_InvalidFile},       // type 3 is no media type: a plain mask of three speakers
  };
  for (const Case& c : cases) {
    for (const bool keep : {false, true}) {
      VxmPcm m;
      m.formatTag = c.tag;
      m.channels = c.channels;
      m.rawChannelWord = true;
      m.channelWord = c.word;
      m.data = IndexedPcmSamples(4, c.channels);
      ParseRun r;
      EXPECT_EQ(c.expected, r.RunAll(WritePcmVxm(m), true, keep)) << std::hex << c.tag << " " << c.word << " keep " << keep;
    }
  }
}

TEST_F(FileParser, ShortFormatRecordIsNeitherReadNorRewrittenPastItsEnd) {
  for (std::uint32_t size = 16; size < 24; size += 2) {
    VxmPcm m;
    m.fmtSize = size;
    m.alignData = false;
    m.data = IndexedPcmSamples(4, 2);
    const Bytes file = WritePcmVxm(m);
    ParseRun r;
    ASSERT_EQ(VX_Success, r.RunAll(file)) << size;
    EXPECT_EQ(size, r.fmt.uFormatSize);
    EXPECT_EQ(0, std::memcmp(r.buf.get(), file.data(), file.size())) << size;  // nothing rewritten
  }
}

TEST_F(FileParser, LabelsMatchCueIDs) {
  const Bytes labels = [] {
    Bytes l;
    for (const Bytes& s : {SubChunk("labl", LablPayload(99, "nobody")), SubChunk("labl", LablPayload(2, "")),
                           SubChunk("labl", LablPayload(1, "one")), SubChunk("labl", LablPayload(1, "again"))})
      l.insert(l.end(), s.begin(), s.end());
    return l;
  }();
  const Bytes file = RiffBuilder()
                         .chunk("fmt ", Fmt())
                         .chunk("cue ", CuePayload({{1, 4, false, ""}, {2, 2, false, ""}}))
                         .list("adtl", labels)
                         .chunk("data", IndexedPcmSamples(16, 2))
                         .finish();
  ParseRun r;
  ASSERT_EQ(VX_Success, r.RunAll(file));
  ASSERT_EQ(2u, r.markers.Count());
  const VxAudioMarker* m = r.markers.Markers();
  EXPECT_EQ(2u, m[0].dwIdentifier);  // sorted: position 2 first
  ASSERT_NE(nullptr, m[0].strLabel);
  EXPECT_STREQ("", m[0].strLabel);
  EXPECT_EQ(1u, m[0].dwLabelSize);
  EXPECT_STREQ("again", m[1].strLabel);  // a later label replaces the earlier
  // A label before any cue is not attached (and not an error).
  const Bytes early = RiffBuilder()
                          .chunk("fmt ", Fmt())
                          .list("adtl", SubChunk("labl", LablPayload(1, "x")))
                          .chunk("cue ", CuePayload({{1, 4, false, ""}}))
                          .chunk("data", IndexedPcmSamples(16, 2))
                          .finish();
  ParseRun r2;
  ASSERT_EQ(VX_Success, r2.RunAll(early));
  EXPECT_EQ(nullptr, r2.markers.Markers()[0].strLabel);
}

TEST_F(FileParser, NullOrEmptyBufferIsAnInvalidParameter) {
  VxFileParser::FormatInfo fmt{0, nullptr};
  VxUInt32 a, b, c, d;
  VxUInt8 byte = 0;
  EXPECT_EQ(VX_InvalidParameter, VxFileParser::Parse(nullptr, 10, fmt, nullptr, a, b, c, d, nullptr, nullptr, false));
  EXPECT_EQ(VX_InvalidParameter, VxFileParser::Parse(&byte, 0, fmt, nullptr, a, b, c, d, nullptr, nullptr, false));
}

TEST_F(FileParser, EveryTruncationIsRefusedOrParsedWithinTheBuffer) {
  const Bytes file = WritePcmVxm(FullMedia());
  const VxUInt32 dataOffset = DataOffsetOf(file);
  for (size_t len = 1; len <= file.size(); ++len) {
    ParseRun r;
    const VXRESULT e = r.Run(file, len);
    if (len >= dataOffset) {
      EXPECT_EQ(VX_Success, e) << len;
    } else {
      EXPECT_TRUE(e == VX_AudioFileHeaderTooLarge || e == VX_InvalidFile) << len << " " << e;
    }
  }
}

TEST_F(FileParser, CorruptedHeadersNeverReadOutsideTheBuffer) {
  const Bytes file = WritePcmVxm(FullMedia());
  const VxUInt32 dataOffset = DataOffsetOf(file);
  std::mt19937 rng(1234);
  for (int i = 0; i < 4000; ++i) {
    Bytes b(file.begin(), file.begin() + dataOffset + 8);
    const int flips = 1 + (int)(rng() % 4);
    for (int k = 0; k < flips; ++k) b[12 + rng() % (b.size() - 12)] = (VxUInt8)rng();
    ParseRun r;
    const VXRESULT e = r.Run(b, b.size(), (i & 1) != 0);
    EXPECT_TRUE(e == VX_Success || e == VX_InvalidFile || e == VX_AudioFileHeaderTooLarge) << e;
    if (e == VX_Success && r.markers.Count()) {
      for (VxUInt32 m = 0; m < r.markers.Count(); ++m)
        if (r.markers.Markers()[m].strLabel) (void)std::strlen(r.markers.Markers()[m].strLabel);
    }
    if (e == VX_Success && r.analysis.pData) {
      const VxUInt32 n = r.analysis.pData->NumEnvelopePoints();
      ASSERT_LE(16u + (VxUInt64)n * 6, r.analysis.uDataSize);
      if (n) (void)r.analysis.pData->PointAttenuation(n - 1);
    }
  }
}

TEST_F(FileParser, ContentHashOfEveryForm) {
  VxmPcm m = FullMedia();
  const Bytes wave = WritePcmVxm(m);
  const VxUInt8* p = nullptr;
  ASSERT_EQ(VX_Success, VxFileParser::ReadContentHash(wave.data(), (VxUInt32)wave.size(), p));
  VxUInt32 h;
  std::memcpy(&h, p, 4);
  EXPECT_EQ(0xC0FFEE11u, h);
  for (const char* form : {"PLUG", "MIDI"}) {
    const Bytes c = WriteMediaContainer(form, 0x1234, Bytes{9, 9, 9});
    ASSERT_EQ(VX_Success, VxFileParser::ReadContentHash(c.data(), (VxUInt32)c.size(), p)) << form;
    std::memcpy(&h, p, 4);
    EXPECT_EQ(0x1234u, h);
  }
  m.hasHash = false;
  const Bytes noHash = WritePcmVxm(m);
  EXPECT_EQ(VX_Fail, VxFileParser::ReadContentHash(noHash.data(), (VxUInt32)noHash.size(), p));
  EXPECT_EQ(nullptr, p);
  for (size_t len = 1; len < 40; ++len) {
    std::unique_ptr<VxUInt8[]> b(new VxUInt8[len]);
    std::memcpy(b.get(), wave.data(), len);
    const VXRESULT e = VxFileParser::ReadContentHash(b.get(), (VxUInt32)len, p);
    EXPECT_TRUE(e == VX_InvalidFile || e == VX_AudioFileHeaderTooLarge || e == VX_Success) << len;
  }
}

TEST_F(FileParser, PluginAndMidiMediaData) {
  const Bytes payload{1, 2, 3, 4, 5, 6, 7};
  const Bytes plug = WriteMediaContainer("PLUG", 5, payload);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* form;
    bool ok;
    bool narrowed;
  };
  Bytes otherFirst = RiffBuilder("PLUG", "PLUG").chunk("data", payload).chunk("hash", Bytes(16, 0)).finish();
  Bytes truncated(plug.begin(), plug.end() - 3);
  Bytes noData = RiffBuilder("MIDI", "MIDI").chunk("hash", Bytes(16, 0)).chunk("JUNK", Bytes(3, 0)).finish();
  Bytes oversized = plug;
  oversized[4] = 0xFF;
  const std::vector<Case> cases = {
      {"plug container", plug, "PLUG", true, true},
      {"midi container", WriteMediaContainer("MIDI", 5, payload), "MIDI", true, true},
      {"plug asked as midi", plug, "MIDI", true, false},
      {"sixteen bytes", Bytes(plug.begin(), plug.begin() + 16), "PLUG", true, false},
      {"raw data", Bytes(40, 7), "PLUG", true, false},
      {"first chunk not hash", otherFirst, "PLUG", true, false},
      {"truncated container", Bytes(truncated), "PLUG", false, false},
      {"no data chunk", noData, "MIDI", false, false},
      {"container size past the buffer", oversized, "PLUG", false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<VxUInt8[]> b(new VxUInt8[c.bytes.size()]);
    std::memcpy(b.get(), c.bytes.data(), c.bytes.size());
    const VxUInt8* p = b.get();
    VxUInt32 size = (VxUInt32)c.bytes.size();
    EXPECT_EQ(c.ok, VxFileParser::GetMediaData(c.form, p, size)) << c.name;
    if (c.narrowed) {
      ASSERT_EQ(payload.size(), size) << c.name;
      EXPECT_EQ(0, std::memcmp(p, payload.data(), size)) << c.name;
    } else if (c.ok) {
      EXPECT_EQ(b.get(), p) << c.name;
      EXPECT_EQ(c.bytes.size(), size) << c.name;
    }
  }
  const VxUInt8* pNull = nullptr;
  VxUInt32 zero = 0;
  EXPECT_TRUE(VxFileParser::GetPluginMediaData(pNull, zero));
}

TEST_F(FileParser, ParseResultsMapToMonitorCodes) {
  EXPECT_EQ(17, VxFileParser::ParseResultToMonitorMessage(VX_AudioFileHeaderTooLarge));
  EXPECT_EQ(62, VxFileParser::ParseResultToMonitorMessage(VX_FileFormatMismatch));
  for (VXRESULT e : {VX_InvalidFile, VX_Fail, VX_InsufficientMemory, VX_InvalidParameter})
    EXPECT_EQ(16, VxFileParser::ParseResultToMonitorMessage(e));
}
