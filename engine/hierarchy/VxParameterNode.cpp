/*
 * Starts playback of a node in the sound hierarchy and works out the settings in force there,
 * often by walking up through its parents. A play first passes the MIDI note filter, then the
 * initial delay, and either goes straight on to PlayInternal or is queued as a pending action that
 * carries the whole play state with it. The end of an item in a continuous play comes back through
 * the continuation list, which picks the next item and queues it through the same pending action.
 * Sound parameters are gathered into one shared structure whose "serviced" flags record which
 * groups of settings a node has already decided. The remaining methods find inherited MIDI,
 * effect, virtual voice and bus settings, and load a node's part of a bank record.
 */
#include "hierarchy/VxParameterNode.h"

#include <cmath>

#include "bus/VxBus.h"
#include "containers/VxMultiPlayNode.h"
#include "containers/VxRanSeqCntr.h"
#include "events/VxActionPlayAndContinue.h"
#include "gameobjects/VxRegisteredObj.h"
#include "bus/VxFXDesc.h"
#include "hierarchy/VxSIS.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorProviderInfo.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"

namespace VxMidi {
// A type of 0 stands for "no MIDI event", which is how Play tells an ordinary play from one caused
// by a note.
bool IsValid(const VxMidiEventEx& in_e) { return in_e.byType != 0; }
bool IsNoteOn(const VxMidiEventEx& in_e) { return in_e.byType == 0x90; }
bool IsNoteOff(const VxMidiEventEx& in_e) { return in_e.byType == 0x80; }
}  // namespace VxMidi

namespace {
// The cast cuts towards zero, so the half is added in the direction of the sign: 2.5 becomes 3 and
// -2.5 becomes -3.
VxInt32 RoundHalfAway(double in_x) { return (VxInt32)(in_x > 0.0 ? in_x + 0.5 : in_x - 0.5); }
}  // namespace

// ---- Playback ---------------------------------------------------------------------------------

VxInt32 CVxParameterNode::SecondsToSamples(VxReal32 in_fSeconds) {
  return RoundHalfAway((double)in_fSeconds * (double)VxAudioLibSettings::g_pipelineCoreFrequency);
}

// Computed in double and rounded once at the end: 1.5 ms at a core frequency of 48000 gives 72
// samples. The result must fit a VxInt32, which at that rate is a little over 12 hours.
VxInt32 CVxParameterNode::MillisecondsToSamples(VxReal32 in_fMs) {
  return RoundHalfAway((double)in_fMs * (double)VxAudioLibSettings::g_pipelineCoreFrequency / 1000.0);
}

VXRESULT CVxParameterNode::Play(VxPBIParams& io_params) {
  // Only a note-on is filtered and transformed; a play without a MIDI event, or with another event
  // type, goes straight to the delay step.
  if (VxMidi::IsValid(io_params.midiEvent) && VxMidi::IsNoteOn(io_params.midiEvent)) {
    bool bCheckParents = io_params.bMidiCheckParent;
    const VXRESULT eRes = FilterAndTransformMidiEvent(io_params.midiEvent, io_params.GetMidiTargetID(), bCheckParents,
                                                      io_params.pGameObj, io_params.userParams.PlayingID());
    // Written back even when the note is rejected. Once the ancestors have filtered the event the
    // flag is false, so a later pass with the same parameters does not transpose the note through
    // them a second time.
    io_params.bMidiCheckParent = bCheckParents;
    if (eRes != VX_Success) return eRes;
  }
  const VXRESULT eRes = HandleInitialDelay(io_params);
  // Partial success means that a pending action now holds this play. The caller sees success, and
  // PlayInternal must not run here as well or the sound would start twice.
  if (eRes == VX_PartialSuccess) return VX_Success;
  if (eRes != VX_Success) return eRes;
  return PlayInternal(io_params);
}

// Returns VX_Success when the play should go on now, VX_PartialSuccess when it has been queued for
// later, and an error code when queueing failed.
VXRESULT CVxParameterNode::HandleInitialDelay(VxPBIParams& io_params) {
  if (io_params.bPlayDirectly) return VX_Success;
  // The skip request serves one play only: it is cleared as it is used, so the next node played
  // with these parameters applies its own delay.
  if (io_params.delayParams.bSkipDelay) {
    io_params.delayParams.bSkipDelay = false;
    return VX_Success;
  }
  VxReal32 fDelay = 0.0f;
  GetPropAndRTPCAndStateAdd(fDelay, VxPropID_InitialDelay, VxRTPCKey(io_params.pGameObj, io_params.userParams.PlayingID()));
  // The random range is added after the property, RTPC and state values, so it can push the sum to
  // zero or below. The test is written as "not greater than zero" so that a NaN also counts as no
  // delay.
  ApplyRange(VxPropID_InitialDelay, fDelay);
  if (!(fDelay > 0.0f)) return VX_Success;
  if (io_params.sequenceID != 0) {
    // Inside a sequence the delay becomes a frame offset on the same play instead of a separate
    // action: 0.5 s at 48000 adds 24000 samples to whatever offset is already there.
    io_params.uFrameOffset += (VxUInt32)SecondsToSamples(fDelay);
    return VX_Success;
  }
  const VXRESULT eRes = DelayPlayback(fDelay, io_params);
  return eRes == VX_Success ? VX_PartialSuccess : eRes;
}

VXRESULT CVxParameterNode::DelayPlayback(VxReal32 in_fDelaySeconds, VxPBIParams& io_params) {
  return CreateDelayedPendingAction(io_params, ID(), SecondsToSamples(in_fDelaySeconds), true);
}

// Packs everything a later play needs into a play-and-continue action and queues it. The target is
// passed as an ID, because it may be this node (initial delay) or the next item of a container
// (continuous play).
VXRESULT CVxParameterNode::CreateDelayedPendingAction(VxPBIParams& io_params, VxUniqueID in_targetID, VxInt32 in_iDelaySamples,
                                                      bool in_bDelayedPlay) {
  // A play that is already part of a continuous walk shares that walk's list; any other play gets
  // a new, empty one created here.
  CVxContinuationList* pList = ContListOf(io_params.pContinuousParams);
  bool bOwnList = false;
  if (!pList) {
    pList = CVxContinuationList::Create();
    if (!pList) return VX_Fail;
    bOwnList = true;
  }
  CVxActionPlayAndContinue* pAction = CVxActionPlayAndContinue::Create(VxActionType_PlayAndContinue, pList);
  // Released before the null check below, so that a new list is not leaked when the action could
  // not be created.
  if (bOwnList) pList->Release();  // the action holds its own reference
  if (!pAction) return VX_InsufficientMemory;
  pAction->SetHistory(io_params.playHistory);
  pAction->SetElementID(VexloObjectIDext{in_targetID, false});
  if (io_params.pInstigator) pAction->SetInstigator(io_params.pInstigator);
  pAction->SetPlayTargetID(io_params.playTargetID);
  pAction->SetSAInfo(io_params.sequenceID);
  pAction->SetIsFirstPlay(io_params.bIsFirst);
  pAction->SetInitialPlaybackState(io_params.ePlaybackState);
  pAction->SetTransParams(&io_params.transParams);
  if (in_bDelayedPlay) pAction->SetDelayedPlay(io_params.ePlaybackType, io_params.bPlayDirectly);
  pAction->SetNextSelectedNodeID(io_params.delayParams.uNextSelectedNodeID);
  // A play for a MIDI note waits as part of the note: its note-off can break or stop it.
  pAction->AssignMidi(GetMidiNoteOffAction(), io_params.pMidiNoteState, io_params.midiEvent);
  if (io_params.pContinuousParams) {
    // A paused walk stays paused, and its path goes on, across the delay.
    pAction->SetPauseCount(io_params.pContinuousParams->uPauseCount);
    pAction->SetPathInfo(io_params.pContinuousParams->pPathInfo);
    // The walk's note-scoped modulators keep running for the item the action plays.
    pAction->AssignModulator(io_params.pContinuousParams->modulatorCtxs);
  }

  // This value stands if the pending action cannot be allocated.
  VXRESULT eRes = VX_InsufficientMemory;
  VxPendingAction* pPending = VxNew(VxMemID_Object, VxPendingAction(io_params.pGameObj));
  if (pPending) {
    // The frame offset already built up is part of the wait: a delay of 24000 samples with an
    // offset of 256 is stored as 24256.
    eRes = pAction->SetVxProp(VxActionPropID_Delay, in_iDelaySamples + (VxInt32)io_params.uFrameOffset, 0, 0);
    if (eRes != VX_Success) {
      VxDelete(VxMemID_Object, pPending);
    } else {
      // The action is attached only once its delay is set, so the failure branch deletes a pending
      // action that was never filled in. After the enqueue call the pending action is no longer
      // touched here.
      pPending->pAction = pAction;
      pPending->UserParam = io_params.userParams;
      CVxEventExecution::EnqueueOrExecuteAction(pPending, 0, false);
    }
  }
  // Gives up the reference from Create, on success and on failure alike.
  pAction->Release();
  return eRes;
}

// Finds what follows the item that just ended. The last entry of the list is the innermost
// container; when it has nothing more to play it is removed and the one outside it is asked, until
// a container gives a next item or the list runs out. The item found is not played here but queued
// with a delay.
VXRESULT CVxParameterNode::PlayAndContinueAlternate(VxPBIParams& io_params) {
  VXRESULT eRes = VX_Fail;
  // A branch's list taken over from its multi-play node: this call holds that reference.
  CVxContinuationList* pHeld = nullptr;
  CVxContinuationList* pList = ContListOf(io_params.pContinuousParams);
  if (pList) {
    // The history is trimmed in step with the list: after the loop below, its last entry belongs
    // to the continuous container at the end of the list.
    PlayHistory& history = io_params.playHistory;
    while (history.Size() && !history.IsContinuous(history.Size() - 1)) history.RemoveLast();
    VxUniqueID nextID = 0;
    VxUInt32 eMode = CVxRanSeqCntr::Transition_Disabled;
    VxReal32 fTimeMs = 0.0f;
    while (pList && !pList->IsEmpty()) {
      CVxContinueListItem* pItem = pList->Last();
      if (pItem->m_pMultiPlayNode) {
        // The end of a branch: continue with the list the branches came from, once the last one ends.
        CVxMultiPlayNode* pNode = pItem->m_pMultiPlayNode;
        // The node is reached through the list item, which RemoveLast takes away, so it needs a
        // reference of its own until the removal is done. pItem must not be read after that.
        pNode->AddRef();
        CVxContinuationList* pNext = nullptr;
        if (pItem->m_pAlternateContList) pNode->ContGetList(pItem->m_pAlternateContList, pNext);
        pList->RemoveLast();
        pNode->Release();
        // The held list may be the very one being walked, so it is released only after RemoveLast
        // has finished with it.
        if (pHeld) pHeld->Release();
        pHeld = pNext;
        pList = pNext;
        io_params.pContinuousParams->spContList = pNext;
        // No list to go on with ends this branch quietly: partial success is turned into
        // VX_Success below and no notification is sent. This differs from a list that simply runs
        // empty, which leaves eRes at VX_Fail.
        if (!pNext) {
          eRes = VX_PartialSuccess;
          break;
        }
        continue;
      }
      VxUInt16 uPosition = 0;
      VxUniqueID id = 0;
      CVxParameterNodeBase* pNext =
          pItem->m_pContainer ? pItem->m_pContainer->GetNextToPlayContinuous(io_params.pGameObj, uPosition, id,
                                                                              pItem->m_pContainerInfo, pItem->m_Loop)
                              : nullptr;
      if (pNext) {
        // The entry for this level now names the newly chosen position in place of the one that
        // has finished.
        if (history.Size()) history.SetLast(uPosition);
        nextID = pNext->ID();
        // Only the ID is needed from here on, as the action refers to its target by ID, so the
        // reference can go at once.
        pNext->Release();
        // The transition settings come from the container that supplied the next item, which may
        // lie several levels outside the one that ended.
        eMode = pItem->m_pContainer->TransitionMode();
        fTimeMs = pItem->m_pContainer->TransitionTime(VxRTPCKey(io_params.pGameObj, io_params.userParams.PlayingID()));
        break;
      }
      // This level is over: leave its history, and the non-continuous levels played inside it.
      if (history.Size()) history.RemoveLast();
      while (history.Size() && !history.IsContinuous(history.Size() - 1)) history.RemoveLast();
      pList->RemoveLast();
    }
    if (nextID) {
      // The wait is at least ten audio frames. With 1024 samples per frame that is 10240 samples:
      // at 48000, a transition time of 100 ms (4800) is raised to 10240, while 500 ms (24000) is
      // kept. Modes other than delay and trigger rate use exactly the minimum.
      const VxInt32 iMinimum = 10 * (VxInt32)VxAudioLibSettings::g_uNumSamplesPerFrame;
      VxInt32 iDelay = iMinimum;
      if (eMode == CVxRanSeqCntr::Transition_Delay || eMode == CVxRanSeqCntr::Transition_TriggerRate) {
        iDelay = MillisecondsToSamples(fTimeMs);
        if (iDelay < iMinimum) iDelay = iMinimum;
      }
      eRes = CreateDelayedPendingAction(io_params, nextID, iDelay, false);
    }
  }
  const bool bOk = eRes == VX_Success || eRes == VX_PartialSuccess;
  // Reached when the list was missing, ran out or the action could not be made. The continuous
  // parameters are dropped so that the caller does not carry on with a finished walk.
  if (!bOk) {
    io_params.pContinuousParams = nullptr;
    VxMonitor::Monitor_ObjectNotif(io_params.userParams.PlayingID(),
                                   io_params.pGameObj ? io_params.pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                   io_params.userParams.CustomParam(), 31, io_params.playHistory.HistArray, ID(), false, 0, 0);
  }
  if (pHeld) pHeld->Release();  // the action, when made, holds its own reference
  return bOk ? VX_Success : eRes;
}

// ---- MIDI -------------------------------------------------------------------------------------

VXRESULT CVxParameterNode::FilterAndTransformMidiEvent(VxMidiEventEx& io_event, VxUniqueID in_midiTargetID, bool& io_bCheckParents,
                                                       CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  // Applies the filters from the top of the hierarchy down and changes the event in place. This
  // node writes its own note and velocity only after both range tests have passed.
  VX_ASSERT(VxMidi::IsValid(io_event) && "io_midiEvent.IsValid()");
  VX_ASSERT(VxMidi::IsNoteOn(io_event) && "io_midiEvent.IsNoteOn()");
  const VxInt32 mask = GetAuthoredProp(VxPropID_MidiChannelMask).iValue;
  // Each channel has its own bit: a mask of 0x0009 lets channels 0 and 3 through. The "& 15" keeps
  // the shift within sixteen channels. The node's own mask is tested before any ancestor is asked.
  if (((mask >> (io_event.byChan & 15)) & 1) == 0) return VX_RejectedByFilter;
  if (io_bCheckParents) {
    // The recursion reaches the topmost node first, so each node sees the note as its ancestors
    // have already transposed it. The flag is shared by reference and ends up false on the way
    // back down.
    if (CVxParameterNode* pUp = ParentNode()) {
      const VXRESULT eRes =
          pUp->FilterAndTransformMidiEvent(io_event, in_midiTargetID, io_bCheckParents, in_pGameObj, in_playingID);
      if (eRes != VX_Success) return eRes;
    }
    io_bCheckParents = false;
  }
  // Built after the ancestors have run and before this node's transposition, so RTPC lookups use
  // the note as it arrived at this node.
  const VxRTPCKey key(in_pGameObj, in_playingID, in_midiTargetID, VxMidiNoteChannelPair(io_event.abyData[0], io_event.byChan));
  VxInt32 note = io_event.abyData[0];
  GetPropAndRTPCAndStateInt(note, VxPropID_MidiTransposition, key);
  // Clamped before the range test, which applies to the transposed note and not to the incoming
  // one: 120 raised by 24 becomes 127 and is then compared with the key range.
  note = note < 0 ? 0 : note > 127 ? 127 : note;
  if (note < GetAuthoredProp(VxPropID_MidiKeyRangeMin).iValue || note > GetAuthoredProp(VxPropID_MidiKeyRangeMax).iValue)
    return VX_RejectedByFilter;
  VxInt32 vel = io_event.abyData[1];
  GetPropAndRTPCAndStateInt(vel, VxPropID_MidiVelocityOffset, key);
  // The floor is 1 and not 0, because in MIDI a note-on with velocity 0 means note-off. A velocity
  // of 20 with an offset of -30 therefore becomes 1.
  vel = vel <= 0 ? 1 : vel > 127 ? 127 : vel;
  if (vel < GetAuthoredProp(VxPropID_MidiVelocityRangeMin).iValue || vel > GetAuthoredProp(VxPropID_MidiVelocityRangeMax).iValue)
    return VX_RejectedByFilter;
  io_event.abyData[0] = (VxUInt8)note;
  io_event.abyData[1] = (VxUInt8)vel;
  return VX_Success;
}

// The setting comes from the nearest node that overrides MIDI events, or from the topmost node if
// none does.
VxInt32 CVxParameterNode::GetMidiPlayOnNoteType() const {
  const CVxParameterNode* pUp = ParentNode();
  if (!pUp || (NodeFlags() & Flag_OverrideMidiEvents)) return GetAuthoredProp(VxPropID_MidiPlayOnNoteType).iValue;
  return pUp->GetMidiPlayOnNoteType();
}

MidiEventActionType CVxParameterNode::GetMidiNoteOffAction() const {
  // Tested first, so a node that plays on note-off does so even if it is also set to break its
  // loop then.
  if (GetMidiPlayOnNoteType() == 2) return MidiEventActionType_Play;
  return IsMidiBreakLoopOnNoteOff() ? MidiEventActionType_Break : MidiEventActionType_None;
}

MidiEventActionType CVxParameterNode::GetMidiEventAction(const VxMidiEventEx& in_event) const {
  // Every event that is not a note-off takes the note-on action, so callers should pass only note
  // events.
  return VxMidi::IsNoteOff(in_event) ? GetMidiNoteOffAction() : GetMidiNoteOnAction();
}

void CVxParameterNode::IncrementLESyncCount() { CVxLEngineCmds::IncrementSyncCount(); }

// ---- Modulators ------------------------------------------------------------------------------

void CVxParameterNode::TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData,
                                         CVxParameterNodeBase* /*in_pFromNode*/, bool in_bDoBusCheck) {
  // Without a manager this node's own step is skipped, but the walk up the hierarchy still takes
  // place.
  if (g_pModulatorMgr) {
    VxModulatorProviderInfo provider(this, VxModulatorScope_Voice);
    provider.pXfrmProvider = this;  // the node's automated curves give the voice its transforms
    g_pModulatorMgr->Trigger(provider, RtpcCurves(), in_params, io_pData);
  }
  // A parent that is itself a bus is left out here; buses are reached through ParentBus() below.
  CVxParameterNode* pParent = Parent() && !Parent()->IsBusCategory() ? dynamic_cast<CVxParameterNode*>(Parent()) : nullptr;
  // Only the nearest output bus is triggered. If a sound has no bus, its parent has bus A and its
  // grandparent has bus B, then all three nodes and A are triggered, but not B, because the flag
  // is passed on as false once A is found.
  if (in_bDoBusCheck && ParentBus()) {
    if (pParent) pParent->TriggerModulators(in_params, io_pData, this, false);
    if (CVxBus* pBus = dynamic_cast<CVxBus*>(ParentBus())) pBus->TriggerModulators(in_params, io_pData, this, false);
  } else if (pParent) {
    pParent->TriggerModulators(in_params, io_pData, this, in_bDoBusCheck);
  }
}

// ---- Effects in force -------------------------------------------------------------------------

bool CVxParameterNode::OverrideFXParent(bool in_b) {
  // Refused, with nothing changed, while any slot holds a rendered effect; the caller learns this
  // from the false result.
  if (EffectSlots().IsAnyEffectRendered()) return false;
  SetOverrideBits((1ull << 48) | (1ull << 49), in_b);
  return true;
}

const VxEffectSlots* CVxParameterNode::GetFXs(const CVxRegisteredObj* in_pGameObj) const {
  const CVxParameterNodeBase* pOwner = VxFindEffectOwner(this);
  return pOwner ? pOwner->SISOwner().GetOverridenFXInfos(in_pGameObj) : nullptr;
}

void CVxParameterNode::GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc, CVxRegisteredObj* in_pGameObj) const {
  // Cleared first, so a missing owner or a slot out of range gives an empty description and not
  // the caller's old contents.
  out_desc.Clear();
  const CVxParameterNodeBase* pOwner = VxFindEffectOwner(this);
  if (pOwner && in_uSlot < kNumFXSlots) VxGetFXDesc(*pOwner, (VxUInt8)in_uSlot, in_pGameObj, out_desc);
}

void CVxParameterNode::GetFXDataID(VxUInt32 in_uSlot, VxUInt32 in_uDataIndex, VxUInt32& out_id,
                                   CVxRegisteredObj* in_pGameObj) const {
  // The answer for every miss: no owner, a slot out of range, an empty slot or an effect that
  // cannot be found.
  out_id = 0xFFFFFFFF;
  const CVxParameterNodeBase* pOwner = VxFindEffectOwner(this);
  if (!pOwner || in_uSlot >= kNumFXSlots) return;
  const VxEffectSlot* pSlot = pOwner->SISOwner().GetOverridenFXInfo((VxUInt8)in_uSlot, in_pGameObj);
  if (!pSlot || pSlot->id == 0) return;
  if (CVxFxBase* pFx = pSlot->ToFXPtr()) {
    out_id = pFx->GetMediaID(in_uDataIndex);
    // ToFXPtr hands over a reference that has to be given back once the media ID is read.
    pFx->Release();
  }
}

// ---- Parameter evaluation ---------------------------------------------------------------------

bool CVxParameterNode::GetBypassAllFX(CVxRegisteredObj* in_pGameObj, VxUInt16& out_uBits) const {
  // False means that the node inherits the setting: out_uBits is left alone and the question stays
  // open for a node further up. The topmost node always answers.
  if (!GetFXOverrideParent() && Parent()) return false;
  out_uBits = CVxParameterNodeBase::GetBypassAllFX(in_pGameObj) ? 1 : 0;
  return true;
}

// Adds this node's share to parameters that are passed from node to node. Each group of settings
// is decided by the first node that overrides it or is topmost, and its serviced flag then stops
// later nodes from deciding it again.
VXRESULT CVxParameterNode::GetOwnAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                                 VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods,
                                                 bool in_bDoBusCheck) {
  const bool bTop = Parent() == nullptr;
  VxUInt16& flags = io_params.flags;
  if (!(flags & VxSoundParams::Flag_BypassServiced)) {
    if (GetBypassAllFX(in_key.GameObj(), io_params.uBypassState)) flags |= VxSoundParams::Flag_BypassServiced;
  }
  if (!(flags & VxSoundParams::Flag_NormalizationServiced) && (m_bOverrideAnalysis || bTop)) {
    if (m_bNormalizeLoudness)
      flags |= VxSoundParams::Flag_Normalization;
    else
      flags &= (VxUInt16)~VxSoundParams::Flag_Normalization;
    flags |= VxSoundParams::Flag_NormalizationServiced;
  }
  if (io_params.wanted.IsSet(VxPropID_HDRActiveRange) && !(flags & VxSoundParams::Flag_HdrRangeServiced) &&
      (GetOverrideHdrEnvelope() || bTop)) {
    // Taken off the wanted list because the value is set outright here; otherwise the general
    // evaluation further down would treat it again. An RTPC curve takes the place of the property,
    // and 12 is used when neither is present.
    io_params.wanted.UnsetBit(VxPropID_HDRActiveRange);
    const VxReal32 f = HasRTPC(VxPropID_HDRActiveRange) ? GetRTPCConvertedValue(VxPropID_HDRActiveRange, in_key)
                                                        : Props().GetVxProp(VxPropID_HDRActiveRange, VxPropValue(12.0f)).fValue;
    io_params.SetHDRActiveRange(f);
    if (m_bEnableEnvelope)
      flags |= VxSoundParams::Flag_HdrEnvelope;
    else
      flags &= (VxUInt16)~VxSoundParams::Flag_HdrEnvelope;
    flags |= VxSoundParams::Flag_HdrRangeServiced;
  }
  if (!(flags & VxSoundParams::Flag_UserAuxServiced) && (IsOverridden(8) || bTop)) {
    io_params.ResetUserAuxValues();
    // The aux properties are asked for only if there is something to send to. An overriding node
    // without sends writes zero IDs, so that it cuts off the sends instead of inheriting them.
    if (GetAuxBusSend(0) || GetAuxBusSend(1) || GetAuxBusSend(2) || GetAuxBusSend(3) || HasAuxBlock()) {
      io_params.wanted = PropertyBitArray(io_params.wanted.Bits() | PropertyBitArray::UserAuxProps().Bits());
      for (VxUInt32 i = 0; i < 4; ++i) io_params.userAuxBusIDs[i] = GetAuxBusSend(i);
    } else if (IsOverridden(8)) {
      for (VxUInt32 i = 0; i < 4; ++i) io_params.userAuxBusIDs[i] = 0;
    }
    flags |= VxSoundParams::Flag_UserAuxServiced;
  }
  if (!(flags & VxSoundParams::Flag_GameAuxServiced) && (IsOverridden(12) || bTop)) {
    io_params.SetGameAuxSendVolume(0.0f);
    flags |= VxSoundParams::Flag_GameAuxServiced;
    if (NodeFlags() & Flag_UseGameAuxSends)
      flags |= VxSoundParams::Flag_UseGameAuxSends;
    else
      flags &= (VxUInt16)~VxSoundParams::Flag_UseGameAuxSends;
    io_params.wanted = PropertyBitArray(io_params.wanted.Bits() | PropertyBitArray::GameDefinedProps().Bits());
  }
  if (!(flags & VxSoundParams::Flag_OutputBusServiced) && ParentBus()) {
    // Values gathered below the node that has the bus are discarded when no bus check is asked
    // for.
    if (!in_bDoBusCheck) io_params.ClearOutputBusProps();
    io_params.wanted = PropertyBitArray(io_params.wanted.Bits() | PropertyBitArray::OutputBusProps().Bits());
    flags |= VxSoundParams::Flag_OutputBusServiced;
  }
  if (!(flags & VxSoundParams::Flag_ReflectionsServiced) && (IsOverridden(26) || bTop)) {
    io_params.SetReflectionBusVolume(0.0f);
    flags |= VxSoundParams::Flag_ReflectionsServiced;
    io_params.reflectionsBusID = GetReflectionsAuxBus();
    io_params.wanted.SetBit(VxPropID_ReflectionBusVolume);
  }
  // Must follow the blocks above, since they add to and remove from the set of wanted properties
  // that this evaluation works on.
  GetPropAndRTPCAndState(io_params, in_key);
  // Per-object and global overrides exist on few nodes: the common node skips the call.
  if (SISOwner().GetGlobalSIS() || SISOwner().NumGameObjSIS()) ApplyTransitionsOnProperties(io_params, io_muted, in_key);
  // Dropped only after this node's values are in, so these properties are no longer asked for when
  // the same parameters go on to another node.
  io_params.wanted = PropertyBitArray(io_params.wanted.Bits() & ~PropertyBitArray::ServicedRange().Bits());

  // Random offsets are kept apart from the evaluated parameters and add up over the nodes visited.
  // A caller that passes null gets no random draw.
  if (io_pRanges && !m_ranges.IsEmpty()) {
    ApplyRange(VxPropID_Volume, io_pRanges->fVolume);
    ApplyRange(VxPropID_MakeUpGain, io_pRanges->fMakeUpGain);
    ApplyRange(VxPropID_Pitch, io_pRanges->fPitch);
    ApplyRange(VxPropID_LPF, io_pRanges->fLPF);
    ApplyRange(VxPropID_HPF, io_pRanges->fHPF);
  }
  return AddModulatorsToTrigger(io_pMods);
}

// Adds a random offset between the stored bounds to the value. A property without a range leaves
// it as it was.
void CVxParameterNode::ApplyRange(VxUInt32 in_ePropID, VxReal32& io_fValue) const {
  const RANGED_MODIFIERS<VxPropValue>* r = m_ranges.FindProp(in_ePropID);
  if (!r) return;
  io_fValue += RandomizerModifier::GetMod(RANGED_MODIFIERS<VxReal32>{r->m_min.fValue, r->m_max.fValue});
}

void CVxParameterNode::ApplyRangeInt(VxUInt32 in_ePropID, VxInt32& io_iValue) const {
  const RANGED_MODIFIERS<VxPropValue>* r = m_ranges.FindProp(in_ePropID);
  if (!r || r->m_min.iValue == r->m_max.iValue) return;
  io_iValue += RandomizerModifier::GetMod(RANGED_MODIFIERS<VxInt32>{r->m_min.iValue, r->m_max.iValue});
}

VXRESULT CVxParameterNode::SetVxProp(VxUInt32 in_ePropID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) {
  VXRESULT eRes = CVxParameterNodeBase::SetVxProp(in_ePropID, in_fValue, in_fMin, in_fMax);
  // A range of 0 to 0 is stored only if one already exists, which is how an earlier range is
  // neutralised without creating entries for properties that never had one.
  if (eRes == VX_Success && (in_fMin != 0.0f || in_fMax != 0.0f || m_ranges.FindProp(in_ePropID))) {
    RANGED_MODIFIERS<VxPropValue> r;
    r.m_min = VxPropValue(in_fMin);
    r.m_max = VxPropValue(in_fMax);
    eRes = m_ranges.SetVxProp(in_ePropID, r);
  }
  return eRes;
}

// Tells whether a change of the property on this node has any effect, using the same ownership
// conditions as GetOwnAudioParameters. For example, property 17 counts on a node with override bit
// 8 or on the topmost node, but not on a child that inherits its sends.
bool CVxParameterNode::ParamMustNotify(VxUInt32 in_ePropID) const {
  const bool bTop = Parent() == nullptr;
  if ((in_ePropID >= 8 && in_ePropID <= 11) || (in_ePropID >= 16 && in_ePropID <= 23)) return IsOverridden(8) || bTop;
  if (in_ePropID == 12 || in_ePropID == 24 || in_ePropID == 25) return IsOverridden(12) || bTop;
  if (in_ePropID >= 13 && in_ePropID <= 15) return ParentBus() != nullptr;
  return true;
}

// ---- Virtual voices, HDR, loudness ------------------------------------------------------------

VxBelowThresholdBehavior CVxParameterNode::GetVirtualBehavior(VxUInt32& out_eQueue) const {
  const CVxParameterNode* pUp = ParentNode();
  // Both results come from the same node, so a behaviour is never paired with another node's queue
  // setting.
  if (pUp && !(NodeFlags() & Flag_VVoicesOverride)) return pUp->GetVirtualBehavior(out_eQueue);
  out_eQueue = m_eVirtualQueueBehavior;
  return m_eBelowThresholdBehavior;
}

void CVxParameterNode::SetBelowThresholdBehavior(VxBelowThresholdBehavior in_e) {
  m_eBelowThresholdBehavior = (VxBelowThresholdBehavior)(in_e & 15);
  // The kill-or-virtual behaviour forces the queue to resume from elapsed time. The authored
  // choice stays in m_eVirtualQueueBehaviorOrig, so picking another behaviour later brings it
  // back.
  m_eVirtualQueueBehavior =
      m_eBelowThresholdBehavior == VxBelowThresholdBehavior_KillIfOneShotElseVirtual ? VxVirtualQueue_FromElapsedTime : m_eVirtualQueueBehaviorOrig;
}

void CVxParameterNode::SetOverrideHdrEnvelope(bool in_b) {
  // An unchanged value returns early, which spares the recalculation; the setters below do the
  // same.
  if (in_b == GetOverrideHdrEnvelope()) return;
  SetOverrideBits((VxUInt64)1 << 30, in_b);
  RecalcNotification(false, false);
}
void CVxParameterNode::SetOverrideAnalysis(bool in_b) {
  if (in_b == m_bOverrideAnalysis) return;
  m_bOverrideAnalysis = in_b;
  RecalcNotification(false, false);
}
void CVxParameterNode::SetNormalizeLoudness(bool in_b) {
  if (in_b == m_bNormalizeLoudness) return;
  m_bNormalizeLoudness = in_b;
  RecalcNotification(false, false);
}
void CVxParameterNode::SetEnableEnvelope(bool in_b) {
  if (in_b == m_bEnableEnvelope) return;
  m_bEnableEnvelope = in_b;
  RecalcNotification(false, false);
}

// ---- Bank record parts ------------------------------------------------------------------------

VXRESULT CVxParameterNode::SetInitialParams(VX::VxBankCursor& io_cursor) {
  const VXRESULT eRes = ReadPropBundles(io_cursor, m_ranges);
  // Read errors keep their own code, while any other failure is reported as VX_Fail.
  return eRes == VX_Success ? VX_Success : (eRes == VX_BankReadError ? VX_BankReadError : VX_Fail);
}

VXRESULT CVxParameterNode::SetAdvSettingsParams(VX::VxBankCursor& io_cursor) {
  // All five fields are read before anything is applied: a short record changes nothing.
  const VxUInt8 flags = io_cursor.Read<VxUInt8>();
  const VxUInt8 queue = io_cursor.Read<VxUInt8>();
  const VxUInt16 maxInst = io_cursor.Read<VxUInt16>();
  const VxUInt8 below = io_cursor.Read<VxUInt8>();
  const VxUInt8 flags2 = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  // Only the low four bits hold the behaviour. It is checked before the first setter runs, so a
  // refused record also leaves the node as it was.
  if ((below & 15) > VxBelowThresholdBehavior_KillIfOneShotElseVirtual)
    return VX::RefuseBankContent("Bank load: a node's below-threshold behaviour that does not exist");
  SetNodeFlag(Flag_GlobalLimit, (flags & 4) != 0);
  SetStoredMaxNumInstances(maxInst);
  // Assigned directly, without the setters and their recalculation. With flags2 at 0x0A, the
  // analysis override and the envelope are on, while loudness normalisation and the HDR override
  // are off.
  m_bOverrideAnalysis = (flags2 & 2) != 0;
  m_bNormalizeLoudness = (flags2 & 4) != 0;
  m_bEnableEnvelope = (flags2 & 8) != 0;
  SetVirtualQueueBehavior(queue & 7);
  SetMaxReachedBehavior((flags & 1) != 0);
  SetOverLimitBehavior((flags & 2) != 0);
  // Comes after the queue behaviour on purpose, since it may replace the queue setting in force.
  SetBelowThresholdBehavior((VxBelowThresholdBehavior)(below & 15));
  SetMaxNumInstIgnoreParent((flags & 8) != 0);
  SetVVoicesOptOverrideParent((flags & 16) != 0);
  SetOverrideHdrEnvelope((flags2 & 1) != 0);
  return VX_Success;
}

bool CVxParameterNode::IsOrIsChildOf(const CVxParameterNodeBase* in_pNode) const {
  bool bBusAsked = false;
  for (const CVxParameterNodeBase* p = this; p; p = p->Parent()) {
    if (p == in_pNode) return true;
    // Only the bus chain of the first node with an output bus is searched, as that bus is the one
    // in force; buses set further up are ignored. The parent walk itself continues to the top.
    if (!bBusAsked && p->ParentBus()) {
      bBusAsked = true;
      for (const CVxParameterNodeBase* b = p->ParentBus(); b; b = b->BusParent())
        if (b == in_pNode) return true;
    }
  }
  return false;
}
