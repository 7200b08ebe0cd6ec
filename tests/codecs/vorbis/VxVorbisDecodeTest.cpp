// Whole packets of real streams against libvorbis's decode of the same packets.
#include <gtest/gtest.h>

#include <cmath>

#include "VorbisCoreFixture.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::VorbisSignal;

struct StreamCase {
  const char* name;
  VorbisSignal signal;
  int channels;
  long rate;
  float q;
};

class VorbisAgainstReference : public ::testing::TestWithParam<StreamCase> {};

TEST_P(VorbisAgainstReference, EveryPacketMatchesLibvorbisPerSample) {
  vxtest::ScopedMemoryMgr mem;
  const StreamCase& c = GetParam();
  const vxtest::VorbisRefStream s = vxtest::EncodeVorbisRef(c.signal, c.channels, c.rate, c.q, (int)c.rate * 2);
  vxtest::VorbisCore core;
  ASSERT_EQ(0, core.Open(s));
  VX::Vorbis::vorbis_dsp_restart(&core.dsp, 0, 0);
  double maxErr = 0, sig = 0, noise = 0, peak = 0;
  size_t total = 0;
  int prevFlag = 0;
  for (size_t p = 0; p < s.packets.size(); ++p) {
    int flag = 0, frames = 0;
    const std::vector<float> pcm = core.Decode(core.Rewrite(s.packets[p], flag), frames);
    ASSERT_EQ(s.ref[p][0].size(), (size_t)frames) << "packet " << p;
    // The first packet only primes the overlap; then a quarter of each of the two blocks.
    const int expected = p == 0 ? 0 : core.info.blocksizes[prevFlag] / 4 + core.info.blocksizes[flag] / 4;
    ASSERT_EQ(expected, frames) << "packet " << p;
    prevFlag = flag;
    for (int ch = 0; ch < c.channels; ++ch)
      for (int i = 0; i < frames; ++i) {
        const double ref = s.ref[p][ch][i], got = pcm[(size_t)ch * frames + i];
        maxErr = std::max(maxErr, std::fabs(ref - got));
        peak = std::max(peak, std::fabs(got));
        sig += ref * ref;
        noise += (ref - got) * (ref - got);
      }
    total += (size_t)frames;
  }
  EXPECT_GT(total, (size_t)c.rate);
  if (c.signal == VorbisSignal::Loud) {
    EXPECT_GT(peak, 1.2);  // never clipped
  }
  EXPECT_LE(maxErr, 1e-4);
  EXPECT_GE(10 * std::log10(sig / std::max(noise, 1e-30)), 90.0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, VorbisAgainstReference,
    ::testing::Values(StreamCase{"SweepMono22k_q0", VorbisSignal::Sweep, 1, 22050, 0.0f},
                      StreamCase{"NoiseMono44k_q5", VorbisSignal::Noise, 1, 44100, 0.5f},
                      StreamCase{"ChordMono44k_q10", VorbisSignal::Chord, 1, 44100, 1.0f},
                      StreamCase{"SweepStereo44k_q5", VorbisSignal::Sweep, 2, 44100, 0.5f},
                      StreamCase{"NoiseStereo48k_q0", VorbisSignal::Noise, 2, 48000, 0.0f},
                      StreamCase{"ChordStereo48k_q10", VorbisSignal::Chord, 2, 48000, 1.0f},
                      StreamCase{"NoiseStereo44k_q10", VorbisSignal::Noise, 2, 44100, 1.0f},
                      StreamCase{"Chord51_48k_q4", VorbisSignal::Chord, 6, 48000, 0.4f},
                      StreamCase{"LoudStereo44k_q5", VorbisSignal::Loud, 2, 44100, 0.5f}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

}  // namespace
