/*
 * Turns a posted play action into a request for its target node. Execute draws the probability
 * first, then takes a reference to the target, fills the request from the pending entry and the
 * action's own settings, and calls Play. A skipped play therefore never looks up its target or
 * reports it missing. Execute changes no member, so each run starts afresh.
 */
#include "events/VxActionPlay.h"

#include "bank/VxBankCursor.h"
#include "base/VxRandom.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxPendingAction.h"

CVxActionPlay* CVxActionPlay::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionPlay(in_eType, in_uID));
}

VXRESULT CVxActionPlay::SetActionParams(VX::VxBankCursor& io_c) {
  ReadCurve(io_c);
  m_bankID = io_c.Read<VxUInt32>();
  m_bankType = io_c.Read<VxUInt32>();
  SetLoadedFromBank();
  // Failure is reported once, after all the reads, so the members may already be overwritten when
  // an error comes back.
  return io_c.Result();
}

VXRESULT CVxActionPlay::Execute(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return VX_InvalidParameter;
  // The probability's range is not applied; a draw above it skips the play silently.
  if (HasProp(VxActionPropID_Probability)) {
    const VxReal32 fProbability = GetPropReal(VxActionPropID_Probability);
    // Zero needs its own test: a draw of exactly 0 is not above 0 and would play.
    if (fProbability == 0.f) return VX_Success;
    // Scales the draw to a percentage: 1073741824 gives about 50, which skips at probability 40
    // and plays at 60.
    const double r = (double)VXRANDOM::VxRandom() / 2147483647.0 * 100.0;
    if (r > (double)fProbability) return VX_Success;
  }
  CVxParameterNodeBase* pNode = GetAndRefTarget();
  if (!pNode) {
    const VxCntrHistArray noHist;
    const VxPlayingID playingID = in_pEntry->UserParam.PlayingID();
    const VxGameObjectID gameObj = in_pEntry->GameObjID();
    VxMonitor::Monitor_ObjectNotif(playingID, gameObj, in_pEntry->UserParam.CustomParam(), 30, noHist, ElementID(), false);
    VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                         ElementID(), playingID, gameObj, ElementID(), false);
    return VX_IDNotFound;
  }
  VxPBIParams params;
  params.ePlaybackType = VxPBIParams::PBI;
  params.pInstigator = pNode;
  params.pGameObj = in_pEntry->pGameObj;
  params.transParams = TransParams(GetTransitionTime(), (VxCurveInterpolation)CurveType());
  params.userParams = in_pEntry->UserParam;
  params.ePlaybackState = 0;
  params.uFrameOffset = in_pEntry->LaunchFrameOffset;
  params.pContinuousParams = nullptr;
  params.sequenceID = 0;
  params.playTargetID = ElementID();
  params.bIsFirst = true;
  params.bPlayDirectly = PlayDirectly();
  const VXRESULT eRes = pNode->Play(params);
  // Gives back the reference from GetAndRefTarget, held until now because the request points to
  // the node during Play.
  pNode->Release();
  return eRes;
}
