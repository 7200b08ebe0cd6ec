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
      // The reverbs (the matrix reverb's default-length form; levels and gains in dB).
      {"matrixreverb",
       115,
       {{"reverbTime", FieldType::F32, 4.0},         {"hfRatio", FieldType::F32, 2.0},
        {"numberOfDelays", FieldType::U32, 8.0},     {"dryLevel", FieldType::F32, -3.0},
        {"wetLevel", FieldType::F32, -10.0},         {"preDelay", FieldType::F32, 0.0},
        {"processLFE", FieldType::U8, 1.0},          {"delayLengthsMode", FieldType::U32, 0.0}}},
      {"roomverb",
       118,
       {{"decay", FieldType::F32, 1.2},              {"hfDecayRatio", FieldType::F32, 2.25},
        {"diffusion", FieldType::F32, 100.0},        {"width", FieldType::F32, 180.0},
        {"tone1Gain", FieldType::F32, 0.0},          {"tone1Frequency", FieldType::F32, 100.0},
        {"tone1Q", FieldType::F32, 1.0},             {"tone2Gain", FieldType::F32, 0.0},
        {"tone2Frequency", FieldType::F32, 1000.0},  {"tone2Q", FieldType::F32, 1.0},
        {"tone3Gain", FieldType::F32, 0.0},          {"tone3Frequency", FieldType::F32, 10000.0},
        {"tone3Q", FieldType::F32, 1.0},             {"frontGain", FieldType::F32, 0.0},
        {"rearGain", FieldType::F32, 0.0},           {"centerGain", FieldType::F32, 0.0},
        {"lfeGain", FieldType::F32, -96.0},          {"dryGain", FieldType::F32, 0.0},
        {"earlyGain", FieldType::F32, -20.0},        {"lateGain", FieldType::F32, -20.0},
        {"earlyOn", FieldType::U8, 1.0},             {"earlyPattern", FieldType::U32, 23.0},
        {"lateDelay", FieldType::F32, 25.0},         {"earlyTimeScale", FieldType::F32, 0.0},
        {"earlyRearDelay", FieldType::F32, 40.0},    {"longestLine", FieldType::F32, 80.0},
        {"lineRatio", FieldType::F32, 100.0},        {"unitCount", FieldType::U32, 8.0},
        {"toneOn", FieldType::U8, 0.0},              {"tone1Slot", FieldType::U32, 3.0},
        {"tone1Type", FieldType::U32, 0.0},          {"tone2Slot", FieldType::U32, 3.0},
        {"tone2Type", FieldType::U32, 1.0},          {"tone3Slot", FieldType::U32, 3.0},
        {"tone3Type", FieldType::U32, 2.0},          {"inputCenterGain", FieldType::F32, 0.0},
        {"inputLfeGain", FieldType::F32, -96.0},     {"longestLineLow", FieldType::F32, 8.0},
        {"longestLineHigh", FieldType::F32, 50.0},   {"lineJitter", FieldType::F32, 2.0},
        {"lineRatioLow", FieldType::F32, 0.1},       {"lineRatioHigh", FieldType::F32, 0.8},
        {"diffuserStep", FieldType::F32, 66.0},      {"diffuserLongest", FieldType::F32, 15.0},
        {"diffuserJitter", FieldType::F32, 5.0},     {"dcCutoff", FieldType::F32, 40.0},
        {"unitStagger", FieldType::F32, 0.5},        {"unitStaggerJitter", FieldType::F32, 50.0}}},
      {"delay",
       106,
       {{"delayTime", FieldType::F32, 0.5},
        {"feedback", FieldType::F32, 0.0},
        {"wetDryMix", FieldType::F32, 50.0},
        {"outputLevel", FieldType::F32, 0.0},
        {"feedbackEnabled", FieldType::U8, 0.0},
        {"processLFE", FieldType::U8, 1.0}}},
      {"gain", 139, {{"fullbandGain", FieldType::F32, 0.0}, {"lfeGain", FieldType::F32, 0.0}}},
      {"stereodelay",
       135,
       {{"leftInputType", FieldType::U32, 0.0},        {"leftDelayTime", FieldType::F32, 0.5},
        {"leftFeedback", FieldType::F32, -12.0412},     {"leftCrossFeed", FieldType::F32, -12.0412},
        {"rightInputType", FieldType::U32, 0.0},       {"rightDelayTime", FieldType::F32, 0.5},
        {"rightFeedback", FieldType::F32, -12.0412},    {"rightCrossFeed", FieldType::F32, -12.0412},
        {"filterType", FieldType::U32, 0.0},           {"filterGain", FieldType::F32, 1.0},
        {"filterFrequency", FieldType::F32, 1000.0},   {"filterQFactor", FieldType::F32, 1.0},
        {"dryLevel", FieldType::F32, 0.0},             {"wetLevel", FieldType::F32, 0.0},
        {"frontRearBalance", FieldType::F32, 0.0},     {"enableFeedback", FieldType::U8, 0.0},
        {"enableCrossFeed", FieldType::U8, 0.0}}},
      {"tremolo",
       131,
       {{"modDepth", FieldType::F32, 100.0},        {"modFrequency", FieldType::F32, 1.0},
        {"modWaveform", FieldType::U32, 0.0},       {"modSmoothing", FieldType::F32, 0.0},
        {"modPWM", FieldType::F32, 50.0},           {"modPhaseOffset", FieldType::F32, 0.0},
        {"modPhaseMode", FieldType::U32, 0.0},      {"modPhaseSpread", FieldType::F32, 0.0},
        {"outputGain", FieldType::F32, 0.0},        {"processCenter", FieldType::U8, 1.0},
        {"processLFE", FieldType::U8, 1.0}}},
      {"flanger",
       125,
       {{"delayTime", FieldType::F32, 3.0},         {"blend", FieldType::F32, 0.0},
        {"feedForward", FieldType::F32, 0.0},       {"feedback", FieldType::F32, 0.0},
        {"modDepth", FieldType::F32, 50.0},         {"modFrequency", FieldType::F32, 1.0},
        {"modWaveform", FieldType::U32, 0.0},       {"modSmoothing", FieldType::F32, 0.0},
        {"modPWM", FieldType::F32, 50.0},           {"modPhaseOffset", FieldType::F32, 0.0},
        {"modPhaseMode", FieldType::U32, 0.0},      {"modPhaseSpread", FieldType::F32, 0.0},
        {"outputGain", FieldType::F32, 0.0},        {"wetDryMix", FieldType::F32, 100.0},
        {"enableLFO", FieldType::U8, 1.0},          {"processCenter", FieldType::U8, 0.0},
        {"processLFE", FieldType::U8, 0.0}}},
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
