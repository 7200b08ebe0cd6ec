// Acoustic textures: made by type, edited live property by property, added once to the object
// index by ID (a later load keeps the first values) and found again by ID.
#include <gtest/gtest.h>

#include <cstring>

#include "panning/VxVirtualAcousticsMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

class AcousticTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_index.Init());
    m_pSaved = g_pIndex;
    g_pIndex = &m_index;
  }
  void TearDown() override {
    m_index.Term();
    g_pIndex = m_pSaved;
  }
  static const VxReal32* Values(const VxAcousticTexture& in_t) { return &in_t.fAbsorptionOffset; }

  ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
  CVxAudioLibIndex* m_pSaved = nullptr;
};

}  // namespace

// The real form sets property i into value i after the ID; property 6 and the integer form
// change nothing (and assert).
TEST_F(AcousticTextures, LiveEditsSetTheirPropertyOnly) {
  CVxVirtualAcoustics* pObj = CVxVirtualAcoustics::Create(VxVirtualAcousticsType_AcousticTexture);
  ASSERT_NE(nullptr, pObj);
  EXPECT_EQ((VxUInt32)CVxIndexable::INDEX_VIRTUALACOUSTICS, pObj->IndexCategoryOf());
  auto* pTex = static_cast<CVxAcousticTexture*>(pObj);
  for (VxUInt32 i = 0; i < 6; ++i) EXPECT_EQ(g_VxVirtualAcousticsPropDefault[i], Values(*pTex->Get())[i]);
  for (VxUInt32 i = 0; i < 6; ++i) {
    pObj->SetVxProp((VxVirtualAcousticsPropID)i, 0.5f + (VxReal32)i, -100.0f, 100.0f);
    for (VxUInt32 k = 0; k < 6; ++k)
      EXPECT_EQ(k <= i ? 0.5f + (VxReal32)k : 0.0f, Values(*pTex->Get())[k]) << "after " << i << ", value " << k;
  }
  const VxAcousticTexture before = *pTex->Get();
  AssertRecorder asserts;
  pObj->SetVxProp((VxVirtualAcousticsPropID)6, 9.0f, 0.0f, 10.0f);
  pObj->SetVxProp(VxVirtualAcousticsPropID_AbsorptionLow, (VxInt32)9, 0, 10);
  EXPECT_EQ(0, std::memcmp(&before, pTex->Get(), sizeof(before)));
  EXPECT_EQ(0u, pTex->Get()->ID);
  pObj->Release();
  // No other type exists.
  EXPECT_EQ(nullptr, CVxVirtualAcoustics::Create((VxVirtualAcousticsType)1));
}

// A second add of the same ID keeps the first values; ID 0 cannot be added (52); the lookup
// gives the record with a reference the caller releases.
TEST_F(AcousticTextures, AddedOnceByIDAndFoundAgain) {
  const VxAcousticTexture first(5, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
  const VxAcousticTexture second(5, 9, 9, 9, 9, 9, 9);
  ASSERT_EQ(VX_Success, CVxVirtualAcousticsMgr::AddAcousticTexture(5, first));
  ASSERT_EQ(VX_Success, CVxVirtualAcousticsMgr::AddAcousticTexture(5, second));
  EXPECT_EQ(1u, m_index.GetVirtualAcoustics().Length());
  CVxAcousticTexture* p = CVxVirtualAcousticsMgr::GetAcousticTexture(5);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0, std::memcmp(&first, p->Get(), sizeof(first)));
  EXPECT_EQ(2, p->GetRefCount());  // the index's and the lookup's
  p->Release();
  EXPECT_EQ(VX_InsufficientMemory, CVxVirtualAcousticsMgr::AddAcousticTexture(0, VxAcousticTexture()));
  EXPECT_EQ(nullptr, CVxVirtualAcousticsMgr::GetAcousticTexture(0));
  EXPECT_EQ(nullptr, CVxVirtualAcousticsMgr::GetAcousticTexture(6));
}
