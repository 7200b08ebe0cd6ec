// Bank loading in VX::SoundEngine. Each call checks its arguments on the caller's thread, turns
// them into one bank command and hands it to the bank manager, which runs the commands one at a
// time in the order they came (on the bank thread by default). A synchronous call blocks its
// caller until its command is done (and every command queued before it); an asynchronous call
// returns at once and its callback runs later on the bank thread. The name copies a command owns
// are allocated here and freed when it is done. Never call a synchronous form from a bank
// callback: it would wait for the thread it runs on.
#pragma once

#include "bank/VxMediaTable.h"  // VxSourceSettings
#include "bank/VxUsageSlot.h"  // VxBankCallbackFunc
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {

// The ID of a bank's name: cut at its last '.', then hashed (lower-cased). "Music.bnk", "music"
// and "MUSIC.BNK" share one ID. No allocation.
VxUInt32 GetBankIDFromString(const char* in_pszString);
VxUInt32 GetBankIDFromString(const wchar_t* in_pszString);

// Why the load whose callback is running stopped at one of the bank's records (": HIRC record 3
// of 5, a sound (type 2) of ID 7, refused: ..."), or "" when no record stopped it: the words the
// engine's load-failure message puts after the bank's name, for a callback to pass on. Only on
// the bank thread, during a bank callback (the next load clears it); "" without an engine.
const char* GetBankLoadRefusal();

// By name (".bnk" appended unless present); out_bankID is written before anything is queued.
VXRESULT LoadBank(const char* in_pszString, VxUInt32& out_bankID, VxUInt32 in_bankType = 0);
VXRESULT LoadBank(const wchar_t* in_pszString, VxUInt32& out_bankID, VxUInt32 in_bankType = 0);
VXRESULT LoadBank(VxUInt32 in_bankID, VxUInt32 in_bankType = 0);
VXRESULT LoadBank(const char* in_pszString, VxBankCallbackFunc in_pfnCallback, void* in_pCookie,
                  VxUInt32& out_bankID, VxUInt32 in_bankType = 0);
VXRESULT LoadBank(const wchar_t* in_pszString, VxBankCallbackFunc in_pfnCallback, void* in_pCookie,
                  VxUInt32& out_bankID, VxUInt32 in_bankType = 0);
VXRESULT LoadBank(VxUInt32 in_bankID, VxBankCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_bankType = 0);
// From memory: in place (the block stays lent until the unload) or copied. The one-output forms
// accept only banks of type 0.
VXRESULT LoadBankMemoryView(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize, VxUInt32& out_bankID);
VXRESULT LoadBankMemoryView(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize, VxUInt32& out_bankID,
                            VxUInt32& out_bankType);
VXRESULT LoadBankMemoryView(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize,
                            VxBankCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32& out_bankID);
VXRESULT LoadBankMemoryView(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize,
                            VxBankCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32& out_bankID,
                            VxUInt32& out_bankType);
VXRESULT LoadBankMemoryCopy(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize, VxUInt32& out_bankID);
VXRESULT LoadBankMemoryCopy(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize, VxUInt32& out_bankID,
                            VxUInt32& out_bankType);
VXRESULT LoadBankMemoryCopy(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize,
                            VxBankCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32& out_bankID);
VXRESULT LoadBankMemoryCopy(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize,
                            VxBankCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32& out_bankID,
                            VxUInt32& out_bankType);

// Unloads complete on the audio thread once nothing plays from the bank any more.
VXRESULT UnloadBank(const char* in_pszString, const void* in_pInMemoryBankPtr, VxUInt32 in_bankType = 0);
VXRESULT UnloadBank(const wchar_t* in_pszString, const void* in_pInMemoryBankPtr, VxUInt32 in_bankType = 0);
VXRESULT UnloadBank(VxUInt32 in_bankID, const void* in_pInMemoryBankPtr, VxUInt32 in_bankType = 0);
VXRESULT UnloadBank(const char* in_pszString, const void* in_pInMemoryBankPtr, VxBankCallbackFunc in_pfnCallback,
                    void* in_pCookie, VxUInt32 in_bankType = 0);
VXRESULT UnloadBank(const wchar_t* in_pszString, const void* in_pInMemoryBankPtr, VxBankCallbackFunc in_pfnCallback,
                    void* in_pCookie, VxUInt32 in_bankType = 0);
VXRESULT UnloadBank(VxUInt32 in_bankID, const void* in_pInMemoryBankPtr, VxBankCallbackFunc in_pfnCallback,
                    void* in_pCookie, VxUInt32 in_bankType = 0);

// Completions still to come with this cookie are not delivered (the commands still run).
// Bank preparation: a bank's structures (and, with content VxBankContent_All, its media copied
// one by one) brought in without loading the bank as a bank, counted per preparation. Type 0
// prepares, 2 prepares with decoding, any other value unprepares (which succeeds also for a bank
// that is not prepared). Names get ".bnk" when they have no extension. A bank type other than 0,
// 30 or 31: code 195, VX_InvalidBankType. Before Init: code 205, VX_NotInitialized.
enum PreparationType : VxUInt32 { Preparation_Load = 0, Preparation_Unload = 1, Preparation_LoadAndDecode = 2 };
enum VxBankContent : VxUInt32 { VxBankContent_StructureOnly = 0, VxBankContent_All = 1 };
VXRESULT PrepareBank(PreparationType in_PreparationType, const char* in_pszString,
                     VxBankContent in_uFlags = VxBankContent_All, VxUInt32 in_bankType = 0);
VXRESULT PrepareBank(PreparationType in_PreparationType, VxUInt32 in_bankID, VxBankContent in_uFlags = VxBankContent_All,
                     VxUInt32 in_bankType = 0);
VXRESULT PrepareBank(PreparationType in_PreparationType, const char* in_pszString, VxBankCallbackFunc in_pfnBankCallback,
                     void* in_pCookie, VxBankContent in_uFlags = VxBankContent_All, VxUInt32 in_bankType = 0);
VXRESULT PrepareBank(PreparationType in_PreparationType, VxUInt32 in_bankID, VxBankCallbackFunc in_pfnBankCallback,
                     void* in_pCookie, VxBankContent in_uFlags = VxBankContent_All, VxUInt32 in_bankType = 0);

// Game-sync preparation: the values of one switch (group type 0) or state (1) group whose
// content is kept ready (type 0 prepares, any other value unprepares). A failure prepares none of
// the values. Count 0 or a null array: code 195, VX_InvalidParameter. When game-sync preparation
// is not enabled in the init settings the command still runs, after code 144. Before Init: code
// 205, VX_NotInitialized. Allocates the command's copy of several IDs.
VXRESULT PrepareGameSyncs(PreparationType in_PreparationType, VxUInt32 in_eGameSyncType, VxUInt32 in_GroupID,
                          const VxUInt32* in_paGameSyncID, VxUInt32 in_uNumGameSyncs);
VXRESULT PrepareGameSyncs(PreparationType in_PreparationType, VxUInt32 in_eGameSyncType, const char* in_pszGroupName,
                          const char** in_ppszGameSyncName, VxUInt32 in_uNumGameSyncs);
VXRESULT PrepareGameSyncs(PreparationType in_PreparationType, VxUInt32 in_eGameSyncType, VxUInt32 in_GroupID,
                          const VxUInt32* in_paGameSyncID, VxUInt32 in_uNumGameSyncs, VxBankCallbackFunc in_pfnBankCallback,
                          void* in_pCookie);
VXRESULT PrepareGameSyncs(PreparationType in_PreparationType, VxUInt32 in_eGameSyncType, const char* in_pszGroupName,
                          const char** in_ppszGameSyncName, VxUInt32 in_uNumGameSyncs, VxBankCallbackFunc in_pfnBankCallback,
                          void* in_pCookie);

// Event preparation: the structures of the banks an event's play actions name (prepared as
// structures only, by the bank's name when a loaded bank told it, else by ID) and the media of
// the nodes they play, loaded in one pass; counted per event, so each preparation is undone by
// one unpreparation. Type 0 prepares, any other value unprepares. A failure prepares none of the
// events. Count 0: code 195, VX_InvalidParameter; an event not loaded: VX_IDNotFound. Before
// Init: code 205, VX_NotInitialized. Several IDs or names: the command allocates its own array.
VXRESULT PrepareEvent(PreparationType in_PreparationType, const VxUInt32* in_pEventID, VxUInt32 in_uNumEvent);
VXRESULT PrepareEvent(PreparationType in_PreparationType, const char** in_ppszString, VxUInt32 in_uNumEvent);
VXRESULT PrepareEvent(PreparationType in_PreparationType, const wchar_t** in_ppszString, VxUInt32 in_uNumEvent);
VXRESULT PrepareEvent(PreparationType in_PreparationType, const VxUInt32* in_pEventID, VxUInt32 in_uNumEvent,
                      VxBankCallbackFunc in_pfnBankCallback, void* in_pCookie);
VXRESULT PrepareEvent(PreparationType in_PreparationType, const char** in_ppszString, VxUInt32 in_uNumEvent,
                      VxBankCallbackFunc in_pfnBankCallback, void* in_pCookie);
VXRESULT PrepareEvent(PreparationType in_PreparationType, const wchar_t** in_ppszString, VxUInt32 in_uNumEvent,
                      VxBankCallbackFunc in_pfnBankCallback, void* in_pCookie);

// Loose media files: the media file of that ID ("<ID>.vxm" through the I/O hook) read whole into
// memory, or one holder more when the engine knows the media already (from a bank, a preparation
// or an earlier load); each load is undone by one unload. The unload gives VX_Fail when other
// holders still keep the media (the memory stays for them). Before Init: code 205,
// VX_NotInitialized.
VXRESULT LoadMediaFile(VxUInt32 in_mediaID);
VXRESULT LoadMediaFile(VxUInt32 in_mediaID, VxBankCallbackFunc in_pfnCallback, void* in_pCookie);
VXRESULT UnloadMediaFile(VxUInt32 in_mediaID);
VXRESULT UnloadMediaFile(VxUInt32 in_mediaID, VxBankCallbackFunc in_pfnCallback, void* in_pCookie);

void CancelBankCallbackCookie(void* in_pCookie);
VXRESULT ClearPreparedEvents();
VXRESULT SetBankLoadIOSettings(VxReal32 in_fThroughput, VxInt8 in_priority);
// Media handed to the engine by the game, which keeps the memory until it is unset.
VXRESULT SetMedia(const VxSourceSettings* in_pSourceSettings, VxUInt32 in_uNumSourceSettings);
VXRESULT UnsetMedia(const VxSourceSettings* in_pSourceSettings, VxUInt32 in_uNumSourceSettings);
VXRESULT TryUnsetMedia(const VxSourceSettings* in_pSourceSettings, VxUInt32 in_uNumSourceSettings,
                       VXRESULT* out_pUnsetResults);

}  // namespace SoundEngine
}  // namespace VX
