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
  // Aligned because Size() reads the buffer as a MonitorDataItem. The highest count field used in
  // these tests ends at byte 114, well inside the 256.
  VX_ALIGN(4) VxUInt8 bytes[256] = {};
  ItemBuilder(VxUInt8 in_type, VxUInt8 in_subKind = 0) {
    bytes[0] = in_type;
    bytes[1] = in_subKind;
  }
  // Copies the value in, so an offset need not be aligned, and returns the builder so that calls
  // can be chained. The offset is not checked against the buffer.
  ItemBuilder& U32(size_t in_offset, VxUInt32 in_v) {
    std::memcpy(bytes + in_offset, &in_v, 4);
    return *this;
  }
  ItemBuilder& U16(size_t in_offset, VxUInt16 in_v) {
    std::memcpy(bytes + in_offset, &in_v, 2);
    return *this;
  }
  // The size is computed from the header and count fields, so the buffer need not hold the item it
  // describes: a count of 65535 gives sizes far beyond 256 bytes.
  VxUInt32 Size() const { return RealSizeof(*reinterpret_cast<const MonitorDataItem*>(bytes)); }
};

}  // namespace

TEST(VxMonitorData, SizesFollowTheirRule) {
  struct Case {
    const char* what;
    ItemBuilder item;
    VxUInt32 expected;
  };
  // Expected sizes are a fixed part plus count times element size. Three positions give 8 + 3 x 72
  // = 224, message sub-kind 6 gives 34 + 5 x 2 = 44, and a dialogue gives 36 + 2 x 4 = 44. The
  // environment item has two counts: 2 x 12 and 3 x 20 on top of 12.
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
  // The first five are gaps within the range 0 to 59; 60 and 200 lie beyond it. Both kinds end in
  // the same fallback size.
  const VxUInt8 types[] = {41, 45, 48, 51, 53, 60, 200};
  for (VxUInt8 type : types) {
    // A fresh recorder for each type, so an assertion raised for one cannot satisfy the check for
    // the next.
    vxtest::AssertRecorder rec;
    EXPECT_EQ(ItemBuilder(type).Size(), 160u) << (int)type;
    EXPECT_TRUE(rec.Saw("Need accurate size for MonitorDataItem member")) << (int)type;
  }
  vxtest::AssertRecorder rec;
  // The type is known but the sub-kind is not: music has rules for 0 and 1 only. The fallback size
  // is the same, the assertion text differs.
  EXPECT_EQ(ItemBuilder(MonitorDataMusic, 2).Size(), 160u);
  EXPECT_TRUE(rec.Saw("Unknown MonitorDataMusic member"));
}

TEST(VxMonitorData, RegistrationFlagsTakeBitsInOrder) {
  // One flag at a time proves that each has its own bit; a swapped pair would still pass the last
  // check, where all five add up to 31.
  EXPECT_EQ(MakeObjRegFlags(true, false, false, false, false), 1);
  EXPECT_EQ(MakeObjRegFlags(false, true, false, false, false), 2);
  EXPECT_EQ(MakeObjRegFlags(false, false, true, false, false), 4);
  EXPECT_EQ(MakeObjRegFlags(false, false, false, true, false), 8);
  EXPECT_EQ(MakeObjRegFlags(false, false, false, false, true), 16);
  EXPECT_EQ(MakeObjRegFlags(true, true, true, true, true), 31);
}

namespace {

// One size rule of the item list: a fixed part plus, for each count field, element size x the
// value at its offset (u16 or u32). Written from the item layouts, not from the engine's code.
struct CountField {
  // Counted from the start of the item, type byte included.
  VxUInt32 offset;
  VxUInt32 width;  // 2 or 4
  VxUInt32 elementSize;
};
// The expected size is fixed plus the sum of elementSize x count over the fields in counts. An
// empty list means the size does not depend on the content.
struct SizeRule {
  VxUInt8 type;
  // Changes the size only for types 27, 35, 52 and 55; the other types have a single row with 0.
  VxUInt8 subKind;
  // The size when every count is 0, including the count fields themselves. Type 25 has a 2-byte
  // count at offset 112, hence 114.
  VxUInt32 fixed;
  std::vector<CountField> counts;
};

// Every type and every sub-kind with its own rule.
const std::vector<SizeRule>& AllRules() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. A new
  // type needs a row here, or the coverage check in EveryTypeIsSizedByItsRule fails.
  static const std::vector<SizeRule> rules = {
      {0, 0, 8, {}},
      {1, 0, 124, {}},
      {2, 0, 16, {}},
      {3, 0, 24, {}},
      {4, 0, 22, {{20, 2, 1}}},
      {5, 0, 40, {}},
      {6, 0, 44, {}},
      {7, 0, 40, {}},
      {8, 0, 16, {}},
      {9, 0, 36, {}},
      {10, 0, 100, {}},
      {11, 0, 8, {{4, 4, 72}}},
      {12, 0, 16, {{14, 2, 1}}},
      {13, 0, 20, {}},
      {14, 0, 20, {}},
      {15, 0, 8, {{4, 4, 1}}},
      {16, 0, 64, {{4, 4, 24}}},
      {17, 0, 10, {{8, 2, 2}}},
      {18, 0, 12, {{8, 4, 48}}},
      {19, 0, 8, {{4, 4, 152}}},
      {20, 0, 48, {}},
      {21, 0, 8, {{4, 4, 1}}},
      {22, 0, 12, {{4, 4, 12}, {8, 4, 20}}},
      {23, 0, 4, {{4, 4, 1}}},
      {24, 0, 8, {{4, 4, 44}}},
      {25, 0, 114, {{112, 2, 1}}},
      {26, 0, 8, {{4, 4, 36}}},
      {27, 2, 8, {{4, 4, 1}}},
      {27, 3, 8, {{4, 4, 1}}},
      {27, 6, 34, {{32, 2, 2}}},
      {27, 7, 34, {{32, 2, 2}}},
      {27, 0, 36, {}},
      {27, 1, 36, {}},
      {27, 4, 36, {}},
      {27, 9, 36, {}},
      {28, 0, 24, {}},
      {29, 0, 52, {}},
      {30, 0, 8, {{4, 4, 1}}},
      {31, 0, 12, {{8, 4, 12}}},
      {32, 0, 12, {}},
      {33, 0, 20, {}},
      {34, 0, 36, {{12, 4, 4}}},
      {35, 0, 56, {}},
      {35, 1, 32, {}},
      {36, 0, 36, {{32, 4, 1}}},
      {37, 0, 22, {{20, 2, 2}}},
      {38, 0, 12, {{8, 4, 68}}},
      {39, 0, 8, {{4, 4, 1}}},
      {40, 0, 8, {{4, 4, 36}}},
      {42, 0, 10, {{6, 2, 1}}},
      {43, 0, 32, {}},
      {44, 0, 8, {{4, 4, 1}}},
      {46, 0, 8, {{4, 4, 20}}},
      {47, 0, 20, {}},
      {49, 0, 12, {{8, 4, 4}}},
      {50, 0, 8, {{4, 4, 1}}},
      {52, 0, 28, {{26, 2, 1}}},
      {52, 1, 32, {}},
      {52, 5, 32, {}},
      {54, 0, 8, {}},
      {55, 7, 8, {{4, 4, 1}}},
      {55, 9, 6, {{4, 2, 1}}},
      {55, 10, 8, {{4, 4, 8}}},
      {55, 11, 28, {}},
      {55, 12, 8, {{4, 4, 1}}},
      {55, 13, 4, {}},
      {55, 14, 4, {}},
      {55, 0, 80, {}},
      {55, 1, 80, {}},
      {55, 6, 80, {}},
      {55, 8, 80, {}},
      {55, 15, 80, {}},
      {55, 200, 80, {}},
      {56, 0, 8, {{4, 4, 1}}},
      {57, 0, 8, {{4, 4, 1}}},
      {58, 0, 8, {{4, 4, 1}}},
      {59, 0, 1, {}},
  };
  return rules;
}

// Bytes of the item other than the type, the sub-kind and the count fields hold this noise, so
// that a rule reading the wrong offset sees it.
constexpr VxUInt8 kNoise = 0xA5;

}  // namespace

TEST(VxMonitorData, EveryTypeIsSizedByItsRule) {
  // Types without a rule (checked above): the rest of 0..59 must all be here.
  std::vector<bool> seen(60, false);
  // Marks the types that have no rule as covered, so the final loop complains only about types
  // that were forgotten.
  for (VxUInt8 t : {41, 45, 48, 51, 53}) seen[t] = true;
  // 65535 is the largest value a 2-byte count can hold. With 250 and 65535 a rule that reads only
  // the low byte of a 2-byte count is not caught by 250 but is by 65535.
  const VxUInt32 counts[] = {0, 1, 3, 250, 65535};
  for (const SizeRule& rule : AllRules()) {
    seen[rule.type] = true;
    for (VxUInt32 count : counts) {
      ItemBuilder item(rule.type, rule.subKind);
      // Starts at byte 2 to keep the type and sub-kind. The count fields have to be written
      // afterwards, or the noise would overwrite them.
      std::memset(item.bytes + 2, kNoise, sizeof(item.bytes) - 2);
      VxUInt64 expected = rule.fixed;
      VxUInt32 k = 0;
      for (const CountField& f : rule.counts) {
        // Distinct values for the two fields of one rule.
        const VxUInt32 value = count + 7 * k++;
        if (f.width == 2)
          item.U16(f.offset, (VxUInt16)value);
        else
          item.U32(f.offset, value);
        // For type 22 and count 3 the fields hold 3 and 10, so the size is 12 + 12 x 3 + 20 x 10 =
        // 248. With equal values, a rule that swapped the two fields would pass unnoticed.
        expected += (VxUInt64)f.elementSize * (f.width == 2 ? (VxUInt16)value : value);
      }
      if (rule.counts.empty() && count != 0) continue;  // one check of a fixed size is enough
      EXPECT_EQ(item.Size(), (VxUInt32)expected)
          << "type " << (int)rule.type << " sub-kind " << (int)rule.subKind << " count " << count;
    }
  }
  // Fails for a type that has neither a row nor an entry among the exceptions, and names it.
  for (VxUInt32 t = 0; t < 60; ++t) EXPECT_TRUE(seen[t]) << "type " << t << " has no size case";
}

TEST(VxMonitorData, CountedSizesWrapIn32Bits) {
  // 8 + 72 x 0x10000000 and 8 + 152 x 0x20000000, modulo 2^32.
  const VxUInt32 positions = 0x10000000u, streams = 0x20000000u;
  // The product is 0x480000000, whose low 32 bits plus 8 give 0x80000008. The ull constants keep
  // the expected value in 64 bits until the mask cuts it.
  EXPECT_EQ(ItemBuilder(MonitorDataGameObjPosition).U32(4, positions).Size(),
            (VxUInt32)((8ull + 72ull * positions) & 0xFFFFFFFFull));
  // Here the product is 0x1300000000 and its low 32 bits are zero, so the size comes out as just
  // 8.
  EXPECT_EQ(ItemBuilder(MonitorDataStreamsRecord).U32(4, streams).Size(),
            (VxUInt32)((8ull + 152ull * streams) & 0xFFFFFFFFull));
}

TEST(VxMonitorData, RecordHelpersTakeTheRecordAtOffset4) {
  ItemBuilder bank(MonitorDataBank);
  bank.U16(20, 300);
  // The helper gets a pointer to the record but returns the size of the whole item: 22 + 300 =
  // 322, with the 4 bytes before the record included.
  EXPECT_EQ(RealSizeofBankData(bank.bytes + 4), 322u);
  ItemBuilder init(MonitorDataInit, Init_DefaultListeners);
  init.U32(4, 3);
  // The record starts after the sub-kind byte, so the kind has to be passed in. Three elements of
  // 8 bytes give 8 + 3 x 8 = 32.
  EXPECT_EQ(RealSizeofInitData(init.bytes + 4, Init_DefaultListeners), 32u);
  // The same bytes with another kind give 4: the argument decides, and the count of 3 plays no
  // part.
  EXPECT_EQ(RealSizeofInitData(init.bytes + 4, Init_RecapEnd), 4u);
}
