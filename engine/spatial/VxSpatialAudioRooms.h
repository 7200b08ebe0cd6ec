// Which room each listener and emitter stands in, decided once per frame by the spatial-audio
// update and stored in the object's spatial-audio component (SetRooms), which the voices and the
// path code read. The room comes from the geometry (the room holding the position), unless the
// game assigned one; without either it is the outdoors room. A portal the object stood in last
// frame keeps its rooms while the object is still inside its transition.
//
// Audio thread, during the frame update; only reads the geometry database.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxSpatialAudioTypes.h"

class CVxSpatialAudioComponent;
class VxAcousticRoom;
class VxSoundGeometry;

// Both stages below; room A as the portal stage left it, room B as the transition stage did.
void UpdateComponentRooms(const VxSoundGeometry& in_geometry, CVxSpatialAudioComponent& io_component,
                          const VxVector64& in_position, VxAcousticRoom*& out_pRoomA, VxAcousticRoom*& out_pRoomB);
// The room of the position (or the assigned one, or the outdoors), and the portal transition the
// position stands in. Refills the component's containing rooms.
void UpdateComponentPortals(const VxSoundGeometry& in_geometry, CVxSpatialAudioComponent& io_component,
                            const VxVector64& in_position, VxAcousticRoom*& io_pRoomA, VxAcousticRoom*& io_pRoomB,
                            VxReal32& io_fRatio);
// The transition regions between rooms; a portal transition found before keeps its room B and
// ratio. Nothing without room A.
void UpdateComponentTransitionRegions(const VxSoundGeometry& in_geometry, CVxSpatialAudioComponent& io_component,
                                      const VxVector64& in_position, VxAcousticRoom* in_pRoomA,
                                      VxAcousticRoom*& io_pRoomB, VxReal32& io_fRatio);
// Stores the rooms with their transmission losses; without room B, room A stands for it.
void SetRoomsHelper(CVxSpatialAudioComponent& io_component, const VxAcousticRoom* in_pRoomA,
                    const VxAcousticRoom* in_pRoomB, VxReal32 in_fRatio, VxSpatialAudioID in_portal,
                    const VxVector64& in_offset);
