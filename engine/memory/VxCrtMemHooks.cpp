#include "memory/VxCrtMemHooks.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/VxPlatform.h"

namespace VX {
namespace MemoryMgr {

namespace {

// Alignment every malloc/realloc result already has.
constexpr size_t kMallocAlignment = alignof(std::max_align_t);

// Usable bytes of the blocks currently held (sum of malloc_usable_size).
VxInt64 s_iReservedBytes = 0;

inline size_t UsableSize(void* in_p) { return VXPLATFORM::VxMallocUsableSize(in_p); }

inline void Charge(void* in_p) {
  if (in_p) VXPLATFORM::VxAtomicAdd64(&s_iReservedBytes, (VxInt64)UsableSize(in_p));
}
inline void Discharge(size_t in_uUsable) { VXPLATFORM::VxAtomicSub64(&s_iReservedBytes, (VxInt64)in_uUsable); }

// Power of two of at least the pointer size, or 0 when the request cannot be met.
inline size_t EffectiveAlignment(VxUInt32 in_uAlignment) {
  if (in_uAlignment & (in_uAlignment - 1)) return 0;
  return in_uAlignment < sizeof(void*) ? sizeof(void*) : (size_t)in_uAlignment;
}

void* AlignedAlloc(size_t in_uSize, size_t in_uAlignment) {
  if (in_uAlignment <= kMallocAlignment) return std::malloc(in_uSize ? in_uSize : 1);
  void* p = nullptr;
  if (posix_memalign(&p, in_uAlignment, in_uSize ? in_uSize : 1) != 0) return nullptr;
  return p;
}

}  // namespace

void* VxCrtMalloc(VxMemID, size_t in_uSize) {
  void* p = std::malloc(in_uSize ? in_uSize : 1);
  Charge(p);
  return p;
}

void* VxCrtMalign(VxMemID, size_t in_uSize, VxUInt32 in_uAlignment) {
  const size_t uAlign = EffectiveAlignment(in_uAlignment);
  if (!uAlign) return nullptr;
  void* p = AlignedAlloc(in_uSize, uAlign);
  Charge(p);
  return p;
}

void* VxCrtRealloc(VxMemID, void* in_pMemAddress, size_t in_uSize) {
  // realloc(p, 0) may free p and return null, which a caller would read as "failed, p still
  // valid": never ask it for 0 bytes.
  const size_t uOld = UsableSize(in_pMemAddress);
  void* p = std::realloc(in_pMemAddress, in_uSize ? in_uSize : 1);
  if (p) {
    Discharge(uOld);
    Charge(p);
  }
  return p;
}

void* VxCrtReallocAligned(VxMemID in_memId, void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment) {
  const size_t uAlign = EffectiveAlignment(in_uAlignment);
  if (!uAlign) return nullptr;
  if (!in_pMemAddress) return VxCrtMalign(in_memId, in_uSize, in_uAlignment);
  if (uAlign <= kMallocAlignment) return VxCrtRealloc(in_memId, in_pMemAddress, in_uSize);

  const size_t uOld = UsableSize(in_pMemAddress);
  // Already aligned and large enough: keep the block.
  if (((VxUIntPtr)in_pMemAddress & (uAlign - 1)) == 0 && uOld >= in_uSize) return in_pMemAddress;
  // realloc could move the block to an unaligned address after releasing the old one, so move
  // it by hand: the old block stays untouched until the new one exists.
  void* p = AlignedAlloc(in_uSize, uAlign);
  if (!p) return nullptr;
  std::memcpy(p, in_pMemAddress, uOld < in_uSize ? uOld : in_uSize);
  std::free(in_pMemAddress);
  Discharge(uOld);
  Charge(p);
  return p;
}

void VxCrtFree(VxMemID, void* in_pMemAddress) {
  if (!in_pMemAddress) return;
  Discharge(UsableSize(in_pMemAddress));
  std::free(in_pMemAddress);
}

size_t VxCrtTotalReservedMemorySize() {
  const VxInt64 i = VXPLATFORM::VxAtomicLoad64(&s_iReservedBytes);
  return i > 0 ? (size_t)i : 0;
}

size_t VxCrtSizeOfMemory(VxMemID, void* in_pMemAddress) { return UsableSize(in_pMemAddress); }

void GetCrtHooks(VxMemSettings& io_settings) {
  io_settings.pfInitForThread = nullptr;
  io_settings.pfTermForThread = nullptr;
  io_settings.pfTrimForThread = nullptr;
  io_settings.pfMalloc = &VxCrtMalloc;
  io_settings.pfMalign = &VxCrtMalign;
  io_settings.pfRealloc = &VxCrtRealloc;
  io_settings.pfReallocAligned = &VxCrtReallocAligned;
  io_settings.pfFree = &VxCrtFree;
  io_settings.pfTotalReservedMemorySize = &VxCrtTotalReservedMemorySize;
  io_settings.pfSizeOfMemory = &VxCrtSizeOfMemory;
}

}  // namespace MemoryMgr
}  // namespace VX
