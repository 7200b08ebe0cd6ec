// One untrusted JSON recipe through the bank writer's command line logic: each bank built to bytes
// and each loose media made, as `vxbank build` does, without writing files. The command line's
// own source is compiled in here (its entry renamed), so the fuzzer runs exactly its code; its
// exceptions are how it refuses a recipe (it prints them and exits 1). Shared by the recipe fuzz
// target and the test that replays its corpus.
#pragma once

#include <cstdint>
#include <string>

#define main vxbank_command_line_main
#include "tools/vxbank/main.cpp"
#undef main

namespace vxfuzz {

// Recipes that name a file on this machine or ask for more than a few megabytes are the tool doing
// as told, not input it parses: skipped. So are recipes nested deeper than any recipe is written.
inline bool RecipeBounded(const json& in_j, int in_iDepth = 0) {
  if (in_iDepth > 32) return false;
  if (in_j.is_object()) {
    if (in_j.contains("file")) return false;
    for (const char* key : {"size", "cut", "offset"}) {
      auto it = in_j.find(key);
      if (it != in_j.end() && it->is_number() && !(it->get<double>() >= 0 && it->get<double>() <= (1 << 20))) return false;
    }
    const auto seconds = in_j.find("seconds"), rate = in_j.find("rate");
    const double s = seconds != in_j.end() && seconds->is_number() ? seconds->get<double>() : 1.0;
    const double r = rate != in_j.end() && rate->is_number() ? rate->get<double>() : 48000.0;
    if (!(s * r <= (1 << 20))) return false;
  }
  if (in_j.is_structured())
    for (const json& v : in_j)
      if (!RecipeBounded(v, in_iDepth + 1)) return false;
  return true;
}

inline void RecipeOne(const uint8_t* in_data, size_t in_size) {
  try {
    const json recipe = json::parse(in_data, in_data + in_size);
    if (!RecipeBounded(recipe)) return;
    g_recipeDir = std::filesystem::path();
    size_t total = 0;
    for (const json& b : recipe.value("banks", json::array())) total += BuildBank(b).size();
    for (const json& m : recipe.value("media", json::array())) total += MediaData(m).size();
    CheckKeys(recipe);
    (void)total;
  } catch (const std::exception&) {
    // Refused, as the command line refuses it.
  }
}

}  // namespace vxfuzz
