/*
 * Walks sounds through lists of vertices as the tick counter advances, and hands each movement to
 * the users' 3D automation. SetPathsList chooses the first list, Start sets up the first segment,
 * and UpdatePosition interpolates along it and calls NextVertex once its end tick is reached. At
 * the end of a list GetNextPathList picks another or ends the path. The played lists are kept in a
 * reference-counted state that PrepareNextPlay exports and SetPathsList or AdoptState takes up.
 */
#include "gameobjects/VxPath.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxRandom.h"
#include "gameobjects/VxListener.h"
#include "lower/VxLEngine.h"  // g_msPerBufferTick
#include "monitor/VxMonitor.h"
#include "playback/Vx3DAutomationParams.h"
#include "playback/VxBehavioralCtx.h"

namespace {
constexpr VxUInt32 kPathEventStarted = 1;

// Uniform in [-1, 1).
VxReal32 RandomUnit() { return (VxReal32)VXRANDOM::VxRandom() / (VxReal32)(1u << 30) - 1.0f; }

bool SamePosition(const VxVector& in_a, const VxVector& in_b) {
  return in_a.X == in_b.X && in_a.Y == in_b.Y && in_a.Z == in_b.Z;
}

VxVector Minus(const VxVector& in_a, const VxVector& in_b) {
  return VxVector{in_a.X - in_b.X, in_a.Y - in_b.Y, in_a.Z - in_b.Z};
}
}  // namespace

// ---- Shared state ----------------------------------------------------------------------------

VxSharedPathState* VxSharedPathState::Create(VxUInt32 in_uNumLists) {
  VxSharedPathState* p = VxNew(VxMemID_Object, VxSharedPathState)();
  if (!p) return nullptr;
  if (in_uNumLists) {
    p->pbPlayed = static_cast<bool*>(VxAlloc(VxMemID_Object, in_uNumLists * sizeof(bool)));
    if (!p->pbPlayed) {
      VxDelete(VxMemID_Object, p);
      return nullptr;
    }
  }
  p->uNumLists = in_uNumLists;
  p->ClearPlayedFlags();
  return p;
}

bool VxSharedPathState::AllPlayed() const {
  for (VxUInt32 i = 0; i < uNumLists; ++i)
    if (!pbPlayed[i]) return false;
  return true;
}

void VxSharedPathState::ClearPlayedFlags() {
  if (pbPlayed) std::memset(pbPlayed, 0, uNumLists * sizeof(bool));
}

// The last release frees the flags and then the object itself, so the pointer is dead afterwards.
void VxSharedPathState::Release() {
  VX_ASSERT(uRefCount > 0);
  if (uRefCount > 1) {
    --uRefCount;
    return;
  }
  if (pbPlayed) VxFree(VxMemID_Object, pbPlayed);
  VxDelete(VxMemID_Object, this);
}

// ---- Path ------------------------------------------------------------------------------------

CVxPath::~CVxPath() {
  m_PathUsers.Term();
  m_ListenersMatrix.Term();
}

VxUInt32 CVxPath::Convert(VxInt32 in_iMilliseconds) {
  const VxInt32 iPerTick = (VxInt32)VxAudioLibSettings::g_msPerBufferTick;
  // A negative duration would wrap to billions of ticks: like 0 it lasts one tick.
  if (iPerTick <= 0 || in_iMilliseconds <= 0) return 1;
  // Rounds up to whole ticks: with 10 ms per tick, 25 ms gives (25 + 9) / 10 = 3. The sum is
  // 64-bit because a duration near the 32-bit maximum would overflow it. The result is at least 1,
  // so callers can divide by it.
  const VxUInt32 uTicks = (VxUInt32)(((VxInt64)in_iMilliseconds + iPerTick - 1) / iPerTick);
  return uTicks ? uTicks : 1;
}

void CVxPath::RandomizePosition(VxVector& io_v) const {
  // Drawn in the order x, z, y, each axis by its own range.
  io_v.X += RandomUnit() * m_pCurrentList->fRangeX;
  io_v.Z += RandomUnit() * m_pCurrentList->fRangeZ;
  io_v.Y += RandomUnit() * m_pCurrentList->fRangeY;
}

VXRESULT CVxPath::SetPathsList(VxPathListItem* in_pLists, VxUInt32 in_uCount, VxPathMode in_eMode, bool in_bLooping,
                               VxPathState* in_pState) {
  if (!IsIdle() || !in_pLists || in_uCount == 0 || in_uCount > 0xFFFF) return VX_Fail;
  m_pPlayList = in_pLists;
  m_ulListSize = (VxUInt16)in_uCount;
  m_eMode = in_eMode;
  m_bIsLooping = in_bLooping;
  // A handed-over state continues at its own index, with no new draw for a random path; an index
  // outside this list count falls back to 0.
  if (in_pState && in_pState->pbPlayed) {
    m_pbPlayed = in_pState->pbPlayed.Get();
    VX_ASSERT(in_pState->ulCurrentListIndex < m_ulListSize);
    m_ulCurrentListIndex = (VxUInt16)(in_pState->ulCurrentListIndex < m_ulListSize ? in_pState->ulCurrentListIndex : 0);
  } else {
    m_ulCurrentListIndex = 0;
    VxSharedPathState* pState = VxSharedPathState::Create(in_uCount);
    if (!pState) return VX_Fail;
    m_pbPlayed = pState;
    m_pbPlayed->ClearPlayedFlags();
    // The first list of a random path is drawn now, and it is the one the first play walks.
    if (m_eMode & VxPathRandom) PickRandomList();
  }
  m_pCurrentList = &m_pPlayList[m_ulCurrentListIndex];
  return VX_Success;
}

VXRESULT CVxPath::Start(VxUInt32 in_uBufferTick) {
  if (!m_pCurrentList) return VX_Fail;
  m_bWasStarted = true;
  if (m_pCurrentList->iNumVertices <= 0 || !m_pCurrentList->pVertices) return VX_PathNoVertices;
  const VxPathVertex* pV = m_pCurrentList->pVertices;
  m_StartPosition = pV[0].position;
  m_uCurrentVertex = 1;
  m_uDuration = Convert(pV[0].iDuration);
  VxVector target = m_StartPosition;
  RandomizePosition(m_StartPosition);
  if (m_pCurrentList->iNumVertices > 1) {
    if (SamePosition(pV[0].position, pV[1].position) && m_pCurrentList->iNumVertices <= 2) {
      // Two identical vertices: the sound stands on one random point.
      target = m_StartPosition;
    } else {
      target = pV[1].position;
      RandomizePosition(target);
    }
    m_Delta = Minus(target, m_StartPosition);
  } else {
    m_Delta = VxVector();
  }
  UpdateStartPosition();
  m_uStartTick = in_uBufferTick;
  m_uEndTick = in_uBufferTick + m_uDuration;
  m_fInvDuration = 1.0f / (VxReal32)m_uDuration;
  m_eState = State_Running;
  VxMonitor::Monitor_PathEvent(m_playingID, m_soundUniqueID, kPathEventStarted, m_ulCurrentListIndex);
  return VX_Success;
}

// Users get the change since the last position, not an absolute one, so each call must be paired
// with an update of m_LastPosition, or the next delta would count the same stretch twice.
void CVxPath::MoveUsers(const VxVector& in_delta) {
  for (VxUInt32 i = 0; i < m_PathUsers.Length(); ++i) {
    CVxBehavioralCtx* pUser = m_PathUsers[i];
    VX_ASSERT(pUser);
    if (!pUser) continue;
    if (CVx3DAutomationParams* pClone = pUser->Get3DAutomation()) pClone->SetPositionFromPath(in_delta);
  }
}

void CVxPath::UpdateStartPosition() {
  // Users hold the position the path left them at: a restart moves them from there to the new
  // start (the first start moves them from the origin of the path).
  MoveUsers(Minus(m_StartPosition, m_LastPosition));
  m_LastPosition = m_StartPosition;
}

void CVxPath::UpdatePosition(VxUInt32 in_uBufferTick) {
  // Fraction of the segment walked: start tick 100 and duration 4 give 0.25 at tick 101. The clamp
  // puts a late tick on the target instead of beyond it.
  VxReal32 t = (VxReal32)(VxInt32)(in_uBufferTick - m_uStartTick) * m_fInvDuration;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const VxVector pos = m_StartPosition + m_Delta * t;
  MoveUsers(Minus(pos, m_LastPosition));
  m_LastPosition = pos;
  // Compared as a signed difference, so that a tick counter that wraps still ends the segment.
  if ((VxInt32)(in_uBufferTick - m_uEndTick) >= 0) NextVertex();
}

void CVxPath::BeginSegmentTowards(const VxPathVertex& in_target) {
  VxVector target = in_target.position;
  RandomizePosition(target);
  m_Delta = Minus(target, m_StartPosition);
  // Starts at the planned end, not at the current tick, so lateness does not add up: an end at 104
  // noticed at 106 still starts the next segment at 104.
  m_uStartTick = m_uEndTick;
  m_uEndTick = m_uStartTick + m_uDuration;
  m_fInvDuration = 1.0f / (VxReal32)m_uDuration;
}

// Makes the vertex just reached the start of the next segment, which lasts that vertex's duration.
// With vertices A and B, Start walks to B with the index at 1; on arrival it becomes 2, the list
// is used up, and the walk from B to the next list's first vertex takes B's duration.
void CVxPath::NextVertex() {
  VX_ASSERT(m_pCurrentList);
  if (!m_pCurrentList) {
    m_eState = State_Idle;
    return;
  }
  if ((VxInt32)m_uCurrentVertex < m_pCurrentList->iNumVertices) {
    const VxPathVertex& v = m_pCurrentList->pVertices[m_uCurrentVertex];
    m_StartPosition = v.position;
    RandomizePosition(m_StartPosition);
    ++m_uCurrentVertex;
    m_uDuration = Convert(v.iDuration);
  }
  bool bNewList = false;
  if ((VxInt32)m_uCurrentVertex >= m_pCurrentList->iNumVertices) {
    if (GetNextPathList() != VX_Success) {
      m_eState = State_Idle;
      return;
    }
    bNewList = true;
    // A list without vertices has nothing to walk toward: the path ends, as Start refuses one.
    if (m_pCurrentList->iNumVertices <= 0 || !m_pCurrentList->pVertices) {
      m_eState = State_Idle;
      return;
    }
  }
  BeginSegmentTowards(m_pCurrentList->pVertices[m_uCurrentVertex]);
  if (bNewList) VxMonitor::Monitor_PathEvent(m_playingID, m_soundUniqueID, kPathEventStarted, m_ulCurrentListIndex);
}

// The pick runs before the mode check, so a path that is not continuous moves its index on even
// though it gets VX_NoMoreData; PrepareNextPlay exports that index.
VXRESULT CVxPath::GetNextPathList() {
  if (!m_pCurrentList) return VX_NoMoreData;
  const bool bCycle = (m_eMode & VxPathRandom) ? PickRandomList() : PickSequenceList();
  if (!IsContinuous()) return VX_NoMoreData;
  if (!bCycle || m_bIsLooping) {
    m_uCurrentVertex = 0;
    return VX_Success;
  }
  return VX_NoMoreData;
}

// Returns true when it wraps: with three lists the index goes 0, 1, 2, then back to 0 with true.
bool CVxPath::PickSequenceList() {
  if ((VxUInt32)m_ulCurrentListIndex + 1 < m_ulListSize) {
    ++m_ulCurrentListIndex;
    if (IsContinuous()) m_pCurrentList = &m_pPlayList[m_ulCurrentListIndex];
    return false;
  }
  m_ulCurrentListIndex = 0;
  if (IsContinuous()) m_pCurrentList = &m_pPlayList[0];
  return true;
}

// The draw does not look at the flags, so a list can repeat before the others had their turn; the
// flags only tell when a cycle is complete. With two lists drawn as 0, 0, 1, the fourth draw finds
// both flags set, clears them, marks its own list and returns true.
bool CVxPath::PickRandomList() {
  m_ulCurrentListIndex = (VxUInt16)(VXRANDOM::VxRandom() % m_ulListSize);
  if (IsContinuous()) m_pCurrentList = &m_pPlayList[m_ulCurrentListIndex];
  if (!m_pbPlayed) return false;
  bool bCycle = false;
  if (m_pbPlayed->AllPlayed()) {
    m_pbPlayed->ClearPlayedFlags();
    bCycle = true;
  }
  // An adopted state may hold fewer flags than this path has lists, so the index is checked
  // against the state's own count.
  if (m_ulCurrentListIndex < m_pbPlayed->uNumLists) m_pbPlayed->pbPlayed[m_ulCurrentListIndex] = true;
  return bCycle;
}

void CVxPath::Pause(VxUInt32 in_uBufferTick) {
  m_uPauseTick = in_uBufferTick;
  m_eState = State_Paused;
}

// Shifts both ends by the length of the pause, which keeps the fraction walked: a segment from 100
// to 110, paused at 104 and resumed at 120, becomes 116 to 126. Needs the tick stored by Pause.
void CVxPath::Resume(VxUInt32 in_uBufferTick) {
  const VxUInt32 uPaused = in_uBufferTick - m_uPauseTick;
  m_uStartTick += uPaused;
  m_uEndTick += uPaused;
  m_eState = State_Running;
}

void CVxPath::Term() {
  m_eState = State_Idle;
  m_PathUsers.Term();
  m_uNumUsers = 0;
  // Only a continuous path gives up its played flags here; in the other modes they stay attached
  // to the path.
  if (IsContinuous()) m_pbPlayed = nullptr;
  m_ListenersMatrix.Term();
}

void CVxPath::AdoptState(const VxPathState& in_state) {
  if (!in_state.pbPlayed || !m_pPlayList || in_state.ulCurrentListIndex >= m_ulListSize) return;
  m_pbPlayed = in_state.pbPlayed.Get();
  m_ulCurrentListIndex = (VxUInt16)in_state.ulCurrentListIndex;
  m_pCurrentList = &m_pPlayList[m_ulCurrentListIndex];
}

void CVxPath::PrepareNextPlay(VxPathState& out_state) {
  GetNextPathList();
  out_state.ulCurrentListIndex = m_ulCurrentListIndex;
  out_state.pbPlayed = m_pbPlayed.Get();
}

// ---- Rotations of paths that keep the listener orientation -----------------------------------

void CVxPath::InitRotationMatricesForNoFollowMode(const VxListenerSet& in_listeners) {
  for (VxUInt32 i = 0; i < in_listeners.Length(); ++i) InitRotationMatrixForListener(in_listeners[i]);
}

// The entry is added first and removed again when the listener has no matrix, so no unfilled
// matrix stays behind and GetNoFollowRotationMatrix tries again at its next call.
const VxReal32* CVxPath::InitRotationMatrixForListener(VxGameObjectID in_listenerID) {
  Matrix3* pEntry = m_ListenersMatrix.Set(in_listenerID);
  if (!pEntry) return nullptr;
  const VxReal32* pListenerMatrix = CVxListener::GetListenerMatrix(in_listenerID);
  if (!pListenerMatrix) {
    m_ListenersMatrix.Unset(in_listenerID);
    return nullptr;
  }
  // A copy, so the stored rotation stays as it was at this moment when the listener turns later.
  std::memcpy(pEntry->m, pListenerMatrix, sizeof(pEntry->m));
  return pEntry->m;
}

const VxReal32* CVxPath::GetNoFollowRotationMatrix(VxGameObjectID in_listenerID) {
  if (Matrix3* pEntry = m_ListenersMatrix.Exists(in_listenerID)) return pEntry->m;
  return InitRotationMatrixForListener(in_listenerID);
}
