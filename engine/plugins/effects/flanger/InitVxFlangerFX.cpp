// The flanger effect's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/flanger/VxFlangerFX.h"
#include "plugins/effects/flanger/VxFlangerFXParams.h"

VX::PluginRegistration VxFlangerFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_FLANGER,
                                               CreateVxFlangerFX, CreateVxFlangerFXParams);
