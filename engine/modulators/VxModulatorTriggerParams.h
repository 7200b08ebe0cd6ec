// VxModulatorTriggerParams: what a voice (or a record) hands the modulator engine when it has its
// modulators triggered: who plays (game object, playing ID, the instance), the MIDI event that
// started it with its note and target, where in the frame it starts, and the trigger mode
// (0 a continuation, 1 the first trigger of a first play, 2 a later one). Plain value.
#pragma once

#include "base/VxTypes.h"
#include "gamesync/VxRTPCKey.h"
#include "music/VxMidiDeviceMgr.h"

class CVxRegisteredObj;
class CVxMidiNoteState;
class CVxPBI;

struct VxModulatorTriggerParams {
  CVxRegisteredObj* pGameObj = nullptr;  // borrowed
  VxMidiEventEx midiEvent{};  // all zero: no event
  CVxMidiNoteState* pMidiNoteState = nullptr;  // borrowed
  VxUniqueID midiTargetID = 0;
  VxPlayingID playingID = 0;
  VxInt32 iFrameOffset = 0;
  bool bFirstPlay = true;
  CVxPBI* pPBI = nullptr;                // borrowed; null when no instance triggers
  VxUInt32 eTriggerMode = 1;

  bool HasMidiEvent() const { return midiEvent.byType != 0; }
  // The event's status without its channel bits.
  VxUInt8 MidiType() const { return (VxUInt8)(midiEvent.byType & 0xF0); }
  // Note-on with a velocity, note-off (or a note-on at velocity 0).
  bool IsNoteOn() const { return MidiType() == 0x90 && midiEvent.abyData[1] > 0; }
  bool IsNoteOff() const { return MidiType() == 0x80 || (MidiType() == 0x90 && midiEvent.abyData[1] == 0); }
  // (game object, playing ID, MIDI target, the event's note and channel, voice); the note only
  // for note-on, note-off and key aftertouch events.
  VxRTPCKey GetRTPCKey() const {
    const VxUInt8 t = MidiType();
    VxMidiNoteChannelPair pair;
    if (HasMidiEvent() && (t == 0x80 || t == 0x90 || t == 0xA0)) pair = VxMidiNoteChannelPair(midiEvent.abyData[0], midiEvent.byChan);
    return VxRTPCKey(pGameObj, playingID, midiTargetID, pair, pPBI);
  }
};

enum VxModulatorTriggerMode : VxUInt32 {
  VxModulatorTriggerMode_AttachOnly = 0,
  VxModulatorTriggerMode_Start = 1,
  VxModulatorTriggerMode_StartIfIdle = 2,
  VxModulatorTriggerMode_NoteOff = 3
};
