// A sound designer's random container, end to end: a bank written by the bank writer holds
// "Footsteps", a random container of four 60 ms tones (300, 500, 700 and 900 Hz); its event is
// posted through VX::SoundEngine::PostEvent on two game objects and rendered offline into the
// main device's capture, and each play's child is found in the render by its frequency (the
// test's own Goertzel filter), never by asking the engine. Also: a live change of a played
// container silences it and drops its waiting actions, and seek actions move a playing voice
// (heard as the tone of the part of the media it jumps to).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>

#include "base/VxBytesMem.h"
#include "containers/VxRanSeqCntr.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/StreamTestSupport.h"
#include "support/ToneBank.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbRanSeqWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

const std::vector<double> kHz = {300.0, 500.0, 700.0, 900.0};
constexpr VxUInt32 kRate = 48000;

struct Design {
  std::uint8_t mode = vxbank::RanSeqMode_Random;
  std::uint8_t random = vxbank::RanSeqRandom_Standard;
  std::uint16_t avoid = 1;
  bool global = false;
  std::vector<std::uint32_t> weights = {50000, 50000, 50000, 50000};
  double seconds = 0.06;
  std::int32_t secondPlayDelayMs = -1;  // a second, delayed play of the container
};

// The bank "Footsteps.bnk": the tones, their sounds, the container and "Play_Footsteps".
vxbank::Bytes FootstepsBank(const Design& in_d) {
  vxbank::BankWriter w(vxbank::IdOf("Footsteps"));
  vxbank::RanSeqRecipe c;
  c.id = vxbank::IdOf("Footsteps");
  c.mode = in_d.mode;
  c.randomMode = in_d.random;
  c.avoidRepeat = in_d.avoid;
  c.flags = vxbank::RanSeqFlag_ResetAtEachPlay | (in_d.global ? vxbank::RanSeqFlag_Global : 0);
  for (size_t i = 0; i < in_d.weights.size(); ++i) {
    const std::uint32_t media = 700 + (std::uint32_t)i, sound = 800 + (std::uint32_t)i;
    const vxbank::Bytes m = ToneMedia(kHz[i], in_d.seconds);
    w.Media(media, m);
    vxbank::SourceRecord src;
    src.sourceID = media;
    src.inMemorySize = (std::uint32_t)m.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(sound, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    c.children.push_back(sound);
    c.playlist.push_back({sound, in_d.weights[i]});
  }
  w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecordOf(c));
  std::vector<std::uint32_t> actions = {900};
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(900, 0x0403, c.id));
  if (in_d.secondPlayDelayMs >= 0) {
    vxbank::ActionRecipe delayed;
    delayed.id = 901;
    delayed.type = 0x0403;
    delayed.target = c.id;
    delayed.props = {vxbank::IntProp(vxbank::ActionProp_Delay, in_d.secondPlayDelayMs)};
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecordOf(delayed));
    actions.push_back(901);
  }
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Play_Footsteps"), actions));
  return w.Build();
}

class Footsteps : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  static constexpr VxGameObjectID kLeft = 42, kRight = 43;  // 42 is the fixture's

  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kRight));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRandomSeed(20261229));
  }
  void TearDown() override {
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void Load(const Design& in_d) { LoadBytes(FootstepsBank(in_d)); }
  // The history stream of every loaded container.
  static std::vector<VxUInt8> SaveHistory() {
    VX::WriteBytesMem saved;
    saved.SetMemPool(VxMemID_Object);
    EXPECT_EQ(VX_Success, VX::SoundEngine::GetContainerHistory(&saved));
    return std::vector<VxUInt8>(saved.Bytes(), saved.Bytes() + saved.Count());
  }
  // Appends one history entry: the ID, the length it claims and the bytes that follow.
  static void AppendEntry(std::vector<VxUInt8>& io_stream, VxUInt32 in_id, VxInt32 in_length,
                          const std::vector<VxUInt8>& in_bytes) {
    io_stream.insert(io_stream.end(), (const VxUInt8*)&in_id, (const VxUInt8*)&in_id + 4);
    io_stream.insert(io_stream.end(), (const VxUInt8*)&in_length, (const VxUInt8*)&in_length + 4);
    io_stream.insert(io_stream.end(), in_bytes.begin(), in_bytes.end());
  }
  void LoadBytes(const vxbank::Bytes& in_bank) {
    m_bank = in_bank;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }

  // Posts the event in_count times, alternating the two objects (or on the first only), each
  // play rendered to its end; returns the child heard in each, by object.
  std::map<VxGameObjectID, std::vector<int>> Play(int in_count, bool in_bTwoObjects = true) {
    std::map<VxGameObjectID, std::vector<int>> heard;
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("footsteps.wav"));
    std::vector<std::pair<VxUInt32, VxUInt32>> spans;  // frames of each play
    std::vector<VxGameObjectID> objs;
    VxUInt32 uFrame = 0;
    for (int i = 0; i < in_count; ++i) {
      const VxGameObjectID obj = in_bTwoObjects && (i & 1) ? kRight : kLeft;
      m_bEnded = false;
      EXPECT_NE(0u, VX::SoundEngine::PostEvent("Play_Footsteps", obj, 1, &OnEvent, this));
      const VxUInt32 uStart = uFrame;
      for (int f = 0; f < 20 && !m_bEnded; ++f, ++uFrame) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      EXPECT_TRUE(m_bEnded) << i;
      spans.push_back({uStart, uFrame});
      objs.push_back(obj);
    }
    EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    const std::vector<VxUInt8>& wav = m_capture.m_files.files["footsteps.wav"];
    const std::vector<double> left = LeftSide(wav);
    for (size_t i = 0; i < spans.size(); ++i)
      heard[objs[i]].push_back(StrongestTone(left, spans[i].first * m_uFrame, spans[i].second * m_uFrame, kHz, kRate));
    m_capture.m_files.files.clear();
    return heard;
  }
  static std::vector<double> LeftSide(const std::vector<VxUInt8>& in_wave) {
    std::vector<double> out;
    size_t at = 12;
    while (at + 8 <= in_wave.size()) {
      const VxUInt32 uSize = WavU32(in_wave, at + 4);
      if (std::memcmp(in_wave.data() + at, "data", 4) == 0) {
        for (size_t i = at + 8; i + 1 < in_wave.size() && i < at + 8 + uSize; i += 4) out.push_back(WavI16(in_wave, i) / 32768.0);
        break;
      }
      at += 8 + uSize + (uSize & 1);
    }
    return out;
  }
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) static_cast<Footsteps*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }

  // The seek cases: the tone heard after each (and, when set, how long the voice goes on).
  void Seeks();
  bool m_bCheckLength = false;

  MemoryCaptureWriterFactory m_capture;
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  bool m_bEnded = false;
};

TEST_F(Footsteps, StandardAvoidRepeatOneNeverRepeatsPerObjectAndPlaysEachChildAlike) {
  Load(Design());
  const auto heard = Play(200);
  ASSERT_EQ(2u, heard.size());
  for (const auto& kv : heard) {
    SCOPED_TRACE(kv.first);
    const std::vector<int>& s = kv.second;
    ASSERT_EQ(100u, s.size());
    std::array<int, 4> counts{};
    for (size_t i = 0; i < s.size(); ++i) {
      ASSERT_GE(s[i], 0) << "no single tone heard in play " << i;
      if (i) {
        EXPECT_NE(s[i], s[i - 1]) << i;
      }
      ++counts[s[i]];
    }
    // Each child's count over 100 plays of a uniform choice among three: 25 expected, and well
    // inside the 30-to-70 band the designer asks of 200 plays.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(counts[k] >= 12 && counts[k] <= 38) << k << ": " << counts[k];
  }
  // Over the 200 plays together, each child 30 to 70 times.
  std::array<int, 4> all{};
  for (const auto& kv : heard)
    for (int c : kv.second) ++all[c];
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(all[k] >= 30 && all[k] <= 70) << k << ": " << all[k];
}

TEST_F(Footsteps, ShuffleHoldsAllFourInEveryFourPlaysOfAnObject) {
  Design d;
  d.random = vxbank::RanSeqRandom_Shuffle;
  d.avoid = 0;
  Load(d);
  for (const auto& kv : Play(80)) {
    const std::vector<int>& s = kv.second;
    for (size_t i = 0; i + 4 <= s.size(); i += 4) EXPECT_EQ(4u, std::set<int>(s.begin() + i, s.begin() + i + 4).size()) << i;
  }
}

TEST_F(Footsteps, ASequencePlaysInOrderForEachObject) {
  Design d;
  d.mode = vxbank::RanSeqMode_Sequence;
  d.avoid = 0;
  Load(d);
  for (const auto& kv : Play(24)) {
    ASSERT_EQ(12u, kv.second.size());
    for (size_t i = 0; i < kv.second.size(); ++i) EXPECT_EQ((int)(i % 4), kv.second[i]) << i;
  }
}

TEST_F(Footsteps, WeightsOneToThreeGiveThreeQuarters) {
  Design d;
  d.avoid = 0;
  d.weights = {1, 3};
  Load(d);
  const auto heard = Play(400, false);
  const std::vector<int>& s = heard.at(kLeft);
  ASSERT_EQ(400u, s.size());
  int second = 0;
  for (int c : s) {
    ASSERT_TRUE(c == 0 || c == 1);
    second += c;
  }
  EXPECT_NEAR(0.75, second / 400.0, 0.08);
}

TEST_F(Footsteps, ALiveChangeOfAPlayedContainerStopsItAndDropsItsWaitingPlays) {
  Design d;
  d.seconds = 2.0;
  d.secondPlayDelayMs = 500;
  Load(d);
  m_bEnded = false;
  ASSERT_NE(0u, VX::SoundEngine::PostEvent("Play_Footsteps", kLeft, 1, &OnEvent, this));
  for (int f = 0; f < 3; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_FALSE(m_bEnded);
  CVxIndexable* p = g_pIndex->GetAudioNode().AddRefIndexable(vxbank::IdOf("Footsteps"));
  ASSERT_NE(nullptr, p);
  // The engine renders on this thread between calls: nothing else touches the tree now.
  static_cast<CVxRanSeqCntr*>(p)->AvoidRepeatingCount(2);
  p->Release();
  // Stopped at once (0 ms) and the delayed play gone: the event ends within a frame or two,
  // long before the 2 s tone or the 500 ms delay.
  for (int f = 0; f < 3 && !m_bEnded; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(m_bEnded);
}

// Two seconds of media: 300 Hz for the first second, 700 Hz for the second.
vxbank::Bytes TwoPartMedia() {
  std::vector<std::int16_t> s(2 * kRate);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * (i < kRate ? 300.0 : 700.0) * i / kRate));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kRate;
  m.data = vxbank::PcmSamples(s);
  return vxbank::WritePcmVxm(m);
}

// "Play_Tone" plays the two-part sound 810; "Seek_Tone" seeks it as in_seek says.
vxbank::Bytes SeekBank(const vxbank::SeekRecipe& in_seek) {
  vxbank::BankWriter w(vxbank::IdOf("Seeking"));
  const vxbank::Bytes m = TwoPartMedia();
  w.Media(710, m);
  vxbank::SourceRecord src;
  src.sourceID = 710;
  src.inMemorySize = (std::uint32_t)m.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(810, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(910, 0x0403, 810));
  w.Record(vxbank::Hirc_Action, vxbank::SeekActionRecord(911, 0x1E03, 810, in_seek));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Play_Tone"), {910}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Seek_Tone"), {911}));
  return w.Build();
}

void Footsteps::Seeks() {
  struct Case {
    const char* name;
    vxbank::SeekRecipe seek;
    int toneAfter;        // the tone heard after the seek (-1: nothing, the voice ended)
    VxUInt32 samplesLeft;  // media samples after the seek position: what the voice still plays
  } cases[] = {
      {"half of the duration: the second part", {true, 0.5f, 0, 0, false, {}}, 2, kRate},
      {"1.5 of the duration: the end", {true, 1.5f, 0, 0, false, {}}, -1, 0},
      {"1500 ms", {false, 1500.f, 0, 0, false, {}}, 2, kRate / 2},
      // Whole milliseconds: 0.9 ms is the start.
      {"0.9 ms: the start", {false, 0.9f, 0, 0, false, {}}, 0, 2 * kRate},
  };
  const std::vector<double> hz = {300.0, 500.0, 700.0};
  for (const Case& c : cases) {
    if (!m_bCheckLength && c.toneAfter < 0) continue;
    SCOPED_TRACE(c.name);
    LoadBytes(SeekBank(c.seek));
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("seek.wav"));
    m_bEnded = false;
    ASSERT_NE(0u, VX::SoundEngine::PostEvent("Play_Tone", kLeft, 1, &OnEvent, this));
    const int kBefore = 20;  // about 0.43 s of the first part
    for (int f = 0; f < kBefore; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_NE(0u, VX::SoundEngine::PostEvent("Seek_Tone", kLeft));
    int left = 0;
    for (; left < 200 && !m_bEnded; ++left) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_TRUE(m_bEnded);
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    const std::vector<double> s = LeftSide(m_capture.m_files.files["seek.wav"]);
    m_capture.m_files.files.clear();
    EXPECT_EQ(0, StrongestTone(s, 4 * m_uFrame, (kBefore - 1) * m_uFrame, hz, kRate));  // before: the first part
    if (c.toneAfter >= 0) {
      EXPECT_EQ(c.toneAfter, StrongestTone(s, (kBefore + 2) * m_uFrame, (kBefore + 12) * m_uFrame, hz, kRate));
    }
    if (m_bCheckLength) {
      // The end is heard in the buffer that plays the last sample, and reported within one more.
      const int frames = (int)((c.samplesLeft + m_uFrame - 1) / m_uFrame);
      EXPECT_GE(left, frames == 0 ? 0 : frames - 1);
      EXPECT_LE(left, frames + 2);
    }
    ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_bankID, nullptr));
    m_bankID = 0;
  }
}

// Avoid-repeat 3 of four children leaves one choice per play: what comes next is decided by the
// history alone, whatever the draws. A saved history makes the container, on each object, play
// again what it played after the save; without the restore it would go on one step further.
TEST_F(Footsteps, ASavedHistoryMakesTheContainerChooseAgainAsItDidAfterTheSave) {
  VX::WriteBytesMem none;
  none.SetMemPool(VxMemID_Object);
  EXPECT_EQ(VX_Success, VX::SoundEngine::GetContainerHistory(&none));  // no container loaded
  EXPECT_EQ(0, none.Count());

  Design d;
  d.avoid = 3;
  Load(d);
  Play(12);
  const std::vector<VxUInt8> history = SaveHistory();
  ASSERT_GE(history.size(), 8u);
  VxUInt32 uID = 0;
  VxInt32 iSize = 0;
  std::memcpy(&uID, history.data(), 4);
  std::memcpy(&iSize, history.data() + 4, 4);
  EXPECT_EQ(vxbank::IdOf("Footsteps"), uID);
  EXPECT_EQ(history.size(), 8u + (size_t)iSize);  // the only container: one entry

  const auto after = Play(10);
  ASSERT_EQ(2u, after.size());

  // Entries of an ID that is not loaded, and of a loaded node that is no container, are skipped
  // by their byte count; the container's own entry follows.
  std::vector<VxUInt8> stream;
  AppendEntry(stream, 123456789, 3, {1, 2, 3});
  AppendEntry(stream, 800, 5, {9, 9, 9, 9, 9});
  stream.insert(stream.end(), history.begin(), history.end());
  VX::ReadBytesMem reader(stream.data(), (VxInt32)stream.size());
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetContainerHistory(&reader));
  EXPECT_EQ(after, Play(10));

  // Streams that are refused: the container's state stays where the last plays left it, so the
  // next plays go on from there, one step past what followed the save.
  std::vector<VxUInt8> otherMode = history;
  otherMode[8] ^= 1;  // the record's mode byte: a sequence record for a random container
  const std::vector<VxUInt8> cutInLength(history.begin(), history.begin() + 6);
  const std::vector<VxUInt8> cutInRecord(history.begin(), history.end() - 1);
  struct Case {
    const char* what;
    std::vector<VxUInt8> bytes;
    VXRESULT expected;
  };
  const Case cases[] = {
      {"empty", {}, VX_Success},
      {"another mode", otherMode, VX_Fail},
      {"cut between ID and length", cutInLength, VX_Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VX::ReadBytesMem rd(c.bytes.data(), (VxInt32)c.bytes.size());
    EXPECT_EQ(c.expected, VX::SoundEngine::SetContainerHistory(&rd));
  }
  const auto onward = Play(10);
  for (const auto& kv : onward) {
    SCOPED_TRACE(kv.first);
    const std::vector<int>& again = after.at(kv.first);
    for (size_t i = 0; i < kv.second.size(); ++i) EXPECT_EQ(again[(i + 1) % 4], kv.second[i]) << i;
  }

  // A record cut short is refused too (the objects read before the cut keep what they read).
  VX::ReadBytesMem cut(cutInRecord.data(), (VxInt32)cutInRecord.size());
  EXPECT_EQ(VX_Fail, VX::SoundEngine::SetContainerHistory(&cut));

  // A writer that refuses bytes.
  VxUInt8 small[6];
  VX::WriteBytesBuffer tooSmall(small, (VxInt32)sizeof(small));
  EXPECT_EQ(VX_InsufficientMemory, VX::SoundEngine::GetContainerHistory(&tooSmall));
}

// Each entry is read within its length: a container's record that leaves bytes of its entry
// unread has them skipped (the next entry is read from its own start), one that would read past
// its entry's end is refused, and so is a negative length, which no saved stream holds.
TEST_F(Footsteps, EachHistoryEntryIsReadWithinItsLength) {
  Design d;
  d.avoid = 3;
  Load(d);
  Play(12);
  const std::vector<VxUInt8> history = SaveHistory();
  ASSERT_GE(history.size(), 9u);
  const std::vector<VxUInt8> record(history.begin() + 8, history.end());
  const auto after = Play(10);

  const VxUInt32 kCntr = vxbank::IdOf("Footsteps");
  const VxInt32 n = (VxInt32)record.size();
  std::vector<VxUInt8> padded = record;
  padded.insert(padded.end(), {0xFF, 0xFF, 0xFF, 0x7F});  // bytes a later version might add
  struct Case {
    const char* what;
    std::vector<VxUInt8> stream;
    VXRESULT expected;
    bool restored;  // the next plays are those that followed the save
  };
  std::vector<Case> cases;
  {
    Case c{"a longer entry, then another entry", {}, VX_Success, true};
    AppendEntry(c.stream, kCntr, n + 4, padded);
    AppendEntry(c.stream, 123456789, 3, {1, 2, 3});
    cases.push_back(c);
  }
  {
    Case c{"an entry shorter than the record", {}, VX_Fail, false};
    AppendEntry(c.stream, kCntr, n - 1, record);
    cases.push_back(c);
  }
  {
    Case c{"a negative length before a whole record", {}, VX_Fail, false};
    AppendEntry(c.stream, kCntr, -1, record);
    cases.push_back(c);
  }
  {
    Case c{"a negative length of an entry no container takes", {}, VX_Fail, false};
    AppendEntry(c.stream, 123456789, -8, {});
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Plays past the save first, so that only a restore brings the container back to it.
    Play(10);
    VX::ReadBytesMem reader(c.stream.data(), (VxInt32)c.stream.size());
    EXPECT_EQ(c.expected, VX::SoundEngine::SetContainerHistory(&reader));
    if (c.restored) {
      EXPECT_EQ(after, Play(10));
    }
  }
}

TEST_F(Footsteps, ASeekMovesThePlayingVoice) { Seeks(); }

// A seek leaves the voice only what follows the position: to the middle, the second half; past
// the end, "Seeking after end of file. Playback will stop" and the voice stops.
TEST_F(Footsteps, ASeekLeavesOnlyWhatFollowsItsPosition) {
  m_bCheckLength = true;
  Seeks();
}

}  // namespace
}  // namespace vxtest
