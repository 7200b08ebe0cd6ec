// A library loaded with dlopen that uses the engine's thread-local storage: the slots of
// VXPLATFORM and a plain thread_local of its own. Only these C entry points are visible.
#include "base/VxPlatform.h"

#define VX_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
thread_local VxUInt32 t_uCounter;  // zero-initialised, no constructor or destructor
}  // namespace

// 0 and the slot, or -1.
VX_PROBE_EXPORT VxInt32 VxTlsProbe_AllocateSlot(VxUInt32* out_pSlot) { return VXPLATFORM::VxTlsAllocateSlot(out_pSlot); }
VX_PROBE_EXPORT void VxTlsProbe_FreeSlot(VxUInt32 in_slot) { VXPLATFORM::VxTlsFreeSlot(in_slot); }
VX_PROBE_EXPORT void* VxTlsProbe_GetValue(VxUInt32 in_slot) { return VXPLATFORM::VxTlsGetValue(in_slot); }
VX_PROBE_EXPORT void VxTlsProbe_SetValue(VxUInt32 in_slot, void* in_pValue) { VXPLATFORM::VxTlsSetValue(in_slot, in_pValue); }
// The calling thread's counter after adding one.
VX_PROBE_EXPORT VxUInt32 VxTlsProbe_Increment() { return ++t_uCounter; }
// The address of the calling thread's counter.
VX_PROBE_EXPORT const void* VxTlsProbe_CounterAddress() { return &t_uCounter; }
