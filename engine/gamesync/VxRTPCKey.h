// VxRTPCKey: the scope of a game-sync value: a game object (null: global), a playing ID, a node, a
// MIDI channel and note, a playback instance. Fields at their "any" value match everything.
#pragma once

#include "base/VxTypes.h"

class CVxRegisteredObj;
class CVxPBI;

class VxRTPCKey {
 public:
  explicit VxRTPCKey(CVxRegisteredObj* in_pGameObj = nullptr, VxPlayingID in_playingID = 0)
      : m_pGameObj(in_pGameObj), m_playingID(in_playingID), m_uMidiTargetID(0), m_uMidiChannel(255), m_uMidiNote(255),
        m_pPBI(nullptr) {}
  CVxRegisteredObj* GameObj() const { return m_pGameObj; }
  VxPlayingID PlayingID() const { return m_playingID; }
  VxUniqueID MidiTargetID() const { return m_uMidiTargetID; }
  VxUInt8 MidiChannelNo() const { return m_uMidiChannel; }
  VxUInt8 MidiNoteNo() const { return m_uMidiNote; }
  CVxPBI* PBI() const { return m_pPBI; }
  bool operator==(const VxRTPCKey& o) const {
    return m_pGameObj == o.m_pGameObj && m_playingID == o.m_playingID && m_uMidiTargetID == o.m_uMidiTargetID &&
           m_uMidiChannel == o.m_uMidiChannel && m_uMidiNote == o.m_uMidiNote && m_pPBI == o.m_pPBI;
  }

 private:
  CVxRegisteredObj* m_pGameObj;  // borrowed
  VxPlayingID m_playingID;
  VxUniqueID m_uMidiTargetID;
  VxUInt8 m_uMidiChannel;
  VxUInt8 m_uMidiNote;
  CVxPBI* m_pPBI;  // borrowed
};
