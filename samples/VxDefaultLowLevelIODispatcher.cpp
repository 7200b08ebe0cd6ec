#include "samples/VxDefaultLowLevelIODispatcher.h"

#include "base/VxAssert.h"

CVxDefaultLowLevelIODispatcher::CVxDefaultLowLevelIODispatcher() { RemoveAllDevices(); }

CVxDefaultLowLevelIODispatcher::~CVxDefaultLowLevelIODispatcher() {}

VXRESULT CVxDefaultLowLevelIODispatcher::AddDevice(VxDeviceID in_deviceID) {
  for (VxUInt32 i = 0; i < kMaxDevices; ++i) {
    if (m_deviceIDs[i] == VX_INVALID_DEVICE_ID) {
      m_deviceIDs[i] = in_deviceID;
      ++m_uNumDevices;
      return VX_Success;
    }
    if (m_deviceIDs[i] == in_deviceID) {
      VX_ASSERT(!"Cannot add same device twice");
      return VX_InvalidParameter;
    }
  }
  VX_ASSERT(!"Cannot hold any more I/O devices");
  return VX_Fail;
}

void CVxDefaultLowLevelIODispatcher::RemoveAllDevices() {
  for (VxUInt32 i = 0; i < kMaxDevices; ++i) m_deviceIDs[i] = VX_INVALID_DEVICE_ID;
  m_uNumDevices = 0;
}

VXRESULT CVxDefaultLowLevelIODispatcher::GetNextPreferredDevice(VxAsyncFileOpenData&, VxDeviceID& io_idDevice) {
  VxDeviceID next = VX_INVALID_DEVICE_ID;
  if (io_idDevice == VX_INVALID_DEVICE_ID) {
    next = m_deviceIDs[0];
  } else {
    for (VxUInt32 i = 0; i + 1 < kMaxDevices; ++i)
      if (m_deviceIDs[i] == io_idDevice) {
        next = m_deviceIDs[i + 1];
        break;
      }
  }
  io_idDevice = next;
  return next == VX_INVALID_DEVICE_ID ? VX_FileNotFound : VX_Success;
}
