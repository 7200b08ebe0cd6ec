// The tremolo effect's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/tremolo/VxTremoloFX.h"
#include "plugins/effects/tremolo/VxTremoloFXParams.h"

VX::PluginRegistration VxTremoloFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_TREMOLO,
                                               CreateVxTremoloFX, CreateVxTremoloFXParams);
