// The action family's factory and bank record reader.
#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "events/VxAction.h"
#include "events/VxActionStop.h"

namespace {
constexpr VxUInt8 kActionKind_Stop = 0x01;
}

CVxAction* CVxAction::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  if (in_eActionType == VxActionType_PlayEvent) return CVxActionPlayEvent::Create(in_uID);
  if ((VxUInt8)(in_eActionType >> 8) == kActionKind_Stop) return CVxActionStop::Create(in_eActionType, in_uID);
  VX_ASSERT(!"Unknown action type");
  return nullptr;
}

VXRESULT CVxAction::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // ID
  c.Read<VxUInt16>();  // type, fixed at creation
  const VxUInt32 targetID = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  VexloObjectIDext target;
  target.id = targetID;
  target.bIsBus = false;
  SetElementID(target);
  return VX_Success;
}
