// Plug-in services: engine facilities a plug-in asks its context for by type (mixer, random
// numbers, audio-object attenuation and priority, hash table, markers, 3D audio). Each getter
// returns a process-wide object that lives for the whole program. Only the random-number service
// does anything yet; the others are placeholders whose interfaces come with the plug-in host.
#pragma once

#include "base/VxTypes.h"

namespace VX {

class IVxPluginService {
 public:
  virtual ~IVxPluginService() {}
};

// Random numbers from the engine's generator. Lock-free; any thread.
class IVxPluginServiceRNG : public IVxPluginService {
 public:
  virtual VxUInt32 RandomInt() = 0;
};

IVxPluginService* GetPluginServiceMixer();
IVxPluginServiceRNG* GetPluginServiceRNG();
IVxPluginService* GetPluginServiceAudioObjectAttenuation();
IVxPluginService* GetPluginServiceAudioObjectPriority();
IVxPluginService* GetPluginServiceHashTable();
IVxPluginService* GetPluginServiceMarkers();
IVxPluginService* GetPluginService3DAudio();

}  // namespace VX
