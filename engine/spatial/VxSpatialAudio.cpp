/*
 * Turns spatial-audio calls into queued messages that are carried out on the audio thread. A call
 * checks its arguments, reserves a record through MsgWriter and stores a payload in it, with owned
 * copies of names and arrays. The message number selects a handler in g_msgHandlers, which changes
 * the geometry, the listener or a game object's components and frees those copies. Errors found in
 * a call are returned, while those found by a handler can only be posted. A few settings skip the
 * queue. The last part copies queued records to the monitor and repairs captured ones so they can
 * be queued again.
 */
#include "spatial/VxSpatialAudio.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/VxSpatialAudioReplay.h"

using namespace VX::Monitor;
using VX::SoundEngine::Report::PostArgs;
using VX::SpatialAudio::g_pInstance;

namespace {

// The values are positions in g_msgHandlers and are also what captured records carry as their key.
// A new message goes at the end, with its handler entry and, if its payload holds a pointer, a
// case in ReplayRestoreApiMsg.
enum MsgID : VxUInt32 {
  Msg_RegisterListener = 0,
  Msg_UnregisterListener = 1,
  Msg_SetImageSource = 2,
  Msg_RemoveImageSource = 3,
  Msg_ClearImageSources = 4,
  Msg_SetPortalObstructionAndOcclusion = 5,
  Msg_SetGameObjectToPortalObstruction = 6,
  Msg_SetPortalToPortalObstruction = 7,
  Msg_SetGeometry = 8,
  Msg_RemoveGeometry = 9,
  Msg_SetGeometryInstance = 10,
  Msg_RemoveGeometryInstance = 11,
  Msg_SetRoom = 12,
  Msg_RemoveRoom = 13,
  Msg_SetGameObjectInRoom = 14,
  Msg_UnsetGameObjectInRoom = 15,
  Msg_SetPortal = 16,
  Msg_RemovePortal = 17,
  Msg_SetEarlyReflectionsAuxSend = 18,
  Msg_SetEarlyReflectionsVolume = 19,
  Msg_SetReflectionsOrder = 20,
  Msg_SetDiffractionOrder = 21,
  Msg_SetGameObjectRadius = 22,
  Msg_SetReverbZone = 23,
  Msg_RemoveReverbZone = 24,
};

// ---- Payloads (copied in and out whole: the queue keeps only 4-byte alignment) ----

struct Msg_ID {
  VxUInt64 id;
};
struct Msg_Reflector {
  VxUInt32 srcID;
  VxUInt32 auxBusID;
  VxUInt64 gameObjectID;
  // Null in practice: the remove and clear calls that use this payload pass no name, which is why
  // their handlers have no cleanup.
  char* pszName;  // owned copy, or null
};
struct Msg_PortalObstructionOcclusion {
  VxUInt64 portalID;
  VxReal32 fObstruction;
  VxReal32 fOcclusion;
};
struct Msg_GameObjectToPortal {
  VxUInt64 gameObjectID;
  VxUInt64 portalID;
  VxReal32 fObstruction;
};
struct Msg_PortalToPortal {
  VxUInt64 portal0;
  VxUInt64 portal1;
  VxReal32 fObstruction;
};
struct Msg_SetGeometryRecord {
  VxUInt64 id;
  VxGeometryParams params;  // owned copies of the arrays and surface names
};
struct Msg_SetGeometryInstanceRecord {
  VxUInt64 id;
  VxGeometryInstanceParams params;
};
struct Msg_SetRoomRecord {
  VxUInt64 id;
  VxRoomParams params;
  char* pszName;
};
struct Msg_SetPortalRecord {
  VxUInt64 id;
  VxPortalParams params;
  char* pszName;
};
struct Msg_GameObjectRoom {
  VxUInt64 gameObjectID;
  VxUInt64 roomID;
};
struct Msg_AuxSend {
  VxUInt64 gameObjectID;
  VxUInt32 auxBusID;
};
struct Msg_Volume {
  VxUInt64 gameObjectID;
  VxReal32 fVolume;
};
// Shared by the reflection and diffraction order messages; the message number tells which setting
// is meant.
struct Msg_Order {
  VxUInt32 order;
  bool bUpdatePaths;
};
struct Msg_Radius {
  VxUInt64 gameObjectID;
  VxReal32 fOuter;
  VxReal32 fInner;
};
struct Msg_ReverbZone {
  VxUInt64 zoneID;
  VxUInt64 parentID;
  VxReal32 fWidth;
};

struct Msg_ImageSource {
  VxUInt32 srcID;
  VxUInt32 auxBusID;
  VxUInt64 gameObjectID;
  VxImageSourceSettings settings;
  char* pszName;
};

template <class T>
T Load(const void* in_p) {
  // Payloads are moved as raw bytes, so a pointer inside one is duplicated, not what it points to.
  // The handler that loads the record takes over ownership and has to free it once.
  T t;
  memcpy(static_cast<void*>(&t), in_p, sizeof(T));
  return t;
}

// ---- Writers ----

// A reserved record of one message; published when it goes out of scope unless withdrawn.
class MsgWriter {
 public:
  // Without an audio manager, or when the queue has no room, m_pMsg stays null. Callers must test
  // IsValid before Payload, Store or Cancel, which all use the pointer unchecked.
  MsgWriter(VxUInt32 in_id, VxUInt32 in_uPayloadSize) {
    if (!g_pAudioMgr) return;
    VXRESULT eRes = VX_Success;
    m_pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_ApiExtension, VxQueuedMsg::Sizeof_ApiExtension(in_uPayloadSize), &eRes);
    if (!m_pMsg) return;
    VxQueuedMsg_ApiExtension* pl = m_pMsg->Payload<VxQueuedMsg_ApiExtension>();
    VX_STORE_FIELD(pl->uKey, in_id);
  }
  ~MsgWriter() {
    // Runs for a cancelled record too, since the reservation has to be closed either way; only the
    // record's type then tells the reader to skip it. Anything neither stored nor cancelled would
    // be published with whatever bytes the payload held, so each path past the reservation must do
    // one of the two.
    if (m_pMsg) g_pAudioMgr->FinishQueueWrite();
  }
  MsgWriter(const MsgWriter&) = delete;
  MsgWriter& operator=(const MsgWriter&) = delete;
  bool IsValid() const { return m_pMsg != nullptr; }
  // The payload begins right after the key. RecordPayload computes the same place from the start
  // of the record, and the two must agree.
  void* Payload() { return m_pMsg->Payload<VxQueuedMsg_ApiExtension>() + 1; }
  template <class T>
  void Store(const T& in_payload) {
    memcpy(Payload(), static_cast<const void*>(&in_payload), sizeof(T));
  }
  // The reader skips the record.
  void Cancel() { m_pMsg->type = QueuedMsgType_Invalid; }

 private:
  VxQueuedMsg* m_pMsg = nullptr;
};

template <class T>
VXRESULT Queue(VxUInt32 in_id, const T& in_payload) {
  // Success means that the message is queued, not that it took effect: an unknown object or portal
  // is noticed only when the handler runs. This helper suits payloads that own nothing, because a
  // failed reservation simply drops the copy.
  MsgWriter w(in_id, sizeof(T));
  if (!w.IsValid()) return VX_Fail;
  w.Store(in_payload);
  return VX_Success;
}

// An owned copy of a non-empty name in category 9; null for none, or when memory is short.
char* CopyName(const char* in_pszName) {
  // An empty name and a missing one both become null, so a null pointer in a payload can mean no
  // name as well as a failed allocation.
  if (!in_pszName || !*in_pszName) return nullptr;
  const size_t len = strlen(in_pszName) + 1;
  char* p = static_cast<char*>(VxAlloc(VxMemID_SpatialAudio, len));
  if (p) memcpy(p, in_pszName, len);
  return p;
}
void FreeName(char* in_pszName) {
  if (in_pszName) VxFree(VxMemID_SpatialAudio, in_pszName);
}

void FreeGeometryCopies(VxGeometryParams& io_params) {
  if (io_params.Triangles) VxFree(VxMemID_SpatialAudioGeometry, io_params.Triangles);
  if (io_params.Vertices) VxFree(VxMemID_SpatialAudioGeometry, io_params.Vertices);
  if (io_params.Surfaces) {
    // NumSurfaces must match the Surfaces array, and each strName must be null or an owned copy,
    // because the names are freed through it. Pointers and counts are reset at the end, so a
    // second call on the same struct frees nothing.
    for (VxUInt32 i = 0; i < io_params.NumSurfaces; ++i)
      if (io_params.Surfaces[i].strName)
        VxFree(VxMemID_SpatialAudioGeometry, const_cast<char*>(io_params.Surfaces[i].strName));
    VxFree(VxMemID_SpatialAudioGeometry, io_params.Surfaces);
  }
  io_params.Triangles = nullptr;
  io_params.Vertices = nullptr;
  io_params.Surfaces = nullptr;
  io_params.NumTriangles = io_params.NumVertices = io_params.NumSurfaces = 0;
}

bool IsFinite(const VxVertex& in_v) { return std::isfinite(in_v.X) && std::isfinite(in_v.Y) && std::isfinite(in_v.Z); }
bool SamePosition(const VxVertex& in_a, const VxVertex& in_b) { return in_a.X == in_b.X && in_a.Y == in_b.Y && in_a.Z == in_b.Z; }

// A triangle is kept when its indices name three distinct vertices of the set (an index at or
// beyond the vertex count is never read) that are finite and at three different positions.
bool IsTriangleValid(const VxTriangle& in_t, const VxVertex* in_pVerts, VxUInt32 in_uNumVerts) {
  // The range test comes first because the vertices are read by index further down. With 4
  // vertices, (0, 1, 4) is refused here, (0, 1, 1) by the next test, and (0, 1, 3) by the last one
  // if vertices 1 and 3 share a position. Three different points on one line still pass.
  if (in_t.point0 >= in_uNumVerts || in_t.point1 >= in_uNumVerts || in_t.point2 >= in_uNumVerts) return false;
  if (in_t.point0 == in_t.point1 || in_t.point1 == in_t.point2 || in_t.point0 == in_t.point2) return false;
  const VxVertex& a = in_pVerts[in_t.point0];
  const VxVertex& b = in_pVerts[in_t.point1];
  const VxVertex& c = in_pVerts[in_t.point2];
  if (!IsFinite(a) || !IsFinite(b) || !IsFinite(c)) return false;
  return !SamePosition(a, b) && !SamePosition(b, c) && !SamePosition(a, c);
}

// Rooms are game objects: the 31 IDs just below all ones are the engine's own objects (the
// outdoors room's among them) and cannot name a room.
bool CheckRoomGameObjectIsValid(VxRoomID in_id, const char* in_pszFunc) {
  const VxUInt64 id = in_id.id;
  // The refused range runs from ~0ULL - 31 to ~0ULL - 1, both included, which makes 31 IDs. ~0ULL
  // - 32 is an ordinary ID, and all ones itself is let through.
  if (id < ~0ULL - 31 || id == ~0ULL) return true;
  PostArgs(ErrorCode_UnknownGameObject, ErrorLevel_Error, MsgContext(VX_INVALID_PLAYING_ID, id), in_pszFunc);
  return false;
}

CVxRegisteredObj* GetRegisteredObj(VxGameObjectID in_id) { return g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_id) : nullptr; }

void PostUnknownGameObject(VxGameObjectID in_id, const char* in_pszFunc) {
  PostArgs(ErrorCode_UnknownGameObject, ErrorLevel_Error, MsgContext(VX_INVALID_PLAYING_ID, in_id), in_pszFunc);
}

// The registered object's spatial-audio component (made when missing), or null after posting
// code 57 for an unknown object.
CVxSpatialAudioComponent* GetComponentOrReport(VxGameObjectID in_id, const char* in_pszFunc) {
  CVxRegisteredObj* pObj = GetRegisteredObj(in_id);
  if (!pObj) {
    PostUnknownGameObject(in_id, in_pszFunc);
    return nullptr;
  }
  // Creation can fail as well, and that null is not reported, so callers test the result in either
  // case.
  return pObj->CreateComponent<CVxSpatialAudioComponent>();
}

// Each handler that touches the geometry gets it here and names the kind of change it is about to
// make. A handler that starts to alter something else has to pass bits that cover it.
VxSoundGeometry& Geometry(VxUInt8 in_bits) { return g_pInstance->GetGeometryForModification(in_bits); }

// ---- Handlers (audio thread) ----

void ExecRegisterListener(void* in_p, VxUInt32) {
  const VxGameObjectID id = Load<Msg_ID>(in_p).id;
  if (CVxRegisteredObj* pObj = GetRegisteredObj(id)) {
    CVxListener* pListener = pObj->CreateComponent<CVxListener>();
    CVxSpatialAudioListener* pSAListener = pObj->CreateComponent<CVxSpatialAudioListener>();
    CVxSpatialAudioComponent* pCmpt = pObj->CreateComponent<CVxSpatialAudioComponent>();
    // If one of the three could not be made, the two spatial-audio components are taken down
    // again, so a listener is not left half equipped. The plain CVxListener stays.
    if (!pListener || !pSAListener || !pCmpt) {
      pObj->DeleteComponent<CVxSpatialAudioListener>();
      pObj->DeleteComponent<CVxSpatialAudioComponent>();
    }
  }
  // The ID is recorded even when no object is registered under it, and nothing is posted in that
  // case.
  g_pInstance->SetListenerID(id);
}

void ExecUnregisterListener(void* in_p, VxUInt32) {
  const VxGameObjectID id = Load<Msg_ID>(in_p).id;
  if (CVxRegisteredObj* pObj = GetRegisteredObj(id)) pObj->DeleteComponent<CVxSpatialAudioListener>();
  // The stored ID is cleared only if it still names this listener. Registering A, then B, then
  // unregistering A leaves B in place, and a default listener is left alone.
  if (!g_pInstance->UsesDefaultListener() && g_pInstance->GetListenerID() == id)
    g_pInstance->SetListenerID(VX_INVALID_GAME_OBJECT);
}

// The object's spatial-audio emitter, made with its spatial-audio component when asked; null for
// an unknown object (reported under the call's name) or when one cannot be made.
CVxSpatialAudioEmitter* ImageSourceEmitter(VxGameObjectID in_id, bool in_bCreate, const char* in_pszCall) {
  CVxRegisteredObj* pObj = GetRegisteredObj(in_id);
  if (!pObj) {
    PostUnknownGameObject(in_id, in_pszCall);
    return nullptr;
  }
  // Removing and clearing pass false: an object that has no emitter has no sources to remove, so
  // null is a normal answer here and nothing is created.
  if (!in_bCreate) return pObj->GetComponent<CVxSpatialAudioEmitter>();
  // The spatial-audio component comes first; the emitter is made only once that one exists.
  if (!pObj->CreateComponent<CVxSpatialAudioComponent>()) return nullptr;
  return pObj->CreateComponent<CVxSpatialAudioEmitter>();
}

void ExecSetImageSource(void* in_p, VxUInt32) {
  Msg_ImageSource m = Load<Msg_ImageSource>(in_p);
  // The invalid object ID addresses the global collection, which has no aux bus, so m.auxBusID
  // goes unused in that branch. Otherwise the source belongs to one emitter and one bus.
  if (m.gameObjectID == VX_INVALID_GAME_OBJECT) {
    CVxReflectInstanceCollection::SetGlobalCustomImageSource(m.srcID, m.settings, m.pszName);
  } else if (CVxSpatialAudioEmitter* pEmitter =
                 ImageSourceEmitter(m.gameObjectID, true, "VX::SpatialAudio::SetImageSource")) {
    pEmitter->SetCustomImageSource(m.auxBusID, m.srcID, m.settings, m.pszName);
  }
  // Reached on each path, also when the object is unknown or no emitter could be made, so the name
  // is freed exactly once.
  FreeName(m.pszName);  // the collections keep their own copies
}
void CleanupSetImageSource(void* in_p, VxUInt32) { FreeName(Load<Msg_ImageSource>(in_p).pszName); }

void ExecRemoveImageSource(void* in_p, VxUInt32) {
  const Msg_Reflector m = Load<Msg_Reflector>(in_p);
  if (m.gameObjectID == VX_INVALID_GAME_OBJECT) {
    CVxReflectInstanceCollection::RemoveGlobalCustomImageSource(m.srcID);
  } else if (CVxSpatialAudioEmitter* pEmitter =
                 ImageSourceEmitter(m.gameObjectID, false, "VX::SpatialAudio::RemoveImageSource")) {
    pEmitter->RemoveCustomImageSource(m.auxBusID, m.srcID);
  }
}

void ExecClearImageSources(void* in_p, VxUInt32) {
  const Msg_Reflector m = Load<Msg_Reflector>(in_p);
  if (m.gameObjectID == VX_INVALID_GAME_OBJECT) {
    CVxReflectInstanceCollection::ClearGlobalCustomImageSources();
    // A global clear reaches beyond the global collection: each tracked emitter also drops its own
    // sources for the given bus.
    for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter>::Begin(); p; p = p->Next())
      static_cast<CVxSpatialAudioEmitter*>(p)->ClearCustomImageSources(m.auxBusID);
  } else if (CVxSpatialAudioEmitter* pEmitter =
                 ImageSourceEmitter(m.gameObjectID, false, "VX::SpatialAudio::ClearImageSources")) {
    pEmitter->ClearCustomImageSources(m.auxBusID);
  }
}

void ExecSetPortalObstructionAndOcclusion(void* in_p, VxUInt32) {
  const Msg_PortalObstructionOcclusion m = Load<Msg_PortalObstructionOcclusion>(in_p);
  VxSoundGeometry& geo = Geometry(VxGeometryState_ObstructionChanged);
  VxAcousticPortal* pPortal = geo.GetPortal(m.portalID);
  if (!pPortal) {
    PostArgs(ErrorCode_SpatialAudio_PortalNotFound, ErrorLevel_Error, MsgContext(), static_cast<unsigned>(m.portalID),
             "VX::SoundEngine::SetPortalObstructionAndOcclusion");
    return;
  }
  pPortal->SetObstructionAndOcclusion(m.fObstruction, m.fOcclusion);
}

void ExecSetGameObjectToPortalObstruction(void* in_p, VxUInt32) {
  const Msg_GameObjectToPortal m = Load<Msg_GameObjectToPortal>(in_p);
  // The object is looked up before the geometry is requested, so a message for an unknown object
  // does not announce an obstruction change.
  CVxRegisteredObj* pObj = GetRegisteredObj(m.gameObjectID);
  if (!pObj) {
    PostUnknownGameObject(m.gameObjectID, "VX::SpatialAudio::SetGameObjectToPortalObstruction");
    return;
  }
  VxSoundGeometry& geo = Geometry(VxGeometryState_ObstructionChanged);
  VxAcousticPortal* pPortal = geo.GetPortal(m.portalID);
  if (!pPortal) {
    PostArgs(ErrorCode_SpatialAudio_PortalNotFound, ErrorLevel_Error, MsgContext(VX_INVALID_PLAYING_ID, m.gameObjectID),
             static_cast<unsigned>(m.portalID), "VX::SoundEngine::SetGameObjectToPortalObstruction");
    return;
  }
  // The portal remembers who declared a value so that deleting it clears theirs.
  pPortal->AddGameObjectObstructionPair(m.gameObjectID);
  if (CVxSpatialAudioComponent* pCmpt = pObj->CreateComponent<CVxSpatialAudioComponent>())
    pCmpt->SetObstructionToPortal(m.portalID, m.fObstruction);
}

void ExecSetPortalToPortalObstruction(void* in_p, VxUInt32) {
  const Msg_PortalToPortal m = Load<Msg_PortalToPortal>(in_p);
  Geometry(VxGeometryState_ObstructionChanged).SetPortalToPortalObstruction(m.portal0, m.portal1, m.fObstruction);
}

void CountSet(const VxGeometrySet* in_pSet, bool in_bAdd) {
  const VxUInt32 tris = in_pSet->numTris;
  // Edges count towards the total only while the set has diffraction enabled. The same rule must
  // hold when a set is added and when it is taken out, or the totals drift.
  const VxUInt32 edges = in_pSet->bEnableDiffraction ? in_pSet->NumEdges() : 0;
  if (in_bAdd) {
    g_spatialAudioNbTriangles += tris;
    g_spatialAudioNbDiffractionEdges += edges;
  } else {
    VX_ASSERT(g_spatialAudioNbTriangles >= tris && g_spatialAudioNbDiffractionEdges >= edges);
    // The subtraction stops at zero, because an unsigned total would otherwise wrap round: taking
    // 8 triangles from a total of 5 leaves 0, not a huge number.
    g_spatialAudioNbTriangles -= tris <= g_spatialAudioNbTriangles ? tris : g_spatialAudioNbTriangles;
    g_spatialAudioNbDiffractionEdges -= edges <= g_spatialAudioNbDiffractionEdges ? edges : g_spatialAudioNbDiffractionEdges;
  }
}

void ExecSetGeometry(void* in_p, VxUInt32) {
  Msg_SetGeometryRecord m = Load<Msg_SetGeometryRecord>(in_p);
  VxSoundGeometry& geo = Geometry(VxGeometryState_TopologyChanged);
  // The old set's numbers are read from the set itself, so they have to be taken before
  // SetGeometry replaces it under the same ID.
  if (const VxGeometrySet* pOld = geo.GetGeometrySet(m.id)) CountSet(pOld, false);
  if (geo.SetGeometry(m.id, m.params) == VX_Success) {
    // The new set is looked up again and counted from its own numbers, not from the parameters
    // that were passed in.
    if (const VxGeometrySet* pNew = geo.GetGeometrySet(m.id)) CountSet(pNew, true);
  } else {
    PostArgs(ErrorCode_SetGeometryFailed, ErrorLevel_Error, MsgContext(), static_cast<unsigned long long>(m.id));
  }
  // The record's arrays and names end here whether or not the set was accepted, so nothing may
  // refer to them after this line.
  FreeGeometryCopies(m.params);
}
// Frees what ExecSetGeometry would have freed. A record goes through one of the two, never both,
// because each loads its own copy of the same pointers.
void CleanupSetGeometry(void* in_p, VxUInt32) {
  Msg_SetGeometryRecord m = Load<Msg_SetGeometryRecord>(in_p);
  FreeGeometryCopies(m.params);
}

void ExecRemoveGeometry(void* in_p, VxUInt32) {
  const VxUInt64 id = Load<Msg_ID>(in_p).id;
  VxSoundGeometry& geo = Geometry(VxGeometryState_TopologyChanged);
  const VxGeometrySet* pSet = geo.GetGeometrySet(id);
  // Both counts are saved before the removal, after which pSet must not be read. They are 0 for an
  // unknown set, whose removal is then reported if it fails.
  const VxUInt32 tris = pSet ? pSet->numTris : 0;
  const VxUInt32 edges = pSet && pSet->bEnableDiffraction ? pSet->NumEdges() : 0;
  if (geo.RemoveGeometry(id) == VX_Success) {
    VX_ASSERT(g_spatialAudioNbTriangles >= tris && g_spatialAudioNbDiffractionEdges >= edges);
    g_spatialAudioNbTriangles -= tris;
    g_spatialAudioNbDiffractionEdges -= edges;
  } else {
    PostArgs(ErrorCode_RemovingGeometrySetFailed, ErrorLevel_Error, MsgContext(), static_cast<unsigned long long>(id));
  }
}

void ExecSetGeometryInstance(void* in_p, VxUInt32) {
  const Msg_SetGeometryInstanceRecord m = Load<Msg_SetGeometryInstanceRecord>(in_p);
  if (Geometry(VxGeometryState_InstanceChanged).SetGeometryInstance(m.id, m.params) != VX_Success)
    PostArgs(ErrorCode_SetGeometryInstanceFailed, ErrorLevel_Error, MsgContext(), static_cast<unsigned long long>(m.id));
}

void ExecRemoveGeometryInstance(void* in_p, VxUInt32) {
  const VxUInt64 id = Load<Msg_ID>(in_p).id;
  if (Geometry(VxGeometryState_TopologyChanged).RemoveGeometryInstance(id) != VX_Success)
    PostArgs(ErrorCode_RemovingGeometryInstanceFailed, ErrorLevel_Error, MsgContext(), static_cast<unsigned long long>(id));
}

void ExecSetRoom(void* in_p, VxUInt32) {
  const Msg_SetRoomRecord m = Load<Msg_SetRoomRecord>(in_p);
  // The listener's ID is passed along with the room. The name is freed on the next line, so
  // SetRoom may use the pointer only during the call.
  Geometry(VxGeometryState_TopologyChanged).SetRoom(m.id, m.params, m.pszName, g_pInstance->GetListenerID());
  FreeName(m.pszName);
}
void CleanupSetRoom(void* in_p, VxUInt32) { FreeName(Load<Msg_SetRoomRecord>(in_p).pszName); }

void ExecRemoveRoom(void* in_p, VxUInt32) { Geometry(VxGeometryState_TopologyChanged).DeleteRoom(Load<Msg_ID>(in_p).id); }

void ExecSetGameObjectInRoom(void* in_p, VxUInt32) {
  const Msg_GameObjectRoom m = Load<Msg_GameObjectRoom>(in_p);
  if (CVxSpatialAudioComponent* pCmpt = GetComponentOrReport(m.gameObjectID, "VX::SpatialAudio::SetGameObjectInRoom"))
    pCmpt->SetCurrentRoom(m.roomID);
}

void ExecUnsetGameObjectInRoom(void* in_p, VxUInt32) {
  const VxGameObjectID id = Load<Msg_ID>(in_p).id;
  if (CVxSpatialAudioComponent* pCmpt = GetComponentOrReport(id, "VX::SpatialAudio::UnsetGameObjectInRoom"))
    pCmpt->UnassignRoom();
}

void ExecSetPortal(void* in_p, VxUInt32) {
  const Msg_SetPortalRecord m = Load<Msg_SetPortalRecord>(in_p);
  Geometry(VxGeometryState_PortalChanged).SetPortal(m.id, m.params, m.pszName);
  FreeName(m.pszName);
}
void CleanupSetPortal(void* in_p, VxUInt32) { FreeName(Load<Msg_SetPortalRecord>(in_p).pszName); }

void ExecRemovePortal(void* in_p, VxUInt32) { Geometry(VxGeometryState_TopologyChanged).DeletePortal(Load<Msg_ID>(in_p).id); }

void ExecSetEarlyReflectionsAuxSend(void* in_p, VxUInt32) {
  const Msg_AuxSend m = Load<Msg_AuxSend>(in_p);
  if (CVxSpatialAudioComponent* pCmpt = GetComponentOrReport(m.gameObjectID, "VX::SpatialAudio::SetEarlyReflectionsAuxSend"))
    pCmpt->SetEarlyReflectionsAuxSend(m.auxBusID);
}

void ExecSetEarlyReflectionsVolume(void* in_p, VxUInt32) {
  const Msg_Volume m = Load<Msg_Volume>(in_p);
  if (CVxSpatialAudioComponent* pCmpt = GetComponentOrReport(m.gameObjectID, "VX::SpatialAudio::SetEarlyReflectionsVolume"))
    pCmpt->SetEarlyReflectionsVolume(m.fVolume);
}

// Listeners and emitters recompute their paths at the next frame: their components count as
// moved. (Their path and ray containers come with the frame update.)
void MarkAllPositionsDirty() {
  // Walks the two tracked lists, listeners first and then emitters. An object that is in both is
  // marked twice, which changes nothing, and one without a spatial-audio component is passed over.
  for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener>::Begin(); p; p = p->Next())
    if (CVxSpatialAudioComponent* pCmpt = static_cast<CVxSpatialAudioListener*>(p)->GetSpatialAudioComponent())
      pCmpt->SetPositionDirty();
  for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter>::Begin(); p; p = p->Next())
    if (CVxSpatialAudioComponent* pCmpt = static_cast<CVxSpatialAudioEmitter*>(p)->GetSpatialAudioComponent())
      pCmpt->SetPositionDirty();
}

void ExecSetReflectionsOrder(void* in_p, VxUInt32) {
  VX_ASSERT(g_pInstance);
  const Msg_Order m = Load<Msg_Order>(in_p);
  // Without this flag the new order is stored but no position is marked, so existing paths are not
  // asked to be recomputed on its account.
  if (m.bUpdatePaths) MarkAllPositionsDirty();
  g_SpatialAudioSettings.uMaxReflectionOrder = m.order;
}

void ExecSetDiffractionOrder(void* in_p, VxUInt32) {
  VX_ASSERT(g_pInstance);
  const Msg_Order m = Load<Msg_Order>(in_p);
  if (m.bUpdatePaths) MarkAllPositionsDirty();
  g_SpatialAudioSettings.uMaxDiffractionOrder = m.order;
}

void ExecSetGameObjectRadius(void* in_p, VxUInt32) {
  const Msg_Radius m = Load<Msg_Radius>(in_p);
  CVxRegisteredObj* pObj = GetRegisteredObj(m.gameObjectID);
  if (!pObj) {
    PostUnknownGameObject(m.gameObjectID, "VX::SpatialAudio::SetGameObjectRadius");
    return;
  }
  CVxSpatialAudioComponent* pCmpt = pObj->CreateComponent<CVxSpatialAudioComponent>();
  // The radius lives on the emitter and the dirty mark on the spatial-audio component, so both are
  // needed. The emitter is not attempted if the component could not be made.
  CVxSpatialAudioEmitter* pEmitter = pCmpt ? pObj->CreateComponent<CVxSpatialAudioEmitter>() : nullptr;
  if (!pEmitter) return;
  // Setting the same pair again, as a game may do each frame, must not mark the position dirty and
  // cause paths to be recomputed for nothing.
  if (pEmitter->GetInnerRadius() == m.fInner && pEmitter->GetOuterRadius() == m.fOuter) return;
  pEmitter->SetRadius(m.fOuter, m.fInner);
  pCmpt->SetPositionDirty();
}

void ExecSetReverbZone(void* in_p, VxUInt32) {
  const Msg_ReverbZone m = Load<Msg_ReverbZone>(in_p);
  Geometry(VxGeometryState_TopologyChanged).SetReverbZone(m.zoneID, m.parentID, m.fWidth);
}

void ExecRemoveReverbZone(void* in_p, VxUInt32) {
  Geometry(VxGeometryState_TopologyChanged).RemoveReverbZone(Load<Msg_ID>(in_p).id);
}

}  // namespace

namespace VX {
namespace SpatialAudio {

// Indexed by MsgID, so the order of the rows must follow the enum exactly. The second function
// frees what a payload owns without executing it; it is present for the four messages whose
// payload carries a copied name or arrays, and null for the rest.
const MsgHandlers g_msgHandlers[kNumMessages] = {
    {ExecRegisterListener, nullptr},
    {ExecUnregisterListener, nullptr},
    {ExecSetImageSource, CleanupSetImageSource},
    {ExecRemoveImageSource, nullptr},
    {ExecClearImageSources, nullptr},
    {ExecSetPortalObstructionAndOcclusion, nullptr},
    {ExecSetGameObjectToPortalObstruction, nullptr},
    {ExecSetPortalToPortalObstruction, nullptr},
    {ExecSetGeometry, CleanupSetGeometry},
    {ExecRemoveGeometry, nullptr},
    {ExecSetGeometryInstance, nullptr},
    {ExecRemoveGeometryInstance, nullptr},
    {ExecSetRoom, CleanupSetRoom},
    {ExecRemoveRoom, nullptr},
    {ExecSetGameObjectInRoom, nullptr},
    {ExecUnsetGameObjectInRoom, nullptr},
    {ExecSetPortal, CleanupSetPortal},
    {ExecRemovePortal, nullptr},
    {ExecSetEarlyReflectionsAuxSend, nullptr},
    {ExecSetEarlyReflectionsVolume, nullptr},
    {ExecSetReflectionsOrder, nullptr},
    {ExecSetDiffractionOrder, nullptr},
    {ExecSetGameObjectRadius, nullptr},
    {ExecSetReverbZone, nullptr},
    {ExecRemoveReverbZone, nullptr},
};

// ---- Calls (any thread) ----

VXRESULT RegisterListener(VxGameObjectID in_id) { return Queue(Msg_RegisterListener, Msg_ID{in_id}); }
VXRESULT UnregisterListener(VxGameObjectID in_id) { return Queue(Msg_UnregisterListener, Msg_ID{in_id}); }

VXRESULT SetImageSource(VxUInt32 in_srcID, const VxImageSourceSettings& in_settings, const char* in_pszName,
                        VxAuxBusID in_auxBusID, VxGameObjectID in_gameObjectID) {
  // The record is reserved before the name is copied: if the queue refuses it, there is no copy to
  // free. From Store on, the copy belongs to the handler.
  MsgWriter w(Msg_SetImageSource, sizeof(Msg_ImageSource));
  if (!w.IsValid()) return VX_Fail;
  Msg_ImageSource m;
  m.srcID = in_srcID;
  m.auxBusID = in_auxBusID;
  m.gameObjectID = in_gameObjectID;
  m.settings = in_settings;
  m.pszName = ::CopyName(in_pszName);  // a failed copy leaves the source without a name
  w.Store(m);
  return VX_Success;
}

VXRESULT RemoveImageSource(VxUInt32 in_srcID, VxAuxBusID in_auxBusID, VxGameObjectID in_gameObjectID) {
  return Queue(Msg_RemoveImageSource, Msg_Reflector{in_srcID, in_auxBusID, in_gameObjectID, nullptr});
}

VXRESULT ClearImageSources(VxAuxBusID in_auxBusID, VxGameObjectID in_gameObjectID) {
  // The source ID is filled with all ones because the payload is shared with removal; the clear
  // handler reads only the object and the bus.
  return Queue(Msg_ClearImageSources, Msg_Reflector{~0u, in_auxBusID, in_gameObjectID, nullptr});
}

VXRESULT SetPortalObstructionAndOcclusion(VxSpatialAudioID in_portalID, VxReal32 in_fObstruction, VxReal32 in_fOcclusion) {
  // Both values are tested on the caller's thread and only the first bad one is named: if both are
  // infinite, the report mentions in_fObstruction.
  const char* pszBad = !std::isfinite(in_fObstruction) ? "in_fObstruction" : !std::isfinite(in_fOcclusion) ? "in_fOcclusion" : nullptr;
  if (pszBad) {
    PostArgs(ErrorCode_InvalidFloatInFunction, ErrorLevel_Error, MsgContext(VX_INVALID_PLAYING_ID, in_portalID.id), pszBad,
             "VX::SoundEngine::SetPortalObstructionAndOcclusion");
    return VX_InvalidParameter;
  }
  return Queue(Msg_SetPortalObstructionAndOcclusion, Msg_PortalObstructionOcclusion{in_portalID.id, in_fObstruction, in_fOcclusion});
}

VXRESULT SetGameObjectToPortalObstruction(VxGameObjectID in_gameObjectID, VxSpatialAudioID in_portalID,
                                          VxReal32 in_fObstruction) {
  return Queue(Msg_SetGameObjectToPortalObstruction, Msg_GameObjectToPortal{in_gameObjectID, in_portalID.id, in_fObstruction});
}

VXRESULT SetPortalToPortalObstruction(VxSpatialAudioID in_portalID0, VxSpatialAudioID in_portalID1,
                                      VxReal32 in_fObstruction) {
  return Queue(Msg_SetPortalToPortalObstruction, Msg_PortalToPortal{in_portalID0.id, in_portalID1.id, in_fObstruction});
}

VXRESULT SetGeometry(VxSpatialAudioID in_geometrySetID, const VxGeometryParams& in_params) {
  // Checked before a record is reserved, so a refused call leaves nothing in the queue. Emptying a
  // set is done with RemoveGeometry, not by passing zero counts.
  if (in_params.NumTriangles == 0 || in_params.NumVertices == 0 || in_params.NumSurfaces == 0 || !in_params.Triangles ||
      !in_params.Vertices || !in_params.Surfaces) {
    PostArgs(ErrorCode_SetGeometryFailed, ErrorLevel_Error, MsgContext(), static_cast<unsigned long long>(in_geometrySetID.id));
    return VX_InvalidParameter;
  }
  // The writer lives until the function returns, so the record stays reserved while the arrays are
  // copied and is published only afterwards.
  MsgWriter w(Msg_SetGeometry, sizeof(Msg_SetGeometryRecord));
  if (!w.IsValid()) return VX_Fail;

  Msg_SetGeometryRecord m;
  m.id = in_geometrySetID.id;
  // This copies the caller's pointers too. They are set to null at once, so that the failure path
  // frees only arrays allocated here and never the caller's memory.
  m.params = in_params;
  m.params.Triangles = nullptr;
  m.params.Vertices = nullptr;
  m.params.Surfaces = nullptr;
  m.params.NumTriangles = 0;
  bool bOk = true;

  VxTriangle* pTris =
      static_cast<VxTriangle*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxTriangle) * in_params.NumTriangles));
  if (pTris) {
    m.params.Triangles = pTris;
    VxUInt16 kept = 0;
    for (VxUInt32 i = 0; i < in_params.NumTriangles; ++i) {
      // Valid triangles are packed together while the report uses the caller's index. Of 5
      // triangles with number 2 bad, 4 are kept and the caller's number 3 ends up at position 2.
      // Vertices are not packed, so the indices in the kept triangles still hold.
      if (IsTriangleValid(in_params.Triangles[i], in_params.Vertices, in_params.NumVertices))
        pTris[kept++] = in_params.Triangles[i];
      else
        PostArgs(ErrorCode_SetGeometryTriangleIsSkipped, ErrorLevel_Error, MsgContext(), static_cast<int>(i));
    }
    m.params.NumTriangles = kept;
  } else {
    bOk = false;
  }
  if (bOk) {
    m.params.Vertices =
        static_cast<VxVertex*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxVertex) * in_params.NumVertices));
    if (m.params.Vertices)
      memcpy(m.params.Vertices, in_params.Vertices, sizeof(VxVertex) * in_params.NumVertices);
    else
      bOk = false;
  }
  if (bOk) {
    m.params.Surfaces = static_cast<VxAcousticSurface*>(
        VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxAcousticSurface) * in_params.NumSurfaces));
    if (m.params.Surfaces) {
      // All names are set to null before the first one is copied. If a later copy fails,
      // FreeGeometryCopies walks the whole array and must find either an owned copy or null, not
      // one of the caller's strings.
      for (VxUInt32 i = 0; i < in_params.NumSurfaces; ++i) {
        m.params.Surfaces[i] = in_params.Surfaces[i];
        m.params.Surfaces[i].strName = nullptr;
      }
      for (VxUInt32 i = 0; i < in_params.NumSurfaces && bOk; ++i) {
        const char* pszName = in_params.Surfaces[i].strName;
        if (!pszName || !*pszName) continue;
        const size_t len = strlen(pszName) + 1;
        char* pCopy = static_cast<char*>(VxAlloc(VxMemID_SpatialAudioGeometry, len));
        if (!pCopy) {
          bOk = false;
          break;
        }
        memcpy(pCopy, pszName, len);
        m.params.Surfaces[i].strName = pCopy;
      }
    } else {
      bOk = false;
    }
  }
  if (!bOk) {
    // An empty record would replace the set in force with nothing: the record is withdrawn
    // instead and the set stays as it was.
    FreeGeometryCopies(m.params);
    // The reservation cannot be handed back, so the record is still published, only with a type
    // that the reader ignores.
    w.Cancel();
    return VX_InsufficientMemory;
  }
  w.Store(m);
  return VX_Success;
}

VXRESULT RemoveGeometry(VxSpatialAudioID in_geometrySetID) { return Queue(Msg_RemoveGeometry, Msg_ID{in_geometrySetID.id}); }

VXRESULT SetGeometryInstance(VxSpatialAudioID in_instanceID, const VxGeometryInstanceParams& in_params) {
  // Tested here because the caller can still get a result; the handler could only post an error.
  if (!VxMath::IsTransformValid(in_params.PositionAndOrientation)) {
    PostArgs(ErrorCode_SetGeometryInstanceInvalidTransform, ErrorLevel_Error, MsgContext());
    return VX_InvalidParameter;
  }
  Msg_SetGeometryInstanceRecord m;
  m.id = in_instanceID.id;
  m.params = in_params;
  return Queue(Msg_SetGeometryInstance, m);
}

VXRESULT RemoveGeometryInstance(VxSpatialAudioID in_instanceID) {
  return Queue(Msg_RemoveGeometryInstance, Msg_ID{in_instanceID.id});
}

VXRESULT SetRoom(VxRoomID in_roomID, const VxRoomParams& in_params, const char* in_pszName) {
  const bool bIDValid = CheckRoomGameObjectIsValid(in_roomID, "VX::SpatialAudio::SetRoom");
  if (!bIDValid) return VX_InvalidParameter;
  // A priority of 0 is refused before anything is reserved or copied.
  if (in_params.RoomPriority == 0) {
    PostArgs(ErrorCode_InvalidParameter, ErrorLevel_Error, MsgContext(), "in_Params.RoomPriority", "VX::SpatialAudio::SetRoom");
    return VX_InvalidParameter;
  }
  // Reserved first and the name copied second, as in SetImageSource, so the early return has
  // nothing to free.
  MsgWriter w(Msg_SetRoom, sizeof(Msg_SetRoomRecord));
  if (!w.IsValid()) return VX_Fail;
  Msg_SetRoomRecord m;
  m.id = in_roomID.id;
  m.params = in_params;
  m.pszName = ::CopyName(in_pszName);  // a failed copy leaves the room without a name
  w.Store(m);
  return VX_Success;
}

VXRESULT RemoveRoom(VxRoomID in_roomID) { return Queue(Msg_RemoveRoom, Msg_ID{in_roomID.id}); }

VXRESULT SetGameObjectInRoom(VxGameObjectID in_gameObjectID, VxRoomID in_roomID) {
  return Queue(Msg_SetGameObjectInRoom, Msg_GameObjectRoom{in_gameObjectID, in_roomID.id});
}

VXRESULT UnsetGameObjectInRoom(VxGameObjectID in_gameObjectID) {
  return Queue(Msg_UnsetGameObjectInRoom, Msg_ID{in_gameObjectID});
}

VXRESULT SetPortal(VxSpatialAudioID in_portalID, const VxPortalParams& in_params, const char* in_pszName) {
  const MsgContext ctx(VX_INVALID_PLAYING_ID, in_portalID.id);
  // A portal has to join two different rooms. The test compares only IDs and does not ask whether
  // the rooms exist, since they may still be waiting in the queue.
  if (in_params.FrontRoom == in_params.BackRoom) {
    PostArgs(ErrorCode_SetPortalNonDistinctRoom, ErrorLevel_Error, ctx, in_pszName ? in_pszName : "",
             static_cast<unsigned long long>(in_portalID.id));
    return VX_InvalidParameter;
  }
  const VxExtent& e = in_params.Extent;
  // Written as a negated conjunction so that a NaN extent, which fails each comparison, is refused
  // together with negative ones. Zero is accepted.
  if (!(e.halfWidth >= 0.0f && e.halfHeight >= 0.0f && e.halfDepth >= 0.0f)) {
    PostArgs(ErrorCode_SetPortalInvalidExtent, ErrorLevel_Error, ctx);
    return VX_InvalidParameter;
  }
  MsgWriter w(Msg_SetPortal, sizeof(Msg_SetPortalRecord));
  if (!w.IsValid()) return VX_Fail;
  Msg_SetPortalRecord m;
  m.id = in_portalID.id;
  m.params = in_params;
  m.pszName = ::CopyName(in_pszName);
  w.Store(m);
  return VX_Success;
}

VXRESULT RemovePortal(VxSpatialAudioID in_portalID) { return Queue(Msg_RemovePortal, Msg_ID{in_portalID.id}); }

VXRESULT SetReverbZone(VxRoomID in_reverbZone, VxRoomID in_parentRoom, VxReal32 in_transitionRegionWidth) {
  const char* kFunc = "VX::SpatialAudio::SetReverbZone";
  // Both IDs are checked before returning, so two bad IDs give two reports instead of one.
  const bool bZoneValid = CheckRoomGameObjectIsValid(in_reverbZone, kFunc);
  const bool bParentValid = CheckRoomGameObjectIsValid(in_parentRoom, kFunc);
  if (!bZoneValid || !bParentValid) return VX_InvalidParameter;
  // A zone cannot be its own parent, as that would close the hierarchy into a loop of one.
  if (in_reverbZone == in_parentRoom) {
    PostUnknownGameObject(in_reverbZone.id, kFunc);
    return VX_InvalidParameter;
  }
  return Queue(Msg_SetReverbZone, Msg_ReverbZone{in_reverbZone.id, in_parentRoom.id, in_transitionRegionWidth});
}

VXRESULT RemoveReverbZone(VxRoomID in_reverbZone) {
  if (!CheckRoomGameObjectIsValid(in_reverbZone, "VX::SpatialAudio::RemoveReverbZone")) return VX_InvalidParameter;
  return Queue(Msg_RemoveReverbZone, Msg_ID{in_reverbZone.id});
}

VXRESULT SetEarlyReflectionsAuxSend(VxGameObjectID in_gameObjectID, VxAuxBusID in_auxBusID) {
  return Queue(Msg_SetEarlyReflectionsAuxSend, Msg_AuxSend{in_gameObjectID, in_auxBusID});
}

VXRESULT SetEarlyReflectionsVolume(VxGameObjectID in_gameObjectID, VxReal32 in_fSendVolume) {
  return Queue(Msg_SetEarlyReflectionsVolume, Msg_Volume{in_gameObjectID, in_fSendVolume});
}

VXRESULT SetGameObjectRadius(VxGameObjectID in_gameObjectID, VxReal32 in_fOuterRadius, VxReal32 in_fInnerRadius) {
  // A radius that is not a number compares false and is refused with the pair.
  if (!(in_fOuterRadius >= in_fInnerRadius)) {
    PostArgs(ErrorCode_SetGameObjectRadiusSizeError, ErrorLevel_Error, MsgContext(VX_INVALID_PLAYING_ID, in_gameObjectID));
    return VX_InvalidParameter;
  }
  // The outer radius comes before the inner one here, in the API and in Msg_Radius. Both are plain
  // floats, so a swap would compile without a word.
  return Queue(Msg_SetGameObjectRadius, Msg_Radius{in_gameObjectID, in_fOuterRadius, in_fInnerRadius});
}

VXRESULT SetReflectionsOrder(VxUInt32 in_uReflectionsOrder, bool in_bUpdatePaths) {
  // Orders above 4 are lowered to 4 without a report: 10 is queued as 4 and the call succeeds.
  return Queue(Msg_SetReflectionsOrder, Msg_Order{in_uReflectionsOrder < 4 ? in_uReflectionsOrder : 4, in_bUpdatePaths});
}

VXRESULT SetDiffractionOrder(VxUInt32 in_uDiffractionOrder, bool in_bUpdatePaths) {
  // The same clamp as for reflections, with a limit of 8.
  return Queue(Msg_SetDiffractionOrder, Msg_Order{in_uDiffractionOrder < 8 ? in_uDiffractionOrder : 8, in_bUpdatePaths});
}

VXRESULT SetMaxEmitterRoomAuxSends(VxUInt32 in_uMaxEmitterRoomAuxSends) {
  // Written directly to the settings and not queued, so it does not keep its order relative to
  // queued calls: it can be in force before a message queued earlier has run. The two setters that
  // follow work the same way.
  g_SpatialAudioSettings.uMaxEmitterRoomAuxSends = in_uMaxEmitterRoomAuxSends;
  return VX_Success;
}

VXRESULT SetNumberOfPrimaryRays(VxUInt32 in_uNbPrimaryRays) {
  VX_ASSERT(g_pInstance);
  g_SpatialAudioSettings.uNumberOfPrimaryRays = in_uNbPrimaryRays;
  return VX_Success;
}

VXRESULT SetLoadBalancingSpread(VxUInt32 in_uNbFrames) {
  VX_ASSERT(g_pInstance);
  g_SpatialAudioSettings.uLoadBalancingSpread = in_uNbFrames;
  return VX_Success;
}

}  // namespace SpatialAudio
}  // namespace VX

// ---- Capture and replay of the queued records ----
// The monitor copies each record as queued; a geometry record carries pointers, so when full
// recaps are watched its arrays follow it. Replay rebuilds the pointers of a captured record in
// place before it is queued again: names become empty (the captured pointers mean nothing in this
// process and are never freed), and a geometry record gets arrays of its own from the bytes that
// follow it, or is refused.

namespace {

// The offset of the payload within a record. A captured record shorter than this does not even
// hold a key, so its size is compared with this before RecordKey is used.
constexpr VxUInt32 kRecordHead = 4 + sizeof(VxQueuedMsg_ApiExtension);  // size, type, key

VxUInt8* RecordPayload(VxQueuedMsg* in_pMsg) { return reinterpret_cast<VxUInt8*>(in_pMsg) + kRecordHead; }

VxUInt32 RecordKey(const VxQueuedMsg* in_pMsg) {
  VxUInt32 key;
  // Copied byte by byte into a local, as the record is treated as raw memory here. The key follows
  // the first 4 bytes, which hold size and type.
  memcpy(&key, reinterpret_cast<const VxUInt8*>(in_pMsg) + 4, sizeof key);
  return key;
}

// The payload of the record holds a T whole.
template <class T>
bool HoldsPayload(const VxQueuedMsg* in_pMsg) {
  // The size comes from the record itself, so a shortened capture is noticed before any field of T
  // is read or written.
  return in_pMsg->size >= kRecordHead + sizeof(T);
}

template <class T>
VXRESULT ClearNameAt(VxQueuedMsg* io_pMsg, size_t in_offset) {
  // T and the offset must belong to the same payload type: the size test covers the write only if
  // the pointer lies inside T.
  if (!HoldsPayload<T>(io_pMsg)) return VX_Fail;
  char* const pNull = nullptr;
  memcpy(RecordPayload(io_pMsg) + in_offset, &pNull, sizeof pNull);
  return VX_Success;
}

VxUInt32 GeometryArrayBytes(const VxGeometryParams& in_p) {
  // Surface names are not included, only the structs that point to them. The order of triangles,
  // vertices and surfaces is the one used when the arrays are written and when they are read back.
  return (VxUInt32)sizeof(VxTriangle) * in_p.NumTriangles + (VxUInt32)sizeof(VxVertex) * in_p.NumVertices +
         (VxUInt32)sizeof(VxAcousticSurface) * in_p.NumSurfaces;
}

// One type-44 item: the record, then in_uExtra bytes of each of the given arrays.
void PostGeometryRecord(const VxQueuedMsg* in_pMsg, const VxGeometryParams* in_pArrays) {
  const VxUInt32 uRecord = in_pMsg->size;
  const VxUInt32 uData = uRecord + (in_pArrays ? GeometryArrayBytes(*in_pArrays) : 0);
  VxMonitorDataCreator creator(VxMonitorData::MonitorDataApiFunctions, VxMonitorData::kVarLenDataPos + uData);
  VxUInt8* p = creator.Bytes();
  // When the creator gives no memory the copy for the monitor is dropped; the queued message
  // itself is not touched.
  if (!p) return;
  // The length covers the record and its arrays together. A reader gets the extra part by
  // subtracting the record's own size, which stands at the start of the copied bytes.
  memcpy(p + 4, &uData, 4);
  VxUInt8* w = p + VxMonitorData::kVarLenDataPos;
  memcpy(w, in_pMsg, uRecord);
  w += uRecord;
  if (!in_pArrays) return;
  const size_t t = sizeof(VxTriangle) * in_pArrays->NumTriangles;
  const size_t v = sizeof(VxVertex) * in_pArrays->NumVertices;
  const size_t s = sizeof(VxAcousticSurface) * in_pArrays->NumSurfaces;
  // The arrays are packed without gaps: vertices start at t and surfaces at t + v. The pointers
  // inside the record and the surfaces are copied as they are and mean nothing to the reader.
  if (t) memcpy(w, in_pArrays->Triangles, t);
  if (v) memcpy(w + t, in_pArrays->Vertices, v);
  if (s) memcpy(w + t + v, in_pArrays->Surfaces, s);
}

}  // namespace

namespace VX {
namespace SpatialAudio {

void MonitorApiExtension_Base(void* in_pRecord) { PostGeometryRecord(static_cast<const VxQueuedMsg*>(in_pRecord), nullptr); }

void MonitorApiExtension_SetGeometry(void* in_pRecord) {
  VxQueuedMsg* pMsg = static_cast<VxQueuedMsg*>(in_pRecord);
  // A record too short for the payload is copied as it stands, since its counts and pointers
  // cannot be read.
  if (!HoldsPayload<Msg_SetGeometryRecord>(pMsg)) return MonitorApiExtension_Base(in_pRecord);
  const Msg_SetGeometryRecord m = Load<Msg_SetGeometryRecord>(RecordPayload(pMsg));
  // Arrays that are missing are recorded as none.
  VxGeometryParams arrays = m.params;
  // The count has to drop with the pointer, because the byte total and the copies are computed
  // from the counts. Only this local copy changes; the record keeps its own values.
  if (!arrays.Triangles) arrays.NumTriangles = 0;
  if (!arrays.Vertices) arrays.NumVertices = 0;
  if (!arrays.Surfaces) arrays.NumSurfaces = 0;
  PostGeometryRecord(pMsg, &arrays);
}

void MonitorApiExtension(void* in_pRecord, VxUInt32) {
  VX_ASSERT(g_pInstance);
  VxQueuedMsg* pMsg = static_cast<VxQueuedMsg*>(in_pRecord);
  // Anything that is not an extension message, or is too short to hold a key, is left out before
  // the key is read.
  if (!pMsg || pMsg->type != QueuedMsgType_ApiExtension || pMsg->size < kRecordHead) return;
  VxMonitor* pMonitor = VxMonitor::Get();
  const bool bArrays = pMonitor && (pMonitor->GetNotifFilter() & VxMonitorData::TypeBit(VxMonitorData::MonitorDataReserved53));
  // Copying whole meshes is costly, so the arrays are added only while the extra type is watched.
  // Otherwise the record goes out alone, and ReplayRestoreSetGeometry later refuses it for lack of
  // arrays.
  if (bArrays && RecordKey(pMsg) == Msg_SetGeometry) return MonitorApiExtension_SetGeometry(in_pRecord);
  MonitorApiExtension_Base(in_pRecord);
}

VXRESULT ReplayRestoreSetGeometry(VxQueuedMsg* io_pMsg, VxUInt32 in_uExtraDataSize) {
  if (!HoldsPayload<Msg_SetGeometryRecord>(io_pMsg)) return VX_Fail;
  VxUInt8* pPayload = RecordPayload(io_pMsg);
  Msg_SetGeometryRecord m = Load<Msg_SetGeometryRecord>(pPayload);
  const VxGeometryParams counts = m.params;
  // The captured pointers are another process's: none is ever used or freed.
  m.params.Triangles = nullptr;
  m.params.Vertices = nullptr;
  m.params.Surfaces = nullptr;
  // The nulls are written back before the first check that can fail, so a refused record no longer
  // holds foreign pointers that a cleanup might try to free.
  memcpy(pPayload, static_cast<const void*>(&m), sizeof m);
  if (in_uExtraDataSize == 0) return VX_Fail;  // recorded without its arrays
  // The counts come from the capture and are bounded before GeometryArrayBytes turns them into a
  // 32-bit byte total.
  if (counts.NumTriangles >= VX_SPATIAL_INVALID_INDEX || counts.NumVertices >= VX_SPATIAL_INVALID_INDEX ||
      counts.NumSurfaces >= VX_SPATIAL_INVALID_INDEX)
    return VX_Fail;
  // Nothing is read beyond the bytes recorded after the record.
  if (in_uExtraDataSize < GeometryArrayBytes(counts)) return VX_Fail;

  const size_t t = sizeof(VxTriangle) * counts.NumTriangles;
  const size_t v = sizeof(VxVertex) * counts.NumVertices;
  const size_t s = sizeof(VxAcousticSurface) * counts.NumSurfaces;
  // The allocations are chained, each made only if the one before succeeded, so testing Surfaces
  // alone covers all three. An empty array still asks for 1 byte, which keeps null as the sign of
  // failure.
  m.params.Triangles = static_cast<VxTriangle*>(VxAlloc(VxMemID_SpatialAudioGeometry, t ? t : 1));
  m.params.Vertices = m.params.Triangles ? static_cast<VxVertex*>(VxAlloc(VxMemID_SpatialAudioGeometry, v ? v : 1)) : nullptr;
  m.params.Surfaces =
      m.params.Vertices ? static_cast<VxAcousticSurface*>(VxAlloc(VxMemID_SpatialAudioGeometry, s ? s : 1)) : nullptr;
  if (!m.params.Surfaces) {
    // The record will not be queued, so nothing else would free what was made for it.
    m.params.NumSurfaces = 0;
    FreeGeometryCopies(m.params);
    // FreeGeometryCopies has set the counts to 0. The captured ones are put back, so the record
    // ends up with its own counts and null pointers.
    m.params.NumTriangles = counts.NumTriangles;
    m.params.NumVertices = counts.NumVertices;
    m.params.NumSurfaces = counts.NumSurfaces;
    memcpy(pPayload, static_cast<const void*>(&m), sizeof m);
    return VX_InsufficientMemory;
  }
  // The recorded arrays start right where the record ends, in the order in which
  // PostGeometryRecord wrote them.
  const VxUInt8* pExtra = reinterpret_cast<const VxUInt8*>(io_pMsg) + io_pMsg->size;
  if (t) memcpy(static_cast<void*>(m.params.Triangles), pExtra, t);
  if (v) memcpy(static_cast<void*>(m.params.Vertices), pExtra + t, v);
  if (s) memcpy(static_cast<void*>(m.params.Surfaces), pExtra + t + v, s);
  // The copied surfaces still carry name pointers from the capture. They must be null before the
  // record is queued, because FreeGeometryCopies frees each name that is not.
  for (VxUInt32 i = 0; i < counts.NumSurfaces; ++i) m.params.Surfaces[i].strName = nullptr;
  memcpy(pPayload, static_cast<const void*>(&m), sizeof m);
  return VX_Success;
}

VXRESULT ReplayRestoreApiMsg(VxQueuedMsg* io_pMsg, VxUInt32 in_uExtraDataSize) {
  if (!io_pMsg || io_pMsg->type != QueuedMsgType_ApiExtension) return VX_NotImplemented;
  if (io_pMsg->size < kRecordHead) return VX_Fail;
  // Messages whose payload holds a pointer have a case here; the rest can be queued again as
  // captured. A key outside the handler table is answered with VX_NotImplemented, so it does not
  // pass for a known message.
  switch (RecordKey(io_pMsg)) {
    case Msg_SetImageSource: return ClearNameAt<Msg_ImageSource>(io_pMsg, offsetof(Msg_ImageSource, pszName));
    case Msg_RemoveImageSource:
    case Msg_ClearImageSources: return ClearNameAt<Msg_Reflector>(io_pMsg, offsetof(Msg_Reflector, pszName));
    case Msg_SetRoom: return ClearNameAt<Msg_SetRoomRecord>(io_pMsg, offsetof(Msg_SetRoomRecord, pszName));
    case Msg_SetPortal: return ClearNameAt<Msg_SetPortalRecord>(io_pMsg, offsetof(Msg_SetPortalRecord, pszName));
    case Msg_SetGeometry: return ReplayRestoreSetGeometry(io_pMsg, in_uExtraDataSize);
    default: return RecordKey(io_pMsg) >= kNumMessages ? VX_NotImplemented : VX_Success;
  }
}

}  // namespace SpatialAudio
}  // namespace VX
