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
};
