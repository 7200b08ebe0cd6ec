/*
 * Builds, per emitter and bus, the block of image sources that the reflection plug-in reads, and
 * hands it to the custom plug-in data store. The collection first turns the buses in use into
 * instances, then has each instance clear its old sources, reserve room for the full total, append
 * custom and path sources, and send the result. Blocks and name copies belong to their instance,
 * so Term has to withdraw the stored pointer before the instance is freed. One static set of
 * sources is shared by all collections, while the voice-scope set belongs to a single collection.
 */
#include "spatial/VxReflectInstance.h"

#include <cstring>

#include "base/VxAssert.h"
#include "bus/VxCustomPluginDataStore.h"
#include "memory/VxMemoryMgr.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/paths/VxSoundPath.h"

CVxReflectInstance::~CVxReflectInstance() {
  // m_names holds raw pointers, so the copied strings have to be freed one by one here;
  // terminating the array alone would leak them.
  ClearVirtualSources();
  if (m_pGameData) VxFree(VxMemID_SpatialAudio, m_pGameData);
  m_pGameData = nullptr;
  m_customImageSources.Term();
}

// Releases this instance's own names and block first, since the assignments below overwrite the
// only pointers to them. The block changes owner without being reallocated, so its address and the
// name pointers inside it stay valid.
void CVxReflectInstance::Transfer(CVxReflectInstance& io_other) {
  ClearVirtualSources();
  if (m_pGameData) VxFree(VxMemID_SpatialAudio, m_pGameData);
  m_AuxBusID = io_other.m_AuxBusID;
  m_customImageSources.Transfer(io_other.m_customImageSources);
  m_names.Transfer(io_other.m_names);
  m_uCapacity = io_other.m_uCapacity;
  m_pGameData = io_other.m_pGameData;
  m_bFromProject = io_other.m_bFromProject;
  io_other.m_AuxBusID = 0;
  io_other.m_uCapacity = 0;
  io_other.m_pGameData = nullptr;
}

// Empties the block but keeps its memory and m_uCapacity, so the next packaging can refill it
// without allocating. The count drops to 0 along with the names because the old sources point into
// the strings freed here.
void CVxReflectInstance::ClearVirtualSources() {
  if (m_pGameData) m_pGameData->uNumSources = 0;
  for (VxUInt32 i = 0; i < m_names.Length(); ++i) VxFree(VxMemID_SpatialAudio, m_names[i]);
  m_names.Term();
}

// Grows by allocating a new block, copying and then freeing the old one, so pointers obtained from
// AddVirtualSource do not survive a growth. A capacity that already suffices leaves the block
// alone, and only the name array is asked for room.
VXRESULT CVxReflectInstance::ReserveVirtualSources(VxUInt32 in_n) {
  if (!m_pGameData || m_uCapacity < in_n) {
    VxReflectGameData* p = static_cast<VxReflectGameData*>(VxAlloc(VxMemID_SpatialAudio, VxReflectGameData::GetSize(in_n)));
    if (!p) return VX_InsufficientMemory;
    if (m_pGameData && m_pGameData->uNumSources > 0) {
      // Copies the header and the used entries only; the unused tail stays uninitialised, which is
      // fine because AddVirtualSource resets an entry before handing it out.
      std::memcpy(p, m_pGameData, VxReflectGameData::GetSize(m_pGameData->uNumSources));
    } else {
      // A fresh block, or one replacing an empty block, has no listener yet; PreparePluginData
      // writes the real ID before the block is sent.
      p->listenerID = ~0ull;
      p->uNumSources = 0;
    }
    if (m_pGameData) VxFree(VxMemID_SpatialAudio, m_pGameData);
    m_pGameData = p;
    m_uCapacity = in_n;
  }
  return m_names.Reserve(in_n);
}

// Never grows the block, so callers reserve first. The entry is reset to its defaults because the
// memory may be raw or still hold a source from the previous packaging.
VxReflectImageSource* CVxReflectInstance::AddVirtualSource() {
  if (!m_pGameData || m_pGameData->uNumSources >= m_uCapacity) return nullptr;
  VxReflectImageSource* s = &m_pGameData->sources[m_pGameData->uNumSources++];
  *s = VxReflectImageSource();
  return s;
}

const char* CVxReflectInstance::KeepName(const char* in_psz) {
  if (!in_psz) return nullptr;
  char* p = VX::SpatialAudio::CopyName(in_psz, VxMemID_SpatialAudio);
  if (!p) return nullptr;
  // Until the array takes the pointer nobody owns the copy, so a failed append has to free it
  // here.
  if (!m_names.AddLast(p)) {
    VxFree(VxMemID_SpatialAudio, p);
    return nullptr;
  }
  return p;
}

// Overwrites an entry that is already in the block. If there is no name, or it cannot be copied,
// the source is still kept, with a null name of length 0.
void CVxReflectInstance::UpdateImageSource(VxReflectImageSource& io_source, VxUInt32 in_srcID,
                                           const VxImageSourceSettings& in_settings, const char* in_pszName) {
  io_source.uID = in_srcID;
  std::memcpy(static_cast<void*>(&io_source.params), &in_settings.params, kImageSourceParamsBytes);  // the padding stays
  io_source.texture = in_settings.texture;
  const char* p = KeepName(in_pszName);
  io_source.name.pChars = p;
  io_source.name.uLength = p ? (VxUInt32)std::strlen(p) : 0;
}

VXRESULT CVxReflectInstance::AddPathSources(const VxReflectionPath* in_pPaths, VxUInt32 in_uNumPaths,
                                            const Vec3d& in_emitterPos, const Vec3d& in_listenerPos) {
  // Asks for the active sources plus the new ones, as the paths are appended behind what is
  // already there. After PackageReflectors has reserved the whole total, this finds enough
  // capacity and the block does not move.
  const VXRESULT r = ReserveVirtualSources(in_uNumPaths + NumActiveImageSources());
  if (r != VX_Success) return r;
  for (VxUInt32 p = 0; p < in_uNumPaths; ++p) {
    const VxReflectionPath& src = in_pPaths[p];
    VxReflectImageSource* s = AddVirtualSource();
    if (!s) continue;
    // Bounds every index into src.surfaces used below, whatever count the path reports.
    const VxUInt32 n = src.numPathPoints < VX_MAX_REFLECTION_PATH_LENGTH ? src.numPathPoints : VX_MAX_REFLECTION_PATH_LENGTH;
    const Vec3d pos = src.CalcImageSource(in_emitterPos, in_listenerPos);
    s->params.position = VxVector64{pos.x, pos.y, pos.z};
    s->params.fDistanceScale = 1.0f;
    s->params.fDiffraction = src.diffraction;
    // The last surface met from the listener's end names the source. The name is copied: the
    // geometry it comes from may be removed before the next packaging while the plug-in still
    // reads this block.
    for (VxUInt32 i = n; i-- > 0;) {
      // Points without a surface are passed over. If no point has one, the source keeps its
      // default name.
      if (!src.surfaces[i]) continue;
      const char* pName = KeepName(src.surfaces[i]->strName);
      s->name.pChars = pName;
      s->name.uLength = pName ? (VxUInt32)std::strlen(pName) : 0;
      break;
    }
    // Splits the n points into leading ones without a surface, a run of reflections, and the rest.
    // For surfaces {null, A, B, null}, n is 4, k is 1 and t is 2, so the emitter side gets 1, the
    // listener side 4 - (1 + 2) = 1, and the name comes from B. If all points lack a surface, k
    // equals n and both other counts are 0.
    VxUInt32 k = 0;
    while (k < n && !src.surfaces[k]) ++k;
    VxUInt32 t = 0;
    // The run ends at the first point without a surface or after four textures, which keeps the
    // index into textureID within 0 to 3.
    for (VxUInt32 i = k; i < n && src.surfaces[i] && t < 4; ++i) s->texture.textureID[t++] = src.surfaces[i]->textureID;
    s->texture.uNumTexture = t;
    s->params.uDiffractionEmitterSide = (VxUInt8)k;
    s->params.uDiffractionListenerSide = (VxUInt8)(n - (k + t));
    VX_ASSERT(s->params.uDiffractionEmitterSide + s->params.uDiffractionListenerSide + s->texture.uNumTexture == n &&
              "pVirtSrc->params.uDiffractionEmitterSide + pVirtSrc->params.uDiffractionListenerSide + "
              "pVirtSrc->texture.uNumTexture == src.numPathPoints");
    s->uID = src.PathID();
    s->params.fLevel = src.level;
  }
  return VX_Success;
}

void CVxReflectInstance::PreparePluginData(VxGameObjectID in_listenerID, void*& out_pData, VxUInt32& out_uSize) {
  if (!m_pGameData) {
    out_pData = nullptr;
    out_uSize = 0;
    return;
  }
  m_pGameData->listenerID = in_listenerID;
  out_pData = m_pGameData;
  // The size covers the sources in use, not the capacity: a block with room for 8 and 3 filled is
  // sent as GetSize(3).
  out_uSize = VxReflectGameData::GetSize(m_pGameData->uNumSources);
}

void CVxReflectInstance::SendPluginData(VxGameObjectID in_listenerID, VxGameObjectID in_emitterID) {
  VX_ASSERT(m_AuxBusID != 0 && "m_AuxBusID != VX_INVALID_AUX_ID");
  void* pData = nullptr;
  VxUInt32 uSize = 0;
  // An instance that never had a block sends a null pointer and size 0.
  PreparePluginData(in_listenerID, pData, uSize);
  VxCustomPluginDataStore::SetPluginCustomGameData(m_AuxBusID, in_emitterID, VxPluginTypeEffect, kReflectPluginCompanyID,
                                                   kReflectPluginID, pData, uSize, false);
}

void CVxReflectInstance::PackageReflectors(VxGameObjectID in_listenerID, VxGameObjectID in_emitterID,
                                           const VxImageSourceCollection& in_voiceScope,
                                           const VxImageSourceCollection& in_global, const VxReflectionPathSet* in_pPositions,
                                           VxUInt32 in_uNumPositions,
                                           const Vec3d& in_listenerPos, CVxSpatialAudioComponent* in_pComponent) {
  // Voice-scope and global sources count only on a bus flagged as coming from the project. With 2
  // voice-scope, 1 global and 3 own sources, such a bus has custom 6, any other bus 3.
  const VxUInt32 custom = (m_bFromProject ? in_voiceScope.Length() + in_global.Length() : 0) + m_customImageSources.Length();
  VxUInt32 paths = 0;
  if (m_bFromProject && in_pPositions)
    for (VxUInt32 i = 0; i < in_uNumPositions; ++i) paths += in_pPositions[i].uNumPaths;
  const VxUInt32 total = custom + paths;
  // Clearing before reserving means a growth has no old sources to copy. The total is reserved
  // once: with custom 6 and two positions of 2 and 3 paths, room for 11 is made up front.
  ClearVirtualSources();
  if (total > 0 && ReserveVirtualSources(total) == VX_Success) {
    if (m_bFromProject) {
      in_voiceScope.UpdateImageSources(*this);
      in_global.UpdateImageSources(*this);
    }
    m_customImageSources.UpdateImageSources(*this);
    if (m_bFromProject && in_pPositions)
      for (VxUInt32 i = 0; i < in_uNumPositions; ++i)
        AddPathSources(in_pPositions[i].pPaths, in_pPositions[i].uNumPaths, in_pPositions[i].emitterPos, in_listenerPos);
  }
  // Runs even when there is nothing to send or the reservation failed, so the store receives the
  // emptied block instead of keeping the previous size.
  SendPluginData(in_listenerID, in_emitterID);
  if (in_pComponent) {
    const VxUInt32 key = m_bFromProject ? 0 : m_AuxBusID;  // 0: the voices' own early-reflections bus
    if (custom > 0)
      in_pComponent->SetImageSourceAuxBus(key);
    else
      in_pComponent->UnsetImageSourceAuxBus(key);
    // The reflections send follows the path count alone; custom sources do not switch it on.
    if (m_bFromProject) in_pComponent->EnableReflectionsAuxSend(paths > 0);
  }
}

// Has to run before destruction, as the destructor frees the block without telling the store.
void CVxReflectInstance::Term(VxGameObjectID in_emitterID, CVxSpatialAudioComponent* in_pComponent) {
  VxCustomPluginDataStore::SetPluginCustomGameData(m_AuxBusID, in_emitterID, VxPluginTypeEffect, kReflectPluginCompanyID,
                                                   kReflectPluginID, nullptr, 0, false);
  if (in_pComponent) in_pComponent->UnsetImageSourceAuxBus(m_AuxBusID);
  m_customImageSources.Term();
}

// ---- CVxReflectInstanceCollection ----

#include <new>

#include "spatial/VxSpatialAudioComponents.h"

VxImageSourceCollection CVxReflectInstanceCollection::s_global;

CVxReflectInstance* CVxReflectInstanceCollection::Find(VxUInt32 in_auxBusID) const {
  for (VxUInt32 i = 0; i < m_instances.Length(); ++i)
    if (m_instances[i]->Key() == in_auxBusID) return m_instances[i];
  return nullptr;
}

// The scan stops at the first key not below the wanted one, which is also the insertion point that
// keeps the order. With buses 10 and 30, asking for 20 stops at i = 1 and gives 10, 20, 30.
CVxReflectInstance* CVxReflectInstanceCollection::FindOrCreate(VxUInt32 in_auxBusID) {
  VxUInt32 i = 0;
  while (i < m_instances.Length() && m_instances[i]->Key() < in_auxBusID) ++i;
  if (i < m_instances.Length() && m_instances[i]->Key() == in_auxBusID) return m_instances[i];
  CVxReflectInstance** pSlot = m_instances.Insert(i);
  if (!pSlot) return nullptr;
  void* pMem = VxAlloc(VxMemID_SpatialAudio, sizeof(CVxReflectInstance));
  if (!pMem) {
    // Takes the still unset slot out again, because the loops over m_instances dereference each
    // entry without a null check.
    m_instances.Erase(i);
    return nullptr;
  }
  *pSlot = ::new (pMem) CVxReflectInstance(in_auxBusID);
  return *pSlot;
}

void CVxReflectInstanceCollection::FreeInstances() {
  for (VxUInt32 i = 0; i < m_instances.Length(); ++i) {
    // The instances were built with placement new in VxAlloc memory, so the destructor call and
    // the VxFree are separate steps.
    m_instances[i]->~CVxReflectInstance();
    VxFree(VxMemID_SpatialAudio, m_instances[i]);
  }
  m_instances.Term();
}

VXRESULT CVxReflectInstanceCollection::SetCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID,
                                                            const VxImageSourceSettings& in_settings, const char* in_pszName) {
  if (in_auxBusID == 0) return m_voiceScope.SetImageSource(in_srcID, in_settings, in_pszName);
  // An instance made here starts without the project flag, so it packages only its own sources
  // until PackageReflectors finds its bus among those the voices send to.
  CVxReflectInstance* p = FindOrCreate(in_auxBusID);
  return p ? p->GetCustomImageSources().SetImageSource(in_srcID, in_settings, in_pszName) : VX_Fail;
}

VXRESULT CVxReflectInstanceCollection::RemoveCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID) {
  if (in_auxBusID == 0) return m_voiceScope.RemoveImageSource(in_srcID);
  // Uses Find, so removing from an unknown bus returns VX_Fail and does not create an instance.
  CVxReflectInstance* p = Find(in_auxBusID);
  return p ? p->GetCustomImageSources().RemoveImageSource(in_srcID) : VX_Fail;
}

void CVxReflectInstanceCollection::ClearCustomImageSources(VxUInt32 in_auxBusID) {
  if (in_auxBusID != 0) {
    // The instance itself stays, so its next packaging can replace the block sent earlier.
    if (CVxReflectInstance* p = Find(in_auxBusID)) p->GetCustomImageSources().ClearImageSources();
    return;
  }
  m_voiceScope.ClearImageSources();
  for (VxUInt32 i = 0; i < m_instances.Length(); ++i) m_instances[i]->GetCustomImageSources().ClearImageSources();
}

void CVxReflectInstanceCollection::PackageReflectors(CVxSpatialAudioEmitter& in_emitter,
                                                     const VxReflectionPathSet* in_pPositions, VxUInt32 in_uNumPositions) {
  CVxSpatialAudioComponent* pCmpt = in_emitter.GetSpatialAudioComponent();
  if (pCmpt) {
    const VxSortedKeyArray<VxUniqueID, VxAuxBusRef>& busses = pCmpt->GetReflectionsAuxBusses();
    for (VxUInt32 i = 0; i < busses.Length(); ++i) {
      if (busses[i].refCount <= 0) continue;  // no voice of the emitter sends there
      // The flag is not taken back here when refCount later falls to 0. If the instance cannot be
      // created, that bus is skipped for this packaging.
      if (CVxReflectInstance* p = FindOrCreate(busses[i].key)) p->SetFromVexloProj(true);
    }
  }
  // Without a listener the instances still package, using the invalid object ID and a default
  // position.
  CVxSpatialAudioListener* pListener = in_emitter.GetListener();
  const VxGameObjectID listenerID = pListener ? pListener->ID() : VX_INVALID_GAME_OBJECT;
  const VxVector64 l = pListener ? pListener->GetPosition() : VxVector64{};
  for (VxUInt32 i = 0; i < m_instances.Length(); ++i)
    m_instances[i]->PackageReflectors(listenerID, in_emitter.ID(), m_voiceScope, s_global, in_pPositions, in_uNumPositions,
                                      Vec3d(l.X, l.Y, l.Z), pCmpt);
}

void CVxReflectInstanceCollection::Term(VxGameObjectID in_emitterID, CVxSpatialAudioComponent* in_pComponent) {
  // All blocks are withdrawn from the store before FreeInstances releases the memory they occupy.
  for (VxUInt32 i = 0; i < m_instances.Length(); ++i) m_instances[i]->Term(in_emitterID, in_pComponent);
  FreeInstances();
  m_voiceScope.Term();
}
