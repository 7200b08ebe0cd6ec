// CVxSinkiOS: the iOS output sink over the RemoteIO unit. So far only the preparation the
// engine's Init asks for before any device exists: the unit is marked prepared once per process,
// so that the first main device can open it without setting it up on the render path.
#pragma once

#include "base/VxTypes.h"

class CVxSinkiOS {
 public:
  // Engine Init, on the integration's thread: prepares the RemoteIO unit (once; later calls find
  // it prepared). Does not allocate or block.
  static void InitRemoteAudioUnit();
  static bool IsRemoteAudioUnitPrepared() { return s_bRemoteUnitPrepared; }
  // Times InitRemoteAudioUnit was called (diagnostics).
  static VxUInt32 GetInitRemoteAudioUnitCount() { return s_uInitCalls; }

 private:
  static bool s_bRemoteUnitPrepared;
  static VxUInt32 s_uInitCalls;
};

namespace VX {
class IVxPlugin;
class IVxPluginMemAlloc;
}  // namespace VX
// The RemoteIO sink through the plug-in allocator. This build has no RemoteIO sink yet: null,
// and the device falls back as for any sink that cannot be made.
VX::IVxPlugin* VxCreateLegacySink(VX::IVxPluginMemAlloc* in_pAllocator);
