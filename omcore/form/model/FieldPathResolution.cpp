/*
 * Searches for a link name in a fixed order and stops at the first place that carries it: a field
 * of its own, then the parts of the composite fields. At the top level the form's index answers
 * the first step; in a subform the template fields are walked, and the row only supplies its entry
 * id. Names match by canonical equivalence, through checkFieldPresentInSubFields for parts.
 */
#include "omcore/form/model/FieldPathResolution.h"

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/SubFormField.h"

namespace omcore {

namespace {

// The first name or address field of `composites` with a part named `fieldLinkName`.
const Field* compositeHoldingPart(const std::vector<Field>& composites, std::string_view fieldLinkName) {
  // The result points into `composites`, which is why both callers keep that vector in a named
  // local while they use the holder.
  for (const Field& field : composites) {
    const auto* composite = field.typeCast<CompositeFieldProtocol>();
    if (composite != nullptr && checkFieldPresentInSubFields(fieldLinkName, composite->subFields)) return &field;
  }
  return nullptr;
}

}  // namespace

bool checkFieldPresentInSubFields(std::string_view fieldLinkName, const std::vector<SubField>& subFields) {
  for (const SubField& subField : subFields) {
    if (String::canonicallyEqual(subFieldProtocol(subField).linkName, fieldLinkName)) return true;
  }
  return false;
}

std::optional<FieldAccessPath> getFieldAccessPath(const Form& form, std::string_view fieldLinkName) {
  if (form.getIndex(fieldLinkName)) return FieldAccessPath::field(fieldLinkName);
  const std::vector<Field> composites = form.getCompositeField();
  if (const Field* holder = compositeHoldingPart(composites, fieldLinkName)) {
    return FieldAccessPath::compositeField((*holder)->linkName(), fieldLinkName);
  }
  return std::nullopt;
}

std::optional<FieldAccessPath> getSubFormFieldAccessPath(const Form& form, std::string_view fieldLinkName,
                                                        std::string_view subFormFieldName, std::int64_t rowNo) {
  const std::optional<Field> found = form.getField(subFormFieldName);
  if (!found) return std::nullopt;
  const auto* subForm = found->typeCast<SubFormField>();
  if (subForm == nullptr) return std::nullopt;
  // Tested before the cast to size_t, which would turn -1 into a huge index. With two rows, only 0
  // and 1 pass.
  if (rowNo < 0 || rowNo >= subForm->getEntriesCount()) return std::nullopt;
  const std::string& entryId = subForm->getEntries()[static_cast<std::size_t>(rowNo)].entryId;
  for (const Field& templateField : subForm->fields) {
    if (String::canonicallyEqual(templateField->linkName(), fieldLinkName)) {
      // The path is built with the name as the caller spelled it, not with the template's
      // spelling.
      return FieldAccessPath::subFormField(subFormFieldName, entryId, fieldLinkName);
    }
  }
  const std::vector<Field> composites = subForm->getCompositeField();
  if (const Field* holder = compositeHoldingPart(composites, fieldLinkName)) {
    return FieldAccessPath::subFormCompositeField((*holder)->linkName(), subFormFieldName, entryId, fieldLinkName);
  }
  return std::nullopt;
}

}  // namespace omcore
