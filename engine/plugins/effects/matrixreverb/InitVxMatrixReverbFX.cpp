// The matrix reverb's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/matrixreverb/VxFDNReverbFX.h"
#include "plugins/effects/matrixreverb/VxFDNReverbFXParams.h"

VX::PluginRegistration VxMatrixReverbFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_MATRIX_REVERB,
                                                    CreateVxMatrixReverbFX, CreateVxMatrixReverbFXParams);
