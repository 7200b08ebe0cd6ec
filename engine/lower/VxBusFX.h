// CVxBusFX: the bus side of a mix-bus node: the audio objects that enter the bus (the mix object
// of a mixed bus, or one object per collected audio object of an audio-objects bus), the array of
// processor slots whose index 0 is the mixing stage, and the chain's flags. Objects carry their
// samples in per-frame temporary memory (detached, not freed, at every release) and persist as
// records while their keys persist. Touched by the node's own bus job and by the frame's serial
// steps; structural changes during the bus jobs go under CVxLEngine::ParallelProcessingLock.
#pragma once

#include "base/VxArray.h"
#include "base/VxChannelConfig.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxBusVolumes.h"
#include "lower/VxRamp.h"

class CVxBusFX : public CVxBusVolumes {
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
    // The gain the object still has to receive (previous to next), unity when none.
    const VxRamp& CumulativeGain() const { return m_cumulativeGain; }
    void SetCumulativeGain(const VxRamp& in_gain) { m_cumulativeGain = in_gain; }
    VxUInt32 InstigatorID() const { return m_uInstigatorID; }

   private:
    VxAudioBuffer m_buffer;  // memory borrowed from the temporary allocator for one frame
    VxUInt64 m_key = (VxUInt64)-1;
    VxRamp m_cumulativeGain;
    VxUInt32 m_uInstigatorID = 0;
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
  struct ProcessorSlot {
    VxUInt32 uCollectDependency = 0;  // slot consuming this slot's objects; its own index when none
    ProcessorSlotKey key;
  };
  typedef VxArray<ProcessorSlot, const ProcessorSlot&, VxArrayAllocatorNoAlign<VxMemID_Processing>> ProcessorSlots;

  CVxBusFX();
  // Frees the objects and the processor slots.
  ~CVxBusFX() override;

  // Lays out the processor slots: the mixing stage only while the bus carries no effect slot.
  // VX_InsufficientMemory when the array cannot be had. Allocates.
  VXRESULT SetupProcessors();
  VxUInt32 NumProcessorSlots() const { return m_aProcessors.Length(); }
  VxUInt32 GetNumEffects() const { return m_aProcessors.Length() ? m_aProcessors.Length() - 1 : 0; }

  // Appends an input object for the key and configuration, with the frame size and the context's
  // pipeline ID; null when it cannot be allocated. Takes the parallel-processing lock. Allocates.
  Object* CreateInputObject(VxUInt64 in_key, VxChannelConfig in_config);
  ArrayObjects& InputObjects() { return m_inputObjects; }
  // The objects leaving the bus: the input objects while no effect produces its own.
  ArrayObjects& GetOutputObjects() { return m_inputObjects; }
  // The configuration leaving the bus.
  VxChannelConfig GetOutputConfig() const { return m_cfg; }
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
  void ResetMixingVoiceCount() { m_iMixingVoiceCount = 0; }
  VxInt32 GetMixingVoiceCount() const { return m_iMixingVoiceCount; }

  enum : VxUInt32 { State_Active = 1, State_Idle = 4 };
  VxUInt32 GetState() const { return m_uState; }

 protected:
  enum : VxUInt8 { Flag_ChainBuilt = 1u << 0, Flag_BypassChanged = 1u << 1 };
  // Brings the chain in line with the bus: with no effect slot there is nothing to build.
  void SetInsertFxUpdate() { m_uFlags = (VxUInt8)((m_uFlags | Flag_ChainBuilt) & ~Flag_BypassChanged); }

  ProcessorSlots m_aProcessors;
  VxChannelConfig m_cfg;
  ArrayObjects m_inputObjects;
  VxInt16 m_iBypassAll = 0;
  VxInt16 m_iPrevBypassAll = 0;
  VxUInt8 m_uFlags = 0;
  VxUInt32 m_uState = State_Idle;
  VxInt32 m_iMixingVoiceCount = 0;
};
