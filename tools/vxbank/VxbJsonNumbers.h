// Integer fields of a JSON recipe read as integers only when they fit: the JSON library casts a
// floating-point number (1e64, NaN) to the integer type asked for, which is undefined for a value
// outside that type's range. Included by the command line after the JSON library: a recipe whose
// integer field is such a number is refused with an error (std::out_of_range), as a malformed one.
#pragma once

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace nlohmann {

template <typename T>
struct adl_serializer<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  template <typename BasicJsonType>
  static void from_json(const BasicJsonType& j, T& val) {
    if (j.is_number_float()) {
      const double d = j.template get_ref<const typename BasicJsonType::number_float_t&>();
      // The cast drops the fraction: what must fit is the value without it.
      const double lo = (double)std::numeric_limits<T>::min() - 1.0, hi = (double)std::numeric_limits<T>::max() + 1.0;
      if (!(d > lo && d < hi)) throw std::out_of_range("number " + j.dump() + " does not fit its integer field");
    }
    ::nlohmann::detail::get_arithmetic_value(j, val);
  }
  template <typename BasicJsonType, typename TargetType = T>
  static void to_json(BasicJsonType& j, TargetType&& val) {
    ::nlohmann::to_json(j, std::forward<TargetType>(val));
  }
};

}  // namespace nlohmann
