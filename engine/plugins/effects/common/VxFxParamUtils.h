// What every built-in effect's parameter object and plug-in share: decibels and percentages to
// the units the processing uses, SetParam's clamp, reading a SetParam value and the fields of a
// packed parameter block without reading past what was given, and creating and destroying an
// object through the host's allocator. Nothing here locks; only VxFxNew allocates (through the
// allocator it is given).
#pragma once

#include <cmath>
#include <cstring>
#include <new>

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"
#include "bus/VxPluginTypes.h"

namespace VX {
namespace FX {

// Decibels to a linear gain, in single precision: 0 dB gives exactly 1.
inline VxReal32 DbToLin(VxReal32 in_fDb) { return powf(10.0f, in_fDb * 0.05f); }
// Percent to a fraction.
inline VxReal32 PercentToFraction(VxReal32 in_fPercent) { return in_fPercent * 0.01f; }

// SetParam's clamp: the minimum first, then the maximum, so a NaN ends at the upper bound.
inline VxReal32 ClampParam(VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) {
  const VxReal32 fLow = in_fValue < in_fMin ? in_fMin : in_fValue;  // NaN stays NaN here
  return fLow <= in_fMax ? fLow : in_fMax;                           // ... and takes the maximum here
}

// The f32 a SetParam call carries. VX_InvalidParameter (nothing read) for a null value or a value
// shorter than an f32.
inline VXRESULT ReadParamF32(const void* in_pValue, VxUInt32 in_uSize, VxReal32& out_fValue) {
  VX_ASSERT(in_pValue != NULL);
  if (!in_pValue || in_uSize < sizeof(VxReal32)) return VX_InvalidParameter;
  std::memcpy(&out_fValue, in_pValue, sizeof(VxReal32));
  return VX_Success;
}

// An f32 SetParam value that is stored unclamped (a frequency, a Q): a non-finite one is refused
// too (VX_InvalidParameter, nothing stored), as no bound would catch it.
inline VXRESULT ReadParamFiniteF32(const void* in_pValue, VxUInt32 in_uSize, VxReal32& out_fValue) {
  VxReal32 f;
  const VXRESULT eResult = ReadParamF32(in_pValue, in_uSize, f);
  if (eResult != VX_Success) return eResult;
  if (!std::isfinite(f)) return VX_InvalidParameter;  // the stored value stays as it was
  out_fValue = f;
  return VX_Success;
}

// A finite float truncated to an integer, limited to the i32 range first so the conversion is
// always defined.
inline VxInt32 TruncateToInt32(VxReal32 in_fValue) {
  if (!(in_fValue > -2147483648.0f)) return in_fValue != in_fValue ? 0 : (VxInt32)(-2147483647 - 1);
  if (!(in_fValue < 2147483648.0f)) return 2147483647;
  return (VxInt32)in_fValue;
}

// Reads a packed little-endian parameter block field by field. A field that the given size does
// not cover entirely is not read: its destination keeps what it held.
class ParamBlockReader {
 public:
  ParamBlockReader(const void* in_pBlock, VxUInt32 in_uSize)
      : m_pBlock(static_cast<const VxUInt8*>(in_pBlock)), m_uSize(in_pBlock ? in_uSize : 0) {}

  // An f32; a non-finite one gives in_fDefault (the value would poison every later sample).
  // True when the field was there.
  bool F32(VxReal32& io_fValue, VxReal32 in_fDefault) {
    VxReal32 f;
    if (!Take(&f, sizeof f)) return false;
    io_fValue = std::isfinite(f) ? f : in_fDefault;
    return true;
  }
  void U32(VxUInt32& io_uValue) { Take(&io_uValue, sizeof io_uValue); }
  void U8(VxUInt8& io_uValue) { Take(&io_uValue, sizeof io_uValue); }
  void Bool(bool& io_bValue) {
    VxUInt8 u;
    if (Take(&u, 1)) io_bValue = u != 0;
  }

  // Ends the read: the block size should have been the plug-in's own (or 0). Always VX_Success,
  // as a longer block's extra bytes and a shorter block's missing fields are not errors.
  VXRESULT Finish(VxUInt32 in_uExpectedSize) const {
    VX_ASSERT(m_uSize == 0 || m_uSize == in_uExpectedSize);
    return VX_Success;
  }

 private:
  bool Take(void* out_p, VxUInt32 in_uBytes) {
    const bool bFits = m_uOffset + in_uBytes <= m_uSize;
    if (bFits) std::memcpy(out_p, m_pBlock + m_uOffset, in_uBytes);  // the engine is little-endian
    m_uOffset += in_uBytes;
    return bFits;
  }

  const VxUInt8* m_pBlock;  // borrowed
  VxUInt32 m_uSize;
  VxUInt32 m_uOffset = 0;
};

// What an in-place effect that processes channels (not audio objects) reports about itself.
inline VXRESULT GetInPlaceEffectInfo(VxPluginInfo& out_rPluginInfo) {
  out_rPluginInfo.eType = VxPluginTypeEffect;
  out_rPluginInfo.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
  out_rPluginInfo.bIsInPlace = true;
  return VX_Success;
}

// What an in-place effect that takes a bus's audio objects all at once and applies their gain
// itself reports (the EQ, the meter and the dynamics).
inline VXRESULT GetInPlaceObjectEffectInfo(VxPluginInfo& out_rPluginInfo) {
  GetInPlaceEffectInfo(out_rPluginInfo);
  out_rPluginInfo.bProcessesObjects = true;
  out_rPluginInfo.bAppliesObjectGain = true;
  return VX_Success;
}

// Allocates a T through the allocator (with the caller's file and line) and constructs it; null
// when the memory cannot be had. Allocates.
template <class T, class... Args>
T* VxFxNew(IVxPluginMemAlloc* in_pAllocator, const char* in_pszFile, VxUInt32 in_uLine, Args&&... in_args) {
  VX_ASSERT(in_pAllocator != NULL);
  if (!in_pAllocator) return nullptr;
  void* p = in_pAllocator->Malloc(sizeof(T), in_pszFile, in_uLine);
  return p ? new (p) T(static_cast<Args&&>(in_args)...) : nullptr;
}

// Destroys an object made by VxFxNew and frees it through the same allocator.
template <class T>
VXRESULT VxFxDelete(IVxPluginMemAlloc* in_pAllocator, T* in_pObject) {
  in_pObject->~T();
  in_pAllocator->Free(in_pObject);
  return VX_Success;
}

}  // namespace FX
}  // namespace VX
