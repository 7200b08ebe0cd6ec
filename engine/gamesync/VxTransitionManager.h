// CVxTransitionManager: owns every running transition, in a fade list and a state list, and
// advances both once per rendered audio buffer (before the lower engine renders it).
//
// Audio thread under the global lock; no lock of its own. AddTransitionToList and
// AddTransitionUser allocate; processing only frees ended transitions.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "gamesync/VxTransition.h"

class CVxTransitionManager {
 public:
  enum VxTransitionCategory { TransitionCategory_Fade = 0, TransitionCategory_State = 1 };

  // Opens the transitions' recycled list until Term.
  CVxTransitionManager() : m_bProcessing(false) { CVxTransition::OpenPool(); }
  ~CVxTransitionManager() { Term(); }

  // A new running transition starting at the current buffer tick (its first value comes at the
  // next pass), or null when it cannot be made (callers then apply the target directly).
  CVxTransition* AddTransitionToList(const TransitionParameters& in_params,
                                     VxTransitionCategory in_eCategory = TransitionCategory_Fade);
  // Retargets a running transition from its present value.
  void ChangeParameter(CVxTransition* in_pTransition, VxInt64 in_eTarget, VxReal32 in_fValue, VxTimeMs in_duration,
                       VxCurveInterpolation in_eCurve, VxValueMeaning in_eMeaning);
  VXRESULT AddTransitionUser(CVxTransition* in_pTransition, ITransitionable* in_pUser);
  // A transition left without users is deleted at the next pass, nobody told.
  VXRESULT RemoveTransitionUser(CVxTransition* in_pTransition, ITransitionable* in_pUser);
  void Pause(CVxTransition* in_pTransition);
  void Resume(CVxTransition* in_pTransition);
  void PauseAllStateTransitions();
  void ResumeAllStateTransitions();

  // Advances the fade list, then the state list, to the tick being rendered.
  void ProcessTransitionsList(VxUInt32 in_uBufferTick);
  bool ProcessingTransitions() const { return m_bProcessing; }
  void GetTransitionsUsage(VxUInt16& out_uFades, VxUInt16& out_uStates) const;
  // Ends every transition (users receive their targets) and frees both lists.
  void Term();

  bool Contains(const CVxTransition* in_pTransition) const;
  VxUInt32 LastProcessedTick() const { return m_uLastTick; }
  // The buffer tick new transitions start at.
  static VxUInt32 Now() { return CurrentTick(); }

 private:
  typedef VxArray<CVxTransition*, CVxTransition*> List;
  void ProcessList(VxUInt32 in_uTick, List& io_list);
  static VxUInt32 CurrentTick();

  List m_ActiveTransitionsList_Fade;
  List m_ActiveTransitionsList_State;
  bool m_bProcessing;
  VxUInt32 m_uLastTick = 0;
  bool m_bPoolOpen = true;  // the constructor opened the transitions' list; Term closes it once
};
