#include "voice/VxStreamCachePinning.h"

#include <cstdint>
#include <new>

#include "base/VxHashList.h"
#include "base/VxPlatform.h"
#include "events/VxEvent.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxSoundGathering.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/IVxStreamMgr.h"

VxUInt32 VxHash(const VxCachePinnedFileSetKey& in_key) {
  return (VxUInt32)(((uintptr_t)in_key.m_pEvent ^ (uintptr_t)in_key.scope.GameObj()) >> 4);
}

namespace {
typedef VxHashListBare<VxCachePinnedFileSetKey, VxCachePinnedFileSet, VxArrayAllocatorNoAlign<VxMemID_SoundEngine>>
    PinnedSets;
PinnedSets g_CachePinnedFiles;
constexpr VxUInt32 kFirstBuckets = 29;

CVxLock& g_CachePinnedFilesLock() {
  static CVxLock s_lock;
  return s_lock;
}

VxCachePinnedFileSetKey KeyOf(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj) {
  VxCachePinnedFileSetKey k;
  k.scope.GameObj() = in_pGameObj;
  k.m_pEvent = in_pEvent;
  return k;
}

// A streamed file whose bank record keeps no bytes in memory is not pinned.
bool Pinnable(const VxSrcTypeInfo* in_pSrc) { return in_pSrc && in_pSrc->uInMemoryMediaSize != 0; }

void Pin(const VxSrcTypeInfo& in_src, VxInt8 in_priority) {
  VX::IVxStreamMgr* pStm = VX::IVxStreamMgr::Get();
  if (!pStm) return;
  VxFileSystemFlags flags(0, in_src.pluginID >> 16, 0, nullptr, in_src.IsLanguageSpecific(), in_src.GetCacheID());
  // A failed pin is not reported: the file stays listed, its unpin later does nothing in the
  // stream manager, and the status query reports the failure.
  pStm->PinFileInCache(in_src.GetFileID(), &flags, in_priority);
}

void UnpinAll(const VxCachePinnedFileSet::FileSet& in_files, VxInt8 in_priority) {
  VX::IVxStreamMgr* pStm = VX::IVxStreamMgr::Get();
  if (!pStm) return;
  for (VxUInt32 i = 0; i < in_files.Length(); ++i) pStm->UnpinFileInCache(in_files[i], in_priority);
}

void RemoveAndDestroy(VxCachePinnedFileSet* in_pSet) {
  g_CachePinnedFiles.Unset(in_pSet->key);
  in_pSet->Destroy();
  if (g_CachePinnedFiles.IsEmpty()) g_CachePinnedFiles.Term();
}
}  // namespace

// ---- The set --------------------------------------------------------------------------------------

struct VxCachePinnedFileSetAlloc {
  static VxCachePinnedFileSet* New() {
    void* p = VxAlloc(VxMemID_SoundEngine, sizeof(VxCachePinnedFileSet));
    return p ? new (p) VxCachePinnedFileSet() : nullptr;
  }
  static void Delete(VxCachePinnedFileSet* in_p) {
    in_p->~VxCachePinnedFileSet();
    VxFree(VxMemID_SoundEngine, in_p);
  }
};

VxCachePinnedFileSet* VxCachePinnedFileSet::Create(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj,
                                                   VxInt8 in_activePriority, VxInt8 in_inactivePriority) {
  VxCachePinnedFileSet* pSet = VxCachePinnedFileSetAlloc::New();
  if (!pSet) return nullptr;
  if (!pSet->Init(in_pEvent, in_pGameObj, in_activePriority, in_inactivePriority)) {
    pSet->Destroy();
    return nullptr;
  }
  return pSet;
}

bool VxCachePinnedFileSet::Init(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxInt8 in_activePriority,
                                VxInt8 in_inactivePriority) {
  key = KeyOf(in_pEvent, in_pGameObj);
  if (in_pGameObj) in_pGameObj->AddRef();
  m_activePriority = in_activePriority;
  m_inactivePriority = in_inactivePriority;
  GatherAndPinFilesInStreamCache(VxGameSyncID(), 0, m_gameSyncs);
  for (VxUInt32 i = 0; i < m_gameSyncs.Length(); ++i) {
    if (!g_pGameSyncMgr || g_pGameSyncMgr->RegisterGameSyncTarget(m_gameSyncs[i], this) != VX_Success) {
      // Only the ones registered so far are undone.
      m_gameSyncs.Resize(i);
      return false;
    }
  }
  return true;
}

void VxCachePinnedFileSet::Destroy() {
  UnpinFilesInStreamCache();
  UnregisterAll();
  if (key.scope.GameObj()) key.scope.GameObj()->Release();
  key.scope.GameObj() = nullptr;
  m_gameSyncs.Term();
  m_activeFiles.Term();
  m_inactiveFiles.Term();
  VxCachePinnedFileSetAlloc::Delete(this);
}

void VxCachePinnedFileSet::GatherAndPinFilesInStreamCache(VxGameSyncID in_changed, VxUInt32 in_newValue,
                                                          GameSyncSet& out_gameSyncs) {
  FileSet oldActive, oldInactive;
  oldActive.Transfer(m_activeFiles);
  oldInactive.Transfer(m_inactiveFiles);

  VxSoundGathering gathering(key.scope.GameObj(), in_changed, in_newValue);
  if (key.m_pEvent) key.m_pEvent->GatherSounds(gathering);
  for (VxUInt32 i = 0; i < gathering.gameSyncs.Length(); ++i) out_gameSyncs.Set(gathering.gameSyncs[i]);

  for (VxUInt32 i = 0; i < gathering.active.Length(); ++i) {
    const VxSrcTypeInfo* pSrc = gathering.active[i];
    if (!Pinnable(pSrc) || m_activeFiles.Exists(pSrc->GetFileID())) continue;
    if (!m_activeFiles.Set(pSrc->GetFileID())) continue;  // out of memory: the file is left out
    Pin(*pSrc, m_activePriority);
  }
  for (VxUInt32 i = 0; i < gathering.inactive.Length(); ++i) {
    const VxSrcTypeInfo* pSrc = gathering.inactive[i];
    if (!Pinnable(pSrc) || m_activeFiles.Exists(pSrc->GetFileID()) || m_inactiveFiles.Exists(pSrc->GetFileID()))
      continue;
    if (!m_inactiveFiles.Set(pSrc->GetFileID())) continue;
    Pin(*pSrc, m_inactivePriority);
  }
  // The stream manager counts pins per file: a file that stays was pinned once more above, so
  // releasing its old pin now never lets it out of the cache.
  UnpinAll(oldActive, m_activePriority);
  UnpinAll(oldInactive, m_inactivePriority);
  oldActive.Term();
  oldInactive.Term();
}

bool VxCachePinnedFileSet::RegisterNewSyncs(GameSyncSet& io_newGameSyncs) {
  const auto Register = [this](VxGameSyncID in_id) {
    return g_pGameSyncMgr && g_pGameSyncMgr->RegisterGameSyncTarget(in_id, this) == VX_Success;
  };
  const auto Unregister = [this](VxGameSyncID in_id) {
    if (g_pGameSyncMgr) g_pGameSyncMgr->UnregisterGameSyncTarget(in_id, this);
  };
  // Registrations first, so that a failure leaves the old list and its registrations in place;
  // the ones made before the failure are taken back.
  VxUInt32 uOld = 0;
  for (VxUInt32 uNew = 0; uNew < io_newGameSyncs.Length(); ++uNew) {
    const VxGameSyncID id = io_newGameSyncs[uNew];
    while (uOld < m_gameSyncs.Length() && m_gameSyncs[uOld] < id) ++uOld;
    if (uOld < m_gameSyncs.Length() && m_gameSyncs[uOld] == id) continue;
    if (!Register(id)) {
      for (VxUInt32 k = 0, o = 0; k < uNew; ++k) {
        while (o < m_gameSyncs.Length() && m_gameSyncs[o] < io_newGameSyncs[k]) ++o;
        if (!(o < m_gameSyncs.Length() && m_gameSyncs[o] == io_newGameSyncs[k])) Unregister(io_newGameSyncs[k]);
      }
      return false;
    }
  }
  VxUInt32 uNew = 0;
  for (VxUInt32 i = 0; i < m_gameSyncs.Length(); ++i) {
    const VxGameSyncID id = m_gameSyncs[i];
    while (uNew < io_newGameSyncs.Length() && io_newGameSyncs[uNew] < id) ++uNew;
    if (!(uNew < io_newGameSyncs.Length() && io_newGameSyncs[uNew] == id)) Unregister(id);
  }
  m_gameSyncs.Term();
  m_gameSyncs.Transfer(io_newGameSyncs);
  return true;
}

void VxCachePinnedFileSet::UpdatePriority(VxInt8 in_active, VxInt8 in_inactive) {
  if (in_active == m_activePriority && in_inactive == m_inactivePriority) return;
  if (VX::IVxStreamMgr* pStm = VX::IVxStreamMgr::Get()) {
    for (VxUInt32 i = 0; i < m_activeFiles.Length(); ++i)
      pStm->UpdateCachingPriority(m_activeFiles[i], in_active, m_activePriority);
    for (VxUInt32 i = 0; i < m_inactiveFiles.Length(); ++i)
      pStm->UpdateCachingPriority(m_inactiveFiles[i], in_inactive, m_inactivePriority);
  }
  m_activePriority = in_active;
  m_inactivePriority = in_inactive;
}

void VxCachePinnedFileSet::UnpinFilesInStreamCache() {
  UnpinAll(m_activeFiles, m_activePriority);
  UnpinAll(m_inactiveFiles, m_inactivePriority);
  m_activeFiles.RemoveAll();
  m_inactiveFiles.RemoveAll();
}

void VxCachePinnedFileSet::UnregisterAll() {
  if (!g_pGameSyncMgr) return;
  for (VxUInt32 i = 0; i < m_gameSyncs.Length(); ++i) g_pGameSyncMgr->UnregisterGameSyncTarget(m_gameSyncs[i], this);
}

VXRESULT VxCachePinnedFileSet::GetBufferStatus(VxReal32& out_fPercent, bool& out_bCacheFull) const {
  out_fPercent = 0.0f;
  out_bCacheFull = false;
  VX::IVxStreamMgr* pStm = VX::IVxStreamMgr::Get();
  VxReal32 fMin = 100.0f;
  for (const FileSet* pFiles : {&m_activeFiles, &m_inactiveFiles}) {
    for (VxUInt32 i = 0; i < pFiles->Length(); ++i) {
      VxReal32 fPercent = 0.0f;
      bool bFull = false;
      if (!pStm || pStm->GetBufferStatusForPinnedFile((*pFiles)[i], fPercent, bFull) != VX_Success) return VX_Fail;
      if (fPercent < fMin) fMin = fPercent;
      out_bCacheFull = out_bCacheFull || bFull;
    }
  }
  out_fPercent = fMin;
  return VX_Success;
}

void VxCachePinnedFileSet::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey&, const VxGSValue&,
                                                  const VxGSValue& in_new) {
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  GameSyncSet newSyncs;
  GatherAndPinFilesInStreamCache(in_id, (unsigned int)in_new, newSyncs);
  if (!RegisterNewSyncs(newSyncs)) newSyncs.Term();  // the old registrations stay
}

// ---- The sets ---------------------------------------------------------------------------------------

VXRESULT PinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxInt8 in_iActivePriority,
                               VxInt8 in_iInactivePriority) {
  if (!in_pEvent) return VX_InvalidParameter;
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  if (VxCachePinnedFileSet* pSet = g_CachePinnedFiles.Exists(KeyOf(in_pEvent, in_pGameObj))) {
    pSet->UpdatePriority(in_iActivePriority, in_iInactivePriority);
    return VX_Success;
  }
  if (g_CachePinnedFiles.HashSize() == 0 && !g_CachePinnedFiles.Init(kFirstBuckets)) return VX_InsufficientMemory;
  VxCachePinnedFileSet* pSet =
      VxCachePinnedFileSet::Create(in_pEvent, in_pGameObj, in_iActivePriority, in_iInactivePriority);
  if (pSet && !g_CachePinnedFiles.Set(pSet)) {
    pSet->Destroy();
    pSet = nullptr;
  }
  if (!pSet) {
    if (g_CachePinnedFiles.IsEmpty()) g_CachePinnedFiles.Term();
    return VX_InsufficientMemory;
  }
  return VX_Success;
}

VXRESULT UnpinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj) {
  if (!in_pEvent) return VX_InvalidParameter;
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  if (VxCachePinnedFileSet* pSet = g_CachePinnedFiles.Exists(KeyOf(in_pEvent, in_pGameObj))) RemoveAndDestroy(pSet);
  return VX_Success;
}

void UnpinAllFilesInStreamCache(CVxEvent* in_pEvent) {
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  if (g_CachePinnedFiles.IsEmpty()) return;
  for (PinnedSets::IteratorEx it = g_CachePinnedFiles.BeginEx(); it != g_CachePinnedFiles.End();) {
    VxCachePinnedFileSet* pSet = *it;
    if (pSet->key.m_pEvent == in_pEvent) {
      it = g_CachePinnedFiles.Erase(it);
      pSet->Destroy();
    } else {
      ++it;
    }
  }
  if (g_CachePinnedFiles.IsEmpty()) g_CachePinnedFiles.Term();
}

VXRESULT GetBufferStatusForPinnedFiles(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxReal32& out_fPercent,
                                       bool& out_bCacheFull) {
  out_fPercent = 0.0f;
  out_bCacheFull = false;
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  const VxCachePinnedFileSet* pSet = g_CachePinnedFiles.Exists(KeyOf(in_pEvent, in_pGameObj));
  return pSet ? pSet->GetBufferStatus(out_fPercent, out_bCacheFull) : VX_Fail;
}

namespace VxStreamCachePinning {
bool IsPinned(VxUniqueID in_eventID, VxInt8* out_piActivePriority, VxInt8* out_piInactivePriority) {
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  for (PinnedSets::Iterator it = g_CachePinnedFiles.Begin(); it != g_CachePinnedFiles.End(); ++it) {
    const VxCachePinnedFileSet* pSet = *it;
    if (pSet->key.m_pEvent->ID() != in_eventID) continue;
    if (out_piActivePriority) *out_piActivePriority = pSet->ActivePriority();
    if (out_piInactivePriority) *out_piInactivePriority = pSet->InactivePriority();
    return true;
  }
  return false;
}
VxUInt32 NumPinnedEvents() {
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  return g_CachePinnedFiles.Length();
}
void Term() {
  VxAutoLock<CVxLock> lock(g_CachePinnedFilesLock());
  for (PinnedSets::IteratorEx it = g_CachePinnedFiles.BeginEx(); it != g_CachePinnedFiles.End();) {
    VxCachePinnedFileSet* pSet = *it;
    it = g_CachePinnedFiles.Erase(it);
    pSet->Destroy();
  }
  if (g_CachePinnedFiles.HashSize()) g_CachePinnedFiles.Term();
}
}  // namespace VxStreamCachePinning
