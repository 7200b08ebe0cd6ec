// A running sound engine rendering offline at one buffer per RenderAudio, so buffer ticks are
// exact, with game object 42 registered and the indexed objects a test adds released at the end.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "EventBuilder.h"
#include "SoundEngineFixture.h"
#include "soundengine/VxSoundEngine.h"
#include "support/IndexTestSupport.h"

namespace vxtest {

// STREAMS: the stream manager the engine runs over (a null one by default; StreamMgrScope for
// sounds that play media).
template <class STREAMS = FakeStreamMgr>
class OfflineEngineTestOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(
                              (VxReal32)((double)m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(42));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    Executions().clear();
  }
  void TearDown() override {
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::RenderAudio();
    for (CVxIndexable* p : m_owned) p->Release();
  }
  // Adds an object to an index as a bank would; the test keeps one reference until TearDown.
  void Add(CVxIndexBase& io_idx, CVxIndexable* in_p) {
    ASSERT_TRUE(vxtest::AddToIndex(io_idx, in_p));
    m_owned.push_back(in_p);
  }

  ScopedMemoryMgr m_mem;
  STREAMS m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  std::vector<CVxIndexable*> m_owned;
};
typedef OfflineEngineTestOver<> OfflineEngineTest;

}  // namespace vxtest
