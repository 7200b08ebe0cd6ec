#include "output/VxSinkiOS.h"

bool CVxSinkiOS::s_bRemoteUnitPrepared = false;
VxUInt32 CVxSinkiOS::s_uInitCalls = 0;

void CVxSinkiOS::InitRemoteAudioUnit() {
  ++s_uInitCalls;
  s_bRemoteUnitPrepared = true;
}

VX::IVxPlugin* VxCreateLegacySink(VX::IVxPluginMemAlloc* /*in_pAllocator*/) { return nullptr; }
