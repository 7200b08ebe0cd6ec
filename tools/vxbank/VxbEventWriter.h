// Action and event records of the hierarchy chunk, whole or broken on purpose. An action record:
// u32 ID, u16 type, u32 target, u8 bus flag, the property bundle (count, IDs, 4-byte values), the
// range bundle (count, IDs, {min, max} pairs), then the kind's class parameters. An event record:
// u32 ID, variable-size action count, the action IDs. Tool code: allocates freely, checks nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

// Property IDs actions carry.
enum : std::uint8_t { ActionProp_Delay = 57, ActionProp_TransitionTime = 58, ActionProp_Probability = 59 };

struct ActionProp {
  std::uint8_t id;
  std::uint32_t bits;  // a float or an i32, as the property's type
};
struct ActionRange {
  std::uint8_t id;
  std::uint32_t minBits;
  std::uint32_t maxBits;
};
ActionProp IntProp(std::uint8_t in_id, std::int32_t in_value);
ActionProp RealProp(std::uint8_t in_id, float in_value);
ActionRange IntRange(std::uint8_t in_id, std::int32_t in_min, std::int32_t in_max);
ActionRange RealRange(std::uint8_t in_id, float in_min, float in_max);

struct ExceptionEntry {
  std::uint32_t id;
  bool isBus;
};

struct ActionRecipe {
  std::uint32_t id = 0;
  std::uint16_t type = 0x0403;
  std::uint32_t target = 0;
  bool isBus = false;
  std::vector<ActionProp> props;
  std::vector<ActionRange> ranges;
  // The class parameters; when useDefaultParams is set they are the kind's own with zero values
  // (fade curve 4) and the exceptions below.
  bool useDefaultParams = true;
  Bytes params;
  std::vector<ExceptionEntry> exceptions;
  // Broken variants: a count byte written in place of the real one (-1: the real one).
  int propCountOverride = -1;
  int rangeCountOverride = -1;
};

// The exception list: variable-size count, then {u32 ID, u8 is-bus} entries (count overrides
// the real one when not negative).
Bytes ExceptionListRecord(const std::vector<ExceptionEntry>& in_entries, long long in_countOverride = -1);
// The class parameters every kind may carry; each kind writes the fields it has, in its order:
//   mute, unmute, reset playlist: curve, exceptions
//   set / reset of a property:    curve, meaning, base, min, max, exceptions
//   set / reset game parameter:   curve, bypass transition, meaning, base, min, max, exceptions
//   set state, set switch:        group, target
//   bypass effects:               bypass, slot, exceptions
//   set / reset effect:           device, slot, effect, share set, exceptions
//   stop, pause, resume:          curve, flags, exceptions
//   seek:                         relative, base, min, max, snap, exceptions
enum : std::uint8_t { ValueMeaning_Default = 0, ValueMeaning_Absolute = 1, ValueMeaning_Offset = 2 };
struct ActionParamsRecipe {
  std::uint8_t curve = 4;  // linear
  std::uint8_t meaning = ValueMeaning_Offset;
  float base = 0, min = 0, max = 0;
  bool bypassTransition = false;
  std::uint32_t group = 0, syncTarget = 0;
  bool bypass = false;
  std::uint8_t slot = 0;
  std::uint32_t effect = 0;
  bool shareSet = false;
  bool device = false;
  std::uint8_t flags = 0;
  std::vector<ExceptionEntry> exceptions;
};
// The class parameters of the type's kind (nothing for a kind without any, or outside the table).
Bytes ActionParamsOf(std::uint16_t in_type, const ActionParamsRecipe& in_p);
// The same with the default values (fade curve 4, offset meaning, zeros) and the exceptions.
Bytes DefaultActionParams(std::uint16_t in_type, const std::vector<ExceptionEntry>& in_exceptions = {});
// A play's class parameters.
Bytes PlayActionParams(std::uint8_t in_curve, std::uint32_t in_bankID, std::uint32_t in_bankType);
// Stop, pause, resume: curve, flag byte, exception list.
Bytes ActiveActionParams(std::uint8_t in_curve, std::uint8_t in_flags, const std::vector<ExceptionEntry>& in_exceptions);
// The flag byte of stop, pause and resume: bit 0 is the pause's include-pending-resume and the
// resume's master resume (a stop does not read it), bit 1 apply to state transitions, bit 2
// apply to dynamic sequences.
enum : std::uint8_t {
  ActiveFlag_IncludePendingResume = 0x1,
  ActiveFlag_MasterResume = 0x1,
  ActiveFlag_StateTransitions = 0x2,
  ActiveFlag_DynamicSequences = 0x4
};
// A stop, pause or resume record (type, target) with a fade time in ms, a curve, the flag byte
// and the exceptions. Release and break records have no class parameters: ActionRecordOf with
// the default parameters writes them.
Bytes ActiveActionRecord(std::uint32_t in_id, std::uint16_t in_type, std::uint32_t in_target, std::int32_t in_fadeMs,
                         std::uint8_t in_curve, std::uint8_t in_flags, const std::vector<ExceptionEntry>& in_exceptions = {});

// A seek's class parameters: relative-to-duration byte, base, min, max, snap byte, exceptions.
struct SeekRecipe {
  bool relative = false;
  float position = 0, min = 0, max = 0;
  bool snap = false;
  std::vector<ExceptionEntry> exceptions;
};
Bytes SeekActionParams(const SeekRecipe& in_s);
// A seek record (0x1E02 to 0x1E05) on the target.
Bytes SeekActionRecord(std::uint32_t in_id, std::uint16_t in_type, std::uint32_t in_target, const SeekRecipe& in_s);
// A reset-playlist record (0x2202, 0x2203): fade curve 4 and the exceptions (read, not used).
Bytes ResetPlaylistActionRecord(std::uint32_t in_id, std::uint16_t in_type, std::uint32_t in_target,
                                const std::vector<ExceptionEntry>& in_exceptions = {});

Bytes ActionRecordOf(const ActionRecipe& in_recipe);
// An event; in_countOverride replaces the action count when not negative.
Bytes EventRecordOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_actions, long long in_countOverride = -1);
// The first in_size bytes of a record.
Bytes CutRecord(const Bytes& in_record, size_t in_size);

}  // namespace vxbank
