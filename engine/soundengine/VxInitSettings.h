// VxInitSettings: what the sound engine is started with (queue and frame sizes, monitor queue,
// job manager, bank and audio threads, hooks). The engine keeps its own copy from Init to Term.
#pragma once

#include "base/VxAssert.h"
#include "base/VxOutputSettings.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxPlatformInitSettings.h"

typedef void (*VxBackgroundMusicChangeFunc)(bool in_bBackgroundMusicMuted, void* in_pCookie);
typedef void (*VxInstrumentationPushFunc)(VxUInt32 in_uCategory, const char* in_pszName);
typedef void (*VxInstrumentationPopFunc)();
typedef void (*VxInstrumentationMarkerFunc)(VxUInt32 in_uCategory, const char* in_pszName);

struct VxInitSettings {
  VxAssertHook pAssertHook;
  VxUInt32 uMaxNumberOfPositioningPaths;
  VxUInt32 uCommandQueueSize;
  bool bEnableGameSyncPreparation;
  VxUInt32 uContinuousPlaybackLookAhead;
  VxUInt32 uNumSamplesPerFrame;
  VxUInt32 uMonitorQueuePoolSize;
  VxUInt32 uInstrumentationBufferSize;
  VxOutputSettings mainOutputSettings;
  VxJobMgrSettings jobMgrSettings;
  VxUInt32 uMaxHardwareTimeoutMs;
  bool bUseBankMgrThread;
  bool bUseAudioThread;
  VxBackgroundMusicChangeFunc pfnBackgroundMusicChange;
  void* pBackgroundMusicChangeCookie;
  const char* szPluginLibraryPath;
  VxUInt32 eGeometryAxisConvention;
  VxReal32 fGameUnitsToMeters;
  VxUInt32 uBankReadBufferSize;
  VxReal32 fDebugOutOfRangeLimit;
  bool bDebugOutOfRangeCheckEnabled;
  VxInstrumentationPushFunc pfnInstrumentationPushTimer;
  VxInstrumentationPopFunc pfnInstrumentationPopTimer;
  VxInstrumentationMarkerFunc pfnInstrumentationPostMarker;
};
