// The delay effect's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/delay/VxDelayFX.h"
#include "plugins/effects/delay/VxDelayFXParams.h"

VX::PluginRegistration VxDelayFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_DELAY, CreateVxDelayFX,
                                             CreateVxDelayFXParams);
