// The debug out-of-range check of a bus's mix: with the check on, a mixed bus whose mix holds a
// sample beyond the limit posts code 107 saying where ("After Filter and Mix to Bus"), an
// audio-objects bus one per failing object ("After Filter and Mix of Objects to Bus"); with the
// check off, nothing is posted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "LowerEngineTestSupport.h"
#include "soundengine/VxSoundEngineGlobals.h"

using namespace vxtest;

namespace {
constexpr VxUInt16 kFrames = 512;
}

TEST(MixBusChecks, OutOfRangeSamplesAfterTheMixArePostedWithWhereTheyWereFound) {
  struct Case {
    bool bObjects;
    bool bCheck;
    size_t want;
    const char* where;
  };
  const Case cases[] = {
      {false, false, 0, ""},
      {false, true, 1, "After Filter and Mix to Bus"},
      {true, true, 2, "After Filter and Mix of Objects to Bus"},
  };
  const bool bSaved = g_settings.bDebugOutOfRangeCheckEnabled;
  const VxReal32 fSavedLimit = g_settings.fDebugOutOfRangeLimit;
  for (const Case& c : cases) {
    ScopedBufferSettings settings(48000, kFrames);
    LowerEngine engine;
    LocalOutputCapture log;
    g_settings.bDebugOutOfRangeCheckEnabled = c.bCheck;
    g_settings.fDebugOutOfRangeLimit = 16.0f;
    CVxBus* pBus = engine.Bus(100);
    VxChannelConfig cfg(2, 0x3);
    if (c.bObjects) {
      cfg = VxChannelConfig();
      cfg.eConfigType = VX_ChannelConfigType_Objects;
    }
    pBus->ChannelConfig(cfg);
    EntryPtr bus(MakeEntry(pBus, engine.Obj(1)));
    ASSERT_TRUE(bus);
    std::vector<std::unique_ptr<TestSender>> senders;
    for (int i = 0; i < 2; ++i) {
      senders.emplace_back(new TestSender(VxChannelConfig(1, 0x4), kFrames));
      senders.back()->FillByChannel(0.5f);
      senders.back()->Channel(0)[100] = 100.0f;  // beyond the limit of 16
      ASSERT_NE(nullptr, senders.back()->ConnectTo(bus.get(), c.bObjects ? std::vector<float>{1.0f} : std::vector<float>{1.0f, 1.0f},
                                                   c.bObjects ? std::vector<float>{1.0f} : std::vector<float>{1.0f, 1.0f}));
    }
    bus->ConsumeInputConnectionsWithNoFeedbackAsync();
    engine.TakeErrorCodes();  // delivers the posted items to the local output
    size_t uCount = 0;
    for (const LocalOutput& o : log.Outputs()) {
      if ((VxUInt32)o.eCode != 107) continue;
      ++uCount;
      EXPECT_NE(std::string::npos, o.message.find(c.where)) << o.message;
    }
    EXPECT_EQ(c.want, uCount) << c.where;
    g_settings.bDebugOutOfRangeCheckEnabled = bSaved;
    g_settings.fDebugOutOfRangeLimit = fSavedLimit;
  }
}
