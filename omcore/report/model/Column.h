#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"
#include "omcore/report/model/ColumnProperty.h"
#include "omcore/report/model/ColumnType.h"
#include "omcore/report/model/SearchOperator.h"

namespace omcore {

struct Column;

/// What `Column`, `SearchableColumn` and `SortableColumn` share: the link name, display name,
/// type, sub-columns and property, as members of those names.
template <class C>
concept ColumnProtocol = requires(const C& column) {
  { column.linkName } -> std::convertible_to<std::string>;
  { column.displayName } -> std::convertible_to<std::string>;
  { column.type } -> std::convertible_to<ColumnType>;
  { column.subColumns } -> std::convertible_to<std::vector<Column>>;
  { column.property } -> std::convertible_to<ColumnProperty>;
};

/// A column of a related form: its link name holds a full stop.
template <ColumnProtocol C>
bool isRelatedColumn(const C& column) {
  return std::string_view(column.linkName).find('.') != std::string_view::npos;
}

/// One column of a report: a field of the report's base form that the report shows.
struct OMCORE_API Column {
  /// What a decision-box value of "true" and of "false" is shown as.
  struct OMCORE_API Decision {
    std::string true_;
    std::string false_;

    /// The `true_` text for "true", the `false_` text for "false", any other text unchanged
    /// (compared exactly: "TRUE" comes back as it is).
    std::string value(std::string_view for_) const;

    friend bool operator==(const Decision&, const Decision&) = default;
  };

  using ApplicationPointer = std::shared_ptr<const ApplicationProtocol>;

  /// Every field as given; `currencySymbol` is accepted and not kept (a currency column keeps its
  /// symbol in `property`); `advancedLookupFormComponentID` starts absent.
  Column(std::string linkName, std::string displayName, ApplicationPointer parentApplication, ColumnType type,
         bool isHidden, bool isInlineSubform, bool isLinked, std::optional<std::string> linkedView,
         std::optional<std::string> subViewCompId, std::optional<Decision> decisionAlias,
         std::optional<std::string> currencySymbol, std::optional<std::string> choiceDelimiter,
         std::optional<std::vector<Choice>> choices, std::optional<std::int64_t> fieldSelectType,
         std::optional<bool> isDownloadable, std::optional<bool> toggleEncryptedField, std::vector<Column> subColumns,
         ColumnProperty property, std::optional<bool> inQuickView, std::optional<bool> inDetailView,
         ColumnAccessType accessType);

  /// No parent application, the three flags false, every other optional field absent and no
  /// sub-columns.
  Column(std::string linkName, std::string displayName, ColumnType type, ColumnProperty property,
         std::optional<bool> inQuickView, std::optional<bool> inDetailView, ColumnAccessType accessType);

  void setHidden(bool hidden) noexcept { isHidden = hidden; }

  /// Columns are the same column when their link names are equal; nothing else is compared.
  friend bool operator==(const Column& a, const Column& b);

  std::string linkName;
  std::string displayName;
  /// The application of the column's field when it belongs to another application; null when not.
  ApplicationPointer parentApplication;
  ColumnType type;
  bool isHidden = false;
  bool isInlineSubform = false;
  bool isLinked = false;
  std::optional<std::string> linkedView;
  std::optional<std::string> subViewCompId;
  std::optional<Decision> decisionAlias;
  /// The delimiter between the choices of a multiple-choice value.
  std::optional<std::string> choiceDelimiter;
  std::optional<std::vector<Choice>> choices;
  /// The field's select-type code as the server sends it.
  std::optional<std::int64_t> fieldSelectType;
  std::optional<bool> isDownloadable;
  /// The column holds encrypted values, decrypted on request.
  std::optional<bool> toggleEncryptedField;
  /// The parts of a composite field (name, address).
  std::vector<Column> subColumns;
  ColumnProperty property;
  std::optional<bool> inDetailView;
  std::optional<bool> inQuickView;
  ColumnAccessType accessType = ColumnAccessType::report;
  /// The component id of the lookup's form for advanced search; set by the host only.
  std::optional<std::string> advancedLookupFormComponentID;
};

OMCORE_API bool operator==(const Column& a, const Column& b);

}  // namespace omcore
