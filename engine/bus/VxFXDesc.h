// VxFXDesc: what one effect slot holds for whoever runs it: the effect object (a share set or a
// custom effect, one reference held) and the slot's bypass value (not 0: bypassed; a driven
// bypass gives the RTPC's or state's value, a flag gives 1).
#pragma once

#include "base/VxSmartPtr.h"
#include "base/VxTypes.h"
#include "bus/VxFxBase.h"

struct VxFXDesc {
  VxFXDesc() = default;
  VxFXDesc(const VxFXDesc&) = delete;
  VxFXDesc& operator=(const VxFXDesc&) = delete;
  // Takes the other's reference and copies its bypass value.
  VxFXDesc& operator=(VxFXDesc&& io_other) {
    if (this != &io_other) {
      pFx.Attach(io_other.pFx.Detach());
      iBypassed = io_other.iBypassed;
    }
    return *this;
  }
  // Empties the descriptor (the reference is released).
  void Clear() {
    pFx.Release();
    iBypassed = 0;
  }

  CVxSmartPtr<CVxFxBase> pFx;
  VxInt16 iBypassed = 0;
};
