#include "lower/VxVPL.h"

#include "bus/VxBus.h"
#include "lower/VxHdrBus.h"
#include "lower/VxLEngine.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"

VxVPL::~VxVPL() {
  const VX::CVxBusCtx& ctx = GetBusContext();
  if (IsTopLevelNode() && (ctx.HasBus() || ctx.DeviceID() != 0)) {
    VxDevice* pDevice = CVxOutputMgr::FindDevice(ctx);
    if (pDevice && (pDevice->GetExtraMixNode() == this || pDevice->GetExtraMixNode() == nullptr))
      pDevice->TopNodeDeleted();
  }
}

bool VxVPL::IsTopLevelNode() const {
  if (HasConnections()) return false;
  const VX::CVxBusCtx& ctx = GetBusContext();
  return !ctx.HasBus() || ctx.GetBus()->ParentBus() == nullptr;
}

VxHdrBus* VxVPL::GetHdrBus() const {
  if (IsHDR()) return static_cast<VxHdrBus*>(const_cast<VxVPL*>(this));
  VxHdrBus* pLast = nullptr;
  const VxGameObjectID own = GetBusContext().GameObjectID();
  for (VxMixConnection* p = BeginConnection(); p; p = p->pNextItem) {
    if (!p->IsTypeDirect()) continue;
    if (p->GetListenerID() == own) return p->GetHdrBus();
    pLast = p->GetHdrBus();
  }
  return pLast;
}

VXRESULT VxVPL::Init(const VX::CVxBusCtx& in_busCtx, VxVPL* in_pParent) {
  VxDevice* pDevice = CVxOutputMgr::FindDevice(in_busCtx);
  if (!pDevice) return VX_Fail;
  VxChannelConfig config = in_busCtx.GetChannelConfig();
  if (!config.IsValid()) {
    const VxUInt32 eType = config.eConfigType;
    if (eType == 14) {
      config = pDevice->GetMainMixChannelConfig();
    } else if (eType == 15) {
      config = pDevice->IsSinkConfigObjectBased() ? VxChannelConfig(2, 0x3) : pDevice->GetMainMixChannelConfig();
    } else if (eType == 0) {
      config = in_pParent ? in_pParent->GetMixConfig() : pDevice->GetSpeakerConfig();
    } else {
      config.Clear();
    }
  }
  VXRESULT eRes = CVxVPLMixBusNode::Init(config, (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF), in_busCtx);
  if (eRes == VX_Success && in_pParent) eRes = AddOutputBus(in_pParent, ConnectionType_Direct);
  return eRes;
}
