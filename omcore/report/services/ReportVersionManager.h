#pragma once

#include <compare>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The report interface version the library speaks, sent as "omversion", and the feature gates
/// derived from it. A gate passes when the version is not ordered before the feature's minimum
/// version in numeric text order (runs of digits compare as numbers, so "2.10" ranks above "2.4").
struct OMCORE_API ReportVersionManager {
  /// "2.4".
  static std::string_view version() noexcept;

  /// Minimum "2.4": record values are shown with the columns' number formats.
  static bool supportNumberFormatting() noexcept;
  /// The negation of `supportNumberFormatting()`.
  static bool supportCurrencyRawDataParsing() noexcept;
  /// Minimum "2.2": offline downloads page by record cursor.
  static bool supportsOfflineCursorFetch() noexcept;
  /// Minimum "2.3".
  static bool supportAutoFilterSeperation() noexcept;
  /// Minimum "2.4".
  static bool supportUDServerDownload() noexcept;

  /// Whether `version` is not ordered before `minimum` in numeric text order.
  static bool passes(std::string_view version, std::string_view minimum) noexcept;
};

/// Numeric text order: texts are compared character by character, except that where both hold a
/// run of ASCII digits the runs compare as numbers (leading zeros aside). "2.4" < "2.10".
OMCORE_API std::strong_ordering compareNumerically(std::string_view a, std::string_view b) noexcept;

}  // namespace omcore
