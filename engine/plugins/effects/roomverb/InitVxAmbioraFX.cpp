// The room reverb's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/roomverb/VxAmbioraFX.h"
#include "plugins/effects/roomverb/VxAmbioraFXParams.h"

VX::PluginRegistration VxAmbioraFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_ROOM_REVERB,
                                               CreateVxAmbioraFX, CreateVxAmbioraFXParams);
