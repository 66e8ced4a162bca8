#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "omcore/platform/Export.h"

namespace omcore {

namespace detail {

template <class E>
concept ScopedEnum = std::is_enum_v<E> && !std::is_convertible_v<E, std::underlying_type_t<E>>;

/// The compiler's own spelling of `V` inside this function's signature: "... [with auto V =
/// omcore::NetworkError::timeout; ...]" (GCC) or "... [V = omcore::NetworkError::timeout]" (Clang).
/// A value that names no enumerator is spelled as a cast, "(omcore::NetworkError)7".
template <auto V>
constexpr std::string_view signatureOf() noexcept {
  return __PRETTY_FUNCTION__;
}

/// The enumerator's own name out of `signatureOf<V>()`, or "" when `V` names none.
constexpr std::string_view enumeratorName(std::string_view signature) noexcept {
  const std::size_t marker = signature.find("V = ");
  if (marker == std::string_view::npos) return {};
  const std::size_t start = marker + 4;
  const std::size_t end = signature.find_first_of(";]", start);
  if (end == std::string_view::npos) return {};
  const std::string_view spelled = signature.substr(start, end - start);
  if (spelled.empty() || spelled.front() == '(') return {};
  const std::size_t scope = spelled.rfind("::");
  return scope == std::string_view::npos ? spelled : spelled.substr(scope + 2);
}

/// Enumerators are looked for among the values 0 ..< maxCases: every case list of the library
/// starts at 0 and is far shorter.
inline constexpr std::size_t maxCases = 64;

template <auto V>
struct EnumeratorText {
  static constexpr std::string_view name = enumeratorName(signatureOf<V>());
  static constexpr auto text = [] {
    std::array<char, name.size() + 1> characters{};
    for (std::size_t i = 0; i < name.size(); ++i) characters[i] = name[i];
    return characters;
  }();
};

template <class E, std::size_t... I>
constexpr std::array<const char*, sizeof...(I)> caseNameTable(std::index_sequence<I...>) noexcept {
  return {(EnumeratorText<static_cast<E>(I)>::name.empty() ? nullptr
                                                           : EnumeratorText<static_cast<E>(I)>::text.data())...};
}

/// The name of every value 0 ..< maxCases of `E`, nullptr where the value names no enumerator.
template <ScopedEnum E>
OMCORE_HIDDEN inline constexpr auto caseNames = caseNameTable<E>(std::make_index_sequence<maxCases>{});

template <class E, std::size_t... I>
constexpr std::array<bool, sizeof...(I)> namedTable(std::index_sequence<I...>) noexcept {
  return {!EnumeratorText<static_cast<E>(I)>::name.empty()...};
}

/// Whether each value 0 ..< maxCases of `E` names an enumerator. Callers test this table, not the
/// name table's pointers: comparing a static object's address is not a constant expression under
/// the undefined-behaviour sanitizer.
template <ScopedEnum E>
OMCORE_HIDDEN inline constexpr auto caseIsNamed = namedTable<E>(std::make_index_sequence<maxCases>{});

template <ScopedEnum E>
constexpr std::size_t countCases() noexcept {
  std::size_t count = 0;
  while (count < maxCases && caseIsNamed<E>[count]) ++count;
  return count;
}

/// Whether `E` declares exactly `count` cases: the values 0 ..< count all name an enumerator and
/// `count` names none, which is `caseCount<E> == count`. It reads only those count + 1 names, where
/// `caseCount` reads all `maxCases`: `TaggedUnion::kind()` makes this check in every file that
/// calls it, so it must stay cheap.
template <ScopedEnum E, std::size_t... I>
constexpr bool namesExactly(std::index_sequence<I...>) noexcept {
  constexpr std::size_t count = sizeof...(I);
  if constexpr (count > maxCases) {
    return false;
  } else if constexpr (count == maxCases) {
    return (!EnumeratorText<static_cast<E>(I)>::name.empty() && ...);
  } else {
    return (!EnumeratorText<static_cast<E>(I)>::name.empty() && ...) &&
           EnumeratorText<static_cast<E>(count)>::name.empty();
  }
}

template <ScopedEnum E, std::size_t count>
inline constexpr bool hasExactlyCases = namesExactly<E>(std::make_index_sequence<count>{});

}  // namespace detail

/// How many cases `E` declares, counted from 0 up to the first value that names none.
template <detail::ScopedEnum E>
inline constexpr std::size_t caseCount = detail::countCases<E>();

/// The name of a case as declared ("invalidJSON", "networkError"), for descriptions and logs; "?"
/// for a value that names no case. One function for every case enum of the library: the names come
/// from the declarations themselves, so there is no list of names to keep in step with them.
template <detail::ScopedEnum E>
constexpr const char* caseName(E value) noexcept {
  using Underlying = std::underlying_type_t<E>;
  const auto index = static_cast<Underlying>(value);
  if constexpr (std::is_signed_v<Underlying>) {
    if (index < 0) return "?";
  }
  if (static_cast<std::size_t>(index) >= detail::maxCases) return "?";
  const auto slot = static_cast<std::size_t>(index);
  return detail::caseIsNamed<E>[slot] ? detail::caseNames<E>[slot] : "?";
}

/// The shared part of a value that holds exactly one of several cases, some carrying a payload (the
/// error kinds with payloads, for one). The value type `Self` declares, in this order:
///
///     struct FormError : TaggedUnion<FormError> {
///       enum class Case { formClosed, ..., invalidData };      // every case, in order
///       struct FormClosedCase { std::string text; ... };       // a payload type per case
///       std::variant<FormClosedCase, ..., InvalidDataCase> value;  // the payloads, in the same order
///       static FormError formClosed(std::string text);        // one factory per case
///     };
///
/// and gets `kind()` (the case held), `getIf<Case::x>()` (its payload, or nullptr) and equality of
/// the base part (there is none), so `friend bool operator==(const Self&, const Self&) = default`
/// compares case and payload. Payload types may repeat (the variant index tells the cases apart).
/// An aggregate with a base is initialised base first: factories build `Self{{}, payload}`.
template <class Self>
struct TaggedUnion {
  /// The case held.
  constexpr auto kind() const noexcept {
    using Case = typename Self::Case;
    static_assert(detail::hasExactlyCases<Case, std::variant_size_v<decltype(Self::value)>>,
                  "one payload type per case, in the order of the cases");
    return static_cast<Case>(self().value.index());
  }

  /// The payload of case `C`, or nullptr when another case is held.
  template <auto C>
  constexpr const auto* getIf() const noexcept {
    static_assert(std::is_same_v<decltype(C), typename Self::Case>, "getIf takes a case of this type's Case");
    return std::get_if<static_cast<std::size_t>(C)>(&self().value);
  }

  friend constexpr bool operator==(const TaggedUnion&, const TaggedUnion&) noexcept = default;

 private:
  constexpr const Self& self() const noexcept { return static_cast<const Self&>(*this); }
};

}  // namespace omcore
