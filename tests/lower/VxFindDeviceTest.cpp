// The device a bus instance feeds: a bus naming its device share set goes to a device of that
// share set (one listing the game object, or a single-instance one without listeners when no
// device claims the object); without a share set, or when no device of it takes the object, a
// secondary device listing the game object, else the primary.
#include <gtest/gtest.h>

#include "LowerEngineTestSupport.h"
#include "bus/VxBusCtx.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"

using namespace vxtest;

namespace {
VxDevice* DeviceOfShareSet(VxUniqueID in_id) { return CVxOutputMgr::FindDeviceOfType(in_id); }
}  // namespace

TEST(VxFindDevice, ABusGoesToADeviceOfItsShareSet) {
  LowerEngine e;
  VxOutputSettings s77, s88;
  s77.audioDeviceShareset = 77;
  s88.audioDeviceShareset = 88;
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(s77, VxListenerSet()));
  VxListenerSet claimed;
  claimed.Set(2);
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(s88, claimed));
  claimed.Term();
  VxDevice* p77 = DeviceOfShareSet(77);
  VxDevice* p88 = DeviceOfShareSet(88);
  VxDevice* pPrimary = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_TRUE(p77 && p88 && pPrimary);

  CVxBus* pTo77 = e.Bus(1);
  pTo77->SetBusDevice(77);
  CVxBus* pNone = e.Bus(2);
  CVxBus* pTo99 = e.Bus(3);
  pTo99->SetBusDevice(99);  // no device of that share set
  CVxBus* pTo88 = e.Bus(4);
  pTo88->SetBusDevice(88);
  const struct {
    CVxBus* pBus;
    VxGameObjectID obj;
    VxDevice* pWant;
    const char* pszWhy;
  } kCases[] = {
      {pTo77, 1, p77, "unclaimed object, single-instance device without listeners"},
      {pTo77, 2, p88, "object claimed by another device: not the listener-less one"},
      {pNone, 1, pPrimary, "no share set, unclaimed object: primary"},
      {pNone, 2, p88, "no share set, claimed object: its device"},
      {pTo99, 1, pPrimary, "no device of the share set: primary"},
      {pTo88, 2, p88, "device of the share set listing the object"},
      {pTo88, 1, pPrimary, "device of the share set lists other objects: primary"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.pWant, CVxOutputMgr::FindDevice(VX::CVxBusCtx(c.pBus, e.Obj(c.obj)))) << c.pszWhy;
}
