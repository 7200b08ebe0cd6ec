// CVxOutputMgr: the output devices the lower engine renders into. This build has one main device
// without hardware: a sink that accepts every buffer it is given and wants one buffer per pass
// (a hardware-paced device's stand-in), or, in silent mode, a clock-paced secondary output.
// Touched under the global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "lower/VxRamp.h"
#include "output/VxDevice.h"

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
  // Default speaker angles, then the device joins the list (the primary first). Allocates.
  static VXRESULT InitDevice(VxDevice* in_pDevice);
  static VxDevice* FindDeviceOfType(VxUniqueID in_shareSet);
  static VxDevice* GetPluginDevice(VxUInt32 in_uPluginID);
  static void Term();

  // Silent mode: the main device stops being a hardware pace and the clock paces the engine.
  static void StartSilentMode(bool in_bRender, bool in_bNotify);
  static void ExitSilentMode();
  static bool IsSilentMode() { return s_bSilent; }

  // True when no device paces the engine (every output is secondary: silent mode or no device).
  static bool AllSecondaryOutputs() { return s_bSilent || !s_bHasMainDevice; }
  // False only while suspended with rendering switched off (the frame then only prepares and
  // finalises its voices).
  static bool RenderIsActive() { return s_bHasMainDevice && !(s_bSuspended && !s_bRenderWhileSuspended); }
  static bool IsSuspended() { return s_bSuspended; }
  static bool IsResetMainDeviceSet() { return false; }
  // Buffers the main device asks for in this pass (one per pass for the device of this build).
  static VxUInt32 GetNumBuffersNeeded() { return s_bHasMainDevice && !s_bSilent ? 1 : 0; }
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
  static VxUInt32 IsDataNeeded() { return GetNumBuffersNeeded(); }
  // Every device ends its frame.
  static void EndOfFrame();
  // Opens a secondary device rendering for the listeners. VX_Fail when a device of that output
  // ID is open already or the settings name the primary's; VX_InsufficientMemory. Allocates.
  static VXRESULT AddOutputDevice(const VxOutputSettings& in_settings, const VxListenerSet& in_listeners);
  // Closes a secondary device; VX_IDNotFound when none has that ID (the primary stays).
  static VXRESULT RemoveOutputDevice(VxOutputDeviceID in_id, bool in_bNotify);
  // Re-opens the device of that ID (the primary included) with new settings; VX_IDNotFound when
  // none has it. Allocates.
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
  static bool s_bHasMainDevice;
  static bool s_bSilent;
  static bool s_bSuspended;
  static bool s_bRenderWhileSuspended;
  static VxUInt32 s_uBuffersConsumed;
  static VxRamp s_masterVolume;
  static VxDeviceStatusCallbackFunc s_pSinkCallback;
};
