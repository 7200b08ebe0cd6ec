/*
 * Keeps a music segment's length and cues, loaded from a bank record or set live in milliseconds
 * and held as samples, and answers where playback may enter or leave the segment. Cue positions
 * are stored from the start of the pre-entry, while the sync queries take and return positions
 * relative to the entry cue, so they add the first cue's position going in and subtract it coming
 * out. HasValidCues guards that arithmetic and also decides whether a playing context may be made.
 * The cue walks take array order as time order, and SetMarkers stores the cues in the order given
 * without sorting them.
 */
#include "music/VxMusicSegment.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "base/VxRandom.h"
#include "monitor/VxMonitor.h"
#include "events/VxURenderer.h"
#include "music/VxMusicEngine.h"
#include "music/VxSegmentCtx.h"
#include "music/VxSequencableSegmentCtx.h"
#include "music/VxTimeConv.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"

CVxMusicSegment* CVxMusicSegment::Create(VxUniqueID in_uID) {
  CVxMusicSegment* p = VxNew(VxMemID_Structure, CVxMusicSegment(in_uID));
  // A failed Init goes through Release rather than a plain free, because the node is reference
  // counted and the creation reference is the one given up here.
  if (p && p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

CVxMusicSegment::~CVxMusicSegment() { FreeCues(); }

// Destruction is split in two because the memory came from VxNew with the structure pool: the
// destructor runs first and frees the cues, then the block goes back to that same pool.
void CVxMusicSegment::DestroyIndexable() {
  this->~CVxMusicSegment();
  VxFree(VxMemID_Structure, this);
}

// Names are freed before the array that points to them. Resetting both the pointer and the count
// lets SetMarkers and the destructor call this at any time, also twice in a row or on a segment
// without cues.
void CVxMusicSegment::FreeCues() {
  for (VxUInt32 i = 0; i < m_uNumCues; ++i)
    if (m_pCues[i].pszName) VxFree(VxMemID_Structure, m_pCues[i].pszName);
  if (m_pCues) VxFree(VxMemID_Structure, m_pCues);
  m_pCues = nullptr;
  m_uNumCues = 0;
}

VXRESULT CVxMusicSegment::PlayInternal(VxPBIParams& in_rParams) {
  CVxSequencableSegmentCtx* pCtx =
      CreateSegmentContext(nullptr, in_rParams.pGameObj, in_rParams.userParams, in_rParams.bPlayDirectly);
  if (!pCtx) return VX_Fail;
  // The context pointer carries no reference for this method, since CreateSegmentContext has
  // already given up the creation reference. It is used at once and not kept.
  pCtx->_Play(VxMusicFade(in_rParams.transParams.TransitionTime, in_rParams.transParams.eFadeCurve,
                          pCtx->GetSilentDuration()));
  return VX_Success;
}

namespace {
// Makes, initialises and (on failure) cancels a context of the segment; the creation reference
// is the caller's on success.
template <class TCtx, class TParent>
TCtx* NewSegmentContext(CVxMusicSegment* in_pSegment, TParent* in_pParent, CVxRegisteredObj* in_pGameObj,
                        UserParams& in_rUserParams, bool in_bPlayDirectly) {
  // A segment whose cues cannot be timed (fewer than two, or an exit before its entry or past
  // the end) would have its every position query read outside its cues: it plays nothing.
  if (!in_pSegment->HasValidCues()) return nullptr;
  return NewMusicContext<TCtx>(in_pSegment, in_pParent, in_pGameObj, in_rUserParams, in_bPlayDirectly);
}
}  // namespace

CVxSequencableSegmentCtx* CVxMusicSegment::CreateSegmentContext(CVxMatrixAwareCtx* in_pParent,
                                                                CVxRegisteredObj* in_pGameObj,
                                                                UserParams& in_rUserParams, bool in_bPlayDirectly) {
  CVxSequencableSegmentCtx* pCtx = NewSegmentContext<CVxSequencableSegmentCtx>(this, in_pParent, in_pGameObj,
                                                                                in_rUserParams, in_bPlayDirectly);
  if (pCtx) pCtx->Release();  // kept by the renderer or by the parent's transition
  return pCtx;
}

// Unlike CreateSegmentContext, this keeps the creation reference for the caller.
// CVxSequenceCtx::AppendItem, for one, releases it once the chain item has been enqueued.
CVxSegmentCtx* CVxMusicSegment::CreateLowLevelSegmentCtxAndAddRef(CVxChainCtx* in_pParent, CVxRegisteredObj* in_pGameObj,
                                                                  UserParams& in_rUserParams, bool in_bPlayDirectly) {
  return NewSegmentContext<CVxSegmentCtx>(this, in_pParent, in_pGameObj, in_rUserParams, in_bPlayDirectly);
}

bool CVxMusicSegment::GetStateSyncTypes(VxUInt32 in_group, CVxStateSyncArray& io_array) const {
  // The visited flag starts false for each query, so one query's walk of the node tree does not
  // affect the next.
  bool bBusVisited = false;
  return CVxParameterNodeBase::GetStateSyncTypes(in_group, io_array, bBusVisited);
}

void CVxMusicSegment::GetEntrySyncPos(const VxMusicTransDestRule& in_rule, VxUInt32 in_uPosition,
                                      VxUInt32 in_uSourceCueFilter, VxUInt32& out_uCue,
                                      VxUInt32& out_uPosition) const {
  // Both outputs get their defaults first, so a segment without valid cues, or an entry type not
  // listed below, enters at the requested position with cue 0.
  out_uPosition = in_uPosition;
  out_uCue = 0;
  if (!HasValidCues()) return;
  switch (in_rule.eEntryType) {
    case EntryTypeEntryMarker:
      if (in_uPosition == 0) out_uCue = m_pCues[0].id;
      break;
    case EntryTypeRandomMarker:
    case EntryTypeRandomUserMarker: {
      // The filter is either the cue the source was left on or the one written in the rule. A
      // filter of 0 lets GetRandomCue choose among all its candidates.
      const VxUInt32 uFilter = in_rule.bDestMatchSourceCueName ? in_uSourceCueFilter : in_rule.uCueFilterHash;
      // The user-marker type passes true for skipping the entry cue, so the entry cue is then no
      // candidate. It still comes back, with position 0, when no user cue qualifies.
      out_uPosition = (VxUInt32)GetRandomCue(in_uPosition, uFilter, in_rule.eEntryType == EntryTypeRandomUserMarker,
                                             out_uCue);
      break;
    }
    default:
      break;
  }
}

void CVxMusicSegment::Duration(VxReal64 in_fDurationMs) {
  VX_ASSERT(in_fDurationMs >= 0);
  // The value is rounded to whole samples and clamped to 32 bits. At a core rate of 48000 Hz, 2500
  // ms becomes 120000 samples.
  m_uDuration = VxTimeConv::ClampU32(VxTimeConv::MillisecondsToSamplesRounded(in_fDurationMs));
}

// The clamp is signed here, unlike the one for the duration, so a negative start position keeps
// its sign.
void CVxMusicSegment::StartPos(VxReal64 in_fStartPosMs) { m_iStartPos = VxTimeConv::ClampS32(VxTimeConv::MillisecondsToSamplesRounded(in_fStartPosMs)); }

VXRESULT CVxMusicSegment::SetMarkers(VxMusicMarkerVexlo* in_pMarkers, const VxReal64* in_pPositionsMs, VxUInt32 in_uCount) {
  // The old cues go before the new ones are read, so in_pMarkers must not be this segment's own
  // array. A count of 0 therefore just clears the cues, and a failed allocation leaves the segment
  // with none.
  FreeCues();
  if (!in_uCount) return VX_Success;
  m_pCues = (VxMusicMarkerVexlo*)VxAlloc(VxMemID_Structure, sizeof(VxMusicMarkerVexlo) * (size_t)in_uCount);
  if (!m_pCues) return VX_Fail;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    m_pCues[i].id = in_pMarkers[i].id;
    m_pCues[i].uPosition = in_pPositionsMs ? VxTimeConv::ClampU32(VxTimeConv::MillisecondsToSamplesRounded(in_pPositionsMs[i]))
                                           : in_pMarkers[i].uPosition;
    m_pCues[i].pszName = in_pMarkers[i].pszName;
    // Clearing the caller's pointer is what hands the name over. The clean-up loop in
    // SetInitialValues frees each name still set, so without this line it would free names the
    // segment now owns.
    in_pMarkers[i].pszName = nullptr;
  }
  m_uNumCues = in_uCount;
  return VX_Success;
}

VXRESULT CVxMusicSegment::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot*) {
  if (NodeCategory() != VxNodeCategory_MusicSegment) return VX_DuplicateUniqueID;
  VX::VxBankCursor c(in_pData, in_uSize);
  VXRESULT eRes = SetMusicNodeParams(c);
  if (eRes != VX_Success) return eRes;
  const VxReal64 fDuration = c.Read<VxReal64>();
  const VxUInt32 uCount = c.Read<VxUInt32>();
  // Both values are read before the cursor is checked, so a cut record never reaches Duration.
  // Once stored, the duration stays even if a cue further on cannot be read.
  if (c.Failed()) return VX_BankReadError;
  Duration(fDuration);
  if (uCount == 0) return c.Remaining() ? VX_BankReadError : VX_Success;
  // A cue takes at least 13 bytes (ID, position, terminator): a count past the record is a lie.
  if (!c.Expect(uCount, 13)) return VX_BankReadError;

  VxMusicMarkerVexlo* pCues = (VxMusicMarkerVexlo*)VxAlloc(VxMemID_Structure, sizeof(VxMusicMarkerVexlo) * (size_t)uCount);
  VxReal64* pPos = (VxReal64*)VxAlloc(VxMemID_Structure, sizeof(VxReal64) * (size_t)uCount);
  if (!pCues || !pPos) {
    if (pCues) VxFree(VxMemID_Structure, pCues);
    if (pPos) VxFree(VxMemID_Structure, pPos);
    return VX_InsufficientMemory;
  }
  // VxAlloc gives raw memory, and the clean-up at the end looks at the name of each entry,
  // including those the loop never reached. Setting them all to defaults makes those names null.
  for (VxUInt32 i = 0; i < uCount; ++i) pCues[i] = VxMusicMarkerVexlo();
  eRes = VX_Success;
  for (VxUInt32 i = 0; i < uCount && eRes == VX_Success; ++i) {
    pCues[i].id = c.Read<VxUInt32>();
    pPos[i] = c.Read<VxReal64>();
    // The name runs to its terminator, which must lie inside the record.
    const char* pName = nullptr;
    VxUInt32 uLen = 0;
    if (!c.ReadStringUtf8(pName, uLen)) {
      eRes = VX_BankReadError;
      break;
    }
    // An empty name stays null, and no memory is taken for it.
    if (uLen) {
      // The name is copied with one extra byte for its terminator, so the cue does not depend on
      // the bank data after loading.
      pCues[i].pszName = (char*)VxAlloc(VxMemID_Structure, (size_t)uLen + 1);
      if (!pCues[i].pszName) {
        eRes = VX_InsufficientMemory;
        break;
      }
      std::memcpy(pCues[i].pszName, pName, uLen);
      pCues[i].pszName[uLen] = 0;
    }
  }
  if (eRes == VX_Success && c.Remaining()) eRes = VX_BankReadError;  // nothing follows the last cue
  if (eRes == VX_Success) eRes = SetMarkers(pCues, pPos, uCount);
  // Names SetMarkers did not take (a failed read or reservation) are freed here.
  for (VxUInt32 i = 0; i < uCount; ++i)
    if (pCues[i].pszName) VxFree(VxMemID_Structure, pCues[i].pszName);
  // Only the temporary arrays go here. SetMarkers has made its own array, already converted to
  // samples, and holds the names.
  VxFree(VxMemID_Structure, pCues);
  VxFree(VxMemID_Structure, pPos);
  return eRes;
}

bool CVxMusicSegment::HasValidCues() const {
  if (m_uNumCues < 2) return false;
  // Only the first and last cues are checked. With entry 24000, exit 120000 and duration 144000
  // the segment is valid; with duration 96000 it is not, and PostExitDuration would wrap below
  // zero. The positions of user cues are not looked at.
  const VxUInt32 uEntry = m_pCues[0].uPosition, uExit = m_pCues[m_uNumCues - 1].uPosition;
  return uExit >= uEntry && uExit <= m_uDuration;
}

VXRESULT CVxMusicSegment::CanAddChild(CVxParameterNodeBase* in_pChild) {
  // CheckNewChild does the shared checks; the lambda narrows the accepted categories to music
  // tracks.
  return CheckNewChild(in_pChild, [](VxUInt32 c) { return c == VxNodeCategory_MusicTrack; }, true);
}

VXRESULT CVxMusicSegment::GetExitSyncPos(VxUInt32 in_uMinTime, VxSyncType in_eSync, VxUInt32& io_uCue, bool in_bSkipEntryCue,
                                         VxUInt32& out_uPos) const {
  if (!HasValidCues()) return VX_Fail;
  const VxUInt32 uExit = ExitMarkerPosition();
  // Both sides are relative to the entry cue. From here on the exit cue is never behind the
  // requested time, which the exit-cue and any-cue cases rely on.
  if (in_uMinTime > uExit) return VX_Fail;
  const VxMusicGrid& grid = GetMusicGrid();
  switch (in_eSync) {
    case SyncTypeImmediate:
      out_uPos = in_uMinTime;
      io_uCue = 0;
      return VX_Success;
    case SyncTypeGridLine:
      io_uCue = 0;
      // Grid lines are shifted by the grid offset, while bars and beats count from the entry cue
      // with offset 0. The cue output is already 0 when this fails, but out_uPos is not written.
      return GetNextMusicGridValue(in_uMinTime, grid.uGridDuration, grid.uGridOffset, in_bSkipEntryCue, out_uPos);
    case SyncTypeBar:
      io_uCue = 0;
      return GetNextMusicGridValue(in_uMinTime, grid.uBarDuration, 0, in_bSkipEntryCue, out_uPos);
    case SyncTypeBeat:
      io_uCue = 0;
      return GetNextMusicGridValue(in_uMinTime, grid.uBeatDuration, 0, in_bSkipEntryCue, out_uPos);
    case SyncTypeAnyCue:
      // This case cannot fail: when no cue matches the filter, GetNextMarkerPosition falls back to
      // the exit cue.
      out_uPos = (VxUInt32)GetNextMarkerPosition((VxInt32)in_uMinTime, io_uCue, in_bSkipEntryCue);
      return VX_Success;
    case SyncTypeUserCue: return GetNextUserMarkerPosition(in_uMinTime, io_uCue, out_uPos);
    case SyncTypeEntryCue:
      // The entry cue lies at relative position 0, so it can only be met at the very start and
      // only when it is not to be skipped.
      if (in_uMinTime != 0 || in_bSkipEntryCue) return VX_Fail;
      out_uPos = 0;
      io_uCue = m_pCues[0].id;
      return VX_Success;
    case SyncTypeExitCue:
      out_uPos = uExit;
      io_uCue = m_pCues[m_uNumCues - 1].id;
      return VX_Success;
    default:
      VX_ASSERT(!"Invalid source transition type");
      return VX_Fail;
  }
}

VxInt32 CVxMusicSegment::GetNextMarkerPosition(VxInt32 in_iPos, VxUInt32& io_uCue, bool in_bSkipEntryCue) const {
  if (!HasValidCues()) return 0;
  const VxUInt32 uEntry = m_pCues[0].uPosition;
  // The sum is made in 64 bits because in_iPos may be negative, down to the start of the
  // pre-entry. With the entry cue at 48000, position -10000 looks for cues from 38000 on.
  const VxInt64 iTarget = (VxInt64)in_iPos + uEntry;
  VX_ASSERT(iTarget >= 0);
  const VxUInt32 uTarget = iTarget < 0 ? 0u : (VxUInt32)iTarget;
  for (VxUInt32 i = in_bSkipEntryCue ? 1 : 0; i < m_uNumCues; ++i) {
    // The first match in array order wins, and the exit cue takes part like the others. io_uCue is
    // still the filter at this point and is overwritten only once a cue is chosen.
    if (m_pCues[i].uPosition >= uTarget && CueMatchesFilter(m_pCues[i], io_uCue)) {
      io_uCue = m_pCues[i].id;
      return (VxInt32)(m_pCues[i].uPosition - uEntry);
    }
  }
  io_uCue = m_pCues[m_uNumCues - 1].id;
  return (VxInt32)ExitMarkerPosition();
}

VXRESULT CVxMusicSegment::GetNextUserMarkerPosition(VxUInt32 in_uMinTime, VxUInt32& io_uCue, VxUInt32& out_uPos) const {
  if (!HasValidCues()) return VX_Fail;
  const VxUInt32 uEntry = m_pCues[0].uPosition;
  const VxUInt64 uTarget = (VxUInt64)in_uMinTime + uEntry;
  // User cues lie between the entry cue (first) and the exit cue (last).
  for (VxUInt32 i = 1; i + 1 < m_uNumCues; ++i) {
    // The comparison is strict, so a user cue exactly at in_uMinTime is passed over.
    // GetNextMarkerPosition would accept it.
    if (m_pCues[i].uPosition > uTarget && CueMatchesFilter(m_pCues[i], io_uCue)) {
      io_uCue = m_pCues[i].id;
      out_uPos = m_pCues[i].uPosition - uEntry;
      return VX_Success;
    }
  }
  return VX_Fail;
}

VXRESULT CVxMusicSegment::GetNextMusicGridValue(VxUInt32 in_uMinTime, VxUInt32 in_uPeriod, VxUInt32 in_uOffset,
                                                bool in_bSkipEntryCue, VxUInt32& out_uPos) const {
  // Skipping raises the target by one sample. With period 48000 and offset 0, a minimum time of
  // 96000 gives k = 2 and position 96000; with skip, the target 96001 gives k = 3 and 144000.
  const VxUInt64 uTarget = (VxUInt64)in_uMinTime + (in_bSkipEntryCue ? 1 : 0);
  VxUInt64 uPos;
  // A period of 0 has no grid and would divide by zero below.
  if (in_uPeriod == 0) {
    uPos = (VxUInt64)in_uMinTime + 1;
  } else if (uTarget <= in_uOffset) {
    // At or before the offset, the first grid point is the offset itself. The unsigned subtraction
    // in the other branch needs a target above it.
    uPos = in_uOffset;
  } else {
    // The first offset + k * period at or above the target, by division rather than a walk.
    const VxUInt64 k = (uTarget - in_uOffset + in_uPeriod - 1) / in_uPeriod;
    uPos = in_uOffset + k * in_uPeriod;
  }
  // The limit is tested in 64 bits before the cast, so a far point cannot wrap round into the
  // segment.
  if (!HasValidCues() || uPos > ExitMarkerPosition()) return VX_Fail;
  out_uPos = (VxUInt32)uPos;
  return VX_Success;
}

void CVxMusicSegment::GetNumMusicGridInRange(VxInt32 in_iPos, VxUInt32 in_uRange, VxUInt32& out_uBars, VxUInt32& out_uBeats,
                                             VxUInt32& out_uGrids, VxUInt32 in_uKinds) const {
  out_uBars = out_uBeats = out_uGrids = 0;
  if (!HasValidCues()) return;
  VxInt64 iPos = in_iPos;
  VxUInt64 uRange = in_uRange;
  // The part before the entry cue holds no grid points and is cut off the front. Position -300
  // with range 1000 becomes position 0 with range 700.
  if (iPos < 0) {
    const VxUInt64 uMag = (VxUInt64)(-iPos);
    if (uMag >= uRange) return;
    uRange -= uMag;
    iPos = 0;
  }
  const VxUInt64 uActive = ActiveDuration();
  if ((VxUInt64)iPos >= uActive) return;
  // The range ends before the exit cue, so a bar that falls exactly on it is not counted.
  if ((VxUInt64)iPos + uRange > uActive) uRange = uActive - (VxUInt64)iPos;
  // Points o + k * p in [pos, pos + range): the start counts, the end does not. One division by
  // the period finds the distance to the next point; a range shorter than the period (a frame
  // against a beat) needs no other. Positions and periods fit 32 bits: the division is made in
  // 32 bits when its operands do.
  auto mod = [](VxUInt64 a, VxUInt64 b) -> VxUInt64 {
    return (a | b) >> 32 ? a % b : (VxUInt64)((VxUInt32)a % (VxUInt32)b);
  };
  // Example: position 250, range 200, period 100, offset 30. The remainder of 250 + 100 - 30 is
  // 20, so the next point is 80 away, and 1 + (200 - 1 - 80) / 100 gives 2 points, 330 and 430.
  // Adding the period first keeps the unsigned subtraction from wrapping.
  auto count = [&](VxUInt64 p, VxUInt64 o) -> VxUInt32 {
    if (!p) return 0;
    const VxUInt64 r = mod((VxUInt64)iPos + p - (o ? mod(o, p) : 0), p);  // how far past the last point
    const VxUInt64 next = r ? p - r : 0;                                    // to the next point
    if (next >= uRange) return 0;
    return (VxUInt32)(1 + (uRange - 1 - next) / p);
  };
  const VxMusicGrid& g = GetMusicGrid();
  if (in_uKinds & GridKind_Bars) out_uBars = count(g.uBarDuration, 0);
  if (in_uKinds & GridKind_Beats) out_uBeats = count(g.uBeatDuration, 0);
  if (in_uKinds & GridKind_Grids) out_uGrids = count(g.uGridDuration, g.uGridOffset);
}

VxInt32 CVxMusicSegment::GetRandomCue(VxUInt32 in_uMinPos, VxUInt32 in_uFilter, bool in_bSkipEntryCue, VxUInt32& out_uCue) const {
  if (!HasValidCues()) {
    out_uCue = m_uNumCues ? m_pCues[0].id : 0;
    return 0;
  }
  const VxUInt32 uEntry = m_pCues[0].uPosition;
  const VxUInt64 uMin = (VxUInt64)in_uMinPos + uEntry;
  VxUInt32 uFirst = in_bSkipEntryCue ? 1 : 0;
  while (uFirst < m_uNumCues - 1 && m_pCues[uFirst].uPosition < uMin) ++uFirst;
  // Without a filter, each cue from uFirst up to but not including the exit cue counts. With 5
  // cues and uFirst 2, the candidates are indices 2 and 3. If uFirst has reached the exit cue,
  // there are none.
  const VxUInt32 uCandidates = in_uFilter ? GetNumCuesWithFilter(uFirst, in_uFilter) : m_uNumCues - 1 - uFirst;
  // This return also protects the modulo below from a divisor of 0.
  if (!uCandidates) {
    out_uCue = m_pCues[0].id;
    return 0;
  }
  const VxUInt32 r = VXRANDOM::VxRandom() % uCandidates;
  const VxUInt32 uChosen = in_uFilter ? SelectCueWithFilter(uFirst, r, in_uFilter) : uFirst + r;
  out_uCue = m_pCues[uChosen].id;
  return (VxInt32)(m_pCues[uChosen].uPosition - uEntry);
}

VxUInt32 CVxMusicSegment::GetNumCuesWithFilter(VxUInt32 in_uFirst, VxUInt32 in_uFilter) const {
  VX_ASSERT(in_uFilter != VX_INVALID_UNIQUE_ID);
  VxUInt32 n = in_uFirst == 0 ? 1 : 0;
  for (VxUInt32 i = in_uFirst > 1 ? in_uFirst : 1; i + 1 < m_uNumCues; ++i) n += m_pCues[i].id == in_uFilter;
  return n;
}

VxUInt32 CVxMusicSegment::SelectCueWithFilter(VxUInt32 in_uFirst, VxUInt32 in_uN, VxUInt32 in_uFilter) const {
  if (in_uFirst == 0) {
    if (in_uN == 0) return 0;
    --in_uN;
  }
  // This walk must visit the cues in the order and with the bounds of GetNumCuesWithFilter, or the
  // random index would miss. With IDs A, B, C, B and an exit cue, filter B from index 0 counts 3,
  // and n = 2 selects index 3.
  for (VxUInt32 i = in_uFirst > 1 ? in_uFirst : 1; i + 1 < m_uNumCues; ++i) {
    if (m_pCues[i].id != in_uFilter) continue;
    if (in_uN == 0) return i;
    --in_uN;
  }
  VX_ASSERT(!"Provided index exceeds number of cues matching this filter");
  return 0;
}

VxInt32 CVxMusicSegment::GetClosestCuePosition(VxInt32 in_iPos) const {
  if (!HasValidCues()) return 0;
  const VxInt64 uEntry = m_pCues[0].uPosition;
  const VxInt64 iTarget = (VxInt64)in_iPos + uEntry;
  VxUInt32 uBest = 0;
  // A best distance of -1 means no cue has been measured yet, so the entry cue is always taken
  // first.
  VxInt64 iBest = -1;
  for (VxUInt32 i = 0; i + 1 < m_uNumCues; ++i) {
    // With the entry cue at 1000, a user cue at 5000 and position 2500, the target is 3500. The
    // distances are 2500 and 1500, so the user cue wins and the result is 4000.
    const VxInt64 d = iTarget > (VxInt64)m_pCues[i].uPosition ? iTarget - m_pCues[i].uPosition : m_pCues[i].uPosition - iTarget;
    if (iBest < 0 || d < iBest) {
      iBest = d;
      uBest = i;
    }
  }
  return (VxInt32)((VxInt64)m_pCues[uBest].uPosition - uEntry);
}

void CVxMusicSegment::NotifyUserCuesInRange(VxPlayingID in_playingID, const VxSegmentInfo& in_info, VxInt32 in_iPos,
                                            VxUInt32 in_uRange) const {
  if (!HasValidCues() || !g_pPlayingMgr) return;
  VxInt64 iStart = (VxInt64)in_iPos + m_pCues[0].uPosition;
  VxInt64 iEnd = iStart + in_uRange;
  // The end is tested before the start is clamped, so a range that lies wholly before the
  // pre-entry sends nothing.
  if (iEnd <= 0) return;
  if (iStart < 0) iStart = 0;
  for (VxUInt32 i = 1; i + 1 < m_uNumCues; ++i) {
    const VxInt64 p = m_pCues[i].uPosition;
    // Stopping at the first cue past the end relies on the cues being in ascending order.
    if (p >= iEnd) break;
    if (p >= iStart) g_pPlayingMgr->NotifyMusicUserCues(in_playingID, in_info, m_pCues[i].pszName);
  }
}

namespace {
// A seek request to the segment's contexts; false for any other request.
bool SeekThroughRenderer(CVxMusicSegment* in_pSegment, ActionParams& in_rParams) {
  if (in_rParams.eType != 4) return false;
  const SeekActionParams& seek = static_cast<const SeekActionParams&>(in_rParams);
  if (seek.bIsSeekRelativeToDuration) {
    VxReal32 f = seek.fSeekPercent;
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(f >= 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    CVxMusicRenderer::SeekPercent(in_pSegment, seek.pGameObj, seek.playingID, f, seek.bSnapToMarker);
  } else {
    CVxMusicRenderer::SeekTimeAbsolute(in_pSegment, seek.pGameObj, seek.playingID, seek.iSeekTime, seek.bSnapToMarker);
  }
  return true;
}
}  // namespace

void CVxMusicSegment::ExecuteAction(ActionParams& in_rParams) {
  // Seeks end here and do not reach the base class; other requests take the normal node path.
  if (!SeekThroughRenderer(this, in_rParams)) CVxMusicNode::ExecuteAction(in_rParams);
}

void CVxMusicSegment::ExecuteActionNoPropagate(ActionParams& in_rParams) {
  if (!SeekThroughRenderer(this, in_rParams)) CVxMusicNode::ExecuteActionNoPropagate(in_rParams);
}
