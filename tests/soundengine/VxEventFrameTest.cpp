// Posted events through the frame: the Event record is executed on the next drain, immediate
// actions run in that pass, delayed ones in the buffer their delay reaches, with the remainder as
// frame offset. Offline rendering at one buffer per RenderAudio makes the ticks exact.
#include <gtest/gtest.h>

#include <atomic>

#include "OfflineEngineTest.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxPostEvent.h"

using namespace vxtest;

namespace {

class EventFrame : public OfflineEngineTest {
 protected:
  void SetUp() override {
    OfflineEngineTest::SetUp();
    ASSERT_NE(nullptr, g_pPendingActionMgr);
  }
  VxUniqueID AddEvent(VxUniqueID in_id, const std::vector<ActionRecipe>& in_recipes) {
    CVxEvent* pEvent = CVxEvent::Create(in_id);
    Add(g_pIndex->GetEvents(), pEvent);
    for (const ActionRecipe& actionRecipe : in_recipes) {
      RecordingAction* pAction = RecordingAction::Create(actionRecipe.id, actionRecipe.type);
      pAction->SetDelayTime(actionRecipe.delaySamples);
      Add(g_pIndex->GetActions(), pAction);
      EXPECT_EQ(VX_Success, pEvent->Add(actionRecipe.id));
    }
    return in_id;
  }
};

}  // namespace

TEST_F(EventFrame, PostedEventRunsAtOnceOrAfterItsDelayInBuffers) {
  const VxUInt32 F = m_uFrame;
  const VxUniqueID ev = AddEvent(1, {{10, 0x0403, 0}, {11, 0x0403, 2 * F + F / 2}, {12, 0x0403, F - 1}});
  const VxUInt32 t0 = g_pAudioMgr->GetBufferTick();
  const VxPlayingID id = VX::SoundEngine::PostEvent(ev, 42);
  ASSERT_NE(0u, id);
  EXPECT_TRUE(Executions().empty());  // nothing runs before the drain
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(2u, Executions().size());
  EXPECT_EQ(10u, Executions()[0].actionID);
  EXPECT_EQ(12u, Executions()[1].actionID);
  EXPECT_EQ(F - 1, Executions()[1].frameOffset);
  EXPECT_EQ(id, Executions()[0].playingID);
  EXPECT_EQ(42u, Executions()[0].gameObj);
  EXPECT_TRUE(g_pPlayingMgr->IsActive(id));  // the delayed action holds it
  // The second pass renders buffer t0 + 1; its closing drain, at tick t0 + 2, runs the delayed
  // action before buffer t0 + 2 is rendered.
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(3u, Executions().size());
  EXPECT_EQ(11u, Executions()[2].actionID);
  EXPECT_EQ(t0 + 2, Executions()[2].tick);
  EXPECT_EQ(F / 2, Executions()[2].frameOffset);
  EXPECT_FALSE(g_pPlayingMgr->IsActive(id));
}

// A record holds a reference on its event until it has run. The drain gives the references of
// a run of records of one event back together: by the drain's end every one is back, whether
// the records came in runs, between records of another event or of another type.
TEST_F(EventFrame, EveryExecutedRecordGivesItsEventReferenceBack) {
  const VxUniqueID a = AddEvent(1, {{10, 0x0403, 0}});
  const VxUniqueID b = AddEvent(2, {{20, 0x0403, 0}});
  CVxIndexable* pA = m_owned[0];
  CVxIndexable* pB = m_owned[2];
  const VxInt32 iA = pA->GetRefCount(), iB = pB->GetRefCount();
  for (VxUniqueID ev : {a, a, a, b, a}) ASSERT_NE(0u, VX::SoundEngine::PostEvent(ev, 42));
  VX::SoundEngine::StopAll();  // a record of another type inside the batch
  for (VxUniqueID ev : {a, a, b, b}) ASSERT_NE(0u, VX::SoundEngine::PostEvent(ev, 42));
  EXPECT_EQ(iA + 6, pA->GetRefCount());
  EXPECT_EQ(iB + 3, pB->GetRefCount());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(9u, Executions().size());
  EXPECT_EQ(iA, pA->GetRefCount());
  EXPECT_EQ(iB, pB->GetRefCount());
}

TEST_F(EventFrame, StopPlayingIDClearsItsDelayedActions) {
  const VxUniqueID ev = AddEvent(1, {{10, 0x0403, 3 * m_uFrame}});
  const VxPlayingID a = VX::SoundEngine::PostEvent(ev, 42);
  const VxPlayingID b = VX::SoundEngine::PostEvent(ev, 42);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(2u, g_pPendingActionMgr->NumPending());
  VX::SoundEngine::StopPlayingID(a);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(1u, Executions().size());
  EXPECT_EQ(b, Executions()[0].playingID);
  EXPECT_FALSE(g_pPlayingMgr->IsActive(a));
}

namespace {
std::vector<VxUInt32> g_frameCalls;
std::atomic<int> g_asyncRan{0};
void RecordLocation(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation in_eLoc, void*) {
  g_frameCalls.push_back(in_eLoc);
}
VX::JobMgr::Job AsyncAtEnd(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  return VX::JobMgr::Job(VX_Success).Then([]() { ++g_asyncRan; }, "test async callback", 0);
}
}  // namespace

// One pass of one buffer, with a posted event changing engine state: every frame location is
// called in the frame's order; an async callback's job completes within the pass.
TEST_F(EventFrame, GlobalCallbacksRunAtTheFrameLocationsInOrder) {
  const VxUInt32 kFrameLocations = VxGlobalCallbackLocation_Begin | VxGlobalCallbackLocation_PreProcessMessageQueue |
                                   VxGlobalCallbackLocation_PostMessagesProcessed | VxGlobalCallbackLocation_BeginRender |
                                   VxGlobalCallbackLocation_EndRender | VxGlobalCallbackLocation_End;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&RecordLocation, kFrameLocations));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalAsyncCallback(&AsyncAtEnd, VxGlobalCallbackLocation_End));
  const VxUniqueID ev = AddEvent(1, {{10, 0x0403, 0}});
  g_frameCalls.clear();
  g_asyncRan = 0;
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(ev, 42));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  // The last drain, after the last buffer, renders nothing: no pre-drain callback there.
  const std::vector<VxUInt32> expected = {
      VxGlobalCallbackLocation_Begin,       VxGlobalCallbackLocation_PreProcessMessageQueue,
      VxGlobalCallbackLocation_PostMessagesProcessed, VxGlobalCallbackLocation_BeginRender,
      VxGlobalCallbackLocation_EndRender,   VxGlobalCallbackLocation_End};
  EXPECT_EQ(expected, g_frameCalls);
  EXPECT_EQ(1, g_asyncRan.load());
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGlobalCallback(&RecordLocation, kFrameLocations));
}

// The plug-in context: the engine's settings, and a synchronous post that runs the immediate
// actions before it returns and leaves the delayed ones pending.
TEST_F(EventFrame, PluginContextGivesSettingsAndSynchronousPosting) {
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  ASSERT_NE(nullptr, pCtx);
  EXPECT_EQ(m_uFrame, (VxUInt32)pCtx->GetMaxBufferLength());
  EXPECT_EQ(m_uFrame, pCtx->GetNumOfSamplesPerFrame());
  EXPECT_EQ(VxAudioLibSettings::g_pipelineCoreFrequency, pCtx->GetSampleRate());
  EXPECT_TRUE(pCtx->IsRenderingOffline());
  ASSERT_NE(nullptr, pCtx->GetInitSettings());
  EXPECT_EQ(g_pAudioMgr->GetBufferTick(), pCtx->GetBufferTick());
  VxAudioSettings audio;
  ASSERT_EQ(VX_Success, pCtx->GetAudioSettings(audio));
  EXPECT_EQ(m_uFrame, audio.uNumSamplesPerFrame);

  const VxUniqueID ev = AddEvent(7, {{70, 0x0403, 0}, {71, 0x0403, m_uFrame}});
  const VxPlayingID id = pCtx->PostEventSync(ev, 42);
  ASSERT_NE(0u, id);
  ASSERT_EQ(1u, Executions().size());
  EXPECT_EQ(70u, Executions()[0].actionID);
  EXPECT_EQ(id, Executions()[0].playingID);
  EXPECT_TRUE(g_pPlayingMgr->IsActive(id));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(2u, Executions().size());
  EXPECT_FALSE(g_pPlayingMgr->IsActive(id));

  ReportRecorder reports;
  EXPECT_EQ(0u, pCtx->PostEventSync(999, 42));
  EXPECT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_EventIDNotFound));
}
