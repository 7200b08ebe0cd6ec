// The monitor's notifications: one item per call, reserved with a scoped writer (only when a sink
// watches its type), filled in place at the offsets of its layout, published by the writer's
// destruction. Fields are stored in the platform's (little-endian) order without alignment.
// The notifications a play sends return before anything is built when no sink watches their type.
// Also the two tables the recaps read and nobody else keeps: game-object names and the copies of
// the streaming devices' settings.
#include <cstring>

#include "bank/VxMediaTable.h"
#include "bank/VxUsageSlot.h"
#include "base/VxHashList.h"
#include "base/VxIDStringMap.h"
#include "comm/VxSettingsSnapshots.h"
#include "monitor/VxMonitor.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitorDataCreator.h"
#include "monitor/VxResourceMonitor.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPlayHistory.h"
#include "soundengine/VxExternalSourceArray.h"
#include "stream/VxStreamTypes.h"
#include "voice/VxFileParser.h"

using namespace VxMonitorData;

namespace {

template <class T>
inline void Put(VxUInt8* in_p, VxUInt32 in_offset, const T& in_value) {
  // Copying bytes permits any offset, such as a 64-bit game object ID at 4 or 12, where a direct
  // store would be misaligned. The width written is that of T, so callers cast flags to VxUInt8 to
  // keep them to one byte.
  std::memcpy(in_p + in_offset, &in_value, sizeof(T));
}

// A string's length in characters with its terminator, 0 for no string; what does not fit the
// 16-bit length field (or the item) is cut, the copy being terminated at the cut.
VxUInt16 StringLength(const char* in_pszText, VxUInt32 in_uMaxChars = 0xFFFF) {
  // "abc" gives 4, an empty string 1 and a null pointer 0, so a reader can tell an empty name from
  // none. A text of 5000 characters under a limit of 4096 gives 4096, of which PutString copies
  // 4095 and ends with a zero.
  if (!in_pszText) return 0;
  const size_t uLen = std::strlen(in_pszText) + 1;
  return (VxUInt16)(uLen < in_uMaxChars ? uLen : in_uMaxChars);
}
void PutString(VxUInt8* in_p, VxUInt32 in_offset, const char* in_pszText, VxUInt16 in_uLength) {
  // Leaving here on 0 avoids both reading a null text and the wrap of in_uLength - 1.
  if (!in_uLength) return;
  std::memcpy(in_p + in_offset, in_pszText, in_uLength - 1u);
  // The terminator is written rather than copied, because a cut string has another character at
  // that place.
  in_p[in_offset + in_uLength - 1u] = 0;
}

// Longest string copied into an item: keeps every counted item far below the queue's limit.
constexpr VxUInt32 kMaxItemStringChars = 4096;
// Longest external-source file name (UTF-16 units with the terminator).
constexpr VxInt32 kMaxExternalNameChars = 1024;

// The custom parameter as items carry it: the first 16 bytes of the record (the external-source
// array pointer and the 64-bit value), then its reserved word; zeros for none.
void PutCustomParam(VxUInt8* in_p, VxUInt32 in_offset, const VxCustomParamType& in_rCustom) {
  static_assert(sizeof(VxCustomParamType) >= 16, "custom parameter record");
  std::memcpy(in_p + in_offset, &in_rCustom, 16);
  // The record takes 20 bytes in an item: placed at 20 it ends at 39, and a delayed action puts
  // its delay right behind it at 40.
  Put(in_p, in_offset + 16, in_rCustom.ui32Reserved);
}

// The container history: count, then 32 positions of 16 bits.
void PutHistory(VxUInt8* in_p, VxUInt32 in_offset, const VxCntrHistArray& in_rHist, bool in_bClampCount) {
  VxUInt32 uCount = in_rHist.uiArraySize;
  // Only the count is limited, and only on request; the position array is copied whole either way,
  // so the record keeps its size whatever the count says.
  if (in_bClampCount && uCount > VxCntrHistArray::kMaxLevels) uCount = VxCntrHistArray::kMaxLevels;
  Put(in_p, in_offset, uCount);
  std::memcpy(in_p + in_offset + 4, in_rHist.aCntrHist, sizeof(in_rHist.aCntrHist));
}
// The 32 positions take 64 bytes and the count 4, together 68. PutObjectHead relies on it: a
// history at 20 ends just before the custom parameter at 88.
static_assert(sizeof(VxCntrHistArray::aCntrHist) + 4 == kHistArrayRecordSize, "history record");

// The head shared by types 1 and 25: playing ID, game object, reason, history, custom parameter.
void PutObjectHead(VxUInt8* in_p, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                   const VxCustomParamType& in_rCustom, VxUInt32 in_eReason, const VxCntrHistArray& in_rHist,
                   bool in_bClampCount) {
  // Fields start at 4, the four bytes before them not being touched here. The head ends at 107, so
  // both callers put their own fields from 108 on.
  Put(in_p, 4, in_playingID);
  Put(in_p, 8, in_gameObj);
  Put(in_p, 16, in_eReason);
  PutHistory(in_p, 20, in_rHist, in_bClampCount);
  PutCustomParam(in_p, 88, in_rCustom);
}

// The name table of registered game objects (memory category 14). The registry notifies on the
// audio thread under the global lock and the recaps read under the same lock: no lock here.
VxIDStringHash s_gameObjectNames;

// The copies of the devices' settings, by device ID (memory category 14). Devices are created and
// destroyed on the game's threads, recaps read under the global lock: guarded by its own lock.
typedef VxHashList<VxDeviceID, VxDeviceSettings, VxArrayAllocatorNoAlign<VxMemID_Profiler>> DeviceSettingsTable;
DeviceSettingsTable s_deviceSettings;
// Held by every function below that reads or changes s_deviceSettings. Pointers into the table are
// good only while it is held.
CVxLock s_deviceSettingsLock;

}  // namespace

// ---- Frames -----------------------------------------------------------------------------------

void VxMonitor::Monitor_EndOfFrame(VxInt64 in_iFrameTicks, VxInt64 in_iPluginTicks) {
  // The load figures are worked out only for subscribers of the resource monitor; the end-of-frame
  // item further down does not depend on them.
  if (VxResourceMonitor::HasSubscribers()) {
    // Percent of the frame's real-time budget: ticks -> ms (g_fFreqRatio ticks per ms), over the
    // frame's duration in ms (samples per frame / pipeline rate x 1000).
    const VxUInt32 uSamples = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    const VxReal64 dFreqRatio = (VxReal64)VXPLATFORM::g_fFreqRatio;
    // Guards the divisions below: with no samples, no rate or no tick ratio there is no frame
    // duration to compare with, and neither figure is set.
    if (uSamples && uRate && dFreqRatio > 0.0) {
      // For example, 512 samples at 48000 Hz last about 10.67 ms; a frame that took 5.33 ms of
      // processing is then reported as 50 percent. The result may exceed 100 when a frame overruns
      // its budget.
      const VxReal64 dFrameMs = (VxReal64)uSamples / (VxReal64)uRate * 1000.0;
      VxResourceMonitor::SetTotalCPU((VxReal32)((VxReal64)in_iFrameTicks / dFreqRatio / dFrameMs * 100.0));
      VxResourceMonitor::SetPluginCPU((VxReal32)((VxReal64)in_iPluginTicks / dFreqRatio / dFrameMs * 100.0));
    }
  }
  // Stays false when no item could be reserved, in which case this call does not wake the monitor
  // thread.
  bool bQueued = false;
  {
    // The block around the writer ends its life before the wake-up below; signalling inside the
    // block could wake the thread while the item is still unpublished.
    VxMonitorDataCreator creator(MonitorDataEndFrame, kEndFrameSize);
    if (VxUInt8* p = creator.Bytes()) {
      Put(p, 4, in_iFrameTicks);
      Put(p, 12, in_iPluginTicks);
      bQueued = true;
    }
  }
  // Once a frame the monitor thread is woken for what the frame queued, after the item is out.
  if (bQueued)
    if (VxMonitor* pMonitor = Get()) pMonitor->SignalNotifyEvent();
}

// ---- Game objects -----------------------------------------------------------------------------

void VxMonitor::Monitor_ObjectRegistration(VxUInt8 in_uFlags, VxGameObjectID in_gameObj, const char* in_pszName,
                                           bool in_bRecap) {
  // Bit 0x10 decides whether the item carries the name. The name table further down does not look
  // at this bit and keeps the name of a registration even when the item left it out.
  const bool bNamed = (in_uFlags & 0x10) != 0;
  const VxUInt16 uNameLen = bNamed ? StringLength(in_pszName, kMaxItemStringChars) : 0;
  {
    // 16 bytes of fields and then the name: "Hero" counts as 5 with its terminator and makes an
    // item of 21 bytes.
    VxMonitorDataCreator creator(MonitorDataObjRegistration, 16u + uNameLen);
    if (VxUInt8* p = creator.Bytes()) {
      Put(p, 4, in_gameObj);
      Put(p, 12, in_uFlags);
      p[13] = 0;
      Put(p, 14, uNameLen);
      PutString(p, 16, in_pszName, uNameLen);
    }
  }
  // The table lives with the monitor (its destruction frees it): without one nothing is kept.
  if (in_bRecap || !Get()) return;
  // Bit 0x01 tells a registration from a removal. A registration with a null or empty name changes
  // nothing in the table, so a name kept earlier for the same ID stays. Recaps return before this
  // point, since they repeat what the table already knows.
  if ((in_uFlags & 0x01) == 0)
    s_gameObjectNames.Unset(in_gameObj);
  else if (in_pszName && in_pszName[0])
    s_gameObjectNames.SetOrUpdate(in_gameObj, in_pszName);  // a name that cannot be kept is left out
}

const char* VxMonitor::GetGameObjectName(VxGameObjectID in_gameObj) { return s_gameObjectNames.GetStr(in_gameObj); }

void VxMonitor::Monitor_ObjectNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                    const VxCustomParamType& in_rCustomParam, VxUInt32 in_eReason,
                                    const VxCntrHistArray& in_rHist, VxUniqueID in_targetID, bool in_bIsBus,
                                    VxInt32 in_iTimeValue, VxUniqueID in_playlistItemID) {
  if (!IsMonitoring(MonitorDataObject)) return;
  VxMonitorDataCreator creator(MonitorDataObject, kObjectNotifSize);
  if (VxUInt8* p = creator.Bytes()) {
    // The history count is limited to the array's capacity here, which the markers' item does not
    // do.
    PutObjectHead(p, in_playingID, in_gameObj, in_rCustomParam, in_eReason, in_rHist, true);
    Put(p, 108, in_targetID);
    Put(p, 112, (VxUInt8)(in_bIsBus ? 1 : 0));
    Put(p, 116, in_iTimeValue);
    Put(p, 120, in_playlistItemID);
  }
}

// Sends a bus notification in the same item type and size as Monitor_ObjectNotif, so one reader
// handles both; what a bus does not have, such as a playing ID, history or custom parameter, is
// zero.
void VxMonitor::Monitor_ObjectBusNotif(VxGameObjectID in_gameObj, VxUInt32 in_eReason, VxUniqueID in_busID) {
  if (!IsMonitoring(MonitorDataObject)) return;
  VxMonitorDataCreator creator(MonitorDataObject, kObjectNotifSize);
  if (VxUInt8* p = creator.Bytes()) {
    // The clearing must come before the fields, or it would wipe them, and it starts at 4 to leave
    // the beginning of the item alone.
    std::memset(p + 4, 0, kObjectNotifSize - 4);
    Put(p, 8, in_gameObj);
    Put(p, 16, in_eReason);
    Put(p, 108, in_busID);
    // The target at 108 is always a bus in this form, hence the fixed flag.
    Put(p, 112, (VxUInt8)1);
  }
}

void VxMonitor::Monitor_MarkersNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                     const VxCustomParamType& in_rCustomParam, VxUInt32 in_eReason,
                                     const VxCntrHistArray& in_rHist, const char* in_pszLabel) {
  if (!IsMonitoring(MonitorDataMarkers)) return;
  const VxUInt16 uLabelLen = StringLength(in_pszLabel, kMaxItemStringChars);
  // The label starts at 114, straight after its 16-bit length at 112. Without a label the length
  // is 0 and the item ends there.
  VxMonitorDataCreator creator(MonitorDataMarkers, 114u + uLabelLen);
  if (VxUInt8* p = creator.Bytes()) {
    PutObjectHead(p, in_playingID, in_gameObj, in_rCustomParam, in_eReason, in_rHist, false);
    Put(p, 108, (VxUInt32)0);
    Put(p, 112, uLabelLen);
    PutString(p, 114, in_pszLabel, uLabelLen);
  }
}

void VxMonitor::Monitor_ExternalSourceData(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                           VxUniqueID in_sourceID, const char* in_pszFileName) {
  // Checked before the name is converted, which is the costly part of this call.
  if (!IsMonitoring(MonitorDataExternalSource)) return;
  // The name in UTF-16 on the stack: one unit per byte of UTF-8 at most, cut at the buffer.
  VxUtf16 aName[kMaxExternalNameChars];
  const VxInt32 n = in_pszFileName ? VXPLATFORM::VxConvertString(aName, in_pszFileName, kMaxExternalNameChars) : 0;
  // A failed conversion or a missing name becomes length 0, and the item goes out without a name.
  // The buffer's 1024 units keep the value well inside 16 bits.
  const VxUInt16 uLen = (VxUInt16)(n > 0 ? n : 0);
  // The length counts 16-bit units, not bytes: 10 units make an item of 22 + 20 = 42 bytes.
  VxMonitorDataCreator creator(MonitorDataExternalSource, 22u + 2u * uLen);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_gameObj);
    Put(p, 12, in_sourceID);
    Put(p, 16, in_playingID);
    Put(p, 20, uLen);
    // With length 0 nothing is read from aName, which has not been filled when there is no name.
    std::memcpy(p + 22, aName, 2u * uLen);
  }
}

// ---- Events and actions -----------------------------------------------------------------------

void VxMonitor::Monitor_EventTriggered(VxPlayingID in_playingID, VxUniqueID in_eventID, VxGameObjectID in_gameObj,
                                       const VxCustomParamType& in_rCustomParam) {
  if (!IsMonitoring(MonitorDataEventTriggered)) return;
  VxMonitorDataCreator creator(MonitorDataEventTriggered, kEventTriggeredSize);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_playingID);
    Put(p, 8, in_eventID);
    Put(p, 12, in_gameObj);
    // The custom parameter is copied into the item as it is now, including the pointer in its
    // first bytes; what that pointer leads to is not copied.
    PutCustomParam(p, 20, in_rCustomParam);
  }
}

void VxMonitor::Monitor_ActionDelayed(VxPlayingID in_playingID, VxUniqueID in_actionID, VxGameObjectID in_gameObj,
                                      VxInt32 in_iDelayMs, const VxCustomParamType& in_rCustomParam) {
  if (!IsMonitoring(MonitorDataActionDelayed)) return;
  // Actions with ID 0 are not reported; Monitor_ActionTriggered leaves them out too, so a delay is
  // not shown for an action whose start would be missing.
  if (in_actionID == 0) return;
  VxMonitorDataCreator creator(MonitorDataActionDelayed, kActionDelayedSize);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_playingID);
    Put(p, 8, in_actionID);
    Put(p, 12, in_gameObj);
    PutCustomParam(p, 20, in_rCustomParam);
    // The delay comes last, so that the first 40 bytes have the same layout as those of a
    // triggered action.
    Put(p, 40, in_iDelayMs);
  }
}

void VxMonitor::Monitor_ActionTriggered(VxPlayingID in_playingID, VxUniqueID in_actionID, VxGameObjectID in_gameObj,
                                        const VxCustomParamType& in_rCustomParam) {
  if (!IsMonitoring(MonitorDataActionTriggered)) return;
  if (in_actionID == 0) return;
  VxMonitorDataCreator creator(MonitorDataActionTriggered, kActionTriggeredSize);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_playingID);
    Put(p, 8, in_actionID);
    Put(p, 12, in_gameObj);
    PutCustomParam(p, 20, in_rCustomParam);
  }
}

// Posts one resolved dialogue or similar choice; the caller picks the item type, while the layout
// stays the same: 36 bytes of fields, then the path with 4 bytes per entry. A path of 3 entries
// makes an item of 48 bytes.
void VxMonitor::Monitor_Dialogue(MonitorDataType in_eType, VxUniqueID in_objectID, VxUniqueID in_resolvedNodeID,
                                 VxUInt32 in_uPathLength, const VxUInt32* in_pPath, VxUInt32 in_uValueA,
                                 VxUInt16 in_uDraw, VxUInt16 in_uThreshold, VxUInt8 in_uWeighted, VxUInt32 in_uValueB,
                                 VxUInt32 in_uValueC) {
  if (in_objectID == 0) return;
  // A missing path must count as empty before the size is worked out, otherwise the item would
  // claim entries that nobody wrote.
  if (!in_pPath) in_uPathLength = 0;
  // A path too long for any item is refused by the writer (code 99); this keeps the size from
  // wrapping around first.
  if (in_uPathLength > 0x1FFFFFFFu) {
    // The largest length let through needs 4 * 0x1FFFFFFF + 36 bytes, which still fits 32 bits,
    // whereas 0x40000000 entries would wrap to an item of just 36. The true size may not fit the
    // parameter, so the highest value is reported.
    MonitorLargeMsg(0xFFFFFFFFu);
    return;
  }
  VxMonitorDataCreator creator(in_eType, 36u + 4u * in_uPathLength);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_objectID);
    Put(p, 8, in_resolvedNodeID);
    Put(p, 12, in_uPathLength);
    Put(p, 16, in_uValueA);
    Put(p, 20, in_uDraw);
    Put(p, 22, in_uThreshold);
    Put(p, 24, in_uWeighted);
    Put(p, 28, in_uValueB);
    Put(p, 32, in_uValueC);
    // Skipped for an empty path, where the pointer may be null.
    if (in_uPathLength) std::memcpy(p + 36, in_pPath, 4u * in_uPathLength);
  }
}

// ---- Parameters, switches and states ----------------------------------------------------------

void VxMonitor::Monitor_StateChanged(VxUniqueID in_stateGroup, VxUniqueID in_previousState, VxUniqueID in_newState) {
  VxMonitorDataCreator creator(MonitorDataState, 16);
  // Bytes() is null when nothing was reserved, so this test stands in for the early check that
  // other notifications make; here there is no costly preparation to save.
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_stateGroup);
    Put(p, 8, in_previousState);
    Put(p, 12, in_newState);
  }
}

void VxMonitor::Monitor_SwitchChanged(VxUniqueID in_switchGroup, VxUniqueID in_switchState, VxGameObjectID in_gameObj) {
  // Four bytes longer than the state item although it has no previous value, because the game
  // object takes 8 bytes, 12 to 19.
  VxMonitorDataCreator creator(MonitorDataSwitch, 20);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_switchGroup);
    Put(p, 8, in_switchState);
    Put(p, 12, in_gameObj);
  }
}

void VxMonitor::Monitor_ParamChanged(VxUInt32 in_eReason, VxUniqueID in_nodeID, bool in_bIsBus,
                                     VxGameObjectID in_gameObj) {
  // The fields up to the bus flag at 20 sit at the same offsets as in the item of
  // Monitor_SetParamNotif_Float; moving one here would break that likeness.
  VxMonitorDataCreator creator(MonitorDataParamChanged, 24);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_eReason);
    Put(p, 8, in_gameObj);
    Put(p, 16, in_nodeID);
    Put(p, 20, (VxUInt8)(in_bIsBus ? 1 : 0));
  }
}

void VxMonitor::Monitor_SetParamNotif_Float(VxUInt32 in_eReason, VxUniqueID in_nodeID, bool in_bIsBus,
                                            VxGameObjectID in_gameObj, VxReal32 in_fValue, VxUInt32 in_eValueMeaning,
                                            VxInt32 in_iTransitionTimeMs) {
  VxMonitorDataCreator creator(MonitorDataSetParam, 36);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_eReason);
    Put(p, 8, in_gameObj);
    Put(p, 16, in_nodeID);
    Put(p, 20, (VxUInt8)(in_bIsBus ? 1 : 0));
    // The value is stored as the bytes of a float, not converted; in_eValueMeaning behind it tells
    // the reader how to take it.
    Put(p, 24, in_fValue);
    Put(p, 28, in_eValueMeaning);
    Put(p, 32, in_iTransitionTimeMs);
  }
}

void VxMonitor::Monitor_BusNotification(VxUniqueID in_busID, VxUInt32 in_eKind, bool in_bFlag, VxUInt32 in_uIndex) {
  VxMonitorDataCreator creator(MonitorDataBusNotif, 16);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_busID);
    Put(p, 8, in_eKind);
    Put(p, 12, (VxUInt8)(in_bFlag ? 1 : 0));
    // Only the low 8 bits of the index are sent, as the field is one byte: 255 arrives unchanged,
    // 256 as 0.
    Put(p, 13, (VxUInt8)(in_uIndex & 0xFF));
  }
}

void VxMonitor::Monitor_PathEvent(VxPlayingID in_playingID, VxUniqueID in_soundID, VxUInt32 in_ePathEvent,
                                  VxUInt32 in_uIndex) {
  VxMonitorDataCreator creator(MonitorDataPath, 20);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_playingID);
    Put(p, 8, in_soundID);
    Put(p, 12, in_ePathEvent);
    Put(p, 16, in_uIndex);
  }
}

// ---- Banks and preparation --------------------------------------------------------------------

void VxMonitor::Monitor_BankNotif(VxUniqueID in_bankID, VxUniqueID in_secondID, VxUInt32 in_eReason, VxUInt32 in_uValue,
                                  const char* in_pszName) {
  const VxUInt16 uNameLen = StringLength(in_pszName, kMaxItemStringChars);
  // The name follows its length at 20. "Init" counts as 5 and gives 27 bytes; a bank without a
  // name gives 22.
  VxMonitorDataCreator creator(MonitorDataBank, 22u + uNameLen);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_eReason);
    Put(p, 8, in_bankID);
    Put(p, 12, in_secondID);
    Put(p, 16, in_uValue);
    Put(p, 20, uNameLen);
    PutString(p, 22, in_pszName, uNameLen);
  }
}

void VxMonitor::Monitor_EventPrepared(VxUniqueID in_eventID, VxUInt32 in_uPrepareCount) {
  VxMonitorDataCreator creator(MonitorDataEvent, 12);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_eventID);
    Put(p, 8, in_uPrepareCount);
  }
}

// Describes a bank from the slot's current fields, for loading and unloading alike. The slot is
// read during the call only, so it has to stay valid until this returns; an unload must therefore
// be posted before the slot is released.
void VxMonitor::Monitor_LoadedBank(const CVxUsageSlot* in_pSlot, bool in_bUnloaded) {
  if (!in_pSlot) return;
  VxMonitorDataCreator creator(MonitorDataSoundBank, kLoadedBankSize);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_pSlot->key.bankID);
    Put(p, 8, in_pSlot->key.bankType);
    Put(p, 12, (VxUInt32)kVxMemID_BankData & 0xFFu);  // the memory category of bank data (3)
    Put(p, 16, in_pSlot->m_uLoadedDataSize);
    Put(p, 20, in_pSlot->m_uLoadMemoryUsed);
    Put(p, 24, in_pSlot->NumLoadedItems());
    Put(p, 28, in_pSlot->m_uNumLoadedMedia);
    // The two flags are written as plain 0 or 1 bytes, and the hash follows them at 34 without
    // padding.
    p[32] = in_pSlot->WasLoadedAsABank() ? 1 : 0;
    p[33] = in_bUnloaded ? 1 : 0;
    std::memcpy(p + 34, in_pSlot->m_hash, sizeof in_pSlot->m_hash);
    // The hash occupies 34 to 49; the last two bytes are cleared so that the reader does not get
    // leftovers from the queue's memory.
    p[50] = 0;
    p[51] = 0;
  }
}

namespace {
// The audio format tag of a media copy's header; 0 when the header does not parse.
VxUInt16 FormatTagOf(const VxMediaInfo& in_info) {
  // A copy that has no data in memory, or is empty, cannot be parsed and gets tag 0, the same
  // answer as for a header that fails to parse.
  if (!in_info.pInMemoryData || in_info.uSize == 0) return 0;
  // The parser only points pFormat at the header it found, so the media data must stay in place
  // until the tag has been read.
  VxFileParser::FormatInfo format = {0, nullptr};
  VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0, uDataOffset = 0;
  if (VxFileParser::Parse(in_info.pInMemoryData, in_info.uSize, format, nullptr, uLoopStart, uLoopEnd, uDataSize,
                          uDataOffset, nullptr, nullptr, false) != VX_Success ||
      !format.pFormat)
    return 0;
  VxUInt16 uTag = 0;
  // Read bytewise because the header may lie at any address within the media data.
  std::memcpy(&uTag, &format.pFormat->wFormatTag, sizeof uTag);
  return uTag;
}
}  // namespace

void VxMonitor::Monitor_MediaPrepared(const VxMediaEntry& in_entry) {
  const VxUInt32 uCopies = in_entry.NumMedia();
  if (!IsMonitoring(MonitorDataMedia)) return;  // no header is parsed for nobody
  // The size is fixed from the count taken above, so the entry must neither gain nor lose copies
  // until the loop has ended: more would not be seen, fewer would be read past the end. Keeping it
  // still is up to the caller.
  VxMonitorDataCreator creator(MonitorDataMedia, kMediaItemHeadSize + kMediaCopyRecordSize * uCopies);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_entry.GetSourceID());
    Put(p, 8, uCopies);
    for (VxUInt32 i = 0; i < uCopies; ++i) {
      const VxMediaInfo& info = in_entry.MediaAt(i);
      // Records stand one after another behind the head, so copy 0 starts right at
      // kMediaItemHeadSize and copy 2 two record sizes later.
      VxUInt8* pRec = p + kMediaItemHeadSize + kMediaCopyRecordSize * i;
      // Who holds the copy: the bank's ID, all bits set for authoring, or 0 for every other case,
      // which includes a bank copy that has no slot.
      VxUInt32 uHolder = 0;
      if (info.eType == VxMediaInfo::Bank && info.owner.pSlot)
        uHolder = info.owner.pSlot->key.bankID;
      else if (info.eType == VxMediaInfo::Authoring)
        uHolder = 0xFFFFFFFFu;
      Put(pRec, 0, uHolder);
      Put(pRec, 4, info.uSize);
      // Each copy is parsed on its own, as copies of one source may come from different banks and
      // differ in format.
      Put(pRec, 8, FormatTagOf(info));
      pRec[10] = 0;
      pRec[11] = 0;
    }
  }
}

void VxMonitor::Monitor_GameSync(VxUniqueID in_groupID, VxUniqueID in_valueID, bool in_bPrepared,
                                 VxUInt32 in_eGroupType) {
  VxMonitorDataCreator creator(MonitorDataGameSync, 20);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_groupID);
    Put(p, 8, in_valueID);
    Put(p, 12, in_eGroupType);
    // One item type serves both directions: 1 when the value is prepared, 0 when it is not.
    Put(p, 16, (VxUInt8)(in_bPrepared ? 1 : 0));
  }
}

void VxMonitor::Monitor_PrepareNotif(VxUInt32 in_eReason, VxUniqueID in_objectID, VxUniqueID in_groupID,
                                     VxUInt32 in_eGroupType, VxUInt32 in_uValue) {
  VxMonitorDataCreator creator(MonitorDataPrepare, 24);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_eReason);
    Put(p, 8, in_objectID);
    Put(p, 12, in_groupID);
    Put(p, 16, in_eGroupType);
    Put(p, 20, in_uValue);
  }
}

// ---- Music and MIDI ---------------------------------------------------------------------------

namespace {
// The 56-byte music record: the head, eight words and the time at 44 (offsets 20..52).
void PostMusicRecord(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                     const VxUInt32 (&in_aWords)[8], VxInt32 in_iTimeMs) {
  // The last argument, 0, separates these records from the game-selected playlist item, which has
  // the same type with 1 and another layout. A reader must look at it before it uses any offset
  // past the head.
  VxMonitorDataCreator creator(MonitorDataMusic, 56, 0);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_playingID);
    Put(p, 8, in_gameObj);
    Put(p, 16, in_eReason);
    // Words at 20, 24, 28, 32, 36, 40, then the time at 44, then 48 and 52.
    const VxUInt32 aOffsets[8] = {20, 24, 28, 32, 36, 40, 48, 52};
    // The parameter is a reference to an array of exactly eight words, so the compiler rejects a
    // caller with fewer and the loop cannot run past the end. The time is kept out of the table
    // because it is signed and has its own place at 44.
    for (VxUInt32 i = 0; i < 8; ++i) Put(p, aOffsets[i], in_aWords[i]);
    Put(p, 44, in_iTimeMs);
  }
}
}  // namespace

void VxMonitor::Monitor_MusicSwitchTransNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                                              VxUInt32 in_uA, VxUInt32 in_uB, VxUInt32 in_uC, VxUInt32 in_uD,
                                              VxUInt32 in_uE, VxUInt32 in_uF, VxUInt32 in_uG, VxUInt32 in_uH,
                                              VxInt32 in_iTimeMs) {
  // A to F land at 20 to 40 and G and H at 48 and 52, on the far side of the time.
  const VxUInt32 aWords[8] = {in_uA, in_uB, in_uC, in_uD, in_uE, in_uF, in_uG, in_uH};
  PostMusicRecord(in_playingID, in_gameObj, in_eReason, aWords, in_iTimeMs);
}

void VxMonitor::Monitor_MusicTrackTransNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                                             VxUInt32 in_uA, VxUInt32 in_uB, VxUInt32 in_uC, VxUInt32 in_uD,
                                             VxInt32 in_iTimeMs) {
  // 20: 0; 24: A; 28: C; 32: D; 36: B; 40: 0; 48 and 52: 0.
  const VxUInt32 aWords[8] = {0, in_uA, in_uC, in_uD, in_uB, 0, 0, 0};
  // The values are not in argument order: B travels behind D, at 36. Swapping entries of the array
  // changes what the reader sees without any error here.
  PostMusicRecord(in_playingID, in_gameObj, in_eReason, aWords, in_iTimeMs);
}

void VxMonitor::Monitor_MusicPlaylistTransNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                                VxUInt32 in_eReason, VxUInt32 in_uA, VxUInt32 in_uB, VxUInt32 in_uC,
                                                VxUInt32 in_uD, VxInt32 in_iTimeMs) {
  // 20: A; 24: B; 28 and 32: 0; 36: C; 40: D; 48 and 52: 0.
  const VxUInt32 aWords[8] = {in_uA, in_uB, 0, 0, in_uC, in_uD, 0, 0};
  // The same record as for switches and tracks; the two words in the middle stay 0, so that C and
  // D arrive at 36 and 40.
  PostMusicRecord(in_playingID, in_gameObj, in_eReason, aWords, in_iTimeMs);
}

void VxMonitor::Monitor_MusicPlaylistGameSelectNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                                     VxUInt32 in_eReason, VxUniqueID in_nodeID, VxUInt16 in_uFirstIndex,
                                                     bool in_bFirstFlag, VxUInt16 in_uSecondIndex,
                                                     bool in_bSecondFlag) {
  // Kind 1 of the music type, with 32 bytes instead of 56. Its node ID stands at 20, where the
  // transition records have their first word.
  VxMonitorDataCreator creator(MonitorDataMusic, 32, 1);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_playingID);
    Put(p, 8, in_gameObj);
    Put(p, 16, in_eReason);
    Put(p, 20, in_nodeID);
    // Each index takes 16 bits with its flag in the byte after it, the first pair at 24 and 26,
    // the second at 28 and 30.
    Put(p, 24, in_uFirstIndex);
    Put(p, 26, (VxUInt8)(in_bFirstFlag ? 1 : 0));
    Put(p, 28, in_uSecondIndex);
    Put(p, 30, (VxUInt8)(in_bSecondFlag ? 1 : 0));
  }
}

void VxMonitor::Monitor_MidiTargetNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                                        VxUniqueID in_nodeID, VxUniqueID in_midiTargetID, VxInt32 in_iValue) {
  // Kind 0 of the MIDI type. The event item below is 32 bytes long as well, so size does not tell
  // them apart; only the kind does.
  VxMonitorDataCreator creator(MonitorDataMidi, 32, 0);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_playingID);
    Put(p, 8, in_gameObj);
    Put(p, 16, in_eReason);
    Put(p, 20, in_nodeID);
    Put(p, 24, in_midiTargetID);
    Put(p, 28, in_iValue);
  }
}

void VxMonitor::Monitor_MidiEvent(const VxMidiEventEx& in_midiEvent, VxGameObjectID in_gameObj, VxUniqueID in_trackID,
                                  VxUniqueID in_midiTargetID) {
  VxMonitorDataCreator creator(MonitorDataMidi, 32, 1);
  if (VxUInt8* p = creator.Bytes()) {
    // The record is copied as a block into 4 to 15 and the game object follows at 16. A larger
    // record would be overwritten in part by that ID, which the assertion catches at compile time.
    static_assert(sizeof(VxMidiEventEx) == 12, "MIDI event record");
    std::memcpy(p + 4, &in_midiEvent, sizeof(VxMidiEventEx));
    Put(p, 16, in_gameObj);
    Put(p, 24, in_trackID);
    Put(p, 28, in_midiTargetID);
  }
}

// ---- Plug-ins and memory pools ----------------------------------------------------------------

void VxMonitor::Monitor_PluginSendData(const void* in_pData, VxUInt32 in_uSize, VxUniqueID in_nodeID,
                                       VxUInt32 in_eContextKind, VxGameObjectID in_gameObj, VxPluginID in_pluginID,
                                       VxUniqueID in_fxObjectID, bool in_bIsShareSet) {
  // An empty block is not worth an item, and a null pointer could not be copied.
  if (in_uSize == 0 || !in_pData) return;
  // A size that would wrap the item's total is beyond any item the queue takes.
  if (in_uSize > 0x7FFFFFFFu - 36u) {
    // Adding 36 to a size near the top of the range would wrap, 0xFFFFFFFF giving an item of 35
    // bytes, and the copy would then run far past it. The report names the plug-in's own size,
    // without the 36.
    MonitorLargeMsg(in_uSize);
    return;
  }
  VxProfileDataCreator creator(MonitorDataPlugin, 36u + in_uSize);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_nodeID);
    Put(p, 8, in_eContextKind);
    Put(p, 12, in_gameObj);
    Put(p, 20, in_pluginID);
    Put(p, 24, in_fxObjectID);
    Put(p, 28, (VxUInt8)(in_bIsShareSet ? 1 : 0));
    // The number stored is that of the data bytes alone, so the reader finds the end of the block
    // at 36 plus this value.
    Put(p, 32, in_uSize);
    std::memcpy(p + 36, in_pData, in_uSize);
  }
}

namespace {
// Counts characters for both buffers below, the wide one and the UTF-16 one, so a name that fits
// the first conversion has the same room in the second.
constexpr VxInt32 kMaxPoolNameChars = 260;

// Writes one name item: the pool index, the length in 16-bit units and the units from 10 on. A
// length of 0 is allowed and leaves the name empty.
void PostPoolName(VxUInt32 in_uPoolIndex, const VxUtf16* in_pName, VxUInt16 in_uLength) {
  VxMonitorDataCreator creator(MonitorDataMemoryPoolName, 10u + 2u * in_uLength);
  if (VxUInt8* p = creator.Bytes()) {
    Put(p, 4, in_uPoolIndex);
    Put(p, 8, in_uLength);
    std::memcpy(p + 10, in_pName, 2u * in_uLength);
  }
}
}  // namespace

void VxMonitor::Monitor_SetPoolName(VxUInt32 in_uPoolIndex, const wchar_t* in_pszName) {
  // Leaves before the conversion when there is no monitor to post to or no name to send.
  if (!Get() || !in_pszName) return;
  VxUtf16 aName[kMaxPoolNameChars];
  const VxInt32 n = VXPLATFORM::VxConvertString(aName, in_pszName, kMaxPoolNameChars);
  // When the conversion fails, the item is still posted with length 0; the narrow overload instead
  // posts nothing if its own conversion yields no characters.
  PostPoolName(in_uPoolIndex, aName, (VxUInt16)(n > 0 ? n : 0));
}

// Widens the name and hands it to the wide overload, which does the UTF-16 conversion and the
// posting, so the item is built in one place.
void VxMonitor::Monitor_SetPoolName(VxUInt32 in_uPoolIndex, const char* in_pszName) {
  if (!Get() || !in_pszName) return;
  wchar_t szWide[kMaxPoolNameChars];
  const VxInt32 n = VXPLATFORM::VxCharToWideChar(in_pszName, kMaxPoolNameChars, szWide);
  // Ensures a terminator even if the name filled the whole buffer, since the wide overload expects
  // a terminated string.
  szWide[kMaxPoolNameChars - 1] = 0;
  if (n <= 0) return;
  Monitor_SetPoolName(in_uPoolIndex, szWide);
}

// ---- Streaming devices ------------------------------------------------------------------------

void VxMonitor::Monitor_StreamMgrInit(const VxStreamMgrSettings&) {}

void VxMonitor::Monitor_StreamingDeviceInit(VxDeviceID in_deviceID, const VxDeviceSettings& in_settings) {
  // Held while the copy is stored, so that a recap on another thread cannot walk the table while
  // it changes.
  VxAutoLock<CVxLock> lock(s_deviceSettingsLock);
  // When the copy cannot be allocated the profiler simply does not list the device.
  s_deviceSettings.Set(in_deviceID, in_settings);
}

// Drops the copy with the device, so later recaps no longer list it. This must follow the device's
// init call, or the copy would stay behind.
void VxMonitor::Monitor_StreamingDeviceDestroyed(VxDeviceID in_deviceID) {
  VxAutoLock<CVxLock> lock(s_deviceSettingsLock);
  s_deviceSettings.Unset(in_deviceID);
}

void VxMonitor::Monitor_StreamMgrTerm() {
  VxAutoLock<CVxLock> lock(s_deviceSettingsLock);
  // Frees the whole table, including devices that were never reported as destroyed.
  s_deviceSettings.Term();
}

// Hands out a copy rather than a pointer, because another thread may remove the entry as soon as
// the lock is released. When it returns false, out_settings has not been touched.
bool VxMonitor::GetStreamingDeviceSettings(VxDeviceID in_deviceID, VxDeviceSettings& out_settings) {
  VxAutoLock<CVxLock> lock(s_deviceSettingsLock);
  const VxDeviceSettings* pSettings = s_deviceSettings.Exists(in_deviceID);
  if (!pSettings) return false;
  out_settings = *pSettings;
  return true;
}

VxUInt32 VxMonitor::NumStreamingDevices() {
  VxAutoLock<CVxLock> lock(s_deviceSettingsLock);
  // The number can be out of date once the lock is released, so it must not serve as a promise of
  // how many entries a later walk will meet.
  return s_deviceSettings.Length();
}

// Posts one item for each known device. True means that every device was posted, which also holds
// for an empty table; false means that a reservation failed part way, and the items posted before
// it stay posted, so a repeated call sends them again.
bool VxMonitor::PostStreamingDeviceSettings() {
  // Held over the whole walk, since a device added or removed in between could invalidate the
  // iterator. Nothing called from the loop may come back to a function that takes this lock.
  VxAutoLock<CVxLock> lock(s_deviceSettingsLock);
  for (auto it = s_deviceSettings.Begin(); it != s_deviceSettings.End(); ++it) {
    // The writer is created anew in each round and publishes its item at the end of that round,
    // before the next reservation.
    VxMonitorDataCreator creator(MonitorDataInit, kInitItemSize, Init_DeviceSettings);
    VxUInt8* p = creator.Bytes();
    if (!p) return false;
    VxMonitorData::DeviceSettingsData snapshot;
    snapshot.Update((*it)->Assoc.item, (VxDeviceID)(*it)->Assoc.key);
    // The item has a fixed size for all init records, so what the snapshot does not fill must read
    // as zero. Clearing comes first, the snapshot then covers its part; it must not be larger than
    // kInitItemSize - 4.
    std::memset(p + 4, 0, kInitItemSize - 4);
    std::memcpy(p + 4, &snapshot, sizeof(snapshot));
  }
  return true;
}

// Releases both tables when the monitor goes. The device table is emptied under its lock, but the
// name table has none, so no registration or recap may be running at this time.
void VxMonitor::TermNotificationTables() {
  Monitor_StreamMgrTerm();
  s_gameObjectNames.Term();
}
