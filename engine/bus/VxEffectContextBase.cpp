/*
 * Gives effects their engine services and manages the media they hold. AcquireData fills an entry
 * of a media array from the bank manager, and PluginMediaOf hands out the payload inside it. When
 * a bank slot or a media block is about to go, the two unloading checks walk the array and try,
 * through FindAlternateMedia, to move the plug-in to another copy. Each filled entry carries a
 * hold at the bank manager, so a reference that is replaced or given up has to be released there.
 */
#include "bus/VxEffectContextBase.h"

#include "bank/VxBankMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxFileParser.h"

VX::IVxGlobalPluginContext* CVxEffectContextBase::GlobalContext() const { return VX::SoundEngine::GetGlobalPluginContext(); }

VX::IVxStreamMgr* CVxEffectContextBase::GetStreamMgr() const {
  VX::IVxGlobalPluginContext* p = GlobalContext();
  return p ? p->GetStreamMgr() : nullptr;
}

// Counts as not offline when there is no global context.
bool CVxEffectContextBase::IsRenderingOffline() const {
  VX::IVxGlobalPluginContext* p = GlobalContext();
  return p && p->IsRenderingOffline();
}

void CVxEffectContextBase::GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  PluginMediaOf(m_dataArray, in_uDataIndex, out_pData, out_uSize);
}

void CVxEffectContextBase::PluginMediaOf(const VxDataReferenceArray& in_array, VxUInt32 in_uDataIndex,
                                         VxUInt8*& out_pData, VxUInt32& out_uSize) {
  // Null and 0 are set first and replaced only after the payload has been found, so a failure
  // never leaves half a result.
  out_pData = nullptr;
  out_uSize = 0;
  const VxDataReference* p = in_array.Exists(in_uDataIndex);
  if (!p || !p->ref.HasData()) return;
  // The parser works on local copies, so the entry keeps the bank's own pointer and size, which
  // MediaUnloadingStops compares against.
  const VxUInt8* pData = p->ref.pData;
  VxUInt32 uSize = p->ref.uSize;
  if (!VxFileParser::GetPluginMediaData(pData, uSize)) return;
  out_pData = const_cast<VxUInt8*>(pData);
  out_uSize = uSize;
}

VXRESULT CVxEffectContextBase::PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) {
  // Posted without a bus or game object, as this base class knows neither; a derived context that
  // does can override it.
  VxMonitor::Monitor_PostString(in_pszMessage, in_eLevel, VX::Monitor::MsgContext(0, VX_INVALID_GAME_OBJECT, 0, false));
  return VX_Success;
}

bool CVxEffectContextBase::CanPostMonitorData() { return VxMonitor::IsMonitoring(VxMonitorData::MonitorDataPlugin); }

// Returns the filled entry, or null without a bank manager, without room in the array or when the
// media has no data. A repeated call for a filled entry returns it unchanged and takes no further
// hold.
VxDataReference* CVxEffectContextBase::AcquireData(VxDataReferenceArray& io_array, VxUInt32 in_uDataIndex,
                                                   VxUInt32 in_sourceID, bool in_bReevaluate) {
  if (!g_pBankManager) return nullptr;
  VxDataReference* p = io_array.Set(in_uDataIndex);
  if (!p) return nullptr;
  // A filled entry is expected to have been made for the same media ID; asking for another ID
  // under the same index does not swap the media.
  if (p->ref.HasData()) {
    VX_ASSERT(p->mediaID == in_sourceID && "pDataReference->pMediaHandle->GetSourceID() == in_uSourceID");
    return p;
  }
  g_pBankManager->ReleaseMedia(p->ref);  // a waiting entry's hold on the media entry, if any
  p->ref = VxMediaRef();
  g_pBankManager->GetMedia(in_sourceID, SrcTypeMemory, p->ref, in_bReevaluate, false);
  if (!p->ref.HasData()) {
    g_pBankManager->ReleaseMedia(p->ref);
    // The entry is removed instead of being left empty, so Exists no longer finds it and a later
    // request starts afresh.
    io_array.Unset(in_uDataIndex);
    return nullptr;
  }
  // Kept because FindAlternateMedia asks the bank manager for another copy by this ID.
  p->mediaID = in_sourceID;
  return p;
}

// Succeeds only if the plug-in supports relocation, a different copy exists and the plug-in
// accepts it. On failure io_ref is untouched and still holds the old copy.
bool CVxEffectContextBase::FindAlternateMedia(VxDataReference& io_ref, VX::IVxPlugin* in_pPlugin) {
  VX_ASSERT(io_ref.ref.pData && "io_rDataRef.pDataPtr");
  VX_ASSERT(in_pPlugin && "in_pCorrespondingFX");
  if (!io_ref.ref.pData || !in_pPlugin || !in_pPlugin->SupportMediaRelocation() || !g_pBankManager) return false;
  VxMediaRef other;
  g_pBankManager->GetMedia(io_ref.mediaID, SrcTypeMemory, other, false, false);
  // The bank manager gives the best copy: the one going away is no alternative.
  if (!other.HasData() || other.pData == io_ref.ref.pData) {
    // The request may have taken a hold even though the copy is of no use, so it is given back on
    // each failure path.
    g_pBankManager->ReleaseMedia(other);
    return false;
  }
  const VxUInt8* pNew = other.pData;
  VxUInt32 uNew = other.uSize;
  const VxUInt8* pOld = io_ref.ref.pData;
  VxUInt32 uOld = io_ref.ref.uSize;
  // The plug-in is given payload addresses, not the start of the bank's block, so both copies are
  // parsed first. Both must still be readable during RelocateMedia, which is why the old one is
  // released only afterwards.
  if (!VxFileParser::GetPluginMediaData(pNew, uNew) || !VxFileParser::GetPluginMediaData(pOld, uOld) ||
      in_pPlugin->RelocateMedia(const_cast<VxUInt8*>(pNew), const_cast<VxUInt8*>(pOld)) != VX_Success) {
    g_pBankManager->ReleaseMedia(other);
    return false;
  }
  g_pBankManager->ReleaseMedia(io_ref.ref);
  // The hold taken for the new copy passes to the entry with this assignment, so other must not be
  // released here.
  io_ref.ref = other;
  return true;
}

bool CVxEffectContextBase::SlotUnloadingStops(VxDataReferenceArray& io_array, const CVxUsageSlot* in_pSlot,
                                              VX::IVxPlugin* in_pPlugin) {
  for (VxDataReferenceArray::Iterator it = io_array.Begin(); it != io_array.End(); ++it) {
    VxDataReference& r = (*it).item;
    // The order of the tests matters, as FindAlternateMedia changes the entry: it may run only for
    // filled entries of the slot being unloaded. True means one of them could not be moved;
    // entries moved before it keep their new copy.
    if (r.ref.pUsageSlot == in_pSlot && r.ref.HasData() && !FindAlternateMedia(r, in_pPlugin)) return true;
  }
  return false;
}

bool CVxEffectContextBase::MediaUnloadingStops(VxDataReferenceArray& io_array, const VxUInt8* in_pData,
                                               VX::IVxPlugin* in_pPlugin, bool in_bTryAlternate) {
  for (VxDataReferenceArray::Iterator it = io_array.Begin(); it != io_array.End(); ++it) {
    VxDataReference& r = (*it).item;
    // A null address matches nothing, so entries still waiting without data are not mistaken for
    // users of the block.
    if (r.ref.pData != in_pData || !in_pData) continue;
    // Without permission to try alternates, the first match is enough to stop. With it, the loop
    // goes on after a successful move, since other indices may hold the same block.
    if (!in_bTryAlternate || !FindAlternateMedia(r, in_pPlugin)) return true;
  }
  return false;
}
