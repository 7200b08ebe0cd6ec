// Global callbacks: one record per location, registration order, the Register location called at
// registration, self-unregistration during a pass, and async callbacks only at frame locations.
#include <gtest/gtest.h>

#include <vector>

#include "SoundEngineFixture.h"
#include "jobs/VxJobMgr.h"
#include "soundengine/VxGlobalCallbacks.h"

using namespace vxtest;

namespace {

struct Call {
  int who;
  VxUInt32 location;
  VxUInt32 pluginID;
};
std::vector<Call> g_calls;

void CallbackA(VX::IVxGlobalPluginContext* in_pCtx, VxGlobalCallbackLocation in_eLoc, void*) {
  g_calls.push_back(Call{1, in_eLoc, static_cast<CVxGlobalPluginContext*>(in_pCtx)->PluginID()});
}
void CallbackB(VX::IVxGlobalPluginContext* in_pCtx, VxGlobalCallbackLocation in_eLoc, void*) {
  g_calls.push_back(Call{2, in_eLoc, static_cast<CVxGlobalPluginContext*>(in_pCtx)->PluginID()});
}
void SelfRemoving(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation in_eLoc, void*) {
  g_calls.push_back(Call{3, in_eLoc, 0});
  VX::SoundEngine::UnregisterGlobalCallback(&SelfRemoving, in_eLoc);
}
VX::JobMgr::Job AsyncCallback(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation in_eLoc, void*) {
  g_calls.push_back(Call{4, in_eLoc, 0});
  return VX::JobMgr::Job();
}

class GlobalCallbacks : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  void TearDown() override { _TermGlobalExtensions(); }
  ScopedMemoryMgr m_mem;
};

}  // namespace

TEST_F(GlobalCallbacks, OneRecordPerLocationUnregisteredOneAtATime) {
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CallbackA, 2 | 64));
  EXPECT_EQ(1u, _NumGlobalExtensions(1, false));
  EXPECT_EQ(1u, _NumGlobalExtensions(6, false));
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGlobalCallback(&CallbackA, 2));
  EXPECT_EQ(0u, _NumGlobalExtensions(1, false));
  EXPECT_EQ(1u, _NumGlobalExtensions(6, false));
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::UnregisterGlobalCallback(&CallbackA, 2));
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGlobalCallback(&CallbackA, 64));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CallbackA, 0));  // nothing, no error
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::UnregisterGlobalCallback(&CallbackA, 0));
}

TEST_F(GlobalCallbacks, CallsRunInRegistrationOrderWithTheMergedPluginID) {
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CallbackB, VxGlobalCallbackLocation_Term, nullptr, 8, 0, 801));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CallbackA, VxGlobalCallbackLocation_Term));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CallbackB, VxGlobalCallbackLocation_Term));
  _CallGlobalExtensions(VxGlobalCallbackLocation_Term);
  ASSERT_EQ(3u, g_calls.size());
  EXPECT_EQ(2, g_calls[0].who);
  EXPECT_EQ(8u + 801u * 65536u, g_calls[0].pluginID);
  EXPECT_EQ(1, g_calls[1].who);
  EXPECT_EQ(2, g_calls[2].who);
  // Unregistering removes only the first of the two records.
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGlobalCallback(&CallbackB, VxGlobalCallbackLocation_Term));
  EXPECT_EQ(2u, _NumGlobalExtensions(7, false));
}

TEST_F(GlobalCallbacks, RegisterLocationIsCalledAfterEachRecordIsAdded) {
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CallbackA, VxGlobalCallbackLocation_Register));
  ASSERT_EQ(1u, g_calls.size());
  g_calls.clear();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(
                            &CallbackB, VxGlobalCallbackLocation_Register | VxGlobalCallbackLocation_End));
  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ((VxUInt32)VxGlobalCallbackLocation_Register, g_calls[1].location);
  g_calls.clear();
  VX::JobMgr::Job job = _CallGlobalExtensionsAsync(VxGlobalCallbackLocation_End);
  EXPECT_FALSE(job.HasJob());  // no async callback: an empty job, the sync ones ran
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ((VxUInt32)VxGlobalCallbackLocation_End, g_calls[0].location);
}

TEST_F(GlobalCallbacks, SelfUnregisteringCallbackDoesNotStopThePass) {
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&SelfRemoving, VxGlobalCallbackLocation_Init));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&CallbackA, VxGlobalCallbackLocation_Init));
  _CallGlobalExtensions(VxGlobalCallbackLocation_Init);
  _CallGlobalExtensions(VxGlobalCallbackLocation_Init);
  ASSERT_EQ(3u, g_calls.size());
  EXPECT_EQ(3, g_calls[0].who);
  EXPECT_EQ(1, g_calls[1].who);
  EXPECT_EQ(1, g_calls[2].who);
}

TEST_F(GlobalCallbacks, AsyncOnlyAtFrameLocationsAndBadArgumentsReported) {
  ReportRecorder reports;
  for (VxUInt32 loc : {1u, 128u, 256u})
    EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::RegisterGlobalAsyncCallback(&AsyncCallback, loc)) << loc;
  EXPECT_EQ(0u, reports.All().size());
  // 8 | 256: the record for 8 is made before 256 fails.
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::RegisterGlobalAsyncCallback(&AsyncCallback, 8 | 256));
  EXPECT_EQ(1u, _NumGlobalExtensions(3, true));
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::RegisterGlobalCallback(&CallbackA, 8192));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_InvalidParameter, "in_eLocation", "VX::SoundEngine::RegisterGlobalCallback"));
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::RegisterGlobalCallback(nullptr, 2));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_InvalidParameter, "in_pCallback"));
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::UnregisterGlobalCallback(&CallbackA, 8192));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_InvalidParameter, "in_eLocation", "VX::SoundEngine::UnregisterGlobalCallback"));
  // Plug-in type 0 through the context: refused without a report.
  CVxGlobalPluginContext ctx(0);
  reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, ctx.RegisterGlobalCallback(0, 1, 2, &CallbackA, 2, nullptr));
  EXPECT_EQ(0u, reports.All().size());
}

TEST_F(GlobalCallbacks, ContextMessagesNameThePlugin) {
  ReportRecorder reports;
  CVxGlobalPluginContext process(0), plugin(VxMakePluginID(2, 0, 5));
  EXPECT_EQ(VX_Success, process.PostMonitorMessage("hello", VX::Monitor::ErrorLevel_Message));
  EXPECT_EQ(VX_Success, plugin.PostMonitorMessage("hi", VX::Monitor::ErrorLevel_Error));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_GameMessage, "hello"));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_PluginMsg, "hi"));
}
