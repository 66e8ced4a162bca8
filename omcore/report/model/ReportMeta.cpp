/*
 * Reads permissions and export settings from a reply's JSON and answers lookups on a report's meta
 * data. The lookups scan their lists from the front, so the first of several equal ids wins, and
 * they hand back copies that stay valid when the meta data changes. They differ on a miss: a
 * column lookup returns nothing, the other two throw.
 */
#include "omcore/report/model/ReportMeta.h"

#include <algorithm>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "omcore/report/internal/ReportJSONReading.h"

namespace omcore {

// A flag that yields no value counts as false, so a permission has to be granted explicitly by the
// reply.
Permissions::Permissions(const JSONDictionary& jsonObject)
    : add(jsonObject.boolAcceptingNumberOrText(Keys::add).value_or(false)),
      edit(jsonObject.boolAcceptingNumberOrText(Keys::edit).value_or(false)),
      bulkEdit(jsonObject.boolAcceptingNumberOrText(Keys::bulkEdit).value_or(false)),
      duplicate(jsonObject.boolAcceptingNumberOrText(Keys::duplicate).value_or(false)),
      delete_(jsonObject.boolAcceptingNumberOrText(Keys::delete_).value_or(false)),
      export_(jsonObject.boolAcceptingNumberOrText(Keys::export_).value_or(false)) {}

MetaExportConfig::MetaExportConfig(std::string margin, PDFOrientation orientation, std::string pageSize)
    : margin(std::move(margin)), orientation(orientation), pageSize(std::move(pageSize)) {}

MetaExportConfig::MetaExportConfig(const JSONDictionary& dict)
    : margin(detail::requiredReportText(dict, "margin")), orientation(PDFOrientation::portrait) {
  pageSize = detail::requiredReportText(dict, "page_size");
  // A text that names no known orientation falls back to portrait instead of failing the whole
  // configuration.
  orientation = pdfOrientationFromRawValue(detail::requiredReportText(dict, "orientation"))
                    .value_or(PDFOrientation::portrait);
}

// An unknown link name is an ordinary outcome here, so callers must test the result before using
// it.
std::optional<Column> ReportMeta::column(std::string_view for_) const {
  const auto found =
      std::find_if(columns.begin(), columns.end(), [&](const Column& column) { return column.linkName == for_; });
  if (found == columns.end()) return std::nullopt;
  return *found;
}

ConditionalFormatting ReportMeta::conditionalFormatting(std::string_view for_) const {
  const auto found = std::find_if(conditionalFormattings.begin(), conditionalFormattings.end(),
                                  [&](const ConditionalFormatting& format) { return format.ruleID == for_; });
  if (found == conditionalFormattings.end()) {
    throw Error(ParsingError::valueNotFound("no conditional format found with id: " + std::string(for_)));
  }
  return *found;
}

// Matches on functionId, and the error text carries the id that was asked for.
CustomAction ReportMeta::customAction(std::string_view for_) const {
  const auto found = std::find_if(customActions.begin(), customActions.end(),
                                  [&](const CustomAction& action) { return action.functionId == for_; });
  if (found == customActions.end()) {
    throw Error(ParsingError::valueNotFound("no custom action found with id: " + std::string(for_)));
  }
  return *found;
}

bool ReportMeta::isCommentsEnabled() const noexcept { return recordComments && recordComments->enabled; }

// Does not look at enabled, so it can be true while isCommentsEnabled() is false. Both are false
// when there are no comment settings.
bool ReportMeta::isReadOnlyComments() const noexcept { return recordComments && recordComments->isReadOnly; }

}  // namespace omcore
