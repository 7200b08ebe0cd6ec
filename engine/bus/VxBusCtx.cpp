#include "bus/VxBusCtx.h"

#include "bus/VxBus.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"

namespace VX {

CVxBusCtx CVxBusCtx::LookupGameObjectAndCreateBusCtx(CVxBus* in_pBus, VxGameObjectID in_gameObjID) {
  CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_gameObjID) : nullptr;
  return CVxBusCtx(in_pBus, pObj);
}

CVxBusCtx CVxBusCtx::FindParentCtx() const {
  CVxBus* pParent = m_pBus ? static_cast<CVxBus*>(m_pBus->ParentBus()) : nullptr;
  return CVxBusCtx(pParent, m_pGameObj);
}

VxUniqueID CVxBusCtx::ID() const { return m_pBus ? m_pBus->ID() : 0; }

VxGameObjectID CVxBusCtx::GameObjectID() const { return m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT; }

VxChannelConfig CVxBusCtx::GetChannelConfig() const { return m_pBus ? m_pBus->GetChannelConfig() : VxChannelConfig(); }

}  // namespace VX
