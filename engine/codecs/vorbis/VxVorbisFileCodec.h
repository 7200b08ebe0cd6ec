// CVxVorbisFileCodec: decodes a whole Vorbis media into interleaved 16-bit PCM in one call (the
// bank's decoding at load). Stateless; each call takes and gives back its own setup reference.
// Caller's thread; allocates (the synthesis state, the output buffer, "Processing").
#pragma once

#include "bus/VxPluginTypes.h"

class CVxVorbisFileCodec : public IVxFileCodec {
 public:
  // Writes total frames × channels samples (× 32767, clamped, truncated toward zero), frame by
  // frame, channels in stored (mask) order; out_uSize = the bytes written. VX_Success; VX_InvalidFile for
  // a record that is not a 66-byte Vorbis one or a media cut before its packets; VX_Fail when the
  // setup or synthesis cannot be had, a packet fails, the output cannot hold the total frames or
  // the packets end before them; or the parser's result.
  VXRESULT DecodeFile(VxUInt8* in_pDst, VxUInt32 in_uDstCapacity, VxUInt8* in_pSrc, VxUInt32 in_uSrcSize,
                      VxUInt32& out_uSize) override;
};
