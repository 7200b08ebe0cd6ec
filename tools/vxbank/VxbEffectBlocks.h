// The packed parameter blocks of the engine's built-in effects, written from named fields: each
// effect's fields in its block order, with their widths and defaults, so that a recipe names
// values ("fullbandGain": -6) instead of spelling bytes. Fields a recipe leaves out take their
// defaults; an unknown effect or field is an error (std::runtime_error).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vxbank/VxbBytes.h"

namespace vxbank {

// The merged plug-in ID of a built-in effect named as a recipe names it ("gain").
std::uint32_t BuiltInEffectPluginID(const std::string& in_effect);
// The effect's packed block, every field little-endian in block order.
Bytes BuiltInEffectBlock(const std::string& in_effect, const std::map<std::string, double>& in_fields);

}  // namespace vxbank
