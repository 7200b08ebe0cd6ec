#include "containers/VxContainerInfo.h"

#include "memory/VxMemoryMgr.h"

CVxSequenceInfo* CVxSequenceInfo::Create() { return VxNew(VxMemID_Object, CVxSequenceInfo()); }

void CVxSequenceInfo::Destroy() { VxDelete(VxMemID_Object, this); }

CVxContainerBaseInfo* CVxSequenceInfo::Clone(VxUInt16 /*in_uPlaylistLength*/) const {
  CVxSequenceInfo* pCopy = Create();
  if (pCopy) {
    pCopy->m_i16LastPositionChosen = m_i16LastPositionChosen;
    pCopy->m_bIsForward = m_bIsForward;
  }
  return pCopy;
}
