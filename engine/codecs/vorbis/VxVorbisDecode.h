// DecodeVorbis: the one road by which every Vorbis reader drives the synthesis. It walks the
// size-prefixed packets from the input pointer and returns the frames of the next packet that
// yields any, as planar float in the caller's output buffer (grown when too small). Runs on the
// caller's thread with the caller's state; reads only the shared setup. Allocates only the
// output buffer when it grows, and the synthesis work buffer and the copy of a packet that ends
// within 8 bytes of the input's end when they are too large for the stack (all "Processing").
#pragma once

#include "codecs/vorbis/VxVorbisMedia.h"

namespace VX {
namespace Vorbis {

// On entry the state's uInputDataSize (bytes readable from in_pInput) and bNoMoreInputPackets;
// on return its ReturnInfo: frames produced, status (VX_DataReady; VX_NoMoreData for the last
// frames of the stream; VX_NoDataReady when the input holds no whole packet that yields frames,
// its whole packets consumed; VX_Fail for a packet larger than in_uMaxPacketSize or memory
// short), state and bytes consumed. io_pOutput holds frames × channels floats, plane c at
// io_pOutput + c × frames, the low-frequency channel on the last plane.
void DecodeVorbis(VxTremorInfo* io_pInfo, VxUInt32 in_uMaxPacketSize, const VxUInt8* in_pInput, float*& io_pOutput,
                  VxUInt32& io_uOutputSize);

// The synthesis state of a reader over the setup its state holds, for the channel word's count:
// VX_Success (also when io_bInit says it is there already), VX_Fail when it cannot be had. Term
// releases it and keeps the setup pointer (the reader still holds that setup). Init allocates.
VXRESULT InitVorbisSynthesis(VxTremorInfo& io_info, bool& io_bInit);
void TermVorbisSynthesis(VxTremorInfo& io_info, bool& io_bInit);

// Frees an output buffer DecodeVorbis grew, and zeroes its size.
void FreeVorbisOutput(float*& io_pOutput, VxUInt32& io_uOutputSize);

}  // namespace Vorbis
}  // namespace VX
