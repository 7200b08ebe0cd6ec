// The hooks through which the music engine learns that a bank or a media block is being unloaded,
// before the sound engine stops what uses it. Each hook is one process-wide function pointer,
// null at load and replaced by every call of its installer; the installers store and return
// (no check, no lock): the music engine installs them during its own initialisation.
#pragma once

#include "base/VxTypes.h"

class CVxUsageSlot;

// The usage slot of the bank being unloaded.
typedef void (*VxExternalUnloadBankHandlerCallback)(CVxUsageSlot* in_pSlot);
// The media bytes being unloaded; true when they are dropped at once (no fade-out possible).
typedef void (*VxExternalUnloadMediaHandlerCallback)(VxUInt8* in_pMedia, bool in_bDrop);

extern VxExternalUnloadBankHandlerCallback g_pExternalUnloadBankHandlerCallback;
extern VxExternalUnloadMediaHandlerCallback g_pExternalUnloadMediaHandlerCallback;

namespace VX {
namespace SoundEngine {
void AddExternalUnloadBankHandler(VxExternalUnloadBankHandlerCallback in_pCallback);
void AddExternalUnloadMediaHandler(VxExternalUnloadMediaHandlerCallback in_pCallback);
}  // namespace SoundEngine
}  // namespace VX
