// CVxDefaultIOHookDeferred: a ready-made low-level I/O hook over POSIX files for integrations that
// do not bring their own. It finds files through its list of base paths and moves every transfer
// synchronously (pread or pwrite at the transfer's offset on the file's descriptor) on the thread
// of the batch call, the device's I/O thread, calling each completion before the batch call
// returns. Owns the device that Init creates; keeps no state shared between transfers.
#pragma once

#include "samples/VxMultipleFileLocation.h"
#include "stream/IVxLowLevelIOHook.h"
#include "stream/VxStreamTypes.h"

class CVxDefaultIOHookDeferred : public VX::StreamMgr::IVxFileLocationResolver,
                                 public VX::StreamMgr::IVxLowLevelIOHook,
                                 public CVxMultipleFileLocation {
 public:
  CVxDefaultIOHookDeferred();
  ~CVxDefaultIOHookDeferred() override;

  // Installs this object as the file-location resolver when none is installed, then creates a
  // device over this hook (allocates; starts the device's I/O thread). The text argument is not
  // used. The device's result.
  VXRESULT Init(const VxDeviceSettings& in_deviceSettings, char* in_pszUnused = nullptr);
  // Removes the base paths, uninstalls this object if it is the resolver and destroys the device
  // (blocks until its thread has ended). The device's result.
  VXRESULT Term();
  VxDeviceID GetDeviceID() const { return m_deviceID; }

  // A new descriptor ("Streaming"), a copy of in_pCopy when given; null when memory is short.
  virtual VxFileDesc* CreateDescriptor(const VxFileDesc* in_pCopy = nullptr);
  // Opens the file through the base paths into a new descriptor (null on failure).
  virtual VXRESULT Open(const VxFileOpenData& in_fileOpen, VxFileDesc*& out_pFileDesc);

  // ---- IVxLowLevelIOHook (batch calls block on the file system) ----
  VXRESULT OutputSearchedPaths(VXRESULT in_result, const VxFileOpenData& in_fileOpen, char* out_pszSearchedPath,
                               VxInt32 in_iPathSize) override;
  void BatchOpen(VxUInt32 in_uNumFiles, VxAsyncFileOpenData** in_ppItems) override;
  void BatchRead(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) override;
  void BatchWrite(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) override;
  // Transfers are complete before their batch call returns: nothing is left to cancel.
  void BatchCancel(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems,
                   bool** io_ppbCancelAllTransfersForThisFile) override;
  VXRESULT Close(VxFileDesc* in_pFileDesc) override;
  VxUInt32 GetBlockSize(VxFileDesc& in_fileDesc) override;
  void GetDeviceDesc(VxDeviceDesc& out_deviceDesc) override;
  VxUInt32 GetDeviceData() override;

 private:
  void Transfer(const BatchIoTransferItem& in_item, bool in_bWrite);

  VxDeviceID m_deviceID;  // the device created by Init; VX_INVALID_DEVICE_ID before
};
