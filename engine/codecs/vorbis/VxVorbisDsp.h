// The per-voice Vorbis synthesis state: decodes one audio packet at a time (floor 1, residues,
// coupling, inverse transform) into the caller's work buffer and delivers its frames as planar
// float, overlapped with the previous packet. One state per decoding source, used on one thread;
// the setup it reads is shared and not owned. Only init allocates (category "Processing").
#pragma once

#include "base/VxTypes.h"
#include "codecs/vorbis/VxVorbisBitReader.h"
#include "codecs/vorbis/VxVorbisSetup.h"

namespace VX {
namespace Vorbis {

// Channels one state decodes: its per-packet state lives on the stack.
constexpr VxInt32 kMaxDecodeChannels = 32;

// One audio packet: data with 8 readable bytes behind it.
struct vorbis_packet {
  const VxUInt8* pData;  // borrows
  VxInt32 iSize;
  bool bLastPacket;      // the packet that ends the input: the trim applies to it
};

struct vorbis_dsp_state {
  oggpack_buffer reader;
  VxInt32 channels;
  const codec_setup_info* pSetup;  // borrows (shared, read-only)
  VxInt32** ppWork;                // per channel, into the caller's work buffer: blocksize/2 residue
                                   // integers, then (same memory) the transform's floats
  float** ppOverlap;               // per channel, into pOverlapBlock (blocksize1/4 floats)
  void* pPointers;                 // owns: both pointer arrays
  float* pOverlapBlock;            // owns
  VxInt32 out_begin, out_stop;     // frames of the current packet still to deliver; -1 after a restart
  VxInt32 prev_long_block, cur_long_block;
  VxInt32 skip_frames;             // frames still to drop before the first delivered one
  VxInt32 trim_frames;             // frames to cut from the end of the last packet
  bool bShiftedDCT;                // the overlap vectors hold the last transform's right part
  bool bDecoded;                   // the current packet was decoded (false: skipped by the pre-roll)
};

// Bytes of work buffer vorbis_dsp_synthesis needs for this setup and channel count (16-byte multiple).
VxUInt32 vorbis_dsp_work_size(const codec_setup_info* in_pSetup, VxInt32 in_iChannels);

// Zeroes the state, takes the setup, allocates the overlap; 0, or -1 when memory is short (call
// vorbis_dsp_clear either way).
VxInt32 vorbis_dsp_init(vorbis_dsp_state* io_pState, const codec_setup_info* in_pSetup, VxInt32 in_iChannels);
void vorbis_dsp_clear(vorbis_dsp_state* io_pState);
// Starts a run (before the first packet and after every seek): the first packet after it only
// primes the overlap; in_iSkip frames are dropped, in_iTrim frames cut from the last packet.
VxInt32 vorbis_dsp_restart(vorbis_dsp_state* io_pState, VxInt32 in_iSkip, VxInt32 in_iTrim);
// Decodes one packet into in_pWork (vorbis_dsp_work_size bytes, 16-byte aligned). While the
// previous packet's right part is not saved (bShiftedDCT false) the same buffer must be passed.
// A packet whose mode number is not in the setup is skipped (nothing decoded, no frames).
void vorbis_dsp_synthesis(vorbis_dsp_state* io_pState, const vorbis_packet& in_packet, void* in_pWork,
                          VxUInt32 in_uWorkSize);
// Writes up to in_iCapacity pending frames, plane c at out_pPcm + c x in_iCapacity; the channel at
// in_iLfeIndex goes to the last plane and those after it move down one (pass channels + 1 for no
// LFE). Returns the frames written; with a null output, the frames pending. Saves the right part.
VxInt32 vorbis_dsp_pcmout(vorbis_dsp_state* io_pState, float* out_pPcm, VxInt32 in_iCapacity, VxInt32 in_iLfeIndex);
// Saves the current packet's right part into the overlap, so the next call may use another work buffer.
void vorbis_shift_dct(vorbis_dsp_state* io_pState);

}  // namespace Vorbis
}  // namespace VX
