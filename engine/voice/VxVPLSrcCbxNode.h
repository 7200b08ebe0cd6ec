// CVxVPLSrcCbxNode: a voice: one playing sound on one game object. It owns its playing source
// (slot 0), the queued next source of a sample-accurate continuation (slot 1), its optional pitch
// node, its voice filter and volume automation nodes, its pending markers and the buffer it passes
// down its chain each frame, and, as a mixable, its connections into busses. Created by the lower
// engine (memory category 5) for a play command; touched by the audio thread between frames and
// by exactly one voice job during the voice pass; takes no lock. Its block is recycled (see
// VxVoicePools.h): made with VxNew, ended with delete.
#pragma once

#include "base/VxSortedKeyArray.h"
#include "bus/IVxPluginInterfaces.h"
#include "lower/VxPipelineBuffer.h"
#include "memory/VxBlockRecycler.h"
#include "memory/VxPrefetch.h"
#include "voice/VxMarkers.h"
#include "voice/VxVPL3dMixable.h"
#include "voice/VxVPLBQFNode.h"
#include "voice/VxVPLNode.h"
#include "voice/VxVPLVolAutmNode.h"

class CVxPBI;
class CVxUsageSlot;
class CVxVPLFilterNodeBase;
class CVxVPLPitchNode;
struct VxFXDesc;
class CVxVPLSrcNode;

// The fixed tail of a voice's chain and its insert-effect nodes. The voice filter node is the head
// for chain-wide operations (they travel upstream to the source); the volume automation node is
// the last node. The effect nodes sit between the pitch node (or source) and the voice filter,
// in ascending slot order.
struct VxVPLSrcCbxRec {
  struct FilterNodeEntry {
    VxUInt8 key = 255;  // the effect slot
    CVxVPLFilterNodeBase* pFilter = nullptr;  // owned; null while the slot's node could not be built
    VxUInt8 FxIndex() const { return key; }
  };
  typedef VxSortedKeyArray<VxUInt8, FilterNodeEntry> FilterNodes;

  CVxVPLBQFNode m_BQF;
  FilterNodes m_Filters;  // category "Object"
  CVxVPLVolAutmNode m_VolAutm;
  CVxVPLNode* Head() { return &m_BQF; }
  // Terminates and deletes every effect node (category 5), then the two fixed nodes' state.
  void Clear();
};

class alignas(64) CVxVPLSrcCbxNode : public CVxVPL3dMixable,
                         public VX::IVxVoicePluginInfo,
                         public VxRecycledNew<CVxVPLSrcCbxNode, VxMemID_Processing> {
 public:
  enum State : VxUInt8 { State_Initial = 0, State_Playing = 1, State_Stopped = 2, State_Paused = 3 };

  CVxVPLSrcCbxNode();
  ~CVxVPLSrcCbxNode() override;

  // ---- Creation and assembly ----
  // Creates the source node of the instance and adds it (in_bActive: a new voice; else the next
  // source of this voice). VX_Success: plays; VX_FormatNotReady: its data or its start is not
  // within reach yet (the lower engine retries FetchStreamedData each frame); VX_PartialSuccess:
  // killed at its start (under the volume threshold); another code: the instance is destroyed.
  // Allocates the source (category 5).
  virtual VXRESULT AddSrc(CVxPBI* in_pCtx, bool in_bActive);
  // Adds a created source (owned from here on; deleted on failure).
  VXRESULT AddSrc(CVxVPLSrcNode* in_pSrc, bool in_bActive, bool in_bFirstSource);
  // Builds the chain after the source: pitch node (unless the source resamples itself), voice
  // filter, volume automation. VX_InsufficientMemory / VX_Fail / the nodes' results on failure
  // (the nodes built so far stay until RemovePipeline or ClearVPL). Allocates.
  virtual VXRESULT AddPipeline();
  // Takes the queued next source out of its slot (null when none); the caller installs it with
  // AddSrc(source, true, false) once the playing one is removed.
  CVxVPLSrcNode* TakeNextSource();
  // Terminates and deletes the playing source with the reason, then clears the chain.
  void RemovePipeline(VxCtxDestroyReason in_eReason);
  // Clears the chain, keeping the sources.
  void ClearVPL();
  // Final teardown: both sources go.
  virtual void Term();
  bool PipelineAdded() const { return m_bPipelineAdded; }
  CVxVPLSrcNode* const* GetSources() const { return m_pSources; }
  CVxPBI* GetPBI() const;
  CVxVPLPitchNode* GetPitchNode() const { return m_pPitch; }
  VxVPLSrcCbxRec& GetChain() { return m_cbxRec; }
  VxChannelConfig GetChannelConfig() const { return m_channelConfig; }
  virtual bool IsVirtualVoice() const { return !IsAudible(); }
  // Process order of the playing source: voices run in ascending order.
  virtual VxUInt32 SrcProcessOrder() const;

  // The instance of a source slot (0 playing, 1 next), or null.
  CVxPBI* GetContextOfSlot(VxUInt32 in_uSlot) const { return in_uSlot < 2 ? m_apCtx[in_uSlot] : nullptr; }
  CVxPBI* GetCurrentPBI() const { return m_apCtx[0]; }
  bool HasNextSource() const { return m_apCtx[1] != nullptr; }
  // The playing source has given its last frames into io_buffer: joins the queued next source
  // inside the frame when it is due and compatible (VX_DataReady when the buffer is full, else
  // VX_DataNeeded: the rest comes from the new source). VX_NoMoreData: the lower engine switches
  // at the end of the frame (a next source due later has its offset shortened by the buffer's
  // free frames; a different channel configuration posts code 19, incompatible sources 20).
  // VX_Fail when the next source cannot give data. Voice job; no allocation (frees the old source).
  virtual VXRESULT TrySwitchToNextSrc(VxPipelineBuffer& io_buffer);
  // Makes the queued next source the playing one, on the same chain (the pitch node's resampler
  // keeps its state). Voice job; frees the old source.
  void SwitchToNextSrc();
  VxPlayingID GetPlayingID() const override;

  // ---- One frame (in the lower engine's order) ----
  // First step of the frame's graph analysis, for a playing voice: its instances' effective
  // parameters, then its node volume from the playing one (0 while it is forced virtual, which
  // also sends a continue-to-play voice virtual from its elapsed time). No allocation.
  void ComputeVolumeRays();
  // Whether this frame's ComputeVolumeRays and UpdateConnections would touch nothing but this
  // voice's own state (its instances, its connections, its levels) and read nothing another
  // voice's analysis writes: its instances' effective parameters are current (no refresh walks
  // the hierarchy or its game parameters), not forced virtual, not in HDR (no peaks pushed to a
  // bus), relative to listeners only when its rays need nothing but its own state and the game
  // object's rays made at the frame's start (CVxBehavioralCtx::ComputesRaysAlone; the distance
  // priority is deferred by the caller), otherwise no rays, no sends now nor any to collect (no
  // bus lookup, no connection made or removed) and direct connections only. Such a voice's
  // analysis may run beside other voices'. Reads only.
  bool AnalyzesAlone() const;
  // Audio thread: whether the chain runs this frame (make-up gain, audibility, virtual entry and
  // exit, start offset, late chain). May allocate (a late chain).
  virtual bool StartRun(VxVPLState& io_state);
  // Whether this frame's StartRun would touch nothing but this voice's own state (its connections
  // and their objects, its chain, its instance): a voice that plays on, heard or below a
  // threshold that does nothing, with its chain in place, one object per connection, no matrix
  // callback, no metadata and no range reports. Such a voice may be started by a voice job beside
  // other voices; any other (entering or leaving the virtual state, a stop, a late chain, a
  // resynchronisation, a callback into the game) is started by the audio thread in the voices'
  // order. Reads only: nothing changes, whatever it answers.
  virtual bool StartsRunAlone() const;
  // A hint only (no effect on any result): asks the cache for the lines StartRun reads first,
  // of this voice, its playing source, its instance and its first connection. The frame's walk
  // over the voices calls it one voice ahead, so that the chain of loads of one voice overlaps
  // the work of another.
  void PrefetchFrameState() const;
  // The same for the voice job: the pitch node (its resampler, held and output buffers), the
  // playing source and its instance, asked for one voice ahead of RunFrame.
  void PrefetchRunState() const;
  // The hint one voice further ahead: this voice's own lines that the two above start from (its
  // source, instance and pitch node pointers, its state), so that the walk can ask for them two
  // voices ahead and the pointers are at hand when the voice after next is one ahead.
  void PrefetchSelf() const {
    VX::PrefetchRead(this);
    VX::PrefetchRead(&m_apCtx);
    VX::PrefetchRead(&m_pSources);
  }
  // The graph analysis's hints, for the voice after next and the next: it reads the voice's first
  // two lines, its instance and its first connection's links, levels and flags, not its sources
  // (but for an HDR envelope), so it asks for no more.
  void PrefetchSelfForAnalysis() const {
    VX::PrefetchRead(this);
    VX::PrefetchRead(&m_apCtx);
  }
  void PrefetchAnalysisState() const;
  // The frame epilogue's hints (FinalizeVoiceProcessing), for the voice after next and the next:
  // its first three lines and the line of its buffer's result and chain head; then its pitch
  // node's output and kept buffers and its first connection, which the release reads, and its
  // instance's stop, pause and sequence flags, which the end of its frame reads.
  void PrefetchSelfForEpilogue() const {
    PrefetchSelf();
    VX::PrefetchRead(&m_VPLState.result);
  }
  void PrefetchEpilogueState() const;
  // Voice job: fills the state from the pitch node and the source.
  void GetBuffer(VxVPLState& io_state);
  void GetOneSourceBuffer(VxVPLState& io_state);
  // Voice job, end of the chain: position report, stop offset, prefetch of the next source.
  void ConsumeBuffer(VxVPLState& io_state);
  // Voice job: the whole pull through the chain when StartRun asked for data.
  virtual void RunFrame();
  // After the frame (audio thread): the voice has processed a frame.
  virtual void FinishRun() { SetHasProcessedFrame(true); }
  // After all voice jobs: every connected object reads the voice's buffer.
  void SetMixableBuffer();
  // The markers the buffer carries go to the game; inline for the common buffer without any.
  void NotifyMarkers(VxPipelineBuffer* in_pBuffer) {
    if (in_pBuffer->uPendingMarkerLength) NotifyPendingMarkers(in_pBuffer);
  }
  // End of frame.
  void ReleaseBuffer();
  void ResetMixingState() { CVxVPL3dMixable::ReleaseBuffer(); }
  void RestorePreviousVolumes(VxPipelineBuffer* in_pBuffer);
  void HandleSourceStarvation();
  // A voice waiting for its data: VX_Success once it can play this frame, VX_FormatNotReady
  // while waiting, VX_Fail when its source cannot start.
  virtual VXRESULT FetchStreamedData(CVxPBI* in_pCtx);
  void SetAudible(CVxPBI* in_pCtx, bool in_bAudible);
  void UpdateMakeUpLinearNormalized(CVxPBI* in_pCtx, CVxVPLSrcNode* in_pSrc);
  // The playing source's envelope at the sample being heard: its position less what the pitch
  // node still holds. 0 dB without a source.
  VxReal32 GetAnalyzedEnvelope() override;
  VxReal32 BehavioralVolume() const;
  VxReal32 GetLastRate() const;
  VxVPLState& GetVPLState() { return m_VPLState; }
  VxReal32 GetMakeupLinearNormalized() const { return m_fMakeupLinearNormalized; }

  // ---- Transport (audio thread, while the lower engine processes its commands) ----
  // Start: idle → playing; Pause: playing → paused; Resume: paused → playing; a move from a
  // wrong state stops the voice and posts code 35. Stop: stopped.
  State GetState() const { return m_eState; }
  void Start();
  void Pause();
  void Resume();
  void Stop();
  // Ends the looping of the instance's source (current or next).
  virtual void StopLooping(CVxPBI* in_pCtx);
  // Seeks the playing source to its instance's seek position.
  virtual void SeekSource();
  // Advances the voice silently by up to in_uFrames output frames.
  VXRESULT SourceTimeSkip(VxUInt32 in_uFrames);
  VxUInt32 NumStopLooping() const { return m_uStopLooping; }
  VxUInt32 NumSeeks() const { return m_uSeeks; }

  // The markers waiting for their buffers to be heard (the sources append to it).
  CVxMarkersQueue& GetPendingMarkersQueue() { return m_pendingMarkersQueue; }

  // ---- Insert effects (audio thread, between frames) ----
  // Rebuilds the slot's effect node from the instance's current descriptor (nothing while idle).
  // Posts 11 / 44 / 10 for an effect that cannot run; the chain is reconnected around the slot.
  // A slot whose output channels changed rebuilds the next effect, or re-initialises the voice
  // filter. Allocates.
  void UpdateFX(VxUInt32 in_uSlot);
  // A plug-in media changed: every slot whose effect uses that media ID is rebuilt (UpdateFX).
  void UpdateFXUsingMedia(VxUInt32 in_mediaID);
  // Restarts the source plug-ins (playing and queued) that use the media: with in_pData, only
  // sources that read those bytes are asked. A restarted plug-in rebuilds the chain (its format
  // may have changed); one that cannot restart stops the voice. Nothing before the chain exists.
  void UpdateSource(const VxUInt8* in_pData, VxUInt32 in_mediaID);
  // The slot's node takes the bypass value / adds the delta; nothing without a node.
  void SetFxBypass(VxUInt32 in_uSlot, VxInt16 in_iBypass);
  void UpdateBypass(VxUInt32 in_uSlot, VxInt16 in_iDelta);
  // Every effect node takes its slot's bypass value from the instance's descriptor.
  void RefreshBypassFx();
  // True when an effect node or a source uses media of the slot / at the address.
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot);
  bool NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bTryAlternate);
  // The media the playing source reads in place moved from in_pOld to in_pNew: the pitch node's
  // held input buffer moves with it (nothing without a pitch node).
  void RelocateMedia(const VxUInt8* in_pNew, const VxUInt8* in_pOld);
  // For the profiler's recap: in one parameter-delta bracket for the sound, the game-parameter
  // values driving the plug-ins of the sources (playing, then queued) and of the effects.
  void RecapPluginParamDelta();
  VxUInt32 GetNumEffects() const { return m_cbxRec.m_Filters.Length(); }
  // Slot 255, effect ID all ones and object 0 for an index past the end or an entry without node.
  void GetEffectInfo(VxUInt32 in_uIndex, VxUInt32& out_uSlot, VxUInt32& out_fxID, VxUInt32& out_effectObjectID) const;
  CVxVPLFilterNodeBase* GetEffectNode(VxUInt32 in_uSlot) const;
  VX::IVxVoicePluginInfo* _GetVoiceInfo() { return this; }

  // ---- What a plug-in learns of its voice ----
  VxReal32 GetPriority() const override;
  VxReal32 ComputePriorityWithDistance(VxReal32 in_fDistance) const override;

 protected:
  // Records an instance in a slot without a source node (voices whose sources are scripted).
  void AttachContext(CVxPBI* in_pCtx, bool in_bActive);
  CVxVPLSrcNode* PlayingSource() const { return m_pSources[0]; }
  void StopWithError();
  // NotifyMarkers for a buffer that carries some.
  void NotifyPendingMarkers(VxPipelineBuffer* in_pBuffer);
  // The pull through the effect nodes, the pitch node and the source (see RunFrame).
  void PullChain(VxVPLState& io_state);
  // The format an effect in the slot at that position reads, given its upstream node.
  VxAudioFormat EffectInputFormat(const CVxVPLNode* in_pPrev) const;
  // A node for the descriptor's effect, initialised (null when the slot is left out; codes as
  // UpdateFX posts them). io_bChainFails: the effect cannot run in any chain (an out-of-place
  // object processor).
  CVxVPLFilterNodeBase* CreateEffectNode(const VxFXDesc& in_desc, VxUInt8 in_uSlot, VxAudioFormat& io_format,
                                         bool& out_bChainFails);
  void _UpdateFX(VxUInt32 in_uPos, const VxFXDesc& in_desc);

  // The members are laid out for the frame's walks over the voices, which come to each voice once
  // per walk with its lines long out of the cache: the block is 64-byte aligned and what the walks
  // read comes first. The graph analysis reads the mixable's first line (table pointer, instance,
  // connections, volumes, flags) and the second (instances, state, behaviours, the index keys),
  // and so, with the buffer's result and the chain's head, does the epilogue; the
  // start and the voice job go on into the sources and pitch node, the buffer of the frame and the
  // chain's fixed nodes (the voice job asks for all of its lines ahead). What no frame reads comes
  // last.
  CVxPBI* m_apCtx[2] = {nullptr, nullptr};  // borrowed; each points back to this voice
  State m_eState = State_Initial;
  bool m_bPipelineAdded = false;
  bool m_bStarvationResync = false;
  VxUInt8 m_uStarvationMsgCountdown = 0;
  VxUInt32 m_eVirtualBehavior = 0;
  VxUInt32 m_eBelowThresholdBehavior = 0;

 public:
  // The lower engine's bookkeeping of the voice (audio thread, global lock): the sequence it is
  // found under and its slot in the order the frame walks the voices (0xFFFFFFFF while it is not
  // among them), both read and the slot written by every frame's epilogue; last, the chain link
  // of the sequence index and the links of the list of waiting voices.
  VxUInt32 uLESequence = 0;
  VxUInt32 uLESlot = 0xFFFFFFFFu;

 protected:
  VxReal32 m_fMakeupLinearNormalized;
  VxReal32 m_fLastMakeupGaindB;
  VxChannelConfig m_channelConfig;
  CVxVPLSrcNode* m_pSources[2] = {nullptr, nullptr};  // owned
  CVxVPLPitchNode* m_pPitch = nullptr;                // owned
  VxVPLState m_VPLState;
  VxVPLSrcCbxRec m_cbxRec;
  CVxMarkersQueue m_pendingMarkersQueue;
  VxUInt32 m_uStopLooping = 0;
  VxUInt32 m_uSeeks = 0;

 public:
  CVxVPLSrcCbxNode* pNextSameSequence = nullptr;
  CVxVPLSrcCbxNode* pNextItem = nullptr;
  CVxVPLSrcCbxNode* pPrevItem = nullptr;
};
