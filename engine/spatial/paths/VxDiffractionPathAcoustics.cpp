// What the listener hears through a diffraction path: its unfolded length, its bending
// (diffraction), the virtual source the listener hears it from, the spread of the source, the
// aperture of the portals passed, the diffraction of the sends to rooms' reverberation on the way
// and the transmission loss of nested rooms and of rooms without geometry. Angles and lengths are
// taken in float on vectors narrowed from the double positions.
#include <cfloat>
#include <cmath>

#include "base/VxAssert.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "spatial/VxScene.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/paths/VxSoundPath.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

constexpr float kPi = 3.1415927f;

inline Vec3f ToF(const Vec3d& in_v) { return Vec3f((float)in_v.x, (float)in_v.y, (float)in_v.z); }
inline Vec3d ToD(const Vec3f& in_v) { return Vec3d(in_v.x, in_v.y, in_v.z); }
inline Vec3f ToF(const VxVector& in_v) { return Vec3f(in_v.X, in_v.Y, in_v.Z); }
inline VxVector ToVx(const Vec3f& in_v) { return VxVector{in_v.x, in_v.y, in_v.z}; }
inline VxVector64 ToVx(const Vec3d& in_v) { return VxVector64{in_v.x, in_v.y, in_v.z}; }
inline Vec3d ToD(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }
inline float Len(const Vec3f& in_v) { return std::sqrt(in_v.Dot(in_v)); }

// The portal of that ID while the database still holds it.
const VxAcousticPortal* HeldPortal(const VxSoundGeometry* in_pGeom, VxSpatialAudioID in_id) {
  if (!in_pGeom || !in_id.IsValid()) return nullptr;
  return in_pGeom->GetPortal(in_id);
}

bool RoomHasGeometry(const VxSoundGeometry* in_pGeom, VxRoomID in_room) {
  const VxAcousticRoom* pRoom = in_pGeom->GetRoom(in_room);
  return pRoom && pRoom->GetScene() && pRoom->GetScene()->HasGeometry();
}

}  // namespace

namespace VX {
namespace SpatialAudio {
const VxSoundGeometry* LiveGeometry() { return g_pInstance ? &g_pInstance->GetGeometryConst() : nullptr; }
}  // namespace SpatialAudio
}  // namespace VX

bool VxDiffractionPathSegment::Accumulate(float in_fAngle) {
  return VX::SpatialAudio::VxDiffractionAccum(diffraction, in_fAngle / kPi);
}

void VxDiffractionPathSegment::CalcDiffraction() {
  diffraction = 0.0f;
  totLength = 0.0f;
  Vec3d P = emitterPos;
  for (VxUInt32 i = nodeCount; i-- > 0;) {
    const Vec3d& C = nodes[i];
    const Vec3d& N = i > 0 ? nodes[i - 1] : listenerPos;
    const Vec3f a = ToF(C - P);
    const Vec3f b = ToF(N - C);
    const float la = Len(a), lb = Len(b);
    if (la * lb > 0.001f) {
      totLength += la;
      const float c = a.Dot(b) / (la * lb);
      if ((double)c < 0.999998 && c > -1.0f) Accumulate(VX::SpatialAudio::ACos(c));
      P = C;
    }
  }
  const float l = Len(ToF(P - listenerPos));
  if (l > 0.0f) totLength += l;
}

void CVxDiffractionPathSegments::CalcDiffraction(const VxAcousticPortal* in_pEmitterEndPortal,
                                                 const VxAcousticPortal* in_pListenerEndPortal) {
  for (VxUInt32 s = 0; s < m_paths.Length(); ++s) {
    VxDiffractionPathSegment& seg = m_paths[s];
    if (in_pEmitterEndPortal)
      seg.emitterPos = in_pEmitterEndPortal->GetClosestPointInOpening(seg.nodeCount ? seg.nodes[seg.nodeCount - 1]
                                                                                    : seg.listenerPos);
    if (in_pListenerEndPortal)
      seg.listenerPos = in_pListenerEndPortal->GetClosestPointInOpening(seg.nodeCount ? seg.nodes[0] : seg.emitterPos);
    seg.CalcDiffraction();
  }
}

void VxDiffractionPath::OptimizePath(const T3DVector<double>& in_start, const T3DVector<double>& in_end,
                                     const VxSoundGeometry* in_pGeom, const VxAcousticPortal* const* in_pNodePortals) {
  VxUInt32 idx[kMaxLength];
  const VxAcousticPortal* portal[kMaxLength];
  VxUInt32 n = 0;
  // Two sliding nodes side by side move each other; nodes that each sit between fixed ones are
  // placed for good by one pass.
  bool bNeighbours = false;
  for (VxUInt32 j = 0; j < nodeCount; ++j) {
    const VxAcousticPortal* p = in_pNodePortals ? in_pNodePortals[j] : HeldPortal(in_pGeom, portals[j]);
    if (!p) continue;
    if (n > 0 && idx[n - 1] + 1 == j) bNeighbours = true;
    idx[n] = j;
    portal[n++] = p;
  }
  if (n == 0) return;
  // A pass that moves the nodes by less than a hundredth of a metre in all ends the relaxation.
  // (Compared with a tenth of a metre as it stood, a squared sum of moves stopped after a pass
  // that still left kinks of a fifth of a unit: a line of sight through aligned portals stayed
  // bent and never folded into the direct path.)
  const float fUnits = g_settings.fGameUnitsToMeters > 0.0f ? g_settings.fGameUnitsToMeters : 1.0f;
  const double fStop = (0.01 * fUnits) * (0.01 * fUnits);
  const int iPasses = bNeighbours ? 8 : 1;
  for (int pass = 0; pass < iPasses; ++pass) {
    double sum = 0.0;
    for (VxUInt32 k = 0; k < n; ++k) {
      const VxUInt32 j = idx[k];
      const Vec3d& prev = j > 0 ? nodes[j - 1] : in_start;
      const Vec3d& next = j + 1 < nodeCount ? nodes[j + 1] : in_end;
      Vec3d Q;
      portal[k]->CalcIntersectPoint(prev, next, Q);  // clamped into the opening either way
      const Vec3f d = ToF(nodes[j] - Q);
      sum += d.Dot(d);
      nodes[j] = Q;
    }
    if (sum < fStop) break;
  }
}

void VxDiffractionPath::CalcDiffractionAndVirtualPos(const T3DVector<double>& in_probe, const VxWorldTransform& in_emitter,
                                                     float in_fOuterRadius, float in_fInnerRadius,
                                                     const VxSoundGeometry* in_pGeom,
                                                     const VxAcousticPortal* const* in_pNodePortals) {
  emitterPos = ToD(in_emitter.Position());
  OptimizePath(listenerPos, emitterPos, in_pGeom, in_pNodePortals);
  CalcAcousticsAndVirtualPos(in_probe, in_emitter, in_fOuterRadius, in_fInnerRadius);
}

void VxDiffractionPath::CalcAcousticsAndVirtualPos(const T3DVector<double>& in_probe, const VxWorldTransform& in_emitter,
                                                   float in_fOuterRadius, float in_fInnerRadius) {
  Vec3f front = ToF(in_emitter.OrientationFront());
  Vec3f top = ToF(in_emitter.OrientationTop());
  totLength = 0.0f;
  diffraction = 0.0f;
  emitterPos = ToD(in_emitter.Position());

  Vec3d P = emitterPos;
  for (VxUInt32 i = nodeCount; i-- > 0;) {
    const Vec3d& C = nodes[i];
    const Vec3d& N = i > 0 ? nodes[i - 1] : listenerPos;
    const Vec3f a = ToF(C - P);
    const Vec3f b = ToF(N - C);
    const float la = Len(a), lb = Len(b);
    if (!(la * lb > 0.0f)) continue;
    totLength += la;
    const float c = a.Dot(b) / (la * lb);
    angles[i] = 0.0f;  // a node the path now passes straight keeps no bend from an earlier frame
    if ((double)c < 0.999998 && c > -1.0f) {
      angles[i] = VX::SpatialAudio::ACos(c);
      Accumulate(angles[i]);
      // The orientation turns with the path (a direction hung at the leg turns as the leg does):
      // the rotation by the bend about a x b, applied to each vector straight from the product
      // w = a x b / (|a| |b|) = sin(bend) axis: v c + w x v + w (w . v)(1 - c) / |w|^2, which
      // needs neither the axis normalised nor the matrix.
      const Vec3f w = a.Cross(b) * (1.0f / (la * lb));
      const float s2 = w.Dot(w);
      if (s2 > 0.0f) {
        const float k = (1.0f - c) / s2;
        front = front * c + w.Cross(front) + w * (w.Dot(front) * k);
        top = top * c + w.Cross(top) + w * (w.Dot(top) * k);
      } else {
        // No axis from the legs: about the vertical.
        const Vec3f y(0.0f, 1.0f, 0.0f);
        front = front * c + y * (front.y * (1.0f - c));
        top = top * c + y * (top.y * (1.0f - c));
      }
    }
    P = C;
  }

  const Vec3f d = ToF(P - listenerPos);
  const float l = Len(d);
  totLength += l;

  if (l <= 0.0f) {
    const float fToProbe = (float)VX::SpatialAudio::Length3(emitterPos - in_probe) - in_fInnerRadius;
    probeDistance = fToProbe > 0.0f ? fToProbe : 0.0f;
    virtualPos = in_emitter;
    virtualPos.SetPosition(ToVx(emitterPos));
    if (in_fOuterRadius > 0.0f) spread = 100.0f;
    return;
  }

  Vec3f dir = d * (1.0f / l);
  if (!g_SpatialAudioSettings.bCalcEmitterVirtualPosition) {
    dir = ToF(emitterPos - listenerPos);
    totLength = Len(dir);
    dir = dir * (1.0f / totLength);
  }

  if (in_fOuterRadius > 0.0f) {
    if (totLength > in_fOuterRadius) {
      spread = 2.0f * std::asin(in_fOuterRadius / totLength) * 50.0f / kPi;
    } else if (totLength > in_fInnerRadius) {
      const float t = (totLength - in_fInnerRadius) / (in_fOuterRadius - in_fInnerRadius);
      spread = (1.0f - t) * 100.0f + t * 50.0f;
    } else {
      spread = 100.0f;
    }
  }

  const Vec3d V = listenerPos + ToD(dir * totLength);
  const float fToProbe = (float)VX::SpatialAudio::Length3(V - in_probe) - in_fInnerRadius;
  probeDistance = fToProbe > 0.0f ? fToProbe : 0.0f;

  const float r = totLength - in_fInnerRadius > 0.0001f ? totLength - in_fInnerRadius : 0.0001f;
  virtualPos.Set(ToVx(listenerPos + ToD(dir * r)), ToVx(front), ToVx(top));
}

void CVxDiffractionPaths::CalcDiffractionAndVirtualPos(const T3DVector<double>& in_listenerPos,
                                                       const T3DVector<double>& in_probe, const VxWorldTransform& in_emitter,
                                                       float in_fOuterRadius, float in_fInnerRadius,
                                                       const VxSoundGeometry* in_pGeom) {
  if (m_paths.Length() == 0) return;
  VxDiffractionPath* D = HasDirectPath() ? &m_paths[0] : nullptr;
  m_paths[0].listenerPos = in_listenerPos;
  m_paths[0].CalcDiffractionAndVirtualPos(in_probe, in_emitter, in_fOuterRadius, in_fInnerRadius, in_pGeom);
  for (VxUInt32 i = 1; i < m_paths.Length();) {
    VxDiffractionPath& p = m_paths[i];
    p.listenerPos = in_listenerPos;
    p.CalcDiffractionAndVirtualPos(in_probe, in_emitter, in_fOuterRadius, in_fInnerRadius, in_pGeom);
    if (!D || !p.IsDirectPath()) {
      ++i;
      continue;
    }
    // A straight line through open portals: the direct path is what is heard.
    ClearTransmissionLoss();
    D = &m_paths[0];
    D->obstruction = p.obstruction;
    D->occlusion = p.occlusion;
    D->spread = p.spread;
    D->aperture = p.aperture;
    for (VxUInt32 n = 0; n < p.nodeCount; ++n) D->rooms[n] = p.rooms[n];
    D->roomCount = p.nodeCount;
    const VxUInt32 last = m_paths.Length() - 1;
    if (i != last) m_paths[i] = m_paths[last];
    m_paths.RemoveLast();
  }
}

void VxDiffractionPath::ApplyPortalTransitionAperture(const CVxSpatialAudioComponent* in_pListener,
                                                      const CVxSpatialAudioComponent* in_pEmitter,
                                                      const VxSoundGeometry* in_pGeom) {
  const VxSpatialAudioID first = nodeCount ? portals[0] : VxSpatialAudioID();
  if (in_pListener && in_pListener->IsInsidePortal() && in_pListener->GetPortal() != first) {
    const float a = in_pListener->GetTransitionRatio() * 100.0f;
    if (a < aperture) aperture = a;
  }
  const VxSpatialAudioID last = nodeCount ? portals[nodeCount - 1] : VxSpatialAudioID();
  if (in_pEmitter && in_pEmitter->IsInsidePortal() && in_pEmitter->GetPortal() != last) {
    const VxAcousticPortal* G = HeldPortal(in_pGeom, in_pEmitter->GetPortal());
    if (!G) return;
    const Vec3d& Q = nodeCount ? nodes[nodeCount - 1] : listenerPos;
    const Vec3f d = ToF(Q - emitterPos);
    const float ld = Len(d);
    if (ld > 0.0f) {
      const Vec3d X = emitterPos + ToD(d * (totLength / ld));
      const float a = G->GetApparentSpreadAngle(X) * 50.0f / kPi;
      const float r = (in_pEmitter->GetTransitionRatio() - 0.5f) * 2.0f;
      const float v = a * (1.0f - r) + r * 100.0f;
      if (v < aperture) aperture = v;
    }
  }
}

void CVxDiffractionPaths::ApplyPortalTransitionAperture(const CVxSpatialAudioComponent* in_pListener,
                                                        const CVxSpatialAudioComponent* in_pEmitter,
                                                        const VxSoundGeometry* in_pGeom) {
  for (VxUInt32 i = 0; i < m_paths.Length(); ++i) m_paths[i].ApplyPortalTransitionAperture(in_pListener, in_pEmitter, in_pGeom);
}

namespace {
// The angle between a crossing and the portal's axis, never more than the bend there.
float CrossingAngle(const Vec3f& in_v, const VxAcousticPortal& in_portal, float in_fBend) {
  const float lv = Len(in_v);
  const float a = VX::SpatialAudio::ACos(std::fabs(in_v.Dot(in_portal.GetFront())) / lv);
  return a < in_fBend ? a : in_fBend;
}
}  // namespace

float VxDiffractionPath::GetWetDiffraction(VxRoomHierarchyID in_sendH, VxRoomID in_sendRoom, VxRoomHierarchyID in_emitterH,
                                           VxRoomID in_emitterRoom, const VxSoundGeometry* in_pGeom) const {
  VX_ASSERT(in_pGeom && "pGeom");
  if (!in_pGeom) return 0.0f;
  float w = 0.0f;
  Vec3d P = emitterPos;
  bool reached = in_sendH == in_emitterH;
  bool left = false;
  bool inPath = reached;
  for (VxUInt32 i = 0; !inPath && i < roomCount; ++i)
    if (rooms[i] == in_sendH) inPath = true;

  if (!inPath) {
    // The send's room is off the path: reached through the emitter room's best gateway.
    float best = FLT_MAX;
    const Vec3d& Q = nodeCount ? nodes[nodeCount - 1] : listenerPos;
    VxAcousticRoom* pRoom = in_pGeom->GetRoom(in_emitterRoom);
    if (pRoom) {
      const VxRoomHierarchy::PortalArray& gw = pRoom->GetGatewayPortals();
      for (VxUInt32 g = 0; g < gw.Length(); ++g) {
        const VxAcousticPortal* G = gw[g];
        if (!G->IsConnectedTo(in_sendRoom)) continue;
        const float a = G->GetWetDiffractionAngle(emitterPos, pRoom) + G->GetWetDiffractionAngle(Q, pRoom);
        if (a < best) {
          best = a;
          reached = left = true;
          P = G->GetClosestPointInOpening(Q);
        }
      }
    }
    if (reached) w = best;
  }

  for (VxUInt32 i = nodeCount; i-- > 0;) {
    if (!reached && rooms[i] == in_sendH) {
      // The path enters the send's room here.
      reached = true;
      const VxAcousticPortal* pPortal = HeldPortal(in_pGeom, portals[i]);
      if (pPortal && pPortal->IsConnectedTo(in_sendRoom)) {
        const Vec3d C = pPortal->GetClosestPointInOpening(P);
        const Vec3f v = ToF(P - C);
        if (Len(v) > 0.001f) w += CrossingAngle(v, *pPortal, angles[i]);
        P = C;
        continue;
      }
    } else if (reached && !left && rooms[i] != in_sendH) {
      // The path leaves the send's room here.
      left = true;
      const VxAcousticPortal* pPortal = HeldPortal(in_pGeom, portals[i]);
      if (pPortal && pPortal->IsConnectedTo(in_sendRoom)) {
        const Vec3d& prev = i > 0 ? nodes[i - 1] : listenerPos;
        const Vec3d C = pPortal->GetClosestPointInOpening(prev);
        const Vec3f v = ToF(prev - C);
        if (Len(v) > 0.001f) w += CrossingAngle(v, *pPortal, angles[i]);
        P = C;
        continue;
      }
    }
    if (reached && !left) continue;  // inside the send's room: its bends do not count
    Vec3d prev;
    if (i == 0) {
      prev = listenerPos;
    } else if (const VxAcousticPortal* pPrev = HeldPortal(in_pGeom, portals[i - 1])) {
      prev = pPrev->GetClosestPointInOpening(nodes[i]);
    } else {
      prev = nodes[i - 1];
    }
    const Vec3f a = ToF(P - nodes[i]);
    const Vec3f b = ToF(nodes[i] - prev);
    const float la = Len(a), lb = Len(b);
    if (la * lb > 0.001f) {
      w += VX::SpatialAudio::ACos(a.Dot(b) / (la * lb));
      P = nodes[i];
    }
  }

  float result = w / kPi;
  if (inPath && diffraction < result) result = diffraction;
  return result;
}

void VxDiffractionPath::CalcRoomTransmissionLoss(const VxPropagationPath& in_pp) {
  for (VxUInt32 i = 0; i + 1 < in_pp.nodeCount; ++i) {
    const VxAcousticRoom* pFrom = in_pp.portals[i]->GetRoomOnOtherSide(in_pp.rooms[i]->GetHierarchyID());
    const VxAcousticRoom* pTo = in_pp.portals[i + 1]->GetRoomOnThisSide(in_pp.rooms[i + 1]->GetHierarchyID());
    if (!pFrom || !pTo) continue;
    VX_ASSERT(pFrom->GetHierarchyID() == pTo->GetHierarchyID() && "fromRoom->GetHierarchyID() == toRoom->GetHierarchyID()");
    if (pFrom != pTo) roomTransmissionLoss += pFrom->ResolveHierarchyRTLToRoom(pTo->GetID());
  }
}

bool VxDiffractionPath::IntersectAllPortals(const T3DVector<double>& in_listener, const T3DVector<double>& in_emitter,
                                            const VxSoundGeometry* in_pGeom) const {
  VX_ASSERT(in_pGeom != nullptr && "in_geom != nullptr");
  bool bAnyPortal = false;
  for (VxUInt32 i = 0; i < nodeCount; ++i) {
    if (!portals[i].IsValid()) continue;
    bAnyPortal = true;
    const VxAcousticPortal* p = HeldPortal(in_pGeom, portals[i]);
    if (!p) continue;
    Vec3d X;
    if (p->CalcIntersectPoint(in_listener, in_emitter, X)) return false;  // the line misses the opening
  }
  return nodeCount == 0 || bAnyPortal;
}

void CVxDiffractionPaths::ApplyRoomTransmissionLoss(const CVxSpatialAudioListener* in_pListener,
                                                    const CVxSpatialAudioEmitter* in_pEmitter, const VxSoundGeometry* in_pGeom,
                                                    unsigned int in_uPositionIndex) {
  VX_ASSERT(in_pListener != nullptr && "in_listener != nullptr");
  VX_ASSERT(in_pEmitter != nullptr && "in_emitter != nullptr");
  VX_ASSERT(in_pGeom != nullptr && "in_geom != nullptr");
  if (!in_pListener || !in_pEmitter || !in_pGeom) return;
  const CVxSpatialAudioComponent* pE = in_pEmitter->GetSpatialAudioComponent();
  const CVxSpatialAudioComponent* pL = in_pListener->GetSpatialAudioComponent();
  const bool e = pE && RoomHasGeometry(in_pGeom, pE->GetActiveRoom());
  const bool l = pL && RoomHasGeometry(in_pGeom, pL->GetActiveRoom());
  if (e && l) return;
  if (in_uPositionIndex < in_pEmitter->GetNumPositions()) {
    const Vec3d listener = ToD(in_pListener->GetPosition());
    const Vec3d emitter = ToD(in_pEmitter->GetPosition(in_uPositionIndex));
    for (VxUInt32 i = HasDirectPath() ? 1 : 0; i < m_paths.Length(); ++i)
      if (m_paths[i].IntersectAllPortals(listener, emitter, in_pGeom)) return;  // a line of sight: no loss
  }
  if (!e && pE) AccumulateTransmissionLoss(pE->GetInterpolatedRoomTransmissionLoss(), VxTransmissionLossSource_Room);
  if (!l && pL) AccumulateTransmissionLoss(pL->GetInterpolatedRoomTransmissionLoss(), VxTransmissionLossSource_Room);
}
