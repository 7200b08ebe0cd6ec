// CVxBankReader: the sequential byte source of a bank load, over the game's memory or over a
// standard stream of the stream manager (read half a buffer at a time). Copy reads (FillData),
// skips, and in-place views of the next bytes (GetData / ReleaseData). Owned by the bank manager;
// used by one load at a time on the bank thread (or the caller's). The stream reads block.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/IVxStreamMgr.h"

class CVxBankReader {
 public:
  CVxBankReader() {}
  ~CVxBankReader() { Term(); }

  // VX_PartialSuccess when already initialised.
  VXRESULT Init();
  // Closes, frees the buffer block.
  void Term();
  void Reset();

  // VX_InvalidParameter for a negative throughput or a priority outside 0..100.
  VXRESULT SetBankLoadIOSettings(VxReal32 in_fThroughput, VxInt8 in_priority);

  // Reads in_uSize bytes at in_pMemory (the caller keeps them alive until CloseFile).
  VXRESULT SetFile(const void* in_pMemory, VxUInt32 in_uSize);
  // Opens a file by name (when not null) or ID through the stream manager, synchronously.
  // VX_InvalidParameter for a name of 259 characters or more. Allocates the buffer block.
  VXRESULT SetFile(const char* in_pszName, VxUInt32 in_fileID, VxUInt32 in_uPosition, VxUInt32 in_codecID,
                   void* in_pCookie, bool in_bLanguageSpecific);
  VXRESULT CloseFile();

  // Copies up to in_uSize bytes; out_uRead tells how many. VX_BankReadError on a stream error.
  VXRESULT FillData(void* out_pDest, VxUInt32 in_uSize, VxUInt32& out_uRead);
  // The same; fewer bytes than asked is VX_BankReadError.
  VXRESULT FillDataEx(void* out_pDest, VxUInt32 in_uSize);
  VXRESULT Skip(VxUInt32 in_uSize, VxUInt32& out_uSkipped);
  // The next in_uSize bytes in place (or in a temporary buffer for streams); null when fewer
  // remain or memory fails. Every GetData is followed by ReleaseData.
  const VxUInt8* GetData(VxUInt32 in_uSize);
  void ReleaseData();

  // The bytes the source still holds (buffered and not yet read from the file); false when the
  // stream cannot tell. Lets a load refuse a size from the file before allocating for it.
  bool RemainingBytes(VxUInt64& out_uBytes) const;

  bool IsMemory() const { return m_pMemoryFile != nullptr; }
  // Where the open file lies: the path(s) its open tries, as the stream manager's hooks write
  // them ("; " between two), from the language folder on only when the file was found there.
  // Empty for a memory source, before SetFile and after CloseFile. Takes the hooks' path locks.
  void GetFilePaths(char* out_pszPaths, VxInt32 in_iSize);
  // The reader's position in the memory source (for in-place loads).
  const VxUInt8* MemoryPosition() const { return m_pMemoryFile; }
  VxUInt32 BufferSize() const { return m_uBufferSize; }

 private:
  VXRESULT FinalizeStreamInit(VxUInt32 in_uPosition);
  // Refills the current half from the stream; the bytes read (0 at the end of the file).
  VXRESULT Refill(VxUInt32& out_uRead);

  VxUInt8* m_pBuffers[2] = {nullptr, nullptr};
  VxUInt8* m_pStreamReadBuffer = nullptr;
  VxUInt32 m_uBufferedBytes[2] = {0, 0};
  VxUInt32 m_uCurrentBuffer = 0;
  VxUInt32 m_uBufferSize = 0;
  VxUInt8* m_pBufferBlock = nullptr;
  VxUInt32 m_uBlockSize = 0;
  VxUInt8* m_pUserReadBuffer = nullptr;
  VX::IVxStdStream* m_pStream = nullptr;
  // What the open asked for (name empty for an open by ID), for GetFilePaths.
  char m_szOpenName[260] = "";
  VxUInt32 m_openFileID = 0;
  VxUInt32 m_openCodecID = 0;
  VxReal32 m_fThroughput = 1048.576f;
  VxInt8 m_priority = 50;
  const VxUInt8* m_pMemoryFile = nullptr;
  bool m_bIsInitDone = false;
};
