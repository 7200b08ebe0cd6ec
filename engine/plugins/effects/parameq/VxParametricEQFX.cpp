/*
 * Filters the channels of a bus's audio objects through up to three biquad bands in series, then
 * applies an output level. Execute redesigns the bands whose parameters changed, lists the frame's
 * channels with their filter memories from a hash table keyed by object and channel, runs the
 * mixer service once per enabled band and then sweeps stale entries. The lists point straight into
 * the table, so keys are added before the pointers are taken and removed only after filtering.
 * Init must succeed before Execute, since it fetches the shared services and sets up the table.
 */
#include "plugins/effects/parameq/VxParametricEQFX.h"

#include <cstring>

#include "base/VxAudioFormat.h"
#include "dsp/VxApplyGain.h"
#include "dsp/VxBiquadDesign.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "voice/VxAudioObject.h"

VX::IVxPluginServiceMixer* CVxParametricEQFX::s_pMixer = nullptr;
VX::IVxPluginServiceHashTable* CVxParametricEQFX::s_pHashTable = nullptr;

VX::IVxPlugin* CreateVxParametricEQFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxParametricEQFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxParametricEQFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                                 VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  // The services are fetched once and shared by all instances; a failed lookup leaves a pointer
  // null, so a later Init tries again.
  if (!s_pMixer || !s_pHashTable) {
    VX::IVxGlobalPluginContext* pGlobal = in_pContext ? in_pContext->GlobalContext() : nullptr;
    if (!pGlobal) return VX_Fail;
    s_pMixer = static_cast<VX::IVxPluginServiceMixer*>(pGlobal->GetPluginService(VxPluginServiceType_Mixer));
    s_pHashTable = static_cast<VX::IVxPluginServiceHashTable*>(pGlobal->GetPluginService(VxPluginServiceType_HashTable));
    if (!s_pMixer || !s_pHashTable) return VX_Fail;
  }
  m_pAllocator = in_pAllocator;
  m_uSampleRate = io_format.uSampleRate;
  m_pParams = static_cast<CVxParameterEQFXParams*>(in_pParams);
  m_pParams->SetAllBandsChanged();
  // Starting the previous level at the current one keeps the first frame from ramping away from
  // the default of 1.0.
  m_fPrevOutputLevel = VX::FX::DbToLin(m_pParams->m_params.fOutputLevel);
  for (bool& b : m_bPrevOn) b = false;
  const bool bObjects = io_format.channelConfig.eConfigType == VX_ChannelConfigType_Objects;
  if (!bObjects && io_format.channelConfig.uNumChannels == 0) return VX_UnsupportedChannelConfig;
  const VxUInt32 uKeys = bObjects ? 8 : io_format.channelConfig.uNumChannels;
  return s_pHashTable->InitBase(&m_table, in_pAllocator, uKeys, sizeof(ChannelMemories), 4);
}

VXRESULT CVxParametricEQFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (s_pHashTable) s_pHashTable->Term(&m_table, in_pAllocator);
  if (m_pLists) in_pAllocator->Free(m_pLists);
  m_pLists = nullptr;
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxParametricEQFX::Reset() {
  // Zeroes the memories but leaves the keys, so the filters restart from rest without a new
  // insertion for each channel.
  if (m_table.pValues) std::memset(m_table.pValues, 0, (size_t)m_table.uNumReservedEntries * m_table.uValueSize);
  return VX_Success;
}

VXRESULT CVxParametricEQFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  return VX::FX::GetInPlaceObjectEffectInfo(out_rPluginInfo);
}

void CVxParametricEQFX::ComputeBiquadCoefs(VxBandNumber in_eBand, const EQModuleParams& in_params) {
  VxUInt32 eType;
  switch (in_params.eFilterType) {
    case VX_PARAMEQ_LOWPASS: eType = DSP::FilterType_LowPass; break;
    case VX_PARAMEQ_HIGHPASS: eType = DSP::FilterType_HighPass; break;
    case VX_PARAMEQ_BANDPASS: eType = DSP::FilterType_BandPass; break;
    case VX_PARAMEQ_NOTCH: eType = DSP::FilterType_Notch; break;
    case VX_PARAMEQ_LOWSHELF: eType = DSP::FilterType_LowShelf; break;
    case VX_PARAMEQ_HIGHSHELF: eType = DSP::FilterType_HighShelf; break;
    case VX_PARAMEQ_PEAKING: eType = DSP::FilterType_Peak; break;
    default:
      VX_ASSERT(!"Unsupported filter type");
      eType = DSP::FilterType_Peak;
      break;
  }
  // The bank's designs (the identity section for values that give no finite one).
  const DSP::BiquadDesign d = DSP::ComputeBiquadDesign(eType, (VxReal32)m_uSampleRate, in_params.fFrequency,
                                                       in_params.fGain, in_params.fQFactor);
  m_coefs[in_eBand] = VX::VxBiquadCoefficients(d.fB0, d.fB1, d.fB2, d.fA1, d.fA2);
}

// The channel takes the top byte and the object key the low 56 bits: object 5, channel 2 gives
// 0x0200000000000005 before mixing. Each mixing step is reversible, so different packed values
// stay different keys.
VxUInt64 CVxParametricEQFX::ChannelKey(VxUInt64 in_objectKey, VxUInt32 in_uChannel) {
  // MurmurHash3's 64-bit finaliser: spreads the keys over the table's low bits.
  VxUInt64 x = (in_objectKey & 0x00FFFFFFFFFFFFFFull) | ((VxUInt64)in_uChannel << 56);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

bool CVxParametricEQFX::ReserveLists(VxUInt32 in_uChannels, VxUInt32 in_uTableEntries) {
  if (in_uChannels <= m_uListChannels && in_uTableEntries <= m_uListEntries && m_pLists) return true;
  const VxUInt32 uChannels = in_uChannels > m_uListChannels ? in_uChannels + 8 : m_uListChannels;
  const VxUInt32 uEntries = in_uTableEntries > m_uListEntries ? in_uTableEntries + 8 : m_uListEntries;
  // With 64-bit pointers and three bands, a channel takes 8 + 8 + 8 + 24 = 48 bytes. A first
  // request for 2 channels and 2 entries reserves 10 of each, 560 bytes in all.
  const size_t uBytes = (size_t)uChannels * (sizeof(VxReal32*) + sizeof(VxUInt64) + sizeof(VX::VxBiquadCoefficients*) +
                                             NUMBER_FILTER_MODULES * sizeof(VX::VxBiquadMemories*)) +
                        (size_t)uEntries * sizeof(VxUInt64);
  // The new block is obtained before the old one is freed, so a failure leaves the old lists in
  // place. Nothing is copied, because ListChannels refills them for each frame it lists.
  void* p = m_pAllocator->Malloc(uBytes, __FILE__, __LINE__);
  if (!p) return false;
  if (m_pLists) m_pAllocator->Free(m_pLists);
  m_pLists = p;
  m_uListChannels = uChannels;
  m_uListEntries = uEntries;
  VxUInt8* q = static_cast<VxUInt8*>(p);
  // The 64-bit keys come first so that the pointer arrays behind them stay aligned with 4-byte and
  // 8-byte pointers alike.
  m_pKeys = reinterpret_cast<VxUInt64*>(q);
  q += uChannels * sizeof(VxUInt64);
  m_pUnlisted = reinterpret_cast<VxUInt64*>(q);
  q += uEntries * sizeof(VxUInt64);
  m_ppSamples = reinterpret_cast<VxReal32**>(q);
  q += uChannels * sizeof(VxReal32*);
  m_ppCoefs = reinterpret_cast<VX::VxBiquadCoefficients**>(q);
  q += uChannels * sizeof(VX::VxBiquadCoefficients*);
  m_ppMems = reinterpret_cast<VX::VxBiquadMemories**>(q);
  return true;
}

namespace {
// The channels of an object that the EQ filters: all, less the LFE when it is left alone.
VxUInt32 FilteredChannels(const VxAudioBuffer& in_buffer, bool in_bProcessLFE) {
  const VxUInt32 n = in_buffer.NumChannels();
  // Relies on the LFE being the last channel: a 5.1 buffer has 6 channels and yields 5, indices 0
  // to 4.
  return !in_bProcessLFE && in_buffer.HasLFE() && n > 0 ? n - 1 : n;
}
}  // namespace

bool CVxParametricEQFX::ListChannels(const VxAudioObjects& in_objects, VxUInt32& out_uListed) {
  const bool bProcessLFE = m_pParams->m_params.bProcessLFE;
  VxUInt32 uTotal = 0;
  for (VxUInt32 o = 0; o < in_objects.uNumObjects; ++o) {
    const VxAudioBuffer* pBuf = in_objects.ppObjectBuffers[o];
    if (pBuf && pBuf->uValidFrames > 0 && pBuf->HasData()) uTotal += FilteredChannels(*pBuf, bProcessLFE);
  }
  out_uListed = 0;
  // Room for every listed channel, and for every key the table may hold once they are added.
  if (!ReserveLists(uTotal, m_table.uNumUsedEntries + uTotal)) return false;
  // Keys first: adding one may grow the table and move every value.
  for (VxUInt32 o = 0; o < in_objects.uNumObjects; ++o) {
    VxAudioBuffer* pBuf = in_objects.ppObjectBuffers[o];
    if (!pBuf || pBuf->uValidFrames == 0 || !pBuf->HasData()) continue;
    // A buffer without an object uses the invalid key, so a plain bus looks up the same entries
    // again in the next frame.
    const VxUInt64 objectKey = in_objects.ppObjects && in_objects.ppObjects[o] ? in_objects.ppObjects[o]->key
                                                                               : VxAudioObject::kInvalidKey;
    const VxUInt32 uChannels = FilteredChannels(*pBuf, bProcessLFE);
    for (VxUInt32 c = 0; c < uChannels; ++c) {
      const VxUInt64 key = ChannelKey(objectKey, c);
      // A known channel keeps its filter history; only a new one starts from zeroed memories.
      if (VX::HashTable::GetFirstSlotForKey(&m_table, key) < 0) {
        void* pValue = s_pHashTable->AddKey(&m_table, m_pAllocator, key);
        if (!pValue) return false;
        std::memset(pValue, 0, sizeof(ChannelMemories));
      }
      m_pKeys[out_uListed] = key;
      m_ppSamples[out_uListed] = pBuf->GetChannel(c);
      ++out_uListed;
    }
  }
  VX_ASSERT(out_uListed <= uTotal);
  // The pointers are taken once the table has stopped growing. The stride is the capacity, not the
  // listed count: with room for 10, band 1 of channel 3 is at index 13.
  for (VxUInt32 i = 0; i < out_uListed; ++i) {
    const VxInt32 iSlot = VX::HashTable::GetFirstSlotForKey(&m_table, m_pKeys[i]);
    ChannelMemories* pMems = static_cast<ChannelMemories*>(VX::HashTable::GetValueSlot(&m_table, iSlot));
    for (VxUInt32 b = 0; b < NUMBER_FILTER_MODULES; ++b) m_ppMems[b * m_uListChannels + i] = &pMems->band[b];
  }
  return true;
}

void CVxParametricEQFX::RemoveUnlistedKeys(VxUInt32 in_uListed) {
  // Sweeps only when enough entries are stale: with 16 used the limit is 14, so 14 listed channels
  // leave the table alone and 13 start a sweep.
  if (in_uListed >= m_table.uNumUsedEntries * 7 / 8) return;
  VxUInt32 uUnlisted = 0;
  for (VxUInt32 s = 0; s < m_table.uNumReservedEntries; ++s) {
    if (!VX::HashTable::IsSlotUsed(&m_table, s)) continue;
    const VxUInt64 key = m_table.pKeys[s];
    bool bListed = false;
    for (VxUInt32 i = 0; i < in_uListed && !bListed; ++i) bListed = m_pKeys[i] == key;
    // Keys are collected here and removed after the scan, so a removal cannot disturb the slots
    // under the loop.
    if (!bListed && uUnlisted < m_uListEntries) m_pUnlisted[uUnlisted++] = key;
  }
  for (VxUInt32 i = 0; i < uUnlisted; ++i) s_pHashTable->RemoveKey(&m_table, m_pUnlisted[i]);
}

void CVxParametricEQFX::ApplyOutputLevel(const VxAudioObjects& io_objects, VxReal32 in_fNewLevel) {
  if (m_fPrevOutputLevel == 1.0f && in_fNewLevel == 1.0f) return;
  const bool bProcessLFE = m_pParams->m_params.bProcessLFE;
  for (VxUInt32 o = 0; o < io_objects.uNumObjects; ++o) {
    if (bProcessLFE) {
      // The mixer downstream applies the object's gain: the level joins it there.
      VxAudioObject* pObj = io_objects.ppObjects ? io_objects.ppObjects[o] : nullptr;
      if (pObj) {
        // The old level scales the start gain and the new level the end gain, so a level change
        // becomes part of the object's own gain change.
        pObj->cumulativeGain.fPrev *= m_fPrevOutputLevel;
        pObj->cumulativeGain.fNext *= in_fNewLevel;
      }
      continue;
    }
    VxAudioBuffer* pBuf = io_objects.ppObjectBuffers[o];
    if (!pBuf || !pBuf->HasData()) continue;
    // The object's gain would reach the LFE too, so with the LFE left alone the level goes
    // directly onto the samples of the other channels.
    const VxUInt32 uChannels = FilteredChannels(*pBuf, false);
    for (VxUInt32 c = 0; c < uChannels; ++c) {
      if (m_fPrevOutputLevel == in_fNewLevel)
        VX::DSP::ApplyGain(pBuf->GetChannel(c), in_fNewLevel, pBuf->uValidFrames);
      else
        VX::DSP::ApplyGainRamp(pBuf->GetChannel(c), m_fPrevOutputLevel, in_fNewLevel, pBuf->uValidFrames);
    }
  }
}

void CVxParametricEQFX::Execute(const VxAudioObjects& io_objects) {
  VxParametricEQFXParams& params = m_pParams->m_params;
  bool bAnyOn = false;
  for (VxUInt32 b = 0; b < NUMBER_FILTER_MODULES; ++b) {
    // Done for bands that are off as well, so a band switched on later already has current
    // coefficients.
    if (m_pParams->m_bBandChanged[b]) {
      ComputeBiquadCoefs((VxBandNumber)b, params.Band[b]);
      m_pParams->m_bBandChanged[b] = false;
    }
    const bool bOn = params.Band[b].bOnOff;
    if (bOn && !m_bPrevOn[b]) {
      // A band switched on starts from rest in every channel.
      for (VxUInt32 s = 0; s < m_table.uNumReservedEntries; ++s)
        if (VX::HashTable::IsSlotUsed(&m_table, s))
          static_cast<ChannelMemories*>(VX::HashTable::GetValueSlot(&m_table, (VxInt32)s))->band[b] = VX::VxBiquadMemories();
    }
    m_bPrevOn[b] = bOn;
    bAnyOn |= bOn;
  }
  if (bAnyOn) {
    VxUInt32 uFrames = 0;
    for (VxUInt32 o = 0; o < io_objects.uNumObjects; ++o) {
      VxAudioBuffer* pBuf = io_objects.ppObjectBuffers[o];
      if (!pBuf || pBuf->uValidFrames == 0 || !pBuf->HasData()) continue;
      // One frame count serves all channels below, so short buffers are padded with zeros to keep
      // leftover samples out of the filters.
      pBuf->ZeroPadToMaxFrames();
      if (uFrames == 0) uFrames = pBuf->MaxFrames();  // every object of a bus has the bus's length
    }
    VxUInt32 uListed = 0;
    // If the lists or the table cannot grow, the frame passes unfiltered, but the output level
    // step below still runs.
    if (ListChannels(io_objects, uListed) && uListed > 0) {
      // Input and output are the same pointers, so each enabled band filters the result of the
      // enabled one before it.
      for (VxUInt32 b = 0; b < NUMBER_FILTER_MODULES; ++b) {
        if (!params.Band[b].bOnOff) continue;
        for (VxUInt32 i = 0; i < uListed; ++i) m_ppCoefs[i] = &m_coefs[b];
        s_pMixer->ProcessInterpBiquadFilter(m_ppSamples, m_ppSamples, m_ppCoefs, m_ppMems + b * m_uListChannels,
                                            &uFrames, 1, uListed);
      }
      // Comes after the filtering because the memory pointers used there lead into the table.
      RemoveUnlistedKeys(uListed);
    }
  }
  const VxReal32 fNewLevel = VX::FX::DbToLin(params.fOutputLevel);
  ApplyOutputLevel(io_objects, fNewLevel);
  m_fPrevOutputLevel = fNewLevel;
}
