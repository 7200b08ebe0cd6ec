// The hooks through which the music engine plugs into the sound engine: it reads the bank records
// the sound engine does not read, profiles itself when the monitor asks, and learns that a bank or
// a media block is being unloaded before the sound engine stops what uses it (the state-change
// hook is gamesync/VxStateMgr.h's). Each hook is one process-wide function pointer,
// null at load and replaced by every call of its installer; the installers store and return
// (no check, no lock): the music engine installs them during its own initialisation.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxUsageSlot;
struct VxSubHircSection;
namespace VX {
class VxBankCursor;
}

// The bank reader's hook for hierarchy records it does not read itself (bank/VxBankMgr.h holds
// the same type and the pointer, g_pExternalBankHandlerCallback): (section header, the record,
// the bank's usage slot, out monitor category, out object ID).
typedef VXRESULT (*VxExternalBankHandlerCallback)(const VxSubHircSection& in_section, VX::VxBankCursor& io_record,
                                                   CVxUsageSlot* in_pSlot, VxUInt32& out_uCategory,
                                                   VxUInt32& out_uID);
// Called when the monitor gathers its profile (no arguments, no result).
typedef void (*VxExternalProfileHandlerCallback)();

// The usage slot of the bank being unloaded.
typedef void (*VxExternalUnloadBankHandlerCallback)(CVxUsageSlot* in_pSlot);
// The media bytes being unloaded; true when they are dropped at once (no fade-out possible).
typedef void (*VxExternalUnloadMediaHandlerCallback)(VxUInt8* in_pMedia, bool in_bDrop);

extern VxExternalUnloadBankHandlerCallback g_pExternalUnloadBankHandlerCallback;
extern VxExternalUnloadMediaHandlerCallback g_pExternalUnloadMediaHandlerCallback;
extern VxExternalProfileHandlerCallback g_pExternalProfileHandlerCallback;

namespace VX {
namespace SoundEngine {
void AddExternalUnloadBankHandler(VxExternalUnloadBankHandlerCallback in_pCallback);
void AddExternalUnloadMediaHandler(VxExternalUnloadMediaHandlerCallback in_pCallback);
void AddExternalBankHandler(VxExternalBankHandlerCallback in_pCallback);
void AddExternalProfileHandler(VxExternalProfileHandlerCallback in_pCallback);
}  // namespace SoundEngine
}  // namespace VX
