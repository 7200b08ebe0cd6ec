/*
 * Chooses which child of a random or sequence container plays next and starts it, either one child
 * per play or as a walk through several. A bank record or the setters fill the settings and the
 * playlist; a play then goes from PlayInternal to PlayStep, PlayContinuous or PlayTriggerRate,
 * which ask GetNextToPlay or GetNextToPlayContinuous for a child. The choice reads and updates a
 * selection state, which is global, held per game object, or owned by one walk. States hold
 * positions and weight sums of the current playlist, so changing the list, or a setting they
 * depend on, ends in ResetSpecificInfo.
 */
#include "containers/VxRanSeqCntr.h"

#include <cmath>

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "base/VxRandom.h"
#include "containers/VxContainerInfo.h"
#include "containers/VxPlayList.h"
#include "gameobjects/VxModifiedNodes.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxContinuationList.h"
#include "playback/VxContinuousPBI.h"
#include "events/VxURenderer.h"
#include "playback/VxPlayingMgr.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

namespace {

VxGameObjectID GameObjIDOf(const CVxRegisteredObj* in_pGameObj) {
  return in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
}

// Checks the type before casting, so a state of the other kind is treated by callers as no state
// at all.
CVxRandomInfo* AsRandom(CVxContainerBaseInfo* in_pInfo) {
  return in_pInfo && in_pInfo->Type() == CVxContainerBaseInfo::Type_Random ? static_cast<CVxRandomInfo*>(in_pInfo) : nullptr;
}
CVxSequenceInfo* AsSequence(CVxContainerBaseInfo* in_pInfo) {
  return in_pInfo && in_pInfo->Type() == CVxContainerBaseInfo::Type_Sequence ? static_cast<CVxSequenceInfo*>(in_pInfo)
                                                                              : nullptr;
}

}  // namespace

// ---- Life ------------------------------------------------------------------------------------

CVxRanSeqCntr::CVxRanSeqCntr(VxUniqueID in_uID, VxContainerMode in_eMode)
    : CVxContainerBase(in_uID), m_eMode((VxUInt8)in_eMode) {}

// Null when memory or Init fails. A node that fails Init is given up through Release, like any
// other reference on it, so the caller gets either a usable node or nothing.
CVxRanSeqCntr* CVxRanSeqCntr::Create(VxUniqueID in_uID, VxContainerMode in_eMode) {
  CVxRanSeqCntr* p = VxNew(VxMemID_Structure, CVxRanSeqCntr(in_uID, in_eMode));
  if (p && p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

VXRESULT CVxRanSeqCntr::Init() {
  const VXRESULT eRes = CVxContainerBase::Init();
  if (eRes != VX_Success) return eRes;
  // NewPlayList reads m_eMode, which the constructor has already set.
  m_pPlayList = NewPlayList();
  return m_pPlayList ? VX_Success : VX_Fail;
}

CVxRanSeqCntr::~CVxRanSeqCntr() {
  // States can exist while the playlist is empty (a history read makes them whatever its
  // length): they are destroyed in every case.
  if (m_pPlayList) m_pPlayList->RemoveAll();
  m_bIsUsingWeight = false;
  // Called directly rather than through ResetSpecificInfo, which could also call Stop on a node
  // that is being torn down.
  DestroySpecificInfo();
  if (m_pPlayList) m_pPlayList->Destroy();
  m_pPlayList = nullptr;
  m_CntrInfo.Term();
}

void CVxRanSeqCntr::DestroyIndexable() {
  this->~CVxRanSeqCntr();
  // The category must match the one Create allocated the node from.
  VxFree(VxMemID_Structure, this);
}

// The caller owns the result. A list that fails its Init is destroyed here, so what comes back is
// either ready or null.
CVxPlayList* CVxRanSeqCntr::NewPlayList() const {
  CVxPlayList* p = m_eMode == ContainerMode_Sequence ? static_cast<CVxPlayList*>(CVxPlayListSequence::Create())
                                                     : static_cast<CVxPlayList*>(CVxPlayListRandom::Create());
  if (p && p->Init() != VX_Success) {
    p->Destroy();
    p = nullptr;
  }
  return p;
}

// ---- Settings --------------------------------------------------------------------------------

void CVxRanSeqCntr::Loop(bool in_bEnabled, bool in_bInfinite, VxInt16 in_count, VxInt16 in_min, VxInt16 in_max) {
  // A base of 0 is the stored form of an endless loop: NewLoop tests for it before it draws a
  // count. Switching the loop off restores LoopSetting's default values.
  if (!in_bEnabled)
    m_loop = LoopSetting();
  else if (in_bInfinite)
    m_loop = LoopSetting{0, 0, 0};
  else
    m_loop = LoopSetting{in_count, in_min, in_max};
}

VXRESULT CVxRanSeqCntr::Mode(VxContainerMode in_eMode) {
  // Asking for the current mode keeps the items. Any real change replaces the playlist with an
  // empty one, so items must be added after the mode is set.
  if (in_eMode == m_eMode && m_pPlayList) return VX_Success;
  // Set before NewPlayList, which picks the kind of list from it. The states are reset afterwards
  // because they are of the old mode's kind.
  m_eMode = (VxUInt8)in_eMode;
  if (m_pPlayList) m_pPlayList->Destroy();
  m_pPlayList = NewPlayList();
  ResetSpecificInfo();
  return m_pPlayList ? VX_Success : VX_Fail;
}

void CVxRanSeqCntr::TransitionTime(VxReal32 in_fBaseMs, VxReal32 in_fMinMs, VxReal32 in_fMaxMs) {
  m_transitionTime.base = in_fBaseMs;
  m_transitionTime.min = in_fMinMs;
  m_transitionTime.max = in_fMaxMs;
}

void CVxRanSeqCntr::AvoidRepeatingCount(VxUInt16 in_uCount) {
  // The early return matters here and in the setters below: ResetSpecificInfo throws away every
  // selection state and, once the container has played, stops what it is playing.
  if (in_uCount == m_wAvoidRepeatCount) return;
  m_wAvoidRepeatCount = in_uCount;
  ResetSpecificInfo();
}

void CVxRanSeqCntr::SetTransitionMode(VxUInt32 in_eMode) {
  // Only the low four bits count, in the comparison as in the store: 0x12 against a stored 2 is no
  // change.
  if ((in_eMode & 0xF) == m_eTransitionMode) return;
  m_eTransitionMode = (VxUInt8)(in_eMode & 0xF);
  ResetSpecificInfo();
}

void CVxRanSeqCntr::RandomMode(VxRandomMode in_eMode) {
  if ((in_eMode & 3) == m_eRandomMode) return;
  m_eRandomMode = (VxUInt8)(in_eMode & 3);
  ResetSpecificInfo();
}

void CVxRanSeqCntr::ResetPlayListAtEachPlay(bool in_b) {
  if (in_b == m_bResetPlayListAtEachPlay) return;
  m_bResetPlayListAtEachPlay = in_b;
  ResetSpecificInfo();
}

void CVxRanSeqCntr::SetContinuous(bool in_b) {
  if (in_b == m_bIsContinuous) return;
  m_bIsContinuous = in_b;
  ResetSpecificInfo();
}

void CVxRanSeqCntr::IsGlobal(bool in_b) {
  if (in_b == m_bIsGlobal) return;
  m_bIsGlobal = in_b;
  ResetSpecificInfo();
}

// Milliseconds: the base, plus an offset drawn between min and max, plus the property's RTPC and
// state contribution, which is scaled by 1000. With base 1000, min -200, max 300 and a draw
// halfway, the result is 1000 - 200 + 250 = 1050. A negative sum answers 0. Each call draws again,
// so two calls may differ.
VxReal32 CVxRanSeqCntr::TransitionTime(const VxRTPCKey& in_key) const {
  VxReal32 fOffset = m_transitionTime.min;
  if (m_transitionTime.max != m_transitionTime.min)
    fOffset += (VxReal32)((VxReal64)VXRANDOM::VxRandom() / 2147483647.0 * (m_transitionTime.max - m_transitionTime.min));
  VxReal32 fMs = m_transitionTime.base + fOffset;
  if (HasRtpcOrState(VxPropID_RanSeqTransitionTime))
    fMs += GetRTPCAndStateAdd(VxPropID_RanSeqTransitionTime, in_key) * 1000.0f;
  return fMs > 0.f ? fMs : 0.f;
}

// ---- Bank record -----------------------------------------------------------------------------

VXRESULT CVxRanSeqCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  const VxUniqueID id = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  if (NodeCategory() != VxNodeCategory_RanSeqCntr) {
    if (g_pBankManager) g_pBankManager->ReportDuplicateObject(id, VxNodeCategory_RanSeqCntr, NodeCategory());
    return VX_DuplicateUniqueID;
  }
  VXRESULT eRes = SetNodeBaseParams(c, false);
  if (eRes != VX_Success) return eRes;

  // The container's fields are all read into locals and tested once before any is applied, so a
  // record that ends among them leaves these settings as they were. The base parameters have been
  // applied by then.
  const VxUInt16 uLoop = c.Read<VxUInt16>();
  const VxInt16 iLoopMin = c.Read<VxInt16>();
  const VxInt16 iLoopMax = c.Read<VxInt16>();
  const VxReal32 fTime = c.Read<VxReal32>();
  const VxReal32 fTimeMin = c.Read<VxReal32>();
  const VxReal32 fTimeMax = c.Read<VxReal32>();
  const VxUInt16 uAvoid = c.Read<VxUInt16>();
  const VxUInt8 uTransitionMode = c.Read<VxUInt8>();
  const VxUInt8 uRandomMode = c.Read<VxUInt8>();
  const VxUInt8 uMode = c.Read<VxUInt8>();
  const VxUInt8 uFlags = c.Read<VxUInt8>();
  if (c.Failed()) return VX_BankReadError;

  // A count of 0 in the record means an endless loop; any other value is the base to which NewLoop
  // adds its drawn offset.
  Loop(true, uLoop == 0, (VxInt16)uLoop, iLoopMin, iLoopMax);
  // Must come before the playlist items, since a change of mode empties the list. Any value other
  // than the random one is taken as sequence.
  eRes = Mode(uMode == ContainerMode_Random ? ContainerMode_Random : ContainerMode_Sequence);
  if (eRes != VX_Success) return eRes;
  TransitionTime(fTime, fTimeMin, fTimeMax);
  AvoidRepeatingCount(uAvoid);
  SetTransitionMode(uTransitionMode);
  RandomMode((VxRandomMode)(uRandomMode & 3));
  // Bit 0x01 and the bits above 0x10 are ignored.
  ResetPlayListAtEachPlay((uFlags & 0x02) != 0);
  SetRestartBackward((uFlags & 0x04) != 0);
  SetContinuous((uFlags & 0x08) != 0);
  IsGlobal((uFlags & 0x10) != 0);

  eRes = SetChildren(c);
  if (eRes == VX_Success) {
    const VxUInt16 uItems = c.Read<VxUInt16>();
    // An item is 8 bytes, a child ID and its weight. Room for the whole list is checked up front,
    // and a failure here keeps the loop from starting.
    if (!c.Expect(uItems, 8)) eRes = VX_BankReadError;
    for (VxUInt32 i = 0; eRes == VX_Success && i < uItems; ++i) {
      const VxUniqueID childID = c.Read<VxUInt32>();
      const VxUInt32 uWeight = c.Read<VxUInt32>();
      // A child listed twice in a random container answers VX_ElementAlreadyInList, which ends the
      // loop and refuses the record. A sequence may list the same child several times.
      eRes = AddPlaylistItem(childID, uWeight);
      if (eRes == VX_IDNotFound) eRes = VX_Success;
    }
    if (eRes == VX_Success && c.Failed()) eRes = VX_BankReadError;
  }
  // Bytes left after the last item mean the record does not have the expected layout, so it is
  // refused rather than partly accepted.
  if (eRes == VX_Success && c.Remaining() != 0)
    eRes = VX::RefuseBankContent("Bank load: a random or sequence container record longer than its fields");
  if (eRes != VX_Success) {
    // Each attached child holds a reference on this node: a refused record lets them go, so that
    // the loader's release frees the node.
    while (Children()) RemoveChild(ChildAt(Children() - 1));
    return eRes;
  }
  return VX_Success;
}

// ---- Playlist --------------------------------------------------------------------------------

VxUInt16 CVxRanSeqCntr::GetPlaylistLength() const { return m_pPlayList ? (VxUInt16)m_pPlayList->Length() : 0; }

VXRESULT CVxRanSeqCntr::AddPlaylistItem(VxUniqueID in_childID, VxUInt32 in_uWeight) {
  // One weight other than the default switches the whole container to weighted draws. SetPlaylist
  // clears the flag again before it refills the list.
  if (in_uWeight != VX_DEFAULT_PLAYLIST_WEIGHT) m_bIsUsingWeight = true;
  if (!m_pPlayList) return VX_Fail;
  // A position is 16-bit: the playlist holds at most 65535 items.
  if (m_pPlayList->Length() >= 0xFFFF) return VX_Fail;
  if (m_eMode == ContainerMode_Random && m_pPlayList->Exists(in_childID)) return VX_ElementAlreadyInList;
  // A weight of 0 would never be drawn and breaks the counts: it stands for the default.
  const VXRESULT eRes = m_pPlayList->Add(in_childID, in_uWeight ? in_uWeight : VX_DEFAULT_PLAYLIST_WEIGHT);
  // Existing states were made for a list one item shorter, so their flags and sums no longer fit.
  if (eRes == VX_Success) ResetSpecificInfo();
  return eRes;
}

VXRESULT CVxRanSeqCntr::AddToPlaylist(VxUniqueID in_childID) { return AddPlaylistItem(in_childID, VX_DEFAULT_PLAYLIST_WEIGHT); }

VXRESULT CVxRanSeqCntr::SetPlaylist(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  const VxUInt16 uItems = c.Read<VxUInt16>();
  if (!c.Expect(uItems, 8)) return VX_BankReadError;
  // A list equal in length, order, IDs and weights returns early, which keeps the selection states
  // and the playing sounds. The comparison reads through a copy of the cursor, so c still stands
  // at the first item for the refill below. A weight of 0 in the data never matches, because
  // stored weights are never 0.
  if (m_pPlayList && m_pPlayList->Length() == uItems) {
    VX::VxBankCursor probe = c;
    bool bSame = true;
    for (VxUInt32 i = 0; bSame && i < uItems; ++i) {
      const VxUniqueID childID = probe.Read<VxUInt32>();
      const VxUInt32 uWeight = probe.Read<VxUInt32>();
      bSame = m_pPlayList->ID(i) == childID && m_pPlayList->GetWeight(i) == uWeight;
    }
    if (bSame) return VX_Success;
  }
  if (m_pPlayList) m_pPlayList->RemoveAll();
  m_bIsUsingWeight = false;
  VXRESULT eRes = VX_Success;
  for (VxUInt32 i = 0; i < uItems; ++i) {
    const VxUniqueID childID = c.Read<VxUInt32>();
    const VxUInt32 uWeight = c.Read<VxUInt32>();
    eRes = AddPlaylistItem(childID, uWeight);
    // Items added before the failure stay in the playlist.
    if (eRes != VX_Success && eRes != VX_IDNotFound) break;
  }
  // Needed when the new list is empty: no AddPlaylistItem call has then reset the states that
  // belong to the old list.
  ResetSpecificInfo();
  return eRes;
}

// Finds the child's position, then leaves the checks on the weight to SetItemWeight. Sequence mode
// and unknown children are ignored.
void CVxRanSeqCntr::_SetItemWeight(VxUniqueID in_childID, VxUInt32 in_uWeight) {
  VxUInt16 uPosition = 0;
  if (m_eMode != ContainerMode_Random || !m_pPlayList || !m_pPlayList->GetPosition(in_childID, uPosition)) return;
  SetItemWeight(uPosition, in_uWeight);
}

void CVxRanSeqCntr::SetItemWeight(VxUInt16 in_uPosition, VxUInt32 in_uWeight) {
  if (m_eMode != ContainerMode_Random || !m_pPlayList || in_uPosition >= m_pPlayList->Length()) return;
  // A weight of 0 is ignored here, whereas AddPlaylistItem turns it into the default. An unchanged
  // weight leaves early so that states and playing sounds survive.
  if (in_uWeight == 0 || m_pPlayList->GetWeight(in_uPosition) == in_uWeight) return;
  m_pPlayList->SetWeight(in_uPosition, in_uWeight);
  m_bIsUsingWeight = true;
  ResetSpecificInfo();
}

// ---- Selection states ------------------------------------------------------------------------

CVxContainerBaseInfo* CVxRanSeqCntr::FindInfo(const CVxRegisteredObj* in_pGameObj) const {
  const CntrInfoEntry* pEntry = m_CntrInfo.Exists(const_cast<CVxRegisteredObj*>(in_pGameObj));
  return pEntry ? pEntry->pInfo : nullptr;
}

// Takes over in_pInfo whatever the outcome: on failure it is destroyed here, and the caller must
// not use it again.
bool CVxRanSeqCntr::InsertInfo(CVxRegisteredObj* in_pGameObj, CVxContainerBaseInfo* in_pInfo) {
  // The game object's record of the nodes holding state for it calls Unregister when it goes.
  CVxModifiedNodes* pMod = in_pGameObj->CreateComponent<CVxModifiedNodes>();
  // The game object's record is made first. If the map entry then fails, the later Unregister
  // finds no state and RemoveInfo simply returns.
  CntrInfoEntry* pEntry = pMod && pMod->SetNodeAsModified(this) == VX_Success ? m_CntrInfo.Set(in_pGameObj) : nullptr;
  if (!pEntry) {
    in_pInfo->Destroy();
    return false;
  }
  pEntry->pInfo = in_pInfo;
  return true;
}

void CVxRanSeqCntr::RemoveInfo(const CVxRegisteredObj* in_pGameObj) {
  CVxRegisteredObj* pKey = const_cast<CVxRegisteredObj*>(in_pGameObj);
  CntrInfoEntry* pEntry = m_CntrInfo.Exists(pKey);
  if (!pEntry) return;
  // The entry holds the pointer to the state, so the state is destroyed before the entry is
  // removed.
  pEntry->pInfo->Destroy();
  m_CntrInfo.Unset(pKey);
}

CVxRandomInfo* CVxRanSeqCntr::CreateRandomInfo(VxUInt16 in_uLength) const {
  CVxRandomInfo* pInfo = CVxRandomInfo::Create(in_uLength);
  if (!pInfo) return nullptr;
  if (pInfo->Init(m_wAvoidRepeatCount) != VX_Success) {
    pInfo->Destroy();
    return nullptr;
  }
  // The sums are filled only for weighted draws; unweighted ones count positions and never consult
  // them. A state made before weighting was turned on therefore has no usable sums, which is one
  // reason weight changes reset the states.
  if (m_bIsUsingWeight && m_eMode == ContainerMode_Random && m_pPlayList)
    pInfo->m_ulTotalWeight = pInfo->m_ulRemainingWeight = static_cast<CVxPlayListRandom*>(m_pPlayList)->CalculateTotalWeight();
  return pInfo;
}

// Makes the state on first use. A request without a game object uses the global state even when
// the container is not global. Null when memory fails or when the stored state is of the other
// kind.
CVxRandomInfo* CVxRanSeqCntr::GetExistingRandomInfo(VxUInt16 in_uLength, CVxRegisteredObj* in_pGameObj) {
  if (m_bIsGlobal || !in_pGameObj) {
    if (!m_pGlobalContainerInfo) m_pGlobalContainerInfo = CreateRandomInfo(in_uLength);
    return AsRandom(m_pGlobalContainerInfo);
  }
  if (CVxContainerBaseInfo* pInfo = FindInfo(in_pGameObj)) return AsRandom(pInfo);
  CVxRandomInfo* pInfo = CreateRandomInfo(in_uLength);
  return pInfo && InsertInfo(in_pGameObj, pInfo) ? pInfo : nullptr;
}

// The same lookup as GetExistingRandomInfo, but a sequence state needs no playlist length when it
// is made.
CVxSequenceInfo* CVxRanSeqCntr::GetExistingSequenceInfo(CVxRegisteredObj* in_pGameObj) {
  if (m_bIsGlobal || !in_pGameObj) {
    if (!m_pGlobalContainerInfo) m_pGlobalContainerInfo = CVxSequenceInfo::Create();
    return AsSequence(m_pGlobalContainerInfo);
  }
  if (CVxContainerBaseInfo* pInfo = FindInfo(in_pGameObj)) return AsSequence(pInfo);
  CVxSequenceInfo* pInfo = CVxSequenceInfo::Create();
  return pInfo && InsertInfo(in_pGameObj, pInfo) ? pInfo : nullptr;
}

// Frees the global state and those of all game objects, but leaves playing sounds and pending
// actions alone. ResetSpecificInfo adds that part.
void CVxRanSeqCntr::DestroySpecificInfo() {
  for (VxUInt32 i = 0; i < m_CntrInfo.Length(); ++i) m_CntrInfo[i].pInfo->Destroy();
  m_CntrInfo.RemoveAll();
  if (m_pGlobalContainerInfo) m_pGlobalContainerInfo->Destroy();
  m_pGlobalContainerInfo = nullptr;
}

void CVxRanSeqCntr::ResetSpecificInfo() {
  DestroySpecificInfo();
  // Before the first play there is nothing to stop. Loading a bank record, which goes through many
  // of these setters, thus sends no Stop for a container that has not played.
  if (!m_bHasBeenPlayedOnce) return;
  // A live change silences what the old playlist started: its waiting actions go too, so that
  // the next play starts from fresh state.
  if (g_pPendingActionMgr) {
    g_pPendingActionMgr->RemovePausedPendingAction(this);
    g_pPendingActionMgr->RemovePendingAction(this);
  }
  Stop(nullptr, 0, 0, VxCurveInterpolation_Linear);
}

void CVxRanSeqCntr::SafeResetSpecificInfo(CVxRegisteredObj* in_pGameObj) {
  // A continuous container refuses the request, with a message, for every game object and for
  // none.
  if (m_bIsContinuous) {
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_ResetPlaylistActionIgnoredContinuous,
                                  VX::Monitor::ErrorLevel_Message,
                                  VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, ID(), false));
    return;
  }
  // No game object means every state, the global one included. Otherwise only that object's state
  // goes; a global container keeps none per object, so the request is just reported.
  if (!in_pGameObj) {
    DestroySpecificInfo();
  } else if (!m_bIsGlobal) {
    RemoveInfo(in_pGameObj);
  } else {
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_ResetPlaylistActionIgnoredGlobalScope,
                                  VX::Monitor::ErrorLevel_Message,
                                  VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, in_pGameObj->ID(), ID(), false));
  }
}

void CVxRanSeqCntr::Unregister(CVxRegisteredObj* in_pGameObj) {
  CVxContainerBase::Unregister(in_pGameObj);
  // m_CntrInfo is keyed by the object's pointer, so the entry must not outlast the object.
  RemoveInfo(in_pGameObj);
}

// ---- Choice ----------------------------------------------------------------------------------

bool CVxRanSeqCntr::CanContinueAfterCompleteLoop(VxLoop* io_pLoop) {
  // Called once at the end of each full pass. A null loop, as step plays pass, goes on forever.
  // Otherwise the count is used up before it is tested: starting at 3 it becomes 2, then 1, then
  // 0, so the list plays three times in all. An endless loop leaves the count untouched.
  if (!io_pLoop) return true;
  if (!io_pLoop->bIsEnabled) return false;
  if (io_pLoop->bIsInfinite) return true;
  return --io_pLoop->lLoopCount != 0;
}

bool CVxRanSeqCntr::CanPlayPosition(const CVxRandomInfo& in_info, VxUInt16 in_uPosition) const {
  // In shuffle mode a position must be neither played in this cycle nor inside the avoid window.
  // In the other mode the played flag does not matter, and only the window can exclude a position.
  if (IsShuffle()) return !in_info.IsFlagSetPlayed(in_uPosition) && !in_info.IsFlagBlocked(in_uPosition);
  return m_wAvoidRepeatCount == 0 || !in_info.IsFlagBlocked(in_uPosition);
}

// Moves the avoid window after a non-shuffle choice: the new position is blocked, and the oldest
// one is freed once the window is full. With 5 items and a count of 2, choosing 3, 0 and 4 makes
// the list 3, 0, 4; that is one too long, so 3 becomes choosable again. The remaining count and
// weight must follow every block and unblock, since the next draw is made from them.
VXRESULT CVxRanSeqCntr::UpdateNormalAvoidRepeat(CVxRandomInfo& io_info, VxUInt16 in_uPosition) {
  if (m_wAvoidRepeatCount == 0) return VX_Success;
  const VxUInt32 n = GetPlaylistLength();
  --io_info.m_wRemainingItemsToPlay;
  // When the list cannot grow, the position is neither blocked nor taken off the weight. The zero
  // counter makes the next SelectRandomly start a new cycle and rebuild the flags from the list.
  if (!io_info.m_listAvoid.AddLast(in_uPosition)) {
    io_info.m_wCounter = 0;
    return VX_Fail;
  }
  io_info.FlagAsBlocked(in_uPosition);
  if (in_uPosition < n) io_info.m_ulRemainingWeight -= m_pPlayList->GetWeight(in_uPosition);
  // Capped at n - 1 so that at least one position stays choosable: a count of 9 on 5 items blocks
  // only 4.
  const VxUInt32 uWindow = m_wAvoidRepeatCount < n - 1 ? m_wAvoidRepeatCount : n - 1;
  if (io_info.m_listAvoid.Length() > uWindow) {
    const VxUInt16 uOldest = io_info.m_listAvoid[0];
    io_info.FlagAsUnBlocked(uOldest);
    if (uOldest < n) io_info.m_ulRemainingWeight += m_pPlayList->GetWeight(uOldest);
    ++io_info.m_wRemainingItemsToPlay;
    io_info.m_listAvoid.Erase(0);
  }
  return VX_Success;
}

// Draws one position and updates the state for the next draw. out_bValid is false for an empty
// playlist, when the loop has no pass left, or when nothing is choosable; the returned 0 is then
// not a choice. A position returned as valid is already recorded as chosen, whether or not its
// child can play.
VxUInt16 CVxRanSeqCntr::SelectRandomly(CVxRandomInfo& io_info, bool& out_bValid, VxLoop* io_pLoop) {
  out_bValid = true;
  const VxUInt32 n = GetPlaylistLength();
  if (n == 0) {
    out_bValid = false;
    return 0;
  }
  // A zero counter means that every position has been chosen in this cycle, or that an allocation
  // failure forced a fresh start.
  if (io_info.m_wCounter == 0) {
    if (!CanContinueAfterCompleteLoop(io_pLoop)) {
      out_bValid = false;
      return 0;
    }
    // A new cycle: everything choosable but the window.
    io_info.m_wCounter = (VxUInt16)n;
    io_info.ResetFlagsPlayedAndBlocked((VxUInt16)n);
    VxUInt32 uTotal = io_info.m_ulTotalWeight;
    // The avoid list outlives the cycle, so the last choices of one cycle cannot open the next.
    // Positions beyond the current playlist are skipped.
    for (VxUInt32 i = 0; i < io_info.m_listAvoid.Length(); ++i) {
      const VxUInt16 p = io_info.m_listAvoid[i];
      if (p >= n) continue;
      io_info.FlagAsBlocked(p);
      uTotal -= m_pPlayList->GetWeight(p);
      --io_info.m_wRemainingItemsToPlay;
    }
    // Only shuffle rebuilds the remaining weight here, as played positions were taken off it
    // during the cycle. In the other mode it excludes just the window, which carries over
    // unchanged, so the running value still holds.
    if (IsShuffle()) io_info.m_ulRemainingWeight = uTotal;
  }
  // This also keeps the unweighted draw below from taking a remainder by 0.
  if (io_info.m_wRemainingItemsToPlay == 0) {
    // Counts no choice can come from (they are kept consistent; nothing is drawn from them).
    out_bValid = false;
    return 0;
  }

  // The walk over the positions stops at the last one whatever the draw: the remaining weight is
  // a 32-bit sum that a state made for another playlist, or weights summing past 2^32, can leave
  // above what the choosable positions hold.
  const bool bWeighted = m_bIsUsingWeight;
  const VxUInt32 r = bWeighted ? io_info.GetRandomValue() : VXRANDOM::VxRandom() % io_info.m_wRemainingItemsToPlay;
  // Starting at -1 lets a draw of 0 pick the first choosable position. Unweighted, with 0, 2 and 3
  // choosable and r = 1, the sum reaches 0 at position 0 and 1 at position 2, which is chosen.
  // With weights 10, 30 and 60, r = 10 gives 9 and then 39, so position 1 is chosen: draws 0 to 9
  // belong to position 0 and 10 to 39 to position 1.
  VxInt64 iAccumulated = -1;
  VxUInt32 uChosen = 0;
  for (VxUInt32 p = 0; p < n && iAccumulated < (VxInt64)r; ++p) {
    if (!CanPlayPosition(io_info, (VxUInt16)p)) continue;
    iAccumulated += bWeighted ? (VxInt64)m_pPlayList->GetWeight(p) : 1;
    uChosen = p;
  }
  const VxUInt16 uPosition = (VxUInt16)uChosen;

  // A shuffle choice leaves the pool for the rest of the cycle, so weight, count and counter all
  // drop at once.
  if (IsShuffle()) {
    io_info.m_ulRemainingWeight -= m_pPlayList->GetWeight(uPosition);
    --io_info.m_wRemainingItemsToPlay;
    --io_info.m_wCounter;
    io_info.FlagSetPlayed(uPosition);
    if (!io_info.m_listAvoid.AddLast(uPosition)) {
      io_info.m_wCounter = 0;
      return uPosition;
    }
    io_info.FlagAsBlocked(uPosition);
    // Shuffle blocks at least the last choice even with an avoid count of 0 or 1, so a new cycle
    // does not open with the child that closed the previous one. The cap of n - 1 keeps one
    // position free.
    const VxUInt32 uAtLeastOne = m_wAvoidRepeatCount > 1 ? m_wAvoidRepeatCount : 1;
    const VxUInt32 uWindow = uAtLeastOne < n - 1 ? uAtLeastOne : n - 1;
    if (io_info.m_listAvoid.Length() > uWindow) {
      const VxUInt16 uOldest = io_info.m_listAvoid[0];
      io_info.m_listAvoid.Erase(0);
      io_info.FlagAsUnBlocked(uOldest);
      // A position leaving the window returns to the pool only if this cycle has not played it.
      // With 4 items ending on position 3, the next cycle starts with 3 blocked; after its first
      // choice, 3 leaves the window unplayed and is counted in again.
      if (uOldest < n && !io_info.IsFlagSetPlayed(uOldest)) {
        io_info.m_ulRemainingWeight += m_pPlayList->GetWeight(uOldest);
        ++io_info.m_wRemainingItemsToPlay;
      }
    }
  } else {
    // The counter drops only on a position's first choice in the cycle, so a pass of the loop ends
    // once every position has been chosen at least once, however many repeats came between.
    if (!io_info.IsFlagSetPlayed(uPosition)) {
      io_info.FlagSetPlayed(uPosition);
      if (io_info.m_wCounter) --io_info.m_wCounter;
    }
    UpdateNormalAvoidRepeat(io_info, uPosition);
  }
  return uPosition;
}

// Steps to the next position and records it in the state. For 3 items a plain sequence goes 0, 1,
// 2, 0, and the loop is asked at the return to 0. With restart backward it goes 0, 1, 2, 1, 0, 1,
// and the loop is asked at the turn from 0 to 1, so neither end is played twice in a row.
VxUInt16 CVxRanSeqCntr::SelectSequentially(CVxSequenceInfo& io_info, bool& out_bValid, VxLoop* io_pLoop) {
  out_bValid = true;
  const VxInt32 n = GetPlaylistLength();
  if (n == 0) {
    out_bValid = false;
    return 0;
  }
  // A position the playlist no longer has (it was edited, or a restored state came from another
  // one), or a backward walk with nothing chosen: the walk starts again forward from the start.
  VxInt32 iLast = io_info.m_i16LastPositionChosen;
  if (iLast >= n || iLast < -1 || (!io_info.m_bIsForward && iLast < 0)) {
    io_info.m_bIsForward = true;
    iLast = -1;
  }
  VxInt32 iPos;
  if (io_info.m_bIsForward) {
    if (iLast + 1 != n) {
      iPos = iLast + 1;
    } else if (m_bIsRestartBackward && n > 1) {
      iPos = iLast - 1;
      io_info.m_bIsForward = false;
    } else {
      iPos = 0;
      out_bValid = CanContinueAfterCompleteLoop(io_pLoop);
    }
  } else if (iLast != 0) {
    iPos = iLast - 1;
  } else {
    iPos = n > 1 ? 1 : 0;
    io_info.m_bIsForward = true;
    out_bValid = CanContinueAfterCompleteLoop(io_pLoop);
  }
  // Recorded even when the loop has just ended; out_bValid alone tells the caller that there is no
  // choice.
  io_info.m_i16LastPositionChosen = (VxInt16)iPos;
  return out_bValid ? (VxUInt16)iPos : 0;
}

// The choice for a step play. The returned node carries a reference the caller must release. On
// null, out_nodeID still holds the last child tried, or 0 when none was, so that the caller's
// message can name it.
CVxParameterNodeBase* CVxRanSeqCntr::GetNextToPlay(CVxRegisteredObj* in_pGameObj, VxUInt16& out_uPosition,
                                                   VxUniqueID& out_nodeID) {
  out_uPosition = 0;
  out_nodeID = 0;
  const VxUInt16 n = GetPlaylistLength();
  if (n == 0) return nullptr;
  // With one item there is nothing to choose, so no state is made or changed.
  if (n == 1) {
    out_nodeID = m_pPlayList->ID(0);
    return GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
  }
  CVxSequenceInfo* pSeq = nullptr;
  CVxRandomInfo* pRnd = nullptr;
  if (m_eMode == ContainerMode_Sequence)
    pSeq = GetExistingSequenceInfo(in_pGameObj);
  else
    pRnd = GetExistingRandomInfo(n, in_pGameObj);
  if (!pSeq && !pRnd) return nullptr;

  bool bFallback = false;
  VxUInt16 uPosition = 0;
  // At most n tries, so a list of unplayable children ends in null instead of going round forever.
  // Sequence and shuffle just select again, since each selection moves their state on.
  for (VxUInt32 uAttempt = 0; uAttempt < n; ++uAttempt) {
    bool bValid = false;
    if (bFallback) {
      // After a first pick that could not play, the positions that follow are tried in order.
      uPosition = (VxUInt16)(uPosition + 1 == n ? 0 : uPosition + 1);
      bValid = CanPlayPosition(*pRnd, uPosition);
      // Unlike SelectRandomly, this leaves the played flag and the cycle counter alone; only the
      // avoid window moves.
      if (bValid) UpdateNormalAvoidRepeat(*pRnd, uPosition);
    } else {
      uPosition = pSeq ? SelectSequentially(*pSeq, bValid, nullptr) : SelectRandomly(*pRnd, bValid, nullptr);
      if (!bValid) return nullptr;
    }
    if (bValid) {
      out_nodeID = m_pPlayList->ID(uPosition);
      CVxParameterNodeBase* pNode = GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
      if (pNode && pNode->IsPlayable()) {
        out_uPosition = uPosition;
        return pNode;
      }
      if (pNode) pNode->Release();
    }
    // In plain random mode a second draw could land on the same unplayable child, so after the
    // first failure the list is scanned in order instead.
    if (uAttempt == 0 && pRnd && !IsShuffle()) bFallback = true;
  }
  return nullptr;
}

// The choice for one step of a walk. io_pInfo is the walk's own state: null on the first step,
// made here and passed back in on later ones. io_loop counts the passes left. There is no second
// try: null means that the walk is over or that the chosen child was not found, and the two differ
// in out_nodeID, which is 0 when nothing was chosen.
CVxParameterNodeBase* CVxRanSeqCntr::GetNextToPlayContinuous(CVxRegisteredObj* in_pGameObj, VxUInt16& out_uPosition,
                                                             VxUniqueID& out_nodeID, CVxContainerBaseInfo*& io_pInfo,
                                                             VxLoop& io_loop) {
  out_uPosition = 0;
  out_nodeID = 0;
  const VxUInt16 n = GetPlaylistLength();
  if (n == 0) return nullptr;
  if (n == 1) {
    // With one item each play is a full pass: a count of 3 gives three plays and then null. An
    // endless loop keeps its count, which NewLoop sets to 1, so this test never ends it.
    if (io_loop.lLoopCount <= 0) return nullptr;
    if (!io_loop.bIsInfinite) --io_loop.lLoopCount;
    out_nodeID = m_pPlayList->ID(0);
    return GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
  }
  bool bValid = false;
  VxUInt16 uPosition = 0;
  if (m_eMode == ContainerMode_Sequence) {
    if (!io_pInfo && !m_bResetPlayListAtEachPlay) {
      // The walk's first step starts from the shared state without changing it.
      CVxSequenceInfo* pShared = GetExistingSequenceInfo(in_pGameObj);
      CVxContainerBaseInfo* pCopy = pShared ? pShared->Clone(n) : nullptr;
      if (!pCopy) return nullptr;
      // Handed over before the selection, so the state belongs to the caller's walk even when the
      // selection finds nothing.
      io_pInfo = pCopy;
      uPosition = SelectSequentially(*static_cast<CVxSequenceInfo*>(pCopy), bValid, &io_loop);
    } else {
      if (!io_pInfo) {
        CVxSequenceInfo* pNew = CVxSequenceInfo::Create();
        if (!pNew) return nullptr;
        // A position forced into the global state is used once, by the next fresh walk.
        if (CVxSequenceInfo* pGlobal = AsSequence(m_pGlobalContainerInfo)) {
          pNew->m_i16LastPositionChosen = pGlobal->m_i16LastPositionChosen;
          pGlobal->m_i16LastPositionChosen = -1;
        }
        io_pInfo = pNew;
      }
      CVxSequenceInfo* pWalk = AsSequence(io_pInfo);
      if (!pWalk) return nullptr;
      uPosition = SelectSequentially(*pWalk, bValid, &io_loop);
      // Later steps write the walk's progress back to the shared state, so that the next walk
      // resumes from there instead of from the start.
      if (!m_bResetPlayListAtEachPlay) UpdateResetPlayListSetup(*pWalk, in_pGameObj);
    }
  } else {
    if (!io_pInfo) {
      // Each random walk gets a fresh state of its own, so the avoid window is not carried from
      // one walk to the next.
      io_pInfo = CreateRandomInfo(n);
      if (!io_pInfo) return nullptr;
    }
    CVxRandomInfo* pWalk = AsRandom(io_pInfo);
    if (!pWalk) return nullptr;
    uPosition = SelectRandomly(*pWalk, bValid, &io_loop);
  }
  if (!bValid) return nullptr;
  out_uPosition = uPosition;
  out_nodeID = m_pPlayList->ID(uPosition);
  return GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
}

// Stores the position one step before the walk's last choice, so a new walk starting from the
// shared state chooses that position again. A forward walk that has just chosen 3 stores 2, and
// the next selection gives 3; a backward one at 3 stores 4. The shared state is only updated here,
// never created.
void CVxRanSeqCntr::UpdateResetPlayListSetup(const CVxSequenceInfo& in_walk, CVxRegisteredObj* in_pGameObj) {
  CVxSequenceInfo* pShared =
      AsSequence(m_bIsGlobal || !in_pGameObj ? m_pGlobalContainerInfo : FindInfo(in_pGameObj));
  if (!pShared) return;
  pShared->m_bIsForward = in_walk.m_bIsForward;
  pShared->m_i16LastPositionChosen =
      (VxInt16)(in_walk.m_bIsForward ? in_walk.m_i16LastPositionChosen - 1 : in_walk.m_i16LastPositionChosen + 1);
  if (pShared->m_i16LastPositionChosen + 1 == (VxInt32)GetPlaylistLength() && !m_bIsRestartBackward)
    pShared->m_i16LastPositionChosen = -1;
  else if (pShared->m_i16LastPositionChosen == 0 && !pShared->m_bIsForward)
    pShared->m_bIsForward = true;
}

void CVxRanSeqCntr::ForceNextToPlay(VxInt16 in_iPosition, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  // Positions outside the playlist are ignored, and so is random mode, where a position has no
  // successor to force.
  if (in_iPosition < 0 || in_iPosition >= (VxInt32)GetPlaylistLength() || m_eMode == ContainerMode_Random) return;
  if (m_bIsContinuous && in_playingID && g_pPlayingMgr && g_pPlayingMgr->IsActive(in_playingID)) {
    // The walk of that playing ID moves there now: a level of this container whose state has
    // just chosen the position takes over from the one it plays.
    CVxSequenceInfo* pState = CVxSequenceInfo::Create();
    if (!pState) return;
    pState->m_bIsForward = true;
    pState->m_i16LastPositionChosen = in_iPosition;
    CVxContinueListItem item;
    item.SetContainer(this);
    item.m_pContainerInfo = pState;
    item.m_Loop.lLoopCount = 1;
    // Built by hand rather than by NewLoop: the level starts with a single pass left, endless only
    // when the container's loop is.
    item.m_Loop.bIsEnabled = m_loop.base != 1 ? 1 : 0;
    item.m_Loop.bIsInfinite = m_loop.base == 0 ? 1 : 0;
    g_pPlayingMgr->StopAndContinue(in_playingID, in_pGameObj, item, m_pPlayList->ID((VxUInt16)in_iPosition),
                                   (VxUInt16)in_iPosition, this);
    return;
  }
  // A continuous container's next fresh walk takes the position from the global state.
  CVxSequenceInfo* pInfo = m_bIsContinuous ? nullptr : GetExistingSequenceInfo(in_pGameObj);
  if (m_bIsContinuous) {
    // Made directly because GetExistingSequenceInfo would use the game object's state when the
    // container is not global.
    if (!m_pGlobalContainerInfo) m_pGlobalContainerInfo = CVxSequenceInfo::Create();
    pInfo = AsSequence(m_pGlobalContainerInfo);
  }
  if (!pInfo) return;
  pInfo->m_bIsForward = true;
  // One before the wanted position, because SelectSequentially moves on before it answers: forcing
  // 0 stores -1, and forcing 4 stores 3.
  pInfo->m_i16LastPositionChosen = (VxInt16)(in_iPosition - 1);
}

// Predicts what SelectSequentially would choose, without moving the state or asking the loop.
// Random mode, lists of at most one item, a missing state and an out-of-range position all answer
// 0. Keep its turns in step with SelectSequentially: with restart backward and 3 items, forward at
// 2 gives 1 and backward at 0 gives 1.
VxInt16 CVxRanSeqCntr::NextToPlay(CVxRegisteredObj* in_pGameObj) const {
  const VxInt32 n = GetPlaylistLength();
  if (m_eMode == ContainerMode_Random || n <= 1) return 0;
  const CVxContainerBaseInfo* pInfo = m_bIsContinuous || m_bIsGlobal ? m_pGlobalContainerInfo : FindInfo(in_pGameObj);
  if (!pInfo || pInfo->Type() != CVxContainerBaseInfo::Type_Sequence) return 0;
  const CVxSequenceInfo& s = *static_cast<const CVxSequenceInfo*>(pInfo);
  const VxInt32 iLast = s.m_i16LastPositionChosen;
  if (iLast >= n || iLast < -1) return 0;
  if (s.m_bIsForward) {
    if (iLast + 1 < n) return (VxInt16)(iLast + 1);
    return m_bIsRestartBackward ? (VxInt16)(iLast - 1) : 0;
  }
  if (iLast < 0) return 0;
  return iLast == 0 ? 1 : (VxInt16)(iLast - 1);
}

// ---- History ---------------------------------------------------------------------------------

VXRESULT CVxRanSeqCntr::SerializeHistory(VX::IWriteBytes& io_writer) const {
  // Layout: the mode, the number of entries, then for each entry a 64-bit game object ID and the
  // state's own data. A global container writes one entry at most, under VX_INVALID_GAME_OBJECT.
  // DeserializeHistory must read the same order.
  const VxUInt16 uLength = GetPlaylistLength();
  const VxUInt32 uCount = m_bIsGlobal ? (m_pGlobalContainerInfo ? 1 : 0) : m_CntrInfo.Length();
  if (!io_writer.Write<VxUInt8>(m_eMode) || !io_writer.Write<VxUInt32>(uCount)) return VX_Fail;
  if (m_bIsGlobal) {
    if (!m_pGlobalContainerInfo) return VX_Success;
    if (!io_writer.Write<VxUInt64>(VX_INVALID_GAME_OBJECT)) return VX_Fail;
    return m_pGlobalContainerInfo->SerializeHistory(io_writer, uLength);
  }
  for (VxUInt32 i = 0; i < m_CntrInfo.Length(); ++i) {
    if (!io_writer.Write<VxUInt64>(m_CntrInfo[i].key->ID())) return VX_Fail;
    const VXRESULT eRes = m_CntrInfo[i].pInfo->SerializeHistory(io_writer, uLength);
    if (eRes != VX_Success) return eRes;
  }
  return VX_Success;
}

VXRESULT CVxRanSeqCntr::DeserializeHistory(VX::IReadBytes& io_reader) {
  VxUInt8 uMode = 0;
  VxUInt32 uCount = 0;
  // The mode decides how each entry is read, so a history saved in the other mode is refused
  // before any state is touched.
  if (!io_reader.Read(uMode) || !io_reader.Read(uCount) || uMode != m_eMode) return VX_Fail;
  const VxUInt16 uLength = GetPlaylistLength();
  // A random state needs a playlist to cover: without one, no entry can be read.
  if (m_eMode == ContainerMode_Random && uLength == 0 && uCount) return VX_Fail;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxUInt64 uGameObj = 0;
    if (!io_reader.Read(uGameObj)) return VX_Fail;
    CVxRegisteredObj* pGameObj = nullptr;
    bool bDesignated = false;
    if (uGameObj == VX_INVALID_GAME_OBJECT) {
      // The global entry applies only if the container is still global; an entry for a game object
      // applies only while that object is registered.
      bDesignated = m_bIsGlobal;
    } else if (g_pRegistryMgr) {
      pGameObj = g_pRegistryMgr->GetObj(uGameObj);
      bDesignated = pGameObj != nullptr;
    }
    VXRESULT eRes;
    if (bDesignated) {
      CVxContainerBaseInfo* pInfo = m_eMode == ContainerMode_Sequence
                                        ? static_cast<CVxContainerBaseInfo*>(GetExistingSequenceInfo(pGameObj))
                                        : static_cast<CVxContainerBaseInfo*>(GetExistingRandomInfo(uLength, pGameObj));
      if (!pInfo) return VX_InsufficientMemory;
      eRes = pInfo->DeserializeHistory(io_reader, uLength);
    } else {
      // Read into a scratch state so that the entry's bytes are consumed.
      CVxContainerBaseInfo* pScratch = m_eMode == ContainerMode_Sequence
                                           ? static_cast<CVxContainerBaseInfo*>(CVxSequenceInfo::Create())
                                           : static_cast<CVxContainerBaseInfo*>(CreateRandomInfo(uLength));
      if (!pScratch) return VX_InsufficientMemory;
      eRes = pScratch->DeserializeHistory(io_reader, uLength);
      pScratch->Destroy();
    }
    // Entries read before the failure stay applied.
    if (eRes != VX_Success) return eRes;
  }
  return VX_Success;
}

// ---- Play ------------------------------------------------------------------------------------

VxLoop CVxRanSeqCntr::NewLoop() const {
  VxLoop loop;
  // An endless loop still gets a count of 1, because GetNextToPlayContinuous refuses a one-item
  // playlist when the count is 0 or less.
  if (m_loop.base == 0) {
    loop.bIsInfinite = 1;
    loop.bIsEnabled = 1;
    loop.lLoopCount = 1;
    return loop;
  }
  VxInt16 offset = m_loop.min;
  if (m_loop.max != m_loop.min) {
    // Rounds to the nearest whole offset. With base 3, min -1, max 1 and a draw halfway, f is 1.0,
    // the offset is 0 and the count is 3.
    const VxReal64 f = (VxReal64)VXRANDOM::VxRandom() / 2147483647.0 * (VxReal64)(m_loop.max - m_loop.min);
    offset = (VxInt16)(m_loop.min + (VxInt16)std::floor(f + 0.5));
  }
  VxInt16 count = (VxInt16)(m_loop.base + offset);
  // Anything below 2 is one pass with the loop off: base 1 with offset -1 gives 0, which becomes
  // 1.
  if (count < 2) count = 1;
  loop.lLoopCount = count;
  loop.bIsEnabled = count > 1 ? 1 : 0;
  return loop;
}

void CVxRanSeqCntr::PostSelectedNodeNotAvailable(const VxPBIParams& in_params, VxUniqueID in_childID) const {
  VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                   in_childID,
                                   VX::Monitor::MsgContext(in_params.userParams.PlayingID(), GameObjIDOf(in_params.pGameObj),
                                                           ID(), false));
}

// The entry of every play. Step containers go straight to PlayStep. Continuous ones need a
// continuation list, on which each level of the walk puts an item: an existing list is joined,
// otherwise one is made here, and the transition mode then picks the way of playing.
VXRESULT CVxRanSeqCntr::PlayInternal(VxPBIParams& io_params) {
  // From here on, ResetSpecificInfo also stops the container and drops its pending actions.
  m_bHasBeenPlayedOnce = true;
  io_params.SetPlayTargetID(ID());
  if (!m_bIsContinuous) return PlayStep(io_params);
  const bool bContinuous = io_params.ePlaybackType != VxPBIParams::PBI;
  if (bContinuous && ContListOf(io_params.pContinuousParams))
    return m_eTransitionMode == Transition_TriggerRate ? PlayTriggerRate(io_params) : PlayContinuous(io_params);
  // A walk without a list gets one, in the request's own continuation parameters when it has
  // some; a plain play starts a walk in a continuous copy of itself. Whatever continues the walk
  // keeps its own reference on the list.
  CVxContinuationList* pList = CVxContinuationList::Create();
  if (!pList) return VX_Fail;
  if (bContinuous && io_params.pContinuousParams) {
    io_params.pContinuousParams->spContList.Attach(pList);
    return m_eTransitionMode == Transition_TriggerRate ? PlayTriggerRate(io_params) : PlayContinuous(io_params);
  }
  ContParams cont(io_params.pContinuousParams);
  cont.spContList.Attach(pList);
  // The walk runs on copies, so the caller's request keeps its own playback type and continuation
  // parameters. Both copies live on this stack frame and must not be kept by pointer after the
  // return.
  VxPBIParams walk = io_params;
  if (walk.ePlaybackType == VxPBIParams::PBI) {
    walk.ePlaybackType = VxPBIParams::ContinuousPBI;
    walk.pInstigator = this;
  }
  walk.pContinuousParams = &cont;
  return m_eTransitionMode == Transition_TriggerRate ? PlayTriggerRate(walk) : PlayContinuous(walk);
}

CVxPBI* CVxRanSeqCntr::CreatePBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                                 const PriorityInfoCurrent& in_priority) {
  // Only a sound that belongs to a walk gets the continuous kind. PlayTriggerRate clears
  // pContinuousParams before playing its one-shots, which therefore come through here as ordinary
  // instances.
  if (in_params.ePlaybackType != VxPBIParams::ContinuousPBI || !in_params.pContinuousParams)
    return CVxParameterNodeBase::CreatePBI(in_pSound, in_pSource, in_params, in_priority);
  void* pBlock = CVxURenderer::AllocPooledPBIBlock(sizeof(CVxContinuousPBI));
  if (!pBlock) return nullptr;
  CVxContinuousPBI* pPBI = new (pBlock) CVxContinuousPBI(in_params, in_pSound, in_pSource, in_priority);
  // The block comes from the renderer's pool, so the instance is marked for whoever frees it
  // later.
  pPBI->SetPooled();
  return pPBI;
}

VXRESULT CVxRanSeqCntr::PlayStep(VxPBIParams& io_params) {
  VxUInt16 uPosition = 0;
  VxUniqueID childID = 0;
  CVxParameterNodeBase* pChild = GetNextToPlay(io_params.pGameObj, uPosition, childID);
  if (pChild) {
    // Added before Play, so the child and what it starts see the path that led to them.
    io_params.playHistory.Add(uPosition, false);
    const VXRESULT eRes = pChild->Play(io_params);
    pChild->Release();
    return eRes;
  }
  PostSelectedNodeNotAvailable(io_params, childID);
  // A step container inside a walk must not end that walk when it has no child to play: the
  // continuation goes on without it. A plain play has nothing to go on to, so it sends its
  // notification and fails.
  if (io_params.ePlaybackType != VxPBIParams::PBI) return PlayAndContinueAlternate(io_params);
  const VxCntrHistArray noHist;
  VxMonitor::Monitor_ObjectNotif(io_params.userParams.PlayingID(), GameObjIDOf(io_params.pGameObj),
                                 io_params.userParams.CustomParam(), 30, noHist, ID(), false);
  return VX_Fail;
}

// Adds this container as the innermost level of the walk, with a freshly drawn loop and no state
// yet; the first GetNextToPlayContinuous call makes one. Null when the item cannot be added.
CVxContinueListItem* CVxRanSeqCntr::AddWalkItem(CVxContinuationList* io_pList) const {
  CVxContinueListItem* pItem = io_pList->AddItem();
  if (!pItem) return nullptr;
  pItem->SetContainer(const_cast<CVxRanSeqCntr*>(this));
  pItem->m_Loop = NewLoop();
  return pItem;
}

VXRESULT CVxRanSeqCntr::PlayContinuous(VxPBIParams& io_params) {
  CVxContinuationList* pList = ContListOf(io_params.pContinuousParams);
  CVxContinueListItem* pItem = AddWalkItem(pList);
  if (!pItem) {
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_PlayFailed, VX::Monitor::ErrorLevel_Error,
                                  VX::Monitor::MsgContext(io_params.userParams.PlayingID(),
                                                          GameObjIDOf(io_params.pGameObj), ID(), false));
  } else {
    VxUInt16 uPosition = 0;
    VxUniqueID childID = 0;
    // The item's state and loop are passed by reference, so what this first step changes stays in
    // the list for the steps that follow.
    CVxParameterNodeBase* pChild =
        GetNextToPlayContinuous(io_params.pGameObj, uPosition, childID, pItem->m_pContainerInfo, pItem->m_Loop);
    if (pChild) {
      io_params.playHistory.Add(uPosition, true);
      // The item is not used after this call: the child may be a container that adds levels of its
      // own to the same list.
      const VXRESULT eRes = pChild->Play(io_params);
      pChild->Release();
      return eRes;
    }
    PostSelectedNodeNotAvailable(io_params, childID);
    // A level that chose nothing is taken off, so the continuation goes on from the level above
    // it.
    pList->RemoveLast();
  }
  return PlayAndContinueAlternate(io_params);
}

// Plays one child per period. Each call plays the current child, chooses the next one at once and
// passes its ID to a delayed call of this method. A nonzero uNextSelectedNodeID tells such a
// return from the first call.
VXRESULT CVxRanSeqCntr::PlayTriggerRate(VxPBIParams& io_params) {
  const VxPlayingID playingID = io_params.userParams.PlayingID();
  const VxGameObjectID gameObj = GameObjIDOf(io_params.pGameObj);
  if (io_params.sequenceID != 0) {
    // One child a period cannot keep a sample-accurate sequence: the walk goes on out of sync.
    io_params.sequenceID = 0;
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_PlayingTriggerRateNotSupported, VX::Monitor::ErrorLevel_Message,
                                  VX::Monitor::MsgContext(io_params.playTargetID, gameObj, ID(), false));
  }
  ContParams* pCont = io_params.pContinuousParams;
  CVxContinuationList* pList = ContListOf(pCont);
  CVxContinueListItem* pItem = nullptr;
  CVxParameterNodeBase* pCurrent = nullptr;
  VxUniqueID currentID = 0;
  if (io_params.delayParams.uNextSelectedNodeID == 0) {
    // The walk's first call: this container's level, and its first child.
    pItem = AddWalkItem(pList);
    if (!pItem) return VX_Fail;
    VxUInt16 uPosition = 0;
    pCurrent = GetNextToPlayContinuous(io_params.pGameObj, uPosition, currentID, pItem->m_pContainerInfo, pItem->m_Loop);
    // Only the first call adds the current position; on a return, the previous call has already
    // put it in the history.
    if (pCurrent) io_params.playHistory.Add(uPosition, false);
  } else {
    // Back after a period: the level is the innermost one, the child the one chosen then.
    pItem = pList->Last();
    currentID = io_params.delayParams.uNextSelectedNodeID;
    io_params.delayParams.uNextSelectedNodeID = 0;
    // The child is looked up again by ID because no reference was held over the delay; it may be
    // gone by now.
    pCurrent = GetNodePtrAndAddRef(currentID, NodeType_Audio);
  }
  if (!pCurrent || !pItem) {
    if (pItem) pList->RemoveLast();
    if (pCurrent) pCurrent->Release();
    PostSelectedNodeNotAvailable(io_params, currentID);
    return PlayAndContinueAlternate(io_params);
  }
  VxUInt16 uNextPosition = 0;
  VxUniqueID nextID = 0;
  // Chosen before the current child plays, since having a successor or not decides how that child
  // is played.
  CVxParameterNodeBase* pNext =
      GetNextToPlayContinuous(io_params.pGameObj, uNextPosition, nextID, pItem->m_pContainerInfo, pItem->m_Loop);
  VXRESULT eRes;
  if (pNext) {
    pNext->Release();  // only its ID travels
    // The current child plays as a one-shot, outside the walk.
    io_params.pContinuousParams = nullptr;
    // Whatever the child adds to the history is undone. Its own position is then replaced by the
    // next one's, so the history matches the child the delayed call will play.
    const PlayHistory saved = io_params.playHistory;
    // bIsFirst is cleared only by a play that succeeds, so after a failure the next child still
    // counts as the first.
    if (pCurrent->Play(io_params) == VX_Success) io_params.bIsFirst = false;
    io_params.playHistory = saved;
    io_params.playHistory.RemoveLast();
    io_params.pContinuousParams = pCont;
    io_params.delayParams.uNextSelectedNodeID = nextID;
    io_params.playHistory.Add(uNextPosition, false);
    VxReal32 fDelay = TransitionTime(VxRTPCKey(io_params.pGameObj, playingID)) / 1000.0f;
    // A period of at least one millisecond, since a transition time of 0 would bring the walk back
    // with no delay at all.
    if (fDelay < 0.001f) fDelay = 0.001f;
    eRes = DelayPlayback(fDelay, io_params);
  } else {
    // The last child of the walk: it plays with the walk's list, which goes on after it.
    pList->RemoveLast();
    eRes = pCurrent->Play(io_params);
  }
  pCurrent->Release();
  return eRes;
}
