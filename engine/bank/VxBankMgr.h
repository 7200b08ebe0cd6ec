// CVxBankMgr: the bank manager; CVxThreadedBankMgr loads banks on its own "VX::BankManager" thread.
// Created by the sound engine's Init, stopped and deleted by Term.
//
// What it owns: the loaded-bank list (usage slots), the bank reader, the media table and the
// bank-name table. Loads run one at a time (bank thread or the caller's thread) and block on the
// bank's file; media lookups (GetMedia, ReleaseMedia) run on the audio thread under the media
// lock only. Lock order: bank-list lock, then media lock; global lock, then an index's lock.
#pragma once

#include "bank/VxBankCallbackMgr.h"
#include "bank/VxBankCursor.h"
#include "bank/VxBankReader.h"
#include "bank/VxFileNameString.h"
#include "bank/VxMediaSwap.h"
#include "bank/VxMediaTable.h"
#include "bank/VxUsageSlot.h"
#include "base/VxHashList.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "playback/VxSrcTypeInfo.h"
#include "voice/VxFileParser.h"

struct VxBankHeader {
  VxUInt32 dwBankGeneratorVersion = 0;
  VxUInt32 dwSoundBankID = 0;
  VxUInt32 dwLanguageID = 0;
  VxUInt16 uAlignment = 16;
  VxUInt16 uReserved = 0;
  VxUInt32 dwProjectID = 0;
  VxUInt32 uBankType = 0;
  VxUInt8 hash[16] = {};
};

// The 5-byte section header of one hierarchy record.
struct VxSubHircSection {
  VxUInt8 eHircType;
  VxUInt32 dwSectionSize;
};

// The reader of hierarchy types the sound engine does not read (the music engine's): (section,
// slot, out monitor category, out object ID). VX_PartialSuccess: this type is not read here.
typedef VXRESULT (*VxExternalBankHandlerCallback)(const VxSubHircSection& in_section, VX::VxBankCursor& io_record,
                                                   CVxUsageSlot* in_pSlot,
                                                   VxUInt32& out_uCategory, VxUInt32& out_uID);
extern VxExternalBankHandlerCallback g_pExternalBankHandlerCallback;

// Where a bank load reads from.
struct VxBankLoadSource {
  enum Flag : VxUInt8 { ByName = 0, ByFileID = 1, MemoryView = 2, MemoryCopy = 3 };
  VxUInt32 bankID = 0;
  VxUInt32 bankType = 0;
  const char* pszFileName = nullptr;  // ByName: the file (".bnk" included)
  const void* pMemory = nullptr;      // MemoryView / MemoryCopy
  VxUInt32 uMemorySize = 0;
  Flag eFlag = ByName;
  void* pCookie = nullptr;  // handed to the file system with the open

  bool IsMemory() const { return eFlag == MemoryView || eFlag == MemoryCopy; }
  // The bank's key: in-place loads are keyed by their memory too.
  VxBankKey Key() const { return VxBankKey{bankID, bankType, eFlag == MemoryView ? pMemory : nullptr}; }
};

namespace VX {
namespace SoundEngine {
// A caller blocked on its bank command: the command's completion stores the result and signals.
// Lives on the waiting caller's stack and is the command's cookie.
struct VxSyncCaller {
  VXRESULT m_eResult = VX_Success;
  VxEvent m_hEvent = nullptr;
  VxInt32 m_iDone = 0;  // set by Done before the signal (atomic)
  // The wait is for the end of a bank, which comes once the playbacks that use it have stopped,
  // that is after audio frames. Without an audio thread those frames are the game's RenderAudio,
  // which cannot come while the game's thread waits here: such a wait renders them itself.
  bool m_bNeedsFrames = false;
  // Creates the event; VX_Fail (asserted) when it cannot be created.
  VXRESULT Init();
  // in_eQueued VX_Success: waits for Done and gives the stored result; otherwise gives it
  // unchanged. Destroys the event either way. Blocks. With m_bNeedsFrames and frames rendered on
  // the game's RenderAudio, a wait longer than 20 ms runs a render pass every millisecond until
  // Done (takes the global lock for each).
  VXRESULT Wait(VXRESULT in_eQueued);
  void Done() {
    VXPLATFORM::VxAtomicStore32(&m_iDone, 1);
    VXPLATFORM::VxSignalEvent(m_hEvent);
  }
};
// The completion of synchronous bank calls: stores the result in the VxSyncCaller the cookie
// names and wakes it.
void DefaultBankCallbackFunc(VxUInt32 in_bankID, const void* in_pInMemoryPtr, VXRESULT in_eResult, void* in_pCookie);
}  // namespace SoundEngine
}  // namespace VX

class CVxEvent;
class CVxAction;
class CVxActionPlay;

class CVxBankMgr {
 public:
  // ---- Bank commands ----
  enum VxBankQueueItemType : VxUInt32 {
    QueueItemLoad = 0,
    QueueItemUnload = 1,
    QueueItemPrepareEvent = 2,
    QueueItemUnprepareEvent = 3,
    QueueItemPrepareGameSync = 4,
    QueueItemUnprepareAllEvents = 5,
    QueueItemPrepareBank = 6,
    QueueItemUnprepareBank = 7,
    QueueItemClearBanks = 8,
    QueueItemLoadMediaFile = 9,
    QueueItemUnloadMediaFile = 10,
    QueueItemNone = 0xFFFFFFFF,
  };
  enum VxBankLoadFlag : VxUInt32 {
    VxBankLoadFlag_ByName = 0,
    VxBankLoadFlag_ByID = 1,
    VxBankLoadFlag_MemoryView = 2,
    VxBankLoadFlag_MemoryCopy = 3,
  };
  struct VxBankCompletionNotifInfo {
    VxBankCallbackFunc pfnBankCallback = nullptr;
    void* pCookie = nullptr;
  };
  // One bank command. Copied as it stands into the bank queue: the file name travels with it
  // and is freed once by ReleaseFileName when the command is done (or refused).
  struct VxBankQueueItem {
    VxBankQueueItemType type = QueueItemNone;
    VxUInt32 bankType = 0;
    VxUInt32 bankID = 0;
    char* pszFileName = nullptr;
    bool bFileNameOwned = false;
    VxBankCompletionNotifInfo callbackInfo;
    VxBankLoadFlag loadFlag = VxBankLoadFlag_ByName;
    struct {
      const void* pMemory = nullptr;
      VxUInt32 uMemorySize = 0;
    } load;
    struct {
      VxUInt32 mediaID = 0;
    } media;
    // Bank preparations (types 6 and 7): content 1 asks for structures and media, any other
    // value for structures only; bDecode asks for media decoded while prepared.
    struct {
      VxUInt32 content = 0;
      bool bDecode = false;
    } bankPreparation;
    // Game-sync preparations (type 4): bSupported prepares (false unprepares) the values of one
    // switch (group type 0) or state (1) group; one value inline, several in pGameSyncID, an
    // array (memory category 0) that the command owns.
    struct {
      bool bSupported = false;
      VxUInt32 eGroupType = 0;
      VxUInt32 uGroupID = 0;
      VxUInt32 uNumGameSync = 0;
      VxUInt32 gameSyncID = 0;
      VxUInt32* pGameSyncID = nullptr;
      const VxUInt32* IDs() const { return uNumGameSync == 1 ? &gameSyncID : pGameSyncID; }
    } gameSync;

    // Event preparations (types 2 and 3): one event inline, several in pEventID, an array
    // (memory category 0) that the command owns.
    struct {
      VxUInt32 numEvents = 0;
      VxUInt32 eventID = 0;
      VxUInt32* pEventID = nullptr;
      const VxUInt32* IDs() const { return numEvents == 1 ? &eventID : pEventID; }
    } prepare;

    // Takes the name out of in_name (owned or borrowed).
    void TakeFileName(VxFileNameString& io_name) { pszFileName = io_name.Detach(bFileNameOwned); }
    // Frees what the command owns once it is done or refused: its name copy, and the ID array of
    // a game-sync preparation.
    void ReleaseFileName() {
      VxFileNameString::FreeDetached(pszFileName, bFileNameOwned);
      pszFileName = nullptr;
      bFileNameOwned = false;
      if (gameSync.pGameSyncID) VxFree(VxMemID_Object, gameSync.pGameSyncID);
      gameSync.pGameSyncID = nullptr;
      if (prepare.pEventID) VxFree(VxMemID_Object, prepare.pEventID);
      prepare.pEventID = nullptr;
    }
    const char* GetBankString() const { return pszFileName; }
    const void* GetFromMemPtr() const { return loadFlag == VxBankLoadFlag_MemoryView ? load.pMemory : nullptr; }
    VxBankKey GetBankKey() const { return VxBankKey{bankID, bankType, GetFromMemPtr()}; }

    // The compact form a capture keeps (little-endian, unaligned): type, bank type, bank ID,
    // the name's bytes and a 0, the load flag; types 5 and 8 are the type alone, 7 has no name
    // or flag, 9 and 10 carry the media ID. 0 bytes for an unset command.
    VxUInt32 SerializationSize() const;
    // Writes SerializationSize() bytes at io_p and advances it.
    void Serialize(VxUInt8*& io_p) const;
    // The command the bytes describe: memory loads come back without their memory; a name comes
    // back as an owned copy (".bnk" appended when missing). An unknown type gives an unset
    // command (asserted); bytes that end early leave the fields they lack unset. Allocates.
    static VxBankQueueItem Deserialize(const VxUInt8* in_p, VxUInt32 in_uSize);
  };
  // The last top-level bus is gone (every bank that held one is unloaded): the state groups
  // that no bank declares any more go too. Global lock.
  static void SignalLastBankUnloaded();
  static VxUInt32 NumLastBankSignals() { return s_uLastBankSignals; }
  static VxUInt32 s_uLastBankSignals;
  static bool IsBankTypeValid(VxUInt32 in_bankType) { return in_bankType == 0 || in_bankType == 30 || in_bankType == 31; }

  // What a load keeps of the bank's media.
  enum VxLoadBankDataMode {
    VxLoadBankDataMode_OneBlock = 0,             // a load: DATA stays one block, media point into it
    VxLoadBankDataMode_MediaAndStructure = 1,    // a preparation: objects, and media copied one by one
    VxLoadBankDataMode_StructureOnly = 2,        // a preparation of objects only: DIDX and DATA skipped
    VxLoadBankDataMode_MediaOnly = 3,            // media added to a slot whose objects are prepared
  };

  CVxBankMgr() {}
  virtual ~CVxBankMgr() {}
  // The bank list and the reader. VX_InsufficientMemory when the list cannot allocate.
  virtual VXRESULT Init();
  // Unloads every bank, frees the tables.
  virtual void Term();
  virtual void StopThread() {}
  virtual bool HasThread() const { return false; }
  // True for the manager that runs commands on a bank thread (synchronous calls then wait for a
  // completion); fixed for the manager's life, unlike HasThread, which ends with the thread.
  virtual bool IsThreaded() const { return false; }

  // Hands a command over. Here (no bank thread) it runs at once on the calling thread and the
  // command's own result is returned (VX_Success, or what failed); the completion goes to the
  // callback before this returns. A cookie that cannot be registered refuses the command
  // (VX_InsufficientMemory); the file name is released either way. Blocks on the bank's file.
  virtual VXRESULT QueueBankCommand(VxBankQueueItem in_item);
  virtual VXRESULT InitSyncOp(VX::SoundEngine::VxSyncCaller& /*io_caller*/) { return VX_Success; }
  virtual VXRESULT WaitForSyncOp(VX::SoundEngine::VxSyncCaller& /*io_caller*/, VXRESULT in_eQueued) {
    return in_eQueued != VX_Success ? in_eQueued : GetLastCallbackResult();
  }
  virtual VXRESULT ExecuteCommands() { return VX_Success; }
  // Completions still to come that carry this cookie are not delivered.
  virtual void CancelCookie(void* /*in_pCookie*/) {}
  // Ends a loaded bank taken out of the list: here synchronously (the audio thread's kill
  // record completes it before this returns), then the unload's own callback is called, so that
  // an asynchronous unload hears back here as it would from the bank thread.
  virtual VXRESULT KillSlot(CVxUsageSlot* in_pSlot, VxBankCallbackFunc in_pfnCallback, void* in_pCookie) {
    const VxUInt32 bankID = in_pSlot->key.bankID;
    const void* pMemory = in_pSlot->key.pInMemoryPtr;
    const VXRESULT eRes = KillSlotSync(in_pSlot);
    DoCallback(in_pfnCallback, bankID, pMemory, eRes, in_pCookie);
    return eRes;
  }
  // Runs one command by its type; gives the handler's result.
  VXRESULT ExecuteCommand(VxBankQueueItem& in_item);
  // The command's completion: ID by type, the in-place pointer, through DoCallback.
  void NotifyCompletion(const VxBankQueueItem& in_item, VXRESULT in_eResult);
  // The end of a loaded bank: objects released, callback stored in the slot, kill record 26 to
  // the audio thread, which stops what plays from the slot and releases it (the unload's
  // completion). Without an audio manager the slot is released here. Writes a queue record.
  VXRESULT KillSlotAsync(CVxUsageSlot* in_pSlot, VxBankCallbackFunc in_pfnCallback, void* in_pCookie);
  // The same, waiting for the completion (renders on this thread when there is no audio thread).
  VXRESULT KillSlotSync(CVxUsageSlot* in_pSlot);

  // ---- Loading ----
  // In-memory probe before a memory load: bank ID and type of the header at in_pData.
  // VX_InvalidParameter (code 195) below 48 bytes; with in_bCheckAlignment, VX_DataAlignmentError
  // (code 203) when the memory is not aligned to the header's alignment.
  static VXRESULT GetBankInfoFromPtr(const void* in_pData, VxUInt32 in_uSize, bool in_bCheckAlignment,
                                     VxUInt32& out_bankID, VxUInt32& out_bankType);

  // The load core: reads the bank (memory or file) into a slot. VX_BankAlreadyLoaded (69) when a
  // slot loaded as a bank has the key; otherwise out_pSlot is the slot, half filled on failure
  // (DisposeFailedSlot ends it). Blocks on the file; allocates; takes the global lock per object.
  // in_eMode other than OneBlock prepares: the slot is held by one preparation reference, not
  // by a load, and its media are copies of their own (PrepareMedia).
  VXRESULT LoadBank(const VxBankLoadSource& in_source, CVxUsageSlot*& out_pSlot,
                    VxLoadBankDataMode in_eMode = VxLoadBankDataMode_OneBlock, bool in_bPrepareAsBank = false);
  // A whole load: on success the slot is loaded-as-a-bank and listed; on failure nothing of the
  // bank stays. VX_BankAlreadyLoaded leaves the loaded bank untouched.
  VXRESULT LoadAndRegisterBank(const VxBankLoadSource& in_source, CVxUsageSlot** out_ppSlot = nullptr);
  // Why the last load stopped at a record, or "" (m_szRecordRefusal). Bank thread only.
  const char* RecordRefusal() const { return m_szRecordRefusal; }
  // Ends a slot that a failed load left: its objects and media released, the slot deleted.
  void DisposeFailedSlot(CVxUsageSlot* in_pSlot);
  // Removes the bank from the list and ends it at once on the calling thread: objects released,
  // media of other holders stay, the slot released (its completion reported). The caller makes
  // sure no playback uses the slot any more (the audio thread's kill record). VX_UnknownBankID
  // when not loaded, VX_Fail when only prepared.
  VXRESULT UnloadBankNow(const VxBankKey& in_key);
  // Every slot left: objects released, reference dropped without completion report.
  void UnloadAll();
  // The list's side of an unload (the caller holds the list lock): a slot no preparation holds
  // leaves the list; one still prepared stays listed, no longer loaded as a bank (true).
  bool TakeOutForUnloadUnsafe(CVxUsageSlot* in_pSlot);

  CVxBankList& GetBankListRef() { return m_BankList; }
  // The media lock, for a slot's last release: media references (and the slot holds that come
  // with them) are handed out under it, so a count that reaches 0 under it stays there until the
  // slot's copies have left the table.
  CVxLock& MediaLock() { return m_MediaLock; }
  // in_f(entry) for every media entry, under the media lock (the visitor changes nothing).
  template <class F>
  void ForEachMediaEntry(F in_f) {
    VxAutoLock<CVxLock> lock(m_MediaLock);
    for (auto it = m_MediaHashTable.Begin(); it != m_MediaHashTable.End(); ++it) in_f((*it)->Assoc.item);
  }
  CVxBankCallbackMgr& GetCallbackMgr() { return m_CallbackMgr; }
  // A completion: the result kept as the last one, the callback called when its cookie is still
  // registered (one registration is then used up). The game's callback runs on this thread.
  void DoCallback(VxBankCallbackFunc in_pfnCallback, VxUInt32 in_bankID, const void* in_pInMemoryPtr,
                  VXRESULT in_eResult, void* in_pCookie) {
    // Completions come from the bank thread and, for unloads, the audio thread.
    __atomic_store_n(&m_eLastCallbackResult, in_eResult, __ATOMIC_RELAXED);
    m_CallbackMgr.DoCallback(in_pfnCallback, in_bankID, in_pInMemoryPtr, in_eResult, in_pCookie);
  }
  VXRESULT GetLastCallbackResult() const { return __atomic_load_n(&m_eLastCallbackResult, __ATOMIC_RELAXED); }
  // The bank-name table (STID): the name of a bank ID, null when unknown.
  const char* GetBankFileName(VxUInt32 in_bankID) const;
  void FlushFileNameTable();
  // The ID of a loaded bank whose slot lists an object with that ID, 0 when none. Bank-list lock.
  VxUInt32 FindBankFromObject(VxUInt32 in_objectID);
  // Type mismatch of a node: code 146 with both category names and the other bank's ID.
  void ReportDuplicateObject(VxUInt32 in_id, VxUInt32 in_expectedCategory, VxUInt32 in_foundCategory);
  // Objects enter a slot here (the hierarchy readers).
  void AddLoadedItem(CVxUsageSlot* in_pSlot, CVxIndexable* in_pObject);

  VXRESULT SetBankLoadIOSettings(VxReal32 in_fThroughput, VxInt8 in_priority) {
    return m_BankReader.SetBankLoadIOSettings(in_fThroughput, in_priority);
  }
  // Live media transfer from the authoring tool. Switching it on posts the warning 226 (message
  // level). It is in force only while a tool is connected (the communication central says so).
  void EnableLiveAssetSwap(bool in_bEnable);
  bool IsLiveAssetSwapRequested() const { return m_bLiveAssetSwap; }
  bool IsLiveAssetSwapEnabled() const { return m_bLiveAssetSwap && IsAuthoringToolConnected(); }
  static bool IsAuthoringToolConnected();
  // The bytes media sent by the authoring tool may hold (no limit until set), and what they hold.
  void SetAuthoringMediaLimit(VxUInt32 in_uBytes) { m_uAuthoringMediaLimit = in_uBytes; }
  VxUInt32 GetAuthoringMediaLimit() const { return m_uAuthoringMediaLimit; }
  VxUInt32 GetAuthoringMediaSize() const { return m_uAuthoringMediaSize; }

  // ---- Live media swap (the authoring tool replacing a source's media while the game runs) ----
  // How an announcement proceeds: the read starts at once (Start), waits for a source to ask
  // unless a copy exists (Deferred), or starts even when nothing holds the ID (Force).
  enum UpdateMode : VxUInt32 { UpdateMode_Deferred = 0, UpdateMode_Start = 1, UpdateMode_Force = 2 };
  // The tool announces new content (its hash) for a media ID. VX_DataReady: a copy with that
  // content is there already; VX_NoDataReady: the new media is on its way; VX_Fail for the hash
  // 0xFFFFFFFF, or without live swapping when no copy is loaded; VX_InsufficientMemory. Caller's
  // thread; media lock; allocates.
  VXRESULT UpdateAuthMedia(VxUInt32 in_mediaID, VxUInt32 in_uContentHash, VxUInt32 in_eMode, bool in_bReevaluate);
  // A source asks for authoring media it found no copy of (GetMedia, media lock held).
  VXRESULT LoadAuthMedia(VxUInt32 in_mediaID, bool in_bReevaluate);
  // The pending swap of a source, or null. Media lock held by the caller (tests: none running).
  VxSwappingMediaInfo* FindSwappingMedia(VxUInt32 in_mediaID);
  VxUInt32 NumSwappingMedia() const { return __atomic_load_n(&m_uNumSwaps, __ATOMIC_ACQUIRE); }
  // While a swap runs the frame serves the authoring connection even in passes that render
  // nothing (also while an owner marks one with SetSwappingMedia).
  bool IsSwappingMedia() const { return m_bSwappingMedia || NumSwappingMedia() != 0; }
  void SetSwappingMedia(bool in_bSwapping) { m_bSwappingMedia = in_bSwapping; }
  // The poll, once per audio pass: starts reads, installs media read, ends failed swaps. Audio
  // thread; media lock.
  void UpdateSwappingMedia();
  // Passes that called UpdateSwappingMedia (diagnostics).
  VxUInt32 GetSwapUpdateCount() const { return m_uSwapUpdates; }
  // Frees the oldest unused authoring copies while their bytes reach the limit. Media lock.
  void FreeCachedMedia();

  // ---- Media table ----
  // Fills io_ref with the best copy of the media (one user on it, one entry reference, and for a
  // bank copy one load reference on the bank's slot). A plug-in source or ID 0xFFFFFFFF leaves
  // io_ref untouched. Audio thread; media lock; no allocation.
  void GetMedia(VxUInt32 in_mediaID, VxUInt32 in_eSrcType, VxMediaRef& io_ref, bool in_bReevaluate = false,
                bool in_bNoAuthoring = false);
  // Asks again for media a source still waits for. Media lock.
  VXRESULT UpdateMediaRef(VxMediaRef& io_ref);
  // Drops what the reference holds (user of the copy; the entry with in_bReleaseEntry; the slot).
  // Media lock, then the bank-list lock for the slot; the last slot reference completes an unload.
  void ReleaseMedia(VxMediaRef& io_ref, bool in_bReleaseEntry = true);
  // The game's media (SetMedia / UnsetMedia / TryUnsetMedia). Code 195 and VX_InvalidParameter
  // for null settings, a null memory or a size of 0. Media lock; allocates.
  VXRESULT AddMediaToTable(const VxSourceSettings* in_pSettings, VxUInt32 in_uCount);
  VXRESULT RemoveMediaFromTable(const VxSourceSettings* in_pSettings, VxUInt32 in_uCount);
  VXRESULT TryRemoveMediaFromTable(const VxSourceSettings* in_pSettings, VxUInt32 in_uCount, VXRESULT* out_pResults);
  // Reads a source record (a sound's): plug-in ID, stream type, source ID, in-memory size, bits,
  // and a source plug-in's parameter block. VX_BankReadError for an unknown plug-in or stream
  // type, or a record shorter than its fields.
  static VXRESULT LoadSource(VX::VxBankCursor& io_cursor, VxBankSourceData& out_data);
  // Drops the reference one holder had on the media's entry (unprepare, unload media file).
  void ReleaseSingleMedia(VxUInt32 in_mediaID);

  // Registers / releases the media of a slot's index and data (bank copies).
  VXRESULT LoadMedia(const VxUInt8* in_pData, CVxUsageSlot* in_pSlot);
  // Refuses the media index's entry in_uIndex (empty, outside the body of in_uDataSize bytes, or
  // starting before in_uPos, where the body's forward walk is): the load's failure names it, as
  // it names a refused record (m_szRecordRefusal). VX_BankReadError. Bank thread only.
  VXRESULT RefuseMediaEntry(const CVxUsageSlot* in_pSlot, VxUInt32 in_uIndex, VxUInt32 in_uDataSize, VxUInt32 in_uPos);
  void UnloadMedia(CVxUsageSlot* in_pSlot);
  // Preparations: each indexed media of the DATA body (the reader at its start, in_uSize bytes)
  // copied into memory of its own (or from a loaded bank that holds it). Media lock, released
  // around the reads; allocates. On failure every media prepared so far is released again.
  VXRESULT PrepareMedia(CVxUsageSlot* in_pSlot, VxUInt32 in_uSize, bool in_bDecode);
  // Releases the preparation's reference on each indexed media (the slot's media are prepared).
  void UnPrepareMedia(CVxUsageSlot* in_pSlot);

  // Diagnostics (tests, monitor): entries in the table, holders of one ID, copies of one ID.
  VxUInt32 NumMediaEntries();
  VxUInt32 MediaRefCount(VxUInt32 in_mediaID);
  VxUInt32 NumMediaCopies(VxUInt32 in_mediaID);


 protected:
  // ---- Chunk handlers (the reader at the body) ----
  VXRESULT ProcessBankHeader(VxBankHeader& out_header, bool& out_bOldVersion);
  VXRESULT LoadMediaIndex(CVxUsageSlot* in_pSlot, VxUInt32 in_uSize, bool in_bInPlace);
  VXRESULT ProcessDataChunk(VxUInt32 in_uSize, CVxUsageSlot* in_pSlot);
  VXRESULT ProcessHircChunk(VX::VxBankCursor& io_body, CVxUsageSlot* in_pSlot, VxUInt32 in_bankID);
  VXRESULT ProcessStringMappingChunk(VX::VxBankCursor& io_body, CVxUsageSlot* in_pSlot);
  VXRESULT ProcessGlobalSettingsChunk(VX::VxBankCursor& io_body);
  VXRESULT ProcessEnvSettingsChunk(VX::VxBankCursor& io_body);
  VXRESULT ProcessCustomPlatformChunk(VX::VxBankCursor& io_body);
  VXRESULT ProcessPluginChunk(VX::VxBankCursor& io_body);
  static VxUInt32 GetBankAlignmentFromHeader(const VxBankHeader& in_header);
  static void LogWrongBankVersion(VxUInt32 in_uVersion);

  // ---- Hierarchy readers (io_record: one whole record) ----
  // The global lock held across a run of a chunk's records (VxBankHirc.cpp).
  class HircLockHold;
  // Reads one record under io_hold, which it lets go before a step that must run without the
  // global lock (a duplicate's report, an external handler).
  VXRESULT ReadHircRecord(const VxSubHircSection& in_section, VX::VxBankCursor& io_record, CVxUsageSlot* in_pSlot,
                          VxUInt32& out_uCategory, VxUInt32& out_uID, bool& io_bMainBusSet, HircLockHold& io_hold);
  // What a record's object does with its record under the global lock: a new one reads it; one
  // already there takes the steps its kind takes again (a sound reads it again, a top-level bus
  // registers again), or nothing.
  VXRESULT InitObject(VxUInt8 in_type, CVxIndexable* in_pObj, const VxUInt8* in_pData, VxUInt32 in_uSize,
                      CVxUsageSlot* in_pSlot, bool in_bCreated);

 protected:
  // The command handlers.
  VXRESULT LoadBankPre(VxBankQueueItem& in_item);
  VXRESULT UnloadBankPre(VxBankQueueItem in_item);
  VXRESULT ClearBanksInternal(VxBankQueueItem in_item);
  VXRESULT LoadMediaFile(VxBankQueueItem in_item);
  VXRESULT UnloadMediaFile(VxBankQueueItem in_item);
  VXRESULT PrepareBank(VxBankQueueItem in_item);
  VXRESULT UnPrepareBank(VxBankQueueItem in_item);
  VXRESULT PrepareGameSync(VxBankQueueItem in_item);
  // Event preparations (commands 2, 3 and 5). Each reports through NotifyCompletion.
  VXRESULT PrepareEvents(VxBankQueueItem in_item);
  VXRESULT UnprepareEvents(VxBankQueueItem in_item);
  VXRESULT UnprepareAllEvents(VxBankQueueItem in_item);

 public:
  // ---- Event preparation ----
  // One event: the first preparation prepares its actions (the structures of the banks its play
  // actions name, then their nodes' media) and keeps a reference on the event; each one counts.
  // VX_IDNotFound when the event is not loaded. Bank thread; blocks on files; allocates.
  VXRESULT PrepareEvent(const VxBankQueueItem& in_item, VxUInt32 in_eventID);
  // One preparation less (in_bFlush: all of them); the last one undoes the actions. The ID form
  // gives VX_IDNotFound for an event that is not loaded and posts notification 612 / 613.
  VXRESULT UnprepareEvent(VxUInt32 in_eventID);
  void UnprepareEvent(CVxEvent* in_pEvent, bool in_bFlush);
  // Every prepared event unprepared completely (command 5, and Term). Global lock.
  void ClearPreparedEvents();

  // ---- Accumulation (one preparation command loads all its media in one pass) ----
  void EnableAccumulation();
  // Loads what was recorded, by file ID; at the first failure what this pass loaded goes again.
  VXRESULT ProcessAccumulated();
  void DisableAccumulation();
  bool IsAccumulating() const { return m_bAccumulating; }
  VxUInt32 NumAccumulated() const { return m_PreparationAccumulator.Length(); }
  // One source's media for a preparation: recorded while accumulating (VX_InsufficientMemory
  // when the record cannot grow), else loaded at once (LoadSingleMedia). Allocates.
  VXRESULT PrepareSingleMedia(const VxSrcTypeInfo& in_info);
  // Nothing while accumulating; else one reference less on the media's entry.
  void UnprepareSingleMedia(VxUInt32 in_mediaID);
  // One reference more on the media's entry, with a copy of its own: taken from a loaded bank
  // that holds it, else read from the source's file. Nothing for a source without in-memory
  // media, or streamed without prefetch. Media lock, released around the read; allocates.
  VXRESULT LoadSingleMedia(const VxSrcTypeInfo& in_info);
  // Reads the source's in-memory size of its file (by file ID) into out_pDest. Fewer bytes
  // than expected: code 142 and VX_Fail. Blocks on the file.
  VXRESULT LoadSoundFromFile(const VxSrcTypeInfo& in_info, VxUInt8* out_pDest);

 private:
  VXRESULT PrepareEventInternal(const VxBankQueueItem& in_item, CVxEvent* in_pEvent);
  void UnprepareEventInternal(CVxEvent* in_pEvent);
  // Undoes the preparation of the event's actions, in list order, up to in_pStopAt (null: all).
  void UnprepareActions(CVxEvent* in_pEvent, const CVxAction* in_pStopAt);
  // The play action's bank, prepared as structures only, then its target's node data.
  VXRESULT PreparePlayAction(const VxBankQueueItem& in_item, CVxActionPlay* in_pAction);
  void UnpreparePlayAction(CVxActionPlay* in_pAction);

 public:
  // A bank's content prepared without loading it as a bank: one more preparation reference on
  // its slot (read in in_eMode when new; a slot that holds structures only is read again in
  // media-only mode for VxLoadBankDataMode_MediaAndStructure). A failure leaves the counts as
  // they were. Blocks on the file; allocates; bank thread (or the caller without one).
  VXRESULT PrepareBankInternal(const VxBankQueueItem& in_item, VxLoadBankDataMode in_eMode, bool in_bPrepareAsBank,
                               bool in_bDecode);
  // One preparation reference less (in_bForce: all of them); the last one ends a slot that is
  // not loaded as a bank. A bank not prepared: nothing.
  void UnPrepareBankInternal(VxUInt32 in_bankID, VxUInt32 in_bankType, bool in_bFromPrepareBank, bool in_bForce);

 protected:
  // Capture record and acceptance notice of a command that will run.
  void BankMonitorNotification(const VxBankQueueItem& in_item);

  // ---- Decoding at load (VxBankDecodeMedia.cpp) ----
  // Compressed media (Vorbis 0xFFFF, Ogg Opus 0x3040, vxm Opus 0x3041) turned into 16-bit PCM
  // media while a bank's media are prepared with decoding, through the codec's registered
  // whole-file decoder. Bank thread; allocates; DecodeMedia takes the global lock.
 public:
  // Bytes of the decoded form of a media whose data payload starts at in_uHeaderSize: the header
  // (room for a JUNK chunk when it is not a multiple of 4) plus total frames x channels x 2.
  // Computed in 64 bits: 0 for a tag that is not decoded, a record too short to give the frame
  // count, or a size that does not fit the 32 bits of a media block.
  static VxUInt32 GetBufferSizeForDecodedMedia(VxFileParser::FormatInfo& in_format, VxUInt32 in_uDataSize,
                                               VxUInt32 in_uHeaderSize);
  static VxUInt64 DecodedMediaSize64(const VxFileParser::FormatInfo& in_format, VxUInt32 in_uHeaderSize);
  // Writes the decoded media into out (outSize bytes from GetBufferSizeForDecodedMedia): the
  // header copied with its format record patched (tag 0xFFFE, block align, 16 bits), a JUNK
  // chunk when the header is not a multiple of 4, then the decoder's PCM. VX_InsufficientMemory
  // when the decoder cannot be made; VX_Fail for a tag that is not decoded or an output too small
  // for the header; else the decoder's result.
  static VXRESULT DecodeMedia(VxUInt8* out_pOut, VxUInt32 in_uOutSize, VxUInt8* in_pIn, VxUInt32 in_uInSize,
                              VxUInt32 in_uFormatOffset, VxUInt32 in_uHeaderSize, VxUInt32 in_uBlockAlign,
                              const VxFileParser::FormatInfo& in_format);
  // Replaces a block (allocated with in_memID) by its decoded form; any failure, a tag that is not
  // decoded or a decoded size past the memory the engine may still take leaves it as it is.
  static void _ReplaceWithDecodedMedia(VxInt32 in_memID, VxUInt8*& io_pData, VxUInt32& io_uSize);

 private:
  // Set by a preparation with decoding around its load: PrepareMedia decodes the blocks it reads.
  bool m_bDecodePreparedMedia = false;
  // ---- end of decoding at load ----

 private:
  typedef VxHashList<VxUInt32, VxMediaEntry> MediaTable;
  typedef VxHashList<VxUInt32, char*> FileNameTable;

  // Under the media lock: the entry of an ID, created when new (null when memory fails).
  VxMediaEntry* FindOrCreateEntry(VxUInt32 in_mediaID);
  // Under the media lock: one holder less; the entry leaves the table at 0.
  void ReleaseEntry(VxUInt32 in_mediaID, VxMediaEntry* in_pEntry);
  // Live swap steps (media lock held): open the file of a record, install what was read (false:
  // voices still play the old bytes), end a record (its stream, entry reference and buffer).
  VXRESULT StartMediaSwap(VxSwappingMediaInfo* in_pSwap);
  bool OnMediaSwap(VxSwappingMediaInfo& io_swap);
  void DestroySwap(VxSwappingMediaInfo& io_swap);
  void RemoveSwap(VxSwappingMediaInfo* in_pSwap);
  // An update that will not come: the entry's authoring state goes, the tool's reference too.
  void CleanupAfterUpdateFailure(VxMediaEntry* in_pEntry);
  // The whole-record reads of the chunk loop: the body through the reader (in place for memory).
  VXRESULT ReadChunkBody(VxUInt32 in_uSize, const VxUInt8*& out_pBody);

  CVxBankList m_BankList;
  CVxBankCallbackMgr m_CallbackMgr;
  VXRESULT m_eLastCallbackResult = VX_Success;
  CVxBankReader m_BankReader;
  // Why the bank being loaded stopped at one of its records (": HIRC record 3 of 5, ..."), or
  // empty; the load's failure message names it after the bank. Bank thread only.
  char m_szRecordRefusal[192] = "";
  CVxLock m_MediaLock;
  MediaTable m_MediaHashTable;
  FileNameTable m_BankIDToFileName;
  bool m_bTablesReady = false;
  bool m_bSwappingMedia = false;
  VxUInt32 m_uSwapUpdates = 0;
  VxArray<VxSwappingMediaInfo*, VxSwappingMediaInfo*> m_SwappingMedia;  // pending swaps, in order
  VxUInt32 m_uNumSwaps = 0;  // m_SwappingMedia's length, for readers without the media lock
  bool m_bLiveAssetSwap = false;
  VxUInt32 m_uAuthoringMediaLimit = 0xFFFFFFFFu;
  VxUInt32 m_uAuthoringMediaSize = 0;
  // Media recorded while a preparation accumulates, sorted by file ID (bank thread only).
  VxArray<VxSrcTypeInfo, const VxSrcTypeInfo&> m_PreparationAccumulator;
  bool m_bAccumulating = false;
};

// The default manager: commands queue in order and run one after the other on the bank thread;
// API calls return at once and completions arrive on that thread.
class CVxThreadedBankMgr : public CVxBankMgr {
 public:
  CVxThreadedBankMgr();
  ~CVxThreadedBankMgr() override;
  // The base, 10 reserved queue cells, then the thread; VX_InsufficientMemory, VX_Fail.
  VXRESULT Init() override;
  // Commands still queued are dropped (their callbacks are not called), then the base's Term.
  void Term() override;
  // Wakes and joins the bank thread. Synchronous callers whose commands were left in the queue
  // are woken with VX_Fail; commands queued from then on are refused with VX_Fail. Blocks.
  void StopThread() override;
  bool HasThread() const override { return VXPLATFORM::VxIsValidThread(const_cast<VxThread*>(&m_BankMgrThread)); }
  bool IsThreaded() const override { return true; }

  // Appends the command and wakes the thread. Queue lock; allocates a cell when the 10 reserved
  // ones are in use (VX_InsufficientMemory when it cannot). Any thread.
  VXRESULT QueueBankCommand(VxBankQueueItem in_item) override;
  VXRESULT InitSyncOp(VX::SoundEngine::VxSyncCaller& io_caller) override { return io_caller.Init(); }
  VXRESULT WaitForSyncOp(VX::SoundEngine::VxSyncCaller& io_caller, VXRESULT in_eQueued) override {
    return io_caller.Wait(in_eQueued);
  }
  // Bank thread: runs every queued command, oldest first; the lock is not held while one runs.
  VXRESULT ExecuteCommands() override;
  void CancelCookie(void* in_pCookie) override { GetCallbackMgr().CancelCookie(in_pCookie); }
  VXRESULT KillSlot(CVxUsageSlot* in_pSlot, VxBankCallbackFunc in_pfnCallback, void* in_pCookie) override {
    return KillSlotAsync(in_pSlot, in_pfnCallback, in_pCookie);
  }
  // Commands waiting in the queue (diagnostics). Queue lock.
  VxUInt32 NumQueued();
  // StopThread has begun: commands are refused from now on (diagnostics). No lock.
  bool IsStopping() const { return VXPLATFORM::VxAtomicLoad32(const_cast<volatile VxInt32*>(&m_bStopBankThread)) != 0; }
  static VxThreadID BankThreadID() { return m_idThread; }

 private:
  struct QueueCell {
    QueueCell* pNext;
    VxBankQueueItem item;
    bool bReserved;
  };
  VXRESULT StartThread();
  static VX_THREAD_RETURN_TYPE BankThreadFunc(VX_THREAD_ROUTINE_PARAMETER);
  void DropQueue(bool in_bWakeSyncCallers);

  VxEvent m_eventQueue = nullptr;
  volatile VxInt32 m_bStopBankThread = 0;
  CVxLock m_queueLock;
  QueueCell* m_pFirst = nullptr;
  QueueCell* m_pLast = nullptr;
  QueueCell* m_pFree = nullptr;
  QueueCell* m_pvMemStart = nullptr;
  static VxThread m_BankMgrThread;
  static VxThreadID m_idThread;
};
