// A MIDI target that is heard exactly while its note is held: an envelope modulator with no
// attack, full sustain and no release time drives the sound's make-up gain sample by sample, so a
// looping sound sounds from its note-on's sample up to the sample before its note-off.
#pragma once

#include <cstdint>

#include "modulators/VxModulator.h"
#include "vxbank/VxbGameSyncWriter.h"
#include "vxbank/VxbModulatorWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {

// The envelope (hierarchy type 20) of that gate.
inline vxbank::ModulatorRecipe GateEnvelope(std::uint32_t in_id) {
  auto f = [](VxUInt8 in_prop, float in_v) { return vxbank::PropRecipe{in_prop, in_v, false, 0}; };
  vxbank::ModulatorRecipe env;
  env.id = in_id;
  env.props = {f(VxModulatorPropID_EnvAttackTime, 0.f), f(VxModulatorPropID_EnvDecayTime, 0.f),
               f(VxModulatorPropID_EnvSustainLevel, 100.f), f(VxModulatorPropID_EnvReleaseTime, 0.f)};
  return env;
}

// The sound's make-up gain curve on the envelope: silent at 0, full at 1.
inline vxbank::RtpcCurveRecipe GateCurve(std::uint32_t in_envelopeID) {
  vxbank::RtpcCurveRecipe c;
  c.syncID = in_envelopeID;
  c.syncType = 4;  // a modulator
  c.paramID = 5;   // make-up gain, applied sample by sample
  c.curveID = 1;
  c.points = {{0.f, -200.f, 4}, {1.f, 0.f, 4}};
  return c;
}

}  // namespace vxtest
