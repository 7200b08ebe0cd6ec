#include "hierarchy/VxParamNodeStateAware.h"

void CVxParamNodeStateAware::UpdateStatePropBits() {
  VxNodeStateExtra* p = StateExtra();
  if (!p) return;
  p->m_statePropBits.ClearBits();
  const VxStatePropertyArray& props = StatePropertyList();
  for (VxUInt32 i = 0; i < props.Length(); ++i) p->m_statePropBits.SetBit(props[i].key & 0xFF);
}

bool CVxParamNodeStateAware::IsStateProperty(VxUInt32 in_key) const {
  const VxNodeStateExtra* p = StateExtra();
  if (!p || !p->m_statePropBits.IsSet(in_key & 0xFF)) return false;
  return CVxStateAware::IsStateProperty(in_key);
}

VXRESULT CVxParamNodeStateAware::ReadStateChunk(VX::VxBankCursor& io_cursor) {
  const VXRESULT eRes = CVxStateAware::ReadStateChunk(io_cursor);
  // Even a refused record leaves a list behind (filled up to the fault): the set keeps matching it.
  UpdateStatePropBits();
  return eRes;
}
