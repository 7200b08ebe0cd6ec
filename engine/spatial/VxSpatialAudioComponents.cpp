/*
 * Keeps each spatial-audio object's emitter bound to the frame's listener and maintains the
 * per-position data that ray building reads. VxUpdateSpatialAudioEmitters walks the spatial-audio
 * components, creates or deletes their emitters, binds them through BeginUpdate and then matches
 * the path records to the owner's positions. Emitter and listener share a link and a count that
 * must change together; a dying listener settles both itself. Positions and transforms are read
 * live from the owner's CVxEmitter or CVxListener, while projected positions and path sets are
 * stored copies that have to be refreshed.
 */
#include "spatial/VxSpatialAudioComponents.h"

#include <cmath>

#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "monitor/VxMonitor.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"

namespace {

// The emitter's rays are built by the frame update's ray building; until it runs, an emitter
// adds no ray of its own.

Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }

}  // namespace

template <VxUInt32 N>
CVxSpatialAudioComponent* GetSpatialAudioBase<N>::GetSpatialAudioComponent() const {
  CVxGameObject* pOwner = this->GetOwner();
  return pOwner ? pOwner->template GetComponent<CVxSpatialAudioComponent>() : nullptr;
}
// The template's body lives in this source file, so other files link against these two
// instantiations; a further component kind deriving from it needs its own line here.
template class GetSpatialAudioBase<VxGameObjComponentIdx_SpatialAudioEmitter>;
template class GetSpatialAudioBase<VxGameObjComponentIdx_SpatialAudioListener>;

// ---- Emitter ----

CVxSpatialAudioEmitter::~CVxSpatialAudioEmitter() {
  if (m_pListener) {
    m_pListener->RemoveEmitter();
    m_pListener = nullptr;
  }
  m_portalProjected.Term();
  // The packaged blocks are withdrawn before the paths they name go.
  m_reflectInstances.Term(GetOwner() ? GetOwner()->ID() : VX_INVALID_GAME_OBJECT, GetSpatialAudioComponent());
  m_pathSets.Term();
  // Records are separately allocated blocks and the array holds bare pointers, so each one is
  // destroyed here before Term releases the array itself.
  SetNumPositionRecords(0);
  m_positions.Term();
  if (CVxGameObject* pOwner = GetOwner()) {
    if (CVxVolumeRayComponent* pRays = pOwner->GetComponent<CVxVolumeRayComponent>()) {
      pRays->ClearVolumeRays();
      // With the hook gone, a volume-ray component that outlives this emitter no longer calls
      // BuildCustomRays for the object.
      pRays->SetRayBuilderHook(nullptr);
    }
  }
}

VXRESULT CVxSpatialAudioEmitter::Init(VxGameObjectID) {
  CVxGameObject* pOwner = GetOwner();
  CVxVolumeRayComponent* pRays = pOwner ? pOwner->CreateComponent<CVxVolumeRayComponent>() : nullptr;
  if (!pRays) return VX_Fail;
  pRays->SetRayBuilderHook(&CVxSpatialAudioEmitter::BuildCustomRays);
  return VX_Success;
}

VXRESULT CVxSpatialAudioEmitter::BeginUpdate(VxGameObjectID in_listenerID) {
  if (m_pListener) {
    CVxGameObject* pListenerObj = m_pListener->GetOwner();
    // A matching ID is not enough: an object that is no longer registered is let go too, and the
    // lookup below starts afresh with the same ID.
    if (!pListenerObj || pListenerObj->ID() != in_listenerID || !pListenerObj->IsRegistered()) {
      m_pListener->RemoveEmitter();
      m_pListener = nullptr;
    }
  }
  // Success covers the two cases that need no lookup: the emitter is still bound to the right
  // listener, or the invalid ID asked for none, in which case an earlier link has just been
  // dropped.
  VXRESULT res = VX_Success;
  if (!m_pListener && in_listenerID != VX_INVALID_GAME_OBJECT) {
    res = VX_Fail;
    CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_listenerID) : nullptr;
    if (pObj) {
      // Each creation runs only if the one before it succeeded, so a non-null pCmpt proves that
      // all three components exist.
      CVxListener* pListener = pObj->CreateComponent<CVxListener>();
      CVxSpatialAudioListener* pSAListener = pListener ? pObj->CreateComponent<CVxSpatialAudioListener>() : nullptr;
      CVxSpatialAudioComponent* pCmpt = pSAListener ? pObj->CreateComponent<CVxSpatialAudioComponent>() : nullptr;
      if (pCmpt) {
        m_pListener = pSAListener;
        // The count goes up only together with the link, which is what lets the destructor and the
        // unbinding above call RemoveEmitter whenever m_pListener is set.
        m_pListener->AddEmitter();
        res = VX_Success;
      } else {
        // If other emitters were already bound to this listener component, its destructor unlinks
        // them, so none keeps a pointer to it.
        pObj->DeleteComponent<CVxSpatialAudioListener>();
      }
    }
  }
  return res;
}

VxUInt32 CVxSpatialAudioEmitter::GetNumPositions() const {
  const CVxGameObject* pOwner = GetOwner();
  const CVxEmitter* pEmitter = pOwner ? pOwner->GetComponent<CVxEmitter>() : nullptr;
  return pEmitter ? pEmitter->GetPosition().GetNumPosition() : 0;
}

const VxWorldTransform& CVxSpatialAudioEmitter::GetTransform(VxUInt32 in_i) const {
  VX_ASSERT(in_i < GetNumPositions());
  // Null checks are not needed here: without an owner or a CVxEmitter the count is 0, so an index
  // below it proves that both exist. The result refers to the owner's own position data, not to a
  // copy.
  return GetOwner()->GetComponent<CVxEmitter>()->GetPosition().GetPositions()[in_i].position;
}

VxVector64 CVxSpatialAudioEmitter::GetPosition(VxUInt32 in_i) const { return GetTransform(in_i).Position(); }

VxVector64 CVxSpatialAudioEmitter::GetCentroid() const {
  const VxUInt32 n = GetNumPositions();
  VxVector64 sum{0.0, 0.0, 0.0};
  for (VxUInt32 i = 0; i < n; ++i) sum = sum + GetPosition(i);
  // Without positions the division would turn 0/0 into NaN, so the zero sum is returned as it is.
  // Positions (0,0,0) and (4,2,0) give (2,1,0).
  if (n) {
    sum.X /= n;
    sum.Y /= n;
    sum.Z /= n;
  }
  return sum;
}

void CVxSpatialAudioEmitter::InvalidatePathsToPortals() {
  for (VxUInt32 i = 0; i < m_positions.Length(); ++i) m_positions[i]->pathsToPortals.Invalidate();
}

void CVxSpatialAudioEmitter::ClearInvalidPathsToPortals() {
  for (VxUInt32 i = 0; i < m_positions.Length(); ++i) m_positions[i]->pathsToPortals.ClearInvalid();
}

void CVxSpatialAudioEmitter::ClearAllPathsToPortals() {
  for (VxUInt32 i = 0; i < m_positions.Length(); ++i) m_positions[i]->pathsToPortals.Clear();
}

bool CVxSpatialAudioEmitter::UpdatePositionRecords() { return SetNumPositionRecords(GetNumPositions()); }

// Grows and shrinks only at the end, so a record's index keeps matching its position: going from 3
// records to 1 destroys record 2, then record 1, and leaves record 0 with its paths. On failure
// the records made so far stay.
bool CVxSpatialAudioEmitter::SetNumPositionRecords(VxUInt32 in_uCount) {
  while (m_positions.Length() > in_uCount) {
    Position* p = m_positions.Last();
    m_positions.RemoveLast();
    // The object was built by placement new in a VxAlloc block, so running its destructor and
    // freeing the block are two separate steps.
    p->~Position();
    VxFree(VxMemID_SpatialAudio, p);
  }
  while (m_positions.Length() < in_uCount) {
    void* pMem = VxAlloc(VxMemID_SpatialAudio, sizeof(Position));
    if (!pMem) return false;
    Position* p = ::new (pMem) Position();
    // A record the array could not take belongs to nobody yet; it is destroyed here or it would
    // leak.
    if (!m_positions.AddLast(p)) {
      p->~Position();
      VxFree(VxMemID_SpatialAudio, p);
      return false;
    }
  }
  return true;
}

VxReal32 CVxSpatialAudioEmitter::GetMaxDistance() const {
  CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent();
  // With an attenuation of 50 and an inner radius of 2 the result is 52; without the component
  // only the radius remains.
  return (pCmpt ? pCmpt->GetMaxAttenuation() : 0.0f) + m_fInnerRadius;
}

void CVxSpatialAudioEmitter::UpdatePortalProjectedPosition(const VxSoundGeometry& in_geometry) {
  const VxUInt32 n = GetNumPositions();
  if (!m_portalProjected.Resize(n)) return;
  const CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent();
  for (VxUInt32 i = 0; i < n; ++i) {
    // The live position goes in first because PortalProjectPosition leaves its argument untouched
    // when there is nothing to project.
    m_portalProjected[i] = GetPosition(i);
    if (pCmpt) PortalProjectPosition(in_geometry, *pCmpt, m_portalProjected[i]);
  }
}

VxVector64 CVxSpatialAudioEmitter::GetPortalProjectedPosition(VxUInt32 in_i) const {
  return in_i < m_portalProjected.Length() ? m_portalProjected[in_i] : GetPosition(in_i);
}

// ---- Listener ----

CVxSpatialAudioListener::~CVxSpatialAudioListener() {
  if (m_uEmitterCount) {
    for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter>::Begin(); p; p = p->Next()) {
      CVxSpatialAudioEmitter* pEmitter = static_cast<CVxSpatialAudioEmitter*>(p);
      // ClearListener drops only the emitter's pointer, so the tracked list does not change during
      // the walk, and the count is lowered by hand beside it.
      if (pEmitter->GetListener() == this) {
        pEmitter->ClearListener();
        --m_uEmitterCount;
      }
    }
    VX_ASSERT(m_uEmitterCount == 0);
  }
}

const VxWorldTransform& CVxSpatialAudioListener::GetTransform() const {
  // Static because the function returns a reference, which must stay valid when the owner has no
  // listener component.
  static const VxWorldTransform kDefault;
  const CVxGameObject* pOwner = GetOwner();
  const CVxListener* pListener = pOwner ? pOwner->GetComponent<CVxListener>() : nullptr;
  return pListener ? pListener->GetTransform() : kDefault;
}

VxVector64 CVxSpatialAudioListener::GetPosition() const { return GetTransform().Position(); }

namespace {
bool RaysMonitored() { return VxMonitor::IsMonitoring(VxMonitorData::MonitorDataReserved51); }
}  // namespace

VxDiffractionRayCollection* CVxSpatialAudioListener::GetDiffractionRays() {
  if (RaysMonitored()) return &m_diffractionRays;
  m_diffractionRays.RemoveAll();
  return nullptr;
}

const VxDiffractionRayCollection* CVxSpatialAudioListener::GetDiffractionRays() const {
  return RaysMonitored() ? &m_diffractionRays : nullptr;
}

VxVector64 CVxSpatialAudioListener::GetDistanceProbe() const {
  const CVxGameObject* pOwner = GetOwner();
  const CVxListener* pListener = pOwner ? pOwner->GetComponent<CVxListener>() : nullptr;
  return pListener ? pListener->GetDistanceProbe() : GetPosition();
}

VxReal32 CVxSpatialAudioListener::GetDistanceProbeDistance() const {
  const CVxGameObject* pOwner = GetOwner();
  const CVxListener* pListener = pOwner ? pOwner->GetComponent<CVxListener>() : nullptr;
  return pListener ? pListener->GetDistanceProbeDistance() : 0.0f;
}

VxInt32 CVxSpatialAudioListener::GetSync() const {
  const CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent();
  return pCmpt ? pCmpt->GetSync() : 0;
}

void CVxSpatialAudioListener::FinishSoundPropagation() {
  if (const CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent()) m_iSoundPropSync = pCmpt->GetSync();
}

void CVxSpatialAudioListener::UpdatePortalProjectedPosition(const VxSoundGeometry& in_geometry) {
  m_portalProjected = GetPosition();
  if (const CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent())
    PortalProjectPosition(in_geometry, *pCmpt, m_portalProjected);
}

// ---- The frame's emitters ----

void VxUpdateSpatialAudioEmitters(VxGameObjectID in_listenerID, VxReal32 in_fMovementThreshold) {
  // Binding may give the listener's object a spatial-audio component: it joins the end of the
  // list and is visited in this same pass.
  for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioObj>::Begin(); p; p = p->Next()) {
    CVxSpatialAudioComponent* pCmpt = static_cast<CVxSpatialAudioComponent*>(p);
    CVxGameObject* pOwner = pCmpt->GetOwner();
    if (!pOwner) continue;
    // The tests run left to right, so UpdatePosition is called only when there is a listener and
    // the object is not a room's own.
    if (in_listenerID == VX_INVALID_GAME_OBJECT || pOwner->HasComponent<CVxSpatialAudioRoomComponent>() ||
        !pCmpt->UpdatePosition(in_fMovementThreshold)) {
      // This changes the emitters' kind list, not the list of spatial-audio components being
      // walked, so p->Next() stays usable.
      pOwner->DeleteComponent<CVxSpatialAudioEmitter>();
      continue;
    }
    CVxSpatialAudioEmitter* pEmitter = pOwner->CreateComponent<CVxSpatialAudioEmitter>();
    // A null emitter means creation failed: binding and record update are both skipped, and the
    // next call tries again.
    if (pEmitter && pEmitter->BeginUpdate(in_listenerID) != VX_Success) {
      pOwner->DeleteComponent<CVxSpatialAudioEmitter>();
      continue;
    }
    // Without memory for a record the positions beyond it go without paths this frame.
    if (pEmitter) pEmitter->UpdatePositionRecords();
  }
}

// ---- Projection out of a portal ----

void PortalProjectPosition(const VxSoundGeometry& in_geometry, const CVxSpatialAudioComponent& in_component,
                           VxVector64& io_position) {
  if (!in_component.IsInsidePortal()) return;
  const VxAcousticRoom* pRoom = in_geometry.GetRoom(in_component.GetActiveRoom());
  if (!pRoom) return;
  const VxAcousticPortal* pPortal = in_geometry.GetPortal(in_component.GetPortal());
  // Only a portal that opens into the active room has a side that belongs to it.
  if (!pPortal || !pRoom->IsLinkedTo(pPortal)) return;
  // Decides which of the portal's two walls counts. If the same room lies on both sides, the front
  // is taken.
  const bool bFront = pPortal->GetFrontRoomID() == pRoom->GetID();
  if (!bFront && pPortal->GetBackRoomID() != pRoom->GetID()) return;
  const Vec3d pos = ToVec3d(io_position);
  if (!pPortal->InExtents(pos)) return;

  // The wall on the room's side is the plane that matters: in a thick wall it stands off the
  // portal's centre, and a position between the two is still inside the wall. Without a wall
  // there is nothing to be behind, and the position stays.
  const VxUInt32 side = bFront ? VxAcousticPortal::Side_Front : VxAcousticPortal::Side_Back;
  if (pPortal->InFrontOfPortalPlane(side, pos)) return;
  Vec3d closest;
  if (!pPortal->GetClosestPointInPlane(side, pos, closest)) return;
  // The offset is a float step along the portal's front, toward the room, added in doubles.
  const VxReal32 sign = bFront ? 1.0f : -1.0f;
  const Vec3f& front = pPortal->GetFront();
  const Vec3f step(front.x * sign * 0.01f, front.y * sign * 0.01f, front.z * sign * 0.01f);
  io_position = VxVector64{closest.x + step.x, closest.y + step.y, closest.z + step.z};
}

bool CVxSpatialAudioEmitter::HasReflections() const {
  const CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent();
  return pCmpt && pCmpt->HasReflections();
}

bool CVxSpatialAudioEmitter::HasDiffraction() const {
  const CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent();
  return pCmpt && pCmpt->HasDiffraction();
}

void CVxSpatialAudioEmitter::PackageImageSources() {
  // Both bounds matter: GetPosition needs a live position and GetReflectionPaths needs a record,
  // and either count can be the smaller until the records are next updated.
  const VxUInt32 n = GetNumPositions() < GetNumPositionRecords() ? GetNumPositions() : GetNumPositionRecords();
  m_pathSets.RemoveAll();
  if (m_pathSets.Reserve(n) != VX_Success) return;  // last frame's blocks stay
  for (VxUInt32 i = 0; i < n; ++i) {
    VxReflectionPathSet set;
    const CVxReflectionPaths& paths = GetReflectionPaths(i);
    // Points into the record's own array without copying, so the reflection paths must not change
    // before PackageReflectors below has read them. An empty array has no element 0 whose address
    // could be taken, hence null.
    set.pPaths = paths.Length() ? &paths[0] : nullptr;
    set.uNumPaths = paths.Length();
    const VxVector64 p = GetPosition(i);
    set.emitterPos = Vec3d(p.X, p.Y, p.Z);
    m_pathSets.AddLast(set);
  }
  m_reflectInstances.PackageReflectors(*this, n ? &m_pathSets[0] : nullptr, n);
}

void CVxSpatialAudioEmitter::MarkPositionDirty() {
  if (CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent()) pCmpt->SetPositionDirty();
}

VXRESULT CVxSpatialAudioEmitter::SetCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID,
                                                      const VxImageSourceSettings& in_settings, const char* in_pszName) {
  const VXRESULT r = m_reflectInstances.SetCustomImageSource(in_auxBusID, in_srcID, in_settings, in_pszName);
  // Runs whatever the result was, so a change that failed also marks the position dirty; the
  // caller still gets the original code.
  MarkPositionDirty();
  return r;
}

VXRESULT CVxSpatialAudioEmitter::RemoveCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID) {
  const VXRESULT r = m_reflectInstances.RemoveCustomImageSource(in_auxBusID, in_srcID);
  MarkPositionDirty();
  return r;
}

void CVxSpatialAudioEmitter::ClearCustomImageSources(VxUInt32 in_auxBusID) {
  m_reflectInstances.ClearCustomImageSources(in_auxBusID);
  MarkPositionDirty();
}
