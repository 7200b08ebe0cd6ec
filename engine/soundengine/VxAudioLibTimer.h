// Instrumentation timers: code opens and closes named zones and posts markers through four
// process-wide function pointers. While nobody listens they lead to no-ops that only forward to
// the integration's profiler hooks; while the monitor wants timing data they lead to
// VxAudiolibTimer, which records each event as a 24-byte item in a ring owned by the calling
// thread. Once per audio frame the audio thread serialises every thread's items into one monitor
// item per thread (Post), or discards them (Reset).
//
// Each ring has one writer (its thread) and one reader (the audio thread); recording into a ring
// that is large enough takes no lock and allocates nothing; growth and reading take the grow lock.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "soundengine/VxInitSettings.h"

namespace VX {
namespace ProfilingID {
constexpr VxUInt32 kNumNames = 38;
// Built-in zone names; a profiling ID is the index shifted left by 16.
extern const char* const s_aszNames[kNumNames];
constexpr VxUInt32 AudioFrameBoundary = 1u << 16;
}  // namespace ProfilingID

namespace Instrument {
typedef void* (*PushTimerFunc)(VxUInt32 in_uZone, const char* in_pszName);
typedef void (*PopTimerFunc)(void* in_pHandle);
typedef void (*PostMarkerFunc)(VxUInt32 in_uZone, const char* in_pszName);
typedef void (*PostMetaMarkerFunc)(VxUInt32 in_uKey, VxUInt32 in_uValue);

extern PushTimerFunc g_fnPushTimer;
extern PopTimerFunc g_fnPopTimer;
extern PostMarkerFunc g_fnPostMarker;
extern PostMetaMarkerFunc g_fnPostMetaMarker;

// A zone for the scope. The name is kept by pointer: it must outlive the frame's Post. The
// functions are read atomically: any thread opens zones while another enables the timers (a pop
// without its push, seen across the switch, records nothing).
class Scope {
 public:
  Scope(VxUInt32 in_uZone, const char* in_pszName)
      : m_pHandle(__atomic_load_n(&g_fnPushTimer, __ATOMIC_ACQUIRE)(in_uZone, in_pszName)) {}
  ~Scope() { __atomic_load_n(&g_fnPopTimer, __ATOMIC_ACQUIRE)(m_pHandle); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  void* m_pHandle;
};
}  // namespace Instrument
}  // namespace VX

class VxAudiolibTimer {
 public:
  enum ItemType : VxUInt8 { Item_Push = 0, Item_Pop = 1, Item_Marker = 2, Item_MetaMarker = 3 };
  static constexpr VxUInt32 kMaxTimerStacks = 32;
  static constexpr VxUInt32 kInitialItems = 256;
  static constexpr VxUInt32 kMinBufferSize = 6144;

  struct Item {
    VxInt64 timestamp;  // performance-counter ticks; 0 for meta markers
    VxUInt8 type;
    VxUInt8 depth;
    VxUInt32 zone;      // zone ID, or the meta-marker key; 0 for a pop
    union {
      const char* pszName;
      VxUInt32 uValue;
    };
  };

  struct ThreadStruct {
    ThreadStruct* pNext;
    Item* pItems;             // ring storage (category 14)
    VxUInt32 uCapacity;
    VxUInt32 uRead;           // reader's index
    VxUInt32 uWrite;          // writer's index
    VxInt32 iReadable;        // atomic count of readable items
    VxUInt64 threadID;
    VxInt8 uStack;            // nesting depth
    VxUInt8 bFull;            // the ring has reached its largest size
  };

  // Computes the tick ratio and allocates the TLS slot; keeps io_pSettings (its buffer size and
  // hooks; a buffer size below the minimum is raised there). VX_Fail when no slot is free.
  static VXRESULT Init(VxInitSettings* io_pSettings);
  // Installs the no-ops, frees every thread's ring and the TLS slot. The enable count must be 0.
  static void Term();
  // Listener counting: the first Enable installs the recording functions, the last Disable the
  // draining ones (pops of zones still open are recorded, then the no-ops return).
  static void Enable();
  static void Disable();

  static void* PushTimer(VxUInt32 in_uZone, const char* in_pszName);
  static void PopTimer(void* in_pHandle);
  static void PostMarkerTimer(VxUInt32 in_uZone, const char* in_pszName);
  static void PostMetaMarker(VxUInt32 in_uKey, VxUInt32 in_uValue);

  static void* PushTimerNoop(VxUInt32 in_uZone, const char* in_pszName);
  static void PopTimerNoop(void* in_pHandle);
  static void PrePopTimerNoop(void* in_pHandle);
  static void PostMarkerNoop(VxUInt32 in_uZone, const char* in_pszName);
  static void PostMetaMarkerNoop(VxUInt32 in_uKey, VxUInt32 in_uValue);

  // Serialises every thread's readable items to the monitor, one item of type 15 per thread.
  // Audio thread; takes the grow lock per thread; may wait for monitor-queue room.
  static void Post();
  // Discards every thread's readable items. Takes the grow lock per thread.
  static void Reset();
  // Ticks spent in plug-in zones (zone IDs with non-zero low 4 bits) among the unread items,
  // nested plug-in zones counted once.
  static VxInt64 GetPluginTotal();
  // The name to report for a zone: a built-in zone's name when none is given.
  static const char* SubstituteZoneName(VxUInt32 in_uZone, const char* in_pszName);

  static VxInt32 g_cEnable;
  static VXPLATFORM::VxTlsSlot g_tlsSlot;
  static ThreadStruct* g_pThreads;  // atomic list head, prepend-only
  static CVxLock g_lockGrow;
  static VxReal64 g_fFreqRatio;     // ticks per millisecond

 private:
  static ThreadStruct* GetThreadStruct();
  static ThreadStruct* ConstructThreadStruct();
  static bool EnsureWritableItem(ThreadStruct* io_pThread);
  static void PublishItem(ThreadStruct* io_pThread);
  static VxUInt32 MaxItems();
  static VxInitSettings* s_pSettings;
  static bool s_bSlotAllocated;
};
