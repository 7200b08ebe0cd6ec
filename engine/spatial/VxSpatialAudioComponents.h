// The spatial-audio components a game object can carry: its spatial-audio emitter (kind 7) and
// listener (kind 8). Spatial audio creates and deletes them on the objects it works with; they
// hold nothing yet beyond their owner, until rooms, portals and paths are built. Audio thread
// or global lock, as every component.
#pragma once

#include "gameobjects/VxGameObject.h"
#include "spatial/VxSpatialAudioComponent.h"

class CVxSpatialAudioEmitter : public CVxIndexedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter> {};

class CVxSpatialAudioListener : public CVxIndexedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener> {
 public:
  // The object's spatial-audio component (kind 6), null when it has none.
  CVxSpatialAudioComponent* GetSpatialAudioComponent() const {
    return GetOwner() ? GetOwner()->GetComponent<CVxSpatialAudioComponent>() : nullptr;
  }
  // The component's update counter: what a room-graph search stamps the rooms it reaches with.
  VxInt32 GetSync() const {
    const CVxSpatialAudioComponent* p = GetSpatialAudioComponent();
    return p ? p->GetSync() : 0;
  }
  // The counter as the last room-graph search left it: rooms and portals stamped with it were
  // reached by that search.
  VxInt32 GetSoundPropSync() const { return m_iSoundPropSync; }
  void FinishSoundPropagation() { m_iSoundPropSync = GetSync(); }

 private:
  VxInt32 m_iSoundPropSync = -1;
};

// True from a successful VX::SpatialAudio::Init until the sound engine's Term ends the instance.
extern bool g_bSpatialAudioInitialized;
