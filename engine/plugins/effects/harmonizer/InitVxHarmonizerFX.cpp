// The harmonizer's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/harmonizer/VxHarmonizerFX.h"
#include "plugins/effects/harmonizer/VxHarmonizerFXParams.h"

VX::PluginRegistration VxHarmonizerFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_HARMONIZER,
                                                  CreateVxHarmonizerFX, CreateVxHarmonizerFXParams);
