// Saving and restoring the memory of random/sequence containers. Each container serialises its
// own record; this file only frames the records in one stream and finds the containers they
// belong to. Both calls run on the caller's thread under the global lock, so the audio thread
// neither chooses a child nor changes a state meanwhile, and under the node category's read lock,
// so that no bank load or unload adds or removes a node during the walk.
#include "containers/VxRanSeqCntr.h"
#include "jobs/VxGlobalLock.h"
#include "base/VxBytesMem.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

bool HistoryCallOk(const char* in_pszCall) {
  if (IsInitialized() && g_pIndex) return true;
  Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, in_pszCall);
  return false;
}

// Consumes an entry that no loaded container takes.
VXRESULT SkipEntry(IReadBytes& io_reader, VxInt32 in_size) {
  if (in_size < 0) return VX_Fail;
  if (in_size == 0) return VX_Success;
  void* pScratch = VxAlloc(VxMemID_Object, (size_t)in_size);
  if (!pScratch) return VX_InsufficientMemory;
  VxInt32 read = 0;
  const bool bRead = io_reader.ReadBytes(pScratch, in_size, read) && read == in_size;
  VxFree(VxMemID_Object, pScratch);
  return bRead ? VX_Success : VX_Fail;
}

}  // namespace

VXRESULT GetContainerHistory(IWriteBytes* in_pWriter) {
  if (!HistoryCallOk("GetContainerHistory")) return VX_NotInitialized;
  if (!in_pWriter) return VX_InvalidParameter;
  CVxFunctionCritical globalLock;
  CVxIndexBase& nodes = g_pIndex->GetAudioNode();
  AutoIndexReadLock indexLock(nodes);
  for (CVxIndexBase::MapType::Iterator it = nodes.Map().Begin(); it != nodes.Map().End(); ++it) {
    const CVxParameterNodeBase* pNode = static_cast<const CVxParameterNodeBase*>(*it);
    if (pNode->NodeCategory() != VxNodeCategory_RanSeqCntr) continue;
    // The record goes to memory first: its byte count precedes it in the stream.
    WriteBytesMem record;
    record.SetMemPool(VxMemID_Object);
    if (static_cast<const CVxRanSeqCntr*>(pNode)->SerializeHistory(record) != VX_Success) return VX_InsufficientMemory;
    VxInt32 written = 0;
    if (!in_pWriter->Write<VxUInt32>(pNode->ID()) || !in_pWriter->Write<VxInt32>(record.Count()) ||
        (record.Count() && !in_pWriter->WriteBytes(record.Bytes(), record.Count(), written)))
      return VX_InsufficientMemory;
  }
  return VX_Success;
}

VXRESULT SetContainerHistory(IReadBytes* in_pReader) {
  if (!HistoryCallOk("SetContainerHistory")) return VX_NotInitialized;
  if (!in_pReader) return VX_InvalidParameter;
  CVxFunctionCritical globalLock;
  CVxIndexBase& nodes = g_pIndex->GetAudioNode();
  AutoIndexReadLock indexLock(nodes);
  for (;;) {
    VxUInt32 uID = 0;
    VxInt32 iSize = 0;
    if (!in_pReader->Read(uID)) return VX_Success;  // the stream's end
    if (!in_pReader->Read(iSize)) return VX_Fail;
    CVxParameterNodeBase* pNode = static_cast<CVxParameterNodeBase*>(nodes.AddRefUnsafe(uID));
    VXRESULT eRes;
    if (pNode && pNode->NodeCategory() == VxNodeCategory_RanSeqCntr) {
      // The container reads its own record and refuses one that does not fit it.
      eRes = static_cast<CVxRanSeqCntr*>(pNode)->DeserializeHistory(*in_pReader);
    } else {
      eRes = SkipEntry(*in_pReader, iSize);
    }
    if (pNode) pNode->Release();
    if (eRes != VX_Success) return eRes;
  }
}

}  // namespace SoundEngine
}  // namespace VX
