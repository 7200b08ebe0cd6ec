/*
 * Builds and tears down the copied external-source array. Create fills items and name copies in
 * order and uses m_uCount to tell Release how many names are owned, so a failed build unwinds
 * through the same path as the last reference. The creator starts with one reference; code that
 * keeps the array beyond it has to take its own with AddRef.
 */
#include "soundengine/VxExternalSourceArray.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

VXRESULT VxExternalSourceArray::Create(VxUInt32 in_uCount, const VxExternalSourceInfo* in_pSources,
                                       VxExternalSourceArray*& out_pArray, VX::Monitor::ErrorCode& out_eCode) {
  out_eCode = VX::Monitor::ErrorCode_NoError;
  out_pArray = nullptr;
  if (in_uCount && !in_pSources) return VX_InvalidParameter;
  const size_t uSize = sizeof(VxExternalSourceArray) + sizeof(VxExternalSourceInfo) * (size_t)in_uCount;
  void* pMem = VxAlloc(VxMemID_Object, uSize);
  if (!pMem) return VX_InsufficientMemory;
  VxExternalSourceArray* pArray = VxPlacementNew(pMem) VxExternalSourceArray();
  pArray->m_uCount = in_uCount;
  VxExternalSourceInfo* pItems = pArray->Items();

  VXRESULT eResult = VX_Success;
  VxUInt32 i = 0;
  for (; i < in_uCount; ++i) {
    // The struct copy brings the caller's szFile pointer along. Until it is replaced by the
    // private copy, this item must not be counted as owned.
    pItems[i] = in_pSources[i];
    if (in_pSources[i].szFile) {
      const size_t uLen = strlen(in_pSources[i].szFile) + 1;
      char* pszCopy = (char*)VxAlloc(VxMemID_Object, uLen);
      if (!pszCopy) {
        eResult = VX_InsufficientMemory;
        break;
      }
      memcpy(pszCopy, in_pSources[i].szFile, uLen);
      pItems[i].szFile = pszCopy;
    } else if (in_pSources[i].pInMemory && in_pSources[i].uiMemorySize == 0) {
      out_eCode = VX::Monitor::ErrorCode_ExternalSourceNoMemorySize;
      eResult = VX_InvalidParameter;
      break;
    }
  }
  if (eResult != VX_Success) {
    pArray->m_uCount = i;  // only the names copied before the failing item are ours to free
    pArray->Release();
    return eResult;
  }
  out_pArray = pArray;
  return VX_Success;
}

void VxExternalSourceArray::Release() {
  // Only the thread that brings the count to 0 goes on, so the names are freed once.
  if (__atomic_sub_fetch(&m_cRefCount, 1, __ATOMIC_SEQ_CST) != 0) return;
  VxExternalSourceInfo* pItems = Items();
  for (VxUInt32 i = 0; i < m_uCount; ++i)
    if (pItems[i].szFile) VxFree(VxMemID_Object, const_cast<VxOSChar*>(pItems[i].szFile));
  this->~VxExternalSourceArray();
  VxFree(VxMemID_Object, this);
}
