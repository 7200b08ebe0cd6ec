// Readers of the game objects' monitor items (registration 12, environment 22, listeners 23,
// obstruction and occlusion 24) and of the parameter-delta records the registry and the voices
// write, from copied bytes, by the offsets of the wire format (written here, not taken from the
// engine's writers). Each reader checks the item's own sizes and fails the test on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vxtest {
namespace objitems {

typedef std::vector<std::uint8_t> Bytes;

template <class T>
T At(const Bytes& in_b, size_t in_offset) {
  T v{};
  EXPECT_LE(in_offset + sizeof(T), in_b.size()) << "read past the item";
  if (in_offset + sizeof(T) <= in_b.size()) std::memcpy(&v, in_b.data() + in_offset, sizeof(T));
  return v;
}

// Type 12: game object, flags (bit 0 registered, 1 explicit solo, 2 implicit solo, 3 mute, 4 name).
struct Registration {
  std::uint64_t gameObj;
  std::uint8_t flags;
  std::string name;
};
inline Registration ReadRegistration(const Bytes& in_item) {
  Registration r{};
  r.gameObj = At<std::uint64_t>(in_item, 4);
  r.flags = At<std::uint8_t>(in_item, 12);
  const std::uint16_t len = At<std::uint16_t>(in_item, 14);
  EXPECT_EQ(16u + len, in_item.size());
  if (16u + len <= in_item.size()) r.name.assign(in_item.begin() + 16, in_item.begin() + 16 + len);
  return r;
}

// Type 22.
struct EnvEntry {
  std::uint64_t listener;
  std::uint32_t auxBus;
  float gain;
  std::uint32_t kind;
};
struct EnvRecord {
  std::uint64_t gameObj;
  std::vector<EnvEntry> entries;
};
inline std::vector<EnvRecord> ReadEnvironment(const Bytes& in_item) {
  std::vector<EnvRecord> out;
  const std::uint32_t n = At<std::uint32_t>(in_item, 4), total = At<std::uint32_t>(in_item, 8);
  EXPECT_EQ(12u + 12u * n + 20u * total, in_item.size());
  size_t o = 12;
  std::uint32_t counted = 0;
  for (std::uint32_t i = 0; i < n && o + 12 <= in_item.size(); ++i) {
    EnvRecord r;
    r.gameObj = At<std::uint64_t>(in_item, o);
    const std::uint32_t m = At<std::uint32_t>(in_item, o + 8);
    o += 12;
    for (std::uint32_t e = 0; e < m && o + 20 <= in_item.size(); ++e, o += 20)
      r.entries.push_back({At<std::uint64_t>(in_item, o), At<std::uint32_t>(in_item, o + 8), At<float>(in_item, o + 12),
                           At<std::uint32_t>(in_item, o + 16)});
    counted += m;
    out.push_back(r);
  }
  EXPECT_EQ(total, counted);
  EXPECT_EQ(o, in_item.size());
  return out;
}

// Type 23.
struct ListenerRecord {
  std::uint64_t listener;
  std::uint64_t probe;
  std::uint32_t config;
  std::uint8_t spatialized;
};
struct EmitterRecord {
  std::uint64_t emitter;
  std::vector<std::uint64_t> listeners;
};
struct ListenerStats {
  std::vector<ListenerRecord> listeners;
  std::vector<EmitterRecord> emitters;
  std::vector<float> gains;
};
inline ListenerStats ReadListenerStats(const Bytes& in_item) {
  ListenerStats s;
  const std::uint32_t size = At<std::uint32_t>(in_item, 4);
  const std::uint16_t e = At<std::uint16_t>(in_item, 8), t = At<std::uint16_t>(in_item, 10), g = At<std::uint16_t>(in_item, 12),
                      l = At<std::uint16_t>(in_item, 14);
  EXPECT_EQ(12u + 24u * l + 12u * e + 8u * t + 4u * g, size);
  EXPECT_EQ(size + 4u, in_item.size());
  size_t o = 16;
  for (std::uint16_t i = 0; i < l; ++i, o += 24)
    s.listeners.push_back({At<std::uint64_t>(in_item, o), At<std::uint64_t>(in_item, o + 8), At<std::uint32_t>(in_item, o + 16),
                           At<std::uint8_t>(in_item, o + 20)});
  std::uint32_t ids = 0;
  for (std::uint16_t i = 0; i < e; ++i) {
    EmitterRecord r;
    r.emitter = At<std::uint64_t>(in_item, o);
    const std::uint16_t n = At<std::uint16_t>(in_item, o + 8);
    o += 12;
    for (std::uint16_t k = 0; k < n; ++k, o += 8) r.listeners.push_back(At<std::uint64_t>(in_item, o));
    ids += n;
    s.emitters.push_back(r);
  }
  EXPECT_EQ(t, ids);
  for (std::uint16_t i = 0; i < g; ++i, o += 4) s.gains.push_back(At<float>(in_item, o));
  EXPECT_EQ(o, in_item.size());
  return s;
}

// Type 24.
struct RayRecord {
  std::uint64_t emitter, listener;
  std::uint32_t rayID;
  float obstruction, occlusion, diffraction, transmissionLoss, spread, aperture;
};
inline std::vector<RayRecord> ReadObsOcc(const Bytes& in_item) {
  const std::uint32_t n = At<std::uint32_t>(in_item, 4);
  EXPECT_EQ(8u + 44u * n, in_item.size());
  std::vector<RayRecord> out;
  for (size_t i = 0, o = 8; i < n && o + 44 <= in_item.size(); ++i, o += 44)
    out.push_back({At<std::uint64_t>(in_item, o), At<std::uint64_t>(in_item, o + 8), At<std::uint32_t>(in_item, o + 16),
                   At<float>(in_item, o + 20), At<float>(in_item, o + 24), At<float>(in_item, o + 28), At<float>(in_item, o + 32),
                   At<float>(in_item, o + 36), At<float>(in_item, o + 40)});
  return out;
}

// ---- Parameter-delta records ----

// The record inside a type-56 item: byte count at offset 4, the record from 8.
inline Bytes DeltaRecordOfItem(const Bytes& in_item) {
  const std::uint32_t n = At<std::uint32_t>(in_item, 4);
  EXPECT_EQ(8u + n, in_item.size());
  return Bytes(in_item.begin() + 8, in_item.begin() + 8 + std::min<size_t>(n, in_item.size() - 8));
}

// The records of the type-56 items among a sink's items.
inline std::vector<Bytes> DeltaRecordsOf(const std::vector<Bytes>& in_items) {
  std::vector<Bytes> out;
  for (const Bytes& item : in_items)
    if (!item.empty() && item[0] == 56) out.push_back(DeltaRecordOfItem(item));
  return out;
}

// A 24-bit float: the three high bytes of the float's little-endian form, the lowest zero.
inline float Float24(const Bytes& in_b, size_t in_offset) {
  std::uint8_t four[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) four[i + 1] = At<std::uint8_t>(in_b, in_offset + i);
  float f;
  std::memcpy(&f, four, 4);
  return f;
}

// Record 2: emitter, reason, property, then (listener, value) entries of 11 bytes.
struct EmitterListenerRecord {
  std::uint64_t emitter;
  std::uint8_t reason, property;
  std::vector<std::pair<std::uint64_t, float>> entries;
};
inline EmitterListenerRecord ReadEmitterListener(const Bytes& in_r) {
  EmitterListenerRecord r{};
  EXPECT_EQ(2u, At<std::uint8_t>(in_r, 0));
  r.emitter = At<std::uint64_t>(in_r, 1);
  r.reason = At<std::uint8_t>(in_r, 9);
  r.property = At<std::uint8_t>(in_r, 10);
  EXPECT_EQ(0u, (in_r.size() - 11) % 11) << "whole entries";
  for (size_t o = 11; o + 11 <= in_r.size(); o += 11) r.entries.push_back({At<std::uint64_t>(in_r, o), Float24(in_r, o + 8)});
  return r;
}

// Record 40: game object, is-listener flag.
struct DestroyedRecord {
  std::uint64_t gameObj;
  std::uint8_t isListener;
};
inline DestroyedRecord ReadDestroyed(const Bytes& in_r) {
  EXPECT_EQ(10u, in_r.size());
  EXPECT_EQ(40u, At<std::uint8_t>(in_r, 0));
  return {At<std::uint64_t>(in_r, 1), At<std::uint8_t>(in_r, 9)};
}

// An update brace's header: kind, reason (2 bytes).
constexpr size_t kUpdateHeaderSize = 2;
struct UpdateHeader {
  std::uint8_t kind;
  std::uint8_t reason;
};
inline UpdateHeader ReadUpdateHeader(const Bytes& in_r) { return {At<std::uint8_t>(in_r, 0), At<std::uint8_t>(in_r, 1)}; }

// A voice's current value of a property: pipeline, source, property, value (13 bytes).
struct UpdateEntry {
  std::uint32_t pipeline, source;
  std::uint8_t property;
  float value;
};
inline UpdateEntry ReadUpdateEntry(const Bytes& in_r, size_t in_offset) {
  return {At<std::uint32_t>(in_r, in_offset), At<std::uint32_t>(in_r, in_offset + 4), At<std::uint8_t>(in_r, in_offset + 8),
          At<float>(in_r, in_offset + 9)};
}

// A property delta: type, property, value, source object (10 bytes).
struct PropertyDelta {
  std::uint8_t type, property;
  float value;
  std::uint32_t source;
};
inline PropertyDelta ReadPropertyDelta(const Bytes& in_r, size_t in_offset) {
  return {At<std::uint8_t>(in_r, in_offset), At<std::uint8_t>(in_r, in_offset + 1), At<float>(in_r, in_offset + 2),
          At<std::uint32_t>(in_r, in_offset + 6)};
}

}  // namespace objitems
}  // namespace vxtest
