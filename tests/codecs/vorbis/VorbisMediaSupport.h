// Shared by the Vorbis media tests: signals encoded once per mode (encoding is the slow part) and
// the libraries' reference decodes in the engine's plane order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "codecs/vorbis/VxVorbisMedia.h"
#include "support/VorbisDecodeReference.h"
#include "vxbank/VxbVorbisWriter.h"

namespace vxtest {

enum class MediaSignal { Sweep, Noise, Chord };

struct VorbisMode {
  const char* name;
  MediaSignal signal;
  std::uint16_t channels;
  std::uint32_t mask;
  std::uint32_t rate;
  float quality;
  double seconds;
};

inline const vxbank::VorbisEncoded& EncodedVorbis(const VorbisMode& in_mode) {
  static std::map<std::string, vxbank::VorbisEncoded> s_cache;
  const std::string key = std::to_string((int)in_mode.signal) + "/" + std::to_string(in_mode.channels) + "/" +
                          std::to_string(in_mode.mask) + "/" + std::to_string(in_mode.rate) + "/" +
                          std::to_string(in_mode.quality) + "/" + std::to_string(in_mode.seconds);
  auto it = s_cache.find(key);
  if (it == s_cache.end()) {
    const std::uint32_t frames = (std::uint32_t)(in_mode.seconds * in_mode.rate);
    std::vector<float> sig;
    switch (in_mode.signal) {
      case MediaSignal::Sweep:
        sig = vxbank::SweepSignal(frames, in_mode.channels, in_mode.rate, 40.0, in_mode.rate * 0.45, 0.6);
        break;
      case MediaSignal::Noise:
        sig = vxbank::NoiseSignal(frames, in_mode.channels, 0.5);
        break;
      case MediaSignal::Chord:
        sig = vxbank::ChordSignal(frames, in_mode.channels, in_mode.rate, 261.63, 0.8);
        break;
    }
    it = s_cache.emplace(key, vxbank::EncodeVorbis(sig, in_mode.channels, in_mode.rate, in_mode.quality, in_mode.mask))
             .first;
  }
  return it->second;
}

// The planes of a libvorbis decode in the engine's plane order (the low-frequency channel last).
inline VorbisPlanes OvReference(const vxbank::VorbisEncoded& in_enc) {
  VxChannelConfig cfg;
  if (in_enc.channelMask) cfg.SetStandard(in_enc.channelMask); else cfg.SetAnonymous(in_enc.channels);
  return PlanesToPipeline(OvReadFloatReference(in_enc), VX::Vorbis::LfeIndex(cfg.Serialize()));
}
inline VorbisPlanes StbReference(const vxbank::VorbisEncoded& in_enc) {
  VxChannelConfig cfg;
  if (in_enc.channelMask) cfg.SetStandard(in_enc.channelMask); else cfg.SetAnonymous(in_enc.channels);
  return PlanesToPipeline(StbVorbisReference(in_enc), VX::Vorbis::LfeIndex(cfg.Serialize()));
}

// Frames [in_uFrom, in_uFrom + in_uCount) of every plane (cut at the end).
inline VorbisPlanes Slice(const VorbisPlanes& in_p, size_t in_uFrom, size_t in_uCount) {
  VorbisPlanes out;
  out.channels = in_p.channels;
  for (const auto& plane : in_p.planes) {
    const size_t from = in_uFrom < plane.size() ? in_uFrom : plane.size();
    const size_t to = from + in_uCount < plane.size() ? from + in_uCount : plane.size();
    out.planes.emplace_back(plane.begin() + (std::ptrdiff_t)from, plane.begin() + (std::ptrdiff_t)to);
  }
  return out;
}
inline VorbisPlanes Concat(const std::vector<VorbisPlanes>& in_parts) {
  VorbisPlanes out = in_parts.front();
  for (size_t i = 1; i < in_parts.size(); ++i)
    for (std::uint32_t c = 0; c < out.channels; ++c)
      out.planes[c].insert(out.planes[c].end(), in_parts[i].planes[c].begin(), in_parts[i].planes[c].end());
  return out;
}
// in_got holds in_want's frames, the same floats, from frame in_uFrom on.
inline void ExpectFramesAt(const VorbisPlanes& in_want, const VorbisPlanes& in_got, size_t in_uFrom, const char* in_what) {
  ASSERT_EQ(in_want.channels, in_got.channels) << in_what;
  ASSERT_GE(in_got.Frames(), in_uFrom + in_want.Frames()) << in_what;
  for (std::uint32_t c = 0; c < in_want.channels; ++c)
    for (size_t i = 0; i < in_want.planes[c].size(); ++i)
      ASSERT_EQ(in_want.planes[c][i], in_got.planes[c][in_uFrom + i]) << in_what << ": channel " << c << " frame " << i;
}

}  // namespace vxtest
