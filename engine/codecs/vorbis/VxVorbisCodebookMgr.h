// VxVorbisCodebookMgr: the process-wide cache of unpacked Vorbis setups. Unpacking a setup
// (codebook decode tables, floors, residues, mappings, modes) is costly and its result read-only,
// so every voice of media with the same codebook key shares one, counted by reference. An entry
// also keeps the channel count and block sizes it was unpacked for: media that name the same key
// with another layout are refused rather than decoded with tables made for another stream.
// Decodebook and ReleaseCodebook take the manager's own mutex for the whole lookup, unpacking and
// insertion or removal (audio thread, or the thread decoding a whole file); a setup handed out is
// used without it.
#pragma once

#include "base/VxHashList.h"
#include "base/VxPlatform.h"
#include "codecs/vorbis/VxVorbisMedia.h"
#include "codecs/vorbis/VxVorbisSetup.h"
#include "monitor/VxMonitorErrorCodes.h"

class VxVorbisCodebookMgr {
 public:
  // One shared setup ("Processing"), owned by the manager.
  struct Codebook {
    VxUInt32 key;
    Codebook* pNextItem;
    VX::Vorbis::CVxVorbisAllocator allocator;
    VxUInt32 uRefCount;
    VX::Vorbis::codec_setup_info setup;
    // The layout the setup was unpacked for.
    VxUInt32 uChannels;
    VxUInt8 uExp0, uExp1;
    // Frees every codebook's tables, the codebook array, the arena and the scratch.
    void Term();
  };

  VxVorbisCodebookMgr();
  ~VxVorbisCodebookMgr();

  // The shared setup for the state's key (its VorbisInfo: key, block size exponents, budget; its
  // channel word: the channel count), unpacked from in_pSetup (in_uSize bytes with 8 readable
  // bytes behind them) when no entry has the key. Null with out_eCode set: 16 for a setup that
  // does not unpack, a budget past 16 MB, or an entry of the key with another channel count or
  // block sizes, 74 when
  // memory runs out; null with the code unchanged when the entry itself cannot be allocated.
  // Allocates when it unpacks; takes the mutex.
  const VX::Vorbis::codec_setup_info* Decodebook(const VxVorbisSourceState& in_state, const VxUInt8* in_pSetup,
                                                 VxUInt32 in_uSize, VX::Monitor::ErrorCode& out_eCode);
  // One reference of the state's key less; the last frees the entry. A key no entry holds changes
  // nothing (asserted). Takes the mutex.
  void ReleaseCodebook(const VxVorbisSourceState& in_state);

  // Inspection (tests): entries, and the references of one key (0 when absent).
  VxUInt32 NumEntries();
  VxUInt32 RefCount(VxUInt32 in_uKey);

 private:
  VxHashListBare<VxUInt32, Codebook> m_codebooks;
  CVxLock m_lock;
};

extern VxVorbisCodebookMgr g_VorbisCodebookMgr;
