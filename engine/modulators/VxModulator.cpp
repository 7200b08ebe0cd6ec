#include "modulators/VxModulator.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

namespace {
struct LFO : CVxLFOModulator {
  explicit LFO(VxUniqueID in_uID) : CVxLFOModulator(in_uID) {}
};
struct Envelope : CVxEnvelopeModulator {
  explicit Envelope(VxUniqueID in_uID) : CVxEnvelopeModulator(in_uID) {}
};
struct Time : CVxTimeModulator {
  explicit Time(VxUniqueID in_uID) : CVxTimeModulator(in_uID) {}
};
}  // namespace

CVxLFOModulator* CVxLFOModulator::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, LFO(in_uID)); }
CVxEnvelopeModulator* CVxEnvelopeModulator::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, Envelope(in_uID)); }
CVxTimeModulator* CVxTimeModulator::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, Time(in_uID)); }

void CVxModulator::DestroyIndexable() {
  this->~CVxModulator();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxModulator::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();
  return c.Result();
}
