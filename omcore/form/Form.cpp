/*
 * Keeps a form's ordered field list together with an index from canonically composed link name to
 * position. Lookups by name go through the index; lookups by path end either in that name lookup
 * or in the template of a subform found by it. The composite and media queries scan the list
 * instead. An existing index is not edited: a changed one is built aside and the pointer swapped,
 * so form copies that share the old index keep their own view.
 */
#include "omcore/form/Form.h"

#include "omcore/core/StringExtensions.h"
#include "omcore/form/CompositeFields.h"
#include "omcore/form/SubFormField.h"
#include "omcore/platform/UUID.h"

namespace omcore {

// The index starts as an empty map, not a null pointer, because getIndex and fieldsIndex
// dereference it without a check.
Form::Form() : uniqueID_(UUID::make().uuidString()), fieldsIndex_(std::make_shared<const Index>()) {}

Form::Form(std::string workSpaceName, std::string appLinkName, std::string linkName, std::vector<Field> fields)
    : workSpaceName(std::move(workSpaceName)),
      appLinkName(std::move(appLinkName)),
      uniqueID_(UUID::make().uuidString()),
      linkName_(std::move(linkName)),
      fields_(std::move(fields)) {
  // Gives fieldsIndex_ its first value; it is null until here, so no lookup may run earlier in
  // this constructor.
  rebuildIndex();
}

void Form::rebuildIndex() {
  auto index = std::make_shared<Index>();
  index->reserve(fields_.size());
  std::int64_t position = 0;
  // Assignment lets a repeated name overwrite its earlier position: x, dup, y, z, dup first stores
  // 1 for dup, then 4, leaving four entries for five fields.
  for (const Field& field : fields_) (*index)[String::canonicalComposed(field->linkName())] = position++;
  fieldsIndex_ = std::move(index);
}

std::optional<std::int64_t> Form::getIndex(std::string_view linkName) const {
  // The query is composed just as the stored keys were; otherwise an accented name spelled with a
  // combining mark would miss. Case is not folded.
  const auto found = fieldsIndex_->find(String::canonicalComposed(linkName));
  if (found == fieldsIndex_->end()) return std::nullopt;
  return found->second;
}

std::optional<Field> Form::getField(std::string_view linkName) const {
  const auto position = getIndex(linkName);
  // An index entry outside the fields can only come from a broken invariant; it finds nothing.
  if (!position || *position < 0 || static_cast<std::size_t>(*position) >= fields_.size()) return std::nullopt;
  return fields_[static_cast<std::size_t>(*position)];
}

std::optional<Field> Form::getField(const FieldAccessPath& using_) const {
  switch (using_.kind()) {
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField:
      return getField(using_.linkName());
    case FieldAccessPath::Case::subFormField:
      return getFieldInSubForm(using_.linkName(), using_.fieldLinkName());
    case FieldAccessPath::Case::subFormCompositeField:
      // Here the first part names the composite field inside the subform.
      return getFieldInSubForm(using_.subFormLinkName(), using_.linkName());
  }
  return std::nullopt;
}

std::optional<Field> Form::getFieldInSubForm(std::string_view linkName, std::string_view fieldlinkName) const {
  const std::optional<Field> field = getField(linkName);
  // The local field copy keeps the object behind this pointer alive until the return; a field of
  // another kind gives null and so no result.
  const auto* subForm = field ? field->typeCast<SubFormField>() : nullptr;
  if (subForm == nullptr) return std::nullopt;
  return subForm->getField(fieldlinkName);
}

void Form::setField(Field field) {
  const auto position = getIndex(field->linkName());
  if (!position || *position < 0 || static_cast<std::size_t>(*position) >= fields_.size()) return;
  fields_.set(static_cast<std::size_t>(*position), std::move(field));
}

void Form::setField(Field field, std::int64_t position) {
  if (position < 0 || static_cast<std::size_t>(position) >= fields_.size()) return;
  // The name has to be taken before the next line moves the field away.
  const std::string linkName = String::canonicalComposed(field->linkName());
  fields_.set(static_cast<std::size_t>(position), std::move(field));
  const auto entry = fieldsIndex_->find(linkName);
  if (entry != fieldsIndex_->end() && entry->second == position) return;  // the index already says so
  // Copied because other forms may share this map. The replaced field's name keeps its entry too:
  // after c is put over b at position 1, both names give 1.
  auto index = std::make_shared<Index>(*fieldsIndex_);
  (*index)[linkName] = position;
  fieldsIndex_ = std::move(index);
}

void Form::replace(std::vector<Field> fields) {
  // The list comes first, since rebuildIndex reads fields_.
  fields_ = FieldList(std::move(fields));
  rebuildIndex();
}

std::vector<Field> Form::getCompositeField() const {
  std::vector<Field> composites;
  for (const Field& field : fields_) {
    if (isCompositeField(field->fieldType())) composites.push_back(field);
  }
  return composites;
}

std::optional<Field> Form::getCompositeField(std::string_view for_) const {
  for (const Field& field : fields_) {
    if (!isCompositeField(field->fieldType())) continue;
    const auto* composite = field.typeCast<CompositeFieldProtocol>();
    if (composite == nullptr) continue;
    for (const SubField& subField : composite->subFields) {
      // Sub-field names are not in the index, so they are compared one by one, and the first owner
      // in form order wins.
      if (String::canonicallyEqual(subFieldProtocol(subField).linkName, for_)) return field;
    }
  }
  return std::nullopt;
}

std::vector<Field> Form::getMediaFields() const {
  std::vector<Field> media;
  for (const Field& field : fields_) {
    const FieldType type = field->fieldType();
    if (type == FieldType::image || type == FieldType::fileUpload || type == FieldType::signature ||
        type == FieldType::audio || type == FieldType::video) {
      media.push_back(field);
    }
  }
  return media;
}

}  // namespace omcore
