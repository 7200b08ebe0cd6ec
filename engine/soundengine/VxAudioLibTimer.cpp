#include "soundengine/VxAudioLibTimer.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorDataCreator.h"

static_assert(sizeof(VxAudiolibTimer::Item) == 24, "timer item");

namespace VX {
namespace ProfilingID {
const char* const s_aszNames[kNumNames] = {
    "VX INVALID PROFILEID",
    "VX Audio Frame Boundary",
    "VX Audio Voice Starvation",
    "CVxLEngine::AnalyzeMixingGraph",
    "CVxLEngine::PreprocessSources",
    "CVxLEngine::VoiceTask",
    "CVxLEngine::VoiceTaskParallelAsync",
    "VxPerf::PostPipelineStats",
    "VX::CommunicationCentral::Process",
    "VxJobMgr::WorkerFunction",
    "VX SwVoice",
    "VX HwVoice",
    "VX BusTask",
    "VX CheckValidSamples",
    "VX::SpatialAudio::Update",
    "VX::SpatialAudio::Dispatch",
    "VX::SpatialAudio::End",
    "VX::SpatialAudio::EmitterToListener",
    "VX::SpatialAudio::ListenerRayCasting",
    "VX::SpatialAudio::ListenerToPortal",
    "VX::SpatialAudio::EmitterToPortal",
    "VX::SpatialAudio::PortalToPortal",
    "VX::SpatialAudio::PortalRayCasting",
    "CVxEdgePathSearch::Search",
    "CVxStochasticReflectionEngine::ComputeRays",
    "CVxStochasticReflectionEngine::TraceDiffractionRay",
    "CVxStochasticReflectionEngine::TraceReflectionRay",
    "CVxStochasticReflectionEngine::ValidateExistingPaths",
    "CVxStochasticReflectionEngine::ValidatePaths",
    "CVxStochasticReflectionEngine::ClearRays",
    "VxAcousticRoom::PropagateSound",
    "VxAcousticRoom::Update",
    "VxSoundGeometry::SetGeometry",
    "VxSoundGeometry::SetGeometryInstance",
    "VX IODevice TaskUpdate",
    "VX IODevice BatchOpen",
    "VX IODevice BatchRead",
    "VX IODevice BatchWrite",
};
}  // namespace ProfilingID

namespace Instrument {
PushTimerFunc g_fnPushTimer = &VxAudiolibTimer::PushTimerNoop;
PopTimerFunc g_fnPopTimer = &VxAudiolibTimer::PopTimerNoop;
PostMarkerFunc g_fnPostMarker = &VxAudiolibTimer::PostMarkerNoop;
PostMetaMarkerFunc g_fnPostMetaMarker = &VxAudiolibTimer::PostMetaMarkerNoop;
}  // namespace Instrument
}  // namespace VX

using namespace VX::Instrument;

VxInt32 VxAudiolibTimer::g_cEnable = 0;
VXPLATFORM::VxTlsSlot VxAudiolibTimer::g_tlsSlot = 0;
VxAudiolibTimer::ThreadStruct* VxAudiolibTimer::g_pThreads = nullptr;
CVxLock VxAudiolibTimer::g_lockGrow;
VxReal64 VxAudiolibTimer::g_fFreqRatio = 1.0;
VxInitSettings* VxAudiolibTimer::s_pSettings = nullptr;
bool VxAudiolibTimer::s_bSlotAllocated = false;

namespace {
constexpr VxUInt32 kDefaultBufferSize = 0x800000;

VxInt64 Now() {
  VxInt64 t = 0;
  VXPLATFORM::PerformanceCounter(&t);
  return t;
}
}  // namespace

const char* VxAudiolibTimer::SubstituteZoneName(VxUInt32 in_uZone, const char* in_pszName) {
  if (in_pszName || in_uZone == 0 || (in_uZone & 0xF) != 0) return in_pszName;
  const VxUInt32 uIndex = in_uZone >> 16;
  return (uIndex >= 1 && uIndex < VX::ProfilingID::kNumNames) ? VX::ProfilingID::s_aszNames[uIndex] : in_pszName;
}

VxUInt32 VxAudiolibTimer::MaxItems() {
  const VxUInt32 uSize = s_pSettings ? s_pSettings->uInstrumentationBufferSize : kDefaultBufferSize;
  return uSize / (VxUInt32)sizeof(Item);
}

VXRESULT VxAudiolibTimer::Init(VxInitSettings* io_pSettings) {
  __atomic_store_n(&s_pSettings, io_pSettings, __ATOMIC_RELEASE);
  VxInt64 iFreq = 0;
  VXPLATFORM::PerformanceFrequency(&iFreq);
  g_fFreqRatio = (VxReal64)iFreq / 1000.0;
  if (s_bSlotAllocated) return VX_Success;
  if (VXPLATFORM::VxTlsAllocateSlot(&g_tlsSlot) != 0) {
    g_tlsSlot = 0;
    return VX_Fail;
  }
  s_bSlotAllocated = true;
  return VX_Success;
}

void VxAudiolibTimer::Term() {
  VX_ASSERT(g_cEnable == 0);
  __atomic_store_n(&g_fnPushTimer, &PushTimerNoop, __ATOMIC_RELEASE);
  __atomic_store_n(&g_fnPopTimer, &PopTimerNoop, __ATOMIC_RELEASE);
  __atomic_store_n(&g_fnPostMarker, &PostMarkerNoop, __ATOMIC_RELEASE);
  ThreadStruct* pList = __atomic_exchange_n(&g_pThreads, (ThreadStruct*)nullptr, __ATOMIC_ACQ_REL);
  while (pList) {
    ThreadStruct* pNext = pList->pNext;
    if (pList->pItems) VxFree(VxMemID_Profiler, pList->pItems);
    VxFree(VxMemID_Profiler, pList);
    pList = pNext;
  }
  if (s_bSlotAllocated) VXPLATFORM::VxTlsFreeSlot(g_tlsSlot);
  s_bSlotAllocated = false;
  g_tlsSlot = 0;
  __atomic_store_n(&s_pSettings, (VxInitSettings*)nullptr, __ATOMIC_RELEASE);
}

void VxAudiolibTimer::Enable() {
  if (__atomic_add_fetch(&g_cEnable, 1, __ATOMIC_SEQ_CST) == 1) {
    __atomic_store_n(&g_fnPushTimer, &PushTimer, __ATOMIC_RELEASE);
    __atomic_store_n(&g_fnPopTimer, &PopTimer, __ATOMIC_RELEASE);
    __atomic_store_n(&g_fnPostMarker, &PostMarkerTimer, __ATOMIC_RELEASE);
    __atomic_store_n(&g_fnPostMetaMarker, &PostMetaMarker, __ATOMIC_RELEASE);
  }
}

void VxAudiolibTimer::Disable() {
  VX_ASSERT(g_cEnable > 0);
  if (g_cEnable <= 0) return;
  if (__atomic_sub_fetch(&g_cEnable, 1, __ATOMIC_SEQ_CST) == 0) {
    __atomic_store_n(&g_fnPushTimer, &PushTimerNoop, __ATOMIC_RELEASE);
    __atomic_store_n(&g_fnPopTimer, &PrePopTimerNoop, __ATOMIC_RELEASE);
    __atomic_store_n(&g_fnPostMarker, &PostMarkerNoop, __ATOMIC_RELEASE);
    g_fnPostMetaMarker = &PostMetaMarkerNoop;
  }
}

VxAudiolibTimer::ThreadStruct* VxAudiolibTimer::GetThreadStruct() {
  if (!s_bSlotAllocated) return nullptr;
  ThreadStruct* p = (ThreadStruct*)VXPLATFORM::VxTlsGetValue(g_tlsSlot);
  return p ? p : ConstructThreadStruct();
}

VxAudiolibTimer::ThreadStruct* VxAudiolibTimer::ConstructThreadStruct() {
  ThreadStruct* p = (ThreadStruct*)VxAlloc(VxMemID_Profiler, sizeof(ThreadStruct));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof(ThreadStruct));
  if (s_pSettings && s_pSettings->uInstrumentationBufferSize < kMinBufferSize + 1)
    s_pSettings->uInstrumentationBufferSize = kMinBufferSize;
  const VxUInt32 uMax = MaxItems();
  const VxUInt32 uInitial = uMax < kInitialItems ? uMax : kInitialItems;
  p->bFull = uInitial == uMax;
  p->pItems = (Item*)VxAlloc(VxMemID_Profiler, sizeof(Item) * uInitial);
  if (!p->pItems) {
    VxFree(VxMemID_Profiler, p);
    return nullptr;
  }
  p->uCapacity = uInitial;
  p->threadID = (VxUInt64)VXPLATFORM::CurrentThread();
  VXPLATFORM::VxTlsSetValue(g_tlsSlot, p);
  ThreadStruct* pHead = __atomic_load_n(&g_pThreads, __ATOMIC_ACQUIRE);
  do {
    p->pNext = pHead;
  } while (!__atomic_compare_exchange_n(&g_pThreads, &pHead, p, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  return p;
}

bool VxAudiolibTimer::EnsureWritableItem(ThreadStruct* io_p) {
  if ((VxUInt32)__atomic_load_n(&io_p->iReadable, __ATOMIC_ACQUIRE) < io_p->uCapacity) return true;
  if (io_p->bFull) return false;
  VxAutoLock<CVxLock> lock(g_lockGrow);
  const VxUInt32 uMax = MaxItems();
  VxUInt32 uGrow = uMax - io_p->uCapacity;
  if (uGrow == 0 || uGrow > uMax) {
    io_p->bFull = 1;
    return false;
  }
  if (uGrow <= io_p->uCapacity)
    io_p->bFull = 1;  // this growth reaches the largest size
  else
    uGrow = io_p->uCapacity;  // the ring doubles
  const VxUInt32 uOld = io_p->uCapacity;
  Item* pNew = (Item*)VxAlloc(VxMemID_Profiler, sizeof(Item) * (uOld + uGrow));
  if (!pNew) return false;
  // Readable items keep their indices; a wrapped range's upper part moves up by the growth.
  std::memcpy(pNew, io_p->pItems, sizeof(Item) * uOld);
  const VxUInt32 uReadable = (VxUInt32)__atomic_load_n(&io_p->iReadable, __ATOMIC_ACQUIRE);
  if (uReadable && io_p->uRead >= io_p->uWrite) {
    std::memmove(pNew + io_p->uRead + uGrow, pNew + io_p->uRead, sizeof(Item) * (uOld - io_p->uRead));
    io_p->uRead += uGrow;
  }
  VxFree(VxMemID_Profiler, io_p->pItems);
  io_p->pItems = pNew;
  io_p->uCapacity = uOld + uGrow;
  return true;
}

void VxAudiolibTimer::PublishItem(ThreadStruct* io_p) {
  io_p->uWrite = (io_p->uWrite + 1) % io_p->uCapacity;
  __atomic_add_fetch(&io_p->iReadable, 1, __ATOMIC_RELEASE);
}

void* VxAudiolibTimer::PushTimer(VxUInt32 in_uZone, const char* in_pszName) {
  ThreadStruct* p = GetThreadStruct();
  Item* pItem = nullptr;
  if (p) {
    VX_ASSERT(p->uStack < (VxInt8)(kMaxTimerStacks - 1) && "pThreadStruct->uStack < kMaxTimerStacks - 1");
    const VxInt8 uOld = p->uStack;
    p->uStack = uOld + 1 < (VxInt8)(kMaxTimerStacks - 1) ? (VxInt8)(uOld + 1) : (VxInt8)(kMaxTimerStacks - 1);
    if (EnsureWritableItem(p)) {
      pItem = &p->pItems[p->uWrite];
      pItem->type = Item_Push;
      pItem->zone = in_uZone;
      pItem->pszName = in_pszName;
      pItem->depth = (VxUInt8)uOld;
    }
  }
  if (s_pSettings && s_pSettings->pfnInstrumentationPushTimer)
    s_pSettings->pfnInstrumentationPushTimer(in_uZone, SubstituteZoneName(in_uZone, in_pszName));
  if (pItem) {
    pItem->timestamp = Now();
    PublishItem(p);
  }
  return p;
}

void VxAudiolibTimer::PopTimer(void* in_pHandle) {
  const VxInt64 t = Now();
  if (s_pSettings && s_pSettings->pfnInstrumentationPopTimer) s_pSettings->pfnInstrumentationPopTimer();
  ThreadStruct* p = (ThreadStruct*)in_pHandle;
  if (!p) return;
  VX_ASSERT(p->uStack > 0 && "pThreadStruct->uStack > 0");
  p->uStack = p->uStack < 2 ? 0 : (VxInt8)(p->uStack - 1);
  if (EnsureWritableItem(p)) {
    Item* pItem = &p->pItems[p->uWrite];
    pItem->type = Item_Pop;
    pItem->zone = 0;
    pItem->pszName = nullptr;
    pItem->depth = (VxUInt8)p->uStack;
    pItem->timestamp = t;
    PublishItem(p);
  }
}

void VxAudiolibTimer::PostMarkerTimer(VxUInt32 in_uZone, const char* in_pszName) {
  const VxInt64 t = Now();
  if (s_pSettings && s_pSettings->pfnInstrumentationPostMarker)
    s_pSettings->pfnInstrumentationPostMarker(in_uZone, SubstituteZoneName(in_uZone, in_pszName));
  ThreadStruct* p = GetThreadStruct();
  if (p && EnsureWritableItem(p)) {
    Item* pItem = &p->pItems[p->uWrite];
    pItem->type = Item_Marker;
    pItem->zone = in_uZone;
    pItem->pszName = in_pszName;
    pItem->depth = (VxUInt8)p->uStack;
    pItem->timestamp = t;
    PublishItem(p);
  }
}

void VxAudiolibTimer::PostMetaMarker(VxUInt32 in_uKey, VxUInt32 in_uValue) {
  ThreadStruct* p = GetThreadStruct();
  if (p && EnsureWritableItem(p)) {
    Item* pItem = &p->pItems[p->uWrite];
    pItem->type = Item_MetaMarker;
    pItem->zone = in_uKey;
    pItem->pszName = nullptr;
    pItem->uValue = in_uValue;
    pItem->depth = (VxUInt8)p->uStack;
    pItem->timestamp = 0;
    PublishItem(p);
  }
}

void* VxAudiolibTimer::PushTimerNoop(VxUInt32 in_uZone, const char* in_pszName) {
  const VxInitSettings* pSettings = __atomic_load_n(&s_pSettings, __ATOMIC_ACQUIRE);
  if (pSettings && pSettings->pfnInstrumentationPushTimer)
    pSettings->pfnInstrumentationPushTimer(in_uZone, SubstituteZoneName(in_uZone, in_pszName));
  return nullptr;
}

void VxAudiolibTimer::PopTimerNoop(void*) {
  const VxInitSettings* pSettings = __atomic_load_n(&s_pSettings, __ATOMIC_ACQUIRE);
  if (pSettings && pSettings->pfnInstrumentationPopTimer) pSettings->pfnInstrumentationPopTimer();
}

void VxAudiolibTimer::PrePopTimerNoop(void* in_pHandle) {
  // Closes the zones opened while recording; once none is open, the plain no-op takes over.
  PopTimer(in_pHandle);
  ThreadStruct* p = (ThreadStruct*)in_pHandle;
  if (!p || p->uStack == 0) {
    PopTimerFunc pfnExpected = &PrePopTimerNoop;
    __atomic_compare_exchange_n(&g_fnPopTimer, &pfnExpected, &PopTimerNoop, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
  }
}

void VxAudiolibTimer::PostMarkerNoop(VxUInt32 in_uZone, const char* in_pszName) {
  if (s_pSettings && s_pSettings->pfnInstrumentationPostMarker)
    s_pSettings->pfnInstrumentationPostMarker(in_uZone, SubstituteZoneName(in_uZone, in_pszName));
}

void VxAudiolibTimer::PostMetaMarkerNoop(VxUInt32, VxUInt32) {}

void VxAudiolibTimer::Post() {
  for (ThreadStruct* p = __atomic_load_n(&g_pThreads, __ATOMIC_ACQUIRE); p; p = p->pNext) {
    VxAutoLock<CVxLock> lock(g_lockGrow);
    const VxUInt32 uCount = (VxUInt32)__atomic_load_n(&p->iReadable, __ATOMIC_ACQUIRE);
    // Profiling data is dropped rather than waited for: the audio thread posts this.
    VxVarLenDataCreator creator(VxMonitorData::MonitorDataTimer, 0, /*in_bDoNotWait=*/true);
    if (!creator.HasReservation()) continue;  // nobody watches timer data: the items stay
    bool bOk = creator.Write<VxUInt32>(uCount) && creator.Write<VxUInt64>(p->threadID);
    for (VxUInt32 i = 0; i < uCount && bOk; ++i) {
      const Item& item = p->pItems[p->uRead];
      bOk = creator.Write<VxUInt8>(item.type) && creator.Write<VxUInt8>(item.depth);
      if (bOk && item.type != Item_Pop) bOk = creator.Write<VxUInt32>(item.zone);
      if (bOk) bOk = item.type == Item_MetaMarker ? creator.Write<VxUInt32>(item.uValue)
                                                   : creator.Write<VxInt64>(item.timestamp);
      if (bOk && (item.type == Item_Push || item.type == Item_Marker) && item.zone == 0) {
        const char* psz = item.pszName ? item.pszName : "";
        const VxInt32 iLen = (VxInt32)strlen(psz) + 1;
        VxInt32 iWritten = 0;
        bOk = creator.Write<VxInt32>(iLen) && creator.WriteBytes(psz, iLen, iWritten);
      }
      if (bOk) {
        p->uRead = (p->uRead + 1) % p->uCapacity;
        __atomic_sub_fetch(&p->iReadable, 1, __ATOMIC_RELEASE);
      }
    }
    if (!bOk) {
      creator.Clear();
      VXPLATFORM::OutputDebugMsgV("Vexlo: CPU data for thread #%llu is too large. %d items were skipped.\n",
                                  (unsigned long long)p->threadID, (int)uCount);
    }
  }
}

void VxAudiolibTimer::Reset() {
  for (ThreadStruct* p = __atomic_load_n(&g_pThreads, __ATOMIC_ACQUIRE); p; p = p->pNext) {
    VxAutoLock<CVxLock> lock(g_lockGrow);
    const VxUInt32 uCount = (VxUInt32)__atomic_load_n(&p->iReadable, __ATOMIC_ACQUIRE);
    p->uRead = (p->uRead + uCount) % p->uCapacity;
    __atomic_sub_fetch(&p->iReadable, (VxInt32)uCount, __ATOMIC_RELEASE);
  }
}

VxInt64 VxAudiolibTimer::GetPluginTotal() {
  VxInt64 iTotal = 0;
  for (ThreadStruct* p = __atomic_load_n(&g_pThreads, __ATOMIC_ACQUIRE); p; p = p->pNext) {
    VxAutoLock<CVxLock> lock(g_lockGrow);
    const VxUInt32 uCount = (VxUInt32)__atomic_load_n(&p->iReadable, __ATOMIC_ACQUIRE);
    bool bInZone = false;
    VxInt64 iStart = 0;
    VxUInt8 uDepth = 0;
    for (VxUInt32 i = 0; i < uCount; ++i) {
      const Item& item = p->pItems[(p->uRead + i) % p->uCapacity];
      if (!bInZone && item.type == Item_Push && (item.zone & 0xF) != 0) {
        bInZone = true;
        iStart = item.timestamp;
        uDepth = item.depth;
      } else if (bInZone && item.type == Item_Pop && item.depth == uDepth) {
        iTotal += item.timestamp - iStart;
        bInZone = false;
      }
    }
  }
  return iTotal;
}
