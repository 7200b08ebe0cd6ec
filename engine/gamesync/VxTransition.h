// CVxTransition: one running fade that delivers its values to its users (ITransitionable), and
// the targets a playback fade drives. This is the user-facing part of a transition: who listens,
// what it fades, and the final delivery when it ends; the per-buffer curve evaluation belongs to
// the transition manager.
//
// Audio thread only (or the global lock held); nothing here locks. Create and Destroy allocate and
// free; every other call neither allocates nor blocks.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

// Targets of playback fades: the play fade-in, the stop fade-out, the pause fade-out and the
// resume fade-in.
enum VxTransitionTarget : VxInt32 {
  VxTransTarget_Play = 0x01000000,
  VxTransTarget_Stop = 0x02000000,
  VxTransTarget_Pause = 0x04000000,
  VxTransTarget_Resume = 0x08000000
};

// What a transition drives. TransUpdateValue receives every new value (in_bIsTerminated false
// while it runs) and once more, with in_bIsTerminated true, when the fade ends.
class ITransitionable {
 public:
  virtual void TransUpdateValue(VxInt32 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) = 0;
  virtual ~ITransitionable() {}
};

class CVxTransition {
 public:
  static constexpr VxUInt32 kMaxUsers = 8;

  // A transition of the target fading to in_fEnd; null when memory fails. Allocates.
  static CVxTransition* Create(VxInt32 in_eTarget, VxReal32 in_fEnd);
  // Frees it; its users must have left (they are not told).
  static void Destroy(CVxTransition* in_pTransition);

  // VX_Fail when the user is already registered or the table is full.
  VXRESULT AddUser(ITransitionable* in_pUser);
  // VX_Success when the user was registered and is now removed, VX_Fail otherwise.
  VXRESULT RemoveUser(ITransitionable* in_pUser);
  VxUInt32 NumUsers() const { return m_uNumUsers; }

  VxInt32 Target() const { return m_eTarget; }
  VxReal32 GetTargetValue() const { return m_fEnd; }
  // True for the pause and stop fade-outs.
  bool IsFadingOut() const { return m_eTarget == VxTransTarget_Pause || m_eTarget == VxTransTarget_Stop; }

  // Delivers an intermediate value to every user.
  void Update(VxReal32 in_fValue) { Deliver(in_fValue, false); }
  // The fade ends: every user receives the end value with in_bIsTerminated true. Users may
  // leave during the delivery; each user registered when the call starts is told once.
  void Terminate() { Deliver(m_fEnd, true); }

 private:
  CVxTransition(VxInt32 in_eTarget, VxReal32 in_fEnd) : m_eTarget(in_eTarget), m_fEnd(in_fEnd), m_uNumUsers(0) {}
  void Deliver(VxReal32 in_fValue, bool in_bIsTerminated);

  VxInt32 m_eTarget;
  VxReal32 m_fEnd;
  ITransitionable* m_apUsers[kMaxUsers];  // borrowed
  VxUInt32 m_uNumUsers;
};
