// The command dispatch of the listener, send, obstruction, dynamic-sequence, event-action,
// stream-cache, output, effect, bus and capture records, written raw into the queue as their API
// calls will write them, then drained by one RenderAudio of an offline engine. Each record's
// effect is read back from its owner; reports are read through the monitor. Records dropped at
// termination must give back what they hold (the memory manager's leak check and the reference
// counts tell).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CommandTargets.h"
#include "bank/VxUsageSlot.h"
#include "bus/VxBus.h"
#include "bus/VxFxShareSet.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "music/VxMidiDeviceMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxDynamicSequence.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxUnloadHandlers.h"
#include "support/AssertRecorder.h"
#include "voice/VxStreamCachePinning.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;

namespace {

constexpr VxGameObjectID kGO = 42;          // registered by the fixture
constexpr VxGameObjectID kUnknown = 777;    // never registered
constexpr VxUInt32 kUnknownGameObject = 57;

// Reserves a record, zeroes its payload and returns it for filling; Commit publishes it.
template <class T>
T* Reserve(VxUInt16 in_eType, VxUInt32 in_uSize) {
  VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(in_eType, in_uSize);
  EXPECT_NE(nullptr, p);
  if (!p) return nullptr;
  // The size counts a 4-byte header that lies outside the payload. Clearing matters because the
  // ring may still hold bytes of earlier records, and many tests leave fields unset and count on
  // zero or null there.
  memset(p->PayloadBytes(), 0, p->size - 4u);
  return p->Payload<T>();
}
void Commit() { g_pAudioMgr->FinishQueueWrite(); }

void PutIDs(void* out_p, const std::vector<VxGameObjectID>& in_ids) {
  // Copied bytewise, 8 to an ID, because the list starts right behind a record head and need not
  // be aligned for a 64-bit store.
  for (size_t i = 0; i < in_ids.size(); ++i) memcpy(static_cast<VxUInt8*>(out_p) + 8 * i, &in_ids[i], 8);
}

// A copy of the values in memory category 0, as the API calls hand blocks to their records.
template <class T>
T* Block(const std::vector<T>& in_values) {
  // The record owns the block once its pointer is stored there. Running the record frees it, and
  // so does dropping it at termination; the test must not free it as well.
  T* p = static_cast<T*>(VxAlloc(VxMemID_Object, sizeof(T) * in_values.size()));
  memcpy(p, in_values.data(), sizeof(T) * in_values.size());
  return p;
}
char* NameBlock(const char* in_psz) {
  // One byte more than strlen for the terminator, so "intro" takes 6 bytes, the size its marker
  // record gives.
  char* p = static_cast<char*>(VxAlloc(VxMemID_Object, strlen(in_psz) + 1));
  strcpy(p, in_psz);
  return p;
}

// Fills the head shared by the records that act on an event. A null event takes no reference and
// leaves ID 0, which the termination test uses to queue a record without a target.
void FillTarget(VxQueuedMsg_EventTarget* out_pl, VxGameObjectID in_go, CVxEvent* in_pEvent) {
  VX_STORE_FIELD(out_pl->gameObjID, in_go);
  if (in_pEvent) in_pEvent->AddRef();  // the record holds one reference
  out_pl->pEvent = static_cast<CVxIndexable*>(in_pEvent);
  out_pl->eventID = in_pEvent ? in_pEvent->ID() : 0;
}

// The resulting output is known by an ID with the device number in the upper 32 bits and the share
// set in the lower: Output(5, 1) opens (1 << 32) | 5.
VxOutputSettings Output(VxUniqueID in_shareSet, VxUInt32 in_idDevice) {
  VxOutputSettings s;
  s.audioDeviceShareset = in_shareSet;
  s.idDevice = in_idDevice;
  return s;
}

// Adds nothing to its base; it gives the tests below their own suite name.
class CommandDispatch : public CommandTargetTest {};

// ---- Unregistered game objects ----

struct UnknownCase {
  VxUInt16 type;
  const char* text;  // the function named in code 57
};

TEST_F(CommandDispatch, UnregisteredGameObjectPostsCode57WithTheCallsText) {
  const UnknownCase cases[] = {
      {QueuedMsgType_GameObjActiveListeners, ""},
      {QueuedMsgType_ResetListeners, "ResetListenersToDefault"},
      {QueuedMsgType_ListenerSpatialization, "SetListenerSpatialization"},
      {QueuedMsgType_GameObjEnvValues, "SetGameObjectAuxSend"},
      {QueuedMsgType_GameObjDryLevel, "SetGameObjectOutputBusVolume"},
      {QueuedMsgType_GameObjObstruction, "SetObjectObstructionAndOcclusion"},
      {QueuedMsgType_GameObjMultipleObstruction, "SetMultipleObstructionAndOcclusion"},
      {QueuedMsgType_OpenDynamicSequence, "OpenDynamicSequence"},
  };
  for (const UnknownCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh recorder for each case, so that a report from the case before cannot satisfy the
    // check.
    ReportRecorder reports;
    VxUInt32 uSize = 0;
    switch (c.type) {
      // List records are sized for zero items, so what is written is the bare head; the object
      // lookup fails before a list would matter.
      case QueuedMsgType_GameObjActiveListeners: uSize = VxQueuedMsg::Sizeof_GameObjActiveListeners(0); break;
      case QueuedMsgType_ResetListeners: uSize = VxQueuedMsg::Sizeof_GameObj(); break;
      case QueuedMsgType_ListenerSpatialization: uSize = VxQueuedMsg::Sizeof_ListenerSpatialization(); break;
      case QueuedMsgType_GameObjEnvValues: uSize = VxQueuedMsg::Sizeof_GameObjEnvValues(0); break;
      case QueuedMsgType_GameObjDryLevel: uSize = VxQueuedMsg::Sizeof_GameObjDryLevel(); break;
      case QueuedMsgType_GameObjObstruction: uSize = VxQueuedMsg::Sizeof_GameObjObstruction(); break;
      case QueuedMsgType_GameObjMultipleObstruction: uSize = VxQueuedMsg::Sizeof_GameObjMultipleObstruction(0); break;
      case QueuedMsgType_OpenDynamicSequence: uSize = VxQueuedMsg::Sizeof_OpenDynamicSequence(); break;
    }
    // Taken as raw bytes because the payload type differs from case to case.
    VxUInt8* p = Reserve<VxUInt8>(c.type, uSize);
    ASSERT_NE(nullptr, p);
    // Every one of these records starts with the (emitter) game object.
    memcpy(p, &kUnknown, 8);
    if (c.type == QueuedMsgType_ListenerSpatialization) {
      // Its offsets block is freed even though the object is unknown (leak check at the end).
      auto* pl = reinterpret_cast<VxQueuedMsg_ListenerSpatialization*>(p);
      // Two offsets, one for each channel of the stereo configuration set below. A handler that
      // returned early on the unknown object without freeing them would show up as a leak.
      pl->pVolumeOffsets = Block<VxReal32>({-3.0f, -3.0f});
      pl->bSetVolumes = 1;
      VxChannelConfig stereo;
      stereo.SetStandard(VX_SPEAKER_SETUP_STEREO);
      pl->uChannelConfig = stereo.Serialize();
    }
    Commit();
    Drain();
    bool bSeen = false;
    for (const Report& r : reports.All())
      bSeen = bSeen || (r.code == kUnknownGameObject && r.arg1 == c.text && r.gameObj == kUnknown);
    EXPECT_TRUE(bSeen);
  }
}

// ---- Listener sets ----

TEST_F(CommandDispatch, ActiveListenersSetAddRemoveAndResetToDefault) {
  auto write = [](VxUInt32 in_eOp, const std::vector<VxGameObjectID>& in_ids) {
    // The IDs follow the head directly, so the size must be computed for the same number of items
    // that uCount announces.
    auto* pl = Reserve<VxQueuedMsg_GameObjActiveListeners>(QueuedMsgType_GameObjActiveListeners,
                                                            VxQueuedMsg::Sizeof_GameObjActiveListeners((VxUInt32)in_ids.size()));
    VX_STORE_FIELD(pl->gameObjID, kGO);
    pl->eOperation = in_eOp;
    pl->uCount = (VxUInt32)in_ids.size();
    PutIDs(pl + 1, in_ids);
    Commit();
  };
  ReportRecorder reports;
  write(VxListenerOp_Set, {44, 43});  // 44 is not registered: reported, still stored
  Drain();
  const CVxConnectedListeners* pConnected = Obj(kGO)->GetConnectedListeners();
  ASSERT_NE(nullptr, pConnected);
  ASSERT_EQ(2u, pConnected->GetUserAssocs().GetListeners().Length());
  EXPECT_EQ(43u, pConnected->GetUserAssocs().GetListeners()[0]);  // a sorted set
  EXPECT_EQ(44u, pConnected->GetUserAssocs().GetListeners()[1]);
  EXPECT_TRUE(pConnected->OverrideUserDefault());
  EXPECT_NE(nullptr, CVxListener::GetListenerData(43));  // a listener now
  EXPECT_EQ(1u, reports.CountOf(kUnknownGameObject));
  // The report names the missing listener, not the emitter whose set was changed.
  EXPECT_EQ(44u, reports.All()[0].gameObj);

  reports.Clear();
  // Both records go through one Drain in queue order. The set {43, 44} loses 44, the removal of 45
  // finds nothing and passes silently, and adding 42 gives {42, 43}.
  write(VxListenerOp_Remove, {44, 45});  // a removal checks nothing
  write(VxListenerOp_Add, {kGO});
  Drain();
  EXPECT_EQ(0u, reports.CountOf(kUnknownGameObject));
  ASSERT_EQ(2u, pConnected->GetUserAssocs().GetListeners().Length());
  EXPECT_EQ(kGO, pConnected->GetUserAssocs().GetListeners()[0]);
  EXPECT_EQ(43u, pConnected->GetUserAssocs().GetListeners()[1]);

  auto* pl = Reserve<VxQueuedMsg_GameObj>(QueuedMsgType_ResetListeners, VxQueuedMsg::Sizeof_GameObj());
  VX_STORE_FIELD(pl->gameObjID, kGO);
  Commit();
  Drain();
  // A reset does more than empty the list: the object stops overriding and follows the default
  // listeners again. Without the cleared flag an empty list would mean that it has no listeners at
  // all.
  EXPECT_FALSE(pConnected->OverrideUserDefault());
  EXPECT_EQ(0u, pConnected->GetUserAssocs().GetListeners().Length());
}

TEST_F(CommandDispatch, DefaultListenersAndACountLargerThanTheRecordIsBounded) {
  auto* pl = Reserve<VxQueuedMsg_DefaultActiveListeners>(QueuedMsgType_DefaultActiveListeners,
                                                          VxQueuedMsg::Sizeof_DefaultActiveListeners(2));
  pl->eOperation = VxListenerOp_Set;
  // At 8 bytes an ID the claim covers 40000 bytes, while the record was sized for 16.
  pl->uCount = 5000;  // overstates the record: only what it holds is read
  PutIDs(pl + 1, {43, kGO});
  Commit();
  Drain();
  const VxListenerSet& set = CVxConnectedListeners::GetDefault()->GetUserAssocs().GetListeners();
  ASSERT_EQ(2u, set.Length());
  EXPECT_NE(nullptr, set.Exists(43));
  EXPECT_NE(nullptr, set.Exists(kGO));
}

// Every record type that carries a list of items after its head: the record holds two items but
// its count claims three more. Only the two it holds are applied; what lies past its end (the
// tail padding, the next record's head, stale ring bytes) would otherwise be taken for items.
TEST_F(CommandDispatch, EveryItemListRecordIsCutToTheItemsItsSizeHolds) {
  constexpr VxUInt32 kHeld = 2, kClaimed = kHeld + 3;
  const VxOutputDeviceID secondary = (1ull << 32) | 5u;  // device 1 of share set 5
  // The MIDI case needs a playable target: event 1 holds action 10, which plays sound node 100.
  AddNode(100, VxNodeCategory_Sound);
  CVxEvent* pEvent = AddPlayEvent(1, 10, 100);
  const VxPlayingID pid = VX::SoundEngine::GetNewPlayingID();
  // The MIDI post takes over a hold on an existing playing ID, so one is registered beforehand.
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(pid, kGO, 1));
  // write fills a record but does not publish it; the loop at the end commits and drains, then
  // compares applied with the two items held. A new list record needs one more row here.
  struct Case {
    VxUInt16 type;
    std::function<void()> write;
    std::function<VxUInt32()> applied;  // items that reached the record's owner
  };
  const std::vector<Case> cases = {
      {QueuedMsgType_GameObjActiveListeners,
       [] {
         auto* pl = Reserve<VxQueuedMsg_GameObjActiveListeners>(QueuedMsgType_GameObjActiveListeners,
                                                                 VxQueuedMsg::Sizeof_GameObjActiveListeners(kHeld));
         VX_STORE_FIELD(pl->gameObjID, kGO);
         pl->eOperation = VxListenerOp_Set;
         pl->uCount = kClaimed;
         PutIDs(pl + 1, {43, kGO});
       },
       [this] { return Obj(kGO)->GetConnectedListeners()->GetUserAssocs().GetListeners().Length(); }},
      {QueuedMsgType_DefaultActiveListeners,
       [] {
         auto* pl = Reserve<VxQueuedMsg_DefaultActiveListeners>(QueuedMsgType_DefaultActiveListeners,
                                                                 VxQueuedMsg::Sizeof_DefaultActiveListeners(kHeld));
         pl->eOperation = VxListenerOp_Set;
         pl->uCount = kClaimed;
         PutIDs(pl + 1, {43, kGO});
       },
       [] { return CVxConnectedListeners::GetDefault()->GetUserAssocs().GetListeners().Length(); }},
      {QueuedMsgType_GameObjEnvValues,
       [] {
         auto* pl = Reserve<VxQueuedMsg_GameObjEnvValues>(QueuedMsgType_GameObjEnvValues,
                                                           VxQueuedMsg::Sizeof_GameObjEnvValues(kHeld));
         VX_STORE_FIELD(pl->gameObjID, kGO);
         pl->uNumValues = kClaimed;
         // The two sends differ in listener and bus, so they stay two entries. Equal keys could
         // merge, and the count would then no longer tell how many items were read.
         const VxAuxSendValue values[kHeld] = {{43, 1001, 0.5f}, {kGO, 1002, 0.25f}};
         memcpy(pl + 1, values, sizeof(values));
       },
       [this] { return Obj(kGO)->GetConnectedListeners()->GetAuxAssocs().Length(); }},
      {QueuedMsgType_GameObjMultipleObstruction,
       [] {
         auto* pl = Reserve<VxQueuedMsg_GameObjMultipleObstruction>(QueuedMsgType_GameObjMultipleObstruction,
                                                                     VxQueuedMsg::Sizeof_GameObjMultipleObstruction(kHeld));
         VX_STORE_FIELD(pl->emitterID, kGO);
         VX_STORE_FIELD(pl->listenerID, (VxGameObjectID)43);
         pl->uNumObstructionOcclusion = kClaimed;
         const VxObstructionOcclusionValues pairs[kHeld] = {{0.1f, 0.2f}, {0.3f, 0.4f}};
         memcpy(pl + 1, pairs, sizeof(pairs));
       },
       [this] { return Obj(kGO)->GetEmitter()->GetPosition().NumRays(43); }},
      {QueuedMsgType_AddOutput,
       [] {
         auto* pl = Reserve<VxQueuedMsg_AddOutput>(QueuedMsgType_AddOutput, VxQueuedMsg::Sizeof_AddOutput(kHeld));
         const VxOutputSettings s = Output(5, 1);
         // The settings are a byte area inside the record, hence the copy instead of an
         // assignment.
         memcpy(pl->settings, &s, sizeof(s));
         pl->uNumListeners = kClaimed;
         PutIDs(pl + 1, {43, kGO});
       },
       [secondary] {
         VxDevice* pDevice = CVxOutputMgr::GetDevice(secondary);
         // A device that was not opened counts as zero, so the case fails on the comparison
         // instead of dereferencing null.
         return pDevice ? pDevice->Listeners().Length() : 0u;
       }},
      {QueuedMsgType_EventPostMIDI,
       [pEvent, pid] {
         auto* pl = Reserve<VxQueuedMsg_EventPostMIDI>(QueuedMsgType_EventPostMIDI, VxQueuedMsg::Sizeof_EventPostMIDI(kHeld));
         FillTarget(pl, kGO, pEvent);
         pl->playingID = pid;
         pl->uNumPosts = (VxUInt16)kClaimed;
         VxMIDIPost posts[kHeld] = {};
         for (VxUInt32 i = 0; i < kHeld; ++i) {
           // 0x90 is a MIDI note-on. The two posts are due at offsets 100000 and 100010.
           posts[i].byType = 0x90;
           posts[i].uOffset = 100000 + 10 * i;  // beyond the drain's buffer: still queued when counted
         }
         memcpy(pl + 1, posts, sizeof(posts));
       },
       [] { return CVxMidiDeviceMgr::Get()->NumQueuedEvents(100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    c.write();
    Commit();
    Drain();
    // Two is the sole right answer: fewer would mean that valid items were lost, more that bytes
    // past the record were taken as items.
    EXPECT_EQ(kHeld, c.applied());
  }
}

// ---- Listener spatialization ----

TEST_F(CommandDispatch, ListenerSpatializationStoresOffsetsInDbAndLinear) {
  VxChannelConfig stereo;
  stereo.SetStandard(VX_SPEAKER_SETUP_STEREO);
  auto* pl = Reserve<VxQueuedMsg_ListenerSpatialization>(QueuedMsgType_ListenerSpatialization,
                                                          VxQueuedMsg::Sizeof_ListenerSpatialization());
  VX_STORE_FIELD(pl->gameObjID, kGO);
  // -6 dB is 10^(-6/20), about 0.501 in linear gain, and 0 dB is 1. The linear checks allow 0.002,
  // while the dB value must come back exactly as written.
  pl->pVolumeOffsets = Block<VxReal32>({-6.0f, 0.0f});
  pl->uChannelConfig = stereo.Serialize();
  pl->bSpatialized = 0;
  pl->bSetVolumes = 1;
  Commit();
  Drain();
  CVxListener* pListener = CVxListener::GetListenerData(kGO);
  ASSERT_NE(nullptr, pListener);
  EXPECT_FALSE(pListener->IsSpatialized());
  ASSERT_NE(nullptr, pListener->VolumeOffsetsLinear());
  EXPECT_NEAR(std::pow(10.0, -6.0 / 20.0), pListener->VolumeOffsetsLinear()[0], 2e-3);
  EXPECT_NEAR(1.0, pListener->VolumeOffsetsLinear()[1], 2e-3);
  // Starts as true, the opposite of what the record sets, and the pointer starts as null, so both
  // are seen to be filled in by the query.
  bool bSpat = true;
  const VxReal32* pDb = nullptr;
  VxChannelConfig cfg;
  ASSERT_EQ(VX_Success, CVxListener::GetListenerSpatialization(kGO, bSpat, pDb, cfg));
  ASSERT_NE(nullptr, pDb);
  EXPECT_EQ(-6.0f, pDb[0]);
  EXPECT_EQ(stereo, cfg);

  // A vector with the has-volumes flag clear: offsets removed, configuration kept, block freed.
  pl = Reserve<VxQueuedMsg_ListenerSpatialization>(QueuedMsgType_ListenerSpatialization,
                                                    VxQueuedMsg::Sizeof_ListenerSpatialization());
  VX_STORE_FIELD(pl->gameObjID, kGO);
  // bSetVolumes and uChannelConfig are not written and stay zero from Reserve. The handler must
  // therefore leave the stored configuration alone, and the stereo comparison at the end checks
  // just that.
  pl->pVolumeOffsets = Block<VxReal32>({1.0f, 1.0f});
  pl->bSpatialized = 1;
  Commit();
  Drain();
  EXPECT_TRUE(pListener->IsSpatialized());
  EXPECT_EQ(nullptr, pListener->VolumeOffsetsLinear());
  ASSERT_EQ(VX_Success, CVxListener::GetListenerSpatialization(kGO, bSpat, pDb, cfg));
  EXPECT_EQ(nullptr, pDb);
  EXPECT_EQ(stereo, cfg);
}

// ---- Sends and obstruction ----

TEST_F(CommandDispatch, AuxSendsOutputBusVolumeAndObstructionReachTheObject) {
  ReportRecorder reports;
  auto* sends = Reserve<VxQueuedMsg_GameObjEnvValues>(QueuedMsgType_GameObjEnvValues, VxQueuedMsg::Sizeof_GameObjEnvValues(2));
  VX_STORE_FIELD(sends->gameObjID, kGO);
  sends->uNumValues = 2;
  // The invalid object ID in place of a listener makes the send apply to all listeners. It sorts
  // after 43, so it is looked up by key below, not by position.
  const VxAuxSendValue values[2] = {{43, 1001, 0.5f}, {VX_INVALID_GAME_OBJECT, 1002, 0.25f}};
  memcpy(sends + 1, values, sizeof(values));
  Commit();
  auto* dry = Reserve<VxQueuedMsg_GameObjDryLevel>(QueuedMsgType_GameObjDryLevel, VxQueuedMsg::Sizeof_GameObjDryLevel());
  VX_STORE_FIELD(dry->emitterID, kGO);
  VX_STORE_FIELD(dry->listenerID, kUnknown);  // reported, still stored
  dry->fValue = 0.7f;
  Commit();
  auto* obs = Reserve<VxQueuedMsg_GameObjObstruction>(QueuedMsgType_GameObjObstruction, VxQueuedMsg::Sizeof_GameObjObstruction());
  VX_STORE_FIELD(obs->emitterID, kGO);
  // Obstruction is stored for each pair of emitter and listener: this record writes to listener 43
  // and the multiple one to kGO, so neither overwrites the other.
  VX_STORE_FIELD(obs->listenerID, (VxGameObjectID)43);
  obs->fObstructionLevel = 0.3f;
  obs->fOcclusionLevel = 0.6f;
  Commit();
  auto* multi = Reserve<VxQueuedMsg_GameObjMultipleObstruction>(QueuedMsgType_GameObjMultipleObstruction,
                                                                 VxQueuedMsg::Sizeof_GameObjMultipleObstruction(2));
  VX_STORE_FIELD(multi->emitterID, kGO);
  VX_STORE_FIELD(multi->listenerID, kGO);
  multi->uNumObstructionOcclusion = 2;
  const VxObstructionOcclusionValues pairs[2] = {{0.1f, 0.2f}, {0.3f, 0.4f}};
  memcpy(multi + 1, pairs, sizeof(pairs));
  Commit();
  Drain();

  const CVxConnectedListeners* pConnected = Obj(kGO)->GetConnectedListeners();
  ASSERT_NE(nullptr, pConnected);
  ASSERT_EQ(2u, pConnected->GetAuxAssocs().Length());
  // Kept in (listener, bus) order: the all-listeners send last.
  EXPECT_EQ(1001u, pConnected->GetAuxAssocs().GetAssocs()[0].key.auxBusID);
  EXPECT_EQ(43u, pConnected->GetAuxAssocs().GetAssocs()[0].key.listenerID);
  EXPECT_EQ(0.5f, pConnected->GetAuxAssocs().GetAssocs()[0].fGain);
  EXPECT_EQ(0.25f, pConnected->GetAuxAssocs().GetGain(CVxLstnrAssoc::Key(VX_INVALID_GAME_OBJECT, 1002)));
  EXPECT_EQ(0.7f, pConnected->GetUserGain(kUnknown));
  // No output bus volume was set toward 43, so it reads the neutral gain of 1.
  EXPECT_EQ(1.0f, pConnected->GetUserGain(43));
  EXPECT_TRUE(reports.Saw(kUnknownGameObject, "SetGameObjectOutputBusVolume"));

  const VxPositionStore& store = Obj(kGO)->GetEmitter()->GetPosition();
  VxGameRayParams v;
  // A single obstruction record makes one ray; the two pairs sent for kGO make two.
  ASSERT_EQ(1u, store.NumRays(43));
  store.GetGameRayParams(43, 0, v);
  EXPECT_EQ(0.3f, v.obstruction);
  EXPECT_EQ(0.6f, v.occlusion);
  EXPECT_EQ(2u, store.NumRays(kGO));
  store.GetGameRayParams(kGO, 1, v);
  // In a pair the occlusion comes first: {0.3, 0.4} is occlusion 0.3 and obstruction 0.4. Ray 1 is
  // the second pair; a swap of the two fields would show here.
  EXPECT_EQ(0.3f, v.occlusion);
  EXPECT_EQ(0.4f, v.obstruction);
}

// ---- Dynamic sequences ----

TEST_F(CommandDispatch, DynamicSequenceCommandsRunAndReleaseTheirReferences) {
  const VxPlayingID pid = VX::SoundEngine::GetNewPlayingID();
  // The sequence is indexed under its playing ID, and closing it ends that ID, so the ID has to be
  // registered before the sequence is created.
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(pid, kGO, 0));  // the sequence's hold
  bool bExists = false;
  CVxDynamicSequence* pSeq = g_pIndex->GetDynamicSequences().CreateInIndex<CVxDynamicSequence>(pid, bExists);
  ASSERT_NE(nullptr, pSeq);
  auto* open = Reserve<VxQueuedMsg_OpenDynamicSequence>(QueuedMsgType_OpenDynamicSequence,
                                                         VxQueuedMsg::Sizeof_OpenDynamicSequence());
  VX_STORE_FIELD(open->gameObjID, kGO);
  open->playingID = pid;
  open->pDynamicSequence = pSeq;
  Commit();
  Drain();
  EXPECT_EQ(Obj(kGO), pSeq->GetGameObject());
  EXPECT_EQ(1, pSeq->GetRefCount());  // the open record holds none

  // An empty playlist: a played sequence waits for items; pauses nest apart from the state.
  struct Step {
    VxUInt32 command;
    CVxDynamicSequence::State state;
    VxUInt32 pauses;
  };
  // Each row starts from the state the row before left. Play waits because there is nothing to
  // play, Pause and Resume move just the counter from 0 to 1 and back, and Break stops a waiting
  // sequence. The second Play is there so that Stop has something to stop.
  const Step steps[] = {
      {VxDynamicSequenceCommand_Play, CVxDynamicSequence::State_Waiting, 0},
      {VxDynamicSequenceCommand_Pause, CVxDynamicSequence::State_Waiting, 1},
      {VxDynamicSequenceCommand_Resume, CVxDynamicSequence::State_Waiting, 0},
      {VxDynamicSequenceCommand_Break, CVxDynamicSequence::State_Stopped, 0},
      {99, CVxDynamicSequence::State_Stopped, 0},  // unknown: nothing but the release
      {VxDynamicSequenceCommand_Play, CVxDynamicSequence::State_Waiting, 0},
      {VxDynamicSequenceCommand_Stop, CVxDynamicSequence::State_Stopped, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    // Every command record owns one reference. The count must be back at 1 after each step, the
    // unknown command included, or the sequence would outlive its close.
    pSeq->AddRef();
    auto* cmd = Reserve<VxQueuedMsg_DynamicSequenceCmd>(QueuedMsgType_DynamicSequenceCmd, VxQueuedMsg::Sizeof_DynamicSequenceCmd());
    cmd->pDynamicSequence = pSeq;
    cmd->eCommand = s.command;
    cmd->uTransitionDuration = 250;
    cmd->eFadeCurve = 2;
    Commit();
    Drain();
    EXPECT_EQ(s.state, pSeq->GetState());
    EXPECT_EQ(s.pauses, pSeq->GetPauseCount());
    EXPECT_EQ(1, pSeq->GetRefCount());
  }

  // With an empty playlist there is no item to move, so the check is limited to the record giving
  // its reference back.
  pSeq->AddRef();
  auto* seek = Reserve<VxQueuedMsg_DynamicSequenceSeek>(QueuedMsgType_DynamicSequenceSeek, VxQueuedMsg::Sizeof_DynamicSequenceSeek());
  seek->pDynamicSequence = pSeq;
  seek->position.fPercent = 0.75f;
  seek->bIsSeekRelativeToDuration = 1;
  seek->bSnapToMarker = 1;
  Commit();
  Drain();
  EXPECT_EQ(1, pSeq->GetRefCount());

  // Close: the record's reference and the creator's go, and the playing ID ends.
  pSeq->AddRef();
  auto* close = Reserve<VxQueuedMsg_DynamicSequenceCmd>(QueuedMsgType_DynamicSequenceCmd, VxQueuedMsg::Sizeof_DynamicSequenceCmd());
  close->pDynamicSequence = pSeq;
  close->eCommand = VxDynamicSequenceCommand_Close;
  Commit();
  Drain();
  EXPECT_EQ(nullptr, g_pIndex->GetDynamicSequences().AddRefIndexable(pid));
  EXPECT_FALSE(g_pPlayingMgr->IsActive(pid));
}

// ---- Actions on posted events ----

TEST_F(CommandDispatch, EventActionReachesThePlayTargetsOnTheValidatedObject) {
  RecordingNode* pNode = AddNode(100);
  CVxEvent* pEvent = AddPlayEvent(1, 10, 100);
  // Taken after the event was set up, as the baseline to which every record must return.
  const VxInt32 iRefs = pEvent->GetRefCount();
  struct Case {
    VxGameObjectID go;
    VxUInt32 action;
    bool reaches;
  };
  // A registered object is passed on as a pointer, the invalid ID as null, meaning every object.
  // An unknown ID is stopped at the lookup, so it is not mistaken for the request to reach every
  // object.
  const Case cases[] = {{kGO, VxActionOnEventType_Pause, true},
                        {VX_INVALID_GAME_OBJECT, VxActionOnEventType_Stop, true},
                        {kUnknown, VxActionOnEventType_Stop, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    ReportRecorder reports;
    // The node is shared by all cases, so requests recorded earlier have to be cleared.
    pNode->m_requests.clear();
    auto* pl = Reserve<VxQueuedMsg_EventAction>(QueuedMsgType_EventAction, VxQueuedMsg::Sizeof_EventAction());
    FillTarget(pl, c.go, pEvent);
    pl->eActionToExecute = c.action;
    pl->playingID = 5;
    Commit();
    Drain();
    EXPECT_EQ(iRefs, pEvent->GetRefCount());  // released in every case
    if (c.reaches) {
      ASSERT_EQ(1u, pNode->m_requests.size());
      EXPECT_EQ(c.action, pNode->m_requests[0].kind);
      EXPECT_EQ(5u, pNode->m_requests[0].playingID);
      EXPECT_EQ(c.go == VX_INVALID_GAME_OBJECT ? nullptr : Obj(kGO), pNode->m_requests[0].pGameObj);
    } else {
      EXPECT_TRUE(pNode->m_requests.empty());
      // The report is named after the API call, not after the record type.
      EXPECT_TRUE(reports.Saw(kUnknownGameObject, "ExecuteActionOnEvent"));
    }
  }
}

TEST_F(CommandDispatch, MidiPostHoldsThePlayingIDUntilTheMidiStop) {
  AddNode(100, VxNodeCategory_Sound);
  CVxEvent* pEvent = AddPlayEvent(1, 10, 100);
  const VxInt32 iRefs = pEvent->GetRefCount();
  ASSERT_NE(nullptr, CVxMidiDeviceMgr::Get());
  const VxPlayingID pid = VX::SoundEngine::GetNewPlayingID();
  // A playing ID lives as long as something holds it. Handling the post must let the MIDI context
  // take its hold before the poster's goes; the other order would end the ID in between.
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(pid, kGO, 1));  // the poster's hold

  auto* post = Reserve<VxQueuedMsg_EventPostMIDI>(QueuedMsgType_EventPostMIDI, VxQueuedMsg::Sizeof_EventPostMIDI(3));
  FillTarget(post, kGO, pEvent);
  post->playingID = pid;
  post->uNumPosts = 3;
  VxMIDIPost posts[3] = {};
  for (VxUInt32 i = 0; i < 3; ++i) {
    posts[i].byType = 0x90;
    posts[i].uOffset = 100000 + 10 * i;  // beyond the drain's buffer: still queued when counted
  }
  memcpy(post + 1, posts, sizeof(posts));
  Commit();
  Drain();
  EXPECT_EQ(3u, CVxMidiDeviceMgr::Get()->NumQueuedEvents(100));
  EXPECT_TRUE(g_pPlayingMgr->IsActive(pid));  // the MIDI context holds it, the poster does not
  EXPECT_EQ(iRefs, pEvent->GetRefCount());

  auto* stop = Reserve<VxQueuedMsg_EventStopMIDI>(QueuedMsgType_EventStopMIDI, VxQueuedMsg::Sizeof_EventStopMIDI());
  FillTarget(stop, kGO, pEvent);
  stop->playingID = pid;
  Commit();
  // The stop discards the three queued events and drops the context's hold, the last one, so the
  // playing ID ends with it.
  Drain();
  EXPECT_EQ(0u, CVxMidiDeviceMgr::Get()->NumQueuedEvents(100));
  EXPECT_FALSE(g_pPlayingMgr->IsActive(pid));
  EXPECT_EQ(iRefs, pEvent->GetRefCount());
}

// The failing path has to clean up as well: nothing is queued and no MIDI context takes over, yet
// the poster's hold goes. Otherwise the playing ID would stay active with nobody left to end it.
TEST_F(CommandDispatch, MidiPostOnAnUnknownObjectStillEndsThePostersHold) {
  CVxEvent* pEvent = AddPlayEvent(1, 10, 100);
  AddNode(100, VxNodeCategory_Sound);
  const VxPlayingID pid = VX::SoundEngine::GetNewPlayingID();
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(pid, kUnknown, 1));
  ReportRecorder reports;
  auto* post = Reserve<VxQueuedMsg_EventPostMIDI>(QueuedMsgType_EventPostMIDI, VxQueuedMsg::Sizeof_EventPostMIDI(1));
  FillTarget(post, kUnknown, pEvent);
  post->playingID = pid;
  post->uNumPosts = 1;
  Commit();
  Drain();
  EXPECT_TRUE(reports.Saw(kUnknownGameObject, "PostMIDIOnEvent"));
  EXPECT_EQ(0u, CVxMidiDeviceMgr::Get()->NumQueuedEvents(100));
  EXPECT_FALSE(g_pPlayingMgr->IsActive(pid));
}

TEST_F(CommandDispatch, StreamCachePinAndUnpinByEvent) {
  CVxEvent* pEvent = AddPlayEvent(7, 70, 100);
  const VxInt32 iRefs = pEvent->GetRefCount();
  // Pins or unpins event 7. No game object is involved, so the target carries the invalid ID, and
  // the unpin sends the same priorities as the pin.
  auto write = [&](bool in_bPin) {
    auto* pl = Reserve<VxQueuedMsg_LockUnlockStreamCache>(QueuedMsgType_LockUnlockStreamCache,
                                                           VxQueuedMsg::Sizeof_LockUnlockStreamCache());
    FillTarget(pl, VX_INVALID_GAME_OBJECT, pEvent);
    pl->uActivePriority = 60;
    pl->uInactivePriority = -10;
    pl->bPin = in_bPin;
    Commit();
  };
  write(true);
  Drain();
  // Zero is neither of the two priorities, so a query that left them unfilled would be noticed.
  VxInt8 active = 0, inactive = 0;
  ASSERT_TRUE(VxStreamCachePinning::IsPinned(7, &active, &inactive));
  EXPECT_EQ(60, active);
  EXPECT_EQ(-10, inactive);
  write(false);
  Drain();
  EXPECT_FALSE(VxStreamCachePinning::IsPinned(7));
  EXPECT_EQ(iRefs, pEvent->GetRefCount());
}

TEST_F(CommandDispatch, SeekOnEventSendsTheSeekToEachPlayTarget) {
  RecordingNode* pNode = AddNode(100);
  CVxEvent* pEvent = AddPlayEvent(1, 10, 100);
  const VxInt32 iRefs = pEvent->GetRefCount();
  auto* pl = Reserve<VxQueuedMsg_Seek>(QueuedMsgType_Seek, VxQueuedMsg::Sizeof_Seek());
  FillTarget(pl, kGO, pEvent);
  // The position is read as milliseconds or as a fraction, depending on bIsSeekRelativeToDuration.
  // The flag stays zero here, so 1500 is a time in ms.
  pl->position.iPosition = 1500;
  pl->playingID = 9;
  pl->bSnapToMarker = 1;
  Commit();
  // The second record reuses the pointer, since the first one is already published. Both run in
  // one Drain and must reach the node in queue order.
  pl = Reserve<VxQueuedMsg_Seek>(QueuedMsgType_Seek, VxQueuedMsg::Sizeof_Seek());
  FillTarget(pl, kGO, pEvent);
  pl->position.fPercent = 0.5f;
  pl->bIsSeekRelativeToDuration = 1;
  Commit();
  Drain();
  ASSERT_EQ(2u, pNode->m_requests.size());
  EXPECT_EQ(4u, pNode->m_requests[0].kind);
  EXPECT_EQ(1500, pNode->m_requests[0].seekMs);
  EXPECT_FALSE(pNode->m_requests[0].isPercent);
  EXPECT_TRUE(pNode->m_requests[0].snap);
  EXPECT_EQ(9u, pNode->m_requests[0].playingID);
  EXPECT_EQ(Obj(kGO), pNode->m_requests[0].pGameObj);
  EXPECT_TRUE(pNode->m_requests[1].isPercent);
  EXPECT_EQ(0.5f, pNode->m_requests[1].seekPercent);
  EXPECT_EQ(iRefs, pEvent->GetRefCount());
}

// ---- Outputs and devices ----

TEST_F(CommandDispatch, OutputDevicesAddVolumeEffectPanningAndRemove) {
  ReportRecorder reports;
  const VxOutputDeviceID secondary = (1ull << 32) | 5u;  // device 1 of share set 5
  // Queues the same output each time it is called: the first call opens it, the second meets it
  // already open.
  auto add = [&]() {
    auto* pl = Reserve<VxQueuedMsg_AddOutput>(QueuedMsgType_AddOutput, VxQueuedMsg::Sizeof_AddOutput(1));
    const VxOutputSettings s = Output(5, 1);
    memcpy(pl->settings, &s, sizeof(s));
    pl->uNumListeners = 1;
    PutIDs(pl + 1, {kGO});
    Commit();
  };
  add();
  Drain();
  // The primary output of the engine and the new one.
  ASSERT_EQ(2u, CVxOutputMgr::NumDevices());
  VxDevice* pDevice = CVxOutputMgr::GetDevice(secondary);
  ASSERT_NE(nullptr, pDevice);
  EXPECT_NE(nullptr, pDevice->Listeners().Exists(kGO));
  add();  // that output is open already: reported, and not a failure
  Drain();
  // Asking for an open output posts code 220 once, without the failure code 112, and the device
  // count stays at 2.
  EXPECT_EQ(1u, reports.CountOf(220));
  EXPECT_EQ(0u, reports.CountOf(112));
  EXPECT_EQ(2u, CVxOutputMgr::NumDevices());

  struct VolumeCase {
    VxOutputDeviceID id;
    bool found;
  };
  // ID 0 stands for the primary output. Device 9 of share set 5 was not opened, so volume and
  // effect must report code 78 under their own names.
  for (const VolumeCase& c : {VolumeCase{0, true}, VolumeCase{secondary, true}, VolumeCase{(9ull << 32) | 5u, false}}) {
    reports.Clear();
    auto* vol = Reserve<VxQueuedMsg_SetOutputVolume>(QueuedMsgType_SetOutputVolume, VxQueuedMsg::Sizeof_SetOutputVolume());
    VX_STORE_FIELD(vol->idDevice, c.id);
    vol->fVolume = 0.5f;
    Commit();
    auto* fx = Reserve<VxQueuedMsg_SetDeviceEffect>(QueuedMsgType_SetDeviceEffect, VxQueuedMsg::Sizeof_SetDeviceEffect());
    VX_STORE_FIELD(fx->outputDeviceID, c.id);
    // The effect is given by slot and share set ID; share set 321 is not added to the index here,
    // and the device keeps the ID as it is.
    fx->uFXIndex = 2;
    fx->shareSetID = 321;
    Commit();
    auto* pan = Reserve<VxQueuedMsg_SetPanningRule>(QueuedMsgType_SetPanningRule, VxQueuedMsg::Sizeof_SetPanningRule());
    VX_STORE_FIELD(pan->idOutput, c.id);
    pan->panRule = VxPanningRule_Headphones;
    Commit();
    Drain();
    if (c.found) {
      VxDevice* p = CVxOutputMgr::GetDevice(c.id);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(0.5f, p->GetNextVolume());
      EXPECT_EQ(321u, p->GetEffectShareSetID(2));
      EXPECT_EQ(VxPanningRule_Headphones, p->GetPanningRule());
      EXPECT_EQ(0u, reports.CountOf(78));
    } else {
      EXPECT_TRUE(reports.Saw(78, "SetOutputVolume"));
      EXPECT_TRUE(reports.Saw(78, "SetOutputDeviceEffect"));
    }
  }

  auto* rep = Reserve<VxQueuedMsg_ReplaceOutput>(QueuedMsgType_ReplaceOutput, VxQueuedMsg::Sizeof_ReplaceOutput());
  // Same share set, other device: the old ID (1 << 32) | 5 disappears and (2 << 32) | 5 takes its
  // place, keeping the listener kGO that the first output was given.
  const VxOutputSettings s = Output(5, 2);
  memcpy(rep->settings, &s, sizeof(s));
  VX_STORE_FIELD(rep->idDevice, secondary);
  Commit();
  Drain();
  EXPECT_EQ(nullptr, CVxOutputMgr::GetDevice(secondary));
  ASSERT_NE(nullptr, CVxOutputMgr::GetDevice((2ull << 32) | 5u));
  EXPECT_NE(nullptr, CVxOutputMgr::GetDevice((2ull << 32) | 5u)->Listeners().Exists(kGO));  // same listeners

  auto* rm = Reserve<VxQueuedMsg_RemoveOutput>(QueuedMsgType_RemoveOutput, VxQueuedMsg::Sizeof_RemoveOutput());
  VX_STORE_FIELD(rm->idDevice, (2ull << 32) | 5u);
  Commit();
  Drain();
  // With the replacement removed, the primary output is the one left.
  EXPECT_EQ(1u, CVxOutputMgr::NumDevices());
}

TEST_F(CommandDispatch, SpeakerAnglesAreValidatedAndTheirBlockFreed) {
  struct Case {
    VxOutputDeviceID id;
    std::vector<VxReal32> angles;
    VxReal32 height;
    VxUInt32 code;  // 0: accepted
    const char* arg1;
  };
  // One accepted set and three rejections: by height, by angle and by output. The accepted row
  // comes first and is read back within its own case.
  const Case cases[] = {
      {0, {30.0f, 110.0f}, 20.0f, 0, ""},
      {0, {30.0f, 110.0f}, 95.0f, 195, "in_fHeightAngle"},
      {0, {100.0f, 110.0f}, 0.0f, 135, "VX::SoundEngine::SetSpeakerAngles"},  // first angle past 90
      {(7ull << 32) | 3u, {30.0f, 110.0f}, 0.0f, 78, "SetSpeakerAngles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ReportRecorder reports;
    AssertRecorder asserts;
    auto* pl = Reserve<VxQueuedMsg_SetSpeakerAngles>(QueuedMsgType_SetSpeakerAngles, VxQueuedMsg::Sizeof_SetSpeakerAngles());
    // The record gets its own copy, because it frees the block in every case, rejected ones
    // included; c.angles stays with the test.
    pl->pfSpeakerAngles = Block(c.angles);
    pl->uNumAngles = (VxUInt32)c.angles.size();
    pl->fHeightAngle = c.height;
    VX_STORE_FIELD(pl->idOutput, c.id);
    Commit();
    Drain();
    if (c.code == 0) {
      VxReal32 out[4] = {};
      // Goes in as the room in out and comes back as the number of angles, 2 here.
      VxUInt32 n = 4;
      VxReal32 h = 0;
      ASSERT_EQ(VX_Success, CVxOutputMgr::GetPrimaryDevice()->GetSpeakerAngles(out, n, h));
      EXPECT_EQ(2u, n);
      EXPECT_EQ(110.0f, out[1]);
      EXPECT_EQ(20.0f, h);
    } else {
      EXPECT_TRUE(reports.Saw(c.code, c.arg1));
    }
    // Of the rejections, a bad height alone asserts as well; the others are expected to report
    // without that assert.
    EXPECT_EQ(c.code == 195, asserts.Saw("!\"Invalid height layer angle\""));
  }
}

// ---- Busses and effects ----

TEST_F(CommandDispatch, BusConfigAndBusDevice) {
  CVxBus* pTop = CVxBus::Create(500);
  CVxBus* pChild = CVxBus::Create(501, true);
  pChild->SetParent(pTop);
  Add(g_pIndex->GetBusses(), pTop);
  Add(g_pIndex->GetBusses(), pChild);
  VxChannelConfig quad;
  quad.SetStandard(VX_SPEAKER_SETUP_4);
  ReportRecorder reports;
  // 500 has no parent, 501 is its child and 502 does not exist, so the loop meets a refusal, a
  // success and a failed lookup in that order.
  for (VxUniqueID bus : {500u, 501u, 502u}) {
    auto* pl = Reserve<VxQueuedMsg_SetBusConfig>(QueuedMsgType_SetBusConfig, VxQueuedMsg::Sizeof_SetBusConfig());
    pl->idBus = bus;
    pl->uChannelConfig = quad.Serialize();
    Commit();
  }
  auto* dev = Reserve<VxQueuedMsg_SetBusDevice>(QueuedMsgType_SetBusDevice, VxQueuedMsg::Sizeof_SetBusDevice());
  dev->idBus = 500;
  dev->idDevice = 0xABCD;
  Commit();
  Drain();
  EXPECT_EQ(1u, reports.CountOf(140));  // the top bus follows its device
  // Zero channels means that the refused configuration left nothing behind on the top bus.
  EXPECT_EQ(0u, pTop->GetChannelConfig().uNumChannels);
  EXPECT_EQ(quad, pChild->GetChannelConfig());
  EXPECT_TRUE(reports.Saw(141, "SetBusConfig"));
  EXPECT_EQ(0xABCDu, pTop->GetBusDevice());
}

TEST_F(CommandDispatch, SetEffectReportsByOutcomeAndStillAssignsAMissingShareSet) {
  RecordingNode* pNode = AddNode(100, VxNodeCategory_ActorMixer);
  Add(g_pIndex->GetFxShareSet(), CVxFxShareSet::Create(900));
  struct Case {
    VxUniqueID node;
    VxUInt32 slot;
    VxUniqueID shareSet;
    VXRESULT nodeAnswer;
    std::vector<VxUInt32> codes;
    VxUniqueID slotAfter;
  };
  // The rows share one node, so slots keep what earlier rows assigned: in the VX_RenderedFX row
  // slot 1 already holds 900 from the first row, and the check shows that it still does.
  const Case cases[] = {
      {100, 1, 900, VX_Success, {}, 900},
      {100, 2, 901, VX_Success, {136}, 901},  // not loaded: reported, assigned by ID
      {100, 3, 0, VX_Success, {}, 0},         // none
      {100, 1, 900, VX_RenderedFX, {212}, 900},
      {100, 255, 900, VX_Success, {135}, 0},  // no such slot (255 slots: 0 to 254)
      {101, 1, 900, VX_Success, {138}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    ReportRecorder reports;
    // The node answers with this result, so the handler's reaction to a refusal can be tested
    // without rendered content.
    pNode->m_eFXResult = c.nodeAnswer;
    auto* pl = Reserve<VxQueuedMsg_SetEffect>(QueuedMsgType_SetEffect, VxQueuedMsg::Sizeof_SetEffect());
    pl->audioNodeID = c.node;
    pl->uFXIndex = c.slot;
    pl->shareSetID = c.shareSet;
    pl->eNodeType = 0;
    Commit();
    Drain();
    std::vector<VxUInt32> codes;
    for (const Report& r : reports.All()) {
      codes.push_back(r.code);
      EXPECT_EQ("SetEffect", r.arg1);
      EXPECT_EQ(0u, r.playingID);
      EXPECT_EQ(VX_INVALID_GAME_OBJECT, r.gameObj);
      // A missing share set is reported under its own ID, the other outcomes under the node's.
      EXPECT_EQ(r.code == 136 ? c.shareSet : c.node, r.objectID);
    }
    EXPECT_EQ(c.codes, codes);
    // Node 101 does not exist, so there are no slots to read back.
    if (c.node == 100) {
      EXPECT_EQ(c.slotAfter, pNode->GetFX(c.slot));
    }
  }
}

TEST_F(CommandDispatch, GameObjectPropValuesSetEachPropertyAndFreeTheBlock) {
  RecordingNode* pNode = AddNode(100);
  auto write = [](VxGameObjectID in_go, VxUInt8 in_n) {
    auto* pl = Reserve<VxQueuedMsg_GameObjectPropValues>(QueuedMsgType_GameObjectPropValues,
                                                          VxQueuedMsg::Sizeof_GameObjectPropValues());
    VX_STORE_FIELD(pl->gameObjID, in_go);
    pl->nodeID = 100;
    pl->uNumProps = in_n;
    // The block is two arrays back to back: 4 bytes for each value, then 1 byte for each property
    // ID. Two properties take 2 * 4 + 2 = 10 bytes, with the IDs at 8 and 9.
    VxUInt8* pBlock = static_cast<VxUInt8*>(VxAlloc(VxMemID_Object, 5 * 2));
    const VxReal32 values[2] = {-3.5f, 12.0f};
    memcpy(pBlock, values, sizeof(values));
    pBlock[8] = 0;   // property 0 (volume)
    pBlock[9] = 22;  // property 22
    pl->pValues = static_cast<void*>(pBlock);
    Commit();
  };
  write(kGO, 2);
  write(kUnknown, 2);  // a replayed object that is gone: nothing, no report, block freed
  write(VX_INVALID_GAME_OBJECT, 0);  // no values: block freed
  ReportRecorder reports;
  // One Drain runs all three records. The second and third change nothing, but each still owns a
  // block, and the leak check tells whether it was freed.
  Drain();
  VxReal32 v = 0;
  ASSERT_TRUE(pNode->GetVxProp(0, Obj(kGO), v));
  EXPECT_EQ(-3.5f, v);
  ASSERT_TRUE(pNode->GetVxProp(22, Obj(kGO), v));
  EXPECT_EQ(12.0f, v);
  // The values belong to the one object: asking without an object finds nothing.
  EXPECT_FALSE(pNode->GetVxProp(0, nullptr, v));
  EXPECT_EQ(0u, reports.CountOf(kUnknownGameObject));
}

// ---- Capture and background music ----

TEST_F(CommandDispatch, OutputCaptureStartMarkerStop) {
  // Start and marker are queued together and run in order; the marker needs a capture that is
  // already under way.
  auto* start = Reserve<VxQueuedMsg_StartStopCapture>(QueuedMsgType_StartStopCapture, VxQueuedMsg::Sizeof_StartStopCapture());
  start->pszFileName = NameBlock("capture.wav");
  Commit();
  auto* marker = Reserve<VxQueuedMsg_AddOutputCaptureMarker>(QueuedMsgType_AddOutputCaptureMarker,
                                                              VxQueuedMsg::Sizeof_AddOutputCaptureMarker());
  marker->pData = static_cast<void*>(NameBlock("intro"));
  marker->uSize = 6;
  Commit();
  Drain();
  EXPECT_TRUE(CVxOutputMgr::IsCapturing());
  EXPECT_STREQ("capture.wav", CVxOutputMgr::CaptureFileName());
  EXPECT_EQ(1u, CVxOutputMgr::NumCaptureMarkers());
  // The fields are left as Reserve cleared them, so the file name is null.
  Reserve<VxQueuedMsg_StartStopCapture>(QueuedMsgType_StartStopCapture, VxQueuedMsg::Sizeof_StartStopCapture());
  Commit();  // null name: stop
  Drain();
  EXPECT_FALSE(CVxOutputMgr::IsCapturing());
}

std::vector<bool> g_bgm;
void OnBackgroundMusic(bool in_bMuted, void* in_pCookie) {
  // The cookie is the address of the list itself, which proves that it is handed through
  // unchanged.
  EXPECT_EQ(&g_bgm, in_pCookie);
  g_bgm.push_back(in_bMuted);
}

TEST_F(CommandDispatch, MuteBackgroundMusicCallsTheGamesCallback) {
  g_bgm.clear();
  g_settings.pfnBackgroundMusicChange = OnBackgroundMusic;
  g_settings.pBackgroundMusicChangeCookie = &g_bgm;
  for (VxUInt16 mute : {1, 0}) {
    Reserve<VxQueuedMsg_MuteBackgroundMusic>(QueuedMsgType_MuteBackgroundMusic, VxQueuedMsg::Sizeof_MuteBackgroundMusic())
        ->bMute = mute;
    Commit();
    // Drained after each record, so the bus state can be checked between the mute and the unmute.
    Drain();
    EXPECT_EQ(mute != 0, CVxBus::IsBackgroundMusicMuted());
  }
  // g_settings is global. Cleared so that a later test does not call back into this one's list.
  g_settings.pfnBackgroundMusicChange = nullptr;
  g_settings.pBackgroundMusicChangeCookie = nullptr;
  EXPECT_EQ((std::vector<bool>{true, false}), g_bgm);
}

// ---- Stop all ----

// A stop-all runs a stop action of the all-except scope with no exceptions: every active node
// hears the stop (for every object, or for the record's one), and the actions still waiting for
// their delay are aborted for the same objects, so they never run.
TEST_F(CommandDispatch, StopAllReachesActiveNodesAndWaitingActionsOfAllObjectsOrOfOne) {
  RecordingNode* pNode = AddNode(100);
  // Stop-all reaches nodes through the list of active ones. The node has to be taken off again at
  // the end of the test.
  ASSERT_EQ(VX_Success, CVxURenderer::AddToActiveNodes(pNode));
  CVxEvent* pEvent = CVxEvent::Create(1);
  Add(g_pIndex->GetEvents(), pEvent);
  RecordingAction* pAction = RecordingAction::Create(10, VxActionType_Play);
  pAction->SetElementID(VexloObjectIDext{100, false});
  // Fifty frames of delay, so the Drain that starts the action leaves it pending, and stop-all has
  // something to abort.
  pAction->SetDelayTime(50 * m_uFrame);
  Add(g_pIndex->GetActions(), pAction);
  ASSERT_EQ(VX_Success, pEvent->Add(10));

  struct Case {
    VxGameObjectID go;
    bool reached;                        // the active node hears the stop
    std::vector<VxGameObjectID> waiting;  // objects whose delayed action still waits
  };
  // Each case begins with one delayed action on 42 and one on 43. Stopping 42 leaves 43 waiting
  // and the reverse, stopping all leaves none, and the unknown object must leave both: it must not
  // widen into a stop of everything.
  const Case cases[] = {{VX_INVALID_GAME_OBJECT, true, {}}, {kGO, true, {43}}, {43, true, {kGO}}, {kUnknown, false, {kGO, 43}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(1, kGO));
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(1, 43));
    Drain();
    ASSERT_EQ(2u, g_pPendingActionMgr->NumPending());
    pNode->m_broadcasts.clear();
    ReportRecorder reports;
    VX::SoundEngine::StopAll(c.go);
    Drain();
    std::vector<VxGameObjectID> waiting;
    for (VxUInt32 i = 0; i < g_pPendingActionMgr->NumPending(); ++i)
      waiting.push_back(g_pPendingActionMgr->PendingAt(i)->GameObjID());
    // The order of the pending list is not part of the contract tested here, so it is sorted to
    // match the expected lists.
    std::sort(waiting.begin(), waiting.end());
    EXPECT_EQ(c.waiting, waiting);
    if (c.reached) {
      ASSERT_EQ(1u, pNode->m_broadcasts.size());
      EXPECT_EQ(0u, pNode->m_broadcasts[0].kind);
      EXPECT_EQ(c.go == VX_INVALID_GAME_OBJECT ? nullptr : Obj(c.go), pNode->m_broadcasts[0].pGameObj);
      // The master flag goes with the stop of all objects, where the object pointer is null; a
      // stop for one object has the pointer and no flag.
      EXPECT_EQ(c.go == VX_INVALID_GAME_OBJECT, pNode->m_broadcasts[0].master);
    } else {
      EXPECT_TRUE(pNode->m_broadcasts.empty());
      EXPECT_TRUE(reports.Saw(kUnknownGameObject, "StopAll"));
    }
    EXPECT_TRUE(pNode->m_requests.empty());  // a broadcast, not a request down the node's tree
    // Clears what the case left waiting, so the next one starts from an empty list.
    VX::SoundEngine::StopAll();
    Drain();
    ASSERT_EQ(0u, g_pPendingActionMgr->NumPending());
  }
  EXPECT_TRUE(Executions().empty());  // nothing that was stopped ran
  CVxURenderer::RemoveFromActiveNodes(pNode);
}

// ---- Kill bank ----

std::vector<std::pair<VxUInt32, void*>> g_unloadedBanks;
void OnBankUnloaded(VxUInt32 in_bankID, const void*, VXRESULT in_eResult, void* in_pCookie) {
  EXPECT_EQ(VX_Success, in_eResult);
  g_unloadedBanks.push_back({in_bankID, in_pCookie});
}
// Holds the slot's reference count at the moment the unload handler ran; -1 means that it has not
// run.
VxInt32 g_iRefsSeenByUnloadHook = -1;

// The slot's reference passes to the record. A null slot is accepted here, to test the record that
// asserts.
void WriteKillBank(CVxUsageSlot* in_pSlot) {
  Reserve<VxQueuedMsg_KillBank>(QueuedMsgType_KillBank, VxQueuedMsg::Sizeof_KillBank())->pUsageSlot = in_pSlot;
  Commit();
}

// The record stops what uses the slot first, then gives back the reference it holds: the last
// one completes the unload (its callback, once) and frees the slot; a slot that a playing voice
// still holds stays until that reference goes. A record without a slot only asserts.
TEST_F(CommandDispatch, KillBankStopsWhatUsesTheSlotThenReleasesTheRecordsReference) {
  g_unloadedBanks.clear();
  // The handler receives no cookie, so what it sees goes out through a global.
  VX::SoundEngine::AddExternalUnloadBankHandler(
      [](CVxUsageSlot* in_pSlot) { g_iRefsSeenByUnloadHook = in_pSlot->GetRefCount(); });
  int cookie = 0;
  // The counter runs on over the engine's life, so the checks compare with this starting value.
  const VxUInt32 uStopsBefore = CVxURenderer::GetUnloadRequests().uSlotStops;

  // The record's reference is the last: the bank ends with the record.
  CVxUsageSlot* pSlot = CVxUsageSlot::Create(VxBankKey{7, 0, nullptr}, 1);
  ASSERT_NE(nullptr, pSlot);
  pSlot->SetUnloadCallback(OnBankUnloaded, &cookie);
  WriteKillBank(pSlot);
  Drain();
  EXPECT_EQ(1, g_iRefsSeenByUnloadHook);  // stopped while the record still held the slot
  EXPECT_EQ(uStopsBefore + 1, CVxURenderer::GetUnloadRequests().uSlotStops);
  EXPECT_EQ((std::vector<std::pair<VxUInt32, void*>>{{7, &cookie}}), g_unloadedBanks);

  // A voice still holds a media reference: the slot outlives the record, and ends with that
  // reference (the memory manager's leak check at the end tells that it went).
  g_unloadedBanks.clear();
  pSlot = CVxUsageSlot::Create(VxBankKey{8, 0, nullptr}, 1);
  ASSERT_NE(nullptr, pSlot);
  // Two references now, one for the record and one standing in for the voice. The record takes the
  // count to 1 and the callback must wait.
  pSlot->AddRef();
  pSlot->SetUnloadCallback(OnBankUnloaded, &cookie);
  WriteKillBank(pSlot);
  Drain();
  EXPECT_EQ(1, pSlot->GetRefCount());
  EXPECT_TRUE(g_unloadedBanks.empty());
  // Dropping the last reference ends the bank right here, outside the render pass.
  pSlot->Release(false);
  EXPECT_EQ((std::vector<std::pair<VxUInt32, void*>>{{8, &cookie}}), g_unloadedBanks);

  {
    AssertRecorder rec;
    WriteKillBank(nullptr);
    Drain();
    EXPECT_TRUE(rec.Saw("pUsageSlot"));
  }
  // Two stops for three records: the one without a slot asked for none.
  EXPECT_EQ(uStopsBefore + 2, CVxURenderer::GetUnloadRequests().uSlotStops);
  // The handler is global and would otherwise stay installed for later tests.
  VX::SoundEngine::AddExternalUnloadBankHandler(nullptr);
}

// A usage slot still prepared survives the end of its load (its completion is reported all the
// same) and goes with its last preparation; a release too many asserts and ends nothing twice.
TEST(CommandDispatchUsageSlot, APreparedSlotOutlivesItsLoadAndAnExtraReleaseAsserts) {
  ScopedMemoryMgr mem;
  g_unloadedBanks.clear();
  // One load reference and two preparations, counted apart: the first decides when the unload is
  // reported, and both together when the slot is freed.
  CVxUsageSlot* pSlot = CVxUsageSlot::Create(VxBankKey{9, 0, nullptr}, 1, 2);
  ASSERT_NE(nullptr, pSlot);
  EXPECT_TRUE(pSlot->WasLoadedAsABank());
  pSlot->SetUnloadCallback(OnBankUnloaded, nullptr);
  // The load count reaches zero and the callback runs, but the two preparations keep the memory,
  // so the slot can still be read below.
  pSlot->Release(false);
  EXPECT_EQ(0, pSlot->GetRefCount());
  EXPECT_EQ(2, pSlot->GetPrepareRefCount());
  EXPECT_EQ((std::vector<std::pair<VxUInt32, void*>>{{9, nullptr}}), g_unloadedBanks);
  {
    AssertRecorder rec;
    // The count would go to -1. It asserts, stays at 0, and the unload is not reported a second
    // time.
    pSlot->Release(false);
    EXPECT_TRUE(rec.Saw("iNewRefCount >= 0"));
  }
  EXPECT_EQ(0, pSlot->GetRefCount());
  EXPECT_EQ(1u, g_unloadedBanks.size());  // completed once only
  pSlot->ReleasePrepare();
  EXPECT_EQ(1, pSlot->GetPrepareRefCount());
  pSlot->ReleasePrepare();  // the last holder: freed (the leak check at the end tells)

  // Only prepared, never loaded: a forced release ends every preparation at once.
  pSlot = CVxUsageSlot::Create(VxBankKey{10, 0, nullptr}, 0, 3);
  ASSERT_NE(nullptr, pSlot);
  EXPECT_FALSE(pSlot->WasLoadedAsABank());
  pSlot->ReleasePrepare(true);
}

// ---- Records dropped at termination ----

TEST(CommandDispatchTerm, RecordsLeftInTheQueueReleaseWhatTheyHold) {
  // Declared first so that it is destroyed last, after everything that allocates from it; its
  // check is what finds a block that a dropped record failed to free.
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings settings = SyncSettings();
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&settings, nullptr));
  CVxEvent* pEvent = CVxEvent::Create(1);
  ASSERT_TRUE(vxtest::AddToIndex(g_pIndex->GetEvents(), pEvent));
  const VxPlayingID seqID = VX::SoundEngine::GetNewPlayingID();
  const VxPlayingID midiID = VX::SoundEngine::GetNewPlayingID();
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(seqID, kGO, 0));
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(midiID, kGO, 1));
  bool bExists = false;
  CVxDynamicSequence* pSeq = g_pIndex->GetDynamicSequences().CreateInIndex<CVxDynamicSequence>(seqID, bExists);
  ASSERT_NE(nullptr, pSeq);

  // Event targets: action, seek, MIDI post, MIDI stop, pin.
  FillTarget(Reserve<VxQueuedMsg_EventAction>(QueuedMsgType_EventAction, VxQueuedMsg::Sizeof_EventAction()), kGO, pEvent);
  Commit();
  FillTarget(Reserve<VxQueuedMsg_Seek>(QueuedMsgType_Seek, VxQueuedMsg::Sizeof_Seek()), kGO, pEvent);
  Commit();
  // A post without events is enough: what has to be given back is the event reference and the hold
  // on midiID.
  auto* post = Reserve<VxQueuedMsg_EventPostMIDI>(QueuedMsgType_EventPostMIDI, VxQueuedMsg::Sizeof_EventPostMIDI(0));
  FillTarget(post, kGO, pEvent);
  post->playingID = midiID;
  Commit();
  FillTarget(Reserve<VxQueuedMsg_EventStopMIDI>(QueuedMsgType_EventStopMIDI, VxQueuedMsg::Sizeof_EventStopMIDI()), kGO, pEvent);
  Commit();
  // A record without an event has nothing to release, and dropping it must cope with the null.
  FillTarget(Reserve<VxQueuedMsg_EventStopMIDI>(QueuedMsgType_EventStopMIDI, VxQueuedMsg::Sizeof_EventStopMIDI()), kGO, nullptr);
  Commit();
  FillTarget(Reserve<VxQueuedMsg_LockUnlockStreamCache>(QueuedMsgType_LockUnlockStreamCache,
                                                        VxQueuedMsg::Sizeof_LockUnlockStreamCache()),
             VX_INVALID_GAME_OBJECT, pEvent);
  Commit();
  // Sequence commands: a play, a seek, and a close (which also ends the creator's reference).
  for (VxUInt32 cmd : {(VxUInt32)VxDynamicSequenceCommand_Play, (VxUInt32)VxDynamicSequenceCommand_Close}) {
    // Play, close and the seek below each hold a reference on top of the creator's, 4 in all.
    // Three go with their records and the fourth with the close, which is why the index finds
    // nothing afterwards.
    pSeq->AddRef();
    auto* pl = Reserve<VxQueuedMsg_DynamicSequenceCmd>(QueuedMsgType_DynamicSequenceCmd, VxQueuedMsg::Sizeof_DynamicSequenceCmd());
    pl->pDynamicSequence = pSeq;
    pl->eCommand = cmd;
    Commit();
  }
  pSeq->AddRef();
  Reserve<VxQueuedMsg_DynamicSequenceSeek>(QueuedMsgType_DynamicSequenceSeek, VxQueuedMsg::Sizeof_DynamicSequenceSeek())
      ->pDynamicSequence = pSeq;
  Commit();
  // Owned blocks: offsets, capture name, marker data, speaker angles, property values.
  Reserve<VxQueuedMsg_ListenerSpatialization>(QueuedMsgType_ListenerSpatialization, VxQueuedMsg::Sizeof_ListenerSpatialization())
      ->pVolumeOffsets = Block<VxReal32>({0.0f, 0.0f});
  Commit();
  Reserve<VxQueuedMsg_StartStopCapture>(QueuedMsgType_StartStopCapture, VxQueuedMsg::Sizeof_StartStopCapture())->pszFileName =
      NameBlock("dropped.wav");
  Commit();
  Reserve<VxQueuedMsg_AddOutputCaptureMarker>(QueuedMsgType_AddOutputCaptureMarker, VxQueuedMsg::Sizeof_AddOutputCaptureMarker())
      ->pData = static_cast<void*>(NameBlock("m"));
  Commit();
  Reserve<VxQueuedMsg_SetSpeakerAngles>(QueuedMsgType_SetSpeakerAngles, VxQueuedMsg::Sizeof_SetSpeakerAngles())->pfSpeakerAngles =
      Block<VxReal32>({30.0f, 110.0f});
  Commit();
  Reserve<VxQueuedMsg_GameObjectPropValues>(QueuedMsgType_GameObjectPropValues, VxQueuedMsg::Sizeof_GameObjectPropValues())
      ->pValues = static_cast<void*>(Block<VxReal32>({1.0f}));
  Commit();

  // The audio manager drops the records without running them.
  g_pAudioMgr->Stop();
  g_pAudioMgr->Term();
  EXPECT_EQ(1, pEvent->GetRefCount());  // six event references given back
  EXPECT_FALSE(g_pPlayingMgr->IsActive(midiID));
  EXPECT_FALSE(g_pPlayingMgr->IsActive(seqID));
  EXPECT_EQ(nullptr, g_pIndex->GetDynamicSequences().AddRefIndexable(seqID));  // every reference went
  // The pin record was dropped, not run: its reference went back, but the event was not pinned.
  EXPECT_FALSE(VxStreamCachePinning::IsPinned(1));
  // The event's remaining reference belongs to the test and has to go before the engine and its
  // index are terminated.
  pEvent->Release();
  VX::SoundEngine::Term();
  // The memory manager's Term (end of scope) checks that every block was freed.
}

// A kill record still queued at termination is the only way left to its bank's slot (the bank
// has left the bank list): dropping it without running it still ends the bank, once.
TEST(CommandDispatchTerm, AKillBankLeftInTheQueueStillEndsItsBank) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings settings = SyncSettings();
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&settings, nullptr));
  g_unloadedBanks.clear();
  int cookie = 0;
  // Its single reference moves into the record, so nothing in the test can release the slot later.
  CVxUsageSlot* pSlot = CVxUsageSlot::Create(VxBankKey{11, 0, nullptr}, 1);
  ASSERT_NE(nullptr, pSlot);
  pSlot->SetUnloadCallback(OnBankUnloaded, &cookie);
  WriteKillBank(pSlot);
  g_pAudioMgr->Stop();
  g_pAudioMgr->Term();
  // The list has exactly one entry: dropping the record reported the unload, and did so once.
  EXPECT_EQ((std::vector<std::pair<VxUInt32, void*>>{{11, &cookie}}), g_unloadedBanks);
  VX::SoundEngine::Term();
  // The memory manager's Term (end of scope) checks that the slot was freed.
}

}  // namespace
