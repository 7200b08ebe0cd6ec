/*
 * Keeps a list of files being recorded and moves their audio from memory to standard streams in
 * the background. Record appends bytes to a file's blocks, and Process, run from the global
 * callback, takes each file through three states: idle, block write pending, header rewrite
 * pending. ReleaseStream only marks a file; Process then drains its blocks, rewrites the header
 * and destroys the stream. Execute and RemoveEffect can delete the manager itself, so a caller
 * must not use its pointer after either without asking for the instance again.
 */
#include "plugins/effects/recorder/VxRecorderManager.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/recorder/VxRecorderFXParams.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "stream/IVxStreamMgr.h"

CVxRecorderManager* CVxRecorderManager::pInstance = nullptr;

namespace {
constexpr VxUInt32 kPcm = 1;
constexpr VxInt8 kWritePriority = 50;

inline void PutU32(VxUInt8* out_p, VxUInt32 in_u) { std::memcpy(out_p, &in_u, 4); }
}  // namespace

// One file in progress. A block stays in ppBlocks while the stream writes from it, so Record can
// append behind it meanwhile; growing the array moves the pointers, not the blocks.
struct CVxRecorderManager::StreamData {
  StreamData* pNext = nullptr;
  VX::IVxStdStream* pStream = nullptr;  // owned
  VxUInt8** ppBlocks = nullptr;         // filled blocks, oldest first
  VxUInt32 uNumBlocks = 0;
  VxUInt32 uBlockCapacity = 0;
  VxUInt32 uFill = 0;  // bytes in the last block; 0: a new block is needed
  VxUInt8* pSpare = nullptr;
  VxFileParser::Header header;
  VxUInt32 uHeaderSize = 0;
  VxUInt32 uDataSize = 0;
  VxUInt32 uByteRate = 1;
  VxUInt32 eState = 0;  // 0 idle, 1 block write pending, 2 header rewrite pending
  bool bReleased = false;
  bool bFinished = false;

  // The header's sizes as they stand (the media form's data size sits at 48, the standard's at 64).
  void SetSizes(VxUInt32 in_uRiff, VxUInt32 in_uData) {
    PutU32(header.bytes + 4, in_uRiff);
    PutU32(header.bytes + uHeaderSize - 4, in_uData);
  }
};

// The allocator matters only to the call that creates the instance; later calls get the existing
// one whatever they pass.
CVxRecorderManager* CVxRecorderManager::Instance(VX::IVxPluginMemAlloc* in_pAllocator) {
  VX_ASSERT(in_pAllocator);
  if (!pInstance && in_pAllocator)
    pInstance = VX::FX::VxFxNew<CVxRecorderManager>(in_pAllocator, __FILE__, __LINE__, in_pAllocator);
  return pInstance;
}

void CVxRecorderManager::BehavioralExtension(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation in_eLocation, void*) {
  if (pInstance) pInstance->Execute(in_eLocation);
}

CVxRecorderManager::StreamData* CVxRecorderManager::Find(VX::IVxStdStream* in_pStream) const {
  for (StreamData* p = m_pFirst; p; p = p->pNext)
    if (p->pStream == in_pStream) return p;
  return nullptr;
}

VxUInt32 CVxRecorderManager::NumStreams() const {
  VxUInt32 n = 0;
  for (StreamData* p = m_pFirst; p; p = p->pNext) ++n;
  return n;
}

bool CVxRecorderManager::AddStream(VX::IVxStdStream* in_pStream, VxChannelConfig in_config, VxUInt32 in_uSampleRate,
                                   VxInt16 in_iFormat) {
  StreamData* p = VX::FX::VxFxNew<StreamData>(m_pAllocator, __FILE__, __LINE__);
  if (!p) return false;
  p->pStream = in_pStream;
  // The entry is linked before the header is recorded, because Record looks its file up in this
  // list.
  p->pNext = m_pFirst;
  m_pFirst = p;
  VX_ASSERT(in_iFormat == VxRecorderFileFormat_WAV || in_iFormat == VxRecorderFileFormat_VXM);
  const VxUInt32 eForm = in_iFormat == VxRecorderFileFormat_WAV ? VxFileParser::WAVEFORMATEX : VxFileParser::VXM;
  p->uHeaderSize = VxFileParser::FillHeader(in_uSampleRate, kPcm, eForm, in_config, p->header);
  p->uByteRate = in_config.uNumChannels * 2 * in_uSampleRate;
  // Write divides by the byte rate, so zero channels or a zero sample rate must not leave it at 0.
  if (p->uByteRate == 0) p->uByteRate = 1;
  p->SetSizes(0xFFFFFFFF, 0xFFFFFFFF);  // what a reader sees until the file is complete
  // Record copies the header into the first block before it updates the sizes in p->header, so the
  // block keeps the 0xFFFFFFFF values.
  if (!Record(in_pStream, p->header.bytes, p->uHeaderSize)) {
    // The entry is still the list's head here, so unlinking it needs no search.
    m_pFirst = p->pNext;
    Finish(p);  // frees what the header took; the stream stays the caller's
    return false;
  }
  // Record counted the header's own bytes as data; the count restarts so that it covers audio
  // alone.
  p->uDataSize = 0;
  p->SetSizes(0, 0);
  return true;
}

// When this fails partway through a long input, the bytes already copied stay in the file and in
// its sizes.
bool CVxRecorderManager::Record(VX::IVxStdStream* in_pStream, const void* in_pData, VxUInt32 in_uSize) {
  StreamData* p = Find(in_pStream);
  if (!p) return false;
  const VxUInt8* pIn = static_cast<const VxUInt8*>(in_pData);
  while (in_uSize) {
    // A fill of 0 means either that there is no block yet or that the last one is exactly full;
    // both call for another block.
    if (p->uFill == 0) {
      VxUInt8* pBlock = p->pSpare;
      if (!pBlock) pBlock = static_cast<VxUInt8*>(m_pAllocator->Malloc(kBlockSize, __FILE__, __LINE__));
      if (!pBlock) return false;
      if (p->uNumBlocks == p->uBlockCapacity) {
        const VxUInt32 uNew = p->uBlockCapacity ? p->uBlockCapacity * 2 : 4;
        VxUInt8** pp = static_cast<VxUInt8**>(m_pAllocator->Malloc(uNew * sizeof(VxUInt8*), __FILE__, __LINE__));
        if (!pp) {
          // A new block belongs to nobody yet and is freed here, while the spare still belongs to
          // the file.
          if (pBlock != p->pSpare) m_pAllocator->Free(pBlock);
          return false;
        }
        if (p->ppBlocks) {
          std::memcpy(pp, p->ppBlocks, p->uNumBlocks * sizeof(VxUInt8*));
          m_pAllocator->Free(p->ppBlocks);
        }
        p->ppBlocks = pp;
        p->uBlockCapacity = uNew;
      }
      if (pBlock == p->pSpare) p->pSpare = nullptr;
      p->ppBlocks[p->uNumBlocks++] = pBlock;
    }
    const VxUInt32 uRoom = kBlockSize - p->uFill;
    const VxUInt32 n = in_uSize < uRoom ? in_uSize : uRoom;
    std::memcpy(p->ppBlocks[p->uNumBlocks - 1] + p->uFill, pIn, n);
    pIn += n;
    in_uSize -= n;
    p->uDataSize += n;
    // The RIFF size leaves out the first 8 bytes of the file: with a 52-byte header and 1000 bytes
    // of audio it is 1000 + 44 = 1044.
    p->SetSizes(p->uDataSize + (p->uHeaderSize - 8), p->uDataSize);
    p->uFill = (p->uFill + n) % kBlockSize;
  }
  return true;
}

void CVxRecorderManager::ReleaseStream(VX::IVxStdStream* in_pStream) {
  if (StreamData* p = Find(in_pStream)) p->bReleased = true;
}

// The deadline is 131072 bytes × 1000 over the byte rate, in milliseconds: stereo at 48 kHz gives
// 192000 bytes per second, hence about 683 ms.
bool CVxRecorderManager::Write(StreamData& io_d, void* in_pBuffer, VxUInt32 in_uSize) {
  VxUInt32 uOut = 0;
  // The deadline is the time one block of audio lasts.
  const VxReal32 fDeadline = 131072000.0f / (VxReal32)io_d.uByteRate;
  const VXRESULT e = io_d.pStream->Write(in_pBuffer, in_uSize, false, kWritePriority, fDeadline, uOut);
  return e == VX_Success;
}

// Frees the blocks, the pointer array and the entry, but not the stream: Process destroys that
// itself, and a failed AddStream leaves it to the caller.
void CVxRecorderManager::Finish(StreamData* in_p) {
  for (VxUInt32 i = 0; i < in_p->uNumBlocks; ++i) m_pAllocator->Free(in_p->ppBlocks[i]);
  if (in_p->ppBlocks) m_pAllocator->Free(in_p->ppBlocks);
  if (in_p->pSpare) m_pAllocator->Free(in_p->pSpare);
  VX::FX::VxFxDelete(m_pAllocator, in_p);
}

void CVxRecorderManager::Process() {
  StreamData* pPrev = nullptr;
  for (StreamData* p = m_pFirst; p;) {
    StreamData* pNext = p->pNext;
    if (p->eState == 1) {
      const VxStmStatus s = p->pStream->GetStatus();
      if (s == VX_StmStatusCompleted) {
        // The written block becomes the spare: steady recording allocates no new blocks.
        if (p->pSpare) m_pAllocator->Free(p->pSpare);
        p->pSpare = p->ppBlocks[0];
        // The blocks behind the written one move up, so the oldest is again at index 0.
        std::memmove(p->ppBlocks, p->ppBlocks + 1, (p->uNumBlocks - 1) * sizeof(VxUInt8*));
        --p->uNumBlocks;
        // The header goes last because only now are the sizes final, and only once no block is
        // left to write.
        if (p->uNumBlocks == 0 && p->bReleased) {
          p->eState = 2;
          if (p->pStream->SetPosition(0, VX_MoveBegin) != VX_Success ||
              !Write(*p, p->header.bytes, p->uHeaderSize) || p->pStream->GetStatus() != VX_StmStatusPending)
            p->bFinished = true;
        } else {
          p->eState = 0;
        }
      } else if (s != VX_StmStatusPending) {
        p->bFinished = true;  // error or cancellation: the file is dropped with what it held
      }
    } else if (p->eState == 2) {
      // Any outcome ends the file here, since nothing follows the header.
      if (p->pStream->GetStatus() != VX_StmStatusPending) p->bFinished = true;
    }
    // The stream may still be opening (the open is not waited for): writes wait for a later call.
    if (p->eState == 0 && !p->bFinished && p->pStream->GetStatus() != VX_StmStatusPending) {
      VxUInt32 uSize = 0;
      // With two blocks the first is surely full, as Record fills only the last. A single block
      // waits until release, when a fill of 0 means it is full: 131072 bytes, not none.
      if (p->uNumBlocks >= 2)
        uSize = kBlockSize;
      else if (p->uNumBlocks == 1 && p->bReleased)
        uSize = p->uFill ? p->uFill : kBlockSize;
      if (uSize) {
        if (Write(*p, p->ppBlocks[0], uSize))
          p->eState = 1;
        else
          p->bFinished = true;
      } else if (p->uNumBlocks == 0 && p->bReleased) {
        // Nothing left to write but the header.
        p->eState = 2;
        if (p->pStream->SetPosition(0, VX_MoveBegin) != VX_Success || !Write(*p, p->header.bytes, p->uHeaderSize) ||
            p->pStream->GetStatus() != VX_StmStatusPending)
          p->bFinished = true;
      }
    }
    if (p->bFinished) {
      (pPrev ? pPrev->pNext : m_pFirst) = pNext;
      // The entry is unlinked first and freed last; pNext was read at the top of the loop because
      // p is gone afterwards.
      p->pStream->Destroy();
      Finish(p);
    } else {
      pPrev = p;
    }
    p = pNext;
  }
}

void CVxRecorderManager::RemoveEffect() {
  --m_uNumEffects;
  if (m_bTerminated && m_uNumEffects == 0 && !m_pFirst) {
    pInstance = nullptr;
    VX::FX::VxFxDelete(m_pAllocator, this);
  }
}

void CVxRecorderManager::Execute(VxUInt32 in_eLocation) {
  if (in_eLocation == VxGlobalCallbackLocation_Term) {
    m_bTerminated = true;
    for (StreamData* p = m_pFirst; p; p = p->pNext) p->bReleased = true;
    // Each pass starts at most one write per file and then waits for it, so the loop runs until
    // every file has been written or dropped.
    while (m_pFirst) {
      Process();
      for (StreamData* p = m_pFirst; p; p = p->pNext) p->pStream->WaitForPendingOperation();
    }
  } else {
    Process();
  }
  // If effects remain after termination, the manager stays and RemoveEffect frees it with the last
  // of them.
  if (!m_pFirst && m_uNumEffects == 0) {
    pInstance = nullptr;
    VX::FX::VxFxDelete(m_pAllocator, this);
  }
}
