// CVxLEngine: the lower engine's frame: voices and busses of one buffer, delivered to the output.
// Process-wide; driven by the audio manager's frame jobs under the global lock.
#pragma once

#include "base/VxAdjacencyMatrix.h"
#include "base/VxArray.h"
#include "base/VxOutputSettings.h"
#include "base/VxPlatform.h"
#include "gameobjects/VxConnectedListeners.h"
#include "lower/VxMixConnection.h"
#include "base/VxResult.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngineCmds.h"
#include "lower/VxPlatformInitSettings.h"
#include "lower/VxVoiceIndex.h"

namespace VX {
class IVxPlatformContext;
}

namespace VxAudioLibSettings {
extern VxUInt32 g_pipelineCoreFrequency;  // samples per second
extern VxUInt32 g_uNumSamplesPerFrame;    // samples per buffer (low 16 bits used)
extern VxUInt32 g_msPerBufferTick;
extern VxUInt32 g_pcWaitTime;               // a quarter of a buffer tick, ms
extern VxUInt32 g_uLpfUpdatePeriod;         // samples between filter updates, a multiple of 8
extern VxUInt16 g_uNumBlockToReachTarget;   // filter update blocks per buffer
namespace CrossPlatform {
// Frames per buffer and the tick times derived from it and g_pipelineCoreFrequency.
void SetAudioBufferSettings(VxUInt32 in_uNumSamplesPerFrame);
}
// Sets the pipeline rate, then every timing global. Init thread only; no allocation, no lock.
void SetAudioBufferSettings(VxUInt32 in_uSampleRate, VxUInt32 in_uNumSamplesPerFrame);
}  // namespace VxAudioLibSettings

struct VxDeviceDescription;
class CVxVPLSrcCbxNode;
class CVxRegisteredObj;
class CVxVPL3dMixable;
class CVxBus;
class CVxMixBusCtx;
class CVxUsageSlot;
struct NotifParams;
class CVxPBI;
struct VxVPLState;
class VxDevice;
class VxVPL;
struct VxAuxSendValueEx;
struct VxLECmd;
namespace VX {
class CVxBusCtx;
}

// How the lower engine's voice containers reach the bookkeeping a voice carries.
struct VxVoiceSlotPolicy {
  template <class U>
  static auto& Slot(U* in_pVoice) {
    return in_pVoice->uLESlot;
  }
};
struct VxVoiceSequenceLink {
  template <class U>
  static auto& Key(U* in_pVoice) {
    return in_pVoice->uLESequence;
  }
  template <class U>
  static auto& Next(U* in_pVoice) {
    return in_pVoice->pNextSameSequence;
  }
};

class CVxLEngine {
 public:
  // The voices in the order the frame walks them (ascending process order, a voice starting
  // first among those of its order); a voice starts and ends without a walk over the others.
  typedef VxSlottedArray<CVxVPLSrcCbxNode, VxVoiceSlotPolicy, VxMemID_Processing> SourceArray;
  // The voices by the sequence of their playing instance, for sample-accurate continuations.
  typedef VxIntrusiveMultiMap<CVxVPLSrcCbxNode, VxVoiceSequenceLink, VxMemID_Processing> SequenceIndex;
  typedef VxArray<VxVPL*, VxVPL*, VxArrayAllocatorNoAlign<VxMemID_Processing>> VPLArray;

  // Graph re-evaluation states.
  enum GraphState : VxUInt32 { GraphState_None = 0, GraphState_Reevaluate = 1, GraphState_DestroyAll = 2 };

  // ---- Settings and life (engine initialisation and termination) ----
  static void GetDefaultPlatformInitSettings(VxPlatformInitSettings& out_settings);
  // The four thread records: audio, suspended-state and monitor threads high priority, the bank
  // thread default.
  static void GetDefaultPlatformThreadInitSettings(VxPlatformInitSettings& out_settings);
  // The main output's defaults: the common ones with the headphones panning rule.
  static void GetDefaultOutputSettings(VxOutputSettings& out_settings);
  // Built-in sinks' device lists (plug-in IDs 174 to 180 of company 0): VX_NotImplemented for the
  // system output (174), VX_NotCompatible for the others; lists nothing (the count becomes 0).
  static VXRESULT GetPlatformDeviceList(VxUInt32 in_uPluginID, VxUInt32& io_uMaxNumDevices,
                                        VxDeviceDescription* out_pDeviceDescriptions);
  // Share set 0, device 0, panning rule 0, no channel configuration.
  static void GetDefaultOutputSettingsCommon(VxOutputSettings& out_settings);
  // No record: the platform defaults. A record is copied (a refill count of 0 becomes 4) and the
  // values in force are copied back into it.
  static void ApplyGlobalSettings(VxPlatformInitSettings* io_pSettings);
  // Clears the callback words of a record read back from a capture; leaves the rest.
  static void RestorePlatformInitSettings(VxPlatformInitSettings& io_settings);
  static const VxPlatformInitSettings& PlatformSettings() { return s_platformSettings; }
  // Sets the frame size from the engine settings, runs SoftwareInit and opens the main output.
  // Allocates.
  static VXRESULT Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput);
  static void Term();
  // Kernel tables, then (VX_Fail without a memory manager or a stream manager) the platform
  // context, plug-in registry, command list, output and the 64 x 64 bus matrix, in that order;
  // the first failure is returned. Allocates.
  static VXRESULT SoftwareInit();
  static void SoftwareTerm();
  // Destroys every voice, every bus entry (last to first) and every waiting voice.
  static void Stop();
  static void OnThreadStart() {}
  // The output manager ends on the thread that used it.
  static void OnThreadEnd();

  static VxUInt32 GetNumBufferNeededAndSubmit();
  // The file path of a plug-in library in a buffer of in_uSize characters: the folder (the init
  // settings' plug-in folder when null) with exactly one "/" before the name, then ".dylib"; cut
  // to fit and always terminated. No allocation.
  static void GetPluginDLLFullPath(char* out_pszPath, VxUInt32 in_uSize, const char* in_pszName,
                                   const char* in_pszFolder);
  // The device's panning rule (speakers or headphones); nothing for a device that is not open.
  // Audio thread; no allocation.
  static void SetPanningRule(VxOutputDeviceID in_idOutput, VxUInt32 in_eRule);

  // ---- The frame ----
  // One buffer's voices and busses as a job chain (see SoftwarePerformAsync). Global lock.
  static VX::JobMgr::Job PerformAsync();
  // Prepares the frame (waiting voices, graph analysis, limiters) and returns the chain
  // "VoiceGraph", "CVxLEngine::PostRunVpls", "VX BusTask Graph",
  // "CVxLEngine::ReleaseBuffersAndFeedback", "CVxLEngine::SoftwarePerformEpilogue" (the release
  // of the busses runs in the epilogue's job unless other jobs come between them). Global lock;
  // allocates job-manager slab memory only.
  static VX::JobMgr::Job SoftwarePerformAsync();
  // One whole frame of SoftwarePerformAsync run to its end on the calling thread, in the frame's
  // temporary memory, the global lock taken for it: offline rendering without lent workers.
  // Returns the chain's result. Takes the global lock; allocates job-manager slab memory only.
  static VXRESULT RenderFrameOnThisThread();
  // The voices' and the busses' jobs. With out_pReleaseLeft, the busses' release
  // (ReleaseBussesStep) is left to the caller when the busses ran (*out_pReleaseLeft true);
  // without it, it follows them as a job of its own.
  static VX::JobMgr::Job ProcessGraphAsync(bool in_bRender, bool* out_pReleaseLeft = nullptr);
  static VxUInt32 GetBuffersRendered() { return s_uBuffersRendered; }
  // Bus jobs that ran in the last rendered frame (0 when the bus phase was skipped).
  static VxUInt32 GetBusJobsRun() { return s_uBusJobsRun; }
  // Epilogue steps: one starvation report (error 37) at most every 9 buffer ticks; entries that
  // are inactive, without input and not kept alive are deleted.
  static void HandleStarvation();
  static void HandleStarvation(VxUInt32 in_uBufferTick);
  static void RemoveMixBusses();
  static void FinalizeVoiceProcessing();
  // With many voices and several workers, after the bus jobs: each voice's end of the frame that
  // touches only the voice (EndVoiceFrameAlone) in jobs over the workers, which take the voices a
  // few at a time, so that FinalizeVoiceProcessing is left with the voices whose end touches
  // shared state (none in a steady frame: it then walks no voice). An empty job when the jobs
  // are not worth it (FinalizeVoiceProcessing then does it all). Frame memory for one byte a
  // voice and the jobs from the job manager's pool; no lock.
  static VX::JobMgr::Job ReleaseVoiceBuffersAsync();
  // One release job: voices taken a few at a time until none is left. No lock, no allocation.
  static void EndVoicesAlone();
  // The end of a voice's frame that touches only the voice: its buffers back to their pools (or
  // its volumes kept for a frame that produced nothing), its connected objects forget them, and
  // the voice's own end of its run (CVxVPLSrcCbxNode::FinishRun). True when the rest of its end
  // needs the global lock: a continuation, a stop or pause (FinishRun below), its removal, or its
  // place in the sequence index. No lock; the buffers go back to their pools (no system call).
  static bool EndVoiceFrameAlone(CVxVPLSrcCbxNode* in_pVoice);
  // On one thread (no release jobs) with at least s_uVoicesEndedInJob voices, before the voice
  // job: the job ends each voice it mixed early at the end of the voice's mix run
  // (EndVoicesMixedInRun), while its lines are at hand, and FinalizeVoiceProcessing only the
  // others; with every voice ended and none needing the lock it walks none. Frame memory for one
  // byte a voice; no lock.
  static void PrepareVoiceEndsInJob(bool in_bRender);
  // The one voice job, at the end of a mix run of m_Sources [in_uBegin, in_uEnd): each voice
  // whose one object was mixed early from its readied buffer and that carries no markers is
  // ended (EndVoiceFrameAlone), its answer kept for FinalizeVoiceProcessing. Off that road:
  // nothing.
  static void EndVoicesMixedInRun(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_uBegin, VxUInt32 in_uEnd);
  // For a bus's walk over its inputs: the buffer of the connection's voice when the voice job
  // ended it (its object then forgot the buffer, whose state stays until the voice's next start),
  // else null.
  static VxAudioBuffer* EndedVoiceBuffer(VxMixConnection* in_pConn);

  // ---- The voice side of the frame ----
  // Every voice prepares its run; a playing voice that must produce gets VX_DataNeeded.
  static void PreprocessSources(bool in_bRender);
  // The voice jobs: the smaller of the count and the workers, each taking voices from the last to
  // the first off the shared counter. Job handles come from the job manager (no stack arrays).
  // For every voice of m_Sources they take fixed runs of voices and mix each run early
  // (VoiceMixRun).
  static VX::JobMgr::Job VoiceTaskParallelAsync(CVxVPLSrcCbxNode* const* in_ppVoices, VxInt32* io_pCounter,
                                                VxUInt32 in_uCount, VxUInt32 in_uProfilingValue);
  // One voice's start of the frame (PreprocessSources's step): VX_DataNeeded when it renders.
  static void StartVoice(CVxVPLSrcCbxNode* in_pVoice, bool in_bRender);
  // StartVoice of in_ppVoices[in_i], the next voices of [.., in_uEnd) asked for ahead (hints).
  static void StartVoiceAhead(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_i, VxUInt32 in_uEnd,
                              bool in_bPrefetch2, bool in_bRender);
  // How many voices the one voice job starts before it runs them: their lines (about 4 KB a
  // voice) stay in a core's cache from their start to their run.
  static constexpr VxUInt32 kVoicesPerStartChunk = 32;
  // The one voice job's start of the voices [in_uBegin, in_uEnd), those below io_uNotStarted
  // (== in_uEnd) not started yet, from the last: each voice whose start touches only its own
  // state starts here; at the first that may touch more, every voice not started yet starts in
  // m_Sources's order and io_uNotStarted becomes 0 (the job starts nothing more). Else
  // io_uNotStarted = in_uBegin.
  static void StartRunInJob(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_uBegin, VxUInt32 in_uEnd,
                            VxUInt32& io_uNotStarted);
  // The voice jobs of a rendered frame: with several, each starts the voices it takes whose start
  // touches only their own state (CVxVPLSrcCbxNode::StartsRunAlone) and renders them at once;
  // then the audio thread starts the others in m_Sources's order, and renders them itself when
  // they are few, else over the workers again. A voice's start computes the same either way, so
  // the frame does not depend on the workers. With one job and many voices, the job starts
  // them a few at a time right before it runs them (StartRunInJob); with few, PreprocessSources
  // then the job.
  static VX::JobMgr::Job RunVoicesAsync();
  // The smaller of the workers (at least one) and in_uVoices.
  static VxUInt32 VoiceJobCount(VxUInt32 in_uVoices);
  // With several voice jobs to come: the frame's runs dealt round one home per job (frame
  // memory), which the analysis' shares, the voice jobs and the release jobs take, each thread its
  // own home's first, so that a voice's steps stay on one thread from frame to frame. False (no
  // homes: the steps take the voices in order) otherwise.
  static bool BeginRunHomes();
  // How many runs the frame's homes hold (0: none, or the voices changed since); and their
  // taking by the analysis' shares: each run's voices [begin, end) handed to in_fnRun once
  // (in_bHomeless: by a thread that runs no voice job, which then claims no home).
  static VxUInt32 HomedShareRuns();
  static void TakeHomedShareRuns(void (*in_fnRun)(VxUInt32 in_uBegin, VxUInt32 in_uEnd), bool in_bHomeless);
  // RunVoicesAsync's road with in_uJobs jobs; an empty job when the frame's memory is short
  // (nothing done then).
  static VX::JobMgr::Job StartAndRunVoicesAsync(VxUInt32 in_uJobs);
  // After those jobs: the voices left (in_pLater[i] for m_Sources[i]) started in order and run.
  static VX::JobMgr::Job StartVoicesLeftAsync(const VxUInt8* in_pLater);
  // From this many voices left, they are rendered over the workers.
  static constexpr VxUInt32 kVoicesRunLaterInJobs = 32;
  // The voices are mixed early in fixed runs of L = VoicesPerMixRun(n) voices, from the last of
  // m_Sources down to the first few (at most 4 L, a quarter of the voices), which go in runs of a
  // quarter of L so that the jobs, taking the runs from the last voice on, end close together;
  // the runs depend on the voices only, so that they are the same on every road, whoever runs
  // them. Each run mixes its voices into a mix of its own for each bus
  // (CVxVPLMixBusNode::EarlyPartial), and the runs' mixes go into the busses in r's order: by the
  // one voice job at each run's end, or with several jobs summed while they run
  // (SumRunsInOrder) and after them (AddRunPartialsAsync). The same sums on every road, whatever
  // the workers. About 32 long runs (each run's mixes cost one pass over a bus buffer), of 32 to
  // 256 voices.
  static VxUInt32 VoicesPerMixRun(VxUInt32 in_uVoices);
  // One run's walk on one thread (its filter group and its mixes); defined with the frame.
  struct VoiceMixRun;
  // Runs the voice; with io_pRun, its early mix in that run (EarlyMixStep). True when the run
  // holds the voice for the early mix behind a filtered one: it is readied (ReadyVoiceInJob,
  // one voice job) once mixed.
  static bool VoiceTask(CVxVPLSrcCbxNode* in_pVoice, VoiceMixRun* io_pRun);
  // The one voice job's PrepareVoiceBuffer of a voice, right after it ran or was mixed early.
  static void ReadyVoiceInJob(CVxVPLSrcCbxNode* in_pVoice);
  // The same in a run of several voice jobs, for m_Sources[in_uIndex]: the run's filter batch
  // and the voice's byte (readied, with markers or not) for PostRunVpls.
  static void ReadyVoiceInRun(VxUInt32 in_uIndex, VoiceMixRun& io_run);
  // After several voice jobs: PrepareVoiceBuffer of m_Sources[in_uIndex] unless its run readied
  // it; true when its markers are to be notified.
  static bool ReadyVoiceAfterJobs(VxUInt32 in_uIndex, CVxSrcLpHpFilter** io_ppFilters, VxAudioBuffer** io_ppBuffers,
                                  VxUInt32& io_uBatch);
  static void RunVPL(CVxVPLSrcCbxNode* in_pVoice);
  // After every voice job: buffers published to the connections, markers delivered, the voice
  // filters in one batch, or, with several workers and many filters, in one contiguous share of
  // the batch per worker (the returned job, which the bus graph waits for; each filter is its own
  // state, so the split changes no sample). With several workers and many voices the voices
  // themselves are cut into one share per worker (PostRunVplsInShares). Working arrays from the
  // frame's temporary allocator, the jobs from the job manager's pool; takes no lock.
  static VX::JobMgr::Job PostRunVpls();
  // PostRunVpls over in_uShares contiguous shares of the voices, each a job that readies its
  // voices' buffers and filters them; a last job notifies the markers in the array's order and
  // runs the out-of-range check. An empty job when it could not be set up (nothing done then).
  static VX::JobMgr::Job PostRunVplsInShares(VxUInt32 in_uShares, CVxSrcLpHpFilter** io_ppFilters,
                                             VxAudioBuffer** io_ppBuffers);
  // One voice after the voice jobs: its buffer zero-padded and published to its connections (a
  // deferred 16-bit buffer converted unless its one reader is the bus mix), its filter added to
  // the batch at io_uBatch. True when the buffer carries markers still to be notified.
  static bool PrepareVoiceBuffer(CVxVPLSrcCbxNode* in_pVoice, CVxSrcLpHpFilter** io_ppFilters,
                                 VxAudioBuffer** io_ppBuffers, VxUInt32& io_uBatch);
  static constexpr VxUInt32 kMaxShareJobs = 64;
  // Voices from which the walks over them ask for the lines of the voice after next too (fewer
  // stay in the cache from one walk to the next).
  static constexpr VxUInt32 kPrefetchVoices = 256;
  // Filters [in_uBegin, in_uEnd) of the batch. No lock, no allocation.
  static void FilterVoiceBatch(VxUInt32 in_uBegin, VxUInt32 in_uEnd, CVxSrcLpHpFilter** in_ppFilters,
                               VxAudioBuffer** in_ppBuffers);
  // After the whole batch: the out-of-range check (when on) of every voice's buffer.
  static void CheckVoicesAfterFilters();
  // Whether the voice's one reader this frame is the bus mix of its one connection (which may
  // read a deferred 16-bit buffer directly).
  static bool MixReadsDeferredBuffer(CVxVPLSrcCbxNode* in_pVoice);
  // A voice whose one reader is the plain mix of its bus, through a filter pair that passes it
  // unchanged, is mixed into its run's mix for that bus at once, by the thread that ran it
  // (CVxVPLMixBusNode::MixInputEarlyInto), while its samples are still in the cache; false when
  // it is left to the bus job. A run's voices go in from its last to its first. No allocation but
  // the run's mix memory from the thread's frame allocator, no lock.
  static bool MixVoiceEarly(CVxVPLSrcCbxNode* in_pVoice, VoiceMixRun& io_run);
  // A voice job offers the pitch blocks of voices just mixed to the voices it runs after, when
  // it readies its voices itself (in_bReadied).
  static void OfferMixedBlocks(CVxVPL3dMixable* const* in_ppMixed, VxUInt32 in_uMixed, bool in_bReadied);
  // The end of a run: its filter group and held inputs mixed; with the one voice job, its mixes
  // added into their busses and cleared.
  static void EndMixRun(VoiceMixRun& io_run);
  // A voice that MixVoiceEarly would take but for its own filter, which is on (not its last
  // buffer): the filter runs on the buffer in the voice step, right after the voice, instead of
  // in the batch after every voice, and the voice is then mixed early like the others (its block
  // is free for the next voice at once, where the batch kept every filtered voice's block until
  // all had run).
  static bool NeedsFilterForEarlyMix(CVxVPLSrcCbxNode* in_pVoice);
  // The early mix of one voice of a run, right after it ran: mixed at once (MixVoiceEarly), or
  // held in the run's small group behind the voices whose filters run together first
  // (NeedsFilterForEarlyMix); the group is filtered and mixed, in order, once full and by
  // FlushEarlyMixGroup at the run's end. The same runs give the same groups, hence the same
  // samples, on every road. No allocation, no lock.
  // True when the voice is held (in the group, or mixed with it just now).
  // in_bFilter: NeedsFilterForEarlyMix's answer for the voice.
  static bool EarlyMixStep(CVxVPLSrcCbxNode* in_pVoice, bool in_bFilter, VoiceMixRun& io_run);
  static void FlushEarlyMixGroup(VoiceMixRun& io_run);
  // With several voice jobs, at the end of run in_uRun (mixed by the calling job): the run is
  // marked done, and the runs done next in the runs' order are summed for each bus by whichever
  // job holds the sums' token (the others go on with their voices). No lock, no allocation.
  static void SumRunsInOrder(VxUInt32 in_uRun);
  // After several voice jobs: the runs' mixes added into their busses in the runs' order, by the
  // workers, each one frame range of every bus (every sample gets the additions in the same
  // order, whatever the workers), then PostRunVplsAfterEarlyMix.
  static VX::JobMgr::Job AddRunPartialsAsync();
  // Its first step: the runs that held a voice started after the jobs, mixed now that it ran,
  // each in its own order, on this thread.
  static void MixRunsLeft();
  // PostRunVpls after several voice jobs once the early mixes are done: the buffers readied, the
  // batch filtered (in shares or filter jobs with many voices).
  static VX::JobMgr::Job PostRunVplsAfterEarlyMix();
  // The voice went into its bus's mix early this frame, in the one voice job.
  static bool WasMixedEarly(CVxVPLSrcCbxNode* in_pVoice);
  // Process-wide switch of the early mix (on by default): tests and benchmarks render with it
  // off to compare with the bus job mixing every voice. Not to be flipped while a frame runs.
  static void SetEarlyMixEnabled(bool in_bEnabled) { s_bEarlyMixEnabled = in_bEnabled; }
  static bool IsEarlyMixEnabled() { return s_bEarlyMixEnabled; }
  // From how many voices the one voice job starts them itself (StartRunInJob; below, the walk
  // before the job starts them): kVoicesStartedInJob by default, where the voices' lines no
  // longer stay in the last-level cache from that walk to their run; below it the job's question
  // per voice costs more than the lines it saves. Tests lower it to take that road with few
  // voices. Not to be changed while a frame runs.
  static constexpr VxUInt32 kVoicesStartedInJob = 4096;
  static void SetVoicesStartedInJob(VxUInt32 in_uVoices) { s_uVoicesStartedInJob = in_uVoices; }
  // From how many voices the one voice job ends them (PrepareVoiceEndsInJob): kVoicesEndedInJob
  // by default, where a voice's lines no longer stay in the last-level cache from its run to the
  // epilogue. Tests lower it to take that road with few voices. Not to be changed while a frame
  // runs.
  static constexpr VxUInt32 kVoicesEndedInJob = 4096;
  static void SetVoicesEndedInJob(VxUInt32 in_uVoices) { s_uVoicesEndedInJob = in_uVoices; }
  // The voices the voice job ended in the last frame (the rest FinalizeVoiceProcessing ended).
  static VxUInt32 VoicesEndedInJob() { return s_uVoicesLastEndedInJob; }
  // How long a mix bus of no game object that has nothing left to mix is kept before it is
  // destroyed (default kIdleBusKeepMs): short sounds with silent gaps between them then find
  // their bus at the next start instead of rebuilding it and the graph's order. 0 destroys it at
  // the end of its first idle frame. A bus of a game object goes at once, so that it never
  // keeps its object. Not to be changed while a frame runs.
  static constexpr VxUInt32 kIdleBusKeepMs = 100;
  static void SetIdleBusKeepMs(VxUInt32 in_uMs) { s_uIdleBusKeepMs = in_uMs; }
  static VxUInt32 IdleBusKeepMs() { return s_uIdleBusKeepMs; }
  // The end of a voice's run after EndVoiceFrameAlone: continuation with its queued next source,
  // stop or pause. Global lock.
  static void FinishRun(CVxVPLSrcCbxNode* in_pVoice, VxVPLState& io_state);
  // Error 106 when the debug check is on and the voice's buffer holds a bad sample.
  static void CheckVPLAudioOutOfRange(CVxVPLSrcCbxNode* in_pVoice, const char* in_pszWhere);

  // ---- The bus side of the frame (bus jobs; the release step under the global lock) ----
  // Bus job i: the entry mixes its inputs, then its outputs go on (PushToOutputs). When the mix
  // runs as jobs of its own, the outputs go on in the returned continuation, which the busses
  // waiting for this one wait for too.
  static VX::JobMgr::Job BusTask(VxUInt32 in_uIndex);
  // The end of a bus job: its outputs, its end stamp and the count of busses run.
  static void FinishBusTask(VxVPL* in_pEntry);
  // The entry's chain and output connections; a top-level entry with a device pushes to it.
  static void PushToOutputs(VxVPL* in_pEntry);
  // The entry's output objects to the device, at most once a frame: a single object in the
  // device's layout in place with its gain; no object meters silence. No heap allocation.
  static void PushToDevice(VxVPL* in_pEntry, VxDevice* in_pDevice);
  // After every bus job, from the last entry to the first: release, then the feedback inputs
  // when the graph has cycles.
  static void ReleaseBuffersAndFeedback();

  static bool IsParallelProcessing() { return __atomic_load_n(&m_bParallelProcessing, __ATOMIC_ACQUIRE); }
  static bool IsParallelProcessingAvailable();
  static bool IsParallelVoiceTask(CVxVPLSrcCbxNode*) { return true; }

  // Serialises bus-side structure changes made inside jobs; acts only with several workers.
  class ParallelProcessingLock {
   public:
    void Lock();
    void Unlock();
   private:
    CVxLock m_lock;
  };
  static ParallelProcessingLock m_ParallelProcessingLock;

  // ---- Graph state ----
  // Asks for a re-evaluation at the next pass: 2 with the flag, else 1; a 2 stays 2.
  static void ReevaluateGraph(bool in_bDestroyAll);
  static void ResetGraph() { ReevaluateGraph(true); }
  static GraphState GetGraphState() { return m_eGraphState; }
  static void SetVPLsDirty() { m_bVPLsDirty = true; }
  static bool VPLsDirty() { return m_bVPLsDirty; }
  static bool VPLsHaveCycles() { return m_bVPLsHaveCycles; }

  // ---- Voices (audio thread, global lock) ----
  // A play command's voice: a next source of a sample-accurate predecessor (VX_AlreadyConnected),
  // a waiting voice (VX_Success, command unconnected), or a connected voice.
  static VXRESULT AddSound(VxLECmd& io_cmd);
  static CVxVPLSrcCbxNode* FindExistingVPLSrc(CVxPBI* in_pCtx);
  static VXRESULT VPLTryConnectSource(CVxPBI* in_pCtx, CVxVPLSrcCbxNode* in_pCbx);
  static VXRESULT EnsureVPLExists(CVxVPLSrcCbxNode* in_pCbx, CVxPBI* in_pCtx);
  static void ConnectSourceToGraph(CVxVPLSrcCbxNode* in_pCbx);
  static void DisconnectMixable(CVxVPL3dMixable* in_pMixable);
  // Error 32 when asked and the voice has an instance; then the voice is terminated and freed.
  static void VPLDestroySource(CVxVPLSrcCbxNode* in_pCbx, bool in_bReportFailure);
  static CVxVPLSrcCbxNode* ResolveCommandVPL(VxLECmd& io_cmd);
  // How voices are made (tests give scripted voices). Null restores the engine's own.
  typedef CVxVPLSrcCbxNode* (*VoiceFactory)();
  static void SetVoiceFactory(VoiceFactory in_fn) { s_pfnVoiceFactory = in_fn; }

  // ---- Calls of the bus tree (VxLEngineBusCalls.cpp) ----
  // A bus's channel configuration changed: the graph is re-evaluated.
  static void UpdateChannelConfig(VxUniqueID in_busID);
  // A property of a mixing bus changed: its mix-bus contexts refresh their parameters.
  static void MixBusParamNotification(VxUniqueID in_busID, const NotifParams& in_params);
  static void PositioningChangeNotification(VxUniqueID in_busID, VxReal32 in_fValue, VxUInt32 in_ePropID);
  static void ResetBusVolume(VxUniqueID in_busID);
  static void UpdateMixBusFX(VxUniqueID in_busID, VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj);
  static void BypassAllBusFx(VxUniqueID in_busID, bool in_bBypass, CVxRegisteredObj* in_pGameObj);
  static void BypassBusFx(VxUniqueID in_busID, VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj);
  static void BypassBusFx(VxUniqueID in_busID, CVxRegisteredObj* in_pGameObj);
  static void InvalidatePositioning(VxUniqueID in_busID);
  // A bank slot or a media block is going away: every bus entry whose effects use it (and, for a
  // media block, cannot move to another loaded copy) drops its effects; the chain is rebuilt at
  // its next processing. Audio thread or global lock.
  static void DropMixBussesUsingThisSlot(const CVxUsageSlot* in_pSlot);
  static void DropMixBussesUsingThisMedia(const VxUInt8* in_pMedia);
  // A media block's content was replaced in place: the entries whose effects use it rebuild
  // every effect, so that the plug-ins start again on the new content.
  static void ResetMixBussesUsingThisMedia(const VxUInt8* in_pMedia);
  // An audio-device share set changed: every output device running it (its sink plug-in and
  // share set) rebuilds that effect slot, takes the bypass-all, or one slot's bypass.
  static void UpdateDeviceFX(VxUInt32 in_uPluginID, VxUInt32 in_uShareSetID, VxUInt32 in_uSlot);
  static void UpdateDeviceBypassAll(VxUInt32 in_uPluginID, VxUInt32 in_uShareSetID, bool in_bBypass);
  static void UpdateDeviceBypassFX(VxUInt32 in_uPluginID, VxUInt32 in_uShareSetID, VxUInt32 in_uSlot, bool in_bBypass);
  // Which busses have a game callback (mix-bus nodes made later ask the callback manager).
  static void EnableVolumeCallback(VxUniqueID in_busID, bool in_bEnable);
  static void EnableMeteringCallback(VxUniqueID in_busID, VxUInt32 in_eFlags);
  static bool IsVolumeCallbackEnabled(VxUniqueID in_busID);
  static VxUInt32 MeteringCallbackFlags(VxUniqueID in_busID);
  // Visits the mix-bus context of every bus entry. No allocation.
  typedef void (*BusCtxFunc)(void* in_pCookie, CVxMixBusCtx* in_pCtx);
  static void ForEachBusCtx(void* in_pCookie, BusCtxFunc in_fn);
  // The same with the context first, in entry order.
  typedef void (*MixCtxFunc)(CVxMixBusCtx* in_pCtx, void* in_pData);
  static void ForAllMixContext(MixCtxFunc in_fn, void* in_pData);
  // Bus calls that reached the lower engine (diagnostics): parameter notifications and
  // positioning, volume resets, effect updates.
  static VxUInt32 NumBusParamNotifications() { return s_uBusParamNotifs; }
  static VxUInt32 NumBusVolumeResets() { return s_uBusVolumeResets; }
  static VxUInt32 NumBusFxUpdates() { return s_uBusFxUpdates; }

  // ---- Bus entries ----
  static VxVPL* FindExistingVPLMixBus(const VX::CVxBusCtx& in_busCtx);
  static VxVPL* CreateOrUpdateVPLRecursively(const VX::CVxBusCtx& in_busCtx, bool& out_bCreated);
  static void CreateOrUpdateVPLRecursivelyAndConnectSource(const VX::CVxBusCtx& in_busCtx, CVxVPL3dMixable* in_pMixable,
                                                           VxConnectionType in_eType);
  static void CreateOrUpdateVPLRecursivelyAndConnectSource(CVxBus* in_pBus, VxGameObjectID in_listenerID,
                                                           CVxVPL3dMixable* in_pMixable, VxConnectionType in_eType);
  static void CreateOrUpdateAuxConnection(CVxBus* in_pAuxBus, const VxAuxSendValueEx& in_send,
                                          CVxVPL3dMixable* in_pMixable);
  static VxVPL* CreateVPLMixBus(const VX::CVxBusCtx& in_busCtx, VxVPL* in_pParent);
  static VXRESULT AddVPLToArray(VPLArray& io_array, VxVPL* in_pEntry);
  static void DestroyAllVPLMixBusses();

  // ---- What the profiler sees (VxLEngineMonitor.cpp) ----
  // Each builds its monitor item from scratch and posts it, only when a sink watches its type;
  // a write that fails clears the item, so nothing partial is posted. Audio thread under the
  // global lock, outside the frame's jobs; no allocation (the monitor queue's room only), may
  // wait for room in the monitor queue like any post.
  // The pipeline (item 21): every bus entry that has a bus and a device, every voice with an
  // instance, every output device, with their effects and connections.
  static void GetPipelineData();
  // The meters the authoring tool watches (item 39): bus records, then device records.
  static void PostMeterWatches();
  // Every auxiliary send of the voices, then of the bus entries (item 40).
  static void PostSendsData();
  // The audio objects of every active bus, stage by stage (item 57), gathered from what the bus
  // jobs recorded this frame; false when nothing was posted (no record, or a write failed).
  static bool PostAudioObjectStats(bool in_bComplete);
  // Every bus forgets what it reported of its objects, then a complete item goes out.
  static void RecapAudioObject();
  // The monitor's per-frame step: the items above whose types are watched, and the count of
  // posted audio-object frames that decides which frames are complete and which meter.
  static void PostMonitorItems(VxUInt64 in_uFilter);
  // The resource monitor's voice counts: every voice of the lower engine, those that are
  // virtual, and the rest as physical. No allocation.
  static void UpdateResourceMonitorPipelineData();

  // ---- Analysis ----
  // The busses' volumes, then each playing voice's (ComputeVolumeRays, UpdateConnections), the
  // HDR windows and the monitoring mute and solo. With several workers and many voices, the
  // voices whose analysis touches only their own state (AnalyzesAlone) are analysed first, in
  // shares over the workers, the audio thread taking shares too and waiting for the last one;
  // then the audio thread analyses the others in the voices' order, before the HDR step. Neither
  // kind reads what the other writes: every result is what one thread computes. A voice routed
  // relative to listeners takes the shares too when its rays come from its own state and the
  // game objects' rays made at the frame's start; the priority its distance gives reaches the
  // limiters (shared between voices) from the audio thread's walk, in the voices' order.
  static void AnalyzeMixingGraph();
  // Voices analysed in shares in the last analysis (0: all on the audio thread).
  static VxUInt32 VoicesAnalyzedInShares() { return s_uVoicesAnalyzedInShares; }
  // The jobs that took the last analysis' shares (their work is done; a job may not have ended):
  // the frame's chain waits for them too. No job when none was made.
  static VX::JobMgr::Job TakeAnalysisShareJobs();
  // The authoring tool's monitoring mute and solo onto every voice's and bus's connections: all
  // are cleared (muted while any solo is active), then the bus contexts and the voices' instances
  // mark what their node, bus and game object solo or mute. Runs when the marks changed (the node
  // base's dirty flag) or while any mark is set, so new connections get theirs in their first
  // frame. Audio thread; no allocation.
  static void RefreshMonitoringMuteSolo();
  // Rebuilds depths, order and matrix when dirty: VX_InsufficientMemory when the matrix or the
  // edge array cannot be had (the graph stays dirty and no bus runs this frame).
  static VXRESULT SortVPLs();
  static void DoGraphReeval();

  static const SourceArray& Sources() { return m_Sources; }
  static const VPLArray& VPLs() { return m_arrayVPLs; }
  static const CVxAdjacencyMatrix& AdjacencyMatrix() { return m_vplAdjacencyMatrix; }

  // The platform context plug-ins reach the audio session through; null outside Init..Term.
  // Lock-free.
  static VX::IVxPlatformContext* GetPlatformContext() { return m_pPlatformContext; }
  // Creates / destroys the platform context (category "Sound Engine"): VX_InsufficientMemory when
  // it cannot be allocated. Called by Init and Term.
  static VXRESULT InitPlatformContext();
  static void TermPlatformContext();

 private:
  struct VPLGraphEdge {
    VxVPL* pParent;
    VxVPL* pChild;
  };
  typedef VxArray<VPLGraphEdge, const VPLGraphEdge&, VxArrayAllocatorNoAlign<VxMemID_Processing>> EdgeArray;
  struct VPLGraphMetadata {
    EdgeArray edges;
    VxInt32 iMaxDepth = 0;
    bool bHasCycles = false;
    bool bEdgeLost = false;
  };
  static void VPLRefreshDepth(VxVPL* in_pEntry, VxInt32 in_iDepth, VPLGraphMetadata& io_meta);
  static bool SortSiblingVPLs(VPLArray& io_array, VxInt32 in_iDepth, VxUInt32 in_uFirst, VxUInt32 in_uCount);
  static VX::JobMgr::Job ProcessVoicesAsync(bool in_bRender);
  static VX::JobMgr::Job DispatchBusGraphAsync(VX::JobMgr::Job&& io_voices, bool* out_pReleaseLeft);
  // The one voice job's walk over in_uCount voices, run by run (started there when in_bStart; with
  // in_bAll, every voice of the frame, the runs' voices mixed early end there too).
  static void RunVoicesInOneJob(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_uCount, bool in_bStart,
                                bool in_bAll);
  // The step after the voices (PostRunVpls) in its profiler zone: a job of its own, or the end of
  // the one voice job of every voice.
  static VX::JobMgr::Job PostRunVplsStep();
  // After the bus jobs, under the global lock: the busses' buffers released and their feedback
  // taken in.
  static void ReleaseBussesStep();
  static void ListenersOf(CVxRegisteredObj* in_pObj, const VxListenerSet*& out_pSet);
  // A connected voice joins the walked voices and the sequence index: VX_Fail (it joins neither)
  // when either must grow and cannot. Allocates only then.
  static VXRESULT AddToSources(CVxVPLSrcCbxNode* in_pCbx);
  // The voice's entry in the sequence index follows its playing instance / leaves it. No
  // allocation.
  static void ReindexSequence(CVxVPLSrcCbxNode* in_pCbx);
  static void UnindexSequence(CVxVPLSrcCbxNode* in_pCbx);
  // True when ReindexSequence would leave the voice's entry as it is (reads the voice and its
  // instance only: any thread while the frame's jobs run). No lock, no allocation.
  static bool IsSequenceIndexCurrent(const CVxVPLSrcCbxNode* in_pCbx);

  static VxPlatformInitSettings s_platformSettings;
  static VxUInt32 s_uBuffersRendered;
  // This frame's voices are mixed early by the one voice job (else by PostRunVpls).
  static bool s_bMixInVoiceJob;
  // This frame's voices are started by the one voice job, a few at a time (else before it).
  static bool s_bStartInVoiceJob;
  static VxUInt32 s_uVoicesStartedInJob;
  static VxUInt32 s_uVoicesEndedInJob;
  static VxUInt32 s_uVoicesLastEndedInJob;
  static bool s_bEarlyMixEnabled;
  static VxUInt32 s_uIdleBusKeepMs;
  static VxUInt32 s_uBusJobsRun;
  // The analysis' shares: how many voices they took, and the taking of shares of the analysis of
  // that generation until none is left (any thread; a job of an older analysis takes none).
  static VxUInt32 s_uVoicesAnalyzedInShares;
  static void TakeAnalysisShares(VxUInt32 in_uGeneration, bool in_bAudioThread = false);
  // With several workers and enough voices: the voices that analyse alone, analysed in shares
  // over the workers and this thread, joined here; returns, per voice, 1 for each playing voice
  // left to the audio thread's walk (the frame's memory). Null (nothing done) otherwise.
  static VxUInt8* AnalyzeVoicesInShares();
  static VxUInt32 s_uBusParamNotifs;
  static VxUInt32 s_uBusVolumeResets;
  static VxUInt32 s_uBusFxUpdates;
  struct BusCallbackFlags {
    VxUniqueID busID;
    bool bVolume;
    VxUInt32 eMetering;
  };
  static VxArray<BusCallbackFlags, const BusCallbackFlags&> s_busCallbackFlags;
  static VX::IVxPlatformContext* m_pPlatformContext;  // owned
  static SourceArray m_Sources;
  static SequenceIndex m_sourcesBySequence;
  static VPLArray m_arrayVPLs;
  static VPLArray m_sortScratch;  // the sort's working copy of the order
  static CVxAdjacencyMatrix m_vplAdjacencyMatrix;
  static bool m_bVPLsDirty;
  static bool m_bVPLsHaveCycles;
  static bool m_bParallelProcessing;
  static GraphState m_eGraphState;
  static VxUInt32 m_uLastStarvationTime;
  static VxInt32 m_iVplTaskCounters[2];
  static VoiceFactory s_pfnVoiceFactory;
};
