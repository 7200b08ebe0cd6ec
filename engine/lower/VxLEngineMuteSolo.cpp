// The lower engine's refresh of the authoring tool's monitoring mute and solo marks.
#include "bus/VxMixBusCtx.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "playback/VxPBI.h"
#include "voice/VxVPLSrcCbxNode.h"

void CVxLEngine::RefreshMonitoringMuteSolo() {
  const bool bDirty = CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded();
  const bool bObjActive = CVxRegistryMgr::IsMonitoringMuteSoloActive();
  const bool bNodeActive = CVxParameterNodeBase::IsAnyMonitoringMuteSoloActive();
  if (!bDirty && !bObjActive && !bNodeActive) return;
  const bool bObjSolo = CVxRegistryMgr::IsMonitoringSoloActive();
  const bool bBusSolo = CVxParameterNodeBase::IsBusMonitoringSoloActive();
  const bool bVoiceSolo = CVxParameterNodeBase::IsVoiceMonitoringSoloActive();
  // While a solo is active everything starts muted; the refreshes below unmute what it reaches.
  for (VxUInt32 i = 0; i < m_Sources.Length(); ++i) m_Sources[i]->ClearMonitoringMuteSolo(bVoiceSolo || bBusSolo || bObjSolo);
  for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i)
    if (CVxMixBusCtx* pCtx = m_arrayVPLs[i]->GetMixBusCtx()) pCtx->ClearMonitoringMuteSolo(bBusSolo || bObjSolo);
  if (CVxParameterNodeBase::IsBusMonitoringMuteSoloActive() || bObjActive)
    for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i)
      if (CVxMixBusCtx* pCtx = m_arrayVPLs[i]->GetMixBusCtx()) pCtx->RefreshMonitoringMuteSolo();
  if (bNodeActive || bObjActive)
    for (VxUInt32 i = 0; i < m_Sources.Length(); ++i)
      if (CVxPBI* pPBI = m_Sources[i]->GetCurrentPBI()) pPBI->RefreshMonitoringMuteSolo();
}
