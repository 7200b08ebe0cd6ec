// The parametric EQ's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/parameq/VxParametricEQFX.h"
#include "plugins/effects/parameq/VxParametricEQFXParams.h"

VX::PluginRegistration VxParametricEQFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_PARAMETRIC_EQ,
                                                    CreateVxParametricEQFX, CreateVxParametricEQFXParams);
