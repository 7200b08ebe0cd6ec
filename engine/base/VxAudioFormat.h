// VxAudioFormat: the sample format of a source or buffer (rate, channel layout, sample size, sample
// type, interleaving), as media headers and codecs describe it. Plain value type: never allocates.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"

// Sample types.
constexpr VxUInt32 VX_INT = 0;    // signed integer samples
constexpr VxUInt32 VX_FLOAT = 1;  // 32-bit float samples
// Interleave IDs.
constexpr VxUInt32 VX_INTERLEAVED = 0;     // frame after frame, one sample per channel
constexpr VxUInt32 VX_NONINTERLEAVED = 1;  // channel after channel

struct VxAudioFormat {
  VxUInt32 uSampleRate;  // Hz
  VxChannelConfig channelConfig;
  // One 32-bit word of bit fields.
  VxUInt32 uBitsPerSample : 6;
  VxUInt32 uBlockAlign : 10;  // bytes of one sample frame
  VxUInt32 uTypeID : 2;       // VX_INT or VX_FLOAT
  VxUInt32 uInterleaveID : 1; // VX_INTERLEAVED or VX_NONINTERLEAVED
  VxUInt32 uReserved : 13;

  VxAudioFormat()
      : uSampleRate(0), channelConfig(), uBitsPerSample(0), uBlockAlign(0), uTypeID(0), uInterleaveID(0), uReserved(0) {}

  void SetAll(VxUInt32 in_uSampleRate, VxChannelConfig in_channelConfig, VxUInt32 in_uBitsPerSample,
              VxUInt32 in_uBlockAlign, VxUInt32 in_uTypeID, VxUInt32 in_uInterleaveID) {
    uSampleRate = in_uSampleRate;
    channelConfig = in_channelConfig;
    uBitsPerSample = in_uBitsPerSample & 0x3F;
    uBlockAlign = in_uBlockAlign & 0x3FF;
    uTypeID = in_uTypeID & 0x3;
    uInterleaveID = in_uInterleaveID & 0x1;
    uReserved = 0;
  }

  VxUInt32 GetNumChannels() const { return channelConfig.uNumChannels; }
  VxUInt32 GetBitsPerSample() const { return uBitsPerSample; }
  VxUInt32 GetBlockAlign() const { return uBlockAlign; }
  VxUInt32 GetTypeID() const { return uTypeID; }
  VxUInt32 GetInterleaveID() const { return uInterleaveID; }
};

static_assert(sizeof(VxAudioFormat) == 12, "VxAudioFormat is three 32-bit words");
