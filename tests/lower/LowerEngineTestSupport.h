// The lower engine on its own for a test: memory (failing hooks, nothing planned), the monitor
// with a recording sink, a stream manager that only exists, the job manager with 0 or more lent
// workers, a registry with game objects, the primary output, and the engine's SoftwareInit.
// Voices are scripted (media ready now, after k frames, or failing) and played for test
// instances that record what the engine told them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "bus/VxBus.h"
#include "bus/VxBusCtx.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "jobs/WorkerLender.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "monitor/VxMonitorData.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "support/MonitorTestSupport.h"
#include "support/NullStreamMgr.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace vxtest {

// A playback instance whose voice's media is scripted: ready at once, after a number of
// FetchStreamedData calls, or failing with a code. It records the notifications it posts.
class TestPBI : public CVxPBI {
 public:
  explicit TestPBI(CVxRegisteredObj* in_pObj, CVxBus* in_pBus = nullptr, VxPlayingID in_id = 1)
      : CVxPBI(nullptr, in_pObj, in_id) {
    SetOutputBus(in_pBus);
  }
  // The engine's voices point at their instances: the test's instances end after them.
  ~TestPBI() override { CVxLEngine::Stop(); }
  void Monitor(VxUInt32 in_eReason, bool in_bUpdateCount) override {
    m_reasons.push_back(in_eReason);
    CVxPBI::Monitor(in_eReason, in_bUpdateCount);
  }
  int iMediaWaits = 0;              // FetchStreamedData answers "not ready" this many times
  VXRESULT eMediaResult = VX_Success;  // then this
  std::vector<VxUInt32> m_reasons;
};

class ScriptedVoice : public CVxVPLSrcCbxNode {
 public:
  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, ScriptedVoice()); }
  // The instance is attached without a source node: its media is the script.
  VXRESULT AddSrc(CVxPBI* in_pCtx, bool in_bActive) override {
    AttachContext(in_pCtx, in_bActive);
    return FetchStreamedData(in_pCtx);
  }
  VXRESULT FetchStreamedData(CVxPBI* in_pCtx) override {
    TestPBI* p = static_cast<TestPBI*>(in_pCtx);
    if (p->iMediaWaits > 0) {
      --p->iMediaWaits;
      return VX_FormatNotReady;
    }
    if (p->eMediaResult != VX_Success) return p->eMediaResult;
    return CVxVPLSrcCbxNode::FetchStreamedData(in_pCtx);
  }
  VXRESULT AddPipeline() override { return s_eAddPipeline; }
  // A scripted voice has no source node: it always asks to run.
  bool StartRun(VxVPLState& /*io_state*/) override { return true; }
  void RunFrame() override { s_runs.fetch_add(1); }
  static std::atomic<int> s_runs;
  static VXRESULT s_eAddPipeline;
};

// The engine for one test; in_uWorkers lent workers (0: the test thread runs every job).
class LowerEngine {
 public:
  // in_uQueueSize: the monitor queue's bytes (0: the default 1 MiB).
  explicit LowerEngine(unsigned in_uWorkers = 0, VxUInt32 in_uQueueSize = 0)
      : m_monitor(in_uQueueSize, true), m_lender(in_uWorkers) {
    VxJobMgrSettings settings;
    VX::JobMgr::GetDefaultSettings(settings);
    if (in_uWorkers) m_lender.Fill(settings, in_uWorkers);
    EXPECT_EQ(VX_Success, VX::JobMgr::Init(settings));
    m_monitor->Register(&m_sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage) |
                                     VxMonitorData::TypeBit(VxMonitorData::MonitorDataObject));
    g_pRegistryMgr = &m_registry;
    EXPECT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(VxOutputSettings()));
    m_uSavedFrame = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::g_uNumSamplesPerFrame = 512;
    m_eInit = CVxLEngine::SoftwareInit();
    CVxLEngine::SetVoiceFactory(&ScriptedVoice::Create);
    ScriptedVoice::s_runs = 0;
    ScriptedVoice::s_eAddPipeline = VX_Success;
  }
  ~LowerEngine() {
    CVxLEngine::Stop();
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxLEngine::SoftwareTerm();
    CVxOutputMgr::Term();
    for (auto& b : m_busses) b->Release();
    m_registry.Term();
    g_pRegistryMgr = nullptr;
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSavedFrame;
    m_monitor->Unregister(&m_sink);
    EXPECT_TRUE(VX::JobMgr::AllJobsAreComplete());
    VX::JobMgr::Term();
  }
  VXRESULT InitResult() const { return m_eInit; }

  CVxRegisteredObj* Obj(VxGameObjectID in_id) {
    if (!m_registry.GetObj(in_id)) {
      EXPECT_EQ(VX_Success, m_registry.RegisterObject(in_id, nullptr));
    }
    return m_registry.GetObj(in_id);
  }
  // The object sends to these listeners (registered on the way).
  void SetListeners(VxGameObjectID in_id, std::vector<VxGameObjectID> in_listeners) {
    Obj(in_id);
    VxListenerSet set;
    for (VxGameObjectID l : in_listeners) {
      Obj(l);
      set.Set(l);
    }
    m_registry.UpdateListeners(in_id, set, VxListenerOp_Set);
    set.Term();
  }
  // A bus with a parent (null: top-level); released at the end.
  CVxBus* Bus(VxUniqueID in_id, CVxBus* in_pParent = nullptr) {
    CVxBus* p = CVxBus::Create(in_id);
    // The entries these tests build are mixing busses, one entry per bus level: each carries a
    // speaker-panning type of its own (a channel configuration would also re-evaluate the graph).
    p->SetNodeFlag(1u << 19, true);
    p->SetParentBus(in_pParent);
    m_busses.push_back(p);
    return p;
  }

  // One frame: the preparation and the whole job chain, run to its end.
  // The audio manager holds the global lock for the whole pass.
  void Frame() {
    VX::JobMgr::AcquireGlobalLock();
    VX::JobMgr::Job chain = CVxLEngine::SoftwarePerformAsync();
    const VXRESULT eRes = VX::JobMgr::WorkUntilDone(chain);
    VX::JobMgr::ReleaseGlobalLock();
    ASSERT_EQ(VX_Success, eRes);
  }
  // The commands' passes of one audio-manager pass, then one frame.
  void Pass() {
    if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
    CVxLEngineCmds::ProcessAllCommands();
    Frame();
  }

  // Error codes delivered so far (cleared).
  std::vector<VxUInt32> TakeErrorCodes() {
    m_monitor->DispatchAll();
    std::vector<VxUInt32> out;
    for (const auto& item : m_sink.Items(VxMonitorData::MonitorDataMessage)) out.push_back(ParseErrorItem(item).code);
    m_sink.Clear();
    return out;
  }
  // Object notifications' reasons delivered so far (not cleared).
  std::vector<VxUInt32> ObjectReasons() {
    m_monitor->DispatchAll();
    std::vector<VxUInt32> out;
    for (const auto& item : m_sink.Items(VxMonitorData::MonitorDataObject)) out.push_back(ReadU32(item, 16));
    return out;
  }
  RecordingSink& Sink() { return m_sink; }

 private:
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  MonitorScope m_monitor;
  RecordingSink m_sink;
  NullStreamMgr m_stream;
  WorkerLender m_lender;
  CVxRegistryMgr m_registry;
  std::vector<CVxBus*> m_busses;
  VxUInt32 m_uSavedFrame = 0;
  VXRESULT m_eInit = VX_Fail;
};

// The entry of a bus context, or null.
inline VxVPL* EntryOf(CVxBus* in_pBus, CVxRegisteredObj* in_pObj) {
  return CVxLEngine::FindExistingVPLMixBus(VX::CVxBusCtx(in_pBus, in_pObj));
}
inline VxInt32 IndexOf(VxVPL* in_p) {
  for (VxUInt32 i = 0; i < CVxLEngine::VPLs().Length(); ++i)
    if (CVxLEngine::VPLs()[i] == in_p) return (VxInt32)i;
  return -1;
}

}  // namespace vxtest
