/*
 * Turns the loudest voice level collected during a frame into the bus's window top and passes that
 * top on to game parameters. ComputeHdrAttenuation does the work per bus, after the frame's voices
 * have pushed their levels, and saves its result in one sorted array shared by all HDR buses.
 * SendMaxHdrWindowTop must follow once every bus has been computed, as it publishes the array and
 * empties it.
 */
#include "lower/VxHdrBus.h"

#include <cfloat>
#include <cmath>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "base/VxSortedKeyArray.h"
#include "bus/VxBus.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

// Sorting by game parameter first keeps all objects of one parameter adjacent, which the single
// pass in SendMaxHdrWindowTop depends on.
struct WinTopKey {
  VxUInt32 gameParamID;
  VxGameObjectID gameObj;
  bool operator<(const WinTopKey& o) const {
    return gameParamID != o.gameParamID ? gameParamID < o.gameParamID : gameObj < o.gameObj;
  }
  bool operator==(const WinTopKey& o) const { return gameParamID == o.gameParamID && gameObj == o.gameObj; }
};
struct WinTopEntry {
  WinTopKey key;
  VxReal32 fMaxWindowTop;
};
typedef VxSortedKeyArray<WinTopKey, WinTopEntry, VxArrayAllocatorNoAlign<VxMemID_Processing>> WinTopMap;

WinTopMap& MaxHdrWinTops() {
  static WinTopMap s_map;
  return s_map;
}

constexpr VxReal32 kSilenceDB = -4096.0f;
constexpr VxReal32 kKeepAliveMarginDB = 0.5f;

}  // namespace

VxHdrBus::VxHdrBus(CVxBus* in_pBus) : m_pBus(in_pBus) {
  VX_ASSERT(in_pBus && "pBus");
  SetHDR();
  // Without a bus the members keep their defaults: threshold 0, factor 0 and no release.
  if (!in_pBus) return;
  VxReal32 fRatio = 1.0f, fReleaseTime = 0.0f;
  bool bReleaseMode = false;
  in_pBus->GetHdrGainComputer(m_fThreshold, fRatio);
  m_fRatioFactor = RatioFactor(fRatio);
  in_pBus->GetHdrBallistics(fReleaseTime, bReleaseMode);
  SetHdrBallisticsMode(bReleaseMode);
  m_fReleaseCoef = ReleaseCoefficient(fReleaseTime);
}

VxReal32 VxHdrBus::RatioFactor(VxReal32 in_fRatio) {
  // The negated comparison also catches NaN. For valid input, ratio 4 gives 0.75 and ratio 1 gives
  // 0.
  if (!(in_fRatio > 0.0f) || !std::isfinite(in_fRatio)) return 0.0f;
  return 1.0f - 1.0f / in_fRatio;
}

VxReal32 VxHdrBus::ReleaseCoefficient(VxReal32 in_fReleaseTime) {
  if (!(in_fReleaseTime > 0.0f)) return 0.0f;
  // With 1024 samples per frame at 48000 Hz and a release of 1 s this is exp(-0.0213), about 0.979
  // per frame.
  return std::exp(-(VxReal32)VxAudioLibSettings::g_uNumSamplesPerFrame /
                  ((VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency * in_fReleaseTime));
}

VxReal32 VxHdrBus::GetMaxVoiceWindowTop(VxReal32 in_fVoiceDB) const {
  const VxReal32 fBase = DownstreamGainDB() + m_fThreshold;
  const VxReal32 fExcess = in_fVoiceDB - fBase;
  // With downstream gain -6, threshold -20 and factor 0.75 the base is -26; a voice at -10 exceeds
  // it by 16, giving -26 + 12 = -14.
  return fExcess > 0.0f ? fBase + m_fRatioFactor * fExcess : fBase;
}

void VxHdrBus::ComputeHdrAttenuation() {
  CVxBus* pBus = m_pBus;
  const VxReal32 fDownstream = DownstreamGainDB();
  VxReal32 fThreshold = m_fThreshold, fRatio = 1.0f;
  if (pBus) {
    if (pBus->GetHdrGainComputer(fThreshold, fRatio)) m_fRatioFactor = RatioFactor(fRatio);
    m_fThreshold = fThreshold;
  }
  // Worked relative to the bus, with the downstream gain taken out here and added back for the
  // window top. With the loudest voice at -10, gain -6, threshold -20 and factor 0.75, the excess
  // is 16, the target -8 and the unsmoothed top -14, as GetMaxVoiceWindowTop gives.
  const VxReal32 fExcess = m_fMaxEffectiveVoiceVolume - fDownstream - fThreshold;
  const VxReal32 fTarget = fExcess > 0.0f ? fThreshold + m_fRatioFactor * fExcess : fThreshold;

  if (pBus) {
    VxReal32 fReleaseTime = 0.0f;
    bool bReleaseMode = false;
    if (pBus->GetHdrBallistics(fReleaseTime, bReleaseMode)) {
      m_fReleaseCoef = ReleaseCoefficient(fReleaseTime);
      if (bReleaseMode != IsHdrBallisticsMode()) {
        SetHdrBallisticsMode(bReleaseMode);
        // The peak's unit changes with the mode, so the old value cannot be carried over. This
        // start value lies below any linear amplitude too, so the next comparison takes the target
        // at once.
        m_fPeak = kSilenceDB;
      }
    }
  }

  const VxReal32 c = m_fReleaseCoef;
  VxReal32 fRelativeTop;
  if (IsHdrBallisticsMode()) {
    // Smoothing in dB.
    if (fTarget >= m_fPeak) {
      SetKeepAlive(fTarget > m_fPeak);
      m_fPeak = fTarget;
    } else {
      // With c = 0.9, a peak of -8 and a target of -20 the peak falls to -9.2. It is still 10.8 dB
      // above the target, so the bus asks to be kept alive.
      m_fPeak = c * m_fPeak + (1.0f - c) * fTarget;
      if (m_fPeak - fTarget >= kKeepAliveMarginDB) KeepAlive();
    }
    fRelativeTop = m_fPeak;
  } else {
    // Smoothing of linear amplitudes.
    const VxReal32 t = VxMath::dBToLin(fTarget);
    if (t >= m_fPeak) {
      SetKeepAlive(t > m_fPeak);
      m_fPeak = t;
      // Uses the dB target directly, which avoids the round trip through the linear value.
      fRelativeTop = fTarget;
    } else {
      m_fPeak = c * m_fPeak + (1.0f - c) * t;
      fRelativeTop = VxMath::FastLinTodB(m_fPeak);
      if (fRelativeTop - fTarget >= kKeepAliveMarginDB) KeepAlive();
    }
  }
  m_fHdrWindowTop = fRelativeTop + fDownstream;
  if (pBus) SaveMaxHdrWindowTop(fRelativeTop, pBus, GetBusContext().GameObjectID());
  // Reset last, since the target above needs the level; a second call in the same frame would see
  // only silence.
  m_fMaxEffectiveVoiceVolume = kSilenceDB;
}

void VxHdrBus::SaveMaxHdrWindowTop(VxReal32 in_fRelativeTop, CVxBus* in_pBus, VxGameObjectID in_gameObj) {
  const VxUInt32 id = in_pBus->GetGameParamID();
  if (id == 0) return;
  VxReal32 fTop = in_fRelativeTop;
  // Clamped before the comparison, so the stored maximum is always within the published range.
  in_pBus->ClampWindowTop(fTop);
  bool bFound = false;
  WinTopEntry* pEntry = MaxHdrWinTops().Set(WinTopKey{id, in_gameObj}, bFound);
  if (!pEntry) return;  // no room: this frame's save is dropped
  // A new entry starts at the lowest value, so the first top saved replaces it.
  if (!bFound) pEntry->fMaxWindowTop = -FLT_MAX;
  if (fTop > pEntry->fMaxWindowTop) pEntry->fMaxWindowTop = fTop;
}

void VxHdrBus::SendMaxHdrWindowTop() {
  WinTopMap& map = MaxHdrWinTops();
  if (map.Length() == 0) return;
  VxUInt32 current = map[0].key.gameParamID;
  VxReal32 fGroupMax = -FLT_MAX;
  for (VxUInt32 i = 0; i < map.Length(); ++i) {
    const WinTopEntry& e = map[i];
    // A change of parameter closes the previous group, whose maximum goes to the global value.
    // Objects at -14 and -9 on one parameter give those two values per object and -9 globally.
    if (e.key.gameParamID != current) {
      NotifyHdrWindowTop(fGroupMax, current, VX_INVALID_GAME_OBJECT);
      fGroupMax = -FLT_MAX;
      current = e.key.gameParamID;
    }
    NotifyHdrWindowTop(e.fMaxWindowTop, e.key.gameParamID, e.key.gameObj);
    if (e.fMaxWindowTop > fGroupMax) fGroupMax = e.fMaxWindowTop;
  }
  // The last group has no successor to close it, so its global value is sent after the loop.
  NotifyHdrWindowTop(fGroupMax, current, VX_INVALID_GAME_OBJECT);
  map.RemoveAll();
}

void VxHdrBus::NotifyHdrWindowTop(VxReal32 in_fValue, VxUInt32 in_gameParamID, VxGameObjectID in_gameObj) {
  if (!g_pGameSyncMgr) return;
  CVxRegisteredObj* pObj = in_gameObj != VX_INVALID_GAME_OBJECT && g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_gameObj) : nullptr;
  g_pGameSyncMgr->SetGameParameterValue(in_gameParamID, VxRTPCKey(pObj), in_fValue, nullptr, VxValueMeaning_Absolute, false);
}

void VxHdrBus::TermHdrWinTopMap() { MaxHdrWinTops().Term(); }

VxUInt32 VxHdrBus::NumSavedWindowTops() { return MaxHdrWinTops().Length(); }
