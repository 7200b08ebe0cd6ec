// A capture written through the real stream manager, its I/O thread and the sample POSIX hook,
// then read back from disk: the default writer's open, header rewrite at the start and close.
#include <gtest/gtest.h>

#ifdef VEXLO_TEST_WITH_SAMPLES

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/VxCaptureMgr.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "stream/VxStreamMgr.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"

namespace {

VxUInt32 U32(const std::vector<VxUInt8>& b, size_t at) {
  return (VxUInt32)b[at] | ((VxUInt32)b[at + 1] << 8) | ((VxUInt32)b[at + 2] << 16) | ((VxUInt32)b[at + 3] << 24);
}

TEST(CaptureStreamConcurrency, CaptureReachesTheDiskThroughTheStreamManager) {
  vxtest::ScopedMemoryMgr mem;
  char pattern[] = "/tmp/vexlo-capture-stm-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  VX::StreamMgr::ResetUsingIOThread();
  VxStreamMgrSettings s;
  VX::IVxStreamMgr* pMgr = VX::StreamMgr::Create(s);
  ASSERT_NE(nullptr, pMgr);
  {
    CVxDefaultIOHookDeferred hook;
    ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
    ASSERT_EQ(VX_Success, hook.AddBasePath(dir.c_str()));

    // 1000 frames of 16-bit stereo, in blocks of uneven sizes.
    std::vector<VxInt16> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (VxInt16)(i * 37 - 20000);
    VxCaptureFile* pFile = VxCaptureMgr::Instance()->StartCapture("out.wav", 48000, 16, 1, VxChannelConfig(2, 0x3));
    ASSERT_NE(nullptr, pFile);
    const size_t blocks[] = {1, 333, 1000, 666};
    size_t at = 0;
    for (size_t n : blocks) {
      ASSERT_EQ(VX_Success, pFile->PassSampleData(samples.data() + at, (VxUInt32)(n * sizeof(VxInt16))));
      at += n;
    }
    ASSERT_EQ(samples.size(), at);
    ASSERT_EQ(VX_Success, pFile->StopCapture());

    std::ifstream f(dir + "/out.wav", std::ios::binary);
    const std::vector<VxUInt8> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const VxUInt32 dataBytes = (VxUInt32)(samples.size() * 2);
    ASSERT_EQ(68u + dataBytes, b.size());
    EXPECT_EQ(0, memcmp("RIFF", b.data(), 4));
    EXPECT_EQ(dataBytes + 60, U32(b, 4));
    EXPECT_EQ(192000u, U32(b, 28));
    EXPECT_EQ(dataBytes, U32(b, 64));
    EXPECT_EQ(0, memcmp(samples.data(), b.data() + 68, dataBytes));
    EXPECT_EQ(VX_Success, hook.Term());
  }
  pMgr->Destroy();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

#endif  // VEXLO_TEST_WITH_SAMPLES
