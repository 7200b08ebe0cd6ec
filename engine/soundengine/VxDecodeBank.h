// VX::SoundEngine::DecodeBank: a bank in memory turned into an equivalent bank whose Vorbis and
// Opus media are decoded to 16-bit PCM (each media on a 16-byte boundary, the index rewritten),
// which a game can keep and load later with LoadBankMemoryView or LoadBankMemoryCopy. Runs on the
// caller's thread, queues nothing, reads the source without changing it.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
namespace SoundEngine {

// With in_poolForDecodedBank -1 and a null out_pDecodedBankPtr: only out_uDecodedBankSize is
// written (VX_Success). With -1 and a block: the caller's block, which must hold that size. With a
// pool: out_pDecodedBankPtr must be null and a block of that size is allocated from the pool
// (VX_InsufficientMemory when it cannot be); on failure it is freed and the pointer set to null.
// Chunks, index entries and media that lie outside the source block, a data chunk without its
// index before it, or a second index or data chunk: VX_InvalidFile; a decoded size past 4 GiB:
// VX_InsufficientMemory; a media header the parser refuses: its result; a decoder's failure: its
// result. Gaps between media are zeroed. Decoding needs the engine's codecs (it takes the global
// lock around each media, delaying a frame in progress); a size query or a bank of PCM media
// does not.
VXRESULT DecodeBank(const void* in_pInMemoryBankPtr, VxUInt32 in_uInMemoryBankSize, VxMemID in_poolForDecodedBank,
                    void*& out_pDecodedBankPtr, VxUInt32& out_uDecodedBankSize);

}  // namespace SoundEngine
}  // namespace VX
