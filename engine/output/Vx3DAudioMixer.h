// Vx3DAudioMixer: one frame of a 3D-audio output. Built on the stack around the output's object
// registry, its main and passthrough mix buffers, the list of system audio objects handed to the
// sink, and the sink's capabilities; it triages each audio object (the registry keeps the
// decision across frames) and mixes the mixed ones into the main or passthrough mix, straight
// when an object maps one to one at constant gain, else through a speaker matrix that the sink's
// or mixer's context computes, ramped from last frame's matrix; the system audio objects are
// listed for the sink. With limit reporting on, an object forced into the mix by the
// system-object limit is reported once, in the frame it is new.
// Audio thread only; no lock. Allocates only through the registry (new records, first matrices);
// the scratch matrix is on the stack.
#pragma once

#include "base/VxCommonTypes.h"
#include "bus/IVxPluginInterfaces.h"
#include "output/VxAudioObjectRegistry.h"
#include "output/VxAudioObjects.h"

class Vx3DAudioMixer {
 public:
  Vx3DAudioMixer(VxAudioObjectRegistry* in_pRegistry, VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthroughMix,
                 VxAudioObjects* in_pAudioObjects, const Vx3DAudioSinkCapabilities& in_caps);
  Vx3DAudioMixer(const Vx3DAudioMixer&) = delete;
  Vx3DAudioMixer& operator=(const Vx3DAudioMixer&) = delete;

  // Reports objects forced into the mix as the given game object and bus (0: no bus).
  void EnableObjectLimitReporting(VxGameObjectID in_gameObjectID, VxUniqueID in_busID);

  void TriageAndMix(const VxAudioObjects& in_objects, VX::IVxMixerPluginContext* in_pContext);
  void TriageAndMix(const VxAudioObjects& in_objects, VX::IVxSinkPluginContext* in_pContext);

  // A positioning that neither spatializes nor pans maps channels one to one.
  static bool IsMixdownOneToOne(const VxBehavioralPositioningData& in_positioning) {
    return in_positioning.spatMode == Vx3DSpatialization_None && in_positioning.panType == 0;
  }

  // The largest matrix the scratch holds (inputs × outputs, each row padded to 4).
  static constexpr VxUInt32 kMaxChannels = 32;

 private:
  template <class View, class Context>
  void _TriageAndMix(const View& in_view, Context* in_pContext);
  template <class Context>
  void MixRecordsToOutputs(VxAudioObjectRegistry::Records& in_records, VxUInt32 in_uMaxSourceChannels, Context* in_pContext);

  VxAudioObjectRegistry* m_pRegistry;
  VxAudioBuffer* m_pMainMix;
  VxAudioBuffer* m_pPassthroughMix;
  VxAudioObjects* m_pAudioObjects;
  Vx3DAudioSinkCapabilities m_Capabilities;
  bool m_bReportLimit = false;
  VxGameObjectID m_reportGameObj = VX_INVALID_GAME_OBJECT;
  VxUniqueID m_reportBusID = 0;
};
