#include "base/VxTls.h"

#include "base/VxPlatform.h"

namespace {

// Global slot states. Slot 0 starts one generation up, so its first handle is kInUse | 256.
volatile VxInt32 s_slotStates[VxTls::kMaxTlsSlots] = {static_cast<VxInt32>(VxTls::kGenerationStep), 0, 0, 0};

// Per-thread copies: which handle set each value, and the value. Plain zero-initialised
// thread_local data (no constructor, no destructor), so it works in a dlopen'ed library.
thread_local VxUInt32 t_slotHandles[VxTls::kMaxTlsSlots];
thread_local void* t_slotValues[VxTls::kMaxTlsSlots];

inline VxUInt32 LoadState(VxUInt32 in_uIndex) {
  return static_cast<VxUInt32>(VXPLATFORM::VxAtomicLoad32(&s_slotStates[in_uIndex]));
}

// The slot index of a handle, or kMaxTlsSlots for a handle that names no slot.
inline VxUInt32 SlotIndex(VxUInt32 in_handle) {
  const VxUInt32 uIndex = in_handle & VxTls::kIndexMask;
  return (uIndex < VxTls::kMaxTlsSlots && (in_handle & VxTls::kInUse)) ? uIndex : VxTls::kMaxTlsSlots;
}

}  // namespace

VxInt32 VxTls::AllocateSlot(VxUInt32* out_pHandle) {
  VX_ASSERT(out_pHandle != NULL);
  if (!out_pHandle) return -1;
  for (VxUInt32 uIndex = 0; uIndex < kMaxTlsSlots; ++uIndex) {
    const VxUInt32 uState = LoadState(uIndex);
    if (uState & kInUse) continue;
    // The generation wraps inside its bits instead of running into the in-use bit.
    const VxUInt32 uCandidate = uIndex | ((uState + kGenerationStep) & kGenerationMask) | kInUse;
    if (VXPLATFORM::VxAtomicCas32(&s_slotStates[uIndex], static_cast<VxInt32>(uCandidate), static_cast<VxInt32>(uState))) {
      *out_pHandle = uCandidate;
      return 0;
    }
  }
  VX_ASSERT(!"System ran out of tls slots! VxTls::kMaxTlsSlots should be increased.");
  return -1;
}

void VxTls::FreeSlot(VxUInt32 in_handle) {
  const VxUInt32 uIndex = SlotIndex(in_handle);
  VX_ASSERT(uIndex < kMaxTlsSlots);
  if (uIndex >= kMaxTlsSlots) return;
  const VxUInt32 uState = LoadState(uIndex);
  VX_ASSERT((uState & kInUse) != 0);
  if (uState != in_handle) return;
  const bool bFreed = VXPLATFORM::VxAtomicCas32(&s_slotStates[uIndex], static_cast<VxInt32>(uState & ~kInUse),
                                                static_cast<VxInt32>(uState));
  VX_ASSERT(bFreed);
  (void)bFreed;
}

void* VxTls::GetValue(VxUInt32 in_handle) {
  const VxUInt32 uIndex = SlotIndex(in_handle);
  if (uIndex >= kMaxTlsSlots) return nullptr;
  if (LoadState(uIndex) != in_handle || t_slotHandles[uIndex] != in_handle) return nullptr;
  return t_slotValues[uIndex];
}

void VxTls::SetValue(VxUInt32 in_handle, void* in_pValue) {
  const VxUInt32 uIndex = SlotIndex(in_handle);
  if (uIndex >= kMaxTlsSlots) return;
  if (LoadState(uIndex) != in_handle) return;
  t_slotHandles[uIndex] = in_handle;
  t_slotValues[uIndex] = in_pValue;
}

namespace VXPLATFORM {

VxInt32 VxTlsAllocateSlot(VxTlsSlot* out_pSlot) { return VxTls::AllocateSlot(out_pSlot); }
void VxTlsFreeSlot(VxTlsSlot in_slot) { VxTls::FreeSlot(in_slot); }
void* VxTlsGetValue(VxTlsSlot in_slot) { return VxTls::GetValue(in_slot); }
void VxTlsSetValue(VxTlsSlot in_slot, void* in_pValue) { VxTls::SetValue(in_slot, in_pValue); }

}  // namespace VXPLATFORM
