// References for Vorbis decodes, computed with the libraries' own decoders over the same stream
// in Ogg form: libvorbis's float decode (ov_read_float) and stb_vorbis's. Both give the stream's
// channels in stored order; PlanesToPipeline moves a low-frequency channel last as the engine's
// decoder does. Test code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbVorbisWriter.h"

namespace vxtest {

// Planar frames: plane c of frames floats.
struct VorbisPlanes {
  std::uint32_t channels = 0;
  std::vector<std::vector<float>> planes;
  std::uint32_t Frames() const { return planes.empty() ? 0 : (std::uint32_t)planes[0].size(); }
};

// The whole stream as libvorbis's file reader decodes it (ov_read_float).
VorbisPlanes OvReadFloatReference(const vxbank::VorbisEncoded& in_enc);
// The same through stb_vorbis (stb_vorbis_get_samples_float).
VorbisPlanes StbVorbisReference(const vxbank::VorbisEncoded& in_enc);
// The stored channel at in_iLfeIndex moved to the last plane, those after it one down.
VorbisPlanes PlanesToPipeline(const VorbisPlanes& in_planes, int in_iLfeIndex);

// The largest difference between two decodes over their common frames, and the signal-to-error
// ratio in dB (the reference's power over the difference's).
struct DecodeDifference {
  double maxAbs = 0;
  double snrDb = 0;
  std::uint32_t frames = 0;
};
DecodeDifference Compare(const VorbisPlanes& in_got, const VorbisPlanes& in_want);

}  // namespace vxtest
