/*
 * Holds a subform's rows as a vector together with an index from row id to position, and converts
 * the subform enumerations to and from their raw values. Calls that name a row by id go through
 * the index, then through the same bounds check as calls by position. The index is derived from
 * the vector, so whatever adds, removes or reorders rows has to bring it up to date before the
 * next lookup by id. Cell values and cell flags sit in separate maps under the same kind of path,
 * which contains the row id. Column-wide flag changes take their paths from the subform in a form
 * but write into this copy's rows.
 */
#include "omcore/form/model/SubFormField.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/core/CoordinateText.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/GeneratedIdentifier.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

constexpr std::array<SubformViewType, 3> kAllSubformViewTypes{SubformViewType::Grid, SubformViewType::List,
                                                              SubformViewType::WorkFlowBased};
constexpr std::array<SubFormEntryType, 3> kAllSubFormEntryTypes{SubFormEntryType::add, SubFormEntryType::update,
                                                                SubFormEntryType::delete_};
// Indexed by the enumerator's own value in rawValue and paired by position with
// kAllSubFormEntryTypes in the reverse lookup, so the enumeration and both arrays must keep one
// order: delete_ has the value 2 and finds "delete" in the third place.
constexpr std::array<std::string_view, 3> kSubFormEntryTypeTexts{"add", "update", "delete"};

bool isSubFormMediaType(FieldType type) noexcept {
  return type == FieldType::image || type == FieldType::fileUpload || type == FieldType::signature ||
         type == FieldType::audio || type == FieldType::video;
}

// A position as an index into a list of `size` elements; nothing outside it (negative included).
std::optional<std::size_t> subFormPositionIn(std::int64_t position, std::size_t size) noexcept {
  // Once the sign is ruled out the cast to unsigned keeps the value, so the comparison with size
  // is exact. With three elements the positions 0 to 2 pass, while -1 and 3 do not; with an empty
  // list no position passes.
  if (position < 0 || static_cast<std::uint64_t>(position) >= size) return std::nullopt;
  return static_cast<std::size_t>(position);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Enumerations

std::int64_t rawValue(SubformViewType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<SubformViewType> subformViewTypeFromRawValue(std::int64_t rawValue) noexcept {
  // Checked before the cast, because the cast itself accepts any number and would give a value
  // that is none of the enumerators. The bounds rely on the raw values running from 1 to 3 without
  // a gap.
  if (rawValue < 1 || rawValue > 3) return std::nullopt;
  return static_cast<SubformViewType>(rawValue);
}

std::span<const SubformViewType> allSubformViewTypes() noexcept { return kAllSubformViewTypes; }

std::string_view rawValue(SubFormEntryType type) noexcept {
  return kSubFormEntryTypeTexts[static_cast<std::size_t>(type)];
}

std::optional<SubFormEntryType> subFormEntryTypeFromRawValue(std::string_view rawValue) noexcept {
  for (std::size_t index = 0; index < kSubFormEntryTypeTexts.size(); ++index) {
    if (kSubFormEntryTypeTexts[index] == rawValue) return kAllSubFormEntryTypes[index];
  }
  return std::nullopt;
}

std::span<const SubFormEntryType> allSubFormEntryTypes() noexcept { return kAllSubFormEntryTypes; }

JSON encodedJSON(SubFormEntryType type) { return JSON(std::string(rawValue(type))); }

SubFormEntryType subFormEntryTypeFromEncodedJSON(const JSON& json) {
  // Tested ahead of the string check: a null is not a string either and would otherwise be
  // reported as a type mismatch.
  if (json.is_null()) throw Error(ParsingError::valueNotFound(""));
  if (!json.is_string()) throw Error(ParsingError::valueTypeMismatch(""));
  const auto type = subFormEntryTypeFromRawValue(json.get_ref<const std::string&>());
  if (!type) throw Error(ParsingError::valueTypeMismatch(""));
  return *type;
}

// ---------------------------------------------------------------------------------------------
// Rows

bool operator==(const SubFormEntry& a, const SubFormEntry& b) {
  // With equal sizes, finding every path of one row in the other proves that both have the same
  // paths, so no second pass in the other direction is needed.
  if (a.entry.size() != b.entry.size()) return false;
  // Cells are compared in path order, fields first; the paths of one case in the order the row
  // holds them. Which order that is decides nothing: every path of one row must be in the other.
  std::vector<const FieldAccessPath*> keys;
  keys.reserve(a.entry.size());
  for (const auto& cell : a.entry) keys.push_back(&cell.first);
  std::stable_sort(keys.begin(), keys.end(), [](const FieldAccessPath* left, const FieldAccessPath* right) {
    return FieldAccessPath::caseOrderLess(*left, *right);
  });
  // Turns true only after a cell has matched, so a row without cells is unequal even to itself.
  // Code that searches for rows with this operator cannot find such a row.
  bool equal = false;
  for (const FieldAccessPath* key : keys) {
    const auto other = b.entry.find(*key);
    if (other == b.entry.end()) return false;
    if (!(getValue(a.entry.at(*key)) == getValue(other->second))) return false;
    equal = true;
  }
  return equal;
}

// ---------------------------------------------------------------------------------------------
// The subform

SubFormEntry::SubFormEntry(SubFormEntryType entryType, std::string entryId,
                           std::unordered_map<FieldAccessPath, FieldValue> entry,
                           std::unordered_map<FieldAccessPath, bool> entryFieldsHiddenInfo,
                           std::unordered_map<FieldAccessPath, bool> entryFieldsDisabledInfo)
    : entryType(entryType),
      entryId(std::move(entryId)),
      entry(std::move(entry)),
      entryFieldsHiddenInfo(std::move(entryFieldsHiddenInfo)),
      entryFieldsDisabledInfo(std::move(entryFieldsDisabledInfo)) {}

SubFormField::SubFormField(FieldBase base) : FieldProtocol(std::move(base)) {}

SubFormField::SubFormField(FieldBase base, std::vector<Field> fields, bool onAddRowExists, bool onDeleteRowExists,
                           bool isBlankSubForm, std::int64_t defaultRows, std::string referenceForm,
                           std::string referenceApplication, std::int64_t maximumRows, bool shouldShowAddEntry,
                           bool shouldShowDeleteEntry, std::vector<SubFormEntry> subFormEntries,
                           SubformViewType subformViewType, bool isCustomSortEnabled)
    : FieldProtocol(std::move(base)),
      fields(std::move(fields)),
      shouldShowAddEntry(shouldShowAddEntry),
      shouldShowDeleteEntry(shouldShowDeleteEntry),
      onAddRowExists_(onAddRowExists),
      onDeleteRowExists_(onDeleteRowExists),
      isBlankSubForm_(isBlankSubForm),
      defaultRows_(defaultRows),
      referenceForm_(std::move(referenceForm)),
      referenceApplication_(std::move(referenceApplication)),
      maximumRows_(maximumRows),
      subformViewType_(subformViewType),
      isCustomSortEnabled_(isCustomSortEnabled),
      entries_(std::move(subFormEntries)) {
  // The index is computed from entries_, which the member initialisers have filled by now. Without
  // this call the rows passed in could be reached by position but not by id.
  updateEntryIndices();
}

const SubFormEntry* SubFormField::rowAt(std::int64_t position) const noexcept {
  const auto index = subFormPositionIn(position, entries_.size());
  return index ? &entries_[*index] : nullptr;
}

// The pointer leads into entries_, so it must not be kept across a call that adds, removes,
// replaces or reorders rows.
SubFormEntry* SubFormField::rowAt(std::int64_t position) noexcept {
  const auto index = subFormPositionIn(position, entries_.size());
  return index ? &entries_[*index] : nullptr;
}

SubFormEntry* SubFormField::rowWithId(std::string_view entryId) noexcept {
  const auto position = getRowNumber(entryId);
  return position ? rowAt(*position) : nullptr;
}

// Gives back a copy of the row. Changes to it reach the subform only when it is handed to
// updateEntry, which finds its place by the id.
std::optional<SubFormEntry> SubFormField::getEntry(std::int64_t at) const {
  const SubFormEntry* row = rowAt(at);
  if (row == nullptr) return std::nullopt;
  return *row;
}

std::optional<SubFormEntry> SubFormField::getEntry(std::string_view forEntryId) const {
  const auto position = getRowNumber(forEntryId);
  if (!position) return std::nullopt;
  return getEntry(*position);
}

// Looks only in entryIndices_ and never searches the rows, so the answer is as current as the last
// index update. The id must match exactly, and a std::string is built because that is the map's
// key type.
std::optional<std::int64_t> SubFormField::getRowNumber(std::string_view entryId) const {
  const auto found = entryIndices_.find(std::string(entryId));
  if (found == entryIndices_.end()) return std::nullopt;
  return found->second;
}

std::optional<SubFormEntry> SubFormField::getLastEntry() const {
  if (entries_.empty()) return std::nullopt;
  return entries_.back();
}

std::optional<Field> SubFormField::getField(std::string_view linkName) const {
  const auto position = getIndex(linkName);
  if (!position) return std::nullopt;
  return fields[static_cast<std::size_t>(*position)];
}

// Linear search in which the first match wins. Names are compared with String::canonicallyEqual,
// not with the plain equality used for row ids.
std::optional<std::int64_t> SubFormField::getIndex(std::string_view linkName) const {
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (String::canonicallyEqual(fields[index]->linkName(), linkName)) return static_cast<std::int64_t>(index);
  }
  return std::nullopt;
}

// The template order matters to updateStatusOfAllRows, which settles on the first of these fields
// that has a part of the wanted name.
std::vector<Field> SubFormField::getCompositeField() const {
  std::vector<Field> composites;
  for (const Field& field : fields) {
    if (isCompositeField(field->fieldType())) composites.push_back(field);
  }
  return composites;
}

std::vector<Field> SubFormField::getMediaFields() const {
  std::vector<Field> media;
  for (const Field& field : fields) {
    if (isSubFormMediaType(field->fieldType())) media.push_back(field);
  }
  return media;
}

void SubFormField::updateField(Field newField, std::int64_t atIndex) {
  const auto index = subFormPositionIn(atIndex, fields.size());
  if (!index) return;
  fields[*index] = std::move(newField);
}

// ---------------------------------------------------------------------------------------------
// Building rows

std::string SubFormField::generateRandomId() { return generatedIdentifier(); }

// Walks the template once and writes values and flags for each column under paths that contain the
// subform's link name and the row id. A plain column "Qty" in row "7" of subform "Items" gets its
// cell under subFormField("Items", "7", "Qty"); a composite column gets one path per part instead.
// The row is only returned: nothing is appended or indexed here.
SubFormEntry SubFormField::createEmptyEntry(std::string_view subFormLinkName, const std::vector<Field>& fields,
                                            std::optional<std::string> entryId,
                                            const std::unordered_map<FieldAccessPath, bool>& onLoadHiddenFields) {
  // Settled before the loop because every cell path below contains it. Changing entryId on a
  // finished row would leave its cells and flags under the old id.
  const std::string rowId = entryId ? std::move(*entryId) : generateRandomId();
  SubFormEntry row;
  row.entryType = SubFormEntryType::add;
  row.entryId = rowId;

  auto setFlags = [&row](const FieldAccessPath& path, bool hidden, bool disabled) {
    row.entryFieldsHiddenInfo.insert_or_assign(path, hidden);
    row.entryFieldsDisabledInfo.insert_or_assign(path, disabled);
  };

  for (const Field& field : fields) {
    const std::string& linkName = field->linkName();
    bool hidden = field->isHidden();
    // The override is looked up under the plain field path, which has no row id, because it is set
    // for the column as a whole and has to apply to rows that do not exist yet. It replaces the
    // hidden flag in both directions; the disabled flag has no such override.
    if (const auto override = onLoadHiddenFields.find(FieldAccessPath::field(linkName));
        override != onLoadHiddenFields.end()) {
      hidden = override->second;
    }
    const bool disabled = field->isDisabled();
    const FieldType type = field->fieldType();

    // Skips the flags as well as the value, so a new row has no entry at all for this column in
    // any of its three maps.
    if (type == FieldType::autoNumber) continue;

    if (isCompositeField(type)) {
      const auto* composite = field.typeCast<CompositeFieldProtocol>();
      if (composite == nullptr) continue;
      // One stored value per text or choice part, in part order; the parts' own flags play no
      // part, every cell of the field takes the field's.
      const std::vector<FieldValue> values = InputValues::getFieldValue(*composite);
      // Values and parts are paired by position, and the index moves on only when a value is
      // stored. If the field has three parts but yields two values, the loop stops at the third
      // part, which then gets neither a cell nor flags.
      std::size_t valueIndex = 0;
      for (const SubField& subField : composite->subFields) {
        if (valueIndex >= values.size()) break;
        const auto path = FieldAccessPath::subFormCompositeField(linkName, subFormLinkName, rowId,
                                                                 subFieldProtocol(subField).linkName);
        row.entry.insert_or_assign(path, values[valueIndex++]);
        setFlags(path, hidden, disabled);
      }
      // Runs after the parts whether or not they yielded values, so the column as a whole always
      // has flags to look up, next to those of its parts.
      setFlags(FieldAccessPath::subFormField(subFormLinkName, rowId, linkName), hidden, disabled);

      if (const auto* address = field.typeCast<AddressField>()) {
        // The coordinates are written under the address field's own coordinate link names; the
        // longitude carries the field's flags for both.
        const auto latitude =
            FieldAccessPath::subFormCompositeField(linkName, subFormLinkName, rowId, address->latitudeLinkname);
        const auto longitude =
            FieldAccessPath::subFormCompositeField(linkName, subFormLinkName, rowId, address->longitudeLinkName);
        row.entry.insert_or_assign(
            latitude, TextFieldValue(address->latitude ? coordinateText(*address->latitude) : std::string()));
        row.entry.insert_or_assign(
            longitude, TextFieldValue(address->longitude ? coordinateText(*address->longitude) : std::string()));
        setFlags(longitude, hidden, disabled);
      }
      continue;
    }

    std::optional<FieldValue> value = InputValues::getFieldValue(getValue(field));
    // Leaves before setFlags, so a column without a stored value has no flags in the new row
    // either.
    if (!value) continue;
    const auto path = FieldAccessPath::subFormField(subFormLinkName, rowId, linkName);
    row.entry.insert_or_assign(path, std::move(*value));
    setFlags(path, hidden, disabled);
  }
  return row;
}

SubFormEntry SubFormField::createEmptyEntry() const {
  // Passes no id, so each call generates one, and uses this field's own link name, which is also
  // what setFormulaField puts into its paths. Both therefore address the same cells.
  return createEmptyEntry(linkName(), fields, std::nullopt, onLoadHiddenFields);
}

void SubFormField::createEmptyEntries(std::int64_t of) {
  // The row is built afresh in each round instead of being copied, since copies would share one id
  // and the index can hold only one position per id.
  for (std::int64_t made = 0; made < of; ++made) appendEntry(createEmptyEntry());
}

// ---------------------------------------------------------------------------------------------
// Changing rows and cells

void SubFormField::appendEntry(SubFormEntry entry) {
  // Done before the push and before the move: the count at this point is the position the new row
  // is about to take, so with two rows present it stores 2, and the id is still readable in entry.
  entryIndices_[entry.entryId] = getEntriesCount();
  entries_.push_back(std::move(entry));
}

// Rows of the stored record that are dropped here are not recorded as deleted. Only the deleting
// operations add to deletedEntries_.
void SubFormField::replaceEntries(std::vector<SubFormEntry> entries) {
  entries_ = std::move(entries);
  updateEntryIndices();
}

void SubFormField::updateEntry(SubFormEntry entry) {
  // The row is found by the id it is about to receive again, so neither its position nor its id
  // changes and the index needs no update.
  SubFormEntry* row = rowWithId(entry.entryId);
  if (row == nullptr) return;
  *row = std::move(entry);
}

// Shared by both cell updates, by position and by row id, so that they treat choices alike. The
// flags of the cell are not touched, and the path is not checked against the template.
void SubFormField::setCell(SubFormEntry& row, const FieldAccessPath& path, FieldValue value) {
  // A choice replacing a choice of the same kind remembers the selection it replaces, so rules on
  // the cell can see what it was.
  if (const auto current = row.entry.find(path); current != row.entry.end()) {
    if (auto* single = std::get_if<SingleSelectChoiceFieldValue>(&value)) {
      if (const auto* before = std::get_if<SingleSelectChoiceFieldValue>(&current->second)) {
        // Has to come before the assignment below, which overwrites the selection being
        // remembered. It replaces whatever previousValue the caller supplied, and only one step is
        // kept: setting A, then B, then C leaves C with B as its previous value.
        single->previousValue = before->selectedChoice;
      }
    } else if (auto* multi = std::get_if<MultiSelectChoiceFieldValue>(&value)) {
      if (const auto* before = std::get_if<MultiSelectChoiceFieldValue>(&current->second)) {
        multi->previousValue = before->selectedChoices;
      }
    }
    current->second = std::move(value);
    return;
  }
  // A cell that did not exist has nothing to remember, so the value is stored as given, with any
  // previousValue it already carries.
  row.entry.emplace(path, std::move(value));
}

void SubFormField::updateEntry(std::int64_t at, const FieldAccessPath& for_, FieldValue with) {
  if (SubFormEntry* row = rowAt(at)) setCell(*row, for_, std::move(with));
}

void SubFormField::updateEntry(std::string_view withEntryId, const FieldAccessPath& for_, FieldValue with) {
  if (SubFormEntry* row = rowWithId(withEntryId)) setCell(*row, for_, std::move(with));
}

void SubFormField::deleteFieldValue(const FieldAccessPath& for_, std::int64_t atIndex) {
  if (SubFormEntry* row = rowAt(atIndex)) row->entry.erase(for_);
}

void SubFormField::deleteFieldValue(const FieldAccessPath& for_, std::string_view withEntryId) {
  if (SubFormEntry* row = rowWithId(withEntryId)) row->entry.erase(for_);
}

// Goes by the row's type alone and appends without searching for the id, so it should run once per
// deleted row, and before the row and its id are erased.
void SubFormField::addToDeleteEntryArray(const SubFormEntry& entry) {
  // Only rows of the stored record need a delete on the server; a row made here never reached it.
  if (entry.entryType == SubFormEntryType::update) deletedEntries_.push_back(entry.entryId);
}

void SubFormField::addAllToDeleteEntryArray() {
  for (const SubFormEntry& entry : entries_) addToDeleteEntryArray(entry);
}

void SubFormField::deleteEntry(std::int64_t at) {
  if (const auto index = subFormPositionIn(at, entries_.size())) {
    // Must precede the erase, which destroys the row that holds the type and the id.
    addToDeleteEntryArray(entries_[*index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
  }
  // Rows behind the erased one have moved down by one: after deleting position 1 of four rows, the
  // former positions 2 and 3 are 1 and 2, and the index has to follow.
  updateEntryIndices();
}

void SubFormField::deleteEntry(const SubFormEntry& entry) {
  const auto position = getRowNumber(entry.entryId);
  // Everything read from entry is read before the erase. The argument may be a reference to an
  // element of entries_, such as one obtained from getEntries, and after the erase that reference
  // would show the following row or lie past the end.
  addToDeleteEntryArray(entry);
  if (position) {
    if (const auto index = subFormPositionIn(*position, entries_.size())) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
    }
  }
  updateEntryIndices();
}

void SubFormField::deleteAllEntries() {
  // Reads the types and ids from the rows, so it has to run before they are cleared.
  addAllToDeleteEntryArray();
  entries_.clear();
  updateEntryIndices();
}

void SubFormField::swapEntries(std::int64_t from, std::int64_t to) {
  const auto source = subFormPositionIn(from, entries_.size());
  const auto target = subFormPositionIn(to, entries_.size());
  if (!source || !target) return;
  if (*source == *target) return;
  // Moving one element to a later or an earlier place is a rotation of the stretch between them.
  const auto begin = entries_.begin();
  // Moving down the list rotates the stretch left by one. With rows A B C D, from 0 to 2 rotates
  // the first three and gives B C A D.
  if (*source < *target) {
    std::rotate(begin + static_cast<std::ptrdiff_t>(*source), begin + static_cast<std::ptrdiff_t>(*source) + 1,
                begin + static_cast<std::ptrdiff_t>(*target) + 1);
  } else {
    // Moving up the list brings the source element to the front of the stretch. With rows A B C D,
    // from 3 to 1 rotates the last three and gives A D B C.
    std::rotate(begin + static_cast<std::ptrdiff_t>(*target), begin + static_cast<std::ptrdiff_t>(*source),
                begin + static_cast<std::ptrdiff_t>(*source) + 1);
  }
  updateEntryIndices();
}

// Rebuilds the whole index instead of patching it, so it is right after any change to the rows. A
// repeated id is overwritten by its later row: ids a, b, a give a the position 2 and b the
// position 1.
void SubFormField::updateEntryIndices() {
  entryIndices_.clear();
  entryIndices_.reserve(entries_.size());
  std::int64_t position = 0;
  for (const SubFormEntry& entry : entries_) entryIndices_[entry.entryId] = position++;
}

// ---------------------------------------------------------------------------------------------
// Cell flags and formula cells

void SubFormField::updateFieldsHiddenEntry(std::int64_t at, const FieldAccessPath& for_, bool with) {
  if (SubFormEntry* row = rowAt(at)) row->entryFieldsHiddenInfo.insert_or_assign(for_, with);
}

void SubFormField::updateFieldsHiddenEntry(std::string_view withEntryId, const FieldAccessPath& for_, bool with) {
  if (SubFormEntry* row = rowWithId(withEntryId)) row->entryFieldsHiddenInfo.insert_or_assign(for_, with);
}

void SubFormField::updateFieldsDisabledEntry(std::int64_t at, const FieldAccessPath& for_, bool with) {
  if (SubFormEntry* row = rowAt(at)) row->entryFieldsDisabledInfo.insert_or_assign(for_, with);
}

void SubFormField::updateFieldsDisabledEntry(std::string_view withEntryId, const FieldAccessPath& for_,
                                             bool with) {
  if (SubFormEntry* row = rowWithId(withEntryId)) row->entryFieldsDisabledInfo.insert_or_assign(for_, with);
}

void SubFormField::updateHiddenStatusOfAllRows(std::string_view of, const Form& formWithActions,
                                               std::string_view subFormFieldName, bool isHidden) {
  updateStatusOfAllRows(of, formWithActions, subFormFieldName, RowFlag::hidden, isHidden);
}

void SubFormField::updateDisabledStatusOfAllRows(std::string_view of, const Form& formWithActions,
                                                 std::string_view subFormFieldName, bool isDisabled) {
  updateStatusOfAllRows(of, formWithActions, subFormFieldName, RowFlag::disabled, isDisabled);
}

// Resolves the column name once against the form's subform and then lets setFlagInRows build one
// path per row. A name or address column called by its own link name counts as a template field,
// so the flag goes under the column's own path and its parts keep theirs.
void SubFormField::updateStatusOfAllRows(std::string_view columnLinkName, const Form& form,
                                         std::string_view subFormFieldName, RowFlag flag, bool value) {
  if (entries_.empty()) return;
  // The form's subform supplies the template and the row ids; the flags go into this value.
  const std::optional<Field> held = form.getField(subFormFieldName);
  const SubFormField* formSubForm = held ? held->typeCast<SubFormField>() : nullptr;
  if (formSubForm == nullptr) return;

  // Which column the link name names does not depend on the row: a template field of that name
  // first, else the first name or address field with a part of that name.
  const bool isTemplateField = formSubForm->getIndex(columnLinkName).has_value();
  std::optional<std::string> compositeLinkName;
  if (!isTemplateField) {
    for (const Field& composite : formSubForm->getCompositeField()) {
      const auto* parts = composite.typeCast<CompositeFieldProtocol>();
      if (parts == nullptr) continue;
      const bool hasPart = std::any_of(parts->subFields.begin(), parts->subFields.end(), [&](const SubField& part) {
        return String::canonicallyEqual(subFieldProtocol(part).linkName, columnLinkName);
      });
      if (hasPart) {
        compositeLinkName = composite->linkName();
        break;
      }
    }
    // The name is neither a column nor a part of one, so no flag is written. Past this point
    // compositeLinkName is set whenever isTemplateField is false, which the dereference in the
    // path function below relies on.
    if (!compositeLinkName) return;
  }

  setFlagInRows(*formSubForm, flag, value, [&](const std::string& rowId) {
    return isTemplateField
               ? FieldAccessPath::subFormField(subFormFieldName, rowId, columnLinkName)
               : FieldAccessPath::subFormCompositeField(*compositeLinkName, subFormFieldName, rowId, columnLinkName);
  });
}

void SubFormField::updatePartHiddenStatusOfAllRows(std::string_view of, std::string_view part,
                                                   const Form& formWithActions, std::string_view subFormFieldName,
                                                   bool isHidden) {
  updatePartStatusOfAllRows(of, part, formWithActions, subFormFieldName, RowFlag::hidden, isHidden);
}

void SubFormField::updatePartDisabledStatusOfAllRows(std::string_view of, std::string_view part,
                                                     const Form& formWithActions, std::string_view subFormFieldName,
                                                     bool isDisabled) {
  updatePartStatusOfAllRows(of, part, formWithActions, subFormFieldName, RowFlag::disabled, isDisabled);
}

// Differs from updateStatusOfAllRows in that the caller names the column, so the part is looked up
// in that one column only. Each failed lookup returns before any row is changed.
void SubFormField::updatePartStatusOfAllRows(std::string_view columnLinkName, std::string_view partLinkName,
                                             const Form& form, std::string_view subFormFieldName, RowFlag flag,
                                             bool value) {
  if (entries_.empty()) return;
  const std::optional<Field> held = form.getField(subFormFieldName);
  const SubFormField* formSubForm = held ? held->typeCast<SubFormField>() : nullptr;
  if (formSubForm == nullptr) return;
  // The named column itself: another name or address column may have a part of the same name.
  const std::optional<Field> column = formSubForm->getField(columnLinkName);
  const auto* parts = column ? column->typeCast<CompositeFieldProtocol>() : nullptr;
  if (parts == nullptr) return;
  const auto named = std::find_if(parts->subFields.begin(), parts->subFields.end(), [&](const SubField& part) {
    return String::canonicallyEqual(subFieldProtocol(part).linkName, partLinkName);
  });
  if (named == parts->subFields.end()) return;
  // Keyed as the rows keep the part: under the column's and the part's own link names.
  const std::string& compositeLinkName = (*column)->linkName();
  const std::string& partName = subFieldProtocol(*named).linkName;
  // The function captures the names by reference, which holds because setFlagInRows calls it only
  // while this method is still running.
  setFlagInRows(*formSubForm, flag, value, [&](const std::string& rowId) {
    return FieldAccessPath::subFormCompositeField(compositeLinkName, subFormFieldName, rowId, partName);
  });
}

void SubFormField::setFlagInRows(const SubFormField& formSubForm, RowFlag flag, bool value,
                                 const std::function<FieldAccessPath(const std::string& rowId)>& cellPath) {
  // Limits the loop to rows that exist on both sides: with five rows here and three in the form,
  // rows 0 to 2 get the flag.
  const std::size_t rows = std::min(entries_.size(), formSubForm.entries_.size());
  for (std::size_t index = 0; index < rows; ++index) {
    // The path contains the id of the form's row, while the flag goes into this value's row at the
    // same position. The two agree only while both lists hold the same rows in the same order.
    const FieldAccessPath path = cellPath(formSubForm.entries_[index].entryId);
    SubFormEntry& row = entries_[index];
    (flag == RowFlag::hidden ? row.entryFieldsHiddenInfo : row.entryFieldsDisabledInfo).insert_or_assign(path, value);
  }
}

void SubFormField::setFormulaField(std::string value, std::string_view linkName) {
  for (SubFormEntry& row : entries_) {
    // The text is copied for each row, not moved, because the next row needs it too. The method is
    // called through this because the parameter linkName hides it. Assigning directly bypasses
    // setCell, so a replaced choice is not remembered, and the cell's flags stay as they were.
    row.entry.insert_or_assign(FieldAccessPath::subFormField(this->linkName(), row.entryId, linkName),
                               TextFieldValue(value));
  }
}

}  // namespace omcore
