// The playing-ID manager: registration and its masks, voices attached and detached, the end that
// comes once when the last holder is gone (reason 26 first, the callback outside the lock), the
// notifications under their conditions, the queries, and two callbacks of one cookie running
// on two threads while a third thread cancels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <set>
#include <thread>

#include "monitor/VxMonitorData.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPlayingMgr.h"
#include "playback/VxTransportAware.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "voice/VxMarkers.h"

using namespace vxtest;

namespace {

class FakeVoice : public CVxTransportAware {
 public:
  void _Stop(VxPBIStopMode in_eMode, bool) override {
    ++m_uStops;
    m_eLastMode = in_eMode;
  }
  void _StopAndContinue(VxUniqueID in_item, VxUInt16 in_uPosition, CVxContinueListItem* in_pItem) override {
    ++m_uContinues;
    m_continuedTo = in_item;
    m_uPosition = in_uPosition;
    m_pItem = in_pItem;
  }
  VxUInt32 m_uStops = 0;
  VxPBIStopMode m_eLastMode = VxPBIStopMode_Normal;
  VxUInt32 m_uContinues = 0;
  VxUniqueID m_continuedTo = 0;
  VxUInt16 m_uPosition = 0;
  CVxContinueListItem* m_pItem = nullptr;
};

struct Call {
  VxUInt32 type;
  VxEventCallbackInfo info;
  size_t endNotifsSeen;   // reason-26 items the monitor had delivered when the callback ran
  bool lockFree;          // another thread could take the manager's lock meanwhile
};
std::vector<Call> g_calls;
CVxPlayingMgr* g_pMgr = nullptr;
RecordingSink* g_pSink = nullptr;

size_t EndNotifs() {
  if (!g_pSink) return 0;
  VxMonitor::Get()->DispatchNotification();
  size_t n = 0;
  for (const auto& item : g_pSink->Items(VxMonitorData::MonitorDataObject))
    if (ReadU32(item, 16) == 26) ++n;
  return n;
}

void Recording(VxUInt32 in_eType, void* in_pInfo) {
  Call c{};
  c.type = in_eType;
  c.info = *static_cast<VxEventCallbackInfo*>(in_pInfo);
  c.endNotifsSeen = EndNotifs();
  auto other = std::async(std::launch::async, []() { return g_pMgr->IsActive(12345); });
  c.lockFree = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  g_calls.push_back(c);
}

struct Fixture {
  Fixture() {
    monitor->Register(&sink, (1ULL << VxMonitorData::MonitorDataObject) | (1ULL << VxMonitorData::MonitorDataMarkers));
    g_pMgr = &mgr;
    g_pSink = &sink;
    g_calls.clear();
    EXPECT_EQ(VX_Success, mgr.Init());  // as the engine starts it: registrations are staged
  }
  ~Fixture() {
    mgr.Term();
    g_pSink = nullptr;
    g_pMgr = nullptr;
    monitor->Unregister(&sink);
  }
  MonitorScope monitor;
  RecordingSink sink;
  CVxPlayingMgr mgr;
};

}  // namespace

TEST(VxPlayingMgr, RegistrationKeepsTheCallerBitsOnlyWithACallback) {
  Fixture f;
  struct Case {
    bool callback;
    VxUInt32 flags;
    VxUInt32 kept;
  };
  const Case cases[] = {{true, 0xFFFFFFFFu, 0xFFFFFFFFu}, {false, 0xFFFFFFFFu, 0xFFF02004u},
                        {false, VX_END_OF_EVENT | VX_DURATION, 0u}, {false, VX_MARKER | VX_MUSIC_SYNC_USER_CUE, 0x2004u}};
  VxPlayingID id = 1;
  for (const Case& c : cases) {
    ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100, 0, c.callback ? &Recording : nullptr, nullptr, c.flags));
    CVxPlayingMgr::CallbackFunc pfn = nullptr;
    void* pCookie = nullptr;
    VxUInt32 uFlags = 0;
    ASSERT_TRUE(f.mgr.GetCallback(id, pfn, pCookie, uFlags));
    EXPECT_EQ(c.kept, uFlags) << id;
    // One count at registration: one removal ends it.
    f.mgr.RemoveItemActiveCount(id);
    EXPECT_FALSE(f.mgr.IsActive(id));
    ++id;
  }
  EXPECT_FALSE(f.mgr.UseExistingItem(0, 42, 100));
}

TEST(VxPlayingMgr, TheEndComesOnceWhenTheLastVoiceAndCountAreGone) {
  Fixture f;
  int cookie = 0;
  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(7, 42, 100, 0, &Recording, &cookie, VX_END_OF_EVENT | VX_MARKER));
  FakeVoice a, b;
  VxUInt32 uNotif = 0;
  EXPECT_EQ(VX_Success, f.mgr.SetPBI(7, &a, nullptr, &uNotif));
  EXPECT_EQ((VxUInt32)(VX_END_OF_EVENT | VX_MARKER), uNotif);
  EXPECT_EQ(VX_Success, f.mgr.SetPBI(7, &b, nullptr, &uNotif));
  f.mgr.AddItemActiveCount(7);     // a delayed action
  f.mgr.RemoveItemActiveCount(7);  // the queued event has run
  f.mgr.Remove(7, &a);
  EXPECT_TRUE(f.mgr.IsActive(7));
  f.mgr.Remove(7, &b);
  EXPECT_TRUE(f.mgr.IsActive(7));  // the delayed action still holds it
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(0u, EndNotifs());
  f.mgr.RemoveItemActiveCount(7);
  EXPECT_FALSE(f.mgr.IsActive(7));
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ((VxUInt32)VX_END_OF_EVENT, g_calls[0].type);
  EXPECT_EQ(&cookie, g_calls[0].info.pCookie);
  EXPECT_EQ(42u, g_calls[0].info.gameObjID);
  EXPECT_EQ(7u, g_calls[0].info.playingID);
  EXPECT_EQ(100u, g_calls[0].info.eventID);
  EXPECT_EQ(1u, g_calls[0].endNotifsSeen);  // the monitor heard of the end first
  EXPECT_TRUE(g_calls[0].lockFree);         // and the callback ran outside the lock
  // Nothing more for an ended ID.
  f.mgr.Remove(7, &b);
  f.mgr.RemoveItemActiveCount(7);
  EXPECT_EQ(1u, g_calls.size());
  EXPECT_EQ(1u, EndNotifs());
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, f.mgr.GetGameObjectFromPlayingID(7));
  EXPECT_EQ(0u, f.mgr.GetEventIDFromPlayingID(7));
  EXPECT_EQ(nullptr, f.mgr.GetCookie(7));
}

TEST(VxPlayingMgr, AttachingRefusesNullAndIgnoresUnregisteredIDs) {
  Fixture f;
  FakeVoice v;
  VxUInt32 uNotif = 0xABCD;
  EXPECT_EQ(VX_Fail, f.mgr.SetPBI(1, nullptr, nullptr, &uNotif));
  EXPECT_EQ(VX_Success, f.mgr.SetPBI(99, &v, nullptr, &uNotif));  // plays without notifications
  EXPECT_EQ(0xABCDu, uNotif);
  // An event that starts nothing ends in its own drain, even after a cancel (no callback then).
  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(3, 42, 100, 0, &Recording, nullptr, 0xFFFFFFFFu));
  f.mgr.CancelCallback(3);
  CVxPlayingMgr::CallbackFunc pfn = &Recording;
  void* pCookie = nullptr;
  VxUInt32 uFlags = 0;
  ASSERT_TRUE(f.mgr.GetCallback(3, pfn, pCookie, uFlags));
  EXPECT_EQ(nullptr, pfn);
  EXPECT_EQ(0xFFF00000u, uFlags);
  f.mgr.RemoveItemActiveCount(3);
  EXPECT_FALSE(f.mgr.IsActive(3));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(1u, EndNotifs());
}

TEST(VxPlayingMgr, RegistrationOutOfMemoryRegistersNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  CVxPlayingMgr mgr;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_InsufficientMemory, mgr.AddPlayingID(1, 42, 100, 0, &Recording, nullptr, 1));
  FailingMemHooks::Disarm();
  EXPECT_FALSE(mgr.IsActive(1));
  EXPECT_EQ(0u, mgr.NumPlayingIDs());
  mgr.Term();
}

TEST(VxPlayingMgr, PlayingIDsOfAGameObject) {
  Fixture f;
  for (VxPlayingID id : {1u, 2u, 3u}) ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100));
  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(4, 43, 100));
  VxUInt32 uCount = 0;
  EXPECT_EQ(VX_Success, f.mgr.GetPlayingIDsFromGameObject(42, uCount, nullptr));
  EXPECT_EQ(3u, uCount);
  VxPlayingID ids[3] = {0, 0, 0xFFFF};
  uCount = 2;
  EXPECT_EQ(VX_Success, f.mgr.GetPlayingIDsFromGameObject(42, uCount, ids));
  EXPECT_EQ(2u, uCount);
  EXPECT_EQ(0xFFFFu, ids[2]);
  EXPECT_NE(ids[0], ids[1]);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(ids[i] >= 1 && ids[i] <= 3);
  uCount = 2;
  EXPECT_EQ(VX_InvalidParameter, f.mgr.GetPlayingIDsFromGameObject(42, uCount, nullptr));
  EXPECT_EQ(2u, uCount);
  uCount = 0;
  EXPECT_EQ(VX_Success, f.mgr.GetPlayingIDsFromGameObject(44, uCount, nullptr));
  EXPECT_EQ(0u, uCount);
}

namespace {
VxUInt32 g_markerCalls = 0;
void MarkerCounting(VxUInt32 in_eType, void*) {
  if (in_eType == VX_MARKER) ++g_markerCalls;
}
void ChangesSelection(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != VX_MUSIC_PLAYLIST_SELECT) return;
  VxMusicPlaylistCallbackInfo* p = static_cast<VxMusicPlaylistCallbackInfo*>(in_pInfo);
  EXPECT_EQ(3u, p->uNumPlaylistItems);
  p->uPlaylistSelection = 2;
  p->uPlaylistItemDone = 1;
}
}  // namespace

TEST(VxPlayingMgr, MarkersReachTheMonitorWithoutACallbackAndPlaylistSelectionsComeBack) {
  Fixture f;
  g_markerCalls = 0;
  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(1, 42, 100, 0, nullptr, nullptr, VX_MARKER));
  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(2, 42, 100, 0, &MarkerCounting, nullptr, VX_MARKER));
  VxAudioMarker marker = {};
  marker.dwIdentifier = 5;
  marker.dwPosition = 10;
  marker.strLabel = "cue";
  marker.dwLabelSize = 3;
  f.mgr.NotifyMarker(1, &marker);
  f.mgr.NotifyMarker(2, &marker);
  f.mgr.NotifyMarker(9, &marker);  // not registered: nothing at all
  VxMonitor::Get()->DispatchNotification();
  const auto markers = f.sink.Items(VxMonitorData::MonitorDataMarkers);
  ASSERT_EQ(2u, markers.size());
  EXPECT_EQ(1u, ReadU32(markers[0], 4));
  EXPECT_EQ(27u, ReadU32(markers[0], 16));
  EXPECT_EQ(2u, ReadU32(markers[1], 4));
  EXPECT_EQ(1u, g_markerCalls);

  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(3, 42, 100, 0, &ChangesSelection, nullptr, VX_MUSIC_PLAYLIST_SELECT));
  VxUInt32 uSelection = 0, uDone = 0;
  f.mgr.MusicPlaylistCallback(3, 77, 3, uSelection, uDone);
  EXPECT_EQ(2u, uSelection);
  EXPECT_EQ(1u, uDone);
  uSelection = 0;
  f.mgr.MusicPlaylistCallback(1, 77, 3, uSelection, uDone);  // no callback: unchanged
  EXPECT_EQ(0u, uSelection);
}

namespace {
std::atomic<int> g_inside{0};
std::atomic<bool> g_releaseFirst{false};
std::atomic<bool> g_releaseSecond{false};
std::atomic<int> g_returned{0};
void BlockFirst(VxUInt32, void*) {
  ++g_inside;
  while (!g_releaseFirst) std::this_thread::yield();
  ++g_returned;
}
void BlockSecond(VxUInt32, void*) {
  ++g_inside;
  while (!g_releaseSecond) std::this_thread::yield();
  ++g_returned;
}
}  // namespace

// Voice jobs call back on their own threads: two callbacks of one cookie run at once, and the
// cancel must wait for both, also when the later one returns first.
TEST(VxPlayingMgrConcurrency, ACancelWaitsForEveryCallbackOfTheCookieOnOtherThreads) {
  ScopedMemoryMgr mem;
  CVxPlayingMgr mgr;
  int cookie = 0;
  g_inside = 0;
  g_returned = 0;
  g_releaseFirst = false;
  g_releaseSecond = false;
  ASSERT_EQ(VX_Success, mgr.AddPlayingID(1, 42, 100, 0, &BlockFirst, &cookie, VX_DURATION));
  ASSERT_EQ(VX_Success, mgr.AddPlayingID(2, 43, 100, 0, &BlockSecond, &cookie, VX_DURATION));
  std::thread first([&]() { mgr.NotifyCallback(1, VX_DURATION, nullptr); });
  while (g_inside < 1) std::this_thread::yield();
  std::thread second([&]() { mgr.NotifyCallback(2, VX_DURATION, nullptr); });
  while (g_inside < 2) std::this_thread::yield();
  std::atomic<bool> cancelled{false};
  std::thread game([&]() {
    mgr.CancelCallbackCookie(&cookie);
    cancelled = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(cancelled.load());
  g_releaseSecond = true;  // the later callback returns first
  second.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(cancelled.load());  // the first still runs
  EXPECT_EQ(1, g_returned.load());
  g_releaseFirst = true;
  first.join();
  game.join();
  EXPECT_TRUE(cancelled.load());
  EXPECT_EQ(2, g_returned.load());
  EXPECT_FALSE(mgr.NotifyCallback(1, VX_DURATION, nullptr));
  EXPECT_FALSE(mgr.NotifyCallback(2, VX_DURATION, nullptr));
  mgr.Term();
}

namespace {
struct Heard {
  VxUInt32 type;
  VxPlayingID playingID;
  VxUniqueID eventOrNode;
  void* pCookie;
};
std::vector<Heard> g_heard;
void Hearing(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == VX_END_OF_DYNAMIC_SEQUENCE_ITEM) {
    const auto* p = static_cast<VxDynamicSequenceItemCallbackInfo*>(in_pInfo);
    g_heard.push_back({in_eType, p->playingID, p->audioNodeID, p->pCookie});
  } else {
    const auto* p = static_cast<VxEventCallbackInfo*>(in_pInfo);
    g_heard.push_back({in_eType, p->playingID, p->eventID, p->pCookie});
  }
}
}  // namespace

// Each notification reaches the callback only when its bit is registered, with the head filled.
TEST(VxPlayingMgr, VoiceAndMusicNotificationsFollowTheirBits) {
  Fixture f;
  int cookie = 0;
  struct Case {
    VxUInt32 bit;
    void (*notify)(CVxPlayingMgr&, VxPlayingID);
    VxUniqueID expectedID;
  };
  const Case cases[] = {
      {VX_STARVATION, [](CVxPlayingMgr& m, VxPlayingID id) { m.NotifyStarvation(id, 555); }, 100},
      {VX_MUSIC_PLAY_STARTED, [](CVxPlayingMgr& m, VxPlayingID id) { m.NotifyMusicPlayStarted(id); }, 100},
      {VX_END_OF_DYNAMIC_SEQUENCE_ITEM, [](CVxPlayingMgr& m, VxPlayingID id) { m.NotifyEndOfDynamicSequenceItem(id, 555, nullptr); }, 555},
  };
  VxPlayingID id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    g_heard.clear();
    ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100, 0, &Hearing, &cookie, c.bit));
    ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id + 1, 42, 100, 0, &Hearing, &cookie, 0xFFFFFu & ~c.bit));
    c.notify(f.mgr, id);
    c.notify(f.mgr, id + 1);  // not asked for
    c.notify(f.mgr, 999);     // not registered
    ASSERT_EQ(1u, g_heard.size());
    EXPECT_EQ(c.bit, g_heard[0].type);
    EXPECT_EQ(id, g_heard[0].playingID);
    EXPECT_EQ(c.expectedID, g_heard[0].eventOrNode);
    EXPECT_EQ(&cookie, g_heard[0].pCookie);
    id += 2;
  }
}

namespace {
struct SyncCall {
  VxUInt32 type;
  VxPlayingID playingID;
  VxUInt32 syncType;
  std::string cue;
  VxInt32 position;
  VxUInt8 midi[8];
  VxUInt32 extra;
};
std::vector<SyncCall> g_syncCalls;
void RecordsSyncs(VxUInt32 in_eType, void* in_pInfo) {
  SyncCall c{};
  c.type = in_eType;
  if (in_eType == VX_MIDI_EVENT) {
    const VxMidiEventCallbackInfo* p = static_cast<VxMidiEventCallbackInfo*>(in_pInfo);
    c.playingID = p->playingID;
    std::memcpy(c.midi, p->midiEvent, 8);
    c.extra = p->uExtra;
  } else {
    const VxMusicSyncCallbackInfo* p = static_cast<VxMusicSyncCallbackInfo*>(in_pInfo);
    c.playingID = p->playingID;
    c.syncType = p->musicSyncType;
    c.cue = p->pszUserCueName ? p->pszUserCueName : "";
    c.position = p->segmentInfo.iCurrentPosition;
  }
  g_syncCalls.push_back(c);
}
}  // namespace

// A music sync is one of the sync bits: a call with any other type (a callback type of another
// record, two syncs at once) reaches no callback, even one that asked for that type.
TEST(VxPlayingMgr, MusicNotificationsCarryOneSyncBitOnly) {
  Fixture f;
  const VxPlayingID id = 77;
  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100, 0, &RecordsSyncs, nullptr, 0xFFFFFFFFu));
  VxSegmentInfo seg;
  seg.iCurrentPosition = 55;
  struct Case {
    VxUInt32 type;
    bool reaches;
  } cases[] = {{VX_MUSIC_SYNC_BEAT, true},  {VX_MUSIC_SYNC_POINT, true},  {VX_MUSIC_SYNC_ENTRY, true},
               {VX_END_OF_EVENT, false},     {VX_MUSIC_PLAY_STARTED, false}, {VX_MIDI_EVENT, false},
               {VX_MUSIC_SYNC_BEAT | VX_MUSIC_SYNC_BAR, false}, {0, false}};
  for (const Case& c : cases) {
    g_syncCalls.clear();
    f.mgr.NotifyMusic(id, c.type, seg);
    ASSERT_EQ(c.reaches ? 1u : 0u, g_syncCalls.size()) << std::hex << c.type;
    if (c.reaches) {
      EXPECT_EQ(c.type, g_syncCalls[0].type);
      EXPECT_EQ(55, g_syncCalls[0].position);
    }
  }
}

// Music syncs, user cues and MIDI events reach the callback as the flags ask; user cues also
// reach the monitor as markers (reason 27) with or without a callback, as markers do.
TEST(VxPlayingMgr, MusicSyncsUserCuesAndMidiRouteByTheirFlags) {
  Fixture f;
  struct Case {
    const char* name;
    bool callback;
    VxUInt32 flags;
    VxUInt32 calls;    // beat, user cue, MIDI: which reached the callback (bits 0, 1, 2)
  };
  const Case cases[] = {
      {"everything asked", true, VX_MUSIC_SYNC_BEAT | VX_MUSIC_SYNC_USER_CUE | VX_MIDI_EVENT, 7},
      {"beats only", true, VX_MUSIC_SYNC_BEAT, 1},
      {"user cues and MIDI", true, VX_MUSIC_SYNC_USER_CUE | VX_MIDI_EVENT, 6},
      {"no callback", false, VX_MUSIC_SYNC_BEAT | VX_MUSIC_SYNC_USER_CUE | VX_MIDI_EVENT, 0},
  };
  VxPlayingID id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_syncCalls.clear();
    f.sink.Clear();
    ++id;
    ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100, 0, c.callback ? &RecordsSyncs : nullptr, nullptr, c.flags));
    VxSegmentInfo seg;
    seg.iCurrentPosition = 1234;
    f.mgr.NotifyMusic(id, VX_MUSIC_SYNC_BEAT, seg);
    f.mgr.NotifyMusicUserCues(id, seg, "Chorus");
    VxMidiEventEx ev = {};
    ev.byType = 0x90;
    ev.byChan = 3;
    // Every byte after type and channel, padding included, travels to the callback as it is.
    VxUInt8* pRaw = reinterpret_cast<VxUInt8*>(&ev);
    for (int i = 0; i < 10; ++i) pRaw[2 + i] = (VxUInt8)(i + 1);
    f.mgr.NotifyMidiEvent(id, ev);
    // An unregistered playing ID: nothing at all.
    f.mgr.NotifyMusic(999, VX_MUSIC_SYNC_BEAT, seg);
    f.mgr.NotifyMusicUserCues(999, seg, "Lost");
    f.mgr.NotifyMidiEvent(999, ev);

    VxUInt32 uCalls = 0;
    for (const SyncCall& s : g_syncCalls) {
      EXPECT_EQ(id, s.playingID);
      if (s.type == VX_MUSIC_SYNC_BEAT) {
        uCalls |= 1;
        EXPECT_EQ((VxUInt32)VX_MUSIC_SYNC_BEAT, s.syncType);
        EXPECT_EQ("", s.cue);
        EXPECT_EQ(1234, s.position);
      } else if (s.type == VX_MUSIC_SYNC_USER_CUE) {
        uCalls |= 2;
        EXPECT_EQ("Chorus", s.cue);
        EXPECT_EQ(1234, s.position);
      } else if (s.type == VX_MIDI_EVENT) {
        uCalls |= 4;
        const VxUInt8 expected[8] = {0x90, 3, 1, 2, 3, 4, 5, 6};
        EXPECT_EQ(0, std::memcmp(expected, s.midi, 8));
        VxUInt32 extra = 0;
        std::memcpy(&extra, reinterpret_cast<const VxUInt8*>(&ev) + 8, 4);
        EXPECT_EQ(extra, s.extra);
      }
    }
    EXPECT_EQ(c.calls, uCalls);
    EXPECT_EQ(__builtin_popcount(c.calls), (int)g_syncCalls.size());
    VxMonitor::Get()->DispatchNotification();
    const auto markers = f.sink.Items(VxMonitorData::MonitorDataMarkers);
    ASSERT_EQ(1u, markers.size());
    EXPECT_EQ(id, ReadU32(markers[0], 4));
    EXPECT_EQ(27u, ReadU32(markers[0], 16));
  }
}

// Forcing a continuous sequence while voices play: all but the last stop as stopped by a
// stop-and-continue; the last hands over to the forced item with the caller's list item. An
// unknown playing ID, or one with nothing playing or waiting, is left alone.
TEST(VxPlayingMgr, StopAndContinueStopsAllButTheLastVoiceWhichContinues) {
  Fixture f;
  for (int voices : {1, 2, 3}) {
    SCOPED_TRACE(voices);
    const VxPlayingID id = 20 + (VxPlayingID)voices;
    ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100, 0, nullptr, nullptr, 0));
    std::vector<FakeVoice> v(voices);
    for (FakeVoice& x : v) ASSERT_EQ(VX_Success, f.mgr.SetPBI(id, &x, nullptr, nullptr));
    CVxContinueListItem item;
    f.mgr.StopAndContinue(id, nullptr, item, 555, 3, nullptr);
    for (int i = 0; i + 1 < voices; ++i) {
      EXPECT_EQ(1u, v[i].m_uStops) << i;
      EXPECT_EQ(VxPBIStopMode_StopAndContinue, v[i].m_eLastMode) << i;
      EXPECT_EQ(0u, v[i].m_uContinues) << i;
    }
    FakeVoice& last = v.back();
    EXPECT_EQ(0u, last.m_uStops);
    EXPECT_EQ(1u, last.m_uContinues);
    EXPECT_EQ(555u, last.m_continuedTo);
    EXPECT_EQ(3u, last.m_uPosition);
    EXPECT_EQ(&item, last.m_pItem);
    // The call held the playing ID and gave it back: still registered, its voices still attached.
    EXPECT_TRUE(f.mgr.IsActive(id));
    for (FakeVoice& x : v) f.mgr.Remove(id, &x);
    f.mgr.RemoveItemActiveCount(id);
    EXPECT_FALSE(f.mgr.IsActive(id));
  }
  CVxContinueListItem item;
  f.mgr.StopAndContinue(999, nullptr, item, 555, 3, nullptr);  // not registered: nothing
  ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(30, 42, 100, 0, nullptr, nullptr, 0));
  f.mgr.StopAndContinue(30, nullptr, item, 555, 3, nullptr);  // nothing plays or waits
  EXPECT_TRUE(f.mgr.IsActive(30));
  f.mgr.RemoveItemActiveCount(30);
  EXPECT_FALSE(f.mgr.IsActive(30));
}

namespace {
std::atomic<VxUInt32> g_uEnds{0};
void CountsEnds(VxUInt32 in_eType, void*) {
  if (in_eType == VX_END_OF_EVENT) g_uEnds.fetch_add(1);
}
std::vector<VxPlayingID> RegisteredInOrder(CVxPlayingMgr& in_mgr) {
  std::vector<VxPlayingID> ids;
  in_mgr.ForEachPlayingID([&ids](VxPlayingID in_id, VxUniqueID, VxGameObjectID, VxUInt64) { ids.push_back(in_id); });
  return ids;
}
}  // namespace

// Registrations made without the lock are in the table for the next look, in the order they were
// made, also past the staging ring's capacity (which then takes the lock) and between
// registrations of the other overload, which always locks.
TEST(VxPlayingMgr, RegistrationsAreSeenAtOnceAndWalkedInTheirOrder) {
  Fixture f;
  int cookie = 0;
  std::vector<VxPlayingID> expected;
  for (VxPlayingID id = 1; id <= 1000; ++id) {
    if (id % 97 == 0)
      ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 40 + id % 3, VxCustomParamType(), &Recording, &cookie,
                                               VX_END_OF_EVENT, 1000 + id));
    else
      ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 40 + id % 3, 1000 + id, 0, &Recording, &cookie, VX_END_OF_EVENT));
    expected.push_back(id);
    if (id % 50 == 0) {  // a look between registrations sees every one made so far
      EXPECT_EQ(1000u + id, f.mgr.GetEventIDFromPlayingID(id));
      EXPECT_EQ(40u + id % 3, f.mgr.GetGameObjectFromPlayingID(id));
      EXPECT_EQ(&cookie, f.mgr.GetCookie(id));
    }
  }
  EXPECT_EQ(1000u, f.mgr.NumPlayingIDs());
  EXPECT_EQ(expected, RegisteredInOrder(f.mgr));
  VxUInt32 uCount = 0;
  EXPECT_EQ(VX_Success, f.mgr.GetPlayingIDsFromGameObject(41, uCount, nullptr));
  EXPECT_EQ(334u, uCount);
  // A staged registration ends as a locked one does: once, with its own record.
  f.mgr.RemoveItemActiveCount(500);
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ(500u, g_calls[0].info.playingID);
  EXPECT_EQ(1500u, g_calls[0].info.eventID);
  EXPECT_EQ(42u, g_calls[0].info.gameObjID);
}

// The look-ups of a voice's life (attach, detach, the event's count) take the staged
// registrations in only when their own ID is not in the table yet: each finds its ID whatever
// was staged since, and the walk keeps the order of registration.
TEST(VxPlayingMgr, AVoicesLookUpsFindStagedRegistrationsAndKeepTheirOrder) {
  Fixture f;
  for (VxPlayingID id = 1; id <= 6; ++id)
    ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100 + id, 0, &Recording, nullptr, VX_END_OF_EVENT));
  FakeVoice v;
  VxUInt32 uNotif = 0;
  EXPECT_EQ(VX_Success, f.mgr.SetPBI(6, &v, nullptr, &uNotif));  // the first lock: a miss, then a merge
  EXPECT_EQ((VxUInt32)VX_END_OF_EVENT, uNotif);
  for (VxPlayingID id = 7; id <= 9; ++id)
    ASSERT_EQ(VX_Success, f.mgr.AddPlayingID(id, 42, 100 + id, 0, &Recording, nullptr, VX_END_OF_EVENT));
  f.mgr.RemoveItemActiveCount(2);  // in the table: found without taking 7–9 in
  f.mgr.RemoveItemActiveCount(9);  // staged: taken in, then found, and ended
  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ(2u, g_calls[0].info.playingID);
  EXPECT_EQ(9u, g_calls[1].info.playingID);
  EXPECT_EQ(109u, g_calls[1].info.eventID);
  EXPECT_EQ((std::vector<VxPlayingID>{1, 3, 4, 5, 6, 7, 8}), RegisteredInOrder(f.mgr));
  f.mgr.RemoveItemActiveCount(6);
  f.mgr.Remove(6, &v);
  ASSERT_EQ(3u, g_calls.size());
  EXPECT_EQ(6u, g_calls[2].info.playingID);
  for (VxPlayingID id : {1u, 3u, 4u, 5u, 7u, 8u}) f.mgr.RemoveItemActiveCount(id);
  EXPECT_EQ(0u, f.mgr.NumPlayingIDs());
}

// Eight threads register at once while another looks: each thread finds its own registration as
// soon as the call returns, the walk keeps each thread's order, and every end comes once.
TEST(VxPlayingMgrConcurrency, EightThreadsRegisterWithoutLosingOrderOrVisibility) {
  Fixture f;
  g_uEnds = 0;
  constexpr VxUInt32 kThreads = 8, kEach = 3000;
  std::atomic<bool> bStop{false};
  std::atomic<VxUInt32> uMissed{0};
  std::thread looker([&] {
    while (!bStop.load()) (void)f.mgr.IsActive(1);
  });
  std::vector<std::thread> threads;
  for (VxUInt32 t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (VxUInt32 i = 0; i < kEach; ++i) {
        const VxPlayingID id = 1 + t * kEach + i;
        if (f.mgr.AddPlayingID(id, 100 + t, 7000 + t, 0, &CountsEnds, nullptr, VX_END_OF_EVENT) != VX_Success ||
            f.mgr.GetGameObjectFromPlayingID(id) != 100 + t)
          uMissed.fetch_add(1);
      }
    });
  for (auto& th : threads) th.join();
  bStop = true;
  looker.join();
  EXPECT_EQ(0u, uMissed.load());
  ASSERT_EQ(kThreads * kEach, f.mgr.NumPlayingIDs());
  std::vector<VxPlayingID> last(kThreads, 0);
  bool bInOrder = true;
  f.mgr.ForEachPlayingID([&](VxPlayingID in_id, VxUniqueID in_event, VxGameObjectID, VxUInt64) {
    const VxUInt32 t = in_event - 7000;
    bInOrder = bInOrder && in_id > last[t];
    last[t] = in_id;
  });
  EXPECT_TRUE(bInOrder);
  for (VxPlayingID id = 1; id <= kThreads * kEach; ++id) f.mgr.RemoveItemActiveCount(id);
  EXPECT_EQ(kThreads * kEach, g_uEnds.load());
  EXPECT_EQ(0u, f.mgr.NumPlayingIDs());
}
