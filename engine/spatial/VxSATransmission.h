// The segment query of the direct paths: whether a segment between two points is blocked by the
// acoustic geometry of one or two scenes, and the transmission loss it meets, recorded on the
// paths with the world point of the wall that decided it. OcclusionChecker stops at the first
// wall it is offered (loss 1); TransmissionOcclusionChecker follows the whole segment and keeps
// the largest surface loss (not their sum), stopping once a wall lets nothing through.
//
// Checkers live on the querying thread's stack and only read the geometry.
#pragma once

#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxScene.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/paths/VxDiffractionPath.h"

template <class TFilter = NoFilter>
class TransmissionOcclusionChecker : public TriangleIntersector<TransmissionOcclusionChecker<TFilter>, TFilter> {
  typedef TriangleIntersector<TransmissionOcclusionChecker<TFilter>, TFilter> Base;

 public:
  TransmissionOcclusionChecker(const Vec3d& in_origin, const Vec3f& in_direction, const TFilter& in_filter = TFilter())
      : Base(in_origin, in_direction, in_filter) {}

  void OnBeginGeometryInstance() {}
  void OnEndGeometryInstance() {}
  // Keeps the larger loss with its instance and point; the segment limit stays, so every wall
  // along the segment is offered.
  bool TriangleHit(const VxImageSourceTriangle* in_pTri, const Vec3f& in_point, float) {
    const float fLoss = in_pTri->GetAcousticSurface().transmissionLoss;
    if (fLoss > m_fMaxLoss) {
      m_fMaxLoss = fLoss;
      m_pHitInstance = this->m_pGeoemtryInstance;
      m_hitPointOfMax = in_point;
    }
    return m_fMaxLoss >= 1.0f;
  }
  float GetTransmissionLoss() {
    this->FinalCheck();
    return m_fMaxLoss;
  }
  // The point and instance of the largest loss (the intersector's own point is the last hit).
  bool HasHitPoint() const { return m_pHitInstance != nullptr; }
  const Vec3f& getHitPoint() const { return m_hitPointOfMax; }
  const VxGeometryInstance* GetGeometryInstance() const { return m_pHitInstance; }

 private:
  float m_fMaxLoss = 0.0f;
  const VxGeometryInstance* m_pHitInstance = nullptr;  // borrowed
  Vec3f m_hitPointOfMax;
};

namespace VxSATransmissionDetail {
template <class TChecker>
struct Source {
  static constexpr VxTransmissionLossSource value = VxTransmissionLossSource_DirectOcclusion;
};
template <class TFilter>
struct Source<TransmissionOcclusionChecker<TFilter>> {
  static constexpr VxTransmissionLossSource value = VxTransmissionLossSource_TransmissionCheck;
};
}  // namespace VxSATransmissionDetail

// Tests the segment from in_from to in_to in the first scene and, when it is another, the second
// one: the larger loss (with the point of its wall) is accumulated on the paths, sourced by the
// checker kind. True when the first scene leaves the segment clear; the second scene changes
// only the loss and the point. Without geometric diffraction and transmission nothing is tested.
template <class TChecker>
bool GetPointSourceTransmissionLoss(const Vec3d& in_from, const Vec3d& in_to, const VxScene& in_first,
                                    const VxScene* in_pSecond, IVxDiffractionPaths& io_paths) {
  if (!g_SpatialAudioSettings.bEnableGeometricDiffractionAndTransmission) return true;
  const Vec3d d = in_to - in_from;
  const Vec3f direction((float)d.x, (float)d.y, (float)d.z);
  TChecker first(in_from, direction);
  in_first.SearchTriangles(in_from, direction, first);
  float fLoss = first.GetTransmissionLoss();
  if (first.HasHitPoint() && first.GetGeometryInstance())
    io_paths.SetHitPoint(first.GetGeometryInstance()->LocalToWorldPosition(first.getHitPoint()));
  const bool bClear = !first.IsOccluded();
  if (in_pSecond && in_pSecond != &in_first) {
    TChecker second(in_from, direction);
    in_pSecond->SearchTriangles(in_from, direction, second);
    const float fSecond = second.GetTransmissionLoss();
    if (fSecond > fLoss) {
      fLoss = fSecond;
      if (second.HasHitPoint() && second.GetGeometryInstance())
        io_paths.SetHitPoint(second.GetGeometryInstance()->LocalToWorldPosition(second.getHitPoint()));
    }
  }
  io_paths.AccumulateTransmissionLoss(fLoss, VxSATransmissionDetail::Source<TChecker>::value);
  return bClear;
}
