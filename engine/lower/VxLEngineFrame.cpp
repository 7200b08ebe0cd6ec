// The lower engine's frame: preparation, the voice and bus job chain and its epilogue.
#include "events/VxURenderer.h"
#include "bus/VxBusCallbackMgr.h"
#include <atomic>
#include <cstring>
#include <new>

#include "dsp/VxApplyGain.h"
#include "dsp/VxSimd.h"
#include "lower/VxLEngine.h"
#include "monitor/VxPerf.h"
#include "lower/VxVPL.h"
#include "monitor/VxMonitor.h"
#include "output/Vx3DAudioMixer.h"
#include "output/VxDevice.h"
#include "output/VxOutputRecords.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "memory/VxTempAlloc.h"
#include "playback/VxPBI.h"
#include "voice/VxVPLPitchNode.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "voice/VxVPLSrcNode.h"
#include "gameobjects/VxPositionRepository.h"
#include "gameobjects/VxRegisteredObj.h"

using VX::JobMgr::Job;

VxUInt32 CVxLEngine::s_uBusJobsRun = 0;
bool CVxLEngine::s_bMixInVoiceJob = false;
bool CVxLEngine::s_bStartInVoiceJob = false;
VxUInt32 CVxLEngine::s_uVoicesStartedInJob = CVxLEngine::kVoicesStartedInJob;
VxUInt32 CVxLEngine::s_uVoicesEndedInJob = CVxLEngine::kVoicesEndedInJob;
VxUInt32 CVxLEngine::s_uVoicesLastEndedInJob = 0;
bool CVxLEngine::s_bEarlyMixEnabled = true;
VxUInt32 CVxLEngine::s_uIdleBusKeepMs = CVxLEngine::kIdleBusKeepMs;
CVxLEngine::SourceArray CVxLEngine::m_Sources;
CVxLEngine::SequenceIndex CVxLEngine::m_sourcesBySequence;
CVxLEngine::VPLArray CVxLEngine::m_arrayVPLs;
CVxAdjacencyMatrix CVxLEngine::m_vplAdjacencyMatrix;
bool CVxLEngine::m_bVPLsDirty = false;
bool CVxLEngine::m_bVPLsHaveCycles = false;
bool CVxLEngine::m_bParallelProcessing = false;
CVxLEngine::GraphState CVxLEngine::m_eGraphState = CVxLEngine::GraphState_None;
VxUInt32 CVxLEngine::m_uLastStarvationTime = 0;
VxInt32 CVxLEngine::m_iVplTaskCounters[2] = {0, 0};
CVxLEngine::ParallelProcessingLock CVxLEngine::m_ParallelProcessingLock;

namespace {
// Where share k of in_uShares even shares of in_uCount items begins (share k ends where k + 1
// begins; the last ends at in_uCount).
inline VxUInt32 ShareStart(VxUInt32 in_uCount, VxUInt32 in_uK, VxUInt32 in_uShares) {
  return (VxUInt32)((VxUInt64)in_uCount * in_uK / in_uShares);
}
constexpr VxUInt32 kJobType = VxJobType_External1;

void SetParallel(bool* io_pFlag, bool in_b) { __atomic_store_n(io_pFlag, in_b, __ATOMIC_RELEASE); }

// The one voice job also readies each voice's buffer right after running it, while the voice's
// lines are in the cache (else PostRunVpls walks the voices again): the filter batch it fills and
// the voices whose buffers carry markers (in the job's order, last voice first), in the frame's
// memory, for PostRunVpls to finish. Empty while no such job runs. Written by the audio thread
// before the job is dispatched, by the job, and by PostRunVpls after it.
struct VoiceJobPostRun {
  CVxSrcLpHpFilter** ppFilters = nullptr;
  VxAudioBuffer** ppBuffers = nullptr;
  CVxVPLSrcCbxNode** ppMarked = nullptr;
  VxUInt32 uBatch = 0;
  VxUInt32 uFiltered = 0;  // the batch's first filters, already run (run by run)
  VxUInt32 uMarked = 0;
};
VoiceJobPostRun s_postRun;
// The one voice job of every voice ends with PostRunVpls itself (the step after it, without a
// job of its own). Written by the audio thread before the job is dispatched.
bool s_bPostRunInVoiceJob = false;

// The voices waiting for the early mix behind a voice whose own filter must run first, in the
// order they came: their filters run together once the group holds 16 channels to filter
// (or 32 voices), then each goes into its bus in that order: about 64 KB of blocks stay in the
// cache, and each call of the batch's kernels has two groups of eight lanes to share its
// set-up. Each run of voices has its own (VoiceMixRun), closed at the run's end.
struct EarlyFilterGroup {
  static constexpr VxUInt32 kMax = 32;       // voices
  static constexpr VxUInt32 kChannels = 16;  // channels to filter
  CVxVPLSrcCbxNode* apVoices[kMax];
  VxUInt32 auIndex[kMax];  // their places in m_Sources
  CVxSrcLpHpFilter* apFilters[kMax];
  VxAudioBuffer* apBuffers[kMax];
  VxUInt32 uVoices = 0;
  VxUInt32 uFilters = 0;
};
// The group rule: a voice whose filter must run opens a group or joins the open one; any other
// voice joins an open group (keeping its place in the order) and is mixed at once otherwise; a
// group closes at 16 channels to filter or 32 voices.
// A share of the release of the voices' buffers after the bus jobs takes at least this many
// voices: below, its job costs more than it saves.
constexpr VxUInt32 kMinVoicesPerRelease = 512;

struct EarlyGroupCounter {
  VxUInt32 uVoices = 0;
  VxUInt32 uChannels = 0;
  // False: the voice is mixed at once (no group open, no filter to run).
  bool Add(bool in_bFilter, VxUInt32 in_uChannels) {
    if (!in_bFilter && uVoices == 0) return false;
    ++uVoices;
    if (in_bFilter) uChannels += in_uChannels;
    return true;
  }
  bool Full() const { return uChannels >= EarlyFilterGroup::kChannels || uVoices == EarlyFilterGroup::kMax; }
  void Reset() { uVoices = uChannels = 0; }
};

// The early mixes of one run of voices: the run's own mix for each bus it feeds (a few busses;
// a voice of the run for another bus is left to its bus job).
struct RunPartials {
  static constexpr VxUInt32 kBusses = 4;
  VxUInt32 uCount = 0;
  // The run holds a voice started after the jobs (StartVoicesLeftAsync): the run is mixed after
  // that voice ran, in its order (MixRunsLeft).
  bool bLater = false;
  CVxVPLMixBusNode::EarlyPartial aPartials[kBusses];
};
// Where the runs lie, from the voice count alone (the same on every road): run 0 ends at the last
// voice and each next run ends where the one before begins; runs of L = VoicesPerMixRun(n) down
// to the tail (the first min(n / 4, 4 L) voices, which the jobs take last: the last long run is
// cut there), then runs of a quarter of L (at least 4), the last cut at 0. The jobs take the runs
// in r's order: with short runs last they end close together.
struct RunLayout {
  VxUInt32 uCount = 0;
  VxUInt32 uLong = 0;
  VxUInt32 uShort = 0;
  VxUInt32 uTail = 0;
  VxUInt32 uLongRuns = 0;
  VxUInt32 uRuns = 0;
  RunLayout() = default;
  explicit RunLayout(VxUInt32 in_uVoices) : uCount(in_uVoices), uLong(CVxLEngine::VoicesPerMixRun(in_uVoices)) {
    uShort = uLong / 4 < 4 ? 4 : uLong / 4;
    uTail = in_uVoices / 4 < 4 * uLong ? in_uVoices / 4 : 4 * uLong;
    uLongRuns = (in_uVoices - uTail + uLong - 1) / uLong;
    uRuns = uLongRuns + (uTail + uShort - 1) / uShort;
  }
  // Run r's voices [out_uBegin, out_uEnd) of m_Sources.
  void Bounds(VxUInt32 in_r, VxUInt32& out_uBegin, VxUInt32& out_uEnd) const {
    if (in_r < uLongRuns) {
      out_uEnd = uCount - in_r * uLong;
      out_uBegin = out_uEnd - uTail > uLong ? out_uEnd - uLong : uTail;
    } else {
      out_uEnd = uTail - (in_r - uLongRuns) * uShort;
      out_uBegin = out_uEnd > uShort ? out_uEnd - uShort : 0;
    }
  }
};
// This frame's runs (several voice jobs), whatever the jobs: each job's run writes its own
// record; the records are added into the busses in r's order.
struct MixRuns {
  RunPartials* pRecords = nullptr;
  VxUInt32 uRuns = 0;
  RunLayout layout;
};
MixRuns s_runs;
// The jobs read what they share from here (set before they are dispatched), so that their bodies
// stay small enough for the job manager to hold in place: with several voice jobs, the voices
// whose start waits (a byte each); with one, the record its runs use in turn.
VxUInt8* s_pStartsLater = nullptr;
RunPartials* s_pOneJobRun = nullptr;

// With several voice jobs the runs' mixes are summed while the jobs still run: each run that a
// job mixed marks itself done, and the job that holds the token then adds every done run next in
// the runs' order into a sum for each bus, the first mix the run order gives that bus (its
// buffer is the sum from then on; the mixes added into it are dropped, their counts folded in).
// The busses then receive the same additions in the same order as from the runs one by one:
// (((0 + m0) + m1) + ...) is what the bus's zeroed mix accumulates either way. A run not done
// in time (its voice started after the jobs), a bus past the room here or mixes of another
// layout stop the summing there: the runs from that one on go into the busses after the jobs as
// before (AddRunPartialsAsync). Frame memory; null while no such jobs run, and with feedback
// cycles (a bus's mix then starts from the feedback pass's samples, not from zero).
struct RunSums {
  static constexpr VxUInt32 kBusses = 8;
  CVxVPLMixBusNode::EarlyPartial* apSums[kBusses];
  VxUInt8* pDone = nullptr;  // one a run, written once by its job (sequentially consistent)
  VxUInt32 uSums = 0;        // the token holder's, like uNext and bStopped
  VxUInt32 uNext = 0;        // the next run to add
  bool bStopped = false;
  VxInt32 iToken = 0;
};
RunSums* s_pSums = nullptr;

// in_part's samples added into io_sum's (the same bus's layout).
void AddPartialInto(CVxVPLMixBusNode::EarlyPartial& io_sum, CVxVPLMixBusNode::EarlyPartial& io_part) {
  VxReal32* __restrict pOut = static_cast<VxReal32*>(io_sum.buffer.pData);
  const VxReal32* __restrict pIn = static_cast<const VxReal32*>(io_part.buffer.pData);
  const VxUInt32 n = io_sum.buffer.NumChannels() * io_sum.buffer.uMaxFrames;
  VxUInt32 i = 0;
  for (; i + 4 <= n; i += 4) VXSIMD::Store(pOut + i, VXSIMD::Add(VXSIMD::Load(pOut + i), VXSIMD::Load(pIn + i)));
  for (; i < n; ++i) pOut[i] += pIn[i];
  io_sum.uInputs += io_part.uInputs;
  if (io_part.uMaxState > io_sum.uMaxState) io_sum.uMaxState = io_part.uMaxState;
  io_part.buffer.ClearData();
}

// Run r's mixes into the sums; false (nothing added) when a bus has no room or another layout.
bool AddRunToSums(RunPartials& io_run, RunSums& io_sums) {
  CVxVPLMixBusNode::EarlyPartial* apSum[RunPartials::kBusses];
  VxUInt32 uNew = io_sums.uSums;
  for (VxUInt32 k = 0; k < io_run.uCount; ++k) {
    CVxVPLMixBusNode::EarlyPartial& part = io_run.aPartials[k];
    apSum[k] = nullptr;
    if (!part.Holds()) continue;
    for (VxUInt32 b = 0; b < io_sums.uSums; ++b)
      if (io_sums.apSums[b]->pBus == part.pBus) apSum[k] = io_sums.apSums[b];
    if (apSum[k]) {
      const VxAudioBuffer& sum = apSum[k]->buffer;
      if (!(sum.channelConfig == part.buffer.channelConfig) || sum.uMaxFrames != part.buffer.uMaxFrames) return false;
    } else if (uNew++ == RunSums::kBusses) {
      return false;
    }
  }
  for (VxUInt32 k = 0; k < io_run.uCount; ++k) {
    CVxVPLMixBusNode::EarlyPartial& part = io_run.aPartials[k];
    if (!part.Holds()) continue;
    if (apSum[k])
      AddPartialInto(*apSum[k], part);
    else
      io_sums.apSums[io_sums.uSums++] = &part;  // the bus's first mix: the sum from here on
  }
  return true;
}

// With several voice jobs, the voices readied in their runs (PrepareVoiceBuffer right after the
// voice, as the one voice job does): one byte per voice of m_Sources (0: left to PostRunVpls,
// 1: readied, 2: readied and its buffer carries markers to notify), the filter batches (each run
// its own slice, from its first voice's place, filtered at the run's end) and the count readied.
// Null while no such jobs run.
struct RunsReady {
  VxUInt8* pReady = nullptr;
  CVxSrcLpHpFilter** ppFilters = nullptr;
  VxAudioBuffer** ppBuffers = nullptr;
  VxUInt32 uReadied = 0;
};
RunsReady s_ready;

// Several voice jobs take the voices a few at a time (a sixteenth of each job's share, at most
// 16), so that they write the shared counter once per run of voices rather than once per voice,
// and still end together.
VxInt32 VoiceRunLength(VxUInt32 in_uCount, VxUInt32 in_uJobs) {
  const VxInt32 iRun = (VxInt32)(in_uCount / (in_uJobs * 16));
  return iRun < 1 ? 1 : (iRun > 16 ? 16 : iRun);
}
// Voices [in_iBegin, in_iEnd) from the last to the first, each index handed to in_fn, with the
// next voices' lines asked for ahead (hints only).
template <typename F>
void WalkVoicesDown(CVxVPLSrcCbxNode* const* in_ppVoices, VxInt32 in_iBegin, VxInt32 in_iEnd, F&& in_fn) {
  for (VxInt32 i = in_iEnd; i-- > in_iBegin;) {
    if (i > in_iBegin + 1) in_ppVoices[i - 2]->PrefetchSelf();
    if (i > in_iBegin) in_ppVoices[i - 1]->PrefetchRunState();
    in_fn((VxUInt32)i);
  }
}
// One such job: each voice goes to exactly one job, from the last of the array to the first: a
// job takes voices [end - iRun, end) of what is left, the last run cut at 0, and hands each run
// to in_fnRun(begin, end).
template <typename F>
void TakeVoiceRuns(VxInt32* io_pCounter, VxInt32 in_iRun, F&& in_fnRun) {
  for (VxInt32 iEnd = __atomic_fetch_sub(io_pCounter, in_iRun, __ATOMIC_ACQ_REL); iEnd > 0;
       iEnd = __atomic_fetch_sub(io_pCounter, in_iRun, __ATOMIC_ACQ_REL))
    in_fnRun(iEnd > in_iRun ? iEnd - in_iRun : 0, iEnd);
}
// The same for runs laid out by in_layout: each job takes the next run off the shared counter (from
// 0) and hands it to in_fnRun(r, begin, end).
template <typename F>
void TakeLaidOutRuns(VxInt32* io_pCounter, const RunLayout& in_layout, F&& in_fnRun) {
  for (VxUInt32 r = (VxUInt32)__atomic_fetch_add(io_pCounter, 1, __ATOMIC_ACQ_REL); r < in_layout.uRuns;
       r = (VxUInt32)__atomic_fetch_add(io_pCounter, 1, __ATOMIC_ACQ_REL)) {
    VxUInt32 uBegin, uEnd;
    in_layout.Bounds(r, uBegin, uEnd);
    in_fnRun(r, (VxInt32)uBegin, (VxInt32)uEnd);
  }
}
// Where the voices' lines are: a voice's state is written by every step of the frame (its
// start, its run and mix, its end), so the lines of the voices a thread ran are in that
// processor's caches, and another thread that takes them next reads each from there, which costs
// about twice the time of the same walk where the lines are at hand (the whole frame on one
// processor against two). So the steps that several jobs share give each thread the same voices,
// frame after frame: the runs are dealt round homes (run r to home r % homes, so that each
// home's short runs come last), each thread keeps the home it had (a thread-local index), and a
// job takes its home's runs in order, then what is left of the others'. Who takes a run changes
// no sample: the runs' mixes are added in r's order whoever ran them, and each voice's steps
// touch only the voice. Frame memory, set before the voice jobs.
struct RunHomes {
  static constexpr VxUInt32 kMax = 16;
  static constexpr VxUInt8 kNone = 0xFF;
  struct alignas(64) Cursor {
    VxInt32 iNext = 0;  // the home's next run, counted in the home (run = home + k × homes)
  };
  Cursor aCursors[kMax];
  Cursor aShareCursors[kMax];  // the same for the analysis' shares
  RunLayout layout;  // the frame's runs (kept here for the release step, after the runs' records go)
  VxUInt32 uHomes = 0;
  VxUInt32 uRuns = 0;
  VxUInt32 uClaimed = 0;        // the homes taken this step, a bit each
  VxUInt32 uSharesClaimed = 0;  // the same for the analysis' shares
  VxUInt32 uEndsClaimed = 0;    // and for the release step
  VxUInt32 uFrame = 0;        // which frame the homes are for (a thread's claim is its own once a frame)
  VxUInt8* pRanBy = nullptr;  // per run: the home whose thread ran it (kNone: a thread without one)
  VxUInt8* pEnded = nullptr;  // per run: taken by a release job
};
// Set by the audio thread between frames' jobs and read by any job (an analysis share job may
// still be at its end when the voice jobs are made): atomic.
RunHomes* s_pHomes = nullptr;
inline RunHomes* Homes() { return __atomic_load_n(&s_pHomes, __ATOMIC_ACQUIRE); }
inline void SetHomes(RunHomes* in_pHomes) { __atomic_store_n(&s_pHomes, in_pHomes, __ATOMIC_RELEASE); }
VxUInt32 s_uHomesFrame = 0;
// The home this thread had last, and the frame (of s_uHomesFrame) in which it claimed it.
thread_local VxUInt32 t_uHome = RunHomes::kNone;
thread_local VxUInt32 t_uHomeFrame = 0;
thread_local VxUInt32 t_uSharesFrame = 0;
thread_local VxUInt32 t_uEndsFrame = 0;

// The home the calling job serves first in a step whose claims are io_uClaimed: its thread's own
// when free; else, for a thread without one this frame, the first free home, kept as its own;
// else (every home taken, or the thread's second job of the step) none: it takes what is left.
VxUInt32 ClaimHome(VxUInt32* io_pClaimed, VxUInt32 in_uHomes, VxUInt32 in_uFrame, VxUInt32* io_pThreadFrame) {
  if (*io_pThreadFrame == in_uFrame) return RunHomes::kNone;  // this thread's home is served already
  *io_pThreadFrame = in_uFrame;
  const VxUInt32 uOwn = t_uHome;
  if (uOwn < in_uHomes && !(__atomic_fetch_or(io_pClaimed, 1u << uOwn, __ATOMIC_ACQ_REL) & (1u << uOwn))) return uOwn;
  for (VxUInt32 h = 0; h < in_uHomes; ++h) {
    if (__atomic_fetch_or(io_pClaimed, 1u << h, __ATOMIC_ACQ_REL) & (1u << h)) continue;
    t_uHome = h;
    return h;
  }
  return RunHomes::kNone;
}

// The voice jobs' runs: the home's first, in r's order, then the other homes' left, each from the
// next home on; each run is handed to in_fnRun(r, begin, end) once.
// (The analysis' shares take the same homes' runs with their own cursors and claims.)
// A thread that serves no home (the audio thread in the analysis, which runs no voice job) claims
// none and takes what is left from the last home back, away from the homes the workers claim first.
template <typename F>
void TakeHomedRuns(RunHomes& io_homes, RunHomes::Cursor* io_pCursors, VxUInt32* io_pClaimed, VxUInt32* io_pThreadFrame,
                   VxUInt8* io_pRanBy, bool in_bHomeless, F&& in_fnRun) {
  const VxUInt32 uHomes = io_homes.uHomes;
  const VxUInt32 uHome =
      in_bHomeless ? (VxUInt32)RunHomes::kNone : ClaimHome(io_pClaimed, uHomes, io_homes.uFrame, io_pThreadFrame);
  const VxUInt8 uRanBy = (VxUInt8)(uHome < uHomes ? uHome : RunHomes::kNone);
  const VxUInt32 uFirst = uHome < uHomes ? uHome : 0;
  for (VxUInt32 k = 0; k < uHomes; ++k) {
    const VxUInt32 h = in_bHomeless ? uHomes - 1 - k : (uFirst + k) % uHomes;
    VxInt32* pNext = &io_pCursors[h].iNext;
    for (VxUInt32 r = h + uHomes * (VxUInt32)__atomic_fetch_add(pNext, 1, __ATOMIC_ACQ_REL); r < io_homes.uRuns;
         r = h + uHomes * (VxUInt32)__atomic_fetch_add(pNext, 1, __ATOMIC_ACQ_REL)) {
      if (io_pRanBy) io_pRanBy[r] = uRanBy;
      VxUInt32 uBegin, uEnd;
      io_homes.layout.Bounds(r, uBegin, uEnd);
      in_fnRun(r, (VxInt32)uBegin, (VxInt32)uEnd);
    }
  }
}

template <typename F>
void TakeVoices(CVxVPLSrcCbxNode* const* in_ppVoices, VxInt32* io_pCounter, VxInt32 in_iRun, F&& in_fn) {
  TakeVoiceRuns(io_pCounter, in_iRun,
                [in_ppVoices, &in_fn](VxInt32 in_iBegin, VxInt32 in_iEnd) { WalkVoicesDown(in_ppVoices, in_iBegin, in_iEnd, in_fn); });
}
}  // namespace

// One run's walk on one thread: its filter group and its early mixes.
struct CVxLEngine::VoiceMixRun {
  EarlyFilterGroup group;
  EarlyGroupCounter counter;
  RunPartials* pPartials;
  // Readied here (several voice jobs, s_ready): the run's first voice's place, its batch so far,
  // the voices readied, and the place of the voice being walked.
  bool bReadyHere = false;
  VxUInt32 uBegin = 0;
  VxUInt32 uBatch = 0;
  VxUInt32 uReadied = 0;
  VxUInt32 uCurrent = 0;
  explicit VoiceMixRun(RunPartials* io_pPartials) : pPartials(io_pPartials) {}
};

bool CVxLEngine::IsParallelProcessingAvailable() { return VX::JobMgr::GetMaximumWorkers(kJobType) > 1; }

void CVxLEngine::ParallelProcessingLock::Lock() {
  if (IsParallelProcessingAvailable()) m_lock.Lock();
}
void CVxLEngine::ParallelProcessingLock::Unlock() {
  if (IsParallelProcessingAvailable()) m_lock.Unlock();
}

void CVxLEngine::ReevaluateGraph(bool in_bDestroyAll) {
  if (m_eGraphState != GraphState_DestroyAll) m_eGraphState = in_bDestroyAll ? GraphState_DestroyAll : GraphState_Reevaluate;
}

Job CVxLEngine::SoftwarePerformAsync() {
  const bool bRender = CVxOutputMgr::RenderIsActive();
  // The time this frame's play-position reports carry.
  if (g_pPositionRepository) g_pPositionRepository->UpdateTime();
  CVxLEngineCmds::ProcessDisconnectedSources(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  if (bRender) BeginRunHomes();
  else SetHomes(nullptr);
  AnalyzeMixingGraph();
  CVxURenderer::ProcessLimiters();
  for (VxUInt32 i = 0; VxDevice* pDevice = CVxOutputMgr::DeviceAt(i); ++i) pDevice->RefreshSink3DAudioCapabilities();
  bool bReleaseBusses = false;
  Job graph = ProcessGraphAsync(bRender, &bReleaseBusses);
  // The jobs that took the analysis' shares (the analysis waited for their work, not for their
  // ends): the frame ends after them too.
  Job shares = TakeAnalysisShareJobs();
  // (The voices' count stays until the epilogue.)
  const bool bReleaseVoiceJobs = m_Sources.Length() >= 2 * kMinVoicesPerRelease && IsParallelProcessingAvailable();
  // The busses' release right after the bus jobs: its own job when other jobs come between it and
  // the epilogue, else the epilogue's first step (one global-lock job fewer a frame).
  if (bReleaseBusses && (shares.HasJob() || bReleaseVoiceJobs)) {
    graph = graph.ThenWithGlobalLock([]() { ReleaseBussesStep(); }, "CVxLEngine::ReleaseBuffersAndFeedback");
    bReleaseBusses = false;
  }
  if (shares.HasJob()) {
    const Job both[2] = {std::move(graph), std::move(shares)};
    graph = VX::JobMgr::WhenAll(both, 2, "CVxLEngine::AnalyzeVoices WhenAll", kJobType);
  }
  if (bReleaseVoiceJobs)
    graph = graph.Then([]() { return ReleaseVoiceBuffersAsync(); }, "CVxLEngine::ReleaseVoiceBuffers", kJobType);
  return graph.ThenWithGlobalLock(
      [bReleaseBusses]() {
        if (bReleaseBusses) ReleaseBussesStep();
        VX::Instrument::Scope scope(0, "CVxLEngine::SoftwarePerformEpilogue");
        SetParallel(&m_bParallelProcessing, false);
        FinalizeVoiceProcessing();
        VxPerf::PostPipelineStats();
        SetHomes(nullptr);  // frame memory
        HandleStarvation();
        CVxOutputMgr::EndOfFrame();
        RemoveMixBusses();
        // Bus callbacks that changed their registrations from inside a bus job.
        if (g_pBusCallbackMgr) g_pBusCallbackMgr->ApplyDeferred();
        ++s_uBuffersRendered;
        CVxOutputMgr::ConsumeBuffer();
      },
      "CVxLEngine::SoftwarePerformEpilogue");
}

Job CVxLEngine::ProcessGraphAsync(bool in_bRender, bool* out_pReleaseLeft) {
  if (out_pReleaseLeft) *out_pReleaseLeft = false;
  PrepareVoiceEndsInJob(in_bRender);
  Job voices = ProcessVoicesAsync(in_bRender);
  if (!in_bRender) {
    s_uBusJobsRun = 0;
    return voices;
  }
  return DispatchBusGraphAsync(std::move(voices), out_pReleaseLeft);
}

inline void CVxLEngine::StartVoice(CVxVPLSrcCbxNode* in_pVoice, bool in_bRender) {
  VxVPLState& state = in_pVoice->GetVPLState();
  state.result = VX_NoDataNeeded;
  if (in_pVoice->GetState() != CVxVPLSrcCbxNode::State_Playing) return;
  // Run whether rendering or not: stop offsets, audibility and virtual voices move on.
  if (in_pVoice->StartRun(state) && in_bRender) {
    VX_ASSERT(!state.HasData());
    state.uValidFrames = 0;
    state.ResetMarkers();
    state.posInfo = VxBufferPosInformation();
    state.result = VX_DataNeeded;
  }
}

inline void CVxLEngine::StartVoiceAhead(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_i, VxUInt32 in_uEnd,
                                        bool in_bPrefetch2, bool in_bRender) {
  // The next voice's lines come in while this one starts, with many voices the one after's own
  // pointers a step earlier (hints: nothing else changes).
  if (in_bPrefetch2 && in_i + 2 < in_uEnd) in_ppVoices[in_i + 2]->PrefetchSelf();
  if (in_i + 1 < in_uEnd) in_ppVoices[in_i + 1]->PrefetchFrameState();
  StartVoice(in_ppVoices[in_i], in_bRender);
}

void CVxLEngine::PreprocessSources(bool in_bRender) {
  VX::Instrument::Scope scope(0x40000, nullptr);
  const VxUInt32 uCount = m_Sources.Length();
  const bool bPrefetch2 = uCount >= kPrefetchVoices;
  for (VxUInt32 i = 0; i < uCount; ++i) StartVoiceAhead(m_Sources.Data(), i, uCount, bPrefetch2, in_bRender);
}

void CVxLEngine::StartRunInJob(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_uBegin, VxUInt32 in_uEnd,
                               VxUInt32& io_uNotStarted) {
  VX_ASSERT(in_uEnd == io_uNotStarted);
  // From the last to the first, as the job runs them: the hints of its last voice reach the
  // first voices this walk starts next.
  const bool bPrefetch2 = io_uNotStarted >= kPrefetchVoices;
  for (VxUInt32 i = in_uEnd; i-- > in_uBegin;) {
    CVxVPLSrcCbxNode* pVoice = in_ppVoices[i];
    if (pVoice->GetState() == CVxVPLSrcCbxNode::State_Playing && !pVoice->StartsRunAlone()) {
      // This start may touch more than its voice: it and every start not made yet (all at or
      // below i) go in the array's order before any of them runs, as PreprocessSources would
      // have made them. The voices started or run already start alone: their starts and runs
      // commute with these (the several jobs' road relies on the same).
      for (VxUInt32 k = 0; k <= i; ++k) StartVoiceAhead(in_ppVoices, k, i + 1, bPrefetch2, true);
      io_uNotStarted = 0;
      return;
    }
    if (bPrefetch2 && i > in_uBegin + 1) in_ppVoices[i - 2]->PrefetchSelf();
    if (i > in_uBegin) in_ppVoices[i - 1]->PrefetchFrameState();
    StartVoice(pVoice, true);
  }
  io_uNotStarted = in_uBegin;
}

VxUInt32 CVxLEngine::VoiceJobCount(VxUInt32 in_uVoices) {
  VxUInt32 uWorkers = VX::JobMgr::GetMaximumWorkers(kJobType);
  if (uWorkers == 0) uWorkers = 1;
  return uWorkers < in_uVoices ? uWorkers : in_uVoices;
}

bool CVxLEngine::BeginRunHomes() {
  SetHomes(nullptr);
  const VxUInt32 uCount = m_Sources.Length();
  const VxUInt32 uJobs = VoiceJobCount(uCount);
  if (uJobs < 2 || g_settings.bDebugOutOfRangeCheckEnabled) return false;
  const RunLayout layout(uCount);
  const VxUInt32 uRuns = layout.uRuns;
  RunHomes* pHomes = VX::TempAlloc::MalignTyped<RunHomes>(VX::TempAlloc::Type_AudioRender,
                                                          VX::TempAlloc::Lifetime_Current, 1, 64, "voice run homes");
  VxUInt8* pRanBy = VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                        2 * uRuns, 16, "voice run homes' runs");
  if (!pHomes || !pRanBy) return false;
  new (pHomes) RunHomes();
  pHomes->uHomes = uJobs < RunHomes::kMax ? uJobs : RunHomes::kMax;
  pHomes->uRuns = uRuns;
  pHomes->layout = layout;
  if (++s_uHomesFrame == 0) s_uHomesFrame = 1;  // a thread's stamp 0 is "never"
  pHomes->uFrame = s_uHomesFrame;
  pHomes->pRanBy = pRanBy;
  pHomes->pEnded = pRanBy + uRuns;
  std::memset(pRanBy, RunHomes::kNone, uRuns);
  std::memset(pHomes->pEnded, 0, uRuns);
  SetHomes(pHomes);
  return true;
}

VxUInt32 CVxLEngine::HomedShareRuns() {
  const RunHomes* pHomes = Homes();
  return pHomes && pHomes->layout.uCount == m_Sources.Length() ? pHomes->uRuns : 0;
}

void CVxLEngine::TakeHomedShareRuns(void (*in_fnRun)(VxUInt32 in_uBegin, VxUInt32 in_uEnd), bool in_bHomeless) {
  RunHomes* pHomes = Homes();
  if (!pHomes) return;
  TakeHomedRuns(*pHomes, pHomes->aShareCursors, &pHomes->uSharesClaimed, &t_uSharesFrame, nullptr, in_bHomeless,
                [in_fnRun](VxUInt32, VxInt32 in_iBegin, VxInt32 in_iEnd) { in_fnRun((VxUInt32)in_iBegin, (VxUInt32)in_iEnd); });
}

Job CVxLEngine::StartAndRunVoicesAsync(VxUInt32 in_uJobs) {
  VX::Instrument::Scope scope(0x60000, nullptr);
  const VxUInt32 uCount = m_Sources.Length();
  VX_ASSERT(in_uJobs > 1 && uCount >= in_uJobs);
  const RunLayout layout(uCount);
  const VxUInt32 uRuns = layout.uRuns;
  VxUInt8* pLater = VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender,
                                                        VX::TempAlloc::Lifetime_Current, uCount, 16, "voices started later");
  RunPartials* pRecords = VX::TempAlloc::MalignTyped<RunPartials>(VX::TempAlloc::Type_AudioRender,
                                                                  VX::TempAlloc::Lifetime_Current, uRuns, 16, "voice runs");
  RunsReady ready;
  ready.pReady = VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                     uCount, 16, "voices readied");
  ready.ppFilters = VX::TempAlloc::MalignTyped<CVxSrcLpHpFilter*>(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uCount, 16, "PostRunVpls filters");
  ready.ppBuffers = VX::TempAlloc::MalignTyped<VxAudioBuffer*>(VX::TempAlloc::Type_AudioRender,
                                                              VX::TempAlloc::Lifetime_Current, uCount, 16,
                                                              "PostRunVpls buffers");
  if (!pLater || !pRecords || !ready.pReady || !ready.ppFilters || !ready.ppBuffers) return Job();
  // Without the sums' memory the runs go into the busses after the jobs.
  RunSums* pSums = nullptr;
  if (!m_bVPLsHaveCycles) {
    pSums = VX::TempAlloc::MalignTyped<RunSums>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, 1, 16,
                                                "voice run sums");
    VxUInt8* pDone = VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender,
                                                         VX::TempAlloc::Lifetime_Current, uRuns, 16, "voice runs done");
    if (pSums && pDone) {
      new (pSums) RunSums();
      std::memset(pDone, 0, uRuns);
      pSums->pDone = pDone;
    } else {
      pSums = nullptr;
    }
  }
  s_pSums = pSums;
  // The frame's homes (BeginRunHomes), for these runs; without them the jobs take the runs in
  // r's order, whoever they are.
  if (const RunHomes* pHomes = Homes();
      pHomes && (pHomes->layout.uCount != uCount || pHomes->uHomes != (in_uJobs < RunHomes::kMax ? in_uJobs : RunHomes::kMax)))
    SetHomes(nullptr);
  s_postRun = VoiceJobPostRun();
  s_ready = ready;
  s_pStartsLater = pLater;
  s_runs.pRecords = pRecords;
  s_runs.uRuns = uRuns;
  s_runs.layout = layout;
  __atomic_store_n(&m_iVplTaskCounters[0], 0, __ATOMIC_RELEASE);
  VX::JobMgr::JobGraphBuilder builder(in_uJobs, "VoiceGraph", kJobType);
  for (VxUInt32 j = 0; j < in_uJobs; ++j) {
    builder.AddJob(
        []() {
          VX::Instrument::Scope jobScope(0, "VoiceGraph");
          CVxVPLSrcCbxNode* const* ppVoices = m_Sources.Data();
          VxUInt8* pLater = s_pStartsLater;
          RunPartials* pRecords = s_runs.pRecords;
          auto fnRun = [=](VxUInt32 in_r, VxInt32 in_iBegin, VxInt32 in_iEnd) {
            RunPartials* pPartials = new (&pRecords[in_r]) RunPartials();
            // A start that touches more than the voice's own state waits for the audio thread's
            // walk in the voices' order (StartVoicesLeftAsync); its run is mixed once it ran.
            for (VxInt32 i = in_iBegin; i < in_iEnd; ++i) {
              CVxVPLSrcCbxNode* pVoice = ppVoices[i];
              const bool bLater = pVoice->GetState() == CVxVPLSrcCbxNode::State_Playing && !pVoice->StartsRunAlone();
              pLater[i] = bLater ? 1 : 0;
              pPartials->bLater = pPartials->bLater || bLater;
            }
            VoiceMixRun run(pPartials);
            VoiceMixRun* pRun = pPartials->bLater ? nullptr : &run;
            if (pRun) {
              run.bReadyHere = true;
              run.uBegin = (VxUInt32)in_iBegin;
            } else {
              std::memset(s_ready.pReady + in_iBegin, 0, (size_t)(in_iEnd - in_iBegin));  // PostRunVpls readies them
            }
            WalkVoicesDown(ppVoices, in_iBegin, in_iEnd, [ppVoices, pLater, pRun](VxUInt32 i) {
              CVxVPLSrcCbxNode* pVoice = ppVoices[i];
              if (pLater[i]) {
                pVoice->GetVPLState().result = VX_NoDataNeeded;
                return;
              }
              StartVoice(pVoice, true);
              if (!pRun) {
                VoiceTask(pVoice, nullptr);
                return;
              }
              pRun->uCurrent = i;
              if (!VoiceTask(pVoice, pRun)) ReadyVoiceInRun(i, *pRun);
            });
            if (pRun) {
              EndMixRun(run);
              SumRunsInOrder(in_r);
            }
          };
          if (RunHomes* pHomes = Homes())
            TakeHomedRuns(*pHomes, pHomes->aCursors, &pHomes->uClaimed, &t_uHomeFrame, pHomes->pRanBy, false, fnRun);
          else
            TakeLaidOutRuns(&m_iVplTaskCounters[0], s_runs.layout, fnRun);
          CVxVPLPitchNode::ForgetWarmBlocks();  // this thread's offers end with the job
        },
        j, 10, kJobType);
  }
  Job started = builder.DispatchGraph();
  return started.Then([pLater]() { return StartVoicesLeftAsync(pLater); }, "CVxLEngine::StartVoicesLeft", kJobType);
}

Job CVxLEngine::StartVoicesLeftAsync(const VxUInt8* in_pLater) {
  VX::Instrument::Scope scope(0x40000, nullptr);
  const VxUInt32 uCount = m_Sources.Length();
  CVxVPLSrcCbxNode** ppRun = nullptr;
  VxUInt32 uRun = 0;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    if (!in_pLater[i]) continue;
    CVxVPLSrcCbxNode* pVoice = m_Sources[i];
    StartVoice(pVoice, true);
    if (pVoice->GetVPLState().result != VX_DataNeeded) continue;
    if (!ppRun)
      ppRun = VX::TempAlloc::MalignTyped<CVxVPLSrcCbxNode*>(VX::TempAlloc::Type_AudioRender,
                                                            VX::TempAlloc::Lifetime_Current, uCount, 16, "voices run later");
    if (ppRun)
      ppRun[uRun++] = pVoice;
    else
      VoiceTask(pVoice, nullptr);  // without the frame's memory the voice runs here
  }
  // A few voices run here; more go back to the workers; their runs are mixed after them.
  if (uRun < kVoicesRunLaterInJobs || VoiceJobCount(uRun) < 2) {
    for (VxUInt32 k = 0; k < uRun; ++k) VoiceTask(ppRun[k], nullptr);
    return Job(VX_Success);
  }
  return VoiceTaskParallelAsync(ppRun, &m_iVplTaskCounters[1], uRun, 10);
}

Job CVxLEngine::RunVoicesAsync() {
  const VxUInt32 uNumVoices = m_Sources.Length();
  const VxUInt32 uJobs = VoiceJobCount(uNumVoices);
  if (uJobs > 1 && !g_settings.bDebugOutOfRangeCheckEnabled) {
    Job started = StartAndRunVoicesAsync(uJobs);
    if (started.HasJob()) return started;
  }
  // Once the voices outgrow the cache, one job starts them itself, a few at a time right before
  // it runs them (VoiceTaskParallelAsync); fewer stay in the cache from the walk here to their
  // run, and the job's question per voice (StartsRunAlone) would cost more than it saves.
  s_bStartInVoiceJob =
      uJobs == 1 && uNumVoices >= s_uVoicesStartedInJob && !g_settings.bDebugOutOfRangeCheckEnabled;
  if (!s_bStartInVoiceJob) PreprocessSources(true);
  return VoiceTaskParallelAsync(m_Sources.Data(), &m_iVplTaskCounters[0], uNumVoices, 10);
}

Job CVxLEngine::ProcessVoicesAsync(bool in_bRender) {
  CVxVPLPitchNode::ForgetWarmBlocks();  // a node offered last frame may be gone
  s_bMixInVoiceJob = false;
  s_bStartInVoiceJob = false;
  s_bPostRunInVoiceJob = false;
  s_postRun = VoiceJobPostRun();
  s_runs = MixRuns();
  s_ready = RunsReady();
  s_pStartsLater = nullptr;
  s_pOneJobRun = nullptr;
  s_pSums = nullptr;
  const VxUInt32 uNumVoices = m_Sources.Length();
  const bool bRunVoices = in_bRender && uNumVoices > 0;
  // Voices rendered by several jobs are started by them (RunVoicesAsync); else here.
  if (!bRunVoices) PreprocessSources(in_bRender);
  SetParallel(&m_bParallelProcessing, true);
  // The step after the voices waits on their graph itself (no join of one job before it), unless
  // their one job ends with it.
  Job voices = bRunVoices ? RunVoicesAsync() : Job(VX_Success);
  if (s_bPostRunInVoiceJob) return voices;
  return voices.Then([]() { return PostRunVplsStep(); }, "CVxLEngine::PostRunVpls", kJobType);
}

Job CVxLEngine::VoiceTaskParallelAsync(CVxVPLSrcCbxNode* const* in_ppVoices, VxInt32* io_pCounter, VxUInt32 in_uCount,
                                       VxUInt32 in_uProfilingValue) {
  VX_ASSERT(in_uCount > 0);
  VX::Instrument::Scope scope(0x60000, nullptr);
  const VxUInt32 uJobs = VoiceJobCount(in_uCount);
  VX::JobMgr::JobGraphBuilder builder(uJobs, "VoiceGraph", kJobType);
  // Every voice of the frame: the voices are mixed early, run by run.
  const bool bAll = in_ppVoices == m_Sources.Data() && in_uCount == m_Sources.Length();
  if (uJobs == 1) {
    // One job takes every voice, from the last to the first: no other job competes for them,
    // nor for their busses, so it mixes them early itself, run by run (each run's mix added into
    // its busses at the run's end, as the other road adds them after its jobs), and readies each
    // one's buffer for its readers right after (PostRunVpls's walk, done while the voice is at
    // hand). Sized by every voice, virtual ones too: frame memory. Without it PostRunVpls walks
    // them itself.
    s_bMixInVoiceJob = true;
    s_postRun = VoiceJobPostRun();
    RunPartials* pPartials = nullptr;
    if (bAll) {
      VoiceJobPostRun run;
      run.ppFilters = VX::TempAlloc::MalignTyped<CVxSrcLpHpFilter*>(
          VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, in_uCount, 16, "PostRunVpls filters");
      run.ppBuffers = VX::TempAlloc::MalignTyped<VxAudioBuffer*>(
          VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, in_uCount, 16, "PostRunVpls buffers");
      run.ppMarked = VX::TempAlloc::MalignTyped<CVxVPLSrcCbxNode*>(
          VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, in_uCount, 16, "PostRunVpls markers");
      if (run.ppFilters && run.ppBuffers && run.ppMarked) s_postRun = run;
      // One record, used by each run in turn (its mixes added and cleared at the run's end).
      pPartials = VX::TempAlloc::MalignTyped<RunPartials>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                          1, 16, "voice run");
      if (pPartials) new (pPartials) RunPartials();
    }
    s_pOneJobRun = pPartials;
    __atomic_store_n(io_pCounter, -1, __ATOMIC_RELEASE);
    // Set only for every voice of the frame (RunVoicesAsync).
    VX_ASSERT(bAll || !s_bStartInVoiceJob);
    const bool bStart = bAll && s_bStartInVoiceJob;
    // Every voice of the frame: the job goes on with the step after the voices (PostRunVpls).
    const VXRESULT eAdded = builder.AddJob(
        [in_ppVoices, in_uCount, bStart, bAll]() -> Job {
          RunVoicesInOneJob(in_ppVoices, in_uCount, bStart, bAll);
          return bAll ? PostRunVplsStep() : Job();
        },
        0, in_uProfilingValue, kJobType);
    if (bAll) s_bPostRunInVoiceJob = eAdded == VX_Success;  // (the audio thread's call alone)
    return builder.DispatchGraph();
  }
  s_postRun = VoiceJobPostRun();
  RunPartials* pRecords = nullptr;
  const RunLayout layout(in_uCount);
  if (bAll) {
    pRecords = VX::TempAlloc::MalignTyped<RunPartials>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                       layout.uRuns, 16, "voice runs");
    s_runs.pRecords = pRecords;
    s_runs.uRuns = pRecords ? layout.uRuns : 0;
    s_runs.layout = layout;
  }
  // The early mix's runs lie where the layout puts them, the same on every road (their jobs count
  // runs; the others count voices down).
  __atomic_store_n(io_pCounter, pRecords ? 0 : (VxInt32)in_uCount, __ATOMIC_RELEASE);
  const VxInt32 iRun = VoiceRunLength(in_uCount, uJobs);
  for (VxUInt32 j = 0; j < uJobs; ++j) {
    builder.AddJob(
        [in_ppVoices, io_pCounter, iRun]() {
          VX::Instrument::Scope jobScope(0, "VoiceGraph");
          // Every voice of the frame: its runs' records (set above).
          RunPartials* pRecords = in_ppVoices == m_Sources.Data() ? s_runs.pRecords : nullptr;
          if (!pRecords) {
            TakeVoices(in_ppVoices, io_pCounter, iRun, [in_ppVoices](VxUInt32 i) { VoiceTask(in_ppVoices[i], nullptr); });
            return;
          }
          TakeLaidOutRuns(io_pCounter, s_runs.layout, [=](VxUInt32 in_r, VxInt32 in_iBegin, VxInt32 in_iEnd) {
            VoiceMixRun run(new (&pRecords[in_r]) RunPartials());
            WalkVoicesDown(in_ppVoices, in_iBegin, in_iEnd, [in_ppVoices, &run](VxUInt32 i) { VoiceTask(in_ppVoices[i], &run); });
            EndMixRun(run);
          });
        },
        j, in_uProfilingValue, kJobType);
  }
  return builder.DispatchGraph();
}

Job CVxLEngine::PostRunVplsStep() {
  VX::Instrument::Scope scope(0, "CVxLEngine::PostRunVpls");
  return PostRunVpls();
}

void CVxLEngine::RunVoicesInOneJob(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_uCount, bool in_bStart,
                                   bool in_bAll) {
  VX::Instrument::Scope jobScope(0, "VoiceGraph");
  RunPartials* pPartials = s_pOneJobRun;
  const RunLayout layout(in_uCount);
  const bool bPrefetch2 = in_uCount >= kPrefetchVoices;
  // The voices [0, uNotStarted) wait for their start: they are started a few at a time
  // (kVoicesPerStartChunk) right before the job runs them, while their lines are still
  // in the cache (with many voices a walk over all of them first would find them gone
  // again by their run). The runs and their voices keep their order.
  VxUInt32 uNotStarted = in_bStart ? in_uCount : 0;
  for (VxUInt32 r = 0; r < layout.uRuns; ++r) {
    VxUInt32 uBegin, uEnd;
    layout.Bounds(r, uBegin, uEnd);
    VoiceMixRun run(pPartials);
    const VxUInt32 uBatchBegin = s_postRun.uBatch;
    for (VxUInt32 uTop = uEnd; uTop > uBegin;) {
      const VxUInt32 uBottom = uTop - uBegin > kVoicesPerStartChunk ? uTop - kVoicesPerStartChunk : uBegin;
      if (uNotStarted) StartRunInJob(in_ppVoices, uBottom, uTop, uNotStarted);
      for (VxUInt32 i = uTop; i-- > uBottom;) {
        // The next voice's chain comes in while this one runs, with many voices the one
        // after's own pointers a step earlier (hints: nothing else changes).
        if (bPrefetch2 && i > 1) in_ppVoices[i - 2]->PrefetchSelf();
        if (i > 0) in_ppVoices[i - 1]->PrefetchRunState();
        CVxVPLSrcCbxNode* pVoice = in_ppVoices[i];
        // A voice held for the early mix behind a filtered one is readied once mixed.
        if (!VoiceTask(pVoice, pPartials ? &run : nullptr)) ReadyVoiceInJob(pVoice);
      }
      uTop = uBottom;
    }
    if (pPartials) EndMixRun(run);
    // The run's filter batch, as the runs of several jobs run theirs: the same batches
    // on every road.
    if (s_postRun.ppFilters) {
      FilterVoiceBatch(uBatchBegin, s_postRun.uBatch, s_postRun.ppFilters, s_postRun.ppBuffers);
      s_postRun.uFiltered = s_postRun.uBatch;
    }
    // The run's voices mixed early end now, while their lines are at hand.
    if (in_bAll && pPartials) EndVoicesMixedInRun(in_ppVoices, uBegin, uEnd);
  }
  CVxVPLPitchNode::ForgetWarmBlocks();  // this thread's offers end with the job
}

// Inline (VoiceTask alone calls it): one call less per voice and frame.
inline void CVxLEngine::RunVPL(CVxVPLSrcCbxNode* in_pVoice) {
  // The voice pulls one buffer from its source through its own chain (pitch, effects, volume
  // automation) and ends it with its own consumer.
  in_pVoice->RunFrame();
  CheckVPLAudioOutOfRange(in_pVoice, "After volume automation");
}

bool CVxLEngine::VoiceTask(CVxVPLSrcCbxNode* in_pVoice, VoiceMixRun* io_pRun) {
  if (in_pVoice->GetVPLState().result != VX_DataNeeded) return false;
  VX::Instrument::Scope scope(0x50000, nullptr);
  // The profiler tells the voice's zone by its pipeline.
  if (CVxPBI* pCtx = in_pVoice->GetCurrentPBI()) VX::Instrument::g_fnPostMetaMarker(0x260000, pCtx->GetPipelineID());
  RunVPL(in_pVoice);
  return io_pRun && EarlyMixStep(in_pVoice, NeedsFilterForEarlyMix(in_pVoice), *io_pRun);
}

void CVxLEngine::ReadyVoiceInRun(VxUInt32 in_uIndex, VoiceMixRun& io_run) {
  const bool bMarked = PrepareVoiceBuffer(m_Sources[in_uIndex], s_ready.ppFilters + io_run.uBegin,
                                          s_ready.ppBuffers + io_run.uBegin, io_run.uBatch);
  s_ready.pReady[in_uIndex] = bMarked ? 2 : 1;
  ++io_run.uReadied;
}

void CVxLEngine::ReadyVoiceInJob(CVxVPLSrcCbxNode* in_pVoice) {
  VoiceJobPostRun& io_run = s_postRun;
  if (io_run.ppFilters && PrepareVoiceBuffer(in_pVoice, io_run.ppFilters, io_run.ppBuffers, io_run.uBatch))
    io_run.ppMarked[io_run.uMarked++] = in_pVoice;
}


bool CVxLEngine::NeedsFilterForEarlyMix(CVxVPLSrcCbxNode* in_pVoice) {
  if (!s_bEarlyMixEnabled || m_bVPLsDirty) return false;
  const VxVPLState& state = in_pVoice->GetVPLState();
  // A voice's last buffer stays for the batch: a filtered voice fades out over it, which
  // changes its connection's ramp (PrepareVoiceBuffer).
  if (state.result != VX_DataReady || !state.HasData()) return false;
  const CVxSrcLpHpFilter& filter = in_pVoice->GetChain().m_BQF.GetFilter();
  if (filter.IsSteadyBypassed() || !filter.HasState() || filter.GetChannelConfig().uNumChannels != state.NumChannels())
    return false;
  if (!MixReadsDeferredBuffer(in_pVoice)) return false;
  const VxMixConnection* pConn = in_pVoice->BeginConnection();
  return pConn->IsAudible() && !pConn->GetFeedback();
}

namespace {
// What the batch would do to the buffer first: zero padded; the batch of this frame leaves the
// filter out from here.
void ReadyForEarlyFilter(CVxVPLSrcCbxNode* in_pVoice, VxUInt32 in_uTick) {
  in_pVoice->GetVPLState().ZeroPadToMaxFrames();
  in_pVoice->GetChain().m_BQF.GetFilter().MarkFilteredIn(in_uTick);
}
}  // namespace

bool CVxLEngine::EarlyMixStep(CVxVPLSrcCbxNode* in_pVoice, bool in_bFilter, VoiceMixRun& io_run) {
  EarlyFilterGroup& g = io_run.group;
  VxVPLState& state = in_pVoice->GetVPLState();
  // An unfiltered voice's channel count is not read: the count is only kept for filters.
  if (!io_run.counter.Add(in_bFilter, in_bFilter ? state.NumChannels() : 0)) {
    MixVoiceEarly(in_pVoice, io_run);
    return false;
  }
  if (in_bFilter) {
    ReadyForEarlyFilter(in_pVoice, s_uBuffersRendered);
    g.apFilters[g.uFilters] = &in_pVoice->GetChain().m_BQF.GetFilter();
    g.apBuffers[g.uFilters++] = &state;
  }
  g.auIndex[g.uVoices] = io_run.uCurrent;
  g.apVoices[g.uVoices++] = in_pVoice;
  if (io_run.counter.Full()) FlushEarlyMixGroup(io_run);
  return true;
}

void CVxLEngine::FlushEarlyMixGroup(VoiceMixRun& io_run) {
  EarlyFilterGroup& g = io_run.group;
  if (g.uVoices == 0) return;
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(g.uFilters, g.apFilters, nullptr, g.apBuffers);
  const VxUInt32 uVoices = g.uVoices;
  g.uVoices = g.uFilters = 0;
  io_run.counter.Reset();
  for (VxUInt32 i = 0; i < uVoices; ++i) {
    MixVoiceEarly(g.apVoices[i], io_run);
    // In the one voice job, the buffer is readied only now: the filter batch must not take a
    // voice that goes in early (its block may be the next voice's by the batch's time).
    if (s_bMixInVoiceJob)
      ReadyVoiceInJob(g.apVoices[i]);
    else if (io_run.bReadyHere)
      ReadyVoiceInRun(g.auIndex[i], io_run);
  }
}

void CVxLEngine::OfferMixedBlocks(CVxVPL3dMixable* const* in_ppMixed, VxUInt32 in_uMixed, bool in_bReadied) {
  // The buffers just mixed are read no more: the voices the same job runs after take their
  // blocks (the debug check reads every buffer later), once each is readied (the one voice job,
  // or a run of several that readies its voices).
  if (!in_bReadied || g_settings.bDebugOutOfRangeCheckEnabled) return;
  for (VxUInt32 i = 0; i < in_uMixed; ++i) {
    CVxVPLSrcCbxNode* pMixed = static_cast<CVxVPLSrcCbxNode*>(in_ppMixed[i]);
    CVxVPLPitchNode* pPitch = pMixed->GetPitchNode();
    const VxVPLState& mixed = pMixed->GetVPLState();
    // Only the pitch node's own block, with floats written (a deferred buffer's are not).
    if (pPitch && !mixed.IsPendingI16() && mixed.pData == pPitch->Output().pData) pPitch->OfferWarmBlock();
  }
}

VxUInt32 CVxLEngine::VoicesPerMixRun(VxUInt32 in_uVoices) {
  // Each run costs one pass over each bus buffer it feeds (its mix added into the bus): 32 voices
  // at least keep that under a thirtieth of the run's mixing; 32 runs still leave the workers
  // several each to balance with.
  const VxUInt32 uLength = in_uVoices / 32;
  return uLength < 32 ? 32 : (uLength > 256 ? 256 : uLength);
}

void CVxLEngine::EndMixRun(VoiceMixRun& io_run) {
  FlushEarlyMixGroup(io_run);
  RunPartials& partials = *io_run.pPartials;
  CVxVPL3dMixable* apMixed[CVxVPLMixBusNode::kEarlyGroup];
  for (VxUInt32 k = 0; k < partials.uCount; ++k)
    OfferMixedBlocks(apMixed, CVxVPLMixBusNode::FlushEarlyPartial(partials.aPartials[k], apMixed),
                     s_bMixInVoiceJob || io_run.bReadyHere);
  if (io_run.bReadyHere) {
    // The run's filter batch, while its buffers are at hand (each filter is its own state: the
    // same samples as one batch of every voice).
    FilterVoiceBatch(0, io_run.uBatch, s_ready.ppFilters + io_run.uBegin, s_ready.ppBuffers + io_run.uBegin);
    __atomic_fetch_add(&s_ready.uReadied, io_run.uReadied, __ATOMIC_ACQ_REL);
  }
  if (!s_bMixInVoiceJob) return;  // several voice jobs: added after them, in the runs' order
  // The one voice job adds the run's mixes into their busses now; the next run's first groups
  // write the buffers over (no clearing pass): the same additions in the same order as after
  // several jobs.
  for (VxUInt32 k = 0; k < partials.uCount; ++k) {
    CVxVPLMixBusNode::EarlyPartial& part = partials.aPartials[k];
    if (!part.buffer.HasData()) continue;
    part.pBus->CountEarlyInputs(part);
    part.pBus->AddEarlyPartial(part);
    part.bWritten = false;
  }
  // The next run picks its own busses (its buffers kept for reuse).
  partials.uCount = 0;
}

void CVxLEngine::SumRunsInOrder(VxUInt32 in_uRun) {
  RunSums* pSums = s_pSums;
  if (!pSums) return;
  __atomic_store_n(&pSums->pDone[in_uRun], (VxUInt8)1, __ATOMIC_SEQ_CST);
  const VxUInt32 uRuns = s_runs.uRuns;
  for (;;) {
    // Another job holds the token: it looks at the runs again once it lets go.
    if (__atomic_exchange_n(&pSums->iToken, 1, __ATOMIC_SEQ_CST)) return;
    VxUInt32 r = pSums->uNext;
    while (!pSums->bStopped && r < uRuns && __atomic_load_n(&pSums->pDone[r], __ATOMIC_SEQ_CST)) {
      if (AddRunToSums(s_runs.pRecords[r], *pSums))
        ++r;
      else
        pSums->bStopped = true;
    }
    pSums->uNext = r;
    const bool bMore = !pSums->bStopped && r < uRuns;
    __atomic_store_n(&pSums->iToken, 0, __ATOMIC_SEQ_CST);
    // A run done meanwhile found the token taken and left its adding to this job. (Its mark and
    // the token are sequentially consistent: either it saw the token free, or this look sees it.)
    if (!bMore || !__atomic_load_n(&pSums->pDone[r], __ATOMIC_SEQ_CST)) return;
  }
}

bool CVxLEngine::MixReadsDeferredBuffer(CVxVPLSrcCbxNode* in_pVoice) {
  // One connection to a mixed bus, carrying one object for all rays. (A connection into an HDR
  // group qualifies too: the analysis has scaled its mix volumes by the window before any voice
  // runs, and the bus job does nothing else with it.)
  const VxMixConnection* pConn = in_pVoice->BeginConnection();
  if (!pConn || pConn->pNextItem) return false;
  const VxVPL* pBus = pConn->GetOutputBus();
  if (!pBus || pBus->IsObjectsBus()) return false;
  const VxArrayConnectedObjects& objects = pConn->Objects();
  return objects.Length() == 1 && !objects[0].IsPerRay();
}

bool CVxLEngine::MixVoiceEarly(CVxVPLSrcCbxNode* in_pVoice, VoiceMixRun& io_run) {
  if (!s_bEarlyMixEnabled) return false;
  VxVPLState& state = in_pVoice->GetVPLState();
  if ((state.result != VX_DataReady && state.result != VX_NoMoreData) || !state.HasData()) return false;
  // No bus runs this frame: nothing may be left in a mix buffer that no release step detaches.
  if (m_bVPLsDirty || !MixReadsDeferredBuffer(in_pVoice)) return false;
  VxMixConnection* pConn = in_pVoice->BeginConnection();
  if (!pConn->IsAudible() || pConn->GetFeedback()) return false;
  // The voice filter batch must pass the buffer unchanged, and the connection's ramp must be the
  // one the voice ran with (a filtered voice's last buffer fades out: PostRunVpls and the bus
  // job change its ramp).
  CVxSrcLpHpFilter& filter = in_pVoice->GetChain().m_BQF.GetFilter();
  // (Or one that already ran on this buffer: EarlyMixStep.)
  const bool bFiltered = filter.WasFilteredIn(s_uBuffersRendered);
  // (A new voice's filter makes its first update now: bypassed, it lets the buffer through.)
  if (!bFiltered && !filter.SettleSteadyBypassed()) return false;
  if (state.result == VX_NoMoreData && (filter.GetLPFPar() > 0.0f || pConn->GetLPF() > 0.0f)) return false;
  // The run's mix for this bus, made at the bus's first voice in the run; a run that feeds more
  // busses than it has room for leaves the voices of the others to their bus jobs.
  CVxVPLMixBusNode* pBus = pConn->GetOutputBus();
  RunPartials& partials = *io_run.pPartials;
  VxUInt32 k = 0;
  while (k < partials.uCount && partials.aPartials[k].pBus != pBus) ++k;
  if (k == partials.uCount) {
    if (k == RunPartials::kBusses) return false;
    partials.aPartials[k].pBus = pBus;
    partials.aPartials[k].uInputs = 0;  // the one voice job's record serves run after run
    partials.aPartials[k].uMaxState = 0;
    ++partials.uCount;
  }
  // The voice filter batch then leaves the voice out (PostRunVpls): its memories follow the
  // buffer with the connection object's, in the group's mix (both from the same last frames, read
  // once). (With several voice jobs the blocks stay and the batch, split over the workers, does
  // it.)
  const bool bFollowHere = (s_bMixInVoiceJob || io_run.bReadyHere) && !bFiltered;
  CVxVPL3dMixable* apMixed[CVxVPLMixBusNode::kEarlyGroup];
  VxUInt32 uMixed = 0;
  if (!pBus->MixInputEarlyInto(partials.aPartials[k], *pConn, pConn->Objects()[0], state, apMixed, uMixed,
                               bFollowHere && filter.GetChannelConfig().uNumChannels == state.NumChannels() ? &filter : nullptr))
    return false;
  // The bus job reads the buffer's state as PrepareVoiceBuffer leaves it: the voice's result.
  if ((VxUInt32)state.result > partials.aPartials[k].uMaxState) partials.aPartials[k].uMaxState = (VxUInt32)state.result;
  if (bFollowHere) filter.MarkFilteredIn(s_uBuffersRendered);  // done: the batch leaves it out
  OfferMixedBlocks(apMixed, uMixed, s_bMixInVoiceJob || io_run.bReadyHere);
  return true;
}

bool CVxLEngine::WasMixedEarly(CVxVPLSrcCbxNode* in_pVoice) {
  if (!s_bMixInVoiceJob) return false;  // PostRunVpls mixed it, its filter stays in the batch
  const VxMixConnection* pConn = in_pVoice->BeginConnection();
  return pConn && !pConn->pNextItem && pConn->Objects().Length() == 1 &&
         pConn->Objects()[0].WasMixedEarly(s_uBuffersRendered);
}

bool CVxLEngine::PrepareVoiceBuffer(CVxVPLSrcCbxNode* in_pVoice, CVxSrcLpHpFilter** io_ppFilters,
                                    VxAudioBuffer** io_ppBuffers, VxUInt32& io_uBatch) {
  VxVPLState& state = in_pVoice->GetVPLState();
  if ((state.result != VX_DataReady && state.result != VX_NoMoreData) || !state.HasData()) return false;
  state.ZeroPadToMaxFrames();
  CVxSrcLpHpFilter& filter = in_pVoice->GetChain().m_BQF.GetFilter();
  // A filtered voice fades out over its last buffer instead of stopping short.
  if (state.result == VX_NoMoreData && filter.GetLPFPar() > 0.0f)
    for (VxMixConnection* c = in_pVoice->BeginConnection(); c; c = c->pNextItem) c->MixVolume().fNext = 0.0f;
  state.eState = state.result;
  // A deferred 16-bit buffer stays so only for one reader that takes its frames as they are:
  // the bus mix of its one connection. Any other reader gets the floats now, while no job runs.
  // A filter marked this frame says so already: both marks (the early mix's and its filter
  // group's) are made only for a voice whose connection that mix reads, and the connections do
  // not change within the frame.
  const bool bFilteredNow = filter.WasFilteredIn(s_uBuffersRendered);
  if (state.IsPendingI16() && !bFilteredNow && !MixReadsDeferredBuffer(in_pVoice)) state.MaterializePendingI16();
  in_pVoice->SetMixableBuffer();
  // A voice mixed early by the voice job had its filter's memories follow its buffer then (its
  // block may be another voice's by now).
  // (The filter's own mark first: a voice mixed early by the one voice job carries it, and the
  // connection walk is then not needed.)
  if (io_ppFilters && io_ppBuffers && filter.HasState() && filter.GetChannelConfig().uNumChannels == state.NumChannels() &&
      !bFilteredNow && !WasMixedEarly(in_pVoice)) {
    io_ppFilters[io_uBatch] = &filter;
    io_ppBuffers[io_uBatch] = &state;
    ++io_uBatch;
  }
  return state.uPendingMarkerLength != 0;
}

namespace {
// One share of the voices after the voice jobs, with many voices and several workers: voices
// [uBegin, uEnd) of the array get their buffers ready and their filters run, in a job of their
// own; the voices whose buffers carry markers are listed for the final step, which notifies
// them in the order of the array, as one thread would.
struct PostRunShare {
  VxUInt32 uBegin, uEnd;
  VxUInt32 uMarked;
  CVxVPLSrcCbxNode** ppMarked;  // uEnd - uBegin entries of the frame's memory
};
// Voices a share takes at least: below, its job costs more than it saves.
constexpr VxUInt32 kMinVoicesPerShare = 256;
}  // namespace

Job CVxLEngine::PostRunVpls() {
  // The voices have run: no node takes an offered block any more this frame.
  CVxVPLPitchNode::ForgetWarmBlocks();
  const VxUInt32 n = m_Sources.Length();
  if (n == 0) return Job();
  // The one voice job readied every buffer: the markers go out in the array's order, as the walk
  // below would notify them, then the batch is filtered (one worker: no filter jobs either).
  if (s_bMixInVoiceJob && s_postRun.ppFilters) {
    const VoiceJobPostRun run = s_postRun;
    s_postRun = VoiceJobPostRun();
    for (VxUInt32 i = run.uMarked; i-- > 0;) run.ppMarked[i]->NotifyMarkers(&run.ppMarked[i]->GetVPLState());
    FilterVoiceBatch(run.uFiltered, run.uBatch, run.ppFilters, run.ppBuffers);
    CheckVoicesAfterFilters();
    return Job();
  }
  // Several voice jobs ran: their runs' mixes go into the busses, in the runs' order.
  if (!s_bMixInVoiceJob) return AddRunPartialsAsync();
  return PostRunVplsAfterEarlyMix();
}

namespace {
// Frames [in_uBegin, in_uEnd) of every run's mixes added into their busses, run after run.
void AddRunPartialFrames(const MixRuns& in_runs, VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
  for (VxUInt32 r = 0; r < in_runs.uRuns; ++r) {
    const RunPartials& partials = in_runs.pRecords[r];
    for (VxUInt32 k = 0; k < partials.uCount; ++k) {
      const CVxVPLMixBusNode::EarlyPartial& part = partials.aPartials[k];
      part.pBus->AddEarlyPartialFrames(part, in_uBegin, in_uEnd);
    }
  }
}
}  // namespace

void CVxLEngine::MixRunsLeft() {
  for (VxUInt32 r = 0; r < s_runs.uRuns; ++r) {
    RunPartials& partials = s_runs.pRecords[r];
    if (!partials.bLater) continue;
    // The run's voices that ran this frame, in the order its job would have mixed them.
    VoiceMixRun run(&partials);
    VxUInt32 uBegin, uEnd;
    s_runs.layout.Bounds(r, uBegin, uEnd);
    for (VxUInt32 i = uEnd; i-- > uBegin;) {
      CVxVPLSrcCbxNode* pVoice = m_Sources[i];
      if (pVoice->GetVPLState().result != VX_NoDataNeeded) EarlyMixStep(pVoice, NeedsFilterForEarlyMix(pVoice), run);
    }
    EndMixRun(run);
  }
}

Job CVxLEngine::AddRunPartialsAsync() {
  MixRunsLeft();
  const MixRuns runs = s_runs;
  s_runs = MixRuns();
  // The busses readied here, one thread; a bus whose mix gets no memory loses its runs' mixes.
  // (The runs the voice jobs summed have one mix left for each bus, with their counts.)
  s_pSums = nullptr;
  VxUInt32 uMixes = 0;
  for (VxUInt32 r = 0; r < runs.uRuns; ++r) {
    RunPartials& partials = runs.pRecords[r];
    for (VxUInt32 k = 0; k < partials.uCount; ++k) {
      CVxVPLMixBusNode::EarlyPartial& part = partials.aPartials[k];
      if (!part.Holds()) continue;
      part.pBus->CountEarlyInputs(part);
      if (part.pBus->PrepareForEarlyPartials())
        ++uMixes;
      else
        part.buffer.ClearData();
    }
  }
  if (uMixes == 0) return PostRunVplsAfterEarlyMix();
  const VxUInt32 uFrames = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  // A range below this many frames costs more in its job than it saves; so do fewer runs.
  constexpr VxUInt32 kMinFramesPerRange = 64;
  constexpr VxUInt32 kMinRunsForRanges = 8;
  VxUInt32 uRanges = VX::JobMgr::GetMaximumWorkers(kJobType);
  if (uRanges > uFrames / kMinFramesPerRange) uRanges = uFrames / kMinFramesPerRange;
  if (uRanges > kMaxShareJobs) uRanges = kMaxShareJobs;
  if (uMixes < kMinRunsForRanges) uRanges = 1;
  // The last step is made first: without it the ranges are added on this thread.
  VX::JobMgr::DispatchableJobHandle last;
  const bool bLast = uRanges > 1 && VX::JobMgr::JobCreate(last, kJobType, "PostRunVpls after early mix", []() {
                                      VX::Instrument::Scope jobScope(0, "PostRunVpls after early mix");
                                      return PostRunVplsAfterEarlyMix();
                                    }) == VX_Success;
  if (!bLast) {
    AddRunPartialFrames(runs, 0, uFrames);
    return PostRunVplsAfterEarlyMix();
  }
  VX::JobMgr::DispatchableJobHandle handles[kMaxShareJobs];
  VX::JobMgr::JobGraphBuilder builder(handles, uRanges, "PostRunVpls early mix", kJobType);
  if (!builder.IsReady()) {
    AddRunPartialFrames(runs, 0, uFrames);
    return Job(std::move(last), kJobType);
  }
  // Range r: frames [begin(r), begin(r + 1)), each begin a multiple of 16, the last up to the end.
  auto Begin = [uFrames, uRanges](VxUInt32 in_r) {
    return in_r >= uRanges ? uFrames : (VxUInt32)((VxUInt64)uFrames * in_r / uRanges) & ~15u;
  };
  for (VxUInt32 r = 0; r < uRanges; ++r) {
    const VxUInt32 uBegin = Begin(r), uEnd = Begin(r + 1);
    // A range whose job cannot be made is added here: it writes only its own frames.
    if (builder.AddJob(
            [runs, uBegin, uEnd]() {
              VX::Instrument::Scope jobScope(0, "PostRunVpls early mix");
              AddRunPartialFrames(runs, uBegin, uEnd);
            },
            r, 0, kJobType) != VX_Success)
      AddRunPartialFrames(runs, uBegin, uEnd);
  }
  Job ranges = builder.DispatchGraph();
  return Job(std::move(last), kJobType, ranges);
}

bool CVxLEngine::ReadyVoiceAfterJobs(VxUInt32 in_uIndex, CVxSrcLpHpFilter** io_ppFilters, VxAudioBuffer** io_ppBuffers,
                                     VxUInt32& io_uBatch) {
  if (s_ready.pReady && s_ready.pReady[in_uIndex]) return s_ready.pReady[in_uIndex] == 2;
  return PrepareVoiceBuffer(m_Sources[in_uIndex], io_ppFilters, io_ppBuffers, io_uBatch);
}

Job CVxLEngine::PostRunVplsAfterEarlyMix() {
  const VxUInt32 n = m_Sources.Length();
  // Every voice readied in its run, its filters run there too: only the markers are left, in
  // the voices' order.
  if (s_ready.pReady && __atomic_load_n(&s_ready.uReadied, __ATOMIC_ACQUIRE) == n) {
    for (VxUInt32 i = 0; i < n; ++i)
      if (s_ready.pReady[i] == 2) m_Sources[i]->NotifyMarkers(&m_Sources[i]->GetVPLState());
    CheckVoicesAfterFilters();
    return Job();
  }
  // Sized by every voice, virtual ones too: frame memory, not the job thread's stack.
  CVxSrcLpHpFilter** ppFilters = VX::TempAlloc::MalignTyped<CVxSrcLpHpFilter*>(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, n, 16, "PostRunVpls filters");
  VxAudioBuffer** ppBuffers = VX::TempAlloc::MalignTyped<VxAudioBuffer*>(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, n, 16, "PostRunVpls buffers");
  const VxUInt32 uWorkers = VX::JobMgr::GetMaximumWorkers(kJobType);
  VxUInt32 uShares = n / kMinVoicesPerShare;
  if (uShares > uWorkers) uShares = uWorkers;
  if (uShares > 1 && ppFilters && ppBuffers) {
    Job shares = PostRunVplsInShares(uShares, ppFilters, ppBuffers);
    if (shares.HasJob()) return shares;
  }
  VxUInt32 uBatch = 0;
  for (VxUInt32 i = 0; i < n; ++i) {
    CVxVPLSrcCbxNode* pVoice = m_Sources[i];
    if (ReadyVoiceAfterJobs(i, ppFilters, ppBuffers, uBatch)) pVoice->NotifyMarkers(&pVoice->GetVPLState());
  }
  // A share below this many filters costs more in its job than it saves.
  constexpr VxUInt32 kMinFiltersPerJob = 32;
  VxUInt32 uJobs = uWorkers;
  if (uJobs > uBatch / kMinFiltersPerJob) uJobs = uBatch / kMinFiltersPerJob;
  if (uJobs <= 1) {
    FilterVoiceBatch(0, uBatch, ppFilters, ppBuffers);
    CheckVoicesAfterFilters();
    return Job();
  }
  VX::JobMgr::JobGraphBuilder builder(uJobs, "PostRunVpls filters", kJobType);
  for (VxUInt32 j = 0; j < uJobs; ++j) {
    const VxUInt32 uBegin = (VxUInt32)((VxUInt64)uBatch * j / uJobs);
    const VxUInt32 uEnd = (VxUInt32)((VxUInt64)uBatch * (j + 1) / uJobs);
    builder.AddJob(
        [uBegin, uEnd, ppFilters, ppBuffers]() {
          VX::Instrument::Scope jobScope(0, "PostRunVpls filters");
          FilterVoiceBatch(uBegin, uEnd, ppFilters, ppBuffers);
        },
        j, 0, kJobType);
  }
  Job filters = builder.DispatchGraph();
  if (!g_settings.bDebugOutOfRangeCheckEnabled) return filters;
  return filters.Then([]() { CheckVoicesAfterFilters(); }, "PostRunVpls check", kJobType);
}

Job CVxLEngine::PostRunVplsInShares(VxUInt32 in_uShares, CVxSrcLpHpFilter** io_ppFilters, VxAudioBuffer** io_ppBuffers) {
  const VxUInt32 n = m_Sources.Length();
  PostRunShare* pShares = VX::TempAlloc::MalignTyped<PostRunShare>(VX::TempAlloc::Type_AudioRender,
                                                                   VX::TempAlloc::Lifetime_Current, in_uShares, 16,
                                                                   "PostRunVpls shares");
  CVxVPLSrcCbxNode** ppMarked = VX::TempAlloc::MalignTyped<CVxVPLSrcCbxNode*>(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, n, 16, "PostRunVpls markers");
  if (!pShares || !ppMarked) return Job();
  // The last step is made first: without it the shares stay on this thread.
  VX::JobMgr::DispatchableJobHandle last;
  if (VX::JobMgr::JobCreate(last, kJobType, "PostRunVpls markers",
                            [pShares, in_uShares]() {
                              VX::Instrument::Scope jobScope(0, "PostRunVpls markers");
                              for (VxUInt32 k = 0; k < in_uShares; ++k)
                                for (VxUInt32 i = 0; i < pShares[k].uMarked; ++i) {
                                  CVxVPLSrcCbxNode* pVoice = pShares[k].ppMarked[i];
                                  pVoice->NotifyMarkers(&pVoice->GetVPLState());
                                }
                              CheckVoicesAfterFilters();
                            }) != VX_Success)
    return Job();
  for (VxUInt32 k = 0; k < in_uShares; ++k) {
    PostRunShare& share = pShares[k];
    share.uBegin = ShareStart(n, k, in_uShares);
    share.uEnd = ShareStart(n, k + 1, in_uShares);
    share.uMarked = 0;
    share.ppMarked = ppMarked + share.uBegin;
  }
  // Each share fills its own part of the two batch arrays (from its first voice's index on) and
  // filters it: every filter carries only its own state, so the shares give the batch's samples.
  auto runShare = [io_ppFilters, io_ppBuffers](PostRunShare& io_share) {
    VxUInt32 uBatch = 0;
    CVxSrcLpHpFilter** ppFilters = io_ppFilters + io_share.uBegin;
    VxAudioBuffer** ppBuffers = io_ppBuffers + io_share.uBegin;
    for (VxUInt32 i = io_share.uBegin; i < io_share.uEnd; ++i)
      if (ReadyVoiceAfterJobs(i, ppFilters, ppBuffers, uBatch)) io_share.ppMarked[io_share.uMarked++] = m_Sources[i];
    FilterVoiceBatch(0, uBatch, ppFilters, ppBuffers);
  };
  VX::JobMgr::DispatchableJobHandle handles[kMaxShareJobs];
  const VxUInt32 uJobs = in_uShares < kMaxShareJobs ? in_uShares : kMaxShareJobs;
  VX::JobMgr::JobGraphBuilder builder(handles, uJobs, "PostRunVpls shares", kJobType);
  for (VxUInt32 k = 0; k < in_uShares; ++k) {
    PostRunShare* pShare = &pShares[k];
    // A share whose job cannot be made (or past the graph's room) runs here: it touches only its
    // own voices and its own part of the arrays.
    if (k >= uJobs || !builder.IsReady() ||
        builder.AddJob(
            [runShare, pShare]() {
              VX::Instrument::Scope jobScope(0, "PostRunVpls shares");
              runShare(*pShare);
            },
            k, 0, kJobType) != VX_Success)
      runShare(*pShare);
  }
  if (!builder.IsReady()) return Job(std::move(last), kJobType);
  Job shares = builder.DispatchGraph();
  return Job(std::move(last), kJobType, shares);
}

void CVxLEngine::FilterVoiceBatch(VxUInt32 in_uBegin, VxUInt32 in_uEnd, CVxSrcLpHpFilter** in_ppFilters,
                                  VxAudioBuffer** in_ppBuffers) {
  if (in_uEnd > in_uBegin)
    CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(in_uEnd - in_uBegin, in_ppFilters + in_uBegin, nullptr, in_ppBuffers + in_uBegin);
}

void CVxLEngine::CheckVoicesAfterFilters() {
  if (!g_settings.bDebugOutOfRangeCheckEnabled) return;
  for (VxUInt32 i = 0; i < m_Sources.Length(); ++i) {
    const VXRESULT r = m_Sources[i]->GetVPLState().result;
    if (r == VX_DataReady || r == VX_NoMoreData) CheckVPLAudioOutOfRange(m_Sources[i], "After VPL BQF");
  }
}

void CVxLEngine::CheckVPLAudioOutOfRange(CVxVPLSrcCbxNode* in_pVoice, const char* in_pszWhere) {
  if (!g_settings.bDebugOutOfRangeCheckEnabled) return;
  if (in_pVoice->GetVPLState().CheckValidSamples(g_settings.fDebugOutOfRangeLimit)) return;
  CVxPBI* pCtx = in_pVoice->GetCurrentPBI();
  VxMonitor::Monitor_PostCode_VarArg(
      VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error,
      VX::Monitor::MsgContext(pCtx ? pCtx->GetPlayingID() : VX_INVALID_PLAYING_ID,
                              pCtx && pCtx->GetGameObjectPtr() ? pCtx->GetGameObjectPtr()->ID() : VX_INVALID_GAME_OBJECT,
                              pCtx ? pCtx->GetSoundID() : 0),
      in_pszWhere);
}

Job CVxLEngine::DispatchBusGraphAsync(Job&& io_voices, bool* out_pReleaseLeft) {
  const VxUInt32 n = m_arrayVPLs.Length();
  s_uBusJobsRun = 0;
  // No bus, or an order that could not be rebuilt: no bus may run this frame.
  if (n == 0 || m_bVPLsDirty) return std::move(io_voices);
  VX::JobMgr::JobGraphBuilder builder(n, "VX BusTask Graph", kJobType);
  for (VxUInt32 i = 0; i < n; ++i) {
    builder.AddJob(
        [i]() {
          VX::Instrument::Scope scope(0, "VX BusTask Graph");
          return BusTask(i);
        },
        i, 0, kJobType);
  }
  for (VxUInt32 i = 0; i < n; ++i) {
    bool bWaits = false;
    for (VxUInt32 j = 0; j < n; ++j) {
      if (m_vplAdjacencyMatrix.Get(i, j)) {
        builder.AddDependency(i, j);
        bWaits = true;
      }
    }
    if (!bWaits) builder.AddDependency(i, io_voices);
  }
  Job busses = builder.DispatchGraph();
  if (out_pReleaseLeft) {
    *out_pReleaseLeft = true;
    return busses;
  }
  return busses.ThenWithGlobalLock([]() { ReleaseBussesStep(); }, "CVxLEngine::ReleaseBuffersAndFeedback");
}

void CVxLEngine::ReleaseBussesStep() {
  VX::Instrument::Scope scope(0, "CVxLEngine::ReleaseBuffersAndFeedback");
  SetParallel(&m_bParallelProcessing, false);
  ReleaseBuffersAndFeedback();
}

namespace {
void PostBusMarker(VxVPL* in_pEntry) {
  if (CVxBehavioralCtx* pCtx = in_pEntry->GetContext()) VX::Instrument::g_fnPostMetaMarker(0x260000, pCtx->GetPipelineID());
}
}  // namespace

void CVxLEngine::FinishBusTask(VxVPL* in_pEntry) {
  PushToOutputs(in_pEntry);
  in_pEntry->StampRunEnd();
  __atomic_fetch_add(&s_uBusJobsRun, 1u, __ATOMIC_ACQ_REL);
}

Job CVxLEngine::BusTask(VxUInt32 in_uIndex) {
  VxVPL* pEntry = m_arrayVPLs[in_uIndex];
  PostBusMarker(pEntry);
  pEntry->StampRunStart();
  Job mix = pEntry->ConsumeInputConnectionsWithNoFeedbackAsync();
  if (!mix.HasJob()) {
    FinishBusTask(pEntry);
    return Job();
  }
  // The mix's shares run as jobs: the outputs go on after them, and this bus job completes only
  // then.
  Job outputs = mix.Then(
      [pEntry]() {
        VX::Instrument::Scope scope(0, "VX BusTask Graph");
        PostBusMarker(pEntry);
        FinishBusTask(pEntry);
      },
      "VX BusTask Graph", kJobType);
  // Only a full job pool refuses the continuation; the frame then loses this bus's output.
  VX_ASSERT(outputs.HasJob());
  return outputs.HasJob() ? std::move(outputs) : std::move(mix);
}

void CVxLEngine::PushToOutputs(VxVPL* in_pEntry) {
  if (in_pEntry->ProcessInputAndPushToConnections() != VX_Success) return;
  if (!in_pEntry->IsTopLevelNode()) return;
  if (VxDevice* pDevice = CVxOutputMgr::FindDevice(in_pEntry->GetBusContext())) PushToDevice(in_pEntry, pDevice);
}

void CVxLEngine::ReleaseBuffersAndFeedback() {
  for (VxUInt32 i = m_arrayVPLs.Length(); i-- > 0;) {
    VxVPL* pEntry = m_arrayVPLs[i];
    pEntry->ReleaseBuffer();
    if (m_bVPLsHaveCycles) pEntry->ConsumeInputConnectionsWithFeedback();
  }
}

namespace {
// After the bus jobs, with many voices and several workers, each voice's end of the frame that
// touches only the voice runs in the release jobs (EndVoicesAlone): one byte per voice of
// m_Sources, 1 when the rest of its end needs the global lock, how many do, and the next voice
// the jobs take. Frame memory; null when FinalizeVoiceProcessing ends every voice itself.
// On one thread with many voices the one voice job ends the voices it mixed early instead
// (EndVoicesMixedInRun): pLocked then holds kEndLeft for each voice not ended yet, uLeft counts
// those and uCount is m_Sources' length.
struct VoiceEnds {
  VxUInt8* pLocked = nullptr;
  VxUInt32 uLocked = 0;
  VxInt32 iNext = 0;
  bool bInJob = false;
  VxUInt32 uLeft = 0;
  VxUInt32 uCount = 0;
};
VoiceEnds s_ends;
constexpr VxUInt8 kEndLeft = 2;
// The release jobs take this many voices at a time off s_ends.iNext: a worker that comes late,
// or is held up, leaves its voices to the others, and no job's tail is longer than this.
constexpr VxInt32 kVoicesPerEndChunk = 64;
// What a voice's buffers are released for: the volumes kept for a frame that produced nothing,
// else the chain's buffers back to their pools; then its connected objects forget them.
inline void ReleaseVoiceBuffer(CVxVPLSrcCbxNode* in_pVoice) {
  VxVPLState& state = in_pVoice->GetVPLState();
  if (state.result != VX_NoDataNeeded) {
    if (state.result == VX_NoDataReady)
      in_pVoice->RestorePreviousVolumes(&state);
    else
      in_pVoice->ReleaseBuffer();
  }
  in_pVoice->ResetMixingState();
}
}  // namespace

bool CVxLEngine::EndVoiceFrameAlone(CVxVPLSrcCbxNode* in_pVoice) {
  ReleaseVoiceBuffer(in_pVoice);
  if (in_pVoice->GetState() == CVxVPLSrcCbxNode::State_Playing) in_pVoice->FinishRun();
  // The cases FinishRun(voice, state) acts on, the voice's removal, and its index.
  const VXRESULT eResult = in_pVoice->GetVPLState().result;
  if (eResult == VX_NoMoreData || eResult == VX_Fail) return true;
  const CVxVPLSrcCbxNode::State eState = in_pVoice->GetState();
  if (eState == CVxVPLSrcCbxNode::State_Stopped) return true;
  if (const CVxPBI* pCtx = in_pVoice->GetCurrentPBI())
    if (pCtx->WasStopped() || (pCtx->WasPaused() && eState == CVxVPLSrcCbxNode::State_Playing)) return true;
  return !IsSequenceIndexCurrent(in_pVoice);
}

void CVxLEngine::EndVoicesAlone() {
  CVxVPLSrcCbxNode* const* ppVoices = m_Sources.Data();
  const VxInt32 n = (VxInt32)m_Sources.Length();
  const bool bPrefetch = n >= (VxInt32)kPrefetchVoices;
  VxUInt32 uLocked = 0;
  auto fnEnd = [ppVoices, bPrefetch, &uLocked](VxInt32 in_iBegin, VxInt32 in_iEnd) {
    for (VxInt32 i = in_iBegin; i < in_iEnd; ++i) {
      // The next voices' lines are asked for ahead (hints only).
      if (bPrefetch) {
        if (i + 2 < in_iEnd) ppVoices[i + 2]->PrefetchSelfForEpilogue();
        if (i + 1 < in_iEnd) ppVoices[i + 1]->PrefetchEpilogueState();
      }
      const bool bLocked = EndVoiceFrameAlone(ppVoices[i]);
      s_ends.pLocked[i] = bLocked ? 1 : 0;
      uLocked += bLocked ? 1 : 0;
    }
  };
  RunHomes* pHomes = Homes();
  if (pHomes && pHomes->layout.uCount == (VxUInt32)n) {
    // The runs this thread's home ran in the voice jobs first (their lines are here), then any
    // left, each run ended by the job that takes its byte.
    const VxUInt32 uHomes = pHomes->uHomes, uRuns = pHomes->uRuns;
    const VxUInt32 uHome = ClaimHome(&pHomes->uEndsClaimed, uHomes, pHomes->uFrame, &t_uEndsFrame);
    const VxUInt32 uStart = uHome < uHomes ? uHome * uRuns / uHomes : 0;
    for (int iPass = uHome < uHomes ? 0 : 1; iPass < 2; ++iPass) {
      for (VxUInt32 k = 0; k < uRuns; ++k) {
        const VxUInt32 r = (uStart + k) % uRuns;
        if (iPass == 0 && pHomes->pRanBy[r] != uHome) continue;
        if (__atomic_load_n(&pHomes->pEnded[r], __ATOMIC_RELAXED) ||
            __atomic_exchange_n(&pHomes->pEnded[r], (VxUInt8)1, __ATOMIC_ACQ_REL))
          continue;
        VxUInt32 uBegin, uEnd;
        pHomes->layout.Bounds(r, uBegin, uEnd);
        fnEnd((VxInt32)uBegin, (VxInt32)uEnd);
      }
    }
  } else {
    for (VxInt32 iBegin = __atomic_fetch_add(&s_ends.iNext, kVoicesPerEndChunk, __ATOMIC_ACQ_REL); iBegin < n;
         iBegin = __atomic_fetch_add(&s_ends.iNext, kVoicesPerEndChunk, __ATOMIC_ACQ_REL))
      fnEnd(iBegin, n - iBegin > kVoicesPerEndChunk ? iBegin + kVoicesPerEndChunk : n);
  }
  if (uLocked) __atomic_fetch_add(&s_ends.uLocked, uLocked, __ATOMIC_ACQ_REL);
}

Job CVxLEngine::ReleaseVoiceBuffersAsync() {
  s_ends = VoiceEnds();
  const VxUInt32 n = m_Sources.Length();
  VxUInt32 uJobs = n / kMinVoicesPerRelease;
  const VxUInt32 uWorkers = VX::JobMgr::GetMaximumWorkers(kJobType);
  if (uJobs > uWorkers) uJobs = uWorkers;
  if (uJobs > kMaxShareJobs) uJobs = kMaxShareJobs;
  if (uJobs < 2) return Job();
  VxUInt8* pLocked = VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                         n, 16, "voices ended under the lock");
  if (!pLocked) return Job();
  VX::JobMgr::DispatchableJobHandle handles[kMaxShareJobs];
  VX::JobMgr::JobGraphBuilder builder(handles, uJobs, "Voice buffers released", kJobType);
  if (!builder.IsReady()) return Job();
  s_ends.pLocked = pLocked;
  VxUInt32 uMade = 0;
  for (VxUInt32 k = 0; k < uJobs; ++k) {
    const VXRESULT eRes = builder.AddJob(
        []() {
          VX::Instrument::Scope jobScope(0, "Voice buffers released");
          EndVoicesAlone();
        },
        k, 0, kJobType);
    if (eRes == VX_Success) ++uMade;
  }
  Job ended = builder.DispatchGraph();
  // Without any job the voices end here; with some, those take every voice.
  if (uMade == 0) EndVoicesAlone();
  return ended;
}

void CVxLEngine::FinalizeVoiceProcessing() {
  const VoiceEnds ends = s_ends;
  s_ends = VoiceEnds();
  s_uVoicesLastEndedInJob = ends.bInJob ? ends.uCount - ends.uLeft : 0;
  const bool bEndedAlone = ends.pLocked != nullptr;
  // Every voice ended in the release jobs or the one voice job and none needs more: the array
  // stays as it is.
  if (bEndedAlone && ends.uLocked == 0 && ends.uLeft == 0) return;
  // One pass: the voices that stopped leave the array as it is walked, the others close up. With
  // many voices the next ones' lines are asked for ahead (hints only); the pass writes only slots
  // it has read, so those ahead still hold the voices to come.
  CVxVPLSrcCbxNode* const* ppAhead = m_Sources.Data();
  const VxUInt32 uCount = m_Sources.Length();
  const bool bPrefetch = (!bEndedAlone || ends.uLeft == uCount) && uCount >= kPrefetchVoices;
  VxUInt32 uAt = 0;
  m_Sources.Filter([ppAhead, uCount, bPrefetch, &ends, bEndedAlone, &uAt](CVxVPLSrcCbxNode* in_pVoice) {
    if (bPrefetch) {
      if (uAt + 2 < uCount) ppAhead[uAt + 2]->PrefetchSelfForEpilogue();
      if (uAt + 1 < uCount) ppAhead[uAt + 1]->PrefetchEpilogueState();
    }
    const VxUInt8 uEnded = bEndedAlone ? ends.pLocked[uAt] : kEndLeft;
    const bool bLocked = uEnded == kEndLeft ? EndVoiceFrameAlone(in_pVoice) : uEnded != 0;
    ++uAt;
    if (!bLocked) return true;
    FinishRun(in_pVoice, in_pVoice->GetVPLState());
    if (in_pVoice->GetState() == CVxVPLSrcCbxNode::State_Stopped) {
      UnindexSequence(in_pVoice);
      VPLDestroySource(in_pVoice, false);
      return false;
    }
    ReindexSequence(in_pVoice);  // a continuation's instance plays now
    return true;
  });
}

void CVxLEngine::PrepareVoiceEndsInJob(bool in_bRender) {
  s_ends = VoiceEnds();
  const VxUInt32 n = m_Sources.Length();
  // Several threads end the voices in the release jobs instead; a graph with feedback reads some
  // buffers again after the bus jobs, and the debug check reads every buffer after the mix.
  if (!in_bRender || n == 0 || n < s_uVoicesEndedInJob || !s_bEarlyMixEnabled || IsParallelProcessingAvailable() ||
      m_bVPLsHaveCycles || g_settings.bDebugOutOfRangeCheckEnabled)
    return;
  VxUInt8* pEnds = VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, n,
                                                       16, "voices ended in the voice job");
  if (!pEnds) return;
  std::memset(pEnds, kEndLeft, n);
  s_ends.pLocked = pEnds;
  s_ends.bInJob = true;
  s_ends.uLeft = n;
  s_ends.uCount = n;
}

void CVxLEngine::EndVoicesMixedInRun(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
  if (!s_ends.bInJob) return;
  // Only the job of every voice calls it: a voice's place in the run is its place in m_Sources.
  VX_ASSERT(in_ppVoices == m_Sources.Data() && in_uEnd <= s_ends.uCount);
  const VxUInt32 uTick = s_uBuffersRendered;
  for (VxUInt32 i = in_uBegin; i < in_uEnd; ++i) {
    CVxVPLSrcCbxNode* pVoice = in_ppVoices[i];
    const VxVPLState& state = pVoice->GetVPLState();
    // Readied (its one object reads this buffer), mixed early, no markers left to notify: nothing
    // reads its buffer any more but its bus's walk, which takes only its state (and then finds
    // it through EndedVoiceBuffer).
    if ((state.result != VX_DataReady && state.result != VX_NoMoreData) || !state.HasData() || state.uPendingMarkerLength)
      continue;
    VxMixConnection* pConn = pVoice->BeginConnection();
    if (!pConn || pConn->pNextItem || pConn->Objects().Length() != 1) continue;
    const VxConnectedObject& obj = *pConn->Objects().Begin();
    if (!obj.WasMixedEarly(uTick) || obj.GetInputBuffer() != &state) continue;
    if (s_ends.pLocked[i] != kEndLeft) continue;
    const bool bLocked = EndVoiceFrameAlone(pVoice);
    s_ends.pLocked[i] = bLocked ? 1 : 0;
    --s_ends.uLeft;
    s_ends.uLocked += bLocked ? 1 : 0;
  }
}

VxAudioBuffer* CVxLEngine::EndedVoiceBuffer(VxMixConnection* in_pConn) {
  if (!s_ends.bInJob) return nullptr;
  CVxVPL3dMixable* pOwner = in_pConn->Owner();
  if (pOwner->IsABus()) return nullptr;
  CVxVPLSrcCbxNode* pVoice = static_cast<CVxVPLSrcCbxNode*>(pOwner);
  if (!m_Sources.Contains(pVoice)) return nullptr;
  const VxUInt32 uAt = m_Sources.IndexOf(pVoice);
  return uAt < s_ends.uCount && s_ends.pLocked[uAt] != kEndLeft ? &pVoice->GetVPLState() : nullptr;
}

void CVxLEngine::FinishRun(CVxVPLSrcCbxNode* in_pVoice, VxVPLState& io_state) {
  CVxPBI* pCtx = in_pVoice->GetCurrentPBI();
  const bool bStopped = in_pVoice->GetState() == CVxVPLSrcCbxNode::State_Stopped || (pCtx && pCtx->WasStopped());
  const bool bPause = pCtx && pCtx->WasPaused() && in_pVoice->GetState() == CVxVPLSrcCbxNode::State_Playing;
  if (io_state.result == VX_NoMoreData && !bStopped) {
    if (CVxVPLSrcNode* pNext = in_pVoice->TakeNextSource()) {
      // Sample-accurate continuation: the next source takes the voice over.
      CVxPBI* pNextCtx = pNext->GetContext();
      in_pVoice->RemovePipeline(VxCtxDestroyReason_Finished);
      VXRESULT eRes = in_pVoice->AddSrc(pNext, true, false);
      if (eRes == VX_Success) eRes = in_pVoice->AddPipeline();
      if (eRes == VX_Success) {
        if (CVxVPLSrcNode* pSrc = in_pVoice->GetSources()[0]) pSrc->Start();
        return;
      }
      in_pVoice->Stop();
      if (eRes == VX_FormatNotReady && pNextCtx) {
        CVxRegisteredObj* pObj = pNextCtx->GetGameObjectPtr();
        VxMonitor::Monitor_PostCode_VarArg(
            VX::Monitor::ErrorCode_TransitionNotAccurateStarvation, VX::Monitor::ErrorLevel_Error,
            VX::Monitor::MsgContext(pNextCtx->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                    pNextCtx->GetSoundID()));
      }
      return;
    }
    in_pVoice->Stop();
    return;
  }
  if (io_state.result == VX_Fail || bStopped) {
    in_pVoice->Stop();
    return;
  }
  if (bPause) in_pVoice->Pause();
}

void CVxLEngine::HandleStarvation() { HandleStarvation(g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0); }

void CVxLEngine::HandleStarvation(VxUInt32 in_uBufferTick) {
  const VxUInt32 uTick = in_uBufferTick;
  for (VxUInt32 i = 0; VxDevice* pDevice = CVxOutputMgr::DeviceAt(i); ++i) {
    if (!pDevice->HasSink() || !pDevice->IsSinkStarved()) continue;
    pDevice->ResetSinkStarved();
    if (m_uLastStarvationTime == 0 || (VxUInt32)(uTick - m_uLastStarvationTime) > 8) {
      VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_VoiceStarving, VX::Monitor::ErrorLevel_Error);
      m_uLastStarvationTime = uTick;
      VX::Instrument::g_fnPostMarker(0x20000, "Voice Starvation");
      break;
    }
  }
}

void CVxLEngine::RemoveMixBusses() {
  // The idle frames a bus is kept, from the buffer's duration (at least the frame it went idle).
  const VxUInt32 uMsPerFrame = VxAudioLibSettings::g_msPerBufferTick ? VxAudioLibSettings::g_msPerBufferTick : 1u;
  const VxUInt32 uKeepFrames = s_uIdleBusKeepMs / uMsPerFrame;
  for (VxUInt32 i = m_arrayVPLs.Length(); i-- > 0;) {
    VxVPL* pEntry = m_arrayVPLs[i];
    const bool bIdle = pEntry->CanDestroy();
    if (bIdle && (pEntry->GetBusContext().HasGameObject() || pEntry->IdleFrames() >= uKeepFrames)) {
      m_arrayVPLs.Erase(i);
      VxDelete(VxMemID_Processing, pEntry);
      m_bVPLsDirty = true;
    } else {
      pEntry->CountIdleFrame(bIdle);
      pEntry->OnFrameEnd();
    }
  }
}

namespace {
// The bus's output objects as the 3D audio mixer reads them: two arrays of the frame's memory.
bool ObjectsView(CVxBusFX::ArrayObjects& in_objects, VxAudioObjects& out_view) {
  const VxUInt32 n = in_objects.Length();
  out_view.ppObjectBuffers = VX::TempAlloc::MalignTyped<VxAudioBuffer*>(VX::TempAlloc::Type_AudioRender,
                                                                          VX::TempAlloc::Lifetime_Current, n, 16, "Device push buffers");
  out_view.ppObjects = VX::TempAlloc::MalignTyped<VxAudioObject*>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, n,
                                                                  16, "Device push objects");
  if (!out_view.ppObjectBuffers || !out_view.ppObjects) return false;
  for (VxUInt32 i = 0; i < n; ++i) {
    if (in_objects[i].Buffer().HasData()) in_objects[i].Buffer().ZeroPadToMaxFrames();
    out_view.ppObjectBuffers[i] = &in_objects[i].Buffer();
    out_view.ppObjects[i] = &in_objects[i].AudioObject();
  }
  out_view.uNumObjects = n;
  return true;
}
}  // namespace

void CVxLEngine::PushToDevice(VxVPL* in_pEntry, VxDevice* in_pDevice) {
  if (in_pDevice->IsDataReady()) {
    VX_ASSERT(!"Attempted to push to device that was already in DataReady state.");
    return;
  }
  in_pDevice->MarkDataReady();
  CVxBusFX::ArrayObjects& objects = in_pEntry->GetOutputObjects();
  if (objects.IsEmpty()) {
    in_pDevice->MeterSilence();
    return;
  }
  if (in_pDevice->IsSinkConfigObjectBased()) {
    // An object-based sink: the 3D audio mixer triages the objects (system objects for the sink,
    // the rest into the main or passthrough mix) and everything is pushed together.
    VxAudioObjects view;
    if (!ObjectsView(objects, view)) return;
    VxAudioBuffer& mainMix = in_pDevice->GetMainMixBuffer();
    VxAudioBuffer& passthrough = in_pDevice->GetPassthroughMixBuffer();
    Vx3DAudioMixer mixer(&in_pDevice->GetAudioObjectRegistry(), &mainMix, &passthrough, &in_pDevice->GetSystemAudioObjects(),
                         in_pDevice->GetSink3DAudioCapabilities());
    mixer.EnableObjectLimitReporting(in_pEntry->GetGameObjectID(), in_pEntry->BusID());
    mixer.TriageAndMix(view, &in_pDevice->GetSinkPluginContext());
    if (mainMix.HasData()) mainMix.ZeroPadToMaxFrames();
    const bool bPassthrough = passthrough.HasData();
    if (bPassthrough) passthrough.ZeroPadToMaxFrames();
    in_pDevice->PushData(&mainMix, bPassthrough ? &passthrough : nullptr, in_pDevice->GetSystemAudioObjects(),
                         in_pEntry->GetBaseVolume());
    return;
  }
  if (objects.Length() == 1 && objects[0].GetChannelConfig() == in_pDevice->GetSpeakerConfig()) {
    CVxBusFX::Object& obj = objects[0];
    VX_ASSERT(obj.Buffer().MaxFrames() == (VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF));
    if (obj.AllocateTempAudioBuffer() != VX_Success) return;
    obj.Buffer().ZeroPadToMaxFrames();
    VX::DSP::ApplyGain(&obj.Buffer(), obj.CumulativeGain().fPrev, obj.CumulativeGain().fNext, true);
    in_pDevice->PushData(&obj.Buffer(), nullptr, VxAudioObjects(), in_pEntry->GetBaseVolume());
    return;
  }
  // Several objects, or one in another layout: the 3D audio mixer mixes them into the device's
  // main mix (no passthrough, no system objects), each through its positioning and gain.
  VxAudioObjects view;
  if (!ObjectsView(objects, view)) return;
  VxAudioBuffer& mainMix = in_pDevice->GetMainMixBuffer();
  if (!mainMix.HasData()) return;
  VxAudioObjects noSystemObjects;
  Vx3DAudioSinkCapabilities caps = in_pDevice->GetSink3DAudioCapabilities();
  caps.bHasPassthroughMix = false;
  caps.uMaxSystemAudioObjects = caps.uAvailableSystemAudioObjects = 0;
  Vx3DAudioMixer mixer(&in_pDevice->GetAudioObjectRegistry(), &mainMix, nullptr, &noSystemObjects, caps);
  mixer.TriageAndMix(view, static_cast<VX::IVxMixerPluginContext*>(in_pEntry));
  mainMix.ZeroPadToMaxFrames();
  in_pDevice->PushData(&mainMix, nullptr, VxAudioObjects(), in_pEntry->GetBaseVolume());
}
