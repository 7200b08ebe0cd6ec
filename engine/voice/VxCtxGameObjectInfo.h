// CVxCtxGameObjectInfo: the game-object information a plug-in reads about where it runs (its
// game object, the emitter-listener pairs, the object's positions, its listeners and their
// distance probes), answered from a behavioural context: a voice's playback instance or a bus
// instance's mix-bus context. Without a context every answer is that of no game object.
// Audio thread, inside the plug-in's calls; no allocation.
#pragma once

#include "bus/IVxPluginInterfaces.h"

class CVxBehavioralCtx;

class CVxCtxGameObjectInfo : public VX::IVxGameObjectPluginInfo {
 public:
  // The context's game object, VX_INVALID_GAME_OBJECT without one.
  VxUInt64 GetGameObjectID() const override;
  VxUInt32 GetNumEmitterListenerPairs() const override;
  VXRESULT GetEmitterListenerPair(VxUInt32 in_uIndex, VxEmitterListenerPair& out_pair) const override;
  VxUInt32 GetNumGameObjectPositions() const override;
  // VX_InvalidParameter past the last position.
  VXRESULT GetGameObjectPosition(VxUInt32 in_uIndex, VxWorldTransform& out_position) const override;
  VxUInt32 GetGameObjectMultiPositionType() const override;
  VxReal32 GetGameObjectScaling() const override;
  bool GetListeners(VxUInt64* out_pListenerIDs, VxUInt32& io_uCount) const override;
  VXRESULT GetListenerData(VxUInt64 in_listener, VxListener& out_listener) const override;
  VXRESULT GetDistanceProbe(VxUInt64 in_listener, VxWorldTransform& out_position) const override;

 protected:
  // The context answered for, or null.
  virtual const CVxBehavioralCtx* GameObjectInfoCtx() const = 0;
};
