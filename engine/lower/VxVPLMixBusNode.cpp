#include "lower/VxVPLMixBusNode.h"

#include "bus/VxMixBusCtx.h"
#include "memory/VxMemoryMgr.h"

CVxVPLMixBusNode::~CVxVPLMixBusNode() {
  // The connections refer to the node's context: they go first.
  while (m_pFirstOutput) RemoveOutputBus(m_pFirstOutput);
  DisconnectAllInputs();
  m_pCtx = nullptr;
  if (m_pMixBusCtx) VxDelete(VxMemID_Processing, m_pMixBusCtx);
  m_pMixBusCtx = nullptr;
}

VXRESULT CVxVPLMixBusNode::Init(VxChannelConfig in_config, VxUInt16 in_uMaxFrames, const VX::CVxBusCtx& in_busCtx) {
  m_mixConfig = in_config;
  m_uMaxFrames = in_uMaxFrames;
  m_busCtx = in_busCtx;
  if (in_busCtx.HasBus()) {
    m_pMixBusCtx = VxNew(VxMemID_Processing, CVxMixBusCtx(in_busCtx.GameObject(), in_busCtx.GetBus()));
    if (!m_pMixBusCtx) return VX_InsufficientMemory;
    m_pMixBusCtx->SetMixBusNode(this);
    m_pCtx = m_pMixBusCtx;
  }
  return VX_Success;
}

namespace {
VxUInt32 s_uRunStamp = 0;
}

void CVxVPLMixBusNode::RunFrame() {
  __atomic_store_n(&m_uRunStart, __atomic_add_fetch(&s_uRunStamp, 1u, __ATOMIC_ACQ_REL), __ATOMIC_RELEASE);
  // Every input is read here: a bus input's job must have ended already.
  VxUInt32 uMixed = 0;
  for (VxMixConnection* p = FirstInput(); p; p = p->pNextInput)
    if (!p->GetFeedback() && p->IsAudible()) ++uMixed;
  m_uMixingVoices = uMixed;
  __atomic_store_n(&m_uRunEnd, __atomic_add_fetch(&s_uRunStamp, 1u, __ATOMIC_ACQ_REL), __ATOMIC_RELEASE);
}
