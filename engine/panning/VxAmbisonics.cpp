// Ambisonics: SN3D real spherical harmonics in ACN order (AmbiX, no Condon-Shortley phase),
// orders 1 to 5 and mixed-order inputs; sampled-sphere decoders and transposed encoders cached
// per order; the basic decoder of 2D panning with its per-speaker-layout cache, and the
// multi-direction pan of objects heard through several rays.
//
// Axes: the engine frame has x right, y up, z front; a direction is encoded with W = 1, Y = -x,
// Z = y, X = z, so the ambisonic azimuth runs from the front towards the left.
#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "memory/VxMemoryMgr.h"
#include "panning/VxSpeakerPan.h"

using VX::SpeakerVolumes::Matrix::GetChannel;

namespace SpeakerPan {
namespace Ambisonics {

namespace {

// Order - 1 by channel count (0 to 36), -1 when the count is not an ambisonic one.
const VxInt8 s_numChanToOrderMinusOne[37] = {-1, 0,  0,  0,  0,  1,  1,  2,  2,  1,  -1, 2,  -1,
                                             -1, -1, -1, 2,  -1, -1, -1, -1, -1, -1, -1, -1, 3,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4};

// Harmonics absent from a mixed-order signal of 1 to 11 channels (bit h set: ACN h absent).
const VxUInt32 MixedAmbisonicsSkipIndices[12] = {0, 0xE, 0xC, 0x4, 0, 0xE4, 0xE0, 0x7CE4, 0x7CE0, 0, 0, 0x7C00};

// SN3D factors sqrt(2 (l - m)! / (l + m)!) for l = 1..5 (row l - 1) and m = 1..l (column m - 1).
const VxReal32 k_sn3d[5][5] = {
    {1.0f, 0, 0, 0, 0},
    {0.57735026f, 0.28867513f, 0, 0, 0},
    {0.40824829f, 0.12909944f, 0.052704628f, 0, 0},
    {0.31622777f, 0.074535599f, 0.019920477f, 0.0070429521f, 0},
    {0.25819889f, 0.048795004f, 0.0099602384f, 0.0023476507f, 0.00074239232f},
};

// sqrt(2l + 1) for degree l, such as 2.236068 for l = 2. The decoders below apply it squared, so
// degree 2 is weighted by 5.
const VxReal32 k_fSn3dToN3d[6] = {1.0f, 1.7320508f, 2.236068f, 2.6457512f, 3.0f, 3.3166249f};

// Max-rE weights per degree, per order (row order - 1).
const VxReal32 kReDegree3D[5][6] = {
    {0.707107f, 0.408001f},
    {0.527046f, 0.408461f, 0.210819f},
    {0.417029f, 0.359062f, 0.255222f, 0.127194f},
    {0.344185f, 0.311894f, 0.251855f, 0.172448f, 0.0845785f},
    {0.292681f, 0.272916f, 0.235389f, 0.183877f, 0.123513f, 0.0602081f},
};
// For layouts without height speakers. The weights fall more slowly with degree than the 3D ones:
// at order 1, degree 1 keeps 0.499924 here against 0.408001 there.
const VxReal32 kReDegree2D[5][6] = {
    {0.707107f, 0.499924f},
    {0.57735f, 0.499985f, 0.288675f},
    {0.5f, 0.462f, 0.3535f, 0.1915f},
    {0.447214f, 0.425325f, 0.361803f, 0.262866f, 0.138197f},
    {0.408248f, 0.394338f, 0.353553f, 0.288675f, 0.204124f, 0.105662f},
};

// Per-harmonic expansions of the degree tables: every harmonic of a degree holds its value.
struct ReTables {
  // First index is the order less one, second the ACN harmonic, so a matrix row h finds its weight
  // without working out its degree.
  VxReal32 w3D[5][kMaxHarmonics];
  VxReal32 w2D[5][kMaxHarmonics];
  ReTables() {
    for (VxUInt32 k = 0; k < 5; ++k)
      for (VxUInt32 h = 0; h < kMaxHarmonics; ++h) {
        // Degree l covers harmonics l * l to l * l + 2 * l. The added half keeps the root clear of
        // the integer boundaries: h = 4 gives 2.12 and h = 8 gives 2.92, both truncated to degree
        // 2.
        const VxUInt32 l = (VxUInt32)std::sqrt((double)h + 0.5);
        // Row k of the degree tables is filled for degrees 0 to k + 1. Higher harmonics get weight
        // 0, and the test also keeps l from running past the row's six columns.
        w3D[k][h] = l <= k + 1 ? kReDegree3D[k][l] : 0.0f;
        w2D[k][h] = l <= k + 1 ? kReDegree2D[k][l] : 0.0f;
      }
  }
};
// The tables are built on the first call; C++ runs the initialiser of a local static once even
// when several threads arrive together.
const ReTables& Re() {
  static const ReTables s_tables;
  return s_tables;
}

// The 32-point set of orders 1 to 3: symmetric through the centre.
struct Sampling32 {
  // Four floats per point: x, y, z and a zero pad. Users of the set step by 4, as they do through
  // the 64-point set.
  alignas(16) VxReal32 v[32 * 4];
  Sampling32() {
    const VxReal32 a = 0.3583679f, b = 0.9335805f, c = 0.8480481f, d = 0.5299193f, e = 0.5792280f, f = 0.5735765f;
    VxUInt32 n = 0;
    auto add = [&](VxReal32 x, VxReal32 y, VxReal32 z) {
      v[4 * n] = x;
      v[4 * n + 1] = y;
      v[4 * n + 2] = z;
      v[4 * n + 3] = 0.0f;
      ++n;
    };
    // Four sign pairs times six points give 24 points, and the triple loop below adds 8, which
    // fills the 32 exactly. The coordinates lie on the unit sphere: a * a + b * b, c * c + d * d
    // and 2 * e * e + f * f all come to 1.
    for (int s1 = 1; s1 >= -1; s1 -= 2)
      for (int s2 = 1; s2 >= -1; s2 -= 2) {
        add(s1 * a, s2 * b, 0.0f);
        add(0.0f, s1 * a, s2 * b);
        add(s2 * b, 0.0f, s1 * a);
        add(0.0f, s1 * c, s2 * d);
        add(s2 * d, 0.0f, s1 * c);
        add(s1 * c, s2 * d, 0.0f);
      }
    for (int s1 = 1; s1 >= -1; s1 -= 2)
      for (int s2 = 1; s2 >= -1; s2 -= 2)
        for (int s3 = 1; s3 >= -1; s3 -= 2) add(s1 * e, s2 * f, s3 * e);
  }
};

// The 64-point set of orders 4 and 5: near-uniform (smallest gap about 20.6 degrees), over which
// every harmonic of degree 1 to 10 averages to zero within 4e-5.
alignas(16) const VxReal32 s_sampling64[64 * 4] = {
    0.2795085f,  -0.5282562f, -0.8017609f, 0.0f, -0.8502344f, -0.4605315f, 0.2549747f,  0.0f,
    -0.1203504f, -0.9800034f, -0.1584586f, 0.0f, -0.7384544f, 0.5417348f,  -0.4015078f, 0.0f,
#include "panning/VxAmbisonicsSampling64.inl"
};

const Sampling32& S32() {
  static const Sampling32 s_set;
  return s_set;
}

// Planar set of the 2D decoder: 12 horizontal directions, given as (x, z).
const VxReal32 s_sampling2D_12[12][2] = {{0.0f, 1.0f},
                                         {-0.50353837f, 0.86397284f},
                                         {-0.86397284f, 0.50353837f},
                                         {-1.0f, 0.0f},
                                         {-0.86397284f, -0.50353837f},
                                         {-0.50353837f, -0.86397284f},
                                         {0.0f, -1.0f},
                                         {0.50353837f, -0.86397284f},
                                         {0.86397284f, -0.50353837f},
                                         {1.0f, 0.0f},
                                         {0.86397284f, 0.50353837f},
                                         {0.50353837f, 0.86397284f}};
constexpr VxUInt32 kNum2DSamples = 12;
// Planar correction per degree, applied squared. It offsets the value that the SN3D sectoral
// harmonics take on the horizon; GetSampledHarmonics2D shows the effect.
const VxReal32 kG2D[6] = {1.0f, 0.8164966f, 0.73029673f, 0.6761234f, 0.6374553f, 0.60778975f};

// A cached matrix slot is published once: the first builder stores it, a builder that lost the
// race frees its own copy. No lock; a reader sees either null or a complete matrix.
VxReal32* Publish(VxReal32** io_pSlot, VxReal32* in_pBuilt) {
  VxReal32* pExpected = nullptr;
  // The release half makes the matrix contents visible before the pointer, and pairs with the
  // acquire in Load. When the exchange fails, it writes the winner's pointer into pExpected, which
  // is what gets returned after the local copy is freed.
  if (__atomic_compare_exchange_n(io_pSlot, &pExpected, in_pBuilt, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return in_pBuilt;
  // The losing matrix was never visible to another thread, so it can be freed at once. After the
  // call the caller may use only the returned pointer.
  VxFree(VxMemID_Object, in_pBuilt);
  return pExpected;
}
VxReal32* Load(VxReal32** in_pSlot) { return __atomic_load_n(in_pSlot, __ATOMIC_ACQUIRE); }

}  // namespace

// The result does not grow steadily with the channel count, because mixed orders sit between the
// full ones: 8 channels give 2 (order 3) while 9 give 1 (order 2). Callers must test for -1 before
// converting to unsigned.
VxInt32 GetNumChannelsToOrderMinusOne(VxUInt32 in_uNumChannels) {
  return in_uNumChannels <= 36 ? s_numChanToOrderMinusOne[in_uNumChannels] : -1;
}

// Counts above 11 skip nothing, and the limit on the harmonic keeps the shift below the width of
// the word. With 3 channels the mask is 0x4, so harmonic 2 is absent and 0, 1 and 3 remain.
bool SkipHarmonic(VxUInt32 in_uNumChannels, VxUInt32 in_uHarmonic) {
  return in_uNumChannels <= 11 && in_uHarmonic < 32 && ((MixedAmbisonicsSkipIndices[in_uNumChannels] >> in_uHarmonic) & 1u);
}

// Expects a unit vector in the engine frame, since the horizontal length is derived from y alone.
// Harmonic h goes to out_p[h * in_stride]; a caller that passes the number of points as stride and
// out + s as start fills column s of a matrix with one row per harmonic.
void ComputeSN3DSphericalHarmonics(VxReal32 x, VxReal32 y, VxReal32 z, VxUInt32 in_order, VxUInt32 in_stride,
                                   VxReal32* out_p) {
  VX_ASSERT(in_order <= VX_MAX_AMBISONICS_ORDER);
  if (!out_p) return;
  // The local arrays of the recurrences and the factor table are sized for the maximum order, so a
  // larger request is cut down before anything is indexed.
  if (in_order > VX_MAX_AMBISONICS_ORDER) in_order = VX_MAX_AMBISONICS_ORDER;
  const VxUInt32 k = in_stride;
  out_p[0] = 1.0f;
  if (in_order == 0) return;
  out_p[k] = -x;
  out_p[2 * k] = y;
  out_p[3 * k] = z;
  if (in_order <= 1) return;
  // Within about 5.7 degrees of the vertical the azimuth is poorly defined and the division by ce
  // below would approach zero. Degree 1 has already been written exactly; from degree 2 on the
  // zonal value is taken as y to the power l, which equals the Legendre value at y = 1 and y = -1.
  if (y * y >= 0.99f) {
    // At a pole only the zonal harmonics remain.
    VxReal32 yl = y;
    // yl starts at y and is multiplied before use, so l = 2 stores y squared. The zonal harmonic
    // of degree l sits at l * l + l: index 6 for degree 2, index 12 for degree 3.
    for (VxUInt32 l = 2; l <= in_order; ++l) {
      yl *= y;
      for (VxUInt32 h = l * l; h < (l + 1) * (l + 1); ++h) out_p[h * k] = (h == l * l + l) ? yl : 0.0f;
    }
    return;
  }
  // Cosine of the elevation, which is the length of the horizontal part. The pole branch has
  // returned by now, so ce is above about 0.1 and can divide x and z.
  const VxReal32 ce = std::sqrt(1.0f - y * y);
  // Cosine and sine of the azimuth, taken without any trigonometric call. The minus sign on x
  // makes the angle grow towards the left.
  const VxReal32 ca = z / ce, sa = -x / ce;
  // Closed forms serve orders 2 and 3; 2 * ca * sa and ca * ca - sa * sa are the sine and cosine
  // of twice the azimuth. For a horizontal direction halfway between front and left, ca = sa =
  // 0.7071 and ce = 1, so harmonic 4 is 0.866, harmonic 8 is 0 and harmonic 6 is -0.5.
  if (in_order <= 3) {
    const VxReal32 ce2 = ce * ce;
    const VxReal32 r3h = 0.8660254f;
    out_p[4 * k] = r3h * 2.0f * ca * sa * ce2;
    out_p[5 * k] = r3h * 2.0f * sa * y * ce;
    out_p[6 * k] = (3.0f * y * y - 1.0f) * 0.5f;
    out_p[7 * k] = r3h * 2.0f * ca * y * ce;
    out_p[8 * k] = r3h * (ca * ca - sa * sa) * ce2;
    if (in_order <= 2) return;
    const VxReal32 ce3 = ce2 * ce;
    // The brackets here and in harmonic 15 are the sine and cosine of three times the azimuth,
    // expanded in ca and sa.
    out_p[9 * k] = 0.7905694f * (3.0f * ca * ca * sa - sa * sa * sa) * ce3;
    out_p[10 * k] = 1.9364917f * 2.0f * ca * sa * y * ce2;
    out_p[11 * k] = 0.61237246f * sa * (5.0f * y * y - 1.0f) * ce;
    out_p[12 * k] = y * (5.0f * y * y - 3.0f) * 0.5f;
    out_p[13 * k] = 0.61237246f * ca * (5.0f * y * y - 1.0f) * ce;
    out_p[14 * k] = 1.9364917f * (ca * ca - sa * sa) * y * ce2;
    out_p[15 * k] = 0.7905694f * (ca * ca * ca - 3.0f * ca * sa * sa) * ce3;
    return;
  }
  // Recurrences: associated Legendre values P[l][m] (no phase), cos and sin of m times the
  // azimuth by Chebyshev, the SN3D factor per (l, m).
  VxReal32 P[VX_MAX_AMBISONICS_ORDER + 1][VX_MAX_AMBISONICS_ORDER + 1] = {};
  // Degrees 0 and 1 seed the recurrences. Their harmonics were written at the top, so the output
  // loop starts at degree 2.
  P[0][0] = 1.0f;
  P[1][0] = y;
  P[1][1] = ce;
  VxReal32 cm[VX_MAX_AMBISONICS_ORDER + 1], sm[VX_MAX_AMBISONICS_ORDER + 1];
  cm[0] = 1.0f;
  sm[0] = 0.0f;
  cm[1] = ca;
  sm[1] = sa;
  for (VxUInt32 m = 2; m <= in_order; ++m) {
    // Each multiple of the angle follows from the two before it. At 60 degrees, ca = 0.5 and cm[2]
    // = 2 * 0.5 * 0.5 - 1 = -0.5, the cosine of 120 degrees.
    cm[m] = 2.0f * ca * cm[m - 1] - cm[m - 2];
    sm[m] = 2.0f * ca * sm[m - 1] - sm[m - 2];
  }
  for (VxUInt32 l = 2; l <= in_order; ++l) {
    // Degree l needs degrees l - 1 and l - 2, hence the ascending loop. With y = 0.5, P[2][0] = (3
    // * 0.5 * 0.5 - 1) / 2 = -0.125, the same as the closed form of harmonic 6.
    P[l][0] = ((2.0f * l - 1.0f) * y * P[l - 1][0] - (l - 1.0f) * P[l - 2][0]) / (VxReal32)l;
    // The degree l - 2 term exists only for m up to l - 2; as l starts at 2 the unsigned
    // subtraction cannot wrap. P[2][2] comes to 3 * ce * ce, and its factor 0.28867513 turns that
    // into the 0.866 * ce * ce of the closed form.
    for (VxUInt32 m = 1; m <= l; ++m) P[l][m] = (m <= l - 2 ? P[l - 2][m] : 0.0f) + (2.0f * l - 1.0f) * ce * P[l - 1][m - 1];
    // Index of m = 0 within the degree. Cosine harmonics lie m places above it and sine harmonics
    // m places below, which is ACN order.
    const VxUInt32 c = l * l + l;
    out_p[c * k] = P[l][0];
    for (VxUInt32 m = 1; m <= l; ++m) {
      const VxReal32 f = k_sn3d[l - 1][m - 1] * P[l][m];
      out_p[(c + m) * k] = f * cm[m];
      out_p[(c - m) * k] = f * sm[m];
    }
  }
}

// Takes the order less one, and returns null above the highest supported order. The pointer refers
// to a static table that the caller must not free.
const VxReal32* GetReWeights(VxUInt32 in_k) { return in_k <= kMaxOrderMinusOne ? Re().w3D[in_k] : nullptr; }
const VxReal32* GetReWeights2D(VxUInt32 in_k) { return in_k <= kMaxOrderMinusOne ? Re().w2D[in_k] : nullptr; }

// Orders 1 to 3 share the 32 points and orders 4 and 5 the 64. An order out of range yields null
// with a count of 0, so loops bounded by the count do nothing.
const VxReal32* GetSampling3D(VxInt32 in_o1, VxUInt32& out_uNum) {
  out_uNum = 0;
  if (in_o1 < 0 || in_o1 > (VxInt32)kMaxOrderMinusOne) return nullptr;
  if (in_o1 <= 2) {
    out_uNum = 32;
    return S32().v;
  }
  out_uNum = 64;
  return s_sampling64;
}

// Fills one row of in_uNum values per harmonic and returns the number of rows, or 0 with nothing
// written for bad arguments. The output must have room for that many rows times in_uNum floats.
VxUInt32 ComputeDecoderMatrix(VxUInt32 in_k, const VxReal32* in_pPoints, VxUInt32 in_uNum, VxReal32* out_pMatrix) {
  if (in_k > kMaxOrderMinusOne || !in_pPoints || !out_pMatrix) return 0;
  const VxUInt32 uOrder = in_k + 1;
  const VxUInt32 H = OrderMinusOneToNumHarmonics(in_k);
  for (VxUInt32 s = 0; s < in_uNum; ++s) {
    const VxReal32* p = in_pPoints + 4 * s;
    ComputeSN3DSphericalHarmonics(p[0], p[1], p[2], uOrder, in_uNum, out_pMatrix + s);
  }
  for (VxUInt32 l = 0; l <= uOrder; ++l) {
    // Weight 2l + 1: 1, 3, 5 and so on. The squared SN3D harmonics of degree l average 1 / (2l +
    // 1) over the sphere, so with this factor on the decoder alone, decoding to the points,
    // dividing by their number and encoding again returns the signal, within the accuracy of the
    // set.
    const VxReal32 f = k_fSn3dToN3d[l] * k_fSn3dToN3d[l];
    for (VxUInt32 h = l * l; h < (l + 1) * (l + 1); ++h)
      for (VxUInt32 s = 0; s < in_uNum; ++s) out_pMatrix[h * in_uNum + s] *= f;
  }
  return H;
}

// Same layout as the decoder matrix but with plain harmonics and no degree weight. It takes the
// order itself, not the order less one, so order 0 is refused.
void ComputeEncoderTransposed(VxUInt32 in_order, const VxReal32* in_pPoints, VxUInt32 in_uNum, VxReal32* out_pMatrix) {
  if (!in_pPoints || !out_pMatrix || in_order == 0 || in_order > VX_MAX_AMBISONICS_ORDER) return;
  for (VxUInt32 s = 0; s < in_uNum; ++s) {
    const VxReal32* p = in_pPoints + 4 * s;
    ComputeSN3DSphericalHarmonics(p[0], p[1], p[2], in_order, in_uNum, out_pMatrix + s);
  }
}

// Sums over the points without dividing by their number; the caller scales the samples beforehand.
// The output must not overlap the samples, which are read again for each harmonic.
void EncodeAmbisonicVector(const VxReal32* in_pE, VxUInt32 in_uNum, VxUInt32 in_uHarmonics, const VxReal32* in_pSamples,
                           VxReal32* out_p) {
  for (VxUInt32 h = 0; h < in_uHarmonics; ++h) {
    VxReal32 sum = 0.0f;
    const VxReal32* row = in_pE + (size_t)h * in_uNum;
    for (VxUInt32 s = 0; s < in_uNum; ++s) sum += row[s] * in_pSamples[s];
    out_p[h] = sum;
  }
}

void DecodeAmbisonicVector(const VxReal32* in_pD, VxUInt32 in_uHarmonics, VxUInt32 in_uNum, const VxReal32* in_pAmbisonic,
                           VxReal32* out_p) {
  // The rows belong to harmonics, so the product is accumulated one harmonic at a time and the
  // output has to start from zero.
  for (VxUInt32 s = 0; s < in_uNum; ++s) out_p[s] = 0.0f;
  for (VxUInt32 h = 0; h < in_uHarmonics; ++h) {
    const VxReal32 a = in_pAmbisonic[h];
    const VxReal32* row = in_pD + (size_t)h * in_uNum;
    for (VxUInt32 s = 0; s < in_uNum; ++s) out_p[s] += row[s] * a;
  }
}

// Angles are in radians; positive azimuth turns right and positive elevation goes up. At azimuth
// pi / 2 and elevation 0 the direction is x = 1, so channel 1 receives -1.
void EncodeToAmbisonics(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxReal32* out_pVolumes, VxUInt32 in_uNumChannels) {
  if (!out_pVolumes) return;
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) out_pVolumes[c] = 0.0f;
  const VxInt32 o1 = GetNumChannelsToOrderMinusOne(in_uNumChannels);
  // A count that is not an ambisonic one leaves the volumes at the zeros just written.
  if (o1 < 0) return;
  const VxReal32 ce = std::cos(in_fElevation);
  VxReal32 Y[kMaxHarmonics];
  ComputeSN3DSphericalHarmonics(std::sin(in_fAzimuth) * ce, std::sin(in_fElevation), std::cos(in_fAzimuth) * ce,
                                (VxUInt32)o1 + 1, 1, Y);
  // A mixed-order signal has fewer channels than its order has harmonics: channel k carries the
  // k-th harmonic present, and nothing is written past the caller's channels.
  const VxUInt32 H = OrderMinusOneToNumHarmonics((VxUInt32)o1);
  // Harmonic and channel are counted apart, since a skipped harmonic takes no channel. With 3
  // channels, harmonics 0, 1 and 3 land in channels 0, 1 and 2.
  VxUInt32 c = 0;
  for (VxUInt32 h = 0; h < H && c < in_uNumChannels; ++h)
    if (!SkipHarmonic(in_uNumChannels, h)) out_pVolumes[c++] = Y[h];
}

const VxReal32* GetSampledHarmonics3D(VxInt32 in_o1) {
  if (in_o1 < 0 || in_o1 > (VxInt32)kMaxOrderMinusOne) return nullptr;
  // Decoder slots are indexed by the order itself, so order 1 uses slot 1, whereas the encoder
  // slots are indexed by the order less one. The returned matrix belongs to the cache and must not
  // be freed by callers.
  VxReal32** pSlot = &CVxSpeakerPan::s_decoder3D[in_o1 + 1];
  if (VxReal32* p = Load(pSlot)) return p;
  VxUInt32 N = 0;
  const VxReal32* pPoints = GetSampling3D(in_o1, N);
  const VxUInt32 H = OrderMinusOneToNumHarmonics((VxUInt32)in_o1);
  VxReal32* pD = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, (size_t)H * N * sizeof(VxReal32), 16));
  // A failed allocation leaves the slot null, so a later call tries again.
  if (!pD) return nullptr;
  ComputeDecoderMatrix((VxUInt32)in_o1, pPoints, N, pD);
  return Publish(pSlot, pD);
}

const VxReal32* GetEncoderTransposed(VxInt32 in_o1, VxUInt32& out_uNum) {
  out_uNum = 0;
  if (in_o1 < 0 || in_o1 > (VxInt32)kMaxOrderMinusOne) return nullptr;
  VxUInt32 N = 0;
  const VxReal32* pPoints = GetSampling3D(in_o1, N);
  VxReal32** pSlot = &CVxSpeakerPan::s_encoder_t[in_o1];
  VxReal32* p = Load(pSlot);
  if (!p) {
    const VxUInt32 H = OrderMinusOneToNumHarmonics((VxUInt32)in_o1);
    VxReal32* pE = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, (size_t)H * N * sizeof(VxReal32), 16));
    if (!pE) return nullptr;
    ComputeEncoderTransposed((VxUInt32)in_o1 + 1, pPoints, N, pE);
    p = Publish(pSlot, pE);
  }
  // The count is set only once a matrix is at hand: a null result always comes with a count of 0.
  out_uNum = N;
  return p;
}

const VxReal32* GetSampledHarmonics2D(VxInt32 in_o1) {
  if (in_o1 < 0 || in_o1 > (VxInt32)kMaxOrderMinusOne) return nullptr;
  VxReal32** pSlot = &CVxSpeakerPan::s_decoder2D[in_o1 + 1];
  if (VxReal32* p = Load(pSlot)) return p;
  const VxUInt32 uOrder = (VxUInt32)in_o1 + 1;
  const VxUInt32 H = (uOrder + 1) * (uOrder + 1);
  VxReal32* pD = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, (size_t)H * kNum2DSamples * sizeof(VxReal32), 16));
  if (!pD) return nullptr;
  // Elevation is zero throughout, so y is 0 and the pole branch is never taken. Stride and start
  // offset place direction j in column j.
  for (VxUInt32 j = 0; j < kNum2DSamples; ++j)
    ComputeSN3DSphericalHarmonics(s_sampling2D_12[j][0], 0.0f, s_sampling2D_12[j][1], uOrder, kNum2DSamples, pD + j);
  for (VxUInt32 l = 0; l <= uOrder; ++l) {
    // With this weight the sectoral pair of a degree from 1 up decodes to 2 cos(l d) for an angle
    // d between source and sample. Degree 2 has w = 5 * 0.5333 = 2.667, and the squared harmonic
    // factor 0.75 brings it to 2; degree 1 gives 3 * 0.6667 = 2 directly.
    const VxReal32 w = k_fSn3dToN3d[l] * k_fSn3dToN3d[l] * kG2D[l] * kG2D[l];
    // Only the sectoral harmonics (m = -l and m = +l) carry a horizontal signal.
    for (VxUInt32 h = l * l; h <= l * l + 2 * l; ++h) {
      const bool bSectoral = h == l * l || h == l * l + 2 * l;
      for (VxUInt32 s = 0; s < kNum2DSamples; ++s) pD[h * kNum2DSamples + s] = bSectoral ? pD[h * kNum2DSamples + s] * w : 0.0f;
    }
  }
  return Publish(pSlot, pD);
}

// Points here are packed as (x, z) pairs, so step by 2 and not by 4 as in the 3D sets.
const VxReal32* GetSampling2D(VxUInt32& out_uNum) {
  out_uNum = kNum2DSamples;
  return &s_sampling2D_12[0][0];
}

}  // namespace Ambisonics
}  // namespace SpeakerPan

namespace Amb = SpeakerPan::Ambisonics;

void CVxSpeakerPan::EncodeVector(VxInt32 in_o1, const VxReal32* in_pSamples, VxReal32* out_p) {
  if (in_o1 < 0 || in_o1 > (VxInt32)Amb::kMaxOrderMinusOne || !out_p) return;
  const VxUInt32 H = Amb::OrderMinusOneToNumHarmonics((VxUInt32)in_o1);
  VxUInt32 N = 0;
  const VxReal32* E = Amb::GetEncoderTransposed(in_o1, N);
  // Missing samples or a failed encoder allocation give a silent row, while an order out of range
  // returned above without touching the output.
  if (!E || !in_pSamples) {
    for (VxUInt32 h = 0; h < H; ++h) out_p[h] = 0.0f;
    return;
  }
  Amb::EncodeAmbisonicVector(E, N, H, in_pSamples, out_p);
}

// For a count that is not an ambisonic one the order comes back as -1 and the number of points as
// 0.
void CVxSpeakerPan::GetDecodingMatrixShape(VxChannelConfig in_input, VxUInt32& out_uNum, VxInt32& out_o1) {
  out_o1 = Amb::GetNumChannelsToOrderMinusOne(in_input.uNumChannels);
  out_uNum = 0;
  Amb::GetSampling3D(out_o1, out_uNum);
}

VXRESULT CVxSpeakerPan::CopyDecoderInto(VxInt32 in_o1, VxReal32* out_pMatrix) {
  const VxReal32* D = Amb::GetSampledHarmonics3D(in_o1);
  if (!D || !out_pMatrix) return VX_Fail;
  VxUInt32 N = 0;
  Amb::GetSampling3D(in_o1, N);
  const VxUInt32 H = Amb::OrderMinusOneToNumHarmonics((VxUInt32)in_o1);
  // The cached matrix is packed with N floats per row while the destination uses its own row
  // stride, so rows are copied one by one. Cells between N and the stride are not written.
  const VxUInt32 uStride = RowStride(N);
  for (VxUInt32 h = 0; h < H; ++h) std::memcpy(out_pMatrix + (size_t)h * uStride, D + (size_t)h * N, N * sizeof(VxReal32));
  return VX_Success;
}

namespace {
// The decoding matrix of an ambisonic input on a standard layout, from the speakers' sampled
// gains G (N rows of n) and the decoder D; rows for the input's channels (skipped harmonics
// take none). M must be zeroed.
void BuildDecodeMatrix(const VxReal32* in_pD, const VxReal32* in_pW, const VxReal32* in_pG, VxUInt32 in_uNum,
                       VxUInt32 in_uSpk, VxReal32 in_fC, VxUInt32 in_uHarmonics, VxChannelConfig in_in, VxUInt32 in_uOut,
                       VxReal32* out_pM) {
  const VxUInt32 inN = in_in.uNumChannels;
  VxUInt32 k = 0;
  // k counts matrix rows and h harmonics; they part at the first skipped harmonic. The decoder row
  // and the weight are both looked up by h, never by k.
  for (VxUInt32 h = 0; h < in_uHarmonics && k < inN; ++h) {
    if (Amb::SkipHarmonic(inN, h)) continue;
    VxReal32* row = GetChannel(out_pM, k, in_uOut);
    // Output columns from in_uSpk on keep this zero. With five speakers and six output channels,
    // columns 0 to 4 are filled and column 5 stays silent.
    for (VxUInt32 c = 0; c < in_uOut; ++c) row[c] = 0.0f;
    const VxReal32 f = in_fC * in_pW[h];
    for (VxUInt32 a = 0; a < in_uSpk; ++a) {
      // Correlates the harmonic with this speaker's gain over the sampled directions, a discrete
      // form of the integral over the circle or sphere; in_fC carries the size of one sample's
      // share.
      VxReal32 sum = 0.0f;
      for (VxUInt32 s = 0; s < in_uNum; ++s) sum += in_pD[(size_t)h * in_uNum + s] * in_pG[(size_t)s * in_uSpk + a];
      row[a] = f * sum;
    }
    ++k;
  }
}
}  // namespace

void CVxSpeakerPan::DecodeAmbisonicsBasic(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_pMatrix,
                                          SpeakerInfo* in_pInfo) {
  if (!out_pMatrix) return;
  const VxChannelConfig outNoLfe = in_out.eConfigType == VX_ChannelConfigType_Standard ? in_out.RemoveLFE() : in_out;
  const VxUInt32 uOut = in_out.uNumChannels;
  const VxInt32 o1 = Amb::GetNumChannelsToOrderMinusOne(in_in.uNumChannels);
  // Mono takes W alone. This shortcut and the next write only a few cells and leave the others as
  // they were, so they count on a zeroed matrix.
  if (outNoLfe.uNumChannels == 1) {
    GetChannel(out_pMatrix, 0, uOut)[0] = 1.0f;
    return;
  }
  if (outNoLfe.eConfigType == VX_ChannelConfigType_Standard &&
      (outNoLfe.uChannelMask == VX_SPEAKER_SETUP_STEREO || outNoLfe.uChannelMask == 0x7)) {
    // W to both sides, Y (left positive) as the difference; the centre gets nothing.
    VxReal32* w = GetChannel(out_pMatrix, 0, uOut);
    // A source fully to the left has W = 1 and Y = 1, giving 0.5 + 0.5 = 1 on the left and 0.5 -
    // 0.5 = 0 on the right. Row 1 holds Y for mixed orders too, as only the one-channel signal
    // lacks harmonic 1.
    w[0] = w[1] = 0.5f;
    if (in_in.uNumChannels > 1) {
      VxReal32* y = GetChannel(out_pMatrix, 1, uOut);
      y[0] = 0.5f;
      y[1] = -0.5f;
    }
    return;
  }
  if (!in_pInfo || uOut == 0 || o1 < 0) return;
  const VxUInt32 uRows = in_in.uNumChannels;
  const size_t uFloats = (size_t)uRows * RowStride(uOut);
  // A hit fills the output and ends the call. On a miss the matrix is built without holding the
  // cache lock, so two jobs may build the same one; AddDecoderCache settles which is kept.
  if (in_pInfo->CopyDecoderCache(in_in, in_out, out_pMatrix, uFloats)) return;

  const VxUInt32 H = Amb::OrderMinusOneToNumHarmonics((VxUInt32)o1);
  VxReal32* M = nullptr;
  if (outNoLfe.eConfigType == VX_ChannelConfigType_Standard) {
    const void* pCache = in_pInfo->GetPanCache(outNoLfe);
    if (!pCache) return;
    const VxUInt32 n = outNoLfe.uNumChannels;
    // G and r below have room for 20 speakers.
    if (n > 20) return;
    constexpr VxUInt32 kMaxSamples = 64;
    alignas(16) VxReal32 G[kMaxSamples * 20];
    const VxReal32* D = nullptr;
    const VxReal32* w = nullptr;
    VxUInt32 N = 0;
    VxReal32 c = 0.0f;
    if (!VX::HasHeightChannels(outNoLfe.uChannelMask)) {
      // The planar path handles at most seven speakers, and the limit is checked before n selects
      // the 2D tables.
      if (n > 7) return;
      const VxReal32* pPts = Amb::GetSampling2D(N);
      // The circle's 2 pi shared among the samples: 0.5236 for 12 directions.
      c = 6.2831855f / (VxReal32)N;
      for (VxUInt32 s = 0; s < N; ++s) {
        VxReal32* g = G + s * n;
        for (VxUInt32 a = 0; a < n; ++a) g[a] = 0.0f;
        const VxVector dir{pPts[2 * s], 0.0f, pPts[2 * s + 1]};
        AddPowerVbap2d(pCache, GetNum2dArcs(n), dir, 1.0f / (VxReal32)N, Vbap2dIndices[n - 1], g);
        // The panner was given a power of 1 / N for this direction, so its results are powers and
        // the root turns them into amplitudes.
        for (VxUInt32 a = 0; a < n; ++a) g[a] = std::sqrt(g[a]);
      }
      D = Amb::GetSampledHarmonics2D(o1);
      w = Amb::GetReWeights2D((VxUInt32)o1);
    } else {
      const VxReal32* pPts = Amb::GetSampling3D(o1, N);
      // The sphere's 4 pi shared among the samples: 0.3927 for 32 points, 0.19635 for 64.
      c = 12.566371f / (VxReal32)N;
      alignas(16) VxReal32 r[20];
      for (VxUInt32 s = 0; s < N; ++s) {
        const VxReal32* p = pPts + 4 * s;
        // The direction is passed as (z, -x, y), that is front, left, up, and not in the engine's
        // axis order.
        VxVBAP::ComputeVBAPSquared(const_cast<void*>(pCache), p[2], -p[0], p[1], n, r);
        VxReal32 sum = 0.0f;
        for (VxUInt32 a = 0; a < n; ++a) sum += r[a];
        // Scales the squared gains so that they sum to 1 / N for each direction. Squares of 0.2
        // and 0.6 with N = 32 become 0.25 / 32 and 0.75 / 32 before the root. A direction that
        // reaches no speaker gets zeros instead of a division by zero.
        const VxReal32 f = sum > 0.0f ? (1.0f / (VxReal32)N) / sum : 0.0f;
        for (VxUInt32 a = 0; a < n; ++a) G[s * n + a] = std::sqrt(r[a] * f);
      }
      D = Amb::GetSampledHarmonics3D(o1);
      w = Amb::GetReWeights((VxUInt32)o1);
    }
    if (!D || !w) return;
    M = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, uFloats * sizeof(VxReal32), 16));
    if (!M) return;
    // The whole block is copied and cached later, including any cells between the output count and
    // the row stride, which the builder does not write.
    std::memset(M, 0, uFloats * sizeof(VxReal32));
    BuildDecodeMatrix(D, w, G, N, n, c, H, in_in, uOut, M);
  } else {
    // Any other output: its channels are taken as the sampling points themselves (meaningful
    // when it has as many channels as the set has points; extra channels stay silent).
    const VxReal32* D = Amb::GetSampledHarmonics3D(o1);
    if (!D) return;
    VxUInt32 N = 0;
    Amb::GetSampling3D(o1, N);
    M = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, uFloats * sizeof(VxReal32), 16));
    if (!M) return;
    std::memset(M, 0, uFloats * sizeof(VxReal32));
    for (VxUInt32 i = 0; i < uRows && i < H; ++i)
      for (VxUInt32 k = 0; k < uOut && k < N; ++k) GetChannel(M, i, uOut)[k] = D[(size_t)i * N + k];
  }
  const SpeakerInfo::AddResult eAdded = in_pInfo->AddDecoderCache(in_in, in_out, M);
  // The cache takes ownership of M only when it reports Add_Stored; in the other two cases M is
  // still owned here and has to be freed.
  if (eAdded == SpeakerInfo::Add_Failed) {
    VxFree(VxMemID_Object, M);
    return;
  }
  // M is copied before the duplicate is released below, so the output is filled whether this job
  // or another one stored the matrix.
  std::memcpy(out_pMatrix, M, uFloats * sizeof(VxReal32));
  // Another job stored the same pair meanwhile: the same matrix, this copy is not kept.
  if (eAdded == SpeakerInfo::Add_Exists) VxFree(VxMemID_Object, M);
}

// Combines, for each input channel, the rows of several rays' matrices: every row is decoded to
// the sampling points, the points are merged, and the result is encoded back into one output row.
// Does nothing when the output count is not an ambisonic one.
void CVxSpeakerPan::MultiDirectionAmbisonicPan(VxChannelConfig in_in, VxChannelConfig in_out, const VxReal32* in_pRays,
                                               VxUInt32 in_uRayStride, const VxReal32* in_pGains, VxUInt32 in_uNumRays,
                                               VxReal32* out_pMatrix) {
  if (!in_pRays || !in_pGains || !out_pMatrix) return;
  const VxInt32 o1 = Amb::GetNumChannelsToOrderMinusOne(in_out.uNumChannels);
  const VxReal32* D = Amb::GetSampledHarmonics3D(o1);
  if (!D) return;
  VxUInt32 N = 0;
  Amb::GetSampling3D(o1, N);
  const VxUInt32 H = Amb::OrderMinusOneToNumHarmonics((VxUInt32)o1);
  const VxUInt32 uOut = in_out.uNumChannels;
  const VxReal32 fInvN = 1.0f / (VxReal32)N;
  // 64 is the size of the largest sampling set, so v and u hold any order's points.
  alignas(16) VxReal32 v[64], u[64], row[Amb::kMaxHarmonics];
  for (VxUInt32 i = 0; i < in_in.uNumChannels; ++i) {
    for (VxUInt32 s = 0; s < N; ++s) v[s] = 0.0f;
    for (VxUInt32 j = 0; j < in_uNumRays; ++j) {
      // Ray matrices lie in_uRayStride floats apart, and each has one row per input channel.
      const VxReal32* pRow = GetChannel(in_pRays + (size_t)j * in_uRayStride, i, uOut);
      for (VxUInt32 h = 0; h < H; ++h) row[h] = pRow[h] * in_pGains[j];
      Amb::DecodeAmbisonicVector(D, H, N, row, u);
      // Overlapping rays combine by the loudest contribution in each direction.
      for (VxUInt32 s = 0; s < N; ++s) {
        // Division by N belongs to the round trip, because EncodeVector only sums. A single ray
        // therefore comes out as its own row times its gain, within the accuracy of the set.
        const VxReal32 us = u[s] * fInvN;
        // Magnitudes are compared but the signed value is kept: 0.3 and -0.5 give -0.5, where a
        // sum would give -0.2. On a tie the earlier ray stays.
        if (std::fabs(us) > std::fabs(v[s])) v[s] = us;
      }
    }
    EncodeVector(o1, v, GetChannel(out_pMatrix, i, uOut));
  }
}

// ---- The decoder cache of a speaker layout -----------------------------------------------------

bool CVxSpeakerPan::SpeakerInfo::CopyDecoderCache(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_pMatrix,
                                                  size_t in_uFloats) {
  ConfigInOut key;
  key.uIn = in_in.Serialize();
  key.uOut = in_out.Serialize();
  m_lockDecoderCaches.Lock();
  VxReal32** pp = m_decoderCaches.Exists(key);
  const bool bFound = pp && *pp;
  // The copy is made under the lock. The size given must match the stored matrix, which holds
  // because both follow from the input and output configurations that form the key.
  if (bFound) std::memcpy(out_pMatrix, *pp, in_uFloats * sizeof(VxReal32));
  m_lockDecoderCaches.Unlock();
  return bFound;
}

CVxSpeakerPan::SpeakerInfo::AddResult CVxSpeakerPan::SpeakerInfo::AddDecoderCache(VxChannelConfig in_in,
                                                                                   VxChannelConfig in_out,
                                                                                   VxReal32* in_pMatrix) {
  ConfigInOut key;
  key.uIn = in_in.Serialize();
  key.uOut = in_out.Serialize();
  m_lockDecoderCaches.Lock();
  AddResult eRes = Add_Exists;
  // Lookup and insertion share one locked section, so of two jobs that built the same pair only
  // the first stores its matrix and the second is told Add_Exists.
  if (!m_decoderCaches.Exists(key)) {
    VxReal32** pp = m_decoderCaches.Set(key);
    // A null slot means the entry could not be added; the matrix then stays with the caller.
    eRes = pp ? Add_Stored : Add_Failed;
    if (pp) *pp = in_pMatrix;
  }
  m_lockDecoderCaches.Unlock();
  return eRes;
}
