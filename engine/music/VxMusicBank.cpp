#include "music/VxMusicBank.h"

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "bank/VxCreateOrAddRef.h"
#include "jobs/VxGlobalLock.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicSwitchCntr.h"
#include "music/VxMusicTrack.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

constexpr VxUInt8 kHircMusicSegment = 10;
constexpr VxUInt8 kHircMusicTrack = 11;
constexpr VxUInt8 kHircMusicSwitch = 12;
constexpr VxUInt8 kHircMusicPlaylist = 13;

// The record's object found or created under the global lock; a new one reads its record, an
// existing one as in_readAgain says. Only objects of in_uExpected's node category are taken.
template <class T, class R>
VXRESULT ReadItem(VX::VxBankCursor& io_record, CVxUsageSlot* in_pSlot, VxUInt32 in_uExpected, VxUInt32& out_uCategory,
                  VxUInt32& out_uID, R in_read) {
  VX::VxBankCursor head(io_record.Data(), io_record.Remaining());
  const VxUInt32 id = head.Read<VxUInt32>();
  if (head.Failed()) return VX_BankReadError;
  if (!g_pIndex || !g_pBankManager) return VX_Fail;
  VxUInt32 uFound = in_uExpected;
  {
    // Under the global lock, as the bank reader's own records: found or created, read, listed by
    // the slot, or released again.
    CVxFunctionCritical lock;
    bool bCreated = false;
    CVxIndexable* pObj =
        CreateOrAddRef(g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE), id, bCreated, [] { return T::Create(0); });
    if (!pObj) return VX_InsufficientMemory;
    uFound = static_cast<CVxParameterNodeBase*>(pObj)->NodeCategory();
    const VXRESULT eRes = uFound == in_uExpected ? in_read(static_cast<T*>(pObj), bCreated) : VX_DuplicateUniqueID;
    if (eRes != VX_Success) {
      pObj->Release();
      if (eRes != VX_DuplicateUniqueID) return eRes;
    } else {
      g_pBankManager->AddLoadedItem(in_pSlot, pObj);
    }
  }
  if (uFound != in_uExpected) {
    // Another kind of object holds the ID: reported outside the lock, as the bank reader does,
    // and the bank goes on without the record.
    g_pBankManager->ReportDuplicateObject(id, in_uExpected, uFound);
    return VX_Success;
  }
  out_uCategory = CVxIndexable::INDEX_AUDIONODE;
  out_uID = id;
  return VX_Success;
}

}  // namespace

namespace VxMusicBank {

VXRESULT LoadBankItem(const VxSubHircSection& in_section, VX::VxBankCursor& io_record, CVxUsageSlot* in_pSlot,
                      VxUInt32& out_uCategory, VxUInt32& out_uID) {
  const VxUInt8* pData = io_record.Data();
  const VxUInt32 uSize = io_record.Remaining();
  switch (in_section.eHircType) {
    case kHircMusicSegment:
      return ReadItem<CVxMusicSegment>(io_record, in_pSlot, VxNodeCategory_MusicSegment, out_uCategory, out_uID,
                                       [&](CVxMusicSegment* p, bool in_bCreated) {
                                         return in_bCreated ? p->SetInitialValues(pData, uSize, in_pSlot) : VX_Success;
                                       });
    case kHircMusicTrack:
      return ReadItem<CVxMusicTrack>(io_record, in_pSlot, VxNodeCategory_MusicTrack, out_uCategory, out_uID,
                                     [&](CVxMusicTrack* p, bool in_bCreated) {
                                       // Another bank's copy of a loaded track brings its media.
                                       if (!in_bCreated && g_pBankManager->IsLiveAssetSwapEnabled()) return VX_Success;
                                       return p->SetInitialValues(pData, uSize, in_pSlot, !in_bCreated);
                                     });
    case kHircMusicSwitch:
      return ReadItem<CVxMusicSwitchCntr>(io_record, in_pSlot, VxNodeCategory_MusicSwitchCntr, out_uCategory, out_uID,
                                          [&](CVxMusicSwitchCntr* p, bool in_bCreated) {
                                            return in_bCreated ? p->SetInitialValues(pData, uSize) : VX_Success;
                                          });
    case kHircMusicPlaylist:
      return ReadItem<CVxMusicRanSeqCntr>(io_record, in_pSlot, VxNodeCategory_MusicRanSeqCntr, out_uCategory, out_uID,
                                          [&](CVxMusicRanSeqCntr* p, bool in_bCreated) {
                                            return in_bCreated ? p->SetInitialValues(pData, uSize) : VX_Success;
                                          });
    default: return VX_PartialSuccess;
  }
}

// MIDI clips read their media in place: they move to another copy when there is one.
void UnloadBankSlot(CVxUsageSlot* in_pSlot) { CVxMusicRenderer::NotifySlotUnloading(in_pSlot, true); }

void UnloadMediaPtr(VxUInt8* in_pMedia, bool) { CVxMusicRenderer::NotifyMediaUnloading(in_pMedia, true); }

}  // namespace VxMusicBank
