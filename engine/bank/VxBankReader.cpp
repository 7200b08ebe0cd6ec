/*
 * Reads bytes in order from one source at a time, either a block of memory or a file stream, and
 * hides from the caller which it is. File data passes through two halves of one allocation that
 * Refill fills in turn, while a memory source uses the same byte counts but is read in place.
 * FillData copies bytes out, Skip passes over them and GetData lends a pointer to them. Init comes
 * first, then SetFile, the reads and CloseFile for each source, and Term last.
 */
#include "bank/VxBankReader.h"

#include "bank/VxBankCursor.h"

#include <cstdio>
#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxInitSettings.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/VxStreamMgr.h"

namespace {
constexpr VxUInt32 kDefaultReadBufferSize = 32768;
}

VXRESULT CVxBankReader::Init() {
  if (m_bIsInitDone) {
    VX_ASSERT(!m_bIsInitDone);
    return VX_PartialSuccess;
  }
  // Zero makes the first file open allocate the buffer, in FinalizeStreamInit.
  m_uBufferSize = 0;
  Reset();
  // A read's deadline is its size divided by this: 32768 bytes give 31.25. A throughput of 0 is
  // allowed and gives a deadline of 0.
  m_fThroughput = 1048.576f;
  m_priority = 50;
  m_bIsInitDone = true;
  return VX_Success;
}

void CVxBankReader::Term() {
  // The stream goes before the memory its reads fill. Both buffer pointers lie inside that one
  // block, so only the block is freed.
  CloseFile();
  if (m_pBufferBlock) VxFree(VxMemID_Object, m_pBufferBlock);
  m_pBufferBlock = nullptr;
  m_pBuffers[0] = m_pBuffers[1] = nullptr;
  m_uBufferSize = 0;
  m_bIsInitDone = false;
}

// Forgets the held bytes and the memory source, but leaves the stream and the buffer allocation
// alone. Opening a file does not clear the counts, so without this call (CloseFile makes it) bytes
// of the previous source would be served first.
void CVxBankReader::Reset() {
  VX_ASSERT(!m_pUserReadBuffer);
  m_pStreamReadBuffer = nullptr;
  m_uBufferedBytes[0] = m_uBufferedBytes[1] = 0;
  m_pMemoryFile = nullptr;
}

// Both values are checked before either is stored, so a refused call leaves the old settings in
// force.
VXRESULT CVxBankReader::SetBankLoadIOSettings(VxReal32 in_fThroughput, VxInt8 in_priority) {
  if (in_fThroughput < 0 || in_priority < 0 || in_priority > 100) {
    VX_ASSERT(!"Invalid bank I/O settings");
    return VX_InvalidParameter;
  }
  m_fThroughput = in_fThroughput;
  m_priority = in_priority;
  return VX_Success;
}

// The memory is borrowed, neither copied nor freed, and must outlive the reads and any pointer
// GetData returns into it. Its whole size becomes the held count of buffer 0; with no stream
// behind it, reading ends when that count reaches 0. Null gives an empty source.
VXRESULT CVxBankReader::SetFile(const void* in_pMemory, VxUInt32 in_uSize) {
  VX_ASSERT(m_pStream == nullptr && m_pMemoryFile == nullptr);
  m_pMemoryFile = static_cast<const VxUInt8*>(in_pMemory);
  m_uBufferedBytes[0] = in_pMemory ? in_uSize : 0;
  m_uBufferedBytes[1] = 0;
  m_uCurrentBuffer = 0;
  return VX_Success;
}

VXRESULT CVxBankReader::SetFile(const char* in_pszName, VxUInt32 in_fileID, VxUInt32 in_uPosition, VxUInt32 in_codecID,
                                void* in_pCookie, bool in_bLanguageSpecific) {
  VX_ASSERT(m_pStream == nullptr && m_pMemoryFile == nullptr);
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  if (!pMgr) return VX_StreamMgrNotInitialized;
  VxFileSystemFlags flags(0, in_codecID, 0, in_pCookie, in_bLanguageSpecific);
  flags.uDirectoryHash = in_fileID;
  char szName[260];
  VxFileOpenData open;
  if (in_pszName) {
    // Refused rather than cut short, as a shortened name could open a different file. The longest
    // name accepted has 258 characters.
    if (std::strlen(in_pszName) >= 259) return VX_InvalidParameter;
    std::snprintf(szName, sizeof szName, "%s", in_pszName);
    open = VxFileOpenData(szName, VX_OpenModeRead, &flags);
  } else {
    if (in_fileID == VX_INVALID_FILE_ID) return VX::RefuseBankContent("Bank load: a file to read with no name and no file ID");
    open = VxFileOpenData(in_fileID, VX_OpenModeRead, &flags);
  }
  VX::IVxStdStream* pStream = nullptr;
  VXRESULT eRes = pMgr->CreateStd(open, pStream, true);
  if (eRes != VX_Success) return eRes;
  // Owned from here on: if FinalizeStreamInit fails, the stream stays open until CloseFile, so the
  // caller closes after a failure too, as LoadSoundFromFile does.
  m_pStream = pStream;
  std::snprintf(m_szOpenName, sizeof m_szOpenName, "%s", in_pszName ? in_pszName : "");
  m_openFileID = in_fileID;
  m_openCodecID = in_codecID;
  char szStreamName[32];
  if (in_pszName)
    m_pStream->SetStreamName(in_pszName);
  else {
    std::snprintf(szStreamName, sizeof szStreamName, "FileID: %u", in_fileID);
    m_pStream->SetStreamName(szStreamName);
  }
  return FinalizeStreamInit(in_uPosition);
}

// Rebuilds the open request from the name, file ID and codec ID that SetFile kept. With no stream
// open, which includes a memory source, the result is an empty string.
void CVxBankReader::GetFilePaths(char* out_pszPaths, VxInt32 in_iSize) {
  if (!out_pszPaths || in_iSize <= 0) return;
  out_pszPaths[0] = 0;
  if (!m_pStream) return;
  VxStreamInfo info;
  m_pStream->GetInfo(info);
  VxFileSystemFlags flags(0, m_openCodecID, 0, nullptr, info.bIsLanguageSpecific);
  flags.uDirectoryHash = m_openFileID;
  VxAsyncFileOpenData open;
  if (m_szOpenName[0]) {
    open.pszFileName = m_szOpenName;
    open.fileID = VX_INVALID_FILE_ID;
  } else {
    open.pszFileName = nullptr;
    open.fileID = m_openFileID;
  }
  open.eOpenMode = VX_OpenModeRead;
  open.pFlags = &flags;
  VX::StreamMgr::OutputSearchedPaths(VX_Success, open, out_pszPaths, in_iSize);
}

VXRESULT CVxBankReader::FinalizeStreamInit(VxUInt32 in_uPosition) {
  m_uBlockSize = m_pStream->GetBlockSize();
  // Refill and FillData take remainders by the block size, so zero would be a division by zero.
  if (m_uBlockSize == 0) {
    VX_ASSERT(!"Invalid IO block size");
    return VX_Fail;
  }
  // The buffer is kept from file to file and replaced only when a stream's block is larger than
  // it, so it can always take at least one whole block.
  if (m_uBufferSize < m_uBlockSize) {
    if (m_pBufferBlock) VxFree(VxMemID_Object, m_pBufferBlock);
    m_pBufferBlock = nullptr;
    VxUInt32 uWanted = g_settings.uBankReadBufferSize ? g_settings.uBankReadBufferSize : kDefaultReadBufferSize;
    m_uBufferSize = uWanted > m_uBlockSize ? uWanted : m_uBlockSize;
    m_pBufferBlock = static_cast<VxUInt8*>(VxAllocAligned(VxMemID_Object, 2 * (size_t)m_uBufferSize, 32));
    if (!m_pBufferBlock) {
      // Back to zero, so that the next open tries the allocation again instead of using a null
      // buffer.
      m_uBufferSize = 0;
      return VX_InsufficientMemory;
    }
  }
  m_pBuffers[0] = m_pBufferBlock;
  m_pBuffers[1] = m_pBufferBlock + m_uBufferSize;
  m_uCurrentBuffer = 0;
  m_pStreamReadBuffer = m_pBuffers[0];
  if (in_uPosition != 0 && m_pStream->SetPosition(in_uPosition, VX_MoveBegin) != VX_Success) return VX_BankReadError;
  return VX_Success;
}

VXRESULT CVxBankReader::CloseFile() {
  if (m_pStream) {
    m_pStream->Cancel();
    m_pStream->Destroy();
    m_pStream = nullptr;
  }
  m_pMemoryFile = nullptr;
  // Has to come before Reset, which asserts that no such buffer is left.
  if (m_pUserReadBuffer) ReleaseData();
  Reset();
  return VX_Success;
}

// Called once the current buffer is drained, so at most one buffer holds bytes. Switching to the
// other one keeps a pointer that GetData lent from the old buffer intact through one refill. A
// short read is a success, and 0 bytes means the end of the file.
VXRESULT CVxBankReader::Refill(VxUInt32& out_uRead) {
  out_uRead = 0;
  // Whole blocks only: a buffer of 32768 with blocks of 3000 asks for 30000.
  const VxUInt32 uReq = m_uBufferSize - m_uBufferSize % m_uBlockSize;
  m_uCurrentBuffer ^= 1;
  VxUInt32 uRead = 0;
  const VxReal32 fDeadline = m_fThroughput > 0 ? (VxReal32)uReq / m_fThroughput : 0.f;
  VXRESULT eRes = m_pStream->Read(m_pBuffers[m_uCurrentBuffer], uReq, true, m_priority, fDeadline, uRead);
  if (eRes != VX_Success || m_pStream->GetStatus() == VX_StmStatusError) return VX_BankReadError;
  if (uRead > uReq) return VX_BankReadError;  // a hook that claims more than it was asked for
  m_uBufferedBytes[m_uCurrentBuffer] = uRead;
  m_pStreamReadBuffer = m_pBuffers[m_uCurrentBuffer];
  out_uRead = uRead;
  return VX_Success;
}

// Reaching the end of the source is not an error here: the result is VX_Success with out_uRead
// below in_uSize, so callers must compare the two or use FillDataEx.
VXRESULT CVxBankReader::FillData(void* out_pDest, VxUInt32 in_uSize, VxUInt32& out_uRead) {
  VxUInt8* pDest = static_cast<VxUInt8*>(out_pDest);
  VxUInt32 uDone = 0;
  out_uRead = 0;
  while (uDone < in_uSize) {
    VxUInt32& held = m_uBufferedBytes[m_uCurrentBuffer];
    if (held) {
      const VxUInt32 n = held < in_uSize - uDone ? held : in_uSize - uDone;
      if (m_pMemoryFile) {
        std::memcpy(pDest + uDone, m_pMemoryFile, n);
        m_pMemoryFile += n;
      } else {
        std::memcpy(pDest + uDone, m_pStreamReadBuffer, n);
        m_pStreamReadBuffer += n;
      }
      held -= n;
      uDone += n;
      continue;
    }
    if (!m_pStream) break;
    const VxUInt32 uRemaining = in_uSize - uDone;
    // With a 32768 buffer, 2048 blocks and nothing held, a request for 100000 reads 98304 bytes
    // directly; the last 1696 come through Refill, and what else it read stays held for the next
    // call.
    if (uRemaining >= m_uBufferSize && uRemaining >= m_uBlockSize) {
      // A large remainder goes straight into the destination.
      const VxUInt32 uReq = uRemaining - uRemaining % m_uBlockSize;
      VxUInt32 uRead = 0;
      const VxReal32 fDeadline = m_fThroughput > 0 ? (VxReal32)uReq / m_fThroughput : 0.f;
      if (m_pStream->Read(pDest + uDone, uReq, true, m_priority, fDeadline, uRead) != VX_Success ||
          m_pStream->GetStatus() != VX_StmStatusCompleted || uRead > uReq) {
        out_uRead = uDone;
        return VX_BankReadError;
      }
      uDone += uRead;
      if (uRead == 0) break;
      continue;
    }
    VxUInt32 uRead = 0;
    if (Refill(uRead) != VX_Success) {
      out_uRead = uDone;
      return VX_BankReadError;
    }
    if (uRead == 0) break;
  }
  out_uRead = uDone;
  return VX_Success;
}

VXRESULT CVxBankReader::FillDataEx(void* out_pDest, VxUInt32 in_uSize) {
  VxUInt32 uRead = 0;
  VXRESULT eRes = FillData(out_pDest, in_uSize, uRead);
  if (eRes == VX_Success && uRead != in_uSize) eRes = VX_BankReadError;
  return eRes;
}

// A memory source that runs out returns VX_Success with a short out_uSkipped, while a file that
// runs out returns VX_BankReadError.
VXRESULT CVxBankReader::Skip(VxUInt32 in_uSize, VxUInt32& out_uSkipped) {
  out_uSkipped = 0;
  while (out_uSkipped < in_uSize) {
    VxUInt32& held = m_uBufferedBytes[m_uCurrentBuffer];
    if (held) {
      const VxUInt32 n = held < in_uSize - out_uSkipped ? held : in_uSize - out_uSkipped;
      if (m_pMemoryFile)
        m_pMemoryFile += n;
      else
        m_pStreamReadBuffer += n;
      held -= n;
      out_uSkipped += n;
      continue;
    }
    if (!m_pStream) return VX_Success;
    // Move the stream past the rest, then check that the file really holds it.
    const VxUInt32 uLeft = in_uSize - out_uSkipped;
    bool bEnd = false;
    const VxUInt64 uPos = m_pStream->GetPosition(&bEnd);
    VxStreamInfo info;
    m_pStream->GetInfo(info);
    const VxUInt64 uFileSize = info.uSize;
    const VxUInt64 uCanSkip = uPos < uFileSize ? uFileSize - uPos : 0;
    // Capped at the end of the file. Skipping 100 with 30 held and 50 left in the stream moves 50,
    // reports 80 and fails.
    const VxUInt32 uMove = uCanSkip < uLeft ? (VxUInt32)uCanSkip : uLeft;
    if (uMove && m_pStream->SetPosition(uMove, VX_MoveCurrent) != VX_Success) {
      VX_ASSERT(!"Bank load: End of file unexpectedly reached");
      return VX_BankReadError;
    }
    out_uSkipped += uMove;
    return uMove == uLeft ? VX_Success : VX_BankReadError;
  }
  return VX_Success;
}

// The stream's position is already past the buffered bytes, so these are added to what the file
// has left. False means the position lies beyond the file's size.
bool CVxBankReader::RemainingBytes(VxUInt64& out_uBytes) const {
  out_uBytes = m_uBufferedBytes[0] + (VxUInt64)m_uBufferedBytes[1];
  if (!m_pStream) return true;
  bool bEnd = false;
  const VxUInt64 uPos = m_pStream->GetPosition(&bEnd);
  VxStreamInfo info;
  m_pStream->GetInfo(info);
  if (info.uSize < uPos) return false;
  out_uBytes += info.uSize - uPos;
  return true;
}

// The pointer leads into the source memory or the read buffer when enough bytes are held there,
// otherwise into a separate allocation. Only one such allocation can exist, so ReleaseData must be
// called before the next GetData.
const VxUInt8* CVxBankReader::GetData(VxUInt32 in_uSize) {
  VX_ASSERT(m_pStreamReadBuffer != nullptr || m_pMemoryFile != nullptr);
  VX_ASSERT(!m_pUserReadBuffer);
  if (m_pUserReadBuffer) return nullptr;
  VxUInt32& held = m_uBufferedBytes[m_uCurrentBuffer];
  if (m_pMemoryFile) {
    if (held < in_uSize) return nullptr;
    const VxUInt8* p = m_pMemoryFile;
    m_pMemoryFile += in_uSize;
    held -= in_uSize;
    return p;
  }
  if (!m_pStream) return nullptr;
  if (held >= in_uSize) {
    const VxUInt8* p = m_pStreamReadBuffer;
    m_pStreamReadBuffer += in_uSize;
    held -= in_uSize;
    return p;
  }
  // Keep the alignment the bytes have in the file buffer.
  const VxUInt32 uMisalign = held % 32;
  const size_t uAlloc = (size_t)in_uSize + (uMisalign ? 31 : 0);
  m_pUserReadBuffer = static_cast<VxUInt8*>(VxAllocAligned(VxMemID_Object, uAlloc ? uAlloc : 1, 32));
  if (!m_pUserReadBuffer) return nullptr;
  // With 5 bytes held the data starts at offset 27: those 5 fill up to offset 32, and the bytes
  // read after them begin on a 32-byte boundary.
  VxUInt8* pData = m_pUserReadBuffer + (uMisalign ? 32 - uMisalign : 0);
  VxUInt32 uRead = 0;
  if (FillData(pData, in_uSize, uRead) != VX_Success || uRead != in_uSize) {
    ReleaseData();
    return nullptr;
  }
  return pData;
}

// Does nothing for pointers into the read buffer or source memory, so it can follow any GetData.
void CVxBankReader::ReleaseData() {
  if (m_pUserReadBuffer) VxFree(VxMemID_Object, m_pUserReadBuffer);
  m_pUserReadBuffer = nullptr;
}
