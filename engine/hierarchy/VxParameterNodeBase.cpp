#include "hierarchy/VxParameterNodeBase.h"

#include "gameobjects/VxRegisteredObj.h"
#include "soundengine/VxAudioLibIndex.h"

VxUInt32 CVxParameterNodeBase::g_uSoloCount = 0;
VxUInt32 CVxParameterNodeBase::g_uMuteCount = 0;
VxUInt32 CVxParameterNodeBase::g_uSoloCount_bus = 0;
VxUInt32 CVxParameterNodeBase::g_uMuteCount_bus = 0;
bool CVxParameterNodeBase::g_bIsMonitoringMuteSoloDirty = false;

CVxParameterNodeBase* CVxParameterNodeBase::GetNodePtrAndAddRef(VxUniqueID in_uID, VxUInt32 in_eNodeType) {
  if (!g_pIndex || in_uID == VX_INVALID_UNIQUE_ID) return nullptr;
  CVxIndexBase& idx = in_eNodeType == NodeType_Bus ? g_pIndex->GetBusses() : g_pIndex->GetAudioNode();
  return static_cast<CVxParameterNodeBase*>(idx.AddRefIndexable(in_uID));
}

VXRESULT CVxParameterNodeBase::SetFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool, VxUInt32) {
  if (in_uSlot >= kNumFXSlots) return VX_InvalidParameter;
  m_aFX[in_uSlot] = in_fxID;
  return VX_Success;
}

void CVxParameterNodeBase::SetVxProp(VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj, VxUInt32, VxReal32 in_fValue,
                                     VxUInt32, VxInt32) {
  const VxGameObjectID go = in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  for (VxUInt32 i = 0; i < m_propValues.Length(); ++i) {
    if (m_propValues[i].ePropID == in_ePropID && m_propValues[i].gameObj == go) {
      m_propValues[i].fValue = in_fValue;
      return;
    }
  }
  m_propValues.AddLast(PropValue{in_ePropID, go, in_fValue});  // memory short: the value is not kept
}

bool CVxParameterNodeBase::GetVxProp(VxUInt32 in_ePropID, const CVxRegisteredObj* in_pGameObj, VxReal32& out_fValue) const {
  const VxGameObjectID go = in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  for (VxUInt32 i = 0; i < m_propValues.Length(); ++i) {
    if (m_propValues[i].ePropID == in_ePropID && m_propValues[i].gameObj == go) {
      out_fValue = m_propValues[i].fValue;
      return true;
    }
  }
  return false;
}
