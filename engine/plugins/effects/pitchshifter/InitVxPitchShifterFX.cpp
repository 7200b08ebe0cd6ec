// The pitch shifter's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFX.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFXParams.h"

VX::PluginRegistration VxPitchShifterFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_PITCH_SHIFTER,
                                                    CreateVxPitchShifterFX, CreateVxPitchShifterFXParams);
