// IVxCaptureWriter: where a capture file's bytes go (a header first, the audio, the final header
// again at stop), and the factory that makes one writer per capture. The default writer writes a
// file through the stream manager (FileCaptureWriter); an integration may install another.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

class IVxCaptureWriter {
 public:
  // Opens the destination and writes the header. VX_Success at once when it is already open.
  virtual VXRESULT StartCapture(const char* in_pszFileName, void* in_pHeader, VxUInt32 in_uHeaderSize) = 0;
  // Writes the final header over the first one and closes. VX_Fail when nothing is open.
  virtual VXRESULT StopCapture(void* in_pHeader, VxUInt32 in_uHeaderSize) = 0;
  virtual VXRESULT PassAudioData(void* in_pData, VxUInt32 in_uSize) = 0;
  virtual VXRESULT WriteGenericData(void* in_pData, VxUInt32 in_uSize) = 0;
  // Closes what is open and frees the writer.
  virtual void Destroy() = 0;

 protected:
  virtual ~IVxCaptureWriter() {}
};

class IVxCaptureWriterFactory {
 public:
  // A new writer, or null when it cannot be made.
  virtual IVxCaptureWriter* CreateWriter() = 0;

 protected:
  virtual ~IVxCaptureWriterFactory() {}
};
