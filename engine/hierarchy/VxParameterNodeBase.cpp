#include "hierarchy/VxParameterNodeBase.h"

#include "soundengine/VxAudioLibIndex.h"

CVxParameterNodeBase* CVxParameterNodeBase::GetNodePtrAndAddRef(VxUniqueID in_uID, VxUInt32 in_eNodeType) {
  if (!g_pIndex || in_uID == VX_INVALID_UNIQUE_ID) return nullptr;
  CVxIndexBase& idx = in_eNodeType == NodeType_Bus ? g_pIndex->GetBusses() : g_pIndex->GetAudioNode();
  return static_cast<CVxParameterNodeBase*>(idx.AddRefIndexable(in_uID));
}
