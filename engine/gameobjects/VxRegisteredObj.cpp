/*
 * Keeps an object's solo and mute marks in one packed word and mirrors the explicit ones in the
 * registry's engine-wide counts. Word and count change together, and only on a real transition. An
 * explicit solo travels along the emitter-listener paths as one step up or down on each visited
 * object's implicit count, while UpdateImplicitSolo recomputes that count from scratch for a
 * single object. The listener lookups fall back from the object's own component to the shared
 * default and then to an empty set.
 */
#include "gameobjects/VxRegisteredObj.h"

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"

CVxRegisteredObj::~CVxRegisteredObj() {
  // The profiler forgets the object (and, for a listener, what it knew of it as one).
  VxDeltaMonitorEnabled::LogGameObjectDestroyed(ID(), GetListener() != nullptr);
  m_gameSyncScope.RemoveGameSyncScope(VxRTPCKey(this));
}

const CVxConnectedListeners* CVxRegisteredObj::GetComponentOrDefault() const {
  if (const CVxConnectedListeners* p = GetConnectedListeners()) return p;
  return CVxConnectedListeners::GetDefault();
}

const VxListenerSet& CVxRegisteredObj::GetListeners() const {
  static const VxListenerSet s_empty;
  const CVxConnectedListeners* p = GetComponentOrDefault();
  return p ? p->GetListeners() : s_empty;
}

VxUInt32 CVxRegisteredObj::GetNumEmitterListenerPairs() const {
  const CVxEmitter* pEmitter = GetEmitter();
  if (!pEmitter) return 0;
  return GetListeners().Length() * pEmitter->GetPosition().GetNumPosition();
}

void CVxRegisteredObj::UpdateBuiltIn(VxBuiltInParam in_eParam) {
  if (in_eParam < BuiltInParam_Max) m_uBuiltInUsed |= 1u << in_eParam;
  CVxEmitter* pEmitter = GetEmitter();
  if (!pEmitter) return;
  CVxVolumeRayComponent* pRays = CreateComponent<CVxVolumeRayComponent>();
  if (!pRays) return;
  // Both conditions are needed to stop here: with a positive answer but uncached positions, the
  // rays are still rebuilt, and the emitter is told only after that.
  if (pRays->SetBuiltInUsage(in_eParam) && pEmitter->IsPositionCached()) return;
  pRays->BuildCachedVolumeRays();
  pEmitter->NotifyPositionUpdated();
}

void CVxRegisteredObj::PostMonitoringFlags() const {
  VxMonitor::Monitor_ObjectRegistration(VxMonitorData::MakeObjRegFlags(true, IsSoloExplicit(), IsSoloImplicit(), IsMute(), false),
                                        ID(), "");
}

void CVxRegisteredObj::MuteGameObject(bool in_bMute, bool in_bNotify) {
  // Without this test a repeated mute would count the same object twice, and one unmute could not
  // bring the count back.
  if (IsMute() == in_bMute) return;
  if (in_bMute) {
    m_uMonitoringMuteSolo |= kMuteBit;
    ++CVxRegistryMgr::g_uMuteGameObjCount;
  } else {
    m_uMonitoringMuteSolo &= ~kMuteBit;
    // ResetMonitoringMuteSolo zeroes the counts but leaves the objects' marks, so an unmute can
    // arrive at 0; a plain decrement would wrap to 0xFFFFFFFF.
    if (CVxRegistryMgr::g_uMuteGameObjCount) --CVxRegistryMgr::g_uMuteGameObjCount;
  }
  if (in_bNotify) PostMonitoringFlags();
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}

void CVxRegisteredObj::SoloGameObject(bool in_bSolo, bool in_bNotify) {
  if (IsSoloExplicit() == in_bSolo) return;
  if (in_bSolo) {
    m_uMonitoringMuteSolo |= kSoloBit;
    ++CVxRegistryMgr::g_uSoloGameObjCount;
  } else {
    m_uMonitoringMuteSolo &= ~kSoloBit;
    if (CVxRegistryMgr::g_uSoloGameObjCount) --CVxRegistryMgr::g_uSoloGameObjCount;
  }
  PropagateImplicitSolo(in_bNotify);
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}

namespace {
// Every object on the emitter-listener paths through the object, itself included.
void WalkPaths(CVxRegisteredObj* in_pObj, VxEmitterListenerPathTraversal& io_walk) {
  io_walk.Forwards(in_pObj);
  io_walk.Backwards(in_pObj);
}
}  // namespace

void CVxRegisteredObj::PropagateImplicitSolo(bool in_bNotify) {
  VxEmitterListenerPathTraversal walk;
  WalkPaths(this, walk);
  // The direction is read from the mark itself, so SoloGameObject must change the bit before it
  // calls here.
  const bool bSolo = IsSoloExplicit();
  walk.ApplyOp([&](CVxGameObject* in_p) { static_cast<CVxRegisteredObj*>(in_p)->SetImplicitSolo(bSolo, in_bNotify); });
}

void CVxRegisteredObj::UpdateImplicitSolo(bool in_bNotify) {
  VxEmitterListenerPathTraversal walk;
  WalkPaths(this, walk);
  VxUInt32 uCount = 0;
  // If the paths reach four objects and two are explicitly soloed, the count becomes 2; the mute
  // and explicit bits stay as they were.
  walk.ApplyOp([&](CVxGameObject* in_p) { uCount += static_cast<CVxRegisteredObj*>(in_p)->IsSoloExplicit() ? 1u : 0u; });
  m_uMonitoringMuteSolo = (m_uMonitoringMuteSolo & ~kImplicitMask) | (uCount & kImplicitMask);
  if (in_bNotify) PostMonitoringFlags();
}

void CVxRegisteredObj::ClearImplicitSolo(bool in_bNotify) {
  if (!IsSoloImplicit()) return;
  m_uMonitoringMuteSolo &= ~kImplicitMask;
  if (in_bNotify) PostMonitoringFlags();
}

void CVxRegisteredObj::SetImplicitSolo(bool in_bSolo, bool in_bNotify) {
  const VxUInt32 uCount = m_uMonitoringMuteSolo & kImplicitMask;
  if (in_bSolo) {
    // One more step from 0x3FFFFFFF would carry into 0x40000000, the explicit-solo bit.
    if (uCount == kImplicitMask) return;  // saturated: a count that wrapped would unsolo
    m_uMonitoringMuteSolo += 1;
  } else {
    // A walk that memory left short when the solo was set may have skipped the object.
    if (uCount == 0) return;
    m_uMonitoringMuteSolo -= 1;
  }
  if (in_bNotify) PostMonitoringFlags();
}
