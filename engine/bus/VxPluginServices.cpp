#include "bus/VxPluginServices.h"

#include "base/VxRandom.h"

namespace VX {
namespace {
class ServiceRNG : public IVxPluginServiceRNG {
 public:
  VxUInt32 RandomInt() override { return VXRANDOM::VxRandom(); }
};
// Trivially destructible storage would be nicer, but these have no state to tear down.
class ServicePlaceholder : public IVxPluginService {};
ServiceRNG s_rng;
ServicePlaceholder s_mixer, s_attenuation, s_priority, s_hashTable, s_markers, s_3dAudio;
}  // namespace

IVxPluginService* GetPluginServiceMixer() { return &s_mixer; }
IVxPluginServiceRNG* GetPluginServiceRNG() { return &s_rng; }
IVxPluginService* GetPluginServiceAudioObjectAttenuation() { return &s_attenuation; }
IVxPluginService* GetPluginServiceAudioObjectPriority() { return &s_priority; }
IVxPluginService* GetPluginServiceHashTable() { return &s_hashTable; }
IVxPluginService* GetPluginServiceMarkers() { return &s_markers; }
IVxPluginService* GetPluginService3DAudio() { return &s_3dAudio; }
}  // namespace VX
