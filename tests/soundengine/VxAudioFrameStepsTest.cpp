// The steps of the audio frame that run once per rendered buffer (free-list collection, resource
// monitor, performance counters, frame marker, end-of-frame item) and once per pass (the
// epilogue: authoring connection and media swapping). Offline rendering makes the buffer counts
// exact; the buffer tick is the independent count of buffers rendered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "OfflineEngineTest.h"
#include "bank/VxBankMgr.h"
#include "comm/VxCommCentral.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "monitor/VxPerf.h"
#include "monitor/VxResourceMonitor.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {

int g_iSummaryCalls = 0;
const VxResourceMonitorDataSummary* g_pSeenSummary = nullptr;
void CountSummary(const VxResourceMonitorDataSummary* in_p) {
  ++g_iSummaryCalls;
  g_pSeenSummary = in_p;
}

int g_iFrameMarkers = 0;
VX::Instrument::PostMarkerFunc g_fnPreviousMarker = nullptr;
void CountMarker(VxUInt32 in_uZone, const char* in_pszName) {
  if (in_uZone == 0x10000u && in_pszName == nullptr) ++g_iFrameMarkers;
  g_fnPreviousMarker(in_uZone, in_pszName);
}

int g_iMonitorLocationCalls = 0;
void CountMonitorLocation(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation in_eLocation, void*) {
  if (in_eLocation == VxGlobalCallbackLocation_Monitor) ++g_iMonitorLocationCalls;
}

// An authoring connection that counts how it is served.
class FakeCommCentral : public VX::Comm::ICommunicationCentral {
 public:
  VXRESULT Process() override {
    ++m_iProcess;
    return m_eResult;
  }
  void Reset() override { ++m_iReset; }
  int m_iProcess = 0;
  int m_iReset = 0;
  VXRESULT m_eResult = VX_Success;
};

class AudioFrameSteps : public OfflineEngineTest {
 protected:
  // Offline frame time worth in_uBuffers buffers; one pass applies it.
  void SetBuffersPerPass(VxUInt32 in_uBuffers) {
    const double frame = (double)m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)(frame * in_uBuffers)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void TearDown() override {
    g_pCommCentral = nullptr;
    OfflineEngineTest::TearDown();
  }
};

}  // namespace

TEST_F(AudioFrameSteps, EveryPerBufferStepRunsOncePerRenderedBuffer) {
  SetBuffersPerPass(3);
  RecordingSink sink;
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataAudioPerf) |
                                        VxMonitorData::TypeBit(VxMonitorData::MonitorDataEndFrame));
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&CountSummary));  // enables the timers: before the hook
  g_fnPreviousMarker = VX::Instrument::g_fnPostMarker;
  VX::Instrument::g_fnPostMarker = &CountMarker;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CountMonitorLocation, VxGlobalCallbackLocation_Monitor));
  g_iSummaryCalls = g_iFrameMarkers = g_iMonitorLocationCalls = 0;
  const VxUInt32 uCollections = VxPipelineBufferBase::GetCollectionCount();
  const VxUInt32 uBlocks = VxPerf::m_uStatisticsBlocks;
  const VxUInt32 uTick = g_pAudioMgr->GetBufferTick();

  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());

  VX::Instrument::g_fnPostMarker = g_fnPreviousMarker;
  const int iBuffers = (int)(g_pAudioMgr->GetBufferTick() - uTick);
  EXPECT_GE(iBuffers, 8);  // about three a pass
  EXPECT_EQ(iBuffers, (int)(VxPipelineBufferBase::GetCollectionCount() - uCollections));
  EXPECT_EQ(iBuffers, g_iSummaryCalls);
  EXPECT_EQ(VxResourceMonitor::GetDataSummary(), g_pSeenSummary);
  EXPECT_EQ(iBuffers, g_iFrameMarkers);
  // Rendering offline, every frame posts a statistics block, with the monitor-location callbacks.
  EXPECT_EQ(iBuffers, (int)(VxPerf::m_uStatisticsBlocks - uBlocks));
  EXPECT_EQ(iBuffers, g_iMonitorLocationCalls);
  const auto perf = sink.Items(VxMonitorData::MonitorDataAudioPerf);
  ASSERT_EQ((size_t)iBuffers, perf.size());
  for (const auto& item : perf) {
    ASSERT_EQ(100u, item.size());
    VxReal32 fMs = 0;
    std::memcpy(&fMs, item.data() + 48, 4);
    EXPECT_FLOAT_EQ((VxReal32)VxAudioLibSettings::g_msPerBufferTick, fMs);  // offline: one buffer's time
  }
  EXPECT_EQ((size_t)iBuffers, sink.Items(VxMonitorData::MonitorDataEndFrame).size());

  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGlobalCallback(&CountMonitorLocation, VxGlobalCallbackLocation_Monitor));
  EXPECT_EQ(VX_Success, VxResourceMonitor::Unregister(&CountSummary));
  VxMonitor::Get()->Unregister(&sink);
}

// The active-event count the callbacks see is the number of playing IDs, refreshed by the
// performance counters after the callbacks of the same frame ran.
TEST_F(AudioFrameSteps, ResourceSummaryCountsThePlayingIDsOfThePreviousFrame) {
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&CountSummary));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(0u, VxResourceMonitor::GetDataSummary()->nbActiveEvents);
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(77, 42, 1));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(g_pPlayingMgr->NumPlayingIDs(), VxResourceMonitor::GetDataSummary()->nbActiveEvents);
  EXPECT_EQ(1u, VxResourceMonitor::GetDataSummary()->nbActiveEvents);
  g_pPlayingMgr->RemoveItemActiveCount(77);
  // The end-of-frame report fills the CPU figures for the subscribers.
  VxResourceMonitor::SetTotalCPU(-1.0f);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_GE(VxResourceMonitor::GetDataSummary()->totalCPU, 0.0f);
  EXPECT_EQ(VX_Success, VxResourceMonitor::Unregister(&CountSummary));
}

// A message-only pass renders nothing: none of the per-buffer steps run, the epilogue does.
TEST_F(AudioFrameSteps, MessageOnlyPassRunsOnlyTheEpilogue) {
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&CountSummary));
  g_iSummaryCalls = 0;
  const VxUInt32 uCollections = VxPipelineBufferBase::GetCollectionCount();
  const VxUInt32 uTick = g_pAudioMgr->GetBufferTick();
  const VxUInt32 uSwaps = g_pBankManager->GetSwapUpdateCount();
  VX::SoundEngine::ProcessMessageQueue();
  EXPECT_FALSE(g_pAudioMgr->IsRendering());
  EXPECT_EQ(uTick, g_pAudioMgr->GetBufferTick());
  EXPECT_EQ(uCollections, VxPipelineBufferBase::GetCollectionCount());
  EXPECT_EQ(0, g_iSummaryCalls);
  EXPECT_EQ(uSwaps + 1, g_pBankManager->GetSwapUpdateCount());
  EXPECT_EQ(VX_Success, VxResourceMonitor::Unregister(&CountSummary));
}

// Offline rendering never serves the authoring connection; media swapping advances every pass.
TEST_F(AudioFrameSteps, OfflinePassesDoNotServeTheAuthoringConnection) {
  FakeCommCentral comm;
  g_pCommCentral = &comm;
  g_pBankManager->SetSwappingMedia(true);
  const VxUInt32 uSwaps = g_pBankManager->GetSwapUpdateCount();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(0, comm.m_iProcess);
  EXPECT_EQ(uSwaps + 3, g_pBankManager->GetSwapUpdateCount());
  g_pBankManager->SetSwappingMedia(false);
}

// Online: a pass that renders, or any pass while media are swapped, serves the connection; a
// failed Process resets it. A pass that renders nothing without a swap leaves it alone.
TEST_F(AudioFrameSteps, OnlineEpilogueServesTheConnectionWhenRenderingOrSwapping) {
  // Without an audio thread and online, a message-only pass is run here by hand.
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(false));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());  // applies it
  ASSERT_FALSE(OfflineRendering::g_bOfflineRenderingEnabled);
  FakeCommCentral comm;
  g_pCommCentral = &comm;

  g_pAudioMgr->Perform(true);  // renders nothing, no swap
  EXPECT_EQ(0, comm.m_iProcess);

  g_pBankManager->SetSwappingMedia(true);
  comm.m_eResult = VX_Fail;
  g_pAudioMgr->Perform(true);
  EXPECT_EQ(1, comm.m_iProcess);
  EXPECT_EQ(1, comm.m_iReset);
  g_pBankManager->SetSwappingMedia(false);

  // The clock paces the engine here: a pass that comes a few buffers late renders.
  comm.m_eResult = VX_Success;
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * VxAudioLibSettings::g_msPerBufferTick + 5));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_TRUE(g_pAudioMgr->IsRendering());
  EXPECT_EQ(2, comm.m_iProcess);
  EXPECT_EQ(1, comm.m_iReset);

  // The suspended-state thread's call serves it under the global lock as well.
  g_pBankManager->SetSwappingMedia(true);
  g_pAudioMgr->ProcessCommunication();
  EXPECT_EQ(3, comm.m_iProcess);
  g_pBankManager->SetSwappingMedia(false);
}

// Before the drain, callbacks run only in iterations that render; positions and the
// post-messages callbacks follow the dirty flag.
TEST_F(AudioFrameSteps, PreDrainCallbacksOnlyInRenderingIterations) {
  static std::vector<VxUInt32> s_calls;
  s_calls.clear();
  auto record = [](VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation in_eLocation, void*) {
    s_calls.push_back((VxUInt32)in_eLocation);
  };
  const VxUInt32 kLocations = VxGlobalCallbackLocation_PreProcessMessageQueue | VxGlobalCallbackLocation_PostMessagesProcessed;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(record, kLocations));
  s_calls.clear();
  VX::SoundEngine::ProcessMessageQueue();  // no buffer: neither location
  EXPECT_TRUE(s_calls.empty());
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(1u, 2u, 42));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());  // one buffer, then the last drain
  const std::vector<VxUInt32> expected = {VxGlobalCallbackLocation_PreProcessMessageQueue,
                                          VxGlobalCallbackLocation_PostMessagesProcessed};
  EXPECT_EQ(expected, s_calls);
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGlobalCallback(record, kLocations));
}
