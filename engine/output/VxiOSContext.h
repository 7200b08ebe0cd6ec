// The platform context object that plug-ins reach through the global plug-in context's
// GetPlatformContext: a bare base, and its iOS extension through which a plug-in reads and
// drives the audio session. The lower engine owns the one instance.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "lower/VxPlatformInitSettings.h"


namespace VX {

class IVxPlatformContext {
 public:
  virtual ~IVxPlatformContext() {}
};

class IVxiOSContext : public IVxPlatformContext {
 public:
  virtual VxAudioSessionProperties GetAudioSessionProperties() const = 0;
  virtual VXRESULT ActivateAudioSession() = 0;
  virtual void DeactivateAudioSession() = 0;
  // Seconds.
  virtual VxReal32 GetCurrentRouteMinimumLatency() = 0;
  virtual VXRESULT SetPreferredNumberOfOutputChannels(VxUInt32 in_uNumChannels) = 0;
};

}  // namespace VX

// The lower engine's platform context. This build has no audio session object yet (the output
// runs on a virtual device), so the context answers for a session that keeps the default
// properties (Solo Ambient, no options, Default mode, notify on deactivation), is always active
// and adds no route latency. No allocation, no lock; any thread.
class CVxiOSContext : public VX::IVxiOSContext {
 public:
  CVxiOSContext();
  ~CVxiOSContext() override {}

  VxAudioSessionProperties GetAudioSessionProperties() const override { return m_properties; }
  VXRESULT ActivateAudioSession() override { return VX_Success; }
  void DeactivateAudioSession() override {}
  VxReal32 GetCurrentRouteMinimumLatency() override { return 0.0f; }
  // The virtual device takes whatever the mix gives it: accepted.
  VXRESULT SetPreferredNumberOfOutputChannels(VxUInt32 /*in_uNumChannels*/) override { return VX_Success; }

 private:
  VxAudioSessionProperties m_properties;
};
