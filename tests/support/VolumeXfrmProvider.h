// The transform a node gives a modulator on its volume (parameter 0), as a voice's trigger asks
// for it: one transform of a chosen offset and scale, under a chosen provider ID.
#pragma once

#include "modulators/VxModulatorProviderInfo.h"
#include "modulators/VxModulatorXfrm.h"

namespace vxtest {

struct VolumeXfrmProvider : IVxModulatorXfrmProvider {
  VolumeXfrmProvider(VxReal32 in_fOffset, VxReal32 in_fScale, VxUniqueID in_id) : xfrm(in_fOffset, in_fScale), id(in_id) {}
  void GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_a, VxUniqueID) const override {
    VxModulatorParamXfrm x;
    x.xfrm = xfrm;
    x.rtpcParamID = 0;
    io_a.AddLast(x);
  }
  VxUniqueID GetModulatorXfrmsProviderID() const override { return id; }
  VxModulatorXfrm xfrm;
  VxUniqueID id;
};

}  // namespace vxtest
