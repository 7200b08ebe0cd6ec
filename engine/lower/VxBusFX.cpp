#include "lower/VxBusFX.h"

#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "playback/VxBehavioralCtx.h"

// ---- Object ----

VXRESULT CVxBusFX::Object::Init(VxUInt64 in_key, VxChannelConfig in_config, VxUInt16 in_uMaxFrames,
                                VxUInt32 in_uInstigatorID) {
  m_key = in_key;
  m_buffer.ClearData();
  m_buffer.channelConfig = in_config;
  m_buffer.uMaxFrames = in_uMaxFrames;
  m_buffer.eState = VX_NoMoreData;
  m_cumulativeGain = VxRamp();
  m_uInstigatorID = in_uInstigatorID;
  return VX_Success;
}

VXRESULT CVxBusFX::Object::AllocateTempAudioBuffer() {
  if (m_buffer.HasData()) return VX_Success;
  const size_t uBytes = (size_t)m_buffer.NumChannels() * m_buffer.uMaxFrames * sizeof(VxReal32);
  void* p = VX::TempAlloc::Malign(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                  uBytes ? uBytes : 16, 16, "CVxBusFX::Object");
  if (!p) return VX_InsufficientMemory;
  m_buffer.AttachContiguousDeinterleavedData(p, m_buffer.uMaxFrames, 0, m_buffer.channelConfig);
  return VX_Success;
}

void CVxBusFX::Object::ResetState() {
  m_buffer.ClearData();
  m_buffer.eState = VX_NoMoreData;
  m_cumulativeGain = VxRamp();
}

void CVxBusFX::Object::Transfer(Object& io_other) {
  m_buffer = io_other.m_buffer;
  m_key = io_other.m_key;
  m_cumulativeGain = io_other.m_cumulativeGain;
  m_uInstigatorID = io_other.m_uInstigatorID;
  io_other.m_buffer = VxAudioBuffer();
  io_other.m_key = (VxUInt64)-1;
}

VxUInt32 CVxBusFX::ArrayObjects::FindEx(VxUInt64 in_key) const {
  for (VxUInt32 i = 0; i < Length(); ++i)
    if (Data()[i].Key() == in_key) return i;
  return Length();
}

// ---- CVxBusFX ----

CVxBusFX::CVxBusFX() {}

CVxBusFX::~CVxBusFX() {
  m_inputObjects.Term();
  m_aProcessors.Term();
}

VXRESULT CVxBusFX::SetupProcessors() {
  m_aProcessors.RemoveAll();
  if (m_aProcessors.Reserve(1) != VX_Success) {
    m_aProcessors.Term();
    return VX_InsufficientMemory;
  }
  ProcessorSlot* pMix = m_aProcessors.AddLast();
  if (!pMix) {
    m_aProcessors.Term();
    return VX_InsufficientMemory;
  }
  pMix->key.uFxSlot = 255;
  pMix->key.bMixingStage = true;
  pMix->uCollectDependency = 0;
  return VX_Success;
}

CVxBusFX::Object* CVxBusFX::CreateInputObject(VxUInt64 in_key, VxChannelConfig in_config) {
  CVxLEngine::m_ParallelProcessingLock.Lock();
  Object* pObj = m_inputObjects.AddLast();
  if (pObj) {
    const CVxBehavioralCtx* pCtx = GetContext();
    pObj->Init(in_key, in_config, (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF),
               pCtx ? pCtx->GetPipelineID() : 0);
  }
  CVxLEngine::m_ParallelProcessingLock.Unlock();
  return pObj;
}

bool CVxBusFX::CanCollectBusObject(VxUInt32 in_uIndex) const {
  return m_inputObjects.Data()[in_uIndex].Buffer().eState == VX_NoMoreData;
}

void CVxBusFX::SetFxBypassAll(VxInt16 in_iValue) {
  if ((m_iBypassAll == 0) != (in_iValue == 0)) m_uFlags |= Flag_BypassChanged;
  m_iBypassAll = in_iValue;
}
