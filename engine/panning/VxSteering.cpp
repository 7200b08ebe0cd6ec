// The steering panner: each input speaker's position in the listening cube is pushed toward a
// face by the three pan values, then spread as power over a regular grid of points (the output
// speakers, with phantom points where the layout has holes) by per-axis linear weights; the power
// of phantom and layer points is shared between real speakers by small tables.
#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "panning/VxSpeakerPan.h"

using VX::SpeakerVolumes::Matrix::GetChannel;

namespace SpeakerPan {
namespace Steering {

namespace {

constexpr VxUInt32 kMaxPositions = 18;
constexpr VxUInt32 kMaxGrid = 27;

// Indexed by speaker-mask bit: x runs from left to right, y from back to front, z from ear level
// up. Bit 9, for example, gives (-1, 0, 0), the left side. Loops over a mask take the bits in
// rising order, so entry i of a position list belongs to the i-th set bit.
const VxReal32 s_spkCoords[18][3] = {
    {-1, 1, 0}, {1, 1, 0},  {0, 1, 0},  {0, 0, 0},   {-1, -1, 0}, {1, -1, 0}, {0, 0, 0},  {0, 0, 0},   {0, -1, 0},
    {-1, 0, 0}, {1, 0, 0},  {0, 0, 1},  {-1, 1, 1},  {0, 1, 1},   {1, 1, 1},  {-1, -1, 1}, {0, -1, 1}, {1, -1, 1},
};

// Middle layer (z = 0), upper layer, then the middle-layer order again at z = -1.
const VxReal32 s_spkFullGrid[27][3] = {
    {-1, 1, 0},  {1, 1, 0},  {0, 1, 0},  {-1, -1, 0},  {1, -1, 0},  {-1, 0, 0},  {1, 0, 0},  {0, -1, 0},  {0, 0, 0},
    {0, 0, 1},   {-1, 1, 1}, {0, 1, 1},  {1, 1, 1},    {-1, -1, 1}, {0, -1, 1},  {1, -1, 1}, {-1, 0, 1},  {1, 0, 1},
    {-1, 1, -1}, {1, 1, -1}, {0, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {-1, 0, -1}, {1, 0, -1}, {0, -1, -1}, {0, 0, -1},
};

// Middle-layer grid order: FL 0, FR 1, FC 2, BL 3, BR 4, SL 5, SR 6, BC 7, middle 8. Upper-layer
// order: top 0, HFL 1, HFC 2, HFR 3, HBL 4, HBC 5, HBR 6, HSL 7, HSR 8. A grid index past the
// range ends a table.
const GridToSpeakerGain s_phantomsGainTo7x[] = {{0, 3, 0.5f}, {0, 4, 0.5f}, {1, 5, 0.5f}, {1, 6, 0.5f}, {2, 0, 0}};
// The shares of one grid point add up to 1, so folding neither adds nor loses power. Here the
// absent centre (2) goes half to each front speaker, a side point half to the front and half to
// the back speaker on its side, and the middle (8) a quarter to all four.
const GridToSpeakerGain s_midLayerTo4x[] = {{0, 0, 1},    {1, 1, 1},    {2, 0, 0.5f}, {2, 1, 0.5f},  {3, 2, 1},
                                            {4, 3, 1},    {5, 0, 0.5f}, {5, 2, 0.5f}, {6, 1, 0.5f},  {6, 3, 0.5f},
                                            {7, 2, 0.5f}, {7, 3, 0.5f}, {8, 0, 0.25f}, {8, 1, 0.25f}, {8, 2, 0.25f},
                                            {8, 3, 0.25f}, {9, 0, 0}};
// The centre speaker takes channel 2, which moves the back pair to channels 3 and 4.
const GridToSpeakerGain s_midLayerTo5x[] = {{0, 0, 1},    {1, 1, 1},    {2, 2, 1},    {3, 3, 1},    {4, 4, 1},
                                            {5, 0, 0.5f}, {5, 3, 0.5f}, {6, 1, 0.5f}, {6, 4, 0.5f}, {7, 3, 0.5f},
                                            {7, 4, 0.5f}, {8, 0, 0.2f}, {8, 1, 0.2f}, {8, 2, 0.2f}, {8, 3, 0.2f},
                                            {8, 4, 0.2f}, {9, 0, 0}};
// Six speakers here are front, back and side pairs without a centre, so the sides are channels 4
// and 5 and take the middle point between them.
const GridToSpeakerGain s_midLayerTo6x[] = {{0, 0, 1}, {1, 1, 1},    {2, 0, 0.5f}, {2, 1, 0.5f}, {3, 2, 1},    {4, 3, 1},
                                            {5, 4, 1}, {6, 5, 1},    {7, 2, 0.5f}, {7, 3, 0.5f}, {8, 4, 0.5f}, {8, 5, 0.5f},
                                            {9, 0, 0}};
const GridToSpeakerGain s_midLayerTo7x[] = {{0, 0, 1}, {1, 1, 1},    {2, 2, 1},    {3, 3, 1},    {4, 4, 1},   {5, 5, 1},
                                            {6, 6, 1}, {7, 3, 0.5f}, {7, 4, 0.5f}, {8, 5, 0.5f}, {8, 6, 0.5f}, {9, 0, 0}};
// Channels in the height tables count from the first height speaker; ComputePower adds the size of
// the middle layer as an offset. With a front pair alone, the left half of the ceiling goes to
// channel 0, the right half to 1, and the centre line is split equally.
const GridToSpeakerGain s_heightTo2[] = {{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0, 1}, {2, 0, 0.5f}, {2, 1, 0.5f},
                                         {3, 1, 1},    {4, 0, 1},    {5, 0, 0.5f}, {5, 1, 0.5f}, {6, 1, 1},
                                         {7, 0, 1},    {8, 1, 1},    {9, 0, 0}};
const GridToSpeakerGain s_heightTo4[] = {{0, 0, 0.25f}, {0, 1, 0.25f}, {0, 2, 0.25f}, {0, 3, 0.25f}, {1, 0, 1},
                                         {2, 0, 0.5f},  {2, 1, 0.5f},  {3, 1, 1},     {4, 2, 1},     {5, 2, 0.5f},
                                         {5, 3, 0.5f},  {6, 3, 1},     {7, 0, 0.5f},  {7, 2, 0.5f},  {8, 1, 0.5f},
                                         {8, 3, 0.5f},  {9, 0, 0}};
// The top speaker has the lowest mask bit of the height group, so it is channel 0 and the corners
// move up to 1 to 4.
const GridToSpeakerGain s_heightTo4andT[] = {{0, 0, 1},    {1, 1, 1},    {2, 1, 0.5f}, {2, 2, 0.5f}, {3, 2, 1},
                                             {4, 3, 1},    {5, 3, 0.5f}, {5, 4, 0.5f}, {6, 4, 1},    {7, 1, 0.5f},
                                             {7, 3, 0.5f}, {8, 2, 0.5f}, {8, 4, 0.5f}, {9, 0, 0}};
// With a front centre height at channel 1, the back pair starts at 3. No top speaker exists, so
// all five share the top point.
const GridToSpeakerGain s_heightTo5[] = {{0, 0, 0.2f}, {0, 1, 0.2f}, {0, 2, 0.2f}, {0, 3, 0.2f}, {0, 4, 0.2f},
                                         {1, 0, 1},    {2, 1, 1},    {3, 2, 1},    {4, 3, 1},    {5, 3, 0.5f},
                                         {5, 4, 0.5f}, {6, 4, 1},    {7, 0, 0.5f}, {7, 3, 0.5f}, {8, 2, 0.5f},
                                         {8, 4, 0.5f}, {9, 0, 0}};
const GridToSpeakerGain s_heightTo5andT[] = {{0, 0, 1},    {1, 1, 1},    {2, 2, 1},    {3, 3, 1},    {4, 4, 1},
                                             {5, 4, 0.5f}, {5, 5, 0.5f}, {6, 5, 1},    {7, 1, 0.5f}, {7, 4, 0.5f},
                                             {8, 3, 0.5f}, {8, 5, 0.5f}, {9, 0, 0}};

// A lone side pair counts as the back pair.
VxUInt32 SideToBack(VxUInt32 in_uMask) {
  // Bits 4 and 5 are the back pair, 9 and 10 the side pair. A mask of 0x603 becomes 0x33, so one
  // table serves a surround layout whichever pair it names.
  const bool bBack = (in_uMask & 0x30u) != 0, bSide = (in_uMask & 0x600u) != 0;
  return (bSide && !bBack) ? ((in_uMask & ~0x600u) | 0x30u) : in_uMask;
}

// Linear weight between points at -1 and 1: a = 0.5 gives 0.75 to b = 1 and 0.25 to b = -1.
VxReal32 TwoPoints(VxReal32 a, VxReal32 b) { return (1.0f + a * b) * 0.5f; }
// For points at -1, 0 and 1, the half of the axis that holds a is stretched to -1..1 and handed to
// TwoPoints, and the point on the far side gets 0. With a = 0.25 the stretched value is -0.5, so b
// = 0 gets 0.75 and b = 1 gets 0.25.
VxReal32 ThreePoints(VxReal32 a, VxReal32 b) {
  if (a >= 0.0f) return b >= 0.0f ? TwoPoints(2.0f * a - 1.0f, 2.0f * b - 1.0f) : 0.0f;
  return b <= 0.0f ? TwoPoints(2.0f * a + 1.0f, 2.0f * b + 1.0f) : 0.0f;
}

}  // namespace

void Steer(VxReal32 in_fPanX, VxReal32 in_fPanY, VxReal32 in_fPanZ, VxUInt32 in_n, const VxReal32* in_pIn, VxReal32* out_p) {
  const VxReal32 pans[3] = {in_fPanX, in_fPanY, in_fPanZ};
  for (VxUInt32 i = 0; i < 3 * in_n; ++i) {
    const VxReal32 v = in_pIn[i], p = pans[i % 3];
    // The farther a speaker is from the centre, the farther it travels, so a pan of 1 or -1 brings
    // every speaker onto that face. At p = 0.5 the left speaker (-1) moves to 0, the centre (0) to
    // 0.5, and the right one would reach 2 and is held at 1.
    const VxReal32 r = (std::fabs(v) + 1.0f) * p + v;
    out_p[i] = r < -1.0f ? -1.0f : (r > 1.0f ? 1.0f : r);
  }
}

// Fills one row of in_uNumPoints weights per input, each the product of its per-axis weights.
// Positions and grid points are three floats apart whatever in_uNumDims is; axes beyond that count
// are ignored, and with zero axes every weight stays 1.
void ComputePowerRegularGrid(VxUInt32 in_n, const VxReal32* in_pPositions, VxUInt32 in_uNumPoints, const VxReal32* in_pGrid,
                             VxUInt32 in_uNumDims, const bool* in_pThreePoint, VxReal32* out_pPower) {
  for (VxUInt32 i = 0; i < in_n; ++i)
    for (VxUInt32 p = 0; p < in_uNumPoints; ++p) {
      VxReal32 w = 1.0f;
      for (VxUInt32 d = 0; d < in_uNumDims; ++d) {
        const VxReal32 a = in_pPositions[3 * i + d], b = in_pGrid[3 * p + d];
        w *= in_pThreePoint[d] ? ThreePoints(a, b) : TwoPoints(a, b);
      }
      out_pPower[i * in_uNumPoints + p] = w;
    }
}

void CopyGridToChannels(VxUInt32 in_n, VxUInt32 in_uNumPoints, const VxReal32* in_pPower, VxUInt32 in_idxStart, VxUInt32 in_idxEnd,
                        VxUInt32 in_uChannelOffset, VxUInt32 in_uNumChannels, VxReal32* io_pMatrix) {
  if (!(in_idxEnd <= in_uNumPoints)) VX_ASSERT_MSG("in_idxEnd <= in_numPointsOut");
  for (VxUInt32 i = 0; i < in_n; ++i) {
    VxReal32* row = GetChannel(io_pMatrix, i, in_uNumChannels);
    for (VxUInt32 k = 0; in_idxStart + k < in_idxEnd && in_uChannelOffset + k < in_uNumChannels; ++k)
      row[in_uChannelOffset + k] = in_pPower[i * in_uNumPoints + in_idxStart + k];
  }
}

// Adds into io_pMatrix rather than overwriting it, because several grid points can feed one
// channel. The target must therefore be cleared or hold power meant to be kept.
void DownmixGridToChannels(VxUInt32 in_n, VxUInt32 in_uNumPoints, const VxReal32* in_pPower, VxUInt32 in_idxStart,
                           VxUInt32 in_idxEnd, const GridToSpeakerGain* in_pTable, VxUInt32 in_uChannelOffset,
                           VxUInt32 in_uNumChannels, VxReal32* io_pMatrix) {
  if (!(in_idxEnd <= in_uNumPoints)) VX_ASSERT_MSG("in_idxEnd <= in_numPointsOut");
  // The walk stops at the first entry whose index falls outside the range, so one table can serve
  // ranges of different length. With a start of 5 and an end of 6, the phantom table stops at
  // index 1 and only its back-centre entries are used.
  for (const GridToSpeakerGain* e = in_pTable; e == in_pTable || (VxUInt32)(e->iGrid + (VxInt32)in_idxStart) < in_idxEnd; ++e) {
    const VxUInt32 g = in_idxStart + (VxUInt32)e->iGrid, c = in_uChannelOffset + (VxUInt32)e->iChannel;
    if (g >= in_uNumPoints || c >= in_uNumChannels) continue;
    for (VxUInt32 i = 0; i < in_n; ++i) GetChannel(io_pMatrix, i, in_uNumChannels)[c] += in_pPower[i * in_uNumPoints + g] * e->fGain;
  }
}

// Writes power, not gain: Pan takes the square root afterwards. The local power buffer holds 18
// rows and in_n is not checked here, so callers must not pass more.
void ComputePower(VxUInt32 in_n, const VxReal32* in_pPositions, VxChannelConfig in_out, VxReal32* io_pMatrix) {
  const VxUInt32 uCols = in_out.uNumChannels;
  const VxUInt32 mask = SideToBack(in_out.uChannelMask) & ~VX_SPEAKER_LOW_FREQUENCY;
  const VxChannelConfig outNoLfe = VxChannelConfig::Standard(mask);
  const bool bHeights = VX::HasHeightChannels(mask);
  const bool bCentre = (mask & VX_SPEAKER_FRONT_CENTER) != 0;
  const bool bSurround = (mask & 0x630u) != 0;
  const bool bBackAndSide = (mask & 0x30u) && (mask & 0x600u);
  VxReal32 grid[kMaxGrid * 3];
  VxUInt32 uPoints = 0;
  bool three[3] = {true, true, true};
  if (!bHeights) {
    for (VxUInt32 b = 0; b < 18; ++b)
      if (mask & (1u << b)) memcpy(grid + 3 * uPoints++, s_spkCoords[b], 3 * sizeof(VxReal32));
    // A regular grid needs all its crossings. With a centre and surrounds, the back row lacks its
    // middle point; with both back and side pairs, so does the side row. These phantoms follow the
    // real speakers, which keeps the first c points in channel order.
    if (bCentre && bSurround) {
      const VxReal32 bc[3] = {0, -1, 0}, mid[3] = {0, 0, 0};
      memcpy(grid + 3 * uPoints++, bc, sizeof(bc));
      if (bBackAndSide) memcpy(grid + 3 * uPoints++, mid, sizeof(mid));
    }
    // An axis has three points only if a speaker row fills its middle: the centre for left to
    // right, the sides for front to back.
    three[0] = bCentre;
    three[1] = bBackAndSide;
  } else {
    memcpy(grid, s_spkFullGrid, sizeof(s_spkFullGrid));
    uPoints = 27;
  }
  // Axes are counted in the order x, y, z. A single speaker uses none, so it receives full power
  // from every input wherever it was steered.
  const VxUInt32 uDims = outNoLfe.uNumChannels == 1 ? 0 : 1 + (bSurround ? 1 : 0) + (bHeights ? 1 : 0);
  VxReal32 power[kMaxPositions * kMaxGrid];
  ComputePowerRegularGrid(in_n, in_pPositions, uPoints, grid, uDims, three, power);

  const VxUInt32 c = outNoLfe.uNumChannels;
  if (!bHeights) {
    if (uPoints == c) {
      CopyGridToChannels(in_n, uPoints, power, 0, uPoints, 0, uCols, io_pMatrix);
      return;
    }
    // Seven speakers plus two phantoms make a 3 by 3 grid; five plus one make 3 by 2.
    const VxUInt32 uMid = c == 7 ? 9 : 6;
    if (!(uMid <= uPoints)) VX_ASSERT_MSG("numPointsGridMid <= numPointsOut");
    VX::SpeakerVolumes::Matrix::Zero(io_pMatrix, in_n, uCols);
    CopyGridToChannels(in_n, uPoints, power, 0, c, 0, uCols, io_pMatrix);
    DownmixGridToChannels(in_n, uPoints, power, c, uPoints, s_phantomsGainTo7x, 0, uCols, io_pMatrix);
    return;
  }
  VX::SpeakerVolumes::Matrix::Zero(io_pMatrix, in_n, uCols);
  const VxChannelConfig mid = VxChannelConfig::Standard(mask & VX_SPEAKER_SETUP_DEFAULT_PLANE);
  const VxUInt32 m = mid.uNumChannels;
  if (!(m < uPoints)) VX_ASSERT_MSG("cfgMidLayer.uNumChannels < numPointsOut");
  const GridToSpeakerGain* pMid = m == 4 ? s_midLayerTo4x : m == 5 ? s_midLayerTo5x : m == 6 ? s_midLayerTo6x : m == 7 ? s_midLayerTo7x : nullptr;
  // Bits 11 to 17 are the height speakers. Each supported value needs its own table because the
  // set bits decide the channel order; 0x5000, for example, is the front left and right heights.
  const VxUInt32 h = mask & 0x3F800u;
  const GridToSpeakerGain* pHeight = h == 0x5000u    ? s_heightTo2
                                     : h == 0x2D000u ? s_heightTo4
                                     : h == 0x2D800u ? s_heightTo4andT
                                     : h == 0x2F000u ? s_heightTo5
                                     : h == 0x2F800u ? s_heightTo5andT
                                                     : nullptr;
  if (!pMid || !pHeight) {
    VX_ASSERT_MSG("!\"Unsupported height configuration\"");
    return;  // no table for this layout: silence
  }
  DownmixGridToChannels(in_n, uPoints, power, 0, 9, pMid, 0, uCols, io_pMatrix);
  // The lower layer folds onto the middle speakers.
  VxReal32 lower[kMaxPositions * 8];
  // The downmix accumulates, so this scratch matrix must start at zero. It has m channels per row
  // while the output has uCols, which is why the rows are added one by one through GetChannel.
  memset(lower, 0, sizeof(lower));
  DownmixGridToChannels(in_n, uPoints, power, 18, 27, pMid, 0, m, lower);
  for (VxUInt32 i = 0; i < in_n; ++i) {
    VxReal32* row = GetChannel(io_pMatrix, i, uCols);
    const VxReal32* lrow = GetChannel(lower, i, m);
    for (VxUInt32 k = 0; k < m; ++k) row[k] += lrow[k];
  }
  // Height speakers follow the middle layer in the output, hence the channel offset m.
  DownmixGridToChannels(in_n, uPoints, power, 9, 18, pHeight, m, uCols, io_pMatrix);
}

namespace {
// The full cube for an ambisonic output: face centres, edge centres, corners, then the centre.
const VxReal32 kAmbisonicGrid[27][3] = {
    {0, 1, 0},   {0, -1, 0},  {-1, 0, 0},  {1, 0, 0},   {0, 0, 1},    {0, 0, -1},  {-1, 1, 0},
    {1, 1, 0},   {-1, -1, 0}, {1, -1, 0},  {0, 1, 1},   {0, -1, 1},   {-1, 0, 1},  {1, 0, 1},
    {0, 1, -1},  {-1, 0, -1}, {1, 0, -1},  {0, -1, -1}, {-1, 1, 1},   {1, 1, 1},   {-1, -1, 1},
    {1, -1, 1},  {-1, 1, -1}, {1, 1, -1},  {-1, -1, -1}, {1, -1, -1}, {0, 0, 0}};
}  // namespace

void PanOnAmbisonics(VxUInt32 in_n, const VxReal32* in_pPositions, VxChannelConfig in_out, VxReal32* out_pMatrix) {
  VX_ASSERT(in_out.eConfigType == VX_ChannelConfigType_Ambisonic);
  const VxInt32 o1 = SpeakerPan::Ambisonics::GetNumChannelsToOrderMinusOne(in_out.uNumChannels);
  // Every early return here leaves out_pMatrix untouched.
  if (o1 < 0 || in_n == 0 || in_n > kMaxPositions) return;
  const VxUInt32 uOrder = (VxUInt32)o1 + 1;
  // A full set of order N has (N + 1) squared harmonics, so order 1 needs 4 channels.
  const VxUInt32 H = (uOrder + 1) * (uOrder + 1);
  if (H > in_out.uNumChannels) return;
  // The 26 outer points as unit directions of the engine frame: (x, z, y) of the cube point.
  alignas(16) VxReal32 dirs[26 * 4];
  for (VxUInt32 k = 0; k < 26; ++k) {
    // Scales by 1, 1/sqrt(2) or 1/sqrt(3) according to how many coordinates are nonzero, so all
    // directions have unit length. This relies on the grid listing 6 faces, 12 edges and 8 corners
    // in that order.
    const VxReal32 f = k < 6 ? 1.0f : (k < 18 ? 0.70710677f : 0.57735026f);
    dirs[4 * k] = kAmbisonicGrid[k][0] * f;
    dirs[4 * k + 1] = kAmbisonicGrid[k][2] * f;
    dirs[4 * k + 2] = kAmbisonicGrid[k][1] * f;
    dirs[4 * k + 3] = 0.0f;
    const VxReal32 sqnorm = dirs[4 * k] * dirs[4 * k] + dirs[4 * k + 1] * dirs[4 * k + 1] + dirs[4 * k + 2] * dirs[4 * k + 2];
    VX_ASSERT(sqnorm > 0.99f && sqnorm < 1.001f);
    (void)sqnorm;
  }
  VxReal32 E[SpeakerPan::Ambisonics::kMaxHarmonics * 26];
  SpeakerPan::Ambisonics::ComputeEncoderTransposed(uOrder, dirs, 26, E);
  VxReal32 power[kMaxPositions * 27];
  const bool three[3] = {true, true, true};
  ComputePowerRegularGrid(in_n, in_pPositions, 27, &kAmbisonicGrid[0][0], 3, three, power);
  VxReal32 w[26];
  for (VxUInt32 i = 0; i < in_n; ++i) {
    const VxReal32* p = power + i * 27;
    // The centre's share goes to every outer point alike.
    const VxReal32 c = p[26] * 0.03846154f;
    for (VxUInt32 k = 0; k < 26; ++k) w[k] = p[k] + c;
    SpeakerPan::Ambisonics::EncodeAmbisonicVector(E, 26, H, w, GetChannel(out_pMatrix, i, in_out.uNumChannels));
  }
}

// Places the input speakers, steers them, then fills one matrix row per non-LFE input. The
// ambisonic path returns before the centre split and the square root below.
void Pan(VxReal32 in_fPanX, VxReal32 in_fPanY, VxReal32 in_fPanZ, VxReal32 in_fCenter, VxChannelConfig in_in,
         VxChannelConfig in_out, VxReal32* out_pMatrix) {
  const VxUInt32 inMask = SideToBack(in_in.uChannelMask) & ~VX_SPEAKER_LOW_FREQUENCY;
  VxReal32 pos[kMaxPositions * 3], moved[kMaxPositions * 3];
  VxUInt32 n = 0;
  for (VxUInt32 b = 0; b < 18 && n < kMaxPositions; ++b)
    if (inMask & (1u << b)) memcpy(pos + 3 * n++, s_spkCoords[b], 3 * sizeof(VxReal32));
  if (n == 0) return;
  Steer(in_fPanX, in_fPanY, in_fPanZ, n, pos, moved);
  if (in_out.eConfigType == VX_ChannelConfigType_Ambisonic) {
    PanOnAmbisonics(n, moved, in_out, out_pMatrix);
    return;
  }
  if (in_out.eConfigType != VX_ChannelConfigType_Standard) return;
  const VxUInt32 uCols = in_out.uNumChannels;
  ComputePower(n, moved, in_out, out_pMatrix);
  const VxUInt32 om = in_out.uChannelMask;
  if ((om & VX_SPEAKER_FRONT_CENTER) && (om & 0x3u) && in_fCenter < 1.0f) {
    // Moves part of the centre's power to the front pair. With in_fCenter = 0.4 and 0.5 in the
    // centre, each side gains 0.15 and the centre keeps 0.2. The total holds only because the rows
    // are still power, so this must come before Sqrt.
    const VxReal32 k = (1.0f - in_fCenter) * 0.5f;
    for (VxUInt32 i = 0; i < n; ++i) {
      VxReal32* row = GetChannel(out_pMatrix, i, uCols);
      row[0] += k * row[2];
      row[1] += k * row[2];
      row[2] *= in_fCenter;
    }
  }
  for (VxUInt32 i = 0; i < n; ++i) VX::SpeakerVolumes::Vector::Sqrt(GetChannel(out_pMatrix, i, uCols), uCols);
}

}  // namespace Steering
}  // namespace SpeakerPan
