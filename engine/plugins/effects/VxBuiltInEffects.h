// The built-in effects' plug-in IDs (all of company 0; banks name an effect by its merged ID,
// CVxEffectsMgr::GetMergedID) and the one table that names every built-in registration record.
#pragma once

#include "bus/VxPluginTypes.h"

enum VxBuiltInPluginID : VxUInt32 {
  VX_PLUGINID_SINE = 100,
  VX_PLUGINID_SILENCE = 101,
  VX_PLUGINID_TONE = 102,
  VX_PLUGINID_PARAMETRIC_EQ = 105,
  VX_PLUGINID_DELAY = 106,
  VX_PLUGINID_COMPRESSOR = 108,
  VX_PLUGINID_EXPANDER = 109,
  VX_PLUGINID_PEAK_LIMITER = 110,
  VX_PLUGINID_MATRIX_REVERB = 115,
  VX_PLUGINID_ROOM_REVERB = 118,
  VX_PLUGINID_FLANGER = 125,
  VX_PLUGINID_GUITAR_DISTORTION = 126,
  VX_PLUGINID_METER = 129,
  VX_PLUGINID_TIME_STRETCH = 130,
  VX_PLUGINID_TREMOLO = 131,
  VX_PLUGINID_RECORDER = 132,
  VX_PLUGINID_STEREO_DELAY = 135,
  VX_PLUGINID_PITCH_SHIFTER = 136,
  VX_PLUGINID_HARMONIZER = 138,
  VX_PLUGINID_GAIN = 139,
  VX_PLUGINID_SYNTHESIZER = 148,
  VX_PLUGINID_AUDIO_BED_MIXER = 190,
  VX_PLUGINID_AUDIO_INPUT = 200,
};

// Each built-in plug-in's record (defined in the plug-in's own folder).
extern VX::PluginRegistration VxDelayFXRegistration;
extern VX::PluginRegistration VxGainFXRegistration;
extern VX::PluginRegistration VxTremoloFXRegistration;
extern VX::PluginRegistration VxFlangerFXRegistration;
extern VX::PluginRegistration VxStereoDelayFXRegistration;
extern VX::PluginRegistration VxAmbioraFXRegistration;
extern VX::PluginRegistration VxMatrixReverbFXRegistration;
extern VX::PluginRegistration VxGuitarDistortionFXRegistration;
extern VX::PluginRegistration VxParametricEQFXRegistration;
extern VX::PluginRegistration VxHarmonizerFXRegistration;
extern VX::PluginRegistration VxTimeStretchFXRegistration;
extern VX::PluginRegistration VxPitchShifterFXRegistration;
extern VX::PluginRegistration VxCompressorFXRegistration;
extern VX::PluginRegistration VxExpanderFXRegistration;
extern VX::PluginRegistration VxPeakLimiterFXRegistration;
extern VX::PluginRegistration VxMeterFXRegistration;
extern VX::PluginRegistration VxRecorderFXRegistration;
extern VX::PluginRegistration Vx3DAudioBedMixerFXRegistration;

// Every record above, so that a static link keeps them all: the records are otherwise reached
// only through g_pVXPluginList, and an object file nothing names would be left out.
extern VX::PluginRegistration* const g_VxBuiltInEffectRegistrations[];
extern const VxUInt32 g_uNumVxBuiltInEffectRegistrations;
