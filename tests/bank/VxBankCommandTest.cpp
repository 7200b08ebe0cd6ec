// Bank commands through the sound engine's bank-loading calls: synchronous and asynchronous loads
// by name, ID and memory; unloads completing through the audio thread's kill record; the bank
// queue's order, cancelled cookies, refusals, and the immediate manager's results.
#if defined(VEXLO_TESTS_HAVE_SAMPLES)

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <cmath>
#include <set>

#include "bank/BankTestSupport.h"
#include "events/VxEvent.h"
#include "events/VxURenderer.h"
#include "monitor/VxPerf.h"
#include "gamesync/VxStateMgr.h"
#include "jobs/VxGlobalLock.h"
#include "playback/VxPlayingMgr.h"
#include "samples/TempDir.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "memory/VxCrtMemHooks.h"
#include "stream/VxStreamMgr.h"
#include "support/HangWatchdog.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

using namespace vxtest;
using vxbank::BankWriter;

namespace {

Bytes SmallBank(VxUInt32 in_id, VxUInt32 in_eventID) {
  BankWriter w(in_id);
  w.Media(in_id * 10 + 1, Bytes(64, (VxUInt8)in_id));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_eventID, {}));
  return w.Build();
}

// The bank without its last bytes: the header reads, a chunk is cut.
Bytes CutShort(const Bytes& in_bank) { return vxbank::Cut(in_bank, in_bank.size() - 3); }

// One completion as the callback saw it.
struct Completion {
  VxUInt32 bankID;
  const void* pMemory;
  VXRESULT result;
  void* cookie;
  std::thread::id thread;
};

// Completions gathered from whatever thread delivers them.
struct Completions {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Completion> all;

  static void Callback(VxUInt32 in_id, const void* in_p, VXRESULT in_r, void* in_cookie);
  bool WaitFor(size_t in_n, int in_ms = 5000) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(in_ms), [&] { return all.size() >= in_n; });
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(m);
    return all.size();
  }
};
Completions* g_pCompletions = nullptr;

void Completions::Callback(VxUInt32 in_id, const void* in_p, VXRESULT in_r, void* in_cookie) {
  std::lock_guard<std::mutex> lock(g_pCompletions->m);
  g_pCompletions->all.push_back(Completion{in_id, in_p, in_r, in_cookie, std::this_thread::get_id()});
  g_pCompletions->cv.notify_all();
}

// Holds the bank thread inside a completion until opened, so that later commands queue up.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  static void Callback(VxUInt32, const void*, VXRESULT, void* in_cookie) {
    Gate* g = static_cast<Gate*>(in_cookie);
    std::unique_lock<std::mutex> lock(g->m);
    g->entered = true;
    g->cv.notify_all();
    g->cv.wait(lock, [&] { return g->open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

}  // namespace

// An engine with its bank thread (frames on the test's RenderAudio), reading banks from a
// temporary folder through the sample POSIX hook.
class BankCommandTest : public ::testing::Test {
 protected:
  BankCommandTest() = default;
  // Over a memory manager of the caller's settings (hooks of its own).
  explicit BankCommandTest(VxMemSettings& io_mem) : m_mem(io_mem) {}
  void SetUp() override { Start(true); }
  void Start(bool in_bBankThread, bool in_bAudioThread = false) {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pStm = VX::StreamMgr::Create(s);
    ASSERT_NE(m_pStm, nullptr);
    ASSERT_EQ(m_hook.Init(OrdinaryPriorityDeviceSettings()), VX_Success);
    ASSERT_EQ(m_hook.AddBasePath(m_dir.Path().c_str()), VX_Success);
    m_settings = SyncSettings();
    m_settings.bUseBankMgrThread = in_bBankThread;
    m_settings.bUseAudioThread = in_bAudioThread;
    ASSERT_EQ(VX::SoundEngine::Init(&m_settings, nullptr), VX_Success);
    m_reports.reset(new ReportRecorder());
    g_pCompletions = &m_done;
  }
  void TearDown() override {
    m_reports.reset();
    VX::SoundEngine::Term();
    m_hook.Term();
    if (m_pStm) m_pStm->Destroy();
    g_pCompletions = nullptr;
  }
  void Write(const std::string& in_name, const Bytes& in_bytes) {
    std::ofstream f(m_dir / in_name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(in_bytes.data()), (std::streamsize)in_bytes.size());
  }
  // Shared by both managers' fixtures.
  void LoadedAndPreparedBanksEndWithTheirLastHolder();
  VxUInt32 NumBanks() { return g_pBankManager->GetBankListRef().Length(); }
  bool IsLoaded(VxUInt32 in_id, const void* in_pView = nullptr) {
    return g_pBankManager->GetBankListRef().Get(VxBankKey{in_id, 0, in_pView}) != nullptr;
  }

  ScopedMemoryMgr m_mem;
  TempDir m_dir;
  VX::IVxStreamMgr* m_pStm = nullptr;
  CVxDefaultIOHookDeferred m_hook;
  VxInitSettings m_settings;
  std::unique_ptr<ReportRecorder> m_reports;
  Completions m_done;
};

TEST_F(BankCommandTest, SynchronousLoadsByNameIdAndMemoryAndTheirUnloads) {
  using namespace VX::SoundEngine;
  const VxUInt32 idMusic = GetBankIDFromString("Music");
  Write("Music.bnk", SmallBank(idMusic, 1001));
  const VxUInt32 idByID = 77;
  Write("77.bnk", SmallBank(idByID, 1002));
  const Bytes copy = SmallBank(500, 1003);
  alignas(16) static VxUInt8 view[4096];
  const Bytes viewBank = SmallBank(501, 1004);
  ASSERT_LE(viewBank.size(), sizeof view);
  std::memcpy(view, viewBank.data(), viewBank.size());

  VxUInt32 id = 0;
  EXPECT_EQ(LoadBank("Music", id), VX_Success);
  EXPECT_EQ(id, idMusic);
  EXPECT_EQ(LoadBank(idByID), VX_Success);
  EXPECT_EQ(LoadBankMemoryCopy(copy.data(), (VxUInt32)copy.size(), id), VX_Success);
  EXPECT_EQ(id, 500u);
  EXPECT_EQ(LoadBankMemoryView(view, (VxUInt32)viewBank.size(), id), VX_Success);
  EXPECT_EQ(id, 501u);
  EXPECT_EQ(NumBanks(), 4u);
  EXPECT_TRUE(IsLoaded(idMusic) && IsLoaded(idByID) && IsLoaded(500) && IsLoaded(501, view));
  EXPECT_EQ(g_pIndex->GetEvents().Length(), 4u);

  // A second load of a loaded bank leaves it alone and says so.
  EXPECT_EQ(LoadBank("music.bnk", id), VX_BankAlreadyLoaded);
  EXPECT_EQ(NumBanks(), 4u);

  // Unloads wait for the audio thread's record, which the bank thread has processed.
  EXPECT_EQ(UnloadBank("MUSIC.BNK", nullptr), VX_Success);
  EXPECT_EQ(UnloadBank(idByID, nullptr), VX_Success);
  EXPECT_EQ(UnloadBank(500, nullptr), VX_Success);
  EXPECT_EQ(UnloadBank(501, nullptr), VX_UnknownBankID) << "a bank used in place is named by its memory too";
  EXPECT_EQ(UnloadBank(501, view), VX_Success);
  EXPECT_EQ(NumBanks(), 0u);
  EXPECT_EQ(g_pIndex->GetEvents().Length(), 0u);
  EXPECT_EQ(g_pBankManager->NumMediaEntries(), 0u);
}

TEST_F(BankCommandTest, AsynchronousCompletionsComeFromTheBankThreadInQueueOrder) {
  using namespace VX::SoundEngine;
  // Eleven commands queued behind a held one: the ten reserved cells and one more.
  Gate gate;
  const Bytes first = SmallBank(900, 1900);
  VxUInt32 id = 0;
  ASSERT_EQ(LoadBankMemoryCopy(first.data(), (VxUInt32)first.size(), Gate::Callback, &gate, id), VX_Success);
  gate.WaitEntered();
  std::vector<Bytes> banks;
  for (VxUInt32 i = 0; i < 11; ++i) banks.push_back(SmallBank(100 + i, 2000 + i));
  for (VxUInt32 i = 0; i < 11; ++i) {
    ASSERT_EQ(LoadBankMemoryCopy(banks[i].data(), (VxUInt32)banks[i].size(), Completions::Callback,
                                 reinterpret_cast<void*>((uintptr_t)(i + 1)), id),
              VX_Success);
    EXPECT_EQ(id, 100 + i);
  }
  EXPECT_EQ(static_cast<CVxThreadedBankMgr*>(g_pBankManager)->NumQueued(), 11u);
  EXPECT_EQ(m_done.Size(), 0u) << "asynchronous calls return before their command runs";
  gate.Open();
  ASSERT_TRUE(m_done.WaitFor(11));
  for (VxUInt32 i = 0; i < 11; ++i) {
    const Completion& c = m_done.all[i];
    EXPECT_EQ(c.bankID, 100 + i);
    EXPECT_EQ(c.result, VX_Success);
    EXPECT_EQ(c.cookie, reinterpret_cast<void*>((uintptr_t)(i + 1)));
    EXPECT_NE(c.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(NumBanks(), 12u);

  // An unload completes once the audio thread's record released the bank: here on the bank
  // thread, which processes the records when frames run on the game's calls.
  ASSERT_EQ(UnloadBank(105, nullptr, Completions::Callback, &gate), VX_Success);
  ASSERT_TRUE(m_done.WaitFor(12));
  EXPECT_EQ(m_done.all[11].bankID, 105u);
  EXPECT_EQ(m_done.all[11].result, VX_Success);
  EXPECT_EQ(m_done.all[11].cookie, &gate);
  EXPECT_FALSE(IsLoaded(105));
  EXPECT_EQ(ClearBanks(), VX_Success);
  EXPECT_EQ(NumBanks(), 0u);
}

TEST_F(BankCommandTest, ACancelledCookieRunsItsCommandsButHearsNothing) {
  using namespace VX::SoundEngine;
  Gate gate;
  const Bytes first = SmallBank(900, 1900), a = SmallBank(1, 11), b = SmallBank(2, 12);
  VxUInt32 id = 0;
  ASSERT_EQ(LoadBankMemoryCopy(first.data(), (VxUInt32)first.size(), Gate::Callback, &gate, id), VX_Success);
  gate.WaitEntered();
  int cancelled = 0, kept = 0;
  ASSERT_EQ(LoadBankMemoryCopy(a.data(), (VxUInt32)a.size(), Completions::Callback, &cancelled, id), VX_Success);
  ASSERT_EQ(UnloadBank(900, nullptr, Completions::Callback, &cancelled), VX_Success);
  ASSERT_EQ(LoadBankMemoryCopy(b.data(), (VxUInt32)b.size(), Completions::Callback, &kept, id), VX_Success);
  CancelBankCallbackCookie(&cancelled);
  gate.Open();
  ASSERT_TRUE(m_done.WaitFor(1));
  LoadBank(12345u);  // a synchronous call returns once everything queued before it ran
  EXPECT_EQ(m_done.Size(), 1u);
  EXPECT_EQ(m_done.all[0].cookie, &kept);
  EXPECT_TRUE(IsLoaded(1)) << "the cancelled load still ran";
  EXPECT_FALSE(IsLoaded(900)) << "the cancelled unload still ran";
  EXPECT_FALSE(g_pBankManager->GetCallbackMgr().IsRegistered(&cancelled));
}

TEST_F(BankCommandTest, RefusedCallsReturnTheirResultAndQueueNothing) {
  using namespace VX::SoundEngine;
  const Bytes bank = SmallBank(40, 41);
  alignas(16) static VxUInt8 buf[4096 + 16];
  std::memcpy(buf + 4, bank.data(), bank.size());
  BankWriter typed(42);
  typed.BankType(30);
  const Bytes bank30 = typed.Build();
  VxUInt32 id = 0, type = 0;

  struct Row {
    const char* what;
    std::function<VXRESULT()> call;
    VXRESULT expected;
    VxUInt32 code;  // 0: no report
    const char* arg1;
  };
  const std::vector<Row> rows = {
      {"bank type 7 by ID", [] { return LoadBank(5u, 7u); }, VX_InvalidBankType, 195, "in_bankType"},
      {"bank type 7 by name", [&] { return LoadBank("X", id, 7u); }, VX_InvalidBankType, 195, "in_bankType"},
      {"bank type 7 unload", [] { return UnloadBank(5u, nullptr, 7u); }, VX_InvalidBankType, 195, "in_bankType"},
      {"47-byte block", [&] { return LoadBankMemoryCopy(bank.data(), 47, id); }, VX_InvalidParameter, 195, "in_uSize"},
      {"misaligned view", [&] { return LoadBankMemoryView(buf + 4, (VxUInt32)bank.size(), id); },
       VX_DataAlignmentError, 203, nullptr},
      {"type 30 through the one-output form",
       [&] { return LoadBankMemoryCopy(bank30.data(), (VxUInt32)bank30.size(), id); }, VX_InvalidBankType, 0, nullptr},
  };
  for (const Row& r : rows) {
    m_reports->Clear();
    EXPECT_EQ(r.call(), r.expected) << r.what;
    const std::vector<Report> all = m_reports->All();
    if (r.code) {
      ASSERT_EQ(all.size(), 1u) << r.what;
      EXPECT_EQ(all[0].code, r.code) << r.what;
      if (r.arg1) {
        EXPECT_EQ(all[0].arg1, r.arg1) << r.what;
      }
    } else {
      EXPECT_TRUE(all.empty()) << r.what;
    }
    EXPECT_EQ(NumBanks(), 0u) << r.what;
  }
  // The copy accepts what the view refused; the two-output form takes type 30.
  EXPECT_EQ(LoadBankMemoryCopy(buf + 4, (VxUInt32)bank.size(), id), VX_Success);
  EXPECT_EQ(LoadBankMemoryCopy(bank30.data(), (VxUInt32)bank30.size(), id, type), VX_Success);
  EXPECT_EQ(type, 30u);
  EXPECT_TRUE(g_pBankManager->GetBankListRef().Get(VxBankKey{42, 30, nullptr}) != nullptr);

  // Unknown banks: code 113 with the name, or the decimal ID.
  m_reports->Clear();
  EXPECT_EQ(UnloadBank("Nowhere", nullptr), VX_UnknownBankID);
  EXPECT_EQ(UnloadBank(4242u, nullptr), VX_UnknownBankID);
  EXPECT_TRUE(m_reports->Saw(113, "Nowhere.bnk"));
  EXPECT_TRUE(m_reports->Saw(113, "4242"));
  // A missing file: the load fails with the bank ID reported (code 50), nothing stays.
  EXPECT_NE(LoadBank("Missing", id), VX_Success);
  EXPECT_EQ(NumBanks(), 2u);
}

TEST_F(BankCommandTest, CutOrCorruptBanksReachTheCallbackAndTheOthersKeepWorking) {
  using namespace VX::SoundEngine;
  const Bytes good = SmallBank(60, 61);
  const Bytes cut = CutShort(SmallBank(62, 63));
  Bytes corrupt = SmallBank(64, 65);
  corrupt[0] = 'X';
  VxUInt32 id = 0;
  ASSERT_EQ(LoadBankMemoryCopy(good.data(), (VxUInt32)good.size(), id), VX_Success);
  ASSERT_EQ(LoadBankMemoryCopy(cut.data(), (VxUInt32)cut.size(), Completions::Callback, nullptr, id), VX_Success);
  Write("Corrupt.bnk", corrupt);
  ASSERT_EQ(LoadBank("Corrupt", Completions::Callback, nullptr, id), VX_Success);
  ASSERT_TRUE(m_done.WaitFor(2));
  EXPECT_NE(m_done.all[0].result, VX_Success);
  EXPECT_EQ(m_done.all[0].bankID, 62u);
  EXPECT_NE(m_done.all[1].result, VX_Success);
  EXPECT_EQ(m_done.all[1].bankID, GetBankIDFromString("Corrupt"));
  EXPECT_EQ(NumBanks(), 1u);
  EXPECT_EQ(g_pIndex->GetEvents().Length(), 1u);
  EXPECT_EQ(UnloadBank(60u, nullptr), VX_Success);
}

TEST_F(BankCommandTest, BankIDsOfNamesIgnoreCaseAndExtension) {
  using namespace VX::SoundEngine;
  const VxUInt32 id = GetBankIDFromString("music");
  for (const char* name : {"Music.bnk", "MUSIC.BNK", "music", "Music"}) EXPECT_EQ(GetBankIDFromString(name), id) << name;
  EXPECT_EQ(GetBankIDFromString(L"MUSIC.bnk"), id);
  EXPECT_EQ(GetBankIDFromString("a.b.c"), GetIDFromString("a.b")) << "only the last extension goes";
  // File names keep their case, and only ".bnk" counts as the extension.
  Write("X.BNK.bnk", SmallBank(GetBankIDFromString("x"), 71));
  VxUInt32 out = 0;
  EXPECT_EQ(LoadBank("X.BNK", out), VX_Success);
  EXPECT_EQ(out, GetBankIDFromString("x"));
}

TEST_F(BankCommandTest, ASynchronousCallDuringShutDownFailsInsteadOfWaitingForEver) {
  using namespace VX::SoundEngine;
  const Bytes bank = SmallBank(80, 81);
  g_pBankManager->StopThread();
  std::promise<VXRESULT> done;
  std::future<VXRESULT> result = done.get_future();
  std::thread caller([&] {
    VxUInt32 id = 0;
    done.set_value(LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
  });
  const bool bReturned = result.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  EXPECT_TRUE(bReturned) << "the waiting caller was never woken";
  if (!bReturned) {
    caller.detach();
    return;
  }
  caller.join();
  EXPECT_EQ(result.get(), VX_Fail);
  EXPECT_EQ(NumBanks(), 0u);
}

TEST_F(BankCommandTest, ShutDownWakesSynchronousCallersWhoseCommandsStayQueued) {
  // A command queued while the bank thread sleeps, just before the stop: whichever wins, the
  // waiting caller returns.
  const Bytes bank = SmallBank(82, 83);
  for (int round = 0; round < 20; ++round) {
    std::promise<VXRESULT> done;
    std::future<VXRESULT> result = done.get_future();
    std::thread caller([&] {
      VxUInt32 id = 0;
      done.set_value(VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
    });
    g_pBankManager->StopThread();
    const bool bReturned = result.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    ASSERT_TRUE(bReturned) << "round " << round;
    caller.join();
    const VXRESULT r = result.get();
    EXPECT_TRUE(r == VX_Success || r == VX_Fail) << r;
    TearDown();
    Start(true);
  }
}

// Holds the bank thread between two drains of its queue: the memory hook that trims the thread's
// caches after each drain blocks there, on the bank thread only, while armed and until opened.
// A command queued meanwhile is not taken by a drain under way, and the thread that wakes next
// sees the stop first: the command stays queued through the shut-down.
struct TrimGate {
  static TrimGate& Get() {
    static TrimGate s_gate;
    return s_gate;
  }
  static void Trim() {
    TrimGate& g = Get();
    if (!g.armed || VXPLATFORM::CurrentThread() != CVxThreadedBankMgr::BankThreadID()) return;
    std::unique_lock<std::mutex> lock(g.m);
    g.held = true;
    g.cv.notify_all();
    g.cv.wait(lock, [&] { return g.open; });
  }
  bool WaitHeld(std::chrono::seconds in_limit) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, in_limit, [&] { return held; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m);
    armed = false;
    held = open = false;
  }
  std::atomic<bool> armed{false};
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  bool open = false;
};

VxMemSettings& CrtHooksWithTrimGate() {
  static VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  VX::MemoryMgr::GetCrtHooks(s);
  s.pfTrimForThread = &TrimGate::Trim;
  return s;
}

// The engine with its bank thread over a memory manager whose trim hook is the gate.
class BankShutDownConcurrency : public BankCommandTest {
 protected:
  BankShutDownConcurrency() : BankCommandTest(CrtHooksWithTrimGate()) {}
  void SetUp() override {
    ASSERT_TRUE(m_mem.Owns()) << "the gate's memory manager must be the one running";
    TrimGate::Get().Reset();
    Start(true);
  }
  void TearDown() override {
    TrimGate::Get().Open();
    BankCommandTest::TearDown();
    TrimGate::Get().armed = false;
  }
};

TEST_F(BankShutDownConcurrency, ASynchronousCallerStillQueuedAtShutDownReturnsAFailure) {
  using namespace VX::SoundEngine;
  CVxThreadedBankMgr* pMgr = static_cast<CVxThreadedBankMgr*>(g_pBankManager);
  TrimGate& gate = TrimGate::Get();
  gate.armed = true;
  // A first load runs a drain; the bank thread then stops in the gate, between drains.
  const Bytes first = SmallBank(84, 85), second = SmallBank(86, 87);
  VxUInt32 id = 0;
  ASSERT_EQ(LoadBankMemoryCopy(first.data(), (VxUInt32)first.size(), id), VX_Success);
  ASSERT_TRUE(gate.WaitHeld(std::chrono::seconds(5))) << "the bank thread never finished its drain";

  // A second thread's synchronous load queues behind it and waits.
  std::promise<VXRESULT> done;
  std::future<VXRESULT> result = done.get_future();
  std::thread caller([&] {
    VxUInt32 out = 0;
    done.set_value(LoadBankMemoryCopy(second.data(), (VxUInt32)second.size(), out));
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pMgr->NumQueued() == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (pMgr->NumQueued() != 1u) {
    gate.Open();  // the bank thread runs it, and the caller returns
    caller.join();
    FAIL() << "the second load did not queue behind the held bank thread";
  }

  // The gate opens once the shut-down has asked the thread to stop: the thread wakes, sees the
  // stop and leaves the second command in the queue.
  std::thread opener([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pMgr->IsStopping() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gate.Open();
  });
  std::promise<void> termDone;
  std::future<void> termed = termDone.get_future();
  std::thread term([&] {
    Term();
    termDone.set_value();
  });
  const bool bTermed = termed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  opener.join();
  if (!bTermed) {
    term.detach();
    caller.detach();
    FAIL() << "the shut-down did not end";
  }
  term.join();

  const bool bReturned = result.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  EXPECT_TRUE(bReturned) << "the queued synchronous caller was never woken";
  if (!bReturned) {
    caller.detach();  // blocked for good: the process ends it
    return;
  }
  caller.join();
  EXPECT_EQ(result.get(), VX_Fail);
}

class BankImmediateTest : public BankCommandTest {
 protected:
  void SetUp() override { Start(false); }
};

namespace {
VxInt32 RefCountOfEvent(VxUInt32 in_id) {
  CVxIndexable* p = g_pIndex->GetIndex(CVxIndexable::INDEX_EVENT).AddRefIndexable(in_id);
  if (!p) return 0;
  const VxInt32 n = p->GetRefCount() - 1;
  p->Release();
  return n;
}
}  // namespace

TEST_F(BankImmediateTest, CommandsRunOnTheCallerAndReturnTheirOutcome) {
  using namespace VX::SoundEngine;
  EXPECT_FALSE(g_pBankManager->HasThread());
  const Bytes good = SmallBank(90, 91);
  const Bytes cut = CutShort(SmallBank(92, 93));
  VxUInt32 id = 0;
  // The asynchronous form runs at once and calls back before returning, and its result is the
  // command's own, not a blanket success.
  EXPECT_EQ(LoadBankMemoryCopy(good.data(), (VxUInt32)good.size(), Completions::Callback, nullptr, id), VX_Success);
  ASSERT_EQ(m_done.Size(), 1u);
  EXPECT_EQ(m_done.all[0].thread, std::this_thread::get_id());
  const VXRESULT eCut = LoadBankMemoryCopy(cut.data(), (VxUInt32)cut.size(), Completions::Callback, nullptr, id);
  EXPECT_NE(eCut, VX_Success);
  ASSERT_EQ(m_done.Size(), 2u);
  EXPECT_EQ(m_done.all[1].result, eCut);

  CVxBankMgr::VxBankQueueItem item;
  item.type = CVxBankMgr::QueueItemUnload;
  item.bankID = 4321;
  EXPECT_EQ(g_pBankManager->QueueBankCommand(item), VX_UnknownBankID);
  // Already loaded: the command itself succeeds, the completion says 69.
  EXPECT_EQ(LoadBankMemoryCopy(good.data(), (VxUInt32)good.size(), Completions::Callback, nullptr, id), VX_Success);
  EXPECT_EQ(m_done.all.back().result, VX_BankAlreadyLoaded);
  // Synchronous forms give the completion's result.
  EXPECT_EQ(LoadBankMemoryCopy(good.data(), (VxUInt32)good.size(), id), VX_BankAlreadyLoaded);
  EXPECT_NE(LoadBankMemoryCopy(cut.data(), (VxUInt32)cut.size(), id), VX_Success);
  EXPECT_EQ(UnloadBank(90u, nullptr, Completions::Callback, &id), VX_Success);
  EXPECT_EQ(m_done.all.back().cookie, &id);
  EXPECT_EQ(NumBanks(), 0u);
}

// A bank prepared without being loaded as a bank: structures only, then its media too; counted,
// so that each preparation is undone by its own unpreparation.
TEST_F(BankCommandTest, PreparedBanksAreCountedAndComeInStructuresFirst) {
  using namespace VX::SoundEngine;
  const VxUInt32 idPrep = GetBankIDFromString("Prep");
  Write("Prep.bnk", SmallBank(idPrep, 2001));
  Write(std::to_string(idPrep) + ".bnk", SmallBank(idPrep, 2001));  // opened by ID
  const VxUInt32 media = idPrep * 10 + 1;
  auto slot = [&]() { return g_pBankManager->GetBankListRef().Get(VxBankKey{idPrep, 0, nullptr}); };

  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Load, "Prep", VxBankContent_StructureOnly));
  ASSERT_NE(nullptr, slot());
  EXPECT_FALSE(slot()->WasLoadedAsABank());
  EXPECT_TRUE(slot()->WasPreparedAsABank());
  EXPECT_EQ(1u, g_pIndex->GetEvents().Length()) << "the structures are in";
  EXPECT_EQ(0u, g_pBankManager->NumMediaCopies(media)) << "the media are not";

  // Structures and media: the media come in one by one, once.
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Load, idPrep, VxBankContent_All));
  EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(media));
  EXPECT_TRUE(slot()->IsMediaPrepared());
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_LoadAndDecode, "Prep.bnk", VxBankContent_All));
  EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(media)) << "a second preparation reads nothing";
  EXPECT_EQ(3, slot()->GetPrepareRefCount());
  EXPECT_EQ(1u, g_pIndex->GetEvents().Length());

  // Each unpreparation undoes one; the last ends the bank.
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, idPrep));
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, "Prep"));
  ASSERT_NE(nullptr, slot());
  EXPECT_EQ(1u, g_pIndex->GetEvents().Length());
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, idPrep, Completions::Callback, &m_done));
  ASSERT_TRUE(m_done.WaitFor(1));
  EXPECT_EQ(idPrep, m_done.all[0].bankID);
  EXPECT_EQ(VX_Success, m_done.all[0].result);
  EXPECT_EQ(nullptr, slot());
  EXPECT_EQ(0u, g_pIndex->GetEvents().Length());
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, idPrep)) << "a bank that is not prepared";

  // A bank loaded as a bank has its media already: a preparation only counts, and the load and
  // the preparation each end their own share.
  ASSERT_EQ(VX_Success, LoadBank(idPrep));
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Load, idPrep, VxBankContent_All));
  EXPECT_EQ(1, slot()->GetPrepareRefCount());
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, idPrep));
  ASSERT_NE(nullptr, slot());
  EXPECT_EQ(1u, g_pIndex->GetEvents().Length()) << "still loaded";
  EXPECT_EQ(VX_Success, UnloadBank(idPrep, nullptr));
  EXPECT_EQ(NumBanks(), 0u);
}

// A bank both loaded and prepared: ending one of the two leaves the bank to the other, listed,
// with what the other still uses, and the last end takes everything.
void BankCommandTest::LoadedAndPreparedBanksEndWithTheirLastHolder() {
  using namespace VX::SoundEngine;
  const VxUInt32 id = GetBankIDFromString("Both");
  Write("Both.bnk", SmallBank(id, 2201));
  const VxUInt32 media = id * 10 + 1;
  auto slot = [&]() { return g_pBankManager->GetBankListRef().Get(VxBankKey{id, 0, nullptr}); };
  auto nothingLeft = [&]() {
    EXPECT_EQ(nullptr, slot());
    EXPECT_EQ(0u, g_pBankManager->GetBankListRef().Length());
    EXPECT_EQ(0u, g_pIndex->GetEvents().Length());
    EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
  };
  VxUInt32 loaded = 0;
  {
    SCOPED_TRACE("loaded, then prepared (structures), then unloaded");
    ASSERT_EQ(VX_Success, LoadBank("Both", loaded));
    ASSERT_EQ(VX_Success, PrepareBank(Preparation_Load, "Both", VxBankContent_StructureOnly));
    ASSERT_EQ(VX_Success, UnloadBank("Both", nullptr));
    ASSERT_NE(nullptr, slot()) << "the preparation still holds the bank: it stays listed";
    EXPECT_FALSE(slot()->WasLoadedAsABank());
    EXPECT_EQ(1, slot()->GetPrepareRefCount());
    EXPECT_EQ(1u, g_pIndex->GetEvents().Length()) << "the preparation keeps the structures";
    EXPECT_EQ(0u, g_pBankManager->NumMediaEntries()) << "the load's media went with its data";
    // Loaded again into the prepared slot, and unloaded again.
    ASSERT_EQ(VX_Success, LoadBank("Both", loaded));
    EXPECT_TRUE(slot()->WasLoadedAsABank());
    EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(media));
    ASSERT_EQ(VX_Success, UnloadBank("Both", nullptr));
    ASSERT_NE(nullptr, slot());
    EXPECT_EQ(1u, g_pIndex->GetEvents().Length());
    EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, "Both"));
    nothingLeft();
  }
  {
    SCOPED_TRACE("prepared (media), then loaded, then unloaded");
    ASSERT_EQ(VX_Success, PrepareBank(Preparation_Load, "Both", VxBankContent_All));
    ASSERT_EQ(VX_Success, LoadBank("Both", loaded));
    EXPECT_EQ(2, RefCountOfEvent(2201)) << "one reference each";
    ASSERT_EQ(VX_Success, UnloadBank(id, nullptr, Completions::Callback, &m_done));
    ASSERT_TRUE(m_done.WaitFor(1));
    EXPECT_EQ(VX_Success, m_done.all.back().result);
    ASSERT_NE(nullptr, slot());
    EXPECT_EQ(1, RefCountOfEvent(2201)) << "the load's own reference went, the preparation's stays";
    EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(media)) << "the prepared copy stays";
    EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, "Both"));
    nothingLeft();
  }
  {
    SCOPED_TRACE("prepared (media), then loaded, then unprepared");
    ASSERT_EQ(VX_Success, PrepareBank(Preparation_Load, "Both", VxBankContent_All));
    ASSERT_EQ(VX_Success, LoadBank("Both", loaded));
    EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, "Both"));
    ASSERT_NE(nullptr, slot());
    EXPECT_TRUE(slot()->WasLoadedAsABank());
    EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(media)) << "the load still uses the prepared media";
    EXPECT_EQ(VX_Success, UnloadBank("Both", nullptr));
    nothingLeft();
  }
  {
    SCOPED_TRACE("loaded and prepared, then every bank cleared");
    ASSERT_EQ(VX_Success, LoadBank("Both", loaded));
    ASSERT_EQ(VX_Success, PrepareBank(Preparation_Load, "Both", VxBankContent_StructureOnly));
    ASSERT_EQ(VX_Success, ClearBanks());
    ASSERT_NE(nullptr, slot());
    EXPECT_FALSE(slot()->WasLoadedAsABank());
    EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, "Both"));
    nothingLeft();
  }
  {
    SCOPED_TRACE("loaded and prepared at shut-down");
    ASSERT_EQ(VX_Success, LoadBank("Both", loaded));
    ASSERT_EQ(VX_Success, PrepareBank(Preparation_Load, "Both", VxBankContent_StructureOnly));
    ASSERT_EQ(VX_Success, UnloadBank("Both", nullptr));
    ASSERT_NE(nullptr, slot());  // Term ends it
  }
}

TEST_F(BankCommandTest, LoadedAndPreparedBanksEndWithTheirLastHolder) {
  LoadedAndPreparedBanksEndWithTheirLastHolder();
}

TEST_F(BankImmediateTest, LoadedAndPreparedBanksEndWithTheirLastHolder) {
  LoadedAndPreparedBanksEndWithTheirLastHolder();
}

TEST_F(BankCommandTest, FailedPreparationsLeaveNothing) {
  using namespace VX::SoundEngine;
  Write("Cut.bnk", CutShort(SmallBank(GetBankIDFromString("Cut"), 2002)));
  EXPECT_NE(VX_Success, PrepareBank(Preparation_Load, "Missing"));
  EXPECT_NE(VX_Success, PrepareBank(Preparation_Load, "Cut", VxBankContent_All));
  EXPECT_EQ(NumBanks(), 0u);
  EXPECT_EQ(0u, g_pIndex->GetEvents().Length());
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
  m_reports->Clear();
  EXPECT_EQ(VX_InvalidBankType, PrepareBank(Preparation_Load, "Prep", VxBankContent_All, 7));
  EXPECT_TRUE(m_reports->Saw(195, "in_bankType", "VX::SoundEngine::PrepareBank*"));
  // A structures-and-media preparation that fails while another one holds the structures leaves
  // the bank as the other one had it.
  const VxUInt32 idHalf = GetBankIDFromString("Half");
  Write("Half.bnk", SmallBank(idHalf, 2003));
  ASSERT_EQ(VX_Success, PrepareBank(Preparation_Load, "Half", VxBankContent_StructureOnly));
  Write("Half.bnk", CutShort(SmallBank(idHalf, 2003)));
  EXPECT_NE(VX_Success, PrepareBank(Preparation_Load, "Half", VxBankContent_All));
  const CVxUsageSlot* pHalf = g_pBankManager->GetBankListRef().Get(VxBankKey{idHalf, 0, nullptr});
  ASSERT_NE(nullptr, pHalf);
  EXPECT_EQ(1, pHalf->GetPrepareRefCount());
  EXPECT_FALSE(pHalf->IsMediaPrepared());
  EXPECT_EQ(VX_Success, PrepareBank(Preparation_Unload, "Half"));
  EXPECT_EQ(NumBanks(), 0u);
  EXPECT_EQ(0u, g_pIndex->GetEvents().Length());
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
}

namespace {
// The preparation notifications (reason, object ID) the monitor delivers while in scope.
class PrepareNotifs : public VX::IALMonitorSink {
 public:
  PrepareNotifs() {
    if (VxMonitor* p = VxMonitor::Get()) p->Register(this, VxMonitorData::TypeBit(VxMonitorData::MonitorDataPrepare));
  }
  ~PrepareNotifs() override {
    if (VxMonitor* p = VxMonitor::Get()) p->Unregister(this);
  }
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    if (in_uSize < 12) return;
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    VxUInt32 reason = 0, id = 0;
    std::memcpy(&reason, p + 4, 4);
    std::memcpy(&id, p + 8, 4);
    std::lock_guard<std::mutex> lock(m);
    all.emplace_back(reason, id);
  }
  void FlushAccumulated() override {}
  std::vector<std::pair<VxUInt32, VxUInt32>> Take() {
    if (VxMonitor* p = VxMonitor::Get()) p->DispatchAll();
    std::lock_guard<std::mutex> lock(m);
    std::vector<std::pair<VxUInt32, VxUInt32>> out;
    out.swap(all);
    return out;
  }
  std::mutex m;
  std::vector<std::pair<VxUInt32, VxUInt32>> all;
};
}  // namespace

// Event preparation: events of a loaded bank whose play actions name the banks that hold their
// sounds; those banks' structures come in, and the sounds' media from their loose files.
class EventPrepareTest : public BankCommandTest {
 protected:
  static constexpr VxUInt32 kByID = 777;       // a sounds bank that no bank names: opened by ID
  static constexpr VxUInt32 kMissingBank = 888;
  static constexpr VxUInt32 kMediaA = 5031, kMediaB = 5032, kMediaGone = 5033;
  VxUInt32 idSounds = 0;
  VxUInt32 evA = 0, evB = 0, evNested = 0, evMissingBank = 0, evMissingTarget = 0, evMissingMedia = 0;

  void SetUp() override {
    BankCommandTest::SetUp();
    using namespace VX::SoundEngine;
    idSounds = GetIDFromString("Sounds");
    evA = GetIDFromString("Play_A");
    evB = GetIDFromString("Play_B");
    evNested = GetIDFromString("Play_Nested");
    evMissingBank = GetIDFromString("Play_MissingBank");
    evMissingTarget = GetIDFromString("Play_MissingTarget");
    evMissingMedia = GetIDFromString("Play_MissingMedia");
    std::filesystem::create_directories(m_dir / "Media");
    Write("Media/" + std::to_string(kMediaA) + ".vxm", MediaBytes(kMediaA));
    Write("Media/" + std::to_string(kMediaB) + ".vxm", MediaBytes(kMediaB));
    // kMediaGone has no file.

    vxbank::BankWriter sounds(idSounds);
    sounds.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(5021, Source(kMediaA)));
    sounds.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(5023, Source(kMediaGone)));
    Write("Sounds.bnk", sounds.Build());
    vxbank::BankWriter byID(kByID);
    byID.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(5022, Source(kMediaB)));
    Write(std::to_string(kByID) + ".bnk", byID.Build());

    vxbank::BankWriter events(GetIDFromString("Events"));
    events.Record(vxbank::Hirc_Action, Play(5011, 5021, idSounds));
    events.Record(vxbank::Hirc_Action, Play(5012, 5022, kByID));
    events.Record(vxbank::Hirc_Action, vxbank::ActionRecord(5013, 0x2103, evA));
    events.Record(vxbank::Hirc_Action, Play(5014, 5021, kMissingBank));
    events.Record(vxbank::Hirc_Action, vxbank::ActionRecord(5015, 0x2103, 424242));
    events.Record(vxbank::Hirc_Action, Play(5016, 5023, idSounds));
    events.Record(vxbank::Hirc_Action, Play(5017, 5022, kByID));  // an action belongs to one event
    events.Record(vxbank::Hirc_Action, Play(5018, 5021, idSounds));
    events.Record(vxbank::Hirc_Action, Play(5019, 5021, idSounds));
    events.Record(vxbank::Hirc_Event, vxbank::EventRecord(evA, {5011}));
    events.Record(vxbank::Hirc_Event, vxbank::EventRecord(evB, {5012}));
    events.Record(vxbank::Hirc_Event, vxbank::EventRecord(evNested, {5017, 5013}));
    events.Record(vxbank::Hirc_Event, vxbank::EventRecord(evMissingBank, {5014}));
    events.Record(vxbank::Hirc_Event, vxbank::EventRecord(evMissingTarget, {5018, 5015}));
    events.Record(vxbank::Hirc_Event, vxbank::EventRecord(evMissingMedia, {5019, 5016}));
    events.BankName(idSounds, "Sounds");
    Write("Events.bnk", events.Build());
    VxUInt32 id = 0;
    ASSERT_EQ(VX_Success, LoadBank("Events", id));
  }

  static Bytes MediaBytes(VxUInt32 in_id) {
    Bytes b(300 + in_id % 7);
    for (size_t i = 0; i < b.size(); ++i) b[i] = (VxUInt8)(in_id * 31 + i);
    return b;
  }
  static vxbank::SourceRecord Source(VxUInt32 in_media) {
    vxbank::SourceRecord s;
    s.sourceID = in_media;
    s.inMemorySize = (std::uint32_t)MediaBytes(in_media).size();
    return s;
  }
  static Bytes Play(VxUInt32 in_id, VxUInt32 in_target, VxUInt32 in_bank) {
    vxbank::ActionRecipe a;
    a.id = in_id;
    a.type = 0x0403;
    a.target = in_target;
    a.useDefaultParams = false;
    a.params = vxbank::PlayActionParams(4, in_bank, 0);
    return vxbank::ActionRecordOf(a);
  }
  CVxUsageSlot* Slot(VxUInt32 in_bank) { return g_pBankManager->GetBankListRef().Get(VxBankKey{in_bank, 0, nullptr}); }
  VxInt32 Prepared(VxUInt32 in_event) {
    CVxIndexable* p = g_pIndex->GetEvents().AddRefIndexable(in_event);
    if (!p) return -1;
    const VxInt32 n = static_cast<CVxEvent*>(p)->GetPreparationCount();
    p->Release();
    return n;
  }
  bool HasNode(VxUInt32 in_id) {
    CVxIndexable* p = g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(in_id);
    if (p) p->Release();
    return p != nullptr;
  }
  Bytes MediaOf(VxUInt32 in_id) {
    VxMediaRef ref;
    g_pBankManager->GetMedia(in_id, SrcTypeMemory, ref);
    Bytes out = ref.pData ? Bytes(ref.pData, ref.pData + ref.uSize) : Bytes();
    g_pBankManager->ReleaseMedia(ref);
    return out;
  }
  // Nothing of a preparation is left: only the events bank is listed.
  void NothingPrepared() {
    EXPECT_EQ(1u, NumBanks());
    EXPECT_EQ(nullptr, Slot(idSounds));
    EXPECT_EQ(nullptr, Slot(kByID));
    EXPECT_FALSE(HasNode(5021));
    EXPECT_FALSE(HasNode(5022));
    EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
  }
};

TEST_F(EventPrepareTest, AnEventsBanksAndMediaComeWithItsPreparationAndGoWithTheLastUnpreparation) {
  using namespace VX::SoundEngine;
  PrepareNotifs notifs;
  ASSERT_EQ(VX_Success, PrepareEvent(Preparation_Load, &evA, 1));
  EXPECT_EQ(1, Prepared(evA));
  ASSERT_NE(nullptr, Slot(idSounds)) << "the bank the play action names, opened by its name";
  EXPECT_FALSE(Slot(idSounds)->WasLoadedAsABank());
  EXPECT_EQ(1, Slot(idSounds)->GetPrepareRefCount());
  EXPECT_TRUE(HasNode(5021));
  EXPECT_EQ(MediaBytes(kMediaA), MediaOf(kMediaA)) << "the media, from its loose file";
  EXPECT_EQ(1u, g_pBankManager->MediaRefCount(kMediaA));
  // A second preparation only counts.
  ASSERT_EQ(VX_Success, PrepareEvent(Preparation_Load, &evA, 1, Completions::Callback, &m_done));
  ASSERT_TRUE(m_done.WaitFor(1));
  EXPECT_EQ(evA, m_done.all[0].bankID) << "the completion names the one event";
  EXPECT_EQ(VX_Success, m_done.all[0].result);
  EXPECT_EQ(2, Prepared(evA));
  EXPECT_EQ(1, Slot(idSounds)->GetPrepareRefCount());
  EXPECT_EQ(1u, g_pBankManager->MediaRefCount(kMediaA));
  EXPECT_EQ(1u, VxPerf::m_ulPreparedEvents);

  const auto prepared = notifs.Take();
  EXPECT_EQ(2, std::count(prepared.begin(), prepared.end(), std::make_pair(610u, evA)));
  // Type 2 unprepares events (it only means decoding for banks); the last one ends everything.
  EXPECT_EQ(VX_Success, PrepareEvent(Preparation_LoadAndDecode, &evA, 1));
  EXPECT_EQ(1, Prepared(evA));
  EXPECT_TRUE(HasNode(5021));
  const char* names[] = {"Play_A"};
  EXPECT_EQ(VX_Success, PrepareEvent(Preparation_Unload, names, 1));
  EXPECT_EQ(0, Prepared(evA));
  EXPECT_EQ(0u, VxPerf::m_ulPreparedEvents);
  NothingPrepared();
  const auto unprepared = notifs.Take();
  EXPECT_EQ(2, std::count(unprepared.begin(), unprepared.end(), std::make_pair(612u, evA)));
}

TEST_F(EventPrepareTest, BanksWithoutANameAreOpenedByIDAndEventsThatPlayEventsPrepareTheirTargets) {
  using namespace VX::SoundEngine;
  // Names in one command, hashed into one array: a bank by ID, then one by name through the
  // played event.
  const char* names[] = {"Play_B", "Play_Nested"};
  ASSERT_EQ(VX_Success, PrepareEvent(Preparation_Load, names, 2));
  ASSERT_NE(nullptr, Slot(kByID));
  EXPECT_EQ(2, Slot(kByID)->GetPrepareRefCount()) << "one preparation for each event that reaches it";
  ASSERT_NE(nullptr, Slot(idSounds)) << "prepared through the played event";
  EXPECT_EQ(0, Prepared(evA)) << "the played event's own count does not change";
  EXPECT_EQ(1, Prepared(evNested));
  EXPECT_EQ(MediaBytes(kMediaB), MediaOf(kMediaB));
  EXPECT_EQ(MediaBytes(kMediaA), MediaOf(kMediaA));
  const VxUInt32 ids[] = {evB, evNested};
  EXPECT_EQ(VX_Success, PrepareEvent(Preparation_Unload, ids, 2));
  NothingPrepared();
}

TEST_F(EventPrepareTest, AFailedPreparationLeavesNothingAndEveryEventOfItsCommandHearsSo) {
  using namespace VX::SoundEngine;
  PrepareNotifs notifs;
  struct Case {
    const char* what;
    std::vector<VxUInt32> events;
    VXRESULT result;
  };
  const Case cases[] = {
      {"the second of three events names a bank that does not exist", {evA, evMissingBank, evB}, VX_FileNotFound},
      {"an event plays an event that is not loaded", {evMissingTarget}, VX_Fail},
      {"a media file is missing (found when the gathered media load)", {evB, evMissingMedia}, VX_FileNotFound},
      {"an event that is not loaded", {evB, 99999u}, VX_IDNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notifs.Take();
    const VXRESULT eRes = PrepareEvent(Preparation_Load, c.events.data(), (VxUInt32)c.events.size());
    EXPECT_EQ(c.result, eRes);
    for (VxUInt32 e : {evA, evB, evMissingBank, evMissingTarget, evMissingMedia}) EXPECT_EQ(0, Prepared(e));
    NothingPrepared();
    const auto seen = notifs.Take();
    for (VxUInt32 e : c.events) EXPECT_EQ(1, std::count(seen.begin(), seen.end(), std::make_pair(611u, e))) << e;
    EXPECT_EQ(0, std::count_if(seen.begin(), seen.end(), [](auto& n) { return n.first == 610u; }));
  }
  // Refusals before anything is queued.
  m_reports->Clear();
  EXPECT_EQ(VX_InvalidParameter, PrepareEvent(Preparation_Load, &evA, 0));
  EXPECT_TRUE(m_reports->Saw(195, "in_uNumEvents", "VX::SoundEngine::PrepareEvent"));
  const char** none = nullptr;
  EXPECT_EQ(VX_InvalidParameter, PrepareEvent(Preparation_Load, none, 0));
  EXPECT_TRUE(m_reports->Saw(195, "in_uNumEvent", "VX::SoundEngine::PrepareEvent"));
  const VxUInt32 unknown = 99999;
  EXPECT_EQ(VX_IDNotFound, PrepareEvent(Preparation_Unload, &unknown, 1));
}

TEST_F(EventPrepareTest, ClearingPreparedEventsAndShutDownUndoEveryPreparation) {
  using namespace VX::SoundEngine;
  ASSERT_EQ(VX_Success, PrepareEvent(Preparation_Load, &evA, 1));
  ASSERT_EQ(VX_Success, PrepareEvent(Preparation_Load, &evA, 1));
  ASSERT_EQ(VX_Success, PrepareEvent(Preparation_Load, &evB, 1));
  EXPECT_EQ(VX_Success, ClearPreparedEvents());
  EXPECT_EQ(0, Prepared(evA));
  EXPECT_EQ(0, Prepared(evB));
  NothingPrepared();
  // Left prepared at shut-down: Term undoes it (the fixture's TearDown; ASan sees any leak).
  ASSERT_EQ(VX_Success, PrepareEvent(Preparation_Load, &evNested, 1));
}

// Loose media files: read whole by ID, counted per load, shared with what the engine has already.
TEST_F(BankCommandTest, LooseMediaFilesLoadByIDAndAreCountedPerLoad) {
  using namespace VX::SoundEngine;
  const Bytes file = vxbank::IndexedPcmSamples(300, 2);  // any bytes: the file is taken whole
  // Media files live in the generated layout's media folder.
  std::filesystem::create_directories(m_dir / "Media");
  Write("Media/6001.vxm", file);
  EXPECT_EQ(VX_Success, LoadMediaFile(6001));
  EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(6001));
  EXPECT_EQ(1u, g_pBankManager->MediaRefCount(6001));
  VxMediaRef ref;
  g_pBankManager->GetMedia(6001, SrcTypeMemory, ref);
  ASSERT_TRUE(ref.HasData());
  EXPECT_EQ(Bytes(ref.pData, ref.pData + ref.uSize), file) << "the file's bytes, whole";
  g_pBankManager->ReleaseMedia(ref);

  // A second load reads nothing more; each unload undoes one, the last one frees it.
  EXPECT_EQ(VX_Success, LoadMediaFile(6001, Completions::Callback, &m_done));
  ASSERT_TRUE(m_done.WaitFor(1));
  EXPECT_EQ(6001u, m_done.all[0].bankID) << "the completion names the media";
  EXPECT_EQ(VX_Success, m_done.all[0].result);
  EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(6001));
  EXPECT_EQ(2u, g_pBankManager->MediaRefCount(6001));
  EXPECT_EQ(VX_Fail, UnloadMediaFile(6001)) << "another load still holds it";
  EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(6001));
  EXPECT_EQ(VX_Success, UnloadMediaFile(6001));
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
  EXPECT_EQ(VX_Success, UnloadMediaFile(6001)) << "not known: nothing to do";

  // Media a loaded bank holds already: one more holder, no file needed.
  const VxUInt32 idBank = GetBankIDFromString("Holder");
  Write("Holder.bnk", SmallBank(idBank, 2101));
  VxUInt32 loaded = 0;
  ASSERT_EQ(VX_Success, LoadBank("Holder", loaded));
  const VxUInt32 inBank = idBank * 10 + 1;
  EXPECT_EQ(VX_Success, LoadMediaFile(inBank));
  EXPECT_EQ(2u, g_pBankManager->MediaRefCount(inBank));
  EXPECT_EQ(VX_Success, UnloadBank(idBank, nullptr));
  EXPECT_EQ(1u, g_pBankManager->MediaRefCount(inBank)) << "the media load still holds the entry";
  EXPECT_EQ(VX_Success, UnloadMediaFile(inBank));
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());

  // A file that is not there: the failure, and nothing stays.
  EXPECT_NE(VX_Success, LoadMediaFile(6002));
  EXPECT_EQ(VX_Success, LoadMediaFile(6002, Completions::Callback, &m_done)) << "queued; the failure comes later";
  ASSERT_TRUE(m_done.WaitFor(2));
  EXPECT_EQ(6002u, m_done.all[1].bankID);
  EXPECT_NE(VX_Success, m_done.all[1].result);
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
}

// Game-sync preparation: the values of one group kept ready, by IDs or names, undone again.
TEST_F(BankCommandTest, GameSyncPreparationsRecordTheGroupsValues) {
  using namespace VX::SoundEngine;
  auto prepared = [](VxUInt32 in_group, VxUInt32 in_value) {
    CVxStateMgr::PreparationStateItem* p = g_pStateMgr->GetPreparationItem(in_group, VxGroupType_State);
    return p && p->GetPreparedcontent()->IsIncluded(in_value);
  };
  const VxUInt32 values[3] = {7, 8, 9};
  m_reports->Clear();
  EXPECT_EQ(VX_Success, PrepareGameSyncs(Preparation_Load, VxGroupType_State, 5, values, 3));
  EXPECT_TRUE(prepared(5, 7) && prepared(5, 8) && prepared(5, 9));
  EXPECT_EQ(1u, m_reports->CountOf(144)) << "game-sync preparation is not enabled in the settings";
  EXPECT_EQ(VX_Success, PrepareGameSyncs(Preparation_Unload, VxGroupType_State, 5, values, 2, Completions::Callback, &m_done));
  ASSERT_TRUE(m_done.WaitFor(1));
  EXPECT_EQ(VX_Success, m_done.all[0].result);
  EXPECT_FALSE(prepared(5, 7) || prepared(5, 8));
  EXPECT_TRUE(prepared(5, 9));

  // By names: the group's and the values' IDs.
  const char* names[2] = {"Rain", "Snow"};
  EXPECT_EQ(VX_Success, PrepareGameSyncs(Preparation_Load, VxGroupType_State, "Weather", names, 2));
  EXPECT_TRUE(prepared(GetIDFromString("Weather"), GetIDFromString("Rain")));
  EXPECT_TRUE(prepared(GetIDFromString("Weather"), GetIDFromString("Snow")));
  EXPECT_EQ(VX_Success, PrepareGameSyncs(Preparation_Unload, VxGroupType_State, "Weather", names + 1, 1));
  EXPECT_FALSE(prepared(GetIDFromString("Weather"), GetIDFromString("Snow")));

  m_reports->Clear();
  EXPECT_EQ(VX_InvalidParameter, PrepareGameSyncs(Preparation_Load, VxGroupType_State, 5, nullptr, 0));
  EXPECT_TRUE(m_reports->Saw(195, "in_uNumGameSync", "VX::SoundEngine::PrepareGameSyncs"));
  EXPECT_EQ(VX_InvalidParameter, PrepareGameSyncs(Preparation_Load, VxGroupType_State, 5, nullptr, 3));
  EXPECT_TRUE(m_reports->Saw(195, "in_pGameSyncID"));
  EXPECT_EQ(VX_InvalidParameter, PrepareGameSyncs(Preparation_Load, VxGroupType_State, "Weather", names, 0));
  EXPECT_TRUE(m_reports->Saw(195, "in_uNumGameSyncNames"));
}

TEST(BankCallsBeforeInit, EveryCallRefusesWith102) {
  ScopedMemoryMgr mem;
  ReportRecorder reports;
  using namespace VX::SoundEngine;
  VxUInt32 id = 0, type = 0;
  const VxUInt8 bytes[64] = {};
  const std::vector<std::pair<const char*, std::function<VXRESULT()>>> calls = {
      {"LoadBank", [&] { return LoadBank("A", id); }},
      {"LoadBank", [&] { return LoadBank(1u); }},
      {"LoadBank", [&] { return LoadBank(1u, nullptr, nullptr); }},
      {"LoadBankMemoryView", [&] { return LoadBankMemoryView(bytes, 64, id, type); }},
      {"LoadBankMemoryCopy", [&] { return LoadBankMemoryCopy(bytes, 64, id); }},
      {"UnloadBank", [&] { return UnloadBank("A", nullptr); }},
      {"UnloadBank", [&] { return UnloadBank(1u, nullptr, nullptr, nullptr); }},
      {"ClearBanks", [&] { return ClearBanks(); }},
      {"ClearPreparedEvents", [&] { return ClearPreparedEvents(); }},
      {"SetBankLoadIOSettings", [&] { return SetBankLoadIOSettings(1.f, 0); }},
      {"PrepareBank", [&] { return PrepareBank(Preparation_Load, "A"); }},
      {"PrepareBank", [&] { return PrepareBank(Preparation_Unload, 1u, nullptr, nullptr); }},
      {"LoadMediaFile", [&] { return LoadMediaFile(1u); }},
      {"PrepareGameSyncs", [&] { return PrepareGameSyncs(Preparation_Load, 1, 2u, &id, 1); }},
      {"UnloadMediaFile", [&] { return UnloadMediaFile(1u, nullptr, nullptr); }},
  };
  for (const auto& c : calls) {
    reports.Clear();
    EXPECT_EQ(c.second(), VX_NotInitialized) << c.first;
    EXPECT_TRUE(reports.Saw(205, c.first)) << c.first;
  }
  CancelBankCallbackCookie(&id);  // no result; nothing to crash on
}

// The audio thread and the bank thread both run, while the test's threads load and unload banks
// and post events and set game syncs on the banks' objects.
class BankCommandConcurrency : public BankCommandTest {
 protected:
  void SetUp() override {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pStm = VX::StreamMgr::Create(s);
    ASSERT_NE(m_pStm, nullptr);
    ASSERT_EQ(m_hook.Init(OrdinaryPriorityDeviceSettings()), VX_Success);
    m_settings = SyncSettings();
    m_settings.bUseBankMgrThread = true;
    m_settings.bUseAudioThread = true;
    ASSERT_EQ(VX::SoundEngine::Init(&m_settings, nullptr), VX_Success);
    g_pCompletions = &m_done;
  }
};

namespace {
// A local output that only counts: with nothing printed the game thread posts and sets game syncs
// as fast as it can, which is the load under which the bank thread must still get its turns.
std::atomic<size_t> g_errorsCounted{0};
void CountErrors(VX::Monitor::ErrorCode, const char*, VX::Monitor::ErrorLevel, VxPlayingID, VxGameObjectID) {
  g_errorsCounted.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Run with the errors printed (the default output) and with a local output that only counts.
class BankCommandRaceConcurrency : public BankCommandConcurrency, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_Error, nullptr);
    BankCommandConcurrency::TearDown();
  }
};

TEST_P(BankCommandRaceConcurrency, LoadsAndUnloadsRaceWithPostsAndGameSyncs) {
  using namespace VX::SoundEngine;
  const bool bSilenced = GetParam();
  if (bSilenced) VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, CountErrors);
  constexpr VxUInt32 kBanks = 4;
  std::vector<Bytes> banks;
  for (VxUInt32 i = 0; i < kBanks; ++i) banks.push_back(SmallBank(300 + i, 3000 + i));
  for (VxGameObjectID go = 1; go <= 4; ++go) ASSERT_EQ(RegisterGameObj(go, "racer"), VX_Success);

  std::atomic<bool> stop{false};
  std::atomic<size_t> queued{0};
  std::thread banker([&] {
    VxUInt32 round = 0;
    while (!stop.load()) {
      const VxUInt32 i = round++ % kBanks;
      VxUInt32 id = 0;
      if (LoadBankMemoryCopy(banks[i].data(), (VxUInt32)banks[i].size(), Completions::Callback, &stop, id) ==
          VX_Success)
        ++queued;
      if (round % 3 == 0) {
        EXPECT_EQ(UnloadBank(300 + (round / 3) % kBanks, nullptr, Completions::Callback, &stop), VX_Success);
        ++queued;
      } else {
        UnloadBank(300 + i, nullptr);  // synchronous; may find it gone already
      }
    }
  });
  std::thread game([&] {
    VxUInt32 n = 0;
    while (!stop.load()) {
      const VxGameObjectID go = 1 + n % 4;
      PostEvent(3000 + n % kBanks, go);
      SetRTPCValue(77, (VxReal32)(n % 100), go);
      SetSwitch(5, 6 + n % 2, go);
      SetState(8, 9 + n % 3);
      if (n % 16 == 0) RenderAudio(false);
      ++n;
    }
  });
  // At least two seconds and a dozen bank commands: under an emulator a synchronous unload can
  // take a good part of a second, so the race runs until it has been exercised (at most a minute).
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    if ((elapsed >= std::chrono::seconds(2) && queued.load() > 10) || elapsed >= std::chrono::seconds(60)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  banker.join();
  game.join();
  EXPECT_EQ(ClearBanks(), VX_Success);
  RenderAudio(false);
  ASSERT_TRUE(m_done.WaitFor(queued.load(), 10000)) << m_done.Size() << " of " << queued.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_done.Size(), queued.load()) << "each completion once";
  EXPECT_GT(queued.load(), 10u);
  EXPECT_EQ(NumBanks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Output, BankCommandRaceConcurrency, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& in_info) {
                           return in_info.param ? "ErrorsOnlyCounted" : "ErrorsPrinted";
                         });

namespace {
// The renderer's count of playing instances, read under the global lock (the audio thread changes it).
inline VxUInt32 NumContextsLocked() {
  CVxFunctionCritical lock;
  return CVxURenderer::NumContexts();
}

// A bank whose event plays a short tone (a tenth of a second at 48 kHz).
Bytes PlayingBank(VxUInt32 in_id, VxUInt32 in_eventID) {
  std::vector<std::int16_t> s(4800);
  for (size_t i = 0; i < s.size(); ++i) s[i] = (std::int16_t)std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * (double)i / 48000));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(s);
  const Bytes media = vxbank::WritePcmVxm(m);
  BankWriter w(in_id);
  w.Media(in_id * 10 + 1, media);
  vxbank::SourceRecord src;
  src.sourceID = in_id * 10 + 1;
  src.inMemorySize = (std::uint32_t)media.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_id * 10 + 2, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_id * 10 + 3, 0x0403, in_id * 10 + 2));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_eventID, {in_id * 10 + 3}));
  return w.Build();
}

// Every end of event, by playing ID, from whatever thread raised it.
std::mutex g_endLock;
std::multiset<VxPlayingID> g_endedIDs;
void OnEnd(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != 1) return;
  std::lock_guard<std::mutex> lock(g_endLock);
  g_endedIDs.insert(static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID);
}
}  // namespace

// Events that really play, posted while their banks come and go: each playing ID hears its end
// exactly once, whether it ended by itself or was stopped by its bank's unload.
TEST_F(BankCommandConcurrency, PlayingEventsEndOnceWhileTheirBanksComeAndGo) {
  using namespace VX::SoundEngine;
  constexpr VxUInt32 kBanks = 3;
  std::vector<Bytes> banks;
  for (VxUInt32 i = 0; i < kBanks; ++i) banks.push_back(PlayingBank(400 + i, 4000 + i));
  {
    std::lock_guard<std::mutex> lock(g_endLock);
    g_endedIDs.clear();
  }
  for (VxGameObjectID go = 1; go <= 3; ++go) ASSERT_EQ(RegisterGameObj(go, "player"), VX_Success);

  std::atomic<bool> stop{false};
  std::atomic<size_t> rounds{0};
  std::thread banker([&] {
    VxUInt32 round = 0;
    while (!stop.load()) {
      const VxUInt32 i = round++ % kBanks;
      VxUInt32 id = 0;
      LoadBankMemoryCopy(banks[i].data(), (VxUInt32)banks[i].size(), id);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      UnloadBank(400 + (round / 2) % kBanks, nullptr);  // synchronous; may find it gone
      ++rounds;
    }
  });
  std::vector<VxPlayingID> posted;
  std::thread game([&] {
    VxUInt32 n = 0;
    while (!stop.load()) {
      const VxPlayingID id = PostEvent(4000 + n % kBanks, 1 + n % 3, 1, &OnEnd, nullptr);
      if (id) posted.push_back(id);
      SetRTPCValue(77, (VxReal32)(n % 10), 1 + n % 3);
      if (n % 4 == 0) RenderAudio(false);
      // About twenty tones at a time: enough to overlap every load and unload, few enough for a
      // sanitizer's pace.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++n;
    }
  });
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    if ((elapsed >= std::chrono::seconds(2) && rounds.load() > 5) || elapsed >= std::chrono::seconds(60)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  banker.join();
  game.join();
  EXPECT_EQ(ClearBanks(), VX_Success);
  // Every playing ID that was posted ends (its tone runs out, or its bank took it).
  std::multiset<VxPlayingID> ended;
  for (int i = 0; i < 500; ++i) {
    RenderAudio(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> lock(g_endLock);
    ended = g_endedIDs;
    if (ended.size() >= posted.size()) break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard<std::mutex> lock(g_endLock);
    ended = g_endedIDs;
  }
  EXPECT_GT(posted.size(), 10u);
  EXPECT_GT(rounds.load(), 5u);
  EXPECT_EQ(ended.size(), posted.size()) << "one end per posted playing ID";
  for (VxPlayingID id : posted) EXPECT_EQ(1u, ended.count(id)) << id;
  EXPECT_EQ(NumBanks(), 0u);
  EXPECT_EQ(0u, NumContextsLocked());
}

// Loads, unloads and posts racing with the audio thread: one bank loaded and unloaded at once by
// memory copy and by name (one key, so the loads meet the one slot or follow each other's end),
// other banks by their own loader, one of them holding a media of the first (so voices move
// between copies when a bank goes) and loaded cut short too (a failed load whose media were
// listed), four threads posting the banks' events, and the engine's bank and audio threads.
// Bounded by its rounds and a hang watchdog; the sanitizers (ASan, TSan) see every read of a
// bank's memory after its slot let it go.
namespace {
// A fifth of a second of a 48 kHz mono tone: 16-bit PCM read in place, at unity pitch.
vxbank::Bytes ToneMediaOf(double in_hz) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(vxbank::SineSamples(in_hz, 0.25, 0.2, 48000));
  return vxbank::WritePcmVxm(m);
}

// A bank whose event plays its media through a sound (IDs derived from the event's).
vxbank::Bytes BankOfMedia(VxUInt32 in_bankID, VxUInt32 in_event, VxUInt32 in_media, const vxbank::Bytes& in_bytes) {
  vxbank::BankWriter w(in_bankID);
  w.Media(in_media, in_bytes);
  vxbank::SourceRecord src;
  src.sourceID = in_media;
  src.inMemorySize = (std::uint32_t)in_bytes.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_event + 1, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_event + 2, 0x0403, in_event + 1));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_event, {in_event + 2}));
  return w.Build();
}

// Results a racing command may give: anything else is counted.
bool LoadOk(VXRESULT in_e) { return in_e == VX_Success || in_e == VX_BankAlreadyLoaded; }
bool UnloadOk(VXRESULT in_e) { return in_e == VX_Success || in_e == VX_UnknownBankID; }

}  // namespace

// The engine with its bank thread and its audio thread, reading banks from the temporary folder.
class BankLoadRaceConcurrency : public BankCommandTest {
 protected:
  void SetUp() override {
    Start(true, true);
    m_reports.reset();
    // Posts that find their bank gone are the point: their errors are only counted.
    VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, CountErrors);
  }
  void TearDown() override {
    VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_Error, nullptr);
    BankCommandTest::TearDown();
  }
};

TEST_F(BankLoadRaceConcurrency, NoVoiceReadsABankItsSlotLetGo) {
  using namespace VX::SoundEngine;
  // "Race": loaded by copy and by name. "Shared": another bank with Race's media (same ID, same
  // bytes) and a sound of its own. "Other": a bank of its own media.
  constexpr VxUInt32 kEventRace = 6100, kEventShared = 6200, kEventOther = 6300;
  constexpr VxUInt32 kMediaRace = 6001, kMediaOther = 6002;
  const VxUInt32 idRace = GetBankIDFromString("Race"), idShared = GetBankIDFromString("Shared"),
                 idOther = GetBankIDFromString("Other");
  const vxbank::Bytes raceMedia = ToneMediaOf(440.0);
  const vxbank::Bytes race = BankOfMedia(idRace, kEventRace, kMediaRace, raceMedia);
  const vxbank::Bytes shared = BankOfMedia(idShared, kEventShared, kMediaRace, raceMedia);
  const vxbank::Bytes cutShared = vxbank::Cut(shared, shared.size() - 3);  // its records cut short
  const vxbank::Bytes other = BankOfMedia(idOther, kEventOther, kMediaOther, ToneMediaOf(660.0));
  Write("Race.bnk", race);
  Write("Other.bnk", other);
  for (VxGameObjectID go = 1; go <= 4; ++go) ASSERT_EQ(RegisterGameObj(go, "racer"), VX_Success);

  // Enough rounds for the loaders to meet in every order many times over; each round waits for
  // the audio thread's kill record, so the rounds set the run's length.
  constexpr int kRounds = 60;
  HangWatchdog watchdog("loads, unloads and posts racing the audio thread", std::chrono::seconds(240));
  std::atomic<int> loadersLeft{3};
  std::atomic<size_t> badResults{0}, posted{0}, played{0};  // posts made; those whose event was loaded
  auto loader = [&](auto in_round) {
    for (int r = 0; r < kRounds; ++r) in_round(r);
    --loadersLeft;
  };
  // Between a load and its unload: a few posts more, so that voices play from what was loaded.
  auto letPostsIn = [&] {
    const size_t uFrom = posted.load();
    while (posted.load() < uFrom + 6) std::this_thread::yield();
  };
  std::vector<std::thread> threads;
  threads.emplace_back(loader, [&](int) {
    VxUInt32 id = 0;
    if (!LoadOk(LoadBankMemoryCopy(race.data(), (VxUInt32)race.size(), id))) ++badResults;
    letPostsIn();
    if (!UnloadOk(UnloadBank(idRace, nullptr))) ++badResults;
  });
  threads.emplace_back(loader, [&](int) {
    VxUInt32 id = 0;
    if (!LoadOk(LoadBank("Race", id))) ++badResults;
    letPostsIn();
    if (!UnloadOk(UnloadBank("Race", nullptr))) ++badResults;
  });
  threads.emplace_back(loader, [&](int in_r) {
    VxUInt32 id = 0;
    if (in_r % 3 == 0) {
      if (!LoadOk(LoadBankMemoryCopy(shared.data(), (VxUInt32)shared.size(), id))) ++badResults;
      letPostsIn();
      if (!UnloadOk(UnloadBank(idShared, nullptr))) ++badResults;
    } else if (in_r % 3 == 1) {
      if (!LoadOk(LoadBank("Other", id))) ++badResults;
      letPostsIn();
      if (!UnloadOk(UnloadBank("Other", nullptr))) ++badResults;
    } else {
      // Its media are listed while its records are read, then the load fails and lets them go.
      const VXRESULT e = LoadBankMemoryCopy(cutShared.data(), (VxUInt32)cutShared.size(), id);
      if (e == VX_Success || e == VX_BankAlreadyLoaded) ++badResults;
    }
  });
  for (VxGameObjectID go = 1; go <= 4; ++go)
    threads.emplace_back([&, go] {
      const VxUInt32 events[] = {kEventRace, kEventShared, kEventRace, kEventOther};
      for (VxUInt32 n = 0; loadersLeft.load() > 0; ++n) {
        if (PostEvent(events[(n + go) % 4], go)) ++played;
        ++posted;
        RenderAudio(false);  // the posts go to the audio thread's next pass
        // A few dozen tones at a time: every load and unload meets playing voices.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(0u, badResults.load());
  EXPECT_GT(played.load(), (size_t)kRounds) << "voices played from the banks while they came and went";
  // Whatever still plays ends with the banks.
  EXPECT_EQ(ClearBanks(), VX_Success);
  for (int i = 0; i < 1000 && NumContextsLocked() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, NumContextsLocked());
  EXPECT_EQ(0u, g_pBankManager->GetBankListRef().Length());
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
}

// The compact form of bank commands kept by captures.
TEST(BankCommandSerialization, SizesAndRoundTrips) {
  ScopedMemoryMgr mem;
  using Item = CVxBankMgr::VxBankQueueItem;
  struct Row {
    const char* what;
    CVxBankMgr::VxBankQueueItemType type;
    const char* name;
    CVxBankMgr::VxBankLoadFlag flag;
    VxUInt32 size;
    const char* nameBack;  // the name the copy comes back with
  };
  const Row rows[] = {
      {"load of a 4-character name", CVxBankMgr::QueueItemLoad, "Abcd", CVxBankMgr::VxBankLoadFlag_ByName, 15, "Abcd.bnk"},
      {"load by name with extension", CVxBankMgr::QueueItemLoad, "x.bnk", CVxBankMgr::VxBankLoadFlag_ByName, 16, "x.bnk"},
      {"unload in place", CVxBankMgr::QueueItemUnload, nullptr, CVxBankMgr::VxBankLoadFlag_MemoryView, 11, nullptr},
      {"clear banks", CVxBankMgr::QueueItemClearBanks, nullptr, CVxBankMgr::VxBankLoadFlag_ByName, 1, nullptr},
      {"unprepare all", CVxBankMgr::QueueItemUnprepareAllEvents, nullptr, CVxBankMgr::VxBankLoadFlag_ByName, 1, nullptr},
      {"unprepare bank", CVxBankMgr::QueueItemUnprepareBank, "Zz", CVxBankMgr::VxBankLoadFlag_ByName, 9, nullptr},
      {"media file", CVxBankMgr::QueueItemLoadMediaFile, nullptr, CVxBankMgr::VxBankLoadFlag_ByName, 5, nullptr},
      {"unset command", CVxBankMgr::QueueItemNone, nullptr, CVxBankMgr::VxBankLoadFlag_ByName, 0, nullptr},
  };
  static VxUInt8 memory[64];
  for (const Row& r : rows) {
    Item item;
    item.type = r.type;
    item.bankType = 30;
    item.bankID = 0xA1B2C3D4;
    item.media.mediaID = 0x55667788;
    item.loadFlag = r.flag;
    item.load.pMemory = memory;
    item.pszFileName = const_cast<char*>(r.name);
    EXPECT_EQ(item.SerializationSize(), r.size) << r.what;
    std::vector<VxUInt8> bytes(r.size + 4, 0xEE);
    VxUInt8* p = bytes.data();
    item.Serialize(p);
    EXPECT_EQ((size_t)(p - bytes.data()), (size_t)r.size) << r.what;
    EXPECT_EQ(bytes[r.size], 0xEE) << r.what << ": wrote past its size";
    Item back = Item::Deserialize(bytes.data(), r.size);
    EXPECT_EQ(back.type, r.size ? r.type : CVxBankMgr::QueueItemNone) << r.what;
    if (r.type == CVxBankMgr::QueueItemLoadMediaFile) {
      EXPECT_EQ(back.media.mediaID, 0x55667788u) << r.what;
    } else if (r.size >= 9) {
      EXPECT_EQ(back.bankID, 0xA1B2C3D4u) << r.what;
      EXPECT_EQ(back.bankType, 30u) << r.what;
    }
    if (r.size > 9) {
      EXPECT_EQ(back.loadFlag, r.flag) << r.what;
    }
    EXPECT_EQ(back.load.pMemory, nullptr) << r.what << ": memory is not replayed";
    if (r.nameBack) {
      ASSERT_NE(back.GetBankString(), nullptr) << r.what;
      EXPECT_STREQ(back.GetBankString(), r.nameBack) << r.what;
    } else {
      EXPECT_EQ(back.GetBankString(), nullptr) << r.what;
    }
    back.ReleaseFileName();
  }
  // Preparations carry their IDs, groups and content.
  {
    Item events;
    events.type = CVxBankMgr::QueueItemPrepareEvent;
    VxUInt32 ids[] = {11, 22, 33};
    events.prepare.numEvents = 3;
    events.prepare.pEventID = ids;
    ASSERT_EQ(events.SerializationSize(), 27u) << "11 + 4 + 3 x 4, no name";
    std::vector<VxUInt8> bytes(27);
    VxUInt8* p = bytes.data();
    events.Serialize(p);
    Item back = Item::Deserialize(bytes.data(), 27);
    ASSERT_EQ(back.prepare.numEvents, 3u);
    ASSERT_NE(back.prepare.pEventID, nullptr);
    EXPECT_EQ(std::vector<VxUInt32>(back.prepare.pEventID, back.prepare.pEventID + 3), std::vector<VxUInt32>({11, 22, 33}));
    back.ReleaseFileName();  // frees its own copy of the IDs
    // One ID travels inline; a count the bytes cannot hold gives none.
    events.prepare.numEvents = 1;
    events.prepare.pEventID = nullptr;
    events.prepare.eventID = 44;
    ASSERT_EQ(events.SerializationSize(), 19u);
    p = bytes.data();
    events.Serialize(p);
    back = Item::Deserialize(bytes.data(), 19);
    EXPECT_EQ(back.prepare.numEvents, 1u);
    EXPECT_EQ(back.prepare.eventID, 44u);
    std::memcpy(&bytes[11], "\xff\xff\x00\x00", 4);
    back = Item::Deserialize(bytes.data(), 19);
    EXPECT_EQ(back.prepare.numEvents, 0u);
    EXPECT_EQ(back.prepare.pEventID, nullptr);

    Item syncs;
    syncs.type = CVxBankMgr::QueueItemPrepareGameSync;
    VxUInt32 values[] = {7, 8};
    syncs.gameSync.bSupported = true;
    syncs.gameSync.eGroupType = 1;
    syncs.gameSync.uGroupID = 0x1234;
    syncs.gameSync.uNumGameSync = 2;
    syncs.gameSync.pGameSyncID = values;
    ASSERT_EQ(syncs.SerializationSize(), 29u) << "11 + 10 + 2 x 4";
    p = bytes.data();
    bytes.resize(29);
    p = bytes.data();
    syncs.Serialize(p);
    back = Item::Deserialize(bytes.data(), 29);
    EXPECT_TRUE(back.gameSync.bSupported);
    EXPECT_EQ(back.gameSync.eGroupType, 1u);
    EXPECT_EQ(back.gameSync.uGroupID, 0x1234u);
    ASSERT_EQ(back.gameSync.uNumGameSync, 2u);
    EXPECT_EQ(back.gameSync.pGameSyncID[1], 8u);
    back.ReleaseFileName();

    Item bank;
    bank.type = CVxBankMgr::QueueItemPrepareBank;
    bank.pszFileName = const_cast<char*>("Ab");
    bank.bankPreparation.content = 1;
    bank.bankPreparation.bDecode = true;
    ASSERT_EQ(bank.SerializationSize(), 15u);
    p = bytes.data();
    bank.Serialize(p);
    bytes[14] = 2;  // a decode byte other than 1 reads as false
    back = Item::Deserialize(bytes.data(), 15);
    EXPECT_EQ(back.bankPreparation.content, 1u);
    EXPECT_FALSE(back.bankPreparation.bDecode);
    back.ReleaseFileName();
  }
  // Cut short: what is missing stays unset, nothing is read past the bytes.
  const VxUInt8 cut[] = {0, 30, 0, 0};
  Item back = Item::Deserialize(cut, sizeof cut);
  EXPECT_EQ(back.bankID, 0u);
  EXPECT_EQ(back.GetBankString(), nullptr);
}

#endif
