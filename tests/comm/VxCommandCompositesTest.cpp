// The composite values of the game-sync, path, monitor, state, effect and music-grid records: the
// bytes each puts on the wire (written out here by hand), the value read back, and every cut of
// those bytes refused with the target left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bus/VxEffectSlots.h"
#include "comm/VxCommandDataSerializer.h"
#include "gamesync/VxRtpcCurve.h"
#include "gamesync/VxStateAware.h"
#include "gameobjects/VxAttenuation.h"
#include "events/VxAction.h"
#include "music/VxMidiDeviceMgr.h"
#include "lower/VxLEngine.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicTrack.h"
#include "music/VxMusicTransAware.h"
#include "music/VxStingers.h"
#include "monitor/VxMonitorData.h"
#include "music/VxMusicGrid.h"
#include "playback/Vx3DAutomationParams.h"
#include "soundengine/VxExternalSourceArray.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {
namespace {

// Little-endian bytes of the test's own making.
class Le {
 public:
  // Copies the value's bytes as they lie in memory, so the result is little-endian on a
  // little-endian host. The explicit template argument sets the width on the wire: Add<VxUInt8>(2)
  // appends one byte, while a plain Add(2) would deduce int and append four. Adding field by field
  // also keeps struct padding out of the expected bytes.
  template <class T>
  Le& Add(T in_v) {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_v);
    m_bytes.insert(m_bytes.end(), p, p + sizeof(T));
    return *this;
  }
  // Read at the end of a chain such as Le().Add<VxUInt32>(77).m_bytes. The vector is copied into
  // the caller's variable before the temporary Le dies at the end of that statement.
  std::vector<VxUInt8> m_bytes;
};

template <class T>
std::vector<VxUInt8> Written(const T& in_v) {
  // The bytes are copied into a vector before s goes out of scope, so the caller holds no pointer
  // into the serializer. A failed Put is reported but does not stop the test; the comparison that
  // follows then shows what was written.
  CommandDataSerializer s;
  EXPECT_TRUE(s.Put(in_v));
  return std::vector<VxUInt8>(s.GetWrittenBytes(), s.GetWrittenBytes() + s.GetWrittenSize());
}

// Reads in_bytes back with a target pre-set to in_before; checks the whole read gives what
// in_same says and every cut fails without touching the target.
template <class T>
void ExpectReadsBack(const std::vector<VxUInt8>& in_bytes, const T& in_before, std::function<bool(const T&)> in_same) {
  // The bound is inclusive: n runs from an empty input up to the complete one. A 19-byte record is
  // read 20 times, of which 19 must fail and the last must succeed.
  for (size_t n = 0; n <= in_bytes.size(); ++n) {
    SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(in_bytes.size()) + " bytes");
    CommandDataSerializer s;
    s.Deserializing(in_bytes.data(), (VxUInt32)n);
    // A new copy for each length, so what one read did to its target cannot hide or fake a result
    // in the next.
    T got = in_before;
    const bool ok = s.Get(got);
    if (n == in_bytes.size()) {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(in_same(got));
      // Nothing may be left over: a reader that skips the last field could still satisfy the value
      // check if the target held the right value beforehand.
      EXPECT_EQ(0u, s.GetRemaining());
    } else {
      EXPECT_FALSE(ok);
      // Compares the whole object bit for bit, including members that never travel. A reader that
      // fills fields as it goes, instead of committing after the last one, fails here. Pointers
      // are compared as addresses, not by what they point to.
      EXPECT_EQ(0, std::memcmp(&got, &in_before, sizeof(T)));
    }
  }
}

// Each block checks both directions against the same handmade bytes. A plain round trip would not
// do, since a writer and a reader that share a wrong order or width still agree with each other.
TEST(VxCommandComposites, WireBytesAndReadsOfEachComposite) {
  // Declared first and therefore destroyed last, after every serializer and value in the blocks
  // below.
  ScopedMemoryMgr mm;
  {
    SCOPED_TRACE("curve parameters");
    VxRtpcCurveParams v;
    v.syncID = 0x11223344;
    v.syncType = 2;
    v.accum = 3;
    v.scaling = 4;
    v.paramID = 7;
    v.curveID = 0xABCD;
    v.numPoints = 5;
    // The three one-byte fields sit between four-byte ones with no padding, 19 bytes in all. The
    // curve ID therefore starts at offset 11, as CD AB 00 00.
    const std::vector<VxUInt8> want =
        Le().Add<VxUInt32>(0x11223344).Add<VxUInt8>(2).Add<VxUInt8>(3).Add<VxUInt8>(4).Add<VxUInt32>(7).Add<VxUInt32>(0xABCD).Add<VxUInt32>(5).m_bytes;
    EXPECT_EQ(want, Written(v));
    // The variable is spelled as a std::function because ExpectReadsBack deduces T from this
    // argument too; a bare lambda passed directly would make that deduction fail.
    std::function<bool(const VxRtpcCurveParams&)> same = [&](const VxRtpcCurveParams& g) {
      return g.syncID == v.syncID && g.syncType == 2 && g.accum == 3 && g.scaling == 4 && g.paramID == 7 &&
             g.curveID == 0xABCD && g.numPoints == 5;
    };
    ExpectReadsBack(want, VxRtpcCurveParams(), same);
  }
  {
    SCOPED_TRACE("path list item");
    VxPathListItemOffset v;
    v.ulVerticesOffset = 12;
    v.iNumVertices = -3;
    // The count is signed on the wire: -3 travels as FD FF FF FF and must come back negative.
    const std::vector<VxUInt8> want = Le().Add<VxUInt32>(12).Add<VxInt32>(-3).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxPathListItemOffset&)> same = [](const VxPathListItemOffset& g) {
      return g.ulVerticesOffset == 12 && g.iNumVertices == -3;
    };
    ExpectReadsBack(want, VxPathListItemOffset(), same);
  }
  {
    SCOPED_TRACE("meter watch");
    VxMonitorData::MeterWatch v{0x0BADF00D, 2, 0x15};
    // Six bytes, 0D F0 AD 0B 02 15, whatever size the struct has in memory.
    const std::vector<VxUInt8> want = Le().Add<VxUInt32>(0x0BADF00D).Add<VxUInt8>(2).Add<VxUInt8>(0x15).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxMonitorData::MeterWatch&)> same = [](const VxMonitorData::MeterWatch& g) {
      return g.busID == 0x0BADF00D && g.meterSource == 2 && g.meterDataTypes == 0x15;
    };
    ExpectReadsBack(want, VxMonitorData::MeterWatch{}, same);
  }
  {
    SCOPED_TRACE("state value");
    const VxStateValueUpdate v{0x1234, -6.5f};
    // The float follows the 16-bit ID directly, at offset 2, so the record is 34 12 00 00 D0 C0.
    // -6.5 has an exact binary form, which is why the check below can use ==.
    const std::vector<VxUInt8> want = Le().Add<VxUInt16>(0x1234).Add<VxReal32>(-6.5f).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxStateValueUpdate&)> same = [](const VxStateValueUpdate& g) {
      return g.propertyID == 0x1234 && g.fValue == -6.5f;
    };
    ExpectReadsBack(want, VxStateValueUpdate{}, same);
  }
  {
    SCOPED_TRACE("music switch association");
    const VxMusicSwitchAssoc v{11, 22};
    // The order is the reverse of the members: {11, 22} travels as 16 00 00 00 0B 00 00 00, and
    // the reader has to swap it back. Changing one side alone breaks this block.
    const std::vector<VxUInt8> want = Le().Add<VxUInt32>(22).Add<VxUInt32>(11).m_bytes;  // second first
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxMusicSwitchAssoc&)> same = [](const VxMusicSwitchAssoc& g) {
      return g.uFirst == 11 && g.uSecond == 22;
    };
    ExpectReadsBack(want, VxMusicSwitchAssoc{}, same);
  }
  {
    SCOPED_TRACE("custom parameter");
    VxCustomParamType v;
    v.customParam = 0xFFFFFFFFFFFFFFFEull;  // -2 as the tool writes it
    v.ui32Reserved = 9;
    // The unsigned 0xFFFFFFFFFFFFFFFE and the signed -2 have the same 64 bits, FE followed by
    // seven FF. The external-source pointer has no place among these 12 bytes, and the check below
    // expects it to remain null after a read.
    const std::vector<VxUInt8> want = Le().Add<VxInt64>(-2).Add<VxUInt32>(9).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxCustomParamType&)> same = [](const VxCustomParamType& g) {
      return g.customParam == 0xFFFFFFFFFFFFFFFEull && g.ui32Reserved == 9 && g.pExternalSrcs == nullptr;
    };
    ExpectReadsBack(want, VxCustomParamType(), same);
  }
  {
    SCOPED_TRACE("state");
    VxStateUpdate v{77};
    const std::vector<VxUInt8> want = Le().Add<VxUInt32>(77).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxStateUpdate&)> same = [](const VxStateUpdate& g) { return g.stateID == 77; };
    ExpectReadsBack(want, VxStateUpdate{0}, same);
  }
  {
    SCOPED_TRACE("state group");
    VxStateGroupUpdate v{5, 2, 3};
    // stateCount is a plain number here. No states follow it inside the record; they travel
    // separately, as the array test further down shows.
    const std::vector<VxUInt8> want = Le().Add<VxUInt32>(5).Add<VxUInt32>(2).Add<VxUInt32>(3).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxStateGroupUpdate&)> same = [](const VxStateGroupUpdate& g) {
      return g.groupID == 5 && g.stateCount == 2 && g.syncType == 3;
    };
    ExpectReadsBack(want, VxStateGroupUpdate{0, 0, 0}, same);
  }
  {
    SCOPED_TRACE("state property");
    VxStatePropertyUpdate v{0x10006, 2, true};
    // The bool takes exactly one byte, 1 for true, which makes the record nine bytes long.
    const std::vector<VxUInt8> want = Le().Add<VxUInt32>(0x10006).Add<VxUInt32>(2).Add<VxUInt8>(1).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxStatePropertyUpdate&)> same = [](const VxStatePropertyUpdate& g) {
      return g.propertyId == 0x10006 && g.accumType == 2 && g.inDb;
    };
    ExpectReadsBack(want, VxStatePropertyUpdate{0, 0, false}, same);
  }
  {
    SCOPED_TRACE("effect");
    VxEffectUpdate v{0xFEEDu, 3, true};
    const std::vector<VxUInt8> want = Le().Add<VxUInt32>(0xFEED).Add<VxUInt8>(3).Add<VxUInt8>(1).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxEffectUpdate&)> same = [](const VxEffectUpdate& g) {
      return g.fxID == 0xFEED && g.uiIndex == 3 && g.bShareSet;
    };
    ExpectReadsBack(want, VxEffectUpdate{0, 0, false}, same);
  }
  {
    SCOPED_TRACE("meter");
    VxMeterInfo v;
    v.fGridPeriod = 500.0;
    v.fGridOffset = 12.5;
    v.fTempo = 120.0f;
    v.uTimeSigNumBeatsBar = 3;
    v.uTimeSigBeatValue = 8;
    // Offset goes before period and beat value before beats per bar, so a 3/8 meter ends in the
    // bytes 8, 3. Each pair has two different values, so exchanging them shows in both the bytes
    // and the read.
    const std::vector<VxUInt8> want =
        Le().Add<VxReal64>(12.5).Add<VxReal64>(500.0).Add<VxReal32>(120.0f).Add<VxUInt8>(8).Add<VxUInt8>(3).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxMeterInfo&)> same = [](const VxMeterInfo& g) {
      return g.fGridOffset == 12.5 && g.fGridPeriod == 500.0 && g.fTempo == 120.0f && g.uTimeSigBeatValue == 8 &&
             g.uTimeSigNumBeatsBar == 3;
    };
    ExpectReadsBack(want, VxMeterInfo(), same);
  }
}

// An array of state groups and one of their states, as the tool sends a state group's update.
TEST(VxCommandComposites, StateGroupsAndTheirStatesTravelAsArrays) {
  ScopedMemoryMgr mm;
  // The state counts add up to the length of the flat array below: group 10 has two states (100
  // and 101) and group 11 has one (110). Nothing else on the wire ties a state to its group, so
  // the order of both arrays matters.
  const VxStateGroupUpdate groups[] = {{10, 2, 0}, {11, 1, 1}};
  const VxStateUpdate states[] = {{100}, {101}, {110}};
  CommandDataSerializer w;
  ASSERT_TRUE(w.SerializeArray(groups, 2));
  ASSERT_TRUE(w.SerializeArray(states, 3));
  // Each array is a four-byte count followed by its packed elements: 4 + 2 * 12 = 28 for the
  // groups, 4 + 3 * 4 = 16 for the states, 44 bytes together.
  EXPECT_EQ(4u + 2 * 12 + 4u + 3 * 4, w.GetWrittenSize());
  CommandDataSerializer r;
  // r is pointed at w's own bytes, so w has to stay alive and unwritten until both arrays have
  // been read.
  r.Deserializing(w.GetWrittenBytes(), w.GetWrittenSize());
  VxStateGroupUpdate* pGroups = nullptr;
  VxStateUpdate* pStates = nullptr;
  VxUInt32 uGroups = 0, uStates = 0;
  // The arrays must be read in the order they were written. The 44 bytes hold counts and elements
  // but no type tag that could reveal a mix-up.
  ASSERT_TRUE(r.DeserializeArray(pGroups, uGroups));
  ASSERT_TRUE(r.DeserializeArray(pStates, uStates));
  ASSERT_EQ(2u, uGroups);
  ASSERT_EQ(3u, uStates);
  // The last element of each array is the one checked, because a wrong element size would shift it
  // the furthest.
  EXPECT_EQ(11u, pGroups[1].groupID);
  EXPECT_EQ(1u, pGroups[1].stateCount);
  EXPECT_EQ(1u, pGroups[1].syncType);
  EXPECT_EQ(110u, pStates[2].stateID);
  // DeserializeArray hands its memory over to the caller, so each array needs its own release,
  // here while mm is still alive.
  CommandDataSerializer::FreeArrayMem(pGroups);
  CommandDataSerializer::FreeArrayMem(pStates);
}

}  // namespace
}  // namespace vxtest

namespace vxtest {

// A MIDI event travels as its type, channel and two data bytes.
TEST(VxCommandComposites, AMidiEventIsItsFourBytes) {
  ScopedMemoryMgr mm;
  VxMidiEventEx e;
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  e.byType = 0x90;
  e.byChan = 3;
  e.abyData[0] = 60;
  e.abyData[1] = 100;
  e.abyData[2] = 7;  // not on the wire
  const std::vector<VxUInt8> want = {0x90, 3, 60, 100};
  EXPECT_EQ(want, Written(e));
  VxMidiEventEx before;
  // The target starts as AB everywhere, so a cut read that merely wrote zeros would be noticed,
  // which a zeroed target would hide.
  std::memset(static_cast<void*>(&before), 0xAB, sizeof before);
  std::function<bool(const VxMidiEventEx&)> same = [](const VxMidiEventEx& g) {
    // The third data byte must come back as 0, neither the 7 of the written event nor the AB of
    // the target: a successful read clears what the wire does not carry.
    return g.byType == 0x90 && g.byChan == 3 && g.abyData[0] == 60 && g.abyData[1] == 100 && g.abyData[2] == 0;
  };
  ExpectReadsBack(want, before, same);
}

// An effect's game-sync curve: its IDs, the game sync's type and the scaling widened from their
// bytes, then its points; a cut anywhere fails, keeps the target and leaves nothing allocated.
TEST(VxCommandComposites, AnEffectsGameSyncCurveCarriesItsIdsWidenedBytesAndPoints) {
  ScopedMemoryMgr mm;
  const VxRTPCGraphPoint points[2] = {{0.0f, -96.0f, VxCurveInterpolation_Linear}, {100.0f, 0.0f, VxCurveInterpolation_Linear}};
  VxVexloRTPCreg r;
  r.m_FXID = 0x00AA0003;
  r.RTPCID = 77;
  r.rtpcType = 2;
  r.paramID = 5;
  r.RTPCCurveID = 9;
  r.eScaling = 1;
  // r only borrows the local array, so there is nothing to free on the writing side. The array
  // that a read puts into got is a separate allocation.
  r.pArrayConversion = points;
  r.ulConversionArraySize = 2;
  Le le;
  // The header is five four-byte fields and a two-byte scaling, 22 bytes. With the point count (4)
  // and two points of 12 bytes each, the record has 50.
  le.Add<VxUInt32>(0x00AA0003).Add<VxUInt32>(77).Add<VxUInt32>(2).Add<VxUInt32>(5).Add<VxUInt32>(9).Add<VxUInt16>(1);
  le.Add<VxUInt32>(2);
  for (const VxRTPCGraphPoint& pt : points) le.Add<VxReal32>(pt.From).Add<VxReal32>(pt.To).Add<VxUInt32>((VxUInt32)pt.Interp);
  const std::vector<VxUInt8> want = le.m_bytes;
  EXPECT_EQ(want, Written(r));
  // ExpectReadsBack does not fit here: its complete read would leave the allocated points behind,
  // with no one to free them.
  for (size_t n = 0; n <= want.size(); ++n) {
    SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(want.size()) + " bytes");
    CommandDataSerializer s;
    s.Deserializing(want.data(), (VxUInt32)n);
    VxVexloRTPCreg got;
    got.rtpcAccum = 3;  // not on the wire: kept
    const bool ok = s.Get(got);
    if (n < want.size()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(nullptr, got.pArrayConversion);
      // The ID is one of the first fields, yet it must still be unset after any cut. With 40 bytes
      // the whole header and the first point are present, and even then the reader may not store
      // any of it.
      EXPECT_EQ(0u, got.RTPCID);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(0x00AA0003u, got.m_FXID);
    EXPECT_EQ(77u, got.RTPCID);
    EXPECT_EQ(2, got.rtpcType);
    EXPECT_EQ(3, got.rtpcAccum);
    EXPECT_EQ(5u, got.paramID);
    EXPECT_EQ(9u, got.RTPCCurveID);
    EXPECT_EQ(1, got.eScaling);
    ASSERT_EQ(2u, got.ulConversionArraySize);
    EXPECT_TRUE(got.pArrayConversion[1] == points[1]);
    // Reached once, for the complete input. The member points to const data, hence the cast before
    // the release.
    CommandDataSerializer::FreeArrayMem(const_cast<VxRTPCGraphPoint*>(got.pArrayConversion));
  }
}

}  // namespace vxtest

namespace vxtest {

// The music and object records the tool sends: an object with its bus flag, a track's clip (its
// times in ms first) and a stinger, each in its wire order; every cut refused, the target kept.
TEST(VxCommandComposites, ObjectsClipsAndStingersTravelInTheirWireOrder) {
  ScopedMemoryMgr mm;
  {
    SCOPED_TRACE("object with bus flag");
    VexloObjectIDext v{0x01020304, true};
    // Spelled byte by byte instead of through Le, so this expectation shows the wire order without
    // depending on the host's.
    const std::vector<VxUInt8> want = {0x04, 0x03, 0x02, 0x01, 1};
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VexloObjectIDext&)> same = [](const VexloObjectIDext& g) {
      return g.id == 0x01020304 && g.bIsBus;
    };
    ExpectReadsBack(want, VexloObjectIDext{0, false}, same);
  }
  {
    SCOPED_TRACE("track clip");
    VxTrackSrcInfo v;
    v.fBeginTrimOffset = 12.5;
    v.fEndTrimOffset = -3.0;
    v.fPlayAt = 1000.0;
    v.fSrcDuration = 2000.0;
    v.eventID = 7;
    v.sourceID = 900;
    v.uSubTrackIndex = 2;
    // Four doubles and three 32-bit numbers, 44 bytes. Unlike the rule and marker times in the
    // next test, these come back as the same doubles, so the sample rate plays no part here.
    const std::vector<VxUInt8> want = Le()
                                          .Add<VxReal64>(12.5)
                                          .Add<VxReal64>(-3.0)
                                          .Add<VxReal64>(1000.0)
                                          .Add<VxReal64>(2000.0)
                                          .Add<VxUInt32>(7)
                                          .Add<VxUInt32>(900)
                                          .Add<VxUInt32>(2)
                                          .m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxTrackSrcInfo&)> same = [](const VxTrackSrcInfo& g) {
      return g.fBeginTrimOffset == 12.5 && g.fEndTrimOffset == -3.0 && g.fPlayAt == 1000.0 && g.fSrcDuration == 2000.0 &&
             g.eventID == 7 && g.sourceID == 900 && g.uSubTrackIndex == 2;
    };
    ExpectReadsBack(want, VxTrackSrcInfo(), same);
  }
  {
    SCOPED_TRACE("stinger");
    CVxStinger v;
    v.m_triggerID = 11;
    v.m_segmentID = 22;
    v.m_uSyncPlayAt = 3;
    v.m_cueFilter = 44;
    v.m_iDontRepeatTime = -1;
    v.m_uSegmentLookAhead = 2;
    // Six fields of four bytes each, 24 in all. The -1 travels as FF FF FF FF and must be read
    // back as signed.
    const std::vector<VxUInt8> want =
        Le().Add<VxUInt32>(11).Add<VxUInt32>(22).Add<VxUInt32>(3).Add<VxUInt32>(44).Add<VxInt32>(-1).Add<VxUInt32>(2).m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const CVxStinger&)> same = [](const CVxStinger& g) {
      return g.m_triggerID == 11 && g.m_segmentID == 22 && g.m_uSyncPlayAt == 3 && g.m_cueFilter == 44 &&
             g.m_iDontRepeatTime == -1 && g.m_uSegmentLookAhead == 2;
    };
    ExpectReadsBack(want, CVxStinger(), same);
  }
}

// Music records in their wire order, times in ms on the wire. At 48 kHz a fade offset of 250 ms
// is 12000 samples and −10 ms is −480; a marker at 1500.5 ms is sample 72024. Every cut is
// refused with the target kept and nothing left allocated.
TEST(VxCommandComposites, MusicRulesPlaylistItemsAndMarkersTravelInMillisecondsAndAreKeptInSamples) {
  ScopedMemoryMgr mm;
  const VxUInt32 uOldRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  // Fixes the scale at 48 samples per millisecond. It has to be set before the first read, because
  // the expected sample values below are worked out for this rate.
  VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
  // The baseline for the leak checks, taken before any block has read a record.
  const VxInt64 blocksBefore = BlocksInUse();
  {
    SCOPED_TRACE("track transition rule");
    const std::vector<VxUInt8> want = Le()
                                          .Add<VxInt32>(250)   // source fade offset, ms
                                          .Add<VxInt32>(1000)  // source fade time, ms
                                          .Add<VxUInt32>(4)    // source curve
                                          .Add<VxUInt32>(3)    // sync type
                                          .Add<VxUInt32>(0xCAFE)
                                          .Add<VxInt32>(-10)
                                          .Add<VxInt32>(20)
                                          .Add<VxUInt32>(1)
                                          .m_bytes;
    // The fade offsets are converted but the fade times are not: 250 becomes 250 * 48 = 12000 and
    // -10 becomes -480, while 1000 and 20 stay in milliseconds.
    std::function<bool(const VxMusicTrackTransRule&)> same = [](const VxMusicTrackTransRule& g) {
      return g.iSrcFadeOffset == 12000 && g.iSrcFadeTimeMs == 1000 && g.eSrcFadeCurve == 4 && g.eSyncType == 3 &&
             g.uCueFilterHash == 0xCAFE && g.iDestFadeOffset == -480 && g.iDestFadeTimeMs == 20 && g.eDestFadeCurve == 1;
    };
    ExpectReadsBack(want, VxMusicTrackTransRule(), same);
    // Read once more because ExpectReadsBack keeps its target to itself. Writing this one back
    // divides the offsets again: 12000 / 48 = 250.
    VxMusicTrackTransRule r;
    CommandDataSerializer s;
    s.Deserializing(want.data(), (VxUInt32)want.size());
    ASSERT_TRUE(s.Get(r));
    EXPECT_EQ(want, Written(r));  // samples written back as the ms they came from
  }
  {
    SCOPED_TRACE("playlist item");
    VxMusicRanSeqPlaylistItem v;
    v.m_SegmentID = 0;
    v.m_playlistItemID = 77;
    v.m_NumChildren = 3;
    v.m_wAvoidRepeatCount = 2;
    v.m_Weight = 50000;
    v.m_bIsShuffle = false;
    v.m_bIsUsingWeight = true;
    v.m_eRSType = RSType_StepRandom;
    v.m_Loop = -1;
    v.m_LoopMin = 2;
    v.m_LoopMax = 5;
    // Widths are mixed without padding, 30 bytes in all: the repeat count and the three loop
    // values take two bytes, the flags one, and the enum four. The weight therefore starts at
    // offset 14.
    const std::vector<VxUInt8> want = Le()
                                          .Add<VxUInt32>(0)
                                          .Add<VxUInt32>(77)
                                          .Add<VxUInt32>(3)
                                          .Add<VxUInt16>(2)
                                          .Add<VxUInt32>(50000)
                                          .Add<VxUInt8>(0)
                                          .Add<VxUInt8>(1)
                                          .Add<VxUInt32>(3)
                                          .Add<VxInt16>(-1)
                                          .Add<VxInt16>(2)
                                          .Add<VxInt16>(5)
                                          .m_bytes;
    EXPECT_EQ(want, Written(v));
    std::function<bool(const VxMusicRanSeqPlaylistItem&)> same = [](const VxMusicRanSeqPlaylistItem& g) {
      return g.m_SegmentID == 0 && g.m_playlistItemID == 77 && g.m_NumChildren == 3 && g.m_wAvoidRepeatCount == 2 &&
             g.m_Weight == 50000 && !g.m_bIsShuffle && g.m_bIsUsingWeight && g.m_eRSType == RSType_StepRandom &&
             g.m_Loop == -1 && g.m_LoopMin == 2 && g.m_LoopMax == 5;
    };
    ExpectReadsBack(want, VxMusicRanSeqPlaylistItem(), same);
  }
  {
    SCOPED_TRACE("marker");
    // The length field is 4 for a name of three letters because it counts the closing zero. The
    // text starts after 4 + 8 + 4 = 16 bytes.
    const std::vector<VxUInt8> want =
        Le().Add<VxUInt32>(9).Add<VxReal64>(1500.5).Add<VxUInt32>(4).Add<char>('E').Add<char>('n').Add<char>('d').Add<char>(0).m_bytes;
    VxMusicMarkerVexlo got;
    CommandDataSerializer s;
    s.Deserializing(want.data(), (VxUInt32)want.size());
    ASSERT_TRUE(s.Get(got));
    EXPECT_EQ(9u, got.id);
    // 1500.5 * 48 = 72024 exactly, so writing the marker back below restores the same double.
    EXPECT_EQ(72024u, got.uPosition);
    ASSERT_NE(nullptr, got.pszName);
    EXPECT_STREQ("End", got.pszName);
    // The name is not copied: the marker points into the input buffer, which must outlive it. For
    // the same reason there is nothing to free afterwards.
    EXPECT_EQ(reinterpret_cast<const char*>(want.data()) + 16, got.pszName);  // in place
    EXPECT_EQ(want, Written(got));
    std::function<bool(const VxMusicMarkerVexlo&)> same = [](const VxMusicMarkerVexlo& g) {
      return g.id == 9 && g.uPosition == 72024 && g.pszName && std::strcmp(g.pszName, "End") == 0;
    };
    ExpectReadsBack(want, VxMusicMarkerVexlo(), same);
  }
  {
    SCOPED_TRACE("transition rule");
    // 98 bytes with two variable-length lists in front, so the offset of each later field depends
    // on both counts. Neighbouring flags mostly differ (1, 0, 1 and then 0, 1) so that a swapped
    // pair is caught.
    std::vector<VxUInt8> want = Le().Add<VxUInt32>(2).Add<VxUInt32>(10).Add<VxUInt32>(20)  // sources
                                    .Add<VxUInt32>(1).Add<VxUInt32>(30)                    // destinations
                                    .Add<VxInt32>(-10).Add<VxInt32>(500).Add<VxUInt32>(4)  // source fade (ms)
                                    .Add<VxUInt32>(7).Add<VxUInt32>(0x1234).Add<VxUInt8>(1)
                                    .Add<VxInt32>(250).Add<VxInt32>(100).Add<VxUInt32>(1)  // destination fade
                                    .Add<VxUInt32>(0x5678).Add<VxUInt32>(99).Add<VxUInt16>(2).Add<VxUInt16>(3)
                                    .Add<VxUInt8>(1).Add<VxUInt8>(0).Add<VxUInt8>(1).Add<VxUInt32>(555)
                                    .Add<VxInt32>(1).Add<VxInt32>(2).Add<VxUInt32>(3)  // transition fade-in
                                    .Add<VxInt32>(4).Add<VxInt32>(5).Add<VxUInt32>(6)  // transition fade-out
                                    .Add<VxUInt8>(0).Add<VxUInt8>(1)
                                    .m_bytes;
    for (size_t n = 0; n <= want.size(); ++n) {
      SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(want.size()) + " bytes");
      CommandDataSerializer s;
      s.Deserializing(want.data(), (VxUInt32)n);
      VxVexloMusicTransitionRule r;
      const bool ok = s.Get(r);
      if (n < want.size()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(nullptr, r.pSrcIDs);
        // A cut after 16 bytes shows why this matters: the source list is complete and the
        // destination count is known, but its ID is missing. The source list read by then must be
        // gone again when Get returns.
        EXPECT_EQ(blocksBefore, BlocksInUse());  // the ID lists of a cut rule are freed
        continue;
      }
      ASSERT_TRUE(ok);
      // The counts are asserted, not just expected, because the lines below index the lists.
      ASSERT_EQ(2u, r.uNumSrc);
      EXPECT_EQ(10u, r.pSrcIDs[0]);
      EXPECT_EQ(20u, r.pSrcIDs[1]);
      ASSERT_EQ(1u, r.uNumDest);
      EXPECT_EQ(30u, r.pDestIDs[0]);
      // Kept in ms: the container converts when it takes the rules.
      EXPECT_EQ(-10, r.srcFade.iFadeOffsetMs);
      EXPECT_EQ(500, r.srcFade.transitionTime);
      EXPECT_EQ(4u, r.srcFade.eFadeCurve);
      EXPECT_EQ(7u, r.eSrcSyncType);
      EXPECT_EQ(0x1234u, r.uSrcCueFilterHash);
      EXPECT_TRUE(r.bSrcPlayPostExit);
      EXPECT_EQ(250, r.destFade.iFadeOffsetMs);
      EXPECT_EQ(0x5678u, r.uDestCueFilterHash);
      EXPECT_EQ(99u, r.uDestJumpToID);
      EXPECT_EQ(2u, r.eDestJumpToType);
      EXPECT_EQ(3u, r.eDestEntryType);
      EXPECT_TRUE(r.bDestPlayPreEntry);
      EXPECT_FALSE(r.bDestMatchSourceCueName);
      EXPECT_TRUE(r.bHasTransObject);
      EXPECT_EQ(555u, r.transSegmentID);
      EXPECT_EQ(1, r.transFadeIn.iFadeOffsetMs);
      EXPECT_EQ(6u, r.transFadeOut.eFadeCurve);
      EXPECT_FALSE(r.bTransPlayPreEntry);
      EXPECT_TRUE(r.bTransPlayPostExit);
      // Must come before the two releases, since writing the rule reads both ID lists. The offsets
      // were never converted, so they go out just as they came in.
      EXPECT_EQ(want, Written(r));
      // After a complete read the rule's holder owns both lists, and each is released separately.
      CommandDataSerializer::FreeArrayMem(const_cast<VxUInt32*>(r.pSrcIDs));
      CommandDataSerializer::FreeArrayMem(const_cast<VxUInt32*>(r.pDestIDs));
    }
  }
  // Covers all four records at once, including the complete reads, which the check inside the loop
  // above does not reach.
  EXPECT_EQ(blocksBefore, BlocksInUse());
  // The rate is a global shared with other tests in the same process, so the old value is put
  // back.
  VxAudioLibSettings::g_pipelineCoreFrequency = uOldRate;
}

}  // namespace vxtest
