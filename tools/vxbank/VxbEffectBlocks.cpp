#include "vxbank/VxbEffectBlocks.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace vxbank {
namespace {

enum class FieldType { F32, U32, U8 };

struct Field {
  const char* name;
  FieldType type;
  double defaultValue;
};

struct BuiltInEffect {
  const char* name;
  std::uint32_t pluginID;  // company 0
  std::vector<Field> fields;  // in block order
};

const std::vector<BuiltInEffect>& Effects() {
  static const std::vector<BuiltInEffect> s_effects = {
      {"delay",
       106,
       {{"delayTime", FieldType::F32, 0.5},
        {"feedback", FieldType::F32, 0.0},
        {"wetDryMix", FieldType::F32, 50.0},
        {"outputLevel", FieldType::F32, 0.0},
        {"feedbackEnabled", FieldType::U8, 0.0},
        {"processLFE", FieldType::U8, 1.0}}},
      {"gain", 139, {{"fullbandGain", FieldType::F32, 0.0}, {"lfeGain", FieldType::F32, 0.0}}},
  };
  return s_effects;
}

const BuiltInEffect& Find(const std::string& in_effect) {
  for (const BuiltInEffect& e : Effects())
    if (in_effect == e.name) return e;
  throw std::runtime_error("unknown built-in effect \"" + in_effect + "\"");
}

void Append(Bytes& io_out, const void* in_p, size_t in_n) {
  const std::uint8_t* p = static_cast<const std::uint8_t*>(in_p);
  io_out.insert(io_out.end(), p, p + in_n);  // little-endian host
}

}  // namespace

std::uint32_t BuiltInEffectPluginID(const std::string& in_effect) {
  return (Find(in_effect).pluginID << 16) + 3;  // company 0, type effect
}

Bytes BuiltInEffectBlock(const std::string& in_effect, const std::map<std::string, double>& in_fields) {
  const BuiltInEffect& e = Find(in_effect);
  for (const auto& kv : in_fields) {
    bool bKnown = false;
    for (const Field& f : e.fields) bKnown = bKnown || kv.first == f.name;
    if (!bKnown) throw std::runtime_error("the " + in_effect + " effect has no field \"" + kv.first + "\"");
  }
  Bytes out;
  for (const Field& f : e.fields) {
    const auto it = in_fields.find(f.name);
    const double v = it == in_fields.end() ? f.defaultValue : it->second;
    switch (f.type) {
      case FieldType::F32: {
        const float x = (float)v;
        Append(out, &x, 4);
        break;
      }
      case FieldType::U32: {
        const std::uint32_t x = (std::uint32_t)v;
        Append(out, &x, 4);
        break;
      }
      case FieldType::U8: {
        const std::uint8_t x = (std::uint8_t)v;
        Append(out, &x, 1);
        break;
      }
    }
  }
  return out;
}

}  // namespace vxbank
