// What the web build's standard library lacks of what the project uses,
// included before every C++ file of the web build (cmake/emscripten.cmake).
// The libc++ of Debian's emscripten (libc++ 13) has the ranges' concepts and
// access but none of their algorithms, no std::to_chars or std::from_chars of
// a double, and no std::make_unique_for_overwrite. A library that has them
// gets nothing from here.
#pragma once

#include <version>

#if defined(__cplusplus) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <charconv>
#include <cstring>

#include "double_text.h"

namespace std {

// The shortest text that reads back as `value` (see double_text.h).
inline to_chars_result to_chars(char* first, char* last, double value) {
  const string text = crg::web_compat::ShortestDecimal(value);
  if (last - first < static_cast<ptrdiff_t>(text.size())) return {last, errc::value_too_large};
  memcpy(first, text.data(), text.size());
  return {first + text.size(), errc{}};
}

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  size_t used = 0;
  const bool inRange = crg::web_compat::ReadDecimal(string_view(first, last - first), value, used);
  if (used == 0) return {first, errc::invalid_argument};
  return {first + used, inRange ? errc{} : errc::result_out_of_range};
}

}  // namespace std
#endif

// std::make_unique_for_overwrite (libc++ 16 has it).
#if defined(__cplusplus) && __cplusplus >= 202002L && defined(_LIBCPP_VERSION) && \
    !defined(__cpp_lib_smart_ptr_for_overwrite)
#include <memory>
#include <type_traits>

namespace std {

template <class T>
  requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
  return unique_ptr<T>(new T);
}

template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t count) {
  return unique_ptr<T>(new remove_extent_t<T>[count]);
}

}  // namespace std
#endif

// The std::ranges algorithms that the project uses: each calls the iterator
// algorithm of the same name, with the projection applied.
#if defined(__cplusplus) && __cplusplus >= 202002L && !defined(__cpp_lib_ranges)
#include <algorithm>
#include <functional>
#include <iterator>
#include <ranges>

namespace std::ranges {
namespace crg_web {

struct AnyOf {
  template <class Range, class Predicate, class Projection = identity>
  constexpr bool operator()(Range&& range, Predicate predicate, Projection projection = {}) const {
    for (auto&& element : range) {
      if (std::invoke(predicate, std::invoke(projection, element))) return true;
    }
    return false;
  }
};

struct AllOf {
  template <class Range, class Predicate, class Projection = identity>
  constexpr bool operator()(Range&& range, Predicate predicate, Projection projection = {}) const {
    return !AnyOf{}(range, [&](auto&& value) { return !std::invoke(predicate, value); },
                    projection);
  }
};

struct NoneOf {
  template <class Range, class Predicate, class Projection = identity>
  constexpr bool operator()(Range&& range, Predicate predicate, Projection projection = {}) const {
    return !AnyOf{}(range, predicate, projection);
  }
};

struct Find {
  template <class Range, class Value, class Projection = identity>
  constexpr auto operator()(Range&& range, const Value& value, Projection projection = {}) const {
    auto it = ranges::begin(range);
    for (const auto end = ranges::end(range); it != end; ++it) {
      if (std::invoke(projection, *it) == value) break;
    }
    return it;
  }
};

struct Sort {
  template <class Range, class Compare = ranges::less, class Projection = identity>
  constexpr auto operator()(Range&& range, Compare compare = {}, Projection projection = {}) const {
    std::sort(ranges::begin(range), ranges::end(range), [&](auto&& a, auto&& b) {
      return std::invoke(compare, std::invoke(projection, a), std::invoke(projection, b));
    });
    return ranges::end(range);
  }
};

struct Equal {
  template <class Range1, class Range2, class Predicate = ranges::equal_to>
  constexpr bool operator()(Range1&& a, Range2&& b, Predicate predicate = {}) const {
    return std::equal(ranges::begin(a), ranges::end(a), ranges::begin(b), ranges::end(b),
                      [&](auto&& x, auto&& y) { return std::invoke(predicate, x, y); });
  }
};

}  // namespace crg_web

inline constexpr crg_web::AnyOf any_of{};
inline constexpr crg_web::AllOf all_of{};
inline constexpr crg_web::NoneOf none_of{};
inline constexpr crg_web::Find find{};
inline constexpr crg_web::Sort sort{};
inline constexpr crg_web::Equal equal{};

}  // namespace std::ranges
#endif
