// Global callbacks: engine components and plug-ins hook into fixed points of the engine's life and
// of every audio frame. A registration creates one record per location; the record is also the
// global plug-in context the callback receives. Synchronous callbacks are called and return;
// asynchronous ones return a job the frame waits for, and are allowed only at the six per-frame
// locations. Callbacks of a location run in registration order.
//
// Registration takes the global lock; the call points run under it (frame locations) or on the
// thread that initialises, terminates, suspends or recaps. A callback may unregister only its own
// record while its location is being called.
#pragma once

#include "jobs/VxJobMgr.h"
#include "soundengine/VxGlobalPluginContext.h"

enum VxGlobalCallbackLocation : VxUInt32 {
  VxGlobalCallbackLocation_Register = 1 << 0,
  VxGlobalCallbackLocation_Begin = 1 << 1,
  VxGlobalCallbackLocation_PreProcessMessageQueue = 1 << 2,
  VxGlobalCallbackLocation_PostMessagesProcessed = 1 << 3,
  VxGlobalCallbackLocation_BeginRender = 1 << 4,
  VxGlobalCallbackLocation_EndRender = 1 << 5,
  VxGlobalCallbackLocation_End = 1 << 6,
  VxGlobalCallbackLocation_Term = 1 << 7,
  VxGlobalCallbackLocation_Monitor = 1 << 8,
  VxGlobalCallbackLocation_MonitorRecap = 1 << 9,
  VxGlobalCallbackLocation_Init = 1 << 10,
  VxGlobalCallbackLocation_Suspend = 1 << 11,
  VxGlobalCallbackLocation_WakeupFromSuspend = 1 << 12,
  VxGlobalCallbackLocation_Num = 13
};

typedef VX::JobMgr::Job (*VxGlobalCallbackAsyncFunc)(VX::IVxGlobalPluginContext* in_pContext,
                                                     VxGlobalCallbackLocation in_eLocation, void* in_pCookie);

// One registration at one location: the callback's context, the callback and its cookie.
struct VxGlobalCallbackRecord : public CVxGlobalPluginContext {
  VxGlobalCallbackRecord(VxUInt32 in_uPluginID, void* in_pCallback, void* in_pCookie)
      : CVxGlobalPluginContext(in_uPluginID), pCallback(in_pCallback), pCookie(in_pCookie), pNextItem(nullptr) {}
  void* pCallback;  // a VxGlobalCallbackFunc or a VxGlobalCallbackAsyncFunc
  void* pCookie;
  VxGlobalCallbackRecord* pNextItem;
};

// The merged form of a plug-in ID.
constexpr VxUInt32 VxMakePluginID(VxUInt32 in_eType, VxUInt32 in_uCompany, VxUInt32 in_uPlugin) {
  return (in_eType & 0xFF) + in_uCompany * 16u + in_uPlugin * 65536u;
}

namespace VX {
namespace SoundEngine {
// Locations are bit sets below 8192. Register: code 195 and VX_InvalidParameter for a bad set or a
// null callback; VX_InsufficientMemory when a record cannot be allocated (earlier bits stay).
// Allocates; takes the global lock.
VXRESULT RegisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation, void* in_pCookie = nullptr,
                                VxUInt32 in_eType = 0, VxUInt32 in_ulCompanyID = 0, VxUInt32 in_ulPluginID = 0);
// Removes the first record of the callback at each location of the set; VX_Success when one went.
VXRESULT UnregisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation);
// As above, for the six per-frame locations only (VX_InvalidParameter at the others).
VXRESULT RegisterGlobalAsyncCallback(VxGlobalCallbackAsyncFunc in_pCallback, VxUInt32 in_eLocation,
                                     void* in_pCookie = nullptr, VxUInt32 in_eType = 0, VxUInt32 in_ulCompanyID = 0,
                                     VxUInt32 in_ulPluginID = 0);
VXRESULT UnregisterGlobalAsyncCallback(VxGlobalCallbackAsyncFunc in_pCallback, VxUInt32 in_eLocation);
}  // namespace SoundEngine
}  // namespace VX

// Call points. One location (a single bit) each.
// Synchronous locations only (Register, Term, Monitor, MonitorRecap, Init, Suspend, Wakeup).
void _CallGlobalExtensions(VxUInt32 in_eLocation);
// Per-frame locations: calls every async callback, then every sync one; the job completes when
// every async callback's job has. No allocation besides the join job.
VX::JobMgr::Job _CallGlobalExtensionsAsync(VxUInt32 in_eLocation);
void _CallSyncGlobalExtensionsByLocationIndex(VxUInt32 in_eLocation, VxUInt32 in_uIndex);
// Removes and frees every record (engine termination, after the Term callbacks).
void _TermGlobalExtensions();
// Records at a location index (tests and diagnostics).
VxUInt32 _NumGlobalExtensions(VxUInt32 in_uIndex, bool in_bAsync);
