// Integer fields of a JSON recipe read as integers only when they fit: the JSON library casts a
// floating-point number (1e64, NaN) or a negative one to the integer type asked for, which wraps
// (-8000 read as a rate is 4,294,959,296) or is undefined outside that type's range. Included by
// the command line after the JSON library: a recipe whose integer field is such a number is
// refused with an error (std::out_of_range) naming the field, as a malformed one.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace vxbank {

// The key of the last lookup in a recipe object: the field whose value is read next, which a
// number's range error names (set by the recipe's objects, VxbRecipeJson.h).
inline std::string& LastRecipeKey() {
  static std::string s_key;
  return s_key;
}

// What every range check of the recipe says: the field, its value and the values it takes.
template <class TValue, class TBound>
std::string OutOfRangeMessage(const TValue& in_value, const TBound& in_lo, const TBound& in_hi) {
  std::ostringstream s;
  s << "'" << LastRecipeKey() << "' is " << in_value << ", which does not fit: it takes " << +in_lo << " to " << +in_hi;
  return s.str();
}

}  // namespace vxbank

namespace nlohmann {

template <typename T>
struct adl_serializer<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  template <typename BasicJsonType>
  static void from_json(const BasicJsonType& j, T& val) {
    using Limits = std::numeric_limits<T>;
    bool bFits = true;
    if (j.is_number_float()) {
      const double d = j.template get_ref<const typename BasicJsonType::number_float_t&>();
      // The cast drops the fraction: what must fit is the value without it.
      const double lo = (double)Limits::min() - 1.0, hi = (double)Limits::max() + 1.0;
      bFits = d > lo && d < hi;
    } else if (j.is_number_unsigned()) {
      bFits = j.template get_ref<const typename BasicJsonType::number_unsigned_t&>() <= (std::uint64_t)Limits::max();
    } else if (j.is_number_integer()) {
      const std::int64_t i = j.template get_ref<const typename BasicJsonType::number_integer_t&>();
      bFits = i < 0 ? Limits::is_signed && i >= (std::int64_t)Limits::min() : (std::uint64_t)i <= (std::uint64_t)Limits::max();
    }
    if (!bFits) throw std::out_of_range(vxbank::OutOfRangeMessage(j.dump(), Limits::min(), Limits::max()));
    ::nlohmann::detail::get_arithmetic_value(j, val);
  }
  template <typename BasicJsonType, typename TargetType = T>
  static void to_json(BasicJsonType& j, TargetType&& val) {
    ::nlohmann::to_json(j, std::forward<TargetType>(val));
  }
};

// A number read into a float must fit one: past its largest the conversion is undefined (1e300
// would be read as anything).
template <>
struct adl_serializer<float, void> {
  template <typename BasicJsonType>
  static void from_json(const BasicJsonType& j, float& val) {
    double d = 0.0;
    ::nlohmann::detail::get_arithmetic_value(j, d);
    const double kMax = (double)std::numeric_limits<float>::max();
    if (!(d >= -kMax && d <= kMax)) throw std::out_of_range(vxbank::OutOfRangeMessage(j.dump(), -kMax, kMax));
    val = (float)d;
  }
  template <typename BasicJsonType>
  static void to_json(BasicJsonType& j, float val) {
    ::nlohmann::to_json(j, val);
  }
};

}  // namespace nlohmann
