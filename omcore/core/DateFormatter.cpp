/*
 * Turns a pattern or a pair of styles, plus locale, zone and the other settings, into one ICU
 * SimpleDateFormat that writes and reads dates. Setters only store a value and mark the formatter
 * dirty; the next string(), date() or style-based dateFormat() builds it through Impl::built() and
 * keeps it until another setter runs. Const members can therefore change the cached formatter,
 * which is why they take the same mutex as the setters. Text crosses to ICU as UTF-16 and comes
 * back as UTF-8, and instants cross as milliseconds since 1970.
 */
#include "omcore/core/DateFormatter.h"
#include "omcore/core/internal/ICUText.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "omcore/core/Date.h"

namespace omcore {

namespace {

using detail::fromUTF8;
using detail::toUTF8;

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
  switch (style) {
    case DateFormatter::Style::none:
      return icu::DateFormat::kNone;
    case DateFormatter::Style::short_:
      return icu::DateFormat::kShort;
    case DateFormatter::Style::medium:
      return icu::DateFormat::kMedium;
    case DateFormatter::Style::long_:
      return icu::DateFormat::kLong;
    case DateFormatter::Style::full:
      return icu::DateFormat::kFull;
  }
  // Reached only when the value is none of the enumerators; the switch has no default.
  return icu::DateFormat::kNone;
}

// UDate is a double that counts milliseconds since 1970, the same unit and epoch as Date, so no
// scaling is needed.
UDate toFormatterUDate(const Date& date) { return static_cast<UDate>(date.millisecondsSince1970()); }

// The cast drops a fraction of a millisecond toward zero.
Date fromFormatterUDate(UDate value) { return Date::fromMillisecondsSince1970(static_cast<std::int64_t>(value)); }

}  // namespace

struct DateFormatter::Impl {
  // A new formatter starts in pattern mode with an empty pattern. Pattern and styles are stored
  // side by side and this flag picks one, so dateStyle() still reports the old style after
  // setDateFormat().
  bool usesPattern = true;
  std::string pattern;
  Style dateStyle = Style::none;
  Style timeStyle = Style::none;
  Locale locale = Locale::current();
  TimeZone timeZone = TimeZone::current();
  bool lenient = false;
  std::optional<Date> twoDigitStart;
  std::optional<std::string> amSymbol;
  std::optional<std::string> pmSymbol;

  // Built on first use after a change; null when the settings give no formatter (both styles
  // none, or a pattern ICU refuses).
  mutable std::unique_ptr<icu::SimpleDateFormat> format;
  mutable bool dirty = true;

  void invalidate() { dirty = true; }

  // Returns a pointer that `format` owns and that the next rebuild destroys. The caller must hold
  // the formatter's mutex for as long as it uses the pointer.
  icu::SimpleDateFormat* built() const {
    if (!dirty) return format.get();
    // Cleared before the build, so a failure is remembered too: later calls return null at once,
    // without trying the same settings again, until a setter marks the formatter dirty.
    dirty = false;
    format.reset();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale(locale.identifier().c_str());
    std::unique_ptr<icu::SimpleDateFormat> made;
    if (usesPattern) {
      made = std::make_unique<icu::SimpleDateFormat>(fromUTF8(pattern), icuLocale, status);
      if (U_FAILURE(status)) return nullptr;
    } else {
      if (dateStyle == Style::none && timeStyle == Style::none) {
        // Both styles none become an empty pattern rather than a call to createDateTimeInstance,
        // so string() gives an empty text.
        made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), icuLocale, status);
      } else {
        std::unique_ptr<icu::DateFormat> styled(
            icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icuLocale));
        // The factory returns the DateFormat base, while the pattern, the symbols and the
        // two-digit start need SimpleDateFormat. If the cast fails, `styled` still owns the object
        // and deletes it.
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get());
        if (simple == nullptr) return nullptr;
        // Ownership moves to `made`; without the release both pointers would delete the same
        // object.
        styled.release();
        made.reset(simple);
      }
      if (U_FAILURE(status)) return nullptr;
    }
    // The formatter takes ownership of the zone. For an identifier ICU does not know,
    // createTimeZone returns a zone with GMT rules, not null.
    made->adoptTimeZone(icu::TimeZone::createTimeZone(fromUTF8(timeZone.identifier())));
    made->setLenient(lenient);
    if (twoDigitStart) {
      status = U_ZERO_ERROR;
      made->set2DigitYearStart(toFormatterUDate(*twoDigitStart), status);
    }
    if (amSymbol || pmSymbol) {
      // Works on a copy of the symbols. Both markers are replaced together, so the one that was
      // not set is first filled from the locale: with only "morning" set, the PM text stays the
      // locale's.
      icu::DateFormatSymbols symbols(*made->getDateFormatSymbols());
      int32_t count = 0;
      const icu::UnicodeString* current = symbols.getAmPmStrings(count);
      icu::UnicodeString markers[2] = {count > 0 ? current[0] : icu::UnicodeString("AM"),
                                       count > 1 ? current[1] : icu::UnicodeString("PM")};
      if (amSymbol) markers[0] = fromUTF8(*amSymbol);
      if (pmSymbol) markers[1] = fromUTF8(*pmSymbol);
      symbols.setAmPmStrings(markers, 2);
      made->setDateFormatSymbols(symbols);
    }
    format = std::move(made);
    return format.get();
  }
};

// Constructor and destructor are defined here because Impl is incomplete in the header, and
// unique_ptr needs the whole type to delete it.
DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}
DateFormatter::~DateFormatter() = default;

std::string DateFormatter::dateFormat() const {
  std::lock_guard lock(mutex_);
  // The stored pattern comes back as it was set, without a build, so even one that ICU refuses is
  // returned unchanged.
  if (impl_->usesPattern) return impl_->pattern;
  icu::SimpleDateFormat* format = impl_->built();
  if (format == nullptr) return {};
  icu::UnicodeString pattern;
  format->toPattern(pattern);
  return toUTF8(pattern);
}

void DateFormatter::setDateFormat(std::string_view pattern) {
  std::lock_guard lock(mutex_);
  impl_->usesPattern = true;
  impl_->pattern = std::string(pattern);
  impl_->invalidate();
}

void DateFormatter::setDateStyle(Style style) {
  std::lock_guard lock(mutex_);
  // Switches to styles but keeps the other style as it was, so a time style set before a pattern
  // takes effect again here.
  impl_->usesPattern = false;
  impl_->dateStyle = style;
  impl_->invalidate();
}

void DateFormatter::setTimeStyle(Style style) {
  std::lock_guard lock(mutex_);
  impl_->usesPattern = false;
  impl_->timeStyle = style;
  impl_->invalidate();
}

DateFormatter::Style DateFormatter::dateStyle() const {
  std::lock_guard lock(mutex_);
  return impl_->dateStyle;
}

DateFormatter::Style DateFormatter::timeStyle() const {
  std::lock_guard lock(mutex_);
  return impl_->timeStyle;
}

Locale DateFormatter::locale() const {
  std::lock_guard lock(mutex_);
  return impl_->locale;
}

void DateFormatter::setLocale(Locale locale) {
  std::lock_guard lock(mutex_);
  impl_->locale = std::move(locale);
  impl_->invalidate();
}

TimeZone DateFormatter::timeZone() const {
  std::lock_guard lock(mutex_);
  return impl_->timeZone;
}

void DateFormatter::setTimeZone(TimeZone timeZone) {
  std::lock_guard lock(mutex_);
  impl_->timeZone = std::move(timeZone);
  impl_->invalidate();
}

bool DateFormatter::isLenient() const {
  std::lock_guard lock(mutex_);
  return impl_->lenient;
}

void DateFormatter::setLenient(bool lenient) {
  std::lock_guard lock(mutex_);
  impl_->lenient = lenient;
  impl_->invalidate();
}

std::optional<Date> DateFormatter::twoDigitStartDate() const {
  std::lock_guard lock(mutex_);
  return impl_->twoDigitStart;
}

void DateFormatter::setTwoDigitStartDate(std::optional<Date> date) {
  std::lock_guard lock(mutex_);
  impl_->twoDigitStart = date;
  // ICU cannot be told to go back to its default century, so a cleared start rebuilds the
  // formatter.
  impl_->invalidate();
}

void DateFormatter::setAMSymbol(std::string symbol) {
  std::lock_guard lock(mutex_);
  impl_->amSymbol = std::move(symbol);
  impl_->invalidate();
}

void DateFormatter::setPMSymbol(std::string symbol) {
  std::lock_guard lock(mutex_);
  impl_->pmSymbol = std::move(symbol);
  impl_->invalidate();
}

std::string DateFormatter::string(const Date& date) const {
  std::lock_guard lock(mutex_);
  icu::SimpleDateFormat* format = impl_->built();
  if (format == nullptr) return {};
  icu::UnicodeString text;
  format->format(toFormatterUDate(date), text);
  return toUTF8(text);
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
  std::lock_guard lock(mutex_);
  icu::SimpleDateFormat* format = impl_->built();
  if (format == nullptr || text.empty()) return std::nullopt;
  icu::UnicodeString input = fromUTF8(text);
  // A text that is not UTF-8 reads as replacement characters; it can only fail to match.
  icu::ParsePosition position(0);
  // Fields the pattern lacks come from 1 January 1970 in the formatter's zone, so "10:30" read
  // with "HH:mm" is a time on that day.
  UDate value = format->parse(input, position);
  // ICU reports success once the pattern is used up, even with text left. "10:30:15" with "HH:mm"
  // stops at index 5 of 8 and is refused by the second test.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return fromFormatterUDate(value);
}

}  // namespace omcore
