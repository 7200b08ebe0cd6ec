// CVxOutputMgr: the output devices the lower engine renders into. This build has one main device
// without hardware: a sink that accepts every buffer it is given and wants one buffer per pass
// (a hardware-paced device's stand-in), or, in silent mode, a clock-paced secondary output.
// Touched under the global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"

class CVxOutputMgr {
 public:
  static VXRESULT InitMainDevice(const VxOutputSettings& in_settings);
  static void Term();

  // Silent mode: the main device stops being a hardware pace and the clock paces the engine.
  static void StartSilentMode(bool in_bRender, bool in_bNotify);
  static void ExitSilentMode();
  static bool IsSilentMode() { return s_bSilent; }

  // True when no device paces the engine (every output is secondary: silent mode or no device).
  static bool AllSecondaryOutputs() { return s_bSilent || !s_bHasMainDevice; }
  static bool RenderIsActive() { return s_bHasMainDevice; }
  static bool IsResetMainDeviceSet() { return false; }
  // Buffers the main device asks for in this pass (one per pass for the device of this build).
  static VxUInt32 GetNumBuffersNeeded() { return s_bHasMainDevice && !s_bSilent ? 1 : 0; }
  // The main device consumes one rendered buffer.
  static void ConsumeBuffer() { ++s_uBuffersConsumed; }
  static VxUInt32 GetBuffersConsumed() { return s_uBuffersConsumed; }
  static bool HasMainDevice() { return s_bHasMainDevice; }

 private:
  static bool s_bHasMainDevice;
  static bool s_bSilent;
  static VxUInt32 s_uBuffersConsumed;
};
