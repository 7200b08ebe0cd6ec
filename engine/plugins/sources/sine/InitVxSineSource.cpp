// The sine source's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/sources/sine/VxFXSrcSine.h"
#include "plugins/sources/sine/VxFXSrcSineParams.h"

VX::PluginRegistration SineSourceRegistration(VxPluginTypeSource, VXCOMPANYID_CORVANE, VX_PLUGINID_SINE,
                                              CreateSineSource, CreateSineSourceParams);
