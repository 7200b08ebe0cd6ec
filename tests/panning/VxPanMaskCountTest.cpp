// A standard configuration whose mask names more speakers than it has channels (two channels with
// five mask bits, as a media's channel word 0x70003102 decodes) reaches no panner as more rows than
// the matrix holds: every entry point writes the input's rows and no more, and pans those channels
// one to one by position, as anonymous channels. Before, the direct assignment wrote a row per mask
// bit, past a matrix sized for the channel count.
#include <gtest/gtest.h>

#include <vector>

#include "panning/VxSpeakerPan.h"
#include "support/ScopedMemoryMgr.h"

namespace {
using VX::SpeakerVolumes::Matrix::GetChannel;
using VX::SpeakerVolumes::Matrix::GetNumElements;

constexpr VxReal32 kGuard = 12345.0f;  // fills what lies past the matrix
constexpr VxUInt32 kGuardFloats = 64;

// Two channels of a standard type with the given mask, as a media's channel word gives them.
VxChannelConfig TwoChannelsOfMask(VxUInt32 in_uMask) {
  VxChannelConfig c;
  c.Deserialize((in_uMask << 12) | (VX_ChannelConfigType_Standard << 8) | 2u);
  return c;
}

struct Entry {
  const char* name;
  // Fills the matrix for in_in (and its supported part in_supported, which the listener takes from
  // the input's mask) on in_out.
  void (*run)(VxChannelConfig in_in, VxChannelConfig in_supported, VxChannelConfig in_out,
              CVxSpeakerPan::SpeakerInfo* in_pInfo, VxReal32* out_p);
};

void Run2D(VxSpeakerPanningType in_eType, VxChannelConfig in_in, VxChannelConfig in_out, CVxSpeakerPan::SpeakerInfo* in_pInfo,
           VxReal32* out_p) {
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0.3f, -0.2f, 0.0f, 0.5f, in_eType, in_in, in_out, out_p, in_pInfo);
}

const Entry kEntries[] = {
    {"2D direct", [](VxChannelConfig in, VxChannelConfig, VxChannelConfig out, CVxSpeakerPan::SpeakerInfo* info,
                     VxReal32* p) { Run2D(VxSpeakerPanning_Direct, in, out, info, p); }},
    {"2D balance-fade", [](VxChannelConfig in, VxChannelConfig, VxChannelConfig out, CVxSpeakerPan::SpeakerInfo* info,
                           VxReal32* p) { Run2D(VxSpeakerPanning_BalanceFade, in, out, info, p); }},
    {"2D steering", [](VxChannelConfig in, VxChannelConfig, VxChannelConfig out, CVxSpeakerPan::SpeakerInfo* info,
                       VxReal32* p) { Run2D(VxSpeakerPanning_Steering, in, out, info, p); }},
    {"direct assignment", [](VxChannelConfig in, VxChannelConfig, VxChannelConfig out, CVxSpeakerPan::SpeakerInfo*,
                             VxReal32* p) { CVxSpeakerPan::GetSpeakerVolumesDirect(in, out, 0.0f, p); }},
    {"positioning, 3D position", [](VxChannelConfig in, VxChannelConfig, VxChannelConfig out, CVxSpeakerPan::SpeakerInfo* info,
                                    VxReal32* p) {
       VxPositioningData d;
       d.behavioral.spatMode = Vx3DSpatialization_Position;
       d.threeD.xform.position = VxVector{1.0f, 0.0f, 1.0f};
       d.threeD.spread = 0.2f;
       EXPECT_EQ(VX_Success, CVxSpeakerPan::ComputePositioning(d, in, out, info, p));
     }},
    {"3D rays, supported part from the mask", [](VxChannelConfig in, VxChannelConfig supported, VxChannelConfig out,
                                                 CVxSpeakerPan::SpeakerInfo* info, VxReal32* p) {
       VxBehavioralPositioningData b;
       b.spatMode = Vx3DSpatialization_PositionAndOrientation;
       b.spatMix = 0.5f;
       Vx3dData ray;
       ray.xform.position = VxVector{-1.0f, 0.0f, 2.0f};
       CVxSpeakerPan::ComputeSpeakerMatrices_3DSpat(b, &ray, 1, in, supported, out,
                                                    GetNumElements(in.uNumChannels, out.uNumChannels), info, p);
     }},
};

}  // namespace

TEST(VxPanMaskCount, NoPannerWritesPastTheInputsRowsWhateverItsMaskNames) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 angles[] = {30, 110, 150};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  const VxChannelConfig outs[] = {VxChannelConfig::Standard(VX_SPEAKER_SETUP_STEREO), VxChannelConfig::Standard(0x60F),
                                  VxChannelConfig::Standard(VX_SPEAKER_SETUP_DEFAULT_PLANE)};
  // Five bits (two of them no speaker the tables know), and the five planar speakers of 5.0.
  const VxUInt32 masks[] = {0x70003, 0x607};
  VxChannelConfig anonymous;
  anonymous.SetAnonymous(2);
  for (const Entry& e : kEntries) {
    for (const VxChannelConfig& out : outs) {
      for (const VxUInt32 mask : masks) {
        SCOPED_TRACE(std::string(e.name) + ", mask " + std::to_string(mask) + " on " + std::to_string(out.uNumChannels) +
                     " outputs");
        const VxChannelConfig in = TwoChannelsOfMask(mask);
        const VxChannelConfig supported = VxChannelConfig::Standard(mask & ~VX_SPEAKER_LOW_FREQUENCY);
        const VxUInt32 n = GetNumElements(in.uNumChannels, out.uNumChannels);
        std::vector<VxReal32> got(n + kGuardFloats, kGuard), want(n + kGuardFloats, kGuard);
        e.run(in, supported, out, &info, got.data());
        for (VxUInt32 i = n; i < n + kGuardFloats; ++i) ASSERT_EQ(kGuard, got[i]) << "written past the matrix at " << i;
        // The two channels are panned as two anonymous channels would be.
        e.run(anonymous, anonymous, out, &info, want.data());
        for (VxUInt32 row = 0; row < 2; ++row)
          for (VxUInt32 o = 0; o < out.uNumChannels; ++o)
            EXPECT_EQ(GetChannel(want.data(), row, out.uNumChannels)[o], GetChannel(got.data(), row, out.uNumChannels)[o])
                << "row " << row << ", output " << o;
      }
    }
  }
}

TEST(VxPanMaskCount, TheDownmixTablesFillNoMoreRowsThanTheInputHas) {
  vxtest::ScopedMemoryMgr mem;
  // Called as the direct standard panner calls it: the table rows of the input's first two speaker
  // bits, front left and right to stereo, and nothing for the three bits beyond the two rows.
  const VxChannelConfig in = TwoChannelsOfMask(0x70003), out = VxChannelConfig::Standard(VX_SPEAKER_SETUP_STEREO);
  const VxUInt32 n = GetNumElements(2, 2);
  std::vector<VxReal32> m(n + kGuardFloats, kGuard);
  VX::SpeakerVolumes::Matrix::Zero(m.data(), 2, 2);
  VxDownmix::ComputeDirectSpeakerAssignment(in, out, 2, m.data());
  for (VxUInt32 i = n; i < n + kGuardFloats; ++i) ASSERT_EQ(kGuard, m[i]) << "written past the matrix at " << i;
  EXPECT_EQ(1.0f, GetChannel(m.data(), 0, 2)[0]);
  EXPECT_EQ(0.0f, GetChannel(m.data(), 0, 2)[1]);
  EXPECT_EQ(0.0f, GetChannel(m.data(), 1, 2)[0]);
  EXPECT_EQ(1.0f, GetChannel(m.data(), 1, 2)[1]);
}
