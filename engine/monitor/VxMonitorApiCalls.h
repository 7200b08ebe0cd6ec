// The wire form of a post's external sources inside API-call items (type 44): the array's header
// and its sources as they lie in memory, each source's file name carried after it, so that a
// captured call can be rebuilt without the memory its pointers named.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

class VxExternalSourceArray;

namespace VxMonitorData {
namespace VxExternalSourceArraySerializer {
// Bytes Serialize writes: 8 + 32 per source + (2 + name length with its zero) per source.
VxUInt32 GetSerializedSize(const VxExternalSourceArray& in_array);
// Writes the serialised form at io_pWrite and advances it past what was written.
void Serialize(const VxExternalSourceArray& in_array, VxUInt8*& io_pWrite);
// Bytes of the array Deserialize rebuilds from in_pData (40 when the count is 0); 0 when the
// in_uSize bytes cannot hold the header or as many sources as it counts.
VxUInt32 GetDeserializedSize(const VxUInt8* in_pData, VxUInt32 in_uSize);
// Rebuilds the array into out_pArray (GetDeserializedSize bytes): one reference, the file names
// in new blocks of memory ID 0 (null when one cannot be had). The input is only read. VX_Fail,
// with every name allocated here freed, when the data ends before the form does. An output block
// taken with VxAlloc(VxMemID_Object) is then released as any array (VxExternalSourceArray::Release).
VXRESULT Deserialize(void* out_pArray, const VxUInt8* in_pData, VxUInt32 in_uSize);
}  // namespace VxExternalSourceArraySerializer
}  // namespace VxMonitorData
