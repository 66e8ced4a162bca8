#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"
#include "omcore/platform/Locale.h"
#include "omcore/core/TimeZone.h"

namespace omcore {

class Date;

/// Formats dates as text and reads text as dates, with a Unicode date-format pattern or with a
/// date style and a time style, in a locale and a time zone (ICU's formatter underneath).
///
/// A new formatter has the current locale and time zone, no pattern, no styles, and is strict
/// (not lenient). The last of `setDateFormat` and the style setters decides: a pattern, or the
/// pattern the locale gives for the two styles.
///
/// Reading is strict unless `setLenient(true)`: the whole text must match the pattern, nothing
/// may be left over. Lenient reading accepts loose numbers, separators and whitespace, but still
/// reads the whole text.
///
/// Every member locks the formatter, so one formatter may be shared between threads; a shared
/// formatter (such as one from the library's cache) must not be changed.
class OMCORE_API DateFormatter {
 public:
  enum class Style { none, short_, medium, long_, full };

  DateFormatter();
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  /// The pattern set, or the one the styles give.
  std::string dateFormat() const;
  void setDateFormat(std::string_view pattern);
  void setDateStyle(Style style);
  void setTimeStyle(Style style);
  Style dateStyle() const;
  Style timeStyle() const;

  Locale locale() const;
  void setLocale(Locale locale);
  TimeZone timeZone() const;
  void setTimeZone(TimeZone timeZone);

  bool isLenient() const;
  void setLenient(bool lenient);

  /// The earliest date that a two-digit year stands for; two-digit years fall into the hundred
  /// years from it. Nothing means ICU's default (80 years before the present, 20 after).
  std::optional<Date> twoDigitStartDate() const;
  void setTwoDigitStartDate(std::optional<Date> date);

  /// The texts of the AM and PM markers (the locale's by default).
  void setAMSymbol(std::string symbol);
  void setPMSymbol(std::string symbol);

  /// The date as text.
  std::string string(const Date& date) const;
  /// The date the whole text stands for, or nothing.
  std::optional<Date> date(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  mutable std::mutex mutex_;
};

}  // namespace omcore

// Everyone who reads a date with a formatter needs the whole `Date`.
#include "omcore/core/Date.h"  // IWYU pragma: export
