// CVxPBIAware: the instigator a play request names: the object whose CreatePBI makes the
// playback instances the play reaches, and which the holders of a continuing walk (continuous
// voices, play-and-continue actions) keep referenced. Nodes are instigators; so is a dynamic
// sequence, which is no node. Reference-counted by the object that implements it.
#pragma once

#include "base/VxTypes.h"

class CVxPBI;
class CVxSoundBase;
class CVxSource;
class CVxParameterNodeBase;
struct VxPBIParams;
struct PriorityInfoCurrent;

class CVxPBIAware {
 public:
  // The instance for a sound a play of this instigator reaches; null when memory fails. Audio
  // thread; allocates (category 0).
  virtual CVxPBI* CreatePBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                            const PriorityInfoCurrent& in_priority) = 0;
  // The instigator as a node (its looping, its activity count), or null for one that is no node.
  virtual CVxParameterNodeBase* InstigatorNode() = 0;
  const CVxParameterNodeBase* InstigatorNode() const { return const_cast<CVxPBIAware*>(this)->InstigatorNode(); }
  virtual VxUniqueID InstigatorID() const = 0;
  // One reference more or less on the object behind the instigator. Lock-free, except the last
  // release (the object's own).
  virtual void AddRefInstigator() = 0;
  virtual void ReleaseInstigator() = 0;

 protected:
  ~CVxPBIAware() {}
};
