/*
 * Hands each platform-context call straight to the audio session singleton and passes its result
 * back unchanged. The object holds no session state of its own, so callers act on the session that
 * other code shares.
 */
#include "output/VxiOSContext.h"

#include "output/VxAudioSession.h"

VxAudioSessionProperties CVxiOSContext::GetAudioSessionProperties() const {
  return VxAudioSession::Instance().GetAudioSessionProperties();
}
VXRESULT CVxiOSContext::ActivateAudioSession() { return VxAudioSession::Instance().Activate(); }
void CVxiOSContext::DeactivateAudioSession() { VxAudioSession::Instance().Deactivate(); }
VxReal32 CVxiOSContext::GetCurrentRouteMinimumLatency() {
  return VxAudioSession::Instance().GetCurrentRouteMinimumLatency();
}
VXRESULT CVxiOSContext::SetPreferredNumberOfOutputChannels(VxUInt32 in_uNumChannels) {
  return VxAudioSession::Instance().SetPreferredNumberOfOutputChannels(in_uNumChannels);
}
