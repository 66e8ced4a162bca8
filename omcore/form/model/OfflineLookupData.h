#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/CSVParser.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

class Form;

/// The field details of a lookup field's option headers: header text to the kind of its field.
using LookupFieldDetails = std::map<std::string, CriteriaDetails, std::less<>>;

/// The lookup-data table of a dynamic lookup field for `csvModel`'s headers: named by
/// `DynamicLookupTableName::forField`, one column per header in order, typed by the header's field
/// kind in `fieldDetails` (number and auto-number INTEGER; decimal, percentage and currency REAL;
/// anything else, and a header without details, TEXT), no flags. Nothing when the field has no
/// table name.
OMCORE_API std::optional<TableDefinition> lookupDataTable(const Form& form, const FieldAccessPath& fieldAccessPath,
                                                          const CSVModel& csvModel,
                                                          const LookupFieldDetails& fieldDetails);

/// Stores one page of a dynamic lookup field's options in the field's lookup-data table, as one
/// transaction (`DBManager::saveLookupDataPage`). The model is taken by value: a caller done with
/// it moves it in, and its rows are stored without a copy. `index` is the page's start index among the
/// server's options: below 1 the page is the first of a download (the table is replaced and
/// recorded for the form's offline registration), otherwise its rows are added.
///
/// Row value k goes to header k; values beyond the headers are dropped and missing ones are "".
/// A value of a date or date-time header is read strictly, whole, in the form's `dateFormat()` with
/// the current locale and time zone; a date is stored as its seconds since 1970 in the shortest
/// text that reads back equal, with at least one decimal ("86400.0"); any other text is stored as
/// it came.
///
/// Rejects with `ResponseError::invalidString` on every failure (no table name for the field, a
/// header that is no valid column name, a form without offline registration, any statement); the
/// table is then as it was before the page. A table name that another component or the library
/// holds (or a table the library did not make for this form) is refused before anything is
/// touched, with `FormError::offlineError("<table> belongs to another component")`. A null manager
/// is a `UsageError`.
OMCORE_API Promise<void> save(const std::shared_ptr<const DBManager>& manager, const Form& form,
                              const FieldAccessPath& fieldAccessPath, CSVModel csvModel,
                              const LookupFieldDetails& fieldDetails, std::int64_t index);

/// Seconds since 1970 as the lookup-data tables store a date: shortest round-trip fixed notation
/// with at least one decimal ("86400.0", "-1.5", "0.25").
OMCORE_API std::string lookupDataDateText(double secondsSince1970);

}  // namespace omcore
