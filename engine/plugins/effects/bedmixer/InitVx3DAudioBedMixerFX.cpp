// The bed mixer's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/bedmixer/Vx3DAudioBedMixerFX.h"
#include "plugins/effects/bedmixer/Vx3DAudioBedMixerFXParams.h"

VX::PluginRegistration Vx3DAudioBedMixerFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE,
                                                       VX_PLUGINID_AUDIO_BED_MIXER, CreateVx3DAudioBedMixerFX,
                                                       CreateVx3DAudioBedMixerFXParams);
