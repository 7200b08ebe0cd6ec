// CVxSound: a sound, the leaf of the actor-mixer tree, which owns one source and hands each play
// request that reaches it to the upper renderer. Created by the bank reader (type 2) and held in
// the object index; reference-counted. Audio thread, or the bank thread under the global lock.
#pragma once

#include "containers/VxSoundBase.h"
#include "containers/VxSource.h"

class CVxUsageSlot;
struct VxPBIParams;

class CVxSound : public CVxSoundBase {
 public:
  // An empty sound (memory category 2, structure); null when memory fails.
  static CVxSound* Create(VxUniqueID in_uID);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  VxUInt32 Category() const override { return 4; }
  // Only while the sound plays: every voice runs the command.
  void ExecuteAction(ActionParams& in_rParams) override;

  // Reads a bank record: u32 ID, the source record, then the node-base record, after which
  // nothing may remain. With in_bPartialLoad an existing sound only re-reads its source and its
  // effects. VX_BankReadError when the record is short, its source not readable or bytes remain.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* in_pSlot, bool in_bPartialLoad);

  // After the node's play entry (MIDI filter, initial delay): the MIDI note-on rule, then the
  // upper renderer with this sound and its source.
  VXRESULT PlayInternal(VxPBIParams& in_rParams) override;
  // A note-on sets the note's number (133) and frequency (132) for its key; a node that does not
  // play on note-on refuses the play (VX_RejectedByFilter). VX_Success for any other request.
  VXRESULT HandleMidiEvent(VxPBIParams& in_rParams);

  // A source ID of 0 cannot play.
  bool IsPlayable() const override { return m_source.GetSourceID() != 0; }
  VXRESULT PrepareData() override { return m_source.PrepareData(); }
  void UnPrepareData() override { m_source.UnPrepareData(); }

  CVxSource& Source() { return m_source; }
  const CVxSource& Source() const { return m_source; }
  const VxSrcTypeInfo* GetSrcTypeInfo() const { return m_source.GetSrcTypeInfo(); }
  void IsZeroLatency(bool in_b) { m_source.IsZeroLatency(in_b); }
  void SetNonCachable(bool in_b) { m_source.SetNonCachable(in_b); }
  // The source's settings: bank media, a source plug-in, or a live edit (named file when a name
  // is given; never externally supplied). The last form copies the name (allocates).
  void SetSource(VxUInt32 in_pluginID, const VxMediaInformation& in_info) { m_source.SetSource(in_pluginID, in_info); }
  void SetSource(VxUInt32 in_sourceID) { m_source.SetSource(in_sourceID); }
  void SetSource(VxUInt32 in_sourceID, VxUInt32 in_pluginID, const char* in_pszFileName, VxUInt32 in_cacheID, VxSrcType in_eType) {
    m_source.SetSource(in_sourceID, in_pluginID, in_pszFileName, in_cacheID, in_eType, in_pszFileName != nullptr, false);
  }
  // A streamed file's description goes to the active list when the sound is active, else to the
  // inactive one; other sources go to neither. Allocates an array entry.
  void GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const override;
  // Nothing when the sound is the stop node; else the node's gathering, with the pitch raised by
  // the note's distance to the root note (in 100 cents) for a MIDI note of a note-tracking node.
  VXRESULT GetAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                              VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods, bool in_bDoBusCheck,
                              CVxParameterNodeBase* in_pStopAtNode, CVxParameterNodeBase* in_pChildFrom = nullptr) override;

  // A sound has no children.
  VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild) override;

 protected:
  explicit CVxSound(VxUniqueID in_uID) : CVxSoundBase(in_uID) {}
  ~CVxSound() override {}
  void DestroyIndexable() override;

 private:
  CVxSource m_source;
};
