/*
 * Copies, moves and fills a provider's modulator list while keeping one reference per listed
 * modulator, which Term gives back.
 */
#include "modulators/VxModulatorToTrigger.h"

#include "modulators/VxModulator.h"

VxModulatorToTrigger& VxModulatorToTrigger::operator=(const VxModulatorToTrigger& in_other) {
  // Without this check Term would empty the very list about to be copied.
  if (this == &in_other) return *this;
  Term();
  info = in_other.info;
  if (modulators.Reserve(in_other.modulators.Length()) != VX_Success) return *this;
  for (VxUInt32 i = 0; i < in_other.modulators.Length(); ++i) {
    in_other.modulators[i]->AddRef();
    modulators.AddLast(in_other.modulators[i]);
  }
  return *this;
}

void VxModulatorToTrigger::Transfer(VxModulatorToTrigger& io_other) {
  if (this == &io_other) return;
  Term();
  info = io_other.info;
  modulators.Transfer(io_other.modulators);
}

VXRESULT VxModulatorToTrigger::AddModulator(CVxModulator* in_pModulator) {
  if (!in_pModulator) return VX_InvalidParameter;
  for (VxUInt32 i = 0; i < modulators.Length(); ++i)
    if (modulators[i] == in_pModulator) return VX_Success;
  // The reference is taken only once the pointer is stored, so a failed append leaves none that
  // Term would miss.
  if (!modulators.AddLast(in_pModulator)) return VX_InsufficientMemory;
  in_pModulator->AddRef();
  return VX_Success;
}

void VxModulatorToTrigger::Term() {
  for (VxUInt32 i = 0; i < modulators.Length(); ++i) modulators[i]->Release();
  modulators.Term();
}
