#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// A 128-bit universally unique identifier.
class OMCORE_API UUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  /// A new random (version 4) identifier.
  static UUID make();
  /// Parses the 36-character form "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", in either case. Anything
  /// else (braces, missing or misplaced hyphens, other lengths, non-hex digits, spaces) gives nothing.
  static std::optional<UUID> fromString(std::string_view text);

  /// The all-zero identifier.
  UUID() = default;
  explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

  /// The upper-case 36-character form.
  std::string uuidString() const;
  const Bytes& bytes() const { return bytes_; }

  friend bool operator==(const UUID&, const UUID&) = default;
  friend auto operator<=>(const UUID&, const UUID&) = default;

 private:
  Bytes bytes_{};
};

}  // namespace omcore

template <>
struct std::hash<omcore::UUID> {
  std::size_t operator()(const omcore::UUID& uuid) const noexcept;
};
