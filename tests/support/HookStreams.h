// The engine's stream manager with one device reading the files of an in-memory hook, for
// sounds that stream their media in offline engine tests (OfflineEngineTestOver<HookStreams>).
#pragma once

#include "fuzz/MemoryFileHook.h"
#include "stream/VxStreamMgr.h"
#include "support/StreamTestSupport.h"

namespace vxtest {

class HookStreams {
 public:
  HookStreams() {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    VX::StreamMgr::GetDefaultSettings(s);
    m_pMgr = VX::StreamMgr::Create(s);
    if (m_pMgr) VX::StreamMgr::CreateDevice(OrdinaryPriorityDeviceSettings(), &m_hook, m_device);
  }
  ~HookStreams() {
    if (m_device != VX_INVALID_DEVICE_ID) VX::StreamMgr::DestroyDevice(m_device);
    if (m_pMgr) m_pMgr->Destroy();
    VX::StreamMgr::ResetUsingIOThread();
  }
  HookStreams(const HookStreams&) = delete;
  HookStreams& operator=(const HookStreams&) = delete;

  bool Ok() const { return m_device != VX_INVALID_DEVICE_ID; }
  vxfuzz::MemoryFileHook& Hook() { return m_hook; }

 private:
  vxfuzz::MemoryFileHook m_hook;
  VX::IVxStreamMgr* m_pMgr = nullptr;
  VxDeviceID m_device = VX_INVALID_DEVICE_ID;
};

}  // namespace vxtest
