/*
 * Gathers engine figures at the end of audio frames and queues them as profiling items. TickAudio
 * drives the work: it reads the monitor's filter, takes the global lock, posts the audio record,
 * counts frames down to the slower reports and finally wakes the monitor thread. Each report asks
 * a creator for a buffer of the record's exact size, writes fields at fixed byte offsets and drops
 * the record when it gets no buffer. Init comes before the first tick, because it sets the
 * timestamps and periods that the elapsed times and countdowns start from.
 */
#include "monitor/VxPerf.h"

#include <cstring>

#include "base/VxPlatform.h"
#include "gameobjects/VxPositionRepository.h"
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
#include "soundengine/VxSoundEnginePlayPosition.h"
#include "soundengine/VxUnloadHandlers.h"
#include "stream/IVxStreamMgr.h"

VxInt64 VxPerf::m_iLastUpdateAudio = 0;
VxInt64 VxPerf::m_iLastUpdateMemory = 0;
VxInt64 VxPerf::m_iLastUpdateStreaming = 0;
// Both periods start at 1, so a countdown reloaded before Init has run still gets a valid length
// of one frame.
VxInt32 VxPerf::m_iTicksPerPerfBlock = 1;
VxInt32 VxPerf::m_iNextPerf = 0;
VxInt32 VxPerf::m_iTicksPerCursor = 1;
VxInt32 VxPerf::m_iNextCursor = 0;
VxUInt32 VxPerf::m_ulPreparedEvents = 0;
VxUInt64 VxPerf::m_ulBankMemory = 0;
VxUInt64 VxPerf::m_ulPreparedEventMemory = 0;
VxUInt32 VxPerf::m_audioObjectDataIndex = 0;
VxUInt32 VxPerf::m_uStatisticsBlocks = 0;
bool VxPerf::m_bSoundInfoSent = false;

// PostAudioPerf reads all twelve of these figures. ResetSpatialAudioPerfs clears only seven; the
// ray, triangle, diffraction-edge, computed-edge and remaining-task counts keep their last written
// value until it is replaced.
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

// The last field is four bytes at offset 96, so the record ends at 100. A field added to
// PostAudioPerf past that point needs a larger size here.
constexpr VxUInt32 kAudioPerfSize = 100;
// Memory record: row count, global figures (32 bytes), job-manager figures (24), then one
// 24-byte row per category and per category's device memory.
constexpr VxUInt32 kMemoryRowsOffset = 64;
constexpr VxUInt32 kMemoryRowSize = 24;
constexpr VxUInt32 kMemoryRecordSize = kMemoryRowsOffset + VX::MemoryMgr::kNumStatRows * kMemoryRowSize;
// With 24-byte rows after a 64-byte head, 1024 bytes means exactly 40 rows. Changing the number of
// rows stops the build here until the record size is reconsidered.
static_assert(kMemoryRecordSize == 1024, "memory record");
constexpr VxUInt64 kPerfBits = TypeBit(VxMonitorData::MonitorDataAudioPerf) | TypeBit(VxMonitorData::MonitorDataMemoryPool);

constexpr VxUInt32 kDeviceDescSize = 44;
constexpr VxUInt32 kStreamRecordSize = 152;
constexpr VxUInt32 kDeviceDataSize = 68;
constexpr VxUInt32 kStreamDataSize = 48;
constexpr VxUInt32 kSourcePositionSize = 20;
// These structs are copied whole into the records at strides given by the constants, so a padding
// or field change that altered a size would shift every following row. The asserts turn that into
// a build error.
static_assert(sizeof(VxDeviceDesc) == kDeviceDescSize, "device description");
static_assert(sizeof(VxStreamRecord) == kStreamRecordSize, "stream record");
static_assert(sizeof(VxDeviceData) == kDeviceDataSize, "device data");
static_assert(sizeof(VxStreamData) == kStreamDataSize, "stream data");
static_assert(sizeof(VxSourcePosition) == kSourcePositionSize, "source position");

// Copies bytes instead of storing through a cast pointer because some fields are unaligned, such
// as the 8-byte values at offsets 28 and 36. Callers name T explicitly, since T alone decides how
// many bytes are written.
template <class T>
void Put(VxUInt8* io_p, VxUInt32 in_uOffset, T in_value) {
  std::memcpy(io_p + in_uOffset, &in_value, sizeof(T));
}

// Saturates instead of wrapping: 70000 objects are reported as 65535, where a plain cast would
// give 4464.
VxUInt16 Clamp16(VxUInt32 in_u) { return in_u > 0xFFFFu ? (VxUInt16)0xFFFF : (VxUInt16)in_u; }

// The frame's duration in ms (samples per frame over the pipeline rate); 0 before the format is
// known.
VxReal32 FrameDurationMs() {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  if (!uRate) return 0.0f;
  // For example, 1024 samples at 48000 Hz give about 21.33 ms. Only the low 16 bits of the sample
  // count are used.
  return (VxReal32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF) / (VxReal32)uRate * 1000.0f;
}

// A time as a percentage of the frame; 0 when the time is not positive.
VxReal32 PercentOfFrame(VxReal32 in_fMs) {
  const VxReal32 fFrame = FrameDurationMs();
  // With a 21.33 ms frame, 2 ms comes out as about 9.4. Testing the frame duration as well avoids
  // a division by zero before the format is known.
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
  // A 10 ms buffer gives a block of 20 frames and a cursor period of 5; 21 ms gives 9 and 2. A
  // buffer longer than 200 ms divides to 0 and is raised to 1, so a block can then go out every
  // frame.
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
  // The countdowns and timestamps are left untouched on this path, and the lock is taken only when
  // there is a subscriber to serve.
  if (uFilter == 0) {
    if (VxResourceMonitor::HasSubscribers()) {
      CVxFunctionCritical lock;
      VxResourceMonitor::SetNbActiveEvents(NumPlayingIDs());
    }
    return;
  }
  // Held to the end of the function, so the reports below read the registry, playing manager and
  // spatial-audio figures under one lock.
  CVxFunctionCritical lock;
  VxResourceMonitor::SetNbActiveEvents(NumPlayingIDs());
  const bool bOffline = __atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE);
  VxInt64 now;
  VXPLATFORM::PerformanceCounter(&now);
  // Offline frames are not paced by the clock, so the nominal buffer duration is reported in place
  // of the measured time.
  const VxReal32 fElapsedMs =
      bOffline ? (VxReal32)VxAudioLibSettings::g_msPerBufferTick : VXPLATFORM::Elapsed(now, m_iLastUpdateAudio);
  const bool bPerfWatched = (uFilter & kPerfBits) != 0;
  if (bPerfWatched) {
    pMonitor->ResetOutOfMemoryMsgGate();
    PostAudioPerf(fElapsedMs);
    // Cleared only after the record has read them, so the next record starts from fresh figures.
    // The timestamp moves along with it, which makes the elapsed time span from one watched frame
    // to the next.
    ResetSpatialAudioPerfs();
    m_iLastUpdateAudio = now;
  }
  --m_iNextPerf;
  --m_iNextCursor;
  // While neither performance type is watched, m_iNextPerf keeps falling below zero, so a block
  // goes out on the first frame after watching begins. Offline rendering makes every frame a
  // block.
  const bool bStatistics = (bPerfWatched && m_iNextPerf <= 0) || bOffline;
  // A block also restarts the cursor countdown, keeping the two in step. With periods 20 and 5,
  // cursor reports fall on frames 1, 6, 11, 16 and 21, and blocks on frames 1 and 21.
  if (m_iNextCursor <= 0 || bStatistics) {
    m_iNextCursor = m_iTicksPerCursor;
    if (bStatistics) {
      m_iNextPerf = m_iTicksPerPerfBlock;
      ++m_uStatisticsBlocks;
      if (uFilter & TypeBit(VxMonitorData::MonitorDataMemoryPool)) PostMemoryStats(now);
      PostStreamingStats(now);
      // Environment, obstruction and occlusion, and listener statistics come from the registry.
      if (g_pRegistryMgr) g_pRegistryMgr->PostMonitoringStats(uFilter);
      PostGameObjPositions();
      _CallGlobalExtensions(VxGlobalCallbackLocation_Monitor);
    }
    PostInteractiveMusicInfo();
    PostSoundInfo();
  }
  // Runs every watched frame, outside the countdowns, and before the queue test so that whatever
  // it queues counts towards the wake-up.
  CVxLEngine::PostMonitorItems(uFilter);
  // The monitor thread is woken for what is queued only: with nothing watched but messages, most
  // frames queue nothing, and a wake-up each frame would cost the audio thread a system call.
  if (!pMonitor->IsQueueEmpty()) pMonitor->SignalNotifyEvent();
}

void VxPerf::PostPipelineStats() {
  constexpr VxUInt32 kID = 7;  // "VxPerf::PostPipelineStats"
  VX::Instrument::Scope scope(kID << 16, VX::ProfilingID::s_aszNames[kID]);
  if (VxResourceMonitor::HasSubscribers()) CVxLEngine::UpdateResourceMonitorPipelineData();
}

void VxPerf::PostAudioPerf(VxReal32 in_fElapsedMs) {
  VxProfileDataCreator creator(VxMonitorData::MonitorDataAudioPerf, kAudioPerfSize);
  VxUInt8* p = creator.Bytes();
  if (!p) return;
  // Zeroes the payload but leaves the first four bytes alone. The fields not written below, such
  // as those at offsets 20 and 44, and the queue figures when there is no audio manager, then read
  // as 0.
  std::memset(p + 4, 0, kAudioPerfSize - 4);
  Put<VxUInt16>(p, 8, Clamp16(g_pRegistryMgr ? g_pRegistryMgr->NumObjects() : 0));
  Put<VxUInt16>(p, 10, Clamp16(NumPlayingIDs()));
  if (g_pAudioMgr) {
    const VxUInt32 uMax = g_pAudioMgr->GetMaxSizeQueueFilled();
    const VxUInt32 uSize = g_pAudioMgr->Queue().GetMaxQueueSize();
    Put<VxUInt32>(p, 12, uMax);
    // Peak fill as a percentage of the queue size: 4096 bytes of 65536 gives 6.25. A queue of size
    // 0 reports 0.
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
  // No clearing is needed here: the writes below cover every byte from offset 4 to the end of the
  // record. A field removed from the sequence would leave its bytes unset.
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
    // Row 2, for example, starts at 64 + 2 * 24 = 112.
    const VxUInt32 uOff = kMemoryRowsOffset + i * kMemoryRowSize;
    Put<VxUInt64>(p, uOff, row.uUsed);
    Put<VxUInt64>(p, uOff + 8, row.uPeakUsed);
    Put<VxUInt32>(p, uOff + 16, row.uAllocs);
    Put<VxUInt32>(p, uOff + 20, row.uFrees);
  }
  // Reached only when a buffer was obtained, so a dropped record leaves the previous time in
  // place.
  m_iLastUpdateMemory = in_iNow;
}

void VxPerf::PostStreamingStats(VxInt64 in_iNow) {
  constexpr VxUInt64 kStreamingBits = TypeBit(VxMonitorData::MonitorDataStreaming) |
                                      TypeBit(VxMonitorData::MonitorDataStreamsRecord) |
                                      TypeBit(VxMonitorData::MonitorDataDevicesRecord);
  if (!VxMonitor::IsMonitoring(kStreamingBits)) return;
  VX::IVxStreamMgr* pStreamMgr = VX::IVxStreamMgr::Get();
  VX_ASSERT(pStreamMgr && "VX::IVxStreamMgr::Get()");
  VX::IVxStreamMgrProfile* pProfile = pStreamMgr ? pStreamMgr->GetStreamMgrProfile() : nullptr;
  if (!pProfile) return;
  VxUInt32 uDevices = pProfile->GetNumDevices();
  // Bounds the fixed array below, which keeps this path free of allocation; devices past the limit
  // are not reported.
  if (uDevices > kMaxProfiledDevices) uDevices = kMaxProfiledDevices;
  VX::IVxDeviceProfile* apDevices[kMaxProfiledDevices] = {};
  VxUInt32 uStarted = 0;
  VxUInt32 uTotalStreams = 0;
  for (VxUInt32 d = 0; d < uDevices; ++d) {
    VX::IVxDeviceProfile* pDevice = pProfile->GetDeviceProfile(d);
    VX_ASSERT(pDevice != NULL && "pDevice != NULL");
    if (!pDevice) continue;
    pDevice->OnProfileStart();
    // Null devices are skipped, so the array is packed and its first uStarted entries are exactly
    // the devices that need OnProfileEnd. No return may be added between here and the final loop,
    // or a started device would miss its end call.
    apDevices[uStarted++] = pDevice;
    if (pDevice->IsNew()) {
      VxProfileDataCreator creator(VxMonitorData::MonitorDataDevicesRecord, 4 + kDeviceDescSize);
      if (VxUInt8* p = creator.Bytes()) {
        VxDeviceDesc desc;
        pDevice->GetDesc(desc);
        std::memcpy(p + 4, &desc, kDeviceDescSize);
      }
      pDevice->ClearNew();
    }
    const VxUInt32 uStreams = pDevice->GetNumStreams();
    uTotalStreams += uStreams;
    // New streams are counted first because the item's size must be known when its creator is
    // built. The second pass fills the rows: two new streams need 8 + 2 * 152 = 312 bytes.
    VxUInt32 uNew = 0;
    for (VxUInt32 s = 0; s < uStreams; ++s) {
      VX::IVxStreamProfile* pStream = pDevice->GetStreamProfile(s);
      if (pStream && pStream->IsNew()) ++uNew;
    }
    if (uNew == 0) continue;
    VxProfileDataCreator creator(VxMonitorData::MonitorDataStreamsRecord, 8 + kStreamRecordSize * uNew);
    VxUInt8* p = creator.Bytes();
    if (p) Put<VxUInt32>(p, 4, uNew);
    VxUInt32 uWritten = 0;
    for (VxUInt32 s = 0; s < uStreams && uWritten < uNew; ++s) {
      VX::IVxStreamProfile* pStream = pDevice->GetStreamProfile(s);
      if (!pStream || !pStream->IsNew()) continue;
      if (p) {
        VxStreamRecord rec;
        pStream->GetStreamRecord(rec);
        std::memcpy(p + 8 + kStreamRecordSize * uWritten, &rec, kStreamRecordSize);
      }
      // Advances even without a buffer, so the loop still stops after uNew streams and each one
      // visited has its flag cleared.
      ++uWritten;
      pStream->ClearNew();
    }
  }
  const VxReal32 fMs = VXPLATFORM::Elapsed(in_iNow, m_iLastUpdateStreaming);
  {
    VxProfileDataCreator creator(VxMonitorData::MonitorDataStreamingDevice, 12 + kDeviceDataSize * uStarted);
    if (VxUInt8* p = creator.Bytes()) {
      Put<VxReal32>(p, 4, fMs);
      Put<VxUInt32>(p, 8, uStarted);
      for (VxUInt32 d = 0; d < uStarted; ++d) {
        VxDeviceData data;
        apDevices[d]->GetData(data);
        std::memcpy(p + 12 + kDeviceDataSize * d, &data, kDeviceDataSize);
      }
    }
  }
  {
    // Sized from the stream total of the first loop, which is why the copy below also stops at
    // uTotalStreams. Three streams take 12 + 3 * 48 = 156 bytes.
    VxProfileDataCreator creator(VxMonitorData::MonitorDataStreaming, 12 + kStreamDataSize * uTotalStreams);
    if (VxUInt8* p = creator.Bytes()) {
      Put<VxReal32>(p, 4, fMs);
      VxUInt32 uWritten = 0;
      for (VxUInt32 d = 0; d < uStarted; ++d) {
        const VxUInt32 uStreams = apDevices[d]->GetNumStreams();
        for (VxUInt32 s = 0; s < uStreams && uWritten < uTotalStreams; ++s) {
          // Zeroed first, so a stream whose profile is null still fills its row with defined
          // bytes.
          VxStreamData data = {};
          if (VX::IVxStreamProfile* pStream = apDevices[d]->GetStreamProfile(s)) pStream->GetStreamData(data);
          std::memcpy(p + 12 + kStreamDataSize * uWritten++, &data, kStreamDataSize);
        }
      }
      Put<VxUInt32>(p, 8, uWritten);
    }
  }
  m_iLastUpdateStreaming = in_iNow;
  for (VxUInt32 d = 0; d < uStarted; ++d) apDevices[d]->OnProfileEnd();
}

void VxPerf::PostGameObjPositions() {
  if (VxMonitor::IsMonitoring(VxMonitorData::MonitorDataGameObjPosition)) VxMonitor::PostChangedGameObjPositions();
}

void VxPerf::PostInteractiveMusicInfo() {
  if (g_pExternalProfileHandlerCallback) g_pExternalProfileHandlerCallback();
}

void VxPerf::PostSoundInfo() {
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataSoundInfo) || !g_pPlayingMgr) return;
  VxPlayingID aIDs[kMaxSoundInfoIDs];
  VxUInt32 uCount = 0;
  // Called with no array to learn how many IDs there are; the second call, with uCount capped to
  // the array's length, fetches them.
  g_pPlayingMgr->GetPlayingIDsFromGameObject(kSoundInfoGameObject, uCount, nullptr);
  if (uCount == 0) {
    // The flag makes the empty record a one-time event: it follows a frame that had playing IDs,
    // and later idle frames return here without queuing anything.
    if (!m_bSoundInfoSent) return;
    m_bSoundInfoSent = false;
    VxProfileDataCreator creator(VxMonitorData::MonitorDataSoundInfo, 8);
    if (VxUInt8* p = creator.Bytes()) Put<VxUInt32>(p, 4, 0);
    return;
  }
  m_bSoundInfoSent = true;
  uCount = uCount < kMaxSoundInfoIDs ? uCount : kMaxSoundInfoIDs;
  if (g_pPlayingMgr->GetPlayingIDsFromGameObject(kSoundInfoGameObject, uCount, aIDs) != VX_Success) return;
  VxUInt32 uPositions = 0;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxUInt32 n = 0;
    // A null output array asks only for the number of positions, so that one item can be sized for
    // all IDs together.
    VX::SoundEngine::GetSourcePlayPositions(aIDs[i], nullptr, &n, true);
    uPositions += n;
  }
  VxProfileDataCreator creator(VxMonitorData::MonitorDataSoundInfo, 8 + kSourcePositionSize * uPositions);
  VxUInt8* p = creator.Bytes();
  if (!p) return;
  VxUInt32 uWritten = 0;
  for (VxUInt32 i = 0; i < uCount && uWritten < uPositions; ++i) {
    // Passes in the room left and receives the number written, so positions added since the count
    // cannot overrun the buffer. With 1 and 3 positions the item is 88 bytes and the second ID's
    // rows start at offset 28.
    VxUInt32 n = uPositions - uWritten;
    VxSourcePosition* pOut = reinterpret_cast<VxSourcePosition*>(p + 8 + kSourcePositionSize * uWritten);
    if (VX::SoundEngine::GetSourcePlayPositions(aIDs[i], pOut, &n, true) == VX_Success) uWritten += n;
  }
  // Positions found when counting but gone when writing leave zeroed records out of the count.
  Put<VxUInt32>(p, 4, uWritten);
}

// Puts the frame index back to 0 before the lower engine is asked. At 0 both the % 32 and % 4
// tests in VxPerf hold, so the index denotes a non-incremental frame that is also a meter frame.
void VxMonitor::RecapAudioObject() {
  VxPerf::ResetAudioObjectFrameCount();
  CVxLEngine::RecapAudioObject();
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
