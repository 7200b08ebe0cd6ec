#include "containers/VxSound.h"

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "memory/VxMemoryMgr.h"

CVxSound* CVxSound::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxSound(in_uID)); }

void CVxSound::DestroyIndexable() {
  this->~CVxSound();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxSound::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* /*in_pSlot*/,
                                    bool /*in_bPartialLoad*/) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // ID
  VxBankSourceData source;
  const VXRESULT eRes = CVxBankMgr::LoadSource(c, source);
  if (eRes != VX_Success) return eRes;
  // The parameter block of a source plug-in points into the record, which lives only while the
  // bank is read: nothing keeps it yet.
  source.pParam = nullptr;
  m_source = source;
  return VX_Success;
}
