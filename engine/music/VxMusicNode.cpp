#include "music/VxMusicNode.h"

#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "events/VxURenderer.h"
#include "music/VxMusicEngine.h"

namespace {
constexpr VxUInt32 kStingerBytes = 24;
}

CVxMusicNode::~CVxMusicNode() { FlushStingers(); }

bool CVxMusicNode::IsMusicNode(const CVxParameterNodeBase* in_pNode) {
  if (!in_pNode) return false;
  const VxUInt32 cat = in_pNode->NodeCategory();
  return cat == VxNodeCategory_MusicSegment || cat == VxNodeCategory_MusicRanSeqCntr ||
         cat == VxNodeCategory_MusicSwitchCntr;
}

VXRESULT CVxMusicNode::SetMusicNodeParams(VX::VxBankCursor& io_cursor) {
  io_cursor.Read<VxUInt32>();  // the ID, already known
  const VxUInt8 uFlags = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  m_bOverrideParentMidiTempo = (uFlags & 0x02) != 0;
  m_bOverrideParentMidiTarget = (uFlags & 0x04) != 0;
  m_bMidiTargetIsBus = (uFlags & 0x08) != 0;

  VXRESULT eRes = SetNodeBaseParams(io_cursor, false);
  if (eRes != VX_Success) return eRes;
  eRes = SetChildren(io_cursor);
  if (eRes == VX_IDNotFound) eRes = VX_Success;
  if (eRes != VX_Success) return eRes;

  VxMeterInfo meter;
  meter.fGridPeriod = io_cursor.Read<VxReal64>();
  meter.fGridOffset = io_cursor.Read<VxReal64>();
  meter.fTempo = io_cursor.Read<VxReal32>();
  meter.uTimeSigNumBeatsBar = io_cursor.Read<VxUInt8>();
  meter.uTimeSigBeatValue = io_cursor.Read<VxUInt8>();
  const VxUInt8 uMeterFlag = io_cursor.Read<VxUInt8>();
  const VxUInt32 uNumStingers = io_cursor.Read<VxUInt32>();
  if (io_cursor.Failed()) return VX_BankReadError;
  if (uMeterFlag != 0) MeterInfo(&meter);

  if (uNumStingers == 0) return SetStingers(nullptr, 0);
  // A count the record cannot hold is refused before anything is allocated for it.
  if (uNumStingers > io_cursor.Remaining() / kStingerBytes) return VX_BankReadError;
  CVxStinger* pStingers = (CVxStinger*)VxAlloc(VxMemID_Object, uNumStingers * sizeof(CVxStinger));
  if (!pStingers) return VX_Fail;
  for (VxUInt32 i = 0; i < uNumStingers; ++i) {
    CVxStinger* p = VxPlacementNew(pStingers + i) CVxStinger;
    p->m_triggerID = io_cursor.Read<VxUInt32>();
    p->m_segmentID = io_cursor.Read<VxUInt32>();
    p->m_uSyncPlayAt = io_cursor.Read<VxUInt32>();
    p->m_cueFilter = io_cursor.Read<VxUInt32>();
    p->m_iDontRepeatTime = io_cursor.Read<VxInt32>();
    p->m_uSegmentLookAhead = io_cursor.Read<VxUInt32>();
  }
  eRes = io_cursor.Failed() ? VX_BankReadError : SetStingers(pStingers, uNumStingers);
  VxFree(VxMemID_Object, pStingers);
  return eRes;
}

void CVxMusicNode::MeterInfo(const VxMeterInfo* in_pMeter) {
  m_bHasOwnGrid = in_pMeter && VxMusicGridFromMeter(*in_pMeter, VxAudioLibSettings::g_pipelineCoreFrequency, m_grid);
}

const VxMusicGrid& CVxMusicNode::GetMusicGrid() const {
  if (m_bHasOwnGrid) return m_grid;
  if (IsMusicNode(Parent())) return static_cast<const CVxMusicNode*>(Parent())->GetMusicGrid();
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_MissingMusicNodeParent, VX::Monitor::ErrorLevel_Error,
                              VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, ID());
  return m_grid;
}

VXRESULT CVxMusicNode::SetStingers(const CVxStinger* in_pStingers, VxUInt32 in_uCount) {
  if (in_uCount == 0) {
    FlushStingers();
    return VX_Success;
  }
  if (!m_pStingers) {
    m_pStingers = VxNew(VxMemID_Structure, CVxStingers());
    if (!m_pStingers) return VX_Fail;
  }
  return m_pStingers->Set(in_pStingers, in_uCount);
}

VXRESULT CVxMusicNode::GetStingers(CVxStingers& io_set) const {
  if (IsMusicNode(Parent())) {
    const VXRESULT eRes = static_cast<const CVxMusicNode*>(Parent())->GetStingers(io_set);
    if (eRes != VX_Success) return eRes;
  }
  return m_pStingers ? io_set.AddOverriding(*m_pStingers) : VX_Success;
}

void CVxMusicNode::FlushStingers() {
  if (!m_pStingers) return;
  VxDelete(VxMemID_Structure, m_pStingers);
  m_pStingers = nullptr;
}

void CVxMusicNode::SetOverride(VxMusicOverride in_eOverride, bool in_bValue) {
  if (in_eOverride == VxMusicOverride_MidiTarget)
    m_bOverrideParentMidiTarget = in_bValue;
  else if (in_eOverride == VxMusicOverride_MidiTempo)
    m_bOverrideParentMidiTempo = in_bValue;
}

void CVxMusicNode::SetFlag(VxMusicFlag in_eFlag, bool in_bValue) {
  if (in_eFlag == VxMusicFlag_MidiTargetIsBus) m_bMidiTargetIsBus = in_bValue;
}

void CVxMusicNode::GetMidiTargetTempo(bool& out_bHasTempo, VxReal32& out_fTempo) const {
  out_bHasTempo = m_bHasOwnGrid;
  out_fTempo = m_bHasOwnGrid ? m_grid.fTempo : 0.0f;
}

void CVxMusicNode::GetMusicParams(VxMusicParams& io_params, const VxRTPCKey& in_key) const {
  GetPropAndRTPCAndStateMult(io_params.fPlaybackSpeed, VxPropID_PlaybackSpeed, in_key);
  if (IsMusicNode(Parent())) static_cast<const CVxMusicNode*>(Parent())->GetMusicParams(io_params, in_key);
}

VXRESULT CVxMusicNode::SetVxProp(VxUInt32 in_ePropID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) {
  VxDeltaMonitorObjBrace brace(ID());
  if (in_ePropID == VxPropID_PlaybackSpeed && GetAuthoredProp(VxPropID_PlaybackSpeed).fValue != in_fValue)
    CVxMusicRenderer::MusicNotification(false);
  return CVxActiveParent<CVxParameterNode>::SetVxProp(in_ePropID, in_fValue, in_fMin, in_fMax);
}

void CVxMusicNode::MusicNotification(VxReal32, VxUInt32 in_ePropID, CVxRegisteredObj*) {
  if (in_ePropID == VxPropID_PlaybackSpeed) CVxMusicRenderer::MusicNotification(false);
}

void CVxMusicNode::RecalcNotificationWithID(bool in_bLiveEdit, VxUInt32 in_ePropID) {
  if (in_ePropID == VxPropID_PlaybackSpeed)
    CVxMusicRenderer::MusicNotification(in_bLiveEdit);
  else
    RecalcNotification(in_bLiveEdit, false);
}

// ---- Mute ---------------------------------------------------------------------------------------

namespace {
// The children that are active without playing a voice (the others are the active parent's).
template <class F>
void ForEachActiveChildWithoutVoices(VxChildMap& io_children, F in_fn) {
  VxForEachChildDescending(io_children, [&](CVxParameterNodeBase* in_pChild) {
    if (in_pChild->IsActive() && !in_pChild->IsPlaying()) in_fn(in_pChild);
  });
}
}  // namespace

void CVxMusicNode::MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) {
  CVxActiveParent<CVxParameterNode>::MuteNotification(in_fRatio, in_item, in_bIsFromBus);
  if (in_bIsFromBus) return;
  AddRef();  // a clip that ends its notes may let the tree go
  ForEachActiveChildWithoutVoices(m_mapChildId, [&](CVxParameterNodeBase* in_pChild) {
    in_pChild->MuteNotification(in_fRatio, in_item, false);
  });
  Release();
}

void CVxMusicNode::MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                                    bool in_bPrioritize) {
  CVxActiveParent<CVxParameterNode>::MuteNotification(in_fRatio, in_pGameObj, in_item, in_bPrioritize);
  AddRef();
  ForEachActiveChildWithoutVoices(m_mapChildId, [&](CVxParameterNodeBase* in_pChild) {
    in_pChild->MuteNotification(in_fRatio, in_pGameObj, in_item, in_bPrioritize);
  });
  Release();
}

// ---- Transport ----------------------------------------------------------------------------------

void CVxMusicNode::ExecuteMusicAction(ActionParams& in_rParams) {
  switch (in_rParams.eType) {
    case 0:
      CVxMusicRenderer::Stop(this, in_rParams.pGameObj, in_rParams.transParams, in_rParams.playingID);
      break;
    case 1:
      CVxMusicRenderer::Pause(this, in_rParams.pGameObj, in_rParams.transParams, in_rParams.playingID);
      break;
    case 2:
      CVxMusicRenderer::Resume(this, in_rParams.pGameObj, in_rParams.transParams, in_rParams.playingID,
                               in_rParams.bIsMasterResume);
      break;
    default:
      break;
  }
}

void CVxMusicNode::ExecuteAction(ActionParams& in_rParams) {
  AddRef();
  ExecuteMusicAction(in_rParams);
  CVxActiveParent<CVxParameterNode>::ExecuteAction(in_rParams);
  Release();
}

void CVxMusicNode::ExecuteActionNoPropagate(ActionParams& in_rParams) {
  AddRef();
  ExecuteMusicAction(in_rParams);
  Release();
}

VXRESULT CVxMusicNode::PrepareMusicalDependencies() {
  const VxUInt32 uCount = m_pStingers ? m_pStingers->Length() : 0;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    const VXRESULT eRes = PrepareNodeData((*m_pStingers)[i].SegmentID());
    if (eRes != VX_Success) {
      while (i-- > 0) UnPrepareNodeData((*m_pStingers)[i].SegmentID());
      return eRes;
    }
  }
  return VX_Success;
}

void CVxMusicNode::UnPrepareMusicalDependencies() {
  const VxUInt32 uCount = m_pStingers ? m_pStingers->Length() : 0;
  for (VxUInt32 i = 0; i < uCount; ++i) UnPrepareNodeData((*m_pStingers)[i].SegmentID());
}

VXRESULT CVxMusicNode::PrepareData() {
  VXRESULT eRes = PrepareMusicalDependencies();
  if (eRes != VX_Success) return eRes;
  eRes = CVxActiveParent<CVxParameterNode>::PrepareData();
  if (eRes != VX_Success) UnPrepareMusicalDependencies();
  return eRes;
}

void CVxMusicNode::UnPrepareData() {
  CVxActiveParent<CVxParameterNode>::UnPrepareData();
  UnPrepareMusicalDependencies();
}

VXRESULT CVxMusicNode::CheckNewChild(const CVxParameterNodeBase* in_pChild, bool (*in_pfnTakes)(VxUInt32),
                                     bool in_bReportFull) const {
  VX_ASSERT(in_pChild);
  if (!in_pChild) return VX_InvalidParameter;
  constexpr VxUInt32 kMaxChildren = 65535;
  if (Children() >= kMaxChildren) {
    if (in_bReportFull)
      VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_TooManyChildren, VX::Monitor::ErrorLevel_Error,
                                         VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, ID()),
                                         (unsigned)Children(), (unsigned)kMaxChildren);
    return VX_MaxReached;
  }
  if (!in_pfnTakes(in_pChild->NodeCategory())) return VX_NotCompatible;
  if (in_pChild->Parent()) return VX_ChildAlreadyHasAParent;
  if (HasChildID(in_pChild->ID())) return VX_AlreadyConnected;
  if (in_pChild->ID() == ID()) return VX_CannotAddItselfAsAChild;
  return VX_Success;
}
