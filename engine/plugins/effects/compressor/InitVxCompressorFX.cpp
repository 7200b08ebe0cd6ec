// The compressor's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/compressor/VxDynamicsFX.h"

VX::PluginRegistration VxCompressorFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_COMPRESSOR,
                                                  CreateVxCompressorFX, CreateVxCompressorFXParams);
