#include "plugins/effects/VxBuiltInEffects.h"

VX::PluginRegistration* const g_VxBuiltInEffectRegistrations[] = {
    &VxDelayFXRegistration,
    &VxGainFXRegistration,
    &VxCompressorFXRegistration,
    &VxExpanderFXRegistration,
    &VxPeakLimiterFXRegistration,
    &VxMeterFXRegistration,
    &VxRecorderFXRegistration,
    &Vx3DAudioBedMixerFXRegistration,
};
const VxUInt32 g_uNumVxBuiltInEffectRegistrations =
    sizeof(g_VxBuiltInEffectRegistrations) / sizeof(g_VxBuiltInEffectRegistrations[0]);
