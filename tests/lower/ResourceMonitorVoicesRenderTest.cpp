// The game's resource-monitor callback counts the voices that play, end to end: looping tones
// play on a bus, one of them far below the volume threshold (a virtual voice); each frame the
// callback reads the lower engine's voices of the frame before, physical and virtual apart.
#include "LoopingToneRenderTest.h"

#include "monitor/VxResourceMonitor.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineLimits.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6700;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture

VxResourceMonitorDataSummary& LastSummary() {
  static VxResourceMonitorDataSummary s;
  return s;
}
int& Calls() {
  static int s = 0;
  return s;
}
void Record(const VxResourceMonitorDataSummary* in_p) {
  LastSummary() = *in_p;
  ++Calls();
}

class ResourceMonitorVoices : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    Load(SystemInitBank(kMaster, {}));
    // Tone 0 heard, tone 1 far below the threshold.
    Load(LoopingToneBank("Tones", kMaster, {{750.0, -6.0f}, {1500.0, -90.0f}}, 24.0 * 1024 / kRate));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetVolumeThreshold(-40.0f));
    LastSummary() = VxResourceMonitorDataSummary();
    Calls() = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterResourceMonitorCallback(&Record));
  }
  void TearDown() override {
    VX::SoundEngine::UnregisterResourceMonitorCallback(&Record);
    LoopingToneRenderTest::TearDown();
  }
};

}  // namespace

TEST_F(ResourceMonitorVoices, TheCallbackCountsTheVoicesThatPlay) {
  struct Step {
    const char* what;
    VxUInt32 event;  // 0: none posted
    VxUInt32 physical, virtualVoices, total;
  } steps[] = {
      {"nothing plays", 0, 0, 0, 0},
      {"the tone that is heard", 950, 1, 0, 1},
      {"and the one below the threshold", 951, 1, 1, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.event) { ASSERT_NE(0u, VX::SoundEngine::PostEvent(s.event, kObj)); }
    const int before = Calls();
    // The callback of a frame sees the counts of the frame before it.
    for (int f = 0; f < 3; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_GT(Calls(), before);
    EXPECT_EQ(s.physical, LastSummary().physicalVoices);
    EXPECT_EQ(s.virtualVoices, LastSummary().virtualVoices);
    EXPECT_EQ(s.total, LastSummary().totalVoices);
  }
}

}  // namespace vxtest
