// What a newly registered sink receives: the recap of the engine's state framed by its begin and
// end items, the retained error messages, the settings items, and what stops when a type is no
// longer watched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "RecapTestSupport.h"
#include "events/VxEvent.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/IndexTestSupport.h"
#include "support/ToneBank.h"

using namespace VxMonitorData;
using vxtest::Kinds;
using vxtest::ReadU32;
using vxtest::RecapEngine;
using vxtest::RecordingSink;

namespace {

constexpr VxUInt64 kFramed = TypeBit(MonitorDataInit);

std::vector<std::string> K(std::initializer_list<const char*> in_kinds) { return {in_kinds.begin(), in_kinds.end()}; }

constexpr VxUInt64 kToolMask = TypeBit(MonitorDataTimeStamp) | TypeBit(MonitorDataMessage) | kFramed;

// Registers the sink (its earlier items forgotten) at monitor time in_uTime and returns what
// the registration brought it.
std::vector<std::vector<VxUInt8>> RegisterAt(VxMonitor* io_pMonitor, RecordingSink& io_sink, VxUInt32 in_uTime) {
  VxMonitor::SetThreadTime(in_uTime);
  io_sink.Clear();
  io_pMonitor->Register(&io_sink, kToolMask);
  io_pMonitor->DispatchAll();
  return io_sink.Items();
}

}  // namespace

TEST(VxMonitorRecap, NothingIsRecappedBeforeTheEngineRuns) {
  vxtest::MonitorScope monitor;
  ASSERT_EQ(monitor.Result(), VX_Success);
  RecordingSink sink;
  monitor->Register(&sink, ~0ULL);
  monitor->DispatchAll();
  EXPECT_TRUE(sink.Items().empty());
  monitor->Unregister(&sink);
}

TEST(VxMonitorRecap, LoadedBanksGoBetweenTheFramingToTheRegisteringSinkAlone) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();

  // No bank: the framing and the two settings items that every framed recap carries.
  RecordingSink early;
  pMonitor->Register(&early, TypeBit(MonitorDataSoundBank) | kFramed);
  pMonitor->DispatchAll();
  EXPECT_EQ(Kinds(early.Items()), K({"55/13", "55/6", "55/1", "55/14"}));
  // The timing item: the frequency ratio, then the engine's rate and frame as it was started.
  const auto timing = early.Items()[1];
  EXPECT_EQ(ReadU32(timing, 8), 48000u);
  EXPECT_EQ(ReadU32(timing, 12), vxtest::SyncSettings().uNumSamplesPerFrame);
  VxReal32 fRatio = 0.0f;
  std::memcpy(&fRatio, timing.data() + 4, 4);
  EXPECT_GT(fRatio, 0.0f);
  // Without type 55 the framing is queued but not for this sink: it receives nothing.
  RecordingSink bare;
  pMonitor->Register(&bare, TypeBit(MonitorDataSoundBank));
  pMonitor->DispatchAll();
  EXPECT_TRUE(bare.Items().empty());
  pMonitor->Unregister(&bare);
  pMonitor->Unregister(&early);

  const vxbank::Bytes a = vxtest::ToneBank(21, 1021, 0.05);
  const vxbank::Bytes b = vxtest::ToneBank(22, 1022, 0.05);
  VxUInt32 id = 0;
  ASSERT_EQ(VX::SoundEngine::LoadBankMemoryCopy(a.data(), (VxUInt32)a.size(), id), VX_Success);
  ASSERT_EQ(VX::SoundEngine::LoadBankMemoryCopy(b.data(), (VxUInt32)b.size(), id), VX_Success);

  RecordingSink first, second;
  pMonitor->Register(&first, TypeBit(MonitorDataSoundBank) | kFramed);
  pMonitor->DispatchAll();
  EXPECT_EQ(Kinds(first.Items()), K({"55/13", "55/6", "55/1", "29", "29", "55/14"}));
  std::set<VxUInt32> banks;
  for (const auto& item : first.Items(MonitorDataSoundBank)) {
    ASSERT_EQ(item.size(), 52u);
    banks.insert(ReadU32(item, 4));
    EXPECT_EQ(ReadU32(item, 12), 3u);  // the bank-data memory category
    EXPECT_EQ(ReadU32(item, 24), 3u);  // a sound, an action and an event
    EXPECT_EQ(ReadU32(item, 28), 1u);  // one media index entry processed
    EXPECT_EQ(item[32], 1u);           // loaded as a bank
    EXPECT_EQ(item[33], 0u);           // not unloaded
  }
  EXPECT_EQ(banks, (std::set<VxUInt32>{21, 22}));

  // A second sink gets the recap; the first, watching the same types already, gets nothing more.
  first.Clear();
  pMonitor->Register(&second, TypeBit(MonitorDataSoundBank) | kFramed);
  pMonitor->DispatchAll();
  EXPECT_TRUE(first.Items().empty());
  EXPECT_EQ(Kinds(second.Items()), K({"55/13", "55/6", "55/1", "29", "29", "55/14"}));

  // The bank manager reports the slot that goes away.
  second.Clear();
  ASSERT_EQ(VX::SoundEngine::UnloadBank(21, nullptr), VX_Success);
  ASSERT_EQ(VX::SoundEngine::RenderAudio(), VX_Success);
  pMonitor->DispatchAll();
  const auto unloaded = second.Items(MonitorDataSoundBank);
  ASSERT_EQ(unloaded.size(), 1u);
  EXPECT_EQ(ReadU32(unloaded[0], 4), 21u);
  EXPECT_EQ(unloaded[0][33], 1u);

  // A null slot reports nothing.
  second.Clear();
  VxMonitor::Monitor_LoadedBank(nullptr, false);
  pMonitor->DispatchAll();
  EXPECT_TRUE(second.Items().empty());
  pMonitor->Unregister(&first);
  pMonitor->Unregister(&second);
}

TEST(VxMonitorRecap, RetainedErrorsAreReplayedAfterATimeStampOfTheRegistration) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  RecordingSink tool;
  pMonitor->Register(&tool, kToolMask);
  pMonitor->Unregister(&tool);  // the local output is alone again: errors are retained from here

  const VX::Monitor::ErrorCode aCodes[] = {VX::Monitor::ErrorCode_EventIDNotFound,
                                           VX::Monitor::ErrorCode_InvalidParameter,
                                           VX::Monitor::ErrorCode_SoundEngineNotInit};
  for (VX::Monitor::ErrorCode eCode : aCodes) VxMonitor::Monitor_PostCode(eCode, VX::Monitor::ErrorLevel_Error);
  pMonitor->DispatchAll();  // the local output has had them

  const auto items = RegisterAt(pMonitor, tool, 4321);
  ASSERT_EQ(Kinds(items), K({"0", "55/13", "27", "27", "27", "55/6", "55/1", "55/14"}));
  EXPECT_EQ(ReadU32(items[0], 4), 4321u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vxtest::ParseErrorItem(items[2 + i]).code, (VxUInt32)aCodes[i]);

  // Replayed once: the next registration with bit 0 gets a fresh time stamp and nothing old.
  pMonitor->Unregister(&tool);
  const auto again = RegisterAt(pMonitor, tool, 5000);
  ASSERT_EQ(Kinds(again), K({"0", "55/13", "55/6", "55/1", "55/14"}));
  EXPECT_EQ(ReadU32(again[0], 4), 5000u);
  pMonitor->Unregister(&tool);
}

TEST(VxMonitorRecap, RetainedErrorsThatTheQueueWroteOverAreNotReplayed) {
  VxInitSettings settings = vxtest::SyncSettings();
  settings.uMonitorQueuePoolSize = 4096;
  RecapEngine engine(settings);
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  ASSERT_EQ(pMonitor->QueueSize(), 4096u);
  RecordingSink tool;
  pMonitor->Register(&tool, kToolMask);
  pMonitor->Unregister(&tool);
  // Far more error bytes than the queue holds: the ring comes round over the retained items.
  for (int i = 0; i < 400; ++i) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_EventIDNotFound, VX::Monitor::ErrorLevel_Error);
    if (i % 16 == 0) pMonitor->DispatchAll();
  }
  pMonitor->DispatchAll();
  const auto items = RegisterAt(pMonitor, tool, 77);
  ASSERT_EQ(Kinds(items), K({"0", "55/13", "55/6", "55/1", "55/14"}));
  EXPECT_EQ(ReadU32(items[0], 4), 77u);
  pMonitor->Unregister(&tool);
}

TEST(VxMonitorRecap, TypesNoLongerWatchedStopStreamProfilingDeltasAndTimers) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  vxtest::MemoryFileStreamMgr::Profile& profile = engine.Streams().profile;
  engine.Streams().EnableProfile();
  const VxInt32 iTimersBefore = VxAudiolibTimer::g_cEnable;

  RecordingSink tool, streams;
  pMonitor->Register(&tool, TypeBit(MonitorDataTimer) | TypeBit(MonitorDataStreamsRecord) |
                                TypeBit(MonitorDataDevicesRecord) | TypeBit(MonitorDataParamDelta));
  EXPECT_EQ(profile.starts, 2);  // once for the devices, once for the streams
  EXPECT_EQ(VxAudiolibTimer::g_cEnable, iTimersBefore + 1);
  EXPECT_TRUE(VxDeltaMonitorEnabled::Enabled());

  // Another sink watching the streams keeps their profiling when the first drops them.
  pMonitor->Register(&streams, TypeBit(MonitorDataStreamsRecord) | TypeBit(MonitorDataDevicesRecord));
  pMonitor->Register(&tool, TypeBit(MonitorDataTimer) | TypeBit(MonitorDataParamDelta));
  EXPECT_EQ(profile.stops, 0);

  // Dropping the rest: timers and deltas stop; a mask change that drops nothing stops nothing.
  pMonitor->Register(&tool, TypeBit(MonitorDataMessage));
  EXPECT_EQ(VxAudiolibTimer::g_cEnable, iTimersBefore);
  EXPECT_FALSE(VxDeltaMonitorEnabled::Enabled());
  EXPECT_EQ(profile.stops, 0);
  pMonitor->Unregister(&streams);
  EXPECT_EQ(profile.stops, 1);
  pMonitor->Unregister(&tool);
  EXPECT_EQ(VxAudiolibTimer::g_cEnable, iTimersBefore);
}

TEST(VxMonitorRecap, ALargeIndexCategoryIsSplitIntoItemsThatAddUpWithoutRepeats) {
  VxInitSettings settings = vxtest::SyncSettings();
  // Items of at most 2016 bytes: 501 IDs each. The whole recap fits the queue at once, so no item
  // meets a full queue (which would drop it).
  settings.uMonitorQueuePoolSize = 4096;
  RecapEngine engine(settings);
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  ASSERT_EQ(VxDataCreatorBase::MaxSize(), 2016u);
  constexpr VxUInt32 kEvents = 601;
  std::vector<CVxEvent*> events;
  for (VxUInt32 i = 0; i < kEvents; ++i) {
    CVxEvent* p = CVxEvent::Create(50000 + i);
    ASSERT_TRUE(p);
    ASSERT_TRUE(vxtest::AddToIndex(g_pIndex->GetEvents(), p));
    events.push_back(p);
  }
  RecordingSink tool;
  pMonitor->Register(&tool, TypeBit(MonitorDataIndexable));
  pMonitor->DispatchAll();
  std::vector<VxUInt32> counts;
  std::set<VxUInt32> ids;
  size_t total = 0;
  for (const auto& item : tool.Items(MonitorDataIndexable)) {
    if (ReadU32(item, 4) != CVxIndexable::INDEX_EVENT) continue;
    const VxUInt32 n = ReadU32(item, 8);
    ASSERT_EQ(item.size(), 12u + 4u * n);
    counts.push_back(n);
    for (VxUInt32 i = 0; i < n; ++i) ids.insert(ReadU32(item, 12 + 4 * i));
    total += n;
  }
  EXPECT_EQ(counts, (std::vector<VxUInt32>{501, 100}));

  EXPECT_EQ(total, kEvents);
  EXPECT_EQ(ids.size(), kEvents);
  EXPECT_EQ(*ids.begin(), 50000u);
  EXPECT_EQ(*ids.rbegin(), 50000u + kEvents - 1);
  pMonitor->Unregister(&tool);
  for (CVxEvent* p : events) {
    g_pIndex->GetEvents().Lock().WriteLock();
    g_pIndex->GetEvents().RemoveUnsafe(p->ID(), p);
    g_pIndex->GetEvents().Lock().WriteUnlock();
    p->Release();
  }
}

TEST(VxMonitorRecap, PropertyOverrideItemsHoldValuesThenIDsPaddedToFourBytes) {
  vxtest::MonitorScope monitor;
  ASSERT_EQ(monitor.Result(), VX_Success);
  RecordingSink sink;
  monitor->Register(&sink, kFramed);
  monitor->DispatchAll();
  struct Case {
    VxUInt32 n;
    VxUInt32 payload;  // 0: no item
  };
  // 16 bytes of head, 4 per value and 1 per ID, then padding to a 4-byte multiple: worked by hand.
  const Case aCases[] = {{0, 0}, {1, 24}, {2, 28}, {3, 32}, {4, 36}, {5, 44}, {85, 444}, {86, 0}, {200, 0}};
  VxUInt8 aIDs[200];
  VxReal32 aValues[200];
  for (VxUInt32 i = 0; i < 200; ++i) {
    aIDs[i] = (VxUInt8)(i + 1);
    aValues[i] = 0.5f * (VxReal32)i - 3.0f;
  }
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.n);
    sink.Clear();
    VxMonitor::RecapGameObjectPropValues(4242, true, 0x1122334455667788ULL, c.n, aIDs, aValues);
    monitor->DispatchAll();
    const auto items = sink.Items();
    if (c.payload == 0) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    const auto& item = items[0];
    EXPECT_EQ(vxtest::KindOf(item), "55/12");
    ASSERT_EQ(item.size(), 8u + c.payload);
    EXPECT_EQ(ReadU32(item, 4), c.payload);
    EXPECT_EQ(vxtest::ReadU64(item, 8), 0x1122334455667788ULL);
    EXPECT_EQ(ReadU32(item, 16), 4242u);
    EXPECT_EQ(item[20], 1u);
    EXPECT_EQ(item[21], c.n);
    for (VxUInt32 i = 0; i < c.n; ++i) {
      VxReal32 f;
      std::memcpy(&f, item.data() + 24 + 4 * i, 4);
      EXPECT_EQ(f, aValues[i]);
      EXPECT_EQ(item[24 + 4 * c.n + i], aIDs[i]);
    }
    for (size_t i = 24 + 5 * c.n; i < item.size(); ++i) EXPECT_EQ(item[i], 0u);
  }
  monitor->Unregister(&sink);
}

TEST(VxMonitorRecap, PlayingEventsAreRecappedAsTheirPostsApiRecords) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  const vxbank::Bytes bank = vxtest::ToneBank(21, 1021, 0.05);
  VxUInt32 id = 0;
  ASSERT_EQ(VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id), VX_Success);
  ASSERT_EQ(VX::SoundEngine::RegisterGameObj(42), VX_Success);
  // The post's custom parameter is kept with its playing ID and comes back in the recap.
  VxCustomParamType custom;
  custom.customParam = 0x1122334455667788ull;
  const VxPlayingID playingID = VX::SoundEngine::PostEvent(1021, 42, 0, nullptr, nullptr, &custom);
  ASSERT_NE(playingID, 0u);

  // Without the full recap the playing events are not recapped; the event's preparation count is.
  RecordingSink plain, full;
  pMonitor->Register(&plain, TypeBit(MonitorDataEvent) | TypeBit(MonitorDataApiFunctions));
  pMonitor->DispatchAll();
  EXPECT_TRUE(plain.Items(MonitorDataApiFunctions).empty());
  const auto prepared = plain.Items(MonitorDataEvent);
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(ReadU32(prepared[0], 4), 1021u);
  EXPECT_EQ(ReadU32(prepared[0], 8), 0u);

  pMonitor->Register(&full, TypeBit(MonitorDataEvent) | TypeBit(MonitorDataApiFunctions) | TypeBit(kFullRecapBit));
  pMonitor->DispatchAll();
  const auto calls = full.Items(MonitorDataApiFunctions);
  ASSERT_EQ(calls.size(), 1u);
  const auto& item = calls[0];
  // No external sources: the record as the post would have queued it, after the item's head.
  ASSERT_EQ(item.size(), 8u + VxQueuedMsg::Sizeof_Event());
  EXPECT_EQ(ReadU32(item, 4), (VxUInt32)VxQueuedMsg::Sizeof_Event());
  VxQueuedMsg head;
  std::memcpy(&head, item.data() + 8, sizeof head);
  EXPECT_EQ(head.type, QueuedMsgType_Event);
  VxQueuedMsg_Event record;
  std::memcpy(&record, item.data() + 12, sizeof record);
  EXPECT_EQ(record.playingID, playingID);
  EXPECT_EQ(record.gameObjID, 42u);
  EXPECT_EQ(record.eventID, 1021u);
  EXPECT_EQ((VxUInt64)record.customParam, 0x1122334455667788ull);
  EXPECT_EQ(record.pEvent.Get(), nullptr);
  EXPECT_EQ(record.pExternalSrcs.Get(), nullptr);
  pMonitor->Unregister(&plain);
  pMonitor->Unregister(&full);
  ASSERT_EQ(VX::SoundEngine::RenderAudio(), VX_Success);
}

TEST(VxMonitorRecap, GameParameterValuesOfTheGameAndItsObjectsAreRecappedWithTheFullRecap) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  ASSERT_EQ(VX::SoundEngine::RegisterGameObj(42), VX_Success);
  ASSERT_EQ(VX::SoundEngine::SetRTPCValue(300, 0.25f), VX_Success);
  ASSERT_EQ(VX::SoundEngine::SetRTPCValue(300, 0.75f, 42), VX_Success);
  ASSERT_EQ(VX::SoundEngine::RenderAudio(), VX_Success);
  // A value scoped to a MIDI target is narrower than the game sees: not recapped.
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(42);
  ASSERT_TRUE(pObj);
  ASSERT_EQ(g_pGameSyncMgr->SetGameSyncValue(VxGameSyncID(VxGameSyncType_GameParameter, 301),
                                             VxRTPCKey(pObj, 0, 55, VxMidiNoteChannelPair()), 1.0f, nullptr,
                                             VxValueMeaning_Default, false),
            VX_Success);

  struct Value {
    VxUInt64 gameObj;
    VxUInt32 playingID, id;
    VxReal32 value;
    VxUInt8 type;
    bool operator<(const Value& o) const { return gameObj < o.gameObj; }
  };
  auto values = [](const RecordingSink& in_sink) {
    std::vector<Value> out;
    for (const auto& item : in_sink.Items(MonitorDataInit)) {
      if (vxtest::KindOf(item) != "55/11") continue;
      EXPECT_EQ(item.size(), 28u);
      Value v;
      v.gameObj = vxtest::ReadU64(item, 4);
      v.playingID = ReadU32(item, 12);
      v.id = ReadU32(item, 16);
      std::memcpy(&v.value, item.data() + 20, 4);
      v.type = item[24];
      out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  RecordingSink partial, full;
  pMonitor->Register(&partial, TypeBit(MonitorDataBankQueueItem) | kFramed);
  pMonitor->DispatchAll();
  EXPECT_TRUE(values(partial).empty());
  pMonitor->Register(&full, TypeBit(MonitorDataBankQueueItem) | TypeBit(kFullRecapBit) | kFramed);
  pMonitor->DispatchAll();
  const std::vector<Value> got = values(full);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].gameObj, 42u);
  EXPECT_EQ(got[0].value, 0.75f);
  EXPECT_EQ(got[1].gameObj, VX_INVALID_GAME_OBJECT);
  EXPECT_EQ(got[1].value, 0.25f);
  for (const Value& v : got) {
    EXPECT_EQ(v.id, 300u);
    EXPECT_EQ(v.playingID, 0u);
    EXPECT_EQ(v.type, (VxUInt8)VxGameSyncType_GameParameter);
  }
  pMonitor->Unregister(&partial);
  pMonitor->Unregister(&full);
}

TEST(VxMonitorRecap, RegisteredObjectsMediaAndPoolNamesAreRecappedByTheirOwnItems) {
  RecapEngine engine;
  ASSERT_EQ(engine.Result(), VX_Success);
  VxMonitor* pMonitor = engine.Monitor();
  const vxbank::Bytes bank = vxtest::ToneBank(21, 1021, 0.05);
  VxUInt32 id = 0;
  ASSERT_EQ(VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id), VX_Success);
  ASSERT_EQ(VX::SoundEngine::RegisterGameObj(42, "hero"), VX_Success);
  ASSERT_EQ(VX::SoundEngine::RenderAudio(), VX_Success);

  RecordingSink sink;
  pMonitor->Register(&sink, TypeBit(MonitorDataObjRegistration) | TypeBit(MonitorDataMedia) |
                                TypeBit(MonitorDataMemoryPoolName));
  pMonitor->DispatchAll();

  // The object, registered, its name present and copied.
  bool bHero = false;
  for (const auto& item : sink.Items(MonitorDataObjRegistration)) {
    if (vxtest::ReadU64(item, 4) != 42) continue;
    bHero = true;
    EXPECT_EQ(item[12], 0x11u);
    ASSERT_EQ(item.size(), 16u + 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.data() + 16)), "hero");
  }
  EXPECT_TRUE(bHero);

  // The bank's media: one copy, held by bank 21, of the tone's size and PCM tag.
  const vxbank::Bytes media = vxtest::ToneMedia(440.0, 0.05);
  const auto mediaItems = sink.Items(MonitorDataMedia);
  ASSERT_EQ(mediaItems.size(), 1u);
  ASSERT_EQ(mediaItems[0].size(), 24u);
  EXPECT_EQ(ReadU32(mediaItems[0], 4), vxtest::ToneBankIDs().media);
  EXPECT_EQ(ReadU32(mediaItems[0], 12), 21u);
  EXPECT_EQ(ReadU32(mediaItems[0], 16), (VxUInt32)media.size());
  VxUInt16 tag = 0;
  std::memcpy(&tag, mediaItems[0].data() + 20, 2);
  EXPECT_EQ(tag, 0xFFFEu);

  // Twenty categories, then the same names as device pools.
  const auto pools = sink.Items(MonitorDataMemoryPoolName);
  ASSERT_EQ(pools.size(), 40u);
  auto name = [](const std::vector<VxUInt8>& in_item) {
    std::string out;
    const VxUInt32 uLength = in_item[8] | (in_item[9] << 8);
    for (VxUInt32 i = 0; i + 1 < uLength; ++i) out += (char)in_item[10 + 2 * i];
    return out;
  };
  EXPECT_EQ(ReadU32(pools[0], 4), 0u);
  EXPECT_EQ(name(pools[0]), "Object");
  EXPECT_EQ(ReadU32(pools[13], 4), 13u);
  EXPECT_EQ(name(pools[13]), "Monitor Queue");
  EXPECT_EQ(ReadU32(pools[20], 4), 20u);
  EXPECT_EQ(name(pools[20]), "Object (device)");
  EXPECT_EQ(name(pools[39]), "Temp (Audio Render) (device)");
  pMonitor->Unregister(&sink);
}
