/*
 * Judges one field's value against one condition value under one operator, with a separate reading
 * for numbers, decision boxes, dates, times, and choices or text. The public predicates do not
 * pick a reading by themselves: the caller must use the one that fits the field. Values are taken
 * as text where the kind has one, with hidden and disabled fields mostly read as empty, and then
 * parsed by the small readers at the top. The present moment and the time zone come from
 * `environment`, not from the clock, so repeated calls agree about "today".
 */
#include "omcore/rules/RuleConditionPredicate.h"

#include <charconv>
#include <cstdint>
#include <utility>

#include <unicode/unistr.h>

#include "omcore/core/Calendar.h"
#include "omcore/core/DateFormatter.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/Time.h"
#include "omcore/core/internal/ICUText.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

using PredicateOp = RuleConditionOperator;

/// A single-precision number written in the C locale's way, the whole text: no white space around
/// it, no other characters.
std::optional<float> readRuleFloat(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // `std::from_chars` takes a leading minus but no plus, so the plus is cut off first. A second
  // sign is refused by hand, or "+-5" would read as -5.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: `from_chars` stops without an error at the first character it cannot
  // use, so "12kg" would otherwise pass as 12. A number beyond the float range is an error and
  // gives no value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// A decimal integer with an optional sign, digits only.
std::optional<std::int64_t> readRuleInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An empty text passes, having no character outside the set. "1e3" does not, though
// `readRuleFloat` reads it as 1000.
bool passesRuleNumericGuard(std::string_view text) {
  return text.find_first_not_of("0123456789.-+") == std::string_view::npos;
}

/// The value text of the kinds that have one; empty for the others.
std::string ruleValueText(const Field& field) {
  if (const auto* single = field.typeCast<SingleLineFieldProtocol>()) return single->fieldValue.value();
  if (const auto* multi = field.typeCast<MultiLineFieldProtocol>()) return multi->fieldValue.value();
  if (const auto* date = field.typeCast<DateProtocol>()) return date->fieldValue.value();
  if (const auto* time = field.typeCast<TimeField>()) return time->fieldValue.value();
  if (const auto* url = field.typeCast<UrlField>()) return url->urlFieldValue.value();
  if (const auto* notes = field.typeCast<NotesField>()) return notes->htmlText;
  if (const auto* ar = field.typeCast<ARField>()) return ar->fieldValue.model ? ar->fieldValue.model->name : std::string();
  return {};
}

bool isHiddenOrDisabledForRules(const Field& field) { return field->isHidden() || field->isDisabled(); }

std::string effectiveRuleText(const Field& field) {
  return isHiddenOrDisabledForRules(field) ? std::string() : ruleValueText(field);
}

// The zone must be the one `readRuleDate` gives its formatter, or a date read as midnight could
// fall on a neighbouring day here.
Calendar ruleCalendar(const RuleEvaluationEnvironment& environment) {
  Calendar calendar = Calendar::current();
  calendar.setTimeZone(environment.timeZone);
  return calendar;
}

/// Reads a date strictly in `format` with the locale "en" in the environment's time zone; two-digit
/// years fall into the hundred years from 1 January of (this year − 79).
std::optional<Date> readRuleDate(std::string_view text, std::string_view format,
                                 const RuleEvaluationEnvironment& environment, const Calendar& calendar) {
  if (text.empty()) return std::nullopt;
  DateFormatter formatter;
  formatter.setLocale(Locale("en"));
  formatter.setTimeZone(environment.timeZone);
  formatter.setDateFormat(format);
  std::size_t yCount = 0;
  for (const char c : format) yCount += c == 'y' ? 1 : 0;
  // With `now` in 2025 the window starts on 1 January 1946, so "46" reads as 1946 and "45" as
  // 2045. A format with four y letters skips this.
  if (yCount == 2) {
    const int year = calendar.component(Calendar::Component::year, environment.now);
    Calendar::DateComponents start;
    start.year = year - 79;
    start.month = 1;
    start.day = 1;
    formatter.setTwoDigitStartDate(calendar.date(start));
  }
  return formatter.date(text);
}

bool ruleCanonicalEqual(std::string_view a, std::string_view b) { return String::canonicallyEqual(a, b); }

bool ruleContainsIgnoringCase(std::string_view text, std::string_view part) {
  // Nothing contains an empty part, so with an empty condition value `contains` is false and
  // `doesNotContain` true.
  if (part.empty()) return false;
  icu::UnicodeString haystack = detail::fromUTF8(text);
  icu::UnicodeString needle = detail::fromUTF8(part);
  // Folding both sides, rather than lowercasing them, lets "STRASSE" match "straße": both become
  // "strasse".
  haystack.foldCase();
  needle.foldCase();
  return haystack.indexOf(needle) >= 0;
}

}  // namespace

RuleEvaluationEnvironment RuleEvaluationEnvironment::current() {
  RuleEvaluationEnvironment environment;
  environment.now = Date::now();
  environment.timeZone = TimeZone::current();
  environment.locale = Locale::current();
  if (const auto manager = SDKManager::shared()) {
    if (const auto delegate = manager->sdkDelegate()) {
      try {
        // The order shows when the host fails: an error in `loginUserId()` keeps the `ouid`
        // already stored, an error in `ouid()` leaves both at their defaults.
        environment.ouid = delegate->ouid();
        environment.loginUserId = delegate->loginUserId();
      } catch (...) {
        // The host's answer is not to be had: the user variables stay without value.
        detail::rethrowIfNotAFailure();
      }
    }
  }
  return environment;
}

bool RuleConditionPredicate::predicateNumberType() const {
  // An empty condition value passes the guard below and compares as 0, so a field value of 5 is
  // greater than it.
  const float condition = readRuleFloat(conditionValue).value_or(0.0F);
  const auto* single = field.typeCast<SingleLineFieldProtocol>();
  if (single == nullptr) return false;
  const auto value = readRuleFloat(single->fieldValue.value());
  // Comes before the operator is looked at, so empty or unreadable text is false even for
  // `isNull`. That leaves `isNull` true only for a readable number in a hidden or disabled field.
  if (!value) return false;
  const bool comparable = passesRuleNumericGuard(conditionValue) && !isHiddenOrDisabledForRules(field);
  const float f = *value;
  switch (conditionOperator) {
    case PredicateOp::equal:
    // The comparison is exact but in single precision: "0.50" equals "0.5", and 16777217 equals
    // 16777216, because a float cannot tell them apart.
    case PredicateOp::isOperator: return comparable && f == condition;
    case PredicateOp::notEqual: return comparable && f != condition;
    case PredicateOp::lessThan: return comparable && f < condition;
    case PredicateOp::greaterThan: return comparable && f > condition;
    case PredicateOp::lessThanOrEqual: return comparable && f <= condition;
    case PredicateOp::greaterThanOrEqual: return comparable && f >= condition;
    case PredicateOp::isNull: return effectiveRuleText(field).empty();
    case PredicateOp::isNotNull: return !effectiveRuleText(field).empty();
    default: return false;
  }
}

bool RuleConditionPredicate::predicateDecisionType() const {
  const auto* box = field.typeCast<DecisionBox>();
  if (box == nullptr || isHiddenOrDisabledForRules(field)) return false;
  // Only the exact text "true" asks for a box that is on; other text, such as "false", "True" or
  // nothing, asks for one that is off.
  return box->fieldValue.value == (conditionValue == "true");
}

bool RuleConditionPredicate::predicateDateType(std::string_view dateFormat) const {
  const auto* dateField = field.typeCast<DateProtocol>();
  if (dateField == nullptr) return false;
  std::string format = dateFormat.empty() ? std::string("dd-MMM-yyyy") : std::string(dateFormat);
  // The longer format reads the condition value as well as the field, so a date-time condition
  // must carry its time to be read.
  if (field->fieldType() == FieldType::dateTime) format += " HH:mm:ss";

  const Calendar calendar = ruleCalendar(environment);
  const Date startOfToday = calendar.startOfDay(environment.now);
  const std::string text = effectiveRuleText(field);
  const std::optional<Date> fieldDate = readRuleDate(text, format, environment, calendar);
  if (!fieldDate) {
    // Text that is there but does not read as a date is not null. The remaining operators,
    // `notEqual` included, are false without a date.
    if (conditionOperator == PredicateOp::isNull) return text.empty();
    if (conditionOperator == PredicateOp::isNotNull) return !text.empty();
    return false;
  }
  // The relative operators always measure against the start of this run's day, so a parsed
  // condition kept from an earlier day judges alike.
  const bool relative = conditionOperator >= PredicateOp::yesterday;
  // The test for `relative` rests on the declaration order of the enum: a relative operator must
  // stand at or after `yesterday`. For the others, a condition value that does not read stands for
  // the start of today.
  const Date condition =
      relative ? startOfToday : readRuleDate(conditionValue, format, environment, calendar).value_or(startOfToday);
  const Date d = *fieldDate;
  // Positive when the field's date lies before the condition and negative when it lies after: 3
  // May against 10 May gives 7.
  const int days = calendar.difference(Calendar::Component::day, d, condition).value_or(0);
  const auto unitDifference = [&](Calendar::Component unit) {
    return calendar.difference(unit, d, condition).value_or(0);
  };
  // Read on demand, since only the operators with an N take the condition value as a number.
  // Without a readable integer they answer false.
  const auto count = [&] { return readRuleInteger(conditionValue); };
  // Comparing the starts of both days drops the time of day, so 9 May 23:10 is still yesterday on
  // 10 May. The shift goes by calendar days because a day with a clock change does not last 24
  // hours.
  const auto dayOffset = [&](int offset) {
    const auto shifted = calendar.dateByAdding(Calendar::Component::day, offset, startOfToday);
    return shifted && calendar.startOfDay(d) == calendar.startOfDay(*shifted);
  };
  // For a date 15 days back, `weeks` is 2, which holds for N = 2 and not for N = 1. A date 5 days
  // back has 0 weeks and is refused at once; `days > 0` keeps future dates out.
  const auto lastN = [&](int difference) {
    if (difference == 0) return false;
    const auto n = count();
    return n && difference <= *n && days > 0;
  };
  // The mirror of `lastN` with negative differences: 15 days ahead gives -2 weeks, and -2 >= -2
  // holds for N = 2.
  const auto nextN = [&](int difference) {
    if (difference == 0) return false;
    const auto n = count();
    return n && difference >= -*n && days < 0;
  };
  // Integer division cuts toward zero, so these are spans of seven days, not calendar weeks: 7 to
  // 13 is last week, -6 to 6 this week, -13 to -7 next week.
  const int weeks = days / 7;
  switch (conditionOperator) {
    case PredicateOp::equal:
    case PredicateOp::isOperator: return d == condition;
    case PredicateOp::notEqual: return d != condition;
    case PredicateOp::lessThan: return days > 0;
    case PredicateOp::greaterThan: return d > condition;
    case PredicateOp::isNull: return text.empty();
    case PredicateOp::isNotNull: return !text.empty();
    case PredicateOp::before: return d < condition;
    case PredicateOp::after: return d > condition;
    case PredicateOp::yesterday: return dayOffset(-1);
    case PredicateOp::today: return dayOffset(0);
    case PredicateOp::tomorrow: return dayOffset(1);
    case PredicateOp::lastNDays: {
      const auto n = count();
      return n && days >= 1 && days <= *n;
    }
    case PredicateOp::nextNDays: {
      const auto n = count();
      return n && days >= -*n && days <= -1;
    }
    case PredicateOp::lastWeek: return weeks == 1;
    case PredicateOp::thisWeek: return weeks == 0;
    case PredicateOp::nextWeek: return weeks == -1;
    case PredicateOp::lastNWeeks: return lastN(weeks);
    case PredicateOp::nextNWeeks: return nextN(weeks);
    case PredicateOp::lastMonth: return unitDifference(Calendar::Component::month) == 1;
    case PredicateOp::thisMonth: return unitDifference(Calendar::Component::month) == 0;
    case PredicateOp::nextMonth: return unitDifference(Calendar::Component::month) == -1;
    case PredicateOp::lastNMonths: return lastN(unitDifference(Calendar::Component::month));
    case PredicateOp::nextNMonths: return nextN(unitDifference(Calendar::Component::month));
    case PredicateOp::lastYear: return unitDifference(Calendar::Component::year) == 1;
    case PredicateOp::thisYear: return unitDifference(Calendar::Component::year) == 0;
    case PredicateOp::nextYear: return unitDifference(Calendar::Component::year) == -1;
    case PredicateOp::lastNYears: return lastN(unitDifference(Calendar::Component::year));
    case PredicateOp::nextNYears: return nextN(unitDifference(Calendar::Component::year));
    default: return false;
  }
}

bool RuleConditionPredicate::predicateTimeType() const {
  if (field.typeCast<TimeField>() == nullptr) return false;
  const std::string text = effectiveRuleText(field);
  // Text that does not read as a time is neither null nor not null: it fails here, and the reading
  // below returns false before `isNotNull` is answered.
  if (conditionOperator == PredicateOp::isNull) return text.empty();
  if (text.empty()) return false;
  Time fieldTime;
  try {
    fieldTime.set(text);
  } catch (const Error&) {
    return false;
  }
  // Must precede the reading of the condition value, which this operator does not need and which
  // could turn the answer to false.
  if (conditionOperator == PredicateOp::isNotNull) return true;
  Time conditionTime;
  try {
    conditionTime.set(conditionValue);
  } catch (const Error&) {
    return false;
  }
  switch (conditionOperator) {
    case PredicateOp::equal: return fieldTime == conditionTime;
    case PredicateOp::notEqual: return fieldTime != conditionTime;
    case PredicateOp::lessThan: return fieldTime < conditionTime;
    case PredicateOp::greaterThan: return fieldTime > conditionTime;
    default: return false;
  }
}

bool RuleConditionPredicate::predicateChoiceAndTextType() const {
  const FieldType type = field->fieldType();
  const bool isMultiSelect = isMultiSelectField(type);
  std::vector<std::string> values;
  if (isChoiceField(type)) {
    const auto* multi = isMultiSelect ? field.typeCast<MultiSelectChoiceFieldProtocol>() : nullptr;
    if (multi != nullptr) {
      for (const Choice& choice : multi->fieldValue.selectedChoices) values.push_back(choice.key);
    } else if (const auto* single = field.typeCast<SingleSelectChoiceFieldProtocol>()) {
      // No selection becomes one empty string, so that `isNull` has a value to match.
      values.push_back(single->fieldValue.selectedChoice ? single->fieldValue.selectedChoice->key : std::string());
    } else {
      values.emplace_back();
    }
  } else {
    switch (type) {
      case FieldType::singleLine:
      case FieldType::email:
      case FieldType::multiLine:
      case FieldType::richText:
      case FieldType::url:
      case FieldType::notes:
      case FieldType::ar: values.push_back(ruleValueText(field)); break;
      default: break;
    }
    // Also gives the kinds that the switch leaves without a value one empty string to be judged
    // by.
    if (isHiddenOrDisabledForRules(field)) values = {std::string()};
  }
  return predicateValueArrayType(values, isMultiSelect);
}

// One matching value is enough, for the negative operators too: with "a" and "b" selected,
// `notEqual` "a" holds because of "b".
bool RuleConditionPredicate::predicateValueArrayType(const std::vector<std::string>& values, bool isMultiSelect) const {
  const std::string& c = conditionValue;
  for (const std::string& v : values) {
    bool matches = false;
    switch (conditionOperator) {
      case PredicateOp::equal:
      // With "a" and "b" selected, `equal` "a" is false because of the size test, while
      // `inOperator` "a" is true.
      case PredicateOp::isOperator: matches = ruleCanonicalEqual(v, c) && (!isMultiSelect || values.size() == 1); break;
      case PredicateOp::notEqual: matches = !ruleCanonicalEqual(v, c); break;
      // "in" names one value in brackets (the condition patterns read no list): the text, or one
      // of the selected choices, is that value.
      case PredicateOp::inOperator: matches = ruleCanonicalEqual(v, c); break;
      case PredicateOp::isNull: matches = v.empty(); break;
      case PredicateOp::isNotNull: matches = !v.empty(); break;
      case PredicateOp::contains: matches = ruleContainsIgnoringCase(v, c); break;
      case PredicateOp::doesNotContain: matches = !ruleContainsIgnoringCase(v, c); break;
      // Both sides are composed first, or an "é" stored as a letter plus accent would start with
      // "e". Case counts here, unlike in `contains`.
      case PredicateOp::startsWith: matches = String::canonicalComposed(v).starts_with(String::canonicalComposed(c)); break;
      case PredicateOp::endsWith: matches = String::canonicalComposed(v).ends_with(String::canonicalComposed(c)); break;
      default: break;
    }
    if (matches) return true;
  }
  // An empty list, as from a multi-select field with nothing selected, ends here, so every
  // operator is false for it.
  return false;
}

}  // namespace omcore
