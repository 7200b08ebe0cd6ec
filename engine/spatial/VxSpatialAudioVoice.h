// CVxSpatialAudioVoice: what spatial audio adds to one behavioural context, made by Create and
// owned by that context for its whole life: a room's reverb bus (CVxSpatialAudioRoomBusCtx), a
// bus that receives reflections (CVxSpatialAudioReflectBusCtx) or an ordinary emitter
// (CVxSpatialAudioEmitterVoiceCtx) whose sound feeds room reverbs and early reflections. It
// registers the voice with its game object's spatial-audio component and adds the component's
// sends when the context gathers its own. Audio thread; no lock of its own.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gameobjects/VxVolumeRayComponent.h"

class CVxBehavioralCtx;
class CVxRegisteredObj;
class CVxSpatialAudioComponent;
struct VxAuxSendValueEx;

typedef VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&> VxAuxSendValueArray;

class CVxSpatialAudioVoice {
 public:
  // The context's spatial-audio voice (memory category 0), or null: spatial audio not
  // initialised, none applies to the context, memory short, or its Init failed. Allocates
  // (the voice, and the game object's component when it has none). Audio thread.
  static CVxSpatialAudioVoice* Create(CVxBehavioralCtx* in_pCtx);

  CVxSpatialAudioVoice() = default;
  CVxSpatialAudioVoice(const CVxSpatialAudioVoice&) = delete;
  CVxSpatialAudioVoice& operator=(const CVxSpatialAudioVoice&) = delete;
  // Term must have run (the owner is cleared).
  virtual ~CVxSpatialAudioVoice();

  // Stores the owner (borrowed, the context that owns this voice).
  virtual VXRESULT Init(CVxBehavioralCtx* in_pOwner);
  // Undoes Init; the owner is forgotten.
  virtual void Term() { m_pOwner = nullptr; }
  // The context's parameters changed (a reflections-bus volume among them).
  virtual void ParamsUpdated() {}
  // Appends the voice's spatial-audio sends at the context's game-defined volume (linear, capped
  // at 4), LPF and HPF. A send that cannot be appended is left out; allocates only the array's
  // growth.
  virtual void GetAuxSendsValues(VxAuxSendValueArray& /*io_sends*/, VxReal32 /*in_fVolume*/, VxReal32 /*in_fLPF*/,
                                 VxReal32 /*in_fHPF*/) {}
  virtual bool HasReflections() const { return false; }
  virtual bool HasDiffraction() const { return false; }
  virtual bool HasTransmission() const { return false; }
  virtual bool IsRoomBus() const { return false; }
  virtual bool IsReflectionsBus() const { return false; }

  // Which ray categories of the game object's cached rays the voice reads: the masks come in
  // with the defaults and go out with this voice's additions. Requires an owner. No allocation.
  void GetVolumeRayCategories(VxUInt8& io_uIncluded, VxUInt8& io_uExcluded, VxReal32& out_fTransmissionScale) const;

  CVxBehavioralCtx* GetOwner() const { return m_pOwner; }

  // ---- What a behavioural context asks about its voice (a null voice answers as none) ----
  // The filter a context passes when it reads its game object's cached rays: null without a
  // voice (the defaults apply), else out_filter filled from the defaults and this voice.
  static const CVxVolumeRayComponent::RayFilter* GetRayFilter(const CVxSpatialAudioVoice* in_pVoice,
                                                             CVxVolumeRayComponent::RayFilter& out_filter);
  // Whether the context has an early-reflections send: a voice, a spatial-audio component on the
  // game object, and either its reflections aux send enabled with (the voice's reflections or
  // the API's bus), or custom image-source busses.
  static bool HasEarlyReflectionsAuxSend(const CVxSpatialAudioVoice* in_pVoice, const CVxRegisteredObj* in_pGameObj);
  // Posts error 80 when a sound on the listener with automation names an early-reflections bus
  // while spatial audio runs (its game object not a room): spatial audio ignores that bus.
  static void ReportUnsupportedSettings(const CVxBehavioralCtx& in_ctx, VxPlayingID in_playingID);

 protected:
  // The room sends of the owner's game object, only when the owner's game-defined sends are on.
  void GetRoomAuxSendsValues(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF, VxReal32 in_fHPF) const;
  // The owner's game object's spatial-audio component, or null.
  CVxSpatialAudioComponent* GetComponent() const;

  CVxBehavioralCtx* m_pOwner = nullptr;  // borrowed: the context that owns this voice; null after Term
};

// The reverb bus of a room, played on the room's game object: counts itself on the room
// component while it runs, so that emitters' tails know the reverb still sounds.
class CVxSpatialAudioRoomBusCtx : public CVxSpatialAudioVoice {
 public:
  // VX_Fail when the game object has no room component.
  VXRESULT Init(CVxBehavioralCtx* in_pOwner) override;
  void Term() override;
  bool HasDiffraction() const override { return true; }
  bool HasTransmission() const override { return true; }
  bool IsRoomBus() const override { return true; }
};

// A bus that receives an object's reflections: holds one reference on its bus entry of the
// object's spatial-audio component.
class CVxSpatialAudioReflectBusCtx : public CVxSpatialAudioVoice {
 public:
  // Creates the component when absent (allocates); VX_Fail when it cannot be.
  VXRESULT Init(CVxBehavioralCtx* in_pOwner) override;
  void Term() override;
  // Only the room sends.
  void GetAuxSendsValues(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF, VxReal32 in_fHPF) override;
  bool IsReflectionsBus() const override { return true; }
  // The bus this context is: the owner's sound ID, 0 without owner.
  VxUniqueID GetBusID() const;
};

// An ordinary emitter voice: tracked on its object's component (reflections, diffraction and
// transmission counts, maximum distance), and the source of the room and reflection sends.
class CVxSpatialAudioEmitterVoiceCtx : public CVxSpatialAudioVoice {
 public:
  // Creates the component when absent (allocates) and tracks the voice; VX_Fail when the
  // component cannot be made.
  VXRESULT Init(CVxBehavioralCtx* in_pOwner) override;
  void Term() override;
  void ParamsUpdated() override;
  // The room sends, then the early-reflections sends.
  void GetAuxSendsValues(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF, VxReal32 in_fHPF) override;
  // A reflections bus and a reflections volume above the threshold (dB).
  bool HasReflections() const override;
  // Both follow the owner's diffraction setting (off whenever the position is automated).
  bool HasDiffraction() const override;
  bool HasTransmission() const override;

  // The distance beyond which the voice is inaudible: the end of the attenuation's dry curve
  // when that curve (and the game-defined send curve, if any) ends at or below the volume
  // threshold, else 1e10.
  VxReal32 GetMaxDistance() const;
  // The reflections aux bus of the owner's effective parameters; 0 without owner.
  VxUniqueID GetReflectionsAuxBus() const;

  // What the component remembers of this voice between TrackVoice and UntrackVoice.
  CVxSpatialAudioEmitterVoiceCtx* pNextItem = nullptr;  // link of the component's voice list
  VxUniqueID uTrackedReflectionsAuxBus = 0;
  bool bCountedReflections = false;
  bool bCountedDiffraction = false;
  bool bCountedTransmission = false;
};
