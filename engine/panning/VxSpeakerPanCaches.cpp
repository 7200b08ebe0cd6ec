// Speaker information of an output device: its angles, pan caches (planar arc inverses or VBAP
// maps), spread point sets and decoder matrices; speaker-angle rules; planar power VBAP and the
// headphone law.
#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"
#include "panning/VxSpeakerPan.h"

namespace {
constexpr VxReal32 kTwoPi = 6.2831855f;
constexpr VxReal32 kPi = 3.14159265f;
// front, side, rear
constexpr VxUInt32 kDefaultPlaneAngles = VX::GetNumberOfAnglesForConfig(VX_SPEAKER_SETUP_DEFAULT_PLANE);
static_assert(kDefaultPlaneAngles == 3, "the default plane has three pairs");
}  // namespace

VxReal32* CVxSpeakerPan::s_decoder3D[6] = {};
VxReal32* CVxSpeakerPan::s_decoder2D[6] = {};
VxReal32* CVxSpeakerPan::s_encoder_t[6] = {};

const VxUInt8 CVxSpeakerPan::Vbap2dIndices[7][8] = {
    {0}, {0, 1, 1, 0, 0}, {0, 2, 1, 1, 0, 0}, {2, 0, 1, 3, 2}, {3, 0, 2, 1, 4, 3}, {2, 4, 0, 1, 5, 3, 2}, {3, 5, 0, 2, 1, 6, 4, 3}};
const VxUInt8 CVxSpeakerPan::Vbap2dIndices_nocenter[4][8] = {{0}, {0, 1, 1, 0, 0}, {3, 0, 1, 4, 3}, {3, 5, 0, 1, 6, 4, 3}};

void CVxSpeakerPan::Init() {
  for (int i = 0; i < 6; ++i) s_decoder3D[i] = s_decoder2D[i] = s_encoder_t[i] = nullptr;
}

void CVxSpeakerPan::Term() {
  for (int i = 0; i < 6; ++i) {
    if (s_decoder3D[i]) VxFree(VxMemID_Object, s_decoder3D[i]);
    if (s_decoder2D[i]) VxFree(VxMemID_Object, s_decoder2D[i]);
    if (s_encoder_t[i]) VxFree(VxMemID_Object, s_encoder_t[i]);
    s_decoder3D[i] = s_decoder2D[i] = s_encoder_t[i] = nullptr;
  }
}

// ---- Angles ----------------------------------------------------------------------------------

void CVxSpeakerPan::GetDefaultSpeakerAngles(VxChannelConfig, VxReal32* out_pfAngles, VxReal32& out_fHeightAngle) {
  out_pfAngles[0] = 45.0f;
  out_pfAngles[1] = 90.0f;
  out_pfAngles[2] = 135.0f;
  out_fHeightAngle = 54.7f;
}

VXRESULT CVxSpeakerPan::ValidateSpeakerAngles(const VxReal32* in_pAngles, VxUInt32 in_uNumAngles,
                                              VxReal32* out_pMinAngleBetweenSpeakers) {
  VX_ASSERT(in_uNumAngles > 0);
  if (!in_pAngles || in_uNumAngles == 0) return VX_InvalidParameter;
  for (VxUInt32 i = 0; i < in_uNumAngles; ++i)
    if (!(in_pAngles[i] < 180.0f)) return VX_Fail;
  if (!(in_pAngles[0] < 90.0f)) return VX_Fail;
  VxReal32 fMin = in_pAngles[0];
  for (VxUInt32 i = 1; i < in_uNumAngles; ++i) {
    if (in_pAngles[i] < in_pAngles[i - 1]) return VX_Fail;
    const VxReal32 d = in_pAngles[i] - in_pAngles[i - 1];
    if (d == 0.0f || d >= 180.0f) return VX_Fail;
    if (d < fMin) fMin = d;
  }
  if (in_uNumAngles > 1) {
    const VxReal32 fBack = 360.0f - 2.0f * in_pAngles[in_uNumAngles - 1];
    if (fBack < fMin) fMin = fBack;
  }
  if (fMin < 5.0f) return VX_InvalidParameter;
  if (out_pMinAngleBetweenSpeakers) *out_pMinAngleBetweenSpeakers = fMin;
  return VX_Success;
}

void CVxSpeakerPan::ConvertSpeakerAnglesToRad(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p) {
  for (VxUInt32 i = 0; i < in_n; ++i) out_p[i] = in_p[i] * kTwoPi / 360.0f;
}
void CVxSpeakerPan::ConvertSpeakerAngles(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p) {
  for (VxUInt32 i = 0; i < in_n; ++i) out_p[i] = in_p[i] * 360.0f / kTwoPi;
}

VXRESULT CVxSpeakerPan::SetSpeakerAngles(const VxReal32* in_pfAngles, VxUInt32 in_uNumAngles, VxReal32* out_pfAnglesRad,
                                         VxReal32& out_fMinAngleRad) {
  VX_ASSERT(in_uNumAngles > 0);
  VxReal32 fGap = 0.0f;
  const VXRESULT res = ValidateSpeakerAngles(in_pfAngles, in_uNumAngles, &fGap);
  if (res != VX_Success) return res;
  ConvertSpeakerAnglesToRad(in_pfAngles, in_uNumAngles, out_pfAnglesRad);
  ConvertSpeakerAnglesToRad(&fGap, 1, &out_fMinAngleRad);
  return VX_Success;
}

CVxSpeakerPan::SpeakerInfo::~SpeakerInfo() {
  Term();
  m_panCaches.Term();
  m_spreadCache.Term();
  m_decoderCaches.Term();
}

void CVxSpeakerPan::SpeakerInfo::Term() {
  if (m_pfSpeakerAngles) VxFree(VxMemID_Object, m_pfSpeakerAngles);
  m_pfSpeakerAngles = nullptr;
  DestroyPanCaches();
}

void CVxSpeakerPan::SpeakerInfo::DestroyPanCaches() {
  ClearPlanarSlots();
  for (VxUInt32 i = 0; i < m_panCaches.Length(); ++i) {
    VxChannelConfig cfg;
    cfg.Deserialize(m_panCaches[i].key);
    CVxSpeakerPan::DestroyPanCache(cfg, m_panCaches[i].item);
  }
  m_panCaches.Term();
  for (VxUInt32 i = 0; i < m_decoderCaches.Length(); ++i) VxFree(VxMemID_Object, m_decoderCaches[i].item);
  m_decoderCaches.Term();
  ClearSpreadSlots();
  for (VxUInt32 i = 0; i < m_spreadCache.Length(); ++i) m_spreadCache[i].item.Term();
  m_spreadCache.Term();
}

VXRESULT CVxSpeakerPan::SpeakerInfo::SetSpeakerAngles(const VxReal32* in_pfSpeakerAngles, VxUInt32 in_uNumAngles,
                                                      VxReal32 in_fHeightAngle) {
  VX_ASSERT(in_uNumAngles > 0);
  if (!in_pfSpeakerAngles || in_uNumAngles == 0) return VX_InvalidParameter;
  if (!(in_fHeightAngle >= -90.0f && in_fHeightAngle <= 90.0f)) {
    VX_ASSERT(!"Invalid height layer angle");
    return VX_InvalidParameter;
  }
  const VxUInt32 m = in_uNumAngles > m_uNumAngles ? in_uNumAngles : m_uNumAngles;
  VxReal32* pNew = static_cast<VxReal32*>(VxAlloc(VxMemID_Object, m * sizeof(VxReal32)));
  if (!pNew) return VX_InsufficientMemory;
  // The working list in degrees: the given angles, then the stored ones past them.
  VxReal32 fGapRad = 0.0f;
  const VXRESULT res = CVxSpeakerPan::SetSpeakerAngles(in_pfSpeakerAngles, in_uNumAngles, pNew, fGapRad);
  for (VxUInt32 i = in_uNumAngles; i < m; ++i) pNew[i] = m_pfSpeakerAngles[i];
  if (res == VX_Success) {
    if (m_pfSpeakerAngles) VxFree(VxMemID_Object, m_pfSpeakerAngles);
    m_pfSpeakerAngles = pNew;
    m_uNumAngles = m;
    m_fInvMinAngleBetweenSpeakers = 1.0f / fGapRad;
    m_fHeightAngle = in_fHeightAngle * kTwoPi / 360.0f;
  } else {
    VxFree(VxMemID_Object, pNew);
  }
  // Rebuild what depends on the angles. A spherical cache that cannot be rebuilt has freed its
  // old map: its entry goes, so that the next request builds it again.
  ClearPlanarSlots();
  for (VxUInt32 i = 0; i < m_panCaches.Length();) {
    VxChannelConfig cfg;
    cfg.Deserialize(m_panCaches[i].key);
    if (m_pfSpeakerAngles) CVxSpeakerPan::CreatePanCache(cfg, m_pfSpeakerAngles, m_fHeightAngle, m_panCaches[i].item);
    if (!m_panCaches[i].item)
      m_panCaches.Erase(i);
    else
      ++i;
  }
  for (VxUInt32 i = 0; i < m_decoderCaches.Length(); ++i) VxFree(VxMemID_Object, m_decoderCaches[i].item);
  m_decoderCaches.RemoveAll();
  ClearSpreadSlots();
  for (VxUInt32 i = 0; i < m_spreadCache.Length(); ++i) m_spreadCache[i].item.Term();
  m_spreadCache.RemoveAll();
  return res;
}

void CVxSpeakerPan::SpeakerInfo::GetSpeakerAngles(VxReal32* io_pfSpeakerAngles, VxUInt32& io_uNumAngles,
                                                  VxReal32& out_fHeightAngle) const {
  if (!io_pfSpeakerAngles) {
    io_uNumAngles = kDefaultPlaneAngles;
  } else {
    if (io_uNumAngles > kDefaultPlaneAngles) io_uNumAngles = kDefaultPlaneAngles;
    if (io_uNumAngles > m_uNumAngles) io_uNumAngles = m_uNumAngles;
    if (m_pfSpeakerAngles) CVxSpeakerPan::ConvertSpeakerAngles(m_pfSpeakerAngles, io_uNumAngles, io_pfSpeakerAngles);
  }
  CVxSpeakerPan::ConvertSpeakerAngles(&m_fHeightAngle, 1, &out_fHeightAngle);
}

// ---- Pan caches ------------------------------------------------------------------------------

// Speakers of each planar slot's layout: the bits set in the slot number.
const VxUInt8 CVxSpeakerPan::SpeakerInfo::kSlotChannels[kNumPlanarSlots] = {
    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5, 2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5, 2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6, 3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
};

void* CVxSpeakerPan::SpeakerInfo::GetPanCacheLocked(VxChannelConfig in_outputConfig) {
  VxAutoLock<CVxLock> lock(m_lockPanCaches);
  VX_ASSERT(!in_outputConfig.HasLFE());
  void* p = nullptr;
  if (void** pp = m_panCaches.Exists(in_outputConfig.Serialize()))
    p = *pp;
  else
    p = CreatePanCache(in_outputConfig);
  const VxUInt32 uSlot = PlanarSlot(in_outputConfig);
  if (p && uSlot < kNumPlanarSlots) {
    __atomic_store_n(&m_planarCaches[uSlot], p, __ATOMIC_RELEASE);
  } else if (p && in_outputConfig.eConfigType == VX_ChannelConfigType_Standard) {
    // A free slot takes it (the key first, then the cache), unless one holds it already.
    const VxUInt32 key = in_outputConfig.Serialize();
    VxUInt32 uFree = kNumOtherSlots;
    for (VxUInt32 i = 0; i < kNumOtherSlots; ++i) {
      const VxUInt32 k = __atomic_load_n(&m_otherKeys[i], __ATOMIC_RELAXED);
      if (k == key && __atomic_load_n(&m_otherCaches[i], __ATOMIC_RELAXED) == p) return p;
      if (k == 0 && uFree == kNumOtherSlots) uFree = i;
    }
    if (uFree < kNumOtherSlots) {
      __atomic_store_n(&m_otherKeys[uFree], key, __ATOMIC_RELEASE);
      __atomic_store_n(&m_otherCaches[uFree], p, __ATOMIC_RELEASE);
    }
  }
  return p;
}

void CVxSpeakerPan::SpeakerInfo::ClearPlanarSlots() {
  for (VxUInt32 i = 0; i < kNumPlanarSlots; ++i) __atomic_store_n(&m_planarCaches[i], nullptr, __ATOMIC_RELAXED);
  // The cache before the key: a read that still finds the key finds no cache.
  for (VxUInt32 i = 0; i < kNumOtherSlots; ++i) {
    __atomic_store_n(&m_otherCaches[i], nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&m_otherKeys[i], 0u, __ATOMIC_RELEASE);
  }
}

void* CVxSpeakerPan::SpeakerInfo::CreatePanCache(VxChannelConfig in_outputConfig) {
  if (!m_pfSpeakerAngles) return nullptr;
  VX_ASSERT(!in_outputConfig.HasLFE() && in_outputConfig.eConfigType == VX_ChannelConfigType_Standard);
  const VxUInt32 key = in_outputConfig.Serialize();
  void** pp = m_panCaches.Exists(key);
  if (!pp) {
    pp = m_panCaches.Set(key);
    if (pp) *pp = nullptr;
  }
  if (pp) {
    VX_ASSERT(kDefaultPlaneAngles <= m_uNumAngles);
    if (kDefaultPlaneAngles <= m_uNumAngles) CVxSpeakerPan::CreatePanCache(in_outputConfig, m_pfSpeakerAngles, m_fHeightAngle, *pp);
    if (*pp) return *pp;
  }
  const VxUInt32 uSlot = PlanarSlot(in_outputConfig);
  if (uSlot < kNumPlanarSlots) {
    __atomic_store_n(&m_planarCaches[uSlot], nullptr, __ATOMIC_RELAXED);
  } else {
    for (VxUInt32 i = 0; i < kNumOtherSlots; ++i)
      if (__atomic_load_n(&m_otherKeys[i], __ATOMIC_RELAXED) == key) {
        __atomic_store_n(&m_otherCaches[i], nullptr, __ATOMIC_RELEASE);
        __atomic_store_n(&m_otherKeys[i], 0u, __ATOMIC_RELEASE);
      }
  }
  m_panCaches.Unset(key);
  return nullptr;
}

VXRESULT CVxSpeakerPan::SpeakerInfo::EnsurePanCacheExists(VxChannelConfig in_outputConfig) {
  if (in_outputConfig.eConfigType != VX_ChannelConfigType_Standard) return VX_Success;
  const VxChannelConfig c = in_outputConfig.RemoveLFE();
  if (c.uNumChannels <= 1) return VX_Success;
  VXRESULT res = (m_panCaches.Exists(c.Serialize()) || CreatePanCache(c)) ? VX_Success : VX_Fail;
  if (c.HasCenter() && res == VX_Success) {
    const VxChannelConfig nc = c.RemoveCenter();
    if (nc.uNumChannels > 1 && !m_panCaches.Exists(nc.Serialize()) && !CreatePanCache(nc)) res = VX_Fail;
  }
  return res;
}

void CVxSpeakerPan::CreatePanCache(VxChannelConfig in_outputConfig, const VxReal32* in_pfAngles, VxReal32 in_fHeightAngle,
                                   void*& io_pPanCache) {
  VX_ASSERT(in_outputConfig.eConfigType == VX_ChannelConfigType_Standard);
  if (VX::HasHeightChannels(in_outputConfig.uChannelMask))
    CreatePanCache3D(in_outputConfig, in_pfAngles, in_fHeightAngle, io_pPanCache);
  else
    CreatePanCache2D(in_outputConfig, in_pfAngles, io_pPanCache);
}

void CVxSpeakerPan::DestroyPanCache(VxChannelConfig in_outputConfig, void*& io_pPanCache) {
  if (!io_pPanCache) return;
  if (VX::HasHeightChannels(in_outputConfig.uChannelMask))
    VxVBAP::Term(VxFXMemAlloc::GetUpper(), io_pPanCache);
  else
    VxFree(VxMemID_Object, io_pPanCache);
  io_pPanCache = nullptr;
}

void CVxSpeakerPan::CreatePanCache2D(VxChannelConfig in_outputConfig, const VxReal32* in_pfAngles, void*& io_pPanCache) {
  const VxUInt32 n = in_outputConfig.uNumChannels;
  const VxUInt32 uNumArcs = GetNum2dArcs(n);
  VX_ASSERT(uNumArcs > 2);
  VX_ASSERT(in_outputConfig.uNumChannels >= 2);
  if (n < 2 || n > 7) return;
  // The records one arc at a time, then again four arcs at a time (per group, c0 of the four
  // arcs, then c1, c2, c3) for the four-wide search; padding arcs are never chosen (zero but for
  // the front arc below).
  const VxUInt32 uPadded = (uNumArcs + 3u) & ~3u;
  if (!io_pPanCache) {
    io_pPanCache = VxAlloc(VxMemID_Object, 2 * uPadded * 4 * sizeof(VxReal32));
    if (!io_pPanCache) return;
    std::memset(io_pPanCache, 0, 2 * uPadded * 4 * sizeof(VxReal32));
  }
  const VxReal32 a0 = in_pfAngles[0], a1 = in_pfAngles[1], a2 = in_pfAngles[2];
  const VxReal32 m = a1 + (a2 - a1) / 2.0f;
  VxReal32 ring[8];
  switch (n) {
    case 2: { const VxReal32 r[] = {-a0, a0, a2, -a2, -a0}; for (int i = 0; i < 5; ++i) ring[i] = r[i]; } break;
    case 3: { const VxReal32 r[] = {-a0, 0, a0, a2, -a2, -a0}; for (int i = 0; i < 6; ++i) ring[i] = r[i]; } break;
    case 4: { const VxReal32 r[] = {-m, -a0, a0, m, -m}; for (int i = 0; i < 5; ++i) ring[i] = r[i]; } break;
    case 5: { const VxReal32 r[] = {-m, -a0, 0, a0, m, -m}; for (int i = 0; i < 6; ++i) ring[i] = r[i]; } break;
    case 6: { const VxReal32 r[] = {-a2, -a1, -a0, a0, a1, a2, -a2}; for (int i = 0; i < 7; ++i) ring[i] = r[i]; } break;
    default: { const VxReal32 r[] = {-a2, -a1, -a0, 0, a0, a1, a2, -a2}; for (int i = 0; i < 8; ++i) ring[i] = r[i]; } break;
  }
  VxReal32* rec = static_cast<VxReal32*>(io_pPanCache);
  for (VxUInt32 i = 0; i < uNumArcs; ++i) {
    const VxReal32 Bx = std::sin(ring[i]), Bz = std::cos(ring[i]);
    const VxReal32 Cx = std::sin(ring[i + 1]), Cz = std::cos(ring[i + 1]);
    const VxReal32 D = 1.0f / (Bx * Cz - Bz * Cx);
    rec[4 * i + 0] = D * Cz;
    rec[4 * i + 1] = -D * Cx;
    rec[4 * i + 2] = -D * Bz;
    rec[4 * i + 3] = D * Bx;
  }
  VxReal32* soa = rec + 4 * uPadded;
  for (VxUInt32 i = 0; i < uNumArcs; ++i)
    for (VxUInt32 c = 0; c < 4; ++c) soa[16 * (i / 4) + 4 * c + (i % 4)] = rec[4 * i + c];
  // The rings with a centre (3, 5 and 7 speakers) also keep, in the four-wide lane after their
  // last arc, the front pair's arc of the same ring without the centre (-a0 to a0, the record
  // that layout's own cache holds): a point is then panned on both layouts by one search. The
  // one-arc records and every search stop at the last arc.
  if (n == 3 || n == 5 || n == 7) {
    const VxReal32 Bx = std::sin(-a0), Bz = std::cos(-a0), Cx = std::sin(a0), Cz = std::cos(a0);
    const VxReal32 D = 1.0f / (Bx * Cz - Bz * Cx);
    const VxReal32 front[4] = {D * Cz, -D * Cx, -D * Bz, D * Bx};
    for (VxUInt32 c = 0; c < 4; ++c) soa[16 * (uNumArcs / 4) + 4 * c + (uNumArcs % 4)] = front[c];
  }
}

VxUInt32 CVxSpeakerPan::BuildSphericalSpeakerList(VxUInt32 in_uMask, const VxReal32* in_pfAngles, VxReal32 h,
                                                  VxSphericalCoord* out_pList) {
  const VxReal32 a0 = in_pfAngles[0], a1 = in_pfAngles[1], a2 = in_pfAngles[2];
  const VxReal32 m = a1 + (a2 - a1) / 2.0f;
  VxUInt32 n = 0;
  auto add = [&](VxReal32 az, VxReal32 el) { out_pList[n++] = VxSphericalCoord{1.0f, az, el}; };
  add(a0, 0.0f);
  add(-a0, 0.0f);
  if (in_uMask & VX_SPEAKER_FRONT_CENTER) add(0.0f, 0.0f);
  if (VX::HasSideAndRearChannels(in_uMask)) {
    add(a2, 0.0f);
    add(-a2, 0.0f);
    add(a1, 0.0f);
    add(-a1, 0.0f);
  } else if (VX::HasSurroundChannels(in_uMask)) {
    add(m, 0.0f);
    add(-m, 0.0f);
  }
  if (in_uMask & 0x800) add(0.0f, kPi / 2.0f);
  if (in_uMask & 0x1000) add(a0, h);
  if (in_uMask & 0x2000) add(0.0f, h);
  if (in_uMask & 0x4000) add(-a0, h);
  if (in_uMask & 0x8000) add(a2, h);
  if (in_uMask & 0x10000) add(0.0f, h);
  if (in_uMask & 0x20000) add(-a2, h);
  return n;
}

void CVxSpeakerPan::CreatePanCache3D(VxChannelConfig in_outputConfig, const VxReal32* in_pfAngles, VxReal32 in_fHeightAngle,
                                     void*& io_pPanCache) {
  const VxUInt32 n = in_outputConfig.uNumChannels;
  VxSphericalCoord list[20];
  if (n > 20) return;
  const VxUInt32 uListed = BuildSphericalSpeakerList(in_outputConfig.uChannelMask, in_pfAngles, in_fHeightAngle, list);
  void* pOld = io_pPanCache;
  io_pPanCache = nullptr;
  // A layout the list cannot describe one record per channel (a back centre) gets no map.
  if (uListed == n) VxVBAP::PushVertices(VxFXMemAlloc::GetUpper(), list, n, io_pPanCache);
  // The old map goes whether or not the new one was built: the caller drops an entry left null.
  if (pOld) VxVBAP::Term(VxFXMemAlloc::GetUpper(), pOld);
}

// ---- Spread caches ---------------------------------------------------------------------------

CVxSpeakerPan::PointArray* CVxSpeakerPan::SpeakerInfo::GetSpreadCache(VxUInt32 in_uNumInputs, bool in_b3D) {
  VxAutoLock<CVxLock> lock(m_lockSpreadCache);
  ConfigIn2d3d key;
  key.uKey = (in_uNumInputs & 0x7FFFFFFFu) | (in_b3D ? 0x80000000u : 0u);
  if (PointArray* p = m_spreadCache.Exists(key)) return p;
  return CreateSpreadCache(key);
}

CVxSpeakerPan::SpeakerInfo::SpreadPoints CVxSpeakerPan::SpeakerInfo::GetSpreadPoints(VxUInt32 in_uNumInputs, bool in_b3D) {
  SpreadPoints points;
  const VxUInt32 uSlot = SpreadSlot(in_uNumInputs, in_b3D);
  if (uSlot < kNumSpreadSlots) {
    if (const VxReal32* pData = __atomic_load_n(&m_spreadData[uSlot], __ATOMIC_ACQUIRE)) {
      points.pData = pData;
      points.uLength = __atomic_load_n(&m_spreadLength[uSlot], __ATOMIC_RELAXED);
      return points;
    }
  }
  VxAutoLock<CVxLock> lock(m_lockSpreadCache);
  ConfigIn2d3d key;
  key.uKey = (in_uNumInputs & 0x7FFFFFFFu) | (in_b3D ? 0x80000000u : 0u);
  PointArray* p = m_spreadCache.Exists(key);
  if (!p) p = CreateSpreadCache(key);
  if (p) {
    points.pData = p->Data();
    points.uLength = p->Length();
    if (uSlot < kNumSpreadSlots && points.pData) {
      __atomic_store_n(&m_spreadLength[uSlot], points.uLength, __ATOMIC_RELAXED);
      __atomic_store_n(&m_spreadData[uSlot], points.pData, __ATOMIC_RELEASE);
    }
  }
  return points;
}

CVxSpeakerPan::PointArray* CVxSpeakerPan::SpeakerInfo::CreateSpreadCache(ConfigIn2d3d in_key) {
  VX_ASSERT(!m_spreadCache.Exists(in_key));
  PointArray* p = m_spreadCache.Set(in_key);
  if (!p) return nullptr;
  if (CVxSpeakerPan::CreateSpreadCache(in_key, m_fInvMinAngleBetweenSpeakers, *p) == VX_Success) return p;
  p->Term();
  m_spreadCache.Unset(in_key);
  return nullptr;
}

VXRESULT CVxSpeakerPan::CreateSpreadCache(ConfigIn2d3d in_key, VxReal32 in_fInvMinAngle, PointArray& out_points) {
  const VxUInt32 n = in_key.uKey & 0x7FFFFFFFu;
  if (n == 0) return VX_Fail;
  const VxReal32 alpha = kPi / (VxReal32)n;
  VxUInt32 c = (VxUInt32)(alpha * in_fInvMinAngle + 1.01f);
  if (!(in_key.uKey & 0x80000000u)) {
    c = (c + 3) & ~3u;
    if (!out_points.Resize(4 * c)) return VX_Fail;
    for (VxUInt32 k = 0; k < c; ++k) {
      const VxReal32 t = alpha * (VxReal32)((VxInt32)c - 1 - 2 * (VxInt32)k) / (VxReal32)c;
      out_points[4 * k] = std::sin(-t);
      out_points[4 * k + 1] = 0.0f;
      out_points[4 * k + 2] = std::cos(-t);
      out_points[4 * k + 3] = 0.0f;
    }
  } else {
    c = (c + 1) & ~1u;
    if (!out_points.Resize(4 * 8 * c)) return VX_Fail;
    const VxReal32 ca = std::cos(alpha);
    VxUInt32 idx = 0;
    for (VxUInt32 r = 0; r < c; ++r) {
      const VxReal32 z = ca + (1.0f - ca) * ((VxReal32)r + 0.5f) / (VxReal32)c;
      const VxReal32 rho = std::sqrt(1.0f - z * z > 0.0f ? 1.0f - z * z : 0.0f);
      VxReal32 phi = 0.0f;
      for (VxUInt32 j = 0; j < 8; ++j, phi += kTwoPi * 0.125f) {
        out_points[idx++] = rho * std::cos(phi);
        out_points[idx++] = rho * std::sin(phi);
        out_points[idx++] = z;
        out_points[idx++] = 0.0f;
      }
    }
  }
  return VX_Success;
}

// ---- Planar VBAP and headphones ---------------------------------------------------------------

void CVxSpeakerPan::AddPowerVbap2d(const void* in_pPanCache, VxUInt32 in_uNumArcs, const VxVector& in_direction,
                                   VxReal32 in_fGain, const VxUInt8* in_pIndices, VxReal32* io_pPower) {
  const VxReal32* rec = static_cast<const VxReal32*>(in_pPanCache);
  const VxReal32 x = in_direction.X, z = in_direction.Z;
  VxUInt32 i = 0;
  VxReal32 g1 = 0.0f, g2 = 0.0f;
  for (; i < in_uNumArcs; ++i) {
    const VxReal32* components = rec + 4 * i;
    g1 = components[0] * x + components[1] * z;
    g2 = components[2] * x + components[3] * z;
    if (!(g1 < 0.0f) && !(g2 < 0.0f)) break;
    if (i + 1 == in_uNumArcs) {
      VX_ASSERT(!(g1 < 0.0f || g2 < 0.0f) && "!(components[0] < -components[1] || components[2] < -components[3])");
      break;
    }
  }
  if (i >= in_uNumArcs) return;
  g1 += 1.1920929e-07f;
  g2 += 1.1920929e-07f;
  const VxReal32 p1 = g1 * g1, p2 = g2 * g2;
  const VxReal32 k = in_fGain / (p1 + p2);
  io_pPower[in_pIndices[i]] += p1 * k;
  io_pPower[in_pIndices[i + 1]] += p2 * k;
}

namespace {
// No arc is next to a centre (an index no arc count reaches, even as i - index).
constexpr VxUInt32 kNoCentreArc = 0x7FFFFFFFu;

// The four-wide arc search: each lane takes the first arc whose two gains are not negative (the
// last arc when none is), as the one-direction search does, and adds that arc's powers times
// in_gain, or times in_gainCentre on the two arcs from in_uFirstCentreArc. Returns the lanes
// that took one of those two.
VX_FORCEINLINE VxPanSimd::M4 SearchArcs4(const VxReal32* in_pRecords, VxUInt32 in_uNumArcs, VxPanSimd::V4 in_x,
                                         VxPanSimd::V4 in_z, VxPanSimd::V4 in_gain, VxPanSimd::V4 in_gainCentre,
                                         VxUInt32 in_uFirstCentreArc, const VxUInt8* in_pIndices, VxPanSimd::V4* io_pAcc) {
  namespace S = VXSIMD;
  namespace P = VxPanSimd;
  const P::V4 zero = S::Zero(), eps = S::Splat(1.1920929e-07f);
  const P::M4 all = P::CmpGe(zero, zero);
  P::M4 found = P::NoLanes(), nearCentre = P::NoLanes();
  for (VxUInt32 i = 0; i < in_uNumArcs; ++i) {
    const VxReal32* c = in_pRecords + 4 * i;
    const P::V4 g1 = S::MAdd(S::Splat(c[1]), in_z, S::Mul(S::Splat(c[0]), in_x));
    const P::V4 g2 = S::MAdd(S::Splat(c[3]), in_z, S::Mul(S::Splat(c[2]), in_x));
    const P::M4 ok = i + 1 == in_uNumArcs ? all : P::AndNot(all, P::Or(P::CmpLt(g1, zero), P::CmpLt(g2, zero)));
    const P::M4 fresh = P::AndNot(ok, found);
    if (!P::Bits(fresh)) continue;
    const bool bCentreArc = i - in_uFirstCentreArc < 2;
    const P::V4 a = S::Add(g1, eps), b = S::Add(g2, eps);
    const P::V4 p1 = S::Mul(a, a), p2 = S::Mul(b, b);
    const P::V4 k = P::Div(bCentreArc ? in_gainCentre : in_gain, S::Add(p1, p2));
    io_pAcc[in_pIndices[i]] = S::Add(io_pAcc[in_pIndices[i]], P::Masked(fresh, S::Mul(p1, k)));
    io_pAcc[in_pIndices[i + 1]] = S::Add(io_pAcc[in_pIndices[i + 1]], P::Masked(fresh, S::Mul(p2, k)));
    if (bCentreArc) nearCentre = P::Or(nearCentre, fresh);
    found = P::Or(found, fresh);
    if (P::Bits(found) == 0xF) break;
  }
  return nearCentre;
}
}  // namespace

void CVxSpeakerPan::AddPowerVbap2d4(const void* in_pPanCache, VxUInt32 in_uNumArcs, VxPanSimd::V4 in_x, VxPanSimd::V4 in_z,
                                    VxReal32 in_fGain, const VxUInt8* in_pIndices, VxPanSimd::V4* io_pAcc) {
  const VxPanSimd::V4 gain = VXSIMD::Splat(in_fGain);
  SearchArcs4(static_cast<const VxReal32*>(in_pPanCache), in_uNumArcs, in_x, in_z, gain, gain, kNoCentreArc, in_pIndices,
              io_pAcc);
}

void CVxSpeakerPan::AddPowerVbap2d4CentreShare(const void* in_pPanCache, VxUInt32 in_uNumChannels, VxPanSimd::V4 in_x,
                                               VxPanSimd::V4 in_z, VxReal32 in_fCentre, VxPanSimd::V4* io_pAcc) {
  namespace S = VXSIMD;
  namespace P = VxPanSimd;
  VX_ASSERT(in_uNumChannels == 3 || in_uNumChannels == 5 || in_uNumChannels == 7);
  const VxReal32* rec = static_cast<const VxReal32*>(in_pPanCache);
  const VxUInt32 uNumArcs = GetNum2dArcs(in_uNumChannels);
  // The ring without the centre has the same arcs but the two at the centre, which its front
  // pair's arc replaces: a lane that took an arc away from the centre has its powers from both
  // rings (c + (1 - c) = 1), one that took an arc at the centre has c of them, and 1 - c of the
  // front pair's (on FL and FR, positions 0 and 1), the arc the ring without the centre takes.
  const P::M4 nearCentre = SearchArcs4(rec, uNumArcs, in_x, in_z, S::Splat(1.0f), S::Splat(in_fCentre),
                                       (in_uNumChannels - 3) / 2, Vbap2dIndices[in_uNumChannels - 1], io_pAcc);
  if (!P::Bits(nearCentre)) return;
  // The front pair's record, in the four-wide lane after the last arc (see CreatePanCache2D).
  const VxReal32* f = rec + 4 * ((uNumArcs + 3u) & ~3u) + 16 * (uNumArcs / 4) + uNumArcs % 4;
  const P::V4 eps = S::Splat(1.1920929e-07f);
  const P::V4 g1 = S::MAdd(S::Splat(f[4]), in_z, S::Mul(S::Splat(f[0]), in_x));
  const P::V4 g2 = S::MAdd(S::Splat(f[12]), in_z, S::Mul(S::Splat(f[8]), in_x));
  const P::V4 a = S::Add(g1, eps), b = S::Add(g2, eps);
  const P::V4 p1 = S::Mul(a, a), p2 = S::Mul(b, b);
  const P::V4 k = P::Div(S::Splat(1.0f - in_fCentre), S::Add(p1, p2));
  io_pAcc[0] = S::Add(io_pAcc[0], P::Masked(nearCentre, S::Mul(p1, k)));
  io_pAcc[1] = S::Add(io_pAcc[1], P::Masked(nearCentre, S::Mul(p2, k)));
}

CVxSpeakerPan::PlanarPower CVxSpeakerPan::FindPowerVbap2dSIMD(const void* in_pPanCache, VxUInt32 in_uNumArcs,
                                                              const VxVector& in_direction, VxReal32 in_fGain,
                                                              const VxUInt8* in_pIndices) {
  return FindPowerVbap2dInline(in_pPanCache, in_uNumArcs, in_direction.X, in_direction.Z, in_fGain, in_pIndices);
}

void CVxSpeakerPan::AddPowerVbap2dSIMD(const void* in_pPanCache, VxUInt32 in_uNumArcs, const VxVector& in_direction,
                                       VxReal32 in_fGain, const VxUInt8* in_pIndices, VxReal32* io_pPower) {
  const PlanarPower p = FindPowerVbap2dSIMD(in_pPanCache, in_uNumArcs, in_direction, in_fGain, in_pIndices);
  io_pPower[p.i1] += p.q1;
  io_pPower[p.i2] += p.q2;
}

void CVxSpeakerPan::AddHeadphonePower4(VxPanSimd::V4 s, VxPanSimd::V4* io_pAcc) {
  namespace S = VXSIMD;
  namespace P = VxPanSimd;
  const P::V4 a = S::Sub(S::MAdd(S::Splat(0.5f), s, S::Splat(0.70710677f)), S::Mul(S::Mul(S::Splat(0.20710677f), s), s));
  const P::V4 q = S::Mul(a, a);
  const P::V4 one = S::Splat(1.0f);
  io_pAcc[0] = S::Add(io_pAcc[0], P::Select(P::CmpGt(q, one), S::Zero(), S::Sub(one, q)));
  io_pAcc[1] = S::Add(io_pAcc[1], q);
}

void CVxSpeakerPan::AddHeadphonePower(VxReal32 s, VxReal32* io_pPower) {
  const VxReal32 a = 0.5f * s + 0.70710677f - 0.20710677f * s * s;
  const VxReal32 q = a * a;
  io_pPower[0] += q > 1.0f ? 0.0f : 1.0f - q;
  io_pPower[1] += q;
}

VXRESULT CVxSpeakerPan::ComputePlanarVBAPGains(SpeakerInfo* in_pInfo, VxReal32 in_fAzimuth, VxChannelConfig in_outputConfig,
                                               VxReal32, VxReal32* out_pVolumes) {
  const VxChannelConfig outNoLfe = in_outputConfig.RemoveLFE();
  if (!in_pInfo || outNoLfe.uNumChannels == 0 || outNoLfe.uNumChannels > 7 || (outNoLfe.uChannelMask & ~0x63Fu)) return VX_Fail;
  const VXRESULT res = in_pInfo->EnsurePanCacheExists(in_outputConfig);
  if (res != VX_Success) return res;
  VX::SpeakerVolumes::Vector::Zero(out_pVolumes, in_outputConfig.uNumChannels);
  if (outNoLfe.uChannelMask == VX_SPEAKER_SETUP_STEREO && in_pInfo->GetPanningRule() == VxPanningRule_Headphones) {
    AddHeadphonePower(std::sin(in_fAzimuth), out_pVolumes);
  } else {
    void* pCache = outNoLfe.uNumChannels > 1 ? in_pInfo->GetPanCache(outNoLfe) : nullptr;
    if (!pCache) return VX_Fail;
    const VxVector dir{std::sin(in_fAzimuth), 0.0f, std::cos(in_fAzimuth)};
    AddPowerVbap2d(pCache, GetNum2dArcs(outNoLfe.uNumChannels), dir, 1.0f, Vbap2dIndices[outNoLfe.uNumChannels - 1],
                   out_pVolumes);
  }
  VX::SpeakerVolumes::Vector::Sqrt(out_pVolumes, in_outputConfig.uNumChannels);
  return VX_Success;
}
