#include "bank/VxMediaTable.h"

#include "bank/VxUsageSlot.h"
#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"

void VxMediaRef::Set(VxMediaEntry* in_pEntry, VxMediaInfo& io_info) {
  pMediaHandle = in_pEntry;
  pData = io_info.pInMemoryData;
  uSize = io_info.uSize;
  ++io_info.cUsers;
  if (io_info.eType == VxMediaInfo::Bank && io_info.owner.pSlot) {
    pUsageSlot = io_info.owner.pSlot;
    pUsageSlot->AddRef();
  }
}

VxMediaEntry::~VxMediaEntry() {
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
  return VX_Success;
}

void VxMediaEntry::EraseInfo(VxUInt32 in_uIndex) {
  VxMediaInfo& info = m_infos[in_uIndex];
  if (info.IsManagedMediaMemory() && info.pInMemoryData) VxFree(info.owner.memID, info.pInMemoryData);
  m_infos.Erase(in_uIndex);
}

void VxMediaEntry::RemoveBankMedia(const CVxUsageSlot* in_pSlot) {
  for (VxUInt32 i = 0; i < m_infos.Length(); ++i)
    if (m_infos[i].eType == VxMediaInfo::Bank && m_infos[i].owner.pSlot == in_pSlot) {
      VX_ASSERT(m_infos[i].cUsers == 0);
      m_infos.Erase(i);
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
