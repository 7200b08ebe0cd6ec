/*
 * Writes a capture to a file through one blocking stream, whose pointer doubles as the open flag:
 * null means closed. StartCapture opens the file and writes a header, data calls append after it,
 * and StopCapture rewinds to overwrite that header before closing. Failed starts reset the
 * pointer, so a later start can try again.
 */
#include "monitor/VxFileCaptureWriter.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "stream/IVxStreamMgr.h"

namespace {
constexpr VxInt8 kHeaderPriority = 100;
constexpr VxInt8 kDataPriority = 0;
}  // namespace

FileCaptureWriter::~FileCaptureWriter() {
  if (m_pStream) m_pStream->Destroy();
}

VXRESULT FileCaptureWriter::StartCapture(const char* in_pszFileName, void* in_pHeader, VxUInt32 in_uHeaderSize) {
  // A second start keeps the current file and ignores the new name and header.
  if (m_pStream) return VX_Success;
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  if (!pMgr || !in_pszFileName) return VX_Fail;
  VxFileSystemFlags flags;
  flags.uCompanyID = 0;
  flags.uCodecID = 1;
  VxFileOpenData openData(in_pszFileName, VX_OpenModeWriteOverwrite, &flags);
  VXRESULT eRes = pMgr->CreateStd(openData, m_pStream, true);
  if (eRes != VX_Success) {
    m_pStream = nullptr;
    return eRes;
  }
  m_pStream->SetStreamName(in_pszFileName);
  VxUInt32 uWritten = 0;
  eRes = m_pStream->Write(in_pHeader, in_uHeaderSize, true, kHeaderPriority, 0.0f, uWritten);
  if (eRes != VX_Success) {
    m_pStream->Destroy();
    m_pStream = nullptr;
  }
  return eRes;
}

VXRESULT FileCaptureWriter::StopCapture(void* in_pHeader, VxUInt32 in_uHeaderSize) {
  if (!m_pStream) return VX_Fail;
  // The final header should be the size of the first one: a larger one would overwrite the data
  // that follows it.
  VXRESULT eRes = m_pStream->SetPosition(0, VX_MoveBegin);
  if (eRes == VX_Success) {
    VxUInt32 uWritten = 0;
    eRes = m_pStream->Write(in_pHeader, in_uHeaderSize, true, kDataPriority, 0.0f, uWritten);
  }
  m_pStream->Destroy();
  m_pStream = nullptr;
  return eRes;
}

VXRESULT FileCaptureWriter::WriteGenericData(void* in_pData, VxUInt32 in_uSize) {
  if (!m_pStream) return VX_Fail;
  VxUInt32 uOutSize = 0;
  const VXRESULT eRes = m_pStream->Write(in_pData, in_uSize, true, kDataPriority, 0.0f, uOutSize);
  VX_ASSERT(eRes != VX_Success || uOutSize == in_uSize);
  return eRes;
}

// Pairs with the VxNew in CreateWriter, using the same memory category; the writer must not be
// touched afterwards.
void FileCaptureWriter::Destroy() { VxDelete(VxMemID_Object, this); }

FileCaptureWriterFactory* FileCaptureWriterFactory::Instance() {
  static FileCaptureWriterFactory s_instance;
  return &s_instance;
}

IVxCaptureWriter* FileCaptureWriterFactory::CreateWriter() { return VxNew(VxMemID_Object, FileCaptureWriter)(); }
