// The settings snapshots: how the engine was started (memory, sound engine, connection, each
// streaming device, music, spatial audio), copied into compact records that travel in type-55
// monitor items right after the item's 4-byte header (sub-kinds 0 to 5) and are kept in captures.
// Update fills a snapshot from the settings; Retrieve rebuilds the settings from their defaults
// and what the snapshot carries. The layouts are a wire and file format: little-endian, fixed
// offsets (checked below), padding zeroed by Update. Plain records; nothing allocates.
#pragma once

#include <cstddef>

#include "base/VxTypes.h"
#include "comm/VxCommSettings.h"
#include "jobs/VxJobMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorData.h"
#include "music/VxMusicEngine.h"
#include "soundengine/VxInitSettings.h"
#include "spatial/VxSpatialAudioInitSettings.h"
#include "stream/VxStreamTypes.h"

namespace VxMonitorData {

#pragma pack(push, 4)

// Sub-kind 0.
struct MemSettingsData {
  VxUInt64 uMemoryLimit;  // 0 = none

  void Update(const VxMemSettings& in_settings);
  void Retrieve(VxMemSettings& out_settings) const;
};

// Sub-kind 1.
struct InitSettingsData {
  VxUInt32 uMaxNumberOfPositioningPaths;
  VxUInt32 uCommandQueueSize;
  VxUInt8 bEnableGameSyncPreparation;
  VxUInt32 uContinuousPlaybackLookAhead;
  VxUInt32 uNumSamplesPerFrame;
  VxUInt32 uMonitorQueuePoolSize;
  VxUInt32 uAudioDeviceShareset;  // main output
  VxUInt32 uDeviceID;             // main output
  VxUInt8 uPanningRule;           // main output
  VxUInt32 uChannelConfig;        // main output, packed
  VxUInt32 uMaxHardwareTimeoutMs;
  VxUInt8 bUseBankMgrThread;
  VxUInt8 bUseAudioThread;
  VxUInt8 uGeometryAxisConvention;  // cut to 8 bits
  VxReal32 fGameUnitsToMeters;
  VxUInt32 uMaxWorkers[VX_NUM_EXTERNAL_JOB_TYPES];
  VxUInt32 uInitialSlabCount;
  VxUInt32 uSlabSize;
  VxUInt32 uBankReadBufferSize;

  void Update(const VxInitSettings& in_settings);
  void Retrieve(VxInitSettings& out_settings) const;
};

// Sub-kind 2.
struct CommSettingsData {
  VxUInt16 uDiscoveryBroadcast;
  VxUInt16 uCommand;
  VxUInt32 eCommSystem;

  void Update(const VxCommSettings& in_settings);
  // From the connection's defaults when a communication central exists; otherwise only the
  // three fields carried are written.
  void Retrieve(VxCommSettings& out_settings) const;
};

// Sub-kind 3, one per streaming device.
struct DeviceSettingsData {
  VxUInt32 uDeviceID;
  VxUInt32 uIOMemorySize;
  VxUInt32 uIOMemoryAlignment;
  VxUInt32 uIOMemoryAttributes;
  VxUInt32 uGranularity;
  VxUInt8 aThreadProperties[sizeof(VxThreadProperties)];  // the record's bytes, at a 4-byte offset
  VxUInt8 aReserved[8];
  VxReal32 fTargetAutoStmBufferLength;
  VxUInt32 uMaxConcurrentIO;
  VxUInt8 bUseStreamCache;
  VxUInt32 uMaxCachePinnedBytes;

  void Update(const VxDeviceSettings& in_settings, VxDeviceID in_deviceID);
  void Retrieve(VxDeviceSettings& out_settings, VxDeviceID& out_deviceID) const;
};

// Sub-kind 4.
struct MusicSettingsData {
  VxReal32 fStreamingLookAheadRatio;

  void Update(const VxMusicSettings& in_settings);
  void Retrieve(VxMusicSettings& out_settings) const;
};

// Sub-kind 5.
struct SpatialAudioInitSettingsData {
  VxUInt32 uMaxSoundPropagationDepth;
  VxReal32 fMovementThreshold;
  VxUInt32 uNumberOfPrimaryRays;
  VxUInt32 uMaxReflectionOrder;
  VxUInt32 uMaxDiffractionOrder;
  VxUInt32 uMaxEmitterRoomAuxSends;
  VxReal32 fMaxPathLength;
  VxReal32 fCPULimitPercentage;
  VxUInt32 uLoadBalancingSpread;
  VxUInt8 bDiffractionOnReflections;  // the order only says whether: 1 when it is not 0
  VxUInt8 bEnableGeometricDiffractionAndTransmission;
  VxUInt8 bCalcEmitterVirtualPosition;
  VxUInt8 uReserved;
  VxUInt8 aZeros[16];

  void Update(const VxSpatialAudioInitSettings& in_settings);
  void Retrieve(VxSpatialAudioInitSettings& out_settings) const;
};

#pragma pack(pop)

// Every snapshot fits the 80-byte init item after its header.
constexpr VxUInt32 kSnapshotMaxSize = kInitItemSize - kItemHeaderSize;

static_assert(sizeof(MemSettingsData) == 8, "memory snapshot layout");
static_assert(offsetof(InitSettingsData, bEnableGameSyncPreparation) == 8 &&
                  offsetof(InitSettingsData, uContinuousPlaybackLookAhead) == 12 &&
                  offsetof(InitSettingsData, uAudioDeviceShareset) == 24 && offsetof(InitSettingsData, uPanningRule) == 32 &&
                  offsetof(InitSettingsData, uChannelConfig) == 36 && offsetof(InitSettingsData, bUseBankMgrThread) == 44 &&
                  offsetof(InitSettingsData, uGeometryAxisConvention) == 46 &&
                  offsetof(InitSettingsData, fGameUnitsToMeters) == 48 && offsetof(InitSettingsData, uMaxWorkers) == 52 &&
                  offsetof(InitSettingsData, uInitialSlabCount) == 64 &&
                  offsetof(InitSettingsData, uBankReadBufferSize) == 72 && sizeof(InitSettingsData) == 76,
              "init settings snapshot layout");
static_assert(offsetof(CommSettingsData, uCommand) == 2 && offsetof(CommSettingsData, eCommSystem) == 4 &&
                  sizeof(CommSettingsData) == 8,
              "connection snapshot layout");
static_assert(sizeof(VxThreadProperties) == 24 && offsetof(DeviceSettingsData, aThreadProperties) == 20 &&
                  offsetof(DeviceSettingsData, fTargetAutoStmBufferLength) == 52 &&
                  offsetof(DeviceSettingsData, uMaxConcurrentIO) == 56 && offsetof(DeviceSettingsData, bUseStreamCache) == 60 &&
                  offsetof(DeviceSettingsData, uMaxCachePinnedBytes) == 64 && sizeof(DeviceSettingsData) == 68,
              "device snapshot layout");
static_assert(sizeof(MusicSettingsData) == 4, "music snapshot layout");
static_assert(offsetof(SpatialAudioInitSettingsData, uLoadBalancingSpread) == 32 &&
                  offsetof(SpatialAudioInitSettingsData, bDiffractionOnReflections) == 36 &&
                  offsetof(SpatialAudioInitSettingsData, bCalcEmitterVirtualPosition) == 38 &&
                  offsetof(SpatialAudioInitSettingsData, aZeros) == 40 && sizeof(SpatialAudioInitSettingsData) == 56,
              "spatial-audio snapshot layout");
static_assert(sizeof(InitSettingsData) <= kSnapshotMaxSize && sizeof(DeviceSettingsData) <= kSnapshotMaxSize,
              "snapshots fit one init item");

}  // namespace VxMonitorData
