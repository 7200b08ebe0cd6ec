// Capture of audio into WAVE files: the capture manager (a process-wide singleton that makes one
// capture file per capture with a writer from its factory) and the capture file, which writes the
// standard header, the interleaved samples it is given and, at stop, the markers and the final
// sizes. Used by one output device or one plug-in at a time, on the audio thread; writes block on
// the writer's destination.
#pragma once

#include "base/VxArray.h"
#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "output/VxWaveHeader.h"

class IVxCaptureWriter;
class IVxCaptureWriterFactory;

// One output-capture marker (its own type: a voice marker, VxAudioMarker, is another record).
struct VxCaptureMarker {
  VxUInt32 dwCueID;       // 1-based, in order of addition
  VxUInt32 dwPosition;    // sample-frame position in the data
  char* strLabel;         // owned copy (category "Object")
  VxUInt32 dwLabelBytes;  // label size including its terminating zero
};

// Created by VxCaptureMgr::StartCapture (category "Object"); StopCapture deletes it.
class VxCaptureFile {
 public:
  // Takes ownership of the writer (destroyed at stop or with the file).
  explicit VxCaptureFile(IVxCaptureWriter* in_pWriter);
  ~VxCaptureFile();

  // Fills the standard header (the sample width follows from the format tag: 16-bit integers for
  // tag 1, 32-bit floats otherwise; in_uBitsPerSample is not used) and starts the writer with it.
  VXRESULT StartCapture(const char* in_pszFileName, VxUInt32 in_uSampleRate, VxUInt32 in_uBitsPerSample,
                        VxUInt32 in_formatTag, VxChannelConfig in_channelConfig);
  // Appends interleaved samples in the header's format; counted only when the writer took them.
  // VX_Fail without a writer or data. Blocks on the write.
  VXRESULT PassSampleData(const void* in_pData, VxUInt32 in_uSize);
  // A marker at the current frame; the label (in_uSize bytes, its zero included) is copied.
  // VX_Fail without a writer, VX_InsufficientMemory (marker dropped). Allocates.
  VXRESULT AddOutputCaptureMarker(const char* in_pszLabel, VxUInt32 in_uSize);
  // Writes the markers, then the final header over the first, closes and destroys the writer,
  // and deletes this file. The writer's StopCapture result (VX_Success without a writer).
  VXRESULT StopCapture();

  VxUInt32 DataBytes() const { return m_uDataBytes; }

 private:
  VxUInt32 BlockAlign() const;
  VxUInt32 WriteMarkers();

  VxFileParser::Header m_header;
  VxArray<VxCaptureMarker> m_markers;
  VxUInt32 m_uNumMarkers;
  VxUInt32 m_uDataBytes;
  IVxCaptureWriter* m_pWriter;  // owned until stop
};

class VxCaptureMgr {
 public:
  // The singleton, created on first use (thread-safe one-time initialisation).
  static VxCaptureMgr* Instance();

  // A started capture file (category "Object"), or null when no writer can be made or the file
  // cannot be created or started (nothing is left behind then). Allocates; blocks on the open.
  virtual VxCaptureFile* StartCapture(const char* in_pszFileName, VxUInt32 in_uSampleRate,
                                      VxUInt32 in_uBitsPerSample, VxUInt32 in_formatTag,
                                      VxChannelConfig in_channelConfig);
  // The factory later captures use; null goes back to the default file writer.
  void SetWriter(IVxCaptureWriterFactory* in_pFactory) { m_pWriterFactory = in_pFactory; }

 protected:
  VxCaptureMgr() : m_pWriterFactory(nullptr) {}
  virtual ~VxCaptureMgr() {}

 private:
  IVxCaptureWriterFactory* m_pWriterFactory;  // borrowed; null until used
};
