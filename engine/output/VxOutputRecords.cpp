#include "output/VxOutputRecords.h"

#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"

void VxMeterCtxFactory::DeleteContext() {
  if (m_pCtx) VxDelete(VxMemID_Profiler, m_pCtx);
  m_pCtx = nullptr;
}

VxMeterCtx* VxMeterCtxFactory::CreateMeterContext() {
  if (m_pCtx && (m_pCtx->MeterTypes() != m_eTypes || !(m_pCtx->GetChannelConfig() == m_config))) DeleteContext();
  if (!m_pCtx && m_eTypes != 0) {
    m_pCtx = VxNew(VxMemID_Profiler, VxMeterCtx());
    if (m_pCtx && m_pCtx->Init(m_config, VxAudioLibSettings::g_pipelineCoreFrequency, m_eTypes) != VX_Success)
      DeleteContext();
  }
  return m_pCtx;
}

void VxMeterCtxFactory::Transfer(VxMeterCtxFactory& io_other) {
  if (&io_other == this) return;
  DeleteContext();
  m_eTypes = io_other.m_eTypes;
  m_config = io_other.m_config;
  m_pCtx = io_other.m_pCtx;
  io_other.m_pCtx = nullptr;
}
