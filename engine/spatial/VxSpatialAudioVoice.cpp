/*
 * Gives a playing sound or bus its role in spatial audio: a room's reverb bus, a reflections bus,
 * an emitter, or none. Create picks the class and runs its Init, which ties the voice to a
 * component of its game object; Term undoes that tie and has to run before the destructor, which
 * asserts that the owner is gone. In between, the voice answers questions about aux sends, ray
 * categories and audible distance. It keeps no copies for this but reads the owner's current
 * parameters and looks the component up on each call.
 */
#include "spatial/VxSpatialAudioVoice.h"

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "gamesync/VxConversionTable.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxBehavioralCtx.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"

namespace {

// Rays that spatial audio's producers make for game-defined sends (room tones and the like); a
// voice whose game-defined sends are off leaves them out.
constexpr VxUInt8 kRayCategory_GameDefinedSends = 0x08;

// The order of the tests matters: the two bus roles are recognised by comparing the sound ID with
// what the object's components hold, and only a sound that is neither can become an emitter.
CVxSpatialAudioVoice* MakeVoice(CVxBehavioralCtx& in_ctx) {
  CVxRegisteredObj* pObj = in_ctx.GetGameObjectPtr();
  const VxUniqueID soundID = in_ctx.GetSoundID();
  const CVxSpatialAudioRoomComponent* pRoom = pObj ? pObj->GetComponent<CVxSpatialAudioRoomComponent>() : nullptr;
  if (pRoom && soundID == pRoom->GetAuxID()) return VxNew(VxMemID_Object, CVxSpatialAudioRoomBusCtx());
  const CVxSpatialAudioComponent* pCmpt = pObj ? pObj->GetComponent<CVxSpatialAudioComponent>() : nullptr;
  // Only an existing component is asked here. None is created for the test, so an object without
  // one can't have its sound taken for a reflections bus.
  if (pCmpt && pCmpt->IsReflectionsAuxBus(soundID)) return VxNew(VxMemID_Object, CVxSpatialAudioReflectBusCtx());
  // A sound on the listener has no place of its own among the rooms.
  if (in_ctx.HasListenerRelativeRouting() && in_ctx.Get3DPositionType() != 2)
    return VxNew(VxMemID_Object, CVxSpatialAudioEmitterVoiceCtx());
  // Sounds without listener-relative routing end here too. Create treats this null and a failed
  // allocation alike: the sound plays without a spatial voice.
  return nullptr;
}

// The last point of the curve brings the sound down to the threshold (linear gain).
bool EndsInaudible(const CVxConversionTable& in_curve) {
  // From is the distance of the point and Convert gives the gain there. A gain equal to the
  // threshold already counts as inaudible.
  return in_curve.Convert(in_curve.GetLastPoint().From) <= VxAudioLibSettings::g_fVolumeThreshold;
}

}  // namespace

// ---- Base ----------------------------------------------------------------------------------

CVxSpatialAudioVoice* CVxSpatialAudioVoice::Create(CVxBehavioralCtx* in_pCtx) {
  if (!in_pCtx || !g_bSpatialAudioInitialized) return nullptr;
  CVxSpatialAudioVoice* pVoice = MakeVoice(*in_pCtx);
  if (!pVoice) return nullptr;
  // The derived Init functions fail before they store the owner, so the voice can be deleted here
  // without Term and the destructor's assert holds.
  if (pVoice->Init(in_pCtx) != VX_Success) {
    VxDelete(VxMemID_Object, pVoice);
    return nullptr;
  }
  return pVoice;
}

CVxSpatialAudioVoice::~CVxSpatialAudioVoice() { VX_ASSERT(m_pOwner == nullptr); }

VXRESULT CVxSpatialAudioVoice::Init(CVxBehavioralCtx* in_pOwner) {
  m_pOwner = in_pOwner;
  return VX_Success;
}

CVxSpatialAudioComponent* CVxSpatialAudioVoice::GetComponent() const {
  CVxRegisteredObj* pObj = m_pOwner ? m_pOwner->GetGameObjectPtr() : nullptr;
  return pObj ? pObj->GetComponent<CVxSpatialAudioComponent>() : nullptr;
}

void CVxSpatialAudioVoice::GetRoomAuxSendsValues(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF,
                                                 VxReal32 in_fHPF) const {
  // With game-defined sends off, io_sends is left as it came.
  if (!m_pOwner || !m_pOwner->IsGameDefinedAuxEnabled()) return;
  VX_ASSERT(m_pOwner->GetGameObjectPtr() != nullptr);
  if (const CVxSpatialAudioComponent* pCmpt = GetComponent()) pCmpt->GetRoomReverbAuxSends(io_sends, in_fVolume, in_fLPF, in_fHPF);
}

// Both masks are only added to, so the caller must fill them first; the scale is overwritten. If
// transmission is already included and the voice has diffraction but not transmission, the
// category ends up in both masks and the scale is 0.
void CVxSpatialAudioVoice::GetVolumeRayCategories(VxUInt8& io_uIncluded, VxUInt8& io_uExcluded,
                                                  VxReal32& out_fTransmissionScale) const {
  VX_ASSERT(m_pOwner != nullptr);
  const bool t = HasTransmission();
  const bool d = HasDiffraction();
  io_uIncluded |= VxRayCategory_Diffraction;
  out_fTransmissionScale = 0.0f;
  if (d) {
    io_uIncluded |= VxRayCategory_Diffraction2;
    // Transmission rays the defaults ask for are replaced by the diffraction paths, unless the
    // voice takes transmission itself.
    if ((io_uIncluded & VxRayCategory_Transmission) && !t) io_uExcluded |= VxRayCategory_Transmission;
  }
  if (t) {
    io_uIncluded |= VxRayCategory_Transmission;
    out_fTransmissionScale = 1.0f;
  }
  if (m_pOwner && !m_pOwner->IsGameDefinedAuxEnabled()) io_uExcluded |= kRayCategory_GameDefinedSends;
}

// Starts from the default categories and lets the voice adjust them. The result is either null,
// when there is no voice, or the address of out_filter, so it lives only as long as the caller's
// filter.
const CVxVolumeRayComponent::RayFilter* CVxSpatialAudioVoice::GetRayFilter(const CVxSpatialAudioVoice* in_pVoice,
                                                                           CVxVolumeRayComponent::RayFilter& out_filter) {
  if (!in_pVoice) return nullptr;
  out_filter.uIncluded = CVxVolumeRayComponent::sDefaultIncludedCategories;
  out_filter.uExcluded = CVxVolumeRayComponent::sDefaultExcludedCategories;
  out_filter.fTransmissionScale = 1.0f;
  in_pVoice->GetVolumeRayCategories(out_filter.uIncluded, out_filter.uExcluded, out_filter.fTransmissionScale);
  return &out_filter;
}

bool CVxSpatialAudioVoice::HasEarlyReflectionsAuxSend(const CVxSpatialAudioVoice* in_pVoice,
                                                      const CVxRegisteredObj* in_pGameObj) {
  if (!in_pVoice || !in_pGameObj) return false;
  const CVxSpatialAudioComponent* pCmpt = in_pGameObj->GetComponent<CVxSpatialAudioComponent>();
  if (!pCmpt) return false;
  // Reflection sends count if the voice itself has reflections or the bus was set through the API.
  // If neither holds, the object can still qualify by its custom image sources below.
  if (pCmpt->HasReflectionsAuxSends() && (in_pVoice->HasReflections() || pCmpt->HasEarlyReflectionsBusFromAPI())) return true;
  return pCmpt->HasCustomImageSourceAuxSends();
}

// Reports a reflections bus set on a sound of position type 2, which MakeVoice never turns into an
// emitter, so the setting would have no effect. Objects with a room component are exempt.
void CVxSpatialAudioVoice::ReportUnsupportedSettings(const CVxBehavioralCtx& in_ctx, VxPlayingID in_playingID) {
  if (!g_bSpatialAudioInitialized || !in_ctx.HasListenerRelativeRouting() || in_ctx.Get3DPositionType() != 2) return;
  const CVxRegisteredObj* pObj = in_ctx.GetGameObjectPtr();
  if (pObj && pObj->HasComponent<CVxSpatialAudioRoomComponent>()) return;
  if (in_ctx.GetEffectiveParams().reflectionsBusID == 0) return;
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_SpatialAudio_ListenerAutomationNotSupported, VX::Monitor::ErrorLevel_Error,
                              in_playingID, pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT, in_ctx.GetSoundID());
}

// ---- Room bus ------------------------------------------------------------------------------

namespace {
CVxSpatialAudioRoomComponent* RoomComponentOf(const CVxBehavioralCtx* in_pCtx) {
  CVxRegisteredObj* pObj = in_pCtx ? in_pCtx->GetGameObjectPtr() : nullptr;
  return pObj ? pObj->GetComponent<CVxSpatialAudioRoomComponent>() : nullptr;
}

// The owner's game object's component, made when it has none (null when that fails).
CVxSpatialAudioComponent* CreateComponentOf(CVxBehavioralCtx* in_pCtx) {
  CVxRegisteredObj* pObj = in_pCtx->GetGameObjectPtr();
  VX_ASSERT(pObj != nullptr);
  return pObj ? pObj->CreateComponent<CVxSpatialAudioComponent>() : nullptr;
}
}  // namespace

VXRESULT CVxSpatialAudioRoomBusCtx::Init(CVxBehavioralCtx* in_pOwner) {
  CVxSpatialAudioRoomComponent* pRoom = RoomComponentOf(in_pOwner);
  if (!pRoom) return VX_Fail;
  // Counted only once the component is found. The base Init can't fail, so a raised count always
  // belongs to a voice that has its owner and will reach the decrement in Term.
  pRoom->IncrementActiveBusCount();
  return CVxSpatialAudioVoice::Init(in_pOwner);
}

void CVxSpatialAudioRoomBusCtx::Term() {
  // No owner means Init never completed, so there is no count to give back.
  if (!m_pOwner) return;
  if (CVxSpatialAudioRoomComponent* pRoom = RoomComponentOf(m_pOwner)) {
    VX_ASSERT(pRoom->IsAuxBusActive());
    pRoom->DecrementActiveBusCount();
  }
  // Comes last because the component above is found through m_pOwner.
  CVxSpatialAudioVoice::Term();
}

// ---- Reflections bus -----------------------------------------------------------------------

VXRESULT CVxSpatialAudioReflectBusCtx::Init(CVxBehavioralCtx* in_pOwner) {
  CVxSpatialAudioComponent* pCmpt = CreateComponentOf(in_pOwner);
  if (!pCmpt) return VX_Fail;
  // The owner is stored before the component learns of the voice, so the component never tracks
  // one without an owner. The result is ignored because the base Init always succeeds.
  CVxSpatialAudioVoice::Init(in_pOwner);
  pCmpt->TrackReflectAuxBusCtx(this);
  return VX_Success;
}

void CVxSpatialAudioReflectBusCtx::Term() {
  if (!m_pOwner) return;
  CVxSpatialAudioComponent* pCmpt = GetComponent();
  VX_ASSERT(pCmpt != nullptr);
  // Removes the pointer that Init handed to the component; left there, it would dangle once the
  // voice is deleted.
  if (pCmpt) pCmpt->UntrackReflectAuxBusCtx(this);
  CVxSpatialAudioVoice::Term();
}

void CVxSpatialAudioReflectBusCtx::GetAuxSendsValues(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF,
                                                     VxReal32 in_fHPF) {
  // A reflections bus feeds the room reverb only. The early-reflections send belongs to the
  // emitter voice, which adds it in its own version of this method.
  GetRoomAuxSendsValues(io_sends, in_fVolume, in_fLPF, in_fHPF);
}

VxUniqueID CVxSpatialAudioReflectBusCtx::GetBusID() const { return m_pOwner ? m_pOwner->GetSoundID() : 0; }

// ---- Emitter -------------------------------------------------------------------------------

VXRESULT CVxSpatialAudioEmitterVoiceCtx::Init(CVxBehavioralCtx* in_pOwner) {
  // Creates the component when the object has none, so the first spatial sound on an object is
  // what gives it one.
  CVxSpatialAudioComponent* pCmpt = CreateComponentOf(in_pOwner);
  if (!pCmpt) return VX_Fail;
  CVxSpatialAudioVoice::Init(in_pOwner);
  pCmpt->TrackVoice(this);
  return VX_Success;
}

void CVxSpatialAudioEmitterVoiceCtx::Term() {
  if (!m_pOwner) return;
  CVxSpatialAudioComponent* pCmpt = GetComponent();
  VX_ASSERT(pCmpt != nullptr);
  if (pCmpt) pCmpt->UntrackVoice(this);
  CVxSpatialAudioVoice::Term();
}

void CVxSpatialAudioEmitterVoiceCtx::ParamsUpdated() {
  if (!m_pOwner) return;
  // The voice is already tracked; this lets the component sort it again after the owner's
  // parameters changed.
  if (CVxSpatialAudioComponent* pCmpt = GetComponent()) pCmpt->UpdateTracking(this);
}

void CVxSpatialAudioEmitterVoiceCtx::GetAuxSendsValues(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF,
                                                       VxReal32 in_fHPF) {
  VX_ASSERT(m_pOwner != nullptr);
  if (!m_pOwner) return;
  // The room sends depend on the game-defined switch, but the early-reflections send below
  // doesn't, so a voice with that switch off can still feed its reflections bus.
  GetRoomAuxSendsValues(io_sends, in_fVolume, in_fLPF, in_fHPF);
  if (const CVxSpatialAudioComponent* pCmpt = GetComponent()) {
    const VxSoundParams& params = m_pOwner->GetEffectiveParams();
    // The bus volume is in decibels and the send wants a linear gain: -20 dB becomes 0.1.
    pCmpt->GetEarlyReflectionsAuxSends(io_sends, params.reflectionsBusID, VxMath::dBToLin(params.ReflectionBusVolume()));
  }
}

bool CVxSpatialAudioEmitterVoiceCtx::HasReflections() const {
  if (!m_pOwner) return false;
  const VxSoundParams& params = m_pOwner->GetEffectiveParams();
  // Needs both a bus and a volume strictly above the threshold, compared in decibels here, unlike
  // the linear threshold used for the curves.
  return params.reflectionsBusID != 0 && params.ReflectionBusVolume() > VxAudioLibSettings::g_fVolumeThresholdDB;
}

// Diffraction and transmission follow the same switch. With it on, GetVolumeRayCategories includes
// both, never excludes transmission, and sets the scale to 1.
bool CVxSpatialAudioEmitterVoiceCtx::HasDiffraction() const { return m_pOwner && m_pOwner->EnableDiffration(); }
bool CVxSpatialAudioEmitterVoiceCtx::HasTransmission() const { return m_pOwner && m_pOwner->EnableDiffration(); }

VxUniqueID CVxSpatialAudioEmitterVoiceCtx::GetReflectionsAuxBus() const {
  return m_pOwner ? m_pOwner->GetEffectiveParams().reflectionsBusID : 0;
}

// A finite distance is given only if the sound is certain to be inaudible past the end of its
// curves; otherwise it counts as unbounded. If curve 0 ends at 50 with gain 0 and there is no
// curve 1, the result is 50.
VxReal32 CVxSpatialAudioEmitterVoiceCtx::GetMaxDistance() const {
  if (!m_pOwner || !m_pOwner->_GetActiveAttenuation()) return CVxSpatialAudioComponent::kUnboundedDistance;
  const CVxConversionTable* pDry = m_pOwner->ActiveAttenuationCurve(0);
  if (!pDry || pDry->Size() == 0 || !EndsInaudible(*pDry)) return CVxSpatialAudioComponent::kUnboundedDistance;
  const CVxConversionTable* pGameAux = m_pOwner->ActiveAttenuationCurve(1);
  // A missing or empty second curve sets no condition, whereas a missing or empty first one
  // already made the distance unbounded.
  if (pGameAux && pGameAux->Size() != 0 && !EndsInaudible(*pGameAux)) return CVxSpatialAudioComponent::kUnboundedDistance;
  return pDry->GetLastPoint().From;
}
