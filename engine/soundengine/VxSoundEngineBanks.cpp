// Bank loading in VX::SoundEngine: argument checks and bank commands (see VxSoundEngineBanks.h).
#include "soundengine/VxSoundEngineBanks.h"

#include <cstring>
#include <cwchar>

#include "bank/VxBankMgr.h"
#include "base/VxPlatform.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

// One command for the bank manager. Each operation fills an Item on its own stack: type picks the
// operation, and only the fields that operation uses are set. The Item then goes by reference to
// QueueItem, either directly with the caller's callback or through QueueSync, which supplies its
// own callback and cookie and waits.
typedef CVxBankMgr::VxBankQueueItem Item;

// Tests both the engine state and the manager pointer, and reports the refused call under
// in_pszCall. DefaultCallback, QueueItem and QueueSync use g_pBankManager without a check of their
// own, so an entry point has to pass through here before it reaches them.
bool BankCallOk(const char* in_pszCall) {
  if (IsInitialized() && g_pBankManager) return true;
  Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, in_pszCall);
  return false;
}

// The callback that completes a synchronous caller: only with a bank thread to wait for.
VxBankCallbackFunc DefaultCallback() { return g_pBankManager->IsThreaded() ? DefaultBankCallbackFunc : nullptr; }

// Last stop before the manager for synchronous and callback commands alike. Event, game-sync and
// media commands set no bankType, so they are checked with the value a new Item starts with; that
// value has to stay a valid type, or those commands would be refused here.
VXRESULT QueueItem(Item& io_item) {
  if (!CVxBankMgr::IsBankTypeValid(io_item.bankType)) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_bankType",
                        "VX::SoundEngine::LoadBank/UnloadBank");
    // A refused command never reaches the manager, so whatever it owns has to be released here or
    // it would leak.
    io_item.ReleaseFileName();
    return VX_InvalidBankType;
  }
  return g_pBankManager->QueueBankCommand(io_item);  // the manager owns the name from here on
}

// Queues the item as a synchronous call and waits for its completion.
VXRESULT QueueSync(Item& io_item) {
  // Lives on this stack frame while the command carries its address as cookie, so the function
  // must not return between queuing the item and the end of the wait.
  VxSyncCaller caller;
  const VXRESULT eInit = g_pBankManager->InitSyncOp(caller);
  if (eInit != VX_Success) {
    // Nothing was queued, so the item still owns its name and must give it up before the error is
    // returned.
    io_item.ReleaseFileName();
    return eInit;
  }
  io_item.callbackInfo.pfnBankCallback = DefaultCallback();
  io_item.callbackInfo.pCookie = &caller;
  // An unload ends once what plays from the bank has stopped, which takes audio frames.
  caller.m_bNeedsFrames =
      io_item.type == CVxBankMgr::QueueItemUnload || io_item.type == CVxBankMgr::QueueItemClearBanks;
  // Once a bank thread has the command, its completion, or the shut-down that wakes this caller
  // with a failure, may come with the manager already gone: the wait is the caller's own, as the
  // threaded manager's is, and touches no manager.
  const bool bThreaded = g_pBankManager->IsThreaded();
  // The queuing result is not returned directly, even when it is a failure such as
  // VX_InvalidBankType. It goes to the wait, which therefore runs for a refused command too and
  // yields the final result.
  const VXRESULT eQueued = QueueItem(io_item);
  return bThreaded ? caller.Wait(eQueued) : g_pBankManager->WaitForSyncOp(caller, eQueued);
}

// Fills the part that commands by name share and moves the name into the item, so io_name must not
// be used afterwards. The result is VX_Success in every case, which is why callers ignore it.
// Callback fields are left to the caller.
VXRESULT NamedItem(Item& out_item, VxFileNameString& io_name, VxUInt32 in_type, VxUInt32 in_bankType) {
  out_item.type = (CVxBankMgr::VxBankQueueItemType)in_type;
  out_item.bankType = in_bankType;
  // Must come before TakeFileName below, which takes the string this reads. The extension does not
  // affect the result: "music.bnk" gives the ID of "music".
  out_item.bankID = GetBankIDFromString(io_name.Get());
  out_item.loadFlag = CVxBankMgr::VxBankLoadFlag_ByName;
  out_item.TakeFileName(io_name);
  return VX_Success;
}

// Shared path of the memory loads. The bank's ID and type are read from the memory itself before a
// command exists, so a block that cannot be read as a bank is turned down with eInfo and nothing
// is queued. It also means out_bankID is filled in when a callback load returns, without waiting
// for the load.
VXRESULT LoadFromMemory(const void* in_pMem, VxUInt32 in_uSize, VxBankCallbackFunc in_pfn, void* in_pCookie,
                        bool in_bSync, bool in_bView, VxUInt32& out_bankID, VxUInt32* out_pBankType,
                        const char* in_pszCall) {
  if (!BankCallOk(in_pszCall)) return VX_NotInitialized;
  VxUInt32 bankType = 0;
  const VXRESULT eInfo = CVxBankMgr::GetBankInfoFromPtr(in_pMem, in_uSize, in_bView, out_bankID, bankType);
  if (eInfo != VX_Success) return eInfo;
  // A caller that passes no place for the type accepts type 0 only. For example, a bank of type 5
  // is refused here when out_pBankType is null, though out_bankID has been written by then; with
  // out_pBankType set, 5 is stored and the validity check in QueueItem decides.
  if (out_pBankType)
    *out_pBankType = bankType;
  else if (bankType != 0)
    return VX_InvalidBankType;
  Item item;
  item.type = CVxBankMgr::QueueItemLoad;
  item.bankID = out_bankID;
  item.bankType = bankType;
  // View and copy commands carry the same pointer and size, so this flag is the only thing in the
  // item that tells the manager which one was asked for.
  item.loadFlag = in_bView ? CVxBankMgr::VxBankLoadFlag_MemoryView : CVxBankMgr::VxBankLoadFlag_MemoryCopy;
  item.load.pMemory = in_pMem;
  item.load.uMemorySize = in_uSize;
  // in_pfn and in_pCookie are ignored on this path, because QueueSync puts its own callback and
  // the waiting caller into the item.
  if (in_bSync) return QueueSync(item);
  item.callbackInfo.pfnBankCallback = in_pfn;
  item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(item);
}

// Completes an unload whose bankID and bankType, and name if there is one, the caller has already
// set. Type, load flag and memory fields are written here, so setting them earlier has no effect.
VXRESULT UnloadItem(Item& io_item, const void* in_pMem, bool in_bSync, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  io_item.type = CVxBankMgr::QueueItemUnload;
  io_item.load.pMemory = in_pMem;
  // An unload identifies the memory by its address alone; no size is asked of the caller.
  io_item.load.uMemorySize = 0;
  if (in_bSync) {
    io_item.loadFlag = CVxBankMgr::VxBankLoadFlag_MemoryView;
    return QueueSync(io_item);
  }
  // With a callback the flag follows in_pMem: a pointer gives the memory-view flag, null gives the
  // by-name flag, also when the bank was given by ID and the item carries no name.
  io_item.loadFlag = in_pMem ? CVxBankMgr::VxBankLoadFlag_MemoryView : CVxBankMgr::VxBankLoadFlag_ByName;
  io_item.callbackInfo.pfnBankCallback = in_pfn;
  io_item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(io_item);
}

// A load by name that completes through the callback; the name is copied, as the caller goes on.
template <class CHAR>
VXRESULT LoadByNameAsync(const CHAR* in_psz, VxBankCallbackFunc in_pfnCallback, void* in_pCookie,
                         VxUInt32& out_bankID, VxUInt32 in_bankType) {
  if (!BankCallOk("LoadBank")) return VX_NotInitialized;
  VxFileNameString name;
  // Any failure to build the name comes back as VX_InsufficientMemory, whatever its cause, and
  // out_bankID is then left unwritten.
  if (name.Copy(in_psz, ".bnk") != VX_Success) return VX_InsufficientMemory;
  Item item;
  NamedItem(item, name, CVxBankMgr::QueueItemLoad, in_bankType);
  // Written before the command is queued, since the callback may run before this function returns
  // and its code may already look at the ID.
  out_bankID = item.bankID;
  item.callbackInfo.pfnBankCallback = in_pfnCallback;
  item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(item);
}

// Serves narrow and wide names, with and without a callback. The name is optional here, unlike in
// a load: the bank is identified by its ID, so a failed copy does not stop the unload.
template <class CHAR>
VXRESULT UnloadByName(const CHAR* in_psz, const void* in_pMem, bool in_bSync, VxBankCallbackFunc in_pfn,
                      void* in_pCookie, VxUInt32 in_bankType) {
  if (!BankCallOk("UnloadBank")) return VX_NotInitialized;
  Item item;
  item.bankType = in_bankType;
  // Computed from the caller's string rather than from the copied name, so that the ID is right
  // even if the copy below fails.
  item.bankID = GetBankIDFromString(in_psz);
  VxFileNameString name;
  if (name.Copy(in_psz, ".bnk") == VX_Success) item.TakeFileName(name);  // else: unloaded by ID alone
  return UnloadItem(item, in_pMem, in_bSync, in_pfn, in_pCookie);
}

}  // namespace

// Does not go through BankCallOk, so asking before initialization or after shut-down posts no
// error and simply yields an empty string.
const char* GetBankLoadRefusal() { return g_pBankManager ? g_pBankManager->RecordRefusal() : ""; }

// Derives a bank's ID from its name without the extension, so "music.bnk" and "music" name the
// same bank. Only the last dot counts: "a.b.bnk" gives the ID of "a.b". A null name gives 0, and
// characters past the 259th are ignored.
VxUInt32 GetBankIDFromString(const char* in_pszString) {
  if (!in_pszString) return 0;
  char sz[260];
  // strncpy writes no terminator when the source fills the whole count, so the last byte is kept
  // back and set to zero on the next line. The caller's string is const, and cutting off the
  // extension needs this private copy.
  std::strncpy(sz, in_pszString, sizeof sz - 1);
  sz[sizeof sz - 1] = 0;
  if (char* pDot = std::strrchr(sz, '.')) *pDot = 0;
  return GetIDFromString(sz);
}

// Converts to narrow characters and hands over to the overload above, so that both spellings of a
// name end in the same ID. The same buffer size applies, with one byte held back for the
// terminator.
VxUInt32 GetBankIDFromString(const wchar_t* in_pszString) {
  if (!in_pszString) return 0;
  char sz[260];
  VXPLATFORM::VxWideCharToChar(in_pszString, sizeof sz - 1, sz);
  sz[sizeof sz - 1] = 0;
  return GetBankIDFromString(sz);
}

// Synchronous load by narrow name. The name may be borrowed from the caller, which is only
// possible because QueueSync does not return while the command is pending; a callback load has to
// copy instead, as LoadByNameAsync does.
VXRESULT LoadBank(const char* in_pszString, VxUInt32& out_bankID, VxUInt32 in_bankType) {
  if (!BankCallOk("LoadBank")) return VX_NotInitialized;
  // Taken from the caller's string before the name is built, so the ID is reported even when
  // building the name fails.
  out_bankID = GetBankIDFromString(in_pszString);
  VxFileNameString name;
  // The caller waits until the command is done, so a name that carries the extension is lent.
  if (name.Set(in_pszString, ".bnk") != VX_Success) return VX_InsufficientMemory;
  Item item;
  NamedItem(item, name, CVxBankMgr::QueueItemLoad, in_bankType);
  return QueueSync(item);
}

// Synchronous load by wide name. Here the name is copied, and out_bankID is written only once that
// has worked, while the narrow overload writes it first.
VXRESULT LoadBank(const wchar_t* in_pszString, VxUInt32& out_bankID, VxUInt32 in_bankType) {
  if (!BankCallOk("LoadBank")) return VX_NotInitialized;
  VxFileNameString name;
  if (name.Copy(in_pszString, ".bnk") != VX_Success) return VX_InsufficientMemory;
  Item item;
  NamedItem(item, name, CVxBankMgr::QueueItemLoad, in_bankType);
  out_bankID = item.bankID;
  return QueueSync(item);
}

// Load by ID: the item carries no file name, and the by-ID flag tells the manager so. There is no
// ID to hand back, as the caller supplied it.
VXRESULT LoadBank(VxUInt32 in_bankID, VxUInt32 in_bankType) {
  if (!BankCallOk("LoadBank")) return VX_NotInitialized;
  Item item;
  item.type = CVxBankMgr::QueueItemLoad;
  item.bankID = in_bankID;
  item.bankType = in_bankType;
  item.loadFlag = CVxBankMgr::VxBankLoadFlag_ByID;
  return QueueSync(item);
}

// The return value tells how queuing went; the outcome of the load itself arrives through
// in_pfnCallback. The name may be released once this returns, since the command holds a copy.
VXRESULT LoadBank(const char* in_pszString, VxBankCallbackFunc in_pfnCallback, void* in_pCookie,
                  VxUInt32& out_bankID, VxUInt32 in_bankType) {
  return LoadByNameAsync(in_pszString, in_pfnCallback, in_pCookie, out_bankID, in_bankType);
}

VXRESULT LoadBank(const wchar_t* in_pszString, VxBankCallbackFunc in_pfnCallback, void* in_pCookie,
                  VxUInt32& out_bankID, VxUInt32 in_bankType) {
  return LoadByNameAsync(in_pszString, in_pfnCallback, in_pCookie, out_bankID, in_bankType);
}

// Callback form of the load by ID. No string is involved, so nothing has to be copied for the time
// after the return.
VXRESULT LoadBank(VxUInt32 in_bankID, VxBankCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_bankType) {
  if (!BankCallOk("LoadBank")) return VX_NotInitialized;
  Item item;
  item.type = CVxBankMgr::QueueItemLoad;
  item.bankID = in_bankID;
  item.bankType = in_bankType;
  item.loadFlag = CVxBankMgr::VxBankLoadFlag_ByID;
  item.callbackInfo.pfnBankCallback = in_pfnCallback;
  item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(item);
}

// The two flags passed on are in_bSync and in_bView, in that order. The null in place of a type
// output makes LoadFromMemory refuse a bank whose type is not 0.
VXRESULT LoadBankMemoryView(const void* p, VxUInt32 n, VxUInt32& out_id) {
  return LoadFromMemory(p, n, nullptr, nullptr, true, true, out_id, nullptr, "LoadBankMemoryView");
}
// Passing out_type lifts the restriction to type 0: the type found in the memory is stored there
// and travels with the command.
VXRESULT LoadBankMemoryView(const void* p, VxUInt32 n, VxUInt32& out_id, VxUInt32& out_type) {
  return LoadFromMemory(p, n, nullptr, nullptr, true, true, out_id, &out_type, "LoadBankMemoryView");
}
// With in_bSync false, cb and c go into the command, and the call returns without waiting for the
// load.
VXRESULT LoadBankMemoryView(const void* p, VxUInt32 n, VxBankCallbackFunc cb, void* c, VxUInt32& out_id) {
  return LoadFromMemory(p, n, cb, c, false, true, out_id, nullptr, "LoadBankMemoryView");
}
// out_id and out_type are both written before the command is queued, so neither depends on the
// callback having run.
VXRESULT LoadBankMemoryView(const void* p, VxUInt32 n, VxBankCallbackFunc cb, void* c, VxUInt32& out_id,
                            VxUInt32& out_type) {
  return LoadFromMemory(p, n, cb, c, false, true, out_id, &out_type, "LoadBankMemoryView");
}
// The copy variants differ from the view variants only in in_bView being false, which changes both
// how the memory is examined and the load flag in the command.
VXRESULT LoadBankMemoryCopy(const void* p, VxUInt32 n, VxUInt32& out_id) {
  return LoadFromMemory(p, n, nullptr, nullptr, true, false, out_id, nullptr, "LoadBankMemoryCopy");
}
VXRESULT LoadBankMemoryCopy(const void* p, VxUInt32 n, VxUInt32& out_id, VxUInt32& out_type) {
  return LoadFromMemory(p, n, nullptr, nullptr, true, false, out_id, &out_type, "LoadBankMemoryCopy");
}
VXRESULT LoadBankMemoryCopy(const void* p, VxUInt32 n, VxBankCallbackFunc cb, void* c, VxUInt32& out_id) {
  return LoadFromMemory(p, n, cb, c, false, false, out_id, nullptr, "LoadBankMemoryCopy");
}
VXRESULT LoadBankMemoryCopy(const void* p, VxUInt32 n, VxBankCallbackFunc cb, void* c, VxUInt32& out_id,
                            VxUInt32& out_type) {
  return LoadFromMemory(p, n, cb, c, false, false, out_id, &out_type, "LoadBankMemoryCopy");
}

// Waits for the unload, which can take several audio frames while sounds from the bank stop; the
// callback overloads avoid that wait.
VXRESULT UnloadBank(const char* in_psz, const void* in_pMem, VxUInt32 in_bankType) {
  return UnloadByName(in_psz, in_pMem, true, nullptr, nullptr, in_bankType);
}
VXRESULT UnloadBank(const wchar_t* in_psz, const void* in_pMem, VxUInt32 in_bankType) {
  return UnloadByName(in_psz, in_pMem, true, nullptr, nullptr, in_bankType);
}
// Does not use UnloadByName, as there is no name to hash or copy; the ID goes straight into the
// item.
VXRESULT UnloadBank(VxUInt32 in_bankID, const void* in_pMem, VxUInt32 in_bankType) {
  if (!BankCallOk("UnloadBank")) return VX_NotInitialized;
  Item item;
  item.bankID = in_bankID;
  item.bankType = in_bankType;
  return UnloadItem(item, in_pMem, true, nullptr, nullptr);
}
VXRESULT UnloadBank(const char* in_psz, const void* in_pMem, VxBankCallbackFunc cb, void* c, VxUInt32 in_bankType) {
  return UnloadByName(in_psz, in_pMem, false, cb, c, in_bankType);
}
VXRESULT UnloadBank(const wchar_t* in_psz, const void* in_pMem, VxBankCallbackFunc cb, void* c, VxUInt32 in_bankType) {
  return UnloadByName(in_psz, in_pMem, false, cb, c, in_bankType);
}
// Like the synchronous form by ID, but cb and c travel with the command. The return value covers
// only the queuing.
VXRESULT UnloadBank(VxUInt32 in_bankID, const void* in_pMem, VxBankCallbackFunc cb, void* c, VxUInt32 in_bankType) {
  if (!BankCallOk("UnloadBank")) return VX_NotInitialized;
  Item item;
  item.bankID = in_bankID;
  item.bankType = in_bankType;
  return UnloadItem(item, in_pMem, false, cb, c);
}

// Has no result, so a call without a running engine shows up only as the error that BankCallOk
// posts.
void CancelBankCallbackCookie(void* in_pCookie) {
  if (!BankCallOk("CancelBankCallbackCookie")) return;
  g_pBankManager->CancelCookie(in_pCookie);
}

// Needs no event list, as the command type alone says that all prepared events are meant.
// ClearBanks runs it as its first step.
VXRESULT ClearPreparedEvents() {
  if (!BankCallOk("ClearPreparedEvents")) return VX_NotInitialized;
  Item item;
  item.type = CVxBankMgr::QueueItemUnprepareAllEvents;
  return QueueSync(item);
}

namespace {
// Common end of the bank preparations by name and by ID. It sets type, bankType and loadFlag
// itself and so overrides what NamedItem stored; only the bank ID and the name survive from the
// caller's item.
VXRESULT QueuePrepareBank(PreparationType in_eType, Item& io_item, VxBankContent in_eContent, VxUInt32 in_bankType,
                          bool in_bSync, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  // Two types prepare a bank, and any other value unprepares it. Preparation_LoadAndDecode differs
  // from Preparation_Load only in bDecode below.
  const bool bPrepare = in_eType == Preparation_Load || in_eType == Preparation_LoadAndDecode;
  io_item.type = bPrepare ? CVxBankMgr::QueueItemPrepareBank : CVxBankMgr::QueueItemUnprepareBank;
  io_item.bankType = in_bankType;
  io_item.loadFlag = CVxBankMgr::VxBankLoadFlag_ByName;
  io_item.bankPreparation.content = in_eContent;
  io_item.bankPreparation.bDecode = in_eType == Preparation_LoadAndDecode;
  // QueueItem would refuse the type as well, but would report it under LoadBank/UnloadBank.
  // Checking first puts PrepareBank in the message, and it also spares a synchronous call from
  // setting up a wait.
  if (!CVxBankMgr::IsBankTypeValid(in_bankType)) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_bankType", "VX::SoundEngine::PrepareBank*");
    io_item.ReleaseFileName();
    return VX_InvalidBankType;
  }
  if (in_bSync) return QueueSync(io_item);
  io_item.callbackInfo.pfnBankCallback = in_pfn;
  io_item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(io_item);
}

// Copies the name for synchronous calls too, because one path serves both forms and the callback
// form outlives the caller's string.
VXRESULT PrepareBankByName(PreparationType in_eType, const char* in_psz, VxBankContent in_eContent, VxUInt32 in_bankType,
                           bool in_bSync, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  if (!BankCallOk("PrepareBank")) return VX_NotInitialized;
  VxFileNameString name;
  if (name.Copy(in_psz, ".bnk") != VX_Success) return VX_InsufficientMemory;
  Item item;
  // The command type given here is provisional; QueuePrepareBank replaces it according to
  // in_eType.
  NamedItem(item, name, CVxBankMgr::QueueItemPrepareBank, in_bankType);
  return QueuePrepareBank(in_eType, item, in_eContent, in_bankType, in_bSync, in_pfn, in_pCookie);
}

// Sets only the ID, so the command goes out without a file name, though QueuePrepareBank marks it
// as by name all the same.
VXRESULT PrepareBankByID(PreparationType in_eType, VxUInt32 in_bankID, VxBankContent in_eContent, VxUInt32 in_bankType,
                         bool in_bSync, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  if (!BankCallOk("PrepareBank")) return VX_NotInitialized;
  Item item;
  item.bankID = in_bankID;
  return QueuePrepareBank(in_eType, item, in_eContent, in_bankType, in_bSync, in_pfn, in_pCookie);
}
}  // namespace

VXRESULT PrepareBank(PreparationType in_eType, const char* in_psz, VxBankContent in_eContent, VxUInt32 in_bankType) {
  return PrepareBankByName(in_eType, in_psz, in_eContent, in_bankType, true, nullptr, nullptr);
}

VXRESULT PrepareBank(PreparationType in_eType, VxUInt32 in_bankID, VxBankContent in_eContent, VxUInt32 in_bankType) {
  return PrepareBankByID(in_eType, in_bankID, in_eContent, in_bankType, true, nullptr, nullptr);
}

VXRESULT PrepareBank(PreparationType in_eType, const char* in_psz, VxBankCallbackFunc in_pfn, void* in_pCookie,
                     VxBankContent in_eContent, VxUInt32 in_bankType) {
  return PrepareBankByName(in_eType, in_psz, in_eContent, in_bankType, false, in_pfn, in_pCookie);
}

VXRESULT PrepareBank(PreparationType in_eType, VxUInt32 in_bankID, VxBankCallbackFunc in_pfn, void* in_pCookie,
                     VxBankContent in_eContent, VxUInt32 in_bankType) {
  return PrepareBankByID(in_eType, in_bankID, in_eContent, in_bankType, false, in_pfn, in_pCookie);
}

namespace {
// Media commands are keyed by mediaID alone, and no bank ID or name is filled in. in_pszCall only
// labels the error posted when the engine is not running.
VXRESULT QueueMediaFile(CVxBankMgr::VxBankQueueItemType in_eType, VxUInt32 in_mediaID, bool in_bSync,
                        VxBankCallbackFunc in_pfn, void* in_pCookie, const char* in_pszCall) {
  if (!BankCallOk(in_pszCall)) return VX_NotInitialized;
  Item item;
  item.type = in_eType;
  item.media.mediaID = in_mediaID;
  if (in_bSync) return QueueSync(item);
  item.callbackInfo.pfnBankCallback = in_pfn;
  item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(item);
}
}  // namespace

VXRESULT LoadMediaFile(VxUInt32 in_mediaID) {
  return QueueMediaFile(CVxBankMgr::QueueItemLoadMediaFile, in_mediaID, true, nullptr, nullptr, "LoadMediaFile");
}
// Returns once the command is queued; a failure to load the file can therefore be learned only
// through in_pfn.
VXRESULT LoadMediaFile(VxUInt32 in_mediaID, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  return QueueMediaFile(CVxBankMgr::QueueItemLoadMediaFile, in_mediaID, false, in_pfn, in_pCookie, "LoadMediaFile");
}
VXRESULT UnloadMediaFile(VxUInt32 in_mediaID) {
  return QueueMediaFile(CVxBankMgr::QueueItemUnloadMediaFile, in_mediaID, true, nullptr, nullptr, "UnloadMediaFile");
}
VXRESULT UnloadMediaFile(VxUInt32 in_mediaID, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  return QueueMediaFile(CVxBankMgr::QueueItemUnloadMediaFile, in_mediaID, false, in_pfn, in_pCookie, "UnloadMediaFile");
}

namespace {
// Queues a game-sync preparation of the given IDs (copied when several).
VXRESULT QueueGameSyncs(PreparationType in_eType, VxUInt32 in_eGroupType, VxUInt32 in_group, const VxUInt32* in_pIDs,
                        VxUInt32 in_uCount, bool in_bSync, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  if (!BankCallOk("PrepareGameSyncs")) return VX_NotInitialized;
  // The count is tested first for the message: a count of 0 is reported as in_uNumGameSync even if
  // the pointer is null too, and in_pGameSyncID is named only when the count is not 0.
  if (in_uCount == 0 || !in_pIDs) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, in_uCount ? "in_pGameSyncID" : "in_uNumGameSync",
                        "VX::SoundEngine::PrepareGameSyncs");
    return VX_InvalidParameter;
  }
  Item item;
  item.type = CVxBankMgr::QueueItemPrepareGameSync;
  item.gameSync.bSupported = in_eType == Preparation_Load;
  item.gameSync.eGroupType = in_eGroupType;
  item.gameSync.uGroupID = in_group;
  item.gameSync.uNumGameSync = in_uCount;
  // A single ID is stored in the command itself and saves an allocation. Whoever reads the command
  // has to look at uNumGameSync to know whether gameSyncID or pGameSyncID holds the data.
  if (in_uCount == 1) {
    item.gameSync.gameSyncID = in_pIDs[0];
  } else {
    // The command needs its own array, since with a callback it is still pending after the
    // caller's array may be gone. Three IDs, for example, take 12 bytes.
    item.gameSync.pGameSyncID = static_cast<VxUInt32*>(VxAlloc(VxMemID_Object, sizeof(VxUInt32) * (size_t)in_uCount));
    if (!item.gameSync.pGameSyncID) return VX_InsufficientMemory;
    std::memcpy(item.gameSync.pGameSyncID, in_pIDs, sizeof(VxUInt32) * (size_t)in_uCount);
  }
  if (in_bSync) return QueueSync(item);
  item.callbackInfo.pfnBankCallback = in_pfn;
  item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(item);
}

// Turns the group name and the game-sync names into IDs and passes them to QueueGameSyncs, which
// also makes the copy that stays with the command. The array made here is only scratch space.
VXRESULT QueueGameSyncNames(PreparationType in_eType, VxUInt32 in_eGroupType, const char* in_pszGroup,
                            const char** in_ppszNames, VxUInt32 in_uCount, bool in_bSync, VxBankCallbackFunc in_pfn,
                            void* in_pCookie) {
  if (!BankCallOk("PrepareGameSyncs")) return VX_NotInitialized;
  if (!in_ppszNames || in_uCount == 0) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error,
                        in_ppszNames ? "in_uNumGameSyncNames" : "in_ppszGameSyncName", "VX::SoundEngine::PrepareGameSyncs");
    return VX_InvalidParameter;
  }
  VxUInt32* pIDs = static_cast<VxUInt32*>(VxAlloc(VxMemID_Object, sizeof(VxUInt32) * (size_t)in_uCount));
  if (!pIDs) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < in_uCount; ++i) pIDs[i] = GetIDFromString(in_ppszNames[i]);
  const VXRESULT eRes = QueueGameSyncs(in_eType, in_eGroupType, GetIDFromString(in_pszGroup), pIDs, in_uCount, in_bSync,
                                       in_pfn, in_pCookie);
  // Freed whatever eRes is, and also while a callback command is still pending: QueueGameSyncs has
  // stored a single ID by value or copied several, so no command points to this array.
  VxFree(VxMemID_Object, pIDs);
  return eRes;
}
}  // namespace

VXRESULT PrepareGameSyncs(PreparationType in_eType, VxUInt32 in_eGroupType, VxUInt32 in_group, const VxUInt32* in_pIDs,
                          VxUInt32 in_uCount) {
  return QueueGameSyncs(in_eType, in_eGroupType, in_group, in_pIDs, in_uCount, true, nullptr, nullptr);
}
VXRESULT PrepareGameSyncs(PreparationType in_eType, VxUInt32 in_eGroupType, const char* in_pszGroup, const char** in_ppszNames,
                          VxUInt32 in_uCount) {
  return QueueGameSyncNames(in_eType, in_eGroupType, in_pszGroup, in_ppszNames, in_uCount, true, nullptr, nullptr);
}
VXRESULT PrepareGameSyncs(PreparationType in_eType, VxUInt32 in_eGroupType, VxUInt32 in_group, const VxUInt32* in_pIDs,
                          VxUInt32 in_uCount, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  return QueueGameSyncs(in_eType, in_eGroupType, in_group, in_pIDs, in_uCount, false, in_pfn, in_pCookie);
}
VXRESULT PrepareGameSyncs(PreparationType in_eType, VxUInt32 in_eGroupType, const char* in_pszGroup, const char** in_ppszNames,
                          VxUInt32 in_uCount, VxBankCallbackFunc in_pfn, void* in_pCookie) {
  return QueueGameSyncNames(in_eType, in_eGroupType, in_pszGroup, in_ppszNames, in_uCount, false, in_pfn, in_pCookie);
}

namespace {
// Queues an event preparation (type 0) or unpreparation (any other type). One ID travels in the
// command; several in an array the command owns: a copy of the caller's (in_bCopy), or the array
// given, which the command then takes over (freed here when queuing fails).
VXRESULT QueueEvents(PreparationType in_eType, VxUInt32* in_pIDs, VxUInt32 in_uCount, bool in_bCopy, bool in_bSync,
                     VxBankCallbackFunc in_pfn, void* in_pCookie) {
  // An array handed over with in_bCopy false is not freed on this return, so such a caller has to
  // rule out a count of 0 itself, as QueueEventNames does.
  if (in_uCount == 0) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_uNumEvents", "VX::SoundEngine::PrepareEvent");
    return VX_InvalidParameter;
  }
  Item item;
  item.type = in_eType == Preparation_Load ? CVxBankMgr::QueueItemPrepareEvent : CVxBankMgr::QueueItemUnprepareEvent;
  item.prepare.numEvents = in_uCount;
  if (in_uCount == 1) {
    item.prepare.eventID = in_pIDs[0];
    // The ID has just been read into the command, so an array that was handed over has served its
    // purpose. The order matters, as in_pIDs[0] must be read before this.
    if (!in_bCopy) VxFree(VxMemID_Object, in_pIDs);
  } else if (in_bCopy) {
    item.prepare.pEventID = static_cast<VxUInt32*>(VxAlloc(VxMemID_Object, sizeof(VxUInt32) * (size_t)in_uCount));
    // Reached only when copying, so in_pIDs still belongs to the caller and there is nothing to
    // free.
    if (!item.prepare.pEventID) return VX_InsufficientMemory;
    std::memcpy(item.prepare.pEventID, in_pIDs, sizeof(VxUInt32) * (size_t)in_uCount);
  } else {
    item.prepare.pEventID = in_pIDs;
  }
  // Every refusal below frees the array with the command (ReleaseFileName).
  if (in_bSync) return QueueSync(item);
  item.callbackInfo.pfnBankCallback = in_pfn;
  item.callbackInfo.pCookie = in_pCookie;
  return QueueItem(item);
}

// Hashes event names, narrow or wide, into IDs for QueueEvents. One name needs no heap memory;
// several go into an array whose ownership passes to QueueEvents.
template <class CHAR>
VXRESULT QueueEventNames(PreparationType in_eType, const CHAR** in_ppszNames, VxUInt32 in_uCount, bool in_bSync,
                         VxBankCallbackFunc in_pfn, void* in_pCookie) {
  if (!BankCallOk(in_bSync ? "PrepareEvent" : "PrepareEventTemplate")) return VX_NotInitialized;
  if (in_uCount == 0 || !in_ppszNames) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_uNumEvent", "VX::SoundEngine::PrepareEvent");
    return VX_InvalidParameter;
  }
  if (in_uCount == 1) {
    VxUInt32 id = GetIDFromString(in_ppszNames[0]);
    // in_bCopy has to be true here: id is a local variable, and with false QueueEvents would pass
    // its address to VxFree.
    return QueueEvents(in_eType, &id, 1, true, in_bSync, in_pfn, in_pCookie);
  }
  VxUInt32* pIDs = static_cast<VxUInt32*>(VxAlloc(VxMemID_Object, sizeof(VxUInt32) * (size_t)in_uCount));
  if (!pIDs) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < in_uCount; ++i) pIDs[i] = GetIDFromString(in_ppszNames[i]);
  // pIDs must not be touched or freed after this call, even if it fails, because in_bCopy false
  // gives the array away.
  return QueueEvents(in_eType, pIDs, in_uCount, false, in_bSync, in_pfn, in_pCookie);
}

// Checks the engine state and the pointer for QueueEvents, which tests neither.
VXRESULT QueueEventIDs(PreparationType in_eType, const VxUInt32* in_pIDs, VxUInt32 in_uCount, bool in_bSync,
                       VxBankCallbackFunc in_pfn, void* in_pCookie) {
  if (!BankCallOk("PrepareEvent")) return VX_NotInitialized;
  // A null array with a count of 0 passes this test on purpose of the message: QueueEvents then
  // reports the count, not the pointer, as the invalid argument.
  if (in_uCount && !in_pIDs) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_pEventID", "VX::SoundEngine::PrepareEvent");
    return VX_InvalidParameter;
  }
  // The const_cast only satisfies the shared signature. With in_bCopy true, QueueEvents reads the
  // array and neither keeps, changes nor frees it.
  return QueueEvents(in_eType, const_cast<VxUInt32*>(in_pIDs), in_uCount, true, in_bSync, in_pfn, in_pCookie);
}
}  // namespace

// Waits for the command, so the result covers the preparation itself and not just its queuing.
VXRESULT PrepareEvent(PreparationType in_eType, const VxUInt32* in_pEventID, VxUInt32 in_uNumEvent) {
  return QueueEventIDs(in_eType, in_pEventID, in_uNumEvent, true, nullptr, nullptr);
}
VXRESULT PrepareEvent(PreparationType in_eType, const char** in_ppszString, VxUInt32 in_uNumEvent) {
  return QueueEventNames(in_eType, in_ppszString, in_uNumEvent, true, nullptr, nullptr);
}
VXRESULT PrepareEvent(PreparationType in_eType, const wchar_t** in_ppszString, VxUInt32 in_uNumEvent) {
  return QueueEventNames(in_eType, in_ppszString, in_uNumEvent, true, nullptr, nullptr);
}
// The ID array may be reused as soon as this returns, since the command holds the single ID or its
// own copy of several.
VXRESULT PrepareEvent(PreparationType in_eType, const VxUInt32* in_pEventID, VxUInt32 in_uNumEvent,
                      VxBankCallbackFunc in_pfn, void* in_pCookie) {
  return QueueEventIDs(in_eType, in_pEventID, in_uNumEvent, false, in_pfn, in_pCookie);
}
VXRESULT PrepareEvent(PreparationType in_eType, const char** in_ppszString, VxUInt32 in_uNumEvent,
                      VxBankCallbackFunc in_pfn, void* in_pCookie) {
  return QueueEventNames(in_eType, in_ppszString, in_uNumEvent, false, in_pfn, in_pCookie);
}
VXRESULT PrepareEvent(PreparationType in_eType, const wchar_t** in_ppszString, VxUInt32 in_uNumEvent,
                      VxBankCallbackFunc in_pfn, void* in_pCookie) {
  return QueueEventNames(in_eType, in_ppszString, in_uNumEvent, false, in_pfn, in_pCookie);
}

// Runs two synchronous commands in a fixed order, prepared events first and then the banks. If the
// first fails, its error is returned and the banks stay as they were, because the second command
// is never queued.
VXRESULT ClearBanks() {
  if (!BankCallOk("ClearBanks")) return VX_NotInitialized;
  const VXRESULT ePrep = ClearPreparedEvents();
  if (ePrep != VX_Success) return ePrep;
  Item item;
  item.type = CVxBankMgr::QueueItemClearBanks;
  return QueueSync(item);
}

// Goes straight to the manager rather than through a queued command, so it has no callback form
// and no place in the order of the commands queued here.
VXRESULT SetBankLoadIOSettings(VxReal32 in_fThroughput, VxInt8 in_priority) {
  if (!BankCallOk("SetBankLoadIOSettings")) return VX_NotInitialized;
  return g_pBankManager->SetBankLoadIOSettings(in_fThroughput, in_priority);
}

// The media table calls also bypass the Item path: the array and its count are passed on unchanged
// and unchecked, and the manager's result is returned as it is.
VXRESULT SetMedia(const VxSourceSettings* in_p, VxUInt32 in_n) {
  if (!BankCallOk("SetMedia")) return VX_NotInitialized;
  return g_pBankManager->AddMediaToTable(in_p, in_n);
}
VXRESULT UnsetMedia(const VxSourceSettings* in_p, VxUInt32 in_n) {
  if (!BankCallOk("UnsetMedia")) return VX_NotInitialized;
  return g_pBankManager->RemoveMediaFromTable(in_p, in_n);
}
// out_p is handed to the manager untouched; when the engine is not running nothing is written to
// it, so the return value has to be looked at first.
VXRESULT TryUnsetMedia(const VxSourceSettings* in_p, VxUInt32 in_n, VXRESULT* out_p) {
  if (!BankCallOk("TryUnsetMedia")) return VX_NotInitialized;
  return g_pBankManager->TryRemoveMediaFromTable(in_p, in_n, out_p);
}

}  // namespace SoundEngine
}  // namespace VX
