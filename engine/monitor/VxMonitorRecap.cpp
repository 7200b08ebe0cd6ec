// The recaps of the engine's present state that a newly registered sink receives, one function
// per kind of state. Each runs on the registering thread under the global lock, while the queue's
// write lock keeps every other writer out, and writes through the ordinary notification writers,
// so that the sink sees every object as if it had just been reported.
#include <cstdio>
#include <cstring>

#include "bank/VxBankMgr.h"
#include "bank/VxUsageSlot.h"
#include "events/VxEvent.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncEntry.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransition.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "hierarchy/VxSIS.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/IVxStreamMgr.h"

using namespace VxMonitorData;

namespace {

// Copies bytewise through memcpy, since the offsets used below need not suit the type: an 8-byte
// object ID goes to offset 4. The caller must have sized the buffer for offset plus sizeof(T);
// nothing is checked here.
template <class T>
inline void Put(VxUInt8* in_p, VxUInt32 in_offset, const T& in_value) {
  std::memcpy(in_p + in_offset, &in_value, sizeof(T));
}

// Property IDs run from 0 to 85: a bundle claiming more is not one the recap can describe.
constexpr VxUInt32 kNumPropertyIDs = 86;
constexpr VxUInt32 kPropRecapHeadSize = 16;  // game object, node ID, is-bus, count, padding
// Four leading bytes, object ID at 4, playing ID at 12, sync ID at 16, value at 20, type at 24 and
// three zero bytes.
constexpr VxUInt32 kGameSyncValueSize = 28;
// Used inverted as a reject mask: a key with fields 2 passes, while one with fields 5 has bit 4
// set and is dropped.
constexpr VxUInt32 kGameObjectAndPlayingIDFields = 3;  // bits of VxRTPCKey::GetValidFields

}  // namespace

// Registrations go out before the default listener list, so a reader already knows the objects
// when their IDs turn up in it. An empty list posts no record.
void VxMonitor::RecapRegisteredObjects(bool in_bDefaultListeners) {
  if (!g_pRegistryMgr) return;
  g_pRegistryMgr->ForEach([](CVxRegisteredObj* in_pObj) {
    Monitor_ObjectRegistration(
        MakeObjRegFlags(true, in_pObj->IsSoloExplicit(), in_pObj->IsSoloImplicit(), in_pObj->IsMute(), true),
        in_pObj->ID(), GetGameObjectName(in_pObj->ID()), true);
  });
  if (!in_bDefaultListeners) return;
  const CVxConnectedListeners* pDefault = CVxConnectedListeners::GetDefault();
  if (!pDefault) return;
  const VxListenerSet& listeners = pDefault->GetListeners();
  const VxUInt32 uCount = listeners.Length();
  if (uCount == 0) return;
  // Two listeners take 24 bytes: the count at offset 4, the IDs at 8 and 16.
  VxMonitorDataCreator creator(MonitorDataInit, 8 + 8 * uCount, Init_DefaultListeners);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, uCount);
    for (VxUInt32 i = 0; i < uCount; ++i) Put(p, 8 + 8 * i, (VxUInt64)listeners[i]);
  }
}

void VxMonitor::RecapDataSoundBank() {
  if (!g_pBankManager) return;
  CVxBankList& list = g_pBankManager->GetBankListRef();
  // Held across the whole walk and released by hand, so an early return added between the two
  // calls would leave the list locked.
  CVxBankList::Lock();
  list.ForEachUnsafe([](CVxUsageSlot* in_pSlot) { Monitor_LoadedBank(in_pSlot, false); });
  CVxBankList::Unlock();
}

// The two arrays run in parallel: entry i of one belongs to entry i of the other, and both must
// hold in_uNumProps entries. A count of zero, or of 86 and up, posts nothing.
void VxMonitor::RecapGameObjectPropValues(VxUniqueID in_nodeID, bool in_bIsBus, VxGameObjectID in_gameObj,
                                          VxUInt32 in_uNumProps, const VxUInt8* in_pPropIDs,
                                          const VxReal32* in_pValues) {
  if (in_uNumProps == 0 || in_uNumProps >= kNumPropertyIDs) return;
  // Each property costs five bytes, a 4-byte value and a 1-byte ID, rounded up to a multiple of
  // four. Three properties need 15, so 16, and with the head the payload is 32 bytes.
  const VxUInt32 uPayload = kPropRecapHeadSize + ((5 * in_uNumProps + 3) & ~3u);
  VxFixedLenDataCreator creator(MonitorDataInit, uPayload, Init_PropOverrides);
  creator.Put(in_gameObj);
  creator.Put((VxUInt32)in_nodeID);
  creator.Put((VxUInt8)(in_bIsBus ? 1 : 0));
  creator.Put((VxUInt8)in_uNumProps);
  creator.Put((VxUInt16)0);
  // Values precede the IDs so that each float stays at a multiple of four from the payload's
  // start; the single-byte IDs can follow at any offset.
  for (VxUInt32 i = 0; i < in_uNumProps; ++i) creator.Put(in_pValues[i]);
  for (VxUInt32 i = 0; i < in_uNumProps; ++i) creator.Put(in_pPropIDs[i]);
  // The IDs end on a 4-byte boundary, or one byte before it: that is all the padding the size
  // leaves room for.
  for (VxUInt32 i = 5 * in_uNumProps; i < ((5 * in_uNumProps + 3) & ~3u); ++i) creator.Put((VxUInt8)0);
  // Holds only while the fields put above add up to uPayload; a new head field must also be
  // counted in kPropRecapHeadSize.
  VX_ASSERT(creator.IsComplete());
}

namespace {

// One node's overrides: the global record, then every game object's.
void RecapParamNode(const CVxParameterNodeBase& in_node, bool in_bIsBus) {
  VxUInt8 aIDs[kNumPropertyIDs];
  VxReal32 aValues[kNumPropertyIDs];
  auto post = [&](const CVxSIS& in_sis, VxGameObjectID in_gameObj) {
    const VxUInt32 n = in_sis.NumValues();
    // This test has to come before the loop, as it is what keeps the writes inside the two stack
    // arrays. The same test in RecapGameObjectPropValues would run too late for that.
    if (n == 0 || n >= kNumPropertyIDs) return;
    for (VxUInt32 i = 0; i < n; ++i) {
      aIDs[i] = (VxUInt8)in_sis.PropIDAt(i);
      const VxSISValue& v = in_sis.ValueAt(i);
      // A value on its way reports where it goes.
      aValues[i] = v.pTransition ? v.pTransition->GetTargetValue() : v.fValue;
    }
    VxMonitor::RecapGameObjectPropValues(in_node.ID(), in_bIsBus, in_gameObj, n, aIDs, aValues);
  };
  const CVxSISOwner& owner = in_node.SISOwner();
  // The invalid object ID marks the record as the node's global values, as opposed to one object's
  // overrides.
  if (const CVxSIS* pGlobal = owner.GetGlobalSIS()) post(*pGlobal, VX_INVALID_GAME_OBJECT);
  for (VxUInt32 i = 0; i < owner.NumGameObjSIS(); ++i) {
    const CVxSIS* pSIS = owner.GameObjSISAt(i);
    // Bundles with no game object are passed over, since there is no ID to report them under.
    if (pSIS && pSIS->GameObj()) post(*pSIS, pSIS->GameObj()->ID());
  }
}

// The index must hold nothing but parameter nodes, because the walk casts each entry without a
// check. The read lock lasts until the walk ends.
void RecapParamNodesOf(CVxIndexBase& in_index, bool in_bIsBus) {
  AutoIndexReadLock lock(in_index);
  for (auto it = in_index.Map().Begin(); it != in_index.Map().End(); ++it)
    RecapParamNode(*static_cast<const CVxParameterNodeBase*>(*it), in_bIsBus);
}

}  // namespace

void VxMonitor::RecapRtpcs() {
  if (!g_pGameSyncMgr) return;
  for (VxUInt32 uType = 0; uType < VxGameSyncType_Count; ++uType)
    g_pGameSyncMgr->ForEachEntry((VxGameSyncType)uType, [uType](VxGameSyncEntry* in_pEntry) {
      // Read once per entry, as every value beneath it is reported under the same ID.
      const VxUInt32 gameSyncID = in_pEntry->GetGameSyncID().id;
      in_pEntry->ForEachValue([&](VxGameSyncValueTreeItem& in_item, const VxRTPCKey& in_key) {
        // Values scoped to a MIDI target, channel, note or voice are not the game's to see.
        if (in_key.GetValidFields() & ~kGameObjectAndPlayingIDFields) return;
        // One record per value; if no buffer can be had, that value is left out and the walk goes
        // on.
        VxMonitorDataCreator creator(MonitorDataInit, kGameSyncValueSize, Init_GameSyncValue);
        if (VxUInt8* p = creator.Bytes()) {
          // A key without a game object is a value of wider scope and is reported under the
          // invalid ID.
          Put(p, 4, in_key.GameObj() ? in_key.GameObj()->ID() : VX_INVALID_GAME_OBJECT);
          Put(p, 12, (VxUInt32)in_key.PlayingID());
          Put(p, 16, gameSyncID);
          Put(p, 20, in_item.value.toFloat());
          p[24] = (VxUInt8)uType;
          p[25] = p[26] = p[27] = 0;
        }
      });
    });
}

void VxMonitor::RecapParamNodes() {
  if (!g_pIndex) return;
  RecapParamNodesOf(g_pIndex->GetAudioNode(), false);
  RecapParamNodesOf(g_pIndex->GetBusses(), true);
}

void VxMonitor::RecapStates() {
  VX_ASSERT(g_pStateMgr);
  if (!g_pStateMgr) return;
  // A recap has no change to show, so the current state fills both state arguments.
  g_pStateMgr->ForEachStateGroup(
      [](VxUInt32 in_group, VxUInt32 in_state) { Monitor_StateChanged(in_group, in_state, in_state); });
}

// Each pool is named twice, under its own ID and again at VxMemID_NUM plus that ID with a
// "(device)" suffix, so pool 3 also names VxMemID_NUM + 3.
void VxMonitor::RecapMemoryPools() {
  for (VxUInt32 i = 0; i < VxMemID_NUM; ++i) Monitor_SetPoolName(i, VX::MemoryMgr::g_aPoolNames[i]);
  char szName[96];
  for (VxUInt32 i = 0; i < VxMemID_NUM; ++i) {
    // The buffer is overwritten on each pass, and snprintf cuts a name that would exceed 95
    // characters.
    std::snprintf(szName, sizeof szName, "%s (device)", VX::MemoryMgr::g_aPoolNames[i]);
    Monitor_SetPoolName(VxMemID_NUM + i, szName);
  }
}

void VxMonitor::RecapMedia() {
  if (g_pBankManager) g_pBankManager->ForEachMediaEntry([](const VxMediaEntry& in_entry) { Monitor_MediaPrepared(in_entry); });
}

void VxMonitor::RecapEvents() {
  VX_ASSERT(g_pIndex);
  if (!g_pIndex) return;
  CVxIndexBase& events = g_pIndex->GetEvents();
  AutoIndexReadLock lock(events);
  for (auto it = events.Map().Begin(); it != events.Map().End(); ++it) {
    const CVxEvent* pEvent = static_cast<const CVxEvent*>(*it);
    // Events with a preparation count of zero are reported as well; nothing filters them here.
    Monitor_EventPrepared(pEvent->ID(), (VxUInt32)pEvent->GetPreparationCount());
  }
}

void VxMonitor::RecapPreparedGameSyncs() {
  if (!g_pStateMgr) return;
  g_pStateMgr->ForEachPreparedValue([](VxUInt32 in_group, VxUInt32 in_value, VxGroupType in_eType) {
    Monitor_GameSync(in_group, in_value, true, in_eType);
  });
}

void VxMonitor::RecapPlayingEvents() {
  VX_ASSERT(g_pPlayingMgr);
  if (!g_pPlayingMgr) return;
  g_pPlayingMgr->ForEachPlayingID(
      [](VxPlayingID in_playingID, VxUniqueID in_eventID, VxGameObjectID in_gameObj, VxUInt64 in_uCustomParam) {
        // The record the post would have queued, without its event reference or external sources.
        alignas(8) VxUInt8 aRecord[VxQueuedMsg::Sizeof_Event()] = {};
        // The buffer starts zeroed, so whatever is not stored below reads as zero. It lives on the
        // stack and is gone once the callback returns.
        VxQueuedMsg* pMsg = reinterpret_cast<VxQueuedMsg*>(aRecord);
        pMsg->size = VxQueuedMsg::Sizeof_Event();
        pMsg->type = QueuedMsgType_Event;
        VxQueuedMsg_Event* pEvent = pMsg->Payload<VxQueuedMsg_Event>();
        VX_STORE_FIELD(pEvent->gameObjID, in_gameObj);
        VX_STORE_FIELD(pEvent->playingID, in_playingID);
        VX_STORE_FIELD(pEvent->customParam, in_uCustomParam);
        VX_STORE_FIELD(pEvent->eventID, in_eventID);
        Monitor_Api_Function(pMsg);
      });
}

namespace {
// in_f(device) for every device the stream manager profiles, until in_f returns false.
template <class F>
void ForEachDeviceProfile(F in_f) {
  // Without a stream manager or its profile interface no device is visited. A null device is
  // skipped, whereas false from in_f ends the walk.
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  VX_ASSERT(pMgr);
  VX::IVxStreamMgrProfile* pProfile = pMgr ? pMgr->GetStreamMgrProfile() : nullptr;
  if (!pProfile) return;
  const VxUInt32 uDevices = pProfile->GetNumDevices();
  for (VxUInt32 i = 0; i < uDevices; ++i) {
    VX::IVxDeviceProfile* pDevice = pProfile->GetDeviceProfile(i);
    VX_ASSERT(pDevice);
    if (pDevice && !in_f(*pDevice)) return;
  }
}
}  // namespace

void VxMonitor::RecapDevices() {
  ForEachDeviceProfile([](VX::IVxDeviceProfile& io_device) {
    VxMonitorDataCreator creator(MonitorDataDevicesRecord, 4 + sizeof(VxDeviceDesc));
    VxUInt8* p = creator.Bytes();
    // Out of buffer space: the remaining devices are given up too.
    if (!p) return false;
    VxDeviceDesc desc;
    io_device.GetDesc(desc);
    std::memcpy(p + 4, &desc, sizeof desc);
    // Cleared only once the description is in the record, so a device that got no buffer keeps its
    // mark.
    io_device.ClearNew();
    return true;
  });
}

void VxMonitor::RecapStreamRecords() {
  ForEachDeviceProfile([](VX::IVxDeviceProfile& io_device) {
    // Start and end calls bracket the stream walk and must stay paired on each way out, including
    // the early one when no buffer is available.
    io_device.OnProfileStart();
    const VxUInt32 uStreams = io_device.GetNumStreams();
    for (VxUInt32 j = 0; j < uStreams; ++j) {
      VX::IVxStreamProfile* pStream = io_device.GetStreamProfile(j);
      if (!pStream) continue;
      VxMonitorDataCreator creator(MonitorDataStreamsRecord, 8 + sizeof(VxStreamRecord));
      VxUInt8* p = creator.Bytes();
      if (!p) {
        io_device.OnProfileEnd();
        return false;
      }
      // Streams go out one per record, hence a constant count of one ahead of the data.
      Put(p, 4, (VxUInt32)1);
      VxStreamRecord record;
      pStream->GetStreamRecord(record);
      std::memcpy(p + 8, &record, sizeof record);
      pStream->ClearNew();
    }
    io_device.OnProfileEnd();
    return true;
  });
}

// Posts the IDs of each index category, splitting a category too large for one record over
// several. With room for 1000 IDs, 2500 objects become records of 1000, 1000 and 500, each
// carrying the category and its own count.
void VxMonitor::RecapIndexable() {
  if (!g_pIndex) return;
  const VxUInt32 uMaxIDs = (VxDataCreatorBase::MaxSize() - 12) / 4;
  for (VxUInt32 uCategory = 0; uCategory < CVxIndexable::LAST_INDEX; ++uCategory) {
    CVxIndexBase& index = g_pIndex->GetIndex(uCategory);
    AutoIndexReadLock lock(index);
    // Counted under the read lock that also covers the walk, so the iterator advances exactly this
    // many times and stays within the map.
    const VxUInt32 uCount = index.Length();
    if (uCount == 0) continue;
    const VxUInt32 uChunk = uCount < uMaxIDs ? uCount : uMaxIDs;
    // Declared outside the chunk loop so that each record resumes where the previous one stopped.
    auto it = index.Map().Begin();
    for (VxUInt32 uSent = 0; uSent < uCount;) {
      const VxUInt32 n = (uCount - uSent) < uChunk ? (uCount - uSent) : uChunk;
      VxMonitorDataCreator creator(MonitorDataIndexable, 12 + 4 * n);
      VxUInt8* p = creator.Bytes();
      // Ends the whole recap: the rest of this category and the later ones are not sent, though
      // records already posted stand.
      if (!p) return;
      Put(p, 4, uCategory);
      Put(p, 8, n);
      for (VxUInt32 i = 0; i < n; ++i, ++it) Put(p, 12 + 4 * i, (VxUInt32)(*it)->ID());
      uSent += n;
    }
  }
}
