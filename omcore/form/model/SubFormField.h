#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

// Subforms: a field whose value is a list of rows, each row one stored value per cell of the
// row template, with a hidden and a disabled flag per cell.

namespace omcore {

class Form;

/// How the host lays a subform's rows out.
enum class SubformViewType { Grid = 1, List = 2, WorkFlowBased = 3 };

/// 1, 2, 3.
OMCORE_API std::int64_t rawValue(SubformViewType type) noexcept;
/// Nothing for any integer other than 1, 2 and 3.
OMCORE_API std::optional<SubformViewType> subformViewTypeFromRawValue(std::int64_t rawValue) noexcept;
/// The three cases in raw-value order.
OMCORE_API std::span<const SubformViewType> allSubformViewTypes() noexcept;

/// What a row is to the server: made on the device (`add`), a row of the stored record
/// (`update`), or a row to be deleted (`delete_`).
enum class SubFormEntryType { add, update, delete_ };

/// "add", "update", "delete".
OMCORE_API std::string_view rawValue(SubFormEntryType type) noexcept;
/// Exact, case-sensitive; nothing for any other text.
OMCORE_API std::optional<SubFormEntryType> subFormEntryTypeFromRawValue(std::string_view rawValue) noexcept;
OMCORE_API std::span<const SubFormEntryType> allSubFormEntryTypes() noexcept;

/// The stored form, kept in snapshot rows: the raw text as a JSON string.
OMCORE_API JSON encodedJSON(SubFormEntryType type);
/// Reads the stored form back. Throws `ParsingError::valueNotFound("")` for a null,
/// `ParsingError::valueTypeMismatch("")` for a value that is not a string or is no raw text.
OMCORE_API SubFormEntryType subFormEntryTypeFromEncodedJSON(const JSON& json);

/// One subform row. The cell paths carry the row's id and the subform's link name
/// (`FieldAccessPath::subFormField` for a plain template field, `subFormCompositeField` for a
/// part of a name or address template field). A path may have a flag and no value (the composite
/// field's own path) or a value and no flag (an address field's latitude).
struct OMCORE_API SubFormEntry {
  SubFormEntryType entryType = SubFormEntryType::add;
  std::string entryId;
  /// The cells: one stored value per cell path.
  std::unordered_map<FieldAccessPath, FieldValue> entry;
  std::unordered_map<FieldAccessPath, bool> entryFieldsHiddenInfo;
  std::unordered_map<FieldAccessPath, bool> entryFieldsDisabledInfo;

  SubFormEntry() = default;
  SubFormEntry(SubFormEntryType entryType, std::string entryId, std::unordered_map<FieldAccessPath, FieldValue> entry,
               std::unordered_map<FieldAccessPath, bool> entryFieldsHiddenInfo,
               std::unordered_map<FieldAccessPath, bool> entryFieldsDisabledInfo);

  /// Rows compare by their cells only: the same cell paths, and under each path values whose
  /// input values (`getValue`) are equal. The row type, the id and the flags take no part, and two
  /// rows without cells are unequal (there is nothing that makes them the same row).
  friend bool operator==(const SubFormEntry& a, const SubFormEntry& b);
};

OMCORE_API bool operator==(const SubFormEntry& a, const SubFormEntry& b);

/// A subform: the row template (one field per column), the subform's settings from the form
/// definition, and the rows. A value: every operation changes this copy only; a caller that took
/// the field out of a form puts it back with `Form::setField`.
///
/// Positions are 0-based row positions (template positions for `updateField`). A position outside
/// the rows or the template, negative ones included, and a row id that no row has make an
/// operation find nothing or change nothing; no operation throws.
class OMCORE_API SubFormField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::subForm;

  /// The row template, one field per column, in definition order.
  std::vector<Field> fields;
  /// The add-row control is shown.
  bool shouldShowAddEntry = true;
  /// The delete-row control is shown.
  bool shouldShowDeleteEntry = true;
  /// Hidden flags under the `field` path of a template field's link name; each overrides that
  /// template field's own hidden flag in every row built afterwards.
  std::unordered_map<FieldAccessPath, bool> onLoadHiddenFields;

  SubFormField() = default;
  explicit SubFormField(FieldBase base);
  /// The arguments in the definition's order (the rows before the view type). Indexes the rows;
  /// no row is recorded as deleted and no hidden flag is overridden yet.
  SubFormField(FieldBase base, std::vector<Field> fields, bool onAddRowExists, bool onDeleteRowExists,
               bool isBlankSubForm, std::int64_t defaultRows, std::string referenceForm,
               std::string referenceApplication, std::int64_t maximumRows, bool shouldShowAddEntry,
               bool shouldShowDeleteEntry, std::vector<SubFormEntry> subFormEntries, SubformViewType subformViewType,
               bool isCustomSortEnabled);

  // --- Settings of the definition, fixed once the field is built.

  /// A server script runs when a row is added.
  bool onAddRowExists() const noexcept { return onAddRowExists_; }
  /// A server script runs when a row is deleted.
  bool onDeleteRowExists() const noexcept { return onDeleteRowExists_; }
  bool isBlankSubForm() const noexcept { return isBlankSubForm_; }
  /// The number of empty rows a new record starts with.
  std::int64_t defaultRows() const noexcept { return defaultRows_; }
  const std::string& referenceForm() const noexcept { return referenceForm_; }
  const std::string& referenceApplication() const noexcept { return referenceApplication_; }
  /// The definition's row limit; carried for the host, no operation here checks it.
  std::int64_t maximumRows() const noexcept { return maximumRows_; }
  SubformViewType subformViewType() const noexcept { return subformViewType_; }
  bool isCustomSortEnabled() const noexcept { return isCustomSortEnabled_; }

  // --- Reading rows.

  const std::vector<SubFormEntry>& getEntries() const noexcept { return entries_; }
  std::int64_t getEntriesCount() const noexcept { return static_cast<std::int64_t>(entries_.size()); }
  std::optional<SubFormEntry> getEntry(std::int64_t at) const;
  std::optional<SubFormEntry> getEntry(std::string_view forEntryId) const;
  std::optional<std::int64_t> getRowNumber(std::string_view entryId) const;
  std::optional<SubFormEntry> getLastEntry() const;
  /// Row id to position. When two rows share an id it names the later one.
  const std::unordered_map<std::string, std::int64_t>& getEntryIndices() const noexcept { return entryIndices_; }
  /// The ids of the deleted rows of the stored record, in deletion order.
  const std::vector<std::string>& getDeletedEntries() const noexcept { return deletedEntries_; }

  // --- The template.

  /// The first template field with that link name.
  std::optional<Field> getField(std::string_view linkName) const;
  std::optional<std::int64_t> getIndex(std::string_view linkName) const;
  /// The template's name and address fields, in template order.
  std::vector<Field> getCompositeField() const;
  /// The template's image, file-upload, signature, audio and video fields, in template order.
  std::vector<Field> getMediaFields() const;
  /// Replaces the template field at `atIndex`; rows are not touched.
  void updateField(Field newField, std::int64_t atIndex);

  // --- Building rows.

  /// A new row id: the moment "ddMMyyyyHHmmssSSSS" followed by a random 0 ..< 999999
  /// (`generatedIdentifier()`).
  static std::string generateRandomId();
  /// A new `add` row with the template fields' current values (not blank ones), under the row id
  /// given or a generated one. An auto-number field gets no cell. A name or address field gets
  /// one cell per part, each with the field's flags, and the flags alone under its own path; an
  /// address field also gets its latitude and longitude cells (the coordinate's text, empty when
  /// it has none) under its own coordinate link names, the longitude with the field's flags. A
  /// field whose value turns into no stored value gets nothing. `onLoadHiddenFields` overrides a
  /// field's hidden flag.
  static SubFormEntry createEmptyEntry(std::string_view subFormLinkName, const std::vector<Field>& fields,
                                       std::optional<std::string> entryId,
                                       const std::unordered_map<FieldAccessPath, bool>& onLoadHiddenFields);
  /// A new row of this subform (not added).
  SubFormEntry createEmptyEntry() const;
  /// Appends `count` new rows, each with its own id; a count below 1 adds none.
  void createEmptyEntries(std::int64_t of);

  // --- Changing rows and cells.

  /// Appends the row and indexes its id (a row already under that id is no longer found by it).
  void appendEntry(SubFormEntry entry);
  /// Takes `entries` as the rows, in their order, and indexes their ids afresh: an id of a row
  /// that is gone finds nothing afterwards. The deleted-row ids, the template and the settings
  /// stay.
  void replaceEntries(std::vector<SubFormEntry> entries);
  /// Replaces, whole, the row whose id is the argument's.
  void updateEntry(SubFormEntry entry);
  /// Sets one cell. A choice value that replaces a choice value of the same kind keeps the
  /// replaced selection as its `previousValue`.
  void updateEntry(std::int64_t at, const FieldAccessPath& for_, FieldValue with);
  void updateEntry(std::string_view withEntryId, const FieldAccessPath& for_, FieldValue with);
  /// Removes one cell's value; its flags stay.
  void deleteFieldValue(const FieldAccessPath& for_, std::int64_t atIndex);
  void deleteFieldValue(const FieldAccessPath& for_, std::string_view withEntryId);
  /// Deletes the row; an `update` row leaves its id in `getDeletedEntries()`.
  void deleteEntry(std::int64_t at);
  /// Deletes the row with the argument's id. The argument's own type decides whether its id is
  /// recorded as deleted, also when no row has that id.
  void deleteEntry(const SubFormEntry& entry);
  void deleteAllEntries();
  /// Takes the row out of `from` and puts it at `to` of the shortened list; the others keep their
  /// order. Both must be row positions.
  void swapEntries(std::int64_t from, std::int64_t to);

  // --- Cell flags and formula cells.

  /// Sets one cell's hidden flag in one row (inserted when the row has none for the path). The
  /// path is not checked against the row or the template.
  void updateFieldsHiddenEntry(std::int64_t at, const FieldAccessPath& for_, bool with);
  void updateFieldsHiddenEntry(std::string_view withEntryId, const FieldAccessPath& for_, bool with);
  void updateFieldsDisabledEntry(std::int64_t at, const FieldAccessPath& for_, bool with);
  void updateFieldsDisabledEntry(std::string_view withEntryId, const FieldAccessPath& for_, bool with);

  /// Sets the hidden flag of one column in every row of this value. The column is a template
  /// field's link name or, failing that, the link name of a part of a name or address template
  /// field. Template and row ids come from the subform that `formWithActions` holds under
  /// `subFormFieldName`; a row of this value past that subform's rows is left as it is, and
  /// nothing changes when the form holds no subform under that name.
  void updateHiddenStatusOfAllRows(std::string_view of, const Form& formWithActions,
                                   std::string_view subFormFieldName, bool isHidden);
  void updateDisabledStatusOfAllRows(std::string_view of, const Form& formWithActions,
                                     std::string_view subFormFieldName, bool isDisabled);

  /// Sets the hidden flag of one part of a name or address column in every row: the cell of part
  /// `part` of template column `of`, and no other (the column's own cell and its other parts keep
  /// their flags). Rows and row ids as for `updateHiddenStatusOfAllRows`; nothing changes when the
  /// template has no name or address column `of` with a part of that link name.
  void updatePartHiddenStatusOfAllRows(std::string_view of, std::string_view part, const Form& formWithActions,
                                       std::string_view subFormFieldName, bool isHidden);
  void updatePartDisabledStatusOfAllRows(std::string_view of, std::string_view part, const Form& formWithActions,
                                         std::string_view subFormFieldName, bool isDisabled);

  /// Writes the text into column `linkName` of every row as a text value, whatever the cell held;
  /// the template is not consulted.
  void setFormulaField(std::string value, std::string_view linkName);

 private:
  enum class RowFlag { hidden, disabled };

  const SubFormEntry* rowAt(std::int64_t position) const noexcept;
  SubFormEntry* rowAt(std::int64_t position) noexcept;
  SubFormEntry* rowWithId(std::string_view entryId) noexcept;
  void updateEntryIndices();
  void addToDeleteEntryArray(const SubFormEntry& entry);
  void addAllToDeleteEntryArray();
  static void setCell(SubFormEntry& row, const FieldAccessPath& path, FieldValue value);
  void updateStatusOfAllRows(std::string_view columnLinkName, const Form& form, std::string_view subFormFieldName,
                             RowFlag flag, bool value);
  void updatePartStatusOfAllRows(std::string_view columnLinkName, std::string_view partLinkName, const Form& form,
                                 std::string_view subFormFieldName, RowFlag flag, bool value);
  /// Writes the flag under the path `cellPath` gives for each row id, into every row of this value
  /// that `formSubForm` has a row for (matched by position).
  void setFlagInRows(const SubFormField& formSubForm, RowFlag flag, bool value,
                     const std::function<FieldAccessPath(const std::string& rowId)>& cellPath);

  bool onAddRowExists_ = false;
  bool onDeleteRowExists_ = false;
  bool isBlankSubForm_ = false;
  std::int64_t defaultRows_ = 0;
  std::string referenceForm_;
  std::string referenceApplication_;
  std::int64_t maximumRows_ = 0;
  SubformViewType subformViewType_ = SubformViewType::WorkFlowBased;
  bool isCustomSortEnabled_ = false;
  std::vector<SubFormEntry> entries_;
  std::unordered_map<std::string, std::int64_t> entryIndices_;
  std::vector<std::string> deletedEntries_;
};

}  // namespace omcore
