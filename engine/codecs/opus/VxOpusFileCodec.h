// CVxOpusFileCodec: decodes a whole Ogg Opus media (a complete Ogg Opus stream in the "data"
// chunk of the engine's RIFF media) into interleaved 16-bit PCM in standard channel order, with
// opusfile's in-memory reader (mono and stereo packets through the single-stream decoder, its
// state the memory manager's). Bank thread; allocates (opusfile's reader uses the C allocator:
// the distribution's library has no allocation hook).
#pragma once

#include "bus/VxPluginTypes.h"

class CVxOpusFileCodec : public IVxFileCodec {
 public:
  // As many frames as fit in in_uDstCapacity; the rest of the output is zeroed and
  // out_uSize = in_uDstCapacity. VX_Success, VX_InvalidFile (not Ogg Opus, a bad header, a record
  // other than the 36-byte one), VX_Fail (a stream that does not decode), VX_InsufficientMemory or the parser's result.
  VXRESULT DecodeFile(VxUInt8* in_pDst, VxUInt32 in_uDstCapacity, VxUInt8* in_pSrc, VxUInt32 in_uSrcSize,
                      VxUInt32& out_uSize) override;
};
