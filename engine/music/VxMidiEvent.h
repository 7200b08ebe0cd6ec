// The engine's MIDI event record and the frame-event record that MIDI contexts hand to their
// manager once per audio frame.
//
// VxMidiEventEx is 12 bytes and keeps one layout everywhere it travels: the game's post records,
// the game's MIDI callback and the monitor. Bytes 2-3 are padding; the parameter union starts at
// byte 4. A channel of 0xFF means "no channel".
// Nothing here allocates except VxMidiFrameEvent's owner (CVxMidiBaseCtx::AddMidiEvent). Frame
// events are made and ended by the thousand a second: their blocks are recycled (the MIDI pools,
// open while the engine runs; see VxMidiNoteState.h).
#pragma once

#include <cstring>

#include "base/VxTypes.h"
#include "gamesync/VxRTPCKey.h"
#include "memory/VxBlockRecycler.h"

#pragma pack(push, 1)
struct VxMidiEventEx {
  enum : VxUInt8 {
    Type_None = 0,
    Type_NoteOff = 0x80,
    Type_NoteOn = 0x90,
    Type_NoteAftertouch = 0xA0,
    Type_Controller = 0xB0,
    Type_ProgramChange = 0xC0,
    Type_ChannelAftertouch = 0xD0,
    Type_PitchBend = 0xE0,
    Type_Cleanup = 0xF0,
    Type_VexloCmd = 0xFE
  };
  enum : VxUInt16 {
    Cmd_Play = 0,
    Cmd_Stop = 1,
    Cmd_Pause = 2,
    Cmd_Resume = 3,
    Cmd_SeekMs = 4,
    Cmd_SeekSamples = 5
  };

  // Type 0 and no channel; the other bytes are zeroed (nothing reads the padding).
  VxMidiEventEx() : byType(0), byChan(0xFF) {
    abyPad[0] = abyPad[1] = 0;
    std::memset(abyData, 0, sizeof(abyData));
  }

  VxUInt8 byType;
  VxUInt8 byChan;
  VxUInt8 abyPad[2];
  // The parameter union, viewed as bytes: byte 0 of it is the record's byte 4.
  VxUInt8 abyData[8];

  // ---- Views of the parameter union ----
  VxUInt8 Note() const { return abyData[0]; }
  VxUInt8 Velocity() const { return abyData[1]; }
  VxUInt8 Cc() const { return abyData[0]; }
  VxUInt8 Value() const { return abyData[1]; }  // controller and note-aftertouch value
  VxUInt8 ValueLsb() const { return abyData[0]; }
  VxUInt8 ValueMsb() const { return abyData[1]; }
  VxUInt16 Cmd() const {
    VxUInt16 u;
    std::memcpy(&u, &abyData[0], 2);
    return u;
  }
  VxUInt32 CmdArg() const {
    VxUInt32 u;
    std::memcpy(&u, &abyData[4], 4);
    return u;
  }
  void SetNote(VxUInt8 in_note) { abyData[0] = in_note; }
  void SetVelocity(VxUInt8 in_vel) { abyData[1] = in_vel; }
  void SetCmd(VxUInt16 in_cmd, VxUInt32 in_arg = 0) {
    std::memcpy(&abyData[0], &in_cmd, 2);
    std::memcpy(&abyData[4], &in_arg, 4);
  }

  // ---- Makers (tests, the managers' own events) ----
  static VxMidiEventEx Make(VxUInt8 in_type, VxUInt8 in_chan, VxUInt8 in_p1 = 0, VxUInt8 in_p2 = 0) {
    VxMidiEventEx e;
    e.byType = in_type;
    e.byChan = in_chan;
    e.abyData[0] = in_p1;
    e.abyData[1] = in_p2;
    return e;
  }
  static VxMidiEventEx MakeCmd(VxUInt16 in_cmd, VxUInt32 in_arg = 0) {
    VxMidiEventEx e;
    e.byType = Type_VexloCmd;
    e.SetCmd(in_cmd, in_arg);
    return e;
  }

  // ---- Predicates ----
  bool IsValid() const { return byType != 0; }
  bool IsTypeOk() const { return (byType >= 0x80 && byType < 0xF0) || byType == Type_VexloCmd; }
  bool IsNoteOn() const { return byType == Type_NoteOn && Velocity() != 0; }
  // A note-on of velocity 0 is a note-off.
  bool IsNoteOff() const { return byType == Type_NoteOff || (byType == Type_NoteOn && Velocity() == 0); }
  bool IsNoteEvent() const { return byType == Type_NoteOff || byType == Type_NoteOn || byType == Type_NoteAftertouch; }
  bool IsCcEvent() const { return byType == Type_Controller; }
  bool IsPitchBend() const { return byType == Type_PitchBend; }
  bool IsVexloCmd() const { return byType == Type_VexloCmd; }
  bool IsVexloCmdPlay() const { return IsVexloCmd() && Cmd() == Cmd_Play; }
  bool IsVexloCmdStop() const { return IsVexloCmd() && Cmd() == Cmd_Stop; }
  bool IsVexloCmdPause() const { return IsVexloCmd() && Cmd() == Cmd_Pause; }
  bool IsVexloCmdResume() const { return IsVexloCmd() && Cmd() == Cmd_Resume; }
  bool IsVexloCmdSeekMs() const { return IsVexloCmd() && Cmd() == Cmd_SeekMs; }
  bool IsVexloCmdSeekSamples() const { return IsVexloCmd() && Cmd() == Cmd_SeekSamples; }
  bool IsVexloCmdSeek() const { return IsVexloCmdSeekMs() || IsVexloCmdSeekSamples(); }
  bool IsVexloCmdKnown() const { return IsVexloCmd() && Cmd() <= Cmd_SeekSamples; }
  bool IsSameChannel(const VxMidiEventEx& in_o) const { return byChan == in_o.byChan; }
  // The channel is not compared.
  bool IsSameNote(const VxMidiEventEx& in_o) const { return IsNoteEvent() && in_o.IsNoteEvent() && Note() == in_o.Note(); }
  bool IsSameChannelAndNote(const VxMidiEventEx& in_o) const { return IsSameChannel(in_o) && IsSameNote(in_o); }
  // The channel is not compared.
  bool IsSameCc(const VxMidiEventEx& in_o) const { return IsCcEvent() && in_o.IsCcEvent() && Cc() == in_o.Cc(); }

  VxMidiNoteChannelPair GetNoteAndChannel() const {
    return VxMidiNoteChannelPair(IsNoteEvent() ? Note() : (VxUInt8)0xFF, byChan);
  }
  void MakeSustainPedalOff(VxUInt8 in_chan) {
    byType = Type_Controller;
    byChan = in_chan;
    abyData[0] = 64;
    abyData[1] = 0;
  }
};

// The game's post: the event and its offset in samples from the start of the next rendered
// buffer, or with absolute offsets a sample tick of the audio manager.
struct VxMIDIPost : VxMidiEventEx {
  VxUInt64 uOffset;
};
#pragma pack(pop)
static_assert(sizeof(VxMidiEventEx) == 12 && sizeof(VxMIDIPost) == 20, "MIDI post records are fixed formats");

class CVxMidiBaseCtx;

// One due event of the current frame, an item of a frame list. Holds one reference on its
// context from construction to destruction (CVxMidiBaseCtx::AddMidiEvent makes them). Made with
// VxNew in category Object and ended with VxDelete, which give the block back to the recycler.
struct VxMidiFrameEvent : VxRecycledNew<VxMidiFrameEvent, VxMemID_Object> {
  VxMidiFrameEvent(CVxMidiBaseCtx* in_pCtx, const VxMidiEventEx& in_event, VxUInt32 in_uOffset, VxUInt32 in_uIndex,
                   bool in_bWeak, bool in_bFirst);
  ~VxMidiFrameEvent();
  VxUInt32 EventIndex() const { return m_uBits & 0x3FFFFFFFu; }
  bool IsWeak() const { return (m_uBits >> 30) & 1u; }
  bool IsFirst() const { return (m_uBits >> 31) & 1u; }

  CVxMidiBaseCtx* m_pMidiCtx;
  VxMidiEventEx m_event;
  VxUInt32 m_uFrameOffset;
  VxUInt32 m_uBits;  // event index in bits 0-29, weak in bit 30, first in bit 31
  VxMidiFrameEvent* pNextItem = nullptr;
};
inline void VxDelete(VxMemID, VxMidiFrameEvent* in_p) {
  if (!in_p) return;
  in_p->~VxMidiFrameEvent();
  VxMidiFrameEvent::Recycler().Give(in_p);
}
