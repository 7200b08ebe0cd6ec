#include "vxbank/VxbEventWriter.h"

#include <cstring>

namespace vxbank {

namespace {
std::uint32_t Bits(float in_f) {
  std::uint32_t u;
  std::memcpy(&u, &in_f, 4);
  return u;
}
}  // namespace

ActionProp IntProp(std::uint8_t in_id, std::int32_t in_value) { return ActionProp{in_id, (std::uint32_t)in_value}; }
ActionProp RealProp(std::uint8_t in_id, float in_value) { return ActionProp{in_id, Bits(in_value)}; }
ActionRange IntRange(std::uint8_t in_id, std::int32_t in_min, std::int32_t in_max) {
  return ActionRange{in_id, (std::uint32_t)in_min, (std::uint32_t)in_max};
}
ActionRange RealRange(std::uint8_t in_id, float in_min, float in_max) {
  return ActionRange{in_id, Bits(in_min), Bits(in_max)};
}

Bytes ExceptionListRecord(const std::vector<ExceptionEntry>& in_entries, long long in_countOverride) {
  ByteWriter w;
  w.varint(in_countOverride >= 0 ? (std::uint32_t)in_countOverride : (std::uint32_t)in_entries.size());
  for (const ExceptionEntry& e : in_entries) w.u32(e.id).u8(e.isBus ? 1 : 0);
  return w.bytes();
}

Bytes PlayActionParams(std::uint8_t in_curve, std::uint32_t in_bankID, std::uint32_t in_bankType) {
  ByteWriter w;
  w.u8(in_curve).u32(in_bankID).u32(in_bankType);
  return w.bytes();
}

Bytes ActiveActionParams(std::uint8_t in_curve, std::uint8_t in_flags, const std::vector<ExceptionEntry>& in_exceptions) {
  ByteWriter w;
  w.u8(in_curve).u8(in_flags).raw(ExceptionListRecord(in_exceptions));
  return w.bytes();
}

Bytes ActiveActionRecord(std::uint32_t in_id, std::uint16_t in_type, std::uint32_t in_target, std::int32_t in_fadeMs,
                         std::uint8_t in_curve, std::uint8_t in_flags, const std::vector<ExceptionEntry>& in_exceptions) {
  ActionRecipe s;
  s.id = in_id;
  s.type = in_type;
  s.target = in_target;
  s.props = {IntProp(ActionProp_TransitionTime, in_fadeMs)};
  s.useDefaultParams = false;
  s.params = ActiveActionParams(in_curve, in_flags, in_exceptions);
  return ActionRecordOf(s);
}

Bytes SeekActionParams(const SeekRecipe& in_s) {
  ByteWriter w;
  w.u8(in_s.relative ? 1 : 0).f32(in_s.position).f32(in_s.min).f32(in_s.max).u8(in_s.snap ? 1 : 0);
  w.raw(ExceptionListRecord(in_s.exceptions));
  return w.bytes();
}

Bytes SeekActionRecord(std::uint32_t in_id, std::uint16_t in_type, std::uint32_t in_target, const SeekRecipe& in_s) {
  ActionRecipe a;
  a.id = in_id;
  a.type = in_type;
  a.target = in_target;
  a.useDefaultParams = false;
  a.params = SeekActionParams(in_s);
  return ActionRecordOf(a);
}

Bytes ResetPlaylistActionRecord(std::uint32_t in_id, std::uint16_t in_type, std::uint32_t in_target,
                                const std::vector<ExceptionEntry>& in_exceptions) {
  ActionRecipe a;
  a.id = in_id;
  a.type = in_type;
  a.target = in_target;
  a.exceptions = in_exceptions;
  return ActionRecordOf(a);
}

Bytes ActionParamsOf(std::uint16_t in_type, const ActionParamsRecipe& p) {
  ByteWriter w;
  switch (in_type >> 8) {
    case 0x01: case 0x02: case 0x03:
      return ActiveActionParams(p.curve, p.flags, p.exceptions);
    case 0x04:
      return PlayActionParams(p.curve, 0, 0);
    case 0x06: case 0x07: case 0x22:
      w.u8(p.curve).raw(ExceptionListRecord(p.exceptions));
      break;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x20: case 0x30:
      w.u8(p.curve).u8(p.meaning).f32(p.base).f32(p.min).f32(p.max).raw(ExceptionListRecord(p.exceptions));
      break;
    case 0x13: case 0x14:
      w.u8(p.curve).u8(p.bypassTransition ? 1 : 0).u8(p.meaning).f32(p.base).f32(p.min).f32(p.max);
      w.raw(ExceptionListRecord(p.exceptions));
      break;
    case 0x12: case 0x19:
      w.u32(p.group).u32(p.syncTarget);
      break;
    case 0x1E:
      w.u8(0).f32(p.base).f32(p.min).f32(p.max).u8(0).raw(ExceptionListRecord(p.exceptions));
      break;
    case 0x31: case 0x32:
      w.u8(p.device ? 1 : 0).u8(p.slot).u32(p.effect).u8(p.shareSet ? 1 : 0).raw(ExceptionListRecord(p.exceptions));
      break;
    case 0x33: case 0x34: case 0x35: case 0x36: case 0x37:
      w.u8(p.bypass ? 1 : 0).u8(p.slot).raw(ExceptionListRecord(p.exceptions));
      break;
    default:  // 0x10, 0x11, 0x1A, 0x1B, 0x1F, 0x21 and kinds outside the table: nothing
      break;
  }
  return w.bytes();
}

Bytes DefaultActionParams(std::uint16_t in_type, const std::vector<ExceptionEntry>& in_ex) {
  ActionParamsRecipe p;
  p.exceptions = in_ex;
  return ActionParamsOf(in_type, p);
}

Bytes ActionRecordOf(const ActionRecipe& s) {
  ByteWriter w;
  w.u32(s.id).u16(s.type).u32(s.target).u8(s.isBus ? 1 : 0);
  w.u8(s.propCountOverride >= 0 ? (std::uint8_t)s.propCountOverride : (std::uint8_t)s.props.size());
  for (const ActionProp& p : s.props) w.u8(p.id);
  for (const ActionProp& p : s.props) w.u32(p.bits);
  w.u8(s.rangeCountOverride >= 0 ? (std::uint8_t)s.rangeCountOverride : (std::uint8_t)s.ranges.size());
  for (const ActionRange& r : s.ranges) w.u8(r.id);
  for (const ActionRange& r : s.ranges) w.u32(r.minBits).u32(r.maxBits);
  w.raw(s.useDefaultParams ? DefaultActionParams(s.type, s.exceptions) : s.params);
  return w.bytes();
}

Bytes EventRecordOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_actions, long long in_countOverride) {
  ByteWriter w;
  w.u32(in_id).varint(in_countOverride >= 0 ? (std::uint32_t)in_countOverride : (std::uint32_t)in_actions.size());
  for (std::uint32_t a : in_actions) w.u32(a);
  return w.bytes();
}

Bytes CutRecord(const Bytes& in_record, size_t in_size) {
  return Bytes(in_record.begin(), in_record.begin() + (in_size < in_record.size() ? in_size : in_record.size()));
}

}  // namespace vxbank
