/*
 * Rebuilds the cached rays that lead from an emitting object to its listeners and hands them to
 * voices. A rebuild lasts as long as one VxRayBuilder: its constructor empties the arrays, the
 * hook adds its rays, and its destructor adds the object's own, feeds the built-in parameters from
 * the closest ray and notifies the emitter. Rays and categories are parallel arrays, so one index
 * means the same ray in both. A ray is judged only when the next one is added or the build ends,
 * because its caller fills it after AddRay returns. Voices then copy the rays they want through
 * GetRayVolumeData.
 */
#include "gameobjects/VxVolumeRayComponent.h"

#include "base/VxAssert.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxRTPCKey.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

// Without a filter a voice keeps only rays carrying the Api bit, so hook rays without it stay out
// until SetDefaults widens the mask. Both masks are shared by all components.
VxUInt8 CVxVolumeRayComponent::sDefaultIncludedCategories = VxRayCategory_Api;
VxUInt8 CVxVolumeRayComponent::sDefaultExcludedCategories = 0;

namespace {
constexpr VxReal32 kRadToDeg = 57.29577951f;
}

void CVxVolumeRayComponent::BuildCachedVolumeRays() {
  {
    // The inner scope ends the builder before the monitor is told, since its destructor still adds
    // rays. The hook runs first so that the object's own rays can be marked as also hooked.
    VxRayBuilder builder(this);
    if (m_pHook) m_pHook(GetOwner(), builder);
  }
  // The rays are rebuilt once the builder is done: the profiler's positions follow them.
  if (GetOwner()) VxMonitor::AddChangedGameObject(GetOwner()->ID());
}

void CVxVolumeRayComponent::SetRayBuilderHook(RayBuilderHook in_pHook) {
  if (in_pHook == m_pHook) return;
  m_pHook = in_pHook;
  // The hook is not run here: the cached rays stay those of the old one until the next
  // BuildCachedVolumeRays.
  if (CVxGameObject* pOwner = GetOwner())
    if (CVxEmitter* pEmitter = pOwner->GetComponent<CVxEmitter>()) pEmitter->NotifyPositionDirty();
}

namespace {
// What a voice's ray keeps from one frame to the next: its delta masks, by ray ID and listener.
struct KeptMasks {
  VxUInt32 uID;
  VxGameObjectID listener;
  VxUInt16 uVolume;
  VxUInt16 uFilter;
};
}  // namespace

VxReal32 CVxVolumeRayComponent::GetRayVolumeData(VxRayVolumeDataArray& io_rays, const RayFilter* in_pFilter) const {
  if (m_categories.Length() != m_rays.Length()) VX_ASSERT_MSG("m_categories.Length() == m_rays.Length()");
  // The previous rays' masks go to the frame's memory, so that the voice's array keeps its
  // storage from frame to frame (without that memory the masks start again from 0).
  const VxUInt32 uPrev = io_rays.Length();
  KeptMasks* pKept = uPrev ? VX::TempAlloc::MalignTyped<KeptMasks>(VX::TempAlloc::Type_AudioRender,
                                                                   VX::TempAlloc::Lifetime_Current, uPrev, 16, "Ray masks")
                           : nullptr;
  const VxUInt32 uKept = pKept ? uPrev : 0;
  // Copied before RemoveAll, after which the old entries can no longer be read.
  for (VxUInt32 k = 0; k < uKept; ++k)
    pKept[k] = KeptMasks{io_rays[k].ID(), io_rays[k].ListenerID(), io_rays[k].uVolumeDeltaMask, io_rays[k].uFilterDeltaMask};
  io_rays.RemoveAll();
  const VxUInt8 uIncluded = in_pFilter ? in_pFilter->uIncluded : sDefaultIncludedCategories;
  const VxUInt8 uExcluded = in_pFilter ? in_pFilter->uExcluded : sDefaultExcludedCategories;
  const VxReal32 fScale = in_pFilter ? in_pFilter->fTransmissionScale : 1.0f;
  VxReal32 fSmallest = 1e10f;
  // The assertion above only reports a mismatch; the shorter length keeps both reads inside their
  // arrays.
  const VxUInt32 n = m_rays.Length() < m_categories.Length() ? m_rays.Length() : m_categories.Length();
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUInt8 c = m_categories[i];
    // Exclusion wins over inclusion. With included 0x10 and excluded 0x20, a ray of category 0x10
    // is kept, one of 0x30 is dropped for its 0x20 bit, and one of 0x01 is dropped for lacking
    // 0x10.
    if (!(c & uIncluded) || (c & uExcluded)) continue;
    VxRayVolumeData* pDst = io_rays.AddLast();
    if (!pDst) continue;
    *pDst = VxRayVolumeData();
    pDst->CopyEmitterListenerData(m_rays[i]);
    // The delta masks follow the ray from one frame to the next.
    for (VxUInt32 k = 0; k < uKept; ++k) {
      // ID and listener must both match, since rays toward different listeners can share an ID. A
      // ray without a match keeps the masks of a default ray.
      if (pKept[k].uID == pDst->ID() && pKept[k].listener == pDst->ListenerID()) {
        pDst->uVolumeDeltaMask = pKept[k].uVolume;
        pDst->uFilterDeltaMask = pKept[k].uFilter;
        break;
      }
    }
    // Scaled in the voice's copy only, so the cached loss stays unscaled for the next voice: a
    // loss of 40 with a scale of 0.5 becomes 20 here.
    pDst->SetTransmissionLoss(pDst->TransmissionLoss() * fScale);
    if (m_rays[i].Distance() < fSmallest) fSmallest = m_rays[i].Distance();
    // Compares the new ray with those before it, leaving out the last entry, which is the ray
    // itself. A repeated pair would make the mask lookup of the next frame ambiguous.
    for (VxUInt32 k = 0; k + 1 < io_rays.Length(); ++k)
      if (io_rays[k].ListenerID() == pDst->ListenerID() && io_rays[k].ID() == pDst->ID())
        VX_ASSERT_MSG("pRayDst->ListenerID() != out_arVolumeData[i].ListenerID() || pRayDst->ID() != out_arVolumeData[i].ID()");
  }
  return fSmallest;
}

bool CVxVolumeRayComponent::SetBuiltInUsage(VxBuiltInParam in_eParam) {
  if (!(in_eParam >= BuiltInParam_Start && in_eParam < BuiltInParam_Max)) {
    VX_ASSERT_MSG("in_Param >= BuiltInParam_Start && in_Param < BuiltInParam_Max");
    return false;
  }
  // Parameters count from 1 and bits from 0: parameter 3 sets 0x0004, and parameter 9 sets 0x0100,
  // which still fits the 16-bit mask. IsUsingBuiltIn must use the same shift.
  const VxUInt16 bit = (VxUInt16)(1u << (in_eParam - 1));
  const bool bWas = (m_uBuiltInUsage & bit) != 0;
  m_uBuiltInUsage |= bit;
  return bWas;
}

void CVxVolumeRayComponent::SetBuiltInValue(VxBuiltInParam in_eParam, VxReal32 in_fValue) {
  if (!IsUsingBuiltIn(in_eParam) || !g_pGameSyncMgr || !GetOwner()) return;
  // Registry objects are the only owners that record built-in usage.
  g_pGameSyncMgr->SetBuiltInGameSyncValue(in_eParam, VxRTPCKey(static_cast<CVxRegisteredObj*>(GetOwner())), in_fValue);
}

void CVxVolumeRayComponent::UpdateBuiltInParamValues(const VxRayVolumeData& in_ray, const CVxListener& in_listener,
                                                     VxReal32 in_fDiffraction, VxReal32 in_fTransmissionLoss) {
  SetBuiltInValue(BuiltInParam_Distance, in_ray.Distance());
  SetBuiltInValue(BuiltInParam_EmitterCone, in_ray.EmitterAngle() * kRadToDeg);
  SetBuiltInValue(BuiltInParam_ListenerCone, in_ray.ListenerAngle() * kRadToDeg);
  // One computation yields both angles, so it runs when either is in use; SetBuiltInValue then
  // drops the one that is not.
  if (IsUsingBuiltIn(BuiltInParam_Azimuth) || IsUsingBuiltIn(BuiltInParam_Elevation)) {
    VxReal32 az = 0.0f, el = 0.0f;
    in_listener.ComputeSphericalCoordinates(in_ray, az, el);
    SetBuiltInValue(BuiltInParam_Azimuth, az * kRadToDeg);
    SetBuiltInValue(BuiltInParam_Elevation, el * kRadToDeg);
  }
  SetBuiltInValue(BuiltInParam_Obstruction, in_ray.Obstruction());
  SetBuiltInValue(BuiltInParam_Occlusion, in_ray.Occlusion());
  // These two come from the whole build, not from in_ray: the closest ray need not be a
  // diffraction or transmission ray.
  SetBuiltInValue(BuiltInParam_Diffraction, in_fDiffraction);
  SetBuiltInValue(BuiltInParam_TransmissionLoss, in_fTransmissionLoss);
}

// ---- Builder ----------------------------------------------------------------------------------

VxRayBuilder::VxRayBuilder(CVxVolumeRayComponent* in_pComponent) : m_pComponent(in_pComponent) {
  if (!m_pComponent) VX_ASSERT_MSG("pRayComponent != nullptr");
  m_pComponent->m_rays.RemoveAll();
  m_pComponent->m_categories.RemoveAll();
  m_pComponent->m_hookListeners.RemoveAll();
}

VxRayBuilder::~VxRayBuilder() {
  // Closes the hook's last ray, so that its listener is in the hook set before BuildApiRays looks
  // there.
  SubmitLast(true);
  CVxGameObject* pOwner = m_pComponent->GetOwner();
  CVxEmitter* pEmitter = pOwner ? pOwner->GetComponent<CVxEmitter>() : nullptr;
  if (!pEmitter) VX_ASSERT_MSG("pEmitter");
  if (pEmitter && m_pComponent->m_bBuildApiRays) {
    // An object without its own connected-listeners component uses the default one.
    const CVxConnectedListeners* pConnected = pOwner->GetComponent<CVxConnectedListeners>();
    BuildApiRays(*pEmitter, pConnected ? pConnected : CVxConnectedListeners::GetDefault());
  }
  SubmitLast(true);
  // The index stays -1 when no ray was allowed to feed the parameters; they then keep their
  // earlier values.
  if (m_iClosest >= 0 && m_pComponent->UsingAnyBuiltIn()) {
    const VxRayVolumeData& ray = m_pComponent->m_rays[(VxUInt32)m_iClosest];
    // A smallest diffraction still at its starting maximum means that no included ray had a
    // diffraction category, and it is passed on as 0.
    if (const CVxListener* pListener = CVxListener::GetListenerData(ray.ListenerID()))
      m_pComponent->UpdateBuiltInParamValues(ray, *pListener, m_fSmallestDiffraction == 3.4028235e38f ? 0.0f : m_fSmallestDiffraction,
                                             m_fTransmissionLoss);
  }
  if (pEmitter) pEmitter->NotifyPositionUpdated();
}

VxRayVolumeData* VxRayBuilder::AddRay(VxUInt8 in_uCategory, bool in_bInclude) {
  auto& rays = m_pComponent->m_rays;
  auto& cats = m_pComponent->m_categories;
  if (rays.Length() != cats.Length()) VX_ASSERT_MSG("pRayComponent->m_rays.Length() == pRayComponent->m_categories.Length()");
  // Must come before the new ray is appended: the previous ray is filled by now, the new one is
  // not. The flag given here is held for the new ray until the next call.
  SubmitLast(in_bInclude);
  VxRayVolumeData* pRay = rays.AddLast();  // a default ray, written once
  if (!pRay) return nullptr;
  VxUInt8* pCat = cats.AddLast();
  if (!pCat) {
    // Takes the ray back, so that the two arrays keep equal lengths after a failed append.
    rays.RemoveLast();
    return nullptr;
  }
  *pCat = in_uCategory;
  return pRay;
}

VxRayVolumeData* VxRayBuilder::AddDuplicateRay(VxUInt8 in_uCategory, VxGameObjectID in_listener, bool in_bInclude) {
  auto& rays = m_pComponent->m_rays;
  if (rays.Length() == 0) {
    VX_ASSERT_MSG("pRayComponent->m_rays.Length() > 0");
    return nullptr;
  }
  const VxUInt32 uLast = rays.Length() - 1;
  VxRayVolumeData* pRay;
  if (rays.Length() < rays.Reserved()) {
    // The array does not move: the new ray copies the last one in place.
    pRay = AddRay(in_uCategory, in_bInclude);
    if (!pRay) return nullptr;
    pRay->CopyEmitterListenerData(rays[uLast]);
  } else {
    // Adding may move the storage, and a reference to the last ray would then dangle, hence the
    // copy by value.
    const VxRayVolumeData last = rays[uLast];
    pRay = AddRay(in_uCategory, in_bInclude);
    if (!pRay) return nullptr;
    pRay->CopyEmitterListenerData(last);
  }
  // Set after the copy, which brings the source's listener with it.
  pRay->SetListenerID(in_listener);
  return pRay;
}

void VxRayBuilder::Reserve(VxUInt32 in_uMoreRays) {
  auto& rays = m_pComponent->m_rays;
  auto& cats = m_pComponent->m_categories;
  // Counts the rays already present: with 3 held and 4 asked for, room for 7 is wanted.
  const VxUInt32 uWanted = rays.Length() + in_uMoreRays;
  if (rays.Reserved() < uWanted) rays.Reserve(uWanted);
  if (cats.Reserved() < uWanted) cats.Reserve(uWanted);
}

void VxRayBuilder::SubmitLast(bool in_bInclude) {
  const auto& rays = m_pComponent->m_rays;
  const auto& cats = m_pComponent->m_categories;
  // AddRay closes the previous ray before it appends, so at most one ray is waiting here. Calling
  // again without a new ray changes only the include flag.
  for (; m_uSubmitted < rays.Length(); ++m_uSubmitted) {
    const VxRayVolumeData& r = rays[m_uSubmitted];
    if (!m_bHookListenerSet || r.ListenerID() != m_lastHookListener) {
      // Remembered only once in the set, so that a failed insertion is tried again.
      m_bHookListenerSet = m_pComponent->m_hookListeners.Set(r.ListenerID()) != nullptr;
      m_lastHookListener = r.ListenerID();
    }
    if (!m_bLastInclude) continue;
    // The strict comparison lets the earlier of two equally distant rays win.
    if (r.Distance() < m_fClosestDistance) {
      m_fClosestDistance = r.Distance();
      m_iClosest = (VxInt32)m_uSubmitted;
    }
    const VxUInt8 c = m_uSubmitted < cats.Length() ? cats[m_uSubmitted] : 0;
    if ((c & (VxRayCategory_Diffraction | VxRayCategory_Diffraction2)) && r.Diffraction() < m_fSmallestDiffraction)
      m_fSmallestDiffraction = r.Diffraction();
    // Unlike diffraction, no minimum is kept: the last included transmission ray decides.
    if (c & VxRayCategory_Transmission) m_fTransmissionLoss = r.TransmissionLoss();
  }
  m_bLastInclude = in_bInclude;
}

void VxRayBuilder::BuildApiRays(CVxEmitter& in_emitter, const CVxConnectedListeners* in_pConnected) {
  if (!m_pComponent->m_bBuildApiRays) VX_ASSERT_MSG("pRayComponent->m_bBuildApiRays");
  if (!in_pConnected) return;
  // The object's listeners: those it sends to directly, and those its aux sends name. Only the
  // first ones feed the built-in parameters.
  const VxListenerSet& direct = in_pConnected->GetUserAssocs().GetListeners();
  const VxListenerSet& all = in_pConnected->GetListeners();
  const VxPositionStore& store = in_emitter.GetPosition();
  const VxUInt32 n = store.GetNumPosition();
  for (VxUInt32 l = 0; l < all.Length(); ++l) {
    const VxGameObjectID listener = all[l];
    CVxListener* pListener = CVxListener::GetListenerData(listener);
    if (!pListener) continue;
    // Settled before this listener's own rays are added, because SubmitLast enters their listener
    // into the same set and a second position would otherwise look hooked.
    const VxUInt8 uCategory = (VxUInt8)(VxRayCategory_Api | (m_pComponent->m_hookListeners.Exists(listener) ? VxRayCategory_ApiAlsoHooked : 0));
    const bool bInclude = direct.Exists(listener) != nullptr;
    // Two positions and three listeners with a component give six rays, grouped by listener. A ray
    // that cannot be added is skipped and the following ones are still tried.
    for (VxUInt32 i = 0; i < n; ++i) {
      VxGameRayParams p;
      store.GetGameRayParams(listener, i, p);
      VxRayVolumeData* pRay = AddRay(uCategory, bInclude);
      if (!pRay) continue;
      const VxChannelEmitter& pos = store.GetPositions()[i];
      pRay->UpdateRay(pos.position, p, listener, pos.uInputChannels, i);
      // Needs the position and listener that UpdateRay has just written, and must be done before
      // the next AddRay, which reads the distance.
      pListener->ComputeRayDistanceAndAngles(in_emitter, *pRay);
    }
  }
}
