#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/app/ComponentType.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/ConditionalFormatting.h"
#include "omcore/report/model/CustomAction.h"
#include "omcore/report/model/ReportQueryItems.h"
#include "omcore/report/services/PDFOrientation.h"

namespace omcore {

class JSONDictionary;

/// What the user may do with a report's records.
struct OMCORE_API Permissions {
  /// The keys of the permissions object.
  struct OMCORE_API Keys {
    static constexpr std::string_view add = "add";
    static constexpr std::string_view edit = "edit";
    static constexpr std::string_view bulkEdit = "bulkedit";
    static constexpr std::string_view duplicate = "duplicate";
    static constexpr std::string_view delete_ = "delete";
    static constexpr std::string_view export_ = "export";
  };

  Permissions() = default;
  /// Each of the six keys is optional; a missing or unusable one is false. Never fails.
  explicit Permissions(const JSONDictionary& jsonObject);

  bool add = false;
  bool edit = false;
  bool bulkEdit = false;
  bool duplicate = false;
  bool delete_ = false;
  bool export_ = false;

  friend bool operator==(const Permissions&, const Permissions&) = default;
};

/// The default PDF export settings of a report.
struct OMCORE_API MetaExportConfig {
  MetaExportConfig(std::string margin, PDFOrientation orientation, std::string pageSize);
  /// Reads "margin", "page_size" and "orientation", in this order, all required texts (a missing
  /// one throws `ParsingError::valueNotFound` with its key); "orientation" other than exactly
  /// "landscape" or "portrait" is `portrait`.
  explicit MetaExportConfig(const JSONDictionary& dict);

  std::string margin;
  PDFOrientation orientation;
  std::string pageSize;

  friend bool operator==(const MetaExportConfig&, const MetaExportConfig&) = default;
};

/// The metadata of one report as the server describes it.
struct OMCORE_API ReportMeta {
  struct OMCORE_API RecordComments {
    bool enabled = false;
    /// Comments can be read but not written.
    bool isReadOnly = false;

    friend bool operator==(const RecordComments&, const RecordComments&) = default;
  };

  bool isIntegrationReport = false;
  bool notificationsActive = false;
  /// In the server's order.
  std::vector<Column> columns;
  bool displayGroupCount = false;
  bool hasCustomRecordSummary = false;
  std::optional<bool> hasPrintTemplate;
  Permissions permissions;
  std::vector<CustomAction> customActions;
  std::vector<ConditionalFormatting> conditionalFormattings;
  std::vector<CustomFilter> customFilters;
  /// The automatic filters.
  std::vector<Filter> filters;
  std::map<std::string, std::string> customMessages;
  std::string timeZone;
  std::string dateFormat;
  std::string baseFormLinkName;
  std::string baseFormDisplayName;
  std::int64_t totalRecords = 0;
  std::string linkName;
  std::string displayName;
  bool hasAggregateSummary = false;
  ViewType viewType = ViewType::report;
  std::optional<RecordComments> recordComments;
  std::optional<MapComponentInfo> mapCompInfo;
  std::optional<MetaExportConfig> exportConfig;
  std::optional<std::string> addRecordTitle;
  std::optional<std::string> editRecordTitle;

  /// The first column whose link name is exactly `for_` (sub-columns are not searched).
  std::optional<Column> column(std::string_view for_) const;
  /// The first rule with this id; throws `ParsingError::valueNotFound("no conditional format found
  /// with id: " + id)` when there is none.
  ConditionalFormatting conditionalFormatting(std::string_view for_) const;
  /// The first action with this function id; throws `ParsingError::valueNotFound("no custom action
  /// found with id: " + id)` when there is none.
  CustomAction customAction(std::string_view for_) const;
  /// False when the report has no comments settings.
  bool isCommentsEnabled() const noexcept;
  bool isReadOnlyComments() const noexcept;
};

}  // namespace omcore
