#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/report/model/SearchOperator.h"

namespace omcore {

/// The data type of a report column. The raw value is the case's position (0 to 31).
enum class ColumnType {
  singleline,
  multiline,
  email,
  number,
  currency,
  percentage,
  decisionbox,
  date,
  time,
  formula,
  fileupload,
  image,
  url,
  datetime,
  subForm,
  richtext,
  singleselect,
  userSingleSelect,
  inlineSingleSelect,
  multiselect,
  userMultiSelect,
  externalfield,
  phoneNumber,
  name,
  address,
  audio,
  video,
  signature,
  autonumber,
  blueprint,
  ar,
  unknown,
};

/// The sub-type of a link-field column: "BLUEPRINT" or "AR_FIELD".
enum class ColumnSubType { blueprint, arField };

OMCORE_API std::string_view rawValue(ColumnSubType subType) noexcept;
/// Exactly "BLUEPRINT" and "AR_FIELD"; nothing for any other text.
OMCORE_API std::optional<ColumnSubType> columnSubTypeFromRawValue(std::string_view rawValue) noexcept;

class ColumnProperty;

OMCORE_API int rawValue(ColumnType type) noexcept;
/// 0 to 31; nothing for any other integer.
OMCORE_API std::optional<ColumnType> columnTypeFromRawValue(std::int64_t rawValue) noexcept;

/// The server's type name, compared exactly. For a multi-user field only "SYSTEM_LOOKUP" is known
/// (`userMultiSelect`); "LINK_FIELD" is `ar` with the sub-type `arField` and `blueprint`
/// otherwise; a name not known is `unknown`.
OMCORE_API ColumnType columnTypeFromString(std::string_view string, bool isMultiUser,
                                           std::optional<ColumnSubType> subType) noexcept;

/// A numeric field-type code of the approval summaries (1 to 36); other codes are `unknown`.
OMCORE_API ColumnType columnTypeFromType(std::int64_t type) noexcept;

/// The operators a column of this type offers, in display order. An address column depends on
/// its property: shown as coordinates it offers only `empty` and `not_empty`.
OMCORE_API std::vector<SearchOperator> operatorList(ColumnType type, const ColumnProperty& using_);
/// The preselected operator (`none` for a decision box, which is not in its own list).
OMCORE_API SearchOperator defaultOperator(ColumnType type, const ColumnProperty& using_) noexcept;
/// False for sub-forms, multiple selections and addresses shown as coordinates.
OMCORE_API bool isSortable(ColumnType type, const ColumnProperty& for_) noexcept;

/// `number`, `currency`, `percentage`, `autonumber`.
OMCORE_API bool isNumberField(ColumnType type) noexcept;
/// `date`, `datetime`.
OMCORE_API bool isDateField(ColumnType type) noexcept;
/// The single selections, `userMultiSelect` and `externalfield` (not `multiselect`).
OMCORE_API bool isChoiceField(ColumnType type) noexcept;
/// `fileupload`, `image`, `audio`, `video`, `signature`.
OMCORE_API bool isMediaField(ColumnType type) noexcept;
/// `subForm`, `richtext`.
OMCORE_API bool isWebField(ColumnType type) noexcept;

}  // namespace omcore
