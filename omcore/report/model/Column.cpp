/*
 * Builds a Column, compares columns and turns decision-box values into display text. The short
 * constructor delegates to the full one, which is where fields are set from arguments. Equality
 * reads the link name alone, so columns with different settings can compare equal.
 */
#include "omcore/report/model/Column.h"

namespace omcore {

// With true_ "Yes" and false_ "No", "true" gives "Yes" and "maybe" stays "maybe". The result is an
// own copy, independent of the argument's lifetime.
std::string Column::Decision::value(std::string_view for_) const {
  if (for_ == "true") return true_;
  if (for_ == "false") return false_;
  return std::string(for_);
}

// Parameters hide the members they share a name with, so code added to the body would read
// moved-from strings unless it uses this->.
Column::Column(std::string linkName, std::string displayName, ApplicationPointer parentApplication, ColumnType type,
               bool isHidden, bool isInlineSubform, bool isLinked, std::optional<std::string> linkedView,
               std::optional<std::string> subViewCompId, std::optional<Decision> decisionAlias,
               std::optional<std::string> /*currencySymbol*/, std::optional<std::string> choiceDelimiter,
               std::optional<std::vector<Choice>> choices, std::optional<std::int64_t> fieldSelectType,
               std::optional<bool> isDownloadable, std::optional<bool> toggleEncryptedField,
               std::vector<Column> subColumns, ColumnProperty property, std::optional<bool> inQuickView,
               std::optional<bool> inDetailView, ColumnAccessType accessType)
    : linkName(std::move(linkName)),
      displayName(std::move(displayName)),
      parentApplication(std::move(parentApplication)),
      type(type),
      isHidden(isHidden),
      isInlineSubform(isInlineSubform),
      isLinked(isLinked),
      linkedView(std::move(linkedView)),
      subViewCompId(std::move(subViewCompId)),
      decisionAlias(std::move(decisionAlias)),
      choiceDelimiter(std::move(choiceDelimiter)),
      choices(std::move(choices)),
      fieldSelectType(fieldSelectType),
      isDownloadable(isDownloadable),
      toggleEncryptedField(toggleEncryptedField),
      subColumns(std::move(subColumns)),
      property(std::move(property)),
      inDetailView(inDetailView),
      inQuickView(inQuickView),
      accessType(accessType) {}

// Vectors such as subColumns compare through this too, so equal vectors may still differ in type
// or property.
bool operator==(const Column& a, const Column& b) { return a.linkName == b.linkName; }

// The nine nullopts stand by position for linkedView through toggleEncryptedField, the dropped
// currency symbol included; keep them in step with the full constructor's parameters.
Column::Column(std::string linkName, std::string displayName, ColumnType type, ColumnProperty property,
               std::optional<bool> inQuickView, std::optional<bool> inDetailView, ColumnAccessType accessType)
    : Column(std::move(linkName), std::move(displayName), nullptr, type, false, false, false, std::nullopt,
             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
             std::nullopt, {}, std::move(property), inQuickView, inDetailView, accessType) {}

}  // namespace omcore
