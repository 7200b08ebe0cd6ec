// CVxTransition: one float value moved from a start to a target over a number of audio buffers
// along a fade curve, handed to its users (ITransitionable) at every step. Transitions are owned
// by the transition manager (VxTransitionManager.h), which advances them once per buffer.
//
// Audio thread only (the global lock held); nothing here locks. Creating a transition and adding
// a user allocate; every other call neither allocates nor blocks.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gamesync/VxRTPCKey.h"
#include "memory/VxBlockRecycler.h"

// Target kinds with a meaning to the manager: the playback fades.
enum VxTransitionTarget : VxInt32 {
  VxTransTarget_Play = 0x01000000,
  VxTransTarget_Stop = 0x02000000,
  VxTransTarget_Pause = 0x04000000,
  VxTransTarget_Resume = 0x08000000,
  VxTransTarget_GameSyncValue = 0x10000000,
  VxTransTarget_Unset = 0x20000000  // a constructed transition before its parameters
};
constexpr VxInt64 kVxTransTargetFadeMask = 0x0F000000;

// What a transition drives: every new value in the user's unit, with in_bIsTerminated true on the
// last call (the transition is deleted right after it; the user must forget it).
class ITransitionable {
 public:
  virtual void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) = 0;
  virtual ~ITransitionable() {}
};

// What a creator asks of a new transition.
struct TransitionParameters {
  TransitionParameters(ITransitionable* in_pUser, VxInt64 in_eTarget, VxReal32 in_fStart, VxReal32 in_fTarget,
                       VxTimeMs in_lDuration, VxCurveInterpolation in_eCurve, VxUInt32 in_eDeltaReason, bool in_bdBs,
                       bool in_bUseReciprocalCurve, bool in_bFiltered)
      : pUser(in_pUser), eTarget(in_eTarget), fStartValue(in_fStart), fTargetValue(in_fTarget),
        lDuration(in_lDuration), eFadeCurve(in_eCurve), eDeltaReason(in_eDeltaReason), bdBs(in_bdBs),
        bUseReciprocalCurve(in_bUseReciprocalCurve), bFiltered(in_bFiltered) {}
  ITransitionable* pUser;
  VxInt64 eTarget;
  VxReal32 fStartValue;  // in the user's unit (decibels when bdBs)
  VxReal32 fTargetValue;
  VxTimeMs lDuration;  // milliseconds
  VxCurveInterpolation eFadeCurve;
  VxUInt32 eDeltaReason;
  bool bdBs;                 // the curve runs on linear gains; users receive decibels
  bool bUseReciprocalCurve;  // mirror the curve when the value decreases
  bool bFiltered;            // one-pole smoothing toward the target instead of the curve
};

namespace VxInterpolation {
// The fade curve's value at progress t (0..1) from in_fStart to in_fTarget (0 and an assertion for
// a curve outside 0..8).
VxReal32 InterpolateNoCheck(VxReal32 in_t, VxReal32 in_fStart, VxReal32 in_fTarget, VxCurveInterpolation in_eCurve);
}  // namespace VxInterpolation

class CVxTransition : public VxRecycledNew<CVxTransition, VxMemID_Object> {
 public:
  CVxTransition();
  ~CVxTransition();
  CVxTransition(const CVxTransition&) = delete;
  CVxTransition& operator=(const CVxTransition&) = delete;

  // A stand-alone transition of the target that ends on in_fEnd, driven by its owner through
  // Update and Terminate (not by the manager); null when memory fails. Allocates.
  static CVxTransition* Create(VxInt64 in_eTarget, VxReal32 in_fEnd);
  static void Destroy(CVxTransition* in_pTransition);

  // Transitions are made and ended with every fade: VxNew(VxMemID_Object, CVxTransition()) takes
  // a recycled block while the list is open (the transition manager opens it when it is made and
  // closes it at its Term) and VxDelete / Destroy give it back, so that once the list has grown
  // to the most fades alive at once, a fade allocates nothing.
  static void OpenPool();
  static void ClosePool();

  // Sets every parameter from the creator's record; adds the first user. VX_Fail when the users
  // array cannot grow. Allocates.
  VXRESULT InitParameters(const TransitionParameters& in_params, VxUInt32 in_uStartTick);
  // Computes the value of the tick and hands it to every user; true when the transition ended.
  bool ComputeTransition(VxUInt32 in_uTick);
  void UpdateFilteringCoeff(VxTimeMs in_ms);
  static VxReal32 ComputeFilteringCoeff(VxTimeMs in_ms);
  // Milliseconds to buffer ticks, rounded up; 0 for a duration of 0 or less.
  static VxUInt32 Convert(VxTimeMs in_ms);
  void Pause();
  void Resume();
  bool IsFadingOut() const { return m_eTarget == VxTransTarget_Pause || m_eTarget == VxTransTarget_Stop; }
  VxReal32 GetTargetValue() const { return m_fTargetValue; }
  VxUInt32 GetDurationInBufferTick() const { return m_uDuration; }
  // Buffer ticks still to run at the tick (0 once its end is due).
  VxUInt32 RemainingTicks(VxUInt32 in_uNow) const {
    const VxUInt32 uElapsed = in_uNow > m_uStartTick ? in_uNow - m_uStartTick : 0;
    return uElapsed < m_uDuration ? m_uDuration - uElapsed : 0;
  }
  void Offset(VxInt32 in_iTicks);

  // VX_Fail when the user is already registered or the array cannot grow. May allocate.
  VXRESULT AddUser(ITransitionable* in_pUser);
  // The last user takes the removed one's place. VX_Fail when it was not a user.
  VXRESULT RemoveUser(ITransitionable* in_pUser);
  VxUInt32 NumUsers() const { return m_users.Length(); }

  VxInt64 Target() const { return m_eTarget; }
  VxReal32 GetCurrentValue() const { return m_fCurrentValue; }
  VxCurveInterpolation GetCurve() const { return m_eCurve; }
  VxInt32 GetPauseState() const { return m_iPauseState; }

  // Delivery by an owner that drives the transition itself: an intermediate value, or the end
  // (the target value, with in_bIsTerminated true). Users may leave during a delivery.
  void Update(VxReal32 in_fValue) { Deliver(in_fValue, false); }
  void Terminate() { Deliver(m_fTargetInUserUnit, true); }

 private:
  friend class CVxTransitionManager;
  void Deliver(VxReal32 in_fValue, bool in_bIsTerminated);

  VxInt64 m_eTarget;
  VxReal32 m_fStartValue;   // linear
  VxReal32 m_fTargetValue;  // linear
  VxReal32 m_fCurrentValue;
  VxReal32 m_fTargetInUserUnit;
  VxUInt32 m_uStartTick;
  VxUInt32 m_uDuration;
  VxReal32 m_fProgress;
  VxUInt32 m_uPauseTick;
  // Borrowed. A fade has one or two users (a voice, a hand-over that carries it on): they sit
  // inside the transition, and only more go to the heap.
  VxArray<ITransitionable*, ITransitionable*, VxHybridAllocator<2 * sizeof(ITransitionable*)>, VxGrowByPolicy_Hybrid<2>>
      m_users;
  VxCurveInterpolation m_eCurve;
  VxInt32 m_iPauseState;  // 0 running, 1 pause requested, 2 paused, 3 resume requested
  VxUInt8 m_uFlags;       // bit 0 in decibels, bit 1 filtered
  VxReal32 m_fFilterCoeff;
  VxUInt32 m_eDeltaReason;
};

// Transitions go back to their recycled list (see CVxTransition::operator new).
inline void VxDelete(VxMemID, CVxTransition* in_pTransition) { CVxTransition::Destroy(in_pTransition); }
