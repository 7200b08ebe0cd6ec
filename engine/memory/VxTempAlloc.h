// VX::TempAlloc: short-lived scratch memory for the audio render, bump-allocated inside large
// blocks that are recycled tick by tick. The memory manager initialises and terminates it.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace TempAlloc {

enum Type : VxUInt32 { Type_AudioRender = 0, Type_NUM = 1 };
enum Lifetime : VxUInt32 { Lifetime_Current = 0, Lifetime_Double = 1, Lifetime_NUM = 2 };

// Settings of one allocation type, carried inside the memory manager's settings.
struct InitSettings {
  VxUInt32 uMinimumBlockCount = 1;
  VxUInt32 uMinimumBlockSize = 523264;  // must exceed 256
  VxUInt32 uMaximumUnusedBlocks = 1;
  bool bTrackAllocations = false;
  bool bFillAllocations = false;
  bool bSentinels = true;
  bool bReleaseIdleBlocksEachTick = false;
  bool bOneBlockPerAllocation = false;
};

void GetDefaultSettings(InitSettings* out_pSettings);  // an array of Type_NUM
VXRESULT Init(const InitSettings* in_pSettings);        // an array of Type_NUM
void Term();

}  // namespace TempAlloc
}  // namespace VX
