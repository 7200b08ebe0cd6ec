/*
 * Replays a captured session by turning each monitor item into a sound engine call or a
 * command-queue record. DispatchMonitorData picks the route by item type: states, switches and
 * registrations become direct calls, positions and start values become new records, and captured
 * API records pass through RestoreApiCall, where RestoreRecord repairs their pointers and device
 * IDs before they are copied to the queue. Playlist choices wait in m_pendingCallbacks until the
 * playing manager calls back for a replayed event and EventCallback finds the matching one. Order
 * matters: an add-output record creates the device mapping that later records for that device look
 * up.
 */
#include "comm/VxReplayAudioMgr.h"

#include <cstring>

#include "bus/VxAudioDevice.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxIndexable.h"
#include "lower/VxSpeakerVolumes.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorApiCalls.h"
#include "monitor/VxMonitorData.h"
#include "output/VxDeviceList.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "soundengine/VxSoundEngineReport.h"

namespace {

const VxUInt8* Bytes(const VxMonitorData::MonitorDataItem* in_pItem) { return reinterpret_cast<const VxUInt8*>(in_pItem); }

// Items are packed, with 8-byte IDs at offsets such as 4 and 12, so the value is copied out
// bytewise instead of being read through a cast pointer. The caller must know that the offset lies
// within the item.
template <class T>
T ReadAt(const VxMonitorData::MonitorDataItem* in_pItem, VxUInt32 in_uOffset) {
  T v;
  std::memcpy(&v, Bytes(in_pItem) + in_uOffset, sizeof v);
  return v;
}

// Reserves a record, lets the caller fill it and finishes it: every reserved record is finished
// once, so the queue's writer count comes back to zero.
template <class P, class F>
bool QueueRecord(VxUInt16 in_eType, VxUInt16 in_uSize, F in_fill) {
  if (!g_pAudioMgr) return false;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(in_eType, in_uSize);
  if (!pMsg) return false;
  // A return inside in_fill leaves only the fill, so FinishQueueWrite still runs. A fill that
  // fails must therefore leave a record the reader can accept or skip.
  in_fill(pMsg, pMsg->Payload<P>());
  g_pAudioMgr->FinishQueueWrite();
  return true;
}

// The engine's own objects (the outside room's, the transport's...): a replayed engine makes
// them itself, and the game's calls refuse them.
constexpr VxGameObjectID kFirstReservedGameObj = 0xFFFFFFFFFFFFFFE0ull;
// The reserved range is the last 32 IDs, from ...FFE0 up to ...FFFF, so a single comparison is
// enough.
bool IsEngineObject(VxGameObjectID in_id) { return in_id >= kFirstReservedGameObj; }

// The game-sync types of a captured game-sync value.
constexpr VxUInt8 kGameSyncGameParameter = 0;
constexpr VxUInt8 kGameSyncSwitch = 2;

}  // namespace

void CVxReplayAudioMgr::Term() {
  Clear();
  m_pendingCallbacks.Term();
  m_apiExtensions.Term();
  m_outputMappings.Term();
}

void CVxReplayAudioMgr::RenderAudio(bool in_bAllowSyncRender) {
  if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) return;
  if (g_pAudioMgr) g_pAudioMgr->RenderAudio(in_bAllowSyncRender, false);
}

// Must stay in step with the switch in DispatchMonitorData: a type accepted here but not handled
// there ends in its assert.
bool CVxReplayAudioMgr::HandlesDataOfType(VxUInt8 in_uType, VxUInt8 in_uSubType) {
  switch (in_uType) {
    case 2:
    case 11:
    case 12:
    case 14:
    case 44:
    case 55:
      return true;
    case 35:
      return in_uSubType == 1;
    default:
      return false;
  }
}

bool CVxReplayAudioMgr::DispatchMonitorData(VxMonitorData::MonitorDataItem* in_pItem) {
  if (!in_pItem) return false;
  switch (in_pItem->eDataType) {
    case 35:
      if (in_pItem->uSubKind != 1) break;
      // Only the pointer is kept, so the item has to stay in memory until EventCallback uses it or
      // OnPerformEnd empties the list.
      return m_pendingCallbacks.AddLast(in_pItem) != nullptr;
    case 2:
      VX::SoundEngine::SetState(ReadAt<VxUInt32>(in_pItem, 4), ReadAt<VxUInt32>(in_pItem, 12));
      return true;
    case 14:
      VX::SoundEngine::SetSwitch(ReadAt<VxUInt32>(in_pItem, 4), ReadAt<VxUInt32>(in_pItem, 8), ReadAt<VxGameObjectID>(in_pItem, 12));
      return true;
    case 12: {
      const VxGameObjectID id = ReadAt<VxGameObjectID>(in_pItem, 4);
      const VxUInt16 uLength = ReadAt<VxUInt16>(in_pItem, 14);
      // Reported as handled, because leaving out an engine object is the intended result and not a
      // failure.
      if (IsEngineObject(id)) return true;
      if (uLength == 0) {
        VX::SoundEngine::RegisterGameObj(id);
        return true;
      }
      // The captured name has no zero of its own.
      char* pszName = static_cast<char*>(VxAlloc(VxMemID_Object, (size_t)uLength + 1));
      // A name of 5 bytes gets a block of 6, with the zero at index 5. When memory is short the
      // object is still registered, just with a null name, so later records for it find their
      // object.
      if (pszName) {
        std::memcpy(pszName, Bytes(in_pItem) + 16, uLength);
        pszName[uLength] = 0;
      }
      VX::SoundEngine::RegisterGameObj(id, pszName);
      if (pszName) VxFree(VxMemID_Object, pszName);
      return true;
    }
    case 11:
      QueuePositions(in_pItem);
      return true;
    case 44:
      return RestoreApiCall(in_pItem);
    case 55:
      return RestoreInit(in_pItem);
    default:
      break;
  }
  // Reached by unlisted types and also by type 35 with a sub-kind other than 1.
  VX_ASSERT_MSG("Unknown monitor data to replay");
  return false;
}

// Entries of 72 bytes start at offset 8: an 8-byte object ID, then the transform. Entry 2 thus
// begins at 8 + 144 = 152 and its transform at 160. Each object gets a record of its own, and one
// that finds no room in the queue does not stop the rest.
void CVxReplayAudioMgr::QueuePositions(const VxMonitorData::MonitorDataItem* in_pItem) {
  const VxUInt32 uCount = ReadAt<VxUInt32>(in_pItem, 4);
  for (VxUInt32 i = 0; i < uCount; ++i) {
    const VxUInt32 uEntry = 8 + 72 * i;
    if (IsEngineObject(ReadAt<VxGameObjectID>(in_pItem, uEntry))) continue;
    QueueRecord<VxQueuedMsg_GameObjPosition>(
        QueuedMsgType_GameObjPosition, VxQueuedMsg::Sizeof_GameObjPosition(), [&](VxQueuedMsg*, VxQueuedMsg_GameObjPosition* pl) {
          VX_STORE_FIELD(pl->gameObjID, ReadAt<VxGameObjectID>(in_pItem, uEntry));
          VX_STORE_FIELD(pl->Position, ReadAt<VxWorldTransform>(in_pItem, uEntry + 8));
          // The capture does not keep the game's flags: the object is placed as emitter and listener.
          pl->flags = VxSetPositionFlags_Default;
        });
  }
}

// A known sub-kind counts as handled even when memory or queue space runs out and nothing is
// applied; only an unknown sub-kind returns false.
bool CVxReplayAudioMgr::RestoreInit(VxMonitorData::MonitorDataItem* in_pItem) {
  switch (in_pItem->uSubKind) {
    case VxMonitorData::Init_DefaultListeners: {
      const VxUInt32 uCount = ReadAt<VxUInt32>(in_pItem, 4);
      // An empty list is still passed on, as null with count 0, so a capture without default
      // listeners clears those set here.
      VxGameObjectID* pIDs = uCount ? static_cast<VxGameObjectID*>(VxAlloc(VxMemID_Object, sizeof(VxGameObjectID) * uCount)) : nullptr;
      // Without memory for the copy, the current default listeners stay as they are.
      if (uCount && !pIDs) return true;
      if (uCount) std::memcpy(pIDs, Bytes(in_pItem) + 8, sizeof(VxGameObjectID) * uCount);
      VX::SoundEngine::SetDefaultListeners(pIDs, uCount);
      if (pIDs) VxFree(VxMemID_Object, pIDs);
      return true;
    }
    case VxMonitorData::Init_GameSyncValue: {
      const VxGameObjectID gameObj = ReadAt<VxGameObjectID>(in_pItem, 4);
      const VxPlayingID playingID = ReadAt<VxPlayingID>(in_pItem, 12);
      const VxUInt32 uGameSyncID = ReadAt<VxUInt32>(in_pItem, 16);
      const VxUInt8 uType = ReadAt<VxUInt8>(in_pItem, 24);
      // The four bytes at offset 20 are shared by both kinds: a float for a game parameter, a
      // state ID for a switch. The type byte must be tested before they are read.
      if (uType == kGameSyncGameParameter) {
        QueueRecord<VxQueuedMsg_Rtpc>(QueuedMsgType_Rtpc, VxQueuedMsg::Sizeof_Rtpc(), [&](VxQueuedMsg*, VxQueuedMsg_Rtpc* pl) {
          VX_STORE_FIELD(pl->gameObjID, gameObj);
          pl->ParamID = uGameSyncID;
          pl->Value = ReadAt<VxReal32>(in_pItem, 20);
          pl->PlayingID = playingID;
        });
      } else if (uType == kGameSyncSwitch) {
        QueueRecord<VxQueuedMsg_Switch>(QueuedMsgType_Switch, VxQueuedMsg::Sizeof_Switch(), [&](VxQueuedMsg*, VxQueuedMsg_Switch* pl) {
          VX_STORE_FIELD(pl->gameObjID, gameObj);
          pl->SwitchGroupID = uGameSyncID;
          pl->SwitchStateID = ReadAt<VxUInt32>(in_pItem, 20);  // the value's bits are the state ID
        });
      }
      // A game-sync type other than 0 or 2 queues nothing and still counts as handled.
      return true;
    }
    case VxMonitorData::Init_PropOverrides: {
      const VxUInt32 uDataSize = ReadAt<VxUInt32>(in_pItem, 4);
      // Offsets inside the data start at 8: the object ID at 0, the node ID at 8, the bus flag at
      // 12, the count at 13 and the values at 16, which is item offset 24.
      const VxUInt8 uNum = ReadAt<VxUInt8>(in_pItem, 8 + 13);
      // Each property takes 5 bytes after the 16-byte head, so 3 properties need 16 + 15 = 31
      // bytes; with a data size of 30 the item is dropped.
      if (16u + 5u * uNum > uDataSize) return true;  // does not fit its own item: nothing queued
      QueueRecord<VxQueuedMsg_GameObjectPropValues>(
          QueuedMsgType_GameObjectPropValues, VxQueuedMsg::Sizeof_GameObjectPropValues(),
          [&](VxQueuedMsg* pMsg, VxQueuedMsg_GameObjectPropValues* pl) {
            VX_STORE_FIELD(pl->gameObjID, ReadAt<VxGameObjectID>(in_pItem, 8));
            pl->nodeID = ReadAt<VxUInt32>(in_pItem, 16);
            pl->bIsBus = ReadAt<VxUInt8>(in_pItem, 20);
            pl->uNumProps = uNum;
            void* pValues = uNum ? VxAlloc(VxMemID_Object, 5u * uNum) : nullptr;
            pl->pValues = pValues;
            // The record is already reserved and cannot be handed back, so it is cancelled through
            // its type instead.
            if (uNum && !pValues) {
              pMsg->type = QueuedMsgType_Invalid;  // skipped by the reader
              return;
            }
            if (uNum) std::memcpy(pValues, Bytes(in_pItem) + 24, 5u * uNum);
          });
      return true;
    }
    default:
      break;
  }
  return false;
}

// The data size at offset 4 covers the record, which starts at offset 8, and the extra bytes
// behind it. With a data size of 60 and a record size of 40, the extra data is the 20 bytes from
// item offset 48. The record is changed inside the item itself and only then copied to the queue.
bool CVxReplayAudioMgr::RestoreApiCall(VxMonitorData::MonitorDataItem* in_pItem) {
  VX_ASSERT(in_pItem->eDataType == 44);
  const VxUInt32 uDataSize = ReadAt<VxUInt32>(in_pItem, 4);
  VxQueuedMsg* pRecord = reinterpret_cast<VxQueuedMsg*>(const_cast<VxUInt8*>(Bytes(in_pItem)) + 8);
  // The size must be at least 4, or uRecordSize - 4 in the copy below would wrap around to a huge
  // length, and at most uDataSize, or uExtra would wrap in the same way.
  const VxUInt32 uRecordSize = pRecord->size;
  // A record larger than the data that carries it is not a record of this capture.
  if (uRecordSize < 4 || uRecordSize > uDataSize) return false;
  const VxUInt32 uExtra = uDataSize - uRecordSize;
  const VxUInt8* pExtra = reinterpret_cast<const VxUInt8*>(pRecord) + uRecordSize;
  // Done before any queue space is reserved, so a record that cannot be restored leaves no gap in
  // the queue.
  if (!RestoreRecord(pRecord, uExtra ? pExtra : nullptr, uExtra)) return false;
  if (!g_pAudioMgr) return false;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(pRecord->type, uRecordSize);
  if (!pMsg) return false;
  // The first four bytes are left as ReserveQueue set them up, since it was already given the type
  // and size.
  std::memcpy(reinterpret_cast<VxUInt8*>(pMsg) + 4, reinterpret_cast<const VxUInt8*>(pRecord) + 4, uRecordSize - 4);
  g_pAudioMgr->FinishQueueWrite();
  return true;
}

// The captured event pointer is an address of another process, so the event is looked up again by
// ID. On success the record holds a reference, and a caller that then gives up on the record has
// to release it.
bool CVxReplayAudioMgr::RestoreEventPointer(VxQueueMsgPtr<CVxIndexable>& out_pEvent, VxUniqueID in_eventID,
                                           VxGameObjectID in_gameObj) {
  CVxIndexable* pEvent = g_pIndex ? g_pIndex->GetEvents().AddRefIndexable(in_eventID) : nullptr;
  // Stored before the test, so that a missing event leaves null in the record and not the captured
  // address.
  out_pEvent = pEvent;
  if (!pEvent) {
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_EventIDNotFound, VX::Monitor::ErrorLevel_Error,
                                  VX::Monitor::MsgContext(0, in_gameObj, in_eventID));
    return false;
  }
  return true;
}

bool CVxReplayAudioMgr::RestoreTargetEvent(VxQueuedMsg_EventTarget* io_pTarget) {
  return RestoreEventPointer(io_pTarget->pEvent, io_pTarget->eventID, VX_LOAD_FIELD(io_pTarget->gameObjID));
}

// The captured pointer serves only as a flag: null means the event had no external sources and
// nothing is to be done. Otherwise the array is rebuilt from the extra data, and any failure
// returns false with the field null.
bool CVxReplayAudioMgr::RestoreExternalSources(void* io_pEventBase, const VxUInt8* in_pExtra, VxUInt32 in_uExtraSize) {
  VxQueuedMsg_EventBase* pl = static_cast<VxQueuedMsg_EventBase*>(io_pEventBase);
  if (pl->pExternalSrcs.IsNull()) return true;
  // Cleared before the first step that can fail, so no exit leaves the old address behind.
  pl->pExternalSrcs = (void*)nullptr;
  if (!in_pExtra) return false;
  const VxUInt32 uSize = VxMonitorData::VxExternalSourceArraySerializer::GetDeserializedSize(in_pExtra, in_uExtraSize);
  if (!uSize) return false;
  void* pArray = VxAlloc(VxMemID_Object, uSize);
  if (!pArray) return false;
  // After a failure the block holds no finished array, so it goes back through VxFree and not
  // through the array's Release.
  if (VxMonitorData::VxExternalSourceArraySerializer::Deserialize(pArray, in_pExtra, in_uExtraSize) != VX_Success) {
    VxFree(VxMemID_Object, pArray);
    return false;
  }
  pl->pExternalSrcs = pArray;
  return true;
}

// Rewrites the eight bytes of a device ID in place. An ID without a mapping stays as captured.
// CheckNewOutput adds an entry only when it finds none, so a captured ID has at most one.
void CVxReplayAudioMgr::MapOutputDevice(void* io_pDeviceID) {
  VxUInt64 uID;
  std::memcpy(&uID, io_pDeviceID, sizeof uID);
  for (VxUInt32 i = 0; i < m_outputMappings.Length(); ++i) {
    if (m_outputMappings.Data()[i].uCaptured == uID) {
      std::memcpy(io_pDeviceID, &m_outputMappings.Data()[i].uUsed, sizeof uID);
      return;
    }
  }
}

void CVxReplayAudioMgr::CheckNewOutput(void* io_pSettings) {
  // The settings start with the share-set ID and the device ID (one output device ID).
  VxUInt32 uIDs[2];
  std::memcpy(uIDs, io_pSettings, sizeof uIDs);
  // Taken before the share set may be replaced below, since later records name the captured
  // device. Share set 0x10 and device 2 give 0x0000000200000010, the same number MapOutputDevice
  // reads from those eight bytes on a little-endian machine.
  const VxUInt64 uCaptured = (VxUInt64)uIDs[0] | ((VxUInt64)uIDs[1] << 32);
  for (VxUInt32 i = 0; i < m_outputMappings.Length(); ++i) {
    if (m_outputMappings.Data()[i].uCaptured == uCaptured) {
      std::memcpy(io_pSettings, &m_outputMappings.Data()[i].uUsed, sizeof uCaptured);
      return;
    }
  }
  // A device the capture's machine had and this one lacks: the output still exists, silent, so
  // that the records addressed to it find it.
  if (uIDs[1] != 0 && ShareSetPluginID(uIDs[0]) != kDummySinkPluginID && !HasDevice(uIDs[0], uIDs[1])) {
    // Only the share-set half changes. Missing devices 7 and 9 of one share set become "No Output"
    // 7 and "No Output" 9, so records for one do not reach the other.
    uIDs[0] = VX::SoundEngine::GetIDFromString("No Output");
    std::memcpy(io_pSettings, uIDs, sizeof uIDs);
  }
  // Stored even when both halves are equal, so a later output with this ID gets the same choice
  // without another look at the device list.
  m_outputMappings.AddLast(OutputMapping{uCaptured, (VxUInt64)uIDs[0] | ((VxUInt64)uIDs[1] << 32)});
}

VxUInt32 CVxReplayAudioMgr::ShareSetPluginID(VxUniqueID in_shareSet) {
  CVxAudioDevice* pShareSet =
      g_pIndex ? static_cast<CVxAudioDevice*>(g_pIndex->GetFxAudioDevice().AddRefIndexable(in_shareSet)) : nullptr;
  // 0 differs from the dummy sink's ID, so an unknown share set still goes through the device
  // check.
  if (!pShareSet) return 0;
  const VxUInt32 uPluginID = pShareSet->GetFXID();
  // The lookup took a reference, which is given back once the plug-in ID has been copied out.
  pShareSet->Release();
  return uPluginID;
}

bool CVxReplayAudioMgr::HasDevice(VxUniqueID in_shareSet, VxUInt32 in_uDeviceID) {
  constexpr VxUInt32 kMaxListed = 100;
  VxDeviceDescription list[kMaxListed];
  VxUInt32 uCount = kMaxListed;
  // uCount goes in as the room in the list and comes back as the number of devices. A failed query
  // counts as no devices, which sends the output to "No Output".
  if (VX::SoundEngine::GetDeviceList(in_shareSet, uCount, list) != VX_Success) uCount = 0;
  // Keeps the loop inside the array should the reported count exceed 100.
  if (uCount > kMaxListed) uCount = kMaxListed;
  for (VxUInt32 i = 0; i < uCount; ++i)
    if (list[i].idDevice == in_uDeviceID) return true;
  return false;
}

namespace {
void ReleaseExternalSources(VxQueuedMsg_EventBase* io_pl) {
  if (VxExternalSourceArray* p = static_cast<VxExternalSourceArray*>(io_pl->pExternalSrcs.Get())) p->Release();
  io_pl->pExternalSrcs = (void*)nullptr;
}
}  // namespace

// True means the record may be queued, false that it is dropped. A rebuilt pointer field is first
// cleared and then filled from the extra data or a lookup; on success the block or reference
// travels with the record.
bool CVxReplayAudioMgr::RestoreRecord(VxQueuedMsg* io_pMsg, const VxUInt8* in_pExtra, VxUInt32 in_uExtra) {
  switch (io_pMsg->type) {
    case QueuedMsgType_Event: {
      VxQueuedMsg_Event* pl = io_pMsg->Payload<VxQueuedMsg_Event>();
      if (!RestoreEventPointer(pl->pEvent, pl->eventID, VX_LOAD_FIELD(pl->gameObjID))) return false;
      bool bOk = RestoreExternalSources(pl, in_pExtra, in_uExtra);
      if (bOk) {
        // The replay's own callback (playlist choices) replaces the game's, which is not here.
        VxCustomParamType custom;
        custom.pExternalSrcs = static_cast<VxExternalSourceArray*>(pl->pExternalSrcs.Get());
        custom.customParam = VX_LOAD_FIELD(pl->customParam);
        custom.ui32Reserved = pl->reserved;
        // The playing ID of the capture is registered unchanged, because later records and the
        // captured playlist choices refer to it. Passing this as the cookie is what lets
        // StaticEventCallback find its way back.
        bOk = g_pPlayingMgr && g_pPlayingMgr->AddPlayingID(pl->playingID, VX_LOAD_FIELD(pl->gameObjID), custom, &StaticEventCallback,
                                                            this, PostEventCallbackFlags(), pl->eventID) == VX_Success;
      }
      // Undoes both steps above, whichever one failed. If the sources were never rebuilt their
      // pointer is already null, and only the event reference has to be given back.
      if (!bOk) {
        ReleaseExternalSources(pl);
        pl->pEvent.Get()->Release();
        pl->pEvent = (CVxIndexable*)nullptr;
      }
      return bOk;
    }
    case QueuedMsgType_EventAction:
    case QueuedMsgType_EventStopMIDI:
    case QueuedMsgType_LockUnlockStreamCache:
    case QueuedMsgType_Seek:
      return RestoreTargetEvent(io_pMsg->Payload<VxQueuedMsg_EventTarget>());
    case QueuedMsgType_EventPostMIDI: {
      VxQueuedMsg_EventPostMIDI* pl = io_pMsg->Payload<VxQueuedMsg_EventPostMIDI>();
      if (!RestoreTargetEvent(pl)) return false;
      const VxGameObjectID gameObj = VX_LOAD_FIELD(pl->gameObjID);
      // Several MIDI posts can share one playing ID: a non-zero ID that is still known is joined,
      // and only otherwise is a new entry made.
      if (pl->playingID && g_pPlayingMgr && g_pPlayingMgr->UseExistingItem(pl->playingID, gameObj, pl->eventID)) return true;
      if (g_pPlayingMgr && g_pPlayingMgr->AddPlayingID(pl->playingID, gameObj, pl->eventID) == VX_Success) return true;
      pl->pEvent.Get()->Release();
      pl->pEvent = (CVxIndexable*)nullptr;
      return false;
    }
    case QueuedMsgType_PlaySourcePlugin:
      return RestoreExternalSources(io_pMsg->Payload<VxQueuedMsg_EventBase>(), in_pExtra, in_uExtra);
    case QueuedMsgType_ListenerSpatialization: {
      VxQueuedMsg_ListenerSpatialization* pl = io_pMsg->Payload<VxQueuedMsg_ListenerSpatialization>();
      if (pl->pVolumeOffsets.IsNull()) return true;
      pl->pVolumeOffsets = (VxReal32*)nullptr;
      if (!in_pExtra) return false;
      VxChannelConfig config;
      config.Deserialize(pl->uChannelConfig);
      const VxUInt32 uChannels = config.uNumChannels;
      // Six channels, for example, need 24 bytes of extra data.
      if (in_uExtra < sizeof(VxReal32) * uChannels) return false;  // the floats must lie in the item
      const VxUInt32 uBytes = VX::SpeakerVolumes::Vector::GetRequiredSize(uChannels);
      // At least 16 bytes are asked for, so that zero channels still give a real block and null
      // means only that memory ran out.
      VxReal32* pVector = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, uBytes ? uBytes : 16, 16));
      if (!pVector) return false;
      // The vector can be larger than its channels need, and the part that is not copied below
      // must read as zero.
      std::memset(pVector, 0, uBytes);
      std::memcpy(pVector, in_pExtra, sizeof(VxReal32) * uChannels);
      pl->pVolumeOffsets = pVector;
      return true;
    }
    case QueuedMsgType_SetOutputVolume:
    case QueuedMsgType_RemoveOutput:
    case QueuedMsgType_SetDeviceEffect:
      // All three payloads begin with the output device ID, so one call on the payload's start
      // serves them.
      MapOutputDevice(io_pMsg->Payload<VxUInt8>());
      return true;
    case QueuedMsgType_AddOutput:
      CheckNewOutput(io_pMsg->Payload<VxQueuedMsg_AddOutput>()->settings);
      return true;
    case QueuedMsgType_ReplaceOutput:
      MapOutputDevice(io_pMsg->Payload<VxQueuedMsg_ReplaceOutput>()->settings);
      CheckNewOutput(io_pMsg->Payload<VxQueuedMsg_ReplaceOutput>()->settings);
      return true;
    case QueuedMsgType_StartStopCapture:
    case QueuedMsgType_AddOutputCaptureMarker: {
      // The first field of both is the text or data pointer; without a copy the reader stops the
      // capture (a capture's file is written only when rendering offline).
      VxQueueMsgPtr<void>* pPtr = io_pMsg->Payload<VxQueueMsgPtr<void>>();
      *pPtr = (void*)nullptr;
      // If the copy cannot be allocated, the pointer stays null and the record is queued all the
      // same.
      if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE) && in_pExtra) {
        void* pCopy = VxAlloc(VxMemID_Object, in_uExtra);
        if (pCopy) std::memcpy(pCopy, in_pExtra, in_uExtra);
        *pPtr = pCopy;
      }
      return true;
    }
    case QueuedMsgType_SetSpeakerAngles: {
      VxQueuedMsg_SetSpeakerAngles* pl = io_pMsg->Payload<VxQueuedMsg_SetSpeakerAngles>();
      if (pl->pfSpeakerAngles.IsNull()) return true;
      pl->pfSpeakerAngles = (VxReal32*)nullptr;
      // Three angles need 12 bytes; shorter extra data drops the whole record.
      const VxUInt32 uBytes = 4u * pl->uNumAngles;
      if (!in_pExtra || in_uExtra < uBytes) return false;
      VxReal32* pAngles = static_cast<VxReal32*>(VxAlloc(VxMemID_Object, uBytes ? uBytes : 4));
      if (!pAngles) return false;
      std::memcpy(pAngles, in_pExtra, uBytes);
      pl->pfSpeakerAngles = pAngles;
      return true;
    }
    case QueuedMsgType_ApiExtension:
      // The first handler that answers success or failure decides; any other answer passes on.
      for (VxUInt32 i = 0; i < m_apiExtensions.Length(); ++i) {
        // A handler gets the record itself and can repair it in place before it is queued. It is
        // told only the length of the extra data, whose bytes follow directly after the record.
        const VXRESULT e = m_apiExtensions.Data()[i](io_pMsg, in_uExtra);
        if (e == VX_Success) return true;
        if (e == VX_Fail) return false;
      }
      // With no handler registered, or none that decides, the record is dropped.
      return false;
    // Queued as captured.
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
    case 16: case 17: case 19: case 20: case 21: case 22: case 28: case 32: case 33: case 38: case 39: case 44:
    case 46: case 47: case 52: case 53: case 58: case 60: case 62:
      // These go out byte for byte, so a pointer in such a record would still hold an address of
      // the captured process.
      return true;
    // Not replayed: end-of-list, types without a writer, dynamic sequences, bank and media kills, the
    // panning rule, plug-in game data, suspension, sink start-up, property values, wrap and
    // cancelled records.
    case 0: case 15: case 24: case 25: case 26: case 27: case 48: case 50: case 51: case 54: case 55: case 56:
    case 59: case 61: case 63: case 64:
      return false;
    default:
      VX_ASSERT_MSG("Test this new API call. Add a switch case to properly restore it.");
      return false;
  }
}

void CVxReplayAudioMgr::StaticEventCallback(VxUInt32 in_eType, void* in_pCallbackInfo) {
  VxMusicPlaylistCallbackInfo* pInfo = static_cast<VxMusicPlaylistCallbackInfo*>(in_pCallbackInfo);
  if (!pInfo || !pInfo->pCookie) return;
  static_cast<CVxReplayAudioMgr*>(pInfo->pCookie)->EventCallback(in_eType, pInfo);
}

// Looks for a choice with the same playing ID, object and playlist. Without a match the info is
// left untouched and the music engine's own selection stands.
void CVxReplayAudioMgr::EventCallback(VxUInt32 in_eType, VxMusicPlaylistCallbackInfo* in_pInfo) {
  if (in_eType != PostEventCallbackFlags()) return;
  for (VxUInt32 i = 0; i < m_pendingCallbacks.Length(); ++i) {
    const VxMonitorData::MonitorDataItem* pItem = m_pendingCallbacks.Data()[i];
    if (ReadAt<VxPlayingID>(pItem, 4) != in_pInfo->playingID || ReadAt<VxGameObjectID>(pItem, 8) != in_pInfo->gameObjID ||
        ReadAt<VxUInt32>(pItem, 20) != in_pInfo->playlistID)
      continue;
    in_pInfo->uPlaylistSelection = ReadAt<VxUInt16>(pItem, 28);
    in_pInfo->uPlaylistItemDone = ReadAt<VxUInt8>(pItem, 30) ? 1 : 0;
    // Removed once used, so that a second callback for the same playlist in this frame does not
    // take the same choice again. The return directly after it means the loop never goes on over
    // the shifted list.
    m_pendingCallbacks.Erase(i);
    return;
  }
}

VXRESULT CVxReplayAudioMgr::RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) {
  return m_apiExtensions.AddLast(in_pfHandler) ? VX_Success : VX_InsufficientMemory;
}

VXRESULT CVxReplayAudioMgr::UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) {
  return m_apiExtensions.Remove(in_pfHandler);
}
