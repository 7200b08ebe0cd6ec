// The two interfaces through which the stream manager reaches files: the low-level I/O hook that
// opens, reads, writes and closes files for one device, and the file-location resolver that says
// on which device to try an open. Integrations and samples implement them.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"

namespace VX {
namespace StreamMgr {

// Bound to one device. Batch calls come from the device's pass (its I/O thread, or the thread
// that calls VX::StreamMgr::PerformIO); completions may come on any thread, also from inside the
// batch call, and must not be made while holding a lock that a batch call could wait on.
class IVxLowLevelIOHook {
 public:
  // One element of a batched read, write or cancel.
  struct BatchIoTransferItem {
    VxFileDesc* pFileDesc;
    VxIoHeuristics ioHeuristics;
    VxAsyncIOTransferInfo* pTransferInfo;
  };

  virtual ~IVxLowLevelIOHook() {}
  // Closes the file and frees the descriptor; the result is ignored.
  virtual VXRESULT Close(VxFileDesc* in_pFileDesc) = 0;
  // Low-level block size of the file: at least 1 and dividing the device granularity.
  virtual VxUInt32 GetBlockSize(VxFileDesc& in_fileDesc) = 0;
  virtual void GetDeviceDesc(VxDeviceDesc& out_deviceDesc) = 0;
  virtual VxUInt32 GetDeviceData() = 0;
  // Each item's pCallback is called exactly once, with pFileDesc set on success.
  virtual void BatchOpen(VxUInt32 in_uNumFiles, VxAsyncFileOpenData** in_ppItems) = 0;
  // Each transfer's pCallback is called exactly once; VX_Success means every requested byte moved.
  virtual void BatchRead(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) = 0;
  virtual void BatchWrite(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) = 0;
  // Advisory; called with the device's I/O lock held. A hook that leaves *io_ppbCancelAllTransfersForThisFile[i]
  // true cancelled every pending transfer of that file; it lowers it to be asked one by one.
  virtual void BatchCancel(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems,
                           bool** io_ppbCancelAllTransfersForThisFile) = 0;
  // Writes the paths searched for a failed open.
  virtual VXRESULT OutputSearchedPaths(VXRESULT /*in_result*/, const VxFileOpenData& /*in_fileOpen*/,
                                       char* /*out_searchedPath*/, VxInt32 /*in_pathSize*/) {
    return VX_NotImplemented;
  }
};

// Says on which device to try an open; one serves the whole stream manager.
class IVxFileLocationResolver {
 public:
  virtual ~IVxFileLocationResolver() {}
  // io_idDevice: the device that just failed (VX_INVALID_DEVICE_ID at first); on VX_Success the
  // device to try now. VX_NotImplemented: the stream manager tries device 0 once.
  virtual VXRESULT GetNextPreferredDevice(VxAsyncFileOpenData& /*in_fileOpen*/, VxDeviceID& /*io_idDevice*/) {
    return VX_NotImplemented;
  }
};

}  // namespace StreamMgr
}  // namespace VX
