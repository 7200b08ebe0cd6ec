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

// Reads and drops in_size bytes through a scratch block of at most kSkipChunk bytes (memory
// category 0), so that a length the stream claims never sizes an allocation. VX_Fail when the
// stream ends first, VX_InsufficientMemory without a scratch block.
constexpr VxInt32 kSkipChunk = 4096;
VXRESULT SkipBytes(IReadBytes& io_reader, VxInt32 in_size) {
  if (in_size <= 0) return VX_Success;
  const VxInt32 chunk = in_size < kSkipChunk ? in_size : kSkipChunk;
  void* pScratch = VxAlloc(VxMemID_Object, (size_t)chunk);
  if (!pScratch) return VX_InsufficientMemory;
  VXRESULT eRes = VX_Success;
  for (VxInt32 left = in_size; left > 0 && eRes == VX_Success;) {
    const VxInt32 n = left < chunk ? left : chunk;
    VxInt32 read = 0;
    if (!io_reader.ReadBytes(pScratch, n, read) || read != n) eRes = VX_Fail;
    left -= n;
  }
  VxFree(VxMemID_Object, pScratch);
  return eRes;
}

// One entry's bytes of the stream: a container reads its record through it and can neither read
// past the entry's end (the read fails, and the entry with it) nor leave the stream inside the
// entry (what it leaves unread is skipped), so that the next entry is read from its own start.
class EntryReader : public IReadBytes {
 public:
  EntryReader(IReadBytes& in_stream, VxInt32 in_size) : m_stream(in_stream), m_left(in_size) {}
  bool ReadBytes(void* out_pData, VxInt32 in_size, VxInt32& out_read) override {
    out_read = 0;
    if (in_size < 0) return false;
    if (in_size > m_left) {
      m_bOverrun = true;
      return false;
    }
    if (in_size == 0) return true;
    const bool bRead = m_stream.ReadBytes(out_pData, in_size, out_read);
    m_left -= out_read > 0 ? out_read : 0;
    return bRead && out_read == in_size;
  }
  bool Overrun() const { return m_bOverrun; }
  VxInt32 Left() const { return m_left; }

 private:
  IReadBytes& m_stream;
  VxInt32 m_left;
  bool m_bOverrun = false;
};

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
    if (iSize < 0) return VX_Fail;  // no entry has a negative length: the stream is not ours
    CVxParameterNodeBase* pNode = static_cast<CVxParameterNodeBase*>(nodes.AddRefUnsafe(uID));
    VXRESULT eRes;
    if (pNode && pNode->NodeCategory() == VxNodeCategory_RanSeqCntr) {
      // The container reads its own record, within the entry, and refuses one that does not fit it.
      EntryReader entry(*in_pReader, iSize);
      eRes = static_cast<CVxRanSeqCntr*>(pNode)->DeserializeHistory(entry);
      if (entry.Overrun()) eRes = VX_Fail;
      if (eRes == VX_Success) eRes = SkipBytes(*in_pReader, entry.Left());
    } else {
      eRes = SkipBytes(*in_pReader, iSize);
    }
    if (pNode) pNode->Release();
    if (eRes != VX_Success) return eRes;
  }
}

}  // namespace SoundEngine
}  // namespace VX
