// The system output metadata: its registration record, its one-integer parameter block, the
// parameter ID rule and its clone.
#include <gtest/gtest.h>

#include "memory/VxFXMemAlloc.h"
#include "output/VxSystemOutputMeta.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

TEST(VxSystemOutputMeta, RegisteredAsAParameterOnlyMetadataPlugin) {
  const VX::PluginRegistration* pFound = nullptr;
  // Walks the linked list of registrations, matching on type, company and plug-in ID together.
  for (const VX::PluginRegistration* p = g_pVXPluginList; p; p = p->m_pNext)
    if (p->m_eType == VxPluginTypeMetadata && p->m_ulCompanyID == 0 && p->m_ulPluginID == 900) pFound = p;
  ASSERT_NE(nullptr, pFound);
  // No plug-in create function, only one for parameters: nothing can be instantiated to process
  // audio from this record.
  EXPECT_EQ(nullptr, pFound->m_pCreateFunc);
  EXPECT_EQ(&CreateVxSystemOutputMeta, pFound->m_pCreateParamFunc);
}

TEST(VxSystemOutputMeta, DestinationFromTheBlockAndFromSetParam) {
  vxtest::ScopedMemoryMgr mem;
  VX::IVxPluginMemAlloc* pAlloc = VxFXMemAlloc::GetLower();
  VX::IVxPluginParam* pParam = CreateVxSystemOutputMeta(pAlloc);
  ASSERT_NE(nullptr, pParam);
  VxSystemOutputMeta& meta = *static_cast<VxSystemOutputMeta*>(pParam);
  EXPECT_EQ(eDefault, meta.GetDeviceDestination());
  EXPECT_EQ(0, meta.ChangedParams());

  // The block is one little-endian 32-bit integer.
  const VxUInt8 kPassthrough[4] = {2, 0, 0, 0};
  // The bytes 2, 0, 0, 0 read as 2, the value of ePassthroughOutput. Init marks everything
  // changed, unlike SetParam, which marks only its own parameter.
  EXPECT_EQ(VX_Success, meta.Init(pAlloc, kPassthrough, 4));
  EXPECT_EQ(ePassthroughOutput, meta.GetDeviceDestination());
  EXPECT_EQ(VxSystemOutputMeta::kAllChanged, meta.ChangedParams());
  // A null block resets the destination to eDefault even after an earlier block had set another
  // one.
  EXPECT_EQ(VX_Success, meta.Init(pAlloc, nullptr, 0));
  EXPECT_EQ(eDefault, meta.GetDeviceDestination());

  // Init left all the change bits set; without this the check for 0 after the rejected calls would
  // fail.
  meta.ClearChanged();
  const VxInt32 iObject = eSystemAudioObject;
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, meta.SetParam(1, &iObject, 4));
    EXPECT_EQ(VX_InvalidParameter, meta.SetParam(0, nullptr, 4));
    // Each rejected call raises one assert: one for the unknown ID, one for the null value.
    EXPECT_EQ(2u, rec.Count());
  }
  EXPECT_EQ(eDefault, meta.GetDeviceDestination());
  EXPECT_EQ(0, meta.ChangedParams());
  EXPECT_EQ(VX_Success, meta.SetParam(0, &iObject, 4));
  EXPECT_EQ(eSystemAudioObject, meta.GetDeviceDestination());
  // Parameter 0 maps to bit 0, so the mask is 1.
  EXPECT_EQ(1, meta.ChangedParams());

  VX::IVxPluginParam* pClone = meta.Clone(pAlloc);
  ASSERT_NE(nullptr, pClone);
  EXPECT_EQ(eSystemAudioObject, static_cast<VxSystemOutputMeta*>(pClone)->GetDeviceDestination());
  // The clone reports everything as changed although its source has only bit 0 set, so its first
  // reader takes in every value.
  EXPECT_EQ(VxSystemOutputMeta::kAllChanged, static_cast<VxSystemOutputMeta*>(pClone)->ChangedParams());
  EXPECT_EQ(VX_Success, pClone->Term(pAlloc));
  EXPECT_EQ(VX_Success, pParam->Term(pAlloc));
}
