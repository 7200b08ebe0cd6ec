// Each voice the voice jobs run, and each bus job, is marked for the profiler with the pipeline
// ID of its context (meta marker 0x260000), once per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "FrameTestSupport.h"
#include "soundengine/VxAudioLibTimer.h"

using namespace vxtest;

namespace {
// With workers, RecordMeta can run on several threads at once, so pushes into s_markers are
// locked; the test itself touches the vector unlocked, but only before and after e.Frame().
std::mutex s_markerMutex;
std::vector<VxUInt32> s_markers;
void RecordMeta(VxUInt32 in_uKey, VxUInt32 in_uValue) {
  std::lock_guard<std::mutex> lock(s_markerMutex);
  if (in_uKey == 0x260000) s_markers.push_back(in_uValue);
}
}  // namespace

TEST(VoiceJobMarkers, EachVoiceAndBusJobIsMarkedWithItsPipelineID) {
  for (unsigned uWorkers : {0u, 4u}) {
    ScopedBufferSettings settings(48000, 512);
    LowerEngine e(uWorkers);
    VxAudioLibSettings::SetAudioBufferSettings(48000, 512);
    CVxLEngine::SetVoiceFactory(&SignalVoice::Create);
    SignalVoice::s_script = SignalVoice::Script();
    std::vector<std::unique_ptr<TestPBI>> pbis;
    CVxBus* pBus = e.Bus(1);
    for (VxPlayingID id = 1; id <= 3; ++id) {
      pbis.emplace_back(new TestPBI(e.Obj(1), pBus, id));
      ASSERT_EQ(VX_Success, pbis.back()->_Play());
    }
    CVxLEngineCmds::IncrementSyncCount();
    e.Pass();
    // The hook goes in after e.Pass(), so only markers from the single e.Frame() are recorded. It
    // is a global pointer, hence the restore straight after the frame.
    const VX::Instrument::PostMetaMarkerFunc saved = VX::Instrument::g_fnPostMetaMarker;
    VX::Instrument::g_fnPostMetaMarker = &RecordMeta;
    s_markers.clear();
    e.Frame();
    VX::Instrument::g_fnPostMetaMarker = saved;
    // Three voices play on one bus and object, so four IDs are expected: one per voice plus that
    // of the bus entry's context.
    std::vector<VxUInt32> want;
    for (auto& p : pbis) want.push_back(p->GetPipelineID());
    VxVPL* pEntry = EntryOf(pBus, e.Obj(1));
    ASSERT_NE(nullptr, pEntry);
    ASSERT_NE(nullptr, pEntry->GetContext());
    want.push_back(pEntry->GetContext()->GetPipelineID());
    // Jobs may post in any order, so both lists are sorted. Duplicates stay in, so an ID posted
    // twice fails the comparison just as a missing one does.
    std::sort(want.begin(), want.end());
    std::sort(s_markers.begin(), s_markers.end());
    EXPECT_EQ(want, s_markers) << uWorkers << " workers";
    pbis.clear();
  }
}
