#pragma once
// The names of an enumeration without data, on their own so that a small header can give its
// enumeration a saved form without the whole notation. Specialise at global scope:
//
//   template <> struct vantel_core::notation::EnumNames<PortFlow> {
//       static constexpr std::string_view name = "PortFlow";          // for error sentences
//       static constexpr std::array<std::string_view, 2> variants{"Forward", "Reversed"};
//   };                                             // names in the order of the enumerators 0..N-1
#include <array>
#include <string_view>

namespace vantel_core::notation {

template <class E>
struct EnumNames {};

}  // namespace vantel_core::notation
