// CVxOutputMgr: the static owner of every output device. It starts each device's sink with the
// fallback ladder (the share set asked for, then "System", then the silent sink), keeps the devices
// in one list with the primary first, routes busses to devices through listener sets, decides each
// pass how many buffers to render, retries lost sinks at the retry points of each second, and runs
// suspend, wake-up and silent mode, in which the "VX Suspended" thread keeps the engine ticking.
// Audio thread under the global lock, except Init, Term, ResetMainDevice and the suspended thread.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "lower/VxRamp.h"
#include "output/VxDevice.h"
#include "output/VxPacingClock.h"

class VxDevice;
namespace VX {
class CVxBusCtx;
}

// The device-status callback: (global plug-in context, share-set ID, device ID, event, result).
typedef void (*VxDeviceStatusCallbackFunc)(VX::IVxGlobalPluginContext* in_pContext, VxUInt32 in_uShareSetID,
                                           VxUInt32 in_uDeviceID, VX::VxAudioDeviceEvent in_eEvent, VXRESULT in_eResult);

class CVxOutputMgr {
 public:
  // ---- Master volume (applied to every device) ----
  // The next gain; the previous one follows at the end of each frame.
  static void SetMasterVolume(VxReal32 in_fVolume) { s_masterVolume.fNext = in_fVolume; }
  static VxRamp GetMasterVolume() { return s_masterVolume; }

  // ---- Device-status callback ----
  static void SetSinkCallback(VxDeviceStatusCallbackFunc in_pCallback) { s_pSinkCallback = in_pCallback; }
  // Calls it, when set, with the settings' share set and device ID.
  static void CallSinkCallback(const VxOutputSettings& in_settings, VX::VxAudioDeviceEvent in_eEvent, VXRESULT in_eResult);

  // Creates or replaces the main device: its sink from the share set asked for, else "System",
  // else the silent sink. The same settings on a running main device change nothing. Allocates.
  static VXRESULT InitMainDevice(const VxOutputSettings& in_settings);
  // The sink of a device with the fallback ladder: the share set's sink; on VX_IDNotFound,
  // VX_NotCompatible or VX_PluginNotRegistered the "System" share set (VX_PartialSuccess with
  // io_pDevice set to the running "System" device when there is one); the silent sink for a
  // device that is not compatible (active) or not found (silent); VX_InsufficientMemory as is.
  static VXRESULT InitSink(VxDevice*& io_pDevice);
  // Default speaker angles, the listener check of devices sharing a share set (code 93 and
  // VX_NoDistinctListener), then the device joins the list (the primary first). Allocates.
  static VXRESULT InitDevice(VxDevice* in_pDevice, const VxListenerSet& in_listeners);
  // Creates, starts and lists one device; VX_PartialSuccess when that output exists already.
  // io_settings has its default IDs resolved. Allocates.
  static VXRESULT _AddOutputDevice(VxOutputDeviceID in_id, VxOutputSettings& io_settings,
                                   const VxListenerSet& in_listeners, bool in_bPrimary, bool in_bDefault);
  // Share set 0 becomes "System"; the device ID becomes the one the share set's sink lists as
  // default (else its first), or 0 when it lists none or the query fails (which reports code 126
  // for a share set that is not loaded). Room for 20 descriptions on the stack; no allocation.
  static void ReplaceIDForDefaultDevice(VxUniqueID& io_shareSet, VxUInt32& io_uDeviceID);
  // The lookup with default IDs resolved in place; with the fallback, a default device ID finds
  // the first device of the share set.
  static VxDevice* GetDevice(VxUniqueID& io_shareSet, VxUInt32& io_uDeviceID, bool in_bFallback);
  // The device's listeners become the set's; the assigned listeners are their union.
  static void SetListenersOnDevice(const VxListenerSet& in_listeners, VxDevice* in_pDevice);
  static void UnsetListenersOnDevice(VxDevice* in_pDevice);
  static const VxListenerSet& AssignedListeners() { return s_assignedListeners; }
  static VxDevice* FindDeviceOfType(VxUniqueID in_shareSet);
  // Calls the function on every device whose sink plug-in and share set are the given ones (the
  // edits of an audio-device share set reach its running devices so).
  template <class Fn>
  static void ForEachDeviceMatching(VxUInt32 in_uPluginID, VxUniqueID in_shareSet, Fn in_fn) {
    for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i)
      if (pDevice->GetSinkPluginID() == in_uPluginID && pDevice->Settings().audioDeviceShareset == in_shareSet) in_fn(*pDevice);
  }
  static VxDevice* GetPluginDevice(VxUInt32 in_uPluginID);
  // Start-up: the suspended thread and its event, then, when no device exists yet, a placeholder
  // primary device (output ID 0xFFFFFFFF00000000) on the silent sink until the main device exists. VX_Fail when the thread
  // does not start, VX_InsufficientMemory. Allocates.
  static VXRESULT Init();
  // Every device is closed (status callback, the primary last) and deleted; the suspended thread
  // ends. Blocks until it has.
  static void Term();

  enum MainDeviceState : VxUInt32 { eMainDeviceWaiting = 0, eMainDeviceReady = 1, eMainDeviceFailed = 2 };
  enum SuspendState : VxUInt32 { eSuspendNone = 0, eSuspendPending = 1, eSuspendActive = 2, eWakeupPending = 3 };
  static MainDeviceState GetMainDeviceState() { return s_eMainDeviceState; }
  static bool MainDeviceInitialized() { return s_eMainDeviceState == eMainDeviceReady; }
  static bool WaitingForMainDevice() { return s_eMainDeviceState == eMainDeviceWaiting; }
  // True while the primary device plays into a sink of its own (not the silent one).
  static bool MainDeviceRunning() {
    const VxDevice* pPrimary = GetPrimaryDevice();
    return pPrimary && pPrimary->HasSink() && !pPrimary->IsSecondaryOutput();
  }
  static SuspendState GetSuspendState() { return s_eSuspendState; }
  static VxUInt32 GetSuspendDelay() { return s_uSuspendDelay; }

  // Suspends or wakes the engine. A request for the current state changes at most the render
  // flag (VX_PartialSuccess); a delay of one tick or more is carried out by ManageDevicesState
  // once it has run down (VX_PartialSuccess); otherwise at once. No allocation.
  static VXRESULT SetDeviceSuspended(bool in_bSuspend, bool in_bRender, VxUInt32 in_uDelayMs);
  // Every device goes to the silent sink (eDeviceSilent), code 170 when notified, and the
  // suspended thread starts ticking. The first device failure is returned.
  static VXRESULT StartSilentMode(bool in_bRender, bool in_bNotify);
  // Every device needs its sink again, recreated at once. True when some device paces again.
  static bool ExitSilentMode();
  static bool IsSilentMode() { return __atomic_load_n(&s_bAllSecondaryOutputs, __ATOMIC_ACQUIRE); }
  // Asks for a reset of the main device at the next pass. Any thread; lock-free.
  static void ResetMainDevice();

  // True when no device taking part produces primary output (the silent-mode flag).
  static bool AllSecondaryOutputs() { return __atomic_load_n(&s_bAllSecondaryOutputs, __ATOMIC_ACQUIRE); }
  // False only while suspended with rendering switched off (the frame then only prepares and
  // finalises its voices), and without any device.
  static bool RenderIsActive() {
    return NumDevices() > 0 && !(s_eSuspendState == eSuspendActive && !s_bRenderWhileSuspended);
  }
  static bool IsSuspended() { return s_eSuspendState == eSuspendActive; }
  static bool IsResetMainDeviceSet() { return s_uLastReset != __atomic_load_n(&s_uResetDevice, __ATOMIC_ACQUIRE); }
  // The buffers to render in this pass: every device's state is managed, lost sinks retried at
  // the retry points, and the smallest need of the primary outputs returned. No allocation.
  static VxUInt32 ManageDevicesState(bool in_bForce);
  static VxUInt32 GetNumBuffersNeeded() { return ManageDevicesState(false); }
  // Whether lost sinks are retried at this buffer tick: when forced, or in the first (refills in a
  // voice) ticks of each second. A tick of 0 ms is taken as 10 (and written back).
  static bool IsRetryPoint(VxUInt32 in_uBufferTick, bool in_bForce);
  // The buffer tick the retry points follow when no audio manager runs (tests).
  static void SetBufferTickWithoutAudioMgr(VxUInt32 in_uTick) { s_uTestBufferTick = in_uTick; }
  // The main device consumes one rendered buffer.
  static void ConsumeBuffer() { ++s_uBuffersConsumed; }
  static VxUInt32 GetBuffersConsumed() { return s_uBuffersConsumed; }
  static bool HasMainDevice() { return s_bHasMainDevice; }

  // ---- Devices (audio thread or global lock) ----
  // The device of an output device ID: both halves 0 give the primary device; a zero share set
  // stands for the primary's. Null when none. No allocation.
  static VxDevice* GetDevice(VxOutputDeviceID in_id);
  static VxDevice* GetPrimaryDevice();
  // Devices open now, the primary included.
  static VxUInt32 NumDevices();
  // Device in_uIndex of the list (the primary first), or null past the end.
  static VxDevice* DeviceAt(VxUInt32 in_uIndex);
  // The device a bus context renders to: for a bus, the first device whose listener set admits
  // the context's game object (a device without listeners takes objects no other device claims);
  // without a bus, the device of the context's device ID, else the primary. Null when none.
  static VxDevice* FindDevice(const VX::CVxBusCtx& in_busCtx);
  // FindDevice when that device's speaker configuration is valid, else null.
  static VxDevice* CanConnectToDevice(const VX::CVxBusCtx& in_busCtx);
  // Buffers the devices want now.
  static VxUInt32 IsDataNeeded() { return ManageDevicesState(false); }
  // Every device ends its frame.
  static void EndOfFrame();
  // Opens a secondary device rendering for the listeners. An output that exists already posts
  // code 220 and is VX_Success; VX_NoDistinctListener, VX_InsufficientMemory. Allocates.
  static VXRESULT AddOutputDevice(const VxOutputSettings& in_settings, const VxListenerSet& in_listeners);
  // Closes the device of that ID (default IDs resolved, a default device ID finding the share
  // set's first device); VX_Fail when none has it.
  static VXRESULT RemoveOutputDevice(VxOutputDeviceID in_id, bool in_bNotify);
  // Swaps the device of that ID for one with new settings and the same listeners; code 78 and
  // VX_DeviceNotFound when none has it, code 77 when the old one cannot be removed. Allocates.
  static VXRESULT ReplaceDevice(const VxOutputSettings& in_settings, VxOutputDeviceID in_id);

  // ---- Output capture (every device to its own WAVE file) ----
  // Starts file capture on every device: the primary device writes the name itself, the others
  // the name with a digit before the extension, counting from 1 in list order (out.wav,
  // out1.wav, out2.wav). Nothing while a capture runs, without a main device, or for an empty
  // name; VX_InvalidParameter for null. Allocates (the numbered name, category 0).
  static VXRESULT StartOutputCapture(const char* in_pszFileName);
  // Every device stops its file capture. VX_Fail when none ran.
  static VXRESULT StopOutputCapture();
  // A marker at the current frame of every running capture. The text is in_uSize bytes, its
  // zero usually included (a heap copy adds it when it is missing); VX_InvalidParameter for null
  // or empty data, VX_Fail when no capture runs. May allocate.
  static VXRESULT AddOutputCaptureMarker(const void* in_pData, VxUInt32 in_uSize);
  static bool IsCapturing() { return s_pszSecondaryName != nullptr; }
  static const char* CaptureFileName() { return s_szCaptureFile; }
  static VxUInt32 NumCaptureMarkers() { return s_uCaptureMarkers; }

 private:
  // Deletes a listed device (the status callback first when asked, unless on the silent sink).
  static void RemoveDevice(VxDevice* in_pDevice, bool in_bNotify);
  static void TermDevices();
  // A device added while a capture runs takes the next number.
  static void StartCaptureOnNewDevice(VxDevice* in_pDevice);
  static void FreeSecondaryName();
  static char* s_pszSecondaryName;  // the numbered name while a capture runs (category 0)
  static VxUInt32 s_uDigitPos;       // where its digit is
  static char s_szCaptureFile[260];  // the primary's name, for diagnostics
  static VxUInt32 s_uCaptureMarkers;
  static VxUInt32 MsPerTick();  // the tick's milliseconds, 0 taken as 10
  // The suspend state and the render flag are the audio thread's; the suspended clock reads them
  // from its own thread, so they are written atomically.
  static void SetSuspendState(SuspendState in_e) { __atomic_store_n(&s_eSuspendState, in_e, __ATOMIC_RELEASE); }
  static void SetRenderWhileSuspended(bool in_b) { __atomic_store_n(&s_bRenderWhileSuspended, in_b, __ATOMIC_RELEASE); }
  // The "VX Suspended" thread: ticks once per buffer tick while in silent mode.
  class SuspendedClock : public CVxPacingClock {
   public:
    ~SuspendedClock() override { Stop(); }

   protected:
    bool KeepTicking() override;
    VxReal64 PeriodMs() override;
    void Tick() override;
  };
  static MainDeviceState s_eMainDeviceState;
  static SuspendState s_eSuspendState;
  static VxUInt32 s_uSuspendDelay;
  static VxUInt32 s_uTestBufferTick;
  static bool s_bRenderWhileSuspended;
  static VxReal32 s_fVolumeBeforeSuspend;
  static bool s_bAllSecondaryOutputs;
  static bool s_bSilentNotified;  // the silent mode under way was announced (code 170)
  static VxUInt32 s_uResetDevice;
  static VxUInt32 s_uLastReset;
  static SuspendedClock s_suspendedClock;
  static bool s_bHasMainDevice;
  static VxUInt32 s_uBuffersConsumed;
  static VxListenerSet s_assignedListeners;
  static VxRamp s_masterVolume;
  static VxDeviceStatusCallbackFunc s_pSinkCallback;
};
