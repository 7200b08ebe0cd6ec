// The game objects that rooms are heard through: the ray identifiers every room and emitter ray
// uses, the lookup-or-registration of a room's game object with the components it carries, and
// the spatial-audio listener's bookkeeping of the room game objects it keeps active this frame
// and of the rooms its emitters occupy. Audio thread only; the lists allocate in category 9.
#pragma once

#include "base/VxSet.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "base/VxTypes.h"

class CVxGameObject;
class CVxSpatialAudioListener;
class VxAcousticRoom;
class VxSoundGeometry;

// A ray's identifier: the path ID's top byte folded onto its low 24 bits shifted up by 8, with the
// low byte of the index in bits 0 to 7.
constexpr VxUInt32 MakeRayID(unsigned in_uIndex, unsigned in_uPathID) {
  return ((in_uPathID & 0xFF000000u) ^ ((in_uPathID & 0x00FFFFFFu) << 8)) | (in_uIndex & 0xFFu);
}

// The room's game object with one reference for the caller: the room's own when it has one, else
// the registered object of that ID (registered, without a position, when missing). It listens to
// the listener (when that object is registered), carries the room, listener and volume-ray
// components with the room's bus and ray hook, and no spatial-audio emitter. Null when a
// component cannot be made: the object is then unregistered again.
CVxGameObject* GetRoomGameObj(VxAcousticRoom* in_pRoom, VxGameObjectID in_id, VxUInt32 in_auxBus,
                              VxGameObjectID in_listenerID, const char* in_pszName);

// What a spatial-audio listener keeps of the room game objects: the objects active this frame
// (one reference each, by game object ID) and the rooms its emitters were found in.
class VxRoomGameObjectMgmt {
 public:
  VxRoomGameObjectMgmt() = default;
  ~VxRoomGameObjectMgmt() { Term(); }
  VxRoomGameObjectMgmt(const VxRoomGameObjectMgmt&) = delete;
  VxRoomGameObjectMgmt& operator=(const VxRoomGameObjectMgmt&) = delete;

  bool IsActive(VxGameObjectID in_id) const { return m_active.Exists(in_id) != nullptr; }
  // Lists the object and takes a reference on it; false (nothing taken) when the list cannot grow.
  bool AddActive(CVxGameObject* in_pObj);
  VxUInt32 NumActive() const { return m_active.Length(); }
  // A room an emitter stands in or sends to; a failed insertion loses only this mark.
  void MarkOccupied(VxRoomID in_room) { m_occupied.Set(in_room); }
  // The same for a room at hand: a room marked since the rooms were last forgotten is not looked
  // for again (the emitters of a frame mostly send into the same few rooms).
  void MarkOccupied(VxAcousticRoom& io_room);
  bool IsOccupied(VxRoomID in_room) const { return m_occupied.Exists(in_room) != nullptr; }
  VxUInt32 NumOccupied() const { return m_occupied.Length(); }
  // The frame's activation: every occupied room known to the database activates its objects
  // (VxAcousticRoom::ManageRoomGameObjects); objects active before and not again are released
  // (after the new references are taken, so that a kept object never drops to none). The
  // occupied rooms are then forgotten for the next frame.
  void ManageRoomGameObjects(CVxSpatialAudioListener* in_pListener, const VxSoundGeometry& in_geo);
  // Releases every active object and forgets the rooms.
  void Term();

 private:
  struct Entry {
    VxGameObjectID key;
    CVxGameObject* pObj;  // one reference held
  };
  typedef VxSortedKeyArray<VxGameObjectID, Entry, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> ActiveArray;
  static void ReleaseAll(ActiveArray& io_list);

  // Tells this list's contents apart from every other list's and from its own before it last
  // forgot its rooms (never 0), for the rooms' marks.
  static VxUInt64 NextOccupiedMark();
  void ForgetOccupied();

  ActiveArray m_active;
  ActiveArray m_previous;  // last frame's, while a frame's activation runs
  VxSet<VxRoomID, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_occupied;
  VxUInt64 m_uOccupiedMark = NextOccupiedMark();
};
