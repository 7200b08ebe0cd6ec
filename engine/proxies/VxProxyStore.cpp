/*
 * Keeps proxies in a hash list that may hold several items under one ID, and makes the newest the
 * one that is found and released. Each item gets a rising serial, and a count of surplus items
 * picks the path: at zero a plain lookup is enough, otherwise the whole list is scanned for the
 * highest serial.
 */
#include "proxies/VxProxyStore.h"

#include "base/VxAssert.h"

CVxProxyStore::~CVxProxyStore() {
  VX_ASSERT(m_list.Length() == 0 && "The proxy store must be emptied before it goes");
  RemoveAll();
}

bool CVxProxyStore::Create(VxUInt32 in_objectID, VxObjectProxyBuildFunc in_pfnBuild,
                           const ObjectProxyStoreCommandData::Create& in_rCreate) {
  if (!in_pfnBuild) return false;
  // Must be asked before CreateEntry, after which the ID always exists.
  const bool bDoubled = m_list.Exists(in_objectID) != nullptr;
  ObjectProxyConnectedWrapper* pWrapper = m_list.CreateEntry(in_objectID);
  if (!pWrapper) return false;
  pWrapper->m_uSerial = ++m_uNextSerial;
  // Counted before the build, so that the Release below can take it back when the builder fails.
  if (bDoubled) ++m_uDoubled;
  if (in_pfnBuild(pWrapper->Storage(), in_rCreate)) {
    pWrapper->SetBuilt();
    return true;
  }
  Release(in_objectID);  // the newest under the ID: the empty item just made
  return false;
}

CVxProxyStore::List::IteratorEx CVxProxyStore::FindNewest(VxUInt32 in_objectID) const {
  List::IteratorEx best;
  best.pItem = nullptr;
  best.pPrevItem = nullptr;
  best.uiTable = 0;
  best.pTable = nullptr;
  for (List::IteratorEx it = m_list.BeginEx(); it != m_list.End(); ++it) {
    if (it.pItem->Assoc.key != in_objectID) continue;
    if (!best.pItem || it.pItem->Assoc.item.m_uSerial > best.pItem->Assoc.item.m_uSerial) best = it;
  }
  return best;
}

ObjectProxyConnected* CVxProxyStore::Find(VxUInt32 in_objectID) const {
  if (m_uDoubled == 0) {
    ObjectProxyConnectedWrapper* pWrapper = m_list.Exists(in_objectID);
    return pWrapper ? pWrapper->GetObjectProxyConnected() : nullptr;
  }
  const List::IteratorEx it = FindNewest(in_objectID);
  return it.pItem ? it.pItem->Assoc.item.GetObjectProxyConnected() : nullptr;
}

bool CVxProxyStore::Release(VxUInt32 in_objectID) {
  if (m_uDoubled == 0) return m_list.Unset(in_objectID);
  const List::IteratorEx it = FindNewest(in_objectID);
  if (!it.pItem) return false;
  m_list.Erase(it);
  // Three items under one ID count as 2; releasing them gives 1, then 0, and the last goes by the
  // plain path.
  if (m_list.Exists(in_objectID)) --m_uDoubled;  // one of the doubled ones went
  return true;
}

void CVxProxyStore::RemoveAll() {
  m_list.Term();
  m_uDoubled = 0;
}
