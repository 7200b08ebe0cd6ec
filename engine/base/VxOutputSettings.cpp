/*
 * Builds the settings record from a share-set name, narrow or wide, hashing nothing else: the name
 * becomes an ID during construction, so the record keeps no pointer to the text.
 */
#include "base/VxOutputSettings.h"

#include "base/VxHash.h"

VxOutputSettings::VxOutputSettings(const char* in_szDeviceShareSet, VxUInt32 in_idDevice,
                                   VxChannelConfig in_channelConfig, VxPanningRule in_ePanning)
    : audioDeviceShareset(VX::SoundEngine::GetIDFromString(in_szDeviceShareSet)),
      idDevice(in_idDevice),
      ePanningRule(in_ePanning),
      channelConfig(in_channelConfig) {}

// The argument's type selects the wide GetIDFromString overload.
VxOutputSettings::VxOutputSettings(const wchar_t* in_szDeviceShareSet, VxUInt32 in_idDevice,
                                   VxChannelConfig in_channelConfig, VxPanningRule in_ePanning)
    : audioDeviceShareset(VX::SoundEngine::GetIDFromString(in_szDeviceShareSet)),
      idDevice(in_idDevice),
      ePanningRule(in_ePanning),
      channelConfig(in_channelConfig) {}
