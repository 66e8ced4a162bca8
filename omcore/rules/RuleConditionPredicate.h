#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Date.h"
#include "omcore/core/TimeZone.h"
#include "omcore/form/model/Field.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Locale.h"
#include "omcore/rules/Rule.h"

namespace omcore {

/// What a rule run reads of the device and the signed-in user: the present moment, the time zone
/// and locale of dates, and the user ids of the system variables. Taken once per run, so one run
/// sees one "today" and tests pass their own.
struct OMCORE_API RuleEvaluationEnvironment {
  Date now;
  TimeZone timeZone = TimeZone::gmt();
  Locale locale{"en_US_POSIX"};
  /// The signed-in user's id (the host delegate's `ouid()`); empty means none.
  std::string ouid;
  /// The signed-in user's login id; nothing or empty means none.
  std::optional<std::string> loginUserId;

  /// `Date::now()`, the local time zone, the current locale and the configured host delegate's
  /// user ids (none when the library is not configured).
  static RuleEvaluationEnvironment current();
};

/// Whether one field's current value satisfies one operator against one condition value. Each
/// field family has its own reading; a value that does not read, an operator that does not apply
/// and a field of an unexpected kind all answer false. A hidden or disabled field counts as empty,
/// except for the choice fields, which answer by their selection.
struct OMCORE_API RuleConditionPredicate {
  Field field;
  RuleConditionOperator conditionOperator = RuleConditionOperator::equal;
  std::string conditionValue;
  RuleEvaluationEnvironment environment;

  /// Number, decimal, percent and currency fields (single-precision numbers; the condition value
  /// holds only "0123456789.-+"; an empty field value is false for every operator).
  bool predicateNumberType() const;
  /// Decision boxes: on exactly when the condition value is "true"; the operator is not read.
  bool predicateDecisionType() const;
  /// Date and date-time fields, read with `dateFormat` (or "dd-MMM-yyyy"; " HH:mm:ss" added for
  /// date-time). Relative operators measure against the start of the environment's day.
  bool predicateDateType(std::string_view dateFormat) const;
  /// Time fields: "==", "!=", "<", ">" on the 24-hour clock, "is null", "is not null".
  bool predicateTimeType() const;
  /// Every other kind: the selected choices' keys of choice fields, the text of text fields.
  bool predicateChoiceAndTextType() const;

 private:
  bool predicateValueArrayType(const std::vector<std::string>& values, bool isMultiSelect) const;
};

}  // namespace omcore
