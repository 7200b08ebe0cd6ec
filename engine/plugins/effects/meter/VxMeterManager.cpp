/*
 * Turns the values of many meters into one game parameter value per pair of parameter and game
 * object. Register keeps the linked list sorted so that the meters of a pair sit next to each
 * other; Execute walks it, gathers each run in a Group and hands it to Push. The same walk frees
 * terminated meters. The manager deletes itself when Execute or ReleaseTerminated finds the list
 * empty, so a caller must not use its old pointer after those calls.
 */
#include "plugins/effects/meter/VxMeterManager.h"

#include <new>

#include "plugins/effects/common/VxFastDb.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/meter/VxMeterFX.h"
#include "plugins/effects/meter/VxMeterFXParams.h"
#include "soundengine/VxGlobalCallbacks.h"

CVxMeterManager* CVxMeterManager::pInstance = nullptr;

namespace {
// About the lowest float, so the first peak replaces it and a group without peaks loses to its
// power level.
constexpr VxReal32 kNoValue = -3.4028235e38f;
constexpr VxUInt32 kCurveLinear = 4;
}  // namespace

struct CVxMeterManager::Group {
  VxUInt32 uGameParamID = 0;
  VxGameObjectID gameObjectID = VX_INVALID_GAME_OBJECT;
  VxReal32 fPowerSum = 0.0f;
  VxUInt32 uPowerCount = 0;
  VxReal32 fMaxDb = kNoValue;
};

CVxMeterManager::CVxMeterManager(VX::IVxPluginMemAlloc* in_pAllocator) : m_pAllocator(in_pAllocator) {
  VX_ASSERT(pInstance == NULL);
}

CVxMeterManager* CVxMeterManager::Instance(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (!pInstance) pInstance = VX::FX::VxFxNew<CVxMeterManager>(in_pAllocator, __FILE__, __LINE__, in_pAllocator);
  return pInstance;
}

void CVxMeterManager::BehavioralExtension(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                                          void*) {
  if (!pInstance) return;
  pInstance->m_pGlobalContext = in_pContext;
  // Set before Execute runs, because the instance may be gone afterwards.
  if (in_eLocation == VxGlobalCallbackLocation_Term) pInstance->m_bTermReached = true;
  pInstance->Execute();  // may free the instance
}

void CVxMeterManager::ReleaseTerminated(CVxMeterFX* in_pMeter) {
  Unregister(in_pMeter);
  VX::FX::VxFxDelete(in_pMeter->m_pAllocator, in_pMeter);
  if (!m_pFirst) {
    pInstance = nullptr;
    VX::FX::VxFxDelete(m_pAllocator, this);
  }
}

void CVxMeterManager::Register(CVxMeterFX* in_pMeter) {
  m_lock.Lock();
  CVxMeterFX* pPrev = nullptr;
  CVxMeterFX* p = m_pFirst;
  // Stops at the first key that is not greater, so a meter with an equal key goes in front of the
  // existing one; a null p means the new meter is the last.
  while (p && KeyGreater(*p, in_pMeter->m_uGameParamID, in_pMeter->m_gameObjectID, in_pMeter->m_uNodeID)) {
    pPrev = p;
    p = p->pNextItem;
  }
  in_pMeter->pNextItem = p;
  (pPrev ? pPrev->pNextItem : m_pFirst) = in_pMeter;
  if (!p) m_pLast = in_pMeter;
  ++m_uNumMeters;
  m_lock.Unlock();
}

void CVxMeterManager::UnlinkLocked(CVxMeterFX* in_pMeter) {
  CVxMeterFX* pPrev = nullptr;
  for (CVxMeterFX* p = m_pFirst; p; pPrev = p, p = p->pNextItem) {
    if (p != in_pMeter) continue;
    (pPrev ? pPrev->pNextItem : m_pFirst) = p->pNextItem;
    if (m_pLast == p) m_pLast = pPrev;
    p->pNextItem = nullptr;
    --m_uNumMeters;
    return;
  }
}

void CVxMeterManager::Unregister(CVxMeterFX* in_pMeter) {
  m_lock.Lock();
  UnlinkLocked(in_pMeter);
  m_lock.Unlock();
}

void CVxMeterManager::Push(const Group& in_group) {
  if (in_group.uGameParamID == 0 || !m_pGlobalContext) return;
  // Two RMS meters at -6 dB add about 0.25 of power each, and the sum of 0.5 gives about -3 dB. If
  // a group mixes both modes, the larger of the peak and this level is sent.
  const VxReal32 fPower = in_group.uPowerCount ? VX::FX::FastPowerToDb(in_group.fPowerSum) : kNoValue;
  const VxReal32 fValue = in_group.fMaxDb > fPower ? in_group.fMaxDb : fPower;
  m_pGlobalContext->SetRTPCValueSync(in_group.uGameParamID, fValue, in_group.gameObjectID, 0, kCurveLinear, false);
}

void CVxMeterManager::Execute() {
  Group group;
  CVxMeterFX* pPrev = nullptr;
  for (CVxMeterFX* p = m_pFirst; p;) {
    CVxMeterFX* pNext = p->pNextItem;
    if (p->m_uGameParamID != 0) {
      // Works only because equal pairs are adjacent. The first change pushes the still empty
      // group, whose ID 0 makes Push return at once.
      if (p->m_uGameParamID != group.uGameParamID || p->m_gameObjectID != group.gameObjectID) {
        Push(group);
        group = Group();
        group.uGameParamID = p->m_uGameParamID;
        group.gameObjectID = p->m_gameObjectID;
      }
      const VxReal32 v = p->m_bTerminated ? p->m_fTermValue : p->m_fMeterValue;
      if (p->m_eMode == VxMeterMode_Peak) {
        group.fMaxDb = v > group.fMaxDb ? v : group.fMaxDb;
      } else {
        const VxReal32 fLin = VX::FX::FastDbToLin(v);
        group.fPowerSum += fLin * fLin;
        ++group.uPowerCount;
      }
    }
    // Meters with ID 0 publish nothing but still reach this point, so they are freed as well.
    if (p->m_bTerminated) {
      // Unlinked here, where no bus job can reach the list; freed through its own allocator.
      (pPrev ? pPrev->pNextItem : m_pFirst) = pNext;
      if (m_pLast == p) m_pLast = pPrev;
      --m_uNumMeters;
      VX::FX::VxFxDelete(p->m_pAllocator, p);
    } else {
      pPrev = p;
    }
    p = pNext;
  }
  // No further meter follows to trigger the last group's push, and it must happen before the
  // manager may delete itself below.
  Push(group);
  if (!m_pFirst) {
    pInstance = nullptr;
    VX::FX::VxFxDelete(m_pAllocator, this);
  }
}

bool CVxMeterManager::KeyGreater(const CVxMeterFX& in_a, VxUInt32 in_uParam, VxGameObjectID in_go, VxUInt32 in_uNode) {
  if (in_a.m_uGameParamID != in_uParam) return in_a.m_uGameParamID > in_uParam;
  if (in_a.m_gameObjectID != in_go) return in_a.m_gameObjectID > in_go;
  return in_a.m_uNodeID > in_uNode;
}
