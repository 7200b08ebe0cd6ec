// The engine shut down while a voice plays through the bus tree of an Init bank (a master bus on
// its audio device, a child bus, an aux bus, a bus with an effect), with frames on
// the caller's RenderAudio or on the audio thread, and with the banks still loaded, the sound's
// bank unloaded, the Init bank unloaded or every bank cleared first (as the extension's shut-down
// does): the mix-bus nodes outlive the banks that held their busses, so each end must leave no
// node pointing at a freed bus, and every byte the engine took goes back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "events/VxURenderer.h"
#include "jobs/VxGlobalLock.h"
#include "lower/BusEffectPlugins.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "soundengine/VxSoundEngine.h"
#include "support/BusTreeBanks.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"

namespace vxtest {
namespace {

using vxbank::Bytes;

constexpr VxUInt32 kInitBank = 51;
constexpr ToneBankIds kGame = {52, 5201, 5202, 5203, 5204};
constexpr VxUInt32 kMaster = BusTree::kMaster, kChild = BusTree::kChild, kAux = BusTree::kAux, kFxBus = BusTree::kFxBus;
constexpr VxGameObjectID kPlayer = 7, kListener = 8;

VxUInt32 NumContextsLocked() {
  CVxFunctionCritical lock;
  return CVxURenderer::NumContexts();
}
bool HasMixBusNodeLocked(VxUInt32 in_busID) {
  CVxFunctionCritical lock;
  for (VxUInt32 i = 0; i < CVxLEngine::VPLs().Length(); ++i)
    if (CVxLEngine::VPLs()[i]->BusID() == in_busID) return true;
  return false;
}

struct Routing {
  const char* what;
  VxUInt32 bus;
  bool send;
  std::vector<VxUInt32> mixing;  // the busses that must have a mix-bus node while it plays
};
enum class End { TermOnly, UnloadGameBank, UnloadInitBank, ClearBanks };
struct Case {
  Routing routing;
  bool audioThread;
  End end;
};

std::string NameOf(const Case& in_case) {
  static const char* const kEnds[] = {"TermOnly", "UnloadGameBank", "UnloadInitBank", "ClearBanks"};
  return std::string(in_case.routing.what) + (in_case.audioThread ? "_AudioThread_" : "_Pump_") + kEnds[(int)in_case.end];
}
std::string CaseName(const ::testing::TestParamInfo<Case>& in_info) { return NameOf(in_info.param); }
void PrintTo(const Case& in_case, std::ostream* out_pStream) { *out_pStream << NameOf(in_case); }

class ShutDownWhilePlaying : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    m_uBytesBefore = BytesInUse();
    VxInitSettings s = SyncSettings();
    s.bUseAudioThread = GetParam().audioThread;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
    {
      CVxFunctionCritical lock;  // as the engine's own registration does: frames read the table
      bustest::RegisterChainTestPlugins();
    }
    bustest::CountersOf(bustest::kGainID).Clear();
  }
  void TearDown() override {
    if (VX::SoundEngine::IsInitialized()) VX::SoundEngine::Term();
  }
  void Frame() {
    VX::SoundEngine::RenderAudio(true);
    if (GetParam().audioThread) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool FramesUntil(const std::function<bool()>& in_done) {
    for (int i = 0; i < 400; ++i) {
      if (in_done()) return true;
      Frame();
    }
    return in_done();
  }

  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  VxUInt64 m_uBytesBefore = 0;  // what the stream manager holds before the engine starts
};

TEST_P(ShutDownWhilePlaying, EndsCleanlyAndGivesEveryByteBack) {
  using namespace VX::SoundEngine;
  const Case& c = GetParam();
  const Bytes init = BusTreeInitBank(kInitBank, bustest::MergedID(bustest::kGainID));
  const Bytes game = BusTreeToneBank(kGame, c.routing.bus, c.routing.send);
  VxUInt32 id = 0;
  ASSERT_EQ(VX_Success, LoadBankMemoryView(init.data(), (VxUInt32)init.size(), id));
  ASSERT_EQ(VX_Success, LoadBankMemoryView(game.data(), (VxUInt32)game.size(), id));
  ASSERT_EQ(VX_Success, RegisterGameObj(kPlayer));
  // The aux bus mixes on the listener's instance: a listener is there.
  ASSERT_EQ(VX_Success, RegisterGameObj(kListener));
  ASSERT_EQ(VX_Success, SetDefaultListeners(&kListener, 1));
  ASSERT_NE(0u, PostEvent(kGame.event, kPlayer));
  ASSERT_TRUE(FramesUntil([&] {
    if (NumContextsLocked() == 0) return false;
    for (VxUInt32 bus : c.routing.mixing)
      if (!HasMixBusNodeLocked(bus)) return false;
    return true;
  })) << "the sound plays through its busses";
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_EQ(1u, NumContextsLocked()) << "and is still playing";
  if (c.routing.bus == kFxBus) {
    EXPECT_GT(bustest::CountersOf(bustest::kGainID).executes.load(), 0) << "the bus's effect runs";
  }

  switch (c.end) {
    case End::TermOnly:
      break;
    case End::UnloadGameBank:
      EXPECT_EQ(VX_Success, UnloadBank(kGame.bank, game.data()));
      break;
    case End::UnloadInitBank:
      EXPECT_EQ(VX_Success, UnloadBank(kInitBank, init.data()));
      break;
    case End::ClearBanks:
      EXPECT_EQ(VX_Success, UnregisterAllGameObj());
      EXPECT_EQ(VX_Success, ClearBanks());
      break;
  }
  Term();
  EXPECT_FALSE(IsInitialized());
  EXPECT_EQ(0, bustest::CountersOf(bustest::kGainID).live.load()) << "the effect instance went";
  EXPECT_EQ(m_uBytesBefore, BytesInUse()) << "every byte the engine took went back";
}

const Routing kRoutings[] = {
    {"MasterBus", kMaster, false, {kMaster}},
    {"ChildBus", kChild, false, {kMaster}},
    // Routed to the aux bus itself, its user send naming it too: the engine reads the send, but
    // the voice's sends do not reach the mixing graph yet, so the aux bus's node comes from the
    // routing.
    {"AuxBus", kAux, true, {kMaster, kAux}},
    {"BusWithEffect", kFxBus, false, {kMaster, kFxBus}},
};

std::vector<Case> AllCases() {
  std::vector<Case> out;
  for (const Routing& r : kRoutings)
    for (bool thread : {false, true})
      for (End e : {End::TermOnly, End::UnloadGameBank, End::UnloadInitBank, End::ClearBanks}) out.push_back({r, thread, e});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Routings, ShutDownWhilePlaying, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace vxtest
