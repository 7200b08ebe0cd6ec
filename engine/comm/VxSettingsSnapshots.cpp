/*
 * Converts the engine's start-up settings to and from packed records. An Update clears its record
 * and then copies or narrows the settings into it; the matching Retrieve lays the record's values
 * over a set of defaults, so settings the record does not carry come back as defaults, not as they
 * were. Both halves of a pair name the same fields by hand, so a field added to one must be added
 * to the other and to the layout checks in the header. The functions report no failure, and the
 * connection pair alone depends on a global, g_pCommCentral.
 */
#include "comm/VxSettingsSnapshots.h"

#include <cstring>

#include "comm/VxComm.h"
#include "comm/VxCommCentral.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/VxStreamMgr.h"

namespace VxMonitorData {

namespace {
// Padding and bytes no field fills travel as zeros.
template <class T>
void Zero(T& out_rec) {
  // Clears the whole object, gaps between members included, which assigning the fields one by one
  // would not do. In InitSettingsData, for example, a one-byte flag sits at offset 8 and the next
  // field at 12, so bytes 9 to 11 are written here and nowhere else.
  std::memset(static_cast<void*>(&out_rec), 0, sizeof(T));
}
}  // namespace

void MemSettingsData::Update(const VxMemSettings& in_settings) {
  // Has to come before the assignments, since it wipes the whole record; the same holds in the
  // other Update functions.
  Zero(*this);
  uMemoryLimit = in_settings.uMemoryLimit;
}

void MemSettingsData::Retrieve(VxMemSettings& out_settings) const {
  // Defaults go in first because this call fills the structure the next line then corrects; in the
  // opposite order the recorded limit could be lost.
  VX::MemoryMgr::GetDefaultSettings(out_settings);
  out_settings.uMemoryLimit = uMemoryLimit;
}

// Flattens the nested main-output and job-manager settings into one flat record. Settings with no
// field here are dropped without notice.
void InitSettingsData::Update(const VxInitSettings& in_settings) {
  Zero(*this);
  uMaxNumberOfPositioningPaths = in_settings.uMaxNumberOfPositioningPaths;
  uCommandQueueSize = in_settings.uCommandQueueSize;
  // Flags are stored as exactly 0 or 1 in one byte, so the record does not depend on how a bool is
  // represented.
  bEnableGameSyncPreparation = in_settings.bEnableGameSyncPreparation ? 1 : 0;
  uContinuousPlaybackLookAhead = in_settings.uContinuousPlaybackLookAhead;
  uNumSamplesPerFrame = in_settings.uNumSamplesPerFrame;
  uMonitorQueuePoolSize = in_settings.uMonitorQueuePoolSize;
  uAudioDeviceShareset = in_settings.mainOutputSettings.audioDeviceShareset;
  uDeviceID = in_settings.mainOutputSettings.idDevice;
  uPanningRule = (VxUInt8)in_settings.mainOutputSettings.ePanningRule;
  // The channel configuration travels as the 32-bit word its own Serialize yields; Retrieve must
  // undo it with the matching Deserialize, not with a plain assignment.
  uChannelConfig = in_settings.mainOutputSettings.channelConfig.Serialize();
  uMaxHardwareTimeoutMs = in_settings.uMaxHardwareTimeoutMs;
  bUseBankMgrThread = in_settings.bUseBankMgrThread ? 1 : 0;
  bUseAudioThread = in_settings.bUseAudioThread ? 1 : 0;
  // Only the low 8 bits survive: a value of 300 would be stored, and later retrieved, as 44.
  uGeometryAxisConvention = (VxUInt8)in_settings.eGeometryAxisConvention;
  fGameUnitsToMeters = in_settings.fGameUnitsToMeters;
  // The array takes bytes 52 to 63 of the record, which is three 4-byte entries. Changing
  // VX_NUM_EXTERNAL_JOB_TYPES moves the fields after it and trips the layout assertion in the
  // header.
  for (VxUInt32 i = 0; i < VX_NUM_EXTERNAL_JOB_TYPES; ++i) uMaxWorkers[i] = in_settings.jobMgrSettings.uMaxWorkers[i];
  uInitialSlabCount = in_settings.jobMgrSettings.uInitialSlabCount;
  uSlabSize = in_settings.jobMgrSettings.uSlabSize;
  uBankReadBufferSize = in_settings.uBankReadBufferSize;
}

void InitSettingsData::Retrieve(VxInitSettings& out_settings) const {
  // Supplies values for the settings the record lacks, so the result is a usable approximation of
  // the original start-up settings and not an exact copy.
  VX::SoundEngine::GetDefaultInitSettings(out_settings);
  out_settings.uMaxNumberOfPositioningPaths = uMaxNumberOfPositioningPaths;
  out_settings.uCommandQueueSize = uCommandQueueSize;
  out_settings.bEnableGameSyncPreparation = bEnableGameSyncPreparation != 0;
  out_settings.uContinuousPlaybackLookAhead = uContinuousPlaybackLookAhead;
  out_settings.uNumSamplesPerFrame = uNumSamplesPerFrame;
  out_settings.uMonitorQueuePoolSize = uMonitorQueuePoolSize;
  out_settings.mainOutputSettings.audioDeviceShareset = uAudioDeviceShareset;
  out_settings.mainOutputSettings.idDevice = uDeviceID;
  out_settings.mainOutputSettings.ePanningRule = (VxPanningRule)uPanningRule;
  out_settings.mainOutputSettings.channelConfig.Deserialize(uChannelConfig);
  out_settings.uMaxHardwareTimeoutMs = uMaxHardwareTimeoutMs;
  // Any nonzero byte counts as true, though Update writes only 0 or 1.
  out_settings.bUseBankMgrThread = bUseBankMgrThread != 0;
  out_settings.bUseAudioThread = bUseAudioThread != 0;
  out_settings.eGeometryAxisConvention = uGeometryAxisConvention;
  out_settings.fGameUnitsToMeters = fGameUnitsToMeters;
  for (VxUInt32 i = 0; i < VX_NUM_EXTERNAL_JOB_TYPES; ++i) out_settings.jobMgrSettings.uMaxWorkers[i] = uMaxWorkers[i];
  out_settings.jobMgrSettings.uInitialSlabCount = uInitialSlabCount;
  out_settings.jobMgrSettings.uSlabSize = uSlabSize;
  out_settings.uBankReadBufferSize = uBankReadBufferSize;
}

// Keeps two of the port settings and the communication system; whatever else the connection
// settings hold is not recorded.
void CommSettingsData::Update(const VxCommSettings& in_settings) {
  Zero(*this);
  uDiscoveryBroadcast = in_settings.ports.uDiscoveryBroadcast;
  uCommand = in_settings.ports.uCommand;
  eCommSystem = in_settings.eCommSystem;
}

void CommSettingsData::Retrieve(VxCommSettings& out_settings) const {
  // Without a communication central the defaults are skipped, and members outside the three below
  // keep what the caller had in them. A caller that may run in that state should pass a structure
  // it has already initialised.
  if (g_pCommCentral) VX::Comm::GetDefaultInitSettings(out_settings);
  out_settings.ports.uDiscoveryBroadcast = uDiscoveryBroadcast;
  out_settings.ports.uCommand = uCommand;
  out_settings.eCommSystem = eCommSystem;
}

// The device ID comes as a separate argument and is stored beside the settings, so that records of
// several devices can be told apart.
void DeviceSettingsData::Update(const VxDeviceSettings& in_settings, VxDeviceID in_deviceID) {
  Zero(*this);
  uDeviceID = in_deviceID;
  uIOMemorySize = in_settings.uIOMemorySize;
  uIOMemoryAlignment = in_settings.uIOMemoryAlignment;
  uIOMemoryAttributes = in_settings.uIOMemoryAttributes;
  uGranularity = in_settings.uGranularity;
  // Copied as raw bytes into a byte array, which keeps the record's layout free of that
  // structure's alignment. The size is the array's, 24 bytes, and the header asserts that the
  // structure has the same size. The 8 reserved bytes that follow stay zero from the clearing
  // above.
  std::memcpy(aThreadProperties, &in_settings.threadProperties, sizeof(aThreadProperties));
  fTargetAutoStmBufferLength = in_settings.fTargetAutoStmBufferLength;
  uMaxConcurrentIO = in_settings.uMaxConcurrentIO;
  bUseStreamCache = in_settings.bUseStreamCache ? 1 : 0;
  uMaxCachePinnedBytes = in_settings.uMaxCachePinnedBytes;
}

// Returns the device ID through its own output, mirroring Update. The reserved bytes are not read.
void DeviceSettingsData::Retrieve(VxDeviceSettings& out_settings, VxDeviceID& out_deviceID) const {
  out_deviceID = uDeviceID;
  VX::StreamMgr::GetDefaultDeviceSettings(out_settings);
  out_settings.uIOMemorySize = uIOMemorySize;
  out_settings.uIOMemoryAlignment = uIOMemoryAlignment;
  out_settings.uIOMemoryAttributes = uIOMemoryAttributes;
  out_settings.uGranularity = uGranularity;
  // Must follow the defaults call, as it replaces the whole thread-properties structure and not
  // single members.
  std::memcpy(&out_settings.threadProperties, aThreadProperties, sizeof(aThreadProperties));
  out_settings.fTargetAutoStmBufferLength = fTargetAutoStmBufferLength;
  out_settings.uMaxConcurrentIO = uMaxConcurrentIO;
  out_settings.bUseStreamCache = bUseStreamCache != 0;
  out_settings.uMaxCachePinnedBytes = uMaxCachePinnedBytes;
}

// Carries a single ratio; the other music settings are left to the defaults in Retrieve.
void MusicSettingsData::Update(const VxMusicSettings& in_settings) {
  Zero(*this);
  fStreamingLookAheadRatio = in_settings.fStreamingLookAheadRatio;
}

void MusicSettingsData::Retrieve(VxMusicSettings& out_settings) const {
  VX::MusicEngine::GetDefaultInitSettings(out_settings);
  out_settings.fStreamingLookAheadRatio = fStreamingLookAheadRatio;
}

// Beyond the copied fields, the reserved byte at offset 39 and the 16 bytes from offset 40 are
// left as the zeros written first.
void SpatialAudioInitSettingsData::Update(const VxSpatialAudioInitSettings& in_settings) {
  Zero(*this);
  uMaxSoundPropagationDepth = in_settings.uMaxSoundPropagationDepth;
  fMovementThreshold = in_settings.fMovementThreshold;
  uNumberOfPrimaryRays = in_settings.uNumberOfPrimaryRays;
  uMaxReflectionOrder = in_settings.uMaxReflectionOrder;
  uMaxDiffractionOrder = in_settings.uMaxDiffractionOrder;
  uMaxEmitterRoomAuxSends = in_settings.uMaxEmitterRoomAuxSends;
  fMaxPathLength = in_settings.fMaxPathLength;
  fCPULimitPercentage = in_settings.fCPULimitPercentage;
  uLoadBalancingSpread = in_settings.uLoadBalancingSpread;
  // The order is reduced to a yes or no, so the number itself is lost: an order of 3 is stored as
  // 1, and Retrieve gives back 1.
  bDiffractionOnReflections = in_settings.uDiffractionOnReflectionsOrder != 0 ? 1 : 0;
  bEnableGeometricDiffractionAndTransmission = in_settings.bEnableGeometricDiffractionAndTransmission ? 1 : 0;
  bCalcEmitterVirtualPosition = in_settings.bCalcEmitterVirtualPosition ? 1 : 0;
}

void SpatialAudioInitSettingsData::Retrieve(VxSpatialAudioInitSettings& out_settings) const {
  // The defaults come from the structure's own constructor here, not from an engine call as in the
  // other Retrieve functions, and the assignment replaces everything the caller had in it.
  out_settings = VxSpatialAudioInitSettings();
  out_settings.uMaxSoundPropagationDepth = uMaxSoundPropagationDepth;
  out_settings.fMovementThreshold = fMovementThreshold;
  out_settings.uNumberOfPrimaryRays = uNumberOfPrimaryRays;
  out_settings.uMaxReflectionOrder = uMaxReflectionOrder;
  out_settings.uMaxDiffractionOrder = uMaxDiffractionOrder;
  out_settings.uMaxEmitterRoomAuxSends = uMaxEmitterRoomAuxSends;
  out_settings.fMaxPathLength = fMaxPathLength;
  out_settings.fCPULimitPercentage = fCPULimitPercentage;
  out_settings.uLoadBalancingSpread = uLoadBalancingSpread;
  // Yields the smallest order that still means enabled, since the record cannot tell 1 from any
  // higher order.
  out_settings.uDiffractionOnReflectionsOrder = bDiffractionOnReflections ? 1u : 0u;
  out_settings.bEnableGeometricDiffractionAndTransmission = bEnableGeometricDiffractionAndTransmission != 0;
  out_settings.bCalcEmitterVirtualPosition = bCalcEmitterVirtualPosition != 0;
}

}  // namespace VxMonitorData
