// VxAudioBuffer: one block of pipeline audio as the kernels see it: a data pointer, its channel
// layout, a pull-protocol state and the maximum and valid frame counts. Deinterleaved buffers hold
// channel c at data + c × MaxFrames floats, in pipeline order (speaker-mask bit order with the
// LFE last); interleaved buffers hold frame after frame in standard order (strictly by mask bit).
// The buffer refers to memory it does not own; nothing here allocates or locks.
//
// Deferred 16-bit content: a buffer may stand for 16-bit interleaved frames it has not converted
// yet (pPendingI16), as they are or read at a fixed step (uPendingSkip). Its float block is
// allocated but unwritten; GetChannel and MaterializePendingI16 write the floats (sample / 32768,
// exact, or the resampler's fixed-step outputs) before anyone sees them, so a reader that knows
// nothing of the deferral reads what an immediate conversion would have given.
// Only the bus mix reads the 16-bit frames directly (CVxLEngine::PostRunVpls keeps the deferral
// only for a voice whose one reader that is). Copies of a buffer share the float block: the
// deferral belongs to one of them (the others drop it).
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
  // With pPendingI16: 0, frame k is the media's frame k; else frame k stands for the media read
  // at a 16.16 step of this size by the resampler's 16-bit linear rule (SetPendingI16Lerp), from
  // pendingLerp.
  VxUInt32 uPendingSkip;
  // Null, or the deferred content: uMaxFrames interleaved frames of NumChannels (1 or 2) samples,
  // channel c of a frame being pipeline channel c. Borrowed (media that stays put until the end of
  // the frame, or a run of it copied into the frame's temporary memory). Mutable: writing the floats it stands for changes nothing a reader can see.
  mutable const VxInt16* pPendingI16;
  // Where a deferred buffer read at a step starts: frame k at 16.16 position uPos + k × step,
  // channel c's frame −1 being aLast[c]. (Kept here, not in the unwritten block: a voice's own
  // block is cold when many voices play, and these words are read by the mix.)
  struct PendingLerpStart {
    VxUInt32 uPos;
    VxInt16 aLast[2];
  };
  PendingLerpStart pendingLerp;

  // No data, no channels, zero frames.
  VxAudioBuffer()
      : pData(nullptr),
        channelConfig(),
        eState(VX_NoDataReady),
        uMaxFrames(0),
        uValidFrames(0),
        uPendingSkip(0),
        pPendingI16(nullptr),
        pendingLerp{0, {0, 0}} {}

  bool HasData() const { return pData != nullptr; }
  bool IsPendingI16() const { return pPendingI16 != nullptr; }
  // The buffer (with its float block, 1 or 2 channels) stands for in_pFrames from now on, every
  // frame of it valid. Nothing is converted.
  void SetPendingI16(const VxInt16* in_pFrames) {
    VX_ASSERT(pData && NumChannels() >= 1 && NumChannels() <= 2);
    pPendingI16 = in_pFrames;
    uPendingSkip = 0;
    uValidFrames = uMaxFrames;
  }
  // The same for frames read at a fixed step: frame k of the buffer is the media's 16-bit linear
  // interpolation at 16.16 position in_uPos + k × in_uSkip (position p between media frames
  // (p >> 16) − 1 and p >> 16; frame −1 is in_pLast[c]). The caller has made sure that positions
  // of frames 4 on are at least 65536 and that every frame read lies in the media's frames.
  void SetPendingI16Lerp(const VxInt16* in_pFrames, VxUInt32 in_uPos, VxUInt32 in_uSkip, const VxInt16* in_pLast) {
    VX_ASSERT(pData && NumChannels() >= 1 && NumChannels() <= 2 && in_uSkip != 0);
    pPendingI16 = in_pFrames;
    uPendingSkip = in_uSkip;
    pendingLerp = PendingLerpStart{in_uPos, {in_pLast[0], NumChannels() > 1 ? in_pLast[1] : (VxInt16)0}};
    uValidFrames = uMaxFrames;
  }
  // The start a deferred buffer read at a step keeps (uPendingSkip set).
  const PendingLerpStart& PendingLerp() const { return pendingLerp; }
  // This copy no longer carries the deferral (another copy does, or the block is reused).
  void DropPendingI16() { pPendingI16 = nullptr; }
  // Writes the floats of a deferred buffer (exactly as the resampler's unity-pitch copy or its
  // fixed-step kernel would have) and ends the deferral; nothing otherwise. No allocation, no lock; the caller is the
  // buffer's only reader at that moment.
  void MaterializePendingI16() const {
    if (pPendingI16) MaterializeNow();
  }
  VxUInt16 MaxFrames() const { return uMaxFrames; }
  VxUInt32 NumChannels() const { return channelConfig.uNumChannels; }
  VxChannelConfig GetChannelConfig() const { return channelConfig; }
  bool HasLFE() const { return channelConfig.HasLFE(); }

  // Channel in_uIndex of a deinterleaved buffer (below the channel count).
  VxReal32* GetChannel(VxUInt32 in_uIndex) {
    VX_ASSERT(in_uIndex < NumChannels());
    MaterializePendingI16();
    return static_cast<VxReal32*>(pData) + (size_t)in_uIndex * uMaxFrames;
  }
  const VxReal32* GetChannel(VxUInt32 in_uIndex) const {
    VX_ASSERT(in_uIndex < NumChannels());
    MaterializePendingI16();
    return static_cast<const VxReal32*>(pData) + (size_t)in_uIndex * uMaxFrames;
  }
  // Frame in_uFrame of channel in_uChannel of a deinterleaved buffer, read from the deferred
  // 16-bit frames when there are some (the same value as the floats they stand for).
  VxReal32 SampleAt(VxUInt32 in_uChannel, VxUInt32 in_uFrame) const {
    VX_ASSERT(in_uChannel < NumChannels() && in_uFrame < uMaxFrames);
    if (pPendingI16) {
      if (uPendingSkip) return PendingLerpAt(in_uChannel, in_uFrame);
      return (VxReal32)pPendingI16[(size_t)in_uFrame * NumChannels() + in_uChannel] * (1.0f / 32768.0f);
    }
    return static_cast<const VxReal32*>(pData)[(size_t)in_uChannel * uMaxFrames + in_uFrame];
  }
  void* GetInterleavedData() { return pData; }
  const void* GetInterleavedData() const { return pData; }

  // Points the buffer at one contiguous interleaved block.
  void AttachInterleavedData(void* in_pData, VxUInt16 in_uMaxFrames, VxUInt16 in_uValidFrames,
                             VxChannelConfig in_channelConfig) {
    pData = in_pData;
    pPendingI16 = nullptr;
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
    pPendingI16 = nullptr;
    uValidFrames = 0;
  }
  // Zeroes every channel's frames past the valid ones (deinterleaved float) and makes all valid.
  // A full buffer, the common case, is told inline.
  // A full buffer is left unwritten: a voice's buffer feeding several busses is read by their
  // jobs at once, readied (padded) before them.
  void ZeroPadToMaxFrames() {
    if (uValidFrames == uMaxFrames) return;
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

 private:
  void MaterializeNow() const;
  VxReal32 PendingLerpAt(VxUInt32 in_uChannel, VxUInt32 in_uFrame) const;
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
