#include "output/VxCaptureMgr.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "monitor/VxFileCaptureWriter.h"
#include "output/VxCaptureWriter.h"

VxCaptureFile::VxCaptureFile(IVxCaptureWriter* in_pWriter)
    : m_uNumMarkers(0), m_uDataBytes(0), m_pWriter(in_pWriter) {
  memset(&m_header, 0, sizeof(m_header));
}

VxCaptureFile::~VxCaptureFile() {
  for (VxArray<VxCaptureMarker>::Iterator it = m_markers.Begin(); it != m_markers.End(); ++it)
    VxFree(VxMemID_Object, (*it).strLabel);
  m_markers.Term();
  if (m_pWriter) m_pWriter->Destroy();
}

VXRESULT VxCaptureFile::StartCapture(const char* in_pszFileName, VxUInt32 in_uSampleRate, VxUInt32 /*bits*/,
                                     VxUInt32 in_formatTag, VxChannelConfig in_channelConfig) {
  if (!m_pWriter) return VX_Fail;
  const VxUInt32 uSize =
      VxFileParser::FillHeader(in_uSampleRate, in_formatTag, VxFileParser::WAVEFORMATEX, in_channelConfig, m_header);
  return m_pWriter->StartCapture(in_pszFileName, m_header.bytes, uSize);
}

VXRESULT VxCaptureFile::PassSampleData(const void* in_pData, VxUInt32 in_uSize) {
  if (!m_pWriter || !in_pData) return VX_Fail;
  const VXRESULT eRes = m_pWriter->PassAudioData(const_cast<void*>(in_pData), in_uSize);
  if (eRes == VX_Success) m_uDataBytes += in_uSize;
  return eRes;
}

VxUInt32 VxCaptureFile::BlockAlign() const {
  return (VxUInt32)m_header.bytes[32] | ((VxUInt32)m_header.bytes[33] << 8);
}

VXRESULT VxCaptureFile::AddOutputCaptureMarker(const char* in_pszLabel, VxUInt32 in_uSize) {
  if (!m_pWriter) return VX_Fail;
  if (!in_pszLabel && in_uSize) return VX_InvalidParameter;
  char* pCopy = (char*)VxAlloc(VxMemID_Object, in_uSize ? in_uSize : 1);
  if (!pCopy) return VX_InsufficientMemory;
  if (in_uSize) memcpy(pCopy, in_pszLabel, in_uSize);
  const VxUInt32 uBlockAlign = BlockAlign();
  VxCaptureMarker marker;
  marker.dwPosition = uBlockAlign ? m_uDataBytes / uBlockAlign : 0;
  marker.dwCueID = m_uNumMarkers + 1;
  marker.strLabel = pCopy;
  marker.dwLabelBytes = in_uSize;
  if (!m_markers.AddLast(marker)) {
    VxFree(VxMemID_Object, pCopy);
    return VX_InsufficientMemory;
  }
  ++m_uNumMarkers;
  return VX_Success;
}

namespace {
void Put32(VxUInt8* out_p, VxUInt32 in_v) {
  out_p[0] = (VxUInt8)(in_v & 0xFF);
  out_p[1] = (VxUInt8)((in_v >> 8) & 0xFF);
  out_p[2] = (VxUInt8)((in_v >> 16) & 0xFF);
  out_p[3] = (VxUInt8)(in_v >> 24);
}
}  // namespace

// The "cue " chunk, then the "LIST"/"adtl" chunk of labels; returns the bytes they count for the
// RIFF size. Write results are not checked (a short write only shortens the marker data).
VxUInt32 VxCaptureFile::WriteMarkers() {
  const VxUInt32 n = m_uNumMarkers;
  VxUInt8 buf[24];
  Put32(buf + 0, 0x20657563);  // "cue "
  Put32(buf + 4, n * 24 + 4);
  Put32(buf + 8, n);
  m_pWriter->WriteGenericData(buf, 12);
  VxUInt32 uLabelTotal = 0;
  for (VxArray<VxCaptureMarker>::Iterator it = m_markers.Begin(); it != m_markers.End(); ++it) {
    const VxCaptureMarker& m = *it;
    Put32(buf + 0, m.dwCueID);
    Put32(buf + 4, m.dwPosition);
    memcpy(buf + 8, "data", 4);
    Put32(buf + 12, 0);
    Put32(buf + 16, 0);
    Put32(buf + 20, m.dwPosition);
    m_pWriter->WriteGenericData(buf, 24);
    uLabelTotal += (m.dwLabelBytes + 1) & ~1u;
  }
  memcpy(buf, "LIST", 4);
  Put32(buf + 4, uLabelTotal + n * 12 + 4);
  memcpy(buf + 8, "adtl", 4);
  m_pWriter->WriteGenericData(buf, 12);
  for (VxArray<VxCaptureMarker>::Iterator it = m_markers.Begin(); it != m_markers.End(); ++it) {
    const VxCaptureMarker& m = *it;
    memcpy(buf, "labl", 4);
    Put32(buf + 4, m.dwLabelBytes + 4);
    Put32(buf + 8, m.dwCueID);
    m_pWriter->WriteGenericData(buf, 12);
    if (m.dwLabelBytes) m_pWriter->WriteGenericData(m.strLabel, m.dwLabelBytes);
    if (m.dwLabelBytes & 1) {
      VxUInt8 zero = 0;
      m_pWriter->WriteGenericData(&zero, 1);
    }
  }
  return 12 + 24 * n + 12 + (12 * n + uLabelTotal);
}

VXRESULT VxCaptureFile::StopCapture() {
  if (!m_pWriter) return VX_Success;
  const VxUInt32 uMarkerBytes = m_uNumMarkers ? WriteMarkers() : 0;
  VxFileParser::SetStandardHeaderSizes(m_header, uMarkerBytes + m_uDataBytes + 60, m_uDataBytes);
  const VXRESULT eRes = m_pWriter->StopCapture(m_header.bytes, VxFileParser::kStandardHeaderSize);
  m_pWriter->Destroy();
  m_pWriter = nullptr;
  VxDelete(VxMemID_Object, this);
  return eRes;
}

VxCaptureMgr* VxCaptureMgr::Instance() {
  // Lives for the whole process: capture files may be stopped at any time.
  static VxCaptureMgr s_instance;
  return &s_instance;
}

VxCaptureFile* VxCaptureMgr::StartCapture(const char* in_pszFileName, VxUInt32 in_uSampleRate,
                                          VxUInt32 in_uBitsPerSample, VxUInt32 in_formatTag,
                                          VxChannelConfig in_channelConfig) {
  if (!m_pWriterFactory) m_pWriterFactory = FileCaptureWriterFactory::Instance();
  IVxCaptureWriter* pWriter = m_pWriterFactory->CreateWriter();
  if (!pWriter) return nullptr;
  VxCaptureFile* pFile = VxNew(VxMemID_Object, VxCaptureFile)(pWriter);
  if (!pFile) {
    pWriter->Destroy();
    return nullptr;
  }
  if (pFile->StartCapture(in_pszFileName, in_uSampleRate, in_uBitsPerSample, in_formatTag, in_channelConfig) !=
      VX_Success) {
    VxDelete(VxMemID_Object, pFile);  // destroys the writer
    return nullptr;
  }
  return pFile;
}
