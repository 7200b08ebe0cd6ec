/*
 * Keeps the records ordered by ID, so one binary search serves replacement, insertion and removal.
 * Callers of LowerBound must still check the ID at the index it returns. Names are separate
 * allocations, freed before their record is overwritten or dropped.
 */
#include "spatial/VxImageSourceCollection.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "spatial/VxReflectInstance.h"

char* VX::SpatialAudio::CopyName(const char* in_psz, VxMemID in_id) {
  if (!in_psz) return nullptr;
  // Counts the terminator, so an empty name still gets a one-byte copy, distinct from null.
  const size_t n = std::strlen(in_psz) + 1;
  char* p = static_cast<char*>(VxAlloc(in_id, n));
  if (p) std::memcpy(p, in_psz, n);
  return p;
}

// First index whose ID is not below in_srcID, else the length: among IDs 2, 5, 9, asking for 6
// gives 2 and 10 gives 3.
VxUInt32 VxImageSourceCollection::LowerBound(VxUInt32 in_srcID) const {
  VxUInt32 lo = 0, hi = m_sources.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_sources[mid].uID < in_srcID)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

VXRESULT VxImageSourceCollection::SetImageSource(VxUInt32 in_srcID, const VxImageSourceSettings& in_settings,
                                                 const char* in_pszName) {
  char* pszName = nullptr;
  if (in_pszName) {
    // Copied before the old name is freed, so a failure leaves the record intact and in_pszName
    // may be that old name.
    pszName = VX::SpatialAudio::CopyName(in_pszName, VxMemID_SpatialAudio);
    if (!pszName) return VX_Fail;
  }
  const VxUInt32 i = LowerBound(in_srcID);
  VxImageSource* p;
  if (i < m_sources.Length() && m_sources[i].uID == in_srcID) {
    p = &m_sources[i];
    if (p->pszName) VxFree(VxMemID_SpatialAudio, p->pszName);
  } else {
    p = m_sources.Insert(i);
    if (!p) {
      // No record owns the copy yet, so it would leak.
      if (pszName) VxFree(VxMemID_SpatialAudio, pszName);
      return VX_Fail;
    }
  }
  p->uID = in_srcID;
  std::memcpy(static_cast<void*>(&p->settings.params), &in_settings.params, kImageSourceParamsBytes);  // the padding stays
  p->settings.texture = in_settings.texture;
  p->pszName = pszName;
  return VX_Success;
}

VXRESULT VxImageSourceCollection::RemoveImageSource(VxUInt32 in_srcID) {
  const VxUInt32 i = LowerBound(in_srcID);
  if (i >= m_sources.Length() || m_sources[i].uID != in_srcID) return VX_Fail;
  if (m_sources[i].pszName) VxFree(VxMemID_SpatialAudio, m_sources[i].pszName);
  m_sources.Erase(i);
  return VX_Success;
}

void VxImageSourceCollection::ClearImageSources() {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i)
    if (m_sources[i].pszName) VxFree(VxMemID_SpatialAudio, m_sources[i].pszName);
  m_sources.RemoveAll();
}

void VxImageSourceCollection::Term() {
  // Must come first: records have no destructor to free their names.
  ClearImageSources();
  m_sources.Term();
}

void VxImageSourceCollection::UpdateImageSources(CVxReflectInstance& io_instance) const {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) {
    VxReflectImageSource* s = io_instance.AddVirtualSource();
    if (s) io_instance.UpdateImageSource(*s, m_sources[i].uID, m_sources[i].settings, m_sources[i].pszName);
  }
}
