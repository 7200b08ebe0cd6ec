// VX::TempAlloc: short-lived scratch memory for the audio render, bump-allocated inside large
// blocks that are recycled tick by tick. The memory manager initialises and terminates it.
//
// An allocation names a type (which pool) and a lifetime (how many ticks it survives) and is never
// freed on its own. Each rendering thread allocates from a block it holds privately (no lock) and
// gives its blocks back with ReleaseBlocksForThread; BeginTick recycles the blocks no thread holds.
#pragma once

#include <cstddef>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"

namespace VX {
namespace TempAlloc {

enum Type : VxUInt32 { Type_AudioRender = 0, Type_NUM = 1 };
enum Lifetime : VxUInt32 {
  Lifetime_Current = 0,  // valid until the next BeginTick
  Lifetime_Double = 1,   // valid until the second BeginTick after it
  Lifetime_NUM = 2
};

// Block start alignment; every requested alignment must be below it.
constexpr VxUInt32 kBlockAlignment = 256;

// Settings of one allocation type, carried inside the memory manager's settings.
struct InitSettings {
  VxUInt32 uMinimumBlockCount = 1;     // blocks made at Init; surplus blocks are freed only above it
  VxUInt32 uMinimumBlockSize = 523264;  // size unit of new blocks; must exceed kBlockAlignment
  VxUInt32 uMaximumUnusedBlocks = 1;   // empty idle blocks kept beyond the minimum count
  bool bTrackAllocations = false;      // per-name totals for the report
  bool bFillAllocations = false;       // fill each new allocation with 0xDC
  bool bSentinels = true;              // guard each allocation's end; verified every tick
  bool bReleaseIdleBlocksEachTick = false;  // no block at Init; free every idle expired block each tick
  bool bOneBlockPerAllocation = false;      // a block of its own for every allocation
};

// Figures of one type, refreshed by BeginTick from the blocks no thread held at that moment.
struct Stats {
  VxUInt32 uMemUsed;          // bytes used in idle blocks at the last tick start
  VxUInt32 uMemReserved;      // bytes of idle blocks
  VxUInt32 uBlocksUsed;       // idle blocks counted
  VxUInt32 uPeakMemUsed;
  VxUInt32 uPeakMemReserved;
  VxUInt32 uPeakBlocksUsed;
  VxUInt32 uPeakBlockUsage;   // largest bytes used in one block
};

void GetDefaultSettings(InitSettings* out_pSettings);  // an array of Type_NUM
// An array of Type_NUM. VX_InsufficientMemory when an initial block cannot be made (the types stay
// usable: blocks are then made on demand). Calling it again re-initialises. Allocates, locks.
VXRESULT Init(const InitSettings* in_pSettings);
// Frees every block and table. Blocks still held by other threads are reported (they must have
// been given back); the calling thread's own are given back first.
void Term();

// Raises the type's minimum block count by one block for each thread that may render beside the
// audio thread (the job manager's lent workers), and makes the missing blocks now. Each such thread
// allocates from a block of its own, and which thread runs which job changes from frame to frame:
// without the reserve a frame that happens to need one block more than any before it would wait on
// the system allocator, however long the game has run. The reserve outlives Init and Term; 0
// removes it (its blocks are then freed by the ticks' usual rule). Allocates, locks.
void SetWorkerBlockReserve(Type in_eType, VxUInt32 in_uBlocks);

// Recycles the expired blocks no thread holds, verifies their sentinels and refreshes the
// statistics. Audio thread, once per render iteration: takes the type's lock, may free blocks.
void BeginTick(Type in_eType);

// Scratch memory of at least in_uSize bytes aligned to in_uAlignment (a power of two below 256),
// or null (bad argument, or no block could be made). Audio thread and job workers: in the thread's
// active block it neither locks nor allocates; otherwise it takes the type's lock and may allocate
// a new block from the memory manager.
void* Malign(Type in_eType, Lifetime in_eLifetime, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszName);
// Malign with alignment 4; same costs.
void* Malloc(Type in_eType, Lifetime in_eLifetime, size_t in_uSize, const char* in_pszName);
// A new allocation; the first min(old requested size, in_uSize) bytes of the old one (when both
// exist) are copied into it. The old memory is left untouched. Same costs as Malign.
void* ReallocAlign(void* in_pAddress, Type in_eType, Lifetime in_eLifetime, size_t in_uSize,
                   VxUInt32 in_uAlignment, const char* in_pszName);
void* Realloc(void* in_pAddress, Type in_eType, Lifetime in_eLifetime, size_t in_uSize, const char* in_pszName);

// An array of in_uCount items of T (uninitialised memory). Same costs as Malign.
template <class T>
inline T* MalignTyped(Type in_eType, Lifetime in_eLifetime, VxUInt32 in_uCount, VxUInt32 in_uAlignment,
                      const char* in_pszName) {
  return static_cast<T*>(Malign(in_eType, in_eLifetime, (size_t)in_uCount * sizeof(T), in_uAlignment, in_pszName));
}

// The calling thread gives back its active blocks of both lifetimes; until then BeginTick leaves
// them alone. Audio thread and job workers at the end of their work: takes the type's lock.
void ReleaseBlocksForThread(Type in_eType);

// Checks the sentinels of every block no thread holds (sentinels on); each overwritten one is
// reported with its allocation's name. Returns the number found. Takes the type's lock.
VxUInt32 VerifySentinels(Type in_eType);

// Copies of the statistics, under the type's lock.
Stats GetStats(Type in_eType);
void GetTempAllocStats(Type in_eType, Stats& out_stats);

// Appends the type's report (figures, per-name totals with tracking, and with in_bDetail one
// section per block) to the file through the stream manager; nothing without one. Blocks: file I/O.
void DumpToFile(Type in_eType, const VxOSChar* in_pszPath, bool in_bDetail);
void DumpTempAllocsToFile(Type in_eType, const VxOSChar* in_pszPath);

// The plug-in allocator over one type and lifetime. Free does nothing: the memory returns to use
// when its block is next emptied. Same costs as Malign.
class MemAlloc : public VX::IVxPluginMemAlloc {
 public:
  MemAlloc(Type in_eType, Lifetime in_eLifetime) : m_eType(in_eType), m_eLifetime(in_eLifetime) {}
  ~MemAlloc() override {}
  void* Malloc(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) override;
  void Free(void* in_pMemAddress) override;
  void* Malign(size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile, VxUInt32 in_uLine) override;
  void* Realloc(void* in_pMemAddress, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) override;
  void* ReallocAligned(void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile,
                       VxUInt32 in_uLine) override;

  static MemAlloc m_instanceAudioRenderCurrent;
  static MemAlloc m_instanceAudioRenderDouble;

 private:
  Type m_eType;
  Lifetime m_eLifetime;
};

}  // namespace TempAlloc
}  // namespace VX
