/*
 * Turns the rows of a subform into a JSON array for the request body. constructFieldData walks the
 * rows and, for each, the template columns; it looks up the cell by its access path and hands it
 * to constructSubFormFieldValueData, which encodes it or picks the default for its kind. Name and
 * address columns go through compositeCellParts instead, as their cells are stored part by part.
 * The mode of the builder's form decides whether row actions and deleted rows are written.
 */
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/form/internal/SubFormRowCells.h"
#include "omcore/form/request/ParameterBuilder.h"

// Subform rows in the field JSON: one object per row, the cells under the template fields' plain
// link names, with the row's id and action when the record is being edited.

namespace omcore {

namespace {

using detail::cellText;
using detail::rowCell;

}  // namespace

namespace detail {

/// A name or address column: every part under its link name ("" without a cell), and an
/// address's coordinates when the row holds both as texts.
JSON compositeCellParts(const Field& column, const std::string& subFormLinkName, const SubFormEntry& row) {
  JSON object = JSON::object();
  const auto* composite = column.typeCast<CompositeFieldProtocol>();
  if (composite != nullptr) {
    for (const auto& subField : composite->subFields) {
      const auto& partName = subFieldProtocol(subField).linkName;
      // The column comes first here and the subform second, the reverse of subFormField below;
      // swapped names would simply find no cell.
      const auto* cell = rowCell(row, FieldAccessPath::subFormCompositeField(column->linkName(), subFormLinkName,
                                                                              row.entryId, partName));
      // FieldType::address is passed for name parts too, because that branch takes a text as it is
      // and a choice by its value. A choice without a selection gives nothing, which the next line
      // turns into "".
      const auto encoded = ParameterBuilder::constructSubFormFieldValueData(FieldType::address, cell);
      object[partName] = encoded && encoded->is_string() ? *encoded : JSON("");
    }
  }
  if (const auto* address = column.typeCast<AddressField>()) {
    const auto* latitude = cellText(rowCell(row, FieldAccessPath::subFormCompositeField(
                                                     column->linkName(), subFormLinkName, row.entryId,
                                                     address->latitudeLinkname)));
    const auto* longitude = cellText(rowCell(row, FieldAccessPath::subFormCompositeField(
                                                      column->linkName(), subFormLinkName, row.entryId,
                                                      address->longitudeLinkName)));
    // Both or neither: a latitude of 12.5 without a longitude writes no coordinate at all.
    if (latitude != nullptr && longitude != nullptr) {
      object[address->latitudeLinkname] = *latitude;
      object[address->longitudeLinkName] = *longitude;
    }
  }
  return object;
}

}  // namespace detail

// No result means that the key is to be left out, which differs from an empty text. URL and
// address come first because they have their own shape even without a cell; for the other types a
// present value is encoded and the defaults below serve missing cells.
std::optional<JSON> ParameterBuilder::constructSubFormFieldValueData(FieldType fieldType, const FieldValue* value) {
  if (fieldType == FieldType::url) {
    JSON object = JSON::object();
    if (const auto* text = cellText(value)) {
      if (const auto anchor = URLUtil::url(*text)) {
        object["value"] = anchor->linkName.value_or("");
        // An anchor without a title has no title key, whereas the fallback below writes all three
        // keys empty.
        if (anchor->title) object["title"] = *anchor->title;
        object["url"] = anchor->url;
        return object;
      }
    }
    object["value"] = "";
    object["title"] = "";
    object["url"] = "";
    return object;
  }
  if (fieldType == FieldType::address) {
    if (const auto* text = cellText(value)) return JSON(*text);
    if (value != nullptr) {
      if (const auto* choice = std::get_if<SingleSelectChoiceFieldValue>(value)) {
        if (!choice->selectedChoice) return std::nullopt;
        return JSON(choice->selectedChoice->value);
      }
    }
    return JSON("");
  }
  if (value != nullptr) return constructFieldData(getValue(*value));
  if (isTextField(fieldType)) return JSON("");
  switch (fieldType) {
    case FieldType::dropdown:
    case FieldType::radio:
    case FieldType::image:
    case FieldType::fileUpload:
    case FieldType::crm:
    case FieldType::signature:
    case FieldType::usersSingleSelect:
    case FieldType::integration:
    case FieldType::audio:
    case FieldType::video:
    case FieldType::picklist:
    case FieldType::newRadio:
      return JSON("");
    case FieldType::multiselect:
    case FieldType::checkbox:
    case FieldType::usersMultiSelect:
      return JSON::array();
    default:
      return std::nullopt;
  }
}

JSON ParameterBuilder::constructFieldData(const SubFormField& subForm) const {
  const bool editing = form.formType == FormAccessType::editForm;
  const auto& subFormLinkName = subForm.linkName();
  JSON rows = JSON::array();
  for (const auto& row : subForm.getEntries()) {
    if (row.entryType == SubFormEntryType::delete_) continue;
    JSON object = JSON::object();
    if (editing) object["row_action"] = row.entryType == SubFormEntryType::update ? "update" : "add";
    // Depends on the row and not on the mode: an updated row keeps its ID in a live form too,
    // where row_action is absent. An added row has no ID in either.
    if (row.entryType == SubFormEntryType::update) object["ID"] = row.entryId;
    for (const auto& column : subForm.fields) {
      const auto type = column->fieldType();
      const auto& linkName = column->linkName();
      if (type == FieldType::externalLink || type == FieldType::autoNumber) continue;
      if (column.typeCast<CompositeFieldProtocol>() != nullptr) {
        object[linkName] = detail::compositeCellParts(column, subFormLinkName, row);
        continue;
      }
      const auto* cell = rowCell(row, FieldAccessPath::subFormField(subFormLinkName, row.entryId, linkName));
      if (type == FieldType::crm) {
        // Must come before the encoding, which would give "" for a missing CRM cell; the row is to
        // have no key for it.
        if (cell == nullptr) continue;
        const auto* crm = column.typeCast<CRMField>();
        const bool usersModule = crm != nullptr && crm->moduleType == ModuleType::users;
        writeCRMValue(object, linkName, usersModule, constructSubFormFieldValueData(FieldType::crm, cell));
        continue;
      }
      if (auto encoded = constructSubFormFieldValueData(type, cell)) {
        object[linkName] = std::move(*encoded);
      } else {
        object.erase(linkName);
      }
    }
    rows.push_back(std::move(object));
  }
  if (editing) {
    // Deleted rows follow the remaining ones, in the order getDeletedEntries gives, and carry no
    // cells. Outside edit mode they are not mentioned.
    for (const auto& id : subForm.getDeletedEntries()) rows.push_back(JSON{{"ID", id}, {"row_action", "delete"}});
  }
  return rows;
}

}  // namespace omcore
