// What the game reads back from spatial audio: an emitter position's reflection and diffraction
// paths toward the listener, a portal's wet diffraction, and the restart of the stochastic rays'
// random sequences. Every call holds the global lock for its whole duration, so it sees the state
// between two frame updates.
#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/rooms/VxAcousticPortal.h"

namespace {

VxVector64 ToVector64(const Vec3d& in_v) { return VxVector64{in_v.x, in_v.y, in_v.z}; }
Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }

// The object's emitter when it is bound to a listener and has that position (and a record of
// its paths), else null; the two positions are written when it is found.
CVxSpatialAudioEmitter* FindQueriedEmitter(VxGameObjectID in_gameObjectID, VxUInt32 in_positionIndex,
                                           VxVector64& out_listenerPos, VxVector64& out_emitterPos) {
  // The registry is null-checked, and each later lookup runs only if the one before it found
  // something. A missing registry, an unknown ID and an object with no emitter component therefore
  // all come back as null.
  CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_gameObjectID) : nullptr;
  CVxSpatialAudioEmitter* pEmitter = pObj ? pObj->GetComponent<CVxSpatialAudioEmitter>() : nullptr;
  if (!pEmitter || !pEmitter->GetListener()) return nullptr;
  // The index is held against both counts because it is used both for the position and for the
  // recorded paths. With 3 positions but 2 records, index 2 passes the first test and fails the
  // second (2 >= 2).
  if (in_positionIndex >= pEmitter->GetNumPositions() || in_positionIndex >= pEmitter->GetNumPositionRecords())
    return nullptr;
  // The outputs are written only after the last check, so a failed query leaves the caller's two
  // positions as they were.
  out_listenerPos = pEmitter->GetListener()->GetPosition();
  out_emitterPos = pEmitter->GetPosition(in_positionIndex);
  return pEmitter;
}

}  // namespace

namespace VX {
namespace SpatialAudio {

// On entry io_count is the capacity of out_aPaths, on return the number of entries written; a
// failure sets it to 0.
VXRESULT QueryReflectionPaths(VxGameObjectID in_gameObjectID, VxUInt32 in_positionIndex, VxVector64& out_listenerPos,
                              VxVector64& out_emitterPos, VxReflectionPathInfo* out_aPaths, VxUInt32& io_count) {
  CVxFunctionCritical lock;
  CVxSpatialAudioEmitter* pEmitter = FindQueriedEmitter(in_gameObjectID, in_positionIndex, out_listenerPos, out_emitterPos);
  if (!pEmitter) {
    io_count = 0;
    return VX_Fail;
  }
  const VxReflectionPathArray& paths = pEmitter->GetReflectionPaths(in_positionIndex);
  // With room for 8 and 3 paths the count becomes 3; with room for 2 and 5 paths it stays 2 and
  // the last three are left out, still with VX_Success.
  if (paths.Length() < io_count) io_count = paths.Length();
  // A null array gives a count of 0 and VX_Success, so this call can't be used to ask how many
  // paths exist.
  if (!out_aPaths) io_count = 0;
  const Vec3d emitter = ToVec3d(out_emitterPos), listener = ToVec3d(out_listenerPos);
  for (VxUInt32 i = 0; i < io_count; ++i) {
    const VxReflectionPath& path = paths[i];
    VxReflectionPathInfo& info = out_aPaths[i];
    // Caps the writes into the per-point arrays of info, however many points the path claims.
    const VxUInt32 n = path.numPathPoints < VX_MAX_REFLECTION_PATH_LENGTH ? path.numPathPoints : VX_MAX_REFLECTION_PATH_LENGTH;
    for (VxUInt32 p = 0; p < n; ++p) {
      info.pathPoint[p] = ToVector64(path.pathPoints[p]);
      info.diffraction[p] = path.pointDiffraction[p];
      // A point may have no surface; a default-constructed one then fills the slot, so no entry
      // keeps what the caller's array held before.
      info.surfaces[p] = path.surfaces[p] ? *path.surfaces[p] : VxAcousticSurface();
    }
    // A path without points has nothing to mirror the emitter in, so the emitter's own position
    // stands for the image source.
    info.imageSource = n ? ToVector64(path.CalcImageSource(emitter, listener)) : out_emitterPos;
    info.isOccluded = false;
    info.numPathPoints = n;
    info.numReflections = path.GetNumReflections();
    info.level = path.level;
  }
  return VX_Success;
}

VXRESULT QueryDiffractionPaths(VxGameObjectID in_gameObjectID, VxUInt32 in_positionIndex, VxVector64& out_listenerPos,
                               VxVector64& out_emitterPos, VxDiffractionPathInfo* out_aPaths, VxUInt32& io_count) {
  CVxFunctionCritical lock;
  CVxSpatialAudioEmitter* pEmitter = FindQueriedEmitter(in_gameObjectID, in_positionIndex, out_listenerPos, out_emitterPos);
  if (!pEmitter) {
    io_count = 0;
    return VX_Fail;
  }
  CVxDiffractionPaths& paths = pEmitter->GetDiffractionPaths(in_positionIndex);
  if (paths.NumPaths() < io_count) io_count = paths.NumPaths();
  if (!out_aPaths) io_count = 0;
  const CVxSpatialAudioComponent* pCmpt = pEmitter->GetSpatialAudioComponent();
  // Taken once for all paths, since it belongs to the emitter and not to a path. Without the
  // component it is the default room ID.
  const VxRoomID activeRoom = pCmpt ? pCmpt->GetActiveRoom() : VxRoomID();
  for (VxUInt32 i = 0; i < io_count; ++i) {
    const VxDiffractionPath& path = paths[i];
    VxDiffractionPathInfo& info = out_aPaths[i];
    VxUInt32 n = 0;
    // n is declared outside the loop because the lines after it need the number of nodes really
    // copied, which may be lower than path.nodeCount.
    for (; n < path.nodeCount && n < VxDiffractionPathInfo::kMaxNodes; ++n) {
      info.nodes[n] = ToVector64(path.nodes[n]);
      info.angles[n] = path.angles[n];
      info.portals[n] = path.portals[n];
      info.rooms[n] = VxRoomID(path.rooms[n].id);
    }
    // There is one room more than there are nodes, the last being the emitter's. With 2 nodes,
    // rooms[0] and rooms[1] come from the path and rooms[2] is the active room, so the array needs
    // kMaxNodes + 1 entries.
    info.rooms[n] = activeRoom;
    info.nodeCount = n;
    // The emitter is heard from its own position and orientation.
    info.virtualPos = pEmitter->GetTransform(in_positionIndex);
    info.diffraction = path.diffraction;
    // The loss is kept once for the whole set of paths and applies to the straight line alone. A
    // path that bends around a node reports 0.
    info.transmissionLoss = n == 0 ? paths.GetTransmissionLoss() : 0.0f;
    info.totLength = path.totLength;
    info.obstructionValue = path.obstruction;
  }
  return VX_Success;
}

VXRESULT QueryWetDiffraction(VxSpatialAudioID in_portal, VxReal32& out_fWetDiffraction) {
  CVxFunctionCritical lock;
  // Fails without an instance or a listener, and below for an unknown portal; out_fWetDiffraction
  // is not written in these cases.
  if (!g_pInstance || !g_pInstance->GetListener()) return VX_Fail;
  const VxAcousticPortal* pPortal = g_pInstance->GetGeometryConst().GetPortal(in_portal);
  if (!pPortal) return VX_Fail;
  out_fWetDiffraction = pPortal->GetWetDiffraction();
  return VX_Success;
}

VXRESULT ResetStochasticEngine() {
  CVxFunctionCritical lock;
  for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener>::Begin(); p; p = p->Next())
    static_cast<CVxSpatialAudioListener*>(p)->GetStochasticRays().ResetRandomState();
  // Portals hold random state of their own, apart from the listeners' rays. Without an instance
  // only the listeners are reset, and the call still succeeds.
  if (g_pInstance) g_pInstance->GetGeometryForModification(VxGeometryState_TopologyChanged).ResetPortalsRandomState();
  return VX_Success;
}

}  // namespace SpatialAudio
}  // namespace VX
