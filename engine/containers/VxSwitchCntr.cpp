/*
 * Plays the children listed for the current value of a switch or state group, and can keep
 * following that value afterwards. PlayInternal turns the value into a package of child IDs and
 * PlayPackage starts those children. With continuous validation on, a play without a MIDI event
 * also leaves an item in m_items, registered on the group; a later value change runs
 * PerformSwitch, which stops the old package's children and starts the new one's. An item holds
 * one reference on the container and one on its game object until DestroyContSwitchInst ends it.
 * The prepare methods load media for the included packages.
 */
#include "containers/VxSwitchCntr.h"

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxSoundGathering.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

namespace {

VxGameObjectID GameObjIDOf(const CVxRegisteredObj* in_pGameObj) {
  return in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
}

// The request's own scope: game object, playing ID, and for a MIDI play its target and note.
VxRTPCKey RequestKey(const VxPBIParams& in_params) {
  VxMidiNoteChannelPair pair;
  if (in_params.HasMidiEvent()) {
    pair.channel = in_params.midiEvent.byChan;
    // The low four bits are dropped, so 0x93 counts as 0x90. Note-off (0x80), note-on (0x90) and
    // key pressure (0xA0) carry a note number in their first data byte; for a controller (0xB0)
    // that byte is the controller number, so the note keeps its default.
    const VxUInt8 t = in_params.midiEvent.byType & 0xF0;
    if (t == 0x80 || t == 0x90 || t == 0xA0) pair.note = in_params.midiEvent.abyData[0];
  }
  return VxRTPCKey(in_params.pGameObj, in_params.userParams.PlayingID(), in_params.GetMidiTargetID(), pair);
}

// Object-notification reasons of the container (a wire format the profiler reads).
constexpr VxUInt32 kReason_ItemStarted = 20;
constexpr VxUInt32 kReason_ItemEnded = 21;
constexpr VxUInt32 kReason_ItemPaused = 22;
constexpr VxUInt32 kReason_ItemResumed = 23;
// An item that ends while paused posts this one first and then kReason_ItemEnded, so the reader
// sees 24 followed by 21.
constexpr VxUInt32 kReason_PausedItemEnded = 24;
// Posted when a package was found but none of its children reached Play (empty package, all
// filtered out or not available) and continuous validation is off.
constexpr VxUInt32 kReason_NothingAttempted = 25;

// Record sizes of the sections whose counts are checked against what is left.
constexpr VxUInt32 kPackageHeaderSize = 8;  // u32 switch, u32 node count
// u32 node ID, u8 flags, u8 mode, i32 fade-out, i32 fade-in: 4 + 1 + 1 + 4 + 4 = 14. It must stay
// equal to what one turn of the loop in ReadNodeParams reads.
constexpr VxUInt32 kNodeParamsSize = 14;

}  // namespace

// ---- Life ------------------------------------------------------------------------------------

CVxSwitchCntr* CVxSwitchCntr::Create(VxUniqueID in_uID) {
  // The caller takes over the reference the new node starts with. When Init fails, that same
  // reference is released here, so a half-built node never leaves this method.
  CVxSwitchCntr* p = VxNew(VxMemID_Structure, CVxSwitchCntr(in_uID));
  if (p && p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

CVxSwitchCntr::~CVxSwitchCntr() {
  // Each item holds a reference on the container: none is left by now.
  VX_ASSERT(m_items.IsEmpty());
  CleanSwitchContPlayback();
  ClearSwitches();
  m_packages.Term();
  m_nodeParams.Term();
}

// The memory came from VxNew in the Structure category, so the destructor is run by hand and the
// block goes back to that same category; a plain delete would hand it to the wrong allocator.
void CVxSwitchCntr::DestroyIndexable() {
  this->~CVxSwitchCntr();
  VxFree(VxMemID_Structure, this);
}

// ---- Bank record -----------------------------------------------------------------------------

VXRESULT CVxSwitchCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  const VxUniqueID id = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  // The test comes before any setting is read, so a record whose ID belongs to a node of another
  // category is reported and leaves that node as it was.
  if (NodeCategory() != VxNodeCategory_SwitchCntr) {
    if (g_pBankManager) g_pBankManager->ReportDuplicateObject(id, VxNodeCategory_SwitchCntr, NodeCategory());
    return VX_DuplicateUniqueID;
  }
  VXRESULT eRes = SetNodeBaseParams(c, false);
  if (eRes != VX_Success) return eRes;

  // One Failed test covers these four reads, so no value from a cut-off record reaches a setter.
  // Group type 1 means a state group; any other number is taken as a switch group.
  const VxUInt8 uGroupType = c.Read<VxUInt8>();
  const VxUInt32 groupID = c.Read<VxUInt32>();
  const VxUInt32 defaultSwitch = c.Read<VxUInt32>();
  const VxUInt8 uContinuous = c.Read<VxUInt8>();
  if (c.Failed()) return VX_BankReadError;
  SetSwitchGroup(VxGameSyncID(uGroupType == 1 ? VxGameSyncType_State : VxGameSyncType_Switch, groupID));
  SetDefaultSwitch(defaultSwitch);
  SetContinuousValidation(uContinuous != 0);

  // Reading goes on at the packages even after VX_IDNotFound, which relies on SetChildren having
  // consumed its whole list in that case too.
  eRes = SetChildren(c);
  // A child not loaded yet attaches itself when it comes.
  if (eRes == VX_IDNotFound) eRes = VX_Success;
  if (eRes == VX_Success) eRes = ReadPackages(c);
  if (eRes == VX_Success) eRes = ReadNodeParams(c);
  // The record has to be used up exactly: bytes left over mean that the sections were read out of
  // step, and are refused like a short record.
  if (eRes == VX_Success && (c.Failed() || c.Remaining() != 0)) eRes = VX_BankReadError;
  // Set on failure too. The exact-size reservations in ReadPackages and ReadNodeParams are meant
  // for the first reading alone; later readings let the arrays grow.
  m_bReserved = true;
  if (eRes != VX_Success) {
    // Each attached child holds a reference on this node: a refused record lets them go, so that
    // the loader's release frees the node.
    while (Children()) RemoveChild(ChildAt(Children() - 1));
  }
  return eRes;
}

// Both counts are checked against the bytes left before they drive a reservation or a loop: 3
// packages need at least 3 * 8 = 24 bytes. Without this a damaged count could ask for a huge
// block. A node listed twice in one package fails the whole record, through AddNodeInSwitch.
VXRESULT CVxSwitchCntr::ReadPackages(VX::VxBankCursor& io_c) {
  const VxUInt32 uPackages = io_c.Read<VxUInt32>();
  if (!io_c.Expect(uPackages, kPackageHeaderSize)) return VX_BankReadError;
  // A failed reservation leaves the appends to report the shortage.
  if (!m_bReserved && m_packages.IsEmpty()) m_packages.Reserve(uPackages);
  for (VxUInt32 i = 0; i < uPackages; ++i) {
    const VxUInt32 switchID = io_c.Read<VxUInt32>();
    const VxUInt32 uNodes = io_c.Read<VxUInt32>();
    if (!io_c.Expect(uNodes, sizeof(VxUInt32))) return VX_BankReadError;
    CVxSwitchPackage* pPackage = AddSwitch(switchID);
    if (!pPackage) return VX_InsufficientMemory;
    pPackage->m_nodes.ReserveExtra(uNodes);
    for (VxUInt32 n = 0; n < uNodes; ++n) {
      const VXRESULT eRes = AddNodeInSwitch(pPackage, io_c.Read<VxUInt32>());
      if (eRes != VX_Success) return eRes;
    }
  }
  return io_c.Result();
}

// Flags 0x03 give a child that is both first-only and continued across switches, and 0x02 one that
// is just continued. The mode keeps its low three bits, as in SetOnSwitchMode. An entry is filed
// by node ID whether or not that child is attached yet.
VXRESULT CVxSwitchCntr::ReadNodeParams(VX::VxBankCursor& io_c) {
  const VxUInt32 uCount = io_c.Read<VxUInt32>();
  if (!io_c.Expect(uCount, kNodeParamsSize)) return VX_BankReadError;
  if (!m_bReserved && m_nodeParams.IsEmpty()) m_nodeParams.Reserve(uCount);
  for (VxUInt32 i = 0; i < uCount; ++i) {
    const VxUInt32 nodeID = io_c.Read<VxUInt32>();
    const VxUInt8 uFlags = io_c.Read<VxUInt8>();
    const VxUInt8 uMode = io_c.Read<VxUInt8>();
    VxSwitchNodeParams params;
    params.fadeOutTime = io_c.Read<VxInt32>();
    params.fadeInTime = io_c.Read<VxInt32>();
    params.bIsFirstOnly = (uFlags & 0x01) != 0;
    params.bContinuePlayback = (uFlags & 0x02) != 0;
    params.eOnSwitchMode = uMode & 0x07;
    if (params.bIsFirstOnly) m_bHasFirstOnly = true;
    if (!m_nodeParams.Set(nodeID, params)) return VX_InsufficientMemory;
  }
  return io_c.Result();
}

// ---- Settings --------------------------------------------------------------------------------

void CVxSwitchCntr::SetSwitchGroup(VxGameSyncID in_group) {
  // Items are filed with the game-sync manager under the group, so they must be taken out while
  // m_group still holds the old one and put back once it holds the new one. RegistersItems is
  // asked again after the change because its answer may differ for the new group.
  if (in_group == m_group) return;
  if (RegistersItems() && g_pGameSyncMgr) {
    for (SwitchContPlaybackItem* p = m_items.First(); p; p = p->pNextItem)
      g_pGameSyncMgr->UnregisterGameSyncTarget(m_group, p);
  }
  m_group = in_group;
  if (RegistersItems() && g_pGameSyncMgr) {
    for (SwitchContPlaybackItem* p = m_items.First(); p; p = p->pNextItem) {
      const VXRESULT eRes = g_pGameSyncMgr->RegisterGameSyncTarget(m_group, p);
      VX_ASSERT(eRes == VX_Success);
      (void)eRes;
    }
  }
}

VXRESULT CVxSwitchCntr::SetContinuousValidation(bool in_bOn) {
  // Turning validation on forgets the first-time history for all game objects, so counts gathered
  // by plain plays do not carry over.
  if (in_bOn && !m_bIsContinuousValidation && m_bHasFirstOnly) CVxRegistryMgr::ClearSwitchHist(ID(), nullptr);
  // This has to run before the flag changes below. The items stay in m_items with their counts and
  // references; they just stop hearing value changes, and a later stop still ends them normally.
  if (!in_bOn && RegistersItems() && g_pGameSyncMgr) {
    for (SwitchContPlaybackItem* p = m_items.First(); p; p = p->pNextItem)
      g_pGameSyncMgr->UnregisterGameSyncTarget(m_group, p);
  }
  m_bIsContinuousValidation = in_bOn;
  return VX_Success;
}

CVxSwitchPackage* CVxSwitchCntr::AddSwitch(VxUInt32 in_switchID) { return m_packages.Set(in_switchID); }

void CVxSwitchCntr::RemoveSwitch(VxUInt32 in_switchID) { m_packages.Unset(in_switchID); }

void CVxSwitchCntr::ClearSwitches() { m_packages.RemoveAll(); }

VXRESULT CVxSwitchCntr::AddNodeInSwitch(VxUInt32 in_switchID, VxUInt32 in_nodeID) {
  if (in_nodeID == 0) return VX_InvalidParameter;
  CVxSwitchPackage* pPackage = m_packages.Exists(in_switchID);
  if (!pPackage) return VX_InvalidSwitchType;
  return AddNodeInSwitch(pPackage, in_nodeID);
}

VXRESULT CVxSwitchCntr::AddNodeInSwitch(CVxSwitchPackage* io_pPackage, VxUInt32 in_nodeID) {
  // VX_InvalidSwitchType means a duplicate here, while the overload by switch ID also returns it
  // for an unknown switch. A package therefore holds a node at most once, so one play cannot start
  // the same child twice.
  if (io_pPackage->Holds(in_nodeID)) return VX_InvalidSwitchType;
  return io_pPackage->m_nodes.AddLast(in_nodeID) ? VX_Success : VX_Fail;
}

VXRESULT CVxSwitchCntr::RemoveNodeFromSwitch(VxUInt32 in_switchID, VxUInt32 in_nodeID) {
  if (in_nodeID == 0) return VX_InvalidParameter;
  if (CVxSwitchPackage* pPackage = m_packages.Exists(in_switchID)) pPackage->m_nodes.Remove(in_nodeID);
  return VX_Success;
}

template <class F>
VXRESULT CVxSwitchCntr::EditParams(VxUInt32 in_nodeID, F in_edit) {
  // Set with the ID alone hands back the entry to edit, adding one when the child has none, so a
  // single setter call is enough to create settings. A null result means that the entry could not
  // be added.
  VxSwitchNodeParams* p = m_nodeParams.Set(in_nodeID);
  if (!p) return VX_Fail;
  in_edit(*p);
  return VX_Success;
}

VXRESULT CVxSwitchCntr::SetContinuePlayback(VxUInt32 in_nodeID, bool in_b) {
  return EditParams(in_nodeID, [in_b](VxSwitchNodeParams& io_p) { io_p.bContinuePlayback = in_b; });
}

VXRESULT CVxSwitchCntr::SetFadeInTime(VxUInt32 in_nodeID, VxInt32 in_iMs) {
  return EditParams(in_nodeID, [in_iMs](VxSwitchNodeParams& io_p) { io_p.fadeInTime = in_iMs; });
}

VXRESULT CVxSwitchCntr::SetFadeOutTime(VxUInt32 in_nodeID, VxInt32 in_iMs) {
  return EditParams(in_nodeID, [in_iMs](VxSwitchNodeParams& io_p) { io_p.fadeOutTime = in_iMs; });
}

VXRESULT CVxSwitchCntr::SetOnSwitchMode(VxUInt32 in_nodeID, VxUInt8 in_eMode) {
  return EditParams(in_nodeID, [in_eMode](VxSwitchNodeParams& io_p) { io_p.eOnSwitchMode = in_eMode & 0x07; });
}

VXRESULT CVxSwitchCntr::SetIsFirstOnly(VxUInt32 in_nodeID, bool in_b) {
  // The flag is raised here and in ReadNodeParams and is not lowered when the last first-only
  // child loses its setting. A stale true costs history upkeep but skips no child, since
  // PlayPackage also tests the child's own setting.
  if (in_b) m_bHasFirstOnly = true;
  return EditParams(in_nodeID, [in_b](VxSwitchNodeParams& io_p) { io_p.bIsFirstOnly = in_b; });
}

void CVxSwitchCntr::GetAllParams(VxUInt32 in_nodeID, VxSwitchNodeParams& out_params) const {
  const VxSwitchNodeParams* p = m_nodeParams.Exists(in_nodeID);
  out_params = p ? *p : VxSwitchNodeParams();
}

VxInt32 CVxSwitchCntr::GetFadeInTime(VxUInt32 in_nodeID) const {
  const VxSwitchNodeParams* p = m_nodeParams.Exists(in_nodeID);
  return p ? p->fadeInTime : 0;
}

void CVxSwitchCntr::OnChildRemoved(CVxParameterNodeBase* in_pChild) {
  // The settings go with the child, but the packages keep its ID. If the child is attached again
  // it plays with default settings until they are set anew.
  m_nodeParams.Unset(in_pChild->ID());
  CVxMultiPlayNode::OnChildRemoved(in_pChild);
}

// ---- Queries ---------------------------------------------------------------------------------

CVxSwitchPackage* CVxSwitchCntr::GetSwitchPackage(VxUInt32& io_switch, VxPlayingID in_playingID,
                                                  VxGameObjectID in_gameObj) const {
  // io_switch goes in as the wanted value and comes out as the one really used. With default 3 and
  // no package for 7, asking for 7 gives package 3 and io_switch 3. If the default has no package
  // either, an error is posted and io_switch becomes 0; a default of 0 posts a different error.
  // The pointer leads into m_packages, so it lasts only while that list is unchanged.
  if (io_switch != 0) {
    if (CVxSwitchPackage* p = m_packages.Exists(io_switch)) return p;
  }
  io_switch = m_defaultSwitch;
  const VX::Monitor::MsgContext ctx(in_playingID, in_gameObj, ID(), false);
  if (io_switch != 0) {
    if (CVxSwitchPackage* p = m_packages.Exists(io_switch)) return p;
    VX::SoundEngine::Report::PostArgs(VX::Monitor::ErrorCode_NoValidSwitch, VX::Monitor::ErrorLevel_Error, ctx,
                                      (unsigned int)m_defaultSwitch, (unsigned int)m_group.id);
    io_switch = 0;
    return nullptr;
  }
  VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_NoDefaultSwitch, VX::Monitor::ErrorLevel_Error, m_group.id, ctx);
  return nullptr;
}

bool CVxSwitchCntr::IsInfiniteLooping(const CVxParameterNodeBase* in_pInstigator) const {
  // With validation on, the container goes on waiting for value changes after its children end, so
  // no finite length can be given for it.
  if (m_bIsContinuousValidation) return true;
  return CVxMultiPlayNode::IsInfiniteLooping(in_pInstigator);
}

// ---- Play ------------------------------------------------------------------------------------

void CVxSwitchCntr::PostNodeNotAvailable(VxUInt32 in_nodeID, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                         VxUniqueID in_contextID) const {
  VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                   in_nodeID, VX::Monitor::MsgContext(in_playingID, in_gameObj, in_contextID, false));
}

// A request type other than PBI is a continuous walk, in which some container above expects the
// play to go on. For such a walk, finding nothing to play must lead to the fallback at the end,
// whereas a plain play that finds no package simply succeeds in silence.
VXRESULT CVxSwitchCntr::PlayInternal(VxPBIParams& io_params) {
  const VxPlayingID playingID = io_params.userParams.PlayingID();
  const VxGameObjectID gameObj = GameObjIDOf(io_params.pGameObj);
  const VX::Monitor::MsgContext ctx(playingID, gameObj, ID(), false);
  if (m_group.id == 0) {
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_NoSwitchSelected, VX::Monitor::ErrorLevel_Error, ctx);
    return VX_Fail;
  }
  if (m_packages.IsEmpty()) {
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_SwitchListEmpty, VX::Monitor::ErrorLevel_Error, m_group.id, ctx);
    return VX_Fail;
  }
  io_params.SetPlayTargetID(ID());
  VxUInt32 value = g_pGameSyncMgr ? g_pGameSyncMgr->GetSwitchToUse(RequestKey(io_params), m_group) : 0;

  const bool bContinuous = io_params.ePlaybackType != VxPBIParams::PBI;
  VXRESULT eStatus = VX_Fail;
  // The item is set up before any child starts, and a failure here ends the play with nothing
  // sounding. Once it exists, eStatus is a success even if the current value has no package,
  // because a later value may have one. MIDI plays get no item and do not follow changes.
  if (m_bIsContinuousValidation && !io_params.HasMidiEvent()) {
    eStatus = StartPlaybackItem(io_params);
    if (eStatus != VX_Success) return eStatus;
  }

  SafeContinuationList guard(io_params, this);
  VxUInt32 uPlayed = 0;
  VxUInt32 uAttempted = 0;
  if (const CVxSwitchPackage* pPackage = GetSwitchPackage(value, playingID, gameObj)) {
    // An empty package is a legitimate silence. A plain play succeeds without entering
    // PlayPackage, so it does not count in the first-time history; a walk does enter it and comes
    // out with nothing played.
    if (bContinuous || pPackage->Length() > 0) {
      eStatus = PlayPackage(io_params, *pPackage, value, guard, uPlayed, uAttempted, eStatus);
    } else {
      eStatus = VX_Success;
    }
    if (uAttempted == 0 && !m_bIsContinuousValidation)
      PostNotif(io_params.userParams, io_params.pGameObj, io_params.playHistory, kReason_NothingAttempted);
  } else if (!bContinuous) {
    eStatus = VX_Success;
  }

  // If no child took the walk further, the alternate path continues it, so that the sequence does
  // not end on a silent value. Otherwise this call gives up its own use of the guard's list, if it
  // still has one, leaving the children's branches to carry it. With validation on, the alternate
  // path is not taken: the item keeps the container going.
  if (bContinuous) {
    if (uPlayed == 0 && !m_bIsContinuousValidation)
      eStatus = PlayAndContinueAlternateMultiPlay(io_params);
    else if (guard.Get())
      eStatus = ContUnrefList(guard.Get());
  }
  return eStatus;
}

void CVxSwitchCntr::PostNotif(const UserParams& in_user, const CVxRegisteredObj* in_pGameObj,
                              const PlayHistory& in_history, VxUInt32 in_eReason) const {
  VxMonitor::Monitor_ObjectNotif(in_user.PlayingID(), GameObjIDOf(in_pGameObj), in_user.CustomParam(), in_eReason,
                                 in_history.HistArray, ID(), false);
}

// Takes, in order, an activity count, a place among the renderer's active nodes, a reference on
// the container, one on the game object and the group registration. Each failure exit gives back
// just what was taken up to that point. NotifyEndContinuous and DestroyContSwitchInst undo the
// same set for an item that did start, so a new resource here needs a matching line there.
VXRESULT CVxSwitchCntr::StartPlaybackItem(const VxPBIParams& in_params) {
  // The count is given back even when the increment is refused, so a refused increment must still
  // have counted.
  if (!IncrementActivityCount(1)) {
    DecrementActivityCount(1);
    return VX_Fail;
  }
  VXRESULT eRes = AddToURendererActiveNodes();
  if (eRes != VX_Success) {
    DecrementActivityCount(1);
    return eRes;
  }
  SwitchContPlaybackItem* pItem = SwitchContPlaybackItem::New();
  eRes = VX_Fail;
  if (pItem) {
    AddRef();
    pItem->pContainer = this;
    pItem->ePlaybackState = in_params.ePlaybackState;
    // The key carries only the game object and playing ID. The MIDI parts stay at their defaults,
    // as plays with a MIDI event never get here.
    pItem->key = VxRTPCKey(in_params.pGameObj, in_params.userParams.PlayingID());
    pItem->userParams = in_params.userParams;
    pItem->playHistory = in_params.playHistory;
    pItem->bPlayDirectly = in_params.bPlayDirectly;
    if (CVxRegisteredObj* pObj = pItem->GameObject()) pObj->AddRef();
    eRes = g_pGameSyncMgr ? g_pGameSyncMgr->RegisterGameSyncTarget(m_group, pItem) : VX_Fail;
  }
  if (eRes != VX_Success) {
    // Every count this play took is given back once.
    if (pItem) {
      if (g_pGameSyncMgr) g_pGameSyncMgr->UnregisterGameSyncTarget(m_group, pItem);
      if (CVxRegisteredObj* pObj = pItem->GameObject()) pObj->Release();
      SwitchContPlaybackItem::Delete(pItem);
      Release();  // the caller's play holds its own reference
    }
    DecrementActivityCount(1);
    RemoveFromURendererActiveNodes();
    return VX_Fail;
  }
  // The item is linked, announced and counted for its playing ID only after registration
  // succeeded, so the failure path above has no list entry, notice or item count to take back.
  m_items.AddFirst(pItem);
  PostNotif(pItem->userParams, pItem->GameObject(), pItem->playHistory, kReason_ItemStarted);
  if (g_pPlayingMgr) g_pPlayingMgr->AddItemActiveCount(pItem->userParams.PlayingID());
  return VX_Success;
}

// out_uAttempted counts children that were found, out_uPlayed those whose Play succeeded. In a
// sequence the one-child limit looks at out_uPlayed, so if the first child fails the second is
// still tried. When no child gets as far as a play, in_eStatus comes back unchanged.
VXRESULT CVxSwitchCntr::PlayPackage(VxPBIParams& io_params, const CVxSwitchPackage& in_package, VxUInt32 in_switch,
                                    SafeContinuationList& io_guard, VxUInt32& out_uPlayed, VxUInt32& out_uAttempted,
                                    VXRESULT in_eStatus) {
  VXRESULT eStatus = in_eStatus;
  // First-time rule: this play of the value counts in the game object's history; it is a first
  // time when it is the first of that value in a row.
  bool bFirstTime = false;
  if (m_bHasFirstOnly) {
    VxSwitchHistItem hist = CVxRegistryMgr::GetSwitchHistItem(io_params.pGameObj, ID());
    hist.IncrementPlayback(in_switch);
    CVxRegistryMgr::SetSwitchHistItem(io_params.pGameObj, ID(), hist);
    // The history is updated once per play of the package, before the loop, so all first-only
    // children get the same answer. Values 5, 5, 6, 5 give counts 1, 2, 1, 1: first-only children
    // are skipped on the second play only.
    bFirstTime = hist.NumPlayBack == 1;
  }
  const VxUInt32 uNodes = in_package.Length();
  if (uNodes > 1) io_params.PopulateInitialSoundParams(this);
  // A walk's request without continuation parameters has nothing to branch: its children play plainly.
  const bool bBranches = io_params.ePlaybackType != VxPBIParams::PBI && io_params.pContinuousParams;
  const VxPlayingID playingID = io_params.userParams.PlayingID();
  for (VxUInt32 i = 0; i < uNodes; ++i) {
    const VxUInt32 nodeID = in_package[i];
    VxSwitchNodeParams params;
    GetAllParams(nodeID, params);
    if (params.bIsFirstOnly && !bFirstTime) continue;
    // A sample-accurate sequence continues through one child only.
    if (io_params.sequenceID != 0 && out_uPlayed > 0) continue;
    CVxParameterNodeBase* pNode = GetNodePtrAndAddRef(nodeID, NodeType_Audio);
    if (!pNode) {
      PostNodeNotAvailable(nodeID, playingID, GameObjIDOf(io_params.pGameObj), ID());
      continue;
    }
    ++out_uAttempted;
    // Each child gets its own copy, so what its Play writes into the request does not reach its
    // siblings.
    VxPBIParams copy = io_params;
    if (!bBranches) {
      eStatus = pNode->Play(copy);
    } else {
      // Lives until the end of this loop turn, and the copy points at it during the child's Play.
      // uNodes is the package length, not the number of children that pass the filters: a package
      // of two with one filtered out still makes a real branch, with a new list tied to the
      // guard's.
      VxContParamsAndPath branch(io_params.pContinuousParams);
      if (uNodes == 1) {
        // One child is no branch: it goes on with the walk's own list, the play call's use spent.
        CVxContinuationList* pList = nullptr;
        if (io_guard.Get()) ContGetList(io_guard.Get(), pList);
        branch.Get()->spContList.Attach(pList);
        eStatus = VX_Success;
      } else {
        branch.Get()->spContList.Attach(CVxContinuationList::Create());
        // A list that could not be created makes this child fail without being played; the loop
        // still tries the next one.
        eStatus = ContListOf(branch.Get()) ? AddMultiplayItem(branch, copy, io_guard) : VX_InsufficientMemory;
      }
      if (eStatus == VX_Success) {
        copy.pContinuousParams = branch.Get();
        eStatus = pNode->Play(copy);
      }
    }
    if (eStatus == VX_Success) ++out_uPlayed;
    pNode->Release();
  }
  return eStatus;
}

// ---- Actions ---------------------------------------------------------------------------------

void CVxSwitchCntr::ExecuteAction(ActionParams& in_rParams) {
  // Ending the last item can drop the last reference on the container, and the call to the base
  // class still needs it. The items go first, so a stopped item can no longer start children while
  // the action travels down to them.
  AddRef();
  ExecuteActionNoPropagate(in_rParams);
  CVxMultiPlayNode::ExecuteAction(in_rParams);
  Release();
}

// Break ends the items just as stop does, because an item left alive would start new children at
// the next value change. What happens to children already playing is left to the propagated
// action.
void CVxSwitchCntr::ExecuteActionNoPropagate(ActionParams& in_rParams) {
  switch (in_rParams.eType) {
    case 0:  // stop
    case 3:  // break
      StopContSwitchInst(in_rParams.pGameObj, in_rParams.playingID);
      break;
    case 1:
      PauseContSwitchInst(in_rParams.pGameObj, in_rParams.playingID);
      break;
    case 2:
      ResumeContSwitchInst(in_rParams.pGameObj, in_rParams.playingID);
      break;
    default:
      break;
  }
}

// ---- Playback items --------------------------------------------------------------------------

template <class F>
void CVxSwitchCntr::ForMatchingItems(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, F in_fn) {
  // A null game object and playing ID 0 each match everything. The function passed in may change
  // an item but must not remove it, since the link to the next one is read afterwards;
  // StopContSwitchInst has its own loop for that reason.
  for (SwitchContPlaybackItem* p = m_items.First(); p; p = p->pNextItem) {
    if (in_pGameObj && p->GameObject() != in_pGameObj) continue;
    if (in_playingID != 0 && p->userParams.PlayingID() != in_playingID) continue;
    in_fn(*p);
  }
}

void CVxSwitchCntr::StopContSwitchInst(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  if (m_items.IsEmpty()) return;
  // The last item may hold the last reference on the container: the walk keeps its own.
  AddRef();
  bool bMatched = false;
  ItemList::IteratorEx it = m_items.BeginEx();
  while (it.pItem) {
    SwitchContPlaybackItem* pItem = it.pItem;
    const bool bMatch = (!in_pGameObj || pItem->GameObject() == in_pGameObj) &&
                        (in_playingID == 0 || pItem->userParams.PlayingID() == in_playingID);
    if (!bMatch) {
      ++it;
      continue;
    }
    // Destroying an item releases its reference on the game object, possibly the last one. One
    // extra reference, taken at the first match, keeps the object valid for the later items and
    // for the history call after the loop.
    if (in_pGameObj && !bMatched) in_pGameObj->AddRef();
    bMatched = true;
    // With no object given, the items may belong to different ones, so each object's history is
    // cleared while its item still holds it. With an object given, one clearing after the loop is
    // enough.
    if (!in_pGameObj && m_bHasFirstOnly) CVxRegistryMgr::ClearSwitchHist(ID(), pItem->GameObject());
    // Erase comes before the destruction and yields the next position; once the item is deleted
    // its link can no longer be read.
    it = m_items.Erase(it);
    DestroyContSwitchInst(pItem);
  }
  if (in_pGameObj && bMatched) {
    if (m_bHasFirstOnly) CVxRegistryMgr::ClearSwitchHist(ID(), in_pGameObj);
    in_pGameObj->Release();
  }
  Release();
}

// Only the item's state changes. It stays registered on the group, so a switch made during the
// pause is still followed, and PlayOnSwitch passes the state on. An item already paused is
// skipped, which keeps pause and resume notices paired.
void CVxSwitchCntr::PauseContSwitchInst(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  ForMatchingItems(in_pGameObj, in_playingID, [this](SwitchContPlaybackItem& io_item) {
    if (io_item.ePlaybackState == SwitchContPlaybackItem::State_Paused) return;
    io_item.ePlaybackState = SwitchContPlaybackItem::State_Paused;
    PostItemNotif(io_item, kReason_ItemPaused);
  });
}

void CVxSwitchCntr::ResumeContSwitchInst(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  ForMatchingItems(in_pGameObj, in_playingID, [this](SwitchContPlaybackItem& io_item) {
    if (io_item.ePlaybackState != SwitchContPlaybackItem::State_Paused) return;
    io_item.ePlaybackState = SwitchContPlaybackItem::State_Playing;
    PostItemNotif(io_item, kReason_ItemResumed);
  });
}

void CVxSwitchCntr::CleanSwitchContPlayback() {
  // This return matters for the destructor, which also calls here: a pair of AddRef and Release on
  // a node whose count has already run out could start its destruction again.
  if (m_items.IsEmpty()) return;
  AddRef();
  while (SwitchContPlaybackItem* pItem = m_items.First()) {
    m_items.RemoveFirst();
    DestroyContSwitchInst(pItem);
  }
  Release();
}

void CVxSwitchCntr::PostItemNotif(const SwitchContPlaybackItem& in_item, VxUInt32 in_eReason) const {
  PostNotif(in_item.userParams, in_item.GameObject(), in_item.playHistory, in_eReason);
}

// The caller must have unlinked the item from m_items and must hold its own reference on the
// container. Unregistering first ensures that no value change can reach an item being torn down;
// the Release comes last because it may free the container.
void CVxSwitchCntr::DestroyContSwitchInst(SwitchContPlaybackItem* in_pItem) {
  // Unregistering an item that continuous validation already let go is harmless.
  if (g_pGameSyncMgr && m_group.IsValid()) g_pGameSyncMgr->UnregisterGameSyncTarget(m_group, in_pItem);
  NotifyEndContinuous(*in_pItem);
  SwitchContPlaybackItem::Delete(in_pItem);
  Release();
}

// The notices go out first, as they read the game object's ID through the item. After that come
// the counts taken in StartPlaybackItem, and the game object last, with the key cleared so that
// the item keeps no pointer it no longer owns.
void CVxSwitchCntr::NotifyEndContinuous(SwitchContPlaybackItem& in_item) {
  if (in_item.ePlaybackState == SwitchContPlaybackItem::State_Paused) PostItemNotif(in_item, kReason_PausedItemEnded);
  PostItemNotif(in_item, kReason_ItemEnded);
  if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(in_item.userParams.PlayingID());
  DecrementActivityCount(1);
  RemoveFromURendererActiveNodes();
  if (CVxRegisteredObj* pObj = in_item.GameObject()) pObj->Release();
  in_item.key.GameObj() = nullptr;
}

// ---- Switch change ---------------------------------------------------------------------------

void CVxSwitchCntr::OnItemValueChanged(SwitchContPlaybackItem& io_item, VxUInt32 in_previous, VxUInt32 in_current) {
  if (m_bHasFirstOnly) {
    // The next play of any value on that game object is a first time.
    if (CVxRegisteredObj* pObj = io_item.GameObject()) {
      VxSwitchHistItem hist;
      hist.NumPlayBack = 1;
      CVxRegistryMgr::SetSwitchHistItem(pObj, ID(), hist);
    } else {
      CVxRegistryMgr::ClearSwitchHist(ID(), nullptr);
    }
  }
  VxDeltaMonitorUpdateBrace brace(VxDeltaType_None, ID());
  PerformSwitch(io_item, in_previous, in_current);
}

// Children of the previous package are stopped before those of the new one start. With validation
// on, old package {10, 11}, new package {11, 12} and child 11 set to continue, 10 is stopped, 11
// is left running and 12 is started; without that setting 11 would be stopped and started afresh.
// First-only settings are not looked at here.
void CVxSwitchCntr::PerformSwitch(SwitchContPlaybackItem& io_item, VxUInt32 in_previous, VxUInt32 in_current) {
  // The item may end during the plays and stops below (a stop action from a child's end): what
  // the switch needs of it is copied first, and the container stays alive for the call.
  AddRef();
  CVxRegisteredObj* pGameObj = io_item.GameObject();
  if (pGameObj) pGameObj->AddRef();
  const VxPlayingID playingID = io_item.userParams.PlayingID();
  // A previous value of 0 stands for the default switch, whose children were the ones playing.
  // With default 3, a change from 0 to 7 stops the children of package 3.
  const VxUInt32 previous = in_previous ? in_previous : m_defaultSwitch;
  const CVxSwitchPackage* pPrevious = previous ? m_packages.Exists(previous) : nullptr;
  VxUInt32 current = in_current;
  const CVxSwitchPackage* pNew = GetSwitchPackage(current, playingID, GameObjIDOf(pGameObj));

  // StopPrevious.
  if (pPrevious) {
    for (VxUInt32 i = 0; i < pPrevious->Length(); ++i) {
      const VxUInt32 nodeID = (*pPrevious)[i];
      VxSwitchNodeParams params;
      GetAllParams(nodeID, params);
      if (m_bIsContinuousValidation && params.bContinuePlayback && IsAContinuousSwitch(pNew, nodeID)) continue;
      StopOnSwitch(nodeID, params, pGameObj, playingID);
    }
  }
  if (pNew) {
    for (VxUInt32 i = 0; i < pNew->Length(); ++i) {
      const VxUInt32 nodeID = (*pNew)[i];
      VxSwitchNodeParams params;
      GetAllParams(nodeID, params);
      if (params.bContinuePlayback && IsAContinuousSwitch(pPrevious, nodeID)) continue;
      PlayOnSwitch(nodeID, io_item);
    }
  }
  if (pGameObj) pGameObj->Release();
  Release();
}

void CVxSwitchCntr::StopOnSwitch(VxUInt32 in_nodeID, const VxSwitchNodeParams& in_params, CVxRegisteredObj* in_pGameObj,
                                 VxPlayingID in_playingID) {
  CVxParameterNodeBase* pNode = GetNodePtrAndAddRef(in_nodeID, NodeType_Audio);
  if (!pNode) return;
  if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingAction(pNode, in_pGameObj, 0);
  // The stop is bounded by game object and playing ID, so the same child playing for another post
  // goes on, and it fades over the child's own fade-out time. The other modes do not cut the child
  // off but let it finish through PlayToEnd.
  if (in_params.eOnSwitchMode == VxOnSwitchMode_Stop) {
    ActionParams stop;
    stop.eType = 0;
    stop.pGameObj = in_pGameObj;
    stop.playingID = in_playingID;
    stop.transParams = TransParams(in_params.fadeOutTime, VxCurveInterpolation_Linear);
    pNode->ExecuteAction(stop);
    if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingAction(pNode, in_pGameObj, in_playingID);
  } else {
    pNode->PlayToEnd(in_pGameObj, this, 0);
  }
  pNode->Release();
}

void CVxSwitchCntr::PlayOnSwitch(VxUInt32 in_nodeID, SwitchContPlaybackItem& in_item) {
  CVxParameterNodeBase* pNode = GetNodePtrAndAddRef(in_nodeID, NodeType_Audio);
  if (!pNode) {
    PostNodeNotAvailable(in_nodeID, in_item.userParams.PlayingID(), GameObjIDOf(in_item.GameObject()), in_nodeID);
    return;
  }
  // The request that began the play is long gone, so a new one is built from what the item saved.
  // It is a plain play with no continuation and no sequence: a child started by a switch belongs
  // to no walk, and nothing follows when it ends.
  VxPBIParams req(in_item.playHistory);
  req.ePlaybackType = VxPBIParams::PBI;
  req.pInstigator = pNode;
  req.bIsFirst = true;
  req.pGameObj = in_item.GameObject();
  req.transParams = TransParams(GetFadeInTime(in_nodeID), VxCurveInterpolation_Linear);
  req.userParams = in_item.userParams;
  req.ePlaybackState = in_item.ePlaybackState;  // a paused item starts its new children paused
  req.uFrameOffset = 0;
  req.pContinuousParams = nullptr;
  req.sequenceID = 0;
  req.bPlayDirectly = in_item.bPlayDirectly;
  pNode->Play(req);
  pNode->Release();
}

// ---- Game-sync preparation -------------------------------------------------------------------

VXRESULT CVxSwitchCntr::PrepareNodeList(const CVxSwitchPackage& in_package) {
  // All or nothing: if the third child fails, the first two are unprepared again and the error is
  // returned. A child that appears in two packages is prepared once for each, so every prepare has
  // to be matched by its own unprepare.
  for (VxUInt32 i = 0; i < in_package.Length(); ++i) {
    const VXRESULT eRes = PrepareNodeData(in_package[i]);
    if (eRes != VX_Success) {
      for (VxUInt32 k = 0; k < i; ++k) UnPrepareNodeData(in_package[k]);
      return eRes;
    }
  }
  return VX_Success;
}

void CVxSwitchCntr::UnPrepareNodeList(const CVxSwitchPackage& in_package) {
  for (VxUInt32 i = 0; i < in_package.Length(); ++i) UnPrepareNodeData(in_package[i]);
}

VXRESULT CVxSwitchCntr::PrepareData() {
  if (!g_settings.bEnableGameSyncPreparation) return CVxMultiPlayNode::PrepareData();
  // Only the first preparation does any work; later ones are just counted, and UnPrepareData
  // unloads when the count returns to 0.
  if (m_iPreparationCount != 0) {
    ++m_iPreparationCount;
    return VX_Success;
  }
  const CVxPreparedContent* pContent = GetPreparedContent(m_group.id, GroupType());
  if (!pContent) return VX_InsufficientMemory;
  for (PackageList::Iterator it = m_packages.Begin(); it != m_packages.End(); ++it) {
    if (!pContent->IsIncluded((*it).key)) continue;
    const VXRESULT eRes = PrepareNodeList((*it).item);
    if (eRes != VX_Success) {
      // The failing package has already undone itself in PrepareNodeList, so only the included
      // packages before it are rolled back here.
      for (PackageList::Iterator back = m_packages.Begin(); back != it; ++back)
        if (pContent->IsIncluded((*back).key)) UnPrepareNodeList((*back).item);
      return eRes;
    }
  }
  // Set before subscribing because UnPrepareData does nothing at a count of 0; when the
  // subscription fails, it is that call which unloads the packages prepared above.
  m_iPreparationCount = 1;
  const VXRESULT eRes = SubscribePrepare(m_group.id, GroupType());
  if (eRes != VX_Success) {
    UnPrepareData();
    return eRes;
  }
  return VX_Success;
}

void CVxSwitchCntr::UnPrepareData() {
  if (!g_settings.bEnableGameSyncPreparation) {
    CVxMultiPlayNode::UnPrepareData();
    return;
  }
  if (m_iPreparationCount == 0) return;
  if (--m_iPreparationCount != 0) return;
  // Walks the packages included now, not a saved list. That matches what was loaded because
  // ModifyActiveState prepares or unprepares a package whenever its value enters or leaves the
  // set.
  if (const CVxPreparedContent* pContent = GetPreparedContent(m_group.id, GroupType())) {
    for (PackageList::Iterator it = m_packages.Begin(); it != m_packages.End(); ++it)
      if (pContent->IsIncluded((*it).key)) UnPrepareNodeList((*it).item);
  }
  UnsubscribePrepare(m_group.id, GroupType());
}

VXRESULT CVxSwitchCntr::ModifyActiveState(VxUInt32 in_switchID, bool in_bActive) {
  // Nothing is loaded at a count of 0, so there is nothing to adjust; the next PrepareData reads
  // the set as it then stands. A value without a package is no error either.
  if (m_iPreparationCount == 0) return VX_Success;
  const CVxSwitchPackage* pPackage = m_packages.Exists(in_switchID);
  if (!pPackage) return VX_Success;
  if (in_bActive) return PrepareNodeList(*pPackage);
  UnPrepareNodeList(*pPackage);
  return VX_Success;
}

// ---- Gathering -------------------------------------------------------------------------------

void CVxSwitchCntr::GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const {
  // Below a state group only the package of the current value passes on an active path. With
  // packages 1 and 2 and default 1, value 2 makes package 2 active, while value 9 falls back to
  // package 1. Below a switch group every package inherits the caller's flag. A child in several
  // packages is gathered once for each, possibly with different flags.
  if (m_packages.IsEmpty()) return;
  const CVxSwitchPackage* pActive = nullptr;
  const bool bState = m_group.type == VxGameSyncType_State;
  if (bState) {
    // The group decides between active and inactive only below an active path.
    if (in_bIsActive) io_gathering.gameSyncs.Set(m_group);
    // When the gathering is about a change of this very group, the new value it carries is used;
    // for another group the manager is asked for the value in force on the game object.
    VxUInt32 value = io_gathering.newValue;
    if (io_gathering.updatedGameSync != m_group)
      value = g_pGameSyncMgr ? g_pGameSyncMgr->GetSwitchToUse(VxRTPCKey(io_gathering.pGameObj, 0), m_group) : 0;
    pActive = m_packages.Exists(value);
    if (!pActive) pActive = m_packages.Exists(m_defaultSwitch);
  }
  for (PackageList::Iterator it = m_packages.Begin(); it != m_packages.End(); ++it) {
    const CVxSwitchPackage& package = (*it).item;
    // The comparison is by address, so exactly one package can match, and none does when neither
    // the value nor the default has a package.
    const bool bActive = bState ? in_bIsActive && &package == pActive : in_bIsActive;
    for (VxUInt32 i = 0; i < package.Length(); ++i) {
      CVxParameterNodeBase* pNode = GetNodePtrAndAddRef(package[i], NodeType_Audio);
      if (!pNode) continue;
      pNode->GatherSounds(io_gathering, bActive);
      pNode->Release();
    }
  }
}
