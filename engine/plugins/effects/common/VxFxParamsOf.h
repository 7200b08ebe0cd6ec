// What every built-in plug-in's parameter object does the same way: it is made and cloned through
// the host's allocator, deleted through it by Term, and Init with an empty block gives the
// defaults while any other block is read by the object's own SetParamsBlock.
//
// Derived : public VX::FX::VxFxParamsOf<Derived> supplies SetParam and SetParamsBlock, a copy
// constructor when a clone must raise its own rebuild flags, and ResetToDefaults when the
// defaults of an empty Init are not simply what the constructor left.
#pragma once

#include "bus/VxPluginTypes.h"
#include "plugins/effects/common/VxFxParamUtils.h"

namespace VX {
namespace FX {

template <class Derived>
class VxFxParamsOf : public IVxPluginParam {
 public:
  // A new object with the defaults; null when the allocator has no room.
  static IVxPluginParam* Create(IVxPluginMemAlloc* in_pAllocator) {
    return VxFxNew<Derived>(in_pAllocator, __FILE__, __LINE__);
  }

  IVxPluginParam* Clone(IVxPluginMemAlloc* in_pAllocator) override {
    return VxFxNew<Derived>(in_pAllocator, __FILE__, __LINE__, static_cast<const Derived&>(*this));
  }

  VXRESULT Init(IVxPluginMemAlloc*, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override {
    if (in_uBlockSize != 0) return this->SetParamsBlock(in_pParamsBlock, in_uBlockSize);
    static_cast<Derived*>(this)->ResetToDefaults();
    return VX_Success;
  }

  VXRESULT Term(IVxPluginMemAlloc* in_pAllocator) override {
    return VxFxDelete(in_pAllocator, static_cast<Derived*>(this));
  }

 protected:
  // An empty Init keeps what the constructor set (and raises no change flag).
  void ResetToDefaults() {}
};

}  // namespace FX
}  // namespace VX
