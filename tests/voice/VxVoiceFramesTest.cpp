// The engine's own PCM voices in the whole lower-engine frame: instances of writer media played
// through the lower engine's commands (the voices made by the engine, no scripted voice), then
// frames of voice jobs, filter batch, bus job and device push. Once the voices are connected and
// the frame's working memory exists, frames make no heap allocation.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobs/VxJobMgr.h"
#include "lower/VxLEngineCmds.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "voice/VoiceTestSupport.h"

using namespace vxtest;
using namespace vxbank;

namespace {

VxUInt64 HeapAllocations() {
  VxUInt64 n = 0;
  for (VxUInt32 row = 0; row < VX::MemoryMgr::kNumStatRows; ++row) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats((VxMemID)row, s);
    n += s.uAllocs;
  }
  return n;
}

class VoiceFrames : public VoiceFixture {};

}  // namespace

TEST_F(VoiceFrames, SteadyFramesOfPcmVoicesMakeNoHeapAllocation) {
  CVxLEngine::SetVoiceFactory(nullptr);
  VxmPcm m;
  m.channels = 1;
  m.data = PcmSamples(Sine16(48000, 441.0, 48000));
  m.hasLoop = true;
  m.loopStart = 0;
  m.loopEnd = 47999;
  Bytes media = WritePcmVxm(m);
  CVxBus* pBus = Bus(50);
  std::vector<std::unique_ptr<VoicePBI>> pbis;
  constexpr VxUInt32 kVoices = 24;
  for (VxUInt32 i = 0; i < kVoices; ++i) {
    pbis.emplace_back(new VoicePBI(Obj(1), 900 + i));
    InMemory(*pbis.back(), media, 0x00010001, 0);  // looping for ever
    pbis.back()->SetSourceSeekFrames(i * 977u, false);
    pbis.back()->SetOutputBus(pBus);
    ASSERT_EQ(VX_Success, pbis.back()->_Play());
  }
  CVxLEngineCmds::IncrementSyncCount();
  if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
  CVxLEngineCmds::ProcessAllCommands();
  for (int i = 0; i < 8; ++i) EngineFrame();
  ASSERT_EQ(kVoices, CVxLEngine::Sources().Length());
  const VxUInt64 uBefore = HeapAllocations();
  for (int i = 0; i < 16; ++i) EngineFrame();
  EXPECT_EQ(uBefore, HeapAllocations());
  // Still all playing, each with its audio object of the frame handed on.
  ASSERT_EQ(kVoices, CVxLEngine::Sources().Length());
  for (VxUInt32 i = 0; i < kVoices; ++i) {
    CVxVPLSrcCbxNode* v = CVxLEngine::Sources()[i];
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, v->GetState());
    ASSERT_NE(nullptr, v->BeginConnection());
  }
  CVxLEngine::Stop();
}
