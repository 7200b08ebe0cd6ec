/*
 * Holds one entry per playing ID and source for positions, and one merged record per playing ID
 * for buffering. Reports stamp an entry with the frame time that UpdateTime last stored, and
 * queries add the time elapsed since that stamp to estimate where the source is now. The lock
 * covers both lists, while the frame time and the source count are atomics so that UpdateTime can
 * run without it.
 */
#include "gameobjects/VxPositionRepository.h"

#include "base/VxAssert.h"
#include "lower/VxLEngine.h"  // g_pipelineCoreFrequency
#include "soundengine/VxAudioMgr.h"

namespace {
// Raw performance counter ticks; they become seconds only in GetCurrPositions, which divides by
// the counter's frequency.
VxInt64 Now() {
  VxInt64 t = 0;
  VXPLATFORM::PerformanceCounter(&t);
  return t;
}
}  // namespace

VXRESULT CVxPositionRepository::Init() { return m_sources.Reserve(8) == VX_Success ? VX_Success : VX_InsufficientMemory; }

void CVxPositionRepository::Term() {
  VxAutoLock<CVxLock> lock(m_lock);
  m_sources.Term();
  m_buffering.Term();
  // With the count at 0, UpdateTime stops reading the clock.
  m_uNumSources.store(0, std::memory_order_relaxed);
}

// A null source matches the playing ID's first entry. The caller must hold the lock and drop the
// pointer once the list changes, since growing or erasing can move entries.
CVxPositionRepository::Entry* CVxPositionRepository::Find(VxPlayingID in_playingID, const void* in_pSource) {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i)
    if (m_sources[i].playingID == in_playingID && (!in_pSource || m_sources[i].pSource == in_pSource)) return &m_sources[i];
  return nullptr;
}

CVxPositionRepository::Entry* CVxPositionRepository::AddEntry(VxPlayingID in_playingID, const void* in_pSource) {
  // The frame's time is not kept while nothing is tracked: the first source takes it now.
  if (m_sources.IsEmpty()) m_iTimeNow.store(Now(), std::memory_order_relaxed);
  Entry* p = m_sources.AddLast();
  if (!p) return nullptr;
  p->playingID = in_playingID;
  p->pSource = in_pSource;
  p->iUpdateTime = m_iTimeNow.load(std::memory_order_relaxed);
  m_uNumSources.store(m_sources.Length(), std::memory_order_relaxed);
  return p;
}

void CVxPositionRepository::AddSource(VxPlayingID in_playingID, const void* in_pSource, VxUniqueID in_audioNodeID,
                                      VxUniqueID in_mediaID) {
  VxAutoLock<CVxLock> lock(m_lock);
  Entry* p = Find(in_playingID, in_pSource);
  // An entry made earlier by a position report is reused, so the IDs are filled in without losing
  // its position.
  if (!p && !(p = AddEntry(in_playingID, in_pSource))) return;
  p->audioNodeID = in_audioNodeID;
  p->mediaID = in_mediaID;
}

// Erase is used rather than a swap because queries answer in start order and GetCurrPosition takes
// the first match.
void CVxPositionRepository::RemoveSource(VxPlayingID in_playingID, const void* in_pSource) {
  VxAutoLock<CVxLock> lock(m_lock);
  Entry* p = Find(in_playingID, in_pSource);
  if (!p) return;
  m_sources.Erase((VxUInt32)(p - &m_sources[0]));  // the others keep their order
  m_uNumSources.store(m_sources.Length(), std::memory_order_relaxed);
}

void CVxPositionRepository::SetRate(VxPlayingID in_playingID, const void* in_pSource, VxReal32 in_fRate) {
  VxAutoLock<CVxLock> lock(m_lock);
  Entry* p = Find(in_playingID, in_pSource);
  if (!p) return;
  // Restarting the clock here keeps paused time out of the estimate. Paused at 10 s and resumed at
  // 15 s, a query at 15.01 s adds 10 ms, not 5 s.
  p->iUpdateTime = m_iTimeNow.load(std::memory_order_relaxed);
  p->posInfo.fLastRate = in_fRate;
}

void CVxPositionRepository::UpdatePositionInfo(VxPlayingID in_playingID, const VxBufferPosInformation& in_info,
                                               const void* in_pSource) {
  VxAutoLock<CVxLock> lock(m_lock);
  Entry* p = Find(in_playingID, in_pSource);
  if (!p && !(p = AddEntry(in_playingID, in_pSource))) return;
  // Replaces the whole record, rate included, so a rate given by SetRate lasts only until the next
  // report.
  p->posInfo = in_info;
  p->bHasPosition = true;
  p->iUpdateTime = m_iTimeNow.load(std::memory_order_relaxed);
}

void CVxPositionRepository::UpdateTime() {
  // Skips the clock read while nothing is tracked; AddEntry takes the time itself when the first
  // source arrives.
  if (m_uNumSources.load(std::memory_order_relaxed) != 0) m_iTimeNow.store(Now(), std::memory_order_relaxed);
}

void CVxPositionRepository::VerifyNoPlayingID(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) VX_ASSERT(m_sources[i].playingID != in_playingID);
  (void)in_playingID;
}

VXRESULT CVxPositionRepository::GetCurrPositions(VxPlayingID in_playingID, VxSourcePosition* out_pPositions,
                                                 VxUInt32& io_uCount, bool in_bExtrapolate) {
  // The limit is saved because io_uCount becomes the running count and the output index. A limit
  // of 0 means count them all and write nothing.
  const VxUInt32 uLimit = io_uCount;
  io_uCount = 0;
  VxInt64 now = 0, freq = 0;
  if (in_bExtrapolate) {
    // Read before the lock is taken, so a report may land in between and carry a later stamp. The
    // test of now against iUpdateTime below then leaves that position as reported.
    now = Now();
    VXPLATFORM::PerformanceFrequency(&freq);
  }
  const VxUInt32 uTick = g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0;
  VxAutoLock<CVxLock> lock(m_lock);
  for (VxUInt32 i = 0; i < m_sources.Length() && (uLimit == 0 || io_uCount < uLimit); ++i) {
    const Entry& e = m_sources[i];
    // A cleared record has a sample rate of 1 and so gives no answer; the test also keeps 0 out of
    // the divisions below.
    if (e.playingID != in_playingID || !e.bHasPosition || e.posInfo.uSampleRate <= 1) continue;
    if (uLimit != 0 && out_pPositions) {
      const VxReal64 rate = (VxReal64)e.posInfo.uSampleRate;
      // Example at a core frequency of 48000: a 24000 Hz source reported at frame 24000 with rate
      // 0.5, asked 10 ms later, gains 0.01 * 48000 * 0.5 = 240 frames, and 24240 frames make 1010
      // ms.
      VxReal64 frames = (VxReal64)e.posInfo.uStartPos;
      // The rate is in source frames per pipeline frame: paused (0), nothing moves.
      if (in_bExtrapolate && freq > 0 && now > e.iUpdateTime && e.posInfo.fLastRate > 0.0f)
        frames += (VxReal64)(now - e.iUpdateTime) / (VxReal64)freq * (VxReal64)VxAudioLibSettings::g_pipelineCoreFrequency *
                  (VxReal64)e.posInfo.fLastRate;
      const VxReal64 ms = frames * 1000.0 / rate;
      // Without a known end, msEnd equals ms and the clamp below changes nothing.
      VxReal64 msEnd = e.posInfo.uFileEnd != VxBufferPosInformation::kInvalid ? (VxReal64)e.posInfo.uFileEnd * 1000.0 / rate : ms;
      VxSourcePosition& out = out_pPositions[io_uCount];
      out = VxSourcePosition();
      out.audioNodeID = e.audioNodeID;
      out.mediaID = e.mediaID;
      out.msTime = (VxTimeMs)(ms < msEnd ? ms : msEnd);
      // This stays the reported frame even when msTime is extrapolated, so the two can differ.
      out.samplePosition = e.posInfo.uStartPos;
      out.updateBufferTick = uTick;
    }
    ++io_uCount;
  }
  return io_uCount ? VX_Success : VX_PlayingIDNotFound;
}

VXRESULT CVxPositionRepository::GetCurrPosition(VxPlayingID in_playingID, bool in_bExtrapolate, VxTimeMs& out_iMs) {
  VxSourcePosition pos;
  // A limit of 1 stops the search at the first source that has reported a position.
  VxUInt32 uCount = 1;
  const VXRESULT eRes = GetCurrPositions(in_playingID, &pos, uCount, in_bExtrapolate);
  out_iMs = eRes == VX_Success ? pos.msTime : 0;
  return eRes;
}

void CVxPositionRepository::UpdateBufferingInfo(VxPlayingID in_playingID, const void* in_pSource, VxInt32 in_iBufferingMs,
                                                VXRESULT in_eStatus) {
  VxAutoLock<CVxLock> lock(m_lock);
  Buffering* p = nullptr;
  for (VxUInt32 i = 0; i < m_buffering.Length() && !p; ++i)
    if (m_buffering[i].playingID == in_playingID) p = &m_buffering[i];
  if (!p) {
    // When memory is short the report is dropped, and the next one tries again.
    if (!(p = m_buffering.AddLast())) return;
    p->playingID = in_playingID;
    p->iBufferingMs = in_iBufferingMs;
    p->eStatus = in_eStatus;
  } else if (p->pLastSource == in_pSource) {
    // The same source twice in a row: its new figures replace the record, so the amount can rise
    // as well as fall.
    p->iBufferingMs = in_iBufferingMs;
    p->eStatus = in_eStatus;
  } else if (in_eStatus != VX_Fail) {
    // Another source of the playing ID: the least buffered counts, and one still filling keeps
    // the playing ID filling.
    if (in_iBufferingMs < p->iBufferingMs) p->iBufferingMs = in_iBufferingMs;
    if (p->eStatus != VX_Success) p->eStatus = in_eStatus;
  }
  // Set only after the comparison above; set earlier, every report would look like a repeat from
  // the same source and overwrite the record.
  p->pLastSource = in_pSource;
}

void CVxPositionRepository::RemovePlayingIDForBuffering(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  for (VxUInt32 i = 0; i < m_buffering.Length(); ++i) {
    if (m_buffering[i].playingID != in_playingID) continue;
    // Order does not matter here, as records are found by playing ID, and there is at most one for
    // each, so the loop can end.
    m_buffering.EraseSwap(i);
    return;
  }
}

// The return value only says whether a record exists. A failed stream still returns VX_Success,
// with VX_Fail in out_eStatus.
VXRESULT CVxPositionRepository::GetBuffering(VxPlayingID in_playingID, VxInt32& out_iBufferingMs, VXRESULT& out_eStatus) {
  VxAutoLock<CVxLock> lock(m_lock);
  for (VxUInt32 i = 0; i < m_buffering.Length(); ++i) {
    if (m_buffering[i].playingID != in_playingID) continue;
    out_iBufferingMs = m_buffering[i].iBufferingMs;
    out_eStatus = m_buffering[i].eStatus;
    return VX_Success;
  }
  out_iBufferingMs = 0;
  out_eStatus = VX_Fail;
  return VX_PlayingIDNotFound;
}

bool CVxPositionRepository::GetEntry(VxPlayingID in_playingID, const void* in_pSource, Entry& out_entry) {
  VxAutoLock<CVxLock> lock(m_lock);
  const Entry* p = Find(in_playingID, in_pSource);
  if (!p) return false;
  // Copied under the lock, so the caller's data survives later changes to the list. Unlike the
  // position queries, this also returns an entry that has no position yet.
  out_entry = *p;
  return true;
}
