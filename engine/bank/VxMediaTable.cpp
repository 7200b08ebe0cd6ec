#include "bank/VxMediaTable.h"

#include "bank/VxUsageSlot.h"
#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "voice/VxFileParser.h"

VxMediaEntry* VxMediaEntry::s_pMediaUnusedHead = nullptr;
VxMediaEntry* VxMediaEntry::s_pMediaUnusedTail = nullptr;

VxUInt32 VxMediaInfo::GetContentHash() const {
  const VxUInt8* pHash = nullptr;
  if (VxFileParser::ReadContentHash(pInMemoryData, uSize, pHash) != VX_Success || !pHash) return 0xFFFFFFFFu;
  return (VxUInt32)pHash[0] | ((VxUInt32)pHash[1] << 8) | ((VxUInt32)pHash[2] << 16) | ((VxUInt32)pHash[3] << 24);
}

void VxMediaRef::Set(VxMediaEntry* in_pEntry, VxMediaInfo& io_info) {
  pMediaHandle = in_pEntry;
  pData = io_info.pInMemoryData;
  uSize = io_info.uSize;
  ++io_info.cUsers;
  if (in_pEntry) in_pEntry->LeaveUnusedList();
  if (io_info.eType == VxMediaInfo::Bank && io_info.owner.pSlot) {
    pUsageSlot = io_info.owner.pSlot;
    pUsageSlot->AddRef();
  }
}

VxMediaEntry::~VxMediaEntry() {
  LeaveUnusedList();
  FreePreparedMedia();
  m_infos.Term();
}

VXRESULT VxMediaEntry::AddMedia(VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* in_pSlot) {
  VxMediaInfo* p = m_infos.Insert(0);
  if (!p) return VX_InsufficientMemory;
  *p = VxMediaInfo();
  p->pInMemoryData = in_pData;
  p->uSize = in_uSize;
  p->eType = in_pSlot ? VxMediaInfo::Bank : VxMediaInfo::User;
  p->owner.pSlot = in_pSlot;
  VxMonitor::Monitor_MediaPrepared(*this);
  return VX_Success;
}

VXRESULT VxMediaEntry::AddMedia(VxUInt8* in_pData, VxUInt32 in_uSize, VxInt32 in_memID, VxMediaInfo::Type in_eType) {
  VxMediaInfo* p = m_infos.Insert(0);
  if (!p) return VX_InsufficientMemory;
  *p = VxMediaInfo();
  p->pInMemoryData = in_pData;
  p->uSize = in_uSize;
  p->eType = in_eType;
  p->owner.memID = in_memID;
  if (in_eType == VxMediaInfo::Authoring) {
    m_uBits &= ~kAuthoringUpdate;
    EnterUnusedList();
  }
  VxMonitor::Monitor_MediaPrepared(*this);
  return VX_Success;
}

void VxMediaEntry::SetSourceID(VxUInt32 in_id, bool in_bAuthoring) {
  m_sourceID = in_id;
  if (!in_bAuthoring) return;
  m_uBits |= kAuthoringUpdate;
  if (!(m_uBits & kAuthoringRef)) {
    m_uBits |= kAuthoringRef;
    AddRef();
  }
}

VxMediaInfo* VxMediaEntry::FindCachedMedia(VxUInt32 in_uHash) const {
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i) {
    VxMediaInfo& info = m_infos[i];
    if (info.bRemoveWhenUnused) continue;
    if (info.eType == VxMediaInfo::Bank && info.owner.pSlot && info.owner.pSlot->IsUnloadRequested()) continue;
    if (info.GetContentHash() == in_uHash) return &info;
  }
  return nullptr;
}

bool VxMediaEntry::FreeAuthoringMedia(VxUInt32& out_uSize, VxUInt32& out_uHash) {
  out_uSize = 0;
  out_uHash = 0xFFFFFFFFu;
  VX_ASSERT(HasAuthoringRef());
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i) {
    VxMediaInfo& info = m_infos[i];
    if (info.eType != VxMediaInfo::Authoring || info.cUsers) continue;
    out_uSize = info.uSize;
    out_uHash = info.GetContentHash();
    EraseInfo(i);
    LeaveUnusedList();
    return true;
  }
  return false;
}

bool VxMediaEntry::CleanupAfterUpdateFailure() {
  m_uBits &= ~kAuthoringUpdate;
  if (!(m_uBits & kAuthoringRef)) return false;
  m_uBits &= ~kAuthoringRef;
  return true;
}

void VxMediaEntry::EnterUnusedList() {
  if (!HasAuthoringRef() || InUnusedList()) return;
  m_pUnusedPrev = nullptr;
  m_pUnusedNext = s_pMediaUnusedHead;
  if (s_pMediaUnusedHead) s_pMediaUnusedHead->m_pUnusedPrev = this;
  s_pMediaUnusedHead = this;
  if (!s_pMediaUnusedTail) s_pMediaUnusedTail = this;
}

void VxMediaEntry::LeaveUnusedList() {
  if (!InUnusedList()) return;
  (m_pUnusedPrev ? m_pUnusedPrev->m_pUnusedNext : s_pMediaUnusedHead) = m_pUnusedNext;
  (m_pUnusedNext ? m_pUnusedNext->m_pUnusedPrev : s_pMediaUnusedTail) = m_pUnusedPrev;
  m_pUnusedPrev = m_pUnusedNext = nullptr;
}

void VxMediaEntry::EraseInfo(VxUInt32 in_uIndex) {
  VxMediaInfo& info = m_infos[in_uIndex];
  if (info.IsManagedMediaMemory() && info.pInMemoryData) VxFree(info.owner.memID, info.pInMemoryData);
  m_infos.Erase(in_uIndex);
  VxMonitor::Monitor_MediaPrepared(*this);
}

void VxMediaEntry::RemoveBankMedia(const CVxUsageSlot* in_pSlot) {
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i)
    if (m_infos[i].eType == VxMediaInfo::Bank && m_infos[i].owner.pSlot == in_pSlot) {
      VX_ASSERT(m_infos[i].cUsers == 0);
      m_infos.Erase(i);
      VxMonitor::Monitor_MediaPrepared(*this);
      return;
    }
}

bool VxMediaEntry::IsDataPrepared() const { return GetManagedMediaInfo() != nullptr; }

VxMediaInfo* VxMediaEntry::GetMediaInfo(VxMediaInfo::Type in_eType) const {
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i)
    if (m_infos[i].eType == in_eType) return &m_infos[i];
  return nullptr;
}

VxMediaInfo* VxMediaEntry::GetManagedMediaInfo() const {
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i)
    if (m_infos[i].IsManagedMediaMemory()) return &m_infos[i];
  return nullptr;
}

VxUInt32 VxMediaEntry::BytesOf(VxMediaInfo::Type in_eType) const {
  VxUInt32 uBytes = 0;
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i)
    if (m_infos[i].eType == in_eType) uBytes += m_infos[i].uSize;
  return uBytes;
}

bool VxMediaEntry::FreePreparedMedia() {
  bool bHadPrepared = false;
  for (VxUInt32 i = 0; i < m_infos.Length();) {
    if (m_infos[i].IsManagedMediaMemory()) {
      bHadPrepared = bHadPrepared || m_infos[i].eType == VxMediaInfo::Prepared;
      EraseInfo(i);
    } else {
      ++i;
    }
  }
  return bHadPrepared;
}

VxMediaInfo* VxMediaEntry::FindSuitableMedia() const {
  VxMediaInfo* pBest = nullptr;
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i) {
    VxMediaInfo& info = m_infos[i];
    if (info.bRemoveWhenUnused) continue;
    if (info.eType == VxMediaInfo::Bank && info.owner.pSlot && info.owner.pSlot->IsUnloadRequested()) continue;
    if (info.eType == VxMediaInfo::Authoring) return &info;
    if (!pBest || info.uSize > pBest->uSize) pBest = &info;
  }
  return pBest;
}

bool VxMediaEntry::GetMediaRef(VxMediaRef& io_ref) {
  VxMediaInfo* p = FindSuitableMedia();
  // Media the tool is replacing: only the bytes it announced will do.
  if (p && HasAuthoringRef() && (p->eType != VxMediaInfo::Authoring || AuthoringUpdate()) &&
      p->GetContentHash() != m_uExpectedHash)
    p = nullptr;
  if (!p) {
    io_ref.Reset(this);
    return false;
  }
  io_ref.Set(this, *p);
  return true;
}

VxUInt32 VxMediaEntry::ReleaseMedia(const VxUInt8* in_pData) {
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i) {
    VxMediaInfo& info = m_infos[i];
    if (info.pInMemoryData != in_pData || info.cUsers == 0) continue;
    --info.cUsers;
    if (info.cUsers == 0 && info.bRemoveWhenUnused) {
      const VxUInt32 uSize = info.IsManagedMediaMemory() ? info.uSize : 0;
      EraseInfo(i);
      return uSize;
    }
    if (info.cUsers == 0) EnterUnusedList();
    return 0;
  }
  VX_ASSERT(!"ReleaseMedia couldn't find VxMediaInfo to release");
  return 0;
}

VxUInt32 VxMediaEntry::TryRemoveUserMedia(const VxSourceSettings& in_settings) {
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i) {
    VxMediaInfo& info = m_infos[i];
    if (info.pInMemoryData != in_settings.pMediaMemory) continue;
    VX_ASSERT(info.eType == VxMediaInfo::User);
    if (info.cUsers) {
      if (info.bRemoveWhenUnused) return 1;
      info.bRemoveWhenUnused = true;
      return 2;
    }
    EraseInfo(i);
    break;
  }
  Release();
  return 0;
}
