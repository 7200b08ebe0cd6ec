// CVxParameterNode: the playable node, base of sounds, containers, actor-mixers and music nodes.
// It plays (MIDI filter, initial delay, then the kind's own PlayInternal), evaluates a voice's
// parameters along its parents and bus chain, keeps the randomizer ranges of its properties and
// its virtual-voice and loudness settings, and reads its parts of the node record. Abstract;
// reference-counted through the object index. Audio or bank thread under the global lock.
#pragma once

#include "hierarchy/VxBelowThreshold.h"
#include "hierarchy/VxParameterNodeBase.h"

struct VxMidiEventEx;
struct VxModulatorTriggerParams;
class CVxModulatorData;
struct VxFXDesc;
class VxEffectSlots;

// How a virtual voice resumes: 0 from the beginning, 1 from the elapsed time, 2 where it was.
enum : VxUInt32 { VxVirtualQueue_FromBeginning = 0, VxVirtualQueue_FromElapsedTime = 1, VxVirtualQueue_Resume = 2 };
enum MidiEventActionType : VxUInt32 { MidiEventActionType_None = 0, MidiEventActionType_Play = 1, MidiEventActionType_Break = 2, MidiEventActionType_Stop = 3 };

// MIDI event forms used by the note filter: status 0x90 note-on, 0x80 note-off; data 0 the note,
// data 1 the velocity.
namespace VxMidi {
bool IsValid(const VxMidiEventEx& in_e);
bool IsNoteOn(const VxMidiEventEx& in_e);
bool IsNoteOff(const VxMidiEventEx& in_e);
}  // namespace VxMidi

class CVxParameterNode : public CVxParameterNodeBase {
 public:
  CVxParameterNode* AsParameterNode() override { return this; }
  using CVxParameterNodeBase::AsParameterNode;

  // ---- Playback ----
  // MIDI filter (a note-on), initial delay (the play may become a delayed action: VX_Success),
  // then PlayInternal. Audio thread; a delay allocates its action.
  VXRESULT Play(VxPBIParams& io_params) override;
  // VX_Success (play now), VX_PartialSuccess (turned into a delayed action), or an error.
  VXRESULT HandleInitialDelay(VxPBIParams& io_params);
  VXRESULT DelayPlayback(VxReal32 in_fDelaySeconds, VxPBIParams& io_params);
  // A continuous walk that cannot start anything here: the next item further along the
  // continuation (inner levels first) is scheduled as a delayed play-and-continue action, after
  // the container's transition time in delay and trigger-rate modes, else after ten frames (never
  // sooner). VX_Success when scheduled or when a branch has nothing to continue; VX_Fail (reason
  // 31 posted, the continuation dropped from the request) when nothing is left or the request
  // has no continuation. Audio thread; allocates the action.
  VXRESULT PlayAndContinueAlternate(VxPBIParams& io_params);
  virtual VXRESULT PlayInternal(VxPBIParams& io_params) = 0;
  // Puts a play-and-continue action for the node of that ID, on the request's continuation list
  // (a new one when it has none), into a pending action that runs after the samples given plus
  // the request's frame offset. in_bDelayedPlay: the node's own initial delay (the action replays
  // the request as it was). Allocates.
  VXRESULT CreateDelayedPendingAction(VxPBIParams& io_params, VxUniqueID in_targetID, VxInt32 in_iDelaySamples,
                                      bool in_bDelayedPlay);
  // Seconds and milliseconds at the pipeline's rate, rounded half away from zero.
  static VxInt32 SecondsToSamples(VxReal32 in_fSeconds);
  static VxInt32 MillisecondsToSamples(VxReal32 in_fMs);

  // ---- MIDI ----
  // VX_Success (the note and velocity written back) or VX_RejectedByFilter.
  VXRESULT FilterAndTransformMidiEvent(VxMidiEventEx& io_event, VxUniqueID in_midiTargetID, bool& io_bCheckParents,
                                       CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);
  VxInt32 GetMidiPlayOnNoteType() const;
  MidiEventActionType GetMidiNoteOnAction() const { return GetMidiPlayOnNoteType() == 1 ? MidiEventActionType_Play : MidiEventActionType_None; }
  MidiEventActionType GetMidiNoteOffAction() const;
  // The note-off action for a note-off event, the note-on action for any other.
  MidiEventActionType GetMidiEventAction(const VxMidiEventEx& in_event) const;
  // Play commands queued after this call carry a new play-event number (MIDI note events call it
  // after playing a node). No allocation.
  static void IncrementLESyncCount();

  // ---- Parameter evaluation ----
  VXRESULT GetOwnAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                 VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods, bool in_bDoBusCheck) override;
  // The bypass-all state for the game object when this node decides the effects (it overrides
  // them or is at the top): written, true. Otherwise false, nothing written.
  bool GetBypassAllFX(CVxRegisteredObj* in_pGameObj, VxUInt16& out_uBits) const;
  // Whether the node decides its effects (48 and 49). Refused (false, nothing changes) while one
  // of its effect slots is rendered: the rendered effect belongs to this node's voices.
  bool OverrideFXParent(bool in_b);
  void OverrideMetadataParent(bool in_b) { SetOverrideBits(1ull << 54, in_b); }
  // The effects in force for the game object, answered by the node that decides them (this node
  // when it overrides its parent's effects or has no parent, else the nearest parent that does).
  // The slots: null when none are stored. No allocation.
  const VxEffectSlots* GetFXs(const CVxRegisteredObj* in_pGameObj) const;
  // One slot's effect (one reference) and bypass value; empty without an effect. Takes the
  // effect category's read lock.
  void GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc, CVxRegisteredObj* in_pGameObj) const;
  using CVxParameterNodeBase::GetFX;
  // The media ID at the data index of the slot's effect; 0xFFFFFFFF without an effect.
  void GetFXDataID(VxUInt32 in_uSlot, VxUInt32 in_uDataIndex, VxUInt32& out_id, CVxRegisteredObj* in_pGameObj) const;
  // The node's random offset for the property, added to the value (nothing without a range).
  void ApplyRange(VxUInt32 in_ePropID, VxReal32& io_fValue) const override;
  void ApplyRangeInt(VxUInt32 in_ePropID, VxInt32& io_iValue) const;
  // Authored value with its randomizer range (kept when one bound is not 0, or a range exists).
  VXRESULT SetVxProp(VxUInt32 in_ePropID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) override;
  using CVxParameterNodeBase::SetVxProp;
  const VxNodeRangedPropBundle& Ranges() const { return m_ranges; }
  // Whether the node passes a change of the property to its children (sends, output bus).
  bool ParamMustNotify(VxUInt32 in_ePropID) const override;

  // The modulators of this node's curves are started for a voice (the node as their provider,
  // voice scope), then those of the nodes above in the walk's order: with in_bDoBusCheck and an
  // output bus, the parents without the check and then the bus chain; otherwise the parents with
  // the flag unchanged. No stop node. No allocation here. A blend container first starts the
  // modulators of the layers that cover the child the walk comes from.
  virtual void TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData,
                         CVxParameterNodeBase* in_pFromNode, bool in_bDoBusCheck);

  // ---- Virtual voices, HDR and loudness ----
  VxBelowThresholdBehavior GetVirtualBehavior(VxUInt32& out_eQueue) const;
  void SetVirtualQueueBehavior(VxUInt32 in_eQueue) { m_eVirtualQueueBehaviorOrig = m_eVirtualQueueBehavior = in_eQueue & 7; }
  virtual void SetBelowThresholdBehavior(VxBelowThresholdBehavior in_e);
  void SetVVoicesOptOverrideParent(bool in_b) { SetNodeFlag(Flag_VVoicesOverride, in_b); }
  bool GetOverrideHdrEnvelope() const { return IsOverridden(30); }
  void SetOverrideHdrEnvelope(bool in_b);
  void SetOverrideAnalysis(bool in_b);
  void SetNormalizeLoudness(bool in_b);
  void SetEnableEnvelope(bool in_b);
  bool OverrideAnalysis() const { return m_bOverrideAnalysis; }
  bool NormalizeLoudness() const { return m_bNormalizeLoudness; }
  bool EnableEnvelope() const { return m_bEnableEnvelope; }

  // ---- Bank record parts ----
  VXRESULT SetInitialFxParams(VX::VxBankCursor& io_cursor, bool in_bPartialLoadOnly) override {
    return ReadFxChunk(io_cursor, in_bPartialLoadOnly);
  }
  VXRESULT SetInitialMetadataParams(VX::VxBankCursor& io_cursor) override { return ReadMetadataChunk(io_cursor); }
  VXRESULT SetInitialParams(VX::VxBankCursor& io_cursor) override;
  // Flags, queue behaviour, max instances (u16), below-threshold behaviour, flags 2: six bytes.
  // A record cut short is VX_BankReadError and changes nothing.
  VXRESULT SetAdvSettingsParams(VX::VxBankCursor& io_cursor) override;

  // The node or one of its ancestors (or, from the first output bus met, that bus's chain).
  bool IsOrIsChildOf(const CVxParameterNodeBase* in_pNode) const;

 protected:
  explicit CVxParameterNode(VxUniqueID in_uID = 0) : CVxParameterNodeBase(in_uID) {}
  // The parent when it is a playable parameter node (not a bus); null at the top.
  CVxParameterNode* ParentNode() const {
    CVxParameterNodeBase* p = Parent();
    return p && !p->IsBusCategory() ? p->AsParameterNode() : nullptr;
  }
  ~CVxParameterNode() override { m_ranges.RemoveAll(); }

 private:
  VxNodeRangedPropBundle m_ranges;
  VxUInt32 m_eVirtualQueueBehaviorOrig = 0;
  VxUInt32 m_eVirtualQueueBehavior = 0;
  VxBelowThresholdBehavior m_eBelowThresholdBehavior = VxBelowThresholdBehavior_ContinueToPlay;
  bool m_bOverrideAnalysis = false;
  bool m_bNormalizeLoudness = false;
  bool m_bEnableEnvelope = false;
};
