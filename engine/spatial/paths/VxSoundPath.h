// The records sound paths are built from: VxSoundPath, the 32-bit path ID every path record
// carries, folded from the nodes (edges, planes, portals) and instances it passes so that the
// same path found again in a later frame keeps its ID; and VxReflectionPath, a chain of at most
// eight reflection or diffraction points with its bending and level, which measures itself and
// places its image source. Plain records copied by value; nothing allocates.
#pragma once

#include <cmath>

#include "base/VxAssert.h"
#include "base/VxSpatialAudioTypes.h"
#include "dsp/VxSimdMath.h"
#include "spatial/VxGeometryMath.h"
#include "spatial/VxPathNode.h"

constexpr VxUInt32 VX_MAX_REFLECTION_PATH_LENGTH = 8;

namespace VX {
namespace SpatialAudio {
// Adds a normalised bend (angle / π) to an accumulated one; at 1 or more the accumulation stays
// at 1 and the path is refused (false). A NaN bend is refused too.
inline bool VxDiffractionAccum(float& io_acc, float in_x) {
  io_acc = io_acc + in_x;
  if (!(io_acc < 1.0f)) {
    io_acc = 1.0f;
    return false;
  }
  return true;
}
// The arc cosine of a computed cosine, clamped to [-1, 1] first: rounding can carry a cosine
// just past ±1, where the plain arc cosine gives NaN. The polynomial form, within 3.2e-7 rad.
inline float ACos(float in_c) { return VxSimdMathF32::ACos(in_c); }
}  // namespace SpatialAudio
}  // namespace VX

class VxSoundPath {
 public:
  VxUInt32 PathID() const { return m_pathID; }
  void SetPathID(VxUInt32 in_id) { m_pathID = in_id; }

  void AugmentPathID(VxUInt32 in_value) { Fold(&in_value, sizeof(in_value)); }
  void AugmentPathID(VxUInt64 in_value) { Fold(&in_value, sizeof(in_value)); }
  void AugmentPathID(VxSpatialAudioID in_id) { AugmentPathID((VxUInt64)in_id.id); }
  void AugmentPathID(const VxPathNode& in_node, VxSpatialAudioID in_instance) {
    AugmentPathID(in_node.PathID());
    AugmentPathID(in_instance);
  }
  void CombinePathID(const VxSoundPath& in_other) {
    if (in_other.m_pathID == 0) return;
    if (m_pathID == 0)
      m_pathID = in_other.m_pathID;
    else
      AugmentPathID(in_other.m_pathID);
  }

 private:
  // FNV-1 32 over the bytes, from the current ID or, for an ID of 0, from the offset basis.
  void Fold(const void* in_p, size_t in_size) {
    VxUInt32 h = m_pathID ? m_pathID : VxPathNode::kOffsetBasis;
    const unsigned char* p = static_cast<const unsigned char*>(in_p);
    for (size_t i = 0; i < in_size; ++i) h = (h * 16777619u) ^ p[i];
    m_pathID = h;
  }

  VxUInt32 m_pathID = 0;
};

class VxReflectionPath : public VxSoundPath {
 public:
  explicit VxReflectionPath(VxUInt32 in_numPoints = 0) {
    for (Vec3d& p : pathPoints) p = Vec3d(0.0, 0.0, 0.0);
    Init(in_numPoints);
  }
  // Keeps the points; clears the surfaces and bends; the level back to 1.
  void Init(VxUInt32 in_numPoints) {
    VX_ASSERT(in_numPoints <= VX_MAX_REFLECTION_PATH_LENGTH);
    numPathPoints = in_numPoints;
    diffraction = 0.0f;
    level = 1.0f;
    for (VxUInt32 i = 0; i < VX_MAX_REFLECTION_PATH_LENGTH; ++i) {
      surfaces[i] = nullptr;
      pointDiffraction[i] = 0.0f;
    }
  }

  bool AccumulateDiffraction(float in_bend) { return VX::SpatialAudio::VxDiffractionAccum(diffraction, in_bend); }

  // Emitter end, the points in order, the listener end. Eight points are a full path, and legal.
  float ComputePathLength(const Vec3d& in_listenerEnd, const Vec3d& in_emitterEnd) const {
    VX_ASSERT(numPathPoints <= VX_MAX_REFLECTION_PATH_LENGTH);
    const VxUInt32 n = numPathPoints < VX_MAX_REFLECTION_PATH_LENGTH ? numPathPoints : VX_MAX_REFLECTION_PATH_LENGTH;
    if (n == 0) return 0.0f;
    double total = Distance(pathPoints[0], in_emitterEnd);
    for (VxUInt32 i = 1; i < n; ++i) total += Distance(pathPoints[i], pathPoints[i - 1]);
    total += Distance(in_listenerEnd, pathPoints[n - 1]);
    return (float)total;
  }
  VxUInt32 GetNumReflections() const {
    VxUInt32 count = 0;
    for (VxUInt32 i = 0; i < numPathPoints && i < VX_MAX_REFLECTION_PATH_LENGTH; ++i) count += surfaces[i] ? 1 : 0;
    return count;
  }
  // On the ray from the listener through the last point, at the full path length.
  Vec3d CalcImageSource(const Vec3d& in_emitter, const Vec3d& in_listener) const {
    VX_ASSERT(numPathPoints > 0);
    if (numPathPoints == 0) return in_emitter;
    const VxUInt32 n = numPathPoints < VX_MAX_REFLECTION_PATH_LENGTH ? numPathPoints : VX_MAX_REFLECTION_PATH_LENGTH;
    double total = Distance(in_emitter, pathPoints[0]);
    for (VxUInt32 i = 1; i < n; ++i) total += Distance(pathPoints[i - 1], pathPoints[i]);
    const double last = Distance(pathPoints[n - 1], in_listener);
    total += last;
    if (last == 0.0) return in_listener;
    return in_listener + (pathPoints[n - 1] - in_listener) * (total / last);
  }

  Vec3d pathPoints[VX_MAX_REFLECTION_PATH_LENGTH];
  const VxAcousticSurface* surfaces[VX_MAX_REFLECTION_PATH_LENGTH];  // null at a diffraction point
  float pointDiffraction[VX_MAX_REFLECTION_PATH_LENGTH];             // bend at each point, angle / π
  float diffraction = 0.0f;                                          // accumulated, in [0, 1]
  float level = 1.0f;
  VxUInt32 numPathPoints = 0;

 private:
  static double Distance(const Vec3d& a, const Vec3d& b) {
    const Vec3d d = a - b;
    return std::sqrt(d.Dot(d));
  }
};
