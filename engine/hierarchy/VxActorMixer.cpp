/*
 * Creates and frees grouping nodes, vets their children and loads their bank record through one
 * cursor, each stage running only if the earlier ones succeeded.
 */
#include "hierarchy/VxActorMixer.h"

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxActorMixer* CVxActorMixer::Create(VxUniqueID in_uID) {
  CVxActorMixer* p = VxNew(VxMemID_Structure, CVxActorMixer(in_uID));
  if (p && p->Init() != VX_Success) {
    // The constructor left the count at 1, so this drops the only reference and the node is
    // destroyed.
    p->Release();
    return nullptr;
  }
  return p;
}

void CVxActorMixer::DestroyIndexable() {
  this->~CVxActorMixer();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxActorMixer::PlayInternal(VxPBIParams&) {
  VX_ASSERT_MSG("Shouldn't be called on an Actor mixer");
  return VX_Success;
}

VXRESULT CVxActorMixer::CanAddChild(CVxParameterNodeBase* in_pChild) {
  VX_ASSERT(in_pChild);
  if (!in_pChild) return VX_InvalidParameter;
  if (in_pChild->Parent()) return VX_ChildAlreadyHasAParent;
  // Reached only by a parentless child: one already attached here has returned
  // VX_ChildAlreadyHasAParent above.
  if (HasChildID(in_pChild->ID())) return VX_AlreadyConnected;
  if (in_pChild == this) return VX_CannotAddItselfAsAChild;
  return VX_Success;
}

VXRESULT CVxActorMixer::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  const VxUniqueID id = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  // Tested before the base parameters are read, so an object of another kind keeps its settings.
  if (NodeCategory() != VxNodeCategory_ActorMixer) {
    if (g_pBankManager) g_pBankManager->ReportDuplicateObject(id, VxNodeCategory_ActorMixer, NodeCategory());
    return VX_DuplicateUniqueID;
  }
  VXRESULT eRes = SetNodeBaseParams(c, false);
  if (eRes == VX_Success) {
    eRes = SetChildren(c);
    // Cleared here so that the two checks below still run when a child is absent.
    if (eRes == VX_IDNotFound) eRes = VX_Success;
  }
  if (eRes == VX_Success && c.Failed()) eRes = VX_BankReadError;
  if (eRes == VX_Success && c.Remaining() != 0)
    eRes = VX::RefuseBankContent("Bank load: an actor-mixer record longer than its fields");
  return eRes;
}
