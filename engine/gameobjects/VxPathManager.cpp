/*
 * Keeps the automation paths in one list and looks a path up there, by address, before reading
 * anything from it. A path comes from AddPathToList, is given its lists and users, and moves only
 * after Start, when ProcessPathsList steps it with each tick it receives. Two counters on the
 * path, users and potential users, decide how long it lives: the removal that leaves both at zero
 * deletes it, so the caller's pointer is dead after that call.
 */
#include "gameobjects/VxPathManager.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "playback/Vx3DAutomationParams.h"
#include "playback/VxBehavioralCtx.h"
#include "soundengine/VxAudioMgr.h"

namespace {
// Top of the 16-bit user counters. One more increment would wrap to 0, which reads as a path
// nobody uses.
constexpr VxUInt16 kFullCount = 0xFFFF;
}

VxUInt32 CVxPathManager::CurrentTick() { return g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0; }

VXRESULT CVxPathManager::Init(VxUInt32 in_uMaxPaths) {
  m_uMaxPaths = in_uMaxPaths ? in_uMaxPaths : kDefaultMaxPaths;
  // The list cannot grow, so this reservation is a hard limit. Before Init the maximum is 0 and
  // AddPathToList returns null.
  return m_ActivePathsList.Reserve(m_uMaxPaths) == VX_Success ? VX_Success : VX_InsufficientMemory;
}

void CVxPathManager::Term() {
  for (VxUInt32 i = 0; i < m_ActivePathsList.Length(); ++i) {
    m_ActivePathsList[i]->Term();
    VxDelete(VxMemID_Object, m_ActivePathsList[i]);
  }
  m_ActivePathsList.Term();
}

CVxPath* CVxPathManager::AddPathToList() {
  if (m_ActivePathsList.Length() >= m_uMaxPaths) return nullptr;
  CVxPath* pPath = VxNew(VxMemID_Object, CVxPath)();
  if (!pPath) return nullptr;
  if (!m_ActivePathsList.AddLast(pPath)) {
    VxDelete(VxMemID_Object, pPath);
    return nullptr;
  }
  return pPath;
}

VXRESULT CVxPathManager::RemovePathFromList(CVxPath* in_pPath) {
  VX_ASSERT(in_pPath != nullptr);
  // RemoveSwap is both the ownership test and the unlinking, so a foreign pointer is turned away
  // before Term touches it.
  if (!in_pPath || m_ActivePathsList.RemoveSwap(in_pPath) != VX_Success) return VX_PathNotFound;
  in_pPath->Term();
  VxDelete(VxMemID_Object, in_pPath);
  return VX_Success;
}

VXRESULT CVxPathManager::AddPathUser(CVxPath* in_pPath, CVxBehavioralCtx* in_pCtx) {
  if (!in_pPath || !Exists(in_pPath)) return VX_Fail;
  if (in_pPath->m_PathUsers.Exists(in_pCtx)) return VX_PathNodeAlreadyInList;
  // The full test comes first so that nothing is appended at the limit, and the count rises only
  // after a successful append. That keeps m_uNumUsers equal to the number of entries in
  // m_PathUsers.
  if (in_pPath->m_uNumUsers == kFullCount || !in_pPath->m_PathUsers.AddLast(in_pCtx)) return VX_Fail;
  ++in_pPath->m_uNumUsers;
  if (in_pPath->WasStarted()) {
    // The newcomer joins where the path stands.
    if (CVx3DAutomationParams* pClone = in_pCtx->Get3DAutomation()) pClone->SetPositionFromPath(in_pPath->LastPosition());
    if (in_pPath->IsRunning()) in_pPath->UpdatePosition(CurrentTick() + 1);
  }
  return VX_Success;
}

VXRESULT CVxPathManager::RemovePathUser(CVxPath* in_pPath, CVxBehavioralCtx* in_pCtx) {
  if (!in_pPath || !Exists(in_pPath)) return VX_Success;
  if (in_pPath->m_PathUsers.RemoveSwap(in_pCtx) != VX_Success) return VX_PathNodeNotInList;
  --in_pPath->m_uNumUsers;
  // Potential users hold the path when its last context leaves. A continuation must therefore be
  // registered before that context is removed, or the path is gone when the next sound wants it.
  if (in_pPath->m_uNumUsers == 0 && in_pPath->m_uPotentialUsers == 0) return RemovePathFromList(in_pPath);
  return VX_Success;
}

VXRESULT CVxPathManager::AddPotentialUser(CVxPath* in_pPath) {
  if (!in_pPath || !Exists(in_pPath) || in_pPath->m_uPotentialUsers == kFullCount) return VX_Fail;
  ++in_pPath->m_uPotentialUsers;
  return VX_Success;
}

VXRESULT CVxPathManager::RemovePotentialUser(CVxPath* in_pPath) {
  if (!in_pPath || !Exists(in_pPath)) return VX_Success;
  VX_ASSERT(in_pPath->m_uPotentialUsers > 0);
  // An unsigned decrement at 0 would give 65535, and the path would then never look unused.
  if (in_pPath->m_uPotentialUsers > 0) --in_pPath->m_uPotentialUsers;
  if (in_pPath->m_uNumUsers == 0 && in_pPath->m_uPotentialUsers == 0) return RemovePathFromList(in_pPath);
  return VX_Success;
}

VXRESULT CVxPathManager::SetPathsList(CVxPath* in_pPath, VxPathListItem* in_pPathList, VxUInt32 in_ulListSize,
                                      VxPathMode in_eMode, bool in_bLooping, VxPathState* in_pState) {
  VX_ASSERT(Exists(in_pPath));
  VX_ASSERT((in_pPathList != nullptr) && (in_ulListSize > 0));
  if (!in_pPath || !Exists(in_pPath)) return VX_Fail;
  return in_pPath->SetPathsList(in_pPathList, in_ulListSize, in_eMode, in_bLooping, in_pState);
}

VXRESULT CVxPathManager::Start(CVxPath* in_pPath, VxPathState* in_pState) {
  VX_ASSERT(Exists(in_pPath));
  if (!in_pPath || !Exists(in_pPath) || !in_pPath->IsIdle()) return VX_Fail;
  if (in_pPath->WasStarted()) {
    // Idle again (its lists ran out, then looping came back on): it starts over from where it
    // stands, its users moved from the position it left them at.
    return in_pPath->Start(CurrentTick());
  }
  if (in_pState && in_pState->pbPlayed) {
    // Another play of the sound may have moved the shared sequence since the lists were set.
    VxPathState adopt;
    // The local copy takes its own reference on the played flags, which keeps them alive until
    // this block ends.
    adopt.ulCurrentListIndex = in_pState->ulCurrentListIndex;
    adopt.pbPlayed = in_pState->pbPlayed;
    in_pPath->AdoptState(adopt);
  }
  const VXRESULT eRes = in_pPath->Start(CurrentTick());
  // Runs whatever Start returned, so the sound's next play moves on to another list even if this
  // one failed to start. A restart returns earlier and leaves the state alone.
  if (!in_pPath->IsContinuous() && in_pState) in_pPath->PrepareNextPlay(*in_pState);
  return eRes;
}

VXRESULT CVxPathManager::Stop(CVxPath* in_pPath) {
  VX_ASSERT(Exists(in_pPath));
  // A paused path does not count as running: it is refused here and stays paused.
  if (!in_pPath || !Exists(in_pPath) || !in_pPath->IsRunning()) return VX_PathNotRunning;
  in_pPath->Stop();
  return VX_Success;
}

VXRESULT CVxPathManager::Pause(CVxPath* in_pPath) {
  VX_ASSERT(Exists(in_pPath));
  if (!in_pPath || !Exists(in_pPath) || !in_pPath->IsRunning()) return VX_PathNotRunning;
  in_pPath->Pause(CurrentTick());
  return VX_Success;
}

VXRESULT CVxPathManager::Resume(CVxPath* in_pPath) {
  VX_ASSERT(Exists(in_pPath));
  if (!in_pPath || !Exists(in_pPath) || !in_pPath->IsPaused()) return VX_PathNotPaused;
  in_pPath->Resume(CurrentTick());
  return VX_Success;
}

void CVxPathManager::ProcessPathsList(VxUInt32 in_uBufferTick) {
  // Idle and paused paths stay in the list and are passed over; only the user counts take a path
  // out.
  for (VxUInt32 i = 0; i < m_ActivePathsList.Length(); ++i)
    if (m_ActivePathsList[i]->IsRunning()) m_ActivePathsList[i]->UpdatePosition(in_uBufferTick);
}
