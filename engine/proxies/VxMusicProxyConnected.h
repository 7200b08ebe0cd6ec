// The music engine's live-edit proxies (tracks, segments, playlist and switch containers) and
// their records. The proxy framework has no built-in proxy for these kinds: the music engine's
// start-up installs this module's handler as the framework's external handler, which builds them
// for the store's Create of object types 13 to 16. No proxy adds data.
#pragma once

#include "comm/VxCommandDataSerializer.h"
#include "music/VxMusicGrid.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicTrack.h"
#include "music/VxMusicTransAware.h"
#include "music/VxStingers.h"
#include "proxies/VxSoundEventProxyRecords.h"

namespace MusicNodeProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;
enum Method : VxUInt16 {
  MethodMeterInfo = 68,
  MethodSetStingers = 69,
  MethodSetOverride = 70,
  MethodSetFlag = 71,
};
struct MeterInfo : ProxyCommandData::NamedRecord<CommandData, MethodMeterInfo, MeterInfo> {
  bool m_bHasMeter = false;
  VxMeterInfo m_meter;
  VX_RECORD_FIELDS(m_bHasMeter, m_meter)
};
typedef CommandData1<MethodSetStingers, Array<CVxStinger>> SetStingers;
typedef CommandData2<MethodSetOverride, VxUInt8, VxUInt8> SetOverride;  // kind, value
typedef CommandData2<MethodSetFlag, VxUInt8, VxUInt8> SetFlag;          // kind, value
}  // namespace MusicNodeProxyCommandData

namespace MusicTransAwareProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 { MethodSetRules = 72 };
// The rules and, when read, every rule's two ID lists are the record's.
struct SetRules : ProxyCommandData::NamedRecord<CommandData, MethodSetRules, SetRules> {
  SetRules() = default;
  ~SetRules() {
    if (!m_rules.m_bOwned) return;
    for (VxUInt32 i = 0; i < m_rules.m_uCount; ++i) {
      CommandDataSerializer::FreeArrayMem(const_cast<VxUInt32*>(m_rules.m_pItems[i].pSrcIDs));
      CommandDataSerializer::FreeArrayMem(const_cast<VxUInt32*>(m_rules.m_pItems[i].pDestIDs));
    }
  }
  ProxyCommandData::Array<VxVexloMusicTransitionRule> m_rules;
  VX_RECORD_FIELDS(m_rules)
};
}  // namespace MusicTransAwareProxyCommandData

namespace MusicRanSeqProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 { MethodSetPlayList = 73 };
// The playlist tree in pre-order: item 0 the root group, a group's children after it.
typedef CommandData1<MethodSetPlayList, ProxyCommandData::Array<VxMusicRanSeqPlaylistItem>> SetPlayList;
}  // namespace MusicRanSeqProxyCommandData

namespace MusicSwitchProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 { MethodContinuePlayback = 73 };
typedef CommandData1<MethodContinuePlayback, bool> ContinuePlayback;
}  // namespace MusicSwitchProxyCommandData

namespace SegmentProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 {
  MethodDuration = 72,
  MethodStartPos = 73,
  MethodSetMarkers = 74,
};
typedef CommandData1<MethodDuration, VxReal64> Duration;  // ms
typedef CommandData1<MethodStartPos, VxReal64> StartPos;  // ms
// Positions read as samples; names point into the received bytes.
typedef CommandData1<MethodSetMarkers, ProxyCommandData::Array<VxMusicMarkerVexlo>> SetMarkers;
}  // namespace SegmentProxyCommandData

namespace TrackProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;
enum Method : VxUInt16 {
  MethodAddSource = 68,
  MethodSetPlayList = 70,
  MethodAddClipAutomation = 71,
  MethodDropped72 = 72,
  MethodDropped73 = 73,
  MethodIsZeroLatency = 74,
  MethodSetNonCachable = 75,
  MethodLookAheadTime = 76,
  MethodSetMusicTrackType = 77,
  MethodSetSwitchGroup = 80,
  MethodSetDefaultSwitch = 81,
  MethodSetSwitchAssoc = 82,
  MethodSetTransRule = 83,
  MethodSetOverride = 84,
  MethodSetFlag = 85,
};
// The sound's source record: source ID, plug-in ID, file name, cache ID, source type.
typedef SoundProxyCommandData::SetSource AddSource;
struct SetPlayList : ProxyCommandData::NamedRecord<CommandData, MethodSetPlayList, SetPlayList> {
  Array<VxTrackSrcInfo> m_clips;
  VxUInt32 m_uNumSubTracks = 0;
  VX_RECORD_FIELDS(m_clips, m_uNumSubTracks)
};
struct AddClipAutomation : ProxyCommandData::NamedRecord<CommandData, MethodAddClipAutomation, AddClipAutomation> {
  VxUInt32 m_uClipIndex = 0;
  VxUInt32 m_eType = 0;
  Array<VxGraphPointBase<VxReal32>> m_points;
  VX_RECORD_FIELDS(m_uClipIndex, m_eType, m_points)
};
typedef CommandData0<MethodDropped72> Dropped72;
typedef CommandData1<MethodDropped73, bool> Dropped73;
typedef CommandData1<MethodIsZeroLatency, bool> IsZeroLatency;
typedef CommandData1<MethodSetNonCachable, bool> SetNonCachable;
typedef CommandData1<MethodLookAheadTime, VxInt32> LookAheadTime;  // ms
typedef CommandData1<MethodSetMusicTrackType, VxUInt32> SetMusicTrackType;
typedef CommandData2<MethodSetSwitchGroup, VxUInt32, VxUInt32> SetSwitchGroup;  // group ID, group type
typedef CommandData1<MethodSetDefaultSwitch, VxUInt32> SetDefaultSwitch;
typedef CommandData1<MethodSetSwitchAssoc, Array<VxUInt32>> SetSwitchAssoc;
typedef CommandData1<MethodSetTransRule, VxMusicTrackTransRule> SetTransRule;
typedef CommandData2<MethodSetOverride, VxUInt8, VxUInt8> SetOverride;
typedef CommandData2<MethodSetFlag, VxUInt8, VxUInt8> SetFlag;
}  // namespace TrackProxyCommandData

namespace VX {
namespace ProxyMusic {
// Installs the music proxies' builder as the proxy framework's external handler.
void Init();
// Items a pre-order playlist tree needs (the root and every child), counted until it passes
// in_uHeld; true when the tree fits in the in_uHeld items.
bool PlaylistTreeFits(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uHeld);
// A meter the music grid can be built from: tempo, beat value, beats per bar and grid period > 0.
bool IsUsableMeter(const VxMeterInfo& in_meter);
}  // namespace ProxyMusic
}  // namespace VX
