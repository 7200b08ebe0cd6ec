// Continuous walks end to end: a bank from the bank writer holds a continuous sequence container
// of tones (each its own frequency), its event is posted through VX::SoundEngine::PostEvent and
// rendered offline into the main device's capture; where each item starts, ends and how loud it
// is are read from the render with the test's own filters, never asked of the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "containers/VxRanSeqCntr.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegistryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbRanSeqWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr double kAmp = 0.5;

struct Item {
  double hz;
  VxUInt32 frames;
  bool missing = false;  // its media is not in the bank: the voice cannot play
  bool forever = false;  // the sound loops for ever (its voice has no length)
};

struct WalkDesign {
  std::uint8_t transitionMode = 0;
  float transitionMs = 0;
  std::vector<Item> items;
  std::uint16_t loops = 1;  // passes over the playlist; 0 for ever
  // The walk inside an outer continuous sequence "Outer", which plays it, then "After" (1500 Hz,
  // 200 ms); "Play_Walk" then plays the outer one.
  bool outer = false;
};
constexpr double kAfterHz = 1500.0;

// Tone samples as the media hold them (the reference the render is measured against).
std::vector<std::int16_t> Tone(double in_hz, VxUInt32 in_frames, double in_phase0 = 0.0) {
  std::vector<std::int16_t> s(in_frames);
  for (VxUInt32 i = 0; i < in_frames; ++i)
    s[i] = (std::int16_t)std::lround(kAmp * 32767.0 * std::sin(in_phase0 + 2.0 * M_PI * in_hz * i / kRate));
  return s;
}

vxbank::Bytes Media(const std::vector<std::int16_t>& in_s) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kRate;
  m.data = vxbank::PcmSamples(in_s);
  return vxbank::WritePcmVxm(m);
}

// "Walk.bnk": one sound per item (media 700+i, sound 800+i) in the continuous sequence "Walk",
// played once by "Play_Walk".
vxbank::Bytes WalkBank(const WalkDesign& in_d, const std::vector<vxbank::Bytes>& in_media) {
  vxbank::BankWriter w(vxbank::IdOf("Walk"));
  std::vector<std::uint32_t> sounds;
  for (size_t i = 0; i < in_d.items.size(); ++i) sounds.push_back(800 + (std::uint32_t)i);
  vxbank::RanSeqRecipe c =
      vxbank::ContinuousSequenceOf(vxbank::IdOf("Walk"), sounds, in_d.transitionMode, in_d.transitionMs);
  c.loopCount = in_d.loops;
  for (size_t i = 0; i < in_d.items.size(); ++i) {
    const std::uint32_t media = 700 + (std::uint32_t)i, sound = 800 + (std::uint32_t)i;
    vxbank::SourceRecord src;
    src.sourceID = media;
    src.inMemorySize = (std::uint32_t)in_media[i].size();
    if (!in_d.items[i].missing) w.Media(media, in_media[i]);
    vxbank::NodeBaseRecipe node;
    if (in_d.items[i].forever) {
      vxbank::PropRecipe loop;
      loop.id = 84;  // loop count: 0 for ever
      loop.isInt = true;
      loop.intValue = 0;
      node.props.push_back(loop);
    }
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(sound, src, vxbank::NodeBase(node)));
  }
  w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecordOf(c));
  std::uint32_t played = c.id;
  if (in_d.outer) {
    const vxbank::Bytes m = Media(Tone(kAfterHz, 9600));
    w.Media(799, m);
    vxbank::SourceRecord src;
    src.sourceID = 799;
    src.inMemorySize = (std::uint32_t)m.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(899, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    vxbank::RanSeqRecipe o = vxbank::SequenceOf(vxbank::IdOf("Outer"), {c.id, 899});
    o.flags |= vxbank::RanSeqFlag_Continuous;
    w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecordOf(o));
    played = o.id;
  }
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(900, 0x0403, played));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(901, 0x1A03, c.id));
  vxbank::SeekRecipe seek;
  seek.relative = true;
  seek.position = 0.9f;
  w.Record(vxbank::Hirc_Action, vxbank::SeekActionRecord(902, 0x1E03, c.id, seek));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Play_Walk"), {900}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Break_Walk"), {901}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Seek_Walk"), {902}));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(903, 0x1A03, 800));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Break_First"), {903}));
  return w.Build();
}

// The amplitude of a tone of in_hz in [in_at, in_at + in_n) of the render (least squares on the
// sine and cosine at that frequency; exact when the window holds whole cycles of every tone).
double Amplitude(const std::vector<double>& in_s, size_t in_at, size_t in_n, double in_hz) {
  double c = 0, s = 0;
  for (size_t i = in_at; i < in_at + in_n && i < in_s.size(); ++i) {
    const double ph = 2.0 * M_PI * in_hz * i / kRate;
    c += in_s[i] * std::cos(ph);
    s += in_s[i] * std::sin(ph);
  }
  return 2.0 * std::sqrt(c * c + s * s) / in_n;
}

// The first sample at or after in_from that is not silent, or the size when none is.
size_t FirstSound(const std::vector<double>& in_s, size_t in_from) {
  for (size_t i = in_from; i < in_s.size(); ++i)
    if (std::fabs(in_s[i]) > 1.5 / 32768.0) return i;
  return in_s.size();
}
// One past the last sample before in_to that is not silent, scanning back from in_to.
size_t EndOfSound(const std::vector<double>& in_s, size_t in_from, size_t in_to) {
  for (size_t i = in_to; i > in_from; --i)
    if (std::fabs(in_s[i - 1]) > 1.5 / 32768.0) return i;
  return in_from;
}

class ContinuousRender : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  static constexpr VxGameObjectID kObj = 42;

  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    if (VxMonitor* p = VxMonitor::Instance()) {
      p->Register(&m_errors, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
      p->DispatchAll();
    }
    m_errors.Clear();
  }
  void TearDown() override {
    if (VxMonitor* p = VxMonitor::Instance()) p->Unregister(&m_errors);
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void Load(const WalkDesign& in_d) {
    std::vector<vxbank::Bytes> media;
    for (const Item& it : in_d.items) media.push_back(Media(Tone(it.hz, it.frames)));
    LoadMedia(in_d, media);
  }
  void LoadMedia(const WalkDesign& in_d, const std::vector<vxbank::Bytes>& in_media) {
    m_bank = WalkBank(in_d, in_media);
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }
  // Posts the walk and renders until its playing ID ends (at most in_maxFrames buffers); in_each
  // runs before every buffer with the buffer's index. The capture's left side.
  template <class F>
  std::vector<double> Render(VxUInt32 in_maxFrames, F in_each) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("walk.wav"));
    m_bEnded = false;
    m_playingID = VX::SoundEngine::PostEvent("Play_Walk", kObj, 1, &OnEvent, this);
    EXPECT_NE(0u, m_playingID);
    for (VxUInt32 f = 0; f < in_maxFrames && !m_bEnded; ++f) {
      in_each(f);
      EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    }
    EXPECT_TRUE(m_bEnded);
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<double> out = LeftSide(m_capture.m_files.files["walk.wav"]);
    m_capture.m_files.files.clear();
    return out;
  }
  std::vector<double> Render(VxUInt32 in_maxFrames) {
    return Render(in_maxFrames, [](VxUInt32) {});
  }
  // Posts an endless walk of three 200 ms tones (400, 600 and 800 Hz), each next item faded in
  // (mode 2) over in_fMs.
  WalkDesign PostEndlessWalk(float in_fMs) {
    WalkDesign d;
    d.transitionMode = 2;
    d.transitionMs = in_fMs;
    d.loops = 0;
    d.items = std::vector<Item>{{400.0, 9600}, {600.0, 9600}, {800.0, 9600}};
    Load(d);
    m_playingID = VX::SoundEngine::PostEvent("Play_Walk", kObj, 1, &OnEvent, this);
    return d;
  }
  // Stops every walk; its playing ID ends within four buffers.
  void StopWalk() {
    VX::SoundEngine::StopAll();
    for (VxUInt32 f = 0; f < 4 && !m_bEnded; ++f) VX::SoundEngine::RenderAudio();
    EXPECT_TRUE(m_bEnded);
  }
  // Allocation calls the memory manager has served, in every category.
  static VxUInt64 Allocations() {
    return SumOverCategories<VxUInt64>([](const VX::MemoryMgr::CategoryStats& s) { return s.uAllocs; });
  }
  // The capture's left side as fractions of full scale.
  static std::vector<double> LeftSide(const std::vector<VxUInt8>& in_wave) {
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(in_wave)) out.push_back(v / 32768.0);
    return out;
  }
  VxUInt32 CountCode(VX::Monitor::ErrorCode in_eCode) {
    if (VxMonitor* p = VxMonitor::Instance()) p->DispatchAll();
    VxUInt32 n = 0;
    for (const auto& item : m_errors.Items(VxMonitorData::MonitorDataMessage))
      n += ParseErrorItem(item).code == (VxUInt32)in_eCode;
    return n;
  }
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1)
      static_cast<ContinuousRender*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }

  MemoryCaptureWriterFactory m_capture;
  RecordingSink m_errors;
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  VxPlayingID m_playingID = 0;
  bool m_bEnded = false;
};

// Mono media on a stereo device: each side gets the tone at √½.
const double kSide = kAmp * std::sqrt(0.5);

// The items a walk started since the last Reset: each hand-over that runs reports itself.
struct ItemCounter {
  static VxUInt32& Items() {
    static VxUInt32 s_u = 0;
    return s_u;
  }
  ItemCounter() {
    Items() = 0;
    CVxPendingActionMgr::g_pfnNotifObserver = [](VxPendingNotif in_e, VxPlayingID, VxGameObjectID, VxUniqueID,
                                                 VxUInt32, const VxCntrHistArray*) {
      if (in_e == VxPendingNotif_ActionTriggered) ++Items();
    };
  }
  ~ItemCounter() { CVxPendingActionMgr::g_pfnNotifObserver = nullptr; }
};

// A walk that plays for ever, cross-fading each next item in: once one pass over the playlist
// has played, the next items' voices (the voice, its pitch node, media source and codec, the
// memory stream, the output connection, filter memories and mix matrices) are made from the
// blocks the ended ones gave back: a second pass calls no allocator. Each next item starts as
// the one before the last ends (200 ms faded over 100 ms), so an ended voice's pipeline buffers
// go straight to the next one.
TEST_F(ContinuousRender, TheNextItemsOfAWalkAllocateNothingOnceAPassHasPlayed) {
  ItemCounter items;
  PostEndlessWalk(100);
  ASSERT_NE(0u, m_playingID);
  const VxUInt32 uPass = (VxUInt32)(3 * 4800 / m_uFrame) + 2;
  for (VxUInt32 f = 0; f < 2 * uPass; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const VxUInt32 uItemsBefore = ItemCounter::Items();
  const VxUInt64 uBefore = Allocations();
  for (VxUInt32 f = 0; f < 2 * uPass; ++f) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_GE(CVxURenderer::NumContexts(), 1u);
  }
  EXPECT_EQ(uBefore, Allocations());
  // Two passes of items started in those buffers, and the walk still plays.
  EXPECT_GE(ItemCounter::Items() - uItemsBefore, 6u);
  EXPECT_FALSE(m_bEnded);
  StopWalk();
}

// The same with short cross-fades: 200 ms items faded in over 50 ms, so the walk plays one voice
// for about 150 ms and two only while an item fades in, and the second voice's pipeline buffers
// wait in the pool for several buffers between two fades. The pool keeps them for the next fade:
// after the first cycle, no buffer calls an allocator. The render stays the walk's: each item's
// tone at full level in the middle of its time alone.
TEST_F(ContinuousRender, ShortCrossFadesOfAWalkAllocateNothingAfterTheFirstCycle) {
  ItemCounter items;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("walk.wav"));
  const WalkDesign d = PostEndlessWalk(50);
  ASSERT_NE(0u, m_playingID);
  // One cycle: three items of 150 ms each before the next fades in.
  const VxUInt32 uCycle = (VxUInt32)(3 * 7200 / m_uFrame) + 2;
  for (VxUInt32 f = 0; f < uCycle; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const VxUInt32 uItemsBefore = ItemCounter::Items();
  const VxUInt64 uBefore = Allocations();
  VxUInt32 uMostVoices = 0;
  for (VxUInt32 f = 0; f < 4 * uCycle; ++f) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    uMostVoices = std::max(uMostVoices, CVxURenderer::NumContexts());
  }
  EXPECT_EQ(uBefore, Allocations());
  EXPECT_EQ(2u, uMostVoices);  // the fades overlapped two items
  EXPECT_GE(ItemCounter::Items() - uItemsBefore, 12u);
  EXPECT_FALSE(m_bEnded);
  StopWalk();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<double> s = LeftSide(m_capture.m_files.files["walk.wav"]);
  m_capture.m_files.files.clear();
  // Item k of the walk plays alone in [7200 k + 2400, 7200 (k + 1)) (the first from 0).
  for (VxUInt32 k = 1; k < 12; ++k) {
    const size_t at = 7200 * k + 2400 + 1200;
    const double hz = d.items[k % 3].hz;
    EXPECT_NEAR(kSide, Amplitude(s, at, 2400, hz), 0.01 * kSide) << k;
    for (const Item& other : d.items)
      if (other.hz != hz) {
        EXPECT_LT(Amplitude(s, at, 2400, other.hz), 0.001) << k;
      }
  }
}

// Items that end by themselves: the next starts where the transition puts it.
TEST_F(ContinuousRender, TheNextItemStartsWhereTheTransitionPutsIt) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    float ms;
    VxUInt32 firstFrames;
    size_t secondStart;  // sample of the render at which the second item starts
  };
  // Most first items last a whole number of buffers; one that ends inside a buffer is waited
  // for from its last sample all the same.
  const Case cases[] = {
      {"none: at the end", 0, 0, 14336, 14336},
      {"delay 500 ms: 24000 samples after the end", 3, 500, 14336, 14336 + 24000},
      {"delay 250 ms: 12000 samples after the end", 3, 250, 14336, 14336 + 12000},
      {"delay 250 ms after an end inside a buffer", 3, 250, 14400, 14400 + 12000},
      {"cross-fade 300 ms on 1 s: at 700 ms", 1, 300, 48000, 33600},
      {"cross-fade 800 ms on 1 s: half the length, at 500 ms", 2, 800, 48000, 24000},
      {"cross-fade on 43 ms: no overlap, at the end", 1, 300, 2048, 2048},
      // Broken records: an unknown mode plays as none, a negative delay as no delay.
      {"unknown mode 9: as none", 9, 300, 14336, 14336},
      {"delay of -100 ms: at the end", 3, -100, 14336, 14336},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkDesign d;
    d.transitionMode = c.mode;
    d.transitionMs = c.ms;
    d.items = std::vector<Item>{{500.0, c.firstFrames}, {1000.0, 9600}};
    Load(d);
    const std::vector<double> s = Render(400);
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    ASSERT_GT(s.size(), c.secondStart + 9600);
    // The second tone: absent in the 10 ms before its start, at full level 20 ms after the fade
    // (the fade of a cross-fade is at most its transition time).
    const size_t w = 480;  // 10 ms: 5 cycles of 500 Hz, 10 of 1000 Hz
    if (c.secondStart >= w) {
      EXPECT_LT(Amplitude(s, c.secondStart - w, w, 1000.0), 0.01 * kSide);
    }
    EXPECT_GT(Amplitude(s, c.secondStart, w, 1000.0), 0.0);
    // Without a fade, from its first sample on the render is the tone itself (the first item
    // has ended): the start is exact to the sample.
    if (c.mode == 0 || c.mode == 3 || c.mode == 9 || c.firstFrames == 2048) {
      double worst = 0;
      for (size_t k = 0; k < w; ++k)
        worst = std::max(worst, std::fabs(s[c.secondStart + k] - kSide * std::sin(2.0 * M_PI * 1000.0 * k / kRate)));
      EXPECT_LT(worst, 3.0 / 32768.0);
    }
    // Nothing of the first tone after the second has been playing for its transition time.
    const size_t after = c.secondStart + (size_t)(std::max(c.ms, 0.0f) * kRate / 1000.0) + 2 * m_uFrame;
    if (after + w < s.size()) {
      EXPECT_LT(Amplitude(s, after, w, 500.0), 0.01 * kSide);
    }
  }
}

// Three 0.3 s tones with a 100 ms cross-fade: in order, each next one starting 100 ms before the
// previous ends. By power (sine on both sides) the two powers in the overlap add up to one
// tone's; linear fades add up its amplitude instead (and dip in power).
TEST_F(ContinuousRender, CrossFadesKeepPowerOrAmplitudeAcrossTheOverlap) {
  for (std::uint8_t mode : {2, 1}) {
    SCOPED_TRACE((int)mode);
    WalkDesign d;
    d.transitionMode = mode;
    d.transitionMs = 100;
    d.items = std::vector<Item>{{400.0, 14400}, {600.0, 14400}, {800.0, 14400}};
    Load(d);
    const std::vector<double> s = Render(200);
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    const size_t w = 480;  // 10 ms: whole cycles of 400, 600 and 800 Hz
    ASSERT_GE(s.size(), (size_t)3 * 14400 - 2 * 4800);
    // The three in order: alone in the middle of their own stretch.
    const double hz[] = {400.0, 600.0, 800.0};
    const size_t starts[] = {0, 9600, 19200};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const size_t mid = starts[k] + (k == 0 ? 4800 : 7200);
      EXPECT_NEAR(kSide, Amplitude(s, mid, w, hz[k]), 0.02 * kSide);
      for (int o = 0; o < 3; ++o)
        if (o != k) {
          EXPECT_LT(Amplitude(s, mid, w, hz[o]), 0.01 * kSide) << o;
        }
    }
    for (int k = 1; k < 3; ++k) {
      SCOPED_TRACE(k);
      // The next tone is not there before its start, and is there just after.
      EXPECT_LT(Amplitude(s, starts[k] - w, w, hz[k]), 0.01 * kSide);
      EXPECT_GT(Amplitude(s, starts[k] + w, w, hz[k]), 0.05 * kSide);
      // The previous one still sounds during the overlap.
      EXPECT_GT(Amplitude(s, starts[k] + 2 * w, w, hz[k - 1]), 0.05 * kSide);
      // The middle of the 100 ms overlap.
      const size_t mid = starts[k] + 2400 - w / 2;
      const double a = Amplitude(s, mid, w, hz[k - 1]), b = Amplitude(s, mid, w, hz[k]);
      const double dB = 10.0 * std::log10((a * a + b * b) / (kSide * kSide));
      if (mode == 2) {
        EXPECT_NEAR(0.0, dB, 0.2) << a << " " << b;  // power kept, within 0.2 dB
      } else {
        EXPECT_NEAR(kSide, a + b, 0.02 * kSide) << a << " " << b;  // amplitude kept
        EXPECT_LT(dB, -1.0);
      }
    }
  }
}

// A stop of the walk's voice ends the walk: the next item never plays.
TEST_F(ContinuousRender, AStoppedItemContinuesNothing) {
  for (std::uint8_t mode : {0, 3}) {
    SCOPED_TRACE((int)mode);
    WalkDesign d;
    d.transitionMode = mode;
    d.transitionMs = 50;
    d.items = std::vector<Item>{{500.0, 14336}, {1000.0, 9600}};
    Load(d);
    const std::vector<double> s = Render(100, [&](VxUInt32 f) {
      if (f == 5) VX::SoundEngine::StopPlayingID(m_playingID);
    });
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    // Silent from the buffer after the stop on, and the playing ID over within a buffer or two
    // (Render checks it ended): nothing waits to continue the walk.
    EXPECT_LT(EndOfSound(s, 0, s.size()), (size_t)7 * m_uFrame);
    EXPECT_LT(s.size(), (size_t)9 * m_uFrame);
  }
}

// A voice that cannot play (its media missing) still hands the walk on, after the shortest
// retry delay: (look-ahead 1 + 10) buffers (11264 samples with buffers of 1024).
TEST_F(ContinuousRender, AFailedItemHandsOnAfterTheRetryDelay) {
  WalkDesign d;
  d.items = std::vector<Item>{{500.0, 4800, true}, {1000.0, 9600}};
  Load(d);
  const std::vector<double> s = Render(100);
  // The failed voice is known at the end of the buffer it was to start in.
  EXPECT_EQ(1u, CountCode(VX::Monitor::ErrorCode_MediaNotLoaded));
  // The sine's first sample is 0: the first one heard is the next.
  EXPECT_EQ((size_t)11 * m_uFrame + 1, FirstSound(s, 0));
}

// The game forces the walk to a playlist position while it plays: the item playing stops and
// the forced one starts at once, the walk going on after it; between two items (a delay) the
// forced one replaces the wait; in a cross-fade the older voice stops and the newer hands over.
TEST_F(ContinuousRender, ForcingThePositionPlaysThatItemAtOnceAndGoesOnFromIt) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    float ms;
    VxUInt32 forceAtBuffer;  // before this buffer
    std::vector<int> order;  // the items heard, in order
  };
  const VxUInt32 kItem = 9600;  // 200 ms
  const Case cases[] = {
      {"during the first item", 0, 0, 6, {0, 3, 4}},
      {"during a 500 ms delay after the first", 3, 500, 30, {0, 3, 4}},
      {"during a cross-fade of the first two", 1, 100, 17, {0, 1, 3, 4}},
  };
  const double hz[] = {400.0, 600.0, 800.0, 1000.0, 1200.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkDesign d;
    d.transitionMode = c.mode;
    d.transitionMs = c.ms;
    for (double f : hz) d.items.push_back({f, kItem});
    Load(d);
    VxUInt32 uForcedAt = 0;
    const std::vector<double> s = Render(400, [&](VxUInt32 f) {
      if (f != c.forceAtBuffer) return;
      CVxIndexable* p = g_pIndex->GetAudioNode().AddRefIndexable(vxbank::IdOf("Walk"));
      ASSERT_NE(nullptr, p);
      static_cast<CVxRanSeqCntr*>(p)->ForceNextToPlay(3, g_pRegistryMgr->GetObj(kObj), m_playingID);
      p->Release();
      uForcedAt = f * m_uFrame;
    });
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    // Which item sounds in each 10 ms window (the strongest above a tenth of full level).
    std::vector<int> heard;
    for (size_t at = 0; at + 480 <= s.size(); at += 480) {
      int best = -1;
      double a = 0.1 * kSide;
      for (int k = 0; k < 5; ++k) {
        const double v = Amplitude(s, at, 480, hz[k]);
        if (v > a) {
          a = v;
          best = k;
        }
      }
      if (best >= 0 && (heard.empty() || heard.back() != best)) heard.push_back(best);
    }
    EXPECT_EQ(c.order, heard);
    // The forced item follows within two buffers of the call (in a cross-fade it carries on the
    // fade-in the voice it replaces was following).
    const size_t w = 480;
    bool bFound = false;
    for (size_t at = uForcedAt; at + w <= s.size() && at < uForcedAt + 3 * m_uFrame + w && !bFound; at += 64)
      bFound = Amplitude(s, at, w, hz[3]) > 0.1 * kSide;
    EXPECT_TRUE(bFound);
  }
}

// A sample-accurate sequence of a 440 Hz sine cut in two items (the cut inside a buffer): the
// render is the uncut sine, sample for sample, across the join.
TEST_F(ContinuousRender, ASampleAccurateJoinIsContinuousToTheSample) {
  const VxUInt32 kTotal = 19200, kCut = 10000;
  std::vector<std::int16_t> whole(kTotal);
  for (VxUInt32 i = 0; i < kTotal; ++i) whole[i] = (std::int16_t)std::lround(kAmp * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
  WalkDesign d;
  d.transitionMode = 4;
  d.items = std::vector<Item>{{440.0, kCut}, {440.0, kTotal - kCut}};
  LoadMedia(d, {Media(std::vector<std::int16_t>(whole.begin(), whole.begin() + kCut)),
                Media(std::vector<std::int16_t>(whole.begin() + kCut, whole.end()))});
  const std::vector<double> s = Render(100);
  ASSERT_GE(s.size(), (size_t)kTotal);
  double worst = 0;
  size_t worstAt = 0;
  for (VxUInt32 i = 0; i < kTotal; ++i) {
    // The stored sample through the mono-to-stereo gain and the capture's 16-bit truncation.
    const double e = std::fabs(s[i] - whole[i] / 32768.0 * std::sqrt(0.5));
    if (e > worst) {
      worst = e;
      worstAt = i;
    }
  }
  EXPECT_LT(worst, 2.0 / 32768.0) << "at " << worstAt;
  EXPECT_EQ((size_t)kTotal, EndOfSound(s, 0, s.size()));
  EXPECT_EQ(0u, CountCode(VX::Monitor::ErrorCode_TransitionNotAccurateStarvation));
}

// Which of the tones sounds, in order, from 10 ms windows (the strongest above a tenth of full
// level).
std::vector<int> Heard(const std::vector<double>& in_s, const std::vector<double>& in_hz) {
  std::vector<int> heard;
  for (size_t at = 0; at + 480 <= in_s.size(); at += 480) {
    int best = -1;
    double a = 0.1 * kSide;
    for (size_t k = 0; k < in_hz.size(); ++k) {
      const double v = Amplitude(in_s, at, 480, in_hz[k]);
      if (v > a) {
        a = v;
        best = (int)k;
      }
    }
    if (best >= 0 && (heard.empty() || heard.back() != best)) heard.push_back(best);
  }
  return heard;
}

// A break of the walk's container lets the playing item end and gives up what the container
// still had to play: with an outer continuous container the walk goes on there, without one it
// ends.
TEST_F(ContinuousRender, ABreakEndsTheContainersWalkAndGoesOnOutsideIt) {
  for (bool bOuter : {true, false}) {
    SCOPED_TRACE(bOuter);
    WalkDesign d;
    d.outer = bOuter;
    d.items = std::vector<Item>{{500.0, 9600}, {1000.0, 9600}};
    Load(d);
    const std::vector<double> s = Render(200, [&](VxUInt32 f) {
      if (f == 5) {
        EXPECT_NE(0u, VX::SoundEngine::PostEvent("Break_Walk", kObj));
      }
    });
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    const std::vector<int> expected = bOuter ? std::vector<int>{0, 2} : std::vector<int>{0};
    EXPECT_EQ(expected, Heard(s, {500.0, 1000.0, kAfterHz}));
    // The first item plays to its end.
    EXPECT_NEAR(kSide, Amplitude(s, 9600 - 960, 480, 500.0), 0.02 * kSide);
  }
}

// A seek inside a container with a special transition is refused (code 55): cross-fades always,
// sample-accurate joins after the first item. Elsewhere it moves the voice (seeking to 90% ends
// the first item early, so the next follows early).
TEST_F(ContinuousRender, SeeksAreRefusedInSpecialTransitions) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    VxUInt32 seekAtBuffer;
    bool refused;     // by the item playing
    VxUInt32 codes;   // 55s posted
  };
  // A sample-accurate walk's second item is queued on the voice as soon as the first starts: the
  // seek reaches it too, and it stays where the join needs it, without a message.
  const Case cases[] = {
      {"none", 0, 5, false, 0},
      {"delay", 3, 5, false, 0},
      {"cross-fade", 1, 5, true, 1},
      {"cross-fade by power", 2, 5, true, 1},
      {"sample-accurate, first item", 4, 5, false, 0},
      {"sample-accurate, second item", 4, 100, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkDesign d;
    d.transitionMode = c.mode;
    d.transitionMs = c.mode == 3 ? 10.0f : 20.0f;
    d.items = std::vector<Item>{{500.0, 48000}, {1000.0, 48000}};
    Load(d);
    m_errors.Clear();
    const std::vector<double> s = Render(600, [&](VxUInt32 f) {
      if (f == c.seekAtBuffer) {
        EXPECT_NE(0u, VX::SoundEngine::PostEvent("Seek_Walk", kObj));
      }
    });
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    EXPECT_EQ(c.codes, CountCode(VX::Monitor::ErrorCode_CannotSeekContinuous));
    // Where the second item is heard: early after a seek in the first item, else at about 1 s.
    size_t second = s.size();
    for (size_t at = 0; at + 480 <= s.size(); at += 480)
      if (Amplitude(s, at, 480, 1000.0) > 0.5 * kSide) {
        second = at;
        break;
      }
    const bool bSeekedFirst = !c.refused && c.seekAtBuffer == 5;
    if (bSeekedFirst) {
      EXPECT_LT(second, (size_t)20000);
    } else {
      EXPECT_GT(second, (size_t)40000);
    }
  }
}

// A cross-fade needs the item's length: a voice that loops for ever has none (code 122), and
// the next item follows it at its end (here, after a break of its sound), without overlap.
TEST_F(ContinuousRender, ACrossFadeWithoutALengthIsReportedAndFollowsAtTheEnd) {
  WalkDesign d;
  d.transitionMode = 1;
  d.transitionMs = 300;
  d.items = std::vector<Item>{{500.0, 4800, false, true}, {1000.0, 9600}};
  Load(d);
  VxUInt32 uAtStart = 0;
  const std::vector<double> s = Render(200, [&](VxUInt32 f) {
    if (f == 3) uAtStart = CountCode(VX::Monitor::ErrorCode_CrossFadeTransitionIgnored);
    if (f == 20) {
      EXPECT_NE(0u, VX::SoundEngine::PostEvent("Break_First", kObj));
    }
  });
  EXPECT_EQ(1u, uAtStart);
  EXPECT_EQ(std::vector<int>({0, 1}), Heard(s, {500.0, 1000.0}));
  // No overlap: the second tone starts once the loop has ended (at a whole pass of 4800).
  const size_t end = 4800 * ((20 * m_uFrame) / 4800 + 1);
  EXPECT_LT(Amplitude(s, end - 480, 480, 1000.0), 0.01 * kSide);
  EXPECT_GT(Amplitude(s, end + 3 * m_uFrame, 480, 1000.0), 0.5 * kSide);
}

// The same engine over the failing allocator (started first, so that the engine's own scope
// reuses it; its end checks that nothing is left allocated).
struct FailingMemoryFirst {
  ScopedMemoryMgr mem{ScopedMemoryMgr::Hooks_Failing};
};
class ContinuousRenderOOM : private FailingMemoryFirst, public ContinuousRender {
 protected:
  void TearDown() override {
    FailingMemHooks::Disarm();
    ContinuousRender::TearDown();
  }
};

// Each allocation of the buffer in which the first item ends fails in turn: the walk either goes
// on or ends with that item (never a half-scheduled next item), the playing ID always ends, and
// nothing stays allocated (checked when the memory manager stops).
TEST_F(ContinuousRenderOOM, AFailedAllocationEndsTheWalkAfterTheCurrentItem) {
  ASSERT_EQ(512u, m_uFrame);
  bool bEndedEarly = false;
  for (std::uint32_t n = 1; n <= 24; ++n) {
    SCOPED_TRACE(n);
    WalkDesign d;
    d.items = std::vector<Item>{{500.0, 2048}, {1000.0, 2048}, {1500.0, 2048}};
    Load(d);
    std::uint32_t uFailed = 0;
    const std::vector<double> s = Render(100, [&](VxUInt32 f) {
      if (f == 3) {
        FailingMemHooks::Reset();
        FailingMemHooks::FailOnCall(n);
      } else if (f == 4) {
        uFailed = FailingMemHooks::FailedCalls();
        FailingMemHooks::Disarm();
      }
    });
    FailingMemHooks::Disarm();
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    const std::vector<int> heard = Heard(s, {500.0, 1000.0, 1500.0});
    EXPECT_TRUE(heard == std::vector<int>({0, 1, 2}) || heard == std::vector<int>({0})) << heard.size();
    if (heard == std::vector<int>({0})) bEndedEarly = true;
    if (!uFailed) break;  // fewer allocations than n in that buffer: every one has been failed
  }
  // Some allocation was the hand-over's, and its failure ended the walk there.
  EXPECT_TRUE(bEndedEarly);
}

}  // namespace
}  // namespace vxtest
