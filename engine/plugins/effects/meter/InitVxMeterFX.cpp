// The meter's registration record, linked into the static plug-in list at load time; its global
// callback hook brings the meter manager into every audio frame.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/meter/VxMeterFX.h"
#include "plugins/effects/meter/VxMeterFXParams.h"

VX::PluginRegistration VxMeterFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_METER, CreateVxMeterFX,
                                             CreateVxMeterFXParams, VxMeterFXRegisterCallback);
