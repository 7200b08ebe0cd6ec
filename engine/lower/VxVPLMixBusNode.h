// CVxVPLMixBusNode: the lower engine's node of one bus instance (a bus on a game object, or a
// device's own mix). Voices and child busses reach it through mix connections; each frame its bus
// job gathers their connected objects into its input objects (mixed down into one mix object, or
// kept one per object on an audio-objects bus), runs the chain and hands its output objects to
// its parents' connections (or, top-level, to its device). Feedback connections are mixed in the
// frame's release step, so a feedback path arrives one frame late.
//
// Per-frame working arrays come from the frame's temporary allocator, never from the stack or the
// heap. The node is touched by its own bus job and by the frame's serial steps only.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/VxBusCtx.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxBusFX.h"

class CVxMixBusCtx;
class VxConnectedObject;

class CVxVPLMixBusNode : public CVxBusFX {
 public:
  CVxVPLMixBusNode() {}
  // Disconnects the inputs, frees the objects, the mix-bus context and the effect chain, then
  // releases the node's reference on its bus: when it was the last one (the bus's bank is gone)
  // the bus is destroyed here, which takes the global lock and frees memory.
  ~CVxVPLMixBusNode() override;

  // Takes the configuration, frame count and context (the node holds a reference on the bus from
  // here on); a bus context gets its behavioural context (category 5), then the processor slots
  // are laid out. VX_Fail for a bus without game object;
  // VX_InsufficientMemory when the context or the slots cannot be allocated. Allocates.
  VXRESULT Init(VxChannelConfig in_config, VxUInt16 in_uMaxFrames, const VX::CVxBusCtx& in_busCtx);

  CVxMixBusCtx* GetMixBusCtx() const { return m_pMixBusCtx; }
  VxUInt16 MaxFrames() const { return m_uMaxFrames; }

  // Active while it holds input objects or produced audio (state 1); idle (4) otherwise.
  bool IsActive() const { return m_uState == State_Active; }
  // Brings the effect chain up to date before the voices run (graph analysis).
  void RefreshFx() {
    if (!IsEffectChainBuilt() || IsBypassChanged()) SetInsertFxUpdate();
  }

  // The mix object (input object 0), created with a fresh key and the mix configuration when the
  // node has none; null when it cannot be created. Mixed busses only. Allocates on creation.
  Object* GetMixdownObject();

  // Bus job, step 1: mixes every audible input connection that is not feedback. A mix of many
  // inputs with several workers returns the job of its shares (VxBusMixShares): the mix is whole
  // once that job completed; otherwise the mixing runs in the call and the job is empty.
  // Temporary-allocator memory only.
  VX::JobMgr::Job ConsumeInputConnectionsWithNoFeedbackAsync();
  VX::JobMgr::Job ConsumeInputConnectionsAsync(VxUInt32 in_uNumObjects, VxUInt32 in_uNumConnections,
                                               VxMixConnection* const* in_ppConnections, bool in_bAsync);
  VX::JobMgr::Job ConsumeConnectedObjectsForMixAsync(VxUInt32 in_uCount, VxConnectedObject* const* in_ppObjects,
                                                     const VxRamp* in_pRamps, bool in_bAsync);
  // Before the bus job, an input (an object of a connection, its signal in a buffer) may be
  // added into this frame's mix early, exactly as the bus job would, and marked so that the bus
  // job only counts it: taken only by a mixed bus whose mix object exists, for an object whose
  // filter pair passes the signal unchanged (steadily bypassed, or left so by its pending update,
  // which is then made; its state made to fit as the walk makes it). The inputs go
  // in a few at a time (kEarlyGroup), so that the kernel adds several inputs for each pass over
  // the mix buffer, as in the bus job.
  static constexpr VxUInt32 kEarlyGroup = 4;
  // ---- Early inputs of one run of voices, into a mix of their own ----
  // The lower engine cuts the voices into fixed runs; a run's early inputs of this bus go into a
  // buffer of the run's own, a few at a time (kEarlyGroup) in the order they come, and the runs'
  // buffers are then added into the bus's mix in the runs' order (AddEarlyPartialFrames): the
  // sums do not depend on which thread ran which run, nor on how many ran.
  struct EarlyPartial {
    CVxVPLMixBusNode* pBus = nullptr;
    VxAudioBuffer buffer;  // the mix object's layout; sample memory from the first input on
    // The buffer holds this run's sums: its first group wrote it (no clearing pass before, nor
    // between the runs that reuse it); until then its samples are not read.
    bool bWritten = false;
    bool Holds() const { return bWritten && buffer.HasData(); }
    CVxVPL3dMixable* apOwners[kEarlyGroup];
    CVxSrcLpHpFilter* apFilters[kEarlyGroup];
    CVxSrcLpHpFilter* apFollowers[kEarlyGroup];  // a second filter following the input, or null
    const VxAudioBuffer* apIn[kEarlyGroup];
    VxRamp aRamps[kEarlyGroup];
    const VxReal32* apPrev[kEarlyGroup];
    const VxReal32* apNext[kEarlyGroup];
    VxUInt32 uHeld = 0;
    VxUInt32 uInputs = 0;    // inputs mixed into buffer (held ones too)
    VxUInt32 uMaxState = 0;  // their buffers' highest state (45 above 17)
  };
  // One early input into io_partial (its pBus this node): the bus job's checks and marks on the
  // object and its buffer, its additions, into the run's buffer. Reads this node only, so that
  // voice jobs on several threads may call it at once, each with its own runs. The buffer's
  // memory comes from the calling thread's frame allocator. When this call mixed the held group,
  // out_ppMixed (room for kEarlyGroup) receives the senders (connection owners) of its inputs and
  // out_uMixed their count (0 otherwise): their buffers are not read again by the bus this frame.
  // False, and nothing changed, when the input is left to the bus job. in_pAlsoFollowing (null:
  // none): a steadily bypassed filter (the sender's own) whose memories follow io_buf, when the
  // input is taken, no later than its group's mix, which reads the buffer's last frames once for
  // both filters. No lock.
  bool MixInputEarlyInto(EarlyPartial& io_partial, VxMixConnection& in_conn, VxConnectedObject& io_obj,
                         VxAudioBuffer& io_buf, CVxVPL3dMixable** out_ppMixed, VxUInt32& out_uMixed,
                         CVxSrcLpHpFilter* in_pAlsoFollowing = nullptr) const;
  // Mixes the inputs io_partial still holds into its buffer (the first group writes it); the
  // senders to out_ppMixed (room for kEarlyGroup) when given; returns their count.
  static VxUInt32 FlushEarlyPartial(EarlyPartial& io_partial, CVxVPL3dMixable** out_ppMixed = nullptr);
  // The mix buffer readied for the runs' buffers this frame (once a frame; false when it cannot
  // get its memory). One thread, while no other touches the bus.
  bool PrepareForEarlyPartials();
  // Frames [in_uBegin, in_uEnd) of in_partial added into the mix buffer (prepared as above).
  // Disjoint ranges may run at once.
  // Nothing for a partial that holds no sums (Holds).
  void AddEarlyPartialFrames(const EarlyPartial& in_partial, VxUInt32 in_uBegin, VxUInt32 in_uEnd);
  // The whole of in_partial added into the mix buffer, which it readies first when this frame has
  // not (PrepareForEarlyPartials). A mix buffer nothing has written this frame (no feedback
  // samples) takes the bus's first mix written, each sample plus 0 (the bits 0 + sample gives),
  // instead of cleared and read back. One thread, while no other touches the bus.
  void AddEarlyPartial(const EarlyPartial& in_partial);
  // A run's early inputs of this bus counted into the frame's (one thread, while no other touches
  // the bus, whether or not its mix could be added): when they are all of the bus's inputs, its
  // bus job has no connection left to walk and only takes their count and state.
  void CountEarlyInputs(const EarlyPartial& in_partial);
  // Audio-objects bus: one input object per connected object (a sender's buffer taken over when
  // it may be), filtered into place. Synchronous.
  void ConsumeConnectedObjectsForObjectProcessing(VxUInt32 in_uCount, VxConnectedObject* const* in_ppObjects,
                                                  const VxRamp* in_pRamps, const bool* in_pMayTakeBuffer);
  // Release step: the feedback connections into the mix object, heard in the next frame. Posts
  // error 225 and drops them on an audio-objects bus.
  void ConsumeInputConnectionsWithFeedback();

  // Bus job, step 2: the chain, then the output objects handed to every output connection and
  // the frame's base volume. VX_InsufficientMemory (nothing produced) when an input object cannot
  // get sample memory.
  VXRESULT ProcessInputAndPushToConnections();
  // Release step: collects finished input objects, resets the others and recomputes the state;
  // the output connections forget this frame's buffers.
  void ReleaseBuffer();

  // ---- Audio-object profiling (bus job, only while the profiler watches audio objects) ----
  // (The bus job's chain writes the frame's records stage by stage: CVxBusFX::ProcessAllFX.)
  // One stage's records appended to io_serializer (key, stage, what changed since the table's
  // entry; the meters on meter frames, for new objects and for a changed layout); entries of
  // objects gone from the stage are erased. Returns the records fully written: a write that
  // fails takes back that record's bytes and ends the stage's writing.
  static VxUInt32 AddObjectStageMetering(VxUInt8 in_uStage, AudioObjectSerializer& io_serializer, VxUInt32 in_uEffectID,
                                         AudioObjectProfilingTable& io_table, ArrayObjects& io_objects,
                                         VxMeterCtx& io_meter);
  static void WriteAudioObjectProfilingData(VxUInt32 in_uEffectID, const Object& in_obj, AudioObjectProfilingData& out_data);
  // One record; io_ok becomes false at the first failed write, and nothing more is written.
  static void WriteIncrementalAudioObjectMetering(bool& io_ok, VxUInt32 in_uStage, VxUInt64 in_key,
                                                  const VxAudioObject::ArrayCustomMetadata& in_metadata,
                                                  const VxMeterCtx* in_pMetering, const char* in_pszName,
                                                  AudioObjectSerializer& io_serializer,
                                                  const AudioObjectProfilingData* in_pPrevious,
                                                  const AudioObjectProfilingData& in_current, bool in_bMeteringFrame);

  // Stamps of the node's bus job in this frame (start and end, from one process-wide counter):
  // an input bus's end stamp is below its parent's start stamp whenever the job graph ordered them.
  void StampRunStart();
  void StampRunEnd();
  VxUInt32 RunStartStamp() const { return __atomic_load_n(&m_uRunStart, __ATOMIC_ACQUIRE); }
  VxUInt32 RunEndStamp() const { return __atomic_load_n(&m_uRunEnd, __ATOMIC_ACQUIRE); }

 private:
  // The mix's per-input arrays, from the frame's temporary allocator.
  struct MixInputs {
    CVxSrcLpHpFilter** ppFilters = nullptr;
    const VxAudioBuffer** ppIn = nullptr;
    const VxReal32** ppPrev = nullptr;
    const VxReal32** ppNext = nullptr;
    VxRamp* pRamps = nullptr;
    // False when the frame's memory cannot hold them.
    bool Allocate(VxUInt32 in_uCount);
  };
  // The mix object's buffer, given sample memory (what the feedback pass added kept); null when
  // that fails.
  VxAudioBuffer* TakeMixdownBuffer();
  // TakeMixdownBuffer's buffer zero-padded; null when it fails.
  VxAudioBuffer* PrepareMixdownBuffer();
  // Filters and mixes the first in_uCount inputs into io_mix, then checks its samples; with
  // in_bAsync, possibly as a job (see ConsumeInputConnectionsWithNoFeedbackAsync).
  VX::JobMgr::Job FilterAndMix(VxUInt32 in_uCount, const MixInputs& in_inputs, VxAudioBuffer& io_mix, bool in_bAsync);
  // A mixed bus's consume in one walk over the connections (the two calls above, fused).
  VX::JobMgr::Job ConsumeInputConnectionsForMix(VxUInt32 in_uNumObjects, VxUInt32 in_uNumConnections,
                                                VxMixConnection* const* in_ppConnections, bool in_bAsync);
  // The debug out-of-range check of a finished mix.
  void CheckMix(const VxAudioBuffer& in_mix) const;
  void PostProcessFx(ArrayObjects& io_outputs);
  // Meters the output objects and the bus, calling the bus's metering callback for each.
  void RunMeters(ArrayObjects& io_outputs);

  CVxMixBusCtx* m_pMixBusCtx = nullptr;  // owns
  CVxBus* m_pBusRef = nullptr;            // one reference, held from Init to the destructor's end
  VxUInt16 m_uMaxFrames = 0;
  VxUInt32 m_uRunStart = 0;
  VxUInt32 m_uRunEnd = 0;
  VxUInt32 m_uMixPreparedTick = 0xFFFFFFFFu;  // buffer tick whose mix buffer the runs' mixes prepared
  VxUInt32 m_uEarlyTick = 0xFFFFFFFFu;        // buffer tick of the two counts below
  VxUInt32 m_uEarlyInputs = 0;                // inputs mixed early in that frame
  VxUInt32 m_uEarlyMaxState = 0;              // their buffers' highest state
};
