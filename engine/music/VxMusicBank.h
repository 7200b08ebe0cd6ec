// The music engine's entry in the bank reader: the hierarchy records of music objects go to the
// find-or-create reader with their music class, and the unloading of a bank slot or of a media
// block is passed on to the music that may read from it. Installed by the music engine's Init.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxUsageSlot;
struct VxSubHircSection;
namespace VX {
class VxBankCursor;
}

namespace VxMusicBank {
// Types 10 (segment), 11 (track), 12 (switch) and 13 (playlist container): the object of the record's ID is found (one more reference,
// a track reads the record again as a partial load unless live media swapping is on) or created
// and reads its record; it is then listed by the slot. Category 0, the ID out. A cut record:
// VX_BankReadError, the new object released; memory: VX_InsufficientMemory; an object of another
// kind under the ID: reported (ErrorCode_LoadingBankMismatch), the record skipped, VX_Success.
// Any other type: VX_PartialSuccess (the bank reader skips the record). Bank thread; takes the
// global lock.
VXRESULT LoadBankItem(const VxSubHircSection& in_section, VX::VxBankCursor& io_record, CVxUsageSlot* in_pSlot,
                      VxUInt32& out_uCategory, VxUInt32& out_uID);
void UnloadBankSlot(CVxUsageSlot* in_pSlot);
void UnloadMediaPtr(VxUInt8* in_pMedia, bool in_bDrop);
}  // namespace VxMusicBank
