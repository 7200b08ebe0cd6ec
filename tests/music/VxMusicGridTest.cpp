#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "music/VxMusicGrid.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {

VxMeterInfo Meter(VxReal32 in_tempo, VxUInt8 in_beats, VxUInt8 in_value, VxReal64 in_period = 500.0,
                  VxReal64 in_offset = 0.0) {
  VxMeterInfo m;
  m.fTempo = in_tempo;
  m.uTimeSigNumBeatsBar = in_beats;
  m.uTimeSigBeatValue = in_value;
  m.fGridPeriod = in_period;
  m.fGridOffset = in_offset;
  return m;
}

// Expected figures worked by hand: a beat of 60/tempo s scaled by 4/beat value, rounded up in
// samples; a bar from the rounded beat.
TEST(VxMusicGrid, MeterGivesBeatBarAndGridInSamples) {
  struct Case {
    VxMeterInfo meter;
    VxUInt32 rate, beat, bar, grid, offset;
  } cases[] = {
      {Meter(120.0f, 4, 4, 500.0), 48000, 24000, 96000, 24000, 0},
      {Meter(133.0f, 4, 4, 500.0), 48000, 21655, 86620, 24000, 0},  // 21654.13 up
      {Meter(120.0f, 6, 8, 500.0), 48000, 12000, 72000, 24000, 0},
      {Meter(120.0f, 4, 4, 0.01), 48000, 24000, 96000, 1, 0},       // 0.48 up
      {Meter(120.0f, 3, 4, 250.0, 10.0), 44100, 22050, 66150, 11025, 441},
      {Meter(90.0f, 7, 16, 1000.0, 0.03), 48000, 8000, 56000, 48000, 2},  // 1.44 up
  };
  for (const Case& c : cases) {
    VxMusicGrid grid;
    ASSERT_TRUE(VxMusicGridFromMeter(c.meter, c.rate, grid)) << c.meter.fTempo;
    EXPECT_EQ(c.meter.fTempo, grid.fTempo);
    EXPECT_EQ(c.beat, grid.uBeatDuration) << c.meter.fTempo;
    EXPECT_EQ(c.bar, grid.uBarDuration) << c.meter.fTempo;
    EXPECT_EQ(c.grid, grid.uGridDuration) << c.meter.fGridPeriod;
    EXPECT_EQ(c.offset, grid.uGridOffset) << c.meter.fGridOffset;
  }
}

// A meter that cannot give a grid is refused and reported; the grid keeps its previous value
// instead of taking an undefined conversion of infinity or NaN.
TEST(VxMusicGrid, MeterThatGivesNoGridIsRefused) {
  const VxReal32 nanf = std::numeric_limits<VxReal32>::quiet_NaN();
  const VxReal64 nan = std::numeric_limits<VxReal64>::quiet_NaN();
  struct Case {
    const char* what;
    VxMeterInfo meter;
    VxUInt32 rate;
  } cases[] = {
      {"tempo 0", Meter(0.0f, 4, 4), 48000},
      {"tempo negative", Meter(-120.0f, 4, 4), 48000},
      {"tempo NaN", Meter(nanf, 4, 4), 48000},
      {"beat value 0", Meter(120.0f, 4, 0), 48000},
      {"beats per bar 0", Meter(120.0f, 0, 4), 48000},
      {"grid period 0", Meter(120.0f, 4, 4, 0.0), 48000},
      {"grid period negative", Meter(120.0f, 4, 4, -1.0), 48000},
      {"grid period NaN", Meter(120.0f, 4, 4, nan), 48000},
      {"grid offset negative", Meter(120.0f, 4, 4, 500.0, -1.0), 48000},
      {"grid offset NaN", Meter(120.0f, 4, 4, 500.0, nan), 48000},
      {"beat past 32 bits", Meter(1e-6f, 4, 4), 48000},
      {"bar past 32 bits", Meter(0.5f, 255, 1), 48000},
      {"grid past 32 bits", Meter(120.0f, 4, 4, 1e12), 48000},
      {"rate 0", Meter(120.0f, 4, 4), 0},
  };
  for (const Case& c : cases) {
    AssertRecorder asserts;
    VxMusicGrid grid;
    grid.fTempo = 77.0f;
    grid.uBeatDuration = 1;
    grid.uBarDuration = 2;
    grid.uGridDuration = 3;
    grid.uGridOffset = 4;
    EXPECT_FALSE(VxMusicGridFromMeter(c.meter, c.rate, grid)) << c.what;
    EXPECT_EQ(77.0f, grid.fTempo) << c.what;
    EXPECT_EQ(1u, grid.uBeatDuration) << c.what;
    EXPECT_EQ(2u, grid.uBarDuration) << c.what;
    EXPECT_EQ(3u, grid.uGridDuration) << c.what;
    EXPECT_EQ(4u, grid.uGridOffset) << c.what;
    EXPECT_EQ(1u, asserts.Count()) << c.what;
  }
}

}  // namespace
