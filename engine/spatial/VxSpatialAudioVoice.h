// CVxSpatialAudioVoice: what spatial audio adds to one behavioural context (a room bus, a
// reflections bus or an emitter): its aux sends, diffraction and transmission. Create answers
// null while nothing of spatial audio applies to the context; until rooms, portals and the
// emitter component exist that is always so, and the context then plays as without spatial
// audio. The operations below are what contexts ask of a voice once one exists.
#pragma once

#include "base/VxArray.h"
#include "base/VxTypes.h"

class CVxBehavioralCtx;
struct VxAuxSendValueEx;

class CVxSpatialAudioVoice {
 public:
  // The context's spatial-audio voice (memory category 0), or null: spatial audio not
  // initialised, none applies to the context, or its Init failed. Audio thread.
  static CVxSpatialAudioVoice* Create(CVxBehavioralCtx* in_pCtx);
  virtual ~CVxSpatialAudioVoice() {}

  virtual void Term() {}
  // The context's parameters changed (a reflections-bus volume among them).
  virtual void ParamsUpdated() {}
  // Appends the voice's sends at the context's volume and filters.
  virtual void GetAuxSendsValues(VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&>& /*io_sends*/, VxReal32 /*in_fVolume*/,
                                 VxReal32 /*in_fLPF*/, VxReal32 /*in_fHPF*/) {}
  virtual bool HasReflections() const { return false; }
  virtual bool HasDiffraction() const { return false; }
  virtual bool HasTransmission() const { return false; }
  virtual bool IsRoomBus() const { return false; }
  virtual bool IsReflectionsBus() const { return false; }
};
