// Keeping an event's streamed files in the stream cache: a bank's event plays a switch container on
// a state group, and the stream manager records every pin, unpin and priority change, so that the
// tests see which files are held, with which priority, and that a file that stays held is never
// let go in between.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "events/VxEvent.h"
#include "gamesync/VxStateMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/NullStreamMgr.h"
#include "voice/VxStreamCachePinning.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbSwitchWriter.h"

namespace vxtest {
namespace {

// Records what is asked of the cache. Each file keeps the priorities it is pinned with, one entry
// per pin; an unpin removes one entry of its priority.
class PinLog : public NullStreamMgr {
 public:
  struct Op {
    char kind;  // 'p' pin, 'u' unpin, 'c' priority change
    VxFileID file;
    VxInt8 priority;
    VxInt8 old;
    bool operator==(const Op& o) const {
      return kind == o.kind && file == o.file && priority == o.priority && old == o.old;
    }
  };
  VXRESULT PinFileInCache(VxFileID in_file, VxFileSystemFlags* in_pFlags, VxInt8 in_priority) override {
    ops.push_back({'p', in_file, in_priority, 0});
    flags[in_file] = *in_pFlags;
    held[in_file].push_back(in_priority);
    return VX_Success;
  }
  VXRESULT UnpinFileInCache(VxFileID in_file, VxInt8 in_priority) override {
    ops.push_back({'u', in_file, in_priority, 0});
    std::vector<VxInt8>& v = held[in_file];
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] != in_priority) continue;
      v.erase(v.begin() + (long)i);
      break;
    }
    if (v.empty()) {
      held.erase(in_file);
      released.push_back(in_file);
    }
    return VX_Success;
  }
  VXRESULT UpdateCachingPriority(VxFileID in_file, VxInt8 in_new, VxInt8 in_old) override {
    ops.push_back({'c', in_file, in_new, in_old});
    for (VxInt8& p : held[in_file])
      if (p == in_old) p = in_new;
    return VX_Success;
  }
  VXRESULT GetBufferStatusForPinnedFile(VxFileID in_file, VxReal32& out_f, bool& out_bFull) override {
    const auto it = status.find(in_file);
    if (it == status.end()) return VX_Fail;
    out_f = it->second.first;
    out_bFull = it->second.second;
    return VX_Success;
  }
  // The priority a file is held with (-128: not held, 1000: held by more than one pin).
  int HeldWith(VxFileID in_file) const {
    const auto it = held.find(in_file);
    if (it == held.end()) return -128;
    return it->second.size() == 1 ? it->second[0] : 1000;
  }
  void Clear() {
    ops.clear();
    released.clear();
  }

  std::vector<Op> ops;
  std::map<VxFileID, std::vector<VxInt8>> held;
  std::vector<VxFileID> released;  // files whose last pin went, in order
  std::map<VxFileID, VxFileSystemFlags> flags;
  std::map<VxFileID, std::pair<VxReal32, bool>> status;
};

constexpr std::uint32_t kBankID = 91, kSwitch = 300, kEventID = 310, kOtherEvent = 311;
// Files: 501 only in "sun", 502 only in "rain", 503 in both, 504 in memory, 505 streamed with no
// bytes in memory, 506 language-specific and not cacheable in "rain".
constexpr VxFileID kSunOnly = 501, kRainOnly = 502, kBoth = 503, kInMemory = 504, kEmpty = 505, kVoice = 506;
constexpr VxInt8 kActive = 40, kInactive = 5;

std::uint32_t Id(const char* in_name) { return VX::SoundEngine::GetIDFromString(in_name); }

vxbank::Bytes WeatherBank() {
  vxbank::BankWriter w(kBankID);
  vxbank::GlobalSettings settings;
  settings.stateGroups.push_back({Id("weather"), 0, {}});
  w.Settings(settings);
  w.Platform("iOS");
  const struct {
    VxFileID id;
    std::uint8_t streamType;
    std::uint32_t inMemory;
    std::uint8_t bits;
  } sounds[] = {{kSunOnly, 2, 4000, 0}, {kRainOnly, 2, 4000, 0}, {kBoth, 2, 4000, 0},
                {kInMemory, 0, 4000, 0}, {kEmpty, 2, 0, 0},     {kVoice, 1, 4000, 1 | 8}};
  for (const auto& s : sounds) {
    vxbank::SourceRecord src;
    src.pluginID = 0x00040001;
    src.streamType = s.streamType;
    src.sourceID = s.id;
    src.inMemorySize = s.inMemory;
    src.bits = s.bits;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(s.id, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  }
  vxbank::SwitchCntrRecipe sw;
  sw.id = kSwitch;
  sw.groupType = vxbank::SwitchGroupType_State;
  sw.group = Id("weather");
  sw.defaultSwitch = Id("sun");
  sw.children = {kSunOnly, kRainOnly, kBoth, kInMemory, kEmpty, kVoice};
  sw.packages.push_back({Id("sun"), {kSunOnly, kBoth, kInMemory}, -1});
  sw.packages.push_back({Id("rain"), {kRainOnly, kBoth, kEmpty, kVoice}, -1});
  w.Record(vxbank::Hirc_SwitchCntr, vxbank::SwitchCntrRecordOf(sw));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(320, 0x0403, kSwitch));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(321, 0x0403, kSunOnly));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEventID, {320}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kOtherEvent, {321}));
  return w.Build();
}

class StreamCachePinning : public OfflineEngineTestOver<PinLog> {
 protected:
  void SetUp() override {
    OfflineEngineTestOver::SetUp();
    m_bank = WeatherBank();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
    SetWeather("sun");
    m_pEvent = Event(kEventID);
    ASSERT_NE(nullptr, m_pEvent);
  }
  void TearDown() override {
    if (m_pEvent) m_pEvent->Release();
    UnpinFilesInStreamCache(Event(kOtherEvent, true), nullptr);
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    EXPECT_TRUE(m_stream.held.empty()) << "files still pinned after the bank went";
    OfflineEngineTestOver::TearDown();
  }
  static CVxEvent* Event(VxUniqueID in_id, bool in_bBorrow = false) {
    CVxEvent* p = static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_id));
    if (p && in_bBorrow) p->Release();  // the bank keeps it
    return p;
  }
  static void SetWeather(const char* in_state) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetState("weather", in_state));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void Pin(VxInt8 in_active = kActive, VxInt8 in_inactive = kInactive) {
    ASSERT_EQ(VX_Success, PinFilesInStreamCache(m_pEvent, nullptr, in_active, in_inactive));
  }
  // Each file's priority, -128 for a file not held.
  std::map<VxFileID, int> Held() const {
    std::map<VxFileID, int> m;
    for (VxFileID f : {kSunOnly, kRainOnly, kBoth, kInMemory, kEmpty, kVoice}) m[f] = m_stream.HeldWith(f);
    return m;
  }

  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  CVxEvent* m_pEvent = nullptr;
};

TEST_F(StreamCachePinning, TheCurrentStatesFilesAreActiveAndAStateChangeSwapsThemWithoutALapse) {
  Pin();
  // A file on both paths is pinned once, as active; memory and empty records are never pinned.
  EXPECT_EQ((std::map<VxFileID, int>{{kSunOnly, kActive}, {kRainOnly, kInactive}, {kBoth, kActive},
                                     {kInMemory, -128}, {kEmpty, -128}, {kVoice, kInactive}}),
            Held());
  EXPECT_EQ(4u, m_stream.ops.size());  // four pins, nothing else
  // The pin describes the file as the stream manager opens it.
  const VxFileSystemFlags& voice = m_stream.flags[kVoice];
  EXPECT_EQ(0u, voice.uCompanyID);
  EXPECT_EQ(4u, voice.uCodecID);
  EXPECT_TRUE(voice.bIsLanguageSpecific);
  EXPECT_EQ(VX_INVALID_FILE_ID, voice.uCacheID);  // not cacheable
  EXPECT_EQ(kBoth, m_stream.flags[kBoth].uCacheID);
  EXPECT_FALSE(m_stream.flags[kBoth].bIsLanguageSpecific);

  m_stream.Clear();
  SetWeather("rain");
  EXPECT_EQ((std::map<VxFileID, int>{{kSunOnly, kInactive}, {kRainOnly, kActive}, {kBoth, kActive},
                                     {kInMemory, -128}, {kEmpty, -128}, {kVoice, kActive}}),
            Held());
  EXPECT_TRUE(m_stream.released.empty()) << "a file was let out of the cache while it stayed pinned";
  // Every new pin comes before every unpin of the old ones.
  size_t lastPin = 0, firstUnpin = m_stream.ops.size();
  for (size_t i = 0; i < m_stream.ops.size(); ++i) {
    if (m_stream.ops[i].kind == 'p') lastPin = i;
    if (m_stream.ops[i].kind == 'u' && i < firstUnpin) firstUnpin = i;
  }
  EXPECT_LT(lastPin, firstUnpin);

  // A state the container has no package for plays the default's: back to "sun".
  SetWeather("fog");
  EXPECT_EQ(kActive, m_stream.HeldWith(kSunOnly));
  EXPECT_EQ(kInactive, m_stream.HeldWith(kRainOnly));
  EXPECT_TRUE(m_stream.released.empty());

  ASSERT_EQ(VX_Success, UnpinFilesInStreamCache(m_pEvent, nullptr));
  EXPECT_TRUE(m_stream.held.empty());
  // Unpinned, the set follows the group no more.
  m_stream.Clear();
  SetWeather("rain");
  EXPECT_TRUE(m_stream.ops.empty());
}

TEST_F(StreamCachePinning, PinningAgainChangesPrioritiesOnceAndOnlyWhenTheyDiffer) {
  Pin();
  m_stream.Clear();
  Pin();  // the same priorities
  EXPECT_TRUE(m_stream.ops.empty());
  Pin(60, -3);
  std::vector<PinLog::Op> expected = {{'c', kSunOnly, 60, kActive}, {'c', kBoth, 60, kActive},
                                      {'c', kRainOnly, -3, kInactive}, {'c', kVoice, -3, kInactive}};
  EXPECT_EQ(expected, m_stream.ops);  // each file once, the active ones first
  EXPECT_EQ(60, m_stream.HeldWith(kBoth));
  EXPECT_EQ(-3, m_stream.HeldWith(kRainOnly));
  EXPECT_EQ(1u, VxStreamCachePinning::NumPinnedEvents());  // a second pin is no second set
  // The next re-gathering pins with the new priorities and releases with the ones the files hold.
  m_stream.Clear();
  SetWeather("rain");
  EXPECT_EQ(60, m_stream.HeldWith(kRainOnly));
  EXPECT_EQ(-3, m_stream.HeldWith(kSunOnly));
  EXPECT_TRUE(m_stream.released.empty());
}

TEST_F(StreamCachePinning, TheStatusIsTheLowestFillOfTheFilesAndFailsWhereTheCacheCannotAnswer) {
  VxReal32 f = -1.0f;
  bool bFull = true;
  // Never pinned: nothing to report, nothing unpinned either.
  EXPECT_EQ(VX_Fail, GetBufferStatusForPinnedFiles(m_pEvent, nullptr, f, bFull));
  EXPECT_EQ(0.0f, f);
  EXPECT_FALSE(bFull);
  EXPECT_EQ(VX_Success, UnpinFilesInStreamCache(m_pEvent, nullptr));
  EXPECT_TRUE(m_stream.ops.empty());

  Pin();
  for (VxFileID file : {kSunOnly, kRainOnly, kBoth, kVoice}) m_stream.status[file] = {100.0f, false};
  ASSERT_EQ(VX_Success, GetBufferStatusForPinnedFiles(m_pEvent, nullptr, f, bFull));
  EXPECT_EQ(100.0f, f);
  EXPECT_FALSE(bFull);
  m_stream.status[kBoth] = {40.0f, false};
  m_stream.status[kVoice] = {90.0f, true};  // an inactive file finds no room
  ASSERT_EQ(VX_Success, GetBufferStatusForPinnedFiles(m_pEvent, nullptr, f, bFull));
  EXPECT_EQ(40.0f, f);
  EXPECT_TRUE(bFull);
  m_stream.status.erase(kRainOnly);  // the cache knows nothing of one file
  EXPECT_EQ(VX_Fail, GetBufferStatusForPinnedFiles(m_pEvent, nullptr, f, bFull));
  EXPECT_EQ(0.0f, f);
}

// The game's calls: the pin and unpin records name the event alone; the status is the cache's
// answer for the event's streamed files, at once and without the global lock, 0 % and false with
// VX_Fail while the event is not pinned.
TEST_F(StreamCachePinning, TheGamesCallsPinByEventAndAnswerWithTheLowestFill) {
  VxReal32 f = -1.0f;
  bool bFull = true;
  EXPECT_EQ(VX_Fail, VX::SoundEngine::GetBufferStatusForPinnedEvent(kEventID, f, bFull));
  EXPECT_EQ(0.0f, f);
  EXPECT_FALSE(bFull);
  ASSERT_EQ(VX_Success, VX::SoundEngine::PinEventInStreamCache(kEventID, kActive, kInactive));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(kActive, m_stream.HeldWith(kSunOnly));
  EXPECT_EQ(kInactive, m_stream.HeldWith(kRainOnly));
  m_stream.status = {{kSunOnly, {100.0f, false}}, {kRainOnly, {25.0f, false}}, {kBoth, {60.0f, true}}, {kVoice, {80.0f, false}}};
  ASSERT_EQ(VX_Success, VX::SoundEngine::GetBufferStatusForPinnedEvent(kEventID, f, bFull));
  EXPECT_EQ(25.0f, f);
  EXPECT_TRUE(bFull);
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnpinEventInStreamCache(kEventID));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(m_stream.held.empty());
  EXPECT_EQ(VX_Fail, VX::SoundEngine::GetBufferStatusForPinnedEvent(kEventID, f, bFull));
  EXPECT_EQ(0.0f, f);
  EXPECT_FALSE(bFull);
}

TEST_F(StreamCachePinning, AnEventWithoutStateGroupsAndTheEventsDestructionUnpinEverything) {
  CVxEvent* pOther = Event(kOtherEvent, true);
  ASSERT_EQ(VX_Success, PinFilesInStreamCache(pOther, nullptr, 7, 1));
  EXPECT_EQ(7, m_stream.HeldWith(kSunOnly));  // a plain sound: active, no group to follow
  Pin();
  EXPECT_EQ(1000, m_stream.HeldWith(kSunOnly));  // one pin for each event's set
  EXPECT_EQ(2u, VxStreamCachePinning::NumPinnedEvents());
  // Unloading the bank destroys both events, and with them their sets.
  m_pEvent->Release();
  m_pEvent = nullptr;
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_bankID, nullptr));
  m_bankID = 0;
  EXPECT_TRUE(m_stream.held.empty());
  EXPECT_EQ(0u, VxStreamCachePinning::NumPinnedEvents());
  EXPECT_EQ(0u, g_pStateMgr->NumRegisteredSwitches());
}

}  // namespace
}  // namespace vxtest
