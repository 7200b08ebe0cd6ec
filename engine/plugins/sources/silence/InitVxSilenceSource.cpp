// The silence source's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/sources/silence/VxFXSrcSilence.h"
#include "plugins/sources/silence/VxFXSrcSilenceParams.h"

VX::PluginRegistration VxSilenceSourceRegistration(VxPluginTypeSource, VXCOMPANYID_CORVANE, VX_PLUGINID_SILENCE,
                                                   CreateVxSilenceSource, CreateVxSilenceSourceParams);
