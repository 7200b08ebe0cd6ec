// CVxDefaultLowLevelIODispatcher: a file-location resolver that hands an open to up to three
// devices in the order they were added, so that a file missing on one device is tried on the
// next. No allocation, no lock: set up the devices before streams are opened.
#pragma once

#include "stream/IVxLowLevelIOHook.h"

class CVxDefaultLowLevelIODispatcher : public VX::StreamMgr::IVxFileLocationResolver {
 public:
  static constexpr VxUInt32 kMaxDevices = 3;

  CVxDefaultLowLevelIODispatcher();
  ~CVxDefaultLowLevelIODispatcher() override;

  // The device after io_idDevice (the first for VX_INVALID_DEVICE_ID); VX_FileNotFound when none.
  VXRESULT GetNextPreferredDevice(VxAsyncFileOpenData& in_fileOpen, VxDeviceID& io_idDevice) override;
  // The first free slot takes the device; VX_InvalidParameter for a device already held, VX_Fail
  // when all slots are taken.
  virtual VXRESULT AddDevice(VxDeviceID in_deviceID);
  virtual void RemoveAllDevices();

  VxUInt32 NumDevices() const { return m_uNumDevices; }

 protected:
  VxDeviceID m_deviceIDs[kMaxDevices];  // VX_INVALID_DEVICE_ID when free
  VxUInt32 m_uNumDevices;
};
