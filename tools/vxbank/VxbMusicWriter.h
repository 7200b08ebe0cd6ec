// Writers of the music records: the block every music node's record opens with (u32 ID, music
// flags, node base, children, meter, stingers). Counts can lie for reader tests (negative means
// the real count). Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

struct MeterSpec {
  double gridPeriodMs = 1000.0;
  double gridOffsetMs = 0.0;
  float tempo = 120.0f;
  std::uint8_t beatsPerBar = 4;
  std::uint8_t beatValue = 4;
};

struct StingerSpec {
  std::uint32_t trigger = 0;
  std::uint32_t segment = 0;
  std::uint32_t syncPlayAt = 0;
  std::uint32_t cueFilter = 0;
  std::int32_t dontRepeatMs = 0;
  std::uint32_t segmentLookAhead = 0;
};

struct MusicNodeSpec {
  std::uint32_t id = 0;
  // bit 1 MIDI tempo overrides the parent's, bit 2 MIDI target overrides, bit 3 target is a bus
  std::uint8_t musicFlags = 0;
  NodeBaseSpec node;
  std::vector<std::uint32_t> children;
  std::int32_t claimedChildren = -1;
  MeterSpec meter;
  std::uint8_t meterFlag = 1;  // 0: the node inherits its parent's grid
  std::vector<StingerSpec> stingers;
  std::int32_t claimedStingers = -1;
};

// f64 grid period and offset (ms), f32 tempo, u8 beats per bar, u8 beat value, u8 meter flag,
// then u32 stinger count and 24 bytes a stinger.
void WriteMusicNode(ByteWriter& io_w, const MusicNodeSpec& in_s);
Bytes MusicNodeBlock(const MusicNodeSpec& in_s);

}  // namespace vxbank
