// The lower engine inside the running sound engine, rendering offline: one frame of the chain per
// RenderAudio, and starvation reported by the real buffer tick at most once per nine ticks.
#include <gtest/gtest.h>

#include <vector>

#include "lower/VxLEngine.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioMgr.h"

using namespace vxtest;

class VxLEngineOffline : public OfflineEngineTest {};

TEST_F(VxLEngineOffline, EachRenderRunsOneFrameOfTheChain) {
  for (int i = 0; i < 5; ++i) {
    const VxUInt32 uRendered = CVxLEngine::GetBuffersRendered();
    const VxUInt32 uTick = g_pAudioMgr->GetBufferTick();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(uRendered + 1, CVxLEngine::GetBuffersRendered());
    EXPECT_EQ(uTick + 1, g_pAudioMgr->GetBufferTick());
    EXPECT_FALSE(CVxLEngine::IsParallelProcessing());
  }
}

TEST_F(VxLEngineOffline, AStarvingOutputIsReportedEveryNinthTickAtMost) {
  ReportRecorder reports;
  std::vector<VxUInt32> ticks;
  for (int i = 0; i < 20; ++i) {
    CVxOutputMgr::GetPrimaryDevice()->SetSinkStarved();
    const size_t uBefore = reports.CountOf(37);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    if (reports.CountOf(37) > uBefore) ticks.push_back(g_pAudioMgr->GetBufferTick());
    EXPECT_FALSE(CVxOutputMgr::GetPrimaryDevice()->IsSinkStarved());
  }
  ASSERT_EQ(3u, ticks.size());
  EXPECT_EQ(9u, ticks[1] - ticks[0]);
  EXPECT_EQ(9u, ticks[2] - ticks[1]);
}
