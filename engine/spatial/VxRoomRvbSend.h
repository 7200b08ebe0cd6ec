// VxRoomRvbSend: one room reverb send of a game object, as the rooms compute it for the object's
// position, and VxRoomSendArray, the object's list of them (largest weight first). The rooms
// fill the array; the object's voices turn each active send into an aux send. Plain record.
#pragma once

#include <cmath>

#include "base/VxArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "base/VxTypes.h"
#include "lower/VxVolumeThreshold.h"

struct VxRoomRvbSend {
  VxRoomID room;
  VxUInt64 roomHierarchy = ~0ULL;
  VxUniqueID reverbAuxBus = 0;
  VxReal32 fReverbLevel = 0.0f;
  VxReal32 fTransmissionLoss = 1.0f;
  VxReal32 fPathWeighted = 0.0f;
  VxReal32 fWeight = 0.0f;  // the send's share, 0 to 1

  // Linear: the square root of the weight times the room's reverb level.
  VxReal32 GetAuxSendCtrlValue() const { return std::sqrt(fWeight) * fReverbLevel; }
  // A bus is set and the send is louder than the engine's volume threshold.
  bool IsActive() const { return reverbAuxBus != 0 && GetAuxSendCtrlValue() > VxAudioLibSettings::g_fVolumeThreshold; }
};

// The room sends of one game object (memory category 9). Insertion and growth allocate.
class VxRoomSendArray : public VxArray<VxRoomRvbSend, const VxRoomRvbSend&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> {
 public:
  // The send of that room (linear search), or a default one appended for the caller to fill;
  // null when memory is short.
  VxRoomRvbSend* GetOrAddSend(VxRoomID in_room);
  // Erases every send whose room is not in the set (order kept).
  template <class TSet>
  void RemoveRoomsWithoutPaths(const TSet& in_rooms) {
    for (VxUInt32 i = 0; i < Length();) {
      if (in_rooms.Exists((*this)[i].room))
        ++i;
      else
        Erase(i);
    }
  }
  // Insertion sort by weight, largest first; equal weights keep their order.
  void Sort();
};
