/*
 * Counts the holders of a game object and tells the registry's active set when the count changes
 * IsActive.
 */
#include "gameobjects/VxGameObject.h"

CVxGameObject::~CVxGameObject() {
  for (VxUInt32 i = 0; i < VxGameObjComponentIdx_Count; ++i) m_components[i].Delete();
}

void CVxGameObject::AddRef() {
  const bool bWasActive = IsActive();
  ++m_refCount;
  if (!bWasActive && IsActive()) {
    const VXRESULT r = RegisterGameObjectAsActive(this);
    VX_ASSERT(r == VX_Success);
    (void)r;
  }
}

void CVxGameObject::Release() {
  const bool bWasActive = IsActive();
  VX_ASSERT(m_refCount > 0);
  if (m_refCount <= 0) return;
  const VxInt32 iBefore = m_refCount--;
  // An unregistered object stays active even at count 0, so the last release is recognised by
  // iBefore instead.
  if (iBefore == 1 || (bWasActive && !IsActive())) UnregisterGameObjectAsActive(this);
  if (m_refCount == 0) VxDelete(VxMemID_GameObject, this);
}
