#pragma once

#include <map>
#include <string>
#include <string_view>

#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The kind of each field a criteria text names, by the number it is written as (a choice field's
/// `criteriaFieldDetails`).
using CriteriaFieldDetails = std::map<std::string, CriteriaDetails, std::less<>>;

/// Reads a choice field's criteria text into a condition tree.
///
/// The language: comparisons `N == V`, `!=`, `<`, `<=`, `>`, `>=` of a field N with a value V
/// (both written as numbers); `N.contains(V)`, `N.startsWith(V)`, `N.endsWith(V)`;
/// `N in C days|weeks|months|years [ago]`; `N in last|next C days|weeks|months|years`;
/// `N in last|this|next week|month|year`; `N is yesterday|today|tomorrow|null`, `N is not null`;
/// joined with "&&" and "||", negated with "!", grouped with "(" ")". "&&" binds tighter than "||",
/// each chain grouping from the left, as SQL reads the rendered fragment. "!" negates the rest of
/// its level, everything up to the ")" that closes its group or the end of the text: "!A && B" is
/// NOT(A AND B), "A && !B || C" is AND(A, NOT(OR(B, C))). A
/// comparison without a value directly followed by another operand is dropped ("12 == (13 == 5)"
/// reads as the group).
///
/// The kind of N in `fieldDetails` types the comparison: number and auto-number compare whole
/// numbers, decimal, percentage and currency single-precision numbers, date fields dates (`==`,
/// `!=`, `>`, `<` become the date operators `Is`, `IsNot`, `after`, `before`); anything else,
/// and a field without details, compares texts.
///
/// Throws `Error` holding `CriteriaError` (a parse case) for a text that does not read in full;
/// it ends on every input, with no recursion deeper than `CriteriaError::maximumNesting`. Its
/// bounds (`maximumLength` bytes, `maximumNesting` levels of "(" and "!", `maximumComparisons`
/// comparisons) are such that every text it accepts renders a fragment SQLite runs.
OMCORE_API LogicalConditionPointer parseCriteria(std::string_view query, const CriteriaFieldDetails& fieldDetails = {});

}  // namespace omcore
