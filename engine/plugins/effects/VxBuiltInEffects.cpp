/*
 * Puts the addresses of the built-in registration records, effects and sources alike, into one
 * constant table and exports its length beside it.
 */
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/sources/VxBuiltInSources.h"

// A const array at namespace scope would be local to its object file; the extern declaration in
// the included header gives it external linkage.
VX::PluginRegistration* const g_VxBuiltInEffectRegistrations[] = {
    &VxDelayFXRegistration,
    &VxGainFXRegistration,
    &VxTremoloFXRegistration,
    &VxFlangerFXRegistration,
    &VxStereoDelayFXRegistration,
    &VxAmbioraFXRegistration,
    &VxMatrixReverbFXRegistration,
    &VxGuitarDistortionFXRegistration,
    &VxParametricEQFXRegistration,
    &VxHarmonizerFXRegistration,
    &VxTimeStretchFXRegistration,
    &VxPitchShifterFXRegistration,
    &VxCompressorFXRegistration,
    &VxExpanderFXRegistration,
    &VxPeakLimiterFXRegistration,
    &VxMeterFXRegistration,
    &VxRecorderFXRegistration,
    &Vx3DAudioBedMixerFXRegistration,
    &SineSourceRegistration,
    &VxSilenceSourceRegistration,
    &VxAudioInputSourceRegistration,
    &VxToneSourceRegistration,
    &VxQuorvelRegistration,
};
// The header declares the table without a size, so sizeof works only here, where the array is
// complete; the count follows when an entry is added.
const VxUInt32 g_uNumVxBuiltInEffectRegistrations =
    sizeof(g_VxBuiltInEffectRegistrations) / sizeof(g_VxBuiltInEffectRegistrations[0]);
