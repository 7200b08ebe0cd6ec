// The monitor's notifications: each item's type, exact size and fields read back through a
// recording sink, against layouts built here byte by byte; filtering by the sinks' type masks;
// the game-object name table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPlayHistory.h"
#include "soundengine/VxExternalSourceArray.h"
#include "stream/VxStreamTypes.h"
#include "support/ByteBuilder.h"
#include "support/MonitorTestSupport.h"

using namespace VxMonitorData;
using vxtest::ByteBuilder;
using vxtest::Bytes;
using vxtest::MonitorScope;
using vxtest::ReadU32;
using vxtest::ReadU64;
using vxtest::RecordingSink;

namespace {

// A sink registered for a mask; Take dispatches and hands over what it received since.
struct Watcher {
  // The dispatch before Clear flushes items that were already queued or that the registration
  // caused. With a mask of all types they would otherwise turn up in the first Take and upset the
  // item counts.
  Watcher(MonitorScope& io_monitor, VxUInt64 in_uMask) : monitor(io_monitor) {
    monitor->Register(&sink, in_uMask);
    monitor->DispatchNotification();
    sink.Clear();
  }
  // Takes the sink off while it still exists, since members are destroyed after this body. The
  // MonitorScope has to outlive the watcher, so tests declare it first.
  ~Watcher() { monitor->Unregister(&sink); }
  // Returns the raw items in the order the sink holds them. They are copied out before Clear, so
  // the result stays valid across later posts and dispatches.
  std::vector<Bytes> Take() {
    monitor->DispatchNotification();
    std::vector<Bytes> out = sink.Items();
    sink.Clear();
    return out;
  }
  MonitorScope& monitor;
  RecordingSink sink;
};

// The item header: type, sub-kind, two zero bytes (the writer clears them).
ByteBuilder Header(VxUInt8 in_type, VxUInt8 in_subKind = 0) {
  // Four bytes in all, so the fields appended by the tests start at offset 4. The offsets named in
  // these tests count from the start of the header.
  ByteBuilder b;
  b.U8(in_type).U8(in_subKind).U8(0).U8(0);
  return b;
}

// The custom parameter as it lies in items: array pointer, value (16 bytes), reserved word.
void AppendCustom(ByteBuilder& io_b, const VxCustomParamType& in_custom) {
  // The pointer is widened to 64 bits, so the block is 8 + 8 + 4 = 20 bytes whatever the pointer
  // size of the platform.
  io_b.Raw((VxUInt64)(uintptr_t)in_custom.pExternalSrcs).U64(in_custom.customParam).U32(in_custom.ui32Reserved);
}

// A custom parameter with different bytes throughout, so that a shifted, swapped or shortened
// field shows in the comparison. The array pointer is made up and leads to no array: it may be
// copied as a number but not followed.
VxCustomParamType SomeCustom() {
  VxCustomParamType c;
  c.pExternalSrcs = reinterpret_cast<VxExternalSourceArray*>((uintptr_t)0x1122334455667788ULL);
  c.customParam = 0xA1A2A3A4A5A6A7A8ULL;
  c.ui32Reserved = 0xB1B2B3B4u;
  return c;
}

// A history of in_uCount levels with positions 100 + i (the 32 stored ones).
VxCntrHistArray SomeHistory(VxUInt32 in_uCount) {
  VxCntrHistArray h;
  // The count is stored as given, even above the 32 levels the array holds. The clamping tests
  // depend on that: 40 stays 40 here while 32 positions are filled.
  h.uiArraySize = in_uCount;
  // A count of 3 gives 100, 101, 102 and then zeros; 40 gives 100 to 131.
  for (VxUInt32 i = 0; i < VxCntrHistArray::kMaxLevels; ++i) h.aCntrHist[i] = (VxUInt16)(i < in_uCount ? 100 + i : 0);
  return h;
}
// The stored count and the number of filled levels are separate because item types differ: object
// items clamp 40 to 32, marker items keep 40. Either way the block is 4 + 32 * 2 = 68 bytes.
void AppendHistory(ByteBuilder& io_b, VxUInt32 in_uStoredCount, VxUInt32 in_uLevels) {
  io_b.U32(in_uStoredCount);
  for (VxUInt32 i = 0; i < 32; ++i) io_b.Raw((VxUInt16)(i < in_uLevels ? 100 + i : 0));
}

// Copies in_item with the bytes that no field covers overwritten by those of in_expected, so that
// a comparison ignores them.
Bytes MaskUncovered(Bytes in_item, const Bytes& in_expected, std::vector<std::pair<size_t, size_t>> in_holes) {
  // A hole is half open: {113, 116} covers bytes 113, 114 and 115. The loop stops at the end of
  // the shorter buffer, and the length of the item is left alone, so an item of the wrong size
  // still compares unequal.
  for (auto h : in_holes)
    for (size_t i = h.first; i < h.second && i < in_item.size() && i < in_expected.size(); ++i) in_item[i] = in_expected[i];
  return in_item;
}

}  // namespace

// ---- Sizes and types of every notification ------------------------------------------------------

TEST(VxMonitorNotifications, EachNotificationQueuesOneItemOfItsTypeSizeAndSubKind) {
  MonitorScope monitor(65536);
  // Watching all types means that a notification which queued a second item of another type would
  // fail the count of one below.
  Watcher w(monitor, ~0ULL);
  const VxCustomParamType custom = SomeCustom();
  const VxCntrHistArray hist = SomeHistory(3);
  struct Case {
    const char* name;
    std::function<void()> post;
    VxUInt8 type;
    size_t size;
    VxUInt8 subKind;
  };
  // Variable items are a fixed part plus their tail. A bank item has 22 bytes, and "Init" adds
  // five with its terminator, 27. The pool name "Media" takes six UTF-16 units after 10 bytes, 22.
  // Plug-in data is 36 + 5 = 41. Types 35 and 43 occur with both sub-kinds, which is how their two
  // layouts are told apart.
  const std::vector<Case> cases = {
      {"ObjectNotif", [&] { VxMonitor::Monitor_ObjectNotif(1, 2, custom, 12, hist, 3, false); }, 1, 124, 0},
      {"ObjectBusNotif", [] { VxMonitor::Monitor_ObjectBusNotif(2, 44, 9); }, 1, 124, 0},
      {"StateChanged", [] { VxMonitor::Monitor_StateChanged(1, 2, 3); }, 2, 16, 0},
      {"ParamChanged", [] { VxMonitor::Monitor_ParamChanged(100, 5, true, 7); }, 3, 24, 0},
      {"BankNotifNoName", [] { VxMonitor::Monitor_BankNotif(1, 2, 501, 4); }, 4, 22, 0},
      {"BankNotifName", [] { VxMonitor::Monitor_BankNotif(1, 2, 501, 4, "Init"); }, 4, 27, 0},
      {"EventTriggered", [&] { VxMonitor::Monitor_EventTriggered(1, 2, 3, custom); }, 5, 40, 0},
      {"ActionDelayed", [&] { VxMonitor::Monitor_ActionDelayed(1, 2, 3, 250, custom); }, 6, 44, 0},
      {"ActionTriggered", [&] { VxMonitor::Monitor_ActionTriggered(1, 2, 3, custom); }, 7, 40, 0},
      {"BusNotification", [] { VxMonitor::Monitor_BusNotification(1, BusNotif_FxBypass, true, 2); }, 8, 16, 0},
      {"SetParam", [] { VxMonitor::Monitor_SetParamNotif_Float(102, 1, false, 2, 0.5f, 1, 300); }, 9, 36, 0},
      {"ObjRegistration", [] { VxMonitor::Monitor_ObjectRegistration(0x11, 42, "Hero", true); }, 12, 21, 0},
      {"PathEvent", [] { VxMonitor::Monitor_PathEvent(1, 2, PathEvent_Start, 3); }, 13, 20, 0},
      {"SwitchChanged", [] { VxMonitor::Monitor_SwitchChanged(1, 2, 3); }, 14, 20, 0},
      {"PoolName", [] { VxMonitor::Monitor_SetPoolName(3, L"Media"); }, 17, 22, 0},
      {"Markers", [&] { VxMonitor::Monitor_MarkersNotif(1, 2, custom, 27, hist, "Cue"); }, 25, 118, 0},
      {"PrepareNotif", [] { VxMonitor::Monitor_PrepareNotif(601, 1, 2, 0, 3); }, 28, 24, 0},
      {"EventPrepared", [] { VxMonitor::Monitor_EventPrepared(1, 2); }, 32, 12, 0},
      {"GameSync", [] { VxMonitor::Monitor_GameSync(1, 2, true, 1); }, 33, 20, 0},
      {"MusicSwitch", [] { VxMonitor::Monitor_MusicSwitchTransNotif(1, 2, 803, 1, 2, 3, 4, 5, 6, 7, 8, 9); }, 35, 56, 0},
      {"MusicTrack", [] { VxMonitor::Monitor_MusicTrackTransNotif(1, 2, 811, 1, 2, 3, 4, 5); }, 35, 56, 0},
      {"MusicPlaylist", [] { VxMonitor::Monitor_MusicPlaylistTransNotif(1, 2, 820, 1, 2, 3, 4, 5); }, 35, 56, 0},
      {"MusicSelect", [] { VxMonitor::Monitor_MusicPlaylistGameSelectNotif(1, 2, 830, 3, 4, true, 5, false); }, 35, 32, 1},
      {"PluginData", [] { const char d[5] = "abcd"; VxMonitor::Monitor_PluginSendData(d, 5, 1, 0, 2, 3, 4, false); }, 36,
       41, 0},
      {"MidiTarget", [] { VxMonitor::Monitor_MidiTargetNotif(1, 2, 809, 3, 4, -5); }, 43, 32, 0},
      {"EndOfFrame", [] { VxMonitor::Monitor_EndOfFrame(1, 2); }, 47, 20, 0},
      {"ExternalSource", [] { VxMonitor::Monitor_ExternalSourceData(1, 2, 3, "a.wav"); }, 37, 34, 0},
      {"Dialogue", [] { const VxUInt32 path[2] = {7, 8};
                        // The path array dies when the lambda returns, before Take dispatches, so
                        // posting has to copy it into the item. Two entries make 36 + 2 * 4 = 44
                        // bytes.
                        VxMonitor::Monitor_Dialogue(MonitorDataResolveDialogue, 1, 2, 2, path, 3, 10000, 0, false, 4, 5); },
       34, 44, 0},
      {"MidiEvent", [] { VxMidiEventEx e{}; VxMonitor::Monitor_MidiEvent(e, 1, 2, 3); }, 43, 32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Posting and taking alternate, so an item can be matched to its case and a failure in one
    // does not shift the next.
    c.post();
    const auto items = w.Take();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][0], c.type);
    EXPECT_EQ(items[0][1], c.subKind);
    EXPECT_EQ(items[0].size(), c.size);
    // The size the readers derive from the content agrees (the queue stores no sizes).
    EXPECT_EQ(RealSizeof(*reinterpret_cast<const MonitorDataItem*>(items[0].data())), c.size);
  }
}

// ---- Field layouts ----------------------------------------------------------------------------

TEST(VxMonitorNotifications, EventAndActionItemsCarryTheirFieldsAndTheCustomParameter) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataEventTriggered) | TypeBit(MonitorDataActionDelayed) |
                         TypeBit(MonitorDataActionTriggered));
  const VxCustomParamType custom = SomeCustom();
  VxMonitor::Monitor_EventTriggered(0x01020304u, 0x0A0B0C0Du, 0x1112131415161718ULL, custom);
  VxMonitor::Monitor_ActionDelayed(7, 0x55u, 0x99ULL, -3, custom);
  VxMonitor::Monitor_ActionTriggered(8, 0x66u, VX_INVALID_GAME_OBJECT, VxCustomParamType());
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 3u);

  // The layout is packed: the 64-bit game object lies at offset 12, not rounded up to 16. The
  // custom parameter follows at 20 and ends the item at 40.
  ByteBuilder ev = Header(MonitorDataEventTriggered);
  ev.U32(0x01020304u).U32(0x0A0B0C0Du).U64(0x1112131415161718ULL);
  AppendCustom(ev, custom);
  EXPECT_EQ(items[0], ev.b);

  ByteBuilder delayed = Header(MonitorDataActionDelayed);
  delayed.U32(7).U32(0x55u).U64(0x99ULL);
  AppendCustom(delayed, custom);
  // The delay is appended after the custom parameter, at offset 40, which makes this item 44 bytes
  // against the 40 of a triggered action. It is signed, and -3 comes through unchanged.
  delayed.I32(-3);
  EXPECT_EQ(items[1], delayed.b);

  ByteBuilder triggered = Header(MonitorDataActionTriggered);
  // The invalid game object is all 64 bits set. Writing it as a 32-bit value would move the custom
  // parameter by four bytes.
  triggered.U32(8).U32(0x66u).U64(~0ULL);
  AppendCustom(triggered, VxCustomParamType());
  EXPECT_EQ(items[2], triggered.b);
}

TEST(VxMonitorNotifications, ActionItemsForActionZeroAreNotQueued) {
  MonitorScope monitor(8192);
  Watcher w(monitor, ~0ULL);
  // The second argument is the action ID. Zero stops both notifications although all types are
  // watched, so the empty result comes from the ID and not from the mask.
  VxMonitor::Monitor_ActionDelayed(1, 0, 2, 10, VxCustomParamType());
  VxMonitor::Monitor_ActionTriggered(1, 0, 2, VxCustomParamType());
  EXPECT_TRUE(w.Take().empty());
}

TEST(VxMonitorNotifications, ObjectNotificationLayoutClampsTheHistoryCount) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataObject));
  const VxCustomParamType custom = SomeCustom();
  struct Case {
    VxUInt32 levels;
    VxUInt32 stored;
  };
  // Covers no level, a few, exactly the capacity, and more than the capacity. In the last case the
  // count is written as 32, so a reader that trusts it stays inside the 32 positions.
  for (Case c : {Case{0, 0}, Case{5, 5}, Case{32, 32}, Case{40, 32}}) {
    SCOPED_TRACE(c.levels);
    VxMonitor::Monitor_ObjectNotif(0x10u, 0x2000000000000001ULL, custom, 13, SomeHistory(c.levels), 0x77u, true, -250,
                                   0x88u);
    const auto items = w.Take();
    ASSERT_EQ(items.size(), 1u);
    ByteBuilder e = Header(MonitorDataObject);
    // The history count lies at 20, the positions at 24 to 87 and the custom parameter at 88 to
    // 107. The flag at 112 is one byte before a 4-byte field at 116, which leaves the three bytes
    // masked below.
    e.U32(0x10u).U64(0x2000000000000001ULL).U32(13);
    AppendHistory(e, c.stored, c.levels);
    AppendCustom(e, custom);
    e.U32(0x77u).U8(1).U8(0).U8(0).U8(0).I32(-250).U32(0x88u);
    ASSERT_EQ(e.b.size(), 124u);
    EXPECT_EQ(MaskUncovered(items[0], e.b, {{113, 116}}), e.b);
  }
}

TEST(VxMonitorNotifications, BusNotificationIsZeroedBesidesItsFields) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataObject));
  // A first item leaves non-zero bytes in the queue that a later one may reuse.
  VxMonitor::Monitor_ObjectNotif(0xFFFFFFFFu, ~0ULL, SomeCustom(), 0xFFFFFFFFu, SomeHistory(40), ~0u, true, -1, ~0u);
  // Drains the first item, whose content doesn't matter, so that its place in the queue becomes
  // free before the bus item is written.
  w.Take();
  VxMonitor::Monitor_ObjectBusNotif(0x33ULL, 44, 0x1234u);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  // Starts from zeros and sets just the fields a bus notification has. Offset 4, the custom
  // parameter and the history have to stay zero, or bytes of the earlier item would show through.
  Bytes e(124, 0);
  e[0] = MonitorDataObject;
  const VxUInt64 go = 0x33ULL;
  const VxUInt32 reason = 44, bus = 0x1234u;
  std::memcpy(&e[8], &go, 8);
  std::memcpy(&e[16], &reason, 4);
  std::memcpy(&e[108], &bus, 4);
  e[112] = 1;
  // Compared without a mask, unlike the object notification: here bytes 113 to 115 must be zero
  // too.
  EXPECT_EQ(items[0], e);
}

TEST(VxMonitorNotifications, MarkerKeepsTheHistoryCountAndCopiesItsLabel) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataMarkers));
  VxMonitor::Monitor_MarkersNotif(3, 4, VxCustomParamType(), 27, SomeHistory(40), "Drop");
  VxMonitor::Monitor_MarkersNotif(3, 4, VxCustomParamType(), 27, SomeHistory(1), nullptr);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 2u);
  ByteBuilder e = Header(MonitorDataMarkers);
  e.U32(3).U64(4).U32(27);
  AppendHistory(e, 40, 40);  // unchanged count
  AppendCustom(e, VxCustomParamType());
  // A zero word at 108, then the label length in 16 bits at 112. "Drop" counts 5 with its
  // terminator, so the label starts at 114.
  e.U32(0).Raw((VxUInt16)5);
  for (char ch : std::string("Drop")) e.U8((VxUInt8)ch);
  e.U8(0);
  EXPECT_EQ(items[0], e.b);
  // A null label still queues the item: it ends after a zero length, with no terminator byte.
  EXPECT_EQ(items[1].size(), 114u);
  EXPECT_EQ(items[1][112] | (items[1][113] << 8), 0);
}

TEST(VxMonitorNotifications, ParameterStateAndBankItemsPlaceTheirFields) {
  MonitorScope monitor(8192);
  // One watcher for all types receives the nine items in the order they were posted, so the index
  // of an item is the position of its call above.
  Watcher w(monitor, ~0ULL);
  VxMonitor::Monitor_StateChanged(11, 12, 13);
  VxMonitor::Monitor_SwitchChanged(21, 22, VX_INVALID_GAME_OBJECT);
  VxMonitor::Monitor_ParamChanged(106, 31, true, 32);
  VxMonitor::Monitor_SetParamNotif_Float(103, 41, false, 42, -6.5f, 2, 1500);
  VxMonitor::Monitor_BusNotification(51, BusNotif_FxBypass, true, 0x1203);
  VxMonitor::Monitor_BankNotif(61, 62, 503, 63, "Music");
  VxMonitor::Monitor_GameSync(71, 72, true, 1);
  VxMonitor::Monitor_PrepareNotif(604, 81, 82, 0, 83);
  VxMonitor::Monitor_EventPrepared(91, 2);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0], Header(2).U32(11).U32(12).U32(13).b);
  EXPECT_EQ(items[1], Header(14).U32(21).U32(22).U64(~0ULL).b);
  {
    // The game object, last in the call, is written second and takes 64 bits, which puts the ID at
    // 16 and the flag at 20. Bytes 21 to 23 have no field.
    const Bytes e = Header(3).U32(106).U64(32).U32(31).U8(1).U8(0).U8(0).U8(0).b;
    EXPECT_EQ(MaskUncovered(items[2], e, {{21, 24}}), e);
  }
  {
    const Bytes e = Header(9).U32(103).U64(42).U32(41).U8(0).U8(0).U8(0).U8(0).F32(-6.5f).U32(2).I32(1500).b;
    EXPECT_EQ(MaskUncovered(items[3], e, {{21, 24}}), e);
  }
  {
    const Bytes e = Header(8).U32(51).U32(BusNotif_FxBypass).U8(1).U8(0x03).U8(0).U8(0).b;  // index: low 8 bits
    EXPECT_EQ(MaskUncovered(items[4], e, {{14, 16}}), e);
  }
  {
    ByteBuilder e = Header(4);
    // The order differs from the call: the third argument, 503, comes first, then the other three
    // numbers. The length 6 counts "Music" and its terminator.
    e.U32(503).U32(61).U32(62).U32(63).Raw((VxUInt16)6);
    for (char ch : std::string("Music")) e.U8((VxUInt8)ch);
    e.U8(0);
    EXPECT_EQ(items[5], e.b);
  }
  {
    const Bytes e = Header(33).U32(71).U32(72).U32(1).U8(1).U8(0).U8(0).U8(0).b;
    EXPECT_EQ(MaskUncovered(items[6], e, {{17, 20}}), e);
  }
  EXPECT_EQ(items[7], Header(28).U32(604).U32(81).U32(82).U32(0).U32(83).b);
  EXPECT_EQ(items[8], Header(32).U32(91).U32(2).b);
}

TEST(VxMonitorNotifications, MusicRecordsPlaceTheirValuesByKind) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataMusic) | TypeBit(MonitorDataMidi));
  VxMonitor::Monitor_MusicSwitchTransNotif(1, 2, 803, 10, 11, 12, 13, 14, 15, 16, 17, -18);
  VxMonitor::Monitor_MusicTrackTransNotif(1, 2, 811, 20, 21, 22, 23, -24);
  VxMonitor::Monitor_MusicPlaylistTransNotif(1, 2, 820, 30, 31, 32, 33, 34);
  VxMonitor::Monitor_MidiTargetNotif(1, 2, 810, 40, 41, -42);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 4u);
  // Music transitions share one 56-byte layout. The vector fills offsets 20 to 40 and needs
  // exactly six entries, or the signed word at 44 and the two after it would move.
  auto music = [](VxUInt32 reason, std::vector<VxUInt32> w20to40, VxInt32 t, VxUInt32 w48, VxUInt32 w52) {
    ByteBuilder e = Header(MonitorDataMusic);
    e.U32(1).U64(2).U32(reason);
    for (VxUInt32 v : w20to40) e.U32(v);
    e.I32(t).U32(w48).U32(w52);
    return e.b;
  };
  // The last argument, -18, goes to offset 44, ahead of 16 and 17, which follow at 48 and 52.
  EXPECT_EQ(items[0], music(803, {10, 11, 12, 13, 14, 15}, -18, 16, 17));
  // Track: 20 zero, 24 A, 28 C, 32 D, 36 B, 40 zero.
  EXPECT_EQ(items[1], music(811, {0, 20, 22, 23, 21, 0}, -24, 0, 0));
  // Playlist: 20 A, 24 B, 28 and 32 zero, 36 C, 40 D.
  EXPECT_EQ(items[2], music(820, {30, 31, 0, 0, 32, 33}, 34, 0, 0));
  EXPECT_EQ(items[3], Header(MonitorDataMidi).U32(1).U64(2).U32(810).U32(40).U32(41).I32(-42).b);
}

TEST(VxMonitorNotifications, DialogueExternalSourceAndMidiEventLayouts) {
  MonitorScope monitor(8192);
  Watcher w(monitor, ~0ULL);
  const VxUInt32 path[3] = {0x11, 0x22, 0x33};
  VxMonitor::Monitor_Dialogue(MonitorDataResolveDialogue, 0x100, 0x200, 3, path, 0xA, 4321, 5000, true, 0xB, 0xC);
  VxMonitor::Monitor_Dialogue(MonitorDataResolveDialogue, 0, 0x200, 3, path, 0xA, 1, 2, true, 0xB, 0xC);  // nothing
  VxMonitor::Monitor_ExternalSourceData(9, 0x55, 0x66, "v\xc3\xa9.opus");  // UTF-8 in, UTF-16 out
  VxMonitor::Monitor_ExternalSourceData(9, 0x55, 0x66, nullptr);
  VxMidiEventEx midi{};
  midi.byType = 0x90;
  midi.byChan = 2;
  midi.abyData[0] = 60;
  midi.abyData[1] = 100;
  VxMonitor::Monitor_MidiEvent(midi, 0x77, 0x88, 0x99);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 4u);
  {
    // Path length and the ID after it come first, then two 16-bit numbers at 20 and 22 and the
    // flag at 24. The path itself starts at 36, so three entries end the item at 48.
    const Bytes e = Header(MonitorDataResolveDialogue).U32(0x100).U32(0x200).U32(3).U32(0xA).Raw((VxUInt16)4321)
                        .Raw((VxUInt16)5000).U8(1).U8(0).U8(0).U8(0).U32(0xB).U32(0xC).U32(0x11).U32(0x22).U32(0x33).b;
    EXPECT_EQ(MaskUncovered(items[0], e, {{25, 28}}), e);
  }
  {
    ByteBuilder e = Header(MonitorDataExternalSource);
    // The length counts UTF-16 units, not the bytes passed in: the name has 8 UTF-8 bytes before
    // its terminator, but 7 units, so 8 with the zero.
    e.U64(0x55).U32(0x66).U32(9).Raw((VxUInt16)8);
    for (VxUInt16 u : {0x76, 0xE9, 0x2E, 0x6F, 0x70, 0x75, 0x73, 0}) e.Raw(u);
    EXPECT_EQ(items[1], e.b);
    // A null name still makes an item, which ends after its length field at 22 bytes. Null pool
    // names, in contrast, queue nothing.
    EXPECT_EQ(items[2].size(), 22u);
  }
  {
    ByteBuilder e = Header(MonitorDataMidi, 1);
    // Type, channel, two padding bytes, then the parameters: note and velocity.
    e.U8(0x90).U8(2).U8(0).U8(0).U8(60).U8(100);
    // Fills the event up to offset 16, where the 64-bit value starts. The event was
    // value-initialised, so the parameter bytes left unset are zero.
    for (int i = 0; i < 6; ++i) e.U8(0);
    e.U64(0x77).U32(0x88).U32(0x99);
    EXPECT_EQ(items[3], e.b);
  }
}

TEST(VxMonitorNotifications, EndOfFrameCarriesBothTickCounts) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataEndFrame));
  // The first count needs more than 32 bits, so a value cut to 32 bits on the way would be seen.
  VxMonitor::Monitor_EndOfFrame(0x0000001234567890LL, 77);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], Header(MonitorDataEndFrame).Raw((VxInt64)0x0000001234567890LL).Raw((VxInt64)77).b);
}

TEST(VxMonitorNotifications, PluginDataIsCopiedAfterItsContext) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataPlugin));
  const VxUInt8 data[3] = {0xDE, 0xAD, 0x01};
  VxMonitor::Monitor_PluginSendData(data, 3, 0x10, PluginContext_Bus, 0x20, ~0u, 0, true);
  VxMonitor::Monitor_PluginSendData(data, 0, 0x10, PluginContext_Bus, 0x20, ~0u, 0, true);  // nothing
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 1u);
  // The context and the size field fill 36 bytes, with the size at 32 and the data right behind
  // it. The game object takes 64 bits at 12, the flag lies at 28, and 29 to 31 are uncovered.
  const Bytes e = Header(MonitorDataPlugin).U32(0x10).U32(1).U64(0x20).U32(~0u).U32(0).U8(1).U8(0).U8(0).U8(0)
                      .U32(3).U8(0xDE).U8(0xAD).U8(0x01).b;
  EXPECT_EQ(MaskUncovered(items[0], e, {{29, 32}}), e);
}

// A plug-in data size or a dialogue path length whose item size would not fit 32 bits is refused
// with code 99 before any size is computed. The sizes chosen make the wrapped total 0..3 bytes:
// computed without the check, it would look like a harmless empty item and nothing would say so.
TEST(VxMonitorNotifications, SizesThatWouldWrapTheItemSizeReportCode99) {
  MonitorScope monitor(8192);
  // The error type has to be in the mask as well, or the reports of code 99 would not reach the
  // sink.
  Watcher w(monitor, TypeBit(MonitorDataPlugin) | TypeBit(MonitorDataResolveDialogue) | TypeBit(MonitorDataMessage));
  const VxUInt8 data[4] = {1, 2, 3, 4};  // never read: the sizes below are refused first
  const VxUInt32 path[2] = {7, 8};
  struct Case {
    const char* name;
    std::function<void()> post;
    VxUInt32 reported;  // the size argument of code 99
  };
  // With 36 fixed bytes, 0xFFFFFFDC + 36 is 2^32 and wraps to 0; 0xFFFFFFDF wraps to 3. The third
  // size makes 0x80000000, one above the largest signed 32-bit value. Path entries take four
  // bytes: 0x3FFFFFF7 * 4 + 36 is 2^32, and 0xBFFFFFF7 gives 3 * 2^32. Plug-in data reports the
  // size passed in, the dialogue cases 0xFFFFFFFF.
  const std::vector<Case> cases = {
      {"plug-in data wrapping to 0", [&] { VxMonitor::Monitor_PluginSendData(data, 0xFFFFFFDCu, 1, 0, 2, 3, 4, false); },
       0xFFFFFFDCu},
      {"plug-in data wrapping to 3", [&] { VxMonitor::Monitor_PluginSendData(data, 0xFFFFFFDFu, 1, 0, 2, 3, 4, false); },
       0xFFFFFFDFu},
      {"plug-in data just past the bound",
       [&] { VxMonitor::Monitor_PluginSendData(data, 0x7FFFFFFFu - 35u, 1, 0, 2, 3, 4, false); }, 0x7FFFFFFFu - 35u},
      {"dialogue path wrapping to 0",
       [&] { VxMonitor::Monitor_Dialogue(MonitorDataResolveDialogue, 1, 2, 0x3FFFFFF7u, path, 3, 1, 0, false, 4, 5); },
       0xFFFFFFFFu},
      {"dialogue path wrapping to 0 a second time round",
       [&] { VxMonitor::Monitor_Dialogue(MonitorDataResolveDialogue, 1, 2, 0xBFFFFFF7u, path, 3, 1, 0, false, 4, 5); },
       0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.post();
    const auto items = w.Take();
    ASSERT_EQ(items.size(), 1u);
    // A refused post leaves the error as its sole item. A plug-in or dialogue item here would mean
    // that the size had passed the check.
    ASSERT_EQ(items[0][0], MonitorDataMessage);
    const auto f = vxtest::ParseErrorItem(items[0]);
    EXPECT_EQ(f.code, 99u);
    EXPECT_EQ(ReadU32(f.args, 0), c.reported);
  }
  // Ordinary sizes still make their items.
  VxMonitor::Monitor_PluginSendData(data, 4, 1, 0, 2, 3, 4, false);
  VxMonitor::Monitor_Dialogue(MonitorDataResolveDialogue, 1, 2, 2, path, 3, 1, 0, false, 4, 5);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0][0], MonitorDataPlugin);
  EXPECT_EQ(items[1][0], MonitorDataResolveDialogue);
}

TEST(VxMonitorNotifications, PoolNamesAreUtf16) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataMemoryPoolName));
  VxMonitor::Monitor_SetPoolName(4, L"M\u00e9dia");
  VxMonitor::Monitor_SetPoolName(5, "Obj");
  // The casts choose between the narrow and the wide overload. Null queues nothing in either, so
  // two items remain from four calls.
  VxMonitor::Monitor_SetPoolName(6, (const char*)nullptr);
  VxMonitor::Monitor_SetPoolName(6, (const wchar_t*)nullptr);
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 2u);
  ByteBuilder a = Header(MonitorDataMemoryPoolName);
  // Both overloads end in UTF-16 with the terminator counted: five letters give 6, and the item is
  // 10 + 12 = 22 bytes.
  a.U32(4).Raw((VxUInt16)6);
  for (VxUInt16 u : {0x4D, 0xE9, 0x64, 0x69, 0x61, 0}) a.Raw(u);
  EXPECT_EQ(items[0], a.b);
  ByteBuilder b = Header(MonitorDataMemoryPoolName);
  b.U32(5).Raw((VxUInt16)4);
  for (VxUInt16 u : {0x4F, 0x62, 0x6A, 0}) b.Raw(u);
  EXPECT_EQ(items[1], b.b);
}

// ---- Type mask ----------------------------------------------------------------------------------

TEST(VxMonitorNotifications, OnlyWatchedTypesAreBuiltAndEachSinkGetsItsOwn) {
  MonitorScope monitor(8192);
  Watcher events(monitor, TypeBit(MonitorDataEventTriggered));
  Watcher frames(monitor, TypeBit(MonitorDataEndFrame) | TypeBit(MonitorDataEventTriggered));
  VxMonitor::Monitor_EventTriggered(1, 2, 3, VxCustomParamType());
  VxMonitor::Monitor_ActionTriggered(1, 2, 3, VxCustomParamType());  // nobody watches type 7
  VxMonitor::Monitor_StateChanged(1, 2, 3);                          // nor type 2
  VxMonitor::Monitor_EndOfFrame(5, 6);
  // One dispatch serves both sinks, and the lists are read directly. The event reaches the two
  // watchers; the end of frame goes to the second alone.
  monitor->DispatchNotification();
  const auto a = events.sink.Items();
  const auto b = frames.sink.Items();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0][0], MonitorDataEventTriggered);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0][0], MonitorDataEventTriggered);
  EXPECT_EQ(b[1][0], MonitorDataEndFrame);
}

TEST(VxMonitorNotifications, UnwatchedNotificationsQueueNothing) {
  MonitorScope monitor(8192);
  // Only the local output sink (error items) is registered; the mark of its retained errors goes.
  monitor->DispatchAll();
  ASSERT_TRUE(monitor->IsQueueEmpty());
  VxMonitor::Monitor_EventTriggered(1, 2, 3, VxCustomParamType());
  VxMonitor::Monitor_ObjectNotif(1, 2, VxCustomParamType(), 12, VxCntrHistArray(), 3, false);
  VxMonitor::Monitor_EndOfFrame(1, 2);
  VxMonitor::Monitor_BankNotif(1, 2, 3, 4, "x");
  // The queue itself is checked, because no sink is registered that could show an unwanted item of
  // these types.
  EXPECT_TRUE(monitor->IsQueueEmpty());
}

TEST(VxMonitorNotifications, WithoutMonitorNothingHappens) {
  // Sets up the memory manager but no monitor, so the static functions run while Get() returns
  // null. They have to return quietly, and a name registered in this state is not kept.
  vxtest::ScopedMemoryMgr mem;
  ASSERT_EQ(VxMonitor::Get(), nullptr);
  VxMonitor::Monitor_EventTriggered(1, 2, 3, VxCustomParamType());
  VxMonitor::Monitor_EndOfFrame(1, 2);
  VxMonitor::Monitor_SetPoolName(1, "x");
  VxMonitor::Monitor_ObjectRegistration(0x11, 9, "Nobody");
  EXPECT_EQ(VxMonitor::GetGameObjectName(9), nullptr);
}

// ---- Game-object registration and the name table ------------------------------------------------

TEST(VxMonitorNotifications, RegistrationCopiesTheNameOnlyWhenFlagged) {
  MonitorScope monitor(8192);
  Watcher w(monitor, TypeBit(MonitorDataObjRegistration));
  // The flags fill the byte from bit 0 upwards: true, false, true, true, true gives 1 + 4 + 8 + 16
  // = 0x1D. The last one, bit 4, decides whether the name is copied.
  VxMonitor::Monitor_ObjectRegistration(MakeObjRegFlags(true, false, true, true, true), 0x42, "Hero");
  VxMonitor::Monitor_ObjectRegistration(MakeObjRegFlags(true, false, false, false, false), 0x43, "Hidden");
  const auto items = w.Take();
  ASSERT_EQ(items.size(), 2u);
  ByteBuilder e = Header(MonitorDataObjRegistration);
  e.U64(0x42).U8(0x1D).U8(0).Raw((VxUInt16)5);
  for (char ch : std::string("Hero")) e.U8((VxUInt8)ch);
  e.U8(0);
  EXPECT_EQ(MaskUncovered(items[0], e.b, {{13, 14}}), e.b);
  // With bit 4 clear the name passed in is left out: the item stops at 16 bytes, after a length of
  // zero at offset 14.
  EXPECT_EQ(items[1].size(), 16u);
  EXPECT_EQ(items[1][14] | (items[1][15] << 8), 0);
}

TEST(VxMonitorNotifications, NameTableFollowsRegistrationsButNotRecaps) {
  MonitorScope monitor(8192);  // no sink watches type 12: the table is kept all the same
  const VxUInt8 kRegNamed = MakeObjRegFlags(true, false, false, false, true);
  const VxUInt8 kUnreg = MakeObjRegFlags(false, false, false, false, false);
  VxMonitor::Monitor_ObjectRegistration(kRegNamed, 1, "First");
  EXPECT_STREQ(VxMonitor::GetGameObjectName(1), "First");
  // The new name is longer than "First", so an update that kept the old length would be caught.
  VxMonitor::Monitor_ObjectRegistration(kRegNamed, 1, "Renamed object");  // updated
  EXPECT_STREQ(VxMonitor::GetGameObjectName(1), "Renamed object");
  VxMonitor::Monitor_ObjectRegistration(kRegNamed, 1, "");  // an empty name changes nothing
  EXPECT_STREQ(VxMonitor::GetGameObjectName(1), "Renamed object");
  VxMonitor::Monitor_ObjectRegistration(kRegNamed, 1, "Recap name", true);  // recaps read, never write
  EXPECT_STREQ(VxMonitor::GetGameObjectName(1), "Renamed object");
  // An unregistration marked as a recap leaves the entry alone. The same call without the mark,
  // below, removes it.
  VxMonitor::Monitor_ObjectRegistration(kUnreg, 1, nullptr, true);
  EXPECT_STREQ(VxMonitor::GetGameObjectName(1), "Renamed object");
  VxMonitor::Monitor_ObjectRegistration(kUnreg, 1, nullptr);
  EXPECT_EQ(VxMonitor::GetGameObjectName(1), nullptr);
  VxMonitor::Monitor_ObjectRegistration(kRegNamed, 2, "Kept until the monitor goes");
  // MonitorScope's end destroys the monitor, which frees the table (the memory manager checks it).
}

// ---- Streaming-device settings table --------------------------------------------------------------

TEST(VxMonitorNotifications, DeviceSettingsAreKeptUnderTheirIDUntilForgotten) {
  // A memory manager without a monitor is enough: the settings table is reached through static
  // functions and works before a monitor exists.
  vxtest::ScopedMemoryMgr mem;
  VxDeviceSettings a{};
  a.uGranularity = 2048;
  a.uMaxConcurrentIO = 8;
  VxDeviceSettings b = a;
  b.uGranularity = 4096;
  VxMonitor::Monitor_StreamMgrInit(VxStreamMgrSettings());
  VxMonitor::Monitor_StreamingDeviceInit(0, a);
  VxMonitor::Monitor_StreamingDeviceInit(7, a);
  VxMonitor::Monitor_StreamingDeviceInit(7, b);  // overwrites
  // Three calls but two IDs: the second call for 7 replaced the entry of the first, so the count
  // is 2 and the read below finds 4096. ID 0 is an ordinary key.
  EXPECT_EQ(VxMonitor::NumStreamingDevices(), 2u);
  VxDeviceSettings out{};
  ASSERT_TRUE(VxMonitor::GetStreamingDeviceSettings(7, out));
  EXPECT_EQ(out.uGranularity, 4096u);
  ASSERT_TRUE(VxMonitor::GetStreamingDeviceSettings(0, out));
  EXPECT_EQ(out.uGranularity, 2048u);
  VxMonitor::Monitor_StreamingDeviceDestroyed(0);
  VxMonitor::Monitor_StreamingDeviceDestroyed(99);  // unknown: nothing
  EXPECT_FALSE(VxMonitor::GetStreamingDeviceSettings(0, out));
  EXPECT_EQ(VxMonitor::NumStreamingDevices(), 1u);
  // Ending the stream manager empties the whole table, including device 7, which was not destroyed
  // one by one.
  VxMonitor::Monitor_StreamMgrTerm();
  EXPECT_EQ(VxMonitor::NumStreamingDevices(), 0u);
  EXPECT_FALSE(VxMonitor::GetStreamingDeviceSettings(7, out));
  VxMonitor::Monitor_StreamMgrTerm();  // repeatable
}
