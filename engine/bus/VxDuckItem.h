// CVxDuckItem: the contribution (dB) of one ducking bus to one ducked property of a bus, moved
// by a transition of the transition manager. Owned by the ducked bus's item list; the bus is a
// back-pointer. Audio thread under the global lock.
#pragma once

#include "base/VxResult.h"
#include "gamesync/VxRTPCKey.h"
#include "gamesync/VxTransition.h"

class CVxBus;

class CVxDuckItem : public ITransitionable {
 public:
  // No transition, 0 dB, not releasing. VX_Success.
  VXRESULT Init(CVxBus* in_pBus);
  // Leaves the running transition (the manager deletes it once it has no user). VX_Success.
  VXRESULT Term();
  // Moves towards the end value for the meaning (0: 0 dB; 1, 2: the target) in in_iTimeMs along
  // the curve in linear gain (mirrored when the value falls); a time of 0, or the current value,
  // applies at once. Without a transition manager nothing changes. Allocates the transition.
  void StartTransition(VxReal32 in_fTarget, VxValueMeaning in_eMeaning, VxCurveInterpolation in_eCurve,
                       VxInt32 in_iTimeMs, VxUInt32 in_eProp);
  // Called by the transition: stores the value and pushes the change of the bus's ducked volume.
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) override;

  CVxBus* m_pDuckedBus = nullptr;                // back-pointer
  CVxTransition* m_pvVolumeTransition = nullptr;  // the manager owns it
  VxReal32 m_fCurrentDb = 0.f;
  bool m_bReleasing = false;
};
