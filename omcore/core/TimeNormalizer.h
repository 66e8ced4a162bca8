#pragma once

#include <string>
#include <string_view>

#include "omcore/core/DateTimeFormatProperties.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Rewrites a time or date-time text that arrives from a workflow or a stored draft into the
/// display pattern of the field that receives it.
class OMCORE_API TimeNormalizer {
 public:
  TimeNormalizer() = delete;

  /// What the normaliser needs to know of the field that receives the text: a time alone, or the
  /// field's date followed by a time. A form maps its field kinds onto these two (a date-time field
  /// to `dateTime`, every other kind to `time`).
  enum class FieldKind { time, dateTime };

  /// Reads `value` in the first of "HH:mm:ss", "HH:mm", "hh:mm:ss a" and "hh:mm a" that reads
  /// the whole text (each after `properties.dateFormat` and one space for a `FieldKind::dateTime`
  /// field) and writes it in the field's pattern: "HH:mm:ss", "HH:mm", "hh:mm:ss a" or "hh:mm a"
  /// by `properties.is24HourFormat` and `showSeconds`, with the same date prefix. Markers are "AM"
  /// and "PM", the locale "en", the time zone local time; two-digit years in a date pattern with
  /// two "y" letters fall into the hundred years from 1 January of (this year − 79). A text no
  /// pattern reads comes back unchanged. Never fails.
  static std::string normalize(std::string_view value, FieldKind type, const DateTimeFormatProperties& properties,
                               bool showSeconds);
};

}  // namespace omcore
