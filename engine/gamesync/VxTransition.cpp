#include "gamesync/VxTransition.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"

CVxTransition* CVxTransition::Create(VxInt32 in_eTarget, VxReal32 in_fEnd) {
  return VxNew(VxMemID_Object, CVxTransition(in_eTarget, in_fEnd));
}

void CVxTransition::Destroy(CVxTransition* in_pTransition) {
  if (!in_pTransition) return;
  VX_ASSERT(in_pTransition->m_uNumUsers == 0);
  VxDelete(VxMemID_Object, in_pTransition);
}

VXRESULT CVxTransition::AddUser(ITransitionable* in_pUser) {
  if (!in_pUser || m_uNumUsers >= kMaxUsers) return VX_Fail;
  for (VxUInt32 i = 0; i < m_uNumUsers; ++i)
    if (m_apUsers[i] == in_pUser) return VX_Fail;
  m_apUsers[m_uNumUsers++] = in_pUser;
  return VX_Success;
}

VXRESULT CVxTransition::RemoveUser(ITransitionable* in_pUser) {
  for (VxUInt32 i = 0; i < m_uNumUsers; ++i) {
    if (m_apUsers[i] != in_pUser) continue;
    for (VxUInt32 j = i + 1; j < m_uNumUsers; ++j) m_apUsers[j - 1] = m_apUsers[j];
    --m_uNumUsers;
    return VX_Success;
  }
  return VX_Fail;
}

void CVxTransition::Deliver(VxReal32 in_fValue, bool in_bIsTerminated) {
  // A user told that the fade ended usually leaves (and may free itself): work on a copy, and
  // skip users that left while earlier ones were told.
  ITransitionable* apUsers[kMaxUsers];
  const VxUInt32 uCount = m_uNumUsers;
  for (VxUInt32 i = 0; i < uCount; ++i) apUsers[i] = m_apUsers[i];
  for (VxUInt32 i = 0; i < uCount; ++i) {
    bool bStillThere = false;
    for (VxUInt32 j = 0; j < m_uNumUsers && !bStillThere; ++j) bStillThere = m_apUsers[j] == apUsers[i];
    if (bStillThere) apUsers[i]->TransUpdateValue(m_eTarget, in_fValue, in_bIsTerminated);
  }
}
