// CVxBusFX: the bus side of a mix-bus node: the audio objects that enter the bus (the mix object
// of a mixed bus, or one object per collected audio object of an audio-objects bus), the array of
// processor slots whose index 0 is the mixing stage, and the chain's flags. Objects carry their
// samples in per-frame temporary memory (detached, not freed, at every release) and persist as
// records while their keys persist. Touched by the node's own bus job and by the frame's serial
// steps; structural changes during the bus jobs go under CVxLEngine::ParallelProcessingLock.
#pragma once

#include "base/VxArray.h"
#include "base/VxBytesMem.h"
#include "base/VxChannelConfig.h"
#include "base/VxHashList.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/VxPluginRTPCSub.h"
#include "bus/VxPluginServices.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxBusVolumes.h"
#include "lower/VxRamp.h"
#include "monitor/VxSerializer.h"
#include "output/VxOutputRecords.h"
#include "voice/VxAudioObject.h"

namespace VX {
class IVxPlugin;
class IVxPluginParam;
}
class CVxBusFXContext;
class CVxFxBase;
class CVxUsageSlot;

struct VxTransform;

// Also the plug-in context a bus offers its mixer plug-ins and effects (their own context's
// GetMixerCtx): services answered for this bus instance, its output device and its speakers.
class CVxBusFX : public CVxBusVolumes, public VX::IVxMixerPluginContext {
 public:
  // One unit of audio flowing through the bus: a buffer and its metadata (key, cumulative gain
  // ramp, the pipeline that created it).
  class Object {
   public:
    Object() {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Key, channels, frame capacity and creator; no sample memory yet, state VX_NoMoreData.
    VXRESULT Init(VxUInt64 in_key, VxChannelConfig in_config, VxUInt16 in_uMaxFrames, VxUInt32 in_uInstigatorID);
    // Gives the buffer sample memory for this frame (uninitialised, 0 valid frames) from the
    // temporary allocator, 16-byte aligned; memory already attached stays. VX_InsufficientMemory
    // when the allocator has none. No heap allocation, no lock in the thread's active block.
    VXRESULT AllocateTempAudioBuffer();
    // End of frame: the sample memory is detached and the state is VX_NoMoreData.
    void ResetState();
    // Takes the other's buffer and metadata; the other keeps nothing.
    void Transfer(Object& io_other);

    VxUInt64 Key() const { return m_key; }
    VxAudioBuffer& Buffer() { return m_buffer; }
    const VxAudioBuffer& Buffer() const { return m_buffer; }
    VxChannelConfig GetChannelConfig() const { return m_buffer.channelConfig; }
    // The object's metadata for this frame: positioning, pending gain, instigator, priority,
    // custom metadata and name. Its metadata and name draw on the current frame's render
    // allocator and are dropped at the frame's end (ResetState).
    VxAudioObject& AudioObject() { return m_audioObject; }
    const VxAudioObject& AudioObject() const { return m_audioObject; }
    // Copies another object's metadata for this frame into fresh storage (the key stays). No
    // heap allocation; metadata that cannot be had stays empty.
    void CopyAudioObject(const VxAudioObject& in_src);
    // The gain the object still has to receive (previous to next), unity when none.
    const VxRamp& CumulativeGain() const { return m_audioObject.cumulativeGain; }
    void SetCumulativeGain(const VxRamp& in_gain) { m_audioObject.cumulativeGain = in_gain; }
    VxUInt32 InstigatorID() const { return m_audioObject.instigatorID; }
    VxMeterCtxFactory& Meter() { return m_meter; }

   private:
    VxMeterCtxFactory m_meter;  // this object's meter (made on demand for the watched types)
    VxAudioBuffer m_buffer;  // memory borrowed from the temporary allocator for one frame
    VxUInt64 m_key = (VxUInt64)-1;
    VxAudioObject m_audioObject;
  };

  class ArrayObjects : public VxArray<Object, const Object&, VxArrayAllocatorNoAlign<VxMemID_Processing>,
                                      VxGrowByPolicy_Proportional, VxTransferMovePolicy<Object>> {
   public:
    // Index of the object with that key, or Length().
    VxUInt32 FindEx(VxUInt64 in_key) const;
    bool Exists(VxUInt64 in_key) const { return FindEx(in_key) < Length(); }
  };

  // Identity of a processor slot: an effect slot of the bus, or the mixing stage.
  struct ProcessorSlotKey {
    VxUInt8 uFxSlot = 255;
    bool bMixingStage = false;
    bool operator==(const ProcessorSlotKey& in_o) const { return uFxSlot == in_o.uFxSlot && bMixingStage == in_o.bMixingStage; }
    // The mixing stage first, then ascending effect slots.
    bool operator<(const ProcessorSlotKey& in_o) const {
      if (bMixingStage != in_o.bMixingStage) return bMixingStage;
      return uFxSlot < in_o.uFxSlot;
    }
  };
  // One effect instance of a processor: its plug-in and its context; the subscription it derives
  // from owns the clone of the effect's parameters and keeps it following the definition's game
  // parameters, states and live edits under the bus instance's key.
  struct FX : public PluginRTPCSub {
    VxUInt64 objectKey = 0;            // the object it processes (per-object processors)
    VX::IVxPlugin* pPlugin = nullptr;  // owned (terminated through the lower allocator)
    CVxBusFXContext* pContext = nullptr;  // owned
  };
  typedef VxArray<FX*, FX*, VxArrayAllocatorNoAlign<VxMemID_Object>> FXArray;

  // The runtime of one effect slot: its instances and, out of place, the objects they write.
  class Processor {
   public:
    Processor() {}
    ~Processor() { Drop(); }
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // Creates the slot's instance for one input object (see the chain's building); out_pOutput
    // is the object the next slot consumes for it (the input itself in place, or none).
    VXRESULT SetEffect(Object* in_pInput, Object*& out_pOutput, bool in_bObjectConfig, VxUInt32 in_uFxSlot, CVxBusFX& io_bus,
                       bool in_bOutOfPlaceAllowed);
    // One frame; io_pObjects becomes this processor's outputs when it produces.
    void Execute(ArrayObjects*& io_pObjects, VxUInt32 in_uFxSlot, CVxBusFX& io_bus);
    // At the release: finished instances and outputs go; returns what the next slot consumes.
    ArrayObjects* Collect(CVxBusFX& io_bus, VxUInt32 in_uIndex, ArrayObjects* in_pObjects, bool& out_bDroppedAll);
    // Every instance terminated and every output object freed; in place again, no effect.
    void Drop();
    void DropEffect(VxUInt32 in_uIndex);
    // Output objects back to no data (their instances' tails go on next frame).
    void ResetState();
    void ResetFailed() { m_bFailed = false; }
    bool BypassChanged() const { return (m_iBypass == 0) != (m_iPrevBypass == 0); }
    // Re-reads the slot's bypass from the bus; true when its bypassed state changed.
    bool RefreshBypassFx(VxUInt32 in_uFxSlot, CVxBusFX& io_bus);
    Object* AddObject(VxChannelConfig in_config, VxUInt32 in_uInstigatorID);
    // Whether one of its instances runs with that plug-in context. No allocation.
    bool FindFXByContext(const VX::IVxEffectPluginContext* in_pCtx) const;
    // Whether an instance's media come from that bank slot (resp. that media block) and it cannot
    // move to another loaded copy: the processor must then stop. Every instance is asked, so that
    // none keeps pointing into a block that goes while another moved.
    bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot) const;
    bool NotifyMediaUnloading(const VxUInt8* in_pMedia, bool in_bTryAlternate) const;
    // Every instance posts its game-parameter values into the open delta record.
    void RecapParamDelta() const;
    FX* GetFxInstance(VxUInt32 in_uIndex) const { return in_uIndex < m_aFX.Length() ? m_aFX[in_uIndex] : nullptr; }

    VxUInt32 FXID() const { return m_uFxID; }
    VxUInt32 GetNumFxInstances() const { return m_aFX.Length(); }
    bool IsObjectProcessor() const { return m_bObjectProcessor; }
    bool IsInPlaceFx() const { return m_bIsInPlace; }
    bool OutputAllowsMultipleObjects() const { return m_bMultiObjects; }
    bool IsFailed() const { return m_bFailed; }
    ArrayObjects& GetOutputObjects() { return m_aFxObject; }
    VxInt16 Bypass() const { return m_iBypass; }
    void SetBypass(VxInt16 in_i) { m_iBypass = in_i; }

   private:
    FXArray m_aFX;
    ArrayObjects m_aFxObject;
    VxUInt32 m_uFxID = 0xFFFFFFFFu;
    bool m_bObjectProcessor = false;
    bool m_bMultiObjects = false;
    bool m_bUsesGain = false;
    bool m_bIsInPlace = true;
    bool m_bFailed = false;
    VxInt16 m_iPrevBypass = 0;
    VxInt16 m_iBypass = 0;
  };

  struct ProcessorSlot {
    VxUInt32 uCollectDependency = 0;  // slot consuming this slot's objects; its own index when none
    Processor* pProcessor = nullptr;  // owned; none for the mixing stage
    ProcessorSlotKey key;
  };
  typedef VxArray<ProcessorSlot, const ProcessorSlot&, VxArrayAllocatorNoAlign<VxMemID_Processing>> ProcessorSlots;

  CVxBusFX();
  // Frees the objects and the processor slots.
  ~CVxBusFX() override;

  // Lays out the processor slots: the mixing stage, then one slot per effect slot of the bus.
  // VX_InsufficientMemory when they cannot be had. Allocates.
  VXRESULT SetupProcessors();
  VxUInt32 NumProcessorSlots() const { return m_aProcessors.Length(); }
  VxUInt32 GetNumEffects() const { return m_aProcessors.Length() ? m_aProcessors.Length() - 1 : 0; }
  // The effect ID and slot of the first processor one of whose instances runs with that plug-in
  // context (what a bus effect's context tags its monitor data with). A context that no instance
  // uses is a programming error: asserted, false, and the outputs left unchanged.
  bool FindFXByContext(const VX::IVxEffectPluginContext* in_pCtx, VxUInt32& out_uFxID, VxUInt32& out_uFxSlot) const;
  Processor* GetProcessor(VxUInt32 in_uIndex) const {
    return in_uIndex < m_aProcessors.Length() ? m_aProcessors[in_uIndex].pProcessor : nullptr;
  }
  VxUInt32 GetCollectDependency(VxUInt32 in_uProducer) const { return m_aProcessors[in_uProducer].uCollectDependency; }

  // ---- Chain building (audio thread between frames, or the node's bus job) ----
  // The effect of a slot changed: a slot for it exists, then the chain follows: an in-place
  // effect replaced by another in-place one is re-created in its slot alone; otherwise the chain
  // is rebuilt from that slot. Allocates.
  void SetInsertFx(VxUInt32 in_uFxSlot);
  // Every slot anew (a full rebuild).
  void SetAllInsertFx() { RebuildFxFromIndex(1, 0); FinishChainUpdate(); }
  void RebuildFxFromIndex(VxUInt32 in_uStart, VxUInt32 in_uProducer);
  void SetupEffectChain(VxUInt32 in_uProducer, VxUInt32 in_uStart, bool in_bObjectConfig, Object* in_pObject);
  void DropFxFromIndex(VxUInt32 in_uStart);
  // Every effect goes; the chain is rebuilt at the next processing.
  void DropFx();
  // Whether an effect of the chain uses media of that bank slot (resp. that media block; with
  // in_bTryAlternate, effects that move to another loaded copy no longer count). The caller
  // drops or rebuilds the chain.
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot) const;
  bool NotifyMediaUnloading(const VxUInt8* in_pMedia, bool in_bTryAlternate) const;
  // For the profiler's recap: one delta record of the bus (its ID and pipeline) holding every
  // effect instance's current game-parameter values. Nothing while the delta log is off.
  void RecapPluginParamDelta() const;
  // Replaces the in-place effect of processor in_uIndex on the objects; VX_NotCompatible when the
  // new effect runs out of place.
  VXRESULT TrySetInPlaceInsertFx(VxUInt32 in_uIndex, ArrayObjects& io_objects, bool in_bObjectConfig);

  // ---- Bypass (sums of deltas; non-zero means bypassed) ----
  void UpdateBypass(VxUInt32 in_uFxSlot, VxInt16 in_iDelta);
  void SetFxBypass(VxUInt32 in_uFxSlot, VxInt16 in_iValue);
  void SetInsertFxBypass(VxUInt32 in_uFxSlot, bool in_b) { SetFxBypass(in_uFxSlot, in_b ? 1 : 0); }
  void SetInsertFxBypassAll(bool in_b) { SetFxBypassAll(in_b ? 1 : 0); }
  // The bus's bypass-all for this instance.
  void UpdateBypassFx();
  // Re-reads every slot's bypass from the bus.
  void RefreshInsertFxBypass();

  // Producer index i (at least 1) is active: its processor runs out of place, unbypassed, and
  // bypass-all is 0.
  bool IsProcessorActiveProducer(VxUInt32 in_uIndex) const;
  bool CanCollectProcessorObject(VxUInt32 in_uProcessor, VxUInt32 in_uObject) const;

  // The bus's effect of a slot: its definition (a reference the caller releases) and bypass;
  // null when the slot holds no effect.
  CVxFxBase* GetBusEffect(VxUInt32 in_uFxSlot, bool& out_bBypass) const;
  // Output objects requested by an object processor's plug-in. VX_Fail for a slot that is not
  // an out-of-place, several-object object processor.
  // Either array may be null; otherwise each receives the new objects' buffers, respectively
  // audio objects.
  VXRESULT CreateOutputObjects(VxUInt32 in_uFxSlot, VxChannelConfig in_config, VxUInt32 in_uCount,
                               VxAudioBuffer** out_ppBuffers, VxAudioObject** out_ppObjects = nullptr);
  // The output objects of the slot's object processor (at most the count asked for, every one
  // when 0 is asked); none for a slot that is not an object processor.
  void GetOutputObjects(VxUInt32 in_uFxSlot, VxAudioObjects& io_objects);

  // Appends an input object for the key and configuration, with the frame size and the context's
  // pipeline ID; null when it cannot be allocated. Takes the parallel-processing lock. Allocates.
  Object* CreateInputObject(VxUInt64 in_key, VxChannelConfig in_config);
  ArrayObjects& InputObjects() { return m_inputObjects; }
  // The objects leaving the bus: those of the last active producer, else the input objects.
  ArrayObjects& GetOutputObjects();
  // The configuration leaving the bus: the last active producer's (the objects configuration
  // when it has several or no objects), else the mix configuration.
  VxChannelConfig GetOutputConfig();
  VxChannelConfig GetMixConfig() const { return m_cfg; }
  bool IsObjectsBus() const { return m_cfg.eConfigType == VX_ChannelConfigType_Objects; }
  // Whether input object i may be collected at the release: it received nothing this frame.
  bool CanCollectBusObject(VxUInt32 in_uIndex) const;

  // Bypass of every effect of this instance, a sum of deltas; non-zero means bypassed.
  VxInt16 GetFxBypassAll() const { return m_iBypassAll; }
  void SetFxBypassAll(VxInt16 in_iValue);
  bool IsEffectChainBuilt() const { return (m_uFlags & Flag_ChainBuilt) != 0; }
  bool IsBypassChanged() const { return (m_uFlags & Flag_BypassChanged) != 0; }

  void IncrementMixingVoiceCount() { ++m_iMixingVoiceCount; }
  void AddMixingVoiceCount(VxInt32 in_iCount) { m_iMixingVoiceCount += in_iCount; }
  void ResetMixingVoiceCount() { m_iMixingVoiceCount = 0; }
  VxInt32 GetMixingVoiceCount() const { return m_iMixingVoiceCount; }

  enum : VxUInt32 { State_Active = 1, State_Idle = 4 };
  VxUInt32 GetState() const { return m_uState; }

  // Takes the meter types the monitor watches for this bus (without bit 0x08) and gives every
  // current output object's meter the types to run: those, the plug-ins' and the callback's.
  // No allocation; reads the monitor's watch table (refreshed when it changes, between frames).
  void RefreshMeterWatch();
  VxUInt8 WatchedMeterTypes() const { return m_uWatchedMeterTypes; }
  // The bus-level meter (an audio-objects bus's summed loudness), or null.
  const VxMeterCtx* GetBusMeterCtx() const { return m_busMeter.GetMeterCtx(); }

  // ---- Audio-object profiling (only while the profiler watches audio objects) ----
  // What one stage last reported of one object, so that later frames send only what changed.
  struct AudioObjectProfilingData {
    VxReal32 fPosX = 0.0f, fPosY = 0.0f, fPosZ = 0.0f;
    VxUInt32 uCreatorPipelineID = 0;
    VxInt8 iSpatMode = 0;
    VxReal32 fSpread = 0.0f;
    VxReal32 fFocus = 0.0f;
    VxUInt32 uEffectID = 0xFFFFFFFFu;  // the stage's effect plug-in, all ones for the mixing stage
    VxChannelConfig config;
    VxUInt32 uAttenuationID = 0;
    VxInt8 iPriority = 0;
    bool bStale = false;  // not seen yet by the stage's current call
  };
  // Per processor slot, by audio-object key; entries allocate in category 14 ("Profiler").
  typedef VxHashList<VxUInt64, AudioObjectProfilingData, VxArrayAllocatorNoAlign<VxMemID_Profiler>>
      AudioObjectProfilingTable;
  // The frame's object records of this bus; grows in category 14 (allocates in the bus job).
  typedef VX::Serializer<VX::ALWriteBytesMem, VX::NoSwapPolicy> AudioObjectSerializer;

  // The table of processor slot in_uIndex, made on first use (category 14); null when it cannot
  // be made. Allocates then.
  AudioObjectProfilingTable* GetProfilingTable(VxUInt32 in_uIndex);
  // Every table emptied (the profiler asked for everything again); storage freed.
  void RecapAudioObjectProfilingData();
  // The records the bus job wrote this frame and their count (only fully written records count).
  VxUInt32 GetNumAudioObjectSerialized() const { return m_uNumAudioObjectSerialized; }
  AudioObjectSerializer& GetAudioObjectSerializer() { return m_audioObjectSerializer; }
  const AudioObjectSerializer& GetAudioObjectSerializer() const { return m_audioObjectSerializer; }

  // The effect of processor slot in_uIndex + 1 (effect slot order) as the pipeline item shows it:
  // its plug-in ID (all ones when the slot holds none), the share set or custom effect it runs
  // and its instance count. False past the last slot. No allocation.
  bool GetEffectInfo(VxUInt32 in_uIndex, VxUInt32& out_uPluginID, VxUInt32& out_uEffectID, VxUInt32& out_uInstances) const;

  // ---- The mixer plug-in context (audio thread, inside the bus's job; the device is looked up
  // with CVxOutputMgr::FindDevice at each call). No allocation unless said. ----
  VX::IVxGlobalPluginContext* GlobalContext() const override;
  // The node itself: the bus instance's game object, its pairs, positions and listeners.
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return this; }
  // -1 and -1, then the device's IDs when the bus has a device; always VX_Success.
  VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const override;
  void GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) override;
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override;
  VXRESULT PostMonitorData(void*, VxUInt32) override { return VX_Success; }
  bool CanPostMonitorData() override;
  VXRESULT PostMonitorMessage(const char*, VX::Monitor::ErrorLevel) override { return VX_Success; }
  VxReal32 GetDownstreamGain() override;
  // The mix configuration of the first direct parent (else of the last aux parent); the value
  // passed in stays without output connections. VX_Fail when the result is not valid.
  VXRESULT GetParentChannelConfig(VxChannelConfig& io_config) const override;
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return VX::VxRuntimeEnvironmentMgr::Instance(); }
  VxUInt32 GetAudioNodeID() const override;
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override;
  VxUInt32 GetBusType() override { return 0; }
  VXRESULT GetSpeakerAngles(VxReal32* io_pAngles, VxUInt32& io_uCount, VxReal32& out_fHeightAngle) override;
  VXRESULT ComputeSpeakerVolumesDirect(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                       VxReal32* out_pVolumes) override;
  // The 2D panner on the device's speakers, position x as pan X and z as pan Y (and Z); back
  // channels of standard configurations are taken as side channels.
  VXRESULT ComputeSpeakerVolumesPanner(VxSpeakerPanningType in_ePannerType, const VxVector& in_position,
                                       VxReal32 in_fCenterPerc, VxChannelConfig in_in, VxChannelConfig in_out,
                                       VxReal32* out_pVolumes) override;
  // May build the device's pan caches (allocates).
  VXRESULT ComputePlanarVBAPGains(VxReal32 in_fAngle, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                  VxReal32* out_pVolumes) override;
  // Allocates through the caller's allocator.
  VXRESULT InitSphericalVBAP(VX::IVxPluginMemAlloc* in_pAllocator, const VxSphericalCoord* in_pSpeakers,
                             VxUInt32 in_uNumSpeakers, void*& out_pHandle) override;
  VXRESULT ComputeSphericalVBAPGains(void* in_pHandle, VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxUInt32 in_uNumChannels,
                                     VxReal32* out_pVolumes) override;
  VXRESULT TermSphericalVBAP(VX::IVxPluginMemAlloc* in_pAllocator, void* in_pHandle) override;
  // 3D panning on the device's speakers of a direction around a listener facing +z (spread and
  // focus in [0, 1], else VX_InvalidParameter), or of an emitter seen from a listener. The matrix
  // is zeroed first; VX_Fail without device. May build caches (allocates, locks the caches).
  VXRESULT Compute3DPositioning(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxReal32 in_fSpread, VxReal32 in_fFocus,
                                VxChannelConfig in_in, VxUInt32 in_uChanMask, VxChannelConfig in_out,
                                VxReal32 in_fCenterPerc, VxReal32* out_pVolumes) override;
  VXRESULT Compute3DPositioning(const VxWorldTransform& in_emitter, const VxWorldTransform& in_listener,
                                VxReal32 in_fCenterPerc, VxReal32 in_fSpread, VxReal32 in_fFocus, VxChannelConfig in_in,
                                VxUInt32 in_uChanMask, VxChannelConfig in_out, VxReal32* out_pVolumes) override;
  VXRESULT _Compute3DPositioning(const VxTransform& in_transform, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                 VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_in, VxUInt32 in_uChanMask,
                                 VxChannelConfig in_out);
  VXRESULT ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_in, VxChannelConfig in_out,
                              VxReal32* out_pVolumes) override;
  // The meter types plug-ins ask for (5 bits); every output object meters them from the next
  // frame.
  void EnableMetering(VxMeteringFlags in_eFlags) override;

 protected:
  enum : VxUInt8 { Flag_ChainBuilt = 1u << 0, Flag_BypassChanged = 1u << 1 };
  // Brings the chain in line with the bus: a full rebuild when it was never built, else from the
  // first out-of-place slot whose bypass changed.
  void SetInsertFxUpdate();
  void FinishChainUpdate() {
    m_uFlags = (VxUInt8)((m_uFlags | Flag_ChainBuilt) & ~Flag_BypassChanged);
    RefreshMeterWatch();
  }
  // Runs every processor in order on the input objects (an active node only).
  void ProcessAllFX();
  // The release's part of the chain: processors collect what finished.
  void CollectProcessors();
  void ClearCollectDependency(VxUInt32 in_uProducer) { m_aProcessors[in_uProducer].uCollectDependency = in_uProducer; }
  void SetCollectDependency(VxUInt32 in_uProducer, VxUInt32 in_uConsumer) {
    m_aProcessors[in_uProducer].uCollectDependency = in_uConsumer;
  }
  void DeleteProcessors();

  // Frees the profiling tables (their processor slots are gone or rebuilt).
  void TermAudioObjectProfiling();
  // The frame's records start empty (an idle bus reports nothing).
  void BeginAudioObjectStages();
  // The records of processor slot in_uIndex (0: the mixing stage, before any effect) on the
  // objects it hands on; a slot without effect instances forgets what it reported instead.
  // Allocates in category 14 (tables, records, the object meter's layout).
  void AddAudioObjectStage(VxUInt32 in_uIndex, ArrayObjects& io_objects);
  typedef VxArray<AudioObjectProfilingTable*, AudioObjectProfilingTable*, VxArrayAllocatorNoAlign<VxMemID_Profiler>>
      ProfilingTables;
  ProfilingTables m_aProfilingTables;  // owned, one per processor slot (null until first used)
  AudioObjectSerializer m_audioObjectSerializer;
  VxUInt32 m_uNumAudioObjectSerialized = 0;
  VxMeterCtx m_objectMeter;  // peak and RMS of one object at a time, re-made only for a new layout

  ProcessorSlots m_aProcessors;
  VxChannelConfig m_cfg;
  ArrayObjects m_inputObjects;
  VxInt16 m_iBypassAll = 0;
  VxInt16 m_iPrevBypassAll = 0;
  VxInt16 m_iBusBypassAll = 0;
  VxMeterCtxFactory m_busMeter;  // the bus-level meter: summed loudness  // the bus's own share of the bypass-all sum
  VxUInt8 m_uFlags = 0;
  VxUInt8 m_uWatchedMeterTypes = 0;  // the monitor's meter watch of this bus
  VxUInt32 m_uState = State_Idle;
  VxInt32 m_iMixingVoiceCount = 0;
};
