// API-call items: the record copied as queued, the data its pointers name appended by record
// type when full recaps are watched too, read back through a recording sink against bytes built
// here; the external-source wire form written, read back, and cut at every length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/VxChannelConfig.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorApiCalls.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxQueuedMsg.h"
#include "support/ByteBuilder.h"
#include "support/MonitorTestSupport.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace VxMonitorData;
using vxtest::ByteBuilder;
using vxtest::Bytes;
using vxtest::MonitorScope;
using vxtest::ReadU32;
using vxtest::RecordingSink;

namespace {

constexpr VxUInt64 kApi = TypeBit(MonitorDataApiFunctions);
constexpr VxUInt64 kFull = TypeBit(MonitorDataReserved53);

// A record of one payload type in a 4-aligned buffer, with its size and type set.
template <class T>
struct Record {
  explicit Record(VxUInt16 in_type) : words((sizeof(T) + 4 + 3) / 4, 0) {
    Msg()->size = (VxUInt16)(4 + sizeof(T));
    Msg()->type = in_type;
  }
  VxQueuedMsg* Msg() { return reinterpret_cast<VxQueuedMsg*>(words.data()); }
  T* Payload() { return Msg()->template Payload<T>(); }
  Bytes AsBytes() {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(words.data());
    return Bytes(p, p + Msg()->size);
  }
  std::vector<VxUInt32> words;
};

// The items of type 44 posted by one call with the given mask watched.
std::vector<Bytes> Report(MonitorScope& monitor, VxUInt64 in_uMask, VxQueuedMsg* in_pRecord) {
  RecordingSink sink;
  monitor->Register(&sink, in_uMask);
  monitor->DispatchNotification();
  sink.Clear();
  VxMonitor::Monitor_Api_Function(in_pRecord);
  monitor->DispatchNotification();
  std::vector<Bytes> out = sink.Items(MonitorDataApiFunctions);
  monitor->Unregister(&sink);
  return out;
}

// The expected item: header, payload size, the record, then in_extra.
Bytes Item(const Bytes& in_record, const Bytes& in_extra = Bytes()) {
  ByteBuilder b;
  b.U8(MonitorDataApiFunctions).U8(0).U8(0).U8(0).U32((VxUInt32)(in_record.size() + in_extra.size()));
  b.b.insert(b.b.end(), in_record.begin(), in_record.end());
  b.b.insert(b.b.end(), in_extra.begin(), in_extra.end());
  return b.b;
}

struct SourceRecipe {
  VxUInt32 cookie;
  const char* file;
};

VxExternalSourceArray* MakeArray(const std::vector<SourceRecipe>& in_recipes) {
  std::vector<VxExternalSourceInfo> infos(in_recipes.size());
  for (size_t i = 0; i < in_recipes.size(); ++i) {
    infos[i].iExternalSrcCookie = in_recipes[i].cookie;
    infos[i].idCodec = 4;
    infos[i].szFile = in_recipes[i].file;
    infos[i].idFile = in_recipes[i].file ? 0 : 900 + (VxUInt32)i;
  }
  VxExternalSourceArray* pArray = nullptr;
  VX::Monitor::ErrorCode eCode;
  EXPECT_EQ(VX_Success, VxExternalSourceArray::Create((VxUInt32)infos.size(), infos.data(), pArray, eCode));
  return pArray;
}

// The wire form built from the array's own sources: header {1, n}, each source's 32 bytes as in
// memory, its name length with the zero and the name after each.
Bytes ExpectedWire(const VxExternalSourceArray& in_array) {
  ByteBuilder b;
  b.U32(1).U32(in_array.Count());
  for (VxUInt32 i = 0; i < in_array.Count(); ++i) {
    const VxExternalSourceInfo& s = in_array.Item(i);
    b.Raw(s);
    const VxUInt16 uLen = s.szFile ? (VxUInt16)(std::strlen(s.szFile) + 1) : 0;
    b.Raw(uLen);
    if (uLen) b.b.insert(b.b.end(), s.szFile, s.szFile + uLen);
  }
  return b.b;
}

Bytes Serialized(const VxExternalSourceArray& in_array) {
  Bytes out(VxExternalSourceArraySerializer::GetSerializedSize(in_array) + 16, 0xEE);
  VxUInt8* p = out.data();
  VxExternalSourceArraySerializer::Serialize(in_array, p);
  EXPECT_EQ(VxExternalSourceArraySerializer::GetSerializedSize(in_array), (VxUInt32)(p - out.data()));
  out.resize(p - out.data());
  return out;
}

TEST(MonitorApiCalls, NothingUnlessApiCallsAreWatched) {
  MonitorScope monitor(65536);
  Record<VxQueuedMsg_Rtpc> rec(QueuedMsgType_Rtpc);
  EXPECT_TRUE(Report(monitor, kFull | TypeBit(MonitorDataState), rec.Msg()).empty());
}

// Without full recaps an event with sources is the record alone, its pointer kept as a value;
// with them an event without sources is the record alone too.
TEST(MonitorApiCalls, NothingWithoutAMonitor) {
  Record<VxQueuedMsg_Rtpc> rec(QueuedMsgType_Rtpc);
  VxMonitor::Monitor_Api_Function(rec.Msg());
}

TEST(MonitorApiCalls, EventRecordsInTheBaseForm) {
  MonitorScope monitor(65536);
  VxExternalSourceArray* pArray = MakeArray({{7, "voice.vxm"}});
  Record<VxQueuedMsg_Event> withSources(QueuedMsgType_Event);
  withSources.Payload()->pExternalSrcs = pArray;
  VX_STORE_FIELD(withSources.Payload()->eventID, 0xABCDu);
  Record<VxQueuedMsg_Event> without(QueuedMsgType_Event);
  VX_STORE_FIELD(without.Payload()->eventID, 0x1234u);

  std::vector<Bytes> base = Report(monitor, kApi, withSources.Msg());
  ASSERT_EQ(1u, base.size());
  EXPECT_EQ(Item(withSources.AsBytes()), base[0]);

  std::vector<Bytes> full = Report(monitor, kApi | kFull, without.Msg());
  ASSERT_EQ(1u, full.size());
  EXPECT_EQ(without.Msg()->size + 8u, full[0].size());
  EXPECT_EQ(Item(without.AsBytes()), full[0]);
  pArray->Release();
}

TEST(MonitorApiCalls, EventAndSourcePluginRecordsCarryTheirSources) {
  MonitorScope monitor(65536);
  VxExternalSourceArray* pArray = MakeArray({{1, "a.vxm"}, {2, nullptr}, {3, "dir/long-name.vxm"}});
  const Bytes wire = ExpectedWire(*pArray);
  Record<VxQueuedMsg_Event> ev(QueuedMsgType_Event);
  ev.Payload()->pExternalSrcs = pArray;
  Record<VxQueuedMsg_PlaySourcePlugin> plugin(QueuedMsgType_PlaySourcePlugin);
  plugin.Payload()->pExternalSrcs = pArray;
  VX_STORE_FIELD(plugin.Payload()->pluginID, 0x55u);

  for (VxQueuedMsg* pMsg : {ev.Msg(), plugin.Msg()}) {
    std::vector<Bytes> items = Report(monitor, kApi | kFull, pMsg);
    ASSERT_EQ(1u, items.size()) << pMsg->type;
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(pMsg);
    EXPECT_EQ(Item(Bytes(p, p + pMsg->size), wire), items[0]) << pMsg->type;
  }
  pArray->Release();
}

TEST(MonitorApiCalls, PointedDataAppendedByRecordType) {
  MonitorScope monitor(65536);
  float aAngles[3] = {30.f, 110.f, 150.f};
  Record<VxQueuedMsg_SetSpeakerAngles> angles(QueuedMsgType_SetSpeakerAngles);
  angles.Payload()->pfSpeakerAngles = aAngles;
  VX_STORE_FIELD(angles.Payload()->uNumAngles, 3u);

  char szFile[] = "capture.wav";
  Record<VxQueuedMsg_StartStopCapture> capture(QueuedMsgType_StartStopCapture);
  capture.Payload()->pszFileName = szFile;
  Record<VxQueuedMsg_StartStopCapture> stop(QueuedMsgType_StartStopCapture);

  VxUInt8 aMarker[5] = {9, 8, 7, 6, 5};
  Record<VxQueuedMsg_AddOutputCaptureMarker> marker(QueuedMsgType_AddOutputCaptureMarker);
  marker.Payload()->pData = aMarker;
  VX_STORE_FIELD(marker.Payload()->uSize, 5u);

  // Three channels: the vector is one group of four floats.
  float aVolumes[4] = {-1.f, -2.f, -3.f, 0.f};
  VxChannelConfig config;
  config.uNumChannels = 3;
  config.eConfigType = 1;
  config.uChannelMask = 7;
  Record<VxQueuedMsg_ListenerSpatialization> spat(QueuedMsgType_ListenerSpatialization);
  spat.Payload()->pVolumeOffsets = aVolumes;
  VX_STORE_FIELD(spat.Payload()->uChannelConfig, config.Serialize());
  Record<VxQueuedMsg_ListenerSpatialization> spatNoVolumes(QueuedMsgType_ListenerSpatialization);
  VX_STORE_FIELD(spatNoVolumes.Payload()->uChannelConfig, config.Serialize());

  auto BytesOf = [](const void* p, size_t n) {
    const VxUInt8* b = static_cast<const VxUInt8*>(p);
    return Bytes(b, b + n);
  };
  struct Case {
    const char* name;
    VxQueuedMsg* msg;
    Bytes record;
    Bytes extra;
  } cases[] = {
      {"speaker angles", angles.Msg(), angles.AsBytes(), BytesOf(aAngles, 12)},
      {"capture start", capture.Msg(), capture.AsBytes(), BytesOf(szFile, sizeof(szFile))},
      {"capture stop", stop.Msg(), stop.AsBytes(), Bytes()},
      {"marker", marker.Msg(), marker.AsBytes(), BytesOf(aMarker, 5)},
      {"spatialization", spat.Msg(), spat.AsBytes(), BytesOf(aVolumes, 16)},
      {"spatialization without volumes", spatNoVolumes.Msg(), spatNoVolumes.AsBytes(), Bytes()},
  };
  for (Case& c : cases) {
    std::vector<Bytes> full = Report(monitor, kApi | kFull, c.msg);
    ASSERT_EQ(1u, full.size()) << c.name;
    EXPECT_EQ(Item(c.record, c.extra), full[0]) << c.name;
    std::vector<Bytes> base = Report(monitor, kApi, c.msg);
    ASSERT_EQ(1u, base.size()) << c.name;
    EXPECT_EQ(Item(c.record), base[0]) << c.name;
  }
}

TEST(MonitorApiCalls, SourcesWithoutNamesSerializeToThirtyFourBytesEach) {
  MonitorScope monitor(65536);
  for (VxUInt32 n : {1u, 2u, 5u}) {
    VxExternalSourceArray* pArray = MakeArray(std::vector<SourceRecipe>(n, SourceRecipe{3, nullptr}));
    EXPECT_EQ(8u + 34u * n, VxExternalSourceArraySerializer::GetSerializedSize(*pArray)) << n;
    EXPECT_EQ(ExpectedWire(*pArray), Serialized(*pArray)) << n;
    pArray->Release();
  }
}

// Written, read back into a block of its deserialised size, released as any array; the input
// stays as it was (a capture may be mapped read-only).
TEST(MonitorApiCalls, SourcesSurviveSerializeAndDeserialize) {
  MonitorScope monitor(65536);
  VxExternalSourceArray* pArray = MakeArray({{11, "first.vxm"}, {12, nullptr}, {13, "x"}});
  Bytes wire = Serialized(*pArray);
  // As captured while the post still held other references.
  const VxUInt32 uCapturedRefs = 5;
  std::memcpy(wire.data(), &uCapturedRefs, 4);
  const Bytes before = wire;
  const VxUInt32 uSize = VxExternalSourceArraySerializer::GetDeserializedSize(wire.data(), (VxUInt32)wire.size());
  ASSERT_EQ(8u + 32u * 3, uSize);
  void* pBlock = VxAlloc(VxMemID_Object, uSize);
  ASSERT_NE(nullptr, pBlock);
  const VxUInt8* pWire = wire.data();
  ASSERT_EQ(VX_Success, VxExternalSourceArraySerializer::Deserialize(pBlock, pWire, (VxUInt32)wire.size()));
  EXPECT_EQ(before, wire);

  VxExternalSourceArray* pCopy = static_cast<VxExternalSourceArray*>(pBlock);
  VxUInt32 uRefCount;
  std::memcpy(&uRefCount, pBlock, 4);
  EXPECT_EQ(1u, uRefCount);
  ASSERT_EQ(3u, pCopy->Count());
  for (VxUInt32 i = 0; i < 3; ++i) {
    const VxExternalSourceInfo& a = pArray->Item(i);
    const VxExternalSourceInfo& b = pCopy->Item(i);
    EXPECT_EQ(a.iExternalSrcCookie, b.iExternalSrcCookie) << i;
    EXPECT_EQ(a.idCodec, b.idCodec) << i;
    EXPECT_EQ(a.idFile, b.idFile) << i;
    ASSERT_EQ(a.szFile == nullptr, b.szFile == nullptr) << i;
    if (a.szFile) {
      EXPECT_STREQ(a.szFile, b.szFile) << i;
      EXPECT_NE(a.szFile, b.szFile) << i;
    }
  }
  pCopy->Release();
  pArray->Release();
}

// A capture cut anywhere inside the form fails without reading past the bytes given.
TEST(MonitorApiCalls, CutSourcesFailToDeserialize) {
  MonitorScope monitor(65536);
  VxExternalSourceArray* pArray = MakeArray({{1, "one.vxm"}, {2, "two.vxm"}});
  const Bytes wire = Serialized(*pArray);
  pArray->Release();
  const VxUInt32 uFull = (VxUInt32)wire.size();
  Bytes block(8 + 32 * 2);
  for (VxUInt32 uCut = 0; uCut < uFull; ++uCut) {
    // Each cut is its own allocation, so a read past it is a read past the block.
    std::vector<VxUInt8> cut(wire.begin(), wire.begin() + uCut);
    EXPECT_EQ(VX_Fail, VxExternalSourceArraySerializer::Deserialize(block.data(), cut.data(), uCut)) << uCut;
  }
  // A count the bytes cannot hold.
  Bytes huge = wire;
  const VxUInt32 uHuge = 0x10000000u;
  std::memcpy(huge.data() + 4, &uHuge, 4);
  EXPECT_EQ(0u, VxExternalSourceArraySerializer::GetDeserializedSize(huge.data(), (VxUInt32)huge.size()));
  EXPECT_EQ(VX_Fail, VxExternalSourceArraySerializer::Deserialize(block.data(), huge.data(), (VxUInt32)huge.size()));
}

}  // namespace

// Through the engine's own drain: every record is reported just before it runs, an extension
// that monitors its records is asked instead of a copy being posted.
namespace {

constexpr VxUInt32 kMonitoredKey = 0x5E1F01;
constexpr VxUInt32 kPlainKey = 0x5E1F02;
std::vector<std::string> g_calls;

void ExecuteExtension(void* in_pData, VxUInt32) {
  VxUInt32 v;
  std::memcpy(&v, in_pData, 4);
  g_calls.push_back("run " + std::to_string(v));
}
void MonitorExtension(void* in_pRecord, VxUInt32 in_uSize) {
  const VxQueuedMsg* pMsg = static_cast<const VxQueuedMsg*>(in_pRecord);
  VxUInt32 v;
  std::memcpy(&v, reinterpret_cast<const VxUInt8*>(in_pRecord) + 8, 4);
  g_calls.push_back("monitor " + std::to_string(v) + " size " + std::to_string(in_uSize) + " type " +
                    std::to_string(pMsg->type));
}

void WriteExtension(VxUInt32 in_uKey, VxUInt32 in_uValue) {
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(QueuedMsgType_ApiExtension, VxQueuedMsg::Sizeof_ApiExtension(4), &eRes);
  ASSERT_NE(nullptr, p);
  VxQueuedMsg_ApiExtension* pl = p->Payload<VxQueuedMsg_ApiExtension>();
  pl->uKey = in_uKey;
  std::memcpy(pl + 1, &in_uValue, 4);
  g_pAudioMgr->FinishQueueWrite();
}

TEST(MonitorApiCallsEngine, DrainReportsEachRecordBeforeItRuns) {
  for (VxUInt64 uMask : {kApi | kFull, kApi}) {
    g_calls.clear();
    vxtest::ScopedMemoryMgr mem;
    vxtest::FakeStreamMgr stm;
    vxtest::ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    ASSERT_EQ(VX_Success, g_pAudioMgr->RegisterMsgQueueHandler(ExecuteExtension, nullptr, MonitorExtension, kMonitoredKey));
    ASSERT_EQ(VX_Success, g_pAudioMgr->RegisterMsgQueueHandler(ExecuteExtension, kPlainKey));
    RecordingSink sink;
    VxMonitor* pMonitor = VxMonitor::Get();
    ASSERT_NE(nullptr, pMonitor);
    pMonitor->Register(&sink, uMask);
    pMonitor->DispatchNotification();
    sink.Clear();

    WriteExtension(kMonitoredKey, 1);
    WriteExtension(kPlainKey, 2);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    pMonitor->DispatchNotification();

    const std::string sSize = std::to_string(VxQueuedMsg::Sizeof_ApiExtension(4));
    std::vector<std::string> expected;
    if (uMask & kFull) expected.push_back("monitor 1 size " + sSize + " type 57");
    expected.push_back("run 1");
    expected.push_back("run 2");
    EXPECT_EQ(expected, g_calls) << uMask;

    // The copies posted for extension records, by the value they carry.
    std::vector<VxUInt32> copied;
    for (const Bytes& item : sink.Items(MonitorDataApiFunctions)) {
      ASSERT_GE(item.size(), 20u);
      if (ReadU32(item, 8) != ((VxUInt32)QueuedMsgType_ApiExtension << 16 | VxQueuedMsg::Sizeof_ApiExtension(4))) continue;
      EXPECT_EQ(8u + VxQueuedMsg::Sizeof_ApiExtension(4), item.size());
      EXPECT_EQ(VxQueuedMsg::Sizeof_ApiExtension(4), ReadU32(item, 4));
      copied.push_back(ReadU32(item, 16));
    }
    const std::vector<VxUInt32> expectedCopies = (uMask & kFull) ? std::vector<VxUInt32>{2} : std::vector<VxUInt32>{1, 2};
    EXPECT_EQ(expectedCopies, copied) << uMask;
    pMonitor->Unregister(&sink);
    g_pAudioMgr->UnregisterMsgQueueHandler(kMonitoredKey);
    g_pAudioMgr->UnregisterMsgQueueHandler(kPlainKey);
  }
}

}  // namespace
