#include "monitor/VxPerf.h"

#include <cstring>

#include "base/VxPlatform.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "monitor/VxResourceMonitor.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"

VxInt64 VxPerf::m_iLastUpdateAudio = 0;
VxInt64 VxPerf::m_iLastUpdateMemory = 0;
VxInt64 VxPerf::m_iLastUpdateStreaming = 0;
VxInt32 VxPerf::m_iTicksPerPerfBlock = 1;
VxInt32 VxPerf::m_iNextPerf = 0;
VxInt32 VxPerf::m_iTicksPerCursor = 1;
VxInt32 VxPerf::m_iNextCursor = 0;
VxUInt32 VxPerf::m_ulPreparedEvents = 0;
VxUInt64 VxPerf::m_ulBankMemory = 0;
VxUInt64 VxPerf::m_ulPreparedEventMemory = 0;
VxUInt32 VxPerf::m_audioObjectDataIndex = 0;
VxUInt32 VxPerf::m_uStatisticsBlocks = 0;

VxReal32 g_spatialAudiocomputationTimePercentage = 0.0f;
VxUInt32 g_spatialAudioActiveEmitters = 0;
VxUInt32 g_spatialAudioNumberOfPrimaryRays = 0;
VxReal32 g_spatialAudioRTMs = 0.0f;
VxReal32 g_spatialAudioPathValidationMs = 0.0f;
VxUInt32 g_spatialAudioNbTriangles = 0;
VxUInt32 g_spatialAudioNbDiffractionEdges = 0;
VxReal32 g_spatialAudioPortalRTMs = 0.0f;
VxReal32 g_spatialAudioPortalPathMs = 0.0f;
VxUInt32 g_spatialAudioComputedEdges = 0;
VxUInt32 g_spatialAudioTasksRemaining = 0;
VxUInt32 g_spatialAudioTasksExecuted = 0;

namespace {

using VxMonitorData::TypeBit;

constexpr VxUInt32 kAudioPerfSize = 100;
// Memory record: row count, global figures (32 bytes), job-manager figures (24), then one
// 24-byte row per category and per category's device memory.
constexpr VxUInt32 kMemoryRowsOffset = 64;
constexpr VxUInt32 kMemoryRowSize = 24;
constexpr VxUInt32 kMemoryRecordSize = kMemoryRowsOffset + VX::MemoryMgr::kNumStatRows * kMemoryRowSize;
static_assert(kMemoryRecordSize == 1024, "memory record");
constexpr VxUInt64 kPerfBits = TypeBit(VxMonitorData::MonitorDataAudioPerf) | TypeBit(VxMonitorData::MonitorDataMemoryPool);

template <class T>
void Put(VxUInt8* io_p, VxUInt32 in_uOffset, T in_value) {
  std::memcpy(io_p + in_uOffset, &in_value, sizeof(T));
}

VxUInt16 Clamp16(VxUInt32 in_u) { return in_u > 0xFFFFu ? (VxUInt16)0xFFFF : (VxUInt16)in_u; }

// The frame's duration in ms (samples per frame over the pipeline rate); 0 before the format is
// known.
VxReal32 FrameDurationMs() {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  if (!uRate) return 0.0f;
  return (VxReal32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF) / (VxReal32)uRate * 1000.0f;
}

// A time as a percentage of the frame; 0 when the time is not positive.
VxReal32 PercentOfFrame(VxReal32 in_fMs) {
  const VxReal32 fFrame = FrameDurationMs();
  return (in_fMs > 0.0f && fFrame > 0.0f) ? in_fMs / fFrame * 100.0f : 0.0f;
}

VxUInt32 NumPlayingIDs() { return g_pPlayingMgr ? g_pPlayingMgr->NumPlayingIDs() : 0; }

}  // namespace

void VxPerf::Init() {
  VxInt64 now;
  VXPLATFORM::PerformanceCounter(&now);
  m_iLastUpdateAudio = m_iLastUpdateMemory = m_iLastUpdateStreaming = now;
  const VxUInt32 uMsPerTick = VxAudioLibSettings::g_msPerBufferTick;
  // A zero buffer duration (no format yet) counts as one block per frame rather than dividing by 0.
  const VxInt32 iBlock = uMsPerTick ? (VxInt32)(200u / uMsPerTick) : 1;
  m_iTicksPerPerfBlock = iBlock > 0 ? iBlock : 1;
  const VxInt32 iCursor = m_iTicksPerPerfBlock / 4;
  m_iTicksPerCursor = iCursor > 0 ? iCursor : 1;
  m_iNextPerf = 0;
  m_iNextCursor = 0;
  m_uStatisticsBlocks = 0;
}

void VxPerf::PostTimers() {
  if (VxMonitor::IsMonitoring(VxMonitorData::MonitorDataTimer))
    VxAudiolibTimer::Post();
  else
    VxAudiolibTimer::Reset();
}

void VxPerf::TickAudio() {
  VxMonitor* pMonitor = VxMonitor::Get();
  const VxUInt64 uFilter = pMonitor ? pMonitor->GetNotifFilter() : 0;
  if (uFilter == 0) {
    if (VxResourceMonitor::HasSubscribers()) {
      CVxFunctionCritical lock;
      VxResourceMonitor::SetNbActiveEvents(NumPlayingIDs());
    }
    return;
  }
  CVxFunctionCritical lock;
  VxResourceMonitor::SetNbActiveEvents(NumPlayingIDs());
  const bool bOffline = __atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE);
  VxInt64 now;
  VXPLATFORM::PerformanceCounter(&now);
  const VxReal32 fElapsedMs =
      bOffline ? (VxReal32)VxAudioLibSettings::g_msPerBufferTick : VXPLATFORM::Elapsed(now, m_iLastUpdateAudio);
  const bool bPerfWatched = (uFilter & kPerfBits) != 0;
  if (bPerfWatched) {
    pMonitor->ResetOutOfMemoryMsgGate();
    PostAudioPerf(fElapsedMs);
    ResetSpatialAudioPerfs();
    m_iLastUpdateAudio = now;
  }
  --m_iNextPerf;
  --m_iNextCursor;
  const bool bStatistics = (bPerfWatched && m_iNextPerf <= 0) || bOffline;
  if (m_iNextCursor <= 0 || bStatistics) {
    m_iNextCursor = m_iTicksPerCursor;
    if (bStatistics) {
      m_iNextPerf = m_iTicksPerPerfBlock;
      ++m_uStatisticsBlocks;
      if (uFilter & TypeBit(VxMonitorData::MonitorDataMemoryPool)) PostMemoryStats(now);
      if (g_pRegistryMgr) g_pRegistryMgr->PostMonitoringStats(uFilter);
      // The statistics reports of the managers come with their owners; the global callbacks at
      // the monitor location let them add theirs meanwhile.
      _CallGlobalExtensions(VxGlobalCallbackLocation_Monitor);
    }
  }
  CVxLEngine::PostMonitorItems(uFilter);
  pMonitor->SignalNotifyEvent();
}

void VxPerf::PostAudioPerf(VxReal32 in_fElapsedMs) {
  VxProfileDataCreator creator(VxMonitorData::MonitorDataAudioPerf, kAudioPerfSize);
  VxUInt8* p = creator.Bytes();
  if (!p) return;
  std::memset(p + 4, 0, kAudioPerfSize - 4);
  Put<VxUInt16>(p, 8, Clamp16(g_pRegistryMgr ? g_pRegistryMgr->NumObjects() : 0));
  Put<VxUInt16>(p, 10, Clamp16(NumPlayingIDs()));
  if (g_pAudioMgr) {
    const VxUInt32 uMax = g_pAudioMgr->GetMaxSizeQueueFilled();
    const VxUInt32 uSize = g_pAudioMgr->Queue().GetMaxQueueSize();
    Put<VxUInt32>(p, 12, uMax);
    Put<VxReal32>(p, 16, uSize ? (VxReal32)uMax / (VxReal32)uSize * 100.0f : 0.0f);
  }
  Put<VxUInt32>(p, 24, m_ulPreparedEvents);
  Put<VxUInt64>(p, 28, m_ulBankMemory);
  Put<VxUInt64>(p, 36, m_ulPreparedEventMemory);
  Put<VxReal32>(p, 48, in_fElapsedMs);
  Put<VxReal32>(p, 52, g_spatialAudiocomputationTimePercentage);
  Put<VxUInt16>(p, 56, Clamp16(g_spatialAudioActiveEmitters));
  Put<VxUInt32>(p, 60, g_spatialAudioNumberOfPrimaryRays);
  Put<VxReal32>(p, 64, PercentOfFrame(g_spatialAudioRTMs));
  Put<VxReal32>(p, 68, PercentOfFrame(g_spatialAudioPathValidationMs));
  Put<VxUInt32>(p, 72, g_spatialAudioNbTriangles);
  Put<VxUInt32>(p, 76, g_spatialAudioNbDiffractionEdges);
  Put<VxReal32>(p, 80, PercentOfFrame(g_spatialAudioPortalPathMs));
  Put<VxReal32>(p, 84, PercentOfFrame(g_spatialAudioPortalRTMs));
  Put<VxUInt32>(p, 88, g_spatialAudioComputedEdges);
  Put<VxUInt32>(p, 92, g_spatialAudioTasksRemaining);
  Put<VxUInt32>(p, 96, g_spatialAudioTasksExecuted);
}

void VxPerf::PostMemoryStats(VxInt64 in_iNow) {
  VxProfileDataCreator creator(VxMonitorData::MonitorDataMemoryPool, kMemoryRecordSize);
  VxUInt8* p = creator.Bytes();
  if (!p) return;
  Put<VxUInt32>(p, 4, VX::MemoryMgr::kNumStatRows);
  VX::MemoryMgr::GlobalStats global;
  VX::MemoryMgr::GetGlobalStats(global);
  Put<VxUInt64>(p, 8, global.uUsed);
  Put<VxUInt64>(p, 16, global.uDeviceUsed);
  Put<VxUInt64>(p, 24, global.uReserved);
  Put<VxUInt64>(p, 32, global.uMax);
  VxJobMgrMemStats jobs = {};
  VX::JobMgr::GetMemoryStats(jobs);
  Put<VxUInt64>(p, 40, jobs.uPeakBytesUsed);
  Put<VxUInt32>(p, 48, jobs.uPeakSlabsReserved);
  Put<VxUInt64>(p, 52, jobs.uMaxPeakBytesUsed);
  Put<VxUInt32>(p, 60, jobs.uMaxPeakSlabsReserved);
  for (VxUInt32 i = 0; i < VX::MemoryMgr::kNumStatRows; ++i) {
    VX::MemoryMgr::CategoryStats row;
    VX::MemoryMgr::GetCategoryStats((VxMemID)i, row);
    const VxUInt32 uOff = kMemoryRowsOffset + i * kMemoryRowSize;
    Put<VxUInt64>(p, uOff, row.uUsed);
    Put<VxUInt64>(p, uOff + 8, row.uPeakUsed);
    Put<VxUInt32>(p, uOff + 16, row.uAllocs);
    Put<VxUInt32>(p, uOff + 20, row.uFrees);
  }
  m_iLastUpdateMemory = in_iNow;
}

void VxPerf::ResetSpatialAudioPerfs() {
  g_spatialAudiocomputationTimePercentage = 0.0f;
  g_spatialAudioActiveEmitters = 0;
  g_spatialAudioRTMs = 0.0f;
  g_spatialAudioPathValidationMs = 0.0f;
  g_spatialAudioPortalRTMs = 0.0f;
  g_spatialAudioPortalPathMs = 0.0f;
  g_spatialAudioTasksExecuted = 0;
}
