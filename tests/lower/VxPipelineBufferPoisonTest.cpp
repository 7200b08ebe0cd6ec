// A pipeline buffer back in its bucket is closed to AddressSanitizer until it is taken again: a
// read of its samples through a stale pointer is reported. Built only under AddressSanitizer.
#include "memory/VxAsanPoison.h"

#if defined(VX_ASAN_POISONING)

#include <gtest/gtest.h>

#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "support/ScopedMemoryMgr.h"

TEST(VxPipelineBufferPoisonDeathTest, ReadOfACachedBuffersSamplesIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        vxtest::ScopedMemoryMgr mm;
        VxAudioLibSettings::g_uNumSamplesPerFrame = 256;
        VxPipelineBufferBase::InitFreeListBuckets();
        VxPipelineBufferBase buffer;
        buffer.channelConfig.SetAnonymous(2);
        buffer.GetCachedBuffer();
        const volatile float* pSamples = reinterpret_cast<float*>(buffer.pData);
        buffer.ReleaseCachedBuffer();
        (void)pSamples[300];
      },
      "use-after-poison");
}

TEST(VxPipelineBufferPoison, ATakenBufferIsWholeAgain) {
  vxtest::ScopedMemoryMgr mm;
  const VxUInt32 uSaved = VxAudioLibSettings::g_uNumSamplesPerFrame;
  VxAudioLibSettings::g_uNumSamplesPerFrame = 256;
  VxPipelineBufferBase::InitFreeListBuckets();
  for (int round = 0; round < 3; ++round) {
    VxPipelineBufferBase buffer;
    buffer.channelConfig.SetAnonymous(3);
    ASSERT_EQ(buffer.GetCachedBuffer(), VX_Success);
    float* p = reinterpret_cast<float*>(buffer.pData);
    for (VxUInt32 i = 0; i < 256 * 3; ++i) p[i] = (float)i;
    buffer.ReleaseCachedBuffer();
  }
  EXPECT_EQ(VxPipelineBufferBase::NumFreeBlocks(3), 1u);
  VxPipelineBufferBase::TermFreeListBuckets();
  VxAudioLibSettings::g_uNumSamplesPerFrame = uSaved;
}

#endif  // VX_ASAN_POISONING
