// The musical grid of a music node: the meter as banks and live edits give it, and the grid in
// samples that the music scheduler aligns on.
#pragma once

#include "base/VxTypes.h"

// A meter as authored. Every field but the offset must be above 0.
struct VxMeterInfo {
  VxReal64 fGridPeriod = 0.0;  // ms
  VxReal64 fGridOffset = 0.0;  // ms
  VxReal32 fTempo = 0.0f;      // beats per minute
  VxUInt8 uTimeSigNumBeatsBar = 0;
  VxUInt8 uTimeSigBeatValue = 0;
};

// A meter converted to samples at the core sample rate; all zero when unset.
struct VxMusicGrid {
  VxReal32 fTempo = 0.0f;
  VxUInt32 uBeatDuration = 0;
  VxUInt32 uBarDuration = 0;
  VxUInt32 uGridDuration = 0;
  VxUInt32 uGridOffset = 0;
};

// Converts the meter: a beat is ceil(60 / tempo x 4 / beat value x rate) samples, a bar a whole
// number of those beats, grid period and offset ceil(ms x rate / 1000). A meter that cannot give a
// grid (a tempo, beat value, bar length or grid period at or below 0 or NaN, a negative or NaN
// offset, a rate of 0, a duration past 32 bits) is reported through the assert hook and refused:
// false, out_grid untouched. No allocation, any thread.
bool VxMusicGridFromMeter(const VxMeterInfo& in_meter, VxUInt32 in_uSampleRate, VxMusicGrid& out_grid);
