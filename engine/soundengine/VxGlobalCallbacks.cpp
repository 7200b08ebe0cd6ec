/*
 * Keeps two tables of linked record lists, one for synchronous and one for asynchronous callbacks,
 * indexed by the bit number of the location. The public register and unregister functions funnel
 * into GenericRegister and GenericUnregister, which split a location set into single bits and edit
 * one list per bit under the global lock. The call functions go the other way: they turn one bit
 * into an index and walk that list, and the asynchronous path also runs the synchronous list of
 * its location. _TermGlobalExtensions empties both tables.
 */
#include "soundengine/VxGlobalCallbacks.h"

#include "base/VxListBare.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

namespace {

typedef VxListBare<VxGlobalCallbackRecord, VxListBareNextItem<VxGlobalCallbackRecord>, VxCountPolicyWithCount>
    RecordList;

// Synchronous and asynchronous records per location index (program-load lifetime; empty lists
// until the first registration, so that the integration may register before Init).
RecordList g_aBehavioralExtensions[VxGlobalCallbackLocation_Num];
RecordList g_aAsyncBehavioralExtensions[VxGlobalCallbackLocation_Num];

// Indexes 1 to 6, Begin to End, accept asynchronous callbacks. The entries must keep the order of
// the location bits, since the table is read with the bit number.
constexpr bool g_bAllowedAsyncCallbacks[VxGlobalCallbackLocation_Num] = {false, true,  true,  true,  true,
                                                                         true,  true,  false, false, false,
                                                                         false, false, false};
// One above the largest legal set: 1 << 13 is 8192, and all 13 bits together make 8191.
constexpr VxUInt32 kLocationLimit = 1u << VxGlobalCallbackLocation_Num;

// __builtin_ctz is undefined for 0, so 0 maps to 32, which then fails the call functions' test
// against VxGlobalCallbackLocation_Num.
VxUInt32 LowestBitIndex(VxUInt32 in_u) { return in_u ? (VxUInt32)__builtin_ctz(in_u) : 32u; }

VXRESULT GenericRegister(void* in_pCallback, VxUInt32 in_eLocation, void* in_pCookie, VxUInt32 in_eType,
                         VxUInt32 in_uCompany, VxUInt32 in_uPlugin, bool in_bAsync) {
  if (in_eLocation >= kLocationLimit || !in_pCallback) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, in_pCallback ? "in_eLocation" : "in_pCallback",
                        "VX::SoundEngine::RegisterGlobalCallback", MsgContext(0, VX_INVALID_GAME_OBJECT, 0));
    return VX_InvalidParameter;
  }
  CVxFunctionCritical lock;
  VXRESULT eResult = VX_Success;
  const VxUInt32 uPluginID = VxMakePluginID(in_eType, in_uCompany, in_uPlugin);
  // uBits & (uBits - 1) clears the lowest set bit: 18 gives index 1, then 18 & 17 leaves 16 for
  // index 4, then 0 ends the loop. An empty set adds nothing and returns VX_Success.
  for (VxUInt32 uBits = in_eLocation; uBits && eResult == VX_Success; uBits &= uBits - 1) {
    const VxUInt32 uIndex = LowestBitIndex(uBits);
    // A refused location ends the loop, but records already added for lower bits stay registered.
    if (in_bAsync && !g_bAllowedAsyncCallbacks[uIndex]) {
      eResult = VX_InvalidParameter;
      break;
    }
    VxGlobalCallbackRecord* pRecord =
        VxNew(VxMemID_SoundEngine, VxGlobalCallbackRecord(uPluginID, in_pCallback, in_pCookie));
    if (!pRecord) {
      eResult = VX_InsufficientMemory;
      break;
    }
    (in_bAsync ? g_aAsyncBehavioralExtensions : g_aBehavioralExtensions)[uIndex].AddLast(pRecord);
    // The whole set is tested, not the current bit, so a set with Register in it calls the
    // callback once per location, each time with that location's own record. Register | Term makes
    // two calls.
    if (!in_bAsync && (in_eLocation & VxGlobalCallbackLocation_Register))
      ((VxGlobalCallbackFunc)in_pCallback)(pRecord, VxGlobalCallbackLocation_Register, in_pCookie);
  }
  return eResult;
}

VXRESULT GenericUnregister(void* in_pCallback, VxUInt32 in_eLocation, bool in_bAsync) {
  if (in_eLocation >= kLocationLimit) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_eLocation",
                        "VX::SoundEngine::UnregisterGlobalCallback", MsgContext(0, VX_INVALID_GAME_OBJECT, 0));
    return VX_InvalidParameter;
  }
  CVxFunctionCritical lock;
  // Stays the result when no list holds the callback or the set is empty.
  VXRESULT eResult = VX_InvalidParameter;
  for (VxUInt32 uBits = in_eLocation; uBits; uBits &= uBits - 1) {
    const VxUInt32 uIndex = LowestBitIndex(uBits);
    if (in_bAsync && !g_bAllowedAsyncCallbacks[uIndex]) return VX_InvalidParameter;
    RecordList& list = (in_bAsync ? g_aAsyncBehavioralExtensions : g_aBehavioralExtensions)[uIndex];
    for (RecordList::IteratorEx it = list.BeginEx(); it != list.End(); ++it) {
      // Only the function pointer is compared; a callback registered twice with different cookies
      // loses its oldest record first.
      if ((*it)->pCallback != in_pCallback) continue;
      VxGlobalCallbackRecord* pRecord = *it;
      // Unlinks before deleting because the link, pNextItem, is inside the record.
      list.Erase(it);
      VxDelete(VxMemID_SoundEngine, pRecord);
      eResult = VX_Success;
      break;
    }
  }
  return eResult;
}

}  // namespace

namespace VX {
namespace SoundEngine {

VXRESULT RegisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation, void* in_pCookie,
                                VxUInt32 in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID) {
  return GenericRegister((void*)in_pCallback, in_eLocation, in_pCookie, in_eType, in_ulCompanyID, in_ulPluginID, false);
}
VXRESULT UnregisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation) {
  return GenericUnregister((void*)in_pCallback, in_eLocation, false);
}
VXRESULT RegisterGlobalAsyncCallback(VxGlobalCallbackAsyncFunc in_pCallback, VxUInt32 in_eLocation, void* in_pCookie,
                                     VxUInt32 in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID) {
  return GenericRegister((void*)in_pCallback, in_eLocation, in_pCookie, in_eType, in_ulCompanyID, in_ulPluginID, true);
}
VXRESULT UnregisterGlobalAsyncCallback(VxGlobalCallbackAsyncFunc in_pCallback, VxUInt32 in_eLocation) {
  return GenericUnregister((void*)in_pCallback, in_eLocation, true);
}

}  // namespace SoundEngine
}  // namespace VX

void _CallSyncGlobalExtensionsByLocationIndex(VxUInt32 in_eLocation, VxUInt32 in_uIndex) {
  if (in_uIndex >= VxGlobalCallbackLocation_Num) return;
  RecordList& list = g_aBehavioralExtensions[in_uIndex];
  for (RecordList::Iterator it = list.Begin(); it != list.End();) {
    // A copy, and the iterator advanced before the call: the callback may unregister itself.
    VxGlobalCallbackRecord local(**it);
    ++it;
    VxGlobalCallbackFunc pfn = (VxGlobalCallbackFunc)local.pCallback;
    const VxGlobalCallbackLocation eLocation = (VxGlobalCallbackLocation)in_eLocation;
    // Register and Term are called bare; at the other locations the call sits in an
    // instrumentation scope that carries the record's plug-in ID.
    if (in_eLocation == VxGlobalCallbackLocation_Register || in_eLocation == VxGlobalCallbackLocation_Term) {
      pfn(&local, eLocation, local.pCookie);
    } else {
      VX::Instrument::Scope scope(local.PluginID(), "Global Extension");
      pfn(&local, eLocation, local.pCookie);
    }
  }
}

void _CallGlobalExtensions(VxUInt32 in_eLocation) {
  const VxUInt32 uIndex = LowestBitIndex(in_eLocation);
  VX_ASSERT(uIndex < VxGlobalCallbackLocation::VxGlobalCallbackLocation_Num);
  if (uIndex >= VxGlobalCallbackLocation_Num) return;
  // Asynchronous locations must go through _CallGlobalExtensionsAsync; from here their
  // asynchronous list would be passed over.
  VX_ASSERT(!g_bAllowedAsyncCallbacks[uIndex]);
  _CallSyncGlobalExtensionsByLocationIndex(in_eLocation, uIndex);
}

VX::JobMgr::Job _CallGlobalExtensionsAsync(VxUInt32 in_eLocation) {
  const VxUInt32 uIndex = LowestBitIndex(in_eLocation);
  VX_ASSERT(uIndex < VxGlobalCallbackLocation_Num && g_bAllowedAsyncCallbacks[uIndex] && "g_bAllowedAsyncCallbacks[uIndex]");
  if (uIndex >= VxGlobalCallbackLocation_Num || !g_bAllowedAsyncCallbacks[uIndex]) return VX::JobMgr::Job();
  VX::JobMgr::Job result;
  RecordList& list = g_aAsyncBehavioralExtensions[uIndex];
  if (!list.IsEmpty()) {
    // The jobs live on the stack; beyond a chunk, the jobs so far are joined into the first slot.
    constexpr VxUInt32 kChunk = 32;
    VX::JobMgr::Job jobs[kChunk];
    VxUInt32 uCount = 0;
    for (RecordList::Iterator it = list.Begin(); it != list.End(); ++it) {
      // With 40 callbacks, the 33rd finds the array full: 32 jobs become one in slot 0, the
      // remaining 8 fill slots 1 to 8, and the final join takes 9.
      if (uCount == kChunk) {
        VX::JobMgr::Job joined = VX::JobMgr::WhenAll(jobs, uCount, "CallGlobalExt WhenAll", 1);
        for (VxUInt32 i = 0; i < uCount; ++i) jobs[i] = VX::JobMgr::Job();
        jobs[0] = static_cast<VX::JobMgr::Job&&>(joined);
        uCount = 1;
      }
      VxGlobalCallbackRecord* pRecord = *it;
      jobs[uCount++] = ((VxGlobalCallbackAsyncFunc)pRecord->pCallback)(pRecord, (VxGlobalCallbackLocation)in_eLocation,
                                                                       pRecord->pCookie);
    }
    result = VX::JobMgr::WhenAll(jobs, uCount, "CallGlobalExt WhenAll", 1);
  }
  // The synchronous callbacks start once every asynchronous one has returned its job, but those
  // jobs may still be running.
  _CallSyncGlobalExtensionsByLocationIndex(in_eLocation, uIndex);
  return result;
}

void _TermGlobalExtensions() {
  RecordList* apLists[2] = {g_aBehavioralExtensions, g_aAsyncBehavioralExtensions};
  for (RecordList* pLists : apLists) {
    for (VxUInt32 i = 0; i < VxGlobalCallbackLocation_Num; ++i) {
      while (VxGlobalCallbackRecord* p = pLists[i].First()) {
        pLists[i].RemoveFirst();
        VxDelete(VxMemID_SoundEngine, p);
      }
    }
  }
}

VxUInt32 _NumGlobalExtensions(VxUInt32 in_uIndex, bool in_bAsync) {
  if (in_uIndex >= VxGlobalCallbackLocation_Num) return 0;
  return (in_bAsync ? g_aAsyncBehavioralExtensions : g_aBehavioralExtensions)[in_uIndex].Length();
}
