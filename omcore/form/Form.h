#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "omcore/form/Field.h"
#include "omcore/form/FieldAccessPath.h"
#include "omcore/form/FieldList.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// One form of an application while it is open: its definition together with the current values
/// of its fields. A value: copies are independent, and a copy costs the same whatever the number of
/// fields (fields, field list and link-name index are shared until one copy changes them).
/// Fields read from a form are copies too; a changed field is put back with `setField`.
class OMCORE_API Form {
 public:
  /// A form without fields, with a new `uniqueID`.
  Form();
  Form(std::string workSpaceName, std::string appLinkName, std::string linkName, std::vector<Field> fields);

  /// The workspace (owner) of the form's application.
  std::string workSpaceName;
  /// The form's application.
  std::string appLinkName;

  const std::string& linkName() const noexcept { return linkName_; }

  /// The top-level fields in form order.
  const FieldList& fields() const noexcept { return fields_; }
  /// The link name of each top-level field (in canonical composed form, so canonically equivalent
  /// names find the same field) to its position in `fields()`.
  const std::unordered_map<std::string, std::int64_t>& fieldsIndex() const noexcept { return *fieldsIndex_; }

  /// The identifier of this form value (a UUID, upper-case); copies carry the same one.
  const std::string& getUniqueID() const noexcept { return uniqueID_; }

  /// The top-level field with that link name, through the index; nothing when the index has none.
  std::optional<Field> getField(std::string_view linkName) const;
  std::optional<std::int64_t> getIndex(std::string_view linkName) const;
  /// The field a path names: the top-level field for a field or a part of a name or address
  /// field (the whole field), the subform's template field for a cell of a subform row (the row id
  /// is not looked at). Nothing when the form holds no such field.
  std::optional<Field> getField(const FieldAccessPath& using_) const;
  /// The first template field named `fieldlinkName` of the top-level subform named `linkName`;
  /// nothing when there is no such subform or template field.
  std::optional<Field> getFieldInSubForm(std::string_view linkName, std::string_view fieldlinkName) const;

  /// Puts the field at the position the index holds for its link name; a link name the form does
  /// not hold changes nothing.
  void setField(Field field);
  /// Puts the field at `position` and points its link name there; a position outside the fields
  /// changes nothing.
  void setField(Field field, std::int64_t position);
  /// Takes `fields` as the form's fields and rebuilds the index (a link name given twice ends at
  /// its later position).
  void replace(std::vector<Field> fields);

  /// The top-level name and address fields, in form order.
  std::vector<Field> getCompositeField() const;
  /// The first top-level name or address field with a sub-field of that link name.
  std::optional<Field> getCompositeField(std::string_view for_) const;
  /// The top-level image, file-upload, signature, audio and video fields, in form order.
  std::vector<Field> getMediaFields() const;

  /// A copy with every notes field's HTML and every non-empty rich-text value rewritten by the
  /// HTML pipeline for the form screen's web view (FormHtmlFields.cpp). A rich-text value is
  /// other users' record data: it is first reduced by `HtmlSanitizer`; notes HTML is the form
  /// designer's and keeps its scripts. Fulfils on the default queue, never rejects.
  Promise<Form> parsingHtmlFields() const;

 private:
  using Index = std::unordered_map<std::string, std::int64_t>;

  void rebuildIndex();

  std::string uniqueID_;
  std::string linkName_;
  FieldList fields_;
  std::shared_ptr<const Index> fieldsIndex_;
};

}  // namespace omcore
