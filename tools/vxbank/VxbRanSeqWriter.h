// The random/sequence container record (hierarchy type 5): u32 ID, node base, loop count and its
// two offsets, transition time and its two offsets, avoid-repeat count, transition mode, random
// mode, mode, flags, the children list and the weighted playlist. Counts can lie for reader tests
// (claimed*: negative means the real count). Tool code: allocates freely, checks nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

// The flag byte: bit 1 reset the playlist at each play, 2 restart backward, 3 continuous, 4 global.
enum : std::uint8_t {
  RanSeqFlag_ResetAtEachPlay = 0x02,
  RanSeqFlag_RestartBackward = 0x04,
  RanSeqFlag_Continuous = 0x08,
  RanSeqFlag_Global = 0x10
};
enum : std::uint8_t { RanSeqMode_Random = 0, RanSeqMode_Sequence = 1 };
enum : std::uint8_t { RanSeqRandom_Standard = 0, RanSeqRandom_Shuffle = 1 };
// A continuous container's transition from one item to the next.
enum : std::uint8_t {
  RanSeqTransition_None = 0,
  RanSeqTransition_CrossFade = 1,       // linear
  RanSeqTransition_CrossFadePower = 2,  // sine, constant power
  RanSeqTransition_Delay = 3,
  RanSeqTransition_SampleAccurate = 4,
  RanSeqTransition_TriggerRate = 5
};
constexpr std::uint32_t kDefaultPlaylistWeight = 50000;

struct PlaylistItemRecipe {
  std::uint32_t child = 0;
  std::uint32_t weight = kDefaultPlaylistWeight;
};

struct RanSeqRecipe {
  std::uint32_t id = 0;
  NodeBaseRecipe node;
  std::uint16_t loopCount = 1;  // 0 infinite, 1 once, n passes
  std::int16_t loopMin = 0, loopMax = 0;
  float transitionMs = 0, transitionMin = 0, transitionMax = 0;
  std::uint16_t avoidRepeat = 0;
  std::uint8_t transitionMode = 0;
  std::uint8_t randomMode = RanSeqRandom_Standard;
  std::uint8_t mode = RanSeqMode_Sequence;
  std::uint8_t flags = RanSeqFlag_ResetAtEachPlay | RanSeqFlag_Global;
  std::vector<std::uint32_t> children;
  std::vector<PlaylistItemRecipe> playlist;
  std::int32_t claimedChildren = -1;
  std::int32_t claimedItems = -1;
};

// The settings and lists after the node base, as they follow it in the record.
Bytes RanSeqSettings(const RanSeqRecipe& in_s);
Bytes RanSeqRecordOf(const RanSeqRecipe& in_s);
// A sequence container playing in_playlist in order once, every child of the playlist its child
// (each once), every other setting at its default.
RanSeqRecipe SequenceOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_playlist);
// The same sequence played continuously with that transition (in_ms: the cross-fade, the delay
// or the trigger period).
RanSeqRecipe ContinuousSequenceOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_playlist,
                                std::uint8_t in_transitionMode, float in_ms);

}  // namespace vxbank
