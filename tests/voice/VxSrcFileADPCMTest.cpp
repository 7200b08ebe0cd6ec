// The ADPCM source over the file source base: streamed files served in buffers of chosen sizes,
// prefetches, media in memory, block straddling, loops on the block grid, seeks, the virtual
// voice, and broken media, each decode compared with the reference decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lower/VxLEngine.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioMgr.h"
#include "stream/StreamFixture.h"
#include "support/ScriptedStreamMgr.h"
#include "voice/AdpcmReference.h"
#include "voice/VxSrcFileADPCM.h"
#include "vxbank/VxbAdpcmWriter.h"

using vxbank::Bytes;

namespace {

// Links the two sides of a streamed test: the key of the file in m_streams and the file ID in the
// source's type info must agree.
constexpr VxFileID kFileID = 77;

// A deterministic signal whose peak stays within 12000 + 3000, so the cast to 16 bits cannot
// overflow. The first sine's frequency depends on the channel, so swapped or duplicated channels
// give different samples.
std::vector<std::int16_t> Signal(std::size_t in_frames, int in_channels) {
  std::vector<std::int16_t> s(in_frames * in_channels);
  for (std::size_t f = 0; f < in_frames; ++f)
    for (int c = 0; c < in_channels; ++c)
      s[f * in_channels + c] = (std::int16_t)(12000.0 * std::sin(0.013 * (double)f * (c + 1)) + 3000.0 * std::sin(0.31 * f));
  return s;
}

// A written media with what a test needs to judge its playback. The reference leaves out a
// trailing partial block, so its length is also the number of playable frames per channel.
struct Media {
  Bytes file;
  std::uint32_t dataOffset = 0;
  std::vector<std::int16_t> ref;  // the reference decode of every whole block
};

// An ADPCM media of in_blocks blocks (a fraction adds a partial block of that share).
Media MakeMedia(std::uint16_t in_tag, int in_channels, double in_blocks, bool in_loop = false,
                std::uint32_t in_loopStart = 0, std::uint32_t in_loopEnd = 0) {
  // Each block holds 64 frames per channel in 36 bytes per channel. With 100.5 mono blocks, 100
  // are encoded from 6,400 frames and 18 filler bytes follow them.
  const std::size_t whole = (std::size_t)in_blocks;
  Bytes blocks = in_tag == vxbank::kAdpcmTagIma ? vxbank::EncodeImaAdpcm(Signal(whole * 64, in_channels), (std::uint16_t)in_channels)
                                                : vxbank::EncodeSecondOrderAdpcm(Signal(whole * 64, in_channels), (std::uint16_t)in_channels);
  const std::size_t align = 36u * in_channels;
  const std::size_t extra = (std::size_t)((in_blocks - (double)whole) * align);
  // The filler only has to occupy part of a block. It is not in the reference, so playing it would
  // make the output longer than expected.
  for (std::size_t i = 0; i < extra; ++i) blocks.push_back((std::uint8_t)(0x5A + i));
  vxbank::VxmPcm m = vxbank::AdpcmMedia(in_tag, (std::uint16_t)in_channels, 44100, blocks);
  m.hasLoop = in_loop;
  m.loopStart = in_loopStart;
  m.loopEnd = in_loopEnd;
  Media out;
  out.file = vxbank::WritePcmVxm(m);
  out.dataOffset = vxbank::DataOffsetOf(out.file);
  // The reference is decoded from the bytes in the file and not taken from Signal, because ADPCM
  // is lossy and the output can only equal another decode of the same blocks.
  out.ref = adpcmref::Decode(in_tag == vxbank::kAdpcmTagIma, out.file.data() + out.dataOffset, whole * align, in_channels);
  return out;
}

// Frames [from, to) of interleaved samples.
std::vector<std::int16_t> Frames(const Media& in_m, std::size_t in_from, std::size_t in_to, int in_channels) {
  // There is no range check: in_to may not exceed the whole blocks times 64, since the reference
  // ends there.
  return std::vector<std::int16_t>(in_m.ref.begin() + in_from * in_channels, in_m.ref.begin() + in_to * in_channels);
}

// Holds one source at a time in m_pSrc. Streamed and InMemory overwrite that pointer without
// releasing the old source, so a test that makes several must stop, delete and clear each one
// first; TearDown takes care of the last.
class SrcFileADPCM : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame size and the core frequency are global, so they are saved here and put back in
    // TearDown; otherwise later tests in the process would run with these values.
    m_uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
    m_uSavedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
    VxAudioLibSettings::g_pipelineCoreFrequency = 44100;
  }
  void TearDown() override {
    CVxSrcFileADPCM::SetScratchFromVoices(CVxSrcFileADPCM::kScratchFromVoices);  // a test that failed early
    // The source goes before the settings are restored and, since TearDown runs ahead of the
    // fixture's destructor, while the stream manager, the playback instance and the memory manager
    // still exist.
    if (m_pSrc) m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSavedFrames;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uSavedRate;
  }
  // Registers a copy of the file with the stream manager, so the caller's media may be changed or
  // dropped afterwards. With in_uPrefetch above 0, that many leading bytes of the file, header
  // included, are also offered as prefetched media.
  void Streamed(const Media& in_m, VxUInt16 in_uLoops = 1, std::size_t in_uPrefetch = 0) {
    m_streams.files[kFileID] = in_m.file;
    VxSrcTypeInfo info;
    info.sourceID = 5;
    info.fileID = kFileID;
    info.pluginID = 0x00020001;
    info.SetType(SrcTypeFile);
    if (in_uPrefetch) {
      m_prefetch.assign(in_m.file.begin(), in_m.file.begin() + in_uPrefetch);
      info.uFlags |= VxSrcTypeInfo::kPrefetched;
      // The media reference points into m_prefetch, so the vector may not be resized or reassigned
      // while the source can still read it.
      m_pbi.GetMediaRef().pData = m_prefetch.data();
      m_pbi.GetMediaRef().uSize = (VxUInt32)m_prefetch.size();
    }
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.SetLooping(in_uLoops);
    m_pSrc = VxNew(VxMemID_Processing, CVxSrcFileADPCM(&m_pbi));
  }
  void InMemory(Media& io_m, VxUInt16 in_uLoops = 1) { m_pSrc = InMemoryOf(m_pbi, io_m, in_uLoops); }
  // A source of its own instance over media in memory.
  static CVxSrcFileADPCM* InMemoryOf(CVxPBI& io_pbi, Media& io_m, VxUInt16 in_uLoops = 1) {
    VxSrcTypeInfo info;
    info.sourceID = 5;
    info.pluginID = 0x00020001;
    info.SetType(SrcTypeMemory);
    io_pbi.SetSrcTypeInfo(info);
    // Only the address is handed over here, so io_m must outlive the source's reads and its file
    // may not be resized meanwhile.
    io_pbi.GetMediaRef().pData = io_m.file.data();
    io_pbi.GetMediaRef().uSize = (VxUInt32)io_m.file.size();
    io_pbi.SetLooping(in_uLoops);
    return VxNew(VxMemID_Processing, CVxSrcFileADPCM(&io_pbi));
  }
  VXRESULT Start() { return m_pSrc->StartStream(nullptr, 0); }
  // One buffer: its samples appended, its result returned.
  VXRESULT PullOne(std::vector<std::int16_t>& io_out, VxUInt16* out_pFrames = nullptr, VxUInt16 in_uAsk = 1024) {
    VxVPLState st;
    st.SetRequestSize(in_uAsk);
    m_pSrc->GetBuffer(st);
    const VxUInt32 ch = m_pbi.GetMediaFormat().GetNumChannels();
    if (st.HasData()) {
      const VxInt16* p = static_cast<const VxInt16*>(st.GetInterleavedData());
      // uValidFrames counts frames per channel, so the number of interleaved samples is that times
      // the channel count: 320 stereo frames append 640 samples.
      io_out.insert(io_out.end(), p, p + (size_t)st.uValidFrames * ch);
    }
    // Without data the count is reported as 0 and nothing is appended, so a caller can simply try
    // again after VX_NoDataReady.
    if (out_pFrames) *out_pFrames = st.HasData() ? st.uValidFrames : 0;
    return st.result;
  }
  // VX_NoDataReady counts as a reason to go on, since a scripted stream may have nothing to give
  // for a while. The limit stops a source that stalls or loops forever; the last result is then
  // not VX_NoMoreData and the caller's check fails.
  VXRESULT PullAll(std::vector<std::int16_t>& io_out, int in_max = 1000) {
    VXRESULT e = VX_DataReady;
    for (int i = 0; i < in_max && (e == VX_DataReady || e == VX_NoDataReady); ++i) e = PullOne(io_out);
    return e;
  }
  // Counts over the whole log of the test, not since the last call, so a check inside a loop must
  // compare with the count taken before its case.
  size_t Count(VxUInt32 in_code) {
    size_t n = 0;
    for (const vxtest::LocalOutput& o : m_log.Outputs())
      if ((VxUInt32)o.eCode == in_code) ++n;
    return n;
  }

  vxtest::ScopedMemoryMgr m_mem;
  // Order matters in these members: the log is constructed from the monitor, so the monitor has to
  // be declared first.
  vxtest::MonitorScope m_monitor{65536};
  vxtest::MessageLog m_log{m_monitor.Get()};
  vxtest::ScriptedStreamMgr m_streams;
  CVxPBI m_pbi{nullptr, nullptr, 3};
  Bytes m_prefetch;
  CVxSrcFileADPCM* m_pSrc = nullptr;
  VxUInt32 m_uSavedFrames = 0, m_uSavedRate = 0;
};

TEST_F(SrcFileADPCM, BothVariantsPlayWholeMediaFromStreamsAndMemory) {
  for (std::uint16_t tag : {vxbank::kAdpcmTagIma, vxbank::kAdpcmTagSecondOrder})
    for (int channels : {1, 2}) {
      for (int memory = 0; memory < 2; ++memory) {
        Media m = MakeMedia(tag, channels, 40);
        // 777 is a multiple of neither 36 nor 72, so blocks of both the mono and the stereo media
        // are split across stream buffers.
        m_streams.bufferSizes = {777};
        if (memory)
          InMemory(m);
        else
          Streamed(m);
        ASSERT_EQ(VX_Success, Start());
        EXPECT_EQ(44100u, m_pbi.GetMediaFormat().uSampleRate);
        // The media format describes the decoded output, 2 bytes per sample and channel, and not
        // the 36-byte ADPCM blocks.
        EXPECT_EQ(2u * channels, m_pbi.GetMediaFormat().GetBlockAlign());
        std::vector<std::int16_t> got;
        EXPECT_EQ(VX_NoMoreData, PullAll(got)) << tag << channels << memory;
        EXPECT_EQ(m.ref, got) << tag << " " << channels << " " << memory;
        m_pSrc->StopStream();
        delete m_pSrc;
        m_pSrc = nullptr;
      }
    }
}

TEST_F(SrcFileADPCM, TheBlocksCoveringTheRequestUpToAFrameAndHalfABlockKeptForTheNext) {
  // A call decodes the whole blocks that cover what it is asked for, up to one frame (1024) and
  // to the end of the stream buffer.
  struct Case {
    VxUInt16 uAsk;
    std::vector<VxUInt16> first, second;  // frames of each call over the first buffer, then the next
  };
  // Asked for 200, a call rounds up to 4 blocks, 256 frames. The first buffer has 10 whole blocks,
  // so the calls give 256, 256 and the remaining 128. The next buffer adds 378 bytes to the 18
  // kept, 396 in all or 11 blocks: 256, 256 and 192.
  const Case cases[] = {
      {1024, {640}, {704}},
      {2000, {640}, {704}},
      {200, {256, 256, 128}, {256, 256, 192}},
      {64, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64}, {64, 64}},
      {1, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64}, {64, 64}},
  };
  for (const Case& c : cases) {
    Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 64);
    // Every buffer holds 10.5 blocks; the first also holds the header.
    m_streams.bufferSizes = {m.dataOffset + 378, 378};
    Streamed(m);
    ASSERT_EQ(VX_Success, Start());
    std::vector<std::int16_t> got;
    VxUInt16 n = 0;
    for (VxUInt16 want : c.first) {
      EXPECT_EQ(VX_DataReady, PullOne(got, &n, c.uAsk));
      EXPECT_EQ(want, n) << c.uAsk;
    }
    // The half block waits for the next buffer, whose first call starts with it.
    EXPECT_EQ(18u, m_pSrc->GetExtraBlockSize());
    // Both checks belong together: the stream buffer is used up entirely because its last 18
    // bytes, too few to decode, were put aside rather than left in it.
    EXPECT_EQ(0u, m_pSrc->GetSizeLeft());
    for (VxUInt16 want : c.second) {
      EXPECT_EQ(VX_DataReady, PullOne(got, &n, c.uAsk));
      EXPECT_EQ(want, n) << c.uAsk;
      EXPECT_EQ(0u, m_pSrc->GetExtraBlockSize());
    }
    const std::size_t uFrames = got.size();
    // The frame counts alone would not show a badly joined block; this compares the samples,
    // including those of the block made of two halves.
    EXPECT_EQ(Frames(m, 0, uFrames, 1), got) << c.uAsk;
    m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;

    // The whole stereo media in one buffer, played twice: no call takes more than a frame, and
    // both passes are the reference.
    Media m2 = MakeMedia(vxbank::kAdpcmTagSecondOrder, 2, 40);
    m_streams.bufferSizes = {(VxUInt32)m2.file.size()};
    InMemory(m2, 2);
    ASSERT_EQ(VX_Success, Start());
    std::vector<std::int16_t> got2, want2 = m2.ref;
    want2.insert(want2.end(), m2.ref.begin(), m2.ref.end());
    // The ask rounded up to whole blocks and limited to one frame: 1 gives 64, 200 gives 256, and
    // 2000 gives 1024.
    const VxUInt16 uCap = c.uAsk >= 1024 ? 1024 : (VxUInt16)((c.uAsk + 63) / 64 * 64);
    VXRESULT e = PullOne(got2, &n, c.uAsk);
    EXPECT_EQ(uCap, n) << c.uAsk;
    while (e == VX_DataReady) {
      e = PullOne(got2, &n, c.uAsk);
      // An upper bound and not an equality, because a pass has 2,560 frames: after two calls of
      // 1024 only 512 are left before its end.
      EXPECT_LE(n, uCap) << c.uAsk;
    }
    EXPECT_EQ(VX_NoMoreData, e);
    EXPECT_EQ(want2, got2) << c.uAsk;
    m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

TEST_F(SrcFileADPCM, ThePitchNodeAsksForWhatItsFrameReadsFromManyVoices) {
  // No voice runs here: below the count a frame's worth, from it (0) just what is read.
  Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 8);
  InMemory(m);
  // The threshold is static and shared by all ADPCM sources, so it must be put back at the end or
  // it would change how later tests decode.
  const VxUInt32 uSaved = CVxSrcFileADPCM::ScratchFromVoices();
  EXPECT_LT(0u, uSaved);
  EXPECT_FALSE(m_pSrc->DecodesWhatIsAsked());
  // A threshold of 0 is reached by any number of voices, so the switch can be tested without
  // starting one.
  CVxSrcFileADPCM::SetScratchFromVoices(0);
  EXPECT_TRUE(m_pSrc->DecodesWhatIsAsked());
  CVxSrcFileADPCM::SetScratchFromVoices(uSaved);
}

TEST_F(SrcFileADPCM, HeldFramesMoveToTheVoiceAndSurviveAnotherVoicesDecode) {
  // Two sources on this thread share the decoded frames' scratch (its road, as from many
  // voices): what one voice still holds when its frame ends must be moved before the other
  // decodes, at the same offset.
  const VxUInt32 uSaved = CVxSrcFileADPCM::ScratchFromVoices();
  CVxSrcFileADPCM::SetScratchFromVoices(0);
  for (const int ch : {1, 2}) {
    Media a = MakeMedia(vxbank::kAdpcmTagIma, ch, 40);
    Media b = MakeMedia(vxbank::kAdpcmTagSecondOrder, ch, 40);
    m_streams.bufferSizes = {(VxUInt32)a.file.size()};
    InMemory(a);
    ASSERT_EQ(VX_Success, Start());
    VxVPLState held;
    // 300 frames need 5 blocks, so 320 come back. That leaves frames beyond the 250 consumed, as
    // happens when a voice's frame ends inside a decoded buffer.
    held.SetRequestSize(300);
    m_pSrc->GetBuffer(held);
    ASSERT_EQ(VX_DataReady, held.result);
    ASSERT_EQ(320u, held.uValidFrames);
    // The first 250 frames were consumed; 70 are held for the next frame.
    const VxUInt32 uOffset = 250;
    // Copies the buffer description, not the samples: pData still points at the shared scratch. It
    // also stays at the start of the buffer, which is why the offset of the held frames is passed
    // separately.
    VxPipelineBuffer keep = held;
    keep.uValidFrames = 70;
    const void* pScratch = keep.pData;
    m_pSrc->KeepHeldFrames(keep, uOffset);
    // A changed pointer shows that the frames were moved out of the scratch; if it were the same,
    // the decode below would overwrite them.
    EXPECT_NE(pScratch, keep.pData) << ch;
    const void* pKept = keep.pData;
    m_pSrc->KeepHeldFrames(keep, uOffset);  // already the voice's own: left as it is
    EXPECT_EQ(pKept, keep.pData) << ch;

    CVxPBI pbi2{nullptr, nullptr, 3};
    // The second source gets its own playback instance, so its media reference and format do not
    // replace those of the first, which is still holding frames.
    CVxSrcFileADPCM* pOther = InMemoryOf(pbi2, b);
    ASSERT_EQ(VX_Success, pOther->StartStream(nullptr, 0));
    VxVPLState st;
    st.SetRequestSize(1024);
    pOther->GetBuffer(st);
    ASSERT_EQ(VX_DataReady, st.result);
    EXPECT_EQ(pScratch, st.pData) << ch;  // the same scratch, now the other voice's frames
    // The kept buffer is read at the same offset of 250 frames, times the channels for interleaved
    // samples. Without the move these would be samples of the second media.
    const VxInt16* p = static_cast<const VxInt16*>(keep.pData) + uOffset * ch;
    EXPECT_EQ(Frames(a, uOffset, uOffset + 70, ch), std::vector<std::int16_t>(p, p + 70 * ch)) << ch;
    pOther->StopStream();
    delete pOther;
    m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
  }
  CVxSrcFileADPCM::SetScratchFromVoices(uSaved);
}

TEST_F(SrcFileADPCM, APartialLastBlockIsNeverPlayedNorLoopedInto) {
  // 100.5 blocks: 6,400 frames; looped over the whole data, each pass wraps on the block grid.
  for (VxUInt16 loops : {1, 3}) {
    Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 100.5);
    // 1,000 bytes are 27 blocks and 28 bytes over, so the half block at the end of the data is met
    // by a source that is also joining split blocks.
    m_streams.bufferSizes = {1000};
    Streamed(m, loops);
    ASSERT_EQ(VX_Success, Start());
    // The total counts whole blocks only: 100 × 64, without the 32 frames that the half block
    // would stand for.
    EXPECT_EQ(6400u, m_pSrc->GetTotalSamples());
    std::vector<std::int16_t> got, want;
    EXPECT_EQ(VX_NoMoreData, PullAll(got));
    for (int i = 0; i < loops; ++i) want.insert(want.end(), m.ref.begin(), m.ref.end());
    EXPECT_EQ(want, got) << loops;
    m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

TEST_F(SrcFileADPCM, LoopsOnTheBlockGridAreSeamless) {
  struct Case {
    int memory;
    VxUInt32 buffer;
  };
  for (const Case c : {Case{0, 100}, Case{0, 4096}, Case{1, 50}}) {
    // The loop is one 36-byte block, frames 64 to 127, in a media of 6 blocks. Its end is given as
    // the last frame inside the loop.
    Media m = MakeMedia(vxbank::kAdpcmTagSecondOrder, 1, 6, true, 64, 127);
    m_streams.bufferSizes = {m.dataOffset + c.buffer, c.buffer};
    if (c.memory)
      InMemory(m, 3);
    else
      Streamed(m, 3);
    ASSERT_EQ(VX_Success, Start());
    EXPECT_EQ(m.dataOffset + 36u, m_pSrc->GetFileLoopStart());
    // In bytes the loop end is exclusive, one past the last byte of the loop, while in frames it
    // is inclusive: frame 127 closes the second block, which ends 72 bytes into the data.
    EXPECT_EQ(m.dataOffset + 72u, m_pSrc->GetFileLoopEnd());
    std::vector<std::int16_t> got, want = Frames(m, 0, 128, 1);
    // Only two passes are added for a loop count of 3, because frames 0 to 127 above already
    // contain the first.
    for (int i = 0; i < 2; ++i) {
      const std::vector<std::int16_t> pass = Frames(m, 64, 128, 1);
      want.insert(want.end(), pass.begin(), pass.end());
    }
    const std::vector<std::int16_t> rest = Frames(m, 128, 384, 1);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(VX_NoMoreData, PullAll(got));
    EXPECT_EQ(want, got) << c.memory << " " << c.buffer;
    m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

TEST_F(SrcFileADPCM, ASeekGoesToItsBlockAndLeavesTheRemainderToSkip) {
  Media m = MakeMedia(vxbank::kAdpcmTagIma, 2, 10);
  m_streams.bufferSizes = {4096};
  Streamed(m);
  // Frame 100 is inside the second block, which starts at frame 64, and a block can only be
  // decoded from its start. The source therefore goes to 64 and leaves 36 frames to skip.
  m_pbi.SetSourceSeekFrames(100, false);
  ASSERT_EQ(VX_Success, Start());
  EXPECT_EQ(64u, m_pSrc->GetCurSample());
  EXPECT_EQ(36u, m_pbi.GetSourceOffsetRemainder());
  // A stereo block takes 72 bytes, so the second one starts 72 bytes into the data.
  EXPECT_EQ(m.dataOffset + 72u, m_streams.Last()->positions.back());
  std::vector<std::int16_t> got;
  EXPECT_EQ(VX_NoMoreData, PullAll(got));
  // The source does not drop the 36 remaining frames itself: its output starts at the block, and
  // the remainder stays with the playback instance.
  EXPECT_EQ(Frames(m, 64, 640, 2), got);
}

TEST_F(SrcFileADPCM, SeeksToTheLastFrameWorkAndToTheEndFail) {
  Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 10);
  m_streams.bufferSizes = {4096};
  Streamed(m);
  ASSERT_EQ(VX_Success, Start());
  VxUInt32 real = 0;
  // The media has 640 frames, so 639 is the last valid target. It lies in the tenth block, whose
  // first frame, 9 × 64 = 576, is reported as the real position.
  EXPECT_EQ(VX_Success, m_pSrc->SeekStream(639, real));
  EXPECT_EQ(576u, real);
  EXPECT_EQ(0u, Count(VX::Monitor::ErrorCode_SeekAfterEof));
  // The target is compared with an exclusive end: 640 equals the total, so it fails and posts
  // exactly one message.
  EXPECT_EQ(VX_Fail, m_pSrc->SeekStream(640, real));
  EXPECT_EQ(1u, Count(VX::Monitor::ErrorCode_SeekAfterEof));
}

TEST_F(SrcFileADPCM, APrefetchedSourceStartsAtOnceAndTheStreamGoesOnAfterIt) {
  Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 30);
  // Header, 5 whole blocks and 10 bytes of the sixth. Those 10 bytes must be kept and joined to
  // the first 26 from the stream, or every later block would be decoded out of step.
  const std::size_t prefetch = m.dataOffset + 5 * 36 + 10;
  m_streams.bufferSizes = {0, 500};  // the stream has nothing yet when the source starts
  Streamed(m, 1, prefetch);
  ASSERT_EQ(VX_Success, Start());
  // Nothing was read from the stream during the start, so the header must have been parsed from
  // the prefetched bytes.
  EXPECT_TRUE(m_streams.Last()->servedAt.empty());
  EXPECT_EQ((VxUInt32)prefetch, m_streams.Last()->positions.back());
  std::vector<std::int16_t> got;
  EXPECT_EQ(VX_DataReady, PullOne(got));  // the prefetched blocks
  EXPECT_EQ(Frames(m, 0, 320, 1), got);
  // The empty stream buffer may answer VX_NoDataReady here, which PullAll tolerates; the samples
  // must still go on without a gap.
  EXPECT_EQ(VX_NoMoreData, PullAll(got));
  EXPECT_EQ(m.ref, got);
  // The first read starts right behind the prefetched bytes, so none of them are fetched twice and
  // none are left out.
  EXPECT_EQ((VxUInt32)prefetch, m_streams.Last()->servedAt.front());
}

TEST_F(SrcFileADPCM, APendingSeekIgnoresThePrefetch) {
  Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 30);
  m_streams.bufferSizes = {4096};
  // The 400 prefetched data bytes hold 11 whole blocks, frames 0 to 703, so even a target that the
  // prefetch covers makes the source start from the stream.
  Streamed(m, 1, m.dataOffset + 400);
  m_pbi.SetSourceSeekFrames(700, false);
  ASSERT_EQ(VX_Success, Start());
  ASSERT_FALSE(m_streams.Last()->servedAt.empty());
  EXPECT_EQ(0u, m_streams.Last()->servedAt.front());  // the header came from the stream
  // Frame 700 is 10 blocks of 64 and 60 frames more, hence position 640 and the remainder of 60
  // below.
  EXPECT_EQ(640u, m_pSrc->GetCurSample());
  EXPECT_EQ(60u, m_pbi.GetSourceOffsetRemainder());
  std::vector<std::int16_t> got;
  EXPECT_EQ(VX_NoMoreData, PullAll(got));
  EXPECT_EQ(Frames(m, 640, 1920, 1), got);
}

TEST_F(SrcFileADPCM, StopLoopingWhileTheStreamAlreadyJumpedBack) {
  // The loop (blocks 1..2) ends exactly at the end of the first buffer: the stream is already
  // set back to the loop start when looping stops.
  for (int memory = 0; memory < 2; ++memory) {
    Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 6, true, 64, 191);
    m_streams.bufferSizes = {m.dataOffset + 3 * 36};
    if (memory)
      InMemory(m, 0);
    else
      Streamed(m, 0);
    ASSERT_EQ(VX_Success, Start());
    // Makes sure the case is really set up: the jump back must already be pending before
    // StopLooping, otherwise the test would only cover an ordinary end of looping.
    EXPECT_TRUE(m_pSrc->Stream_NextFetchWillLoop());
    EXPECT_EQ(VX_Success, m_pSrc->StopLooping());
    std::vector<std::int16_t> got;
    EXPECT_EQ(VX_NoMoreData, PullAll(got));
    // A memory stream continues after the loop at once; a file stream plays one more pass.
    std::vector<std::int16_t> want = Frames(m, 0, 192, 1);
    if (!memory) {
      const std::vector<std::int16_t> pass = Frames(m, 64, 192, 1);
      want.insert(want.end(), pass.begin(), pass.end());
    }
    const std::vector<std::int16_t> rest = Frames(m, 192, 384, 1);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(want, got) << memory;
    m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

TEST_F(SrcFileADPCM, VirtualVoiceBehaviours) {
  Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 40);
  // From the elapsed time: the position skipped while virtual, back on its block.
  m_streams.bufferSizes = {1000};
  Streamed(m);
  ASSERT_EQ(VX_Success, Start());
  std::vector<std::int16_t> got;
  // One pull first, so that the voice goes virtual in the middle of playback and not from its
  // initial state.
  PullOne(got);
  m_pSrc->VirtualOn(VxVirtualQueueBehavior_FromElapsedTime);
  // Bytes of a split block only fit the buffer that follows them. Playback resumes elsewhere, so
  // going virtual has to discard them.
  EXPECT_EQ(0u, m_pSrc->GetExtraBlockSize());
  VxUInt32 skip = 700;
  m_pSrc->TimeSkip(skip);
  // Read before VirtualOff, which moves the position back to the start of its block; afterwards
  // the skipped-to frame could no longer be known.
  const VxUInt32 pos = m_pSrc->GetCurSample();
  EXPECT_EQ(VX_Success, m_pSrc->VirtualOff(VxVirtualQueueBehavior_FromElapsedTime, false));
  // The integer division rounds down to the block grid: a position of 1,340, for example, would
  // resume at 1,280.
  EXPECT_EQ(pos / 64 * 64, m_pSrc->GetCurSample());
  got.clear();
  EXPECT_EQ(VX_NoMoreData, PullAll(got));
  EXPECT_EQ(Frames(m, pos / 64 * 64, 2560, 1), got);
  // From the beginning: back to frame 0.
  m_pSrc->VirtualOn(VxVirtualQueueBehavior_FromBeginning);
  // The source has just played to its end, so this also shows that it can restart after
  // VX_NoMoreData.
  EXPECT_EQ(VX_Success, m_pSrc->VirtualOff(VxVirtualQueueBehavior_FromBeginning, false));
  got.clear();
  EXPECT_EQ(VX_NoMoreData, PullAll(got));
  EXPECT_EQ(m.ref, got);
}

TEST_F(SrcFileADPCM, BrokenMediaAreRefusedWithTheirCode) {
  // What one broken media must give. A code of 0xFFFFFFFF means that one message is expected but
  // its code is not compared.
  struct Want {
    const char* name;
    VXRESULT result;
    VxUInt32 code;  // 0: none posted
  };
  // Matched by index with the list from BrokenAdpcmVariants, so the order must be the same. The
  // count and the names are asserted, so a variant added or moved there stops the test instead of
  // being judged by another row.
  const Want wants[] = {
      {"unknown format tag", VX_InvalidFile, VX::Monitor::ErrorCode_FileFormatMismatch},
      {"block align short of 36 per channel", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"block align 1", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"IMA with 8 bits per sample", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"channel count against the channel word", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"sample rate 0", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"format record of 16 bytes", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"loop end off the block grid", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"loop start off the block grid", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"inverted loop", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"loop past the data", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"data without a whole block", VX_Fail, 0},
      {"data size beyond the file", VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader},
      {"file cut inside its header", VX_AudioFileHeaderTooLarge, 0xFFFFFFFF},
  };
  const Media good = MakeMedia(vxbank::kAdpcmTagIma, 2, 4);
  // Rebuilds the writer's description from the blocks of the good file, since the variants are
  // made from that description and not from finished bytes.
  const vxbank::VxmPcm goodMedia =
      vxbank::AdpcmMedia(vxbank::kAdpcmTagIma, 2, 44100, Bytes(good.file.begin() + good.dataOffset, good.file.end()));
  const std::vector<vxbank::BrokenMedia> broken = vxbank::BrokenAdpcmVariants(goodMedia);
  ASSERT_EQ(sizeof(wants) / sizeof(wants[0]), broken.size());
  for (size_t i = 0; i < broken.size(); ++i) {
    ASSERT_EQ(std::string(wants[i].name), broken[i].name);
    Media m;
    m.file = broken[i].bytes;
    // The log keeps the messages of earlier variants, so each one is judged by how much the log
    // grows.
    const size_t before = m_log.Outputs().size();
    InMemory(m, 2);
    const VXRESULT e = Start();
    EXPECT_EQ(wants[i].result, e) << broken[i].name;
    const std::vector<vxtest::LocalOutput> out = m_log.Outputs();
    if (wants[i].code == 0) {
      EXPECT_EQ(before, out.size()) << broken[i].name;
    } else {
      // Has to be an ASSERT: it guarantees that the last message read below exists and belongs to
      // this variant.
      ASSERT_EQ(before + 1, out.size()) << broken[i].name;
      if (wants[i].code != 0xFFFFFFFF) {
        EXPECT_EQ(wants[i].code, (VxUInt32)out.back().eCode) << broken[i].name;
      }
    }
    // The stream is stopped after a refused start too, before the source is deleted.
    m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
  }
}

// A codec whose header parse is scripted, for the file base's own guards.
class ScriptedHeaderSource : public CVxSrcFileBase {
 public:
  explicit ScriptedHeaderSource(CVxPBI* in_pCtx) : CVxSrcFileBase(in_pCtx) {}
  // Ignores the bytes it is given and reports the scripted offset, so the outcome depends on the
  // base's checks alone. The counter shows how often the base came back with more data.
  VXRESULT ParseHeader(VxUInt8*) override {
    ++parses;
    if (needMore) return VX_FormatNotReady;
    m_uDataOffset = dataOffset;
    // The numbers fit together: 64 bytes for 16 frames are 4 bytes per frame, as
    // FindClosestFileOffset assumes, and the loop covers all the data.
    m_uDataSize = 64;
    m_uTotalSamples = 16;
    m_uPCMLoopEnd = 15;
    m_uFileLoopStart = m_uDataOffset;
    m_uFileLoopEnd = m_uDataOffset + m_uDataSize;
    return VX_Success;
  }
  VXRESULT FindClosestFileOffset(VxUInt32 in_s, VxUInt32& out_r, VxUInt32& out_o) override {
    out_r = in_s;
    out_o = m_uDataOffset + 4 * in_s;
    return VX_Success;
  }
  void GetBuffer(VxVPLState&) override {}
  bool needMore = false;
  VxUInt32 dataOffset = 0;
  int parses = 0;
};

TEST_F(SrcFileADPCM, HeadersThatDoNotFitTheirBufferAreRefused) {
  Bytes file(300, 0);
  m_streams.files[kFileID] = file;
  m_streams.bufferSizes = {100};
  m_prefetch.assign(120, 0);
  VxSrcTypeInfo info;
  info.sourceID = 5;
  info.fileID = kFileID;
  info.pluginID = 0x00030001;
  info.SetType(SrcTypeFile);
  struct Case {
    const char* name;
    bool prefetch, needMore;
    VxUInt32 dataOffset;
    int wantParses;
  };
  // The scripted offsets lie beyond what is available at the time: 200 against 120 prefetched
  // bytes, 150 against a first buffer of 100. In the last row the 300-byte file gives three
  // buffers of 100, so the header is tried three times before the stream runs out.
  const Case cases[] = {
      {"a header longer than the prefetch", true, false, 200, 1},
      {"a header longer than the first buffer", false, false, 150, 1},
      {"a stream that ends before its header parses", false, true, 0, 3},
  };
  for (const Case& c : cases) {
    // Works on a copy, so the prefetched flag set for one case does not carry over to the next.
    VxSrcTypeInfo i = info;
    if (c.prefetch) {
      i.uFlags |= VxSrcTypeInfo::kPrefetched;
      m_pbi.GetMediaRef().pData = m_prefetch.data();
      m_pbi.GetMediaRef().uSize = (VxUInt32)m_prefetch.size();
    }
    m_pbi.SetSrcTypeInfo(i);
    // Lives on the stack and not in m_pSrc, so TearDown does not touch it and the loop has to stop
    // its stream itself.
    ScriptedHeaderSource src(&m_pbi);
    src.needMore = c.needMore;
    src.dataOffset = c.dataOffset;
    const size_t before = Count(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    VXRESULT e = VX_FormatNotReady;
    // VX_FormatNotReady asks the caller to start again, as a voice would while its header arrives.
    // The limit of 10 keeps a source that never decides from hanging the test.
    for (int k = 0; k < 10 && e == VX_FormatNotReady; ++k) e = src.StartStream(nullptr, 0);
    EXPECT_EQ(VX_InvalidFile, e) << c.name;
    EXPECT_EQ(c.wantParses, src.parses) << c.name;
    EXPECT_EQ(before + 1, Count(VX::Monitor::ErrorCode_InvalidAudioFileHeader)) << c.name;
    src.StopStream();
  }
}

}  // namespace

namespace {

TEST_F(SrcFileADPCM, TheFactoryMakesTheADPCMSourceForStreamsAndMemory) {
  for (VxUInt32 type : {(VxUInt32)SrcTypeFile, (VxUInt32)SrcTypeMemory}) {
    CVxVPLSrcNode* p = CVxVPLSrcNode::Create(type, 0x00020001, &m_pbi);
    // A dynamic_cast of null gives null, so this one check catches both a factory that made
    // nothing and one that made another kind of source.
    EXPECT_NE(nullptr, dynamic_cast<CVxSrcFileADPCM*>(p)) << type;
    VxDelete(VxMemID_Processing, p);
  }
}

}  // namespace

namespace {

TEST_F(SrcFileADPCM, ADataSizeBeyondFourGigaFramesIsRefused) {
  // A streamed header claiming a data chunk of nearly 4 GiB: its frames do not fit 32 bits.
  Media m = MakeMedia(vxbank::kAdpcmTagIma, 1, 4);
  const VxUInt32 huge = 0xFFFFFFF0u;
  // Overwrites the 4-byte size that stands directly before the data. This must happen before
  // Streamed, which copies the file. The claimed size holds 119,304,646 blocks, about 7.6 billion
  // frames, while 32 bits end near 4.29 billion.
  std::memcpy(m.file.data() + m.dataOffset - 4, &huge, 4);
  m_streams.bufferSizes = {4096};
  Streamed(m);
  EXPECT_EQ(VX_Fail, Start());
}

}  // namespace
