// CVxSpeakerPan: the speaker-panning module, static operations only. It turns pan positions and
// emitter directions into speaker-volume matrices (panning/VxSpeakerVolumes.h): 2D panning
// (direct assignment with downmix, balance-fade), 3D panning of point sets over planar VBAP, a
// VBAP map or the headphone law, and keeps per output device the speaker angles and the caches
// those need (SpeakerInfo). The ambisonic helpers below serve the plug-in context.
//
// Unless a declaration says otherwise a function is pure: no allocation, no lock.
//
// Directions: azimuth and elevation in radians; a direction vector (x, y, z) is
// x = cos(el)·sin(az), y = sin(el), z = cos(el)·cos(az) (z to the front, y up, az towards +x).
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "base/VxArray.h"
#include "base/VxKeyArray.h"
#include "base/VxPlatform.h"
#include "panning/VxSpherePoints.h"
#include "panning/VxVBAP.h"
#include "panning/VxSpeakerVolumes.h"
#include "panning/VxPositioningData.h"
#include "panning/VxPanSimd.h"

constexpr VxUInt32 VX_MAX_AMBISONICS_ORDER = 5;

// Ambisonic signals: SN3D real spherical harmonics in ACN order without the Condon-Shortley
// phase, orders 1 to 5; mixed-order signals of 2, 3, 5 to 8 and 11 channels leave some harmonics
// out (channel k carries the k-th harmonic present). Directions are (x, y, z) in the engine frame
// (x right, y up, z front); first order is (W, Y, Z, X) = (1, -x, y, z). Pure functions unless
// said otherwise.
namespace SpeakerPan {
namespace Ambisonics {
constexpr VxUInt32 kMaxOrderMinusOne = 4;  // orders 1 to 5
constexpr VxUInt32 kMaxHarmonics = 36;

// (k + 2)²: the harmonics of order k + 1.
constexpr VxUInt32 OrderMinusOneToNumHarmonics(VxUInt32 in_k) { return (in_k + 2) * (in_k + 2); }
// Order - 1 of an ambisonic signal of that many channels; -1 when the count is not one.
VxInt32 GetNumChannelsToOrderMinusOne(VxUInt32 in_uNumChannels);
// Whether a signal of in_uNumChannels channels leaves harmonic in_uHarmonic out.
bool SkipHarmonic(VxUInt32 in_uNumChannels, VxUInt32 in_uHarmonic);
// The (order + 1)² harmonics of the unit direction (x, y, z), harmonic h at out_p[h × stride].
void ComputeSN3DSphericalHarmonics(VxReal32 x, VxReal32 y, VxReal32 z, VxUInt32 in_order, VxUInt32 in_stride,
                                   VxReal32* out_p);
// The harmonics of the direction at azimuth in_fAzimuth (positive to the right) and elevation,
// for the order of in_uNumChannels, into in_uNumChannels values (mixed orders keep the harmonics
// present; an invalid count gives zeros).
void EncodeToAmbisonics(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxReal32* out_pVolumes, VxUInt32 in_uNumChannels);
// The sampled decoder of order k + 1 over N directions given as (x, y, z, pad) quadruples: row h
// holds (2l + 1) × harmonic h at each direction (l its degree). Returns the number of rows.
VxUInt32 ComputeDecoderMatrix(VxUInt32 in_k, const VxReal32* in_pPoints, VxUInt32 in_uNum, VxReal32* out_pMatrix);
// out[h × N + s] = harmonic h of order in_order at point s.
void ComputeEncoderTransposed(VxUInt32 in_order, const VxReal32* in_pPoints, VxUInt32 in_uNum, VxReal32* out_pMatrix);
// out[h] = sum over s of E[h × N + s] × samples[s], h below H.
void EncodeAmbisonicVector(const VxReal32* in_pE, VxUInt32 in_uNum, VxUInt32 in_uHarmonics, const VxReal32* in_pSamples,
                           VxReal32* out_p);
// out[s] = sum over h of D[h × N + s] × ambisonic[h], s below N.
void DecodeAmbisonicVector(const VxReal32* in_pD, VxUInt32 in_uHarmonics, VxUInt32 in_uNum, const VxReal32* in_pAmbisonic,
                           VxReal32* out_p);
// Max-rE weights of order k + 1, one per harmonic ((k + 2)² values); null for k > 4. The 3D
// ones keep the sum over degrees of (2l + 1) g² at about 1, the planar ones g0² + 2 (g1² + …).
const VxReal32* GetReWeights(VxUInt32 in_k);
const VxReal32* GetReWeights2D(VxUInt32 in_k);
// The sampling set of order o1 + 1 ((x, y, z, 0) unit vectors: 32 for orders 1 to 3, 64 for
// orders 4 and 5) and its size; null (size 0) for an invalid order.
const VxReal32* GetSampling3D(VxInt32 in_o1, VxUInt32& out_uNum);
// The planar set of the 2D decoder: 12 horizontal directions as (x, z) pairs.
const VxReal32* GetSampling2D(VxUInt32& out_uNum);
// Cached matrices of order o1 + 1, built on first use (allocate, category 0; no lock: the first
// builder publishes its matrix) and kept until CVxSpeakerPan::Term; null for an invalid order or
// when memory runs out. The sampled decoder D ((o1 + 2)² rows of N), the transposed encoder E
// (the same shape, without the (2l + 1) factor) and the weighted planar harmonics (12 columns).
const VxReal32* GetSampledHarmonics3D(VxInt32 in_o1);
const VxReal32* GetEncoderTransposed(VxInt32 in_o1, VxUInt32& out_uNum);
const VxReal32* GetSampledHarmonics2D(VxInt32 in_o1);
}  // namespace Ambisonics
}  // namespace SpeakerPan

namespace VX {
// A standard mask with exactly one of back-left (0x10) and side-left (0x200) gives the back
// pair (0x30) up for the side pair (0x600); other masks are returned unchanged.
VxUInt32 BackToSideChannels(VxUInt32 in_uChannelMask);
// The configuration the panners work from. Matrices have one row per input channel and one column
// per output channel, while the standard panners walk speaker bits: a standard configuration whose
// mask names another number of speakers than it has channels would have them write rows or columns
// past the matrix. Such a one is panned as that many anonymous channels, one to one by position;
// any other configuration is returned unchanged.
inline VxChannelConfig PannableConfig(VxChannelConfig in_config) {
  if (in_config.eConfigType == VX_ChannelConfigType_Standard &&
      VxChannelConfig::ChannelMaskToNumChannels(in_config.uChannelMask) != in_config.uNumChannels)
    in_config.SetAnonymous(in_config.uNumChannels);
  return in_config;
}
}  // namespace VX


#include "base/VxOutputSettings.h"  // VxPanningRule

class CVxSpeakerPan {
 public:
  // ---- Cache keys ----
  // Bits 0-30 the input channel count, bit 31 set for the 3D kind.
  struct ConfigIn2d3d {
    VxUInt32 uKey = 0;
    bool operator==(const ConfigIn2d3d& in_o) const { return uKey == in_o.uKey; }
  };
  struct ConfigInOut {
    VxUInt32 uIn = 0, uOut = 0;  // serialised configurations
    bool operator==(const ConfigInOut& in_o) const { return uIn == in_o.uIn && uOut == in_o.uOut; }
  };
  // A spread point set: (x, y, z, 0) unit vectors, 16-byte aligned, category 0; never grows by
  // itself.
  typedef VxArray<VxReal32, VxReal32, VxArrayAllocatorAlignedSimd<VxMemID_Object>> PointArray;
  // Moves a spread entry: the key is copied and the point storage handed over.
  struct VxCacheItemMovePolicy {
    static constexpr bool kIsTrivial = false;
    static void Move(MapStruct<ConfigIn2d3d, PointArray>& io_dst, MapStruct<ConfigIn2d3d, PointArray>& io_src) {
      io_dst.key = io_src.key;
      io_dst.item.Transfer(io_src.item);
    }
  };

  // The speaker angles and caches of one output device. The caches are filled on the audio
  // thread (voice and bus jobs); GetPanCache and GetSpreadCache take their own lock and may
  // allocate (category 0); the rest takes no lock.
  class SpeakerInfo {
   public:
    SpeakerInfo() {}
    ~SpeakerInfo();
    SpeakerInfo(const SpeakerInfo&) = delete;
    SpeakerInfo& operator=(const SpeakerInfo&) = delete;
    // Frees the angles and every cache.
    void Term();
    void DestroyPanCaches();

    // Standard configuration without LFE: the planar pan cache (no heights) or the VxVBAPMap, or
    // null (no angles yet, no memory). A planar cache already built is read without a lock;
    // otherwise locks, and allocates on first use.
    void* GetPanCache(VxChannelConfig in_outputConfig) {
      const VxUInt32 uSlot = PlanarSlot(in_outputConfig);
      if (uSlot < kNumPlanarSlots) {
        if (void* p = __atomic_load_n(&m_planarCaches[uSlot], __ATOMIC_ACQUIRE)) return p;
      } else if (void* p = FindOtherSlot(in_outputConfig.Serialize())) {
        return p;
      }
      return GetPanCacheLocked(in_outputConfig);
    }
    // The pan caches of a planar layout (standard, no LFE, no heights) and, with in_bNoCentre,
    // of the same layout without its centre, from one slot look-up when both are built (the
    // layout without centre has the slot without the centre's bit); otherwise as GetPanCache.
    // A is null when the layout has no cache; B is null unless asked for.
    void GetPlanarPanCaches(VxChannelConfig in_outputConfig, bool in_bNoCentre, const void*& out_pA, const void*& out_pB) {
      const VxUInt32 uSlot = PlanarSlot(in_outputConfig);
      if (uSlot < kNumPlanarSlots) {
        out_pA = __atomic_load_n(&m_planarCaches[uSlot], __ATOMIC_ACQUIRE);
        out_pB = in_bNoCentre ? __atomic_load_n(&m_planarCaches[uSlot & ~kCentreSlotBit], __ATOMIC_ACQUIRE) : nullptr;
        if (out_pA && (out_pB || !in_bNoCentre)) return;
      }
      out_pA = GetPanCache(in_outputConfig);
      out_pB = in_bNoCentre && out_pA ? GetPanCache(in_outputConfig.RemoveCenter()) : nullptr;
    }
    void* CreatePanCache(VxChannelConfig in_outputConfig);
    // Builds the caches an output will need (its layout without LFE, and without centre too).
    VXRESULT EnsurePanCacheExists(VxChannelConfig in_outputConfig);
    // Spread points for in_uNumInputs channels, or null. Locks; allocates on first use. The
    // array lives in the cache's table: another thread's first use of other points may move it,
    // so a job reads the points through GetSpreadPoints.
    PointArray* GetSpreadCache(VxUInt32 in_uNumInputs, bool in_b3D);
    // The same points as their storage and float count (null and 0 when there are none): once
    // made, those of 1 to 8 inputs are read from a slot without the lock, the others under it.
    // The storage stays where it is until the caches are emptied (new speaker angles), whatever
    // other points are made meanwhile.
    struct SpreadPoints {
      const VxReal32* pData = nullptr;
      VxUInt32 uLength = 0;
    };
    SpreadPoints GetSpreadPoints(VxUInt32 in_uNumInputs, bool in_b3D);
    PointArray* CreateSpreadCache(ConfigIn2d3d in_key);

    // Angles in degrees; see CVxSpeakerPan::ValidateSpeakerAngles. VX_InvalidParameter for a
    // height outside [-90, 90], VX_InsufficientMemory when the list cannot be had; the old angles
    // stay on every failure. Rebuilds the pan caches, empties the spread and decoder caches.
    VXRESULT SetSpeakerAngles(const VxReal32* in_pfSpeakerAngles, VxUInt32 in_uNumAngles, VxReal32 in_fHeightAngle);
    // Writes at most 3 angles (none with a null array) and the height, in degrees.
    void GetSpeakerAngles(VxReal32* io_pfSpeakerAngles, VxUInt32& io_uNumAngles, VxReal32& out_fHeightAngle) const;

    void SetPanningRule(VxUInt8 in_eRule) { m_ePanningRule = in_eRule; }
    VxUInt8 GetPanningRule() const { return m_ePanningRule; }
    VxReal32 GetInvMinAngleBetweenSpeakers() const { return m_fInvMinAngleBetweenSpeakers; }
    const VxReal32* GetAnglesRad() const { return m_pfSpeakerAngles; }
    VxUInt32 NumPanCaches() const { return m_panCaches.Length(); }
    VxUInt32 NumSpreadCaches() const { return m_spreadCache.Length(); }
    VxUInt32 NumDecoderCaches() const { return m_decoderCaches.Length(); }
    // The decoding matrix stored for (input, output), copied (in_uFloats floats); false when none
    // is stored. Takes the decoder lock.
    bool CopyDecoderCache(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_pMatrix, size_t in_uFloats);
    // Stores a decoding matrix (category 0, owned from then on) unless the pair has one already.
    // Takes the decoder lock; may allocate.
    enum AddResult { Add_Stored, Add_Exists, Add_Failed };
    AddResult AddDecoderCache(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* in_pMatrix);
    bool HasPanCacheEntry(VxChannelConfig in_config) const { return m_panCaches.Exists(in_config.Serialize()) != nullptr; }

   private:
    // Planar layouts (standard, no LFE, speakers among FL FR FC BL BR SL SR) have a slot each in
    // m_planarCaches, a copy of their m_panCaches entry that voice and bus jobs read without the
    // lock. A slot is written under the lock and cleared wherever the entry is rebuilt or freed;
    // the cache behind it lives as long as the entry, as callers of GetPanCache already rely on.
    static constexpr VxUInt32 kNumPlanarSlots = 128;
    static constexpr VxUInt32 kPlanarSpeakers = 0x637;
    // The slot of a planar layout, or kNumPlanarSlots for any other configuration.
    static VxUInt32 PlanarSlot(VxChannelConfig in_config) {
      const VxUInt32 m = in_config.uChannelMask;
      if (in_config.eConfigType != VX_ChannelConfigType_Standard || (m & ~kPlanarSpeakers)) return kNumPlanarSlots;
      const VxUInt32 uSlot = (m & 0x7u) | ((m & 0x30u) >> 1) | ((m & 0x600u) >> 4);
      return in_config.uNumChannels == kSlotChannels[uSlot] ? uSlot : kNumPlanarSlots;
    }
    static const VxUInt8 kSlotChannels[kNumPlanarSlots];  // speakers of each slot's layout
    static constexpr VxUInt32 kCentreSlotBit = 0x4;        // the front centre's bit of a slot
    // The other layouts (those with heights) the device has asked for: up to kNumOtherSlots of
    // them get a slot of the same kind, keyed by the serialised configuration. A slot's key is
    // written before its cache and read on both sides of it, so that a read pairs a key with its
    // own cache; slots are filled under the lock and all cleared where the planar ones are.
    static constexpr VxUInt32 kNumOtherSlots = 8;
    void* FindOtherSlot(VxUInt32 in_uKey) const {
      for (VxUInt32 i = 0; i < kNumOtherSlots; ++i) {
        const VxUInt32 k = __atomic_load_n(&m_otherKeys[i], __ATOMIC_ACQUIRE);
        if (k != in_uKey) continue;
        void* p = __atomic_load_n(&m_otherCaches[i], __ATOMIC_ACQUIRE);
        if (p && __atomic_load_n(&m_otherKeys[i], __ATOMIC_ACQUIRE) == in_uKey) return p;
      }
      return nullptr;
    }
    void* GetPanCacheLocked(VxChannelConfig in_outputConfig);
    void ClearPlanarSlots();
    // The spread points of 1 to kSpreadSlotInputs inputs, planar and spherical, have a slot each
    // that GetSpreadPoints reads without the lock: the length is written before the data, both
    // under the lock, and the data cleared wherever the spread caches are emptied.
    static constexpr VxUInt32 kSpreadSlotInputs = 8;
    static constexpr VxUInt32 kNumSpreadSlots = 2 * kSpreadSlotInputs;
    static VxUInt32 SpreadSlot(VxUInt32 in_uNumInputs, bool in_b3D) {
      return in_uNumInputs - 1 < kSpreadSlotInputs ? 2 * (in_uNumInputs - 1) + (in_b3D ? 1u : 0u) : kNumSpreadSlots;
    }
    void ClearSpreadSlots() {
      for (const VxReal32*& p : m_spreadData) __atomic_store_n(&p, nullptr, __ATOMIC_RELEASE);
    }
    const VxReal32* m_spreadData[kNumSpreadSlots] = {};
    VxUInt32 m_spreadLength[kNumSpreadSlots] = {};

    void* m_planarCaches[kNumPlanarSlots] = {};
    VxUInt32 m_otherKeys[kNumOtherSlots] = {};  // 0: free (no standard layout serialises to 0)
    void* m_otherCaches[kNumOtherSlots] = {};
    CVxKeyArray<VxUInt32, void*> m_panCaches;  // key: serialised configuration
    CVxKeyArray<ConfigIn2d3d, PointArray, VxArrayAllocatorNoAlign<VxMemID_Object>, VxGrowByPolicy_Proportional,
                VxCacheItemMovePolicy>
        m_spreadCache;
    CVxKeyArray<ConfigInOut, VxReal32*> m_decoderCaches;
    VxUInt8 m_ePanningRule = 0;
    CVxLock m_lockPanCaches;
    CVxLock m_lockSpreadCache;
    CVxLock m_lockDecoderCaches;
    VxReal32 m_fInvMinAngleBetweenSpeakers = 0.0f;
    VxReal32* m_pfSpeakerAngles = nullptr;  // owns, radians, category 0
    VxReal32 m_fHeightAngle = 0.0f;
    VxUInt32 m_uNumAngles = 0;
  };

  // ---- Module statics: the ambisonic slots (filled by the ambisonic functions) ----
  static void Init();
  static void Term();
  static VxReal32* s_decoder3D[6];
  static VxReal32* s_decoder2D[6];
  static VxReal32* s_encoder_t[6];

  // ---- Ambisonic panning ----
  // E × samples of order o1 + 1 into (o1 + 2)² values; zeros when E cannot be built.
  static void EncodeVector(VxInt32 in_o1, const VxReal32* in_pSamples, VxReal32* out_p);
  // The sampling-set size and order - 1 of an ambisonic input (0 and -1 when invalid).
  static void GetDecodingMatrixShape(VxChannelConfig in_input, VxUInt32& out_uNum, VxInt32& out_o1);
  // D copied into (o1 + 2)² rows of N columns (rows padded to 4 floats); VX_Fail when D cannot be
  // built.
  static VXRESULT CopyDecoderInto(VxInt32 in_o1, VxReal32* out_pMatrix);
  // The decoding matrix of an ambisonic input on a non-ambisonic output, without position or
  // spread, into the caller's zeroed matrix. Built once per (input, output) and speaker layout,
  // then copied (allocates and locks the layout's decoder lock on first use).
  static void DecodeAmbisonicsBasic(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_pMatrix,
                                    SpeakerInfo* in_pInfo);
  // An object heard along several rays on an ambisonic output: each input row of every ray's
  // matrix (in_uRayStride floats apart) × its gain is decoded to the sampling set, the loudest
  // contribution per direction kept, and the result encoded back into the row of out_pMatrix.
  static void MultiDirectionAmbisonicPan(VxChannelConfig in_in, VxChannelConfig in_out, const VxReal32* in_pRays,
                                         VxUInt32 in_uRayStride, const VxReal32* in_pGains, VxUInt32 in_uNumRays,
                                         VxReal32* out_pMatrix);

  // ---- Speaker angles ----
  static void GetDefaultSpeakerAngles(VxChannelConfig in_config, VxReal32* out_pfAngles, VxReal32& out_fHeightAngle);
  // Angles in degrees of the speakers of one side: each below 180, the first below 90, strictly
  // increasing, each step below 180 (else VX_Fail); the smallest gap (first angle, each step,
  // 360 − 2 × last with more than one angle) at least 5 degrees (else VX_InvalidParameter).
  // Writes the smallest gap in degrees on success.
  static VXRESULT ValidateSpeakerAngles(const VxReal32* in_pAngles, VxUInt32 in_uNumAngles,
                                        VxReal32* out_pMinAngleBetweenSpeakers = nullptr);
  // Validates, then writes the angles and the smallest gap in radians.
  static VXRESULT SetSpeakerAngles(const VxReal32* in_pfAngles, VxUInt32 in_uNumAngles, VxReal32* out_pfAnglesRad,
                                   VxReal32& out_fMinAngleRad);
  static void ConvertSpeakerAnglesToRad(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p);
  static void ConvertSpeakerAngles(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p);

  // ---- Planar VBAP and the headphone law (power, accumulated) ----
  static void AddPowerVbap2d(const void* in_pPanCache, VxUInt32 in_uNumArcs, const VxVector& in_direction,
                             VxReal32 in_fGain, const VxUInt8* in_pIndices, VxReal32* io_pPower);
  static void AddHeadphonePower(VxReal32 in_fSinAzimuth, VxReal32* io_pPower);
  // AddPowerVbap2d with the arc search four arcs at a time: the same arc and the same powers.
  static void AddPowerVbap2dSIMD(const void* in_pPanCache, VxUInt32 in_uNumArcs, const VxVector& in_direction,
                                 VxReal32 in_fGain, const VxUInt8* in_pIndices, VxReal32* io_pPower);
  // What AddPowerVbap2dSIMD adds: q1 at position i1, then q2 at i2.
  struct PlanarPower {
    VxUInt32 i1, i2;
    VxReal32 q1, q2;
  };
  static PlanarPower FindPowerVbap2dSIMD(const void* in_pPanCache, VxUInt32 in_uNumArcs, const VxVector& in_direction,
                                         VxReal32 in_fGain, const VxUInt8* in_pIndices);
  // Its body, inline, for a caller that runs two searches side by side (the x and z of the
  // direction given apart, the only coordinates a planar search reads).
  static VX_FORCEINLINE PlanarPower FindPowerVbap2dInline(const void* in_pPanCache, VxUInt32 in_uNumArcs, VxReal32 in_x,
                                                          VxReal32 in_z, VxReal32 in_fGain, const VxUInt8* in_pIndices) {
    namespace S = VXSIMD;
    const VxReal32* rec = static_cast<const VxReal32*>(in_pPanCache);
    const VxUInt32 uPadded = (in_uNumArcs + 3u) & ~3u;
    const VxReal32* soa = rec + 4 * uPadded;  // the same records four arcs at a time, one coefficient a row
    const S::V4F32 vx = S::Splat(in_x), vz = S::Splat(in_z), zero = S::Zero();
    const S::V4F32 eps = S::Splat(1.1920929e-07f), gain = S::Splat(in_fGain);
    // Every lane's powers are worked out while the search picks the first arc whose two gains are
    // not negative (the last arc when none is), so that the pick does not wait for the division.
    alignas(16) VxReal32 q1[4], q2[4];
    VxUInt32 i = in_uNumArcs - 1, a = 0;
    for (; a < in_uNumArcs; a += 4, soa += 16) {
      const S::V4F32 g1 = S::Add(S::Mul(S::Load(soa), vx), S::Mul(S::Load(soa + 4), vz));
      const S::V4F32 g2 = S::Add(S::Mul(S::Load(soa + 8), vx), S::Mul(S::Load(soa + 12), vz));
      const VxUInt32 uLanes = in_uNumArcs - a < 4 ? in_uNumArcs - a : 4;
      const int ok = (S::Bits(S::Or(S::CmpLt(g1, zero), S::CmpLt(g2, zero))) ^ 0xF) & ((1 << uLanes) - 1);
      if (ok || a + 4 >= in_uNumArcs) {
        const S::V4F32 b1 = S::Add(g1, eps), b2 = S::Add(g2, eps);
        const S::V4F32 p1 = S::Mul(b1, b1), p2 = S::Mul(b2, b2);
        const S::V4F32 k = S::Div(gain, S::Add(p1, p2));
        S::Store(q1, S::Mul(p1, k));
        S::Store(q2, S::Mul(p2, k));
        i = ok ? a + (VxUInt32)__builtin_ctz((unsigned)ok) : in_uNumArcs - 1;
        break;
      }
    }
    return PlanarPower{in_pIndices[i], in_pIndices[i + 1], q1[i - a], q2[i - a]};
  }
  // The same for four directions at once (x and z of each lane), accumulated per output
  // position into four-lane partial sums (io_pAcc[i] for position i; the lanes add up to what
  // the one-direction forms would have added).
  static void AddPowerVbap2d4(const void* in_pPanCache, VxUInt32 in_uNumArcs, VxPanSimd::V4 in_x, VxPanSimd::V4 in_z,
                              VxReal32 in_fGain, const VxUInt8* in_pIndices, VxPanSimd::V4* io_pAcc);
  // Both rings of a layout with a centre (3, 5 or 7 channels, in_pPanCache the one with the
  // centre) at a centre share c: c of the ring with the centre and 1 - c of the ring without, as
  // two AddPowerVbap2d4 calls (with Vbap2dIndices and Vbap2dIndices_nocenter) add, from one search.
  static void AddPowerVbap2d4CentreShare(const void* in_pPanCache, VxUInt32 in_uNumChannels, VxPanSimd::V4 in_x,
                                         VxPanSimd::V4 in_z, VxReal32 in_fCentre, VxPanSimd::V4* io_pAcc);
  static void AddHeadphonePower4(VxPanSimd::V4 in_fSinAzimuth, VxPanSimd::V4* io_pAcc);
  // Gains of one horizontal direction; VX_Fail for layouts with heights or more than 7 planar
  // channels. May build the pan caches (allocates).
  static VXRESULT ComputePlanarVBAPGains(SpeakerInfo* in_pInfo, VxReal32 in_fAzimuth, VxChannelConfig in_outputConfig,
                                         VxReal32 in_fCenterPerc, VxReal32* out_pVolumes);
  // Ring position to output channel; row n - 1 for n channels, 8 entries each.
  static const VxUInt8 Vbap2dIndices[7][8];
  static const VxUInt8 Vbap2dIndices_nocenter[4][8];
  static VxUInt32 GetNum2dArcs(VxUInt32 in_uNumChannels) { return in_uNumChannels < 4 ? in_uNumChannels + 2 : in_uNumChannels; }

  // ---- Cache builders (allocate, category 0 / the upper plug-in allocator) ----
  static void CreatePanCache(VxChannelConfig in_outputConfig, const VxReal32* in_pfAngles, VxReal32 in_fHeightAngle,
                             void*& io_pPanCache);
  static void DestroyPanCache(VxChannelConfig in_outputConfig, void*& io_pPanCache);
  static void CreatePanCache2D(VxChannelConfig in_outputConfig, const VxReal32* in_pfAngles, void*& io_pPanCache);
  static void CreatePanCache3D(VxChannelConfig in_outputConfig, const VxReal32* in_pfAngles, VxReal32 in_fHeightAngle,
                               void*& io_pPanCache);
  // The speaker list a spherical pan cache is built from (one record per channel).
  static VxUInt32 BuildSphericalSpeakerList(VxUInt32 in_uMask, const VxReal32* in_pfAngles, VxReal32 in_fHeightAngle,
                                            VxSphericalCoord* out_pList);
  static VXRESULT CreateSpreadCache(ConfigIn2d3d in_key, VxReal32 in_fInvMinAngle, PointArray& out_points);

  // ---- 2D panning ----
  // Fills the whole matrix (in rows of out gains). in_pInfo may be null.
  static void GetSpeakerVolumes2DPan(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fCenterPerc,
                                     VxSpeakerPanningType in_ePannerType, VxChannelConfig in_inputConfig,
                                     VxChannelConfig in_outputConfig, VxReal32* out_pVolumes, SpeakerInfo* in_pInfo);
  static void GetSpeakerVolumes2DPanStd(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fCenterPerc,
                                        VxSpeakerPanningType in_ePannerType, VxChannelConfig in_inputConfig,
                                        VxChannelConfig in_outputConfig, VxReal32* out_pVolumes);
  // Standard channels encoded as ambisonic sources at their layout's directions (the LFE row stays
  // zero; a mono input is W alone). Into the caller's zeroed matrix.
  static void EncodeStandardToAmbisonics(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_p);
  // The matrix of a source without 3D spatialisation.
  static void ComputeSpeakerMatrix_SpatNone(const VxBehavioralPositioningData& in_data, VxChannelConfig in_inputConfig,
                                            VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo, VxReal32* out_pVolumes);
  static void BalanceFadePan(VxReal32 in_fPanX, VxReal32 in_fPanY, VxReal32 in_fCenterPerc, VxChannelConfig in_inputConfig,
                             VxChannelConfig in_outputConfig, VxReal32* out_pVolumes);
  // The pan-law family: gains of one source in output position order of the planar layout.
  static void _GetSpeakerVolumes2DPan1(VxReal32 x, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan1HasCenter(VxReal32 x, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan1RouteToCenter(VxReal32 x, VxReal32 c, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan2(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan2HasCenter(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan2RouteToCenter(VxReal32 x, VxReal32 y, VxReal32 c, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan3(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan3HasCenter(VxReal32 x, VxReal32 y, VxReal32* out_p, VxUInt32 in_uMask);
  static void _GetSpeakerVolumes2DPan3RouteToCenter(VxReal32 x, VxReal32 y, VxReal32 c, VxReal32* out_p, VxUInt32 in_uMask);

  // ---- Direct assignment and downmix ----
  // The plug-in service: direct-type 2D panning (centre is a fraction 0 to 1).
  static void GetSpeakerVolumesDirect(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                      VxReal32 in_fCenterPerc, VxReal32* out_pMatrix);
  // By channel position (anonymous, ambisonic, objects).
  static void GetSpeakerVolumesDirectNoMask(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                            VxReal32* out_pMatrix);
  static void GetSpeakerVolumesDirectStd(VxChannelConfig in_inputConfig, VxChannelConfig in_inputConfigNoLfe,
                                         VxChannelConfig in_outputConfig, VxChannelConfig in_outputConfigNoLfe,
                                         VxReal32 in_fCenterPerc, VxReal32* out_pMatrix);
  static void HandleLfe(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig, VxReal32* io_pMatrix);

  // ---- Spatialisation matrices ----
  // One matrix per ray (in_uMatrixSize floats apart, zeroed by the caller) of a 3D-spatialised
  // source: the ray's spread is raised by its elevation when the height-spread flag is on and
  // the output is standard, the ray is panned in 3D, and a 3D mix below 1 blends in the 2D pan.
  // in_supportedInput is the input without LFE (at least one channel). May build caches.
  static void ComputeSpeakerMatrices_3DSpat(const VxBehavioralPositioningData& in_data, const Vx3dData* in_pRays,
                                            VxUInt32 in_uNumRays, VxChannelConfig in_inputConfig,
                                            VxChannelConfig in_supportedInput, VxChannelConfig in_outputConfig,
                                            VxUInt32 in_uMatrixSize, SpeakerInfo* in_pInfo, VxReal32* out_pMatrices);
  // The positioning service of outputs and busses: the 2D matrix without spatialisation, else
  // the 3D matrix of the planar input channels (heights keep zero rows) with the LFE routed to
  // the LFE. VX_InvalidParameter for an objects output (nothing written), VX_Fail for 3D
  // without speaker information. May build caches.
  static VXRESULT ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_inputConfig,
                                     VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo, VxReal32* out_pMatrix);
  // Where the channels of a multichannel audio object (1 to 7 channels) sit: their fixed
  // horizontal directions turned onto the object's direction and spread (position-only mode
  // ignores its orientation), at the object's distance. One (x, y, z, 0) point and one weight
  // per channel.
  static void ComputeMultiChannelObjectPositions(VxTransform in_transform, VxUInt8 in_eSpatMode, VxChannelConfig in_config,
                                                 VxReal32 in_fSpread, VxReal32* out_pPositions, VxReal32* out_pWeights);

  // ---- 3D panning of one ray ----
  // Accumulates into the caller's zeroed matrix (rows of the supported input, columns of the
  // output). May build caches (allocates, locks the cache locks). Posts error 106 when the
  // out-of-range check is on and a coefficient is not finite or beyond the limit.
  static void GetSpeakerVolumes(const VxTransform& in_emitter, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_supportedInputConfig,
                                VxUInt32 in_uInputChanSel, VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo);
  // The same with the scalar point code (reference for tests and benchmarks).
  static void GetSpeakerVolumesScalar(const VxTransform& in_emitter, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                      VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_supportedInputConfig,
                                      VxUInt32 in_uInputChanSel, VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo);
  // With the sound engine's out-of-range check on, posts error 106 naming the case and
  // "(centre, spread, focus)" when a coefficient is not finite or beyond the limit.
  static void CheckRange(const char* in_pszName, VxUInt32 in_uIn, VxUInt32 in_uOut, const VxReal32* in_pMatrix,
                         VxReal32 in_fCenter, VxReal32 in_fSpread, VxReal32 in_fFocus);

  // Floats in a row of a speaker-volume matrix with in_uColumns columns.
  static VxUInt32 RowStride(VxUInt32 in_uColumns) { return (in_uColumns + 3) & ~3u; }
  // Spherical angles (radians) of a direction given in panner axes: x right, y front, z up, at
  // distance in_fDistance (> 0). Azimuth 0 straight ahead, positive to the right; elevation
  // positive upward. Approximations of about 0.035 rad. No allocation.
  static void CartesianToSpherical(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fDistance,
                                   VxReal32& out_fAzimuth, VxReal32& out_fElevation);
};

namespace SpeakerPan {
// Speaker bit of each channel position of the default layout of n channels (row n - 1).
extern const VxUInt32 s_NumChannelsToChannelMasks[13][13];
VxUInt32 GetBufferLayoutMaskForChannelConfigMask(VxUInt32 in_uNumChannels, VxUInt32 in_uChannelMask);
}  // namespace SpeakerPan

namespace SpeakerPan {
namespace MultiDirection {
constexpr VxReal32 k_minSpread = 0.1f;
constexpr VxReal32 k_minVolume = 0.1f;
// How much two directions with spreads a and b (0 to 1) cover each other, from the cosine of
// their angle: 1 for the same direction, 0 for opposite ones unless a + b > 1.
VxReal32 ComputeOverlap(VxReal32 in_fCosine, VxReal32 in_fSpreadA, VxReal32 in_fSpreadB);
// Gains that keep the loudness of one object heard along several directions: each ray's
// spread × volume² over the sum of the overlapping others'. Spreads and volumes at least 0.1.
void GetMultiDirObjectNormalizationGains(VxUInt32 in_uNumRays, const VxVector* in_pDirections, const VxReal32* in_pSpreads,
                                         const VxReal32* in_pVolumes, VxReal32* out_pGains);
}  // namespace MultiDirection
}  // namespace SpeakerPan

namespace SpeakerPan {
namespace Steering {
// One entry of a grid-to-speaker table: a grid index (from the first point of the range), an
// output channel (from a channel offset) and a power gain.
struct GridToSpeakerGain {
  VxInt32 iGrid;
  VxInt32 iChannel;
  VxReal32 fGain;
};
// The steering panner on a standard input: one row per input channel but the LFE (rows in
// pipeline order), gains on a standard output, or the steered positions encoded on an ambisonic
// output (PanOnAmbisonics). Stack only.
void Pan(VxReal32 in_fPanX, VxReal32 in_fPanY, VxReal32 in_fPanZ, VxReal32 in_fCenter, VxChannelConfig in_in,
         VxChannelConfig in_out, VxReal32* out_pMatrix);
// n steered positions on an ambisonic output: their power on the 27 points of the full cube, the
// centre's share spread over the 26 outer points, those encoded as 26 sources (no square root).
void PanOnAmbisonics(VxUInt32 in_n, const VxReal32* in_pPositions, VxChannelConfig in_out, VxReal32* out_pMatrix);
// Each coordinate v (x, y, z per position) with the pan p of its axis: clamp((|v| + 1) p + v).
void Steer(VxReal32 in_fPanX, VxReal32 in_fPanY, VxReal32 in_fPanZ, VxUInt32 in_n, const VxReal32* in_pPositionsIn,
           VxReal32* out_pPositions);
// Powers (squared gains) of n positions on a standard output, one row each.
void ComputePower(VxUInt32 in_n, const VxReal32* in_pPositions, VxChannelConfig in_out, VxReal32* io_pMatrix);
// n rows of numPoints powers: per axis below numDims, linear weights over two (-1, 1) or three
// (-1, 0, 1) points. Grid and positions are three floats per point.
void ComputePowerRegularGrid(VxUInt32 in_n, const VxReal32* in_pPositions, VxUInt32 in_uNumPoints, const VxReal32* in_pGrid,
                             VxUInt32 in_uNumDims, const bool* in_pThreePoint, VxReal32* out_pPower);
void CopyGridToChannels(VxUInt32 in_n, VxUInt32 in_uNumPoints, const VxReal32* in_pPower, VxUInt32 in_idxStart, VxUInt32 in_idxEnd,
                        VxUInt32 in_uChannelOffset, VxUInt32 in_uNumChannels, VxReal32* io_pMatrix);
void DownmixGridToChannels(VxUInt32 in_n, VxUInt32 in_uNumPoints, const VxReal32* in_pPower, VxUInt32 in_idxStart,
                           VxUInt32 in_idxEnd, const GridToSpeakerGain* in_pTable, VxUInt32 in_uChannelOffset,
                           VxUInt32 in_uNumChannels, VxReal32* io_pMatrix);
}  // namespace Steering
}  // namespace SpeakerPan

namespace VxDownmix {
void ComputeDirectSpeakerAssignment(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfigNoLfe,
                                    VxUInt32 in_uNumOutChannels, VxReal32* out_pMatrix);
void Transform(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfigOrig, VxChannelConfig in_outputConfigNoLfe,
               VxUInt32 in_uNumOutChannels, const VxReal32* in_pSource, VxReal32* out_pMatrix);
// The table row of a source speaker bit for a target layout (null: no table).
const VxReal32* TableRow(VxUInt32 in_uTargetMask, VxUInt32 in_uBitIndex, VxUInt32& out_uTargetChannels);
}  // namespace VxDownmix
