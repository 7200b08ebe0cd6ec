// CVxFxBaseStateAware: the state part of an effect definition, on the generic state-aware base.
// It keeps the state data only when an effect has any (the state groups the effect follows, each a
// member of its group in the state manager, and the state properties), tells the definition which
// properties states drive, and forwards each change of a group's value in force (at once, or at
// each step of the group's transition fade) to every running instance of the effect. The state
// data is allocated in category "Structure" while the state chunk is read (bank thread, global
// lock); state changes and fade steps arrive on the audio thread and allocate nothing here.
#pragma once

#include "base/VxTypes.h"
#include "gamesync/VxStateAwareStorage.h"

class PluginRTPCSub;
class CVxFxBase;

class CVxFxBaseStateAware : public CVxStateAwareStorage<> {
 public:
  typedef VxStatePropertyArray StateProperties;
  typedef VxStateChunkList StateChunks;

  CVxFxBaseStateAware() {}
  ~CVxFxBaseStateAware() override;

  // An effect accepts every state fade; nothing is counted for it.
  bool StateTransitionAdded() override { return true; }
  void StateTransitionRemoved() override {}

  // With state properties and groups: each property's accumulation type becomes the definition's
  // (an absent property is added at its accumulation base).
  void StatePropertiesChanged() override;
  // StatePropertiesChanged, then every running instance rebuilds every driven property.
  void UpdateStateParamTargets() override;
  void NotifyStateParamTargets() override;
  // One group's value in force moved from in_fOld to in_fNew: every instance applies it as that
  // group's contribution (a difference, or a replaced share for multiplicative and maximum ones).
  void PushStateParamUpdate(VxUInt16 in_propertyID, VxUInt8 in_accum, VxUInt32 in_stateGroupID, VxReal32 in_fOld,
                            VxReal32 in_fNew, bool in_bFadeEnded) override;

  // For the first state property with this ID: folds every group's value in force into io_fValue
  // with the property's rule (exclusive folds as additive), telling the instance each group's
  // share, and gives the property's accumulation type. False without such a property or without
  // groups. Allocates nothing beyond the instance's reserved records.
  bool GetStateParamValues(PluginRTPCSub* in_pTarget, VxUInt16 in_propertyID, VxUInt8& out_accum,
                           VxReal32& io_fValue) const;

 private:
  CVxFxBase& Fx();
};
