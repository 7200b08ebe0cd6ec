// FileCaptureWriter: the default capture writer, which writes a capture into a file opened through
// the stream manager (so that the game's low-level I/O hook decides where files go). Every write
// is blocking; used by one capture at a time, on the thread that drives the capture.
#pragma once

#include "output/VxCaptureWriter.h"

namespace VX {
class IVxStdStream;
}

class FileCaptureWriter : public IVxCaptureWriter {
 public:
  FileCaptureWriter() : m_pStream(nullptr) {}

  // Opens the file for writing (synchronous open) and writes the header; a failed header write
  // closes it again. The last result; VX_Success at once when a file is already open.
  VXRESULT StartCapture(const char* in_pszFileName, void* in_pHeader, VxUInt32 in_uHeaderSize) override;
  // Writes the header again at the start of the file, then closes it (also when that fails).
  VXRESULT StopCapture(void* in_pHeader, VxUInt32 in_uHeaderSize) override;
  VXRESULT PassAudioData(void* in_pData, VxUInt32 in_uSize) override { return WriteGenericData(in_pData, in_uSize); }
  // VX_Fail when no file is open.
  VXRESULT WriteGenericData(void* in_pData, VxUInt32 in_uSize) override;
  void Destroy() override;

  ~FileCaptureWriter() override;  // closes the file if open; use Destroy

 private:
  VX::IVxStdStream* m_pStream;  // owned while open
};

class FileCaptureWriterFactory : public IVxCaptureWriterFactory {
 public:
  static FileCaptureWriterFactory* Instance();
  // A new writer (category "Object"), or null when out of memory.
  IVxCaptureWriter* CreateWriter() override;
};
