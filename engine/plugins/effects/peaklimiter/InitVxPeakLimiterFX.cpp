// The peak limiter's registration record, linked into the static plug-in list at load time.
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/peaklimiter/VxPeakLimiterFX.h"
#include "plugins/effects/peaklimiter/VxPeakLimiterFXParams.h"

VX::PluginRegistration VxPeakLimiterFXRegistration(VxPluginTypeEffect, VXCOMPANYID_CORVANE, VX_PLUGINID_PEAK_LIMITER,
                                                   CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams);
