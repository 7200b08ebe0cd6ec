/*
 * Creates, retargets, pauses and ends transitions, which it owns through two lists of pointers.
 * Each pass applies pending pause or resume requests, lets every running transition compute and
 * deliver its value, and deletes those that have ended or have no users. User callbacks run inside
 * the pass and may add transitions, so list positions are checked again after each ending. Term
 * delivers the final values and empties both lists.
 */
#include "gamesync/VxTransitionManager.h"

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioMgr.h"

// Without an audio manager the tick is 0, so a transition made then starts at tick 0.
VxUInt32 CVxTransitionManager::CurrentTick() { return g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0; }

bool CVxTransitionManager::Contains(const CVxTransition* in_pTransition) const {
  CVxTransition* p = const_cast<CVxTransition*>(in_pTransition);
  return m_ActiveTransitionsList_Fade.Exists(p) || m_ActiveTransitionsList_State.Exists(p);
}

CVxTransition* CVxTransitionManager::AddTransitionToList(const TransitionParameters& in_params,
                                                         VxTransitionCategory in_eCategory) {
  CVxTransition* p = VxNew(VxMemID_Object, CVxTransition());
  if (!p) return nullptr;
  List& list = in_eCategory == TransitionCategory_State ? m_ActiveTransitionsList_State : m_ActiveTransitionsList_Fade;
  // The list is touched only once the parameters and first user are in place; on either failure
  // the transition is deleted here and no list holds it.
  if (p->InitParameters(in_params, CurrentTick()) != VX_Success || !list.AddLast(p)) {
    VxDelete(VxMemID_Object, p);
    return nullptr;
  }
  return p;
}

void CVxTransitionManager::ChangeParameter(CVxTransition* in_pTransition, VxInt64 in_eTarget, VxReal32 in_fValue,
                                           VxTimeMs in_duration, VxCurveInterpolation in_eCurve,
                                           VxValueMeaning in_eMeaning) {
  VX_ASSERT(in_pTransition != NULL);
  VX_ASSERT(Contains(in_pTransition));
  if (!in_pTransition) return;
  CVxTransition& t = *in_pTransition;
  // Saved before the overwrite, because the duration rule below compares old and new target kinds.
  const VxInt64 eOld = t.m_eTarget;
  t.m_eTarget = in_eTarget;
  t.UpdateFilteringCoeff(in_duration);
  if (t.m_uFlags & 1) {
    // The present value is in decibels but the curve runs on linear gain, so it is converted
    // before becoming the new start.
    t.m_fStartValue = VxMath::dBToLin(t.m_fCurrentValue);
    if (in_eMeaning == VxValueMeaning_Offset) {
      // A decibel offset is a factor on linear gain: -6 dB on a target of 0.5 gives about 0.25.
      t.m_fTargetValue *= VxMath::dBToLin(in_fValue);
      t.m_fTargetInUserUnit = VxMath::FastLinTodB(t.m_fTargetValue);
    } else {
      t.m_fTargetInUserUnit = in_fValue;
      t.m_fTargetValue = VxMath::dBToLin(in_fValue);
    }
  } else {
    t.m_fStartValue = t.m_fCurrentValue;
    // An offset applies to the former target, not to the value reached so far: at 4 on the way to
    // 10, an offset of 3 makes the fade run from 4 to 13.
    t.m_fTargetValue = in_eMeaning == VxValueMeaning_Offset ? t.m_fTargetValue + in_fValue : in_fValue;
    t.m_fTargetInUserUnit = t.m_fTargetValue;
  }
  t.m_eCurve = in_eCurve;
  // The same 8-minus-curve rule as Mirrored in VxTransition.cpp, so the two must stay in step.
  // Here the direction alone decides: a falling or unchanged value takes the mirrored curve.
  if (!(t.m_fStartValue < t.m_fTargetValue) && in_eCurve >= VxCurveInterpolation_Log3 &&
      in_eCurve <= VxCurveInterpolation_LastFadeCurve && in_eCurve != VxCurveInterpolation_InvSCurve &&
      in_eCurve != VxCurveInterpolation_SCurve)
    t.m_eCurve = (VxCurveInterpolation)(8 - in_eCurve);
  const VxUInt32 uNow = CurrentTick();
  const VxUInt32 uTicks = CVxTransition::Convert(in_duration);
  if (in_eTarget == eOld && (in_eTarget & kVxTransTargetFadeMask)) {
    // A fade retargeted to its own kind is never lengthened.
    const VxUInt32 uRemaining = t.m_uDuration - (uNow - t.m_uStartTick);
    // With 100 ticks planned and 30 gone, 70 remain: a request for 200 is cut to 70, while one for
    // 50 is taken as it is.
    t.m_uDuration = uTicks < uRemaining ? uTicks : uRemaining;
  } else {
    t.m_uDuration = uTicks;
  }
  // The start value is now the present one, so the start tick must move as well or the next value
  // would jump ahead along the curve.
  t.m_uStartTick = uNow;
  // If the transition is paused, the pause counts from the retarget; resuming then shifts the new
  // start only by the time spent paused since.
  t.m_uPauseTick = uNow;
}

VXRESULT CVxTransitionManager::AddTransitionUser(CVxTransition* in_pTransition, ITransitionable* in_pUser) {
  VX_ASSERT(Contains(in_pTransition));
  return in_pTransition ? in_pTransition->AddUser(in_pUser) : VX_Fail;
}

VXRESULT CVxTransitionManager::RemoveTransitionUser(CVxTransition* in_pTransition, ITransitionable* in_pUser) {
  VX_ASSERT(Contains(in_pTransition));
  return in_pTransition ? in_pTransition->RemoveUser(in_pUser) : VX_Fail;
}

void CVxTransitionManager::Pause(CVxTransition* in_pTransition) {
  VX_ASSERT(in_pTransition != NULL);
  VX_ASSERT(Contains(in_pTransition));
  if (in_pTransition) in_pTransition->Pause();
}

void CVxTransitionManager::Resume(CVxTransition* in_pTransition) {
  VX_ASSERT(in_pTransition != NULL);
  VX_ASSERT(Contains(in_pTransition));
  if (in_pTransition) in_pTransition->Resume();
}

void CVxTransitionManager::PauseAllStateTransitions() {
  // Affects only the transitions listed now; a state transition added later starts out running.
  for (VxUInt32 i = 0; i < m_ActiveTransitionsList_State.Length(); ++i)
    if (CVxTransition* t = m_ActiveTransitionsList_State[i]) t->Pause();  // null: ended in the pass running
}

void CVxTransitionManager::ResumeAllStateTransitions() {
  for (VxUInt32 i = 0; i < m_ActiveTransitionsList_State.Length(); ++i)
    if (CVxTransition* t = m_ActiveTransitionsList_State[i]) t->Resume();
}

// An ended transition's slot is cleared as the pass goes and the list closed up once at its end:
// with many fades ending in one buffer (every item of many continuous walks), erasing each where it
// stood would move the rest of the list once per ended fade.
void CVxTransitionManager::ProcessList(VxUInt32 in_uTick, List& io_list) {
  bool bCleared = false;
  // The length is read afresh each round, so a transition that a user adds to this list during the
  // pass gets its first value in the same pass.
  for (VxUInt32 i = 0; i < io_list.Length(); ++i) {
    CVxTransition* t = io_list[i];
    if (!t) continue;
    // Without users the block is skipped and the transition goes straight to deletion, even when
    // paused.
    if (t->NumUsers() != 0) {
      if (t->m_iPauseState == 1) {
        t->m_uPauseTick = in_uTick;
        t->m_iPauseState = 2;
      } else if (t->m_iPauseState == 3) {
        // Moves the start by the length of the pause so progress continues where it stopped:
        // started at 100, paused at 110 and resumed at 150, it starts at 140 and has again run 10
        // ticks. This must precede ComputeTransition.
        t->m_uStartTick += in_uTick - t->m_uPauseTick;
        t->m_iPauseState = 0;
      }
      // A paused transition stays listed but delivers nothing.
      if (t->m_iPauseState != 0 || !t->ComputeTransition(in_uTick)) continue;
      // Users may have added transitions while told (at the end): find this one again.
      if (i >= io_list.Length() || io_list[i] != t) {
        VxUInt32 j = 0;
        while (j < io_list.Length() && io_list[j] != t) ++j;
        if (j == io_list.Length()) {
          VxDelete(VxMemID_Object, t);
          continue;
        }
        // Continue from the place where it was found, so that the slot cleared below is its own.
        i = j;
      }
    }
    // Cleared before the deletion, so the list does not hold a pointer to a freed transition.
    io_list[i] = nullptr;
    bCleared = true;
    VxDelete(VxMemID_Object, t);
  }
  if (!bCleared) return;
  // Closes the gaps in place and keeps the order: A, null, C becomes A, C with uKept 2. uKept
  // never passes i, so no entry is overwritten before it is read.
  VxUInt32 uKept = 0;
  for (VxUInt32 i = 0; i < io_list.Length(); ++i)
    if (io_list[i]) io_list[uKept++] = io_list[i];
  io_list.Resize(uKept);
}

void CVxTransitionManager::ProcessTransitionsList(VxUInt32 in_uBufferTick) {
  m_uLastTick = in_uBufferTick;
  // Stays set across both lists, so user callbacks can learn through ProcessingTransitions that a
  // pass is running.
  m_bProcessing = true;
  ProcessList(in_uBufferTick, m_ActiveTransitionsList_Fade);
  ProcessList(in_uBufferTick, m_ActiveTransitionsList_State);
  m_bProcessing = false;
}

void CVxTransitionManager::GetTransitionsUsage(VxUInt16& out_uFades, VxUInt16& out_uStates) const {
  // During a pass the count still includes the cleared slots of transitions that ended in it.
  out_uFades = (VxUInt16)m_ActiveTransitionsList_Fade.Length();
  out_uStates = (VxUInt16)m_ActiveTransitionsList_State.Length();
}

void CVxTransitionManager::Term() {
  for (List* pList : {&m_ActiveTransitionsList_Fade, &m_ActiveTransitionsList_State}) {
    while (!pList->IsEmpty()) {
      CVxTransition* t = (*pList)[0];
      // Taken off the list before its users are told, so a callback no longer finds it there. The
      // loop runs until the list is empty and thus also ends transitions that callbacks add to
      // this list.
      pList->Erase(0);
      t->m_fCurrentValue = t->m_fTargetInUserUnit;
      t->Deliver(t->m_fTargetInUserUnit, true);
      VxDelete(VxMemID_Object, t);
    }
    pList->Term();
  }
  // Comes after both loops, so the transitions deleted above are given back before the close. The
  // flag keeps the destructor from closing a second time after an explicit Term.
  if (m_bPoolOpen) CVxTransition::ClosePool();
  m_bPoolOpen = false;
}
