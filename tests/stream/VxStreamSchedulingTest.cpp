// The device's choices when the integration drives the passes itself (no I/O thread): which
// standard stream gets the next transfer, forced cleanup, and the profiling figures.
#include <random>
#include <set>
#include <thread>

#include "stream/StreamFixture.h"
#include "stream/VxDeviceBase.h"
#include "support/AssertRecorder.h"

using namespace vxtest;
using VX::StreamMgr::CVxDeviceBase;
using VX::StreamMgr::CVxStreamMgr;

namespace {

class VxStreamScheduling : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    VX::StreamMgr::SetUsingIOThread(false);
    VxDeviceSettings s = DefaultDevice();
    s.uMaxConcurrentIO = Slots();
    Tune(s);
    m_id = AddDevice(s);
    m_pDevice = CVxStreamMgr::GetDevice(m_id);
    ASSERT_NE(nullptr, m_pDevice);
  }
  // One transfer per pass unless a suite says otherwise: the order of the hook's reads is the
  // order of choice either way, since a pass hands the hook its transfers in the order chosen.
  virtual VxUInt32 Slots() const { return 1; }
  virtual void Tune(VxDeviceSettings&) const {}
  // Opens a standard stream without waiting and completes the open with passes.
  VX::IVxStdStream* Open(const std::string& in_name, size_t in_size) {
    m_hook.AddFile(in_name, in_size);
    VX::IVxStdStream* p = nullptr;
    EXPECT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData(m_names.insert(in_name).first->c_str()), p, false));
    for (int i = 0; i < 4 && p && !p->GetFileDescriptor(); ++i) VX::StreamMgr::PerformIO();
    EXPECT_NE(nullptr, p ? p->GetFileDescriptor() : nullptr) << in_name;
    return p;
  }
  // Runs passes, releasing each transfer, and returns the files in the order they were read.
  std::vector<std::string> DrainInOrder(size_t in_count) {
    std::vector<std::string> order;
    for (size_t i = 0; i < in_count * 2 && order.size() < in_count; ++i) {
      VX::StreamMgr::PerformIO();
      while (m_hook.NumHeld()) {
        order.push_back(m_hook.HeldFile(0));
        m_hook.Release(0);
      }
    }
    return order;
  }

  VxDeviceID m_id = VX_INVALID_DEVICE_ID;
  CVxDeviceBase* m_pDevice = nullptr;
  std::set<std::string> m_names;
};

}  // namespace

TEST_F(VxStreamScheduling, NothingMovesUntilThePassRuns) {
  m_hook.AddFile("f", 3000);
  VX::IVxStdStream* p = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("f"), p, false));
  EXPECT_EQ(0u, m_hook.uOpens);
  EXPECT_EQ(VX_StmStatusPending, p->GetStatus());
  ASSERT_EQ(VX_Success, VX::StreamMgr::PerformIO());
  EXPECT_EQ(1u, m_hook.uOpens);
  EXPECT_EQ(VX_StmStatusIdle, p->GetStatus());
  char buf[3000];
  VxUInt32 got = 0;
  ASSERT_EQ(VX_Success, p->Read(buf, sizeof(buf), false, 50, 0.0f, got));
  EXPECT_EQ(VX_StmStatusPending, p->GetStatus());
  EXPECT_EQ(0u, m_hook.uReads);
  ASSERT_EQ(VX_Success, VX::StreamMgr::PerformIO());
  EXPECT_EQ(VX_StmStatusCompleted, p->GetStatus());
  EXPECT_EQ(3000u, p->GetPosition(nullptr));
  EXPECT_EQ(FakeIOHook::Expected(3000, 2999), (VxUInt8)buf[2999]);
  p->Destroy();
  // With the thread running, passes are the thread's.
  VX::StreamMgr::SetUsingIOThread(true);
  EXPECT_EQ(VX_InvalidState, VX::StreamMgr::PerformIO());
  VX::StreamMgr::SetUsingIOThread(false);
}

TEST_F(VxStreamScheduling, DeadlinePriorityAndWaitDecideTheNextTransfer) {
  m_hook.bHoldTransfers = true;
  struct Req {
    const char* name;
    VxInt8 priority;
    VxReal32 deadline;
  } reqs[] = {
      // Issue order matters: of two at deadline 0 and equal priority, the one that waited longer goes first.
      {"late_high", 90, 5000.0f}, {"now_low", 10, 0.0f}, {"now_mid_first", 50, 0.0f},
      {"now_mid_second", 50, 0.0f}, {"soon_low", 10, 1000.0f},
  };
  std::vector<VX::IVxStdStream*> streams;
  std::vector<std::vector<char>> bufs;
  for (const Req& r : reqs) streams.push_back(Open(r.name, 16384));
  for (size_t i = 0; i < streams.size(); ++i) {
    bufs.emplace_back(16384);
    VxUInt32 got = 0;
    ASSERT_EQ(VX_Success, streams[i]->Read(bufs[i].data(), 16384, false, reqs[i].priority, reqs[i].deadline, got));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ((std::vector<std::string>{"now_mid_first", "now_mid_second", "now_low", "soon_low", "late_high"}),
            DrainInOrder(5));
  for (auto* p : streams) {
    EXPECT_EQ(VX_StmStatusCompleted, p->GetStatus());
    p->Destroy();
  }
}

// A pass that issues several transfers chooses them as one choice per transfer would: the stream
// just served is placed again by what is left of its read (it may win again), and a stream that
// did not fit in the pass's first look is still chosen in its turn.
class VxStreamSchedulingThreeSlots : public VxStreamScheduling {
 protected:
  VxUInt32 Slots() const override { return 3; }
};

TEST_F(VxStreamSchedulingThreeSlots, PassesChooseEachTransferAsASingleChoiceWould) {
  m_hook.bHoldTransfers = true;
  const VxUInt32 g = m_pDevice->GetGranularity();
  struct Req {
    const char* name;
    VxInt8 priority;
    VxReal32 deadline;
    VxUInt32 blocks;
  } reqs[] = {
      {"late_high", 90, 5000.0f, 1},  // a deadline to meet: after every stream due now
      {"now_low", 10, 0.0f, 1},
      {"now_high_three", 90, 0.0f, 3},  // due now at the highest priority: all three blocks first
      {"now_mid", 50, 0.0f, 2},
  };
  std::vector<VX::IVxStdStream*> streams;
  std::vector<std::vector<char>> bufs;
  for (const Req& r : reqs) streams.push_back(Open(r.name, (size_t)r.blocks * g));
  for (size_t i = 0; i < streams.size(); ++i) {
    bufs.emplace_back((size_t)reqs[i].blocks * g);
    VxUInt32 got = 0;
    ASSERT_EQ(VX_Success, streams[i]->Read(bufs[i].data(), reqs[i].blocks * g, false, reqs[i].priority,
                                           reqs[i].deadline, got));
  }
  // Pass by pass: three transfers each, in the order of choice.
  std::vector<std::vector<std::string>> passes;
  for (int i = 0; i < 4 && passes.size() < 3; ++i) {
    VX::StreamMgr::PerformIO();
    std::vector<std::string> pass;
    while (m_hook.NumHeld()) {
      pass.push_back(m_hook.HeldFile(0));
      m_hook.Release(0);
    }
    if (!pass.empty()) passes.push_back(pass);
  }
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"now_high_three", "now_high_three", "now_high_three"},
                                                   {"now_mid", "now_mid", "now_low"},
                                                   {"late_high"}}),
            passes);
  for (size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(VX_StmStatusCompleted, streams[i]->GetStatus()) << reqs[i].name;
    EXPECT_EQ(FakeIOHook::Expected(reqs[i].blocks * g, reqs[i].blocks * g - 1), (VxUInt8)bufs[i].back()) << reqs[i].name;
    streams[i]->Destroy();
  }
}

TEST_F(VxStreamScheduling, ForceCleanupKillsTheLowestPriorityBelowTheLimit) {
  m_hook.bHoldTransfers = true;
  VX::IVxStdStream* p20 = Open("p20", 16384);
  VX::IVxStdStream* p40 = Open("p40", 16384);
  VX::IVxStdStream* p60 = Open("p60", 16384);
  VX::IVxStdStream* gone = Open("gone", 100);
  std::vector<char> buf(16384 * 3);
  VxUInt32 got = 0;
  ASSERT_EQ(VX_Success, p20->Read(buf.data(), 16384, false, 20, 0.0f, got));
  ASSERT_EQ(VX_Success, p40->Read(buf.data() + 16384, 16384, false, 40, 0.0f, got));
  ASSERT_EQ(VX_Success, p60->Read(buf.data() + 32768, 16384, false, 60, 0.0f, got));
  gone->Destroy();  // released: deleted by the next cleanup, its file closed then
  EXPECT_EQ(0u, m_hook.uCloses);
  CVxStreamMgr::ForceCleanup(m_pDevice, 10);  // nobody below 10: only the released stream goes
  EXPECT_EQ(1u, m_hook.uCloses);
  EXPECT_EQ(VX_StmStatusPending, p20->GetStatus());
  CVxStreamMgr::ForceCleanup(m_pDevice, 50);
  EXPECT_EQ(VX_StmStatusError, p20->GetStatus());
  EXPECT_EQ(VX_StmStatusPending, p40->GetStatus());
  CVxStreamMgr::ForceCleanup(m_pDevice, 50);
  EXPECT_EQ(VX_StmStatusError, p40->GetStatus());
  EXPECT_EQ(VX_StmStatusPending, p60->GetStatus());
  // The kill flag goes only to the named device.
  CVxStreamMgr::ForceCleanup(nullptr, 100);
  EXPECT_EQ(VX_StmStatusPending, p60->GetStatus());
  EXPECT_EQ((std::vector<std::string>{"p60"}), DrainInOrder(1));
  EXPECT_EQ(VX_StmStatusCompleted, p60->GetStatus());
  for (auto* p : {p20, p40, p60}) p->Destroy();
}

TEST_F(VxStreamScheduling, ProfilingCountsStreamsAndBytes) {
  VX::IVxStreamMgrProfile* pProfile = m_pMgr->GetStreamMgrProfile();
  ASSERT_EQ(VX_Success, pProfile->StartMonitoring());
  ASSERT_EQ(1u, pProfile->GetNumDevices());
  VX::IVxDeviceProfile* pDev = pProfile->GetDeviceProfile(0);
  ASSERT_EQ(static_cast<VX::IVxDeviceProfile*>(m_pDevice), pDev);
  {
    AssertRecorder rec;
    EXPECT_EQ(nullptr, pProfile->GetDeviceProfile(1));
    EXPECT_TRUE(rec.Saw("Invalid device index"));
  }
  VX::IVxStdStream* a = Open("a", 5000);
  VX::IVxStdStream* b = Open("b", 7000);
  std::vector<char> buf(5000);
  VxUInt32 got = 0;
  ASSERT_EQ(VX_Success, a->Read(buf.data(), 5000, false, 50, 0.0f, got));
  VX::StreamMgr::PerformIO();
  ASSERT_EQ(VX_StmStatusCompleted, a->GetStatus());

  // One profiling round as the monitor runs it: it reads each stream and marks it seen.
  auto round = [&](VxDeviceData* out_pData) {
    pDev->OnProfileStart();
    VxUInt32 n = pDev->GetNumStreams();
    for (VxUInt32 i = 0; i < n; ++i) pDev->GetStreamProfile(i)->ClearNew();
    if (out_pData) pDev->GetData(*out_pData);
    pDev->OnProfileEnd();
    return n;
  };
  VxDeviceData data;
  EXPECT_EQ(2u, round(&data));
  EXPECT_EQ(m_id, data.deviceID);
  EXPECT_EQ(16384u, data.uGranularity);
  EXPECT_EQ(5000u, data.uBytesThisInterval);
  EXPECT_EQ(5000u, data.uLowLevelBytesThisInterval);
  EXPECT_EQ(0.0f, data.fAvgCacheEfficiency);  // every byte came from the hook
  EXPECT_EQ(1u, data.uHookData);
  VxDeviceData again;
  EXPECT_EQ(2u, round(&again));
  EXPECT_EQ(0u, again.uBytesThisInterval);  // the interval counters start over

  // While monitoring, a released stream stays until the profiler lets it go: at once when it was
  // seen already, after one more round when it was not.
  b->Destroy();
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(0u, m_hook.uCloses);
  EXPECT_EQ(1u, round(nullptr));
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(1u, m_hook.uCloses);
  VX::IVxStdStream* c = Open("c", 10);
  c->Destroy();
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(2u, round(nullptr));
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(1u, m_hook.uCloses);
  EXPECT_EQ(1u, round(nullptr));
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(2u, m_hook.uCloses);
  pProfile->StopMonitoring();
  a->Destroy();
}

// Automatic streams share the device's I/O memory by their buffering targets: a stream that has
// its target (buffered and in flight) asks for nothing more, however many blocks are free and
// however many transfer slots a pass has, so a stream that starts later still finds blocks.
class VxStreamSchedulingAutoBudget : public VxStreamScheduling {
 protected:
  VxUInt32 Slots() const override { return 8; }
  VX::IVxAutoStream* OpenAuto(const std::string& in_name, VxReal32 in_fThroughput) {
    m_hook.AddFile(in_name, 4 << 20);  // larger than the I/O memory
    VxAutoStmHeuristics h{};
    h.fThroughput = in_fThroughput;
    h.priority = 50;
    VX::IVxAutoStream* p = nullptr;
    EXPECT_EQ(VX_Success,
              m_pMgr->CreateAuto(VxFileOpenData(m_names.insert(in_name).first->c_str()), h, nullptr, p, false, false));
    return p;
  }
  // Bytes the hook holds in flight for a file plus what its stream has buffered.
  VxUInt32 Held(VX::IVxAutoStream* in_p, const std::string& in_name) {
    VxUInt32 inFlight = 0;
    for (size_t i = 0; i < m_hook.NumHeld(); ++i)
      if (m_hook.HeldFile(i) == in_name) inFlight += m_hook.HeldSize(i);  // one read may fill two blocks
    VxUInt32 buffered = 0;
    in_p->QueryBufferingStatus(buffered);
    return inFlight + buffered;
  }
};

TEST_F(VxStreamSchedulingAutoBudget, AStreamAtItsTargetLeavesTheRestOfTheMemoryToOthers) {
  VxDeviceSettings s;
  VX::StreamMgr::GetDefaultDeviceSettings(s);
  const VxUInt32 kBlocks = s.uIOMemorySize / s.uGranularity;
  ASSERT_GE(kBlocks, 8u);
  m_hook.bHoldTransfers = true;
  // Target of 3 buffers: 380 ms at 3 × 16384 / 380 bytes per ms, a little under, so 3 are needed.
  const VxReal32 kThroughput = 3.0f * 16384.0f / s.fTargetAutoStmBufferLength - 1.0f;
  VX::IVxAutoStream* a = OpenAuto("a", kThroughput);
  ASSERT_NE(nullptr, a);
  const VxUInt32 uTarget = a->GetNominalBuffering();
  ASSERT_GT(uTarget, 2u * 16384u);
  ASSERT_LE(uTarget, 3u * 16384u);
  a->Start();
  // Many passes with every transfer held: the stream may not go past its target.
  for (int i = 0; i < 16; ++i) VX::StreamMgr::PerformIO();
  EXPECT_EQ(3u * 16384u, Held(a, "a"));
  m_hook.ReleaseAll();
  for (int i = 0; i < 16; ++i) {
    VX::StreamMgr::PerformIO();
    m_hook.ReleaseAll();
  }
  EXPECT_EQ(3u * 16384u, Held(a, "a"));
  // A second stream started now gets its own target.
  VX::IVxAutoStream* b = OpenAuto("b", kThroughput);
  ASSERT_NE(nullptr, b);
  b->Start();
  for (int i = 0; i < 16; ++i) {
    VX::StreamMgr::PerformIO();
    m_hook.ReleaseAll();
  }
  EXPECT_EQ(3u * 16384u, Held(b, "b"));
  EXPECT_EQ(3u * 16384u, Held(a, "a"));
  a->Destroy();
  b->Destroy();
  for (int i = 0; i < 4; ++i) {
    VX::StreamMgr::PerformIO();
    m_hook.ReleaseAll();
  }
}

// A stream whose target is larger than the whole I/O memory fills it; a stream started after it
// is not starved: the blocks the first one gives back go to the stream nearer to running dry (the
// nearer deadline wins), so the later one soon holds as many milliseconds of its client's data.
TEST_F(VxStreamSchedulingAutoBudget, AStreamThatFillsTheMemoryGivesBlocksBackToALaterOne) {
  VxDeviceSettings s;
  VX::StreamMgr::GetDefaultDeviceSettings(s);
  const VxUInt32 kBlocks = s.uIOMemorySize / s.uGranularity;
  m_hook.bHoldTransfers = false;
  const VxReal32 kFast = 4.0f * s.uIOMemorySize / s.fTargetAutoStmBufferLength;
  VX::IVxAutoStream* a = OpenAuto("a", kFast);
  ASSERT_NE(nullptr, a);
  ASSERT_GT(a->GetNominalBuffering(), s.uIOMemorySize);
  a->Start();
  for (VxUInt32 i = 0; i < 2 * kBlocks; ++i) VX::StreamMgr::PerformIO();
  EXPECT_EQ(kBlocks * 16384u, Held(a, "a"));
  const VxReal32 kSlow = 3.0f * 16384.0f / s.fTargetAutoStmBufferLength - 1.0f;
  VX::IVxAutoStream* b = OpenAuto("b", kSlow);
  ASSERT_NE(nullptr, b);
  b->Start();
  // A's client takes and gives back one buffer between passes.
  for (int i = 0; i < 8; ++i) {
    void* p = nullptr;
    VxUInt32 size = 0;
    ASSERT_EQ(VX_DataReady, a->GetBuffer(p, size, false));
    ASSERT_EQ(VX_Success, a->ReleaseBuffer());
    VX::StreamMgr::PerformIO();
  }
  EXPECT_GE(Held(b, "b"), 16384u);
  EXPECT_GE(Held(b, "b") / kSlow, Held(a, "a") / kFast);
  a->Destroy();
  b->Destroy();
  for (int i = 0; i < 4; ++i) VX::StreamMgr::PerformIO();
}

// Many automatic streams whose state changes between every two passes: clients take and give back
// buffers, priorities and throughputs change, streams stop, start, go and come, transfers complete
// in any order. The scheduler keeps its candidates from pass to pass and places again only the
// streams that changed; it must answer the very streams, in the very order, that a walk of the
// whole list at every choice answers.
class VxStreamSchedulingManyChanges : public VxStreamScheduling {
 protected:
  static constexpr int kStreams = 40;
  static constexpr int kStdStreams = 6;
  VxUInt32 Slots() const override { return 4; }
  void Tune(VxDeviceSettings& io_s) const override { io_s.uIOMemorySize = kStreams * 5 * io_s.uGranularity; }
  void TearDown() override {
    CVxDeviceBase::SetWalkEveryChoice(false);
    VxStreamScheduling::TearDown();
  }

  struct Client {
    VX::IVxAutoStream* p = nullptr;
    int held = 0;  // buffers taken and not given back
  };
  VxAutoStmHeuristics Heuristics(std::mt19937& io_rng) const {
    static const VxInt8 kPriorities[] = {10, 50, 50, 90};
    VxAutoStmHeuristics h{};
    // Two or three buffers of 16 KB in the device's target buffering: streams with as many bytes
    // buffered tie on their deadlines, and the list order settles them.
    h.fThroughput = (VxReal32)(2 + io_rng() % 2) * 16384.0f / m_fTarget;
    h.priority = kPriorities[io_rng() % 4];
    return h;
  }
  void Create(Client& out_c, int in_i, std::mt19937& io_rng) {
    const std::string name = "m" + std::to_string(in_i);
    out_c.held = 0;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData(m_names.insert(name).first->c_str()), Heuristics(io_rng),
                                             nullptr, out_c.p, false, false));
    out_c.p->Start();
  }

  // One run of the scenario: the files each pass reads, in the order of choice, pass by pass.
  std::vector<std::string> Run(std::uint32_t in_seed, bool in_bWalkEveryChoice) {
    CVxDeviceBase::SetWalkEveryChoice(in_bWalkEveryChoice);
    std::mt19937 rng(in_seed);
    // A few standard streams read too, due at once (deadline 0: the choice among them and against
    // the automatic streams does not depend on the time), at changing priorities.
    std::vector<VX::IVxStdStream*> stds;
    std::vector<std::vector<char>> stdBufs(kStdStreams, std::vector<char>(3 * 16384));
    for (int i = 0; i < kStdStreams; ++i) stds.push_back(Open("s" + std::to_string(i), 1 << 20));
    std::vector<Client> clients(kStreams);
    for (int i = 0; i < kStreams; ++i) Create(clients[(size_t)i], i, rng);
    std::vector<std::string> order;
    for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
      const size_t before = m_hook.NumHeld();
      VX::StreamMgr::PerformIO();
      for (size_t i = before; i < m_hook.NumHeld(); ++i) order.push_back(m_hook.HeldFile(i));
      order.push_back("|");
      for (size_t i = 0; i < stds.size(); ++i) {
        VX::IVxStdStream* p = stds[i];
        if (p->GetStatus() == VX_StmStatusPending || rng() % 3 != 0) continue;
        bool bEnd = false;
        p->GetPosition(&bEnd);
        if (bEnd) p->SetPosition(0, VX_MoveBegin);
        VxUInt32 got = 0;
        static const VxInt8 kStdPriorities[] = {10, 50, 90};
        p->Read(stdBufs[i].data(), 3 * 16384, false, kStdPriorities[rng() % 3], 0.0f, got);
      }
      // Some transfers complete, in any order.
      for (size_t n = rng() % 6; n > 0 && m_hook.NumHeld() > 0; --n) m_hook.Release(rng() % m_hook.NumHeld());
      // Some clients take or give back buffers; a few change their heuristics, stop, start, or go.
      for (int k = 0; k < 6; ++k) {
        Client& c = clients[rng() % kStreams];
        const VxUInt32 action = rng() % 16;
        if (action < 7) {
          void* pBuf = nullptr;
          VxUInt32 size = 0;
          if (c.p->GetBuffer(pBuf, size, false) == VX_DataReady && pBuf) ++c.held;
        } else if (action < 13) {
          if (c.held > 0 && c.p->ReleaseBuffer() == VX_Success) --c.held;
        } else if (action == 13) {
          c.p->SetHeuristics(Heuristics(rng));
        } else if (action == 14) {
          if (rng() % 2)
            c.p->Stop();
          else
            c.p->Start();
        } else {
          c.p->Destroy();
          Create(c, (int)(&c - clients.data()), rng);
        }
      }
    }
    for (Client& c : clients) c.p->Destroy();
    m_hook.ReleaseAll();  // a standard stream's Destroy waits for its transfers
    for (VX::IVxStdStream* p : stds) p->Destroy();
    for (int i = 0; i < 8; ++i) {
      m_hook.ReleaseAll();
      VX::StreamMgr::PerformIO();
    }
    return order;
  }

  VxReal32 m_fTarget = DefaultDevice().fTargetAutoStmBufferLength;
};

TEST_F(VxStreamSchedulingManyChanges, KeptCandidatesAnswerAsAWalkAtEveryChoice) {
  m_hook.bHoldTransfers = true;
  for (int i = 0; i < kStreams; ++i) m_hook.AddFile("m" + std::to_string(i), 1 << 20);
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<std::string> kept = Run(seed, false);
    const std::vector<std::string> walked = Run(seed, true);
    size_t reads = 0, stdReads = 0;
    for (const std::string& s : walked) {
      reads += s != "|";
      stdReads += s[0] == 's';
    }
    EXPECT_GT(reads, 600u) << "seed " << seed;  // the scenario keeps the scheduler busy
    EXPECT_GT(stdReads, 100u) << "seed " << seed;
    ASSERT_EQ(walked.size(), kept.size()) << "seed " << seed;
    for (size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(walked[i], kept[i]) << "seed " << seed << ", entry " << i;
  }
}
