// VxModulatorTriggerParams: what a voice (or a record) hands the modulator engine when it has its
// modulators triggered: who plays (game object, playing ID, the instance), the MIDI event that
// started it with its note and target, where in the frame it starts, and the trigger mode
// (0 a continuation, 1 the first trigger of a first play, 2 a later one). Plain value.
#pragma once

#include "base/VxTypes.h"
#include "music/VxMidiDeviceMgr.h"

class CVxRegisteredObj;
class CVxPBI;

struct VxModulatorTriggerParams {
  CVxRegisteredObj* pGameObj = nullptr;  // borrowed
  VxMidiEventEx midiEvent;
  void* pMidiNoteState = nullptr;        // borrowed
  VxUniqueID midiTargetID = 0;
  VxPlayingID playingID = 0;
  VxInt32 iFrameOffset = 0;
  bool bFirstPlay = true;
  CVxPBI* pPBI = nullptr;                // borrowed; null when no instance triggers
  VxUInt32 eTriggerMode = 1;
};
