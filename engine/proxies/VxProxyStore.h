// The proxy store: the object proxies of one connection keyed by the tool's u32 object ID, each
// built in place inside its own item (one allocation a proxy, memory category 14). A newer proxy
// under an ID already present is found first; the older one answers again once the newer is
// released. Audio thread under the global lock; not thread-safe.
#pragma once

#include "base/VxHashList.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxObjectProxyConnected.h"
#include "proxies/VxProxyRecords.h"

// Raw storage for exactly one object proxy. Its destructor ends the proxy it holds, if any.
class ObjectProxyConnectedWrapper {
 public:
  ObjectProxyConnectedWrapper() {}
  ~ObjectProxyConnectedWrapper() {
    if (m_bBuilt) GetObjectProxyConnected()->~ObjectProxyConnected();
  }
  ObjectProxyConnectedWrapper(const ObjectProxyConnectedWrapper&) = delete;
  ObjectProxyConnectedWrapper& operator=(const ObjectProxyConnectedWrapper&) = delete;

  void* Storage() { return m_storage; }
  // Order of creation in the store: the largest of one ID is its newest.
  VxUInt32 m_uSerial = 0;
  // Says that a proxy was built in the storage.
  void SetBuilt() { m_bBuilt = true; }
  bool IsBuilt() const { return m_bBuilt; }
  ObjectProxyConnected* GetObjectProxyConnected() {
    return m_bBuilt ? reinterpret_cast<ObjectProxyConnected*>(m_storage) : nullptr;
  }

 private:
  alignas(ObjectProxyConnected) unsigned char m_storage[kObjectProxyStorageSize];
  bool m_bBuilt = false;
};

// Builds the proxy a store Create asks for in the storage (kObjectProxyStorageSize bytes), with
// the engine object's ID (and for actions the action type) the record names; false when it
// built none.
typedef bool (*VxObjectProxyBuildFunc)(void* in_pStorage, const ObjectProxyStoreCommandData::Create& in_rCreate);

// The builder of proxy class T, made from the engine object's ID: false, with nothing left in the
// storage, when T bound no object (ID 0, memory).
template <class T>
bool BuildObjectProxy(void* in_pStorage, const ObjectProxyStoreCommandData::Create& in_rCreate) {
  static_assert(sizeof(T) == kObjectProxyStorageSize, "proxies add no data");
  T* p = VxPlacementNew(in_pStorage) T(in_rCreate.m_engineObjectID);
  if (p->GetIndexable()) return true;
  p->~T();
  return false;
}

class CVxProxyStore {
 public:
  CVxProxyStore() {}
  ~CVxProxyStore();
  CVxProxyStore(const CVxProxyStore&) = delete;
  CVxProxyStore& operator=(const CVxProxyStore&) = delete;

  // Allocates an item under the ID (first of its bucket) and lets the builder build the proxy in
  // it. An ID already present goes through the assert hook and is stored all the same. False,
  // with nothing left behind, when memory runs out or the builder builds nothing.
  bool Create(VxUInt32 in_objectID, VxObjectProxyBuildFunc in_pfnBuild,
              const ObjectProxyStoreCommandData::Create& in_rCreate);
  // The newest proxy under the ID, or null. No allocation.
  ObjectProxyConnected* Find(VxUInt32 in_objectID) const;
  // Ends the newest proxy under the ID (its engine object released) and frees its item; false
  // when there is none.
  bool Release(VxUInt32 in_objectID);
  // Ends every proxy and frees every item and the bucket table.
  void RemoveAll();
  VxUInt32 Length() const { return m_list.Length(); }

 private:
  typedef VxHashList<VxUInt32, ObjectProxyConnectedWrapper, VxArrayAllocatorNoAlign<VxMemID_Profiler>> List;
  // The newest item of the ID. While no ID is doubled the table's first match is it; otherwise
  // the items are compared by serial (the table's growth reverses a chain's order).
  List::IteratorEx FindNewest(VxUInt32 in_objectID) const;

  List m_list;
  VxUInt32 m_uNextSerial = 0;
  VxUInt32 m_uDoubled = 0;  // items created under an ID already present and still there
};
