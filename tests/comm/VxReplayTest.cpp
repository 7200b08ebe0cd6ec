// The replay door, its deferred queue, the replay manager's own steps (init items, timing,
// notifications, extensions) and the replay records, without a capture file: captures are built
// here as item lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/VxSpatialAudioTypes.h"
#include "bus/VxAudioDevice.h"
#include "bus/VxEffectsMgr.h"
#include "comm/CommTestPeer.h"
#include "comm/VxComm.h"
#include "comm/VxReplay.h"
#include "comm/VxReplayAudioMgr.h"
#include "comm/VxReplayBankMgr.h"
#include "comm/VxReplayMgr.h"
#include "comm/VxReplayRecords.h"
#include "comm/VxSettingsSnapshots.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/VxStreamMgr.h"
#include "monitor/RecapTestSupport.h"
#include "playback/VxPlayingMgr.h"
#include "proxies/VxServiceProxiesConnected.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxSoundEngineOutputs.h"
#include "output/VxOutputRecords.h"
#include "support/AssertRecorder.h"
#include "support/IndexTestSupport.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "support/ShareSetTestSupport.h"

using vxtest::FailingMemHooks;
using vxtest::ScopedMemoryMgr;

namespace {

// Copies the serializer's output into an owned vector, so a test can compare it by value with an
// expected byte list and gtest can print both on a mismatch.
std::vector<VxUInt8> Bytes(const CommandDataSerializer& in_s) {
  return std::vector<VxUInt8>(in_s.GetWrittenBytes(), in_s.GetWrittenBytes() + in_s.GetWrittenSize());
}

// Appends an integer lowest byte first, using exactly sizeof(T) bytes. The width comes from T, so
// callers name the type where a plain literal would be taken as int: PutLE<VxUInt16>(v, 7) appends
// 07 00, PutLE<VxUInt32>(v, 7) appends 07 00 00 00.
template <class T>
void PutLE(std::vector<VxUInt8>& io_bytes, T in_v) {
  // Widening to 64 bits before shifting keeps the shift defined for each width used here; the last
  // byte of an 8-byte value is shifted by 56.
  for (size_t i = 0; i < sizeof(T); ++i) io_bytes.push_back((VxUInt8)((VxUInt64)in_v >> (8 * i)));
}

// ---- A capture as a list of items, and a host whose module functions only log their calls ----

class ItemStream : public VX::Replay::IMonitorDataStream {
 public:
  // Pads each item to at least 8 bytes, the four header bytes plus one 32-bit word, so reading the
  // word at offset 4 stays inside the storage. Items own separate heap buffers, and growing
  // m_items moves those vectors without moving their bytes, so an item pointer already handed out
  // survives a later Add.
  void Add(std::vector<VxUInt8> in_item) {
    in_item.resize(std::max<size_t>(in_item.size(), 8));
    m_items.push_back(std::move(in_item));
  }
  // The item is four header bytes followed by the time in milliseconds at offset 4, which makes
  // exactly the 8-byte minimum Add enforces.
  void AddTimeStamp(VxUInt32 in_uMs) {
    std::vector<VxUInt8> item = {VxMonitorData::MonitorDataTimeStamp, 0, 0, 0};
    PutLE(item, in_uMs);
    Add(item);
  }
  // An init item of the capture's fixed size: sub-kind, then the record's bytes from 4.
  void AddInit(VxUInt8 in_uSubKind, const std::vector<VxUInt8>& in_record = {}) {
    // The zero fill matters: a record shorter than the fixed area leaves zeros behind it, so what
    // follows a short record is the same on each run.
    std::vector<VxUInt8> item(VxMonitorData::kInitItemSize, 0);
    item[0] = VxMonitorData::MonitorDataInit;
    item[1] = in_uSubKind;
    // The empty check avoids calling memcpy with the null pointer an empty vector may return, and
    // the min clips a record longer than the space after the four header bytes.
    if (!in_record.empty()) std::memcpy(item.data() + 4, in_record.data(), std::min<size_t>(in_record.size(), item.size() - 4));
    Add(item);
  }
  void AddOfType(VxUInt8 in_uType, VxUInt8 in_uSubKind = 0) { Add({in_uType, in_uSubKind, 0, 0}); }

  // Looks at the item under the cursor without moving it; null means the capture is used up.
  VxMonitorData::MonitorDataItem* Current() override { return At(m_uPos); }
  // Advances first and then returns the new current item, so the item at position 0 is reached
  // through Current, not through Next. The cursor stops at the item count, so further calls at the
  // end keep returning null.
  VxMonitorData::MonitorDataItem* Next() override {
    if (m_uPos < m_items.size()) ++m_uPos;
    return At(m_uPos);
  }
  void Rewind() override {
    m_uPos = 0;
    ++rewinds;
  }
  // Moves the cursor to the end instead of emptying the list: Current then returns null, but a
  // later Rewind makes the same items available again. The counter lets a test see that a clear
  // reached the stream.
  void Reset() override {
    m_uPos = m_items.size();
    ++resets;
  }
  int rewinds = 0;
  int resets = 0;

 private:
  // The one place where a position becomes a pointer. A position at or past the end gives null,
  // which is how the stream reports its end to the reader.
  VxMonitorData::MonitorDataItem* At(size_t in_uPos) {
    return in_uPos < m_items.size() ? reinterpret_cast<VxMonitorData::MonitorDataItem*>(m_items[in_uPos].data()) : nullptr;
  }
  std::vector<std::vector<VxUInt8>> m_items;
  size_t m_uPos = 0;
};

// A resolver that refuses each bank and nulls the name, for tests whose captures never need a bank
// file.
class NoBanks : public VX::Replay::IBankNameResolver {
 public:
  VXRESULT ResolveBankName(VxUInt32, const char*& out_psz) override {
    out_psz = nullptr;
    return VX_Fail;
  }
};

// The host's functions: each logs its name; the connection really starts (the manager needs its
// central), on loopback with a recording framework; the engine's modules do not.
std::vector<std::string> g_hostLog;
// These values are globals because the host functions are plain function pointers: a lambda can
// convert to one only if it captures nothing, so it has nowhere else to leave what it received.
std::string g_lastLanguage;
VxUInt32 g_uLastSamplesPerFrame = 0;

// Fills in the complete set of host functions. Module starts and stops append their name to
// g_hostLog, so a test can check the order of a whole start or shutdown as one list, while the
// default getters forward to the real modules so the manager begins from genuine settings. A
// function left null makes VX::Replay::Init return VX_InvalidParameter, as the second Init test
// shows, so a function newly required there must be added here too.
VxReplaySettings LoggingHost(ItemStream* in_pStream, NoBanks* in_pBanks) {
  VxReplaySettings s;
  s.pMonitorDataStream = in_pStream;
  s.pBankNameResolver = in_pBanks;
  s.pfInitComm = [](VxCommSettings& io_s) {
    g_hostLog.push_back("InitComm");
    return vxtest::InitLoopbackComm(io_s);
  };
  s.pfTermComm = [] {
    g_hostLog.push_back("TermComm");
    vxtest::TermLoopbackComm();
  };
  s.pfGetDefaultCommSettings = [](VxCommSettings& out) { VX::Comm::GetDefaultInitSettings(out); };
  s.pfInitStreamMgr = [](VxStreamMgrSettings&, VxDeviceSettings&, const char* in_pszLanguage) {
    g_hostLog.push_back("InitStreamMgr");
    // A null language is stored as "(none)", which keeps "no language given" distinct from the
    // empty string a fresh test starts with and avoids building a std::string from null.
    g_lastLanguage = in_pszLanguage ? in_pszLanguage : "(none)";
    return VX_Success;
  };
  s.pfTermStreamMgr = [] { g_hostLog.push_back("TermStreamMgr"); };
  s.pfGetDefaultStreamMgrSettings = [](VxStreamMgrSettings& out) { VX::StreamMgr::GetDefaultSettings(out); };
  s.pfGetDefaultDeviceSettings = [](VxDeviceSettings& out) { VX::StreamMgr::GetDefaultDeviceSettings(out); };
  s.pfInitSoundEngine = [](VxInitSettings& in_s, VxPlatformInitSettings&) {
    g_hostLog.push_back("InitSoundEngine");
    // Kept so a test can prove that the frame size read from a capture reaches the engine's start.
    g_uLastSamplesPerFrame = in_s.uNumSamplesPerFrame;
    return VX_Success;
  };
  s.pfTermSoundEngine = [] { g_hostLog.push_back("TermSoundEngine"); };
  s.pfGetDefaultInitSettings = [](VxInitSettings& out) { VX::SoundEngine::GetDefaultInitSettings(out); };
  s.pfGetDefaultPlatformInitSettings = [](VxPlatformInitSettings& out) { VX::SoundEngine::GetDefaultPlatformInitSettings(out); };
  s.pfInitMusicEngine = [](VxMusicSettings&) {
    g_hostLog.push_back("InitMusicEngine");
    return VX_Success;
  };
  s.pfTermMusicEngine = [] { g_hostLog.push_back("TermMusicEngine"); };
  s.pfGetDefaultMusicSettings = [](VxMusicSettings& out) { VX::MusicEngine::GetDefaultInitSettings(out); };
  s.pfInitSpatialAudio = [](VxSpatialAudioInitSettings&) {
    g_hostLog.push_back("InitSpatialAudio");
    return VX_Success;
  };
  s.pfGetDefaultSpatialAudioSettings = [](VxSpatialAudioInitSettings& out) { out = VxSpatialAudioInitSettings(); };
  return s;
}

std::vector<std::string> g_notified;
// Logs the type as a number, with the cookie's text after a colon if there is one: type 4 with
// cookie "k" gives "4:k", and with a null cookie just "4". The cookie is read as a C string, so a
// test must register it with null or a zero-terminated string.
VXRESULT LogNotification(VxReplayNotificationType in_e, void* in_pCookie) {
  g_notified.push_back(std::to_string((int)in_e) + (in_pCookie ? ":" + std::string(static_cast<const char*>(in_pCookie)) : ""));
  return VX_Success;
}
// A second callback with its own address. It logs nothing, so it can sit in a notification list
// beside LogNotification without changing the expected log.
VXRESULT OtherNotification(VxReplayNotificationType, void*) { return VX_Success; }

class ReplayTest : public ::testing::Test {
 protected:
  // The logs are globals that outlive a test, so they are emptied here. The proxy framework
  // factory is saved so that TearDown can put back whatever was installed before the test ran.
  void SetUp() override {
    g_hostLog.clear();
    g_notified.clear();
    g_lastLanguage.clear();
    m_prevFactory = VX::Comm::GetProxyFrameworkFactory();
  }
  void TearDown() override {
    // The replay has to end first: it was given pointers to m_stream and m_banks, which are
    // destroyed only after TearDown returns. Ending it here also covers a test that stopped early
    // at a failed ASSERT, and it does no harm when the test already called Term.
    VX::Replay::Term();
    // The flag and the thread time below are process-wide; left set, they would change which
    // manager the next test's Init creates and which items are already due.
    OfflineRendering::g_bOfflineRenderingEnabled = false;
    VX::Comm::SetProxyFrameworkFactory(m_prevFactory);
    VxMonitor::SetThreadTime(0);
  }
  // Declared first, so it is constructed before the other members and destroyed after them. The
  // memory manager therefore exists for the whole replay, and its leak check comes after TearDown
  // has ended that replay.
  ScopedMemoryMgr m_mem;
  ItemStream m_stream;
  NoBanks m_banks;
  VX::Comm::ProxyFrameworkCreateFunc m_prevFactory = nullptr;
};

// ---- A manager that logs what reaches it, for the deferred queue ----

std::vector<std::string> g_mgrLog;
struct LoggingMgr : public IVxReplayMgr {
  VXRESULT Init(const VxReplaySettings&) override { return Log("Init", VX_Success); }
  void Term() override { Log("Term", VX_Success); }
  VXRESULT Process() override { return Log("Process", VX_Success); }
  VXRESULT InitSoundEngine() override { return Log("InitSoundEngine", VX_Fail); }
  void TermSoundEngine() override { Log("TermSoundEngine", VX_Success); }
  VXRESULT PreparePlayback() override { return Log("PreparePlayback", VX_Success); }
  VXRESULT Start() override;
  VXRESULT Stop() override { return Log("Stop", VX_Success); }
  VXRESULT Clear() override { return Log("Clear", VX_Success); }
  VXRESULT RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc) override { return Log("RegisterApi", VX_Success); }
  VXRESULT UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc) override { return Log("UnregisterApi", VX_Success); }
  VXRESULT RegisterMonitorDataExtension(VxUInt64 m, VX::Replay::MonitorDataExtensionFunc) override {
    return Log("RegisterMonitor " + std::to_string(m), VX_Success);
  }
  VXRESULT UnregisterMonitorDataExtension(VxUInt64 m, VX::Replay::MonitorDataExtensionFunc) override {
    return Log("UnregisterMonitor " + std::to_string(m), VX_Success);
  }
  VXRESULT RegisterNotificationCallback(VxUInt32 m, VX::Replay::NotificationFunc, void* c) override {
    // The cookie is appended as text, so it must not be null here: adding a null char pointer to a
    // std::string is undefined.
    return Log("RegisterNotification " + std::to_string(m) + " " + static_cast<const char*>(c), VX_Success);
  }
  VXRESULT UnregisterNotificationCallback(VxUInt32 m, VX::Replay::NotificationFunc) override {
    return Log("UnregisterNotification " + std::to_string(m), VX_Success);
  }
  VXRESULT Log(const std::string& in_what, VXRESULT in_e) {
    g_mgrLog.push_back(in_what);
    return in_e;
  }
  CVxReplayMgrDeferredT<LoggingMgr>* pOwner = nullptr;  // Start queues a Stop through it
};
// With pOwner set, this queues a Stop while the queue is being drained, which checks that a
// request made from inside a running request is neither lost nor run out of turn. The Stop is
// queued before "Start" is logged, yet it must appear later in the log. A null pOwner switches
// this off.
VXRESULT LoggingMgr::Start() {
  if (pOwner) pOwner->Stop();
  return Log("Start", VX_Success);
}

}  // namespace

// ---- Records ----

TEST(ReplayRecords, WireBytesOfEachRecordAndEveryCutRefused) {
  // Its leak check covers the copies made by AppendMonitorData: one taken and not freed, or one
  // left behind by a refused record, shows up when the scope ends.
  ScopedMemoryMgr mm;
  // A 20-byte captured buffer: its length word, a link word the writer left set, 4 data bytes.
  std::vector<VxUInt8> buffer;
  PutLE<VxUInt64>(buffer, 20);
  // Deliberately not zero: the write test expects this word to go out unchanged, and the read test
  // expects it to come back as zero, so the clearing is shown to happen on the reading side.
  PutLE<VxUInt64>(buffer, 0x1122334455667788ull);
  for (VxUInt8 b : {0xA0, 0xA1, 0xA2, 0xA3}) buffer.push_back(b);
  ReplayProxyCommandData::AppendMonitorData append;
  append.m_pData = buffer.data();
  ReplayProxyCommandData::SetBankFileNameData bankName;
  // Four different bytes make the byte order visible; on the wire the ID must appear as 4, 3, 2,
  // 1.
  bankName.m_bankID = 0x01020304;
  bankName.m_pszFileName = "Init.bnk";
  ReplayProxyCommandData::SetBankFileNameData nullName;
  nullName.m_bankID = 9;

  // The first four bytes are 7, 0, n, 0, where n selects the record: 1 appends data and 2 names a
  // bank. Then comes the blob's length as a 32-bit word, then the blob itself, 28 bytes in all.
  std::vector<VxUInt8> appendWire = {7, 0, 1, 0, 20, 0, 0, 0};
  appendWire.insert(appendWire.end(), buffer.begin(), buffer.end());
  // Four header bytes, four for the ID, eight characters and the closing zero: 17 bytes. The name
  // carries no length, so the zero is what ends it.
  std::vector<VxUInt8> bankWire = {7, 0, 2, 0, 4, 3, 2, 1, 'I', 'n', 'i', 't', '.', 'b', 'n', 'k', 0};
  struct Case {
    const char* what;
    // The record classes are used through a void pointer, so one table can hold them all; each
    // lambda casts back to the type its row passes in. Start, Stop and Clear carry no fields, so
    // their rows pass null and ignore it.
    bool (*write)(CommandDataSerializer&, const void*);
    const void* rec;
    std::vector<VxUInt8> wire;
  } cases[] = {
      {"append", [](CommandDataSerializer& s, const void* r) { return static_cast<const ReplayProxyCommandData::AppendMonitorData*>(r)->Serialize(s); }, &append, appendWire},
      {"bank name", [](CommandDataSerializer& s, const void* r) { return static_cast<const ReplayProxyCommandData::SetBankFileNameData*>(r)->Serialize(s); }, &bankName, bankWire},
      {"null bank name is one zero", [](CommandDataSerializer& s, const void* r) { return static_cast<const ReplayProxyCommandData::SetBankFileNameData*>(r)->Serialize(s); }, &nullName, {7, 0, 2, 0, 9, 0, 0, 0, 0}},
      {"start", [](CommandDataSerializer& s, const void*) { return ReplayProxyCommandData::Start().Serialize(s); }, nullptr, {7, 0, 7, 0}},
      {"stop", [](CommandDataSerializer& s, const void*) { return ReplayProxyCommandData::Stop().Serialize(s); }, nullptr, {7, 0, 8, 0}},
      {"clear", [](CommandDataSerializer& s, const void*) { return ReplayProxyCommandData::Clear().Serialize(s); }, nullptr, {7, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDataSerializer s;
    ASSERT_TRUE(c.write(s, c.rec));
    EXPECT_EQ(c.wire, Bytes(s));
  }
  {
    CommandDataSerializer s;
    EXPECT_FALSE(ReplayProxyCommandData::AppendMonitorData().Serialize(s)) << "nothing to send";
  }

  // Read back: the copy is the record's, its link word cleared; the name is read in place.
  {
    CommandDataSerializer r;
    r.Deserializing(appendWire.data(), (VxUInt32)appendWire.size());
    ReplayProxyCommandData::AppendMonitorData got;
    ASSERT_TRUE(got.Deserialize(r));
    ASSERT_NE(nullptr, got.m_pData);
    // The expected copy is the sent buffer with bytes 8 to 15 zeroed. A link word from the
    // writer's process would be a meaningless pointer in the reader's.
    std::vector<VxUInt8> want = buffer;
    std::memset(want.data() + 8, 0, 8);
    EXPECT_EQ(want, std::vector<VxUInt8>(static_cast<VxUInt8*>(got.m_pData), static_cast<VxUInt8*>(got.m_pData) + 20));
    // Take hands the copy to the caller and nulls m_pData, so the record's own cleanup no longer
    // frees it. The caller must release it under VxMemID_Profiler, as done below.
    void* taken = got.Take();
    EXPECT_EQ(nullptr, got.m_pData);
    VxFree(VxMemID_Profiler, taken);
  }
  {
    CommandDataSerializer r;
    r.Deserializing(bankWire.data(), (VxUInt32)bankWire.size());
    ReplayProxyCommandData::SetBankFileNameData got;
    ASSERT_TRUE(got.Deserialize(r));
    EXPECT_EQ(0x01020304u, got.m_bankID);
    // The name points into bankWire, so that vector has to stay alive and unchanged for as long as
    // the record's name is used.
    EXPECT_STREQ("Init.bnk", got.m_pszFileName);
  }
  {
    std::vector<VxUInt8> wire = {7, 0, 2, 0, 9, 0, 0, 0, 0};
    CommandDataSerializer r;
    r.Deserializing(wire.data(), (VxUInt32)wire.size());
    ReplayProxyCommandData::SetBankFileNameData got;
    ASSERT_TRUE(got.Deserialize(r));
    EXPECT_STREQ("", got.m_pszFileName) << "a null name arrives empty";
  }
  // Every cut of both payload records is refused, and a refused append leaves no copy behind (the
  // memory scope's leak check).
  for (const std::vector<VxUInt8>* wire : {&appendWire, &bankWire}) {
    // Runs over each proper prefix, from no bytes up to one byte short: 28 cuts of the append
    // record and 17 of the bank record. The longest bank cut lacks just the closing zero, so a
    // name without its end must be refused too.
    for (size_t n = 0; n < wire->size(); ++n) {
      SCOPED_TRACE(n);
      CommandDataSerializer r;
      // The reader is told of n bytes only, although the vector holds the rest, so a refusal has
      // to come from the length check and not from odd bytes after the cut.
      r.Deserializing(wire->data(), (VxUInt32)n);
      if (wire == &appendWire) {
        ReplayProxyCommandData::AppendMonitorData got;
        EXPECT_FALSE(got.Deserialize(r));
      } else {
        ReplayProxyCommandData::SetBankFileNameData got;
        EXPECT_FALSE(got.Deserialize(r));
      }
    }
  }
}

// A captured buffer must hold its two 8-byte words (the copy's link word is written at 8), and
// its length word must be the blob's length (a reader of the buffer trusts it).
TEST(ReplayRecords, ABufferTooShortForItsWordsOrLyingAboutItsLengthIsRefused) {
  // The failing hooks are needed by the last row alone; until FailOnCall arms them the other rows
  // allocate normally.
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  struct Case {
    const char* what;
    VxUInt32 uBlob;
    VxUInt64 uWord;
    bool bFailCopy;
    bool bRead;
  } cases[] = {
      {"8 bytes: no room for the link word", 8, 8, false, false},
      {"15 bytes", 15, 15, false, false},
      {"16 bytes: the two words alone", 16, 16, false, true},
      {"word larger than the blob", 24, 4096, false, false},
      {"word smaller than the blob", 24, 16, false, false},
      {"the copy cannot be allocated", 24, 24, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VxUInt8> wire = {7, 0, 1, 0};
    // The blob length on the wire is true in each row. What varies is the length word inside the
    // blob, so with a blob of 24 and a word of 4096 it is the comparison of the two that must
    // refuse the record.
    PutLE(wire, c.uBlob);
    std::vector<VxUInt8> blob(c.uBlob, 0x5A);
    // Writes the claimed length over the first 8 bytes; the rest stays 0x5A, so the link word,
    // where there is one, is not zero by chance.
    std::memcpy(blob.data(), &c.uWord, std::min<size_t>(8, blob.size()));
    wire.insert(wire.end(), blob.begin(), blob.end());
    CommandDataSerializer r;
    r.Deserializing(wire.data(), (VxUInt32)wire.size());
    ReplayProxyCommandData::AppendMonitorData got;
    // Armed directly before the read, so the first hooked allocation to follow is the copy of the
    // blob.
    if (c.bFailCopy) FailingMemHooks::FailOnCall(1);
    EXPECT_EQ(c.bRead, got.Deserialize(r));
    FailingMemHooks::Disarm();
    // A refused record must leave m_pData null, so a caller cannot take a half-made copy.
    EXPECT_EQ(c.bRead, got.m_pData != nullptr);
  }
}

// ---- Deferred queue ----

TEST(ReplayDeferredQueue, RequestsRunInOrderAtProcessAndTermDropsWhatIsQueued) {
  ScopedMemoryMgr mm;
  g_mgrLog.clear();
  {
    CVxReplayMgrDeferredT<LoggingMgr> deferred;
    // Pointing the wrapped manager back at its own wrapper lets Start queue a Stop in the very
    // queue that is running it.
    deferred.Wrapped().pOwner = &deferred;
    VxReplaySettings settings;
    EXPECT_EQ(VX_Success, deferred.Init(settings));
    EXPECT_EQ((std::vector<std::string>{"Init"}), g_mgrLog) << "Init acts at once";
    // InitSoundEngine's own answer (VX_Fail) is not the caller's: it learns only that it queued.
    EXPECT_EQ(VX_Success, deferred.InitSoundEngine());
    EXPECT_EQ(VX_Success, deferred.Start());
    EXPECT_EQ(VX_Success, deferred.Stop());
    char cookie[] = "c";
    // Only the pointer is queued, and its text is read when the request runs, so the cookie has to
    // live until Process.
    EXPECT_EQ(VX_Success, deferred.RegisterNotificationCallback(5, &LogNotification, cookie));
    // Bit 50 does not fit in 32 bits, so a queue entry that narrowed the mask would be seen as a
    // wrong number in the log.
    EXPECT_EQ(VX_Success, deferred.RegisterMonitorDataExtension(1ull << 50, nullptr));
    EXPECT_EQ(VX_Success, deferred.UnregisterNotificationCallback(3, &LogNotification));
    // Init is not counted, since it acted at once; the six are InitSoundEngine, Start, Stop, the
    // two registrations and the unregistration.
    EXPECT_EQ(6u, deferred.QueuedCount());
    EXPECT_EQ(1u, g_mgrLog.size()) << "nothing runs before Process";
    // One call drains the queue and then processes the wrapped manager: the six requests in the
    // order they were made, the Stop queued by Start as the seventh, and "Process" last.
    EXPECT_EQ(VX_Success, deferred.Process());
    // Start queued a Stop while it ran: it runs in the same Process, after what was queued before.
    EXPECT_EQ((std::vector<std::string>{"Init", "InitSoundEngine", "Start", "Stop", "RegisterNotification 5 c",
                                        "RegisterMonitor " + std::to_string(1ull << 50), "UnregisterNotification 3",
                                        "Stop", "Process"}),
              g_mgrLog);
    EXPECT_EQ(0u, deferred.QueuedCount());

    g_mgrLog.clear();
    EXPECT_EQ(VX_Success, deferred.Process());
    EXPECT_EQ((std::vector<std::string>{"Process"}), g_mgrLog) << "an empty queue only processes";

    g_mgrLog.clear();
    deferred.Wrapped().pOwner = nullptr;
    deferred.Start();
    deferred.Clear();
    // Term is not queued like the two requests before it. It empties the queue and reaches the
    // manager at once, so neither "Start" nor "Clear" may appear in the log, not even at the
    // Process that follows.
    deferred.Term();
    EXPECT_EQ((std::vector<std::string>{"Term"}), g_mgrLog) << "queued requests are dropped unrun";
    EXPECT_EQ(0u, deferred.QueuedCount());
    deferred.Process();
    EXPECT_EQ((std::vector<std::string>{"Term", "Process"}), g_mgrLog);
  }
}

TEST(ReplayDeferredQueue, ARequestWhoseNodeCannotBeAllocatedIsRefusedAndNotQueued) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  g_mgrLog.clear();
  CVxReplayMgrDeferredT<LoggingMgr> deferred;
  // Queued before the hooks are armed, so the queue holds one good entry when the next one fails.
  // This shows that the failure leaves the existing entries linked and still able to run.
  EXPECT_EQ(VX_Success, deferred.Start());
  FailingMemHooks::FailOnCall(1);
  // The failure reaches the caller at the moment of queuing; without that answer the caller could
  // not tell that its Stop will never run.
  EXPECT_EQ(VX_Fail, deferred.Stop());
  FailingMemHooks::Disarm();
  EXPECT_EQ(1u, deferred.QueuedCount());
  deferred.Process();
  EXPECT_EQ((std::vector<std::string>{"Start", "Process"}), g_mgrLog);
}

// ---- The door ----

TEST_F(ReplayTest, WithoutAReplayEveryCallSucceedsAndDoesNothing) {
  EXPECT_FALSE(VX::Replay::IsInitialized());
  EXPECT_EQ(VX_Success, VX::Replay::Process());
  EXPECT_EQ(VX_Success, VX::Replay::InitSoundEngine());
  VX::Replay::TermSoundEngine();
  EXPECT_EQ(VX_Success, VX::Replay::PreparePlayback());
  EXPECT_EQ(VX_Success, VX::Replay::Start());
  EXPECT_EQ(VX_Success, VX::Replay::Stop());
  EXPECT_EQ(VX_Success, VX::Replay::Clear());
  // Mask 7 covers the bits for prepared (1), started (2) and stopped (4), so a notification of any
  // of these kinds from the calls in this test would be seen.
  EXPECT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(7, &LogNotification, nullptr));
  EXPECT_EQ(VX_Success, VX::Replay::UnregisterNotificationCallback(7, &LogNotification));
  EXPECT_EQ(VX_Success, VX::Replay::RegisterMonitorDataExtension(1, nullptr));
  // Success even for something never registered: with no manager there is no list to search. Once
  // a replay exists, unregistering what is missing returns VX_Fail.
  EXPECT_EQ(VX_Success, VX::Replay::UnregisterApiExtension(nullptr));
  VX::Replay::Term();
  EXPECT_TRUE(g_hostLog.empty());
  EXPECT_TRUE(g_notified.empty());
}

TEST_F(ReplayTest, InitStartsTheModulesWithTheHostsDefaultsAndASecondInitEndsTheFirstReplay) {
  // Must be set before Init, which chooses the kind of manager by it. Changing the flag afterwards
  // does not replace a manager already created.
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  const VxReplaySettings settings = LoggingHost(&m_stream, &m_banks);
  ASSERT_EQ(VX_Success, VX::Replay::Init(settings));
  EXPECT_NE(nullptr, dynamic_cast<CVxReplayMgr*>(VX::Replay::g_pReplayMgr)) << "offline: the direct manager";
  // The modules start with the connection first and the music engine last. Spatial audio is absent
  // because no capture has asked for it yet.
  EXPECT_EQ((std::vector<std::string>{"InitComm", "InitStreamMgr", "InitSoundEngine", "InitMusicEngine"}), g_hostLog);
  EXPECT_EQ("(none)", g_lastLanguage);
  g_hostLog.clear();
  ASSERT_EQ(VX_Success, VX::Replay::Init(settings));
  // The old manager's Term (its engine and connection stopped) before the new one starts them.
  ASSERT_GE(g_hostLog.size(), 3u);
  EXPECT_EQ("TermComm", g_hostLog[0]);
  EXPECT_EQ((std::vector<std::string>{"TermMusicEngine", "TermSoundEngine", "TermStreamMgr", "InitComm",
                                      "InitStreamMgr", "InitSoundEngine", "InitMusicEngine"}),
            std::vector<std::string>(g_hostLog.begin() + 1, g_hostLog.end()));
  // Settings with a function missing are refused; the manager stays until Term.
  VxReplaySettings missing = settings;
  missing.pfTermMusicEngine = nullptr;
  EXPECT_EQ(VX_InvalidParameter, VX::Replay::Init(missing));
  EXPECT_TRUE(VX::Replay::IsInitialized());
  VX::Replay::Term();
  EXPECT_FALSE(VX::Replay::IsInitialized());
}

TEST_F(ReplayTest, OfflineStartActsAtOnceOtherwiseAtTheNextProcess) {
  char cookie[] = "k";
  // The same calls run in both modes. Offline, a call reaches the manager directly; otherwise it
  // goes through the deferred queue and takes effect at Process.
  for (bool bOffline : {true, false}) {
    SCOPED_TRACE(bOffline ? "offline" : "audio thread");
    g_notified.clear();
    OfflineRendering::g_bOfflineRenderingEnabled = bOffline;
    ASSERT_EQ(VX_Success, VX::Replay::Init(LoggingHost(&m_stream, &m_banks)));
    EXPECT_EQ(bOffline, dynamic_cast<CVxReplayMgr*>(VX::Replay::g_pReplayMgr) != nullptr);
    EXPECT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(VxReplayNotification_PlaybackStarted |
                                                                        VxReplayNotification_PlaybackStopped,
                                                                    &LogNotification, cookie));
    EXPECT_EQ(VX_Success, VX::Replay::Start());
    EXPECT_EQ(VX_Success, VX::Replay::Stop());
    const std::vector<std::string> both = {"2:k", "4:k"};
    // Offline, both notifications have arrived by the time Stop returns. In the other mode even
    // the registration of the callback is still queued, so the log must be empty.
    EXPECT_EQ(bOffline ? both : std::vector<std::string>{}, g_notified);
    // Drains the queue in the deferred mode. Offline there is nothing left to do, so the log must
    // stay at two entries instead of growing to four.
    VX::Replay::Process();
    EXPECT_EQ(both, g_notified) << "started and stopped once each, in order";
    VX::Replay::Term();
  }
}

// ---- The manager's own steps ----

TEST_F(ReplayTest, PreparePlaybackReadsTheInitItemsUpToTheRecapsEnd) {
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  VxInitSettings captured;
  VX::SoundEngine::GetDefaultInitSettings(captured);
  // 512 is followed through to the engine's start below, and 33 is compared again after Clear,
  // where it must be gone.
  captured.uNumSamplesPerFrame = 512;
  captured.uMaxNumberOfPositioningPaths = 33;
  VxMonitorData::InitSettingsData initRec;
  initRec.Update(captured);
  std::vector<VxUInt8> initBytes(reinterpret_cast<VxUInt8*>(&initRec), reinterpret_cast<VxUInt8*>(&initRec) + sizeof initRec);
  // The counters record is 16 bytes: an 8-byte random seed, the 4-byte buffer tick and the 4-byte
  // playing ID counter. The three values differ, so a swapped field would be noticed.
  std::vector<VxUInt8> counters;
  PutLE<VxUInt64>(counters, 0x0123456789ABCDEFull);
  PutLE<VxUInt32>(counters, 777);
  PutLE<VxUInt32>(counters, 4242);
  std::vector<VxUInt8> language;
  // The language is stored with a 16-bit length, 7 here, and its characters without a closing
  // zero; the bank manager must hand it out as a terminated string.
  PutLE<VxUInt16>(language, 7);
  for (char ch : std::string("French!")) language.push_back((VxUInt8)ch);
  m_stream.AddInit(VxMonitorData::Init_RecapBegin);
  m_stream.AddInit(VxMonitorData::Init_InitSettings, initBytes);
  m_stream.AddOfType(2);  // not an init item: passed over
  m_stream.AddInit(VxMonitorData::Init_EngineState, counters);
  m_stream.AddInit(VxMonitorData::Init_Language, language);
  m_stream.AddInit(VxMonitorData::Init_SpatialAudioSettings);
  m_stream.AddInit(VxMonitorData::Init_RecapEnd);
  std::vector<VxUInt8> later;
  // Were this item read, the seed would become 1 and the comparison with the first record's seed
  // would fail.
  PutLE<VxUInt64>(later, 1);
  m_stream.AddInit(VxMonitorData::Init_EngineState, later);  // after the recap: never read

  ASSERT_EQ(VX_Success, VX::Replay::Init(LoggingHost(&m_stream, &m_banks)));
  CVxReplayMgr& mgr = *dynamic_cast<CVxReplayMgr*>(VX::Replay::g_pReplayMgr);
  ASSERT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(VxReplayNotification_PlaybackPrepared, &LogNotification, nullptr));
  ASSERT_EQ(VX_Success, VX::Replay::PreparePlayback());
  EXPECT_EQ((std::vector<std::string>{"1"}), g_notified);
  EXPECT_EQ(33u, mgr.GetInitData().initSettings.uMaxNumberOfPositioningPaths);
  EXPECT_EQ(0x0123456789ABCDEFull, mgr.GetInitData().uRandomSeed);
  EXPECT_EQ(777u, mgr.GetInitData().uBufferTick);
  EXPECT_EQ(4242u, mgr.GetInitData().uPlayingIDCounter);
  EXPECT_STREQ("French!", mgr.BankMgr().GetCurrentLanguage());
  // Turned on by the presence of the spatial audio item, which this capture adds without any
  // record bytes.
  EXPECT_TRUE(mgr.GetSettings().bInitSpatialAudio);
  // The next engine start uses them: the language, the frame size, spatial audio.
  g_hostLog.clear();
  ASSERT_EQ(VX_Success, VX::Replay::InitSoundEngine());
  EXPECT_EQ("French!", g_lastLanguage);
  EXPECT_EQ(512u, g_uLastSamplesPerFrame);
  EXPECT_EQ((std::vector<std::string>{"InitStreamMgr", "InitSoundEngine", "InitMusicEngine", "InitSpatialAudio"}), g_hostLog);
  // Clear: the defaults again.
  VX::Replay::Clear();
  EXPECT_NE(33u, mgr.GetInitData().initSettings.uMaxNumberOfPositioningPaths);
  EXPECT_EQ(nullptr, mgr.BankMgr().GetCurrentLanguage());
}

// The tick is milliseconds times sample rate, divided by 1000 times the frame size, rounded down.
// For 21 ms at 48000 Hz that is 1008 samples, fewer than one buffer of 1024, so the tick is 0. In
// the second row 0x10200 has 0x200, that is 512, in its low 16 bits and must give the same 93 as
// the first.
TEST(ReplayTiming, TheFirstTickOfACaptureIsItsTimeInBuffersTruncated) {
  struct Case {
    VxUInt32 ms, rate, frame, tick;
  } cases[] = {
      {1000, 48000, 512, 93},       // 93.75
      {1000, 48000, 0x10200, 93},   // the frame size's low 16 bits
      {1000, 44100, 1024, 43},      // 43.07
      {21, 48000, 1024, 0},         // inside the first buffer
      {0x7FFFFFFF, 48000, 256, 402653183},
  };
  // The last row guards the width of the arithmetic: 0x7FFFFFFF ms times 48000 is about 10 to the
  // 14th, far beyond 32 bits. Done in 64 bits it gives 402653183.81, which truncates to 402653183.
  for (const Case& c : cases) EXPECT_EQ(c.tick, CVxReplayMgr::BufferTickAt(c.ms, c.rate, c.frame)) << c.ms << " " << c.frame;
}

namespace {
std::vector<VxUInt8> g_extensionTypes;
// Records the type of each item it is given, so the length of g_extensionTypes tells how many
// items have been released so far.
VXRESULT SpatialExtension(VxMonitorData::MonitorDataItem* in_pItem) {
  g_extensionTypes.push_back(in_pItem->eDataType);
  return VX_Success;
}
VXRESULT RefusingExtension(VxMonitorData::MonitorDataItem*) { return VX_Fail; }
}  // namespace

TEST_F(ReplayTest, ItemsAreReleasedAtTheirTimesAndTheEndOfTheCaptureStopsPlaybackOnce) {
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  m_stream.AddOfType(VxMonitorData::MonitorDataSpatialAudio, 1);  // before any timestamp: first pass
  m_stream.AddTimeStamp(100);
  m_stream.AddOfType(VxMonitorData::MonitorDataSpatialAudio, 2);
  m_stream.AddTimeStamp(200);
  m_stream.AddOfType(VxMonitorData::MonitorDataSpatialAudio, 3);
  g_extensionTypes.clear();
  ASSERT_EQ(VX_Success, VX::Replay::Init(LoggingHost(&m_stream, &m_banks)));
  CVxReplayMgr& mgr = *dynamic_cast<CVxReplayMgr*>(VX::Replay::g_pReplayMgr);
  // The mask has one bit per item type, so it is built by shifting 1 by the type's number; the
  // 64-bit literal is needed for types of 32 and above.
  ASSERT_EQ(VX_Success, VX::Replay::RegisterMonitorDataExtension(1ull << VxMonitorData::MonitorDataSpatialAudio, &SpatialExtension));
  EXPECT_EQ(VX_Success, VX::Replay::RegisterMonitorDataExtension(1ull << VxMonitorData::MonitorDataSpatialAudio, &SpatialExtension))
      << "the same pair again is already there";
  ASSERT_EQ(VX_Success, VX::Replay::RegisterMonitorDataExtension(1ull << VxMonitorData::MonitorDataSpatialAudio, &RefusingExtension));
  ASSERT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(VxReplayNotification_PlaybackStopped, &LogNotification, nullptr));
  ASSERT_EQ(VX_Success, VX::Replay::Start());
  EXPECT_TRUE(mgr.IsPlaying());

  // Time is set by hand and the dispatch called directly, so release times can be checked to the
  // millisecond without an audio thread or a real clock.
  VxMonitor::SetThreadTime(0);
  mgr.DispatchMonitorData();
  EXPECT_EQ(1u, g_extensionTypes.size()) << "the item before the first timestamp";
  VxMonitor::SetThreadTime(99);
  mgr.DispatchMonitorData();
  EXPECT_EQ(1u, g_extensionTypes.size()) << "not due before 100 ms";
  // At 150 the timestamp of 100 has passed and that of 200 has not, so exactly one more item comes
  // out and playback goes on.
  VxMonitor::SetThreadTime(150);
  mgr.DispatchMonitorData();
  EXPECT_EQ(2u, g_extensionTypes.size());
  EXPECT_TRUE(g_notified.empty());
  // The last item is due at 200, and behind it the stream returns null. That end stops playback
  // from inside the dispatch, with no call to Stop by the test, and sends the stopped notification
  // (4).
  VxMonitor::SetThreadTime(250);
  mgr.DispatchMonitorData();
  EXPECT_EQ(3u, g_extensionTypes.size()) << "the first matching extension only";
  EXPECT_FALSE(mgr.IsPlaying());
  EXPECT_EQ((std::vector<std::string>{"4"}), g_notified) << "stopped once at the end of the capture";
  EXPECT_EQ(VX_Success, VX::Replay::UnregisterMonitorDataExtension(1ull << VxMonitorData::MonitorDataSpatialAudio, &SpatialExtension));
  // Fails because registering the same pair twice stored it once; had it been stored twice, this
  // second removal would succeed.
  EXPECT_EQ(VX_Fail, VX::Replay::UnregisterMonitorDataExtension(1ull << VxMonitorData::MonitorDataSpatialAudio, &SpatialExtension));
}

// Each notification bit has its own list, kept in order of registration. After the three
// registrations bit 1 holds a then b, and bit 4 holds b then OtherNotification. Since b was
// registered for two bits, it has an entry in both lists.
TEST_F(ReplayTest, NotificationListsPerBitAndUnregisteringWhatIsMissingFails) {
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  ASSERT_EQ(VX_Success, VX::Replay::Init(LoggingHost(&m_stream, &m_banks)));
  char a[] = "a";
  char b[] = "b";
  ASSERT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(VxReplayNotification_PlaybackPrepared, &LogNotification, a));
  ASSERT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(VxReplayNotification_PlaybackPrepared | VxReplayNotification_PlaybackStopped, &LogNotification, b));
  ASSERT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(VxReplayNotification_PlaybackStopped, &OtherNotification, nullptr));
  VX::Replay::PreparePlayback();
  // A stop is announced even though playback never started, so a callback must not assume that a
  // started notification came before it.
  VX::Replay::Stop();
  EXPECT_EQ((std::vector<std::string>{"1:a", "1:b", "4:b"}), g_notified);
  // Mask 3 for a callback held for bit 1 twice and never for bit 2: the first entry goes, VX_Fail.
  EXPECT_EQ(VX_Fail, VX::Replay::UnregisterNotificationCallback(3, &LogNotification));
  g_notified.clear();
  VX::Replay::PreparePlayback();
  EXPECT_EQ((std::vector<std::string>{"1:b"}), g_notified) << "the first one registered went, whatever its cookie";
  // Mask 5 is bits 1 and 4. Each still holds one LogNotification entry, both with cookie b, so
  // each bit finds something to remove and the call succeeds.
  EXPECT_EQ(VX_Success, VX::Replay::UnregisterNotificationCallback(5, &LogNotification));
  g_notified.clear();
  VX::Replay::PreparePlayback();
  VX::Replay::Stop();
  // OtherNotification is still registered for bit 4 and is called by this Stop, but it writes no
  // log.
  EXPECT_TRUE(g_notified.empty());
}

// ---- The replay proxy ----

namespace {

// The receiving end of the replay proxy. Each buffer passed to AppendMonitorData becomes this
// object's property, so it frees them in its destructor under the same memory ID the record copy
// uses. It must therefore be destroyed while the memory manager still exists.
class RecordingReplayData : public VX::Comm::IReplayDataHandler {
 public:
  ~RecordingReplayData() override {
    for (void* p : buffers) VxFree(VxMemID_Profiler, p);
  }
  void AppendMonitorData(void* in_pData) override {
    buffers.push_back(in_pData);
    log.push_back("append");
  }
  void SetBankFileName(VxUInt32 in_uBankID, const char* in_psz) override {
    log.push_back("bank " + std::to_string(in_uBankID) + " " + in_psz);
  }
  void Clear() override { log.push_back("clear"); }
  std::vector<void*> buffers;
  std::vector<std::string> log;
};

// A well-formed append record: the blob length of 24 matches the length word inside the blob,
// which the reader requires. The blob is the length word, the link word and 8 bytes of data, so
// the data begins at offset 16.
std::vector<VxUInt8> AppendRecordBytes() {
  std::vector<VxUInt8> wire = {7, 0, 1, 0, 24, 0, 0, 0};
  PutLE<VxUInt64>(wire, 24);
  PutLE<VxUInt64>(wire, 0);
  PutLE<VxUInt64>(wire, 0xFEEDFACE);
  return wire;
}

// Runs one record through the proxy. It returns true only if the proxy accepted the record and
// read it to its last byte, so a handler that leaves bytes unread fails the test too. The reply
// must stay empty even for a refused record.
bool Execute(ReplayProxyConnected& io_proxy, const std::vector<VxUInt8>& in_wire) {
  CommandDataSerializer reader;
  reader.Deserializing(in_wire.data(), (VxUInt32)in_wire.size());
  CommandDataSerializer reply;
  const bool ok = io_proxy.HandleExecute(reader, reply);
  EXPECT_EQ(0u, reply.GetWrittenSize()) << "replay records have no reply";
  return ok && reader.GetRemaining() == 0;
}

}  // namespace

TEST_F(ReplayTest, TheProxyRefusesReplayRecordsWhileNoReplayIsSetUp) {
  ReplayProxyConnected proxy;
  RecordingReplayData data;
  // A handler is installed on purpose, so the refusals below can only come from the replay being
  // off and not from a missing receiver.
  proxy.SetReplayDataProxy(&data);
  vxtest::AssertRecorder asserts;
  EXPECT_FALSE(Execute(proxy, {7, 0, 7, 0})) << "a start record while replay is off";
  // A refused append must not leave its copy of the data allocated; the fixture's memory scope
  // would report it.
  EXPECT_FALSE(Execute(proxy, AppendRecordBytes()));
  EXPECT_TRUE(data.log.empty());
  EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
}

TEST_F(ReplayTest, TheProxyRunsEachRecordAndHandsCapturedDataToTheHost) {
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  ASSERT_EQ(VX_Success, VX::Replay::Init(LoggingHost(&m_stream, &m_banks)));
  ASSERT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(7, &LogNotification, nullptr));
  ReplayProxyConnected proxy;
  {
    // No handler yet: the captured copy is freed (the memory scope's leak check), Clear still runs.
    EXPECT_TRUE(Execute(proxy, AppendRecordBytes()));
    // With no handler the name has nowhere to go, but the record is well formed, so it is accepted
    // and has no further effect.
    EXPECT_TRUE(Execute(proxy, {7, 0, 2, 0, 5, 0, 0, 0, 'a', 0}));
    // Sets the counters back after Init, so the single reset expected below belongs to the clear
    // record alone.
    m_stream.rewinds = m_stream.resets = 0;
    EXPECT_TRUE(Execute(proxy, {7, 0, 3, 0}));
    EXPECT_EQ(1, m_stream.resets) << "the replay was cleared";
  }
  RecordingReplayData data;
  proxy.SetReplayDataProxy(&data);
  EXPECT_TRUE(Execute(proxy, AppendRecordBytes()));
  EXPECT_TRUE(Execute(proxy, {7, 0, 2, 0, 5, 0, 0, 0, 'b', '.', 'b', 'n', 'k', 0}));
  // A clear goes two ways: to the data handler, which logs "clear", and to the replay manager, as
  // the reset counted above showed.
  EXPECT_TRUE(Execute(proxy, {7, 0, 3, 0}));
  EXPECT_TRUE(Execute(proxy, {7, 0, 6, 0}));  // prepare
  EXPECT_TRUE(Execute(proxy, {7, 0, 7, 0}));  // start
  EXPECT_TRUE(Execute(proxy, {7, 0, 8, 0}));  // stop
  g_hostLog.clear();
  EXPECT_TRUE(Execute(proxy, {7, 0, 5, 0}));  // term sound engine
  EXPECT_TRUE(Execute(proxy, {7, 0, 4, 0}));  // init sound engine
  EXPECT_EQ((std::vector<std::string>{"append", "bank 5 b.bnk", "clear"}), data.log);
  ASSERT_EQ(1u, data.buffers.size());
  VxUInt64 uData = 0;
  // Skips the two 8-byte words at the head of the buffer to compare the data itself, which shows
  // that the handler got the record's content and not just a pointer.
  std::memcpy(&uData, static_cast<VxUInt8*>(data.buffers[0]) + 16, 8);
  EXPECT_EQ(0xFEEDFACEull, uData);
  EXPECT_EQ((std::vector<std::string>{"1", "2", "4"}), g_notified);
  // The engine stops in the reverse order of its start. TermComm is missing, since ending the
  // connection would cut off the tool that sent the record.
  EXPECT_EQ((std::vector<std::string>{"TermMusicEngine", "TermSoundEngine", "TermStreamMgr", "InitStreamMgr",
                                      "InitSoundEngine", "InitMusicEngine"}),
            g_hostLog);
  // A method outside 1 to 8, and a cut record, are refused.
  {
    vxtest::AssertRecorder asserts;
    EXPECT_FALSE(Execute(proxy, {7, 0, 9, 0}));
    EXPECT_FALSE(asserts.Saw("Unsupported command.")) << "the tool's bytes are input: refused, never asserted";
  }
  std::vector<VxUInt8> cut = AppendRecordBytes();
  cut.pop_back();
  EXPECT_FALSE(Execute(proxy, cut));
  // The cut record never reached the handler: its buffer count is the same as before.
  EXPECT_EQ(1u, data.buffers.size());
}

// ---- The bank manager's barrier and its steps without a running engine ----

TEST(ReplayBankBarrier, PlaybackWaitsOnlyForRequestedOperationsUntilTheyComplete) {
  ScopedMemoryMgr mm;
  using Op = CVxBankMgr::VxBankQueueItemType;
  CVxReplayBankMgr::BankOperationBarrier barrier;
  // A wait counts only for an operation the replay itself requested. Without this rule a load in
  // the captured game that the replay never repeated would hold playback forever, since no
  // completion would come.
  barrier.WaitForCompletion(7, Op::QueueItemLoad);
  EXPECT_FALSE(barrier.HasPendingOperations()) << "the game's load ended, the replay never asked for it";
  // Requests are kept per pair of bank and operation. Bank 7 now has two requests to load and one
  // to unload, which are separate pairs.
  barrier.AddOperationRequest(7, Op::QueueItemLoad);
  barrier.AddOperationRequest(7, Op::QueueItemLoad);
  barrier.AddOperationRequest(7, Op::QueueItemUnload);
  EXPECT_FALSE(barrier.HasPendingOperations()) << "a request alone does not hold playback";
  barrier.WaitForCompletion(7, Op::QueueItemLoad);
  barrier.WaitForCompletion(7, Op::QueueItemLoad);
  EXPECT_TRUE(barrier.HasPendingOperations());
  // Completes the unload while the load is being waited for; matching on the bank ID alone would
  // release playback too early here.
  barrier.CompleteOperation(7, Op::QueueItemUnload);
  EXPECT_TRUE(barrier.HasPendingOperations()) << "another operation of the same bank";
  barrier.CompleteOperation(7, Op::QueueItemLoad);
  EXPECT_FALSE(barrier.HasPendingOperations()) << "one completion ends a pair asked twice";
  EXPECT_FALSE(barrier.IsRequested(7, Op::QueueItemLoad));
  // The load completed before the capture's notification: nothing to wait for.
  barrier.AddOperationRequest(9, Op::QueueItemLoad);
  // Completion removes the request, so the wait that comes afterwards finds nothing requested and
  // returns without holding playback. The order of completion and notification thus does not
  // matter.
  barrier.CompleteOperation(9, Op::QueueItemLoad);
  barrier.WaitForCompletion(9, Op::QueueItemLoad);
  EXPECT_FALSE(barrier.HasPendingOperations());
  barrier.Term();
}

namespace {
class LoggingResolver : public VX::Replay::IBankNameResolver {
 public:
  // Answers VX_Success even for the unknown bank and gives a null name, so the bank manager has to
  // check the name and not the result alone. It also keeps the IDs in the order asked, which is
  // how the tests see which bank was wanted first.
  VXRESULT ResolveBankName(VxUInt32 in_uBankID, const char*& out_psz) override {
    asked.push_back(in_uBankID);
    out_psz = in_uBankID == unknown ? nullptr : "Some.bnk";
    return VX_Success;
  }
  std::vector<VxUInt32> asked;
  VxUInt32 unknown = 0;
};

// Item type 29 with the bank ID at offset 4, followed by a zero word.
std::vector<VxUInt8> LoadedBankItem(VxUInt32 in_uBankID) {
  std::vector<VxUInt8> item = {29, 0, 0, 0};
  PutLE(item, in_uBankID);
  PutLE<VxUInt32>(item, 0);
  return item;
}
// A view of the vector's own bytes and not a copy. The vector must outlive its use, and a manager
// that rewrites the item changes the vector, which the output tests below rely on.
VxMonitorData::MonitorDataItem* AsItem(std::vector<VxUInt8>& io_bytes) {
  return reinterpret_cast<VxMonitorData::MonitorDataItem*>(io_bytes.data());
}
}  // namespace

TEST(ReplayBankMgr, TheFirstLoadedBankItemAsksForTheInitBankFirstAndAgainAfterClear) {
  ScopedMemoryMgr mm;
  LoggingResolver resolver;
  CVxReplayBankMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init(&resolver));
  std::vector<VxUInt8> item = LoadedBankItem(1234);
  // No engine here: each load is refused at once, so nothing is left pending.
  EXPECT_NE(VX_Success, mgr.DispatchMonitorData(AsItem(item)));
  EXPECT_EQ((std::vector<VxUInt32>{CVxReplayBankMgr::kInitBankID}), resolver.asked)
      << "the Init bank's load failed: the item's own bank is not asked for";
  EXPECT_FALSE(mgr.HasPendingBankOperations());
  // The failed load must take back its request as well, otherwise a later notification for this
  // bank would make playback wait for a load that is not running.
  EXPECT_FALSE(mgr.IsRequested(CVxReplayBankMgr::kInitBankID, CVxBankMgr::QueueItemLoad));
  resolver.asked.clear();
  // The Init bank is tried once even though that try failed; repeating it would put its failure in
  // the way of each later bank.
  mgr.DispatchMonitorData(AsItem(item));
  EXPECT_EQ((std::vector<VxUInt32>{1234}), resolver.asked) << "only the first item asks for Init";
  mgr.Clear();
  resolver.asked.clear();
  mgr.DispatchMonitorData(AsItem(item));
  EXPECT_EQ((std::vector<VxUInt32>{CVxReplayBankMgr::kInitBankID}), resolver.asked) << "re-armed by Clear";
  // A bank the resolver cannot name: VX_Fail, nothing requested, no pause.
  resolver.unknown = 99;
  std::vector<VxUInt8> unknown = LoadedBankItem(99);
  // The Init bank was already asked for after the Clear, so this item goes straight to bank 99,
  // and the null name ends the dispatch before any request is made.
  EXPECT_EQ(VX_Fail, mgr.DispatchMonitorData(AsItem(unknown)));
  EXPECT_FALSE(mgr.IsRequested(99, CVxBankMgr::QueueItemLoad));
  EXPECT_FALSE(mgr.HasPendingBankOperations());
  // An item of a type that is not a bank type.
  std::vector<VxUInt8> other = {2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(VX_Fail, mgr.DispatchMonitorData(AsItem(other)));
}

TEST(ReplayBankMgr, EachCapturedMediaLoadIsRecordedAndABankCommandOfAnUnknownTypeIsRefused) {
  ScopedMemoryMgr mm;
  LoggingResolver resolver;
  CVxReplayBankMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init(&resolver));
  // Media 77 with three entries, two of them loads of the file (first u32 0).
  std::vector<VxUInt8> media = {31, 0, 0, 0};
  PutLE<VxUInt32>(media, 77);
  PutLE<VxUInt32>(media, 3);
  for (VxUInt32 first : {0u, 5u, 0u}) {
    PutLE<VxUInt32>(media, first);
    PutLE<VxUInt32>(media, 0);
    PutLE<VxUInt32>(media, 0);
  }
  EXPECT_EQ(VX_Success, mgr.DispatchMonitorData(AsItem(media)));
  // Entries are counted, not distinct files: the first words are 0, 5 and 0, so two of the three
  // entries count, although both name media 77.
  EXPECT_EQ(2u, mgr.NumLoadedMediaFiles()) << "the same file twice: two entries, two unloads later";
  EXPECT_FALSE(mgr.HasPendingBankOperations()) << "no bank manager to queue them: completed at once";
  mgr.Clear();
  EXPECT_EQ(0u, mgr.NumLoadedMediaFiles());
  std::vector<VxUInt8> command = {30, 0, 0, 0};
  PutLE<VxUInt32>(command, 4);
  PutLE<VxUInt32>(command, 42);  // no such command type
  EXPECT_EQ(VX_Fail, mgr.DispatchMonitorData(AsItem(command)));
  // Notifications: 503 for a bank never asked for, 511, an unknown reason: all answered, no wait.
  for (VxUInt32 reason : {503u, 511u, 1u}) {
    // Item type 4 carries the reason at offset 4 and a further word, 5 here, after it.
    std::vector<VxUInt8> notif = {4, 0, 0, 0};
    PutLE(notif, reason);
    PutLE<VxUInt32>(notif, 5);
    EXPECT_EQ(VX_Success, mgr.DispatchMonitorData(AsItem(notif)));
  }
  EXPECT_FALSE(mgr.HasPendingBankOperations());
}

// ---- The audio manager ----

namespace {

// A captured API call (type 44): the record (its own size first), then its extra data.
std::vector<VxUInt8> ApiCallItem(VxUInt16 in_eType, const std::vector<VxUInt8>& in_payload, const std::vector<VxUInt8>& in_extra = {}) {
  // The record's own 16-bit size covers its 4 header bytes and the payload but not the extra data,
  // while the item's length word at offset 4 covers both. With an 8-byte payload and 12 extra
  // bytes the record says 12 and the item 24. The record starts at offset 8 and its payload at 12,
  // which is where the tests look for rewritten fields.
  std::vector<VxUInt8> record;
  PutLE<VxUInt16>(record, (VxUInt16)(4 + in_payload.size()));
  PutLE<VxUInt16>(record, in_eType);
  record.insert(record.end(), in_payload.begin(), in_payload.end());
  std::vector<VxUInt8> item = {44, 0, 0, 0};
  PutLE<VxUInt32>(item, (VxUInt32)(record.size() + in_extra.size()));
  item.insert(item.end(), record.begin(), record.end());
  item.insert(item.end(), in_extra.begin(), in_extra.end());
  return item;
}

std::vector<std::string> g_extensionCalls;
// VX_PartialSuccess means "not mine, ask the next one", while VX_Success and VX_Fail both settle
// the matter. The log holds the message type and the size of the extra data.
VXRESULT PassingExtension(VxQueuedMsg* in_pMsg, VxUInt32 in_uExtra) {
  g_extensionCalls.push_back("pass " + std::to_string(in_pMsg->type) + " " + std::to_string(in_uExtra));
  return VX_PartialSuccess;
}
VXRESULT RefusingApiExtension(VxQueuedMsg*, VxUInt32) {
  g_extensionCalls.push_back("refuse");
  return VX_Fail;
}
VXRESULT AcceptingApiExtension(VxQueuedMsg*, VxUInt32) {
  g_extensionCalls.push_back("accept");
  return VX_Success;
}

}  // namespace

TEST(ReplayAudioMgr, ACapturedCallIsRestoredQueuedOrDroppedByItsRecordType) {
  vxtest::RecapEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  vxtest::ReportRecorder reports;
  CVxReplayAudioMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init());
  // A lambda so that the usage is read again at each check; comparing it with an earlier value
  // shows whether a record was queued and how many bytes it took.
  auto queued = [] { return g_pAudioMgr->Queue().GetUsageSize(); };
  // An event no bank holds: error 45 with the event's ID, dropped, its playing ID never registered.
  std::vector<VxUInt8> event(48, 0);
  std::memcpy(event.data(), "\x07\0\0\0\0\0\0\0", 8);  // game object 7
  const VxPlayingID playingID = 4321;
  std::memcpy(event.data() + 8, &playingID, 4);
  const VxUniqueID missing = 0xBAD0BAD;
  std::memcpy(event.data() + 44, &missing, 4);
  std::vector<VxUInt8> item = ApiCallItem(QueuedMsgType_Event, event);
  const VxUInt32 before = queued();
  EXPECT_FALSE(mgr.DispatchMonitorData(AsItem(item)));
  EXPECT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_EventIDNotFound));
  EXPECT_FALSE(g_pPlayingMgr->IsActive(playingID)) << "never registered";
  EXPECT_EQ(0u, g_pPlayingMgr->NumPlayingIDs());
  EXPECT_EQ(before, queued());
  // Queued as captured: a stop-all record.
  std::vector<VxUInt8> stopAll(8, 0);
  item = ApiCallItem(QueuedMsgType_StopAll, stopAll);
  EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(item)));
  // 12 bytes is the record alone, a 4-byte header and 8 of payload; the item's own 8-byte head is
  // not queued.
  EXPECT_EQ(before + 12, queued());
  // Not replayed: bank kills, dynamic sequences, wrap records.
  for (VxUInt16 type : {QueuedMsgType_KillBank, QueuedMsgType_OpenDynamicSequence, QueuedMsgType_QueueWrapAround}) {
    item = ApiCallItem(type, std::vector<VxUInt8>(8, 0));
    EXPECT_FALSE(mgr.DispatchMonitorData(AsItem(item))) << type;
  }
  // A record that claims more bytes than its item carries.
  item = ApiCallItem(QueuedMsgType_StopAll, stopAll);
  // The item's length now says 6 while the record inside still claims 12. Queuing by the record's
  // size would read past what the item declares.
  item[4] = 6;
  EXPECT_FALSE(mgr.DispatchMonitorData(AsItem(item)));
  // Speaker angles without their floats in the item: dropped, nothing allocated.
  std::vector<VxUInt8> angles(24, 0);
  angles[0] = 1;  // a pointer the capture's process had
  PutLE<VxUInt32>(angles, 0);
  std::memcpy(angles.data() + 8, "\x05\0\0\0", 4);  // five angles
  item = ApiCallItem(QueuedMsgType_SetSpeakerAngles, angles, std::vector<VxUInt8>(12, 0));
  // Five angles need 20 bytes of floats and the item brings 12. The count must be checked against
  // the extra data before anything is copied, and the pointer stored in the record must never be
  // followed.
  EXPECT_FALSE(mgr.DispatchMonitorData(AsItem(item))) << "12 bytes for 5 angles";
  EXPECT_EQ(before + 12, queued());
  mgr.Term();
}

TEST(ReplayAudioMgr, TheEnginesOwnObjectsInACaptureAreLeftToTheReplayedEngine) {
  vxtest::RecapEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  vxtest::ReportRecorder reports;
  CVxReplayAudioMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init());
  auto queued = [] { return g_pAudioMgr->Queue().GetUsageSize(); };
  const VxUInt32 before = queued();
  // The outside room's object, registered by spatial audio in the captured run: not registered
  // through the game's call, which would refuse it with an error.
  std::vector<VxUInt8> reg(16, 0);
  // Item type 12 holds the game object's ID at offset 4.
  reg[0] = 12;
  const VxGameObjectID outside = VxRoomID::kInvalidRoomGameObjectID;
  std::memcpy(reg.data() + 4, &outside, 8);
  EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(reg)));
  // Its position beside a game object's: only the game object's is queued.
  std::vector<VxUInt8> positions(8 + 2 * 72, 0);
  positions[0] = 11;
  const VxUInt32 two = 2;
  std::memcpy(positions.data() + 4, &two, 4);
  std::memcpy(positions.data() + 8, &outside, 8);
  const VxGameObjectID seven = 7;
  std::memcpy(positions.data() + 8 + 72, &seven, 8);
  EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(positions)));
  EXPECT_EQ(before + VxQueuedMsg::Sizeof_GameObjPosition(), queued());
  EXPECT_EQ(0u, reports.CountOf(VX::Monitor::ErrorCode_InvalidParameter));
  mgr.Term();
}

TEST(ReplayAudioMgr, ApiExtensionsDecideInTurnAndPlaylistChoicesServeOnlyTheirFrame) {
  vxtest::RecapEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  CVxReplayAudioMgr mgr;
  g_extensionCalls.clear();
  // The two extra bytes are what the extension is told about in its second argument, hence "2" in
  // the logged "pass 57 2".
  std::vector<VxUInt8> item = ApiCallItem(QueuedMsgType_ApiExtension, {1, 0, 0, 0}, {9, 9});
  EXPECT_FALSE(mgr.DispatchMonitorData(AsItem(item))) << "no handler takes it";
  ASSERT_EQ(VX_Success, mgr.RegisterApiMsgExtension(&PassingExtension));
  ASSERT_EQ(VX_Success, mgr.RegisterApiMsgExtension(&AcceptingApiExtension));
  ASSERT_EQ(VX_Success, mgr.RegisterApiMsgExtension(&RefusingApiExtension));
  // Extensions are asked in order of registration. The first passes, the second accepts, and the
  // third, which would refuse, is never called.
  EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(item)));
  EXPECT_EQ((std::vector<std::string>{"pass 57 2", "accept"}), g_extensionCalls) << "the second decides";
  EXPECT_EQ(VX_Success, mgr.UnregisterApiMsgExtension(&AcceptingApiExtension));
  g_extensionCalls.clear();
  // With the accepting extension gone the same message moves on to the refusing one, and its
  // VX_Fail makes the dispatch return false.
  EXPECT_FALSE(mgr.DispatchMonitorData(AsItem(item)));
  EXPECT_EQ((std::vector<std::string>{"pass 57 2", "refuse"}), g_extensionCalls);
  EXPECT_EQ(VX_Fail, mgr.UnregisterApiMsgExtension(&AcceptingApiExtension));

  // The game chose item 3 (done) of playlist 77 for playing ID 5 on object 8.
  std::vector<VxUInt8> choice = {35, 1, 0, 0};
  PutLE<VxUInt32>(choice, 5);
  PutLE<VxUInt64>(choice, 8);
  PutLE<VxUInt32>(choice, 0);
  PutLE<VxUInt32>(choice, 77);
  PutLE<VxUInt32>(choice, 0);
  PutLE<VxUInt16>(choice, 3);
  choice.push_back(1);
  choice.push_back(0);
  EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(choice)));
  VxMusicPlaylistCallbackInfo info = {};
  // The callback is static, so it finds its manager through the cookie; without this pointer it
  // has no way to reach the stored choices.
  info.pCookie = &mgr;
  info.playingID = 5;
  info.gameObjID = 8;
  info.playlistID = 78;
  // 11 plays the part of the choice the music engine already made. The callback must leave it
  // alone unless a stored choice matches the callback type, playing ID, object and playlist.
  info.uPlaylistSelection = 11;
  CVxReplayAudioMgr::StaticEventCallback(64, &info);
  EXPECT_EQ(11u, info.uPlaylistSelection) << "another playlist: the music engine's own choice stays";
  info.playlistID = 77;
  CVxReplayAudioMgr::StaticEventCallback(1, &info);
  EXPECT_EQ(11u, info.uPlaylistSelection) << "another callback type";
  CVxReplayAudioMgr::StaticEventCallback(64, &info);
  EXPECT_EQ(3u, info.uPlaylistSelection);
  EXPECT_EQ(1u, info.uPlaylistItemDone);
  // Puts the engine's choice back, so that a stored choice used a second time would show as 3
  // again.
  info.uPlaylistSelection = 11;
  CVxReplayAudioMgr::StaticEventCallback(64, &info);
  EXPECT_EQ(11u, info.uPlaylistSelection) << "a choice serves once";
  EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(choice)));
  // Ends the frame with the choice still unused. Choices are discarded here so that one missed in
  // this frame cannot answer a later, unrelated question.
  mgr.OnPerformEnd();
  CVxReplayAudioMgr::StaticEventCallback(64, &info);
  EXPECT_EQ(11u, info.uPlaylistSelection) << "a choice of an earlier frame is not used";
  mgr.Term();
}

TEST(ReplayAudioMgr, GameSyncAndPropertyRecapsBecomeRecordsOnlyWhenTheyFit) {
  vxtest::RecapEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  CVxReplayAudioMgr mgr;
  auto queued = [] { return g_pAudioMgr->Queue().GetUsageSize(); };
  const VxUInt32 before = queued();
  // A game parameter, a switch, and a type neither (nothing queued, still true).
  for (VxUInt8 type : {0, 2, 1}) {
    std::vector<VxUInt8> value = {55, VxMonitorData::Init_GameSyncValue, 0, 0};
    PutLE<VxUInt64>(value, 3);
    PutLE<VxUInt32>(value, 0);
    PutLE<VxUInt32>(value, 1000);
    PutLE<VxUInt32>(value, 0x3F800000);
    value.push_back(type);
    // Pads the item to its 28 bytes; the type that selects the kind of record sits at offset 24.
    value.resize(28, 0);
    EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(value)));
  }
  // The queue grew by one parameter record and one switch record, so the third type added nothing
  // even though its dispatch returned true.
  EXPECT_EQ(before + VxQueuedMsg::Sizeof_Rtpc() + VxQueuedMsg::Sizeof_Switch(), queued());
  // Property values: n = 2 needs 16 + 10 bytes of data.
  for (VxUInt32 dataSize : {25u, 26u}) {
    std::vector<VxUInt8> props = {55, VxMonitorData::Init_PropOverrides, 0, 0};
    // Only the declared size differs between the two runs; the bytes that follow are the same 26.
    // The declared size alone must decide.
    PutLE<VxUInt32>(props, dataSize);
    PutLE<VxUInt64>(props, 3);
    PutLE<VxUInt32>(props, 900);
    props.push_back(0);
    props.push_back(2);
    props.push_back(0);
    props.push_back(0);
    for (int i = 0; i < 10; ++i) props.push_back((VxUInt8)i);
    const VxUInt32 at = queued();
    EXPECT_TRUE(mgr.DispatchMonitorData(AsItem(props)));
    // 16 bytes of fixed fields and 5 for each of the 2 properties make 26. At 25 the last value
    // would lie partly outside the data, so nothing is queued, but the item still counts as
    // handled.
    EXPECT_EQ(dataSize == 26u ? at + VxQueuedMsg::Sizeof_GameObjectPropValues() : at, queued()) << dataSize;
  }
  std::vector<VxUInt8> unknownInit = {55, 13, 0, 0};
  // An init item of an unknown sub-kind answers false, unlike the known ones above, which answer
  // true even when they queue nothing.
  EXPECT_FALSE(mgr.DispatchMonitorData(AsItem(unknownInit)));
  mgr.Term();
}

// ---- Output devices of the capture's machine ----

namespace {

std::vector<VxUInt32> g_devicesHere;
// Plays the machine's device list for the sink. On entry io_uMax is the room in out_pDesc and on
// return the number filled in, so the loop stops at whichever is smaller, the room or the list.
VXRESULT ListDevicesHere(VxUInt32& io_uMax, VxDeviceDescription* out_pDesc) {
  VxUInt32 n = 0;
  for (; n < io_uMax && n < g_devicesHere.size(); ++n) {
    out_pDesc[n] = VxDeviceDescription();
    out_pDesc[n].idDevice = g_devicesHere[n];
  }
  io_uMax = n;
  return VX_Success;
}
VX::IVxPlugin* NoSinkInstance(VX::IVxPluginMemAlloc*) { return nullptr; }

using vxtest::LoadShareSet;
using vxtest::UnloadShareSet;

// An add-output record: share set and device, then panning and channels, operation, no listeners.
std::vector<VxUInt8> AddOutputItem(VxUInt32 in_shareSet, VxUInt32 in_device) {
  // A 24-byte payload. In the finished item the share set is at offset 12 and the device at 16,
  // the two words the test reads back after the dispatch.
  std::vector<VxUInt8> payload;
  PutLE(payload, in_shareSet);
  PutLE(payload, in_device);
  PutLE<VxUInt64>(payload, 0);
  PutLE<VxUInt32>(payload, 0);
  PutLE<VxUInt32>(payload, 0);
  return ApiCallItem(QueuedMsgType_AddOutput, payload);
}

}  // namespace

TEST(ReplayAudioMgr, AnOutputOnADeviceThisMachineLacksPlaysOnNoOutputAndLaterRecordsFollowIt) {
  vxtest::RecapEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  constexpr VxUInt32 kListingSink = 601;
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, kListingSink, NoSinkInstance, nullptr, ListDevicesHere));
  // Devices 3 and 4 are present on this pretended machine, so 4 can be found while 9 cannot.
  g_devicesHere = {3, 4};
  constexpr VxUniqueID kShareSet = 0x6161, kDummyShareSet = 0x6262, kUnknownShareSet = 0x7777;
  const VxUniqueID noOutput = VX::SoundEngine::GetIDFromString("No Output");
  CVxAudioDevice* pListing = LoadShareSet(kShareSet, CVxEffectsMgr::GetMergedID(VxPluginTypeSink, 0, kListingSink));
  CVxAudioDevice* pDummy = LoadShareSet(kDummyShareSet, CVxReplayAudioMgr::kDummySinkPluginID);
  // The replacement is looked up by the ID of the name "No Output", so a share set with that ID
  // has to be loaded for an output to be opened on it.
  CVxAudioDevice* pNoOutput = LoadShareSet(noOutput, CVxReplayAudioMgr::kDummySinkPluginID);
  ASSERT_NE(nullptr, pListing);
  ASSERT_NE(nullptr, pDummy);
  ASSERT_NE(nullptr, pNoOutput);
  vxtest::ReportRecorder reports;
  CVxReplayAudioMgr mgr;

  struct Case {
    const char* what;
    VxUniqueID shareSet;
    VxUInt32 device;
    VxUniqueID expectedShareSet;
  } cases[] = {
      {"a device this machine has", kShareSet, 4, kShareSet},
      {"a device it lacks", kShareSet, 9, noOutput},
      {"the dummy sink, whatever its device", kDummyShareSet, 9, kDummyShareSet},
      {"device 0", kShareSet, 0, kShareSet},
      {"a share set no bank holds", kUnknownShareSet, 5, noOutput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VxUInt8> item = AddOutputItem(c.shareSet, c.device);
    ASSERT_TRUE(mgr.DispatchMonitorData(AsItem(item)));
    VxUInt32 ids[2];
    // The share set is replaced inside the item's own bytes, so reading the vector again after the
    // dispatch shows what was queued.
    std::memcpy(ids, item.data() + 12, sizeof ids);  // the record as queued
    EXPECT_EQ(c.expectedShareSet, ids[0]);
    // The device number is kept even when the share set is replaced. Two missing devices thus stay
    // two separate outputs, each with its own ID.
    EXPECT_EQ(c.device, ids[1]);
    const CVxReplayAudioMgr::OutputMapping& m = mgr.OutputMappings()[mgr.OutputMappings().Length() - 1];
    // An output ID has the share set in its low 32 bits and the device in the high 32; widening
    // before the shift keeps the device from being shifted out. Share set 0x6161 on device 9 is
    // 0x0000000900006161. A mapping is stored for outputs that needed no replacement too.
    EXPECT_EQ((VxUInt64)c.shareSet | ((VxUInt64)c.device << 32), m.uCaptured);
    EXPECT_EQ((VxUInt64)c.expectedShareSet | ((VxUInt64)c.device << 32), m.uUsed);
  }
  ASSERT_EQ(5u, mgr.OutputMappings().Length());

  // The replacement exists here, and a later record addressed to the captured device reaches it.
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const VxOutputDeviceID captured = (VxUInt64)kShareSet | (9ull << 32);
  const VxOutputDeviceID replacement = (VxUInt64)noOutput | (9ull << 32);
  EXPECT_NE(nullptr, CVxOutputMgr::GetDevice(replacement));
  std::vector<VxUInt8> volume;
  PutLE<VxUInt64>(volume, captured);
  PutLE<float>(volume, 0.5f);
  std::vector<VxUInt8> item = ApiCallItem(QueuedMsgType_SetOutputVolume, volume);
  ASSERT_TRUE(mgr.DispatchMonitorData(AsItem(item)));
  VxUInt64 addressed;
  std::memcpy(&addressed, item.data() + 12, sizeof addressed);
  // The first field of the payload was rewritten from the captured ID to the one in use. Left as
  // it was, the record would address an output that was never opened here.
  EXPECT_EQ(replacement, addressed);
  // The same captured output added again is mapped as before, without asking for devices anew.
  g_devicesHere = {9};
  item = AddOutputItem(kShareSet, 9);
  ASSERT_TRUE(mgr.DispatchMonitorData(AsItem(item)));
  VxUInt32 ids[2];
  std::memcpy(ids, item.data() + 12, sizeof ids);
  EXPECT_EQ(noOutput, ids[0]);
  EXPECT_EQ(5u, mgr.OutputMappings().Length());

  // These are the IDs in use, not the captured ones: the two outputs that were replaced are
  // removed under the "No Output" share set, with devices 9 and 5.
  for (VxOutputDeviceID id : std::vector<VxOutputDeviceID>{replacement, (VxUInt64)kShareSet | (4ull << 32), (VxUInt64)kDummyShareSet | (9ull << 32),
                              (VxUInt64)kShareSet, (VxUInt64)noOutput | (5ull << 32)})
    VX::SoundEngine::RemoveOutput(id);
  // The removals are queued as well and take effect in this render. It has to come before the
  // share sets are unloaded, since the outputs were opened on them.
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  mgr.Term();
  UnloadShareSet(pNoOutput);
  UnloadShareSet(pDummy);
  UnloadShareSet(pListing);
  g_devicesHere.clear();
}
