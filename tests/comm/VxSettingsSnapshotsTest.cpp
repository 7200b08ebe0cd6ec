// The settings snapshots: the bytes each record puts on the wire (built here field by field at
// their offsets, independently of the records' layout), and what Retrieve gives back: the carried
// fields exactly, every other field its default.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "comm/VxComm.h"
#include "monitor/RecapTestSupport.h"
#include "comm/VxSettingsSnapshots.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/VxStreamMgr.h"
#include "support/ConnectedTool.h"

namespace vxtest {
namespace {

using namespace VxMonitorData;

// The expected wire bytes of one record, written at offsets.
class Wire {
 public:
  // The buffer starts as zeros, so a byte that no At call covers is expected to be zero. This is
  // how the tests check the gaps between fields: the record's padding must come out as zero too.
  explicit Wire(size_t in_size) : m_bytes(in_size, 0) {}
  template <class T>
  Wire& At(size_t in_offset, T in_value) {
    // The width written is sizeof(T), which is why callers spell out T: At<VxUInt8>(8, 1) sets
    // byte 8 and leaves 9 to 11 zero, while a plain int literal would cover four bytes. The copy
    // works at unaligned offsets and uses the host's byte order. in_offset + sizeof(T) must stay
    // within the size given to the constructor.
    std::memcpy(&m_bytes[in_offset], &in_value, sizeof(T));
    return *this;
  }
  // The reference points into this object. On a chained temporary such as Wire(8).At(...).Bytes()
  // it lasts to the end of the full expression, which is long enough for a comparison inside
  // EXPECT_EQ but not for keeping.
  const std::vector<VxUInt8>& Bytes() const { return m_bytes; }

 private:
  std::vector<VxUInt8> m_bytes;
};

// Copies the whole object representation, padding included. Because the vector has sizeof(R)
// elements, comparing it with Wire bytes also checks the record's size.
template <class R>
std::vector<VxUInt8> BytesOf(const R& in_rec) {
  const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rec);
  return std::vector<VxUInt8>(p, p + sizeof(R));
}

// A record whose every byte is garbage before Update: Update must write the padding too.
template <class R>
R Dirty() {
  R rec;
  // The fill value has to be nonzero: a byte that Update leaves alone then stays 0xA5 and differs
  // from the zero that Wire expects there.
  std::memset(static_cast<void*>(&rec), 0xA5, sizeof(R));
  return rec;
}

// Starts from the engine's defaults, then overrides the carried fields and a few that are not
// carried, so one input serves both the byte check and the check of what falls back to default.
VxInitSettings SomeInitSettings() {
  VxInitSettings s;
  VX::SoundEngine::GetDefaultInitSettings(s);
  s.uMaxNumberOfPositioningPaths = 17;
  s.uCommandQueueSize = 131072;
  s.bEnableGameSyncPreparation = true;
  s.uContinuousPlaybackLookAhead = 3;
  s.uNumSamplesPerFrame = 256;
  s.uMonitorQueuePoolSize = 65536;
  s.mainOutputSettings.audioDeviceShareset = 0xCAFEF00D;
  s.mainOutputSettings.idDevice = 9;
  s.mainOutputSettings.ePanningRule = VxPanningRule_Headphones;
  s.mainOutputSettings.channelConfig.SetStandard(0x3F);  // 5.1
  s.uMaxHardwareTimeoutMs = 250;
  s.bUseBankMgrThread = false;
  s.bUseAudioThread = true;
  s.eGeometryAxisConvention = 0x102;  // only its low byte travels
  s.fGameUnitsToMeters = 2.5f;
  // Three different limits, so that mixing up the array's indices would show at offsets 52, 56 and
  // 60.
  s.jobMgrSettings.uMaxWorkers[0] = 4;
  s.jobMgrSettings.uMaxWorkers[1] = 5;
  s.jobMgrSettings.uMaxWorkers[2] = 6;
  s.jobMgrSettings.uInitialSlabCount = 2;
  s.jobMgrSettings.uSlabSize = 16384;
  s.uBankReadBufferSize = 65536;
  // Not carried:
  s.uInstrumentationBufferSize = 1;
  // These values must differ from the defaults. Otherwise the later comparison with the defaults
  // could not tell a field that was reset from one that was carried.
  s.fDebugOutOfRangeLimit = 99.0f;
  s.bDebugOutOfRangeCheckEnabled = true;
  s.szPluginLibraryPath = "/plugins";
  return s;
}

// The two directions are checked separately. If Update and Retrieve shared the same layout
// mistake, a round trip alone would still pass; the comparison with hand-placed bytes would not.
TEST(VxSettingsSnapshots, InitSettingsOnTheWireAndBack) {
  const VxInitSettings in = SomeInitSettings();
  InitSettingsData snap = Dirty<InitSettingsData>();
  snap.Update(in);
  // The last field starts at 72 and takes 4 bytes, hence 76. Bytes 9 to 11, 33 to 35 and 47 are
  // gaps and must be zero. The word at 36 packs the channel configuration: 6 channels, type 1
  // shifted by 8 and mask 0x3F shifted by 12 give 0x3F106.
  const Wire want = Wire(76)
                        .At<VxUInt32>(0, 17)
                        .At<VxUInt32>(4, 131072)
                        .At<VxUInt8>(8, 1)
                        .At<VxUInt32>(12, 3)
                        .At<VxUInt32>(16, 256)
                        .At<VxUInt32>(20, 65536)
                        .At<VxUInt32>(24, 0xCAFEF00D)
                        .At<VxUInt32>(28, 9)
                        .At<VxUInt8>(32, 1)
                        .At<VxUInt32>(36, 6u | (1u << 8) | (0x3Fu << 12))
                        .At<VxUInt32>(40, 250)
                        .At<VxUInt8>(44, 0)
                        .At<VxUInt8>(45, 1)
                        .At<VxUInt8>(46, 0x02)
                        .At<VxReal32>(48, 2.5f)
                        .At<VxUInt32>(52, 4)
                        .At<VxUInt32>(56, 5)
                        .At<VxUInt32>(60, 6)
                        .At<VxUInt32>(64, 2)
                        .At<VxUInt32>(68, 16384)
                        .At<VxUInt32>(72, 65536);
  EXPECT_EQ(want.Bytes(), BytesOf(snap));

  VxInitSettings out;
  // Garbage beforehand shows that Retrieve sets the fields it does not carry, instead of leaving
  // whatever the caller had there.
  std::memset(static_cast<void*>(&out), 0x5A, sizeof(out));
  snap.Retrieve(out);
  VxInitSettings defaults;
  // The defaults are asked for here rather than written as numbers, so the test keeps holding when
  // the engine's defaults change.
  VX::SoundEngine::GetDefaultInitSettings(defaults);
  EXPECT_EQ(17u, out.uMaxNumberOfPositioningPaths);
  EXPECT_EQ(131072u, out.uCommandQueueSize);
  EXPECT_TRUE(out.bEnableGameSyncPreparation);
  EXPECT_EQ(3u, out.uContinuousPlaybackLookAhead);
  EXPECT_EQ(256u, out.uNumSamplesPerFrame);
  EXPECT_EQ(65536u, out.uMonitorQueuePoolSize);
  EXPECT_EQ(0xCAFEF00Du, out.mainOutputSettings.audioDeviceShareset);
  EXPECT_EQ(9u, out.mainOutputSettings.idDevice);
  EXPECT_EQ(VxPanningRule_Headphones, out.mainOutputSettings.ePanningRule);
  EXPECT_EQ(250u, out.uMaxHardwareTimeoutMs);
  EXPECT_FALSE(out.bUseBankMgrThread);
  EXPECT_TRUE(out.bUseAudioThread);
  // 0x102 went in, but the record keeps one byte for it at offset 46, so 0x02 comes back.
  EXPECT_EQ(0x02u, out.eGeometryAxisConvention);
  EXPECT_EQ(2.5f, out.fGameUnitsToMeters);
  EXPECT_EQ(4u, out.jobMgrSettings.uMaxWorkers[0]);
  EXPECT_EQ(5u, out.jobMgrSettings.uMaxWorkers[1]);
  EXPECT_EQ(6u, out.jobMgrSettings.uMaxWorkers[2]);
  EXPECT_EQ(2u, out.jobMgrSettings.uInitialSlabCount);
  EXPECT_EQ(16384u, out.jobMgrSettings.uSlabSize);
  EXPECT_EQ(65536u, out.uBankReadBufferSize);
  // What no snapshot carries is the default again.
  EXPECT_EQ(defaults.uInstrumentationBufferSize, out.uInstrumentationBufferSize);
  EXPECT_EQ(defaults.fDebugOutOfRangeLimit, out.fDebugOutOfRangeLimit);
  EXPECT_EQ(defaults.bDebugOutOfRangeCheckEnabled, out.bDebugOutOfRangeCheckEnabled);
  // The path was "/plugins" on the way in and out held 0x5A bytes, so null can only come from
  // Retrieve. The same goes for the two function pointers below.
  EXPECT_EQ(nullptr, out.szPluginLibraryPath);
  EXPECT_EQ(nullptr, out.pAssertHook);
  EXPECT_EQ(nullptr, out.jobMgrSettings.pfnRequestWorker);
}

// Channel count, type and mask share one 32-bit word: bits 0 to 7, 8 to 11 and 12 to 31. The cases
// reach the limits of the fields: 255 fills the count's 8 bits and 0xFFFFF the mask's 20. For
// 7.1.4, 12 channels with type 1 and mask 0x2D63F pack to 0x2D63F10C.
TEST(VxSettingsSnapshots, TheMainOutputsChannelConfigurationComesBackExactly) {
  struct Case {
    const char* what;
    VxUInt32 numChannels, type, mask;
  } cases[] = {
      {"5.1", 6, VX_ChannelConfigType_Standard, 0x3F},
      {"7.1.4", 12, VX_ChannelConfigType_Standard, 0x2D63F},
      {"third-order ambisonics", 16, VX_ChannelConfigType_Ambisonic, 0},
      {"anonymous 255", 255, VX_ChannelConfigType_Anonymous, 0},
      {"widest mask", 20, VX_ChannelConfigType_Standard, 0xFFFFF},
      {"the device's own", 0, VX_ChannelConfigType_Anonymous, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VxInitSettings in;
    VX::SoundEngine::GetDefaultInitSettings(in);
    // The three parts are set directly, so configurations with no speaker mask take the same path
    // as the standard ones.
    in.mainOutputSettings.channelConfig.uNumChannels = c.numChannels;
    in.mainOutputSettings.channelConfig.eConfigType = c.type;
    in.mainOutputSettings.channelConfig.uChannelMask = c.mask;
    InitSettingsData snap;
    snap.Update(in);
    VxUInt32 packed = 0;
    // Reads the word from the raw bytes at offset 36, the place the first test fixes for it,
    // without relying on the record's own field.
    std::memcpy(&packed, reinterpret_cast<const VxUInt8*>(&snap) + 36, 4);
    EXPECT_EQ(c.numChannels | (c.type << 8) | (c.mask << 12), packed);
    VxInitSettings out;
    snap.Retrieve(out);
    EXPECT_EQ(c.numChannels, out.mainOutputSettings.channelConfig.uNumChannels);
    EXPECT_EQ(c.type, out.mainOutputSettings.channelConfig.eConfigType);
    EXPECT_EQ(c.mask, out.mainOutputSettings.channelConfig.uChannelMask);
  }
}

TEST(VxSettingsSnapshots, SpatialAudioSettingsOnTheWireAndBack) {
  struct Case {
    // The order is reduced to a flag on the wire, so this field does not survive exactly: 0 stays
    // 0 and other values come back as 1. The inputs 2 and 0xFFFFFFFF tell this from cutting to the
    // low byte, which would give 2 and 0xFF.
    VxUInt32 diffractionOnReflections;
    VxUInt8 wire;
    VxUInt32 retrieved;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {0xFFFFFFFF, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diffractionOnReflections);
    VxSpatialAudioInitSettings in;
    in.uMaxSoundPropagationDepth = 3;
    in.fMovementThreshold = 0.5f;
    in.uNumberOfPrimaryRays = 100;
    in.uMaxReflectionOrder = 4;
    in.uMaxDiffractionOrder = 6;
    in.uMaxEmitterRoomAuxSends = 1;
    in.uDiffractionOnReflectionsOrder = c.diffractionOnReflections;
    in.fMaxPathLength = 250.0f;
    in.fCPULimitPercentage = 12.5f;
    in.uLoadBalancingSpread = 7;
    // Opposite values for the two neighbouring flags, so that swapping bytes 37 and 38 would show.
    in.bEnableGeometricDiffractionAndTransmission = false;
    in.bCalcEmitterVirtualPosition = true;
    SpatialAudioInitSettingsData snap = Dirty<SpatialAudioInitSettingsData>();
    snap.Update(in);
    // The last field written is at 38, yet the record is 56 bytes long: bytes 39 to 55 must be
    // zero even though Dirty filled them with 0xA5.
    const Wire want = Wire(56)
                          .At<VxUInt32>(0, 3)
                          .At<VxReal32>(4, 0.5f)
                          .At<VxUInt32>(8, 100)
                          .At<VxUInt32>(12, 4)
                          .At<VxUInt32>(16, 6)
                          .At<VxUInt32>(20, 1)
                          .At<VxReal32>(24, 250.0f)
                          .At<VxReal32>(28, 12.5f)
                          .At<VxUInt32>(32, 7)
                          .At<VxUInt8>(36, c.wire)
                          .At<VxUInt8>(37, 0)
                          .At<VxUInt8>(38, 1);
    EXPECT_EQ(want.Bytes(), BytesOf(snap));
    VxSpatialAudioInitSettings out;
    // A stale value that Retrieve has to replace with the carried 4.
    out.uMaxReflectionOrder = 99;
    snap.Retrieve(out);
    EXPECT_EQ(c.retrieved, out.uDiffractionOnReflectionsOrder);
    EXPECT_EQ(3u, out.uMaxSoundPropagationDepth);
    EXPECT_EQ(0.5f, out.fMovementThreshold);
    EXPECT_EQ(100u, out.uNumberOfPrimaryRays);
    EXPECT_EQ(4u, out.uMaxReflectionOrder);
    EXPECT_EQ(6u, out.uMaxDiffractionOrder);
    EXPECT_EQ(1u, out.uMaxEmitterRoomAuxSends);
    EXPECT_EQ(250.0f, out.fMaxPathLength);
    EXPECT_EQ(12.5f, out.fCPULimitPercentage);
    EXPECT_EQ(7u, out.uLoadBalancingSpread);
    EXPECT_FALSE(out.bEnableGeometricDiffractionAndTransmission);
    EXPECT_TRUE(out.bCalcEmitterVirtualPosition);
  }
}

TEST(VxSettingsSnapshots, DeviceSettingsOnTheWireAndBack) {
  VxDeviceSettings in;
  VX::StreamMgr::GetDefaultDeviceSettings(in);
  static char s_memory[16];
  in.pIOMemory = s_memory;  // not carried
  in.uIOMemorySize = 4 << 20;
  in.uIOMemoryAlignment = 64;
  in.uIOMemoryAttributes = 0x30;
  in.uGranularity = 32768;
  in.threadProperties.nPriority = -3;
  // Needs 33 bits, so a stack size cut to 32 bits on the way would come back as 0x23456789. The
  // test therefore expects a 64-bit size_t.
  in.threadProperties.uStackSize = 0x123456789ull;
  in.threadProperties.uSchedPolicy = 2;
  in.threadProperties.uAffinityMask = 0xF0;
  in.fTargetAutoStmBufferLength = 420.5f;
  in.uMaxConcurrentIO = 12;
  in.bUseStreamCache = true;
  in.uMaxCachePinnedBytes = 1 << 20;
  DeviceSettingsData snap = Dirty<DeviceSettingsData>();
  snap.Update(in, 5);
  Wire want(68);
  want.At<VxUInt32>(0, 5).At<VxUInt32>(4, 4 << 20).At<VxUInt32>(8, 64).At<VxUInt32>(12, 0x30).At<VxUInt32>(16, 32768);
  // The thread properties are expected as one 24-byte block at 20 to 43, taken from the input as
  // it lies in memory, not field by field. Bytes 44 to 51 then stay zero before the buffer length
  // at 52. Casting const away is allowed because want itself is not const.
  std::memcpy(const_cast<VxUInt8*>(want.Bytes().data()) + 20, &in.threadProperties, 24);
  want.At<VxReal32>(52, 420.5f).At<VxUInt32>(56, 12).At<VxUInt8>(60, 1).At<VxUInt32>(64, 1 << 20);
  EXPECT_EQ(want.Bytes(), BytesOf(snap));

  VxDeviceSettings out;
  // Starts at a value other than the 5 given to Update, so the check below proves that Retrieve
  // wrote it.
  VxDeviceID id = 0;
  snap.Retrieve(out, id);
  EXPECT_EQ(5u, id);
  EXPECT_EQ(nullptr, out.pIOMemory);
  EXPECT_EQ(4u << 20, out.uIOMemorySize);
  EXPECT_EQ(64u, out.uIOMemoryAlignment);
  EXPECT_EQ(0x30u, out.uIOMemoryAttributes);
  EXPECT_EQ(32768u, out.uGranularity);
  EXPECT_EQ(-3, out.threadProperties.nPriority);
  EXPECT_EQ((size_t)0x123456789ull, out.threadProperties.uStackSize);
  EXPECT_EQ(2, out.threadProperties.uSchedPolicy);
  EXPECT_EQ(0xF0u, out.threadProperties.uAffinityMask);
  EXPECT_EQ(420.5f, out.fTargetAutoStmBufferLength);
  EXPECT_EQ(12u, out.uMaxConcurrentIO);
  EXPECT_TRUE(out.bUseStreamCache);
  EXPECT_EQ(1u << 20, out.uMaxCachePinnedBytes);
}

TEST(VxSettingsSnapshots, MemoryMusicAndConnectionSettingsOnTheWireAndBack) {
  VxMemSettings mem;
  VX::MemoryMgr::GetDefaultSettings(mem);
  // Needs more than 32 bits, which shows that the limit travels at its full 8-byte width.
  mem.uMemoryLimit = 0x1234567890ull;
  mem.uVMPageSize = 8192;  // not carried
  MemSettingsData memSnap = Dirty<MemSettingsData>();
  memSnap.Update(mem);
  EXPECT_EQ(Wire(8).At<VxUInt64>(0, 0x1234567890ull).Bytes(), BytesOf(memSnap));
  VxMemSettings memOut, memDefaults;
  VX::MemoryMgr::GetDefaultSettings(memDefaults);
  memSnap.Retrieve(memOut);
  EXPECT_EQ(0x1234567890ull, memOut.uMemoryLimit);
  EXPECT_EQ(memDefaults.uVMPageSize, memOut.uVMPageSize);
  EXPECT_EQ(memDefaults.pfMalloc, memOut.pfMalloc);

  VxMusicSettings music{0.75f};
  MusicSettingsData musicSnap = Dirty<MusicSettingsData>();
  musicSnap.Update(music);
  EXPECT_EQ(Wire(4).At<VxReal32>(0, 0.75f).Bytes(), BytesOf(musicSnap));
  VxMusicSettings musicOut{0.0f};
  musicSnap.Retrieve(musicOut);
  EXPECT_EQ(0.75f, musicOut.fStreamingLookAheadRatio);

  VxCommSettings comm;
  comm.ports.uDiscoveryBroadcast = 24100;
  comm.ports.uCommand = 24101;
  comm.eCommSystem = 3;
  std::strcpy(comm.szNetworkName, "My Game");  // not carried
  CommSettingsData commSnap = Dirty<CommSettingsData>();
  commSnap.Update(comm);
  // The two 16-bit ports share the first word and the system follows at 4, which fills the 8 bytes
  // without a gap and leaves no room for the network name.
  EXPECT_EQ(Wire(8).At<VxUInt16>(0, 24100).At<VxUInt16>(2, 24101).At<VxUInt32>(4, 3).Bytes(), BytesOf(commSnap));
  struct Case {
    const char* what;
    // Retrieve behaves differently when a central is connected. Without one, the fields it does
    // not carry keep the caller's values; with one, they are first reset to defaults, which turns
    // "kept" into "Unspecified".
    bool bCentral;
    const char* name;  // what the name is after Retrieve
  } cases[] = {{"without a central: only the carried fields", false, "kept"},
               {"with a central: the connection's defaults first", true, "Unspecified"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must stay alive across Retrieve, since its presence is what the case varies. It is destroyed
    // at the end of each iteration.
    std::unique_ptr<ConnectedTool> central(c.bCentral ? new ConnectedTool : nullptr);
    VxCommSettings out;
    std::strcpy(out.szNetworkName, "kept");
    commSnap.Retrieve(out);
    EXPECT_EQ(24100u, out.ports.uDiscoveryBroadcast);
    EXPECT_EQ(24101u, out.ports.uCommand);
    EXPECT_EQ(3u, out.eCommSystem);
    EXPECT_STREQ(c.name, out.szNetworkName);
  }
}

// The start of monitoring sends the snapshots: memory and connection only in a full recap,
// the sound engine's settings in every recap, one device item per streaming device.
TEST(VxSettingsSnapshots, AFullRecapCarriesTheSnapshotsOfTheSettingsInForce) {
  // Kept unchanged after the engine starts, because the loop below builds its expected record from
  // this same object.
  VxInitSettings settings = SyncSettings();
  settings.uMaxNumberOfPositioningPaths = 33;
  settings.mainOutputSettings.channelConfig.SetStandard(0x603);  // 4.0
  RecapEngine engine(settings);
  ASSERT_EQ(VX_Success, engine.Result());
  VxDeviceSettings device;
  VX::StreamMgr::GetDefaultDeviceSettings(device);
  device.uGranularity = 4096;
  device.threadProperties.uStackSize = 65536;
  // The device is announced before the sinks below register, so the 55/3 item they receive comes
  // from the recap and not from this call.
  VxMonitor::Monitor_StreamingDeviceInit(6, device);
  VxCommSettings comm;
  VX::Comm::GetDefaultInitSettings(comm);
  comm.ports.uDiscoveryBroadcast = 24200;
  comm.ports.uCommand = 24201;
  ASSERT_EQ(VX_Success, VX::Comm::Init(comm));

  struct Case {
    const char* what;
    VxUInt64 mask;
    // The expected kinds in order of arrival. The list is compared whole, so a missing, repeated
    // or reordered snapshot fails the case.
    std::vector<std::string> snapshotKinds;
  } cases[] = {
      {"framed", TypeBit(MonitorDataInit), {"55/1"}},
      {"full", TypeBit(MonitorDataInit) | TypeBit(kFullRecapBit), {"55/0", "55/1", "55/2", "55/3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink sink;
    engine.Monitor()->Register(&sink, c.mask);
    engine.Monitor()->DispatchAll();
    // The sink lives for one iteration only, so it must be unregistered before it goes out of
    // scope. The next case then gets a recap of its own, under its own mask.
    engine.Monitor()->Unregister(&sink);
    std::vector<std::string> kinds;
    for (const auto& item : sink.Items(MonitorDataInit)) {
      const std::string kind = KindOf(item);
      // The recap may hold other init items; only the four settings snapshots matter here.
      if (kind != "55/0" && kind != "55/1" && kind != "55/2" && kind != "55/3") continue;
      kinds.push_back(kind);
      ASSERT_EQ(kInitItemSize, item.size());
      // The record starts 4 bytes into the item, so offset n in a record is n + 4 in the item.
      // Items have one fixed size whatever the record, which is why the comparisons below take
      // only the record's leading bytes.
      const std::vector<VxUInt8> record(item.begin() + 4, item.end());
      if (kind == "55/1") {
        InitSettingsData want;
        want.Update(settings);
        EXPECT_EQ(BytesOf(want), std::vector<VxUInt8>(record.begin(), record.begin() + sizeof(want)));
        EXPECT_EQ(33u, ReadU32(item, 4));
        // Four channels, type 1 and mask 0x603 pack to 0x603104, read at the record's offset 36.
        EXPECT_EQ(4u | (1u << 8) | (0x603u << 12), ReadU32(item, 4 + 36));
      } else if (kind == "55/2") {
        EXPECT_EQ(Wire(8).At<VxUInt16>(0, 24200).At<VxUInt16>(2, 24201).At<VxUInt32>(4, 0).Bytes(),
                  std::vector<VxUInt8>(record.begin(), record.begin() + 8));
      } else if (kind == "55/3") {
        DeviceSettingsData got;
        // Copies the bytes into a real record, so that Retrieve can run on what was received.
        std::memcpy(&got, record.data(), sizeof(got));
        VxDeviceSettings out;
        VxDeviceID id = 0;
        got.Retrieve(out, id);
        EXPECT_EQ(6u, id);
        EXPECT_EQ(4096u, out.uGranularity);
        EXPECT_EQ(65536u, out.threadProperties.uStackSize);
        EXPECT_EQ(device.uIOMemorySize, out.uIOMemorySize);
      }
    }
    EXPECT_EQ(c.snapshotKinds, kinds);
  }
  VX::Comm::Term();
}

}  // namespace
}  // namespace vxtest
