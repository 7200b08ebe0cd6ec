/*
 * Records the monitor's item stream in a file through one sink that batches in memory.
 * VxMonitor::StartProfilerCapture opens the stream and builds the sink, whose constructor puts the
 * header into the batch first and registers last, so that the header precedes the recap. After
 * that MonitorNotification appends records, and WriteBatch empties the batch whenever it has
 * reached 16384 bytes and a last time in Close. A failure on the way does not stop the capture;
 * the first one is kept and StopProfilerCapture returns it.
 */
#include "monitor/VxLocalProfilerCaptureSink.h"

#include <cstring>

#include "base/VxArray.h"
#include "bus/VxBus.h"
#include "comm/VxCommunicationDefines.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/IVxStreamMgr.h"

namespace {

void PutWord(VxUInt8* in_p, VxUInt32 in_uValue, bool in_bSwap) {
  if (in_bSwap) in_uValue = __builtin_bswap32(in_uValue);
  std::memcpy(in_p, &in_uValue, 4);
}

// The meter data every mixing bus reports while a capture runs.
constexpr VxUInt8 kCaptureMeterDataTypes = 1;

void WatchMixingBusMeters() {
  VxMonitor* pMonitor = VxMonitor::Get();
  if (!pMonitor || !g_pIndex) return;
  VxArray<VxMonitorData::MeterWatch, const VxMonitorData::MeterWatch&, VxArrayAllocatorNoAlign<VxMemID_Profiler>> watches;
  {
    // The bus index is read inside this block only, so its lock is released again before the
    // monitor is called.
    CVxIndexBase& busses = g_pIndex->GetBusses();
    AutoIndexReadLock lock(busses);
    for (auto it = busses.Map().Begin(); it != busses.Map().End(); ++it) {
      const CVxBus* pBus = static_cast<const CVxBus*>(*it);
      // A bus that cannot be added to the list is not metered; the capture goes on.
      if (pBus->IsMixingBus()) watches.AddLast(VxMonitorData::MeterWatch{pBus->ID(), 0, kCaptureMeterDataTypes});
    }
  }
  pMonitor->SetMeterWatches(watches.Data(), watches.Length());
  watches.Term();
}

}  // namespace

void VxLocalProfilerCaptureSink::BuildHeader(VxUInt8 (&out_header)[kHeaderSize], const char* in_pszPlatformName) {
  std::memset(out_header, 0, sizeof out_header);
  const bool bSwap = CommunicationDefines::NeedEndianSwap(CommunicationDefines::g_eConsoleType);
  // Only the three words depend on the byte order. The name fills bytes 12 to 139, the single byte
  // at 140 has no order, and bytes 141 to 144 stay zero from the memset.
  PutWord(out_header + 0, 3, bSwap);
  PutWord(out_header + 4, CommunicationDefines::kProtocolVersion, bSwap);
  PutWord(out_header + 8, CommunicationDefines::g_eConsoleType, bSwap);
  // A name of 128 bytes or more fills the field without a terminator.
  if (in_pszPlatformName) std::strncpy(reinterpret_cast<char*>(out_header + 12), in_pszPlatformName, kPlatformNameSize);
  out_header[140] = 64;
}

VxLocalProfilerCaptureSink::VxLocalProfilerCaptureSink(VX::IVxStdStream* in_pStream) : m_pStream(in_pStream) {
  VxUInt8 header[kHeaderSize];
  BuildHeader(header, g_pszCustomPlatformName);
  VxInt32 written = 0;
  if (!m_serializer.GetWriter().WriteBytes(header, (VxInt32)kHeaderSize, written)) NoteFailure(VX_InsufficientMemory);
  WatchMixingBusMeters();
  // Register delivers the whole recap before it returns, so MonitorNotification already runs on
  // this object during construction. The stream, the batch and the header must therefore be ready
  // by this line.
  if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->Register(this, ~0ULL);
}

VxLocalProfilerCaptureSink::~VxLocalProfilerCaptureSink() { Close(); }

VXRESULT VxLocalProfilerCaptureSink::Close() {
  if (!m_pStream) return m_eFirstFailure;
  if (VxMonitor* pMonitor = VxMonitor::Get()) {
    // What was queued before the stop belongs in the capture.
    pMonitor->DispatchAll();
    pMonitor->Unregister(this);
  }
  // No notification can add to the batch once the sink is unregistered, so this write is the last.
  // The null stream then marks the capture as closed, and a second Close, such as the
  // destructor's, only returns the kept result.
  WriteBatch();
  m_pStream->Destroy();
  m_pStream = nullptr;
  return m_eFirstFailure;
}

void VxLocalProfilerCaptureSink::MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize,
                                                     bool /*in_bForReal*/) {
  if (!m_serializer.Put(&in_rItem, in_uSize)) NoteFailure(VX_InsufficientMemory);
  // The test follows the append, so a batch ends on a whole record: 16300 bytes plus a 4-byte size
  // and a 100-byte item make 16404, all written together.
  if (m_serializer.GetWrittenSize() >= kFlushThreshold) WriteBatch();
}

void VxLocalProfilerCaptureSink::WriteBatch() {
  const VxUInt32 uSize = m_serializer.GetWrittenSize();
  if (uSize == 0 || !m_pStream) return;
  VxUInt32 uWritten = 0;
  const VXRESULT eRes = m_pStream->Write(m_serializer.GetWrittenBytes(), uSize, true, kWritePriority, 0.0f, uWritten);
  // A full disk must not pass for a good capture: the first failure is kept for the stop.
  if (eRes != VX_Success)
    NoteFailure(eRes);
  else if (uWritten != uSize)
    NoteFailure(VX_Fail);
  // Emptied after a failed write too; the batch is not tried again and does not grow while the
  // stream keeps refusing.
  m_serializer.GetWriter().Clear();
}

// ---- The monitor's capture calls ----------------------------------------------------------------

VXRESULT VxMonitor::StartProfilerCapture(const char* in_pszFileName) {
  if (m_pProfilerCapture) return VX_AlreadyConnected;
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  if (!pMgr || !in_pszFileName) return VX_Fail;
  VxFileSystemFlags flags;
  flags.uCompanyID = VXCOMPANYID_CORVANE;
  flags.uCodecID = VX_CODECID_PROFILERCAPTURE;
  flags.bIsLanguageSpecific = false;
  VxFileOpenData openData(in_pszFileName, VX_OpenModeWriteOverwrite, &flags);
  VX::IVxStdStream* pStream = nullptr;
  const VXRESULT eRes = pMgr->CreateStd(openData, pStream, true);
  if (eRes != VX_Success) return eRes;
  pStream->SetStreamName(in_pszFileName);
  VxLocalProfilerCaptureSink* pSink = VxNew(VxMemID_Profiler, VxLocalProfilerCaptureSink(pStream));
  if (!pSink) {
    pStream->Destroy();
    return VX_InsufficientMemory;
  }
  m_pProfilerCapture = pSink;
  return VX_Success;
}

VXRESULT VxMonitor::StopProfilerCapture() {
  VxLocalProfilerCaptureSink* pSink = m_pProfilerCapture;
  if (!pSink) return VX_Fail;
  // The result has to be fetched here, because the destructor also closes but drops what Close
  // returns.
  const VXRESULT eRes = pSink->Close();
  m_pProfilerCapture = nullptr;
  VxDelete(VxMemID_Profiler, pSink);
  return eRes;
}
