// The unpacked Vorbis setup: block sizes, codebooks, floors, residues, mappings and modes read
// from a setup packet whose codebooks are library indices. One setup is shared read-only by every
// voice of media with the same setup (the codebook manager owns it); unpacking allocates, decoding
// with it never does.
#pragma once

#include "base/VxTypes.h"
#include "codecs/vorbis/VxVorbisBitReader.h"
#include "codecs/vorbis/VxVorbisCodebook.h"

namespace VX {
namespace Vorbis {

constexpr VxInt32 VX_VORBIS_MIN_BLOCKSIZE = 256;
constexpr VxInt32 VX_VORBIS_MAX_BLOCKSIZE = 4096;
constexpr VxInt32 VX_VORBIS_MAX_CHANNELS = 255;

struct vorbis_info_floor1 {
  VxUInt8* pPartitionClass;  // per partition, 0..15
  VxUInt8* pClass;           // 11 bytes per class: dimension, subclass bits, master book, 8 sub-books (255 none)
  VxUInt16* pPostX;          // per post
  VxUInt8* pSorted;          // post indices by ascending x
  VxUInt8* pLowNeighbour;    // per post from post 2 on
  VxUInt8* pHighNeighbour;
  VxInt32 partitions;
  VxInt32 posts;
  VxInt32 multiplier;        // 1..4
  VxInt32 classes;
};

struct vorbis_info_residue {
  VxInt32 type;              // 0..2
  VxUInt8* pCascade;         // per classification: bit s set when stage s has a book
  VxUInt8* pStageBooks;      // 8 per classification, 255 none
  VxInt32 begin, end, partitionSize;
  VxUInt8 classifications;   // 1..64
  VxUInt8 classBook;
  VxUInt8 stages;            // 1 + the highest stage used (0 when none)
};

struct vorbis_info_mapping {
  VxInt32 submaps;           // 1..16
  VxUInt8* pChannelMux;      // per channel (null with one submap)
  VxUInt8* pSubmap;          // floor number, residue number per submap
  VxInt32 couplingSteps;     // 0..256
  VxUInt8* pCoupling;        // magnitude channel, angle channel per step
};

struct vorbis_info_mode {
  VxUInt8 blockFlag;         // 0 short, 1 long
  VxUInt8 mapping;
};

struct codec_setup_info {
  VxInt32 blocksizes[2];     // short, long
  VxInt32 modes, maps, floors, residues, books;
  VxInt32 channels;          // the channel count the setup was unpacked for
  vorbis_info_mode* pModes;         // arena
  vorbis_info_mapping* pMaps;       // arena
  vorbis_info_floor1* pFloors;      // arena
  vorbis_info_residue* pResidues;   // arena
  codebook* pBooks;                 // owns: books x codebook, each owning its tables
};

// Clears the setup and sets the block sizes (1 << exponent). VX_VORBIS_EBADHEADER unless
// 256 <= short <= long <= 4096: the transform and windows exist only for those sizes.
VxInt32 vorbis_info_init(codec_setup_info* out_pInfo, VxUInt32 in_uExp0, VxUInt32 in_uExp1);

// Reads the setup packet from in_pReader for in_iChannels channels: books (unpacked in channel
// mode 2 for two channels, else 1), then floors, residues, mappings and modes from an arena of
// in_uSetupAllocSize minus the books' estimate. VX_VORBIS_OK, VX_VORBIS_EBADHEADER (invalid, a
// library index past the count, a residue type that does not fit the channel count) or
// VX_VORBIS_ENOMEM (allocation failed, or the budget is too small). On failure call
// vorbis_setup_clear, which frees what was allocated.
VxInt32 vorbis_unpack_books(codec_setup_info* io_pInfo, CVxVorbisAllocator& io_alloc, VxInt32 in_iChannels,
                            oggpack_buffer* in_pReader, VxUInt32 in_uSetupAllocSize);

// Frees the books and the arena (and the allocator's scratch); the setup is left cleared.
void vorbis_setup_clear(codec_setup_info* io_pInfo, CVxVorbisAllocator& io_alloc);

// One call for the whole road: block sizes, then the packet of in_uSize bytes at in_pData (8
// readable bytes behind it). Clears everything itself on failure.
VxInt32 VxVorbisUnpackSetup(codec_setup_info* out_pInfo, CVxVorbisAllocator& io_alloc, const void* in_pData,
                            VxUInt32 in_uSize, VxInt32 in_iChannels, VxUInt32 in_uExp0, VxUInt32 in_uExp1,
                            VxUInt32 in_uSetupAllocSize);

// The budget (dwSetupAllocSize) a setup packet needs: the books' estimate plus the arena bytes
// its records take. For writers of media; allocates while it measures.
VxInt32 VxVorbisMeasureSetup(const void* in_pData, VxUInt32 in_uSize, VxInt32 in_iChannels, VxUInt32 in_uExp0,
                             VxUInt32 in_uExp1, VxUInt32& out_uSetupAllocSize);

}  // namespace Vorbis
}  // namespace VX
