// VxPlatformInitSettings: the platform part of the engine's init settings, owned by the lower
// engine and the output (audio session, sink, thread properties, refill count).
#pragma once

#include "base/VxPlatform.h"
#include "base/VxTypes.h"

struct VxPlatformInitSettings {
  VxThreadProperties threadLEngine;  // the audio thread
  VxThreadProperties threadOutputMgr;  // the output manager's suspended-state thread
  VxThreadProperties threadBankManager;
  VxThreadProperties threadMonitor;
  VxUInt32 uSampleRate;
  VxUInt16 uNumRefillsInVoice;  // buffers a clock-paced pass may catch up at most
  bool bVerboseSink;
  // The iOS audio session the output asks for (values of the session's own enumerations).
  VxUInt32 eAudioSessionCategory;         // 0 ambient, 1 solo ambient, 2 play and record, 3 playback
  VxUInt32 eAudioSessionCategoryOptions;  // bit set: mix with others, duck others, allow bluetooth, default to speaker
  VxUInt32 eAudioSessionMode;             // 0 default, then voice chat, game chat, ...
  VxUInt32 eAudioAPI;                     // bit 0 AVAudioEngine, bit 1 AudioUnit
};
