// CVxLEngine: the lower engine's frame: voices and busses of one buffer, delivered to the output.
// Process-wide; driven by the audio manager's frame jobs under the global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngineCmds.h"
#include "lower/VxPlatformInitSettings.h"

namespace VX {
class IVxPlatformContext;
}

namespace VxAudioLibSettings {
extern VxUInt32 g_pipelineCoreFrequency;  // samples per second
extern VxUInt32 g_uNumSamplesPerFrame;    // samples per buffer (low 16 bits used)
extern VxUInt32 g_msPerBufferTick;
}  // namespace VxAudioLibSettings

class CVxLEngine {
 public:
  static void GetDefaultPlatformInitSettings(VxPlatformInitSettings& out_settings);
  static void GetDefaultOutputSettings(VxOutputSettings& out_settings);
  static void ApplyGlobalSettings(const VxPlatformInitSettings* in_pSettings);
  static const VxPlatformInitSettings& PlatformSettings() { return s_platformSettings; }
  // Sets the frame size from the engine settings and opens the main output. Allocates.
  static VXRESULT Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput);
  static void Term();
  static void Stop() {}
  static void OnThreadStart() {}
  static void OnThreadEnd() {}

  static VxUInt32 GetNumBufferNeededAndSubmit();
  static void DoGraphReeval() {}
  static void ResetGraph() {}
  // The device's panning rule (speakers or headphones); nothing for a device that is not open.
  // Audio thread; no allocation.
  static void SetPanningRule(VxOutputDeviceID in_idOutput, VxUInt32 in_eRule);
  // The voice and bus graph of one buffer, as a job (a completed Job when nothing is to run).
  // Lock-free; allocates only job-manager slab memory.
  static VX::JobMgr::Job PerformAsync();
  static VxUInt32 GetBuffersRendered() { return s_uBuffersRendered; }

  // The platform context plug-ins reach the audio session through; null outside Init..Term.
  // Lock-free.
  static VX::IVxPlatformContext* GetPlatformContext() { return m_pPlatformContext; }
  // Creates / destroys the platform context (category "Sound Engine"): VX_InsufficientMemory when
  // it cannot be allocated. Called by Init and Term.
  static VXRESULT InitPlatformContext();
  static void TermPlatformContext();

 private:
  static VxPlatformInitSettings s_platformSettings;
  static VxUInt32 s_uBuffersRendered;
  static VX::IVxPlatformContext* m_pPlatformContext;  // owned
};
