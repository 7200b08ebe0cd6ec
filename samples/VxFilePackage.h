// CVxFilePackage: one loaded file package: its lookup table and the memory block that holds the
// package object together with a copy of its header, allocated in the "File Package" category.
// Packages link into a list (CVxListAware) so that a hook can search several, newest first.
// Create and Destroy allocate and free; lookups through the table do neither.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "samples/VxFilePackageLUT.h"
#include "samples/VxListAware.h"

class CVxFilePackage : public CVxListAware<CVxFilePackage> {
 public:
  // Allocates one block for the package and a copy of the header of in_uHeaderSize bytes, and sets
  // the table up over the copy. VX_InvalidParameter for a null header, VX_InsufficientMemory,
  // or the table's VX_Fail for a header that does not hold what it declares (nothing is kept).
  static VXRESULT Create(const void* in_pHeader, VxUInt32 in_uHeaderSize, CVxFilePackage*& out_pPackage);

  // Ends the package and frees its block; the object is gone afterwards.
  virtual void Destroy();
  // Frees a block of the "File Package" category; null is accepted.
  static void ClearMemory(void* in_pMemBlock);

  CVxFilePackageLUT lut;

  const VxUInt8* Header() const { return m_pHeader; }
  VxUInt32 HeaderSize() const { return m_uHeaderSize; }

 protected:
  CVxFilePackage(void* in_pMemBlock, VxUInt8* in_pHeader, VxUInt32 in_uHeaderSize)
      : m_pMemBlock(in_pMemBlock), m_pHeader(in_pHeader), m_uHeaderSize(in_uHeaderSize) {}
  ~CVxFilePackage() override {}

 private:
  void* m_pMemBlock;     // owned: the block this object and its header copy live in
  VxUInt8* m_pHeader;    // into m_pMemBlock, right after the object
  VxUInt32 m_uHeaderSize;
};
