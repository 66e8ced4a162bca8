#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// The kinds of task a workflow run applies to a form: those of server scripts and those of the
/// client-side rules. Declared in case order; `rawValue` gives each kind's number.
enum class FieldTaskType {
  reloadForm,
  subFormHideAddEntry,
  subFormShowAddEntry,
  subFormHideDeleteEntry,
  subFormShowDeleteEntry,
  successMessage,
  nextURL,
  clear,
  fieldHide,
  fieldShow,
  fieldSetValue,
  insertRow,
  fieldEnable,
  fieldDisable,
  taskInfo,
  openURL,
  openScreen,
  choiceSelect,
  choiceDeSelect,
  choiceSelectAll,
  choiceDeSelectAll,
  addValue,
  error,
  alert,
  goBack,
  goBackAndRefresh,
  lookupChoiceClear,
  fieldMetaUpdate,
  copySubFormEntries,
  unknownTaskType,
};

/// reloadForm 1, subFormHideAddEntry 2 … fieldDisable 15, taskInfo 71, openURL 280, openScreen 282,
/// choiceSelect 1001 … addValue 1005, error 1007, alert 1302, goBack 2001, goBackAndRefresh 2002,
/// lookupChoiceClear −10, fieldMetaUpdate −7, copySubFormEntries −8, unknownTaskType −1.
OMCORE_API std::int64_t rawValue(FieldTaskType type) noexcept;
/// The kind with that number; nothing for any other number.
OMCORE_API std::optional<FieldTaskType> fieldTaskTypeFromRawValue(std::int64_t rawValue) noexcept;
/// Every kind, in case order.
OMCORE_API std::span<const FieldTaskType> allFieldTaskTypes() noexcept;

/// The stored form: the raw value as a bare JSON integer (`alert` as 1302).
OMCORE_API JSON encodedJSON(FieldTaskType type);
/// Reads the stored form back. Throws `ParsingError::valueNotFound("")` for a null and
/// `ParsingError::valueTypeMismatch("")` for anything that is not an integer (a text such as
/// "1302" included) or an integer that is no kind's raw value (1006, 8): a stored kind is never
/// guessed as `unknownTaskType`.
OMCORE_API FieldTaskType fieldTaskTypeFromEncodedJSON(const JSON& json);

/// The opposite kind: hide and show, enable and disable, the two subform entry pairs and the two
/// choice pairs swap; a set value is its own opposite; every other kind has none.
OMCORE_API std::optional<FieldTaskType> contraryType(FieldTaskType type) noexcept;

/// The kind a script's task word names, compared exactly: "hide", "show", "enable", "disable",
/// "set_variable", "alert", "info", "insertrow", "deselect", "select", "deselectall", "selectall",
/// "clear", "append", "reload", "open_url", "field_alert", "lookup_choice_clear"; any other word is
/// `unknownTaskType`.
OMCORE_API FieldTaskType getFieldTaskType(std::string_view for_) noexcept;

}  // namespace omcore
