// VxAudioBuffer: one block of pipeline audio as the kernels see it: a data pointer, its channel
// layout, a pull-protocol state and the maximum and valid frame counts. Deinterleaved buffers hold
// channel c at data + c × MaxFrames floats, in pipeline order (speaker-mask bit order with the
// LFE last); interleaved buffers hold frame after frame in standard order (strictly by mask bit).
// The buffer refers to memory it does not own; nothing here allocates or locks.
#pragma once

#include "base/VxAssert.h"
#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

struct VxAudioBuffer {
  void* pData;                    // borrowed; null when the buffer has no data
  VxChannelConfig channelConfig;  // layout of the data
  VXRESULT eState;                // pull-protocol result carried with the buffer
  VxUInt16 uMaxFrames;            // frames the block can hold
  VxUInt16 uValidFrames;          // frames that hold samples

  // No data, no channels, zero frames.
  VxAudioBuffer() : pData(nullptr), channelConfig(), eState(VX_NoDataReady), uMaxFrames(0), uValidFrames(0) {}

  bool HasData() const { return pData != nullptr; }
  VxUInt16 MaxFrames() const { return uMaxFrames; }
  VxUInt32 NumChannels() const { return channelConfig.uNumChannels; }
  VxChannelConfig GetChannelConfig() const { return channelConfig; }
  bool HasLFE() const { return channelConfig.HasLFE(); }

  // Channel in_uIndex of a deinterleaved buffer (below the channel count).
  VxReal32* GetChannel(VxUInt32 in_uIndex) {
    VX_ASSERT(in_uIndex < NumChannels());
    return static_cast<VxReal32*>(pData) + (size_t)in_uIndex * uMaxFrames;
  }
  const VxReal32* GetChannel(VxUInt32 in_uIndex) const {
    VX_ASSERT(in_uIndex < NumChannels());
    return static_cast<const VxReal32*>(pData) + (size_t)in_uIndex * uMaxFrames;
  }
  void* GetInterleavedData() { return pData; }
  const void* GetInterleavedData() const { return pData; }

  // Points the buffer at one contiguous interleaved block.
  void AttachInterleavedData(void* in_pData, VxUInt16 in_uMaxFrames, VxUInt16 in_uValidFrames,
                             VxChannelConfig in_channelConfig) {
    pData = in_pData;
    uMaxFrames = in_uMaxFrames;
    uValidFrames = in_uValidFrames;
    channelConfig = in_channelConfig;
  }
  // Points the buffer at one contiguous block of deinterleaved float channels (channel c at
  // c × in_uMaxFrames floats).
  void AttachContiguousDeinterleavedData(void* in_pData, VxUInt16 in_uMaxFrames, VxUInt16 in_uValidFrames,
                                         VxChannelConfig in_channelConfig) {
    AttachInterleavedData(in_pData, in_uMaxFrames, in_uValidFrames, in_channelConfig);
  }
  void ClearData() {
    pData = nullptr;
    uValidFrames = 0;
  }
  // Zeroes every channel's frames past the valid ones (deinterleaved float) and makes all valid.
  // A full buffer, the common case, is told inline.
  void ZeroPadToMaxFrames() {
    if (pData && uValidFrames < uMaxFrames) ZeroPadTail();
    uValidFrames = uMaxFrames;
  }
  // The zeroing part of ZeroPadToMaxFrames (data present, frames missing).
  void ZeroPadTail();
  // Moves the data pointer by in_pNew − in_pOld (media moved in memory).
  void RelocateMedia(const VxUInt8* in_pNew, const VxUInt8* in_pOld) {
    if (pData) pData = static_cast<VxUInt8*>(pData) + (in_pNew - in_pOld);
  }
  // Debug check of a deinterleaved float buffer's valid frames: false when a sample is not
  // finite or its magnitude exceeds in_fLimit.
  bool CheckValidSamples(VxReal32 in_fLimit = 16.0f) const;

  // The pipeline channel index of standard (interleaved, mask-bit order) channel in_uIndex:
  // unchanged without an LFE; with one, the LFE goes last and the channels after it move down.
  static VxUInt32 StandardToPipelineIndex(VxChannelConfig in_config, VxUInt32 in_uIndex);
};

// Channel-mapping functions: (layout, input channel index) → output channel index in pipeline
// order. Pure functions of their arguments.
typedef VxUInt32 (*VxChannelMappingFunc)(const VxChannelConfig& in_config, VxUInt32 in_uIndex);
// Identity: sources that deliver deinterleaved float in pipeline order.
VxUInt32 VxPipelineChannelMappingFunc(const VxChannelConfig& in_config, VxUInt32 in_uIndex);
// Interleaved data in standard order.
VxUInt32 VxWaveChannelMappingFunc(const VxChannelConfig& in_config, VxUInt32 in_uIndex);
// Vorbis channel orders, by channel count (at most 8 channels).
VxUInt32 VxVorbisChannelMappingFunc(const VxChannelConfig& in_config, VxUInt32 in_uIndex);
