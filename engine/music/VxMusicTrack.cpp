/*
 * Keeps a track's sources, clips, clip automations and switch settings, fills them from a bank
 * record or by single edits, and works out when each clip must start and from where in its source.
 * SetInitialValues drives the load in record order and hands the parsed pieces to the same setters
 * that edits use. Times arrive in milliseconds, or in seconds for automation points, and are
 * mostly stored as samples at the pipeline's core frequency. The look-ahead in samples is shared:
 * LookAheadTime stores it and pushes it to the sources, and the timing methods read it back from
 * them. The track itself is not played; it links the MIDI clips in progress so that mute changes
 * reach them.
 */
#include "music/VxMusicTrack.h"

#include <cstring>

#include <cmath>

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "comm/VxCommCentral.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "base/VxRandom.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiClipCtx.h"
#include "music/VxMusicEngine.h"
#include "music/VxTimeConv.h"
#include "hierarchy/VxSoundGathering.h"
#include "monitor/VxMonitor.h"

namespace {
// Three 32-bit fields and four 64-bit reals, as SetInitialValues reads them: 3 * 4 + 4 * 8 = 44. A
// field added to that loop must be counted here too, since the clip count is checked against this
// size before memory is taken.
constexpr VxUInt32 kClipRecordBytes = 44;
// ReadAutomations copies points in bulk with this size, so a point in the bank and
// VxRTPCGraphPoint in memory must have the same layout.
constexpr VxUInt32 kPointBytes = 12;
// Clip index, type and point count, 4 bytes each. An automation may have no points, so this is the
// least room one can take in the record.
constexpr VxUInt32 kAutomationHeadBytes = 12;

VxUInt32 Samples(VxReal64 in_fMs) { return VxTimeConv::ClampU32(VxTimeConv::MillisecondsToSamplesRounded(in_fMs)); }
}  // namespace

// Gives the automation its clip, type and curve. The index and type are set first, so they stand
// even when the curve then fails. The points are scaled in a temporary copy, which leaves the
// caller's array as it was.
VXRESULT CVxClipAutomation::Set(VxUInt32 in_uClipIndex, VxClipAutomationType in_eType, const VxRTPCGraphPoint* in_pPoints,
                                VxUInt32 in_uCount) {
  Init(in_uClipIndex, in_eType);
  // The curve's x axis runs in samples from the clip's start.
  VxRTPCGraphPoint* pScaled = (VxRTPCGraphPoint*)VxAlloc(VxMemID_Object, sizeof(VxRTPCGraphPoint) * (size_t)in_uCount);
  if (!pScaled) return VX_Fail;
  const VxReal64 rate = (VxReal64)VxAudioLibSettings::g_pipelineCoreFrequency;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    pScaled[i] = in_pPoints[i];
    // From comes in seconds: 1.5 at 48000 Hz becomes 72000. Rounding puts the point on a whole
    // sample.
    pScaled[i].From = (VxReal32)std::round((VxReal64)in_pPoints[i].From * rate);
  }
  const VXRESULT eRes = m_curve.Set(pScaled, in_uCount, VxCurveScaling_None);
  VxFree(VxMemID_Object, pScaled);
  return eRes == VX_Success || eRes == VX_PartialSuccess ? VX_Success : VX_Fail;
}

// Returns null when memory or Init fails. A track whose Init failed is given up through Release,
// like any other holder's reference.
CVxMusicTrack* CVxMusicTrack::Create(VxUniqueID in_uID) {
  CVxMusicTrack* p = VxNew(VxMemID_Structure, CVxMusicTrack(in_uID));
  if (p && p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

// MIDI clips must have left the track's list by now, because they are linked through it by plain
// pointers. The source table is raw memory holding pointers, so each source is deleted before the
// table is freed.
CVxMusicTrack::~CVxMusicTrack() {
  VX_ASSERT(!m_pActiveMidiClips && "m_ActiveMidiClips.IsEmpty()");
  for (VxUInt32 i = 0; i < m_uNumSources; ++i) VxDelete(VxMemID_Structure, m_pSources[i].pSource);
  if (m_pSources) VxFree(VxMemID_Structure, m_pSources);
  if (m_pClips) VxFree(VxMemID_Structure, m_pClips);
  FreeAutomations();
  FreeSwitchInfo();
}

// Runs the destructor by hand and returns the memory to the category Create took it from. Nothing
// may touch the object afterwards.
void CVxMusicTrack::DestroyIndexable() {
  this->~CVxMusicTrack();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxMusicTrack::PlayInternal(VxPBIParams&) {
  VX_ASSERT(!"Cannot play music tracks");
  return VX_NotImplemented;
}

// The array is raw memory with elements constructed in place, so destructors run by hand for
// exactly m_uNumAutomations of them. That count must therefore never include an element not yet
// constructed. Pointer and count are reset, which makes a second call harmless.
void CVxMusicTrack::FreeAutomations() {
  for (VxUInt32 i = 0; i < m_uNumAutomations; ++i) m_pAutomations[i].~CVxClipAutomation();
  if (m_pAutomations) VxFree(VxMemID_Structure, m_pAutomations);
  m_pAutomations = nullptr;
  m_uNumAutomations = 0;
}

// The association table is a separate allocation and goes before the structure that points to it.
// Does nothing on a track without switch settings.
void CVxMusicTrack::FreeSwitchInfo() {
  if (!m_pSwitchInfo) return;
  if (m_pSwitchInfo->pAssoc) VxFree(VxMemID_Structure, m_pSwitchInfo->pAssoc);
  VxDelete(VxMemID_Structure, m_pSwitchInfo);
  m_pSwitchInfo = nullptr;
}

CVxMusicSource* CVxMusicTrack::GetSourcePtr(VxUInt32 in_sourceID) const {
  for (VxUInt32 i = 0; i < m_uNumSources; ++i)
    if (m_pSources[i].id == in_sourceID) return m_pSources[i].pSource;
  return nullptr;
}

// Finds room for a new source and creates it. VX_Success with a null out_pSource means that the ID
// was already present, so callers must test the pointer, not just the result, before they set the
// source up.
VXRESULT CVxMusicTrack::AddSourceEntry(VxUInt32 in_sourceID, CVxMusicSource*& out_pSource) {
  out_pSource = nullptr;
  if (GetSourcePtr(in_sourceID)) return VX_Success;  // kept as it is
  if (m_uNumSources == m_uSourcesReserved) {
    // Capacity runs 4, 8, 16 and so on. The member is overwritten only once the reallocation has
    // succeeded, so a failure leaves the old table in use. Sources are allocated separately, so
    // pointers to them stay good when the table moves.
    const VxUInt32 uNew = m_uSourcesReserved ? m_uSourcesReserved * 2 : 4;
    SourceEntry* p = (SourceEntry*)VxRealloc(VxMemID_Structure, m_pSources, sizeof(SourceEntry) * (size_t)uNew);
    if (!p) return VX_InsufficientMemory;
    m_pSources = p;
    m_uSourcesReserved = uNew;
  }
  CVxMusicSource* pSrc = VxNew(VxMemID_Structure, CVxMusicSource);
  if (!pSrc) return VX_InsufficientMemory;
  // The count rises only when the source exists. The loops over the table rely on this and use
  // pSource without a null check.
  m_pSources[m_uNumSources++] = SourceEntry{in_sourceID, pSrc};
  out_pSource = pSrc;
  return VX_Success;
}

// For media described by a bank. Here pSrc is null both on failure and for an ID already present;
// in both cases nothing is set and the entry's result is passed on.
VXRESULT CVxMusicTrack::AddSource(VxUInt32 in_sourceID, VxUInt32 in_pluginID, const VxMediaInformation& in_info) {
  CVxMusicSource* pSrc = nullptr;
  const VXRESULT eRes = AddSourceEntry(in_sourceID, pSrc);
  if (pSrc) {
    pSrc->SetSource(in_pluginID, in_info);
    pSrc->StreamingLookAhead(m_uLookAhead);
  }
  return eRes;
}

// For media named by a file. Any failure to make the entry is reported as VX_Fail, and an empty
// name is passed on as null. Media held in memory is also announced to the bank manager, if there
// is one, under its source and cache IDs.
VXRESULT CVxMusicTrack::AddSource(VxUInt32 in_sourceID, VxUInt32 in_pluginID, const char* in_pszFileName,
                                  VxUInt32 in_cacheID, VxUInt32 in_eSrcType) {
  CVxMusicSource* pSrc = nullptr;
  if (AddSourceEntry(in_sourceID, pSrc) != VX_Success) return VX_Fail;
  if (!pSrc) return VX_Success;  // kept as it is
  const char* pszName = in_pszFileName && in_pszFileName[0] ? in_pszFileName : nullptr;
  pSrc->SetSource(in_sourceID, in_pluginID, pszName, in_cacheID, in_eSrcType, true, false);
  if (in_eSrcType == SrcTypeMemory && g_pBankManager) {
    // A MIDI file is small and read whole before its clip plays: its read starts now.
    const VxUInt32 eMode = pSrc->IsMidi() ? CVxBankMgr::UpdateMode_Start : CVxBankMgr::UpdateMode_Deferred;
    g_pBankManager->UpdateAuthMedia(in_sourceID, in_cacheID, eMode, false);
  }
  pSrc->StreamingLookAhead(m_uLookAhead);  // a MIDI source keeps none
  return VX_Success;
}

// Tells the renderer of an edit when the track is playing and a communication link is connected.
// The editing methods call it before they change anything.
void CVxMusicTrack::MarkEditDirtyWhilePlaying() const {
  if (IsPlaying() && g_pCommCentral && g_pCommCentral->IsConnected()) CVxMusicRenderer::NotifyEditDirty();
}

VXRESULT CVxMusicTrack::AddPluginSource(VxUInt32 in_sourceID) {
  CVxMusicSource* pSrc = nullptr;
  const VXRESULT eRes = AddSourceEntry(in_sourceID, pSrc);
  if (pSrc) pSrc->SetSource(in_sourceID);
  return eRes;
}

// Replaces the clips and the number of sub-tracks. The old clips go first, so a failed allocation
// leaves the track with none. A count of 0 clears the clips but still stores the sub-track count.
VXRESULT CVxMusicTrack::SetPlayList(VxUInt32 in_uCount, const VxTrackSrcInfo* in_pClips, VxUInt32 in_uNumSubTracks) {
  MarkEditDirtyWhilePlaying();
  if (m_pClips) VxFree(VxMemID_Structure, m_pClips);
  m_pClips = nullptr;
  m_uNumClips = 0;
  m_uNumSubTracks = in_uNumSubTracks;
  if (!in_uCount) return VX_Success;
  m_pClips = (VxTrackSrc*)VxAlloc(VxMemID_Structure, sizeof(VxTrackSrc) * (size_t)in_uCount);
  if (!m_pClips) return VX_Fail;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const VxTrackSrcInfo& in = in_pClips[i];
    // The end trim is added, so it is negative when it shortens the clip: a source of 10000 ms
    // with trims of 2000 and -1000 plays for 7000 ms.
    const VxReal64 fPlayDuration = in.fSrcDuration + in.fEndTrimOffset - in.fBeginTrimOffset;
    // A clip with nothing to hear and no event to post is dropped.
    if ((!(in.fSrcDuration > 0) || !(fPlayDuration > 0)) && in.eventID == 0) continue;
    // The array has room for the whole input, but m_uNumClips counts the clips kept, which lie
    // packed at its front.
    VxTrackSrc& out = m_pClips[m_uNumClips++];
    out = VxTrackSrc();
    out.uSubTrackIndex = in.uSubTrackIndex;
    out.sourceID = in.sourceID;
    out.eventID = in.eventID;
    // The begin trim moves the audible start too: a clip placed at 5000 ms with a trim of 2000 ms
    // is first heard at 7000 ms.
    out.uClipStartPosition = Samples(in.fPlayAt + in.fBeginTrimOffset);
    out.uClipDuration = Samples(fPlayDuration);
    out.uSrcDuration = Samples(in.fSrcDuration);
    // The trim is wrapped to an offset from 0 up to, but not including, the source's length. A
    // trim of -1000 ms on a 4000 ms source at 48000 Hz gives -48000, then -48000 + 192000 =
    // 144000, which is 3000 ms into the source. A source of length 0 keeps offset 0, which avoids
    // a division by zero.
    const VxInt64 iTrim = VxTimeConv::MillisecondsToSamplesRounded(in.fBeginTrimOffset);
    VxInt64 iOffset = out.uSrcDuration ? iTrim % (VxInt64)out.uSrcDuration : 0;
    if (iOffset < 0) iOffset += out.uSrcDuration;
    out.iSourceTrimOffset = (VxInt32)iOffset;
  }
  return VX_Success;
}

// Returns null when the clip has no automation of this type. The pointer leads into the track's
// array, so it must not be kept across AddClipAutomation or a new load, which move or free the
// elements.
const CVxClipAutomation* CVxMusicTrack::GetClipAutomation(VxUInt32 in_uClipIndex, VxClipAutomationType in_eType) const {
  for (VxUInt32 i = 0; i < m_uNumAutomations; ++i)
    if (m_pAutomations[i].ClipIndex() == in_uClipIndex && m_pAutomations[i].Type() == in_eType) return &m_pAutomations[i];
  return nullptr;
}

// Removes the automation found for this clip and type, then adds the new one; without points it is
// a plain removal. When memory or the curve fails, the removal stands, the other automations stay
// and the result is still VX_Success.
VXRESULT CVxMusicTrack::AddClipAutomation(VxUInt32 in_uClipIndex, VxClipAutomationType in_eType,
                                          const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uCount) {
  MarkEditDirtyWhilePlaying();
  for (VxUInt32 i = 0; i < m_uNumAutomations; ++i) {
    if (m_pAutomations[i].ClipIndex() != in_uClipIndex || m_pAutomations[i].Type() != in_eType) continue;
    // The last one takes its place.
    m_pAutomations[i].Swap(m_pAutomations[m_uNumAutomations - 1]);
    m_pAutomations[--m_uNumAutomations].~CVxClipAutomation();
    break;
  }
  if (in_uCount == 0 || !in_pPoints) return VX_Success;
  CVxClipAutomation* pNew =
      (CVxClipAutomation*)VxAlloc(VxMemID_Structure, sizeof(CVxClipAutomation) * (size_t)(m_uNumAutomations + 1));
  if (!pNew) return VX_Success;
  // One more element than before is constructed, and the last is filled while the old array is
  // still untouched. A failure here only has to undo the new array.
  for (VxUInt32 i = 0; i <= m_uNumAutomations; ++i) VxPlacementNew(pNew + i) CVxClipAutomation;
  if (pNew[m_uNumAutomations].Set(in_uClipIndex, in_eType, in_pPoints, in_uCount) != VX_Success) {
    for (VxUInt32 i = 0; i <= m_uNumAutomations; ++i) pNew[i].~CVxClipAutomation();
    VxFree(VxMemID_Structure, pNew);
    return VX_Success;
  }
  // FreeAutomations resets the member count, so it is saved first. After the swaps the old array
  // holds the default-constructed elements, and those are what is destroyed.
  const VxUInt32 uCount = m_uNumAutomations;
  for (VxUInt32 i = 0; i < uCount; ++i) pNew[i].Swap(m_pAutomations[i]);
  FreeAutomations();
  m_pAutomations = pNew;
  m_uNumAutomations = uCount + 1;
  return VX_Success;
}

// The switch setters act only once SetMusicTrackType has made the track a switch track; before
// that they do nothing.
void CVxMusicTrack::SetSwitchGroup(VxUInt32 in_groupID, bool in_bIsState) {
  if (!m_pSwitchInfo) return;
  m_pSwitchInfo->groupID = in_groupID;
  m_pSwitchInfo->bIsState = in_bIsState;
}

void CVxMusicTrack::SetDefaultSwitch(VxUInt32 in_switchID) {
  if (m_pSwitchInfo) m_pSwitchInfo->uDefaultSwitch = in_switchID;
}

// The new table is copied before the old one is freed, so bad input or a lack of memory leaves the
// previous associations in place. A count of 0 clears them. A track without switch settings
// ignores the call and reports success.
VXRESULT CVxMusicTrack::SetSwitchAssoc(VxUInt32 in_uCount, const VxUInt32* in_pSwitchIDs) {
  if (!m_pSwitchInfo) return VX_Success;
  VxUInt32* pCopy = nullptr;
  if (in_uCount) {
    if (!in_pSwitchIDs) return VX_InvalidParameter;
    pCopy = (VxUInt32*)VxAlloc(VxMemID_Structure, sizeof(VxUInt32) * (size_t)in_uCount);
    if (!pCopy) return VX_InsufficientMemory;
    std::memcpy(pCopy, in_pSwitchIDs, sizeof(VxUInt32) * (size_t)in_uCount);
  }
  if (m_pSwitchInfo->pAssoc) VxFree(VxMemID_Structure, m_pSwitchInfo->pAssoc);
  m_pSwitchInfo->pAssoc = pCopy;
  m_pSwitchInfo->uNumAssoc = in_uCount;
  return VX_Success;
}

void CVxMusicTrack::SetTransRule(const VxMusicTrackTransRule& in_rule) {
  if (m_pSwitchInfo) m_pSwitchInfo->rule = in_rule;
}

// Kind 1 sets or clears bit 1 of the MIDI flags and kind 2 bit 2; other kinds are ignored. Bit 4
// belongs to SetFlag.
void CVxMusicTrack::SetOverride(VxUInt32 in_eKind, bool in_bValue) {
  const VxUInt8 bit = in_eKind == 1 ? 1 : in_eKind == 2 ? 2 : 0;
  if (bit) m_uMidiFlags = (VxUInt8)(in_bValue ? (m_uMidiFlags | bit) : (m_uMidiFlags & ~bit));
}

void CVxMusicTrack::SetFlag(VxUInt32 in_eKind, bool in_bValue) {
  if (in_eKind == 0) m_uMidiFlags = (VxUInt8)(in_bValue ? (m_uMidiFlags | 4) : (m_uMidiFlags & ~4));
}

void CVxMusicTrack::IsZeroLatency(bool in_b) {
  for (VxUInt32 i = 0; i < m_uNumSources; ++i) m_pSources[i].pSource->IsZeroLatency(in_b);
}

void CVxMusicTrack::SetNonCachable(bool in_b) {
  for (VxUInt32 i = 0; i < m_uNumSources; ++i) m_pSources[i].pSource->SetNonCachable(in_b);
}

// Setting the type it already has keeps the switch settings. A change of type drops them, and a
// change to the switch type starts with fresh ones.
VXRESULT CVxMusicTrack::SetMusicTrackType(VxMusicTrackType in_eType) {
  if (in_eType == m_eType) return VX_Success;
  FreeSwitchInfo();
  m_eType = in_eType;
  if (in_eType != VxMusicTrackType_Switch) return VX_Success;
  m_pSwitchInfo = VxNew(VxMemID_Structure, TrackSwitchInfo());
  return m_pSwitchInfo ? VX_Success : VX_InsufficientMemory;
}

// Picks the sub-track for the next playback. A random draw may give the same one twice running.
// The sequence position belongs to the track, so everything that plays this track advances the
// same one.
VxUInt16 CVxMusicTrack::GetNextRS() {
  switch (m_eType) {
    case VxMusicTrackType_Normal:
    case VxMusicTrackType_Switch: return 0;
    case VxMusicTrackType_RandomStep: return m_uNumSubTracks ? (VxUInt16)(VXRANDOM::VxRandom() % m_uNumSubTracks) : 0;
    case VxMusicTrackType_SequenceStep:
      // The index moves before it is returned and wraps at the end: with three sub-tracks, 1 gives
      // 2 and the next call gives 0. Without sub-tracks it stays 0.
      m_uSequenceIndex = (VxUInt16)(m_uSequenceIndex + 1);
      if (m_uSequenceIndex >= m_uNumSubTracks) m_uSequenceIndex = 0;
      return m_uSequenceIndex;
    default: VX_ASSERT(!"Unknown MusicTrackType"); return 0;
  }
}

// Scales the time by the engine's look-ahead ratio, or by 1 without settings: 100 ms with a ratio
// of 2 at 48000 Hz is 9600 samples. The result is kept for media sources added later and given to
// those already present.
void CVxMusicTrack::LookAheadTime(VxInt32 in_iMs) {
  const VxMusicSettings* pSettings = VX::MusicEngine::GetSettings();
  const VxReal64 fRatio = pSettings ? pSettings->fStreamingLookAheadRatio : 1.0;
  m_uLookAhead = VxTimeConv::ClampU32(VxTimeConv::MillisecondsToSamplesRounded((VxReal64)in_iMs * fRatio));
  for (VxUInt32 i = 0; i < m_uNumSources; ++i) m_pSources[i].pSource->StreamingLookAhead(m_uLookAhead);
}

// All or nothing: when one source fails, those prepared before it are undone in reverse order and
// its error is returned. The failing source itself is not unprepared.
VXRESULT CVxMusicTrack::PrepareData() {
  for (VxUInt32 i = 0; i < m_uNumSources; ++i) {
    const VXRESULT eRes = m_pSources[i].pSource->PrepareData();
    if (eRes != VX_Success) {
      while (i--) m_pSources[i].pSource->UnPrepareData();
      return eRes;
    }
  }
  return VX_Success;
}

void CVxMusicTrack::UnPrepareData() {
  for (VxUInt32 i = 0; i < m_uNumSources; ++i) m_pSources[i].pSource->UnPrepareData();
}

// Replaces the automations with those of the record. On an error the ones built so far stay in the
// array, counted, for the next FreeAutomations.
VXRESULT CVxMusicTrack::ReadAutomations(VX::VxBankCursor& io_c) {
  FreeAutomations();
  const VxUInt32 uCount = io_c.Read<VxUInt32>();
  if (io_c.Failed() || !io_c.Expect(uCount, kAutomationHeadBytes)) return VX_BankReadError;
  if (!uCount) return VX_Success;
  m_pAutomations = (CVxClipAutomation*)VxAlloc(VxMemID_Structure, sizeof(CVxClipAutomation) * (size_t)uCount);
  if (!m_pAutomations) return VX_Fail;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    CVxClipAutomation* pAuto = VxPlacementNew(m_pAutomations + i) CVxClipAutomation;
    // Counted as soon as it is constructed, because the returns below rely on FreeAutomations to
    // destroy exactly what exists.
    ++m_uNumAutomations;
    const VxUInt32 uClip = io_c.Read<VxUInt32>();
    const VxClipAutomationType eType = (VxClipAutomationType)io_c.Read<VxUInt32>();
    const VxUInt32 uPoints = io_c.Read<VxUInt32>();
    if (io_c.Failed() || !io_c.Expect(uPoints, kPointBytes)) return VX_BankReadError;
    pAuto->Init(uClip, eType);
    if (!uPoints) continue;  // kept, not valid
    const VxUInt8* pPoints = io_c.ReadBytes(uPoints * kPointBytes);
    if (!pPoints) return VX_BankReadError;
    // The bank's points need not be aligned: they are copied before use.
    VxRTPCGraphPoint* pCopy = (VxRTPCGraphPoint*)VxAlloc(VxMemID_Object, sizeof(VxRTPCGraphPoint) * (size_t)uPoints);
    if (!pCopy) return VX_Fail;
    std::memcpy(pCopy, pPoints, (size_t)uPoints * kPointBytes);
    // Set does the conversion from seconds to samples, so the copy must hold the bank's values
    // unscaled.
    const VXRESULT eRes = pAuto->Set(uClip, eType, pCopy, uPoints);
    VxFree(VxMemID_Object, pCopy);
    if (eRes != VX_Success) return VX_Fail;
  }
  return VX_Success;
}

// Needs the switch settings to exist; SetInitialValues calls it only after SetMusicTrackType has
// succeeded for a switch track. The reads follow the record's order, so moving one shifts every
// field after it.
VXRESULT CVxMusicTrack::ReadSwitchParams(VX::VxBankCursor& io_c) {
  TrackSwitchInfo& info = *m_pSwitchInfo;
  info.bIsState = io_c.Read<VxUInt8>() == 1;
  info.groupID = io_c.Read<VxUInt32>();
  info.uDefaultSwitch = io_c.Read<VxUInt32>();
  const VxUInt32 uAssoc = io_c.Read<VxUInt32>();
  if (io_c.Failed() || !io_c.Expect(uAssoc, 4)) return VX_BankReadError;
  if (info.pAssoc) VxFree(VxMemID_Structure, info.pAssoc);
  // Pointer and count are cleared before the allocation, so a failure leaves an empty table and
  // not a freed one.
  info.pAssoc = nullptr;
  info.uNumAssoc = 0;
  if (uAssoc) {
    info.pAssoc = (VxUInt32*)VxAlloc(VxMemID_Structure, sizeof(VxUInt32) * (size_t)uAssoc);
    if (!info.pAssoc) return VX_Fail;
    for (VxUInt32 i = 0; i < uAssoc; ++i) info.pAssoc[i] = io_c.Read<VxUInt32>();
    info.uNumAssoc = uAssoc;
  }
  VxMusicTrackTransRule& r = info.rule;
  const VxUInt32 rate = VxAudioLibSettings::g_pipelineCoreFrequency;
  r.iSrcFadeTimeMs = io_c.Read<VxInt32>();
  r.eSrcFadeCurve = io_c.Read<VxUInt32>();
  // Fade times stay in milliseconds, but offsets become samples: -50 ms at 48000 Hz is -2400. The
  // product is taken in 64 bits, since 100000 ms * 48000 is already beyond 32.
  r.iSrcFadeOffset = VxTimeConv::ClampS32((VxInt64)io_c.Read<VxInt32>() * rate / 1000);
  // Only the low five bits of the word are kept, so the value lies between 0 and 31.
  r.eSyncType = io_c.Read<VxUInt32>() & 0x1F;
  r.uCueFilterHash = io_c.Read<VxUInt32>();
  r.iDestFadeTimeMs = io_c.Read<VxInt32>();
  r.eDestFadeCurve = io_c.Read<VxUInt32>();
  r.iDestFadeOffset = VxTimeConv::ClampS32((VxInt64)io_c.Read<VxInt32>() * rate / 1000);
  return io_c.Failed() ? VX_BankReadError : VX_Success;
}

// Loads the track from its bank record, whose parts must be read in exactly this order. A node
// that is not a music track is refused, as its ID is already taken by another kind. A partial load
// ends after the base parameters and leaves type, switch settings and look-ahead alone.
VXRESULT CVxMusicTrack::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot*, bool in_bPartialLoad) {
  if (NodeCategory() != VxNodeCategory_MusicTrack) return VX_DuplicateUniqueID;
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // the ID, read by the bank manager
  const VxUInt8 uFlags = c.Read<VxUInt8>();
  const VxUInt32 uSources = c.Read<VxUInt32>();
  // The first two flags trade places: 0x02 becomes 2, 0x04 becomes 1 and 0x08 becomes 4. A record
  // flag byte of 0x0C thus gives 5.
  if (c.Failed()) return VX_BankReadError;
  // Bits 1, 2, 3 of the record: tempo override, target override, target is a bus.
  m_uMidiFlags = (VxUInt8)(((uFlags & 0x04) ? 1 : 0) | ((uFlags & 0x02) ? 2 : 0) | ((uFlags & 0x08) ? 4 : 0));
  for (VxUInt32 i = 0; i < uSources; ++i) {
    VxBankSourceData data;
    VXRESULT eRes = CVxBankMgr::LoadSource(c, data);
    if (eRes != VX_Success) return eRes;
    // The low four bits of the plug-in ID choose the kind of source: 2 is set up from its ID
    // alone, anything else with its media information.
    if ((data.pluginID & 0xF) == 2) {
      eRes = AddPluginSource(data.mediaID);
    } else {
      eRes = AddSource(data.mediaID, data.pluginID, VxMediaInformation::Of(data));
    }
    if (eRes != VX_Success) return eRes;
  }

  const VxUInt32 uClips = c.Read<VxUInt32>();
  if (c.Failed() || !c.Expect(uClips, kClipRecordBytes)) return VX_BankReadError;
  // The sub-track count is in the record only when there are clips, so it must be read inside this
  // block. Without clips SetPlayList is not called, and the present clips and sub-track count
  // stay.
  if (uClips) {
    VxTrackSrcInfo* pInfo = (VxTrackSrcInfo*)VxAlloc(VxMemID_Object, sizeof(VxTrackSrcInfo) * (size_t)uClips);
    if (!pInfo) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < uClips; ++i) {
      VxTrackSrcInfo& in = pInfo[i];
      in.uSubTrackIndex = c.Read<VxUInt32>();
      in.sourceID = c.Read<VxUInt32>();
      in.eventID = c.Read<VxUInt32>();
      in.fPlayAt = c.Read<VxReal64>();
      in.fBeginTrimOffset = c.Read<VxReal64>();
      in.fEndTrimOffset = c.Read<VxReal64>();
      in.fSrcDuration = c.Read<VxReal64>();
    }
    const VxUInt32 uSubTracks = c.Read<VxUInt32>();
    // One check covers all the reads above, before any value is used. The temporary array is freed
    // before the result is looked at, so the error path frees it as well.
    const VXRESULT eRes = c.Failed() ? VX_BankReadError : SetPlayList(uClips, pInfo, uSubTracks);
    VxFree(VxMemID_Object, pInfo);
    if (eRes != VX_Success) return eRes;
  }

  VXRESULT eRes = ReadAutomations(c);
  if (eRes != VX_Success) return eRes;
  eRes = SetNodeBaseParams(c, in_bPartialLoad);
  if (in_bPartialLoad || eRes != VX_Success) return eRes;

  const VxUInt8 uType = c.Read<VxUInt8>();
  if (c.Failed()) return VX_BankReadError;
  eRes = SetMusicTrackType((VxMusicTrackType)uType);
  if (eRes != VX_Success) return eRes;
  if (m_eType == VxMusicTrackType_Switch) {
    eRes = ReadSwitchParams(c);
    if (eRes != VX_Success) return eRes;
  }
  const VxInt32 iLookAhead = c.Read<VxInt32>();
  // The record must be used up to its last byte; a remainder means that it does not have the
  // layout read here.
  if (c.Failed() || c.Remaining() != 0) return VX_BankReadError;
  // Comes after the sources have been added, so that the loaded value reaches each of them.
  LookAheadTime(iLookAhead);
  return VX_Success;
}

// Finds how far ahead of in_iClipTime playback must be prepared for the clips' sources to be
// ready. The largest demand wins, over the clips of all sub-tracks, and the result is never below
// 0.
VxInt32 CVxMusicTrack::ComputeMinSrcLookAhead(VxInt32 in_iClipTime) const {
  VxInt32 iMax = 0;
  for (VxUInt32 i = 0; i < m_uNumClips; ++i) {
    const VxTrackSrc& clip = m_pClips[i];
    const CVxMusicSource* pSrc = GetSourcePtr(clip.sourceID);
    if (!pSrc) {
      // A clip with an event and source ID 0 has no source by design and is passed over quietly.
      // Other clips whose source is not found are reported.
      if (clip.sourceID != 0 || clip.eventID == 0)
        VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                    VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, clip.sourceID);
      continue;
    }
    const VxInt64 d = (VxInt64)clip.uClipStartPosition - in_iClipTime;
    // The time left before a clip starts counts against its look-ahead. With a look-ahead of 4800,
    // a clip 1000 samples away demands 3800 and one 10000 away nothing; a clip already begun
    // demands the full 4800.
    const VxInt64 demand = (VxInt64)ClipLookAhead(*pSrc, clip, d < 0) - (d > 0 ? d : 0);
    if (demand > iMax) iMax = (VxInt32)demand;
  }
  return iMax;
}

void CVxMusicTrack::GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const {
  for (VxUInt32 i = 0; i < m_uNumSources; ++i) {
    const CVxMusicSource* pSrc = m_pSources[i].pSource;
    if (pSrc->GetType() == SrcTypeFile) (in_bIsActive ? io_gathering.active : io_gathering.inactive).AddLast(pSrc->GetSrcTypeInfo());
  }
}

// A MIDI source needs its look-ahead in all cases. A file source is spared it only when it is
// zero-latency and the clip is entered at its start with no trim offset. Other sources need none.
VxUInt32 CVxMusicTrack::ClipLookAhead(const CVxMusicSource& in_source, const VxTrackSrc& in_clip, bool in_bBegun) {
  const bool bNeeds = in_source.IsMidi() || (in_source.GetType() == SrcTypeFile &&
                                             (!in_source.IsZeroLatency() || in_bBegun || in_clip.iSourceTrimOffset != 0));
  return bNeeds ? in_source.StreamingLookAhead() : 0;
}

// Works out the start command for a clip when playback begins at in_iStart. Returns false, with
// out_start untouched, when the clip has ended by then; a start exactly at the clip's end counts
// as ended.
bool CVxMusicTrack::GetClipStart(const CVxMusicSource& in_source, const VxTrackSrc& in_clip, VxInt32 in_iStart,
                                 ClipStart& out_start) {
  const VxInt64 iClipStart = in_clip.uClipStartPosition;
  const VxInt64 iClipEnd = iClipStart + in_clip.uClipDuration;
  if (in_iStart >= iClipEnd) return false;
  const bool bBegun = iClipStart < in_iStart;
  out_start.uLookAhead = ClipLookAhead(in_source, in_clip, bBegun);
  if (!bBegun) {
    // The command is early by the look-ahead and may fall before in_iStart: a clip at 1000 with a
    // look-ahead of 4800 gives -3800. ComputeMinSrcLookAhead gives the lead that covers this.
    out_start.iCommandTime = iClipStart - out_start.uLookAhead;
    out_start.uSourceOffset = (VxUInt32)in_clip.iSourceTrimOffset;
    out_start.uPlayDuration = in_clip.uClipDuration;
    return true;
  }
  const VxInt64 iPassed = in_iStart - iClipStart;
  out_start.iCommandTime = (VxInt64)in_iStart - out_start.uLookAhead;
  out_start.uPlayDuration = (VxUInt32)(in_clip.uClipDuration - iPassed);
  // The clip is entered midway, and its source may have wrapped since its start. For a clip at
  // 1000 lasting 5000, with trim offset 200 and a source of 2000, a start at 4000 has passed 3000:
  // 2000 samples remain to play and the source offset is 3200 % 2000 = 1200.
  VxInt64 iOffset = iPassed + in_clip.iSourceTrimOffset;
  if (in_clip.uSrcDuration) iOffset %= (VxInt64)in_clip.uSrcDuration;
  out_start.uSourceOffset = (VxUInt32)iOffset;
  return true;
}

// ---- MIDI clips ----------------------------------------------------------------------------------

void CVxMusicTrack::AddActiveMidiClip(CVxMidiClipCtx* in_pClip) {
  // The link is a field of the clip itself, so a clip may be in the list once only; adding it
  // again would close the list into a loop. No reference is taken here, so a clip must be removed
  // before it is destroyed.
  for (CVxMidiClipCtx* p = m_pActiveMidiClips; p; p = p->pNextTrackClip) VX_ASSERT(p != in_pClip);
  in_pClip->pNextTrackClip = m_pActiveMidiClips;
  m_pActiveMidiClips = in_pClip;
}

void CVxMusicTrack::RemoveActiveMidiClip(CVxMidiClipCtx* in_pClip) {
  // Walks the links rather than the clips, so the head is unlinked like any other entry. A clip
  // that is not in the list is left alone.
  for (CVxMidiClipCtx** pp = &m_pActiveMidiClips; *pp; pp = &(*pp)->pNextTrackClip)
    if (*pp == in_pClip) {
      *pp = in_pClip->pNextTrackClip;
      in_pClip->pNextTrackClip = nullptr;
      return;
    }
}

void CVxMusicTrack::MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) {
  // A mute that comes from a bus is not passed to the clips here, but the base class still
  // receives it.
  if (!in_bIsFromBus) {
    // A clip may end its notes (and go) when muted: step on first.
    for (CVxMidiClipCtx* p = m_pActiveMidiClips; p;) {
      CVxMidiClipCtx* pNext = p->pNextTrackClip;
      p->MuteNotification(in_fRatio, in_item, false);
      p = pNext;
    }
  }
  CVxSoundBase::MuteNotification(in_fRatio, in_item, in_bIsFromBus);
}

void CVxMusicTrack::MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                                     bool in_bPrioritize) {
  for (CVxMidiClipCtx* p = m_pActiveMidiClips; p;) {
    CVxMidiClipCtx* pNext = p->pNextTrackClip;
    // Only clips playing on this game object are told; the base class then handles the rest of the
    // notification for the same object.
    if (p->GetGameObj() == in_pGameObj) p->MuteNotification(in_fRatio, in_item, in_bPrioritize);
    p = pNext;
  }
  CVxSoundBase::MuteNotification(in_fRatio, in_pGameObj, in_item, in_bPrioritize);
}
