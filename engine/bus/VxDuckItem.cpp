/*
 * Moves one decibel value over time and tells the ducked bus about each change. StartTransition
 * either retargets the running transition, starts a new one or applies the value at once; the
 * values then arrive through TransUpdateValue, which stores them and has the bus refresh its
 * ducked volume. Init must come first, since TransUpdateValue uses the bus pointer unchecked, and
 * Term must run before the item goes away while a transition still refers to it.
 */
#include "bus/VxDuckItem.h"

#include "base/VxAssert.h"
#include "bus/VxBus.h"
#include "gamesync/VxTransitionManager.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
constexpr VxUInt32 kDuckDeltaType = 17;
}

VXRESULT CVxDuckItem::Init(CVxBus* in_pBus) {
  VX_ASSERT(in_pBus && "in_pBusNode");
  m_pDuckedBus = in_pBus;
  m_pvVolumeTransition = nullptr;
  m_fCurrentDb = 0.f;
  m_bReleasing = false;
  return VX_Success;
}

VXRESULT CVxDuckItem::Term() {
  VX_ASSERT((m_pvVolumeTransition == nullptr || g_pTransitionManager) && "m_pvVolumeTransition == nullptr || g_pTransitionManager");
  // Takes this item off the transition's users, so that the transition cannot call back into an
  // item that is gone.
  if (m_pvVolumeTransition && g_pTransitionManager) g_pTransitionManager->RemoveTransitionUser(m_pvVolumeTransition, this);
  m_pvVolumeTransition = nullptr;
  return VX_Success;
}

void CVxDuckItem::StartTransition(VxReal32 in_fTarget, VxValueMeaning in_eMeaning, VxCurveInterpolation in_eCurve,
                                  VxInt32 in_iTimeMs, VxUInt32 in_eProp) {
  CVxTransitionManager* pMgr = g_pTransitionManager;
  if (!pMgr) return;
  if (m_pvVolumeTransition) {
    // The value handed over is the item's absolute end value; an offset retarget would add it to
    // the running target and duck twice.
    pMgr->ChangeParameter(m_pvVolumeTransition, in_eProp, in_fTarget, in_iTimeMs, in_eCurve, VxValueMeaning_Absolute);
    return;
  }
  VxReal32 fEnd = 0.f;
  if (in_eMeaning == VxValueMeaning_Absolute || in_eMeaning == VxValueMeaning_Offset)
    fEnd = in_fTarget;
  else if (in_eMeaning != VxValueMeaning_Default)
    VX_ASSERT(!"Invalid Meaning type");
  // Nothing to fade over, so the end value goes through the same path as a transition's last step,
  // including the CheckDuck call there. For example, a target of -6 while already at -6 creates no
  // transition.
  if (fEnd == m_fCurrentDb || in_iTimeMs <= 0) {
    TransUpdateValue(in_eProp, fEnd, true);
    return;
  }
  // Starts from the current value, not from 0, so a new fade continues where the last one left
  // off.
  TransitionParameters params(this, in_eProp, m_fCurrentDb, fEnd, in_iTimeMs, in_eCurve, kDuckDeltaType, true, true, false);
  m_pvVolumeTransition = pMgr->AddTransitionToList(params, CVxTransitionManager::TransitionCategory_Fade);
  // If the transition could not be made, the item jumps to its end value rather than staying at
  // the old one.
  if (!m_pvVolumeTransition) TransUpdateValue(in_eProp, fEnd, true);
}

void CVxDuckItem::TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) {
  const VxUInt32 eProp = (VxUInt32)in_eTarget;
  // Read before the item changes, because the push below needs the difference: a bus going from -3
  // to -9 is reported with the value -9 and the delta -6.
  const VxReal32 fBefore = m_pDuckedBus->GetDuckedVolume(eProp);
  m_fCurrentDb = in_fValue;
  // The bus has to take in the new value before its ducked volume is read again, or the difference
  // would come out as 0.
  m_pDuckedBus->DuckItemChanged(eProp);
  const VxReal32 fAfter = m_pDuckedBus->GetDuckedVolume(eProp);
  if (in_bIsTerminated) {
    // A fade back ends on exactly 0 dB, whatever the curve's last step gave.
    if (m_bReleasing) {
      m_fCurrentDb = 0.f;
      m_pDuckedBus->DuckItemChanged(eProp);
    }
    // The transition is finished, so the pointer is dropped: the next StartTransition then makes a
    // new one instead of retargeting this one, and Term has nothing to leave.
    m_pvVolumeTransition = nullptr;
    m_bReleasing = false;
    // Called once the item is idle again, with both the transition pointer and the releasing flag
    // already reset.
    m_pDuckedBus->CheckDuck();
  }
  if (fAfter != fBefore)
    m_pDuckedBus->PushBusParamUpdate(eProp, VxParamUpdateSrcType_Duck, m_pDuckedBus->ID(), fAfter, fAfter - fBefore);
}
