// A bus stage's audio-object records: complete records for new objects and on complete frames,
// only what changed otherwise, meters on meter frames and for a changed layout, entries of
// objects that left erased, and a record cut short by a failed write left out of the count and
// of the bytes. Records are read back with the test's own reader; meters are checked against
// values computed here from the signal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BusTestSupport.h"
#include "lower/VxVPLMixBusNode.h"
#include "monitor/VxPerf.h"
#include "support/BusMonitorItems.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {
namespace {

constexpr VxUInt16 kFrames = 64;
constexpr double kMeterCorrection = 1.0009619;  // the meters' gain correction (float bits 0x3F801F85)
constexpr VxUInt32 kEffectID = 0x00690003;

// Objects of a stage with their own sample memory; channel c of object i holds a constant.
class StageObjects {
 public:
  // Room for every object of a test: the references Add returns stay valid.
  StageObjects() { EXPECT_EQ(VX_Success, objects.Reserve(64)); }
  ~StageObjects() { objects.Term(); }
  CVxBusFX::Object& Add(VxUInt64 in_key, VxChannelConfig in_config, float in_fLevel, float in_fGain = 1.0f) {
    CVxBusFX::Object* p = objects.AddLast();
    EXPECT_NE(nullptr, p);
    EXPECT_EQ(VX_Success, p->Init(in_key, in_config, kFrames, 700 + (VxUInt32)in_key));
    Attach(*p, in_config, in_fLevel);
    p->SetCumulativeGain(VxRamp(in_fGain, in_fGain));
    return *p;
  }
  void Attach(CVxBusFX::Object& io_obj, VxChannelConfig in_config, float in_fLevel) {
    m_storage.emplace_back((size_t)in_config.uNumChannels * kFrames);
    std::vector<float>& s = m_storage.back();
    for (VxUInt32 c = 0; c < in_config.uNumChannels; ++c)
      for (VxUInt32 k = 0; k < kFrames; ++k) s[c * kFrames + k] = in_fLevel * (float)(c + 1) * ((k & 1) ? -1.0f : 1.0f);
    io_obj.Buffer().AttachContiguousDeinterleavedData(s.data(), kFrames, kFrames, in_config);
  }
  void Remove(VxUInt32 in_index) { objects.EraseSwap(in_index); }
  CVxBusFX::ArrayObjects objects;

 private:
  std::vector<std::vector<float>> m_storage;
};

class AudioObjectStage : public ::testing::Test {
 protected:
  ~AudioObjectStage() override {
    table.Term();
    VxPerf::ResetAudioObjectFrameCount();
  }
  // One metering call as frame in_uIndex of the posted-frame count; the records it wrote.
  std::vector<AudioObjectRecord> Call(VxUInt32 in_uIndex, VxUInt32& out_uCounted, VxUInt32 in_uChannels = 2) {
    VxPerf::m_audioObjectDataIndex = in_uIndex;
    serializer.Clear();
    out_uCounted = CVxVPLMixBusNode::AddObjectStageMetering(1, serializer, kEffectID, table, stage.objects, meter);
    bytes.assign(serializer.Bytes(), serializer.Bytes() + serializer.Count());
    ItemReader r(bytes, 0);
    std::vector<AudioObjectRecord> out;
    while (!r.AtEnd() && !r.bad) out.push_back(ReadAudioObjectRecord(r, in_uChannels));
    EXPECT_FALSE(r.bad) << "the bytes end inside a record";
    return out;
  }
  std::vector<AudioObjectRecord> Call(VxUInt32 in_uIndex) {
    VxUInt32 u = 0;
    auto out = Call(in_uIndex, u);
    EXPECT_EQ(out.size(), u) << "counted records";
    return out;
  }

  ScopedMemoryMgr mem{ScopedMemoryMgr::Hooks_Failing};
  ScopedBufferSettings settings{48000, kFrames};
  StageObjects stage;
  CVxBusFX::AudioObjectProfilingTable table;
  CVxBusFX::AudioObjectSerializer serializer;
  VxMeterCtx meter;
  std::vector<VxUInt8> bytes;
};

const VxChannelConfig kStereo(2, 0x3);
const VxChannelConfig kMono(1, 0x4);

TEST_F(AudioObjectStage, NewObjectsAreSentWholeWithTheirMeters) {
  CVxBusFX::Object& a = stage.Add(11, kStereo, 0.25f, 0.5f);
  a.AudioObject().positioning.threeD.xform.SetPosition(1.0, -2.5, 40.0);
  a.AudioObject().positioning.threeD.spread = 0.75f;
  a.AudioObject().positioning.threeD.focus = 0.125f;
  a.AudioObject().priority = 80;
  stage.Add(12, kMono, 0.5f);

  const std::vector<AudioObjectRecord> recs = Call(0);  // complete, meter frame
  ASSERT_EQ(2u, recs.size());
  const AudioObjectRecord& r = recs[0];
  EXPECT_EQ(0x8FFF, r.mask) << "every field, the metering marker and the meters";
  EXPECT_EQ(11u, r.key);
  EXPECT_EQ(1u, r.stage);
  EXPECT_EQ(711u, r.creator);
  EXPECT_EQ(kEffectID, r.effectID);
  EXPECT_EQ(AsFloat24(0.75f), r.spread);
  EXPECT_EQ(AsFloat24(0.125f), r.focus);
  EXPECT_EQ(AsFloat24(1.0f), r.x);
  EXPECT_EQ(AsFloat24(-2.5f), r.y);
  EXPECT_EQ(AsFloat24(40.0f), r.z);
  EXPECT_EQ(kStereo.Serialize(), r.config);
  EXPECT_TRUE(r.metadata.empty());
  EXPECT_EQ("", r.name);
  EXPECT_EQ(0u, r.attenuationID);
  EXPECT_EQ(80, r.priority);
  // A square wave of level L x (c + 1): peak and RMS are both that level, times the object's
  // gain and the meters' correction.
  ASSERT_EQ(2u, r.rms.size());
  for (VxUInt32 c = 0; c < 2; ++c) {
    const double expect = 0.25 * (c + 1) * 0.5 * kMeterCorrection;
    EXPECT_NEAR(expect, r.rms[c], 1e-4) << c;
    EXPECT_NEAR(expect, r.peak[c], 1e-4) << c;
  }
  EXPECT_EQ(kMono.Serialize(), recs[1].config);
  ASSERT_EQ(1u, recs[1].peak.size());
  EXPECT_NEAR(0.5 * kMeterCorrection, recs[1].peak[0], 1e-4);
  EXPECT_EQ(2u, table.Length());
}

TEST_F(AudioObjectStage, UnchangedObjectsSendOnlyTheirKeyOrTheirMeters) {
  stage.Add(11, kStereo, 0.25f);
  Call(0);
  struct Case {
    VxUInt32 index;
    VxUInt16 mask;
    size_t bytes;
  };
  // Frames 1 to 3 are neither complete nor meter frames; 4 is a meter frame.
  const Case cases[] = {{1, 0x0000, 11}, {2, 0x0000, 11}, {4, 0x80C0, 11 + 4 + 2 * 6}, {5, 0x0000, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const std::vector<AudioObjectRecord> recs = Call(c.index);
    ASSERT_EQ(1u, recs.size());
    EXPECT_EQ(c.mask, recs[0].mask);
    EXPECT_EQ(c.bytes, bytes.size());
  }
}

TEST_F(AudioObjectStage, ChangesAreSentAndANewLayoutIsMeteredOnAnyFrame) {
  CVxBusFX::Object& a = stage.Add(11, kStereo, 0.25f);
  CVxBusFX::Object& b = stage.Add(12, kStereo, 0.25f);
  Call(0);
  a.AudioObject().positioning.threeD.xform.SetPosition(3.0, 0.0, 0.0);
  a.AudioObject().priority = 10;
  b.Buffer().channelConfig = kMono;  // the same memory read as one channel
  const std::vector<AudioObjectRecord> recs = Call(1);
  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ(0x0810, recs[0].mask) << "position and priority";
  EXPECT_EQ(AsFloat24(3.0f), recs[0].x);
  EXPECT_EQ(10, recs[0].priority);
  EXPECT_EQ(0x80C0, recs[1].mask) << "a new layout is metered outside the meter frames";
  EXPECT_EQ(kMono.Serialize(), recs[1].config);
  ASSERT_EQ(1u, recs[1].rms.size());
  EXPECT_NEAR(0.25 * kMeterCorrection, recs[1].rms[0], 1e-4);
  // The next frame sees the new layout as the known one.
  EXPECT_EQ(0x0000, Call(2)[1].mask);
}

TEST_F(AudioObjectStage, AnObjectThatLeavesIsForgottenAndComesBackWhole) {
  stage.Add(11, kStereo, 0.25f);
  stage.Add(12, kStereo, 0.25f);
  Call(0);
  stage.Remove(1);
  EXPECT_EQ(1u, Call(1).size());
  EXPECT_EQ(1u, table.Length()) << "erased at the end of the first call without it";
  EXPECT_EQ(nullptr, table.Exists(12));
  stage.Add(12, kStereo, 0.25f);
  const std::vector<AudioObjectRecord> recs = Call(2);
  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ(0x0000, recs[0].mask);
  EXPECT_EQ(0x8FFF, recs[1].mask) << "sent whole again, with its meters";
}

TEST_F(AudioObjectStage, AnObjectWithoutFramesIsSkippedButKept) {
  CVxBusFX::Object& a = stage.Add(11, kStereo, 0.25f);
  Call(0);
  a.Buffer().uValidFrames = 0;
  EXPECT_TRUE(Call(1).empty());
  EXPECT_NE(nullptr, table.Exists(11)) << "still in the stage";
}

// The serializer's memory cannot grow in the middle of the stage: the record cut short is taken
// back, the count covers only the records the bytes hold, and the rest of the stage is dropped.
TEST_F(AudioObjectStage, AFailedWriteCountsOnlyTheRecordsFullyWritten) {
  const VxUInt32 kObjects = 40;  // 40 complete stereo records of 64 bytes: more than 1 KiB
  for (VxUInt32 i = 0; i < kObjects; ++i) stage.Add(100 + i, kStereo, 0.25f);
  Call(0);  // every entry and the meter's layout exist from here on
  ASSERT_TRUE(serializer.Grow(1024));
  serializer.Clear();
  FailingMemHooks::FailFromCall(1);
  VxUInt32 uCounted = 0;
  const std::vector<AudioObjectRecord> recs = Call(32, uCounted);  // complete again: every record whole
  FailingMemHooks::Disarm();
  ASSERT_GT(FailingMemHooks::FailedCalls(), 0u) << "the write failed";
  EXPECT_LT(recs.size(), (size_t)kObjects);
  EXPECT_EQ(recs.size(), (size_t)uCounted);
  for (const AudioObjectRecord& r : recs) EXPECT_EQ(0x8FFF, r.mask);
  EXPECT_EQ(recs.size() * 64u, bytes.size()) << "no bytes of a record cut short";
  // The objects the profiler did not receive are sent whole on the next frame.
  EXPECT_EQ(recs.size(), (size_t)table.Length());
  const std::vector<AudioObjectRecord> next = Call(33);
  ASSERT_EQ((size_t)kObjects, next.size());
  for (size_t i = 0; i < next.size(); ++i) EXPECT_EQ(i < recs.size() ? 0x0000 : 0x8FFF, next[i].mask) << i;
}

}  // namespace
}  // namespace vxtest
