/*
 * Builds a sound from its bank record and carries play requests to the renderer. SetInitialValues
 * fills m_source first and the node's own settings after it, and PlayInternal hands that source to
 * CVxURenderer::Play once HandleMidiEvent has let the request through. Actions go to the voices
 * that the base class lists.
 */
#include "containers/VxSound.h"

#include <cmath>

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "events/VxURenderer.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxSoundGathering.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiNoteState.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxSound* CVxSound::Create(VxUniqueID in_uID) {
  CVxSound* p = VxNew(VxMemID_Structure, CVxSound(in_uID));
  if (p && p->Init() != VX_Success) {
    // Gives up the reference, so a caller sees either a sound whose Init succeeded or null.
    p->Release();
    return nullptr;
  }
  return p;
}

// The destructor is run by hand and the block freed under the category that Create allocated it
// with; the object must not be touched afterwards.
void CVxSound::DestroyIndexable() {
  this->~CVxSound();
  VxFree(VxMemID_Structure, this);
}

void CVxSound::ExecuteAction(ActionParams& in_rParams) {
  if (IsPlaying()) ProcessCommand(in_rParams);
}

VXRESULT CVxSound::AddChildInternal(CVxParameterNodeBase* /*in_pChild*/) { return VX_Fail; }

VXRESULT CVxSound::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* /*in_pSlot*/,
                                    bool in_bPartialLoad) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // ID, read by the bank manager
  VxBankSourceData data;
  VXRESULT eRes = CVxBankMgr::LoadSource(c, data);
  if (eRes != VX_Success) return eRes;
  // With pParam set only the media ID is kept, and that SetSource form marks the source as
  // SrcTypePlugin; otherwise the plug-in ID and the media information are both stored.
  if (data.pParam) {
    m_source.SetSource(data.mediaID);
  } else {
    m_source.SetSource(data.pluginID, VxMediaInformation::Of(data));
  }
  eRes = SetNodeBaseParams(c, in_bPartialLoad);
  if (eRes != VX_Success) return eRes;
  if (c.Failed()) return VX_BankReadError;
  // A partial load may stop before the end of the record, so leftover bytes are an error only in a
  // full load.
  if (!in_bPartialLoad && c.Remaining() != 0) return VX_BankReadError;
  return VX_Success;
}

VXRESULT CVxSound::PlayInternal(VxPBIParams& in_rParams) {
  const VXRESULT eRes = HandleMidiEvent(in_rParams);
  if (eRes != VX_Success) return eRes;
  return CVxURenderer::Play(this, &m_source, in_rParams);
}

// The play-type test comes last on purpose: a sound that refuses the note-on is by then attached
// to the note state and has its note parameters set.
VXRESULT CVxSound::HandleMidiEvent(VxPBIParams& in_rParams) {
  if (!in_rParams.HasMidiEvent()) return VX_Success;
  const VxMidiEventEx& ev = in_rParams.midiEvent;
  // The high half of the status byte selects note-on; by MIDI convention a note-on with velocity 0
  // is a note-off, so it does not count here.
  const bool bNoteOn = (ev.byType & 0xF0) == 0x90 && ev.abyData[1] > 0;
  if (!bNoteOn) return VX_Success;
  const VxUInt8 uNote = ev.abyData[0];
  // The note keeps the sound with what its note-off will do to it (play it, for a sound that
  // plays on note-off).
  if (in_rParams.pMidiNoteState)
    in_rParams.pMidiNoteState->AttachSound(GetMidiNoteOffAction(), this, VxMidiNoteChannelPair(uNote, ev.byChan));
  const VxRTPCKey key(in_rParams.pGameObj, 0, in_rParams.GetMidiTargetID(), VxMidiNoteChannelPair(uNote, ev.byChan));
  if (g_pGameSyncMgr) {
    g_pGameSyncMgr->SetMidiParameterValue(133, key, (VxReal32)uNote);
    // Equal temperament around note 69: 69 gives 440 Hz, 81 gives 880 Hz and 60 about 261.6 Hz.
    g_pGameSyncMgr->SetMidiParameterValue(132, key, 440.0f * std::pow(2.0f, ((VxReal32)uNote - 69.0f) / 12.0f));
  }
  // Play-on-note type 1 plays on note-on; 2 waits for the note-off.
  if (GetAuthoredProp(VxPropID_MidiPlayOnNoteType).iValue != 1) return VX_RejectedByFilter;
  return VX_Success;
}

void CVxSound::GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const {
  if (m_source.GetType() != SrcTypeFile) return;
  (in_bIsActive ? io_gathering.active : io_gathering.inactive).AddLast(m_source.GetSrcTypeInfo());
}

VXRESULT CVxSound::GetAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                      VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods, bool in_bDoBusCheck,
                                      CVxParameterNodeBase* in_pStopAtNode, CVxParameterNodeBase* in_pChildFrom) {
  if (this == in_pStopAtNode) return VX_Success;
  const VXRESULT eRes = CVxSoundBase::GetAudioParameters(io_params, io_muted, in_key, io_pRanges, io_pMods, in_bDoBusCheck,
                                                         in_pStopAtNode, in_pChildFrom);
  // A key of a MIDI event that is no note (a controller) carries no note to track.
  VxInt32 iRoot = 0;
  // IsMidiNoteTracking also fills iRoot. Note 64 with root 60 adds 400 cents; the signed cast lets
  // note 57 give -300.
  if (in_key.MidiChannelNo() != VX_INVALID_MIDI_CHANNEL && in_key.MidiNoteNo() != VX_INVALID_MIDI_NOTE && IsMidiNoteTracking(iRoot))
    io_params.AddToPitch((VxReal32)(((VxInt32)in_key.MidiNoteNo() - iRoot) * 100));
  return eRes;
}
