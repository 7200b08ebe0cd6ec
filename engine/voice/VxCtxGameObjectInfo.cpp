/*
 * Answers a plug-in's questions about its game object from the behavioural context that the
 * derived class supplies through GameObjectInfoCtx. The context is fetched anew in each query and
 * nothing is kept between calls. Position and scaling queries go from the context to its
 * registered object and on to that object's emitter, while ray, listener and probe queries are
 * handed to the context itself. Where a link is missing, the query gives a neutral value or an
 * error code.
 */
#include "voice/VxCtxGameObjectInfo.h"

#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxRegisteredObj.h"
#include "playback/VxBehavioralCtx.h"

namespace {
// Null when there is no context, no game object or no emitter on it, so callers need only one
// test.
const CVxEmitter* EmitterOf(const CVxBehavioralCtx* in_pCtx) {
  const CVxRegisteredObj* pObj = in_pCtx ? in_pCtx->GetGameObjectPtr() : nullptr;
  return pObj ? pObj->GetEmitter() : nullptr;
}
}  // namespace

VxUInt64 CVxCtxGameObjectInfo::GetGameObjectID() const {
  const CVxBehavioralCtx* pCtx = GameObjectInfoCtx();
  const CVxRegisteredObj* pObj = pCtx ? pCtx->GetGameObjectPtr() : nullptr;
  return pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT;
}

VxUInt32 CVxCtxGameObjectInfo::GetNumEmitterListenerPairs() const {
  VxUInt32 n = 0;
  // GetRays reports the number of pairs through n, which stays 0 without a context.
  if (const CVxBehavioralCtx* pCtx = GameObjectInfoCtx()) pCtx->GetRays(n);
  return n;
}

VXRESULT CVxCtxGameObjectInfo::GetEmitterListenerPair(VxUInt32 in_uIndex, VxEmitterListenerPair& out_pair) const {
  const CVxBehavioralCtx* pCtx = GameObjectInfoCtx();
  return pCtx ? pCtx->GetEmitterListenerPair(in_uIndex, out_pair) : VX_Fail;
}

VxUInt32 CVxCtxGameObjectInfo::GetNumGameObjectPositions() const {
  const CVxEmitter* pEmitter = EmitterOf(GameObjectInfoCtx());
  return pEmitter ? pEmitter->GetPosition().GetNumPosition() : 0;
}

VXRESULT CVxCtxGameObjectInfo::GetGameObjectPosition(VxUInt32 in_uIndex, VxWorldTransform& out_position) const {
  const CVxEmitter* pEmitter = EmitterOf(GameObjectInfoCtx());
  // The emitter is tested first because the range check reads through it. With 3 positions, index
  // 2 passes and index 3 is refused; a refusal leaves out_position untouched. Without an emitter
  // the count above is 0, so a loop up to it never gets here.
  if (!pEmitter || in_uIndex >= pEmitter->GetPosition().GetNumPosition()) return VX_InvalidParameter;
  out_position = pEmitter->GetPosition().GetPositions()[in_uIndex].position;
  return VX_Success;
}

VxUInt32 CVxCtxGameObjectInfo::GetGameObjectMultiPositionType() const {
  const CVxEmitter* pEmitter = EmitterOf(GameObjectInfoCtx());
  return pEmitter ? pEmitter->GetPosition().GetMultiPositionType() : 0;
}

VxReal32 CVxCtxGameObjectInfo::GetGameObjectScaling() const {
  const CVxEmitter* pEmitter = EmitterOf(GameObjectInfoCtx());
  // The fallback is 1 rather than 0, so that a distance multiplied or divided by it stays
  // unchanged.
  return pEmitter ? pEmitter->GetScalingFactor() : 1.0f;
}

bool CVxCtxGameObjectInfo::GetListeners(VxUInt64* out_pListenerIDs, VxUInt32& io_uCount) const {
  const CVxBehavioralCtx* pCtx = GameObjectInfoCtx();
  // Having no context counts as a successful answer with zero listeners, unlike the two queries
  // below, which return VX_Fail. The ID array is not written.
  if (!pCtx) {
    io_uCount = 0;
    return true;
  }
  return pCtx->GetListeners(out_pListenerIDs, io_uCount);
}

VXRESULT CVxCtxGameObjectInfo::GetListenerData(VxUInt64 in_listener, VxListener& out_listener) const {
  const CVxBehavioralCtx* pCtx = GameObjectInfoCtx();
  if (!pCtx) return VX_Fail;
  // The context fills the listener's three fields one by one; without a context the caller's
  // structure keeps its old values.
  return pCtx->GetListenerData(in_listener, out_listener.position, out_listener.fScalingFactor, out_listener.bSpatialized);
}

VXRESULT CVxCtxGameObjectInfo::GetDistanceProbe(VxUInt64 in_listener, VxWorldTransform& out_position) const {
  const CVxBehavioralCtx* pCtx = GameObjectInfoCtx();
  return pCtx ? pCtx->GetDistanceProbe(in_listener, out_position) : VX_Fail;
}
