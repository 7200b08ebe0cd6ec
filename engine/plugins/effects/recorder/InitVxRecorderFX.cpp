// The recorder's registration record, linked into the static plug-in list at load time; its
// global callback hook brings the recorder manager into every audio frame and into termination.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/recorder/VxRecorderFX.h"
#include "plugins/effects/recorder/VxRecorderFXParams.h"

VX::PluginRegistration VxRecorderFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_RECORDER,
                                                CreateVxRecorderFX, CreateVxRecorderFXParams,
                                                VxRecorderFXRegisterCallback);
