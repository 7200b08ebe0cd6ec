// VxModulatorToTrigger: one provider of a voice's parameter chain (a node or a bus, with its
// transforms and its narrowest scope) and the modulators its curves name, gathered by the
// parameter walk and triggered in order when the voice starts. Holds one reference on each
// listed modulator. Filling allocates the list; triggering from it does not.
#pragma once

#include "base/VxArray.h"
#include "base/VxTypes.h"
#include "modulators/VxModulatorProviderInfo.h"

class CVxModulator;

struct VxModulatorToTrigger {
  VxModulatorToTrigger() : info(nullptr, VxModulatorScope_Voice) {}
  explicit VxModulatorToTrigger(const VxModulatorProviderInfo& in_info) : info(in_info) {}
  VxModulatorToTrigger(const VxModulatorToTrigger&) = delete;
  ~VxModulatorToTrigger() { Term(); }
  // The other record's provider and modulators (one more reference each); a list that cannot be
  // copied stays shorter.
  VxModulatorToTrigger& operator=(const VxModulatorToTrigger& in_other);
  // Takes the other record's provider and list; the other is left empty.
  void Transfer(VxModulatorToTrigger& io_other);

  // Appends the modulator with a reference. A modulator already listed is not listed again: a
  // provider whose curves name it twice (volume and make-up gain) starts it once, and the start
  // gives it every transform of the provider at once. VX_InsufficientMemory when the list
  // cannot grow.
  VXRESULT AddModulator(CVxModulator* in_pModulator);
  // Releases the modulators and frees the list.
  void Term();

  VxModulatorProviderInfo info;
  VxArray<CVxModulator*, CVxModulator*> modulators;  // one reference each
};

// A voice's list, one entry per provider of its chain, in the walk's order. Entries are moved
// bytewise when the list grows (a provider record and an array head): the first 320 bytes sit in
// the list itself, so a voice with a few modulated nodes allocates only their modulator lists.
typedef VxArray<VxModulatorToTrigger, const VxModulatorToTrigger&, VxHybridAllocator<320, 8, VxMemID_Object>,
                VxGrowByPolicy_Hybrid<320 / (VxUInt32)sizeof(VxModulatorToTrigger)>>
    VxModulatorToTriggerArray;
