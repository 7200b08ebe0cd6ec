// The built-in source plug-ins' registration records (defined in each source's own folder),
// named by the built-in registration table so that a static link keeps them.
#pragma once

#include "bus/VxPluginTypes.h"

extern VX::PluginRegistration SineSourceRegistration;
extern VX::PluginRegistration VxSilenceSourceRegistration;
extern VX::PluginRegistration VxAudioInputSourceRegistration;
extern VX::PluginRegistration VxToneSourceRegistration;
extern VX::PluginRegistration VxQuorvelRegistration;
