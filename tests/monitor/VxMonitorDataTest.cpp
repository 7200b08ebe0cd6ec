// Item sizes derived from their content, for every kind of size rule.
#include "monitor/VxMonitorData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/AssertRecorder.h"

using namespace VxMonitorData;

namespace {

// A zeroed item of the type and sub-kind, big enough for any count offset.
struct ItemBuilder {
  VX_ALIGN(4) VxUInt8 bytes[256] = {};
  ItemBuilder(VxUInt8 in_type, VxUInt8 in_subKind = 0) {
    bytes[0] = in_type;
    bytes[1] = in_subKind;
  }
  ItemBuilder& U32(size_t in_offset, VxUInt32 in_v) {
    std::memcpy(bytes + in_offset, &in_v, 4);
    return *this;
  }
  ItemBuilder& U16(size_t in_offset, VxUInt16 in_v) {
    std::memcpy(bytes + in_offset, &in_v, 2);
    return *this;
  }
  VxUInt32 Size() const { return RealSizeof(*reinterpret_cast<const MonitorDataItem*>(bytes)); }
};

}  // namespace

TEST(VxMonitorData, SizesFollowTheirRule) {
  struct Case {
    const char* what;
    ItemBuilder item;
    VxUInt32 expected;
  };
  const Case cases[] = {
      {"time stamp", ItemBuilder(MonitorDataTimeStamp), 8},
      {"error item, 25-byte payload", ItemBuilder(MonitorDataMessage, 3).U32(4, 25), 33},
      {"message item", ItemBuilder(MonitorDataMessage, 2).U32(4, 40), 48},
      {"message sub-kind 6", ItemBuilder(MonitorDataMessage, 6).U16(32, 5), 44},
      {"message other sub-kind", ItemBuilder(MonitorDataMessage, 0), 36},
      {"positions, none", ItemBuilder(MonitorDataGameObjPosition).U32(4, 0), 8},
      {"positions, three", ItemBuilder(MonitorDataGameObjPosition).U32(4, 3), 224},
      {"sends, none", ItemBuilder(MonitorDataSends).U32(4, 0), 8},
      {"bank", ItemBuilder(MonitorDataBank).U16(20, 10), 32},
      {"registration", ItemBuilder(MonitorDataObjRegistration).U16(14, 6), 22},
      {"pool names", ItemBuilder(MonitorDataMemoryPoolName).U16(8, 7), 24},
      {"environment", ItemBuilder(MonitorDataEnvironment).U32(4, 2).U32(8, 3), 12 + 24 + 60},
      {"markers", ItemBuilder(MonitorDataMarkers).U16(112, 9), 123},
      {"dialogue", ItemBuilder(MonitorDataResolveDialogue).U32(12, 2), 44},
      {"music 0", ItemBuilder(MonitorDataMusic, 0), 56},
      {"music 1", ItemBuilder(MonitorDataMusic, 1), 32},
      {"plug-in", ItemBuilder(MonitorDataPlugin).U32(32, 5), 41},
      {"reserved 42", ItemBuilder(MonitorDataReserved42).U16(6, 2), 12},
      {"reserved 54", ItemBuilder(MonitorDataReserved54), 8},
      {"indexable", ItemBuilder(MonitorDataIndexable).U32(8, 5), 32},
      {"remote file 0", ItemBuilder(MonitorDataRemoteFileIO, 0).U16(26, 4), 32},
      {"remote file 1", ItemBuilder(MonitorDataRemoteFileIO, 1), 32},
      {"init 13", ItemBuilder(MonitorDataInit, 13), 4},
      {"init 14", ItemBuilder(MonitorDataInit, 14), 4},
      {"init 0", ItemBuilder(MonitorDataInit, 0), 80},
      {"init 7", ItemBuilder(MonitorDataInit, 7).U32(4, 176), 184},
      {"init 9", ItemBuilder(MonitorDataInit, 9).U16(4, 3), 9},
      {"init 10", ItemBuilder(MonitorDataInit, 10).U32(4, 2), 24},
      {"init 11", ItemBuilder(MonitorDataInit, 11), 28},
      {"init 15", ItemBuilder(MonitorDataInit, 15), 80},
      {"command return", ItemBuilder(MonitorDataCommandReturn).U32(4, 13), 21},
  };
  for (const Case& c : cases) EXPECT_EQ(c.item.Size(), c.expected) << c.what;
}

TEST(VxMonitorData, TypesWithoutARuleAssertAndTake160) {
  const VxUInt8 types[] = {41, 45, 48, 51, 53, 60, 200};
  for (VxUInt8 type : types) {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(ItemBuilder(type).Size(), 160u) << (int)type;
    EXPECT_TRUE(rec.Saw("Need accurate size for MonitorDataItem member")) << (int)type;
  }
  vxtest::AssertRecorder rec;
  EXPECT_EQ(ItemBuilder(MonitorDataMusic, 2).Size(), 160u);
  EXPECT_TRUE(rec.Saw("Unknown MonitorDataMusic member"));
}

TEST(VxMonitorData, RegistrationFlagsTakeBitsInOrder) {
  EXPECT_EQ(MakeObjRegFlags(true, false, false, false, false), 1);
  EXPECT_EQ(MakeObjRegFlags(false, true, false, false, false), 2);
  EXPECT_EQ(MakeObjRegFlags(false, false, true, false, false), 4);
  EXPECT_EQ(MakeObjRegFlags(false, false, false, true, false), 8);
  EXPECT_EQ(MakeObjRegFlags(false, false, false, false, true), 16);
  EXPECT_EQ(MakeObjRegFlags(true, true, true, true, true), 31);
}
