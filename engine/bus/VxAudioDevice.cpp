#include "bus/VxAudioDevice.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxAudioDevice* CVxAudioDevice::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxAudioDevice(in_uID)); }

void CVxAudioDevice::DestroyIndexable() {
  this->~CVxAudioDevice();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxAudioDevice::SetInitialValues(const VxUInt8*& io_pData, VxUInt32& io_uSize) {
  VX::VxBankCursor c(io_pData, io_uSize);
  c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  io_pData = c.Data();
  io_uSize = c.Remaining();
  return VX_Success;
}
