// CVxAuxBus: an auxiliary bus, the target of aux sends. The same record and data as any bus; it
// always mixes. Reference-counted through the bus category of the object index.
#pragma once

#include "bus/VxBus.h"

class CVxAuxBus : public CVxBus {
 public:
  VxUInt32 NodeCategory() const override { return VxNodeCategory_AuxBus; }

 protected:
  friend class CVxBus;  // CVxBus::Create makes both kinds
  explicit CVxAuxBus(VxUniqueID in_id) : CVxBus(in_id) {}
};
