// One untrusted game media file through the bank writer's importers, as `vxbank` reads the files a
// recipe names: the same bytes as a WAVE file (read, then turned into the engine's PCM media) and
// as an Ogg Vorbis stream (read, then repacked into the engine's Vorbis media). Shared by the
// media_import fuzz target and the test that replays its corpus. Each importer refuses with a
// message or gives a media; an accepted file whose media is not made is a fault (trap).
#pragma once

#include <cstdint>
#include <string>

#include "vxbank/VxbVorbisWriter.h"
#include "vxbank/VxbWavReader.h"

namespace vxfuzz {

inline void MediaImportOne(const uint8_t* in_data, size_t in_size) {
  if (in_size > (1u << 20)) return;
  const vxbank::Bytes file(in_data, in_data + in_size);
  std::string error;
  const vxbank::Bytes pcm = vxbank::WavToVxm(file, "fuzz.wav", error);
  if (pcm.empty() == error.empty()) __builtin_trap();  // a media, or a refusal that says why
  vxbank::VorbisEncoded enc;
  if (vxbank::ReadOggVorbisStream(file, enc, error)) {
    vxbank::VorbisVxm m;
    m.enc = enc;
    vxbank::Bytes media;
    if (!vxbank::WriteVorbisVxm(m, media, error) && error.empty()) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
}

}  // namespace vxfuzz
