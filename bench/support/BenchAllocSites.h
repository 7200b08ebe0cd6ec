// Shared by benchmarks that name what still allocates: the memory manager's debug hooks record
// where each allocation call of the measured stretch came from (file, line and size), and the
// manager's statistics count every call it served.
#pragma once

#include <algorithm>
#include <vector>

#include "memory/VxMemoryMgr.h"

namespace vxbench {

struct AllocSite {
  const char* pszFile;
  VxUInt32 uLine;
  size_t uSize;
  VxUInt64 uCalls;
};
// The sites recorded while g_bRecordAllocSites is set. Only the bench's thread allocates while it
// is, so no lock.
inline std::vector<AllocSite> g_allocSites;
inline bool g_bRecordAllocSites = false;

namespace detail {
inline void RecordAllocSite(const char* in_pszFile, VxUInt32 in_uLine, size_t in_uSize) {
  if (!g_bRecordAllocSites) return;
  g_bRecordAllocSites = false;  // the vector's own growth is not counted
  auto it = std::find_if(g_allocSites.begin(), g_allocSites.end(), [&](const AllocSite& s) {
    return s.uLine == in_uLine && s.pszFile == in_pszFile && s.uSize == in_uSize;
  });
  if (it == g_allocSites.end())
    g_allocSites.push_back({in_pszFile, in_uLine, in_uSize, 1});
  else
    ++it->uCalls;
  g_bRecordAllocSites = true;
}
inline void SiteMalloc(VxMemID, size_t in_size, void*, const char* in_pszFile, VxUInt32 in_uLine) {
  RecordAllocSite(in_pszFile, in_uLine, in_size);
}
inline void SiteMalign(VxMemID, size_t in_size, VxUInt32, void*, const char* in_pszFile, VxUInt32 in_uLine) {
  RecordAllocSite(in_pszFile, in_uLine, in_size);
}
inline void SiteRealloc(VxMemID, void*, size_t in_size, void*, const char* in_pszFile, VxUInt32 in_uLine) {
  RecordAllocSite(in_pszFile, in_uLine, in_size);
}
inline void SiteReallocAligned(VxMemID, void*, size_t in_size, VxUInt32, void*, const char* in_pszFile,
                               VxUInt32 in_uLine) {
  RecordAllocSite(in_pszFile, in_uLine, in_size);
}
inline void SiteFree(VxMemID, void*) {}
}  // namespace detail

// The settings' debug hooks record the sites (the memory manager then calls them on every
// allocation: a diagnosis, not a timing).
inline void RecordAllocSitesWith(VxMemSettings& io_settings) {
  io_settings.pfDebugMalloc = detail::SiteMalloc;
  io_settings.pfDebugMalign = detail::SiteMalign;
  io_settings.pfDebugRealloc = detail::SiteRealloc;
  io_settings.pfDebugReallocAligned = detail::SiteReallocAligned;
  io_settings.pfDebugFree = detail::SiteFree;
  io_settings.eMemoryDebugLevel = VxMemoryDebugLevel_Leaks;  // the level that takes debug hooks
}

// The recorded sites, most calls first.
inline void SortAllocSites() {
  std::sort(g_allocSites.begin(), g_allocSites.end(),
            [](const AllocSite& a, const AllocSite& b) { return a.uCalls > b.uCalls; });
}

// Every allocation call the memory manager has served (its statistics rows).
inline VxUInt64 MemoryMgrAllocations() {
  VxUInt64 u = 0;
  for (VxUInt32 row = 0; row < VX::MemoryMgr::kNumStatRows; ++row) {
    VX::MemoryMgr::CategoryStats st;
    VX::MemoryMgr::GetCategoryStats((VxMemID)row, st);
    u += st.uAllocs;
  }
  return u;
}

}  // namespace vxbench
