#include "comm/VxCommandDataSerializer.h"

#include <cstring>

#include "bus/VxEffectSlots.h"
#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxPath.h"
#include "gamesync/VxRtpcCurve.h"
#include "gamesync/VxStateAware.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorData.h"
#include "events/VxAction.h"
#include "lower/VxLEngine.h"
#include "music/VxMidiDeviceMgr.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicTrack.h"
#include "music/VxMusicTransAware.h"
#include "music/VxTimeConv.h"
#include "music/VxStingers.h"
#include "music/VxMusicGrid.h"
#include "panning/VxSpherePoints.h"
#include "playback/Vx3DAutomationParams.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxQueuedMsg.h"

namespace {
constexpr VxMemID kArrayMemId = VxMemID_Profiler;
}

bool CommandDataSerializer::Put(const char* in_sz) {
  if (!in_sz) return Put(static_cast<VxUInt32>(0));
  const size_t len = std::strlen(in_sz) + 1;
  if (len > 0x7FFFFFFFu) return false;
  return Put(static_cast<const void*>(in_sz), static_cast<VxUInt32>(len));
}

bool CommandDataSerializer::Put(const void* in_pData, VxUInt32 in_uSize) {
  const VxInt32 start = m_writer.Count();
  if (Put(in_uSize) && (in_uSize == 0 || PutRaw(in_pData, in_uSize))) return true;
  m_writer.SetCount(start);
  return false;
}

bool CommandDataSerializer::PutCStr(const char* in_sz) {
  if (!in_sz) return Put(static_cast<VxUInt8>(0));
  const size_t len = std::strlen(in_sz) + 1;
  if (len > 0x7FFFFFFFu) return false;
  return PutRaw(in_sz, static_cast<VxUInt32>(len));
}

bool CommandDataSerializer::Put(const char16_t* in_sz) {
  if (!in_sz) return Put(static_cast<VxUInt16>(0));
  size_t units = 0;
  while (in_sz[units] != 0) ++units;
  ++units;
  if (units > 0x3FFFFFFFu) return false;
  return PutRaw(in_sz, static_cast<VxUInt32>(units * sizeof(char16_t)));
}

bool CommandDataSerializer::Put(const VxVector& in_v) { return Put(in_v.X) && Put(in_v.Y) && Put(in_v.Z); }
bool CommandDataSerializer::Put(const VxVector64& in_v) { return Put(in_v.X) && Put(in_v.Y) && Put(in_v.Z); }
bool CommandDataSerializer::Put(const VxTransform& in_t) {
  return Put(in_t.position) && Put(in_t.front) && Put(in_t.top);
}
bool CommandDataSerializer::Put(const VxWorldTransform& in_t) {
  return Put(in_t.Position()) && Put(in_t.OrientationFront()) && Put(in_t.OrientationTop());
}
bool CommandDataSerializer::Put(const VxChannelEmitter& in_e) { return Put(in_e.position) && Put(in_e.uInputChannels); }
bool CommandDataSerializer::Put(const VxGraphPointBase<VxReal32>& in_p) {
  return Put(in_p.From) && Put(in_p.To) && PutEnum(in_p.Interp);
}
bool CommandDataSerializer::Put(const VxGraphPointBase<VxUInt32>& in_p) {
  return Put(in_p.From) && Put(in_p.To) && PutEnum(in_p.Interp);
}
bool CommandDataSerializer::Put(const VxObstructionOcclusionValues& in_v) {
  return Put(in_v.obstruction) && Put(in_v.occlusion);
}
bool CommandDataSerializer::Put(const VxPathVertex& in_v) {
  return Put(in_v.position) && Put(static_cast<VxUInt32>(in_v.iDuration));
}
bool CommandDataSerializer::Put(const VxOutputSettings& in_s) {
  return Put(in_s.audioDeviceShareset) && Put(in_s.idDevice) && PutEnum(in_s.ePanningRule) && Put(in_s.channelConfig);
}

bool CommandDataSerializer::Get(bool& out_b) {
  VxUInt8 u = 0;
  if (!Get(u)) return false;
  out_b = u != 0;
  return true;
}

bool CommandDataSerializer::Get(VxChannelConfig& out_cfg) {
  VxUInt32 u = 0;
  if (!Get(u)) return false;
  out_cfg.Deserialize(u);
  return true;
}

bool CommandDataSerializer::Get(const void*& out_pData, VxUInt32& out_uLen) {
  out_pData = nullptr;
  out_uLen = 0;
  const VxUInt32 start = m_uReadPos;
  VxUInt32 len = 0;
  const VxUInt8* p = nullptr;
  if (!Get(len)) return false;
  if (len == 0) return true;
  if (!Take(len, p)) {
    m_uReadPos = start;
    return false;
  }
  out_pData = p;
  out_uLen = len;
  return true;
}

bool CommandDataSerializer::Get(const char*& out_sz, VxUInt32& out_uLen) {
  const VxUInt32 start = m_uReadPos;
  const void* p = nullptr;
  VxUInt32 len = 0;
  out_sz = nullptr;
  out_uLen = 0;
  if (!Get(p, len)) return false;
  // The declared length counts the zero: text that does not end there is not a string.
  if (len != 0 && static_cast<const char*>(p)[len - 1] != 0) {
    m_uReadPos = start;
    return false;
  }
  out_sz = static_cast<const char*>(p);
  out_uLen = len;
  return true;
}

bool CommandDataSerializer::GetCStr(const char*& out_sz, VxUInt32& out_uLen) {
  out_sz = nullptr;
  out_uLen = 0;
  const VxUInt32 left = GetRemaining();
  if (left == 0) return false;
  const void* z = std::memchr(m_pReadBytes + m_uReadPos, 0, left);
  if (!z) return false;
  const VxUInt32 len = static_cast<VxUInt32>(static_cast<const VxUInt8*>(z) - (m_pReadBytes + m_uReadPos)) + 1;
  out_sz = reinterpret_cast<const char*>(m_pReadBytes + m_uReadPos);
  out_uLen = len;
  m_uReadPos += len;
  return true;
}

bool CommandDataSerializer::Get(const char16_t*& out_sz, VxUInt32& out_uLen) {
  out_sz = nullptr;
  out_uLen = 0;
  const VxUInt8* base = m_pReadBytes + m_uReadPos;
  const VxUInt32 units = GetRemaining() / 2;
  for (VxUInt32 i = 0; i < units; ++i) {
    VxUInt16 u;
    std::memcpy(&u, base + 2 * i, 2);
    if (u == 0) {
      out_sz = reinterpret_cast<const char16_t*>(base);
      out_uLen = i + 1;
      m_uReadPos += 2 * (i + 1);
      return true;
    }
  }
  return false;
}

// Composites read into a copy and store it only when whole, so that a short record leaves the
// destination as it was.
bool CommandDataSerializer::Get(VxVector& out_v) {
  VxVector v;
  if (!(Get(v.X) && Get(v.Y) && Get(v.Z))) return false;
  out_v = v;
  return true;
}
bool CommandDataSerializer::Get(VxVector64& out_v) {
  VxVector64 v;
  if (!(Get(v.X) && Get(v.Y) && Get(v.Z))) return false;
  out_v = v;
  return true;
}
bool CommandDataSerializer::Get(VxTransform& out_t) {
  VxTransform t;
  if (!(Get(t.position) && Get(t.front) && Get(t.top))) return false;
  out_t = t;
  return true;
}
bool CommandDataSerializer::Get(VxWorldTransform& out_t) {
  VxVector64 pos;
  VxVector front, top;
  if (!(Get(pos) && Get(front) && Get(top))) return false;
  out_t.Set(pos, front, top);
  return true;
}
bool CommandDataSerializer::Get(VxChannelEmitter& out_e) {
  VxWorldTransform t;
  VxUInt32 mask = 0;
  if (!(Get(t) && Get(mask))) return false;
  out_e.position = t;
  out_e.uInputChannels = mask;
  return true;
}
bool CommandDataSerializer::Get(VxGraphPointBase<VxReal32>& out_p) {
  VxGraphPointBase<VxReal32> p{};
  if (!(Get(p.From) && Get(p.To) && GetEnum(p.Interp))) return false;
  out_p = p;
  return true;
}
bool CommandDataSerializer::Get(VxGraphPointBase<VxUInt32>& out_p) {
  VxGraphPointBase<VxUInt32> p{};
  if (!(Get(p.From) && Get(p.To) && GetEnum(p.Interp))) return false;
  out_p = p;
  return true;
}
bool CommandDataSerializer::Get(VxObstructionOcclusionValues& out_v) {
  VxObstructionOcclusionValues v{};
  if (!(Get(v.obstruction) && Get(v.occlusion))) return false;
  out_v = v;
  return true;
}
bool CommandDataSerializer::Get(VxPathVertex& out_v) {
  VxPathVertex v;
  VxUInt32 duration = 0;
  if (!(Get(v.position) && Get(duration))) return false;
  v.iDuration = static_cast<VxInt32>(duration);
  out_v = v;
  return true;
}
bool CommandDataSerializer::Get(VxOutputSettings& out_s) {
  VxOutputSettings s;
  if (!(Get(s.audioDeviceShareset) && Get(s.idDevice) && GetEnum(s.ePanningRule) && Get(s.channelConfig))) return false;
  out_s = s;
  return true;
}

bool CommandDataSerializer::Put(const VxVexloGraphCurve& in_c) {
  return Put(static_cast<VxUInt16>(in_c.eScaling)) && SerializeArray(in_c.pArrayConversion, in_c.ulConversionArraySize);
}
bool CommandDataSerializer::Get(VxVexloGraphCurve& out_c) {
  out_c.pArrayConversion = nullptr;
  out_c.ulConversionArraySize = 0;
  VxUInt16 scaling = 0;
  if (!Get(scaling)) return false;
  out_c.eScaling = static_cast<VxUInt8>(scaling);
  VxRTPCGraphPoint* pPoints = nullptr;
  VxUInt32 uCount = 0;
  const bool ok = DeserializeArray(pPoints, uCount);
  out_c.pArrayConversion = pPoints;
  out_c.ulConversionArraySize = uCount;
  return ok;
}

// ---- game-sync, path, monitor, state, effect and music-grid composites ------------------------
// Each Get reads into a copy and stores it only when every field was there.

bool CommandDataSerializer::Put(const VxRtpcCurveParams& in_p) {
  return Put(in_p.syncID) && Put(in_p.syncType) && Put(in_p.accum) && Put(in_p.scaling) && Put(in_p.paramID) &&
         Put(in_p.curveID) && Put(in_p.numPoints);
}
bool CommandDataSerializer::Get(VxRtpcCurveParams& out_p) {
  VxRtpcCurveParams p;
  if (!(Get(p.syncID) && Get(p.syncType) && Get(p.accum) && Get(p.scaling) && Get(p.paramID) && Get(p.curveID) &&
        Get(p.numPoints)))
    return false;
  out_p = p;
  return true;
}

bool CommandDataSerializer::Put(const VxPathListItemOffset& in_o) { return Put(in_o.ulVerticesOffset) && Put(in_o.iNumVertices); }
bool CommandDataSerializer::Get(VxPathListItemOffset& out_o) {
  VxPathListItemOffset o;
  if (!(Get(o.ulVerticesOffset) && Get(o.iNumVertices))) return false;
  out_o = o;
  return true;
}

bool CommandDataSerializer::Put(const VxMonitorData::MeterWatch& in_w) {
  return Put(in_w.busID) && Put(in_w.meterSource) && Put(in_w.meterDataTypes);
}
bool CommandDataSerializer::Get(VxMonitorData::MeterWatch& out_w) {
  VxMonitorData::MeterWatch w{};
  if (!(Get(w.busID) && Get(w.meterSource) && Get(w.meterDataTypes))) return false;
  out_w = w;
  return true;
}

bool CommandDataSerializer::Put(const VxStateValueUpdate& in_u) { return Put(in_u.propertyID) && Put(in_u.fValue); }
bool CommandDataSerializer::Get(VxStateValueUpdate& out_u) {
  VxStateValueUpdate u{};
  if (!(Get(u.propertyID) && Get(u.fValue))) return false;
  out_u = u;
  return true;
}

bool CommandDataSerializer::Put(const VxMusicSwitchAssoc& in_a) { return Put(in_a.uSecond) && Put(in_a.uFirst); }
bool CommandDataSerializer::Get(VxMusicSwitchAssoc& out_a) {
  VxMusicSwitchAssoc a{};
  if (!(Get(a.uSecond) && Get(a.uFirst))) return false;
  out_a = a;
  return true;
}

bool CommandDataSerializer::Put(const VxCustomParamType& in_p) {
  return Put(static_cast<VxInt64>(in_p.customParam)) && Put(in_p.ui32Reserved);
}
bool CommandDataSerializer::Get(VxCustomParamType& out_p) {
  VxCustomParamType p;
  if (!(Get(p.customParam) && Get(p.ui32Reserved))) return false;
  out_p = p;
  return true;
}

bool CommandDataSerializer::Put(const VxStateUpdate& in_u) { return Put(in_u.stateID); }
bool CommandDataSerializer::Get(VxStateUpdate& out_u) { return Get(out_u.stateID); }

bool CommandDataSerializer::Put(const VxStateGroupUpdate& in_u) {
  return Put(in_u.groupID) && Put(in_u.stateCount) && PutEnum(in_u.syncType);
}
bool CommandDataSerializer::Get(VxStateGroupUpdate& out_u) {
  VxStateGroupUpdate u{};
  if (!(Get(u.groupID) && Get(u.stateCount) && GetEnum(u.syncType))) return false;
  out_u = u;
  return true;
}

bool CommandDataSerializer::Put(const VxStatePropertyUpdate& in_u) {
  return Put(in_u.propertyId) && PutEnum(in_u.accumType) && Put(in_u.inDb);
}
bool CommandDataSerializer::Get(VxStatePropertyUpdate& out_u) {
  VxStatePropertyUpdate u{};
  VxUInt32 accum = 0;
  if (!(Get(u.propertyId) && Get(accum) && Get(u.inDb))) return false;
  u.accumType = static_cast<VxUInt8>(accum);
  out_u = u;
  return true;
}

bool CommandDataSerializer::Put(const VxEffectUpdate& in_u) { return Put(in_u.fxID) && Put(in_u.uiIndex) && Put(in_u.bShareSet); }
bool CommandDataSerializer::Get(VxEffectUpdate& out_u) {
  VxEffectUpdate u{};
  if (!(Get(u.fxID) && Get(u.uiIndex) && Get(u.bShareSet))) return false;
  out_u = u;
  return true;
}

bool CommandDataSerializer::Put(const VxMeterInfo& in_m) {
  return Put(in_m.fGridOffset) && Put(in_m.fGridPeriod) && Put(in_m.fTempo) && Put(in_m.uTimeSigBeatValue) &&
         Put(in_m.uTimeSigNumBeatsBar);
}
bool CommandDataSerializer::Get(VxMeterInfo& out_m) {
  VxMeterInfo m;
  if (!(Get(m.fGridOffset) && Get(m.fGridPeriod) && Get(m.fTempo) && Get(m.uTimeSigBeatValue) &&
        Get(m.uTimeSigNumBeatsBar)))
    return false;
  out_m = m;
  return true;
}

// An effect's or attenuation's game-sync curve: the effect, the game sync and its type (one byte
// in memory, a u32 on the wire), the parameter, the curve, the scaling (one byte, a u16 on the
// wire) and the points.
bool CommandDataSerializer::Put(const VxVexloRTPCreg& in_r) {
  return Put(in_r.m_FXID) && Put(in_r.RTPCID) && Put(static_cast<VxUInt32>(in_r.rtpcType)) && Put(in_r.paramID) &&
         Put(in_r.RTPCCurveID) && Put(static_cast<VxUInt16>(in_r.eScaling)) &&
         SerializeArray(in_r.pArrayConversion, in_r.ulConversionArraySize);
}
bool CommandDataSerializer::Get(VxVexloRTPCreg& out_r) {
  VxVexloRTPCreg r = out_r;
  VxUInt32 uType = 0;
  VxUInt16 uScaling = 0;
  if (!(Get(r.m_FXID) && Get(r.RTPCID) && Get(uType) && Get(r.paramID) && Get(r.RTPCCurveID) && Get(uScaling)))
    return false;
  VxRTPCGraphPoint* pPoints = nullptr;
  VxUInt32 uCount = 0;
  if (!DeserializeArray(pPoints, uCount)) {
    FreeArrayMem(pPoints);
    return false;
  }
  r.rtpcType = static_cast<VxUInt8>(uType);
  r.eScaling = static_cast<VxUInt8>(uScaling);
  r.pArrayConversion = pPoints;
  r.ulConversionArraySize = uCount;
  out_r = r;
  return true;
}

// A MIDI event: its type, channel and first two data bytes.
bool CommandDataSerializer::Put(const VxMidiEventEx& in_e) {
  return Put(in_e.byType) && Put(in_e.byChan) && Put(in_e.abyData[0]) && Put(in_e.abyData[1]);
}
bool CommandDataSerializer::Get(VxMidiEventEx& out_e) {
  VxMidiEventEx e;
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  if (!(Get(e.byType) && Get(e.byChan) && Get(e.abyData[0]) && Get(e.abyData[1]))) return false;
  out_e = e;
  return true;
}

// An object named with whether it is a bus.
bool CommandDataSerializer::Put(const VexloObjectIDext& in_id) { return Put(in_id.id) && Put(in_id.bIsBus); }
bool CommandDataSerializer::Get(VexloObjectIDext& out_id) {
  VexloObjectIDext id{};
  if (!(Get(id.id) && Get(id.bIsBus))) return false;
  out_id = id;
  return true;
}

// A track's clip as the tool sends it: the trims, the play position and the source's duration
// (ms), then the event, source and sub-track.
bool CommandDataSerializer::Put(const VxTrackSrcInfo& in_s) {
  return Put(in_s.fBeginTrimOffset) && Put(in_s.fEndTrimOffset) && Put(in_s.fPlayAt) && Put(in_s.fSrcDuration) &&
         Put(in_s.eventID) && Put(in_s.sourceID) && Put(in_s.uSubTrackIndex);
}
bool CommandDataSerializer::Get(VxTrackSrcInfo& out_s) {
  VxTrackSrcInfo s;
  if (!(Get(s.fBeginTrimOffset) && Get(s.fEndTrimOffset) && Get(s.fPlayAt) && Get(s.fSrcDuration) && Get(s.eventID) &&
        Get(s.sourceID) && Get(s.uSubTrackIndex)))
    return false;
  out_s = s;
  return true;
}

// A stinger: trigger, segment, sync point, cue filter, don't-repeat time (ms), look-ahead segments.
bool CommandDataSerializer::Put(const CVxStinger& in_s) {
  return Put(in_s.m_triggerID) && Put(in_s.m_segmentID) && Put(in_s.m_uSyncPlayAt) && Put(in_s.m_cueFilter) &&
         Put(in_s.m_iDontRepeatTime) && Put(in_s.m_uSegmentLookAhead);
}
bool CommandDataSerializer::Get(CVxStinger& out_s) {
  CVxStinger s;
  if (!(Get(s.m_triggerID) && Get(s.m_segmentID) && Get(s.m_uSyncPlayAt) && Get(s.m_cueFilter) &&
        Get(s.m_iDontRepeatTime) && Get(s.m_uSegmentLookAhead)))
    return false;
  out_s = s;
  return true;
}

// A music fade on the wire: fade offset (ms), transition time (ms), curve. The engine keeps the
// offset in samples at its rate (truncated toward zero, as its bank reader does) and the time in
// ms; writing turns the samples back into ms.
bool CommandDataSerializer::Put(const VxMusicFade& in_f) {
  const VxInt32 iOffsetMs = VxTimeConv::ClampS32(VxTimeConv::SamplesToMilliseconds(in_f.iFadeOffset));
  return Put(iOffsetMs) && Put(static_cast<VxInt32>(in_f.transitionTime)) && PutEnum(in_f.eFadeCurve);
}
bool CommandDataSerializer::Get(VxMusicFade& out_f) {
  VxInt32 iOffsetMs = 0, iTime = 0;
  VxUInt32 uCurve = 0;
  if (!(Get(iOffsetMs) && Get(iTime) && Get(uCurve))) return false;
  out_f = VxMusicFade(iTime, static_cast<VxCurveInterpolation>(uCurve), CVxMusicTransAware::FadeOffsetSamples(iOffsetMs));
  return true;
}
bool CommandDataSerializer::Put(const VxVexloMusicFade& in_f) {
  return Put(in_f.iFadeOffsetMs) && Put(in_f.transitionTime) && Put(in_f.eFadeCurve);
}
bool CommandDataSerializer::Get(VxVexloMusicFade& out_f) {
  VxVexloMusicFade f;
  if (!(Get(f.iFadeOffsetMs) && Get(f.transitionTime) && Get(f.eFadeCurve))) return false;
  out_f = f;
  return true;
}

// A transition rule: the source and destination ID lists, the source's fade, sync, cue filter
// and post-exit, the destination's fade, cue filter, jump, entry and flags, then the transition
// segment (always on the wire, used when enabled) with its two fades and flags.
bool CommandDataSerializer::Put(const VxVexloMusicTransitionRule& in_r) {
  return SerializeArray(in_r.pSrcIDs, in_r.uNumSrc) && SerializeArray(in_r.pDestIDs, in_r.uNumDest) &&
         Put(in_r.srcFade) && Put(in_r.eSrcSyncType) && Put(in_r.uSrcCueFilterHash) && Put(in_r.bSrcPlayPostExit) &&
         Put(in_r.destFade) && Put(in_r.uDestCueFilterHash) && Put(in_r.uDestJumpToID) && Put(in_r.eDestJumpToType) &&
         Put(in_r.eDestEntryType) && Put(in_r.bDestPlayPreEntry) && Put(in_r.bDestMatchSourceCueName) &&
         Put(in_r.bHasTransObject) && Put(in_r.transSegmentID) && Put(in_r.transFadeIn) && Put(in_r.transFadeOut) &&
         Put(in_r.bTransPlayPreEntry) && Put(in_r.bTransPlayPostExit);
}
bool CommandDataSerializer::Get(VxVexloMusicTransitionRule& out_r) {
  VxVexloMusicTransitionRule r;
  VxUInt32* pSrc = nullptr;
  VxUInt32* pDest = nullptr;
  const bool ok = DeserializeArray(pSrc, r.uNumSrc) && DeserializeArray(pDest, r.uNumDest) && Get(r.srcFade) &&
                  Get(r.eSrcSyncType) && Get(r.uSrcCueFilterHash) && Get(r.bSrcPlayPostExit) && Get(r.destFade) &&
                  Get(r.uDestCueFilterHash) && Get(r.uDestJumpToID) && Get(r.eDestJumpToType) && Get(r.eDestEntryType) &&
                  Get(r.bDestPlayPreEntry) && Get(r.bDestMatchSourceCueName) && Get(r.bHasTransObject) &&
                  Get(r.transSegmentID) && Get(r.transFadeIn) && Get(r.transFadeOut) && Get(r.bTransPlayPreEntry) &&
                  Get(r.bTransPlayPostExit);
  if (!ok) {
    FreeArrayMem(pSrc);
    FreeArrayMem(pDest);
    return false;
  }
  r.pSrcIDs = pSrc;
  r.pDestIDs = pDest;
  out_r = r;
  return true;
}

// A switch track's transition: the source fade, sync type and cue filter, the destination fade.
bool CommandDataSerializer::Put(const VxMusicTrackTransRule& in_r) {
  return Put(VxMusicFade(in_r.iSrcFadeTimeMs, (VxCurveInterpolation)in_r.eSrcFadeCurve, in_r.iSrcFadeOffset)) &&
         Put(in_r.eSyncType) && Put(in_r.uCueFilterHash) &&
         Put(VxMusicFade(in_r.iDestFadeTimeMs, (VxCurveInterpolation)in_r.eDestFadeCurve, in_r.iDestFadeOffset));
}
bool CommandDataSerializer::Get(VxMusicTrackTransRule& out_r) {
  VxMusicFade src, dest;
  VxMusicTrackTransRule r;
  if (!(Get(src) && Get(r.eSyncType) && Get(r.uCueFilterHash) && Get(dest))) return false;
  r.iSrcFadeTimeMs = src.transitionTime;
  r.eSrcFadeCurve = static_cast<VxUInt32>(src.eFadeCurve);
  r.iSrcFadeOffset = src.iFadeOffset;
  r.iDestFadeTimeMs = dest.transitionTime;
  r.eDestFadeCurve = static_cast<VxUInt32>(dest.eFadeCurve);
  r.iDestFadeOffset = dest.iFadeOffset;
  out_r = r;
  return true;
}

// A playlist item: segment (0 for a group), item ID, child count, avoid-repeat count, weight,
// shuffle, weighted, group type (u32), loop count, minimum and maximum.
bool CommandDataSerializer::Put(const VxMusicRanSeqPlaylistItem& in_i) {
  return Put(static_cast<VxUInt32>(in_i.m_SegmentID)) && Put(in_i.m_playlistItemID) && Put(in_i.m_NumChildren) &&
         Put(in_i.m_wAvoidRepeatCount) && Put(in_i.m_Weight) && Put(in_i.m_bIsShuffle) && Put(in_i.m_bIsUsingWeight) &&
         PutEnum(in_i.m_eRSType) && Put(in_i.m_Loop) && Put(in_i.m_LoopMin) && Put(in_i.m_LoopMax);
}
bool CommandDataSerializer::Get(VxMusicRanSeqPlaylistItem& out_i) {
  VxMusicRanSeqPlaylistItem it;
  VxUInt32 uSegment = 0;
  if (!(Get(uSegment) && Get(it.m_playlistItemID) && Get(it.m_NumChildren) && Get(it.m_wAvoidRepeatCount) &&
        Get(it.m_Weight) && Get(it.m_bIsShuffle) && Get(it.m_bIsUsingWeight) && GetEnum(it.m_eRSType) && Get(it.m_Loop) &&
        Get(it.m_LoopMin) && Get(it.m_LoopMax)))
    return false;
  it.m_SegmentID = uSegment;
  out_i = it;
  return true;
}

// A segment's marker: ID, position (f64 ms on the wire, samples at the engine's rate in the
// engine, rounded as the segment's bank reader rounds), name.
bool CommandDataSerializer::Put(const VxMusicMarkerVexlo& in_m) {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  const VxReal64 fMs = uRate ? (VxReal64)in_m.uPosition * 1000.0 / (VxReal64)uRate : 0.0;
  return Put(in_m.id) && Put(fMs) &&
         Put(static_cast<const char*>(in_m.pszName));
}
bool CommandDataSerializer::Get(VxMusicMarkerVexlo& out_m) {
  VxMusicMarkerVexlo m;
  VxReal64 fMs = 0.0;
  const char* pszName = nullptr;
  VxUInt32 uLen = 0;
  if (!(Get(m.id) && Get(fMs) && Get(pszName, uLen))) return false;
  m.uPosition = VxTimeConv::ClampU32(VxTimeConv::MillisecondsToSamplesRounded(fMs));
  m.pszName = const_cast<char*>(pszName);
  out_m = m;
  return true;
}

void* CommandDataSerializer::AllocArrayMem(VxUInt64 in_uSize) {
  if (in_uSize == 0 || in_uSize > 0x7FFFFFFFu) return nullptr;
  return VX::MemoryMgr::Malign(kArrayMemId, static_cast<size_t>(in_uSize), 16);
}

void CommandDataSerializer::FreeArrayMem(void* in_p) {
  if (in_p) VX::MemoryMgr::Free(kArrayMemId, in_p);
}
