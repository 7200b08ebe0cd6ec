// The lower engine's frame: preparation, the voice and bus job chain and its epilogue.
#include "bus/VxBusCallbackMgr.h"
#include <atomic>

#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxAudioMgr.h"
#include "voice/VxVPLSrcCbxNode.h"

using VX::JobMgr::Job;

VxUInt32 CVxLEngine::s_uBusJobsRun = 0;
CVxLEngine::SourceArray CVxLEngine::m_Sources;
CVxLEngine::VPLArray CVxLEngine::m_arrayVPLs;
CVxAdjacencyMatrix CVxLEngine::m_vplAdjacencyMatrix;
bool CVxLEngine::m_bVPLsDirty = false;
bool CVxLEngine::m_bVPLsHaveCycles = false;
bool CVxLEngine::m_bParallelProcessing = false;
CVxLEngine::GraphState CVxLEngine::m_eGraphState = CVxLEngine::GraphState_None;
VxUInt32 CVxLEngine::m_uLastStarvationTime = 0;
VxInt32 CVxLEngine::m_iVplTaskCounters[2] = {0, 0};
CVxLEngine::ParallelProcessingLock CVxLEngine::m_ParallelProcessingLock;

namespace {
constexpr VxUInt32 kJobType = VxJobType_External1;

void SetParallel(bool* io_pFlag, bool in_b) { __atomic_store_n(io_pFlag, in_b, __ATOMIC_RELEASE); }
}  // namespace

bool CVxLEngine::IsParallelProcessingAvailable() { return VX::JobMgr::GetMaximumWorkers(kJobType) > 1; }

void CVxLEngine::ParallelProcessingLock::Lock() {
  if (IsParallelProcessingAvailable()) m_lock.Lock();
}
void CVxLEngine::ParallelProcessingLock::Unlock() {
  if (IsParallelProcessingAvailable()) m_lock.Unlock();
}

void CVxLEngine::ReevaluateGraph(bool in_bDestroyAll) {
  if (m_eGraphState != GraphState_DestroyAll) m_eGraphState = in_bDestroyAll ? GraphState_DestroyAll : GraphState_Reevaluate;
}

Job CVxLEngine::SoftwarePerformAsync() {
  const bool bRender = CVxOutputMgr::RenderIsActive();
  CVxLEngineCmds::ProcessDisconnectedSources(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  AnalyzeMixingGraph();
  for (VxUInt32 i = 0; VxDevice* pDevice = CVxOutputMgr::DeviceAt(i); ++i) pDevice->RefreshSink3DAudioCapabilities();
  Job graph = ProcessGraphAsync(bRender);
  return graph.ThenWithGlobalLock(
      []() {
        VX::Instrument::Scope scope(0, "CVxLEngine::SoftwarePerformEpilogue");
        SetParallel(&m_bParallelProcessing, false);
        FinalizeVoiceProcessing();
        HandleStarvation();
        CVxOutputMgr::EndOfFrame();
        RemoveMixBusses();
        // Bus callbacks that changed their registrations from inside a bus job.
        if (g_pBusCallbackMgr) g_pBusCallbackMgr->ApplyDeferred();
        ++s_uBuffersRendered;
        CVxOutputMgr::ConsumeBuffer();
      },
      "CVxLEngine::SoftwarePerformEpilogue");
}

Job CVxLEngine::ProcessGraphAsync(bool in_bRender) {
  Job voices = ProcessVoicesAsync(in_bRender);
  if (!in_bRender) {
    s_uBusJobsRun = 0;
    return voices;
  }
  return DispatchBusGraphAsync(std::move(voices));
}

Job CVxLEngine::ProcessVoicesAsync(bool in_bRender) {
  SetParallel(&m_bParallelProcessing, true);
  Job start(VX_Success);
  Job whenAll;
  const VxUInt32 uNumVoices = m_Sources.Length();
  if (in_bRender && uNumVoices > 0) {
    VxUInt32 uWorkers = VX::JobMgr::GetMaximumWorkers(kJobType);
    if (uWorkers == 0) uWorkers = 1;
    const VxUInt32 uJobs = uWorkers < uNumVoices ? uWorkers : uNumVoices;
    __atomic_store_n(&m_iVplTaskCounters[0], 0, __ATOMIC_RELEASE);
    VX::JobMgr::DispatchableJobHandle aHandles[16];
    const VxUInt32 uUsed = uJobs < 16 ? uJobs : 16;
    VX::JobMgr::JobGraphBuilder builder(aHandles, uUsed, "VoiceGraph", kJobType);
    for (VxUInt32 j = 0; j < uUsed; ++j) {
      builder.AddJob(
          [uNumVoices]() {
            VX::Instrument::Scope scope(0, "VoiceGraph");
            for (;;) {
              const VxInt32 i = __atomic_fetch_add(&m_iVplTaskCounters[0], 1, __ATOMIC_ACQ_REL);
              if ((VxUInt32)i >= uNumVoices) break;
              CVxVPLSrcCbxNode* pVoice = m_Sources[(VxUInt32)i];
              if (pVoice->GetState() == CVxVPLSrcCbxNode::State_Playing) pVoice->RunFrame();
            }
          },
          j, 0, kJobType);
    }
    Job graph = builder.DispatchGraph();
    whenAll = VX::JobMgr::WhenAll(&graph, 1, "ProcessVoices WhenAll", kJobType);
  } else {
    whenAll = VX::JobMgr::WhenAll(&start, 1, "ProcessVoices WhenAll", kJobType);
  }
  return whenAll.Then([]() { VX::Instrument::Scope scope(0, "CVxLEngine::PostRunVpls"); }, "CVxLEngine::PostRunVpls",
                      kJobType);
}

Job CVxLEngine::DispatchBusGraphAsync(Job&& io_voices) {
  const VxUInt32 n = m_arrayVPLs.Length();
  s_uBusJobsRun = 0;
  // No bus, or an order that could not be rebuilt: no bus may run this frame.
  if (n == 0 || m_bVPLsDirty) return std::move(io_voices);
  VX::JobMgr::JobGraphBuilder builder(n, "VX BusTask Graph", kJobType);
  for (VxUInt32 i = 0; i < n; ++i) {
    VxVPL* pEntry = m_arrayVPLs[i];
    builder.AddJob(
        [pEntry]() {
          VX::Instrument::Scope scope(0, "VX BusTask Graph");
          pEntry->RunFrame();
          __atomic_fetch_add(&s_uBusJobsRun, 1u, __ATOMIC_ACQ_REL);
        },
        i, 0, kJobType);
  }
  for (VxUInt32 i = 0; i < n; ++i) {
    bool bWaits = false;
    for (VxUInt32 j = 0; j < n; ++j) {
      if (m_vplAdjacencyMatrix.Get(i, j)) {
        builder.AddDependency(i, j);
        bWaits = true;
      }
    }
    if (!bWaits) builder.AddDependency(i, io_voices);
  }
  Job busses = builder.DispatchGraph();
  return busses.ThenWithGlobalLock(
      []() {
        VX::Instrument::Scope scope(0, "CVxLEngine::ReleaseBuffersAndFeedback");
        SetParallel(&m_bParallelProcessing, false);
      },
      "CVxLEngine::ReleaseBuffersAndFeedback");
}

void CVxLEngine::FinalizeVoiceProcessing() {
  for (VxUInt32 i = 0; i < m_Sources.Length();) {
    CVxVPLSrcCbxNode* pVoice = m_Sources[i];
    if (pVoice->GetState() == CVxVPLSrcCbxNode::State_Playing) pVoice->FinishRun();
    if (pVoice->GetState() == CVxVPLSrcCbxNode::State_Stopped) {
      m_Sources.Erase(i);
      VPLDestroySource(pVoice, false);
      continue;
    }
    ++i;
  }
}

void CVxLEngine::HandleStarvation() { HandleStarvation(g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0); }

void CVxLEngine::HandleStarvation(VxUInt32 in_uBufferTick) {
  const VxUInt32 uTick = in_uBufferTick;
  for (VxUInt32 i = 0; VxDevice* pDevice = CVxOutputMgr::DeviceAt(i); ++i) {
    if (!pDevice->HasSink() || !pDevice->IsSinkStarved()) continue;
    pDevice->ResetSinkStarved();
    if (m_uLastStarvationTime == 0 || (VxUInt32)(uTick - m_uLastStarvationTime) > 8) {
      VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_VoiceStarving, VX::Monitor::ErrorLevel_Error);
      m_uLastStarvationTime = uTick;
      VX::Instrument::g_fnPostMarker(0x20000, "Voice Starvation");
      break;
    }
  }
}

void CVxLEngine::RemoveMixBusses() {
  for (VxUInt32 i = m_arrayVPLs.Length(); i-- > 0;) {
    VxVPL* pEntry = m_arrayVPLs[i];
    if (pEntry->CanDestroy()) {
      m_arrayVPLs.Erase(i);
      VxDelete(VxMemID_Processing, pEntry);
      m_bVPLsDirty = true;
    } else {
      pEntry->OnFrameEnd();
    }
  }
}
