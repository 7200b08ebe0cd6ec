// VxResourceMonitor: the game's own summary of the engine's load, without any authoring tool:
// CPU use of the frame and of the plug-ins, the voice counts and the active events. The game
// registers plain callbacks; each audio frame calls every one of them with the summary. Static
// members only; the registrations live from Register until Destroy (engine termination).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

struct VxResourceMonitorDataSummary {
  VxReal32 totalCPU = 0.0f;   // percent of the frame's real-time budget
  VxReal32 pluginCPU = 0.0f;  // the plug-ins' share, percent of the same budget
  VxUInt32 physicalVoices = 0;
  VxUInt32 virtualVoices = 0;
  VxUInt32 totalVoices = 0;
  VxUInt32 nbActiveEvents = 0;
};

class VxResourceMonitor {
 public:
  typedef void (*ResourceMonitorCallbackFunc)(const VxResourceMonitorDataSummary* in_pSummary);

  // Game threads; take the global lock for the whole call (wait for the current frame).
  // Register: VX_Fail before the engine is initialised, VX_InsufficientMemory when the list cannot
  // grow (allocates, category 0); a registration also enables the instrumentation timers, which
  // give the plug-in figure. Duplicates are allowed and called once each.
  static VXRESULT Register(ResourceMonitorCallbackFunc in_pCallback);
  // VX_Fail before the engine is initialised; VX_InvalidParameter when the callback is not
  // registered (nothing changes); otherwise its first registration goes and the timers are
  // disabled once.
  static VXRESULT Unregister(ResourceMonitorCallbackFunc in_pCallback);

  // Audio thread, once per frame (global lock held): calls every callback, last registered
  // first, with the summary. No allocation; the callbacks must not block.
  static void Callback();
  static bool HasSubscribers() { return s_aFuncs.Length() != 0; }
  static const VxResourceMonitorDataSummary* GetDataSummary() { return &s_dataSummary; }

  // One field each; no lock, no allocation (audio thread).
  static void SetTotalCPU(VxReal32 in_f) { s_dataSummary.totalCPU = in_f; }
  static void SetPluginCPU(VxReal32 in_f) { s_dataSummary.pluginCPU = in_f; }
  static void SetPhysicalVoices(VxUInt32 in_u) { s_dataSummary.physicalVoices = in_u; }
  static void SetVirtualVoices(VxUInt32 in_u) { s_dataSummary.virtualVoices = in_u; }
  static void SetTotalVoices(VxUInt32 in_u) { s_dataSummary.totalVoices = in_u; }
  static void SetNbActiveEvents(VxUInt32 in_u) { s_dataSummary.nbActiveEvents = in_u; }

  // Engine termination: the timers are disabled once per registration left, then the list is
  // freed. Safe without registrations.
  static void Destroy();

 private:
  static VxResourceMonitorDataSummary s_dataSummary;
  static VxArray<ResourceMonitorCallbackFunc, ResourceMonitorCallbackFunc, VxArrayAllocatorNoAlign<VxMemID_Object>>
      s_aFuncs;
};
