#include "samples/VxFilePackage.h"

#include <cstring>
#include <new>

#include "memory/VxMemoryMgr.h"

VXRESULT CVxFilePackage::Create(const void* in_pHeader, VxUInt32 in_uHeaderSize, CVxFilePackage*& out_pPackage) {
  out_pPackage = nullptr;
  if (!in_pHeader) return VX_InvalidParameter;
  // The header copy follows the object, on an 8-byte boundary so that the package reader may map
  // its own records over it.
  constexpr size_t kHeaderAt = (sizeof(CVxFilePackage) + 7) & ~(size_t)7;
  void* pBlock = VxAlloc(VxMemID_FilePackage, kHeaderAt + in_uHeaderSize);
  if (!pBlock) return VX_InsufficientMemory;
  VxUInt8* pHeader = static_cast<VxUInt8*>(pBlock) + kHeaderAt;
  std::memcpy(pHeader, in_pHeader, in_uHeaderSize);
  CVxFilePackage* pPackage = ::new (pBlock) CVxFilePackage(pBlock, pHeader, in_uHeaderSize);
  const VXRESULT eResult = pPackage->lut.Setup(pHeader, in_uHeaderSize);
  if (eResult != VX_Success) {
    pPackage->Destroy();
    return eResult;
  }
  out_pPackage = pPackage;
  return VX_Success;
}

void CVxFilePackage::Destroy() {
  void* pBlock = m_pMemBlock;  // the destructor ends the object that holds the pointer
  this->~CVxFilePackage();
  ClearMemory(pBlock);
}

void CVxFilePackage::ClearMemory(void* in_pMemBlock) {
  if (in_pMemBlock) VxFree(VxMemID_FilePackage, in_pMemBlock);
}
