// VxOutputSettings: which audio device an output uses (its audio-device share set and device ID),
// how it pans and its channel configuration. Plain record, copied whole.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"

enum VxPanningRule : VxUInt32 {
  VxPanningRule_Speakers = 0,
  VxPanningRule_Headphones = 1,
};

struct VxOutputSettings {
  VxUniqueID audioDeviceShareset;  // ID of the audio-device share set; 0 = the default one
  VxUInt32 idDevice;               // device ID within the share set's device kind
  VxPanningRule ePanningRule;
  VxChannelConfig channelConfig;   // 0 = the device's own configuration

  VxOutputSettings() : audioDeviceShareset(0), idDevice(0), ePanningRule(VxPanningRule_Speakers), channelConfig() {}

  // The share-set ID is the name's ID (GetIDFromString); a null name gives 0. Does not allocate.
  VxOutputSettings(const char* in_szDeviceShareSet, VxUInt32 in_idDevice = 0,
                   VxChannelConfig in_channelConfig = VxChannelConfig(),
                   VxPanningRule in_ePanning = VxPanningRule_Speakers);
  // Wide form: the name is first narrowed to at most 259 characters.
  VxOutputSettings(const wchar_t* in_szDeviceShareSet, VxUInt32 in_idDevice = 0,
                   VxChannelConfig in_channelConfig = VxChannelConfig(),
                   VxPanningRule in_ePanning = VxPanningRule_Speakers);
};

static_assert(sizeof(VxOutputSettings) == 16, "four 32-bit fields");
