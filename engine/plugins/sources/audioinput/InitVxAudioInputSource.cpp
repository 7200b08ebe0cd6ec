// The audio input source's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/sources/audioinput/VxFXSrcAudioInput.h"
#include "plugins/sources/audioinput/VxFXSrcAudioInputParams.h"

VX::PluginRegistration VxAudioInputSourceRegistration(VxPluginTypeSource, VXCOMPANYID_CORVANE, VX_PLUGINID_AUDIO_INPUT,
                                                      CreateAudioInputSource, CreateAudioInputSourceParams);
