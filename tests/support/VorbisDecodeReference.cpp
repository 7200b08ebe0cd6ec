#include "support/VorbisDecodeReference.h"

#include <stb_vorbis.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

namespace vxtest {

namespace {

struct MemoryFile {
  const vxbank::Bytes* p;
  size_t at;
};
size_t Read(void* out_p, size_t in_size, size_t in_n, void* in_src) {
  MemoryFile* f = static_cast<MemoryFile*>(in_src);
  size_t want = in_size * in_n;
  if (want > f->p->size() - f->at) want = f->p->size() - f->at;
  std::memcpy(out_p, f->p->data() + f->at, want);
  f->at += want;
  return in_size ? want / in_size : 0;
}

}  // namespace

VorbisPlanes OvReadFloatReference(const vxbank::VorbisEncoded& in_enc) {
  const vxbank::Bytes ogg = vxbank::WriteOggVorbisStream(in_enc);
  MemoryFile f{&ogg, 0};
  ov_callbacks cb = {Read, nullptr, nullptr, nullptr};
  OggVorbis_File vf;
  VorbisPlanes out;
  if (ov_open_callbacks(&f, &vf, nullptr, 0, cb) != 0) return out;
  out.channels = (std::uint32_t)ov_info(&vf, -1)->channels;
  out.planes.resize(out.channels);
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (std::uint32_t c = 0; c < out.channels; ++c) out.planes[c].insert(out.planes[c].end(), pcm[c], pcm[c] + n);
  }
  ov_clear(&vf);
  return out;
}

VorbisPlanes StbVorbisReference(const vxbank::VorbisEncoded& in_enc) {
  const vxbank::Bytes ogg = vxbank::WriteOggVorbisStream(in_enc);
  int err = 0;
  stb_vorbis* v = stb_vorbis_open_memory(ogg.data(), (int)ogg.size(), &err, nullptr);
  VorbisPlanes out;
  if (!v) return out;
  out.channels = (std::uint32_t)stb_vorbis_get_info(v).channels;
  out.planes.resize(out.channels);
  std::vector<std::vector<float>> buf(out.channels, std::vector<float>(4096));
  std::vector<float*> ptrs(out.channels);
  for (std::uint32_t c = 0; c < out.channels; ++c) ptrs[c] = buf[c].data();
  for (;;) {
    const int n = stb_vorbis_get_samples_float(v, (int)out.channels, ptrs.data(), 4096);
    if (n <= 0) break;
    for (std::uint32_t c = 0; c < out.channels; ++c) out.planes[c].insert(out.planes[c].end(), ptrs[c], ptrs[c] + n);
  }
  stb_vorbis_close(v);
  return out;
}

VorbisPlanes PlanesToPipeline(const VorbisPlanes& in_planes, int in_iLfeIndex) {
  if (in_iLfeIndex < 0 || (std::uint32_t)in_iLfeIndex >= in_planes.channels) return in_planes;
  VorbisPlanes out = in_planes;
  out.planes.erase(out.planes.begin() + in_iLfeIndex);
  out.planes.push_back(in_planes.planes[(size_t)in_iLfeIndex]);
  return out;
}

DecodeDifference Compare(const VorbisPlanes& in_got, const VorbisPlanes& in_want) {
  DecodeDifference d;
  if (in_got.channels != in_want.channels) return {1e9, -1e9, 0};
  d.frames = in_got.Frames() < in_want.Frames() ? in_got.Frames() : in_want.Frames();
  double sig = 0, err = 0;
  for (std::uint32_t c = 0; c < in_got.channels; ++c)
    for (std::uint32_t i = 0; i < d.frames; ++i) {
      const double e = (double)in_got.planes[c][i] - (double)in_want.planes[c][i];
      sig += (double)in_want.planes[c][i] * in_want.planes[c][i];
      err += e * e;
      if (std::fabs(e) > d.maxAbs) d.maxAbs = std::fabs(e);
    }
  d.snrDb = err > 0 ? 10.0 * std::log10(sig / err) : 300.0;
  return d;
}

}  // namespace vxtest
