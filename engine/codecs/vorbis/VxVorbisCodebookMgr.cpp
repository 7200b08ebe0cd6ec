#include "codecs/vorbis/VxVorbisCodebookMgr.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"

using namespace VX::Vorbis;

VxVorbisCodebookMgr g_VorbisCodebookMgr;

namespace {
// The largest setup budget a media may name. The setups of the streams the library serves take
// well under a megabyte; a budget past this is a lying field, and honouring it would ask the
// allocator for up to 4 GB on the media's word.
constexpr VxUInt32 kMaxSetupAllocSize = 16u << 20;
}  // namespace

void VxVorbisCodebookMgr::Codebook::Term() { vorbis_setup_clear(&setup, allocator); }

VxVorbisCodebookMgr::VxVorbisCodebookMgr() {}

VxVorbisCodebookMgr::~VxVorbisCodebookMgr() {
  VX_ASSERT(m_codebooks.Length() == 0 && "m_codebooks.Length() == 0");
}

const codec_setup_info* VxVorbisCodebookMgr::Decodebook(const VxVorbisSourceState& in_state, const VxUInt8* in_pSetup,
                                                        VxUInt32 in_uSize, VX::Monitor::ErrorCode& out_eCode) {
  const VorbisInfo& info = in_state.VorbisInfo;
  const VxUInt32 uChannels = NumChannels(in_state.TremorInfo.uChannelConfig);
  VxAutoLock<CVxLock> lock(m_lock);
  if (Codebook* pFound = m_codebooks.Exists(info.uCodebookHash)) {
    // Tables made for another channel count or other block sizes would decode this media wrongly.
    if (pFound->uChannels != uChannels || pFound->uExp0 != info.uBlockSizeExp0 ||
        pFound->uExp1 != info.uBlockSizeExp1) {
      out_eCode = VX::Monitor::ErrorCode_InvalidAudioFileHeader;
      return nullptr;
    }
    ++pFound->uRefCount;
    return &pFound->setup;
  }
  if (info.dwSetupAllocSize > kMaxSetupAllocSize) {
    out_eCode = VX::Monitor::ErrorCode_InvalidAudioFileHeader;
    return nullptr;
  }
  Codebook* pEntry = VxNew(VxMemID_Processing, Codebook)();
  if (!pEntry) return nullptr;
  pEntry->key = info.uCodebookHash;
  pEntry->pNextItem = nullptr;
  pEntry->uRefCount = 0;
  pEntry->setup = codec_setup_info();
  pEntry->uChannels = uChannels;
  pEntry->uExp0 = info.uBlockSizeExp0;
  pEntry->uExp1 = info.uBlockSizeExp1;
  const VxInt32 iResult =
      in_pSetup ? VxVorbisUnpackSetup(&pEntry->setup, pEntry->allocator, in_pSetup, in_uSize, (VxInt32)uChannels,
                                      info.uBlockSizeExp0, info.uBlockSizeExp1, info.dwSetupAllocSize)
                : VX_VORBIS_EBADHEADER;
  bool bOk = iResult == VX_VORBIS_OK;
  if (!bOk) {
    out_eCode = iResult == VX_VORBIS_ENOMEM ? VX::Monitor::ErrorCode_NotEnoughMemoryToStart
                                            : VX::Monitor::ErrorCode_InvalidAudioFileHeader;
  } else {
    // The bucket array comes with the first entry.
    if (m_codebooks.HashSize() == 0) m_codebooks.Init(kHashSizes[0]);
    bOk = m_codebooks.Set(pEntry) != nullptr;
    if (!bOk) out_eCode = VX::Monitor::ErrorCode_NotEnoughMemoryToStart;
  }
  if (!bOk) {
    pEntry->Term();
    VxDelete(VxMemID_Processing, pEntry);
    if (m_codebooks.Length() == 0 && m_codebooks.HashSize()) m_codebooks.Term();
    return nullptr;
  }
  pEntry->uRefCount = 1;
  return &pEntry->setup;
}

void VxVorbisCodebookMgr::ReleaseCodebook(const VxVorbisSourceState& in_state) {
  VxAutoLock<CVxLock> lock(m_lock);
  Codebook* pEntry = m_codebooks.Exists(in_state.VorbisInfo.uCodebookHash);
  if (!pEntry) {
    VX_ASSERT(!"Vorbis Codebook not found");
    return;
  }
  if (pEntry->uRefCount > 1) {
    --pEntry->uRefCount;
    return;
  }
  m_codebooks.Unset(pEntry->key);
  pEntry->Term();
  VxDelete(VxMemID_Processing, pEntry);
  if (m_codebooks.Length() == 0) m_codebooks.Term();
}

VxUInt32 VxVorbisCodebookMgr::NumEntries() {
  VxAutoLock<CVxLock> lock(m_lock);
  return m_codebooks.Length();
}

VxUInt32 VxVorbisCodebookMgr::RefCount(VxUInt32 in_uKey) {
  VxAutoLock<CVxLock> lock(m_lock);
  const Codebook* p = m_codebooks.Exists(in_uKey);
  return p ? p->uRefCount : 0;
}
