// The tone generator's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/sources/tone/VxToneGen.h"
#include "plugins/sources/tone/VxToneGenParams.h"

VX::PluginRegistration VxToneSourceRegistration(VxPluginTypeSource, VXCOMPANYID_CORVANE, VX_PLUGINID_TONE,
                                                VxCreateToneSource, VxCreateToneSourceParams);
