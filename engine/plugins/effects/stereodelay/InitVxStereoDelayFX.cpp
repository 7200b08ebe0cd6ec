// The stereo delay effect's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/stereodelay/VxStereoDelayFX.h"
#include "plugins/effects/stereodelay/VxStereoDelayFXParams.h"

VX::PluginRegistration VxStereoDelayFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_STEREO_DELAY,
                                                   CreateVxStereoDelayFX, CreateVxStereoDelayFXParams);
