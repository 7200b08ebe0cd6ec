// The volume rays of a spatial-audio emitter: built from the paths toward the listener that the
// tasks of earlier frames found for each of its positions, plus rays that carry the sound into
// the reverb of the rooms it reaches. Audio thread, during the engine's ray building.
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "base/VxSet.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

// The room categories equal the matching dry ones plus 8 (1 + 8 = 9, 4 + 8 = 12). A direct path
// with transmission loss has no room category of its own: it feeds rooms as 9 and carries the loss
// as a separate argument.
enum : VxUInt8 {
  kRay_Direct = 1,
  kRay_DirectTransmission = 2,
  kRay_Diffracted = 4,
  kRay_DirectRoom = 9,
  kRay_DiffractedRoom = 12,
};

}  // namespace

void CVxSpatialAudioEmitter::LimitRoomSends(VxRoomSendArray& io_sends, VxUInt32 in_uMax) {
  // Past this line at least one send lies beyond the limit, so io_sends[in_uMax] exists, and
  // in_uMax - 1 cannot wrap around.
  if (in_uMax < 2 || io_sends.Length() <= in_uMax) return;
  VxRoomRvbSend& last = io_sends[in_uMax - 1];
  const VxReal32 a = last.fWeight;
  const VxReal32 b = io_sends[in_uMax].fWeight;
  if (a > 0.0f) {
    // With a last kept weight of 0.8 and a first dropped one of 0.4, f is 0.5 and the kept weight
    // falls to 0.8 * 0.25 = 0.2. Equal weights give 0, so two sends trading places across the cut
    // are both silent at that moment; a dropped weight of 0 changes nothing.
    const VxReal32 f = 1.0f - b / a;
    last.fWeight *= f * f;
  }
  while (io_sends.Length() > in_uMax) io_sends.RemoveLast();
}

void CVxSpatialAudioEmitter::BuildCustomRays(CVxGameObject* in_pOwner, VxRayBuilder& io_builder) {
  CVxSpatialAudioEmitter* pEmitter = in_pOwner ? in_pOwner->GetComponent<CVxSpatialAudioEmitter>() : nullptr;
  if (!pEmitter || !pEmitter->GetListener()) return;
  // The paths are being recomputed for the new geometry.
  if (VX::SpatialAudio::g_pInstance && VX::SpatialAudio::g_pInstance->GeometryDirty()) return;
  CVxGameObject* pListenerObj = pEmitter->GetListener()->GetOwner();
  // The binding is checked again because the listener can have been unregistered since the frame's
  // emitter pass; if it cannot be restored, no rays are added.
  if (!pListenerObj || pEmitter->BeginUpdate(pListenerObj->ID()) != VX_Success) return;
  // The order matters: PlacePaths measures the paths assembled here, and _BuildCustomRays then
  // reads the diffraction and virtual position it leaves in them.
  pEmitter->BuildIndirectPaths();
  pEmitter->PackageImageSources();
  pEmitter->PlacePaths();
  pEmitter->_BuildCustomRays(io_builder);
}

void CVxSpatialAudioEmitter::BuildIndirectPaths() {
  CVxSpatialAudioListener* pListener = GetListener();
  const CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent();
  if (!pListener || !pCmpt || !VX::SpatialAudio::g_pInstance) return;
  const VxSoundGeometry& geometry = VX::SpatialAudio::g_pInstance->GetGeometryConst();
  const VxAcousticRoom* pRoom = geometry.GetRoom(pCmpt->GetActiveRoom());
  if (!pRoom) return;  // outside every room the paths keep what they have
  const CVxSpatialAudioComponent* pListenerCmpt = pListener->GetSpatialAudioComponent();
  // A listener without the component gets the all-ones hierarchy, which differs from every emitter
  // hierarchy but all ones itself, so the transmission step below normally applies to it.
  const VxRoomHierarchyID listenerHierarchy = pListenerCmpt ? pListenerCmpt->GetRoomHierarchy() : ~0ULL;
  const VxRoomHierarchyID emitterHierarchy = pCmpt->GetRoomHierarchy();
  const VxVector64 l = pListener->GetPosition();
  const float fReach = GetMaxDistance();
  for (VxUInt32 i = 0; i < GetNumPositions() && i < GetNumPositionRecords(); ++i) {
    VxPropagationPathArray chains;
    pRoom->GetPaths(this, i, pListener, fReach, chains, false);
    CVxDiffractionPaths& paths = GetDiffractionPaths(i);
    chains.BuildDiffractionPaths(T3DVector<double>(l.X, l.Y, l.Z), pListener->GetPathsToPortals(), listenerHierarchy,
                                 GetTransform(i), GetPathsToPortals(i), emitterHierarchy, fReach, paths);
    // Has to follow BuildDiffractionPaths, since the loss is applied to the paths that call has
    // just written.
    if (!(emitterHierarchy == listenerHierarchy) && pCmpt->HasTransmission())
      paths.ApplyRoomTransmissionLoss(pListener, this, &geometry, i);
    chains.Term();
  }
}

void CVxSpatialAudioEmitter::PlacePaths() {
  CVxSpatialAudioListener* pListener = GetListener();
  if (!pListener) return;
  const VxSoundGeometry* pGeometry =
      VX::SpatialAudio::g_pInstance ? &VX::SpatialAudio::g_pInstance->GetGeometryConst() : nullptr;
  const VxVector64 l = pListener->GetPosition();
  const VxVector64 probe = pListener->GetDistanceProbe();
  for (VxUInt32 i = 0; i < GetNumPositions() && i < GetNumPositionRecords(); ++i) {
    CVxDiffractionPaths& paths = GetDiffractionPaths(i);
    paths.CalcDiffractionAndVirtualPos(T3DVector<double>(l.X, l.Y, l.Z), T3DVector<double>(probe.X, probe.Y, probe.Z),
                                       GetTransform(i), m_fOuterRadius, m_fInnerRadius, pGeometry);
    // Comes second because it narrows what the measurement above has just computed.
    paths.ApplyPortalTransitionAperture(pListener->GetSpatialAudioComponent(), GetSpatialAudioComponent(), pGeometry);
  }
}

void CVxSpatialAudioEmitter::_BuildCustomRays(VxRayBuilder& io_builder) {
  CVxGameObject* pOwner = GetOwner();
  CVxSpatialAudioListener* pListener = GetListener();
  if (!pOwner || !pListener || !pListener->GetOwner() || !g_pRegistryMgr) return;
  const VxGameObjectID listenerID = pListener->GetOwner()->ID();
  CVxEmitter* pEmitter = pOwner->GetComponent<CVxEmitter>();
  CVxSpatialAudioComponent* pCmpt = GetSpatialAudioComponent();
  CVxListener* pGameListener = g_pRegistryMgr->CreateGameObjComponent<CVxListener>(listenerID);
  if (!pEmitter || !pCmpt || !pGameListener) return;
  const CVxSpatialAudioComponent* pListenerCmpt = pListener->GetSpatialAudioComponent();
  const VxUInt64 listenerHierarchy = pListenerCmpt ? pListenerCmpt->GetRoomHierarchy() : ~0ULL;
  const VxUInt64 emitterHierarchy = pCmpt->GetRoomHierarchy();
  // Held by reference: the removal and the cut at the end of the function change the component's
  // own array, not a copy.
  VxRoomSendArray& sends = pCmpt->GetRoomSendsArray();

  VxSet<VxRoomID, VxArrayAllocatorNoAlign<VxMemID_Object>> roomsWithRays;
  roomsWithRays.Reserve(sends.Length());  // without the reservation each insertion grows it

  const VxUInt32 uPositions = pEmitter->GetPosition().GetNumPosition();
  for (VxUInt32 i = 0; i < uPositions && i < GetNumPositionRecords(); ++i) {
    const VxChannelEmitter& position = pEmitter->GetPosition().GetPositions()[i];
    VxGameRayParams params;
    pEmitter->GetPosition().GetGameRayParams(listenerID, i, params);
    CVxDiffractionPaths& paths = GetDiffractionPaths(i);
    for (VxUInt32 p = 0; p < paths.NumPaths(); ++p) {
      const VxDiffractionPath& path = paths[p];
      if (!paths.IsPathInRange(path)) continue;
      // A fresh copy for each path, so one path's occlusion, spread or aperture does not carry
      // over to the next.
      VxGameRayParams rp = params;
      rp.occlusion = path.occlusion;
      rp.obstruction = path.obstruction;
      rp.spread = path.spread;
      rp.aperture = path.aperture;
      VxReal32 fTransmission = 0.0f;
      VxUInt8 dryCategory = kRay_Diffracted;
      VxUInt8 roomCategory = kRay_DiffractedRoom;
      const bool bDirect = path.nodeCount == 0;
      if (bDirect) {
        // On a direct path the game's values and the path's own compete and the larger wins: 0.3
        // from the game against 0.1 on the path gives 0.3. Diffracted paths use the path's values
        // alone.
        rp.obstruction = path.obstruction > params.obstruction ? path.obstruction : params.obstruction;
        rp.occlusion = path.occlusion > params.occlusion ? path.occlusion : params.occlusion;
        if (p == 0) fTransmission = paths.GetTransmissionLoss();
        dryCategory = fTransmission > 0.0f ? kRay_DirectTransmission : kRay_Direct;
        roomCategory = kRay_DirectRoom;
      }
      // Where the path's last bend (or the emitter itself) places the source.
      const VxWorldTransform& where = path.virtualPos;
      // Position 2 with path ID 0x01000003 gives 0x01000302. Dry and room rays of the same path
      // share this ID.
      const VxUInt32 uRayID = MakeRayID(i, path.PathID());
      // A fully diffracted path gets no dry ray, but the loop below can still feed the emitter's
      // own rooms from it, because their diffraction counts as 0.
      if (path.diffraction < 1.0f) {
        if (VxRayVolumeData* pRay = io_builder.AddRay(dryCategory, true)) {
          pRay->UpdateSpatialAudioRay(where, rp, path.diffraction, fTransmission, 1.0f, listenerID,
                                      position.uInputChannels, uRayID);
          pGameListener->ComputeRayDistanceAndAngles(*pEmitter, *pRay);
          if (pGameListener->DistanceProbeEnabled()) pGameListener->SetRayDistance(*pEmitter, path.probeDistance, *pRay);
        }
      }
      for (VxUInt32 s = 0; s < sends.Length(); ++s) {
        const VxRoomRvbSend& send = sends[s];
        if (!send.IsActive()) continue;
        // The reverb of the emitter's own rooms surrounds it: no bending on the way there. A
        // room of another hierarchy is reached along the path, as diffracted as the path.
        const VxReal32 fWet = send.roomHierarchy == emitterHierarchy ? 0.0f : path.diffraction;
        if (!(fWet < 1.0f)) continue;
        VxRayVolumeData* pRay = io_builder.AddRay(roomCategory, false);
        if (!pRay) continue;
        // In the listener's own hierarchy the send's loss into the room occludes it too.
        VxGameRayParams roomParams = rp;
        // The send's loss can only raise the occlusion: 0.5 over 0.2 gives 0.5, while 0.1 leaves
        // 0.2.
        if (emitterHierarchy == listenerHierarchy && send.fTransmissionLoss > roomParams.occlusion)
          roomParams.occlusion = send.fTransmissionLoss;
        // The ray is addressed to the room's game object, whereas its distance and angles below
        // are still measured from the real listener.
        pRay->UpdateSpatialAudioRay(where, roomParams, fWet, fTransmission, 1.0f, VxGameObjectID(send.room.id),
                                    position.uInputChannels, uRayID);
        pGameListener->ComputeRayDistanceAndAngles(*pEmitter, *pRay);
        if (pGameListener->DistanceProbeEnabled()) pGameListener->SetRayDistance(*pEmitter, path.probeDistance, *pRay);
        // Reached only once a ray exists, so a room whose AddRay returned null is not counted as
        // served.
        roomsWithRays.Set(send.room);
      }
    }
  }
  // Goes before the cut, so that rooms without a ray do not take up places under the limit. If no
  // room got a ray, the set is empty and no send remains.
  sends.RemoveRoomsWithoutPaths(roomsWithRays);
  LimitRoomSends(sends, g_SpatialAudioSettings.uMaxEmitterRoomAuxSends);
  roomsWithRays.Term();
}
