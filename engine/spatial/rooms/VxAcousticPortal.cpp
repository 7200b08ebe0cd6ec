#include "spatial/rooms/VxAcousticPortal.h"

void VxAcousticPortal::SetParams(const VxPortalParams& in_params) {
  const VxVector64& p = in_params.Transform.Position();
  m_center = Vec3d(p.X, p.Y, p.Z);
  const VxVector& f = in_params.Transform.OrientationFront();
  const VxVector& u = in_params.Transform.OrientationTop();
  SetOrientation(Vec3f(f.X, f.Y, f.Z), Vec3f(u.X, u.Y, u.Z));
  m_extent = in_params.Extent;
  m_bEnabled = in_params.bEnabled;
  m_frontRoom = in_params.FrontRoom;
  m_backRoom = in_params.BackRoom;
  SetDirty(true);
}

Vec3d VxAcousticPortal::LocalToWorld(const Vec3f& in_l) const {
  Vec3f w = m_side * in_l.x + m_up * in_l.y + m_front * in_l.z;
  return m_center + Vec3d(w.x, w.y, w.z);
}

Vec3f VxAcousticPortal::WorldToLocal(const Vec3d& in_w) const {
  Vec3d d = in_w - m_center;
  Vec3f df((float)d.x, (float)d.y, (float)d.z);
  return Vec3f(df.Dot(m_side), df.Dot(m_up), df.Dot(m_front));
}
