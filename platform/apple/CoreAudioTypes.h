// Core Audio's plain records as the engine's Apple sinks use them: stream descriptions, buffer
// lists and channel layouts. Written from their documented byte layouts; plain data, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VXAPPLE {

typedef std::uint32_t AudioFormatID;
typedef std::uint32_t AudioFormatFlags;
typedef std::uint32_t AudioChannelLayoutTag;
typedef std::uint32_t AudioChannelLabel;
typedef std::uint32_t AudioChannelBitmap;
typedef std::uint32_t AudioChannelFlags;
typedef std::uint32_t AudioUnitRenderActionFlags;

// The layout tag's two special values; any other tag names a layout and carries its channel
// count in the low 16 bits.
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_UseChannelDescriptions = 0;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_UseChannelBitmap = 0x10000;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Mono = 0x640001;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Stereo = 0x650002;
// Higher-order ambisonics, ACN order, SN3D normalisation: this tag plus the channel count.
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_HOA_ACN_SN3D = 0xBE0000;
constexpr AudioChannelLabel kAudioChannelLabel_Unused = 0;
constexpr AudioChannelLabel kAudioChannelLabel_Unknown = 0xFFFFFFFF;

constexpr AudioFormatID kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'
constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 0x1;
constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 0x8;
constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 0x20;

struct AudioStreamBasicDescription {
  double mSampleRate;
  AudioFormatID mFormatID;
  AudioFormatFlags mFormatFlags;
  std::uint32_t mBytesPerPacket;
  std::uint32_t mFramesPerPacket;
  std::uint32_t mBytesPerFrame;
  std::uint32_t mChannelsPerFrame;
  std::uint32_t mBitsPerChannel;
  std::uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "40-byte stream description");

struct AudioBuffer {
  std::uint32_t mNumberChannels;
  std::uint32_t mDataByteSize;
  void* mData;
};

// Variable length: mNumberBuffers buffers follow (one is declared).
struct AudioBufferList {
  std::uint32_t mNumberBuffers;
  AudioBuffer mBuffers[1];
};
inline size_t AudioBufferListSize(std::uint32_t in_uBuffers) {
  return offsetof(AudioBufferList, mBuffers) + (size_t)(in_uBuffers ? in_uBuffers : 1) * sizeof(AudioBuffer);
}

struct SMPTETime {
  std::int16_t mSubframes;
  std::int16_t mSubframeDivisor;
  std::uint32_t mCounter;
  std::uint32_t mType;
  std::uint32_t mFlags;
  std::int16_t mHours;
  std::int16_t mMinutes;
  std::int16_t mSeconds;
  std::int16_t mFrames;
};
static_assert(sizeof(SMPTETime) == 24, "24-byte SMPTE time");

// The platform hands its own time stamps to the callbacks by address: the layout is the
// platform's, SMPTE time included, whether or not a field is read.
struct AudioTimeStamp {
  double mSampleTime;
  std::uint64_t mHostTime;
  double mRateScalar;
  std::uint64_t mWordClockTime;
  SMPTETime mSMPTETime;
  std::uint32_t mFlags;
  std::uint32_t mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64, "64-byte time stamp");

struct AudioChannelDescription {
  AudioChannelLabel mChannelLabel;
  AudioChannelFlags mChannelFlags;
  float mCoordinates[3];
};
static_assert(sizeof(AudioChannelDescription) == 20, "20-byte channel description");

// Variable length: mNumberChannelDescriptions descriptions follow (one is declared); its byte
// size is 12 + 20 per description.
struct AudioChannelLayout {
  AudioChannelLayoutTag mChannelLayoutTag;
  AudioChannelBitmap mChannelBitmap;
  std::uint32_t mNumberChannelDescriptions;
  AudioChannelDescription mChannelDescriptions[1];
};
static_assert(offsetof(AudioChannelLayout, mChannelDescriptions) == 12, "12-byte layout header");
inline size_t AudioChannelLayoutSize(std::uint32_t in_uDescriptions) {
  return 12 + (size_t)in_uDescriptions * sizeof(AudioChannelDescription);
}

}  // namespace VXAPPLE
