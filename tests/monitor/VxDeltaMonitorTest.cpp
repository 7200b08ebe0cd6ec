// The parameter-delta log's records as the profiler receives them (item 56): brace headers,
// nesting, what is posted and what is not, a record that does not fit, the 24-bit floats.
#include <gtest/gtest.h>

#include <vector>

#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitorData.h"
#include "support/MonitorTestSupport.h"
#include "support/ObjectMonitorItems.h"

using namespace vxtest::objitems;
using vxtest::MonitorScope;
using vxtest::RecordingSink;

namespace {

class DeltaMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, monitor.Result());
    monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataParamDelta));
    VxDeltaMonitor::Enable(true);
    VxDeltaMonitor::ResetPosted();
  }
  void TearDown() override {
    VxDeltaMonitor::Enable(false);
    monitor->Unregister(&sink);
  }
  std::vector<Bytes> Records() {
    monitor->DispatchNotification();
    const std::vector<Bytes> out = DeltaRecordsOf(sink.Items());
    sink.Clear();
    return out;
  }
  MonitorScope monitor;
  RecordingSink sink;
};

TEST_F(DeltaMonitor, SoundRecordsPostOnceWhenTheOutermostBraceClosesWithSomethingInThem) {
  // Nothing logged: nothing posted.
  VxDeltaMonitor::OpenSoundBrace(300, 17);
  VxDeltaMonitor::CloseSoundBrace();
  EXPECT_TRUE(Records().empty());

  // Nested: one record, the outer header, the inner values.
  VxDeltaMonitor::OpenSoundBrace(300, 17);
  VxDeltaMonitor::OpenSoundBrace(301, 18);
  VxDeltaMonitor::LogUpdate(VxDeltaProp_FadeRatio, 0.5f, 300, 17);
  VxDeltaMonitor::CloseSoundBrace();
  EXPECT_TRUE(Records().empty()) << "the inner brace does not post";
  VxDeltaMonitor::LogDelta(VxDeltaType_OutputBusVolume, VxDeltaProp_OutputBusVolume, -4.0f);
  VxDeltaMonitor::CloseSoundBrace();
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  const Bytes& r = recs[0];
  ASSERT_EQ(5u + 13u + 10u, r.size());
  EXPECT_EQ(1u, r[0]);
  EXPECT_EQ(17u, At<std::uint32_t>(r, 1));
  const UpdateEntry e = ReadUpdateEntry(r, 5);
  EXPECT_EQ(300u, e.sound);
  EXPECT_EQ(17u, e.pipeline);
  EXPECT_EQ(7u, e.property);
  EXPECT_EQ(0.5f, e.value);
  const PropertyDelta d = ReadPropertyDelta(r, 18);
  EXPECT_EQ(8u, d.type);
  EXPECT_EQ(13u, d.property);
  EXPECT_EQ(-4.0f, d.value);
  EXPECT_EQ(1u, VxDeltaMonitor::NumPosted());
  EXPECT_EQ(0u, VxDeltaMonitor::SoundOfBrace()) << "closed";
}

TEST_F(DeltaMonitor, ARecordThatDoesNotFitIsNotPostedAtAll) {
  // 1024 bytes: the header (6) and 101 deltas of 10 bytes fit, the 102nd does not.
  VxDeltaMonitor::OpenUpdateBrace(VxDeltaType_LiveEdit, 55);
  for (int i = 0; i < 102; ++i) VxDeltaMonitor::LogDelta(VxDeltaType_Property, 0, (float)i);
  EXPECT_FALSE(VxDeltaMonitor::SerializeSucceeded());
  VxDeltaMonitor::CloseUpdateBrace(55);
  EXPECT_TRUE(Records().empty()) << "a record with values missing would mislead the profiler";
  EXPECT_EQ(0u, VxDeltaMonitor::NumPosted());
  // The next record starts clean.
  VxDeltaMonitor::OpenUpdateBrace(VxDeltaType_LiveEdit, 55);
  for (int i = 0; i < 101; ++i) VxDeltaMonitor::LogDelta(VxDeltaType_Property, 0, (float)i);
  VxDeltaMonitor::CloseUpdateBrace(55);
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(6u + 1010u, recs[0].size());
  EXPECT_EQ(100.0f, ReadPropertyDelta(recs[0], 6 + 1000).value);
}

TEST_F(DeltaMonitor, ListenerEntriesAreForcedOrDifferentFromTheReferenceAsTwentyFourBitFloats) {
  VxDeltaMonitor::OpenEmitterListenerBrace(9, VxDeltaType_ListenerOutputBusVolume, VxDeltaProp_OutputBusVolume);
  VxDeltaMonitor::LogListenerDelta(1, false, 1.0f, 1.0f);  // equal to the reference: skipped
  VxDeltaMonitor::LogListenerDelta(2, true, 1.0f, 1.0f);
  VxDeltaMonitor::LogListenerDelta(3, false, 0.3f, 1.0f);
  VxDeltaMonitor::CloseEmitterListenerBrace();
  VxDeltaMonitor::LogEarlyReflectionsVolume(9, 0.5f);
  std::vector<Bytes> recs = Records();
  ASSERT_EQ(2u, recs.size());
  // 1.0 is 0x3F800000: its three high bytes 00 80 3F.
  ASSERT_EQ(11u + 22u, recs[0].size());
  EXPECT_EQ((Bytes{0x00, 0x80, 0x3F}), Bytes(recs[0].begin() + 19, recs[0].begin() + 22));
  const EmitterListenerRecord r = ReadEmitterListener(recs[0]);
  EXPECT_EQ(9u, r.emitter);
  ASSERT_EQ(2u, r.entries.size());
  EXPECT_EQ(2u, r.entries[0].first);
  EXPECT_EQ(3u, r.entries[1].first);
  // The lowest mantissa byte is lost: within 2^-15 relative.
  EXPECT_NEAR(0.3f, r.entries[1].second, 0.3f / 32768.0f);
  const EmitterListenerRecord er = ReadEmitterListener(recs[1]);
  EXPECT_EQ(39u, er.reason);
  EXPECT_EQ(26u, er.property);
  ASSERT_EQ(1u, er.entries.size());
  EXPECT_EQ(9u, er.entries[0].first) << "the emitter's own ID";
  EXPECT_EQ(0.5f, er.entries[0].second);

  // Disabled: nothing at all.
  VxDeltaMonitor::Enable(false);
  VxDeltaMonitor::LogEarlyReflectionsVolume(9, 0.5f);
  VxDeltaMonitor::LogGameObjectDestroyed(9, false);
  EXPECT_TRUE(Records().empty());
}

TEST_F(DeltaMonitor, ADestroyedObjectOutsideAnyRecordIsARecordOfItsOwn) {
  VxDeltaMonitor::LogGameObjectDestroyed(0x123456789ull, true);
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  const DestroyedRecord d = ReadDestroyed(recs[0]);
  EXPECT_EQ(0x123456789ull, d.gameObj);
  EXPECT_EQ(1u, d.isListener);
  // No record was left open by it.
  VxDeltaMonitor::LogDelta(VxDeltaType_Property, 0, 1.0f);
  VxDeltaMonitor::OpenUpdateBrace(VxDeltaType_LiveEdit, 1);
  VxDeltaMonitor::CloseUpdateBrace(1);
  EXPECT_TRUE(Records().empty());
}

}  // namespace
