// The gain effect's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/gain/VxGainFX.h"
#include "plugins/effects/gain/VxGainFXParams.h"
#include "plugins/effects/VxBuiltInEffects.h"

VX::PluginRegistration VxGainFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_GAIN, CreateVxGainFX,
                                            CreateVxGainFXParams);
