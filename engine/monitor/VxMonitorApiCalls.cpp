// API-call items (type 44): each command-queue record the audio thread executes, copied as
// queued, with what its pointers lead to appended when full recaps are watched as well.
#include "monitor/VxMonitorApiCalls.h"

#include <cstring>

#include "base/VxChannelConfig.h"
#include "base/VxExternalSourceInfo.h"
#include "lower/VxSpeakerVolumes.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxQueuedMsg.h"

using namespace VxMonitorData;

namespace {

constexpr VxUInt32 kArrayHeaderSize = 8;
constexpr VxUInt32 kSourceSize = (VxUInt32)sizeof(VxExternalSourceInfo);
constexpr VxUInt32 kFileNameOffset = (VxUInt32)offsetof(VxExternalSourceInfo, szFile);
static_assert(kSourceSize == 32 && kFileNameOffset == 8, "the wire form carries 32-byte sources, the name at 8");

const VxUInt8* ArrayBytes(const VxExternalSourceArray& in_array) {
  return reinterpret_cast<const VxUInt8*>(&in_array);
}
VxUInt16 NameLength(const VxExternalSourceInfo& in_source) {
  return in_source.szFile ? (VxUInt16)(strlen(in_source.szFile) + 1) : 0;
}

// One type-44 item: the record, then in_uExtra bytes from in_pExtra (none when in_uExtra is 0).
void PostRecord(const VxQueuedMsg* in_pRecord, const void* in_pExtra, VxUInt32 in_uExtra) {
  const VxUInt32 uRecord = in_pRecord->size;
  const VxUInt32 uPayload = uRecord + in_uExtra;
  VxMonitorDataCreator creator(MonitorDataApiFunctions, kVarLenDataPos + uPayload);
  if (VxUInt8* p = creator.Bytes()) {
    std::memcpy(p + 4, &uPayload, 4);
    std::memcpy(p + kVarLenDataPos, in_pRecord, uRecord);
    if (in_uExtra) std::memcpy(p + kVarLenDataPos + uRecord, in_pExtra, in_uExtra);
  }
}

void Monitor_Api_Function_Base(VxQueuedMsg* in_pRecord) { PostRecord(in_pRecord, nullptr, 0); }

// Events and source plug-in actions: the record and its serialised external sources.
void Monitor_Api_Function_WithExternalSources(VxQueuedMsg* in_pRecord) {
  const VxExternalSourceArray* pArray =
      static_cast<const VxExternalSourceArray*>(in_pRecord->Payload<VxQueuedMsg_EventBase>()->pExternalSrcs.Get());
  if (!pArray) return Monitor_Api_Function_Base(in_pRecord);
  const VxUInt32 uRecord = in_pRecord->size;
  const VxUInt32 uExtra = VxExternalSourceArraySerializer::GetSerializedSize(*pArray);
  const VxUInt32 uPayload = uRecord + uExtra;
  VxMonitorDataCreator creator(MonitorDataApiFunctions, kVarLenDataPos + uPayload);
  if (VxUInt8* p = creator.Bytes()) {
    std::memcpy(p + 4, &uPayload, 4);
    std::memcpy(p + kVarLenDataPos, in_pRecord, uRecord);
    VxUInt8* pWrite = p + kVarLenDataPos + uRecord;
    VxExternalSourceArraySerializer::Serialize(*pArray, pWrite);
  }
}
void Monitor_Api_Function_Event(VxQueuedMsg* in_pRecord) { Monitor_Api_Function_WithExternalSources(in_pRecord); }
void Monitor_Api_Function_SourcePluginAction(VxQueuedMsg* in_pRecord) {
  Monitor_Api_Function_WithExternalSources(in_pRecord);
}

// The speaker-volume vector, as many bytes as a vector of the record's channel count takes.
void Monitor_Api_Function_ListenerSpatialization(VxQueuedMsg* in_pRecord) {
  const VxQueuedMsg_ListenerSpatialization* pl = in_pRecord->Payload<VxQueuedMsg_ListenerSpatialization>();
  const VxReal32* pVolumes = pl->pVolumeOffsets.Get();
  if (!pVolumes) return Monitor_Api_Function_Base(in_pRecord);
  VxChannelConfig config;
  config.Deserialize(VX_LOAD_FIELD(pl->uChannelConfig));
  PostRecord(in_pRecord, pVolumes, VX::SpeakerVolumes::Vector::GetRequiredSize(config.uNumChannels));
}

void Monitor_Api_Function_SetSpeakerAngles(VxQueuedMsg* in_pRecord) {
  const VxQueuedMsg_SetSpeakerAngles* pl = in_pRecord->Payload<VxQueuedMsg_SetSpeakerAngles>();
  const VxReal32* pAngles = pl->pfSpeakerAngles.Get();
  if (!pAngles) return Monitor_Api_Function_Base(in_pRecord);
  PostRecord(in_pRecord, pAngles, 4u * VX_LOAD_FIELD(pl->uNumAngles));
}

void Monitor_Api_StartStopOutputCapture(VxQueuedMsg* in_pRecord) {
  const char* pszName = in_pRecord->Payload<VxQueuedMsg_StartStopCapture>()->pszFileName.Get();
  if (!pszName) return Monitor_Api_Function_Base(in_pRecord);
  PostRecord(in_pRecord, pszName, (VxUInt32)strlen(pszName) + 1);
}

void Monitor_Api_AddOutputCaptureMarker(VxQueuedMsg* in_pRecord) {
  const VxQueuedMsg_AddOutputCaptureMarker* pl = in_pRecord->Payload<VxQueuedMsg_AddOutputCaptureMarker>();
  const void* pData = pl->pData.Get();
  if (!pData) return Monitor_Api_Function_Base(in_pRecord);
  PostRecord(in_pRecord, pData, VX_LOAD_FIELD(pl->uSize));
}

// An extension that monitors its own records posts what it wants instead.
void Monitor_Api_Function_ApiExtension(VxQueuedMsg* in_pRecord) {
  VxQueuedMsg_ApiExtension* pl = in_pRecord->Payload<VxQueuedMsg_ApiExtension>();
  CVxAudioMgr::VxMsgQueueHandlers* pHandlers =
      g_pAudioMgr ? g_pAudioMgr->FindMsgQueueHandler(VX_LOAD_FIELD(pl->uKey)) : nullptr;
  if (pHandlers && pHandlers->fcnMonitor) {
    pHandlers->fcnMonitor(in_pRecord, in_pRecord->size);
    return;
  }
  Monitor_Api_Function_Base(in_pRecord);
}

}  // namespace

void VxMonitor::Monitor_Api_Function(VxQueuedMsg* in_pRecord) {
  VxMonitor* pMonitor = Get();
  if (!pMonitor || !in_pRecord) return;
  const VxUInt64 uFilter = pMonitor->GetNotifFilter();
  if (!(uFilter & TypeBit(MonitorDataApiFunctions))) return;
  if (!(uFilter & TypeBit(MonitorDataReserved53))) return Monitor_Api_Function_Base(in_pRecord);
  switch (in_pRecord->type) {
    case QueuedMsgType_Event: return Monitor_Api_Function_Event(in_pRecord);
    case QueuedMsgType_ListenerSpatialization: return Monitor_Api_Function_ListenerSpatialization(in_pRecord);
    case QueuedMsgType_PlaySourcePlugin: return Monitor_Api_Function_SourcePluginAction(in_pRecord);
    case QueuedMsgType_StartStopCapture: return Monitor_Api_StartStopOutputCapture(in_pRecord);
    case QueuedMsgType_AddOutputCaptureMarker: return Monitor_Api_AddOutputCaptureMarker(in_pRecord);
    case QueuedMsgType_SetSpeakerAngles: return Monitor_Api_Function_SetSpeakerAngles(in_pRecord);
    case QueuedMsgType_ApiExtension: return Monitor_Api_Function_ApiExtension(in_pRecord);
    default: return Monitor_Api_Function_Base(in_pRecord);
  }
}

namespace VxMonitorData {
namespace VxExternalSourceArraySerializer {

VxUInt32 GetSerializedSize(const VxExternalSourceArray& in_array) {
  VxUInt32 uSize = kArrayHeaderSize + kSourceSize * in_array.Count();
  for (VxUInt32 i = 0; i < in_array.Count(); ++i) uSize += 2u + NameLength(in_array.Item(i));
  return uSize;
}

void Serialize(const VxExternalSourceArray& in_array, VxUInt8*& io_pWrite) {
  const VxUInt32 n = in_array.Count();
  // The header and the first source as they lie; an array always has one.
  std::memcpy(io_pWrite, ArrayBytes(in_array), kArrayHeaderSize + kSourceSize);
  io_pWrite += kArrayHeaderSize + kSourceSize;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxExternalSourceInfo& source = in_array.Item(i);
    const VxUInt16 uLen = NameLength(source);
    std::memcpy(io_pWrite, &uLen, 2);
    io_pWrite += 2;
    if (uLen) std::memcpy(io_pWrite, source.szFile, uLen);
    io_pWrite += uLen;
    if (i + 1 < n) {
      std::memcpy(io_pWrite, &in_array.Item(i + 1), kSourceSize);
      io_pWrite += kSourceSize;
    }
  }
}

// The count of a header, or false when the data cannot hold that many sources (each takes at
// least its 32 bytes and a 2-byte name length).
bool ReadCount(const VxUInt8* in_pData, VxUInt32 in_uSize, VxUInt32& out_uCount) {
  if (!in_pData || in_uSize < kArrayHeaderSize) return false;
  std::memcpy(&out_uCount, in_pData + 4, 4);
  return out_uCount <= (in_uSize - kArrayHeaderSize) / (kSourceSize + 2);
}

VxUInt32 GetDeserializedSize(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VxUInt32 n;
  if (!ReadCount(in_pData, in_uSize, n)) return 0;
  return n ? kSourceSize * n + kArrayHeaderSize : kArrayHeaderSize + kSourceSize;
}

VXRESULT Deserialize(void* out_pArray, const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VxUInt32 n;
  if (!out_pArray || !ReadCount(in_pData, in_uSize, n)) return VX_Fail;
  if (n == 0) return VX_Success;
  VxUInt8* pOut = static_cast<VxUInt8*>(out_pArray);
  VxUInt32 uRead = 0;
  // Every source is whole before its name is read, so a failure frees only the names set so far.
  auto FreeNames = [&](VxUInt32 in_uSources) {
    for (VxUInt32 i = 0; i < in_uSources; ++i) {
      char* psz;
      std::memcpy(&psz, pOut + kArrayHeaderSize + kSourceSize * i + kFileNameOffset, sizeof(psz));
      if (psz) VxFree(VxMemID_Object, psz);
    }
  };
  std::memcpy(pOut, in_pData, kArrayHeaderSize + kSourceSize);
  const VxUInt32 uRefCount = 1;
  std::memcpy(pOut, &uRefCount, 4);
  uRead = kArrayHeaderSize + kSourceSize;
  for (VxUInt32 i = 0; i < n; ++i) {
    VxUInt8* pSource = pOut + kArrayHeaderSize + kSourceSize * i;
    char* pszName = nullptr;
    VxUInt16 uLen = 0;
    bool bOk = in_uSize - uRead >= 2;
    if (bOk) {
      std::memcpy(&uLen, in_pData + uRead, 2);
      uRead += 2;
      bOk = in_uSize - uRead >= uLen;
    }
    if (bOk && uLen) {
      pszName = static_cast<char*>(VxAlloc(VxMemID_Object, uLen));
      if (pszName) {
        std::memcpy(pszName, in_pData + uRead, uLen);
        pszName[uLen - 1] = 0;  // a name without its zero is cut, never read past
      }
    }
    std::memcpy(pSource + kFileNameOffset, &pszName, sizeof(pszName));
    if (!bOk) {
      FreeNames(i);
      return VX_Fail;
    }
    uRead += uLen;
    if (i + 1 < n) {
      if (in_uSize - uRead < kSourceSize) {
        FreeNames(i + 1);
        return VX_Fail;
      }
      std::memcpy(pSource + kSourceSize, in_pData + uRead, kSourceSize);
      uRead += kSourceSize;
    }
  }
  return VX_Success;
}

}  // namespace VxExternalSourceArraySerializer
}  // namespace VxMonitorData
