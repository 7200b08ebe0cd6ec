#include "vxbank/VxbEffectBlocks.h"

#include <cstring>
#include <deque>
#include <string>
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

// Three equaliser bands of 17 bytes each, named <prefix>0Kind … <prefix>2On.
std::vector<Field> EqBands(const char* in_prefix, const double (&in_kinds)[3], const double (&in_freqs)[3], double in_q,
                           double in_on) {
  static std::deque<std::string> s_names;  // the fields keep pointers into these (stable in a deque)
  std::vector<Field> out;
  for (int b = 0; b < 3; ++b) {
    const char* suffixes[] = {"Kind", "Gain", "Frequency", "Q", "On"};
    for (const char* suffix : suffixes) s_names.push_back(in_prefix + std::to_string(b) + suffix);
  }
  for (int b = 0; b < 3; ++b) {
    const size_t base = s_names.size() - 15 + 5 * b;
    out.push_back({s_names[base].c_str(), FieldType::U32, in_kinds[b]});
    out.push_back({s_names[base + 1].c_str(), FieldType::F32, 0.0});
    out.push_back({s_names[base + 2].c_str(), FieldType::F32, in_freqs[b]});
    out.push_back({s_names[base + 3].c_str(), FieldType::F32, in_q});
    out.push_back({s_names[base + 4].c_str(), FieldType::U8, in_on});
  }
  return out;
}

std::vector<Field> Concat(std::vector<Field> in_a, const std::vector<Field>& in_b) {
  in_a.insert(in_a.end(), in_b.begin(), in_b.end());
  return in_a;
}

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
      {"parametricEQ", 105,
       Concat(EqBands("band", {4, 6, 5}, {120, 2000, 5000}, 5.0, 1.0),
              {{"outputLevel", FieldType::F32, 0.0}, {"processLFE", FieldType::U8, 1.0}})},
      {"guitarDistortion", 126,
       Concat(Concat(EqBands("pre", {0, 0, 0}, {1000, 1000, 1000}, 1.0, 0.0),
                     EqBands("post", {0, 0, 0}, {1000, 1000, 1000}, 1.0, 0.0)),
              {{"distortionType", FieldType::U32, 0.0},
               {"drive", FieldType::F32, 50.0},
               {"tone", FieldType::F32, 50.0},
               {"rectification", FieldType::F32, 0.0},
               {"outputLevel", FieldType::F32, 0.0},
               {"wetDryMix", FieldType::F32, 100.0}})},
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
