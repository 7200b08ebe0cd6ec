/*
 * Loads a music container from its bank record, then uses the stored arguments and decision tree
 * to pick children for playback, sound gathering and preparation. Loading stores the arguments
 * before the tree, because their count is the depth the tree is read with. Playback runs in
 * contexts kept on an intrusive list, which holds one reference to each until its stop is
 * reported; new arguments are announced through that list. Preparation is counted: the first
 * request does the work, the last release undoes it, and value changes in between adjust single
 * children.
 */
#include "music/VxMusicSwitchCntr.h"

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "base/VxKeyArray.h"
#include "events/VxURenderer.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxSoundGathering.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicSwitchCtx.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxMusicSwitchCntr* CVxMusicSwitchCntr::Create(VxUniqueID in_uID) {
  CVxMusicSwitchCntr* p = VxNew(VxMemID_Structure, CVxMusicSwitchCntr(in_uID));
  // A node whose Init fails is given up through Release rather than freed directly, so callers get
  // either an initialised node or null.
  if (p && p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

CVxMusicSwitchCntr::~CVxMusicSwitchCntr() { FreeArguments(); }

// The destructor is run by hand and the memory then returned to category Structure, the same
// category Create allocates from; the two must stay matched.
void CVxMusicSwitchCntr::DestroyIndexable() {
  this->~CVxMusicSwitchCntr();
  VxFree(VxMemID_Structure, this);
}

void CVxMusicSwitchCntr::FreeArguments() {
  if (m_pArguments) VxFree(VxMemID_Structure, m_pArguments);
  m_pArguments = nullptr;
  m_uNumArgs = 0;
}

VXRESULT CVxMusicSwitchCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  // This early return skips the cleanup at the end, which is fine only because no child has been
  // attached yet.
  if (!IsOwnCategory(in_pData, in_uSize, VxNodeCategory_MusicSwitchCntr)) return VX_DuplicateUniqueID;
  VX::VxBankCursor c(in_pData, in_uSize);
  VXRESULT eRes = SetMusicTransNodeParams(c);
  if (eRes == VX_Success) {
    m_bContinuePlayback = c.Read<VxUInt8>() != 0;
    const VxUInt32 uNumArgs = c.Read<VxUInt32>();
    // Five bytes an argument: a count the record cannot hold is refused before anything is sized.
    const VxUInt8* pIDs = c.Expect(uNumArgs, 5) ? c.ReadBytes(uNumArgs * 4) : nullptr;
    const VxUInt8* pTypes = pIDs ? c.ReadBytes(uNumArgs) : nullptr;
    if (c.Failed()) {
      eRes = VX_BankReadError;
    } else {
      // The IDs lie unaligned in the record: copied out word by word.
      VxUInt32* pGroupIDs = uNumArgs ? (VxUInt32*)VxAlloc(VxMemID_Object, uNumArgs * sizeof(VxUInt32)) : nullptr;
      if (uNumArgs && !pGroupIDs) {
        eRes = VX_InsufficientMemory;
      } else {
        VX::VxBankCursor ids(pIDs, uNumArgs * 4);
        for (VxUInt32 i = 0; i < uNumArgs; ++i) pGroupIDs[i] = ids.Read<VxUInt32>();
        // The temporary ID array is freed right after this call whatever its result, since
        // SetArguments builds its own array from it. The types are read straight from the record
        // because single bytes have no alignment to respect.
        eRes = SetArguments(pGroupIDs, pTypes, uNumArgs);
        if (pGroupIDs) VxFree(VxMemID_Object, pGroupIDs);
      }
    }
  }
  if (eRes == VX_Success) {
    const VxUInt32 uTreeSize = c.Read<VxUInt32>();
    const VxUInt8 uMode = c.Read<VxUInt8>();
    const VxUInt8* pTree = c.ReadBytes(uTreeSize);
    // The record must be used up exactly: one byte left after the tree is refused just like a
    // record that is too short.
    if (c.Failed() || c.Remaining() != 0) {
      eRes = VX_BankReadError;
    } else {
      m_decisionTree.SetMode(uMode);
      // The depth passed is the argument count stored just above, so this must come after
      // SetArguments. A record with two groups is read as a two-level tree.
      eRes = m_decisionTree.SetTree(pTree, uTreeSize, m_uNumArgs);
      // Bytes the tree cannot be walked with are a broken record.
      if (eRes == VX_InvalidParameter) eRes = VX_BankReadError;
    }
  }
  if (eRes != VX_Success) {
    // Each attached child holds a reference on this node: a refused record lets them go, so that
    // the loader's release frees the node.
    while (Children()) RemoveChild(ChildAt(Children() - 1));
  }
  return eRes;
}

VXRESULT CVxMusicSwitchCntr::SetArguments(const VxUInt32* in_pGroupIDs, const VxUInt8* in_pGroupTypes,
                                          VxUInt32 in_uCount) {
  const VxUInt32 uDepth = m_decisionTree.Depth();
  // Compared over the tree's depth, but only while both arrays reach that deep: arguments stored
  // for fewer levels than the tree has (a live edit of the tree came first) count as changed.
  if (m_pArguments && in_uCount == m_uNumArgs && uDepth <= m_uNumArgs) {
    bool bSame = true;
    for (VxUInt32 i = 0; i < uDepth && bSame; ++i) {
      // Types are brought to their stored form before comparing: 1 is a state and any other byte a
      // switch, so bytes 0 and 2 count as the same type.
      const VxGameSyncType eType = in_pGroupTypes[i] == 1 ? VxGameSyncType_State : VxGameSyncType_Switch;
      bSame = m_pArguments[i].id == in_pGroupIDs[i] && m_pArguments[i].type == eType;
    }
    if (bSame) return VX_Success;
  }
  // The old array goes before the new one is allocated, so when memory fails the pointer is null
  // and the count zero, never a count without an array.
  FreeArguments();
  if (in_uCount == 0) return VX_Success;
  m_pArguments = (VxGameSyncID*)VxAlloc(VxMemID_Structure, in_uCount * sizeof(VxGameSyncID));
  if (!m_pArguments) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < in_uCount; ++i)
    VxPlacementNew(m_pArguments + i)
        VxGameSyncID(in_pGroupTypes[i] == 1 ? VxGameSyncType_State : VxGameSyncType_Switch, in_pGroupIDs[i]);
  // The count is set once every entry is constructed, and before the contexts are told, so that
  // GetSwitchSyncID already answers with the new groups when they update their monitors.
  m_uNumArgs = in_uCount;
  // Each context that plays the container watches the new groups; the next one is taken first
  // since a context whose monitors fail may still be listed until it stops.
  for (CVxMusicSwitchCtx* p = m_pLiveContexts; p;) {
    CVxMusicSwitchCtx* pNext = p->pNextLiveCtx;
    p->UpdateSwitchMonitors();
    p = pNext;
  }
  return VX_Success;
}

VXRESULT CVxMusicSwitchCntr::SetDecisionTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth) {
  return m_decisionTree.SetTree(in_pBytes, in_uSize, in_uDepth);
}

VxGameSyncID CVxMusicSwitchCntr::GetSwitchSyncID(VxUInt32 in_uIndex) const {
  return in_uIndex < m_uNumArgs ? m_pArguments[in_uIndex] : VxGameSyncID();
}

VxUniqueID CVxMusicSwitchCntr::ResolvePath(const VxUInt32* in_pValues, VxUInt32 in_uCount, VxPlayingID in_playingID) const {
  return m_decisionTree.ResolvePath(ID(), in_pValues, in_uCount, in_playingID);
}

VXRESULT CVxMusicSwitchCntr::SetVxPropInt(VxUInt32 in_ePropID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax) {
  if (in_ePropID == kPropTreeMode) {
    // Only the low byte counts: a value of 257 (0x101) sets mode 1. The range arguments are not
    // used for this property.
    m_decisionTree.SetMode((VxUInt8)(in_iValue & 0xFF));
    return VX_Success;
  }
  return CVxMusicTransAware::SetVxPropInt(in_ePropID, in_iValue, in_iMin, in_iMax);
}

VXRESULT CVxMusicSwitchCntr::CanAddChild(CVxParameterNodeBase* in_pChild) {
  return CheckNewChild(in_pChild,
                       [](VxUInt32 c) {
                         return c == VxNodeCategory_MusicSegment || c == VxNodeCategory_MusicRanSeqCntr ||
                                c == VxNodeCategory_MusicSwitchCntr;
                       },
                       false);
}

CVxMusicSwitchCtx* CVxMusicSwitchCntr::CreateContext(CVxMatrixAwareCtx* in_pParent, CVxRegisteredObj* in_pGameObj,
                                                     UserParams& in_rUserParams, bool in_bPlayDirectly) {
  CVxMusicSwitchCtx* pCtx =
      NewMusicContext<CVxMusicSwitchCtx>(this, in_pParent, in_pGameObj, in_rUserParams, in_bPlayDirectly);
  if (!pCtx) return nullptr;
  // The list keeps the creation reference until the context stops.
  pCtx->pNextLiveCtx = m_pLiveContexts;
  // New contexts go to the head of the list, so a walk meets the newest first.
  m_pLiveContexts = pCtx;
  return pCtx;
}

void CVxMusicSwitchCntr::OnContextStopped(CVxMusicSwitchCtx* in_pCtx) {
  // The walk holds the address of the link rather than the context, so removing the head and
  // removing a later entry are the same assignment.
  for (CVxMusicSwitchCtx **pp = &m_pLiveContexts; *pp; pp = &(*pp)->pNextLiveCtx) {
    if (*pp != in_pCtx) continue;
    *pp = in_pCtx->pNextLiveCtx;
    // The link is cleared before Release because that may drop the last reference, after which the
    // context must not be touched.
    in_pCtx->pNextLiveCtx = nullptr;
    in_pCtx->Release();
    return;
  }
}

void CVxMusicSwitchCntr::ExecuteAction(ActionParams& in_rParams) {
  // The type is tested before the cast below: only an action of type 4 is treated as carrying the
  // seek fields.
  if (in_rParams.eType != 4) {
    CVxMusicTransAware::ExecuteAction(in_rParams);
    return;
  }
  // A seek goes to the renderer, which hands it to this container's top-level contexts; the
  // percent is passed on as given.
  const SeekActionParams& seek = static_cast<const SeekActionParams&>(in_rParams);
  if (seek.bIsSeekRelativeToDuration)
    CVxMusicRenderer::SeekPercent(this, seek.pGameObj, seek.playingID, seek.fSeekPercent, seek.bSnapToMarker);
  else
    CVxMusicRenderer::SeekTimeAbsolute(this, seek.pGameObj, seek.playingID, seek.iSeekTime, seek.bSnapToMarker);
}

void CVxMusicSwitchCntr::GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const {
  // Zero stands for no choice. When the container is inactive or has no arguments it stays zero,
  // and the final loop then gathers the children as inactive.
  VxUniqueID resolved = 0;
  if (in_bIsActive && m_uNumArgs) {
    // The child the game object's values (the updated one at its new value) choose now.
    constexpr VxUInt32 kMaxLevels = 64;
    VxUInt32 values[kMaxLevels];
    // The values live in a fixed array on the stack, so levels past 64 are cut off: with 70
    // arguments only the first 64 are looked up and passed on.
    const VxUInt32 uCount = m_uNumArgs < kMaxLevels ? m_uNumArgs : kMaxLevels;
    for (VxUInt32 i = 0; i < uCount; ++i) {
      io_gathering.gameSyncs.Set(m_pArguments[i]);
      values[i] = m_pArguments[i] == io_gathering.updatedGameSync
                      ? io_gathering.newValue
                      : (g_pGameSyncMgr ? g_pGameSyncMgr->GetSwitchToUse(VxRTPCKey(io_gathering.pGameObj), m_pArguments[i])
                                        : 0);
    }
    resolved = ResolvePath(values, uCount, 0);
    // The lookup adds a reference, which keeps the node alive while it gathers and is released
    // straight after.
    if (CVxParameterNodeBase* pNode = GetNodePtrAndAddRef(resolved, NodeType_Audio)) {
      pNode->GatherSounds(io_gathering, true);
      pNode->Release();
    }
  }
  for (VxUInt32 i = 0; i < Children(); ++i) {
    CVxParameterNodeBase* pChild = ChildAt(i);
    // The chosen child is skipped by ID, as it has already gathered as active; gathering it again
    // here would also report it as inactive.
    if (pChild && pChild->ID() != resolved) pChild->GatherSounds(io_gathering, false);
  }
}

VXRESULT CVxMusicSwitchCntr::PlayInternal(VxPBIParams& in_rParams) {
  CVxMusicSwitchCtx* pCtx = CreateContext(nullptr, in_rParams.pGameObj, in_rParams.userParams, in_rParams.bPlayDirectly);
  if (!pCtx) return VX_Fail;
  // Initialisation is ended before the play command, and the fade's last argument is asked of the
  // context itself, so the context has to exist first.
  pCtx->EndInit();
  pCtx->_Play(VxMusicFade(in_rParams.transParams.TransitionTime, in_rParams.transParams.eFadeCurve,
                          pCtx->GetSilentDuration()));
  return VX_Success;
}

// ---- Game-sync preparation --------------------------------------------------------------------

namespace {
// The value → child map of a one-level tree.
struct NodeAssoc {
  // The decision tree fills the map through this method, and the destructor ends the map on every
  // way out of the functions that use it.
  VxUInt32* Set(VxUInt32 in_key, VxUInt32 in_value) { return map.Set(in_key, in_value); }
  ~NodeAssoc() { map.Term(); }
  CVxKeyArray<VxUInt32, VxUInt32> map;
};
}  // namespace

bool CVxMusicSwitchCntr::UsesGameSyncPreparation() const {
  // Exactly one level is required because the prepared content of a single group, argument 0, then
  // decides which children are needed.
  return g_settings.bEnableGameSyncPreparation && m_decisionTree.Depth() == 1 && m_uNumArgs >= 1;
}

VXRESULT CVxMusicSwitchCntr::PrepareIncluded(const CVxPreparedContent& in_rContent) {
  NodeAssoc assoc;
  VXRESULT eRes = m_decisionTree.GetSwitchNodeAssoc(assoc);
  if (eRes != VX_Success) return eRes;
  for (VxUInt32 i = 0; i < assoc.map.Length(); ++i) {
    const VxUInt32 uValue = assoc.map[i].key;
    // Key 0 is the wildcard and is prepared whatever the content holds.
    if (uValue != 0 && !in_rContent.IsIncluded(uValue)) continue;
    eRes = PrepareNodeData(assoc.map[i].item);
    if (eRes != VX_Success) {
      // The decrement in the test skips the entry that failed. If entry 2 fails, the loop visits 1
      // and then 0, and the same filter as above leaves out entries that were never prepared.
      while (i-- > 0)
        if (assoc.map[i].key == 0 || in_rContent.IsIncluded(assoc.map[i].key)) UnPrepareNodeData(assoc.map[i].item);
      return eRes;
    }
  }
  return VX_Success;
}

void CVxMusicSwitchCntr::UnPrepareIncluded(const CVxPreparedContent& in_rContent) {
  NodeAssoc assoc;
  if (m_decisionTree.GetSwitchNodeAssoc(assoc) != VX_Success) return;
  for (VxUInt32 i = 0; i < assoc.map.Length(); ++i)
    if (assoc.map[i].key == 0 || in_rContent.IsIncluded(assoc.map[i].key)) UnPrepareNodeData(assoc.map[i].item);
}

VXRESULT CVxMusicSwitchCntr::PrepareData() {
  if (!UsesGameSyncPreparation()) return CVxMusicTransAware::PrepareData();
  // Later requests only raise the count; the children in use are already prepared and are kept up
  // to date by ModifyActiveState.
  if (m_iPreparationCount != 0) {
    ++m_iPreparationCount;
    return VX_Success;
  }
  VXRESULT eRes = PrepareMusicalDependencies();
  if (eRes != VX_Success) return eRes;
  const VxGameSyncID arg = GetSwitchSyncID(0);
  const CVxPreparedContent* pContent = GetPreparedContent(arg.id, GroupTypeOf(0));
  eRes = pContent ? PrepareIncluded(*pContent) : VX_InsufficientMemory;
  if (eRes != VX_Success) {
    UnPrepareMusicalDependencies();
    return eRes;
  }
  // The count is set before subscribing so that a failed subscription can be undone by
  // UnPrepareData, which takes it from 1 to 0 and releases everything. With a count still at 0
  // that call would return at once and leave the children prepared.
  m_iPreparationCount = 1;
  eRes = SubscribePrepare(arg.id, GroupTypeOf(0));
  if (eRes != VX_Success) UnPrepareData();
  return eRes;
}

void CVxMusicSwitchCntr::UnPrepareData() {
  if (!UsesGameSyncPreparation()) {
    CVxMusicTransAware::UnPrepareData();
    return;
  }
  // A release without a matching request is ignored, so the count does not go below zero. With two
  // requests outstanding, the first release stops at the next line and only the second undoes the
  // work.
  if (m_iPreparationCount == 0) return;
  if (--m_iPreparationCount != 0) return;
  const VxGameSyncID arg = GetSwitchSyncID(0);
  if (const CVxPreparedContent* pContent = GetPreparedContent(arg.id, GroupTypeOf(0))) UnPrepareIncluded(*pContent);
  UnsubscribePrepare(arg.id, GroupTypeOf(0));
  UnPrepareMusicalDependencies();
}

VXRESULT CVxMusicSwitchCntr::ModifyActiveState(VxUInt32 in_value, bool in_bActive) {
  // Changes matter only while the container is prepared; before that, PrepareData will read the
  // group's content as a whole.
  if (m_iPreparationCount == 0 || m_decisionTree.Depth() != 1) return VX_Success;
  const VxUniqueID node = m_decisionTree.GetAudioNodeForState(in_value);
  // A value with no child of its own is a success, not an error, as there is nothing to prepare.
  if (!node) return VX_Success;
  if (in_bActive) return PrepareNodeData(node);
  UnPrepareNodeData(node);
  return VX_Success;
}
