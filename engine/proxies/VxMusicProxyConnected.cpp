// The music proxies: the music node's meter, stingers and MIDI bits, the containers' transition
// rules, a playlist container's tree, a switch container's tree and arguments, a segment's
// duration, start and markers, and a track's sources, clips and switch settings. Each class
// serves its own methods and hands the rest to its base, down to the node proxy. What the tool
// sends is checked before the engine trusts it: a playlist tree needing more items than sent,
// switch arguments fewer than the tree is deep and a meter the grid cannot divide by are refused
// (read whole, nothing changed).
#include "proxies/VxMusicProxyConnected.h"

#include <cstring>

#include "bank/VxBankMgr.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicSwitchCntr.h"
#include "proxies/VxParameterableProxyConnected.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "proxies/VxProxyStore.h"
#include "proxies/VxSoundEventProxyConnected.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

using ProxyCommandData::ReadAndRun;

namespace VX {
namespace ProxyMusic {
bool PlaylistTreeFits(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uHeld) {
  // Items still owed by the groups seen so far; the root is owed first.
  VxUInt64 uOwed = 1;
  for (VxUInt32 i = 0; uOwed; ++i) {
    if (i >= in_uHeld || uOwed > (VxUInt64)(in_uHeld - i)) return false;
    --uOwed;
    if (in_pItems[i].m_SegmentID == 0) uOwed += in_pItems[i].m_NumChildren;
  }
  return true;
}

bool IsUsableMeter(const VxMeterInfo& in_m) {
  return in_m.fTempo > 0.0f && in_m.uTimeSigBeatValue > 0 && in_m.uTimeSigNumBeatsBar > 0 && in_m.fGridPeriod > 0.0;
}
}  // namespace ProxyMusic
}  // namespace VX

namespace {
VxGameSyncType GroupToSyncType(VxUInt32 in_eGroupType) { return in_eGroupType == 1 ? VxGameSyncType_State : VxGameSyncType_Switch; }

// The music node's methods, on whatever music node the proxy binds. A track is a sound, not a
// music node: it has no meter and no stingers, so what it does not replace itself (method 69,
// stingers) is read whole and changes nothing.
class MusicNodeProxyConnected : public ParameterNodeProxyConnected {
 public:
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace M = MusicNodeProxyCommandData;
    CVxMusicNode* pNode = MusicNode();
    switch (in_uMethodID) {
      case M::MethodMeterInfo:
        return ReadAndRun<M::MeterInfo>(io_reader, [&](const M::MeterInfo& rec) {
          if (!pNode) return;
          if (!rec.m_bHasMeter)
            pNode->MeterInfo(nullptr);
          else if (VX::ProxyMusic::IsUsableMeter(rec.m_meter))  // the grid divides by these
            pNode->MeterInfo(&rec.m_meter);
        });
      case M::MethodSetStingers:
        return ReadAndRun<M::SetStingers>(io_reader, [&](const M::SetStingers& rec) {
          if (pNode) pNode->SetStingers(rec.m_param1.m_pItems, rec.m_param1.m_uCount);
        });
      case M::MethodSetOverride:
        return ReadAndRun<M::SetOverride>(io_reader, [&](const M::SetOverride& rec) {
          if (pNode && (rec.m_param1 == 1 || rec.m_param1 == 2)) pNode->SetOverride((VxMusicOverride)rec.m_param1, rec.m_param2 != 0);
        });
      case M::MethodSetFlag:
        return ReadAndRun<M::SetFlag>(io_reader, [&](const M::SetFlag& rec) {
          if (pNode && rec.m_param1 == 0) pNode->SetFlag(VxMusicFlag_MidiTargetIsBus, rec.m_param2 != 0);
        });
      default:
        return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }

 protected:
  CVxMusicNode* MusicNode() const {
    CVxParameterNodeBase* p = Node();
    return CVxMusicNode::IsMusicNode(p) ? static_cast<CVxMusicNode*>(p) : nullptr;
  }
};

class MusicTransAwareProxyConnected : public MusicNodeProxyConnected {
 public:
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace T = MusicTransAwareProxyCommandData;
    if (in_uMethodID == T::MethodSetRules) {
      return ReadAndRun<T::SetRules>(io_reader, [&](const T::SetRules& rec) {
        if (CVxMusicNode* p = MusicNode())
          static_cast<CVxMusicTransAware*>(p)->SetRules(rec.m_rules.m_uCount, rec.m_rules.m_pItems);
      });
    }
    return MusicNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
  }
};

class MusicRanSeqProxyConnected : public MusicTransAwareProxyConnected {
 public:
  explicit MusicRanSeqProxyConnected(VxUniqueID in_uID) {
    BindOrCreateNode<CVxMusicRanSeqCntr>(in_uID, VxNodeCategory_MusicRanSeqCntr);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace P = MusicRanSeqProxyCommandData;
    CVxMusicRanSeqCntr* pCntr = static_cast<CVxMusicRanSeqCntr*>(m_pIndexable);
    if (pCntr && in_uMethodID == P::MethodSetPlayList) {
      return ReadAndRun<P::SetPlayList>(io_reader, [&](const P::SetPlayList& rec) {
        // The container trusts the tree's child counts: a tree owing more items than were sent
        // is refused here.
        if (VX::ProxyMusic::PlaylistTreeFits(rec.m_param1.m_pItems, rec.m_param1.m_uCount))
          pCntr->SetPlayListChecked(rec.m_param1.m_pItems, rec.m_param1.m_uCount);
      });
    }
    return MusicTransAwareProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
  }
};
static_assert(sizeof(MusicRanSeqProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

typedef MultiSwitchProxyConnected<MusicTransAwareProxyConnected, CVxMusicSwitchCntr, 0u, VxNodeCategory_MusicSwitchCntr>
    MusicMultiSwitchProxyConnected;

class MusicSwitchProxyConnected : public MusicMultiSwitchProxyConnected {
 public:
  explicit MusicSwitchProxyConnected(VxUniqueID in_uID) : MusicMultiSwitchProxyConnected(in_uID) {}
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace W = MusicSwitchProxyCommandData;
    namespace MS = MultiSwitchProxyCommandData;
    CVxMusicSwitchCntr* pCntr = static_cast<CVxMusicSwitchCntr*>(m_pIndexable);
    if (!pCntr) return MusicMultiSwitchProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    switch (in_uMethodID) {
      case W::MethodContinuePlayback:
        return ReadAndRun<W::ContinuePlayback>(io_reader, [&](const W::ContinuePlayback& rec) { pCntr->ContinuePlayback(rec.m_param1); });
      case MS::MethodSetIntValue:
        // The container's integer setter (property 60: the tree's mode), no live-edit entry.
        return ReadAndRun<MS::SetIntValue>(io_reader, [&](const MS::SetIntValue& rec) {
          pCntr->SetVxPropInt(rec.m_propID, rec.m_value, rec.m_min, rec.m_max);
        });
      case MS::MethodSetArguments:
        return ReadAndRun<MS::SetArguments>(io_reader, [&](const MS::SetArguments& rec) {
          // One count indexes both arrays, and the container compares as many arguments as its
          // tree is deep: fewer, or counts that differ, are refused.
          if (rec.m_args.m_uCount != rec.m_groupTypes.m_uCount || rec.m_args.m_uCount < pCntr->GetTreeDepth()) return;
          pCntr->SetArguments(rec.m_args.m_pItems, rec.m_groupTypes.m_pItems, rec.m_args.m_uCount);
        });
      default:
        return MusicMultiSwitchProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
static_assert(sizeof(MusicSwitchProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

class SegmentProxyConnected : public MusicNodeProxyConnected {
 public:
  explicit SegmentProxyConnected(VxUniqueID in_uID) {
    BindOrCreateNode<CVxMusicSegment>(in_uID, VxNodeCategory_MusicSegment);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace S = SegmentProxyCommandData;
    CVxMusicSegment* pSeg = static_cast<CVxMusicSegment*>(m_pIndexable);
    if (!pSeg) return MusicNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    switch (in_uMethodID) {
      case S::MethodDuration:
        return ReadAndRun<S::Duration>(io_reader, [&](const S::Duration& rec) {
          if (rec.m_param1 >= 0.0) pSeg->Duration(rec.m_param1);  // a negative length is no length
        });
      case S::MethodStartPos:
        return ReadAndRun<S::StartPos>(io_reader, [&](const S::StartPos& rec) { pSeg->StartPos(rec.m_param1); });
      case S::MethodSetMarkers:
        return ReadAndRun<S::SetMarkers>(io_reader, [&](const S::SetMarkers& rec) { SetMarkers(*pSeg, rec); });
      default:
        return MusicNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }

 private:
  // The names point into the received bytes: each non-empty one is copied for the segment, which
  // keeps the copies with its markers (in its own memory category). A copy that cannot be made leaves that marker unnamed.
  static void SetMarkers(CVxMusicSegment& io_seg, const SegmentProxyCommandData::SetMarkers& in_rec) {
    VxMusicMarkerVexlo* pMarkers = in_rec.m_param1.m_pItems;
    const VxUInt32 uCount = in_rec.m_param1.m_uCount;
    for (VxUInt32 i = 0; i < uCount; ++i) {
      const char* pszWire = pMarkers[i].pszName;
      pMarkers[i].pszName = nullptr;
      if (!pszWire || !pszWire[0]) continue;
      const size_t uLen = std::strlen(pszWire) + 1;
      if (char* pCopy = static_cast<char*>(VxAlloc(VxMemID_Structure, uLen))) {
        std::memcpy(pCopy, pszWire, uLen);
        pMarkers[i].pszName = pCopy;
      }
    }
    if (io_seg.SetMarkers(pMarkers, nullptr, uCount) != VX_Success) {
      // The names stay ours when the segment could not take them.
      for (VxUInt32 i = 0; i < uCount; ++i)
        if (pMarkers[i].pszName) VxFree(VxMemID_Structure, pMarkers[i].pszName);
    }
  }
};
static_assert(sizeof(SegmentProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

class TrackProxyConnected : public MusicNodeProxyConnected {
 public:
  explicit TrackProxyConnected(VxUniqueID in_uID) {
    BindOrCreateNode<CVxMusicTrack>(in_uID, VxNodeCategory_MusicTrack);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace T = TrackProxyCommandData;
    CVxMusicTrack* pTrack = static_cast<CVxMusicTrack*>(m_pIndexable);
    if (!pTrack) return MusicNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    CVxMusicTrack& t = *pTrack;
    switch (in_uMethodID) {
      case T::MethodAddSource:
        return ReadAndRun<T::AddSource>(io_reader, [&](const T::AddSource& rec) {
          t.AddSource(rec.m_sourceID, rec.m_pluginID, rec.m_fileName.m_psz, rec.m_cacheID, rec.m_eSrcType);
        });
      case T::MethodSetPlayList:
        return ReadAndRun<T::SetPlayList>(io_reader, [&](const T::SetPlayList& rec) {
          t.SetPlayList(rec.m_clips.m_uCount, rec.m_clips.m_pItems, rec.m_uNumSubTracks);
        });
      case T::MethodAddClipAutomation:
        return ReadAndRun<T::AddClipAutomation>(io_reader, [&](const T::AddClipAutomation& rec) {
          t.AddClipAutomation(rec.m_uClipIndex, (VxClipAutomationType)rec.m_eType, rec.m_points.m_pItems,
                              rec.m_points.m_uCount);
        });
      case T::MethodDropped72:
        return ReadAndRun<T::Dropped72>(io_reader, [](const T::Dropped72&) {});
      case T::MethodDropped73:
        return ReadAndRun<T::Dropped73>(io_reader, [](const T::Dropped73&) {});
      case T::MethodIsZeroLatency:
        return ReadAndRun<T::IsZeroLatency>(io_reader, [&](const T::IsZeroLatency& rec) { t.IsZeroLatency(rec.m_param1); });
      case T::MethodSetNonCachable:
        return ReadAndRun<T::SetNonCachable>(io_reader, [&](const T::SetNonCachable& rec) { t.SetNonCachable(rec.m_param1); });
      case T::MethodLookAheadTime:
        return ReadAndRun<T::LookAheadTime>(io_reader, [&](const T::LookAheadTime& rec) { t.LookAheadTime(rec.m_param1); });
      case T::MethodSetMusicTrackType:
        return ReadAndRun<T::SetMusicTrackType>(io_reader, [&](const T::SetMusicTrackType& rec) {
          if (rec.m_param1 <= VxMusicTrackType_Switch) t.SetMusicTrackType((VxMusicTrackType)rec.m_param1);
        });
      case T::MethodSetSwitchGroup:
        return ReadAndRun<T::SetSwitchGroup>(io_reader, [&](const T::SetSwitchGroup& rec) {
          t.SetSwitchGroup(rec.m_param1, GroupToSyncType(rec.m_param2) == VxGameSyncType_State);
        });
      case T::MethodSetDefaultSwitch:
        return ReadAndRun<T::SetDefaultSwitch>(io_reader, [&](const T::SetDefaultSwitch& rec) { t.SetDefaultSwitch(rec.m_param1); });
      case T::MethodSetSwitchAssoc:
        return ReadAndRun<T::SetSwitchAssoc>(io_reader, [&](const T::SetSwitchAssoc& rec) {
          t.SetSwitchAssoc(rec.m_param1.m_uCount, rec.m_param1.m_pItems);
        });
      case T::MethodSetTransRule:
        return ReadAndRun<T::SetTransRule>(io_reader, [&](const T::SetTransRule& rec) { t.SetTransRule(rec.m_param1); });
      case T::MethodSetOverride:
        return ReadAndRun<T::SetOverride>(io_reader, [&](const T::SetOverride& rec) { t.SetOverride(rec.m_param1, rec.m_param2 != 0); });
      case T::MethodSetFlag:
        return ReadAndRun<T::SetFlag>(io_reader, [&](const T::SetFlag& rec) { t.SetFlag(rec.m_param1, rec.m_param2 != 0); });
      default:
        return MusicNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
static_assert(sizeof(TrackProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// The external handler: the music kinds get their proxy; any other type nothing.
bool BuildMusicProxy(void* in_pStorage, const ObjectProxyStoreCommandData::Create& in_rCreate) {
  using namespace ObjectProxyStoreCommandData;
  switch (in_rCreate.m_eObjectType) {
    case ObjectType_MusicTrack:
      return BuildObjectProxy<TrackProxyConnected>(in_pStorage, in_rCreate);
    case ObjectType_MusicSegment:
      return BuildObjectProxy<SegmentProxyConnected>(in_pStorage, in_rCreate);
    case ObjectType_MusicRanSeq:
      return BuildObjectProxy<MusicRanSeqProxyConnected>(in_pStorage, in_rCreate);
    case ObjectType_MusicSwitch:
      return BuildObjectProxy<MusicSwitchProxyConnected>(in_pStorage, in_rCreate);
    default:
      return false;
  }
}
}  // namespace

namespace VX {
namespace ProxyMusic {
void Init() { g_pExternalProxyHandler = &BuildMusicProxy; }
}  // namespace ProxyMusic
}  // namespace VX
