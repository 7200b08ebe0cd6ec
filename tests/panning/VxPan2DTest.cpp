// 2D panning: the pan-law family and balance-fade against power shares computed here in double,
// direct assignment with the downmix tables, the LFE rule and the dispatch by configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panning/VxSpeakerPan.h"
#include "support/AssertRecorder.h"

namespace {
// The gain of half power, about 0.7071: the factor for a channel split over a pair or folded into
// a neighbour.
const double g2 = std::sqrt(0.5);
using VX::SpeakerVolumes::Matrix::GetChannel;

// Power shares of the members, in output position order (independent of the engine's code).
std::vector<double> Shares(int member, bool hasCenter, bool route, double x, double y, double c) {
  // Splits a front power of 1 over left, right and centre. With c = 0 the centre gets nothing;
  // with c = 1 it takes everything at x = 0.5. Both branches meet there at r = 0.5 (1 - c) and m =
  // c, so the law has no jump. Example: x = 0.8, c = 0.5 gives r = 0.8 - 0.1 = 0.7, m = 0.2 and l
  // = 0.1.
  auto front = [&](double& l, double& r, double& m) {
    if (x > 0.5) {
      r = x + c * (x - 1);
      m = 2 * c * (1 - x);
    } else {
      r = x * (1 - c);
      m = 2 * c * x;
    }
    // Taking the left as the remainder makes the three shares add up to 1. It works out to (1 -
    // x)(1 - c) in the upper branch and 1 - x - c x in the lower.
    l = 1 - r - m;
  };
  double l, r, m;
  if (member == 1) {
    if (route) {
      front(l, r, m);
      return {l, r, m};
    }
    // Here the centre holds a fixed third whatever x is, and the pair divides the other two
    // thirds, so x = 0.5 gives three equal shares.
    if (hasCenter) return {(2 - 2 * x) / 3, 2 * x / 3, 1.0 / 3};
    return {1 - x, x};
  }
  // Two rows of speakers: y is the front row's share and 1 - y the back row's, so y = 1 is fully
  // front.
  if (member == 2) {
    if (route) {
      front(l, r, m);
      return {l * y, r * y, m * y, (1 - x) * (1 - y), x * (1 - y)};
    }
    if (hasCenter) {
      // q is the back row's share. Three speakers stand in front and two behind, so the line bends
      // at y = 0.5, where both branches give q = 0.4 and f = 0.6: each of the five speakers then
      // gets 0.2. The ends remain q = 1 at y = 0 and q = 0 at y = 1.
      const double q = y < 0.5 ? 1 - 6 * y / 5 : (4 - 4 * y) / 5, f = 1 - q;
      return {f * (2 - 2 * x) / 3, f * 2 * x / 3, f / 3, q * (1 - x), q * x};
    }
    return {(1 - x) * y, x * y, (1 - x) * (1 - y), x * (1 - y)};
  }
  // Three rows: a is the front share, b the back share and s the sides' remainder. The front is
  // silent up to y = 0.25 and the back from y = 0.75; between these the sides hold a constant
  // third. Example: y = 0.7 gives a = 0.6, b = 0.067, s = 0.333. The results list the back pair
  // before the side pair.
  const double a = std::max(0.0, (4 * y - 1) / 3), b = std::max(0.0, (3 - 4 * y) / 3), s = 1 - (a + b);
  if (route) {
    front(l, r, m);
    return {l * a, r * a, m * a, (1 - x) * b, x * b, (1 - x) * s, x * s};
  }
  if (hasCenter) {
    // gg is the right speaker's part of the front row, 2x / 3, written as what the left and the
    // centre's third leave. The clamp stops rounding from making it negative at x = 0.
    const double e = (2 - 2 * x) / 3, gg = std::max(0.0, 1 - (e + 1.0 / 3));
    // The row shares for seven speakers, weighted so that y = 0.5 gives 3/7 front, 2/7 back and
    // 2/7 sides, which is 1/7 per speaker. The front starts at y = 0.125 and the back ends at y =
    // 0.7.
    const double a7 = std::max(0.0, (8 * y - 1) / 7), b7 = std::max(0.0, (7 - 10 * y) / 7), s7 = 1 - (a7 + b7);
    return {e * a7, gg * a7, a7 / 3, (1 - x) * b7, x * b7, (1 - x) * s7, x * s7};
  }
  return {(1 - x) * a, x * a, (1 - x) * b, x * b, (1 - x) * s, x * s};
}

// The gains of a member, with positions as the engine writes them for the mask.
std::vector<double> Member(int member, bool hasCenter, bool route, VxReal32 x, VxReal32 y, VxReal32 c, VxUInt32 mask) {
  // Zeroed first, so positions that the chosen law does not write read as silence.
  VxReal32 g[8] = {};
  if (member == 1) {
    // Routing is tested before hasCenter, the same precedence as in Shares, so both helpers select
    // the same law for a given pair of flags.
    if (route) CVxSpeakerPan::_GetSpeakerVolumes2DPan1RouteToCenter(x, c, g, mask);
    else if (hasCenter) CVxSpeakerPan::_GetSpeakerVolumes2DPan1HasCenter(x, g, mask);
    else CVxSpeakerPan::_GetSpeakerVolumes2DPan1(x, g, mask);
  } else if (member == 2) {
    if (route) CVxSpeakerPan::_GetSpeakerVolumes2DPan2RouteToCenter(x, y, c, g, mask);
    else if (hasCenter) CVxSpeakerPan::_GetSpeakerVolumes2DPan2HasCenter(x, y, g, mask);
    else CVxSpeakerPan::_GetSpeakerVolumes2DPan2(x, y, g, mask);
  } else {
    if (route) CVxSpeakerPan::_GetSpeakerVolumes2DPan3RouteToCenter(x, y, c, g, mask);
    else if (hasCenter) CVxSpeakerPan::_GetSpeakerVolumes2DPan3HasCenter(x, y, g, mask);
    else CVxSpeakerPan::_GetSpeakerVolumes2DPan3(x, y, g, mask);
  }
  return std::vector<double>(g, g + 8);
}
}  // namespace

TEST(VxPanLaws, EveryMemberGivesTheSquareRootsOfItsShares) {
  const struct {
    int member;
    bool hasCenter, route;
    VxUInt32 mask;
  } kMembers[] = {{1, false, false, 0x3}, {1, true, false, 0x7}, {1, false, true, 0x7}, {2, false, false, 0x603},
                  {2, true, false, 0x607}, {2, false, true, 0x607}, {3, false, false, 0x633}, {3, true, false, 0x637},
                  {3, false, true, 0x637}};
  for (const auto& mb : kMembers) {
    // The grid holds both ends and the points where the laws change: x = 0.5 for the front split,
    // y = 0.25 and 0.5 for the row shares, and y = 0.7 where the seven-speaker back row reaches
    // zero.
    for (double x : {0.0, 0.2, 0.5, 0.8, 1.0})
      for (double y : {0.0, 0.1, 0.25, 0.5, 0.7, 1.0})
        for (double c : {0.0, 0.5, 1.0}) {
          // The reference works in double from x, y and c, while the engine receives the same
          // values rounded to float, hence the tolerances below.
          const auto ref = Shares(mb.member, mb.hasCenter, mb.route, x, y, c);
          const auto got = Member(mb.member, mb.hasCenter, mb.route, (VxReal32)x, (VxReal32)y, (VxReal32)c, mb.mask);
          double sum = 0;
          for (size_t i = 0; i < ref.size(); ++i) {
            // Shares are compared as powers: a share that should be 0 comes out as a float
            // rounding residue (~1e-8 where multiply-adds are fused), whose square root is far
            // from 0 though inaudible; gains are compared where the root is well conditioned.
            EXPECT_NEAR(std::max(0.0, ref[i]), (double)got[i] * got[i], 2e-6)
                << "member " << mb.member << std::hex << " mask " << mb.mask << std::dec << " x " << x << " y " << y << " pos " << i;
            if (ref[i] > 1e-3) {
              EXPECT_NEAR(std::sqrt(ref[i]), got[i], 1e-5)
                  << "member " << mb.member << std::hex << " mask " << mb.mask << std::dec << " x " << x << " y " << y << " pos " << i;
            }
            sum += got[i] * got[i];
          }
          // Total power must be 1 for these laws; the three-row law with a fixed centre is checked
          // position by position only.
          if (!(mb.member == 3 && mb.hasCenter)) {
            EXPECT_NEAR(1.0, sum, 1e-5);
          }
        }
  }
}

TEST(VxPanLaws, TheEdgeCasesOfTheFamily) {
  VxReal32 g[8];
  CVxSpeakerPan::_GetSpeakerVolumes2DPan2(0.0f, 1.0f, g, 0x607);  // centre position written 0
  // x = 0 and y = 1 are fully left and fully front, so one speaker carries all the power.
  const VxReal32 k1[5] = {1, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(k1[i], g[i]) << i;
  // Full routing at the middle: r = 0.5 x (1 - 1) = 0 and m = 2 x 1 x 0.5 = 1, so the pair falls
  // silent.
  CVxSpeakerPan::_GetSpeakerVolumes2DPan1RouteToCenter(0.5f, 1.0f, g, 0x7);
  EXPECT_FLOAT_EQ(0.0f, g[0]);
  EXPECT_FLOAT_EQ(0.0f, g[1]);
  EXPECT_FLOAT_EQ(1.0f, g[2]);
  CVxSpeakerPan::_GetSpeakerVolumes2DPan1RouteToCenter(0.5f, 0.0f, g, 0x7);
  EXPECT_NEAR(g2, g[0], 1e-6);
  EXPECT_NEAR(g2, g[1], 1e-6);
  // At the centre position every speaker gets the same power.
  CVxSpeakerPan::_GetSpeakerVolumes2DPan2HasCenter(0.5f, 0.5f, g, 0x607);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::sqrt(0.2), g[i], 1e-5) << i;
  CVxSpeakerPan::_GetSpeakerVolumes2DPan3(0.5f, 0.5f, g, 0x633);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(std::sqrt(1.0 / 6), g[i], 1e-5) << i;
  CVxSpeakerPan::_GetSpeakerVolumes2DPan3HasCenter(0.5f, 0.5f, g, 0x637);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(std::sqrt(1.0 / 7), g[i], 1e-5) << i;
  const struct {
    VxUInt32 n, arcs;
  } kArcs[] = {{2, 4}, {3, 5}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
  for (const auto& a : kArcs) EXPECT_EQ(a.arcs, CVxSpeakerPan::GetNum2dArcs(a.n)) << a.n;
}

TEST(VxDirectAssignment, DownmixTablesFoldMissingSpeakers) {
  struct Case {
    VxUInt32 in, out;
    // The centre percentage passed to the pan call. It matters for a mono source when the output
    // has a centre speaker.
    VxReal32 centre;
    std::vector<std::vector<double>> rows;  // expected gains, rows of input channels
  };
  const double h = 0.5;
  // Channels run L R C, back pair, side pair, heights, with the LFE last although its mask bit is
  // lower. Mono at centre 0.5 gives powers 0.25 + 0.25 + 0.5 = 1, hence gains h, h, g2; without a
  // centre output the 0.9 has no effect and the pair gets g2 each. In the 7.1.4 case, back and
  // side pairs both land on the output's side pair at full gain.
  const Case kCases[] = {
      // 5.1 to stereo: C and SL/SR at 0.707, the LFE dropped.
      {0x60F, 0x3, 0, {{1, 0}, {0, 1}, {g2, g2}, {g2, 0}, {0, g2}, {0, 0}}},
      {0x60F, 0x60F, 0, {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},
      {0x4, 0x607, 0.5f, {{h, h, g2, 0, 0}}},
      {0x4, 0x603, 0.9f, {{g2, g2, 0, 0}}},
      {0x8, 0x60F, 0, {{0, 0, 0, 0, 0, 1}}},
      // 7.1.4 to 5.1.2: the front heights pass, the back heights are silent.
      {0x2D63F, 0x560F,
       0,
       {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0}, {0}, {0},
        {0, 0, 0, 0, 0, 0, 0, 1}}},
  };
  for (const Case& c : kCases) {
    const VxChannelConfig in = VxChannelConfig::Standard(c.in), out = VxChannelConfig::Standard(c.out);
    // Filled with -1, a value no table expects, so an element the panner leaves unwritten fails
    // the comparison.
    std::vector<VxReal32> m(VX::SpeakerVolumes::Matrix::GetNumElements(in.uNumChannels, out.uNumChannels), -1.0f);
    // The pan position is deliberately off centre: direct assignment must give the same table
    // whatever x and y are.
    CVxSpeakerPan::GetSpeakerVolumes2DPan(0.3f, -0.2f, 0, c.centre, VxSpeakerPanning_Direct, in, out, m.data(), nullptr);
    // Must stop the test on a mismatch, because the loop below indexes the rows by input channel.
    ASSERT_EQ(c.rows.size(), in.uNumChannels);
    for (VxUInt32 i = 0; i < in.uNumChannels; ++i)
      for (VxUInt32 o = 0; o < out.uNumChannels; ++o) {
        // A row may list fewer gains than there are outputs; the rest are expected to be 0.
        const double e = o < c.rows[i].size() ? c.rows[i][o] : 0.0;
        EXPECT_NEAR(e, GetChannel(m.data(), i, out.uNumChannels)[o], 1e-6)
            << std::hex << c.in << " to " << c.out << std::dec << " row " << i << " col " << o;
      }
  }
  // 7.1.4 onto itself is the identity on all twelve channels.
  const VxChannelConfig c714 = VxChannelConfig::Standard(0x2D63F);
  VxReal32 m[12 * 12];
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0, 0, 0, 0, VxSpeakerPanning_Direct, c714, c714, m, nullptr);
  for (int i = 0; i < 12; ++i)
    for (int o = 0; o < 12; ++o) EXPECT_EQ(i == o ? 1.0f : 0.0f, m[12 * i + o]) << i << " " << o;
}

TEST(VxDirectAssignment, NonStandardPairsGoByPosition) {
  VxChannelConfig anon4, anon6, anon2, amb9;
  anon4.SetAnonymous(4);
  anon6.SetAnonymous(6);
  anon2.SetAnonymous(2);
  amb9.SetAmbisonic(9);
  // Rows are padded to a multiple of four floats, so a two-channel output still steps by 4, and
  // nine channels step by 12 below.
  VxReal32 m[6 * 4];
  // Balance-fade is requested, but the anonymous input has no speaker positions to pan, so channel
  // i goes to output i and inputs past the output count are dropped.
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0, 0, 0, 0, VxSpeakerPanning_BalanceFade, anon4, VxChannelConfig::Standard(0x3), m, nullptr);
  for (int i = 0; i < 4; ++i)
    for (int o = 0; o < 2; ++o) EXPECT_EQ(i == o ? 1.0f : 0.0f, m[4 * i + o]);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0, 0, 0, 0, VxSpeakerPanning_Direct, anon6, anon2, m, nullptr);
  for (int i = 0; i < 6; ++i)
    for (int o = 0; o < 2; ++o) EXPECT_EQ(i == o ? 1.0f : 0.0f, m[4 * i + o]);
  VxReal32 a[9 * 12];
  CVxSpeakerPan::GetSpeakerVolumesDirectNoMask(amb9, amb9, a);
  for (int i = 0; i < 9; ++i)
    for (int o = 0; o < 9; ++o) EXPECT_EQ(i == o ? 1.0f : 0.0f, a[12 * i + o]);
  EXPECT_EQ(0x30u, SpeakerPan::GetBufferLayoutMaskForChannelConfigMask(6, 0x600));
}

TEST(VxBalanceFade, AMonoSourceUsesItsLayoutsLaw) {
  const struct {
    VxUInt32 out;
    int member;
    bool route;
  } kLayouts[] = {{0x3, 1, false}, {0x7, 1, true}, {0x603, 2, false}, {0x607, 2, true}, {0x633, 3, false}, {0x637, 3, true},
                  {0x60F, 2, true}};
  for (const auto& l : kLayouts) {
    const VxChannelConfig out = VxChannelConfig::Standard(l.out);
    for (double px : {-1.0, -0.4, 0.0, 0.6, 1.0})
      for (double py : {-1.0, 0.0, 0.5, 1.0}) {
        // Pan runs from -1 to 1 and the laws take 0 to 1: a pan of -0.4 becomes x = 0.3, and a py
        // of 0.5 becomes y = 0.75.
        const double x = 0.5 * px + 0.5, y = 0.5 * py + 0.5, c = 0.4;
        // A mono source uses the routed law wherever the output has a centre, never the
        // fixed-centre one, so hasCenter is false here.
        auto ref = Shares(l.member, false, l.route, x, y, c);
        if (!l.route && (l.out & 4)) ref.insert(ref.begin() + 2, 0.0);
        VxReal32 m[8];
        CVxSpeakerPan::GetSpeakerVolumes2DPan((VxReal32)px, (VxReal32)py, 0, (VxReal32)c, VxSpeakerPanning_BalanceFade,
                                              VxChannelConfig::Standard(0x4), out, m, nullptr);
        for (size_t i = 0; i < ref.size(); ++i)
          EXPECT_NEAR(std::sqrt(ref[i]), m[i], 1e-5) << std::hex << l.out << std::dec << " " << px << " " << py << " " << i;
        if (l.out & 8) {
          EXPECT_EQ(0.0f, m[5]);  // a mono input has no LFE
        }
      }
  }
  // Pan values beyond the limits act as the limits.
  VxReal32 a[4], b[4];
  CVxSpeakerPan::GetSpeakerVolumes2DPan(-3, 0, 0, 0, VxSpeakerPanning_BalanceFade, VxChannelConfig::Standard(0x4),
                                        VxChannelConfig::Standard(0x3), a, nullptr);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(-1, 0, 0, 0, VxSpeakerPanning_BalanceFade, VxChannelConfig::Standard(0x4),
                                        VxChannelConfig::Standard(0x3), b, nullptr);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(1.0f, a[0]);
  EXPECT_EQ(0.0f, a[1]);
}

TEST(VxBalanceFade, AMultichannelSourceIsLaidOutThenFolded) {
  const VxChannelConfig st = VxChannelConfig::Standard(0x3);
  VxReal32 m[2 * 4];
  // Centred stereo is the identity: sqrt(0.5) per side times sqrt(2).
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0, 0, 0, 0, VxSpeakerPanning_BalanceFade, st, st, m, nullptr);
  // Element 4 i + o is input i on output o, so 0 and 5 are the straight paths and 1 and 4 the
  // crossed ones.
  EXPECT_NEAR(1.0, m[0], 2e-3);
  EXPECT_NEAR(0.0, m[1], 1e-6);
  EXPECT_NEAR(0.0, m[4], 1e-6);
  EXPECT_NEAR(1.0, m[5], 2e-3);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(-1, 0, 0, 0, VxSpeakerPanning_BalanceFade, st, st, m, nullptr);
  // Fully left, the left share is 1 instead of 0.5; with the sqrt(2) factor that makes the gain
  // sqrt(2), and the right input is silent.
  EXPECT_NEAR(std::sqrt(2.0), m[0], 3e-3);
  EXPECT_EQ(0.0f, m[5]);
  // 7.1 to stereo: the 7.0 law times sqrt 7, folded with the stereo coefficients; LFE dropped.
  const VxChannelConfig c71 = VxChannelConfig::Standard(0x63F);
  VxReal32 r[8 * 4];
  const double px = 0.2, py = -0.4, x = 0.6, y = 0.3;
  CVxSpeakerPan::GetSpeakerVolumes2DPan((VxReal32)px, (VxReal32)py, 0, 0, VxSpeakerPanning_BalanceFade, c71, st, r, nullptr);
  // Unlike a mono source, one with a centre channel takes the fixed-centre law. For the left
  // channel: e = 0.8 / 3 = 0.267 and a7 = 1.4 / 7 = 0.2 give a share of 0.053, and sqrt(0.053 x 7)
  // = 0.61.
  const auto s = Shares(3, true, false, x, y, 0);  // L R C BL BR SL SR
  // Scales by the channel count so that a centred pan, at 1/7 power per channel, leaves each
  // channel at gain 1 before the fold.
  const double k = std::sqrt(7.0);
  // Fold coefficients in the same channel order as s: the centre goes to both sides at g2, back
  // and side channels to their own side at g2.
  const double left[7] = {1, 0, g2, g2, 0, g2, 0}, right[7] = {0, 1, g2, 0, g2, 0, g2};
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(std::sqrt(s[i]) * k * left[i], r[4 * i], 3e-3) << i;
    EXPECT_NEAR(std::sqrt(s[i]) * k * right[i], r[4 * i + 1], 3e-3) << i;
  }
  EXPECT_EQ(0.0f, r[4 * 7]);
  EXPECT_EQ(0.0f, r[4 * 7 + 1]);
  // A four-channel source on the back bits pans as on the side bits.
  VxReal32 back[4 * 8], side[4 * 8];
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0.3f, 0.1f, 0, 0, VxSpeakerPanning_BalanceFade, VxChannelConfig::Standard(0x33),
                                        VxChannelConfig::Standard(0x60F), back, nullptr);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0.3f, 0.1f, 0, 0, VxSpeakerPanning_BalanceFade, VxChannelConfig::Standard(0x603),
                                        VxChannelConfig::Standard(0x60F), side, nullptr);
  // Six outputs are padded to eight, so the 32 elements include the two padding columns of each
  // row.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(side[i], back[i]) << i;
}

TEST(VxBalanceFade, TheMatrixOfASourceWithoutSpatialisation) {
  VxBehavioralPositioningData d;
  d.panX = 0.5f;
  d.panY = 1.0f;
  d.center = 0.25f;
  d.panType = VxSpeakerPanning_BalanceFade;
  const VxChannelConfig in = VxChannelConfig::Standard(0x60F), out = VxChannelConfig::Standard(0x60F);
  VxReal32 a[6 * 8], b[6 * 8];
  // Must match a direct 2D pan call given the same pan, centre and type, bit for bit, hence the
  // exact comparison.
  CVxSpeakerPan::ComputeSpeakerMatrix_SpatNone(d, in, out, nullptr, a);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0.5f, 1.0f, 0, 0.25f, VxSpeakerPanning_BalanceFade, in, out, b, nullptr);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(b[i], a[i]) << i;
  // Row 5, column 5 with a stride of 8 is LFE to LFE: it passes at gain 1 even though the pan is
  // off centre.
  EXPECT_EQ(1.0f, a[5 * 8 + 5]);  // the LFE rule
}
