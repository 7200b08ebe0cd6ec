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

// The lower engine's platform context: each call forwards to the audio session singleton
// (VxAudioSession), which plug-ins and the sinks share. No allocation; any thread (the session's
// activation count is atomic).
class CVxiOSContext : public VX::IVxiOSContext {
 public:
  CVxiOSContext() {}
  ~CVxiOSContext() override {}

  VxAudioSessionProperties GetAudioSessionProperties() const override;
  VXRESULT ActivateAudioSession() override;
  void DeactivateAudioSession() override;
  VxReal32 GetCurrentRouteMinimumLatency() override;
  VXRESULT SetPreferredNumberOfOutputChannels(VxUInt32 in_uNumChannels) override;
};
