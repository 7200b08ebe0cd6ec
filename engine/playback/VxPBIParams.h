// VxPBIParams: a play request handed to a node's Play: how it plays, who asked (the instigating
// node), on which game object, with the post's user parameters, the fade-in, the sample offset in
// the frame, the play history of the containers it passed and the continuation it belongs to
// (none for a plain play). Lives on its producer's stack for one synchronous play call; copying
// the user parameters takes a reference on the post's external sources. No lock; no allocation
// beyond the user parameters' reference.
#pragma once

#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxNodeNotif.h"
#include "hierarchy/VxSoundParams.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPlayHistory.h"
#include "playback/VxUserParams.h"

class CVxParameterNodeBase;
class CVxPBIAware;
class CVxRegisteredObj;
class CVxMidiNoteState;
struct ContParams;
class CVxBus;

// The kind of instance a request builds: plain, continuous (a continuous random/sequence
// container) or a dynamic-sequence item.
enum VxPlaybackType : VxUInt32 {
  VxPlaybackType_Normal = 0,
  VxPlaybackType_Continuous = 1,
  VxPlaybackType_DynamicSequence = 2
};

// The five initial modulator values that target a voice: volume, make-up gain, pitch, low-pass
// and high-pass. All 0 when built.
struct VxPBIModValues {
  VxReal32 fVolume = 0.f;
  VxReal32 fMakeUpGain = 0.f;
  VxReal32 fPitch = 0.f;
  VxReal32 fLPF = 0.f;
  VxReal32 fHPF = 0.f;
};

// Parameters a container precomputes once for all the children it plays at once: the node they
// were gathered from (upward) and the control bus included. Valid only while pFromNode is set.
struct VxInitialSoundParams {
  void Clear() {
    soundParams.ClearEx();
    mutedMap.RemoveAll();
    modValues = VxPBIModValues();
    pFromNode = nullptr;
    pControlBus = nullptr;
  }
  VxSoundParams soundParams;  // gathered from pFromNode up, with the control bus's non-mixing ones
  VxMutedMap mutedMap;        // the mute contributions met on the way
  VxPBIModValues modValues;
  CVxParameterNodeBase* pFromNode = nullptr;  // borrowed
  CVxBus* pControlBus = nullptr;              // borrowed
};

// The item a continuous container already chose to play next, and a one-shot skip of the next
// initial delay.
struct DelayContinuousParams {
  VxUniqueID uNextSelectedNodeID = 0;
  bool bSkipDelay = false;
};

struct VxPBIParams {
  enum : VxUInt32 { PBI = VxPlaybackType_Normal, ContinuousPBI = VxPlaybackType_Continuous, DynamicSequencePBI = VxPlaybackType_DynamicSequence };

  VxPBIParams()
      : ePlaybackType(VxPlaybackType_Normal), pInstigator(nullptr), pGameObj(nullptr), userParams(), transParams(),
        uFrameOffset(0), pContinuousParams(nullptr), ePlaybackState(0), sequenceID(0), playTargetID(0), midiEvent(),
        pMidiNoteState(nullptr), bMidiCheckParent(true), bIsFirst(true), bPlayDirectly(false), bNeedsFadeIn(false) {}
  // The same, resuming a saved play history.
  explicit VxPBIParams(const PlayHistory& in_rHistory) : VxPBIParams() { playHistory = in_rHistory; }

  // Only while no play target is set: the outermost container that sets it wins.
  void SetPlayTargetID(VxUniqueID in_id) {
    if (!playTargetID) playTargetID = in_id;
  }
  // A MIDI-triggered play: its event is valid (a status byte is set).
  bool HasMidiEvent() const { return midiEvent.byType != 0; }
  const VxMidiEventEx* GetMidiEvent() const { return &midiEvent; }
  // The instigator's ID when the play is MIDI-triggered, else 0.
  VxUniqueID GetMidiTargetID() const;
  // Records the node the parameters of the children to come are gathered from. Nothing when it is
  // already the recorded node or the play is MIDI-triggered (a MIDI play never uses them).
  void PopulateInitialSoundParams(CVxParameterNodeBase* in_pFromNode);

  VxUInt32 ePlaybackType;             // the instance kind (PBI, ContinuousPBI, DynamicSequencePBI)
  CVxPBIAware* pInstigator;           // borrowed: whose CreatePBI makes the instances the play reaches
  CVxRegisteredObj* pGameObj;         // borrowed; null for global scope
  UserParams userParams;
  TransParams transParams;            // the fade-in of the play
  VxUInt32 uFrameOffset;              // samples into the coming audio frame
  ContParams* pContinuousParams;  // borrowed; null without continuation
  PlayHistory playHistory;
  VxUInt32 ePlaybackState;  // 1: the instance starts paused
  VxUInt32 sequenceID;      // 0: the instance draws a new one
  VxUniqueID playTargetID;  // what playback reports as its target
  VxMidiEventEx midiEvent;  // zeroed (invalid) unless MIDI triggered the play
  CVxMidiNoteState* pMidiNoteState;  // borrowed; the MIDI note the instance attaches to
  VxInitialSoundParams initialSoundParams;
  DelayContinuousParams delayParams;
  bool bMidiCheckParent : 1;  // the ancestors' MIDI filters are still to be applied
  bool bIsFirst : 1;          // the first play of its sequence, not a continuation
  bool bPlayDirectly : 1;     // no initial delay, no limiter, direct behavioural context
  bool bNeedsFadeIn : 1;      // the source starts with a short fade-in
};
