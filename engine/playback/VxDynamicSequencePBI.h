// CVxDynamicSequencePBI: the voice of one item of a dynamic sequence. A continuous voice: a
// continuous container inside the item continues first; when it has nothing more, the voice
// asks its sequence (the instigator) for the next playlist item, once, and plays it directly,
// handing over its fades, pause count and sample-accurate sequence ID. It reports its own item's
// end. Made by the sequence's CreatePBI in category 0; audio thread only (the calls into the
// sequence take its playlist lock).
#pragma once

#include "playback/VxContinuousPBI.h"
#include "playback/VxDynamicSequence.h"

class CVxDynamicSequencePBI : public CVxContinuousPBI {
 public:
  // The request's instigator is the sequence; the item is the one the sequence has queued.
  CVxDynamicSequencePBI(VxPBIParams& in_params, CVxSoundBase* in_pSound, CVxSource* in_pSource,
                        const PriorityInfoCurrent& in_priority, CVxDynamicSequence::DynamicSequenceType in_eType);

  // Unless the voice failed to initialise (the sequence reported that item), the item's end is
  // notified; then the continuous voice's Term (which may take the next item).
  void Term(bool in_bFailedInit) override;
  // The continuous choice first; once that has nothing and the voice was not stopped, the next
  // playlist item is played (a sample-accurate sequence already when the voice starts, a
  // normal-transition one at the voice's end). Items that fail are reported ended and the
  // following one is tried.
  void PrepareNextToPlay(bool in_bPreliminary) override;
  // Plays the node as the sequence's next item, joined to this voice's fades and sequence ID.
  // VX_Fail when the node is not loaded or the list cannot be made; else the play's result.
  VXRESULT PlayNextElement(VxUniqueID in_nodeID, VxInt32 in_iDelayMs);

  VxUniqueID ItemNodeID() const { return m_uItemNodeID; }
  void* ItemCustomInfo() const { return m_pItemCustomInfo; }

 private:
  CVxDynamicSequence* m_pSequence;  // borrowed: the instigator, which the base holds
  bool m_bRequestNextFromDynSeq = true;
  CVxDynamicSequence::DynamicSequenceType m_eDynamicSequenceType;
  VxUniqueID m_uItemNodeID = 0;
  void* m_pItemCustomInfo = nullptr;
};
