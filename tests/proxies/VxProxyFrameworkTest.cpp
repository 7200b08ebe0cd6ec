// The proxy framework over whole messages: the handshake first, dispatch by command type, the
// store's create and release, refusal at the record that cannot run, bad input inside the
// payload only.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "comm/VxDiscoveryMessages.h"
#include "proxies/ProxyTestSupport.h"
#include "soundengine/SoundEngineFixture.h"
#include "support/AssertRecorder.h"
#include "support/ByteBuilder.h"
#include "support/FailingMemHooks.h"

using namespace vxtest;
using VX::Proxies::ActionProxyKind;

namespace vxtest {
// Both counters are static, so tests in one process share them; the fixture's SetUp sets them back
// before each test.
int CountedIndexable::s_iLive = 0;
std::vector<ProbeCall> ProbeProxy::s_calls;
}  // namespace vxtest

namespace {

constexpr VxUInt32 kSound = ObjectProxyStoreCommandData::ObjectType_Sound;
constexpr VxUInt32 kAction = ObjectProxyStoreCommandData::ObjectType_Action;

// The handshake's reply when no central runs: one empty response in this processor's order.
Bytes EmptyHandshakeReply() {
  // The first u32 is a placeholder for the length, patched below once the rest is written. A
  // filled response differs in its version, console type, names and port, and in the -1, which
  // stands where a filled one carries its response type.
  ByteBuilder b;
  b.U32(0).I32(1).U32(0).I32(0).I32(0).I32(0).I32(-1).I32(0).Raw<VxUInt16>(0).Raw<VxUInt16>(0).I32(0).U8(64);
  // The length counts its own four bytes: eight 32-bit fields, two 16-bit ones, another 32-bit one
  // and a byte make 32 + 4 + 4 + 1 = 41.
  const VxUInt32 uLen = (VxUInt32)b.b.size();
  std::memcpy(b.b.data(), &uLen, 4);
  return b.b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The probe proxy's reply to one probe: the engine ID its proxy was created with, then the probe's
// argument. An object created with engine ID 100 and probed with 7 gives the pair (100, 7).
Bytes U32Pair(VxUInt32 a, VxUInt32 b) { return ByteBuilder().U32(a).U32(b).b; }

// A running engine (the store serves only then) with the probe proxy as the builder of sounds and
// of the simple actions.
class ProxyFramework : public ::testing::Test {
 protected:
  // The probe builder stands in for sounds and simple actions, so that the tests can count engine
  // objects and read back which proxy answered. A failed engine start ends SetUp here and the test
  // body does not run.
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    VX::Proxies::SetObjectProxyBuilder(kSound, &ProbeProxy::Build);
    VX::Proxies::SetActionProxyBuilder(VX::Proxies::ActionProxy_Simple, &ProbeProxy::Build);
    ProbeProxy::s_calls.clear();
    CountedIndexable::s_iLive = 0;
  }
  // The builders and the external handler are process-wide. Left in place they would build the
  // next test's proxies too.
  void TearDown() override {
    VX::Proxies::SetObjectProxyBuilder(kSound, nullptr);
    VX::Proxies::SetActionProxyBuilder(VX::Proxies::ActionProxy_Simple, nullptr);
    g_pExternalProxyHandler = nullptr;
  }
  // Every call goes to the same framework, so the handshake and the proxies of one message are
  // still there for the next.
  Executed Run(const Message& in_msg) { return Execute(*m_fw, in_msg.Get()); }

  // Members are destroyed in reverse order: the framework goes first, while the engine whose
  // objects its proxies hold still runs, and the memory manager goes last.
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  FrameworkScope m_fw;
};

TEST_F(ProxyFramework, AConnectionStartsWithTheHandshakeAndThenRunsEveryRecordInOrder) {
  // Anything else first: refused, nothing created, still waiting for the handshake.
  Message createFirst;
  // The create comes first and is refused, which ends the buffer: the handshake behind it is not
  // read, and so HasHandshake stays false below.
  createFirst.Add(CreateRecord(1, kSound, 100)).Add(Handshake());
  EXPECT_FALSE(Run(createFirst).bAccepted);
  EXPECT_EQ(0u, m_fw->NumObjectProxies());
  EXPECT_FALSE(m_fw->HasHandshake());

  Message msg;
  // The two objects have different engine IDs and the two probes different arguments, so the reply
  // shows both the order of the records and which proxy answered.
  msg.Add(Handshake()).Add(CreateRecord(1, kSound, 100)).Add(Probe(1, 7)).Add(CreateRecord(2, kSound, 200)).Add(Probe(2, 8));
  const Executed ex = Run(msg);
  ASSERT_TRUE(ex.bAccepted);
  EXPECT_TRUE(m_fw->HasHandshake());
  // Creates add nothing to the reply. It is the handshake's 41 bytes, then (100, 7) and (200, 8),
  // 57 bytes in all.
  EXPECT_EQ(Cat(Cat(EmptyHandshakeReply(), U32Pair(100, 7)), U32Pair(200, 8)), ex.reply);
  ASSERT_EQ(2u, ProbeProxy::s_calls.size());
  EXPECT_EQ(9u, ProbeProxy::s_calls[0].method);
  // One live engine object for each of the two proxies; releasing proxy 1 in the next message
  // brings the count down to 1.
  EXPECT_EQ(2, CountedIndexable::s_iLive);

  // Later messages need no second handshake; one without replies answers nothing.
  Message next;
  next.Add(ReleaseRecord(1));
  const Executed released = Run(next);
  EXPECT_TRUE(released.bAccepted);
  EXPECT_TRUE(released.reply.empty());
  EXPECT_EQ(1, CountedIndexable::s_iLive);
}

// A central that records the name it was given before it filled the response.
class FakeResponder : public VX::Comm::IHandshakeResponder {
 public:
  // A null name is kept as an empty one, since a std::string cannot be assigned from null.
  void SetNetworkControllerName(const char* in_pszName) override { m_name = in_pszName ? in_pszName : ""; }
  // The controller name points into m_name, so the response is good only while this responder
  // lives and its name is not set again.
  void FillDiscoveryResponse(DiscoveryResponse& out_r) override {
    out_r.m_uProtocolVersion = 0x20231006;
    out_r.m_eConsoleType = 9;
    out_r.m_pszComputerName = "dev";
    out_r.m_eResponseType = DiscoveryResponse::ResponseType_Busy;
    out_r.m_pszControllerName = m_name.c_str();
    out_r.m_usCommandPort = 50000;
    out_r.m_pszNetworkName = "Game";
  }
  std::string m_name;
};

TEST_F(ProxyFramework, TheHandshakeRepliesOneDiscoveryResponseInLittleEndianFilledAfterTheNameWasTaken) {
  FakeResponder central;
  g_pHandshakeResponder = &central;
  Message msg;
  msg.Add(Handshake("Authoring"));
  const Executed ex = Run(msg);
  // Cleared before the first ASSERT: a failed one returns at once and would leave the global
  // pointing at a destroyed local.
  g_pHandshakeResponder = nullptr;
  ASSERT_TRUE(ex.bAccepted);
  EXPECT_EQ("Authoring", central.m_name);

  ByteBuilder b;
  // The tool's name in the expected bytes proves the order of the two calls: filled before
  // SetNetworkControllerName, the response would carry an empty name.
  b.U32(0).I32(1).U32(0x20231006).I32(9).Text("dev").I32(0).I32(0).Text("Authoring");
  b.Raw<VxUInt16>(50000).Raw<VxUInt16>(0).Text("Game").U8(64);
  const VxUInt32 uLen = (VxUInt32)b.b.size();
  std::memcpy(b.b.data(), &uLen, 4);
  EXPECT_EQ(b.b, ex.reply);
  ASSERT_GE(ex.reply.size(), 4u);
  // The version starts at byte 8, after the length and one more 32-bit field. 0x20231006 is sent
  // as 06 10 23 20.
  EXPECT_EQ(0x06, ex.reply[8]);  // the version's low byte first
}

TEST_F(ProxyFramework, AfterTheToolLeavesTheStoreIsEmptyAndTheHandshakeIsAskedAgain) {
  Message msg;
  // One proxy of each kind the probe builds, a sound and an action of type 0x0403, so that the
  // disconnect has to release both kinds.
  msg.Add(Handshake()).Add(CreateRecord(1, kSound, 100)).Add(CreateRecord(2, kAction, 300, 0x0403));
  ASSERT_TRUE(Run(msg).bAccepted);
  EXPECT_EQ(2, CountedIndexable::s_iLive);

  m_fw->PeerDisconnected();
  EXPECT_EQ(0u, m_fw->NumObjectProxies());
  EXPECT_EQ(0, CountedIndexable::s_iLive);  // every engine object released
  EXPECT_FALSE(m_fw->HasHandshake());

  Message probe;
  probe.Add(Probe(1, 1));
  EXPECT_FALSE(Run(probe).bAccepted);
  Message again;
  // The handshake in this buffer is taken, and the probe after it refuses the buffer, because
  // proxy 1 went with the old connection. The empty call list below shows that neither probe
  // reached a proxy.
  again.Add(Handshake()).Add(Probe(1, 1));
  EXPECT_FALSE(Run(again).bAccepted);  // the old ID is gone
  EXPECT_TRUE(ProbeProxy::s_calls.empty());
}

TEST(ProxyActionKinds, TheActionTypesHighByteChoosesTheProxy) {
  struct Case {
    VxUInt32 type;
    ActionProxyKind kind;
  };
  using namespace VX::Proxies;
  // The low byte plays no part in the choice: 0x0204 goes by its 0x02 and 0x0302 by its 0x03. Bits
  // above the low sixteen play none either: 0x10403 is chosen by 0x04, as 0x0403 is.
  const Case cases[] = {
      {0x0403, ActionProxy_Simple},    {0x0100, ActionProxy_Stop},      {0x0204, ActionProxy_Pause},
      {0x0302, ActionProxy_Resume},    {0x0600, ActionProxy_Mute},      {0x0700, ActionProxy_Mute},
      {0x0800, ActionProxy_SetVxProp}, {0x0F03, ActionProxy_SetVxProp}, {0x2000, ActionProxy_SetVxProp},
      {0x3000, ActionProxy_SetVxProp}, {0x1000, ActionProxy_UseState},  {0x1100, ActionProxy_UseState},
      {0x1200, ActionProxy_SetState},  {0x1300, ActionProxy_SetGameParameter}, {0x1400, ActionProxy_SetGameParameter},
      {0x1900, ActionProxy_SetSwitch}, {0x1A00, ActionProxy_Break},     {0x1B00, ActionProxy_Simple},
      {0x1E00, ActionProxy_Seek},      {0x1F00, ActionProxy_Simple},    {0x2100, ActionProxy_Simple},
      {0x2200, ActionProxy_Simple},    {0x3100, ActionProxy_SetFX},     {0x3200, ActionProxy_SetFX},
      {0x3300, ActionProxy_BypassFX},  {0x3700, ActionProxy_BypassFX},  {0x0500, ActionProxy_None},
      {0x0000, ActionProxy_None},      {0x1500, ActionProxy_None},      {0x2300, ActionProxy_None},
      {0x3800, ActionProxy_None},      {0x10403, ActionProxy_Simple},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, GetActionProxyKind(c.type)) << std::hex << c.type;
}

TEST_F(ProxyFramework, CreateOfAnActionBuildsByItsTypeAndAnUnsupportedTypeBuildsNothing) {
  AssertRecorder asserts;
  Message msg;
  // An action type without a proxy does not refuse its buffer. Type 0x0500 leaves ID 2 empty and
  // the message is still accepted; only a later command to that ID is refused.
  msg.Add(Handshake()).Add(CreateRecord(1, kAction, 300, 0x0403)).Add(CreateRecord(2, kAction, 301, 0x0500));
  ASSERT_TRUE(Run(msg).bAccepted);
  EXPECT_NE(nullptr, m_fw->FindObjectProxy(1));
  EXPECT_EQ(nullptr, m_fw->FindObjectProxy(2));
  EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
  // Commands to the ID that has no proxy refuse their buffer.
  Message probe;
  probe.Add(Probe(2, 0));
  EXPECT_FALSE(Run(probe).bAccepted);
}

TEST_F(ProxyFramework, ObjectTypesNothingBuildsMakeNoProxyUnlessTheExternalHandlerServesThem) {
  // State, music, 0 and 25: no proxy, accepted.
  Message msg;
  msg.Add(Handshake());
  const VxUInt32 types[] = {5, 13, 16, 0, 25, 0xFFFFFFFF};
  // The proxy IDs run from 10 to 15, one for each type, so a proxy wrongly made would be counted
  // on its own below.
  for (VxUInt32 i = 0; i < sizeof types / sizeof types[0]; ++i) msg.Add(CreateRecord(10 + i, types[i], 1 + i));
  ASSERT_TRUE(Run(msg).bAccepted);
  EXPECT_EQ(0u, m_fw->NumObjectProxies());

  // Set only after the first message, which had to show what happens without a handler. From here
  // on type 14 is offered to it, and the proxy it builds answers the probe with (400, 3).
  g_pExternalProxyHandler = &ProbeProxy::Build;
  // Without its built-in builder a bus still makes no proxy: it is never offered outside.
  VX::Proxies::SetObjectProxyBuilder(ObjectProxyStoreCommandData::ObjectType_Bus, nullptr);
  Message music;
  music.Add(CreateRecord(20, 14, 400)).Add(Probe(20, 3)).Add(CreateRecord(21, 9, 401));
  const Executed ex = Run(music);
  ASSERT_TRUE(ex.bAccepted);
  EXPECT_EQ(U32Pair(400, 3), ex.reply);
  EXPECT_EQ(nullptr, m_fw->FindObjectProxy(21));  // a bus is built in: never offered outside
}

TEST_F(ProxyFramework, TwoCreatesOfOneIDTheNewerAnswersAndAfterItsReleaseTheOlderAgain) {
  AssertRecorder asserts;
  Message msg;
  msg.Add(Handshake()).Add(CreateRecord(5, kSound, 100)).Add(CreateRecord(5, kSound, 200)).Add(Probe(5, 1));
  Executed ex = Run(msg);
  ASSERT_TRUE(ex.bAccepted);
  // The reply starts with the handshake's response, so only its last eight bytes, the probe's
  // pair, are compared.
  EXPECT_EQ(U32Pair(200, 1), Bytes(ex.reply.end() - 8, ex.reply.end()));
  EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: counted, never asserted";

  Message rel;
  // The first release takes the newer proxy (200) and the probe then reaches the older one (100).
  // The second release takes that one as well, so no engine object is left alive.
  rel.Add(ReleaseRecord(5)).Add(Probe(5, 2)).Add(ReleaseRecord(5)).Add(ReleaseRecord(77));
  ex = Run(rel);
  ASSERT_TRUE(ex.bAccepted);  // releasing an ID never created changes nothing
  EXPECT_EQ(U32Pair(100, 2), ex.reply);
  EXPECT_EQ(0, CountedIndexable::s_iLive);
  Message probe;
  probe.Add(Probe(5, 3));
  EXPECT_FALSE(Run(probe).bAccepted);
}

// The store's table grows past its first size with the duplicates inside: the newer still answers.
TEST_F(ProxyFramework, TheNewerOfTwoProxiesOfOneIDAnswersAlsoAfterTheStoreGrew) {
  AssertRecorder asserts;
  Message msg;
  msg.Add(Handshake()).Add(CreateRecord(5, kSound, 100)).Add(CreateRecord(5, kSound, 200)).Add(CreateRecord(5, kSound, 300));
  // A hundred more proxies make the store grow while it holds three entries for ID 5. Rehashing
  // must keep the order of the three, newest first, or the probes below answer in another order.
  for (VxUInt32 id = 1000; id < 1100; ++id) msg.Add(CreateRecord(id, kSound, id));
  msg.Add(Probe(5, 1)).Add(ReleaseRecord(5)).Add(Probe(5, 2)).Add(ReleaseRecord(5)).Add(Probe(5, 3));
  const Executed ex = Run(msg);
  ASSERT_TRUE(ex.bAccepted);
  // Three probes of eight bytes each. Checked first, because the comparison below steps back 24
  // bytes from the reply's end.
  ASSERT_EQ(24u, ex.reply.size() - EmptyHandshakeReply().size());
  EXPECT_EQ(Cat(Cat(U32Pair(300, 1), U32Pair(200, 2)), U32Pair(100, 3)),
            Bytes(ex.reply.end() - 24, ex.reply.end()));
  // 103 proxies were created and two of ID 5 released.
  EXPECT_EQ(101u, m_fw->NumObjectProxies());
}

TEST_F(ProxyFramework, ARecordNoHandlerTakesRefusesTheBufferAtThatRecord) {
  struct Case {
    const char* name;
    Bytes record;
  };
  // Written by hand, since the record types cannot express most of these: a 16-bit command type, a
  // 16-bit method, then the payload. For type 5 the payload begins with the proxy's ID.
  const Case cases[] = {
      {"command type 9", ByteBuilder().Raw<VxUInt16>(9).Raw<VxUInt16>(1).U32(0).b},
      {"command type 0", ByteBuilder().Raw<VxUInt16>(0).Raw<VxUInt16>(1).U32(0).b},
      {"replay records with no replay set up", ByteBuilder().Raw<VxUInt16>(7).Raw<VxUInt16>(1).U32(0).b},
      {"renderer method 51", ByteBuilder().Raw<VxUInt16>(1).Raw<VxUInt16>(51).U32(0).b},
      {"state method 9", ByteBuilder().Raw<VxUInt16>(3).Raw<VxUInt16>(9).U32(0).b},
      {"store method 3", ByteBuilder().Raw<VxUInt16>(4).Raw<VxUInt16>(3).U32(0).b},
      {"object proxy not in the store", ByteBuilder().Raw<VxUInt16>(5).Raw<VxUInt16>(9).U32(99).U32(0).b},
      {"remote file record without its handler", ByteBuilder().Raw<VxUInt16>(8).Raw<VxUInt16>(1).U32(0).b},
      {"an object proxy without engine object", ByteBuilder().Raw<VxUInt16>(5).Raw<VxUInt16>(9).U32(3).U32(0).b},
  };
  Message setup;
  setup.Add(Handshake()).Add(CreateRecord(3, kSound, 0));  // engine ID 0: built without an engine object
  ASSERT_TRUE(Run(setup).bAccepted);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssertRecorder asserts;
    // The counter runs on over the rows of the table, so each row compares with the value it
    // started from.
    const VxUInt32 refused = m_fw->NumRefusedBuffers();
    Message msg;
    // The bad record stands between two good creates: proxy 40 shows that the records before it
    // ran, and the missing 41 that the buffer ended there.
    msg.Add(CreateRecord(40, kSound, 500)).Raw(c.record).Add(CreateRecord(41, kSound, 501));
    EXPECT_FALSE(Run(msg).bAccepted);
    // What came before stays done; nothing after the refused record ran.
    EXPECT_NE(nullptr, m_fw->FindObjectProxy(40));
    EXPECT_EQ(nullptr, m_fw->FindObjectProxy(41));
    // The tool's bytes are input: dropped and counted, never an assertion.
    EXPECT_EQ(0u, asserts.Count());
    EXPECT_EQ(refused + 1, m_fw->NumRefusedBuffers());
    Message cleanup;
    // Proxy 40 is released before the next row; left in the store it would satisfy that row's
    // check even if its own create had not run.
    cleanup.Add(ReleaseRecord(40));
    ASSERT_TRUE(Run(cleanup).bAccepted);
  }
}

// Every cut of a valid message: accepted exactly where a record ends, and never a byte read past
// the cut (each cut lives in a block of exactly its size, for the sanitizer to watch).
TEST_F(ProxyFramework, EveryCutOfAMessageIsAcceptedOnlyAtARecordBoundary) {
  RendererProxyCommandData::SetListeners listeners;
  const VxUInt64 ids[] = {1, 2, 3};
  listeners.m_param1 = 9;
  listeners.m_param2.m_pItems = const_cast<VxUInt64*>(ids);
  listeners.m_param2.m_uCount = 3;
  ALMonitorProxyCommandData::Monitor monitor;
  monitor.m_param1 = 0;
  RendererProxyCommandData::PostMsgMonitor text;
  text.m_param1.m_psz = u"hi";

  std::vector<size_t> ends;
  Message msg;
  // Notes the message's length after each record. These lengths are the only cuts that may be
  // accepted.
  auto add = [&](const auto& rec) {
    msg.Add(rec);
    ends.push_back(msg.Get().size());
  };
  add(Handshake("Tool"));
  add(CreateRecord(1, kSound, 100));
  add(listeners);
  add(monitor);
  add(text);
  add(Probe(1, 5));
  const Bytes whole = msg.Get();
  // Runs from the empty buffer to the whole message. Zero is not among the record ends, so an
  // empty buffer must be refused.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A fresh framework for each cut: one that had already taken the handshake would no longer
    // judge the cut as the start of a connection.
    FrameworkScope fw;
    std::unique_ptr<unsigned char[]> block(new unsigned char[cut ? cut : 1]);
    std::memcpy(block.get(), whole.data(), cut);
    const unsigned char* pReply = nullptr;
    unsigned int uReply = 0;
    const bool bAccepted = fw->HandleExecute(block.get(), (unsigned int)cut, pReply, uReply);
    const bool bBoundary = std::find(ends.begin(), ends.end(), cut) != ends.end();
    EXPECT_EQ(bBoundary, bAccepted) << "record ends: " << ::testing::PrintToString(ends);
  }
}

TEST_F(ProxyFramework, AStringWithoutItsZeroOrACountBeyondThePayloadRefusesTheBuffer) {
  struct Case {
    const char* name;
    Bytes record;
  };
  // The four ways to run out of bytes: three characters and no zero among them, a length of 1000
  // with two bytes behind it, a count of 1000 with one ID behind it, and three bytes of a
  // four-byte header.
  const Case cases[] = {
      {"handshake name without its zero", ByteBuilder().Raw<VxUInt16>(1).Raw<VxUInt16>(1).U32(3).U8('a').U8('b').U8('c').b},
      {"name longer than the payload", ByteBuilder().Raw<VxUInt16>(1).Raw<VxUInt16>(1).U32(1000).U8('a').U8(0).b},
      {"listener count beyond the rest", ByteBuilder().Raw<VxUInt16>(1).Raw<VxUInt16>(9).U64(1).U32(1000).U64(2).b},
      {"a header cut short", ByteBuilder().Raw<VxUInt16>(1).U8(1).b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameworkScope fw;
    Message msg;
    // After a handshake, so that the record itself is what is judged.
    msg.Add(Handshake()).Raw(c.record);
    EXPECT_FALSE(Execute(*fw, msg.Get()).bAccepted);
  }
  // A handshake that cannot be read opens no connection.
  FrameworkScope fw;
  EXPECT_FALSE(Execute(*fw, Message().Raw(cases[0].record).Get()).bAccepted);
  EXPECT_FALSE(fw->HasHandshake());
  // The refused handshake leaves the framework usable: a good one sent afterwards is accepted.
  EXPECT_TRUE(Execute(*fw, Message().Add(Handshake()).Get()).bAccepted);
}

TEST_F(ProxyFramework, ListenerOffsetsMustMatchTheChannelCount) {
  struct Case {
    bool bHasOffsets;
    VxUInt32 uOffsets;
    bool bAccepted;
  };
  // With two channels, offsets are taken only when there are exactly two. Without the flag the
  // count does not have to match, so 0 passes there, while a set flag with 0 offsets is refused.
  const Case cases[] = {{false, 0, true}, {true, 2, true}, {true, 1, false}, {true, 3, false}, {true, 0, false}};
  // Three values, so that the row with three offsets still reads real memory.
  const VxReal32 offsets[] = {-3.f, -6.f, -9.f};
  ASSERT_TRUE(Execute(*m_fw, Message().Add(Handshake()).Get()).bAccepted);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uOffsets);
    AssertRecorder asserts;
    RendererProxyCommandData::SetListenerSpatialization rec;
    rec.m_listener = 1;
    rec.m_bSpatialized = true;
    rec.m_bHasOffsets = c.bHasOffsets;
    rec.m_channelConfig = VxChannelConfig(2, 3);  // stereo
    rec.m_offsets.m_pItems = const_cast<VxReal32*>(offsets);
    rec.m_offsets.m_uCount = c.uOffsets;
    Message msg;
    // The create and release leave the store empty in both outcomes: run together when the record
    // is accepted, skipped together when it refuses the buffer.
    msg.Add(rec).Add(CreateRecord(1, kSound, 100)).Add(ReleaseRecord(1));
    EXPECT_EQ(c.bAccepted, Execute(*m_fw, msg.Get()).bAccepted);
    EXPECT_EQ(0u, m_fw->NumObjectProxies());
  }
}

// Reads its records whole (header and a u32) and keeps the values.
class FakeRemoteFiles : public VX::Comm::IRemoteLLIOHandler {
 public:
  VXRESULT OnConnect() override { return VX_Success; }
  // The handler reads from the framework's own serializer, so what it consumes decides where the
  // next record begins. The value is kept only if both the header and the u32 could be read.
  void HandleExecute(CommandDataSerializer& io_s) override {
    ProxyCommandData::CommandData header;
    VxUInt32 u = 0;
    if (header.Deserialize(io_s) && io_s.Get(u)) values.push_back(u);
  }
  void OnDisconnect() override { ++iDisconnects; }
  std::vector<VxUInt32> values;
  int iDisconnects = 0;
};

TEST_F(ProxyFramework, RemoteFileRecordsGoToTheirHandlerOnceOneIsSet) {
  const Bytes record = ByteBuilder().Raw<VxUInt16>(8).Raw<VxUInt16>(2).U32(31).b;
  ASSERT_TRUE(Run(Message().Add(Handshake())).bAccepted);
  EXPECT_FALSE(Run(Message().Raw(record)).bAccepted);  // no handler: nothing reads it
  FakeRemoteFiles files;
  m_fw->SetRemoteLLIO(&files);
  // The release behind the two file records shows that the framework goes on exactly where the
  // handler stopped reading.
  EXPECT_TRUE(Run(Message().Raw(record).Raw(record).Add(ReleaseRecord(1))).bAccepted);
  EXPECT_EQ((std::vector<VxUInt32>{31, 31}), files.values);
  // The tool leaves: what waits for its files is told, once.
  EXPECT_EQ(0, files.iDisconnects);
  m_fw->PeerDisconnected();
  EXPECT_EQ(1, files.iDisconnects);
  // The handler is a local of this test and is destroyed before the fixture's framework, which
  // must not keep a pointer to it.
  m_fw->SetRemoteLLIO(nullptr);
}

TEST(ProxyFrameworkMemory, AnArrayThatCannotBeHadRefusesTheRestOfTheBuffer) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  FrameworkScope fw;
  ALMonitorProxyCommandData::Monitor monitor;  // replies u32 1: shows whether it ran
  monitor.m_param1 = 1ull << 58;
  const VxUInt64 ids[] = {4, 5};
  RendererProxyCommandData::AddDefaultListeners listeners;
  listeners.m_param1.m_pItems = const_cast<VxUInt64*>(ids);
  listeners.m_param1.m_uCount = 2;
  // The handshake runs before the failure is armed, so the allocation that fails is one the
  // listeners' message asks for.
  ASSERT_TRUE(Execute(*fw, Message().Add(Handshake()).Get()).bAccepted);
  const Bytes msg = Message().Add(listeners).Add(monitor).Get();

  FailingMemHooks::Reset();
  FailingMemHooks::FailOnCall(1);
  EXPECT_FALSE(Execute(*fw, msg).bAccepted);
  FailingMemHooks::Disarm();
  // The same bytes again, now with memory: they are accepted, so the refusal came from the
  // allocation and left the framework in working order. The listeners record replies nothing,
  // which leaves the monitor's single u32.
  const Executed ex = Execute(*fw, msg);
  ASSERT_TRUE(ex.bAccepted);
  EXPECT_EQ(ByteBuilder().U32(1).b, ex.reply);
}

}  // namespace
