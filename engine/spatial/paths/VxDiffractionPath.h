// The records of every way sound gets from an emitter to a listener: diffraction segments (a
// polyline of at most 8 bend points with what it accumulates), diffraction paths (a segment with
// per-node rooms and portals), propagation paths (a chain of at most 8 portals through the room
// graph) and the collections that hold them. Nodes run from the listener side (index 0) to the
// emitter side. Plain records, copied by value; a collection belongs to one owner and is written
// by one task or the audio thread at a time.
#pragma once

#include <cfloat>

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxGeometryMath.h"

class VxAcousticPortal;
class VxAcousticRoom;
class VxSoundGeometry;
class CVxSpatialAudioComponent;
class CVxSpatialAudioEmitter;
class CVxSpatialAudioListener;
class VxPathsToPortals;
struct VxPropagationPath;

namespace VX {
namespace SpatialAudio {
// The live geometry database, null while spatial audio is not started: what path acoustics
// check portals against when the caller names no database.
const VxSoundGeometry* LiveGeometry();
}  // namespace SpatialAudio
}  // namespace VX

typedef VxRoomID VxRoomHierarchyID;

// Where a path's transmission loss was found.
enum VxTransmissionLossSource : VxUInt8 {
  VxTransmissionLossSource_DirectOcclusion = 0,
  VxTransmissionLossSource_Room = 1,
  VxTransmissionLossSource_TransmissionCheck = 2,
};

struct VxDiffractionPathSegment {
  static constexpr VxUInt32 kMaxLength = 8;

  VxUInt32 PathID() const { return pathID; }

  // Barely bent: the segment is a straight line.
  bool IsDirectPath() const { return diffraction < 0.001f; }
  // Reverses the nodes and swaps the ends; nothing else changes.
  void Reverse();

  // ---- Acoustics (VxDiffractionPathAcoustics.cpp) ----
  // Adds a bend of that angle (radians); false once the diffraction reached 1.
  bool Accumulate(float in_fAngle);
  // Length and diffraction of the polyline emitterPos, nodes (emitter side first), listenerPos;
  // degenerate legs are skipped.
  void CalcDiffraction();

  VxUInt32 pathID = 0;
  T3DVector<double> listenerPos{0, 0, 0};
  T3DVector<double> nodes[kMaxLength];
  T3DVector<double> emitterPos{0, 0, 0};
  VxUInt32 nodeCount = 0;
  float diffraction = 0.0f;  // [0, 1], 1 for a bending of pi
  float totLength = 0.0f;
  float probeDistance = 0.0f;
  float obstruction = 0.0f;
  float occlusion = 0.0f;
  float spread = 0.0f;      // percent
  float aperture = 100.0f;  // percent: the smallest opening passed
};

struct VxDiffractionPath : public VxDiffractionPathSegment {
  VxDiffractionPath() {
    for (VxUInt32 i = 0; i < kMaxLength; ++i) angles[i] = 0.0f;
  }
  // The first portal from the listener's side, the first from the emitter's side, or invalid.
  VxSpatialAudioID GetListenerSidePortal() const;
  VxSpatialAudioID GetEmitterSidePortal() const;
  bool IsMultiRoomPath() const { return GetListenerSidePortal().IsValid(); }

  // ---- Acoustics (VxDiffractionPathAcoustics.cpp) ----
  // Slides the nodes that sit in portal openings the database still holds until the path
  // through them is locally straight (at most 8 passes; one when no two of them are adjacent).
  // A caller that knows the nodes' portals (node j's, or null for a node that stays) passes
  // them, and the database is not asked.
  void OptimizePath(const T3DVector<double>& in_start, const T3DVector<double>& in_end,
                    const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry(),
                    const VxAcousticPortal* const* in_pNodePortals = nullptr);
  // From listenerPos (set by the caller) to the emitter transform: relaxes the portal nodes,
  // then the length, diffraction, bend angles, spread and the virtual source.
  void CalcDiffractionAndVirtualPos(const T3DVector<double>& in_probe, const VxWorldTransform& in_emitter,
                                    float in_fOuterRadius, float in_fInnerRadius,
                                    const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry(),
                                    const VxAcousticPortal* const* in_pNodePortals = nullptr);
  // The same for a path none of whose nodes slides (no node sits in a portal the relaxation
  // moves): the nodes stay as they are, and the rest is computed as above.
  void CalcAcousticsAndVirtualPos(const T3DVector<double>& in_probe, const VxWorldTransform& in_emitter,
                                  float in_fOuterRadius, float in_fInnerRadius);
  // Narrows the aperture for a listener or emitter standing in the transition region of a
  // portal the path does not end at (null components stand in none).
  void ApplyPortalTransitionAperture(const CVxSpatialAudioComponent* in_pListener, const CVxSpatialAudioComponent* in_pEmitter,
                                     const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry());
  // The diffraction of the emitter's send to the reverberation of sendRoom, in [0, 1].
  float GetWetDiffraction(VxRoomHierarchyID in_sendH, VxRoomID in_sendRoom, VxRoomHierarchyID in_emitterH,
                          VxRoomID in_emitterRoom, const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry()) const;
  // Adds the nested-room crossings between consecutive portals of the chain.
  void CalcRoomTransmissionLoss(const VxPropagationPath& in_pp);
  // Whether the straight line listener-emitter passes every portal opening of the path.
  bool IntersectAllPortals(const T3DVector<double>& in_listener, const T3DVector<double>& in_emitter,
                           const VxSoundGeometry* in_pGeom) const;

  // ---- Assembly (VxPathAssembly.cpp): paths are built from the listener side ----
  void Init(const T3DVector<double>& in_listenerPos);
  // Appends the segment's nodes (AppendBw: walked backward) in that room, cut at 8 nodes; the
  // path then ends at endPos.
  void Append(const VxDiffractionPathSegment& in_seg, const T3DVector<double>& in_endPos, VxRoomHierarchyID in_room);
  void AppendBw(const VxDiffractionPathSegment& in_seg, const T3DVector<double>& in_endPos, VxRoomHierarchyID in_room);
  // Appends where from-to crosses the portal's opening; returns that point (from when full).
  T3DVector<double> AppendPortalNode(const T3DVector<double>& in_from, const T3DVector<double>& in_to,
                                     VxRoomHierarchyID in_room, const VxAcousticPortal* in_pPortal);
  // Crosses portal A, then follows the segment stored between A and B in its stored direction.
  void AppendP2PPath(const VxDiffractionPathSegment& in_seg, const VxAcousticPortal* in_pA, const VxAcousticPortal* in_pB,
                     VxRoomHierarchyID in_roomA, VxRoomHierarchyID in_roomB);
  // Crosses the chain's portals from index first on, toward endPos.
  void Append(const VxPropagationPath& in_chain, VxUInt32 in_uFirst, const T3DVector<double>& in_endPos, bool in_bUseP2P);

  VxWorldTransform virtualPos;  // where the listener hears the source, turned as the path bends
  float angles[kMaxLength];
  VxRoomHierarchyID rooms[kMaxLength];
  VxSpatialAudioID portals[kMaxLength];
  float roomTransmissionLoss = 0.0f;
  VxUInt32 roomCount = 0;
};

// What every collection of diffraction records shares: the direct path (always element 0, with no
// node), the out-of-range state, the maximum attenuation distance and the transmission loss with
// the point where the straight line met geometry.
class IVxDiffractionPaths {
 public:
  virtual VxDiffractionPathSegment* AddPath() = 0;
  virtual VxUInt32 NumPaths() const = 0;
  virtual void ClearPaths() = 0;

  bool HasDirectPath() const { return m_bHasDirectPath; }
  bool IsOutOfRange() const { return m_bOutOfRange; }
  bool HasHitPoint() const { return m_bHasHitPoint; }
  const T3DVector<double>& GetHitPoint() const { return m_hitPoint; }
  float GetTransmissionLoss() const { return m_fTransmissionLoss; }
  VxTransmissionLossSource GetTransmissionLossSource() const { return m_eSource; }
  float GetMaxAttenuationDistance() const { return m_fMaxAttenuationDistance; }
  void SetMaxAttenuationDistance(float in_f) { m_fMaxAttenuationDistance = in_f; }
  void SetHitPoint(const T3DVector<double>& in_p) {
    m_hitPoint = in_p;
    m_bHasHitPoint = true;
  }
  void ClearHitPoint() { m_bHasHitPoint = false; }
  // Keeps the larger loss with its source; an equal loss keeps the earlier source.
  void AccumulateTransmissionLoss(float in_fLoss, VxTransmissionLossSource in_eSource) {
    if (in_fLoss > m_fTransmissionLoss) {
      m_fTransmissionLoss = in_fLoss;
      m_eSource = in_eSource;
    }
  }
  void ClearTransmissionLoss() {
    m_fTransmissionLoss = 0.0f;
    m_eSource = VxTransmissionLossSource_DirectOcclusion;
    m_bHasHitPoint = false;
  }
  // Element 0 becomes (or stays) the straight path between the two ends; false, nothing
  // changed, when it cannot be added.
  bool SetDirectPath(const T3DVector<double>& in_emitterSide, const T3DVector<double>& in_listenerSide);
  void ClearDirectPath() {
    if (!m_bHasDirectPath) return;
    _ClearDirectPath();
    m_bHasDirectPath = false;
  }
  void SetOutOfRange(bool in_b) {
    ClearPaths();
    m_bOutOfRange = in_b;
    m_bHasDirectPath = false;
  }
  void Reset();
  // Copies the state, never the paths.
  IVxDiffractionPaths& operator=(const IVxDiffractionPaths& in_other);

 protected:
  IVxDiffractionPaths() {}
  ~IVxDiffractionPaths() {}
  IVxDiffractionPaths(const IVxDiffractionPaths&) = delete;
  virtual VxDiffractionPathSegment* _AddDirectPath() = 0;
  virtual VxDiffractionPathSegment* _GetDirectPath() = 0;
  virtual void _ClearDirectPath() = 0;

  T3DVector<double> m_hitPoint{0, 0, 0};
  float m_fTransmissionLoss = 0.0f;
  float m_fMaxAttenuationDistance = 0.0f;
  VxTransmissionLossSource m_eSource = VxTransmissionLossSource_DirectOcclusion;
  bool m_bHasDirectPath = false;
  bool m_bOutOfRange = false;
  bool m_bHasHitPoint = false;
};

// The six slots over one array of records (16-byte aligned, category 9, plain copies).
template <class T>
class TVxDiffractionPathCollection : public IVxDiffractionPaths {
 public:
  typedef VxArray<T, const T&, VxArrayAllocatorAlignedSimd<VxMemID_SpatialAudio>> Array;
  ~TVxDiffractionPathCollection() { m_paths.Term(); }

  VxDiffractionPathSegment* AddPath() override { return m_paths.AddLast(T()); }
  VxUInt32 NumPaths() const override { return m_paths.Length(); }
  void ClearPaths() override { m_paths.RemoveAll(); }
  T& operator[](VxUInt32 i) { return m_paths[i]; }
  const T& operator[](VxUInt32 i) const { return m_paths[i]; }
  Array& Paths() { return m_paths; }
  using IVxDiffractionPaths::operator=;

 protected:
  VxDiffractionPathSegment* _AddDirectPath() override {
    VX_ASSERT(!HasDirectPath());
    if (!m_paths.AddLast(T())) return nullptr;
    for (VxUInt32 i = m_paths.Length() - 1; i > 0; --i) m_paths[i] = m_paths[i - 1];
    m_paths[0] = T();
    return &m_paths[0];
  }
  VxDiffractionPathSegment* _GetDirectPath() override {
    VX_ASSERT(HasDirectPath());
    VX_ASSERT(m_paths.Data() != nullptr && m_paths.Data()->nodeCount == 0);
    return &m_paths[0];
  }
  void _ClearDirectPath() override {
    VX_ASSERT(HasDirectPath());
    m_paths.Erase(0);
  }

  Array m_paths;
};

class CVxDiffractionPaths : public TVxDiffractionPathCollection<VxDiffractionPath> {
 public:
  using IVxDiffractionPaths::operator=;
  bool IsPathInRange(const VxDiffractionPath& in_path) const {
    return in_path.probeDistance < GetMaxAttenuationDistance();
  }
  // Keeps only the direct path, when there is one.
  void ClearIndirectPaths();
  // Erases, in order, every path through a portal.
  void ClearMultiRoomPaths();
  void AssignAllToSingleRoom(VxRoomHierarchyID in_room);
  // Takes the other's state and storage; the other is left empty.
  void TransferPaths(CVxDiffractionPaths& io_other);

  // Every path from the listener position to the emitter; a further path that comes out
  // straight folds into the direct path.
  void CalcDiffractionAndVirtualPos(const T3DVector<double>& in_listenerPos, const T3DVector<double>& in_probe,
                                    const VxWorldTransform& in_emitter, float in_fOuterRadius, float in_fInnerRadius,
                                    const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry());
  void ApplyPortalTransitionAperture(const CVxSpatialAudioComponent* in_pListener, const CVxSpatialAudioComponent* in_pEmitter,
                                     const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry());
  // The loss of a listener or emitter room without geometry, unless a path sees through all its
  // portals.
  void ApplyRoomTransmissionLoss(const CVxSpatialAudioListener* in_pListener, const CVxSpatialAudioEmitter* in_pEmitter,
                                 const VxSoundGeometry* in_pGeom, unsigned int in_uPositionIndex);
};

class CVxDiffractionPathSegments : public TVxDiffractionPathCollection<VxDiffractionPathSegment> {
 public:
  using IVxDiffractionPaths::operator=;
  // The shortest segment (the first on ties), null when empty.
  const VxDiffractionPathSegment* ShortestPath() const;
  void ReversePaths() {
    for (VxUInt32 i = 0; i < m_paths.Length(); ++i) m_paths[i].Reverse();
  }
  // Each segment's ends are drawn into the portals' openings (when given), then measured.
  void CalcDiffraction(const VxAcousticPortal* in_pEmitterEndPortal, const VxAcousticPortal* in_pListenerEndPortal);
};

class VxSATaskQueue;
struct VxSpatialAudioInitSettings;

// A chain of portals through the room graph, listener side first: rooms[i] is the room from
// which the chain reaches portals[i] (rooms[0] is the listener's room).
struct VxPropagationPath {
  static constexpr VxUInt32 kMaxLength = VxDiffractionPathSegment::kMaxLength;

  VxPropagationPath() { portals[0] = nullptr; }

  // -1 when the first triple is at least as good on all of length, obstruction and occlusion
  // (equal triples too), 1 when the second is, else 0.
  static int PathCompare(float in_l1, float in_b1, float in_c1, float in_l2, float in_b2, float in_c2) {
    if (in_l1 <= in_l2 && in_b1 <= in_b2 && in_c1 <= in_c2) return -1;
    if (in_l1 >= in_l2 && in_b1 >= in_b2 && in_c1 >= in_c2) return 1;
    return 0;
  }

  VxAcousticPortal* ListenerSidePortal() const { return portals[0]; }
  VxAcousticPortal* EmitterSidePortal() const { return portals[nodeCount - 1]; }
  const VxPropagationPath& Get() const { return *this; }
  // Every portal of the chain is enabled (a chain without portals too).
  inline bool IsEnabled() const;  // (defined with the portal's class, in VxAcousticPortal.h)
  // Asks each portal on the way for rays cast from its far side (room is the emitter's room);
  // raises io_enqueued when the last portal that could ask enqueued.
  void EnqueuePortalTasks(VxAcousticRoom* in_pRoom, VxSATaskQueue& in_queue, const VxSpatialAudioInitSettings& in_settings,
                          bool& io_enqueued) const;

  VxAcousticPortal* portals[kMaxLength];
  VxAcousticRoom* rooms[kMaxLength];
  VxUInt32 nodeCount = 0;
  float length = FLT_MAX;
  float obstruction = 0.0f;
  float occlusion = 0.0f;
  // Where the listener's record of the first portal stood when last looked up (a hint the
  // lookup checks against the record's key, so a stale one only costs the search).
  mutable VxUInt32 uListenerRecord = ~0u;
};

struct VxPropagationPathKeyPolicy {
  static VxAcousticPortal* const& Key(const VxPropagationPath& in_p) { return in_p.portals[0]; }
  static VxAcousticPortal*& Key(VxPropagationPath& in_p) { return in_p.portals[0]; }
};

// Per listener-side portal, only the chains that no other chain beats on length, obstruction and
// occlusion together.
class VxPropagationPathArray
    : public VxSortedKeyArray<VxAcousticPortal*, VxPropagationPath, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>,
                              VxPropagationPathKeyPolicy> {
 public:
  ~VxPropagationPathArray() { Term(); }
  VXRESULT SetPath(const VxPropagationPath& in_path) { return SetPath(in_path, in_path.length, in_path.obstruction); }
  // Stores the path with that distance and obstruction unless a stored path of its listener-side
  // portal is at least as good; the stored paths it beats give way (the first is overwritten).
  VXRESULT SetPath(const VxPropagationPath& in_path, float in_pathDistance, float in_pathObstruction);
  // Whether a path whose first portal leads into the room reaches the position within maxLength;
  // remaining then takes maxLength less the shortest such path.
  bool EvaluatePathLengthToListener(const T3DVector<double>& in_pos, float in_maxLength, const VxAcousticRoom* in_pRoom,
                                    float& out_remaining) const;

  // ---- Assembly (VxPathAssembly.cpp) ----
  // The emitter's paths through the chains: listener segment, portals, emitter segment. The
  // paths without portals stay; out is set out of range when chains gave nothing.
  void BuildDiffractionPaths(const T3DVector<double>& in_listenerPos, const VxPathsToPortals& in_listenerPaths,
                             VxRoomHierarchyID in_listenerHierarchy, const VxWorldTransform& in_emitter,
                             const VxPathsToPortals& in_emitterPaths, VxRoomHierarchyID in_emitterHierarchy,
                             float in_fMaxDistance, CVxDiffractionPaths& out_paths) const;
  // The paths from the listener to the portal (or room transition) at portalTransform, through
  // the chains that end at that portal from another hierarchy; measured at once.
  void BuildPortalDiffractionPaths(const T3DVector<double>& in_listenerPos, const T3DVector<double>& in_probe,
                                   const VxPathsToPortals& in_listenerPaths, VxRoomHierarchyID in_listenerHierarchy,
                                   const VxWorldTransform& in_portalTransform, VxSpatialAudioID in_portalID,
                                   VxRoomHierarchyID in_roomHierarchy, CVxDiffractionPaths& out_paths,
                                   const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry()) const;
};
