#include "proxies/VxProxyStore.h"

#include "base/VxAssert.h"

CVxProxyStore::~CVxProxyStore() {
  VX_ASSERT(m_list.Length() == 0 && "The proxy store must be emptied before it goes");
  RemoveAll();
}

bool CVxProxyStore::Create(VxUInt32 in_objectID, VxObjectProxyBuildFunc in_pfnBuild,
                           const ObjectProxyStoreCommandData::Create& in_rCreate) {
  if (!in_pfnBuild) return false;
  if (m_list.Exists(in_objectID)) VX_ASSERT_MSG("A proxy with this object ID already exists");
  // Linked first in its bucket, so that it is the one found under its ID.
  ObjectProxyConnectedWrapper* pWrapper = m_list.CreateEntry(in_objectID);
  if (!pWrapper) return false;
  if (in_pfnBuild(pWrapper->Storage(), in_rCreate)) {
    pWrapper->SetBuilt();
    return true;
  }
  m_list.Unset(in_objectID);  // the newest under the ID: the empty item just made
  return false;
}

ObjectProxyConnected* CVxProxyStore::Find(VxUInt32 in_objectID) const {
  ObjectProxyConnectedWrapper* pWrapper = m_list.Exists(in_objectID);
  return pWrapper ? pWrapper->GetObjectProxyConnected() : nullptr;
}

bool CVxProxyStore::Release(VxUInt32 in_objectID) { return m_list.Unset(in_objectID); }

void CVxProxyStore::RemoveAll() { m_list.Term(); }
