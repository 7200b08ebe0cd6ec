// Game-sync identity, values and scope keys: plain copyable values, none of which allocates.
//
// VxRTPCKey names the scope of a game-sync value with six fields from broad to narrow (game
// object, playing ID, MIDI target, MIDI channel, MIDI note, playback instance). A field at its
// wildcard value is unset and stands for any value; the key with no field set is the global key.
// The key tree (VxRTPCKeyTree.h) walks the fields one level at a time through VxRTPCKeyLevel.
#pragma once

#include <cstring>

#include "base/VxTypes.h"

class CVxRegisteredObj;
class CVxPBI;

// The kinds of game sync (an 8-bit value in banks and records).
enum VxGameSyncType : VxUInt8 {
  VxGameSyncType_GameParameter = 0,
  VxGameSyncType_MIDIParameter = 1,
  VxGameSyncType_Switch = 2,
  VxGameSyncType_State = 3,
  VxGameSyncType_Modulator = 4,
  VxGameSyncType_Count = 5,
  VxGameSyncType_Invalid = 8  // a default-constructed ID
};

// The identity of one game sync. Orders by kind first, then by ID within a kind.
struct VxGameSyncID {
  VxGameSyncID() : id(0), type(VxGameSyncType_Invalid) {}
  VxGameSyncID(VxGameSyncType in_eType, VxUInt32 in_id) : id(in_id), type(in_eType) {}
  bool IsValid() const { return type != VxGameSyncType_Invalid && id != 0; }
  operator unsigned long long() const { return ((unsigned long long)type << 32) | id; }
  bool operator==(const VxGameSyncID& o) const { return (unsigned long long)*this == (unsigned long long)o; }
  bool operator!=(const VxGameSyncID& o) const { return !(*this == o); }
  bool operator<(const VxGameSyncID& o) const { return (unsigned long long)*this < (unsigned long long)o; }
  bool operator>(const VxGameSyncID& o) const { return (unsigned long long)*this > (unsigned long long)o; }
  VxUInt32 id;
  VxGameSyncType type;
};

// One 32-bit word holding a float or a switch ID, bit for bit; never converted numerically.
class VxGSValue {
 public:
  VxGSValue() : m_uBits(0) {}
  VxGSValue(const float& in_f) { std::memcpy(&m_uBits, &in_f, 4); }
  VxGSValue(const unsigned int& in_u) : m_uBits(in_u) {}
  VxGSValue& operator=(const float& in_f) {
    std::memcpy(&m_uBits, &in_f, 4);
    return *this;
  }
  float toFloat() const {
    float f;
    std::memcpy(&f, &m_uBits, 4);
    return f;
  }
  unsigned int toInt() const { return m_uBits; }
  operator float() const { return toFloat(); }
  operator unsigned int() const { return m_uBits; }
  bool operator!=(const VxGSValue& o) const { return m_uBits != o.m_uBits; }
  bool operator==(const VxGSValue& o) const { return m_uBits == o.m_uBits; }
  void SafeBinaryCopy(float& out_f) const { std::memcpy(&out_f, &m_uBits, 4); }
  static unsigned int SafeFloatToUInt(const float& in_f) {
    unsigned int u;
    std::memcpy(&u, &in_f, 4);
    return u;
  }
  // The first 16 bits of the word in memory (the free-slot link of the value tree).
  VxUInt16& LowBits() { return m_au16[0]; }

 private:
  union {
    VxUInt32 m_uBits;
    VxUInt16 m_au16[2];
  };
};

constexpr VxUInt8 VX_INVALID_MIDI_CHANNEL = 0xFF;
constexpr VxUInt8 VX_INVALID_MIDI_NOTE = 0xFF;

struct VxMidiNoteChannelPair {
  VxMidiNoteChannelPair() : note(0xFF), channel(0xFF) {}
  VxMidiNoteChannelPair(VxUInt8 in_note, VxUInt8 in_channel) : note(in_note), channel(in_channel) {}
  VxUInt8 note;
  VxUInt8 channel;
};

class VxRTPCKey {
 public:
  VxRTPCKey() : VxRTPCKey(nullptr, 0, 0, VxMidiNoteChannelPair(), nullptr) {}
  explicit VxRTPCKey(CVxRegisteredObj* in_pGameObj) : VxRTPCKey(in_pGameObj, 0, 0, VxMidiNoteChannelPair(), nullptr) {}
  VxRTPCKey(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID)
      : VxRTPCKey(in_pGameObj, in_playingID, 0, VxMidiNoteChannelPair(), nullptr) {}
  VxRTPCKey(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxUniqueID in_midiTargetID,
            VxMidiNoteChannelPair in_pair)
      : VxRTPCKey(in_pGameObj, in_playingID, in_midiTargetID, in_pair, nullptr) {}
  VxRTPCKey(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxUniqueID in_midiTargetID,
            VxMidiNoteChannelPair in_pair, CVxPBI* in_pPBI)
      : m_pGameObj(in_pGameObj), m_playingID(in_playingID), m_midiTargetID(in_midiTargetID),
        m_midiChannel(in_pair.channel), m_midiNote(in_pair.note), m_pPBI(in_pPBI) {}

  CVxRegisteredObj*& GameObj() { return m_pGameObj; }
  CVxRegisteredObj* const& GameObj() const { return m_pGameObj; }
  VxPlayingID& PlayingID() { return m_playingID; }
  const VxPlayingID& PlayingID() const { return m_playingID; }
  VxUniqueID& MidiTargetID() { return m_midiTargetID; }
  const VxUniqueID& MidiTargetID() const { return m_midiTargetID; }
  VxUInt8& MidiChannelNo() { return m_midiChannel; }
  const VxUInt8& MidiChannelNo() const { return m_midiChannel; }
  VxUInt8& MidiNoteNo() { return m_midiNote; }
  const VxUInt8& MidiNoteNo() const { return m_midiNote; }
  CVxPBI*& PBI() { return m_pPBI; }
  CVxPBI* const& PBI() const { return m_pPBI; }

  // Bit n set when field n is set: 0 game object, 1 playing ID, 2 MIDI target, 3 channel,
  // 4 note, 5 playback instance.
  VxUInt32 GetValidFields() const {
    return (m_pGameObj ? 1u : 0u) | (m_playingID ? 2u : 0u) | (m_midiTargetID ? 4u : 0u) |
           (m_midiChannel != VX_INVALID_MIDI_CHANNEL ? 8u : 0u) | (m_midiNote != VX_INVALID_MIDI_NOTE ? 16u : 0u) |
           (m_pPBI ? 32u : 0u);
  }
  bool IsGlobal() const { return GetValidFields() == 0; }
  bool AnyFieldValid() const { return !IsGlobal(); }

  bool operator==(const VxRTPCKey& o) const {
    return m_pGameObj == o.m_pGameObj && m_playingID == o.m_playingID && m_midiTargetID == o.m_midiTargetID &&
           m_midiChannel == o.m_midiChannel && m_midiNote == o.m_midiNote && m_pPBI == o.m_pPBI;
  }
  bool operator!=(const VxRTPCKey& o) const { return !(*this == o); }

  // Every field set in the pattern holds the same value here.
  bool MatchValidFields(const VxRTPCKey& in_pattern) const {
    return (!in_pattern.m_pGameObj || in_pattern.m_pGameObj == m_pGameObj) &&
           (!in_pattern.m_playingID || in_pattern.m_playingID == m_playingID) &&
           (!in_pattern.m_midiTargetID || in_pattern.m_midiTargetID == m_midiTargetID) &&
           (in_pattern.m_midiChannel == VX_INVALID_MIDI_CHANNEL || in_pattern.m_midiChannel == m_midiChannel) &&
           (in_pattern.m_midiNote == VX_INVALID_MIDI_NOTE || in_pattern.m_midiNote == m_midiNote) &&
           (!in_pattern.m_pPBI || in_pattern.m_pPBI == m_pPBI);
  }
  // Some field is set here and unset in the other key (not an order).
  bool HasNarrowerScopeThan(const VxRTPCKey& in_other) const {
    return (GetValidFields() & ~in_other.GetValidFields()) != 0;
  }

  // 64-bit identifier of the key for the profiler: FNV-1 over the fields.
  VxUInt64 ComputeHash() const;

 private:
  CVxRegisteredObj* m_pGameObj;  // borrowed
  VxPlayingID m_playingID;
  VxUniqueID m_midiTargetID;
  VxUInt8 m_midiChannel;
  VxUInt8 m_midiNote;
  CVxPBI* m_pPBI;  // borrowed
};

// The fields of the key as levels 0 (game object) to 5 (playback instance): their type, their
// wildcard and their place in the key. The key tree is built on these at compile time.
template <int L>
struct VxRTPCKeyLevel;
template <>
struct VxRTPCKeyLevel<0> {
  typedef CVxRegisteredObj* Field;
  static Field Invalid() { return nullptr; }
  static Field& Get(VxRTPCKey& k) { return k.GameObj(); }
  static Field Get(const VxRTPCKey& k) { return k.GameObj(); }
};
template <>
struct VxRTPCKeyLevel<1> {
  typedef VxUInt32 Field;
  static Field Invalid() { return 0; }
  static Field& Get(VxRTPCKey& k) { return k.PlayingID(); }
  static Field Get(const VxRTPCKey& k) { return k.PlayingID(); }
};
template <>
struct VxRTPCKeyLevel<2> {
  typedef VxUInt32 Field;
  static Field Invalid() { return 0; }
  static Field& Get(VxRTPCKey& k) { return k.MidiTargetID(); }
  static Field Get(const VxRTPCKey& k) { return k.MidiTargetID(); }
};
template <>
struct VxRTPCKeyLevel<3> {
  typedef VxUInt8 Field;
  static Field Invalid() { return VX_INVALID_MIDI_CHANNEL; }
  static Field& Get(VxRTPCKey& k) { return k.MidiChannelNo(); }
  static Field Get(const VxRTPCKey& k) { return k.MidiChannelNo(); }
};
template <>
struct VxRTPCKeyLevel<4> {
  typedef VxUInt8 Field;
  static Field Invalid() { return VX_INVALID_MIDI_NOTE; }
  static Field& Get(VxRTPCKey& k) { return k.MidiNoteNo(); }
  static Field Get(const VxRTPCKey& k) { return k.MidiNoteNo(); }
};
template <>
struct VxRTPCKeyLevel<5> {
  typedef CVxPBI* Field;
  static Field Invalid() { return nullptr; }
  static Field& Get(VxRTPCKey& k) { return k.PBI(); }
  static Field Get(const VxRTPCKey& k) { return k.PBI(); }
};

// Any field from level L on is set.
template <int L>
inline bool VxAnyFieldValidFrom(const VxRTPCKey& in_key) {
  return (in_key.GetValidFields() >> L) != 0;
}
// Resets every field from level L on to its wildcard.
inline void VxInvalidateFieldsFrom(VxRTPCKey& io_key, int in_level) {
  if (in_level <= 0) io_key.GameObj() = nullptr;
  if (in_level <= 1) io_key.PlayingID() = 0;
  if (in_level <= 2) io_key.MidiTargetID() = 0;
  if (in_level <= 3) io_key.MidiChannelNo() = VX_INVALID_MIDI_CHANNEL;
  if (in_level <= 4) io_key.MidiNoteNo() = VX_INVALID_MIDI_NOTE;
  io_key.PBI() = nullptr;
}

// How a value given to a set applies.
enum VxValueMeaning : VxUInt32 { VxValueMeaning_Default = 0, VxValueMeaning_Absolute = 1, VxValueMeaning_Offset = 2 };

// Segment shapes of curves and fade curves.
enum VxCurveInterpolation : VxInt32 {
  VxCurveInterpolation_Log3 = 0,
  VxCurveInterpolation_Sine = 1,
  VxCurveInterpolation_Log1 = 2,
  VxCurveInterpolation_InvSCurve = 3,
  VxCurveInterpolation_Linear = 4,
  VxCurveInterpolation_SCurve = 5,
  VxCurveInterpolation_Exp1 = 6,
  VxCurveInterpolation_SineRecip = 7,
  VxCurveInterpolation_Exp3 = 8,
  VxCurveInterpolation_LastFadeCurve = 8,
  VxCurveInterpolation_Constant = 9
};

enum VxTransitionRampingType : VxUInt32 {
  VxTransitionRampingType_None = 0,
  VxTransitionRampingType_SlewRate = 1,
  VxTransitionRampingType_FilteringOverTime = 2
};

// Ramping of a game parameter: a slew rate (units per second) or a filtering time (seconds),
// for rises and falls.
struct VxTransitionRamping {
  VxTransitionRamping() : eType(VxTransitionRampingType_None), fRampUp(0.f), fRampDown(0.f) {}
  VxTransitionRamping(VxTransitionRampingType in_eType, float in_fUp, float in_fDown)
      : eType(in_eType), fRampUp(in_fUp), fRampDown(in_fDown) {}
  // The shortest time in ms that a change from start to target may take (negative: no minimum).
  VxInt32 GetMinTransitionTime(float in_fStart, float in_fTarget) const {
    if (eType == VxTransitionRampingType_None || in_fStart == in_fTarget) return 0;
    if (eType == VxTransitionRampingType_SlewRate) {
      if (in_fStart < in_fTarget && fRampUp != 0.f) return (VxInt32)((in_fTarget - in_fStart) / fRampUp * 1000.f);
      if (fRampDown != 0.f) return (VxInt32)((in_fStart - in_fTarget) / fRampDown * 1000.f);
      return 0;
    }
    return (VxInt32)((in_fStart < in_fTarget ? fRampUp : fRampDown) * 1000.f);
  }
  VxUInt32 eType;
  float fRampUp;
  float fRampDown;
};

struct TransParamsBase {
  TransParamsBase() : TransitionTime(0) {}
  explicit TransParamsBase(VxTimeMs in_time) : TransitionTime(in_time) {}
  VxTimeMs TransitionTime;
};

// A requested transition: its time in milliseconds and its fade curve.
struct TransParams : public TransParamsBase {
  TransParams() : TransParamsBase(0), eFadeCurve(VxCurveInterpolation_Linear) {}
  TransParams(VxTimeMs in_time, VxCurveInterpolation in_curve) : TransParamsBase(in_time), eFadeCurve(in_curve) {}
  VxCurveInterpolation eFadeCurve;
};

// How one set or unset applies over time.
struct VxGameSyncTransitionParams {
  VxGameSyncTransitionParams() : pTransParams(nullptr), bBypassRamping(false), bRampFirstValue(true) {}
  VxGameSyncTransitionParams(const TransParams* in_p, bool in_bBypass, bool in_bRampFirst)
      : pTransParams(in_p), bBypassRamping(in_bBypass), bRampFirstValue(in_bRampFirst) {}
  const TransParams* pTransParams;
  bool bBypassRamping;
  bool bRampFirstValue;
};
