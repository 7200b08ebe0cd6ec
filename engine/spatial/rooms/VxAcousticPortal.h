// VxAcousticPortal: an opening between a front and a back room: an oriented box (centre, side, up,
// front, extent), an enabled flag and links to its two rooms. Built from the database's pool;
// audio thread only.
#pragma once

#include "base/VxSpatialAudioTypes.h"
#include "spatial/rooms/VxAcousticNode.h"

class VxAcousticPortal : public VxAcousticNode {
 public:
  explicit VxAcousticPortal(VxSpatialAudioID in_id) : m_id(in_id) {}

  VxSpatialAudioID GetID() const { return m_id; }
  VxSpatialAudioID Key() const { return m_id; }

  // Position, normalised front and up, side = up x front, extent, enabled flag; marks dirty.
  void SetParams(const VxPortalParams& in_params);
  bool IsEnabled() const { return m_bEnabled; }
  VxRoomID GetFrontRoomID() const { return m_frontRoom; }
  VxRoomID GetBackRoomID() const { return m_backRoom; }

  // Through the portal's side, up and front axes.
  Vec3d LocalToWorld(const Vec3f& in_local) const;
  Vec3f WorldToLocal(const Vec3d& in_world) const;

  VxAcousticPortal* pNextItem = nullptr;  // the database's portal list

 private:
  VxSpatialAudioID m_id;
  VxRoomID m_frontRoom;
  VxRoomID m_backRoom;
  bool m_bEnabled = false;
};
