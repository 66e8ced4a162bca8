#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Date.h"
#include "omcore/core/TimeZone.h"
#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/storage/SQLValue.h"

namespace omcore {

/// The moment a criteria tree is rendered at: the relative date operators ("today", "last 7
/// days", "this week") count from its day in its time zone, and weeks start on its first weekday.
struct OMCORE_API CriteriaMoment {
  Date now;
  TimeZone timeZone;
  /// 1 Sunday to 7 Saturday.
  int firstWeekday = 1;

  /// `Date::now()` in `TimeZone::current()`, weeks starting on Sunday.
  static CriteriaMoment current();
};

/// A SQLite WHERE fragment (without the word WHERE) and the values of its "?" placeholders, in
/// order. The text holds only the library's own SQL, quoted column names and placeholders: no value
/// is ever written into it.
struct OMCORE_API CriteriaSQL {
  std::string sql;
  std::vector<SQLValue> values;

  friend bool operator==(const CriteriaSQL&, const CriteriaSQL&) = default;
};

/// A calendar day (proleptic Gregorian, years 1 to 9999).
struct OMCORE_API CriteriaDay {
  int year = 1970;
  int month = 1;
  int day = 1;

  /// "yyyy-MM-dd", the form date columns are compared in.
  std::string isoText() const;

  friend bool operator==(const CriteriaDay&, const CriteriaDay&) = default;
};

/// The days a relative date operator selects at a moment.
struct OMCORE_API DateOperatorSpan {
  enum class Form {
    range,   ///< `first` to `last`, both included
    day,     ///< the one day `first` (== `last`)
    before,  ///< every day before `first` (== `last`), which is not included
  };
  Form form = Form::range;
  CriteriaDay first;
  CriteriaDay last;

  friend bool operator==(const DateOperatorSpan&, const DateOperatorSpan&) = default;
};

/// The span of a relative date operator (`today` ... `year_ago`) at `moment`; nothing for the
/// operators that compare with the condition's own dates (`Is`, `IsNot`, `after`, `before`,
/// `between`) or test emptiness (`IsEmpty`, `IsNotEmpty`). A span that would leave the years 1 to
/// 9999 throws `Error` holding `CriteriaError::dateOutOfRange`. A range may start after it ends
/// (a count of 0 for `last_n_week` ... `next_n_year`): it then selects nothing.
OMCORE_API std::optional<DateOperatorSpan> dateOperatorSpan(const DateOperator& op, const CriteriaMoment& moment);

/// The day a date text of a condition stands for: read with `dateFormat` ("yyyy-MM-dd" when
/// empty) in the locale en_US_POSIX, whatever the device's locale, in the moment's time zone.
/// Throws `Error` holding `CriteriaError::invalidDate` when the pattern does not read the whole
/// text.
OMCORE_API CriteriaDay readCriteriaDate(std::string_view text, std::string_view dateFormat, const CriteriaMoment& moment);

/// Appends the SQL of a date condition on `column` (a name `isValidSQLIdentifier` accepts) to
/// `fragment`. Dates are compared as days: `date("column")` against bound "yyyy-MM-dd" texts, so a
/// date column holds ISO dates, with or without a time after them. `startDate` and `endDate` are
/// read with `dateFormat` (`readCriteriaDate`) where the operator uses them (`Is`, `IsNot`,
/// `after`, `before`, `between`). `between` without `endDate` throws `Error` holding
/// `CriteriaError::betweenWithoutEndDate`; `IsEmpty` matches NULL and the empty text,
/// `IsNotEmpty` every other row.
OMCORE_API void appendDateOperatorSQL(CriteriaSQL& fragment, std::string_view column, const DateOperator& op,
                                      std::string_view startDate, const std::optional<std::string>& endDate,
                                      std::string_view dateFormat, const CriteriaMoment& moment);

/// Renders a criteria tree into a WHERE fragment with bound values.
///
/// `fieldDict` (a JSON object; anything else counts as an empty one) holds the date pattern of
/// the tree's date texts under "om_date_format" and substitutions: a comparison whose value text
/// is a key with a text entry compares with that text instead. A column is the part of the
/// condition's column name after its last "."; it must pass `isValidSQLIdentifier` and is written
/// quoted. "&&" and "||" render as AND and OR, with brackets wherever the tree groups otherwise
/// than SQL's precedence would; "!" renders as NOT (...). `contains`, `startwith` and `endWith`
/// bind LIKE patterns in which the value's own "%", "_" and "\" are escaped; `like` binds the value
/// as the pattern it is. Comparisons with a number bind the number, a date comparison the ISO day.
///
/// Throws `Error` holding `SQLiteError::invalidIdentifier` for a column that is no identifier,
/// and `CriteriaError` (a render case) for a date that does not read or leaves the years 1 to
/// 9999, a `between` without end date, or a `QueryCondition` text that could break the fragment.
OMCORE_API CriteriaSQL sqlQuery(const LogicalCondition& tree, const JSON& fieldDict,
                                const CriteriaMoment& moment = CriteriaMoment::current());

/// A compact text of a tree, for logs, tests and the demo:
/// `AND(text(12 equals "5"), NOT((int(13 greaterThan 7))))`, `date(14 dateOperator(after) "5")`,
/// `text(15 dateOperator(last_n_days 7) "7")`.
OMCORE_API std::string describeCondition(const LogicalCondition& tree);

}  // namespace omcore
