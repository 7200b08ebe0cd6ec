// The Quorvel synthesizer's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/sources/quorvel/VxQuorvel.h"
#include "plugins/sources/quorvel/VxQuorvelParams.h"

VX::PluginRegistration VxQuorvelRegistration(VxPluginTypeSource, VXCOMPANYID_CORVANE, VX_PLUGINID_SYNTHESIZER,
                                             CreateVxQuorvel, CreateVxQuorvelParams);
