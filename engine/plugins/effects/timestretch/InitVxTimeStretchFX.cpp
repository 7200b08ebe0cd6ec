// The time stretch's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/timestretch/VxTimeStretchFX.h"
#include "plugins/effects/timestretch/VxTimeStretchFXParams.h"

VX::PluginRegistration VxTimeStretchFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_TIME_STRETCH,
                                                   CreateVxTimeStretchFX, CreateVxTimeStretchFXParams);
