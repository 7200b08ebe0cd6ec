// The frame's voice and bus jobs on lent workers: voices spread over three child busses of a
// master bus render the same device output on 1, 2 and 4 workers as on the test thread alone,
// frame after frame (each bus mixes only after its inputs, each voice runs once), with few voices
// and with so many that the voice jobs take them several at a time and each child bus's mix is cut
// into shares run by several workers; with voice low-pass filters, whose batch is split over the
// workers once it is large enough, and without (then the voices are mixed into their busses early,
// by the one voice job or after several). The voices' signals differ, so that an order of
// additions that changed with the workers would show. With several voice jobs the jobs start the
// voices they render; some voices refuse (their start would touch more than their own state) and
// are started by the audio thread afterwards, in the voices' order, then rendered there (a few)
// or over the workers again (many): the same samples, and the same order of those starts. The
// one voice job (no workers) starts its voices a few at a time right before it renders them (the
// road of many voices, taken here with few), until a voice refuses: then every voice not started
// yet starts first, in the voices' order; the same as when a walk before the job starts them all.
// The voices are mixed into their busses early in fixed runs, each run into mixes of its own
// that go into the busses in the runs' order (a run that holds a refusing voice once that voice
// ran): the same voices are mixed early on every road (all, but when a run feeds more busses than
// it has room for, the voices of the busses past that room, which their bus jobs mix).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FrameTestSupport.h"

using namespace vxtest;

namespace {

struct Case {
  VxPlayingID uVoices;
  VxReal32 fLPF;
  VxPlayingID uRefuseEvery = 0;  // every n-th playing ID refuses to start beside others (0: none)
  VxUInt32 uBusses = 3;          // child busses of the master, voice id to bus id % uBusses
  bool bEnding = false;          // the voices end over the frames (a filtered one fades out in the batch)
};

struct Rendered {
  std::vector<std::vector<float>> frames;
  std::vector<VxPlayingID> laterStarts;  // the refusing voices' starts, in order, every frame
  std::vector<VxPlayingID> early;        // the voices mixed early in the last frame, in order
  std::vector<VxInt32> mixing;           // each bus node's inputs mixed in the last frame
  VxUInt32 uHeldInputs = 0;              // voices' connected objects still holding a buffer after it
  VxUInt32 uEndedInJob = 0;              // voices the voice job ended in the last frame
};

// Early mixing switched off for one render.
struct ScopedEarlyMix {
  explicit ScopedEarlyMix(bool in_bEnabled) { CVxLEngine::SetEarlyMixEnabled(in_bEnabled); }
  ~ScopedEarlyMix() { CVxLEngine::SetEarlyMixEnabled(true); }
};

// From how many voices the one voice job starts them itself, for one render (by default from
// one: every case takes that road).
struct ScopedVoicesStartedInJob {
  explicit ScopedVoicesStartedInJob(VxUInt32 in_uVoices) { CVxLEngine::SetVoicesStartedInJob(in_uVoices); }
  ~ScopedVoicesStartedInJob() { CVxLEngine::SetVoicesStartedInJob(CVxLEngine::kVoicesStartedInJob); }
};

// From how many voices the one voice job ends the voices it mixed early, for one render (by
// default the engine's own threshold: these cases' voices are ended after the bus jobs).
struct ScopedVoicesEndedInJob {
  explicit ScopedVoicesEndedInJob(VxUInt32 in_uVoices) { CVxLEngine::SetVoicesEndedInJob(in_uVoices); }
  ~ScopedVoicesEndedInJob() { CVxLEngine::SetVoicesEndedInJob(CVxLEngine::kVoicesEndedInJob); }
};

Rendered Render(unsigned in_uWorkers, const Case& in_case, bool in_bEarlyMix = true, VxUInt32 in_uStartedInJob = 1,
                VxUInt32 in_uEndedInJob = CVxLEngine::kVoicesEndedInJob) {
  ScopedBufferSettings settings(48000, 512);
  ScopedEarlyMix earlyMix(in_bEarlyMix);
  ScopedVoicesStartedInJob startedInJob(in_uStartedInJob);
  ScopedVoicesEndedInJob endedInJob(in_uEndedInJob);
  LowerEngine e(in_uWorkers);
  VxAudioLibSettings::SetAudioBufferSettings(48000, 512);
  CVxLEngine::SetVoiceFactory(&SignalVoice::Create);
  SignalVoice::s_script = SignalVoice::Script();
  SignalVoice::s_script.signal = [](VxUInt32, VxUInt64 n) { return (float)(0.01 * std::sin(0.05 * (double)n)); };
  SignalVoice::s_script.fLPF = in_case.fLPF;
  const VxPlayingID uRefuseEvery = in_case.uRefuseEvery;
  if (uRefuseEvery) SignalVoice::s_script.startsAlone = [uRefuseEvery](VxPlayingID in_id) { return in_id % uRefuseEvery != 0; };
  SignalVoice::s_laterStartOrder.clear();
  CVxBus* pMaster = e.Bus(10);
  std::vector<CVxBus*> children;
  for (VxUInt32 b = 0; b < in_case.uBusses; ++b) children.push_back(e.Bus(11 + b, pMaster));
  std::vector<std::unique_ptr<TestPBI>> pbis;
  for (VxPlayingID id = 1; id <= in_case.uVoices; ++id) {
    pbis.emplace_back(new TestPBI(e.Obj(1), children[id % in_case.uBusses], id));
    EXPECT_EQ(VX_Success, pbis.back()->_Play());
  }
  DeviceCapture capture;
  CVxLEngineCmds::IncrementSyncCount();
  e.Pass();
  // From here each voice has a phase of its own: a sum of different signals shows the order of
  // its additions, which must not depend on the workers.
  for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
    SignalVoice* pVoice = static_cast<SignalVoice*>(CVxLEngine::Sources()[s]);
    const double fPhase = 0.37 * (double)pVoice->GetPlayingID();
    pVoice->GetScript().signal = [fPhase](VxUInt32, VxUInt64 n) { return (float)(0.01 * std::sin(0.05 * (double)n + fPhase)); };
    if (in_case.bEnding) pVoice->GetScript().uFrames = 4 + pVoice->GetPlayingID() % 4;
  }
  for (int f = 0; f < 6; ++f) e.Frame();
  Rendered out;
  const VxUInt32 uTick = CVxLEngine::GetBuffersRendered() - 1;  // the frame just rendered
  for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
    CVxVPLSrcCbxNode* pVoice = CVxLEngine::Sources()[s];
    bool bEarly = false;
    for (VxMixConnection* c = pVoice->BeginConnection(); c; c = c->pNextItem)
      for (VxArrayConnectedObjects::Iterator it = c->Objects().Begin(); it != c->Objects().End(); ++it)
        bEarly = bEarly || it->WasMixedEarly(uTick);
    if (bEarly) out.early.push_back(pVoice->GetPlayingID());
    for (VxMixConnection* c = pVoice->BeginConnection(); c; c = c->pNextItem)
      for (VxArrayConnectedObjects::Iterator it = c->Objects().Begin(); it != c->Objects().End(); ++it)
        if (it->GetInputBuffer()) ++out.uHeldInputs;
  }
  for (VxUInt32 b = 0; b < CVxLEngine::VPLs().Length(); ++b) out.mixing.push_back(CVxLEngine::VPLs()[b]->GetMixingVoiceCount());
  out.uEndedInJob = CVxLEngine::VoicesEndedInJob();
  pbis.clear();
  out.frames = capture.frames;
  out.laterStarts = SignalVoice::s_laterStartOrder;
  SignalVoice::s_laterStartOrder.clear();
  return out;
}

class VxFrameMixConcurrencyTest : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Voices, VxFrameMixConcurrencyTest,
                         ::testing::Values(Case{48, 0.0f}, Case{600, 0.0f}, Case{48, 40.0f}, Case{600, 40.0f},
                                           Case{1200, 0.0f}, Case{1200, 40.0f},
                                           // Refusing voices: a few (started and rendered by the
                                           // audio thread), many (rendered over the workers), all.
                                           Case{48, 0.0f, 3}, Case{1200, 40.0f, 50}, Case{1200, 0.0f, 3},
                                           Case{1200, 40.0f, 3}, Case{600, 40.0f, 1},
                                           // The first refusing voice past several runs of
                                           // voices that start alone (the one job has started
                                           // and rendered those runs when it meets it).
                                           Case{1200, 40.0f, 500}, Case{1200, 0.0f, 500},
                                           // Runs that feed more busses than they have room for.
                                           Case{600, 0.0f, 0, 7}, Case{1200, 40.0f, 0, 7},
                                           // Voices that end, their last buffers left to the batch.
                                           Case{1200, 40.0f, 0, 3, true}, Case{1200, 0.0f, 0, 3, true}),
                         [](const ::testing::TestParamInfo<Case>& in_info) {
                           const Case& c = in_info.param;
                           return std::to_string(c.uVoices) + (c.fLPF > 0.0f ? "Filtered" : "Plain") +
                                  (c.uRefuseEvery ? "EveryNth" + std::to_string(c.uRefuseEvery) + "StartsLater" : "") +
                                  (c.uBusses != 3 ? "Over" + std::to_string(c.uBusses) + "Busses" : "") +
                                  (c.bEnding ? "Ending" : "");
                         });

TEST_P(VxFrameMixConcurrencyTest, WorkersRenderWhatOneThreadRenders) {
  const Rendered serial = Render(0, GetParam());
  ASSERT_GE(serial.frames.size(), 6u);
  double energy = 0.0;
  // (Voices that end: a frame while all play.)
  for (float x : GetParam().bEnding ? serial.frames[2] : serial.frames.back()) energy += (double)x * x;
  EXPECT_GT(energy, 1e-4);  // the voices reach the device through both bus levels
  if (GetParam().uRefuseEvery) {
    // Every frame starts every refusing voice once, in the voices' order.
    const VxPlayingID uRefusing = GetParam().uVoices / GetParam().uRefuseEvery;
    EXPECT_EQ(7u * uRefusing, serial.laterStarts.size());
  }
  // Every voice is mixed early while its run has room for its bus (a run that holds a refusing
  // voice once that voice ran); the others are left to their bus jobs.
  if (GetParam().bEnding)
    EXPECT_LT(serial.early.size(), GetParam().uVoices);  // a quarter is left, in its last buffer
  else if (GetParam().uBusses <= 4)
    EXPECT_EQ(GetParam().uVoices, serial.early.size());
  else
    EXPECT_TRUE(serial.early.size() > 0 && serial.early.size() < GetParam().uVoices) << serial.early.size();
  // Another road renders what the serial one renders: the same samples, starts, early mixes and
  // bus counts, and no voice's buffer left to any reader between frames.
  const auto expectSame = [&serial](const Rendered& in_other, const std::string& in_road) {
    ASSERT_EQ(serial.frames.size(), in_other.frames.size()) << in_road;
    for (size_t f = 0; f < serial.frames.size(); ++f)
      EXPECT_EQ(serial.frames[f], in_other.frames[f]) << "frame " << f << ", " << in_road;
    EXPECT_EQ(serial.laterStarts, in_other.laterStarts) << in_road;
    EXPECT_EQ(serial.early, in_other.early) << in_road;
    EXPECT_EQ(serial.mixing, in_other.mixing) << in_road;
    EXPECT_EQ(0u, in_other.uHeldInputs) << in_road;
  };
  // The one job's starts walked over all voices before it (as with few voices): the same.
  expectSame(Render(0, GetParam(), true, 0xFFFFFFFFu), "starts walked first");
  // The voice job ends the voices it mixed early (the road of many voices on one thread, taken
  // here with few), the epilogue the others: the same.
  {
    EXPECT_EQ(0u, serial.uEndedInJob);
    const Rendered ended = Render(0, GetParam(), true, 1, 1);
    expectSame(ended, "ended in the voice job");
    // Each voice that was mixed early (each has one connection here) was ended in the job, and
    // so were those among them that ended and left.
    if (GetParam().bEnding)
      EXPECT_GE(ended.uEndedInJob, serial.early.size());
    else
      EXPECT_EQ(serial.early.size(), ended.uEndedInJob);
  }
  // (With many voices the buffers are released in shares.)
  for (unsigned uWorkers : {1u, 2u, 4u, 8u}) expectSame(Render(uWorkers, GetParam()), std::to_string(uWorkers) + " workers");
}

// Mixed early or by their bus jobs' walk, the busses hear the same voices: each bus counts every
// input it mixed, and the output differs from that of the walk alone only by the order of the
// additions (far below one voice's level, 0.01).
TEST_P(VxFrameMixConcurrencyTest, EarlyMixesHearWhatTheWalkAloneHears) {
  const Rendered walked = Render(0, GetParam(), false);
  EXPECT_TRUE(walked.early.empty());
  for (unsigned uWorkers : {0u, 4u}) {
    const Rendered early = Render(uWorkers, GetParam());
    if (!GetParam().bEnding) {
      EXPECT_FALSE(early.early.empty());  // (ended ones: none in the last frame)
    }
    EXPECT_EQ(walked.mixing, early.mixing) << uWorkers << " workers";
    ASSERT_EQ(walked.frames.size(), early.frames.size()) << uWorkers << " workers";
    double fWorst = 0.0;
    for (size_t f = 0; f < walked.frames.size(); ++f) {
      ASSERT_EQ(walked.frames[f].size(), early.frames[f].size());
      for (size_t i = 0; i < walked.frames[f].size(); ++i)
        fWorst = std::max(fWorst, std::fabs((double)walked.frames[f][i] - (double)early.frames[f][i]));
    }
    EXPECT_LT(fWorst, 1e-4) << uWorkers << " workers";
  }
}

}  // namespace

// With many voices on several workers the step after the voice jobs runs in shares; the markers
// each voice's buffer carries are still delivered (and so leave the voice's queue) every frame.
TEST(VxFrameMixConcurrency, EveryShareDeliversItsVoicesMarkers) {
  // (0 workers twice: the second time the voice job ends the voices it mixed early, and leaves
  // those whose buffers carry markers to the frame's end.)
  for (unsigned uRoad : {0u, 1u, 4u}) {
    const unsigned uWorkers = uRoad == 1 ? 0 : uRoad;
    ScopedVoicesEndedInJob endedInJob(uRoad == 1 ? 1 : CVxLEngine::kVoicesEndedInJob);
    ScopedBufferSettings settings(48000, 512);
    LowerEngine e(uWorkers);
    VxAudioLibSettings::SetAudioBufferSettings(48000, 512);
    CVxLEngine::SetVoiceFactory(&SignalVoice::Create);
    SignalVoice::s_script = SignalVoice::Script();
    SignalVoice::s_script.bMarkerEveryBuffer = true;
    CVxBus* pBus = e.Bus(10);
    std::vector<std::unique_ptr<TestPBI>> pbis;
    for (VxPlayingID id = 1; id <= 1200; ++id) {
      pbis.emplace_back(new TestPBI(e.Obj(1), pBus, id));
      ASSERT_EQ(VX_Success, pbis.back()->_Play());
    }
    CVxLEngineCmds::IncrementSyncCount();
    e.Pass();
    for (int f = 0; f < 3; ++f) {
      e.Frame();
      ASSERT_EQ(1200u, CVxLEngine::Sources().Length());
      VxUInt32 uUndelivered = 0;
      for (VxUInt32 i = 0; i < CVxLEngine::Sources().Length(); ++i) {
        CVxVPLSrcCbxNode* pVoice = CVxLEngine::Sources()[i];
        if (pVoice->GetPendingMarkersQueue().Length() != 0 || pVoice->GetVPLState().uPendingMarkerLength != 0) ++uUndelivered;
      }
      EXPECT_EQ(0u, uUndelivered) << "frame " << f << ", " << uWorkers << " workers";
    }
    pbis.clear();
  }
}

namespace {

// What a frame leaves of its voices: the playing ID and state of each, in the walking order.
struct VoiceEnds {
  std::vector<std::vector<float>> frames;
  std::vector<std::vector<std::pair<VxPlayingID, int>>> voices;  // after each frame
  std::vector<VxUInt32> codes;                                   // error codes, in order
  std::vector<VxUInt32> endedInJob;                              // voices the voice job ended, each frame
};

// 1,200 voices over three busses whose frames end them in every way: their last buffers come,
// queued next sources go on in the same voices (or, not ready, stop them with an error), and
// their instances are stopped, paused and resumed meanwhile.
VoiceEnds RenderEnds(unsigned in_uWorkers, VxUInt32 in_uEndedInJob = CVxLEngine::kVoicesEndedInJob) {
  ScopedBufferSettings settings(48000, 512);
  ScopedVoicesEndedInJob endedInJob(in_uEndedInJob);
  LowerEngine e(in_uWorkers);
  VxAudioLibSettings::SetAudioBufferSettings(48000, 512);
  CVxLEngine::SetVoiceFactory(&SignalVoice::Create);
  SignalVoice::s_script = SignalVoice::Script();
  CVxBus* pMaster = e.Bus(10);
  std::vector<CVxBus*> children = {e.Bus(11, pMaster), e.Bus(12, pMaster), e.Bus(13, pMaster)};
  std::vector<std::unique_ptr<TestPBI>> pbis;
  constexpr VxPlayingID kVoices = 1200;
  for (VxPlayingID id = 1; id <= kVoices; ++id) {
    pbis.emplace_back(new TestPBI(e.Obj(1), children[id % 3], id));
    EXPECT_EQ(VX_Success, pbis.back()->_Play());
  }
  DeviceCapture capture;
  CVxLEngineCmds::IncrementSyncCount();
  e.Pass();
  EXPECT_EQ(kVoices, CVxLEngine::Sources().Length());
  for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
    SignalVoice* pVoice = static_cast<SignalVoice*>(CVxLEngine::Sources()[s]);
    const VxPlayingID id = pVoice->GetPlayingID();
    const double fPhase = 0.37 * (double)id;
    pVoice->GetScript().signal = [fPhase](VxUInt32, VxUInt64 n) { return (float)(0.01 * std::sin(0.05 * (double)n + fPhase)); };
    if (id % 5 == 0) pVoice->GetScript().uFrames = 3 + id % 3;  // the last buffer comes
    if (id % 11 == 0) {
      pVoice->GetScript().uFrames = 2;
      pbis.emplace_back(new TestPBI(e.Obj(1), children[id % 3], id + kVoices));
      EXPECT_EQ(id % 4 ? VX_Success : VX_FormatNotReady, pVoice->QueueNext(pbis.back().get(), id % 4 ? VX_Success : VX_FormatNotReady));
    }
  }
  e.TakeErrorCodes();
  VoiceEnds out;
  for (int f = 0; f < 7; ++f) {
    for (VxPlayingID id = 1; id <= kVoices; ++id) {
      if (f == 1 && id % 7 == 0) pbis[id - 1]->_Stop();
      if (f == 2 && id % 9 == 0) pbis[id - 1]->_Pause();
      if (f == 4 && id % 18 == 0) pbis[id - 1]->_Resume();
    }
    e.Pass();
    std::vector<std::pair<VxPlayingID, int>> voices;
    for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s)
      voices.push_back({CVxLEngine::Sources()[s]->GetPlayingID(), (int)CVxLEngine::Sources()[s]->GetState()});
    out.voices.push_back(voices);
    out.endedInJob.push_back(CVxLEngine::VoicesEndedInJob());
  }
  out.codes = e.TakeErrorCodes();
  pbis.clear();
  out.frames = capture.frames;
  return out;
}

}  // namespace

// Whichever thread ends a voice's frame, the same voices stop, pause, go on and leave at the
// same frames, in the same order, and the output is the same.
TEST(VxFrameMixConcurrency, VoicesEndStopPauseAndGoOnAsOnOneThread) {
  const VoiceEnds serial = RenderEnds(0);
  ASSERT_EQ(7u, serial.voices.size());
  // Each way of ending, as the script asks: voices of the frame's first instances (IDs up to
  // 1,200) whose ID is a multiple of n, and those in a given state.
  const auto count = [](const std::vector<std::pair<VxPlayingID, int>>& in_v, VxPlayingID in_n, int in_iState = -1) {
    return std::count_if(in_v.begin(), in_v.end(), [in_n, in_iState](const std::pair<VxPlayingID, int>& v) {
      return (in_n == 0 ? v.first > 1200 : v.first <= 1200 && v.first % in_n == 0) && (in_iState < 0 || v.second == in_iState);
    });
  };
  const int iPaused = CVxVPLSrcCbxNode::State_Paused;
  EXPECT_GT(count(serial.voices[0], 0), 0);       // went on into their next instances
  EXPECT_EQ(0, count(serial.voices[1], 0));       // whose last buffer then came
  EXPECT_GT(count(serial.voices[0], 7), 0);
  EXPECT_EQ(0, count(serial.voices[1], 7));       // stopped
  EXPECT_EQ(0, count(serial.voices[3], 5));       // their last buffers came
  EXPECT_GT(count(serial.voices[2], 9), 0);
  EXPECT_EQ(count(serial.voices[2], 9), count(serial.voices[2], 1, iPaused));  // paused, and only they
  EXPECT_EQ(count(serial.voices[4], 9) - count(serial.voices[4], 18), count(serial.voices[4], 1, iPaused));  // resumed
  EXPECT_GT(std::count(serial.codes.begin(), serial.codes.end(), (VxUInt32)VX::Monitor::ErrorCode_TransitionNotAccurateStarvation), 0);
  // Ended in the voice job (one thread, the road of many voices taken with these), every frame's
  // voices, errors and output are the same.
  {
    const VoiceEnds ended = RenderEnds(0, 1);
    EXPECT_EQ(serial.voices, ended.voices);
    EXPECT_EQ(serial.codes, ended.codes);
    ASSERT_EQ(serial.frames.size(), ended.frames.size());
    for (size_t f = 0; f < serial.frames.size(); ++f) EXPECT_EQ(serial.frames[f], ended.frames[f]) << "frame " << f;
    ASSERT_EQ(7u, ended.endedInJob.size());
    for (size_t f = 0; f < ended.endedInJob.size(); ++f) EXPECT_GT(ended.endedInJob[f], 0u) << "frame " << f;
  }
  for (unsigned uWorkers : {1u, 2u, 4u, 8u}) {
    const VoiceEnds parallel = RenderEnds(uWorkers);
    EXPECT_EQ(serial.voices, parallel.voices) << uWorkers << " workers";
    EXPECT_EQ(serial.codes, parallel.codes) << uWorkers << " workers";
    ASSERT_EQ(serial.frames.size(), parallel.frames.size()) << uWorkers << " workers";
    for (size_t f = 0; f < serial.frames.size(); ++f)
      EXPECT_EQ(serial.frames[f], parallel.frames[f]) << "frame " << f << ", " << uWorkers << " workers";
  }
}
