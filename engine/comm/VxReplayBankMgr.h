// CVxReplayBankMgr: repeats the captured game's bank and media loads and unloads on this
// process's bank manager, and tells the replay manager when playback must wait for them. Bank
// work runs on the bank thread, so a replayed load ends some time after the item that asked for
// it; the capture records when the game's own load ended (a bank notification), and playback does
// not pass that point before the replayed load has ended too. It also keeps the capture's current
// language and the media files the replay loaded, to unload them when the engine stops or the
// replay is cleared. Owned by the replay manager, which hands it the bank items during its
// dispatch pass on the audio thread; the completion callbacks run on the bank thread.
#pragma once

#include "bank/VxBankMgr.h"
#include "base/VxArray.h"
#include "base/VxPlatform.h"
#include "base/VxSet.h"
#include "comm/VxReplay.h"

class CVxReplayBankMgr {
 public:
  // A bank or media ID and what is done to it; ordered by ID, then operation.
  struct BankOperation {
    VxUInt32 uID;
    CVxBankMgr::VxBankQueueItemType eOperation;
    bool operator<(const BankOperation& in_o) const {
      return uID < in_o.uID || (uID == in_o.uID && eOperation < in_o.eOperation);
    }
    bool operator==(const BankOperation& in_o) const { return uID == in_o.uID && eOperation == in_o.eOperation; }
  };
  // The operations the replay issued and not yet saw complete, and those of them playback waits for.
  class BankOperationBarrier {
   public:
    void AddOperationRequest(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp);
    void CompleteOperation(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp);
    void WaitForCompletion(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp);
    bool HasPendingOperations() const { return !m_waits.IsEmpty(); }
    bool IsRequested(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp) const {
      return m_requests.Exists(BankOperation{in_uID, in_eOp}) != nullptr;
    }
    void Term() {
      m_requests.Term();
      m_waits.Term();
    }

   private:
    VxSet<BankOperation> m_requests;
    VxSet<BankOperation> m_waits;
  };

  static constexpr VxUInt32 kInitBankID = 0x50C63A23;  // the ID of the name "Init"

  CVxReplayBankMgr() {}
  ~CVxReplayBankMgr();

  VXRESULT Init(VX::Replay::IBankNameResolver* in_pResolver) {
    m_pResolver = in_pResolver;
    return VX_Success;
  }
  void Term() { Clear(); }
  VXRESULT OnInitSoundEngine() { return VX_Success; }
  // Unloads the media files the replay loaded.
  void OnTermSoundEngine();
  void Start() { VxAutoLock<CVxLock> lock(m_lock); }
  void Stop() { VxAutoLock<CVxLock> lock(m_lock); }
  // Forgets the language, unloads the replay's media files, and re-arms the Init bank's load.
  void Clear();

  // Copies the text (not zero-terminated, in_uLength bytes); no language when memory is short.
  void SetCurrentLanguage(const char* in_pText, VxUInt32 in_uLength);
  const char* GetCurrentLanguage() const { return m_pszLanguage; }

  // Types 4, 29, 30 and 31.
  static bool HandlesDataOfType(VxUInt8 in_uType) {
    return in_uType == 4 || in_uType == 29 || in_uType == 30 || in_uType == 31;
  }
  VXRESULT DispatchMonitorData(VxMonitorData::MonitorDataItem* in_pItem);
  bool HasPendingBankOperations() {
    VxAutoLock<CVxLock> lock(m_lock);
    return m_barrier.HasPendingOperations();
  }
  // Tests: the barrier and the media files loaded.
  bool IsRequested(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp) {
    VxAutoLock<CVxLock> lock(m_lock);
    return m_barrier.IsRequested(in_uID, in_eOp);
  }
  VxUInt32 NumLoadedMediaFiles() const { return m_loadedMedia.Length(); }

 private:
  VXRESULT HandleBankNotification(const VxMonitorData::MonitorDataItem* in_pItem);
  VXRESULT HandleBankCommand(const VxMonitorData::MonitorDataItem* in_pItem);
  VXRESULT HandleLoadedBank(VxUInt32 in_uBankID, VxUInt32 in_uBankType);
  VXRESULT HandleMedia(const VxMonitorData::MonitorDataItem* in_pItem);
  void LoadMediaFile(VxUInt32 in_uMediaID);
  void UnloadMediaFile(VxUInt32 in_uMediaID);
  void UnloadMediaFiles();
  void Complete(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp);
  static void LoadBankCallback(VxUInt32 in_bankID, const void*, VXRESULT, void* in_pCookie);
  static void UnloadBankCallback(VxUInt32 in_bankID, const void*, VXRESULT, void* in_pCookie);
  static void SetMediaCallback(VxUInt32 in_mediaID, const void*, VXRESULT, void* in_pCookie);

  char* m_pszLanguage = nullptr;  // profiler memory
  CVxLock m_lock;
  VX::Replay::IBankNameResolver* m_pResolver = nullptr;
  BankOperationBarrier m_barrier;
  // One entry per load the replay made (an ID may repeat), ascending.
  VxArray<VxUInt32, VxUInt32, VxArrayAllocatorNoAlign<VxMemID_Profiler>> m_loadedMedia;
  bool m_bInitBankAsked = false;
};
