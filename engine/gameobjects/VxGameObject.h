// CVxGameObject: a reference-counted bag of components, one slot per kind, and the component
// framework: every component knows its owner, is bound to its kind's slot, and is linked in the
// static list of its kind so that engine-wide passes visit only the objects that have it.
//
// Audio thread only (or under the global lock): counts are plain integers and the kind lists are
// shared by every object of that thread. CreateComponent allocates (category 4).
#pragma once

#include <new>
#include <type_traits>

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

enum VxGameObjComponentIdx : VxUInt32 {
  VxGameObjComponentIdx_Emitter = 0,
  VxGameObjComponentIdx_ConnectedListeners = 1,
  VxGameObjComponentIdx_VolumeRays = 2,
  VxGameObjComponentIdx_Listener = 3,
  VxGameObjComponentIdx_ModifiedNodes = 4,
  VxGameObjComponentIdx_SwitchHistory = 5,
  VxGameObjComponentIdx_SpatialAudioObj = 6,
  VxGameObjComponentIdx_SpatialAudioEmitter = 7,
  VxGameObjComponentIdx_SpatialAudioListener = 8,
  VxGameObjComponentIdx_SpatialAudioRoom = 9,
  VxGameObjComponentIdx_Count = 10
};

class CVxGameObject;

class CVxGameObjComponent {
 public:
  CVxGameObjComponent() {}
  virtual ~CVxGameObjComponent() {}
  CVxGameObjComponent(const CVxGameObjComponent&) = delete;
  CVxGameObjComponent& operator=(const CVxGameObjComponent&) = delete;
  virtual VXRESULT Init(VxGameObjectID /*in_id*/) { return VX_Success; }
  CVxGameObject* GetOwner() const { return m_pOwner; }
  void SetOwner(CVxGameObject* in_pOwner) { m_pOwner = in_pOwner; }
  inline VxGameObjectID ID() const;

 private:
  CVxGameObject* m_pOwner = nullptr;  // null for the shared default listener set
};

template <VxUInt32 N>
class CVxIndexedGameObjComponent : public CVxGameObjComponent {
 public:
  static constexpr VxUInt32 kIndex = N;
};

// Intrusive list of every live component of kind N: first, last, count; constant-time removal.
template <VxUInt32 N>
class CVxTrackedGameObjComponent : public CVxIndexedGameObjComponent<N> {
 public:
  struct KindList {
    CVxTrackedGameObjComponent* pFirst = nullptr;
    CVxTrackedGameObjComponent* pLast = nullptr;
    VxUInt32 uLength = 0;
    VxUInt32 Length() const { return uLength; }
  };
  CVxTrackedGameObjComponent() {
    pPrevItem = sList.pLast;
    if (sList.pLast)
      sList.pLast->pNextItem = this;
    else
      sList.pFirst = this;
    sList.pLast = this;
    ++sList.uLength;
  }
  ~CVxTrackedGameObjComponent() override {
    if (pPrevItem)
      pPrevItem->pNextItem = pNextItem;
    else
      sList.pFirst = pNextItem;
    if (pNextItem)
      pNextItem->pPrevItem = pPrevItem;
    else
      sList.pLast = pPrevItem;
    --sList.uLength;
  }
  static const KindList& List() { return sList; }
  static CVxTrackedGameObjComponent* Begin() { return sList.pFirst; }
  static CVxTrackedGameObjComponent* End() { return nullptr; }
  CVxTrackedGameObjComponent* Next() const { return pNextItem; }

 private:
  CVxTrackedGameObjComponent* pNextItem = nullptr;
  CVxTrackedGameObjComponent* pPrevItem = nullptr;
  static inline KindList sList;
};

// One slot: owns its component.
class VxGameObjComponentPtr {
 public:
  bool IsNull() const { return m_p == nullptr; }
  void Set(CVxGameObjComponent* in_p) { m_p = in_p; }
  template <class T>
  T* Get() const {
    return static_cast<T*>(m_p);
  }
  CVxGameObjComponent* Raw() const { return m_p; }
  // Destroys the component (virtual destructor) and frees it in category 4.
  void Delete() {
    if (m_p) VxDelete(VxMemID_GameObject, m_p);
    m_p = nullptr;
  }

 private:
  CVxGameObjComponent* m_p = nullptr;
};

class CVxGameObject {
 public:
  explicit CVxGameObject(VxGameObjectID in_id) : m_id(in_id) {}
  // Destroys the components from kind 0 to kind 9.
  virtual ~CVxGameObject();
  CVxGameObject(const CVxGameObject&) = delete;
  CVxGameObject& operator=(const CVxGameObject&) = delete;

  VxGameObjectID ID() const { return m_id; }
  bool IsRegistered() const { return m_bIsRegistered; }
  void SetRegistered(bool in_b) { m_bIsRegistered = in_b; }

  // Held by more than the registry, or no longer registered.
  bool IsActive() const { return m_refCount > 1 || !m_bIsRegistered; }
  // The first extra holder puts the emitter in the registry's active set.
  void AddRef();
  // The last extra holder takes it out; the last holder destroys the object (category 4).
  void Release();
  VxInt32 RefCount() const { return m_refCount; }

  bool HasComponent(VxUInt32 in_uKind) const { return in_uKind < VxGameObjComponentIdx_Count && !m_components[in_uKind].IsNull(); }
  template <class T>
  bool HasComponent() const {
    return HasComponent(T::kIndex);
  }
  template <class T>
  T* GetComponent() const {
    return m_components[T::kIndex].template Get<T>();
  }
  // The existing component, or a new one (null when memory is short or its Init fails).
  template <class T>
  T* CreateComponent() {
    if (T* p = GetComponent<T>()) return p;
    T* p = VxNew(VxMemID_GameObject, T());
    if (!p) return nullptr;
    m_components[T::kIndex].Set(p);
    p->SetOwner(this);
    if (p->Init(m_id) != VX_Success) {
      m_components[T::kIndex].Delete();
      return nullptr;
    }
    return p;
  }
  template <class T>
  bool DeleteComponent() {
    if (m_components[T::kIndex].IsNull()) return false;
    m_components[T::kIndex].Delete();
    return true;
  }

 private:
  VxGameObjComponentPtr m_components[VxGameObjComponentIdx_Count];
  VxGameObjectID m_id;
  VxInt32 m_refCount = 1;
  bool m_bIsRegistered = true;
};

inline VxGameObjectID CVxGameObjComponent::ID() const { return m_pOwner ? m_pOwner->ID() : VX_INVALID_GAME_OBJECT; }

// The active-emitter set of the registry (no effect before the registry exists).
VXRESULT RegisterGameObjectAsActive(CVxGameObject* in_pObj);
void UnregisterGameObjectAsActive(CVxGameObject* in_pObj);
