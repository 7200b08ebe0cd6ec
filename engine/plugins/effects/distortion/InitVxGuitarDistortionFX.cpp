// The guitar distortion's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/distortion/VxGuitarDistortionFX.h"
#include "plugins/effects/distortion/VxGuitarDistortionFXParams.h"

VX::PluginRegistration VxGuitarDistortionFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE,
                                                        VX_PLUGINID_GUITAR_DISTORTION, CreateVxGuitarDistortionFX,
                                                        CreateVxGuitarDistortionFXParams);
