/*
 * Gives the table names for offline lookup choices. Escaping and composing are left to
 * GeneratedTableNames; the code here adds the step from a form and a field path to the parts of a
 * name. The path's case picks the main-form or the subform pattern, and a field that cannot be
 * found ends in no name instead of an error.
 */
#include "omcore/form/model/DynamicLookupTableName.h"

#include "omcore/form/model/Form.h"
#include "omcore/storage/internal/GeneratedTables.h"

namespace omcore {

std::optional<std::string> DynamicLookupTableName::escapedPart(std::string_view part) {
  return detail::GeneratedTableNames::escapedPart(part);
}

std::optional<std::string> DynamicLookupTableName::mainForm(std::string_view workSpaceName,
                                                            std::string_view appLinkName,
                                                            std::string_view fieldLinkName, std::int64_t fieldCompId) {
  return detail::GeneratedTableNames::lookupDataOfMainForm(workSpaceName, appLinkName, fieldLinkName, fieldCompId);
}

std::optional<std::string> DynamicLookupTableName::subForm(std::string_view workSpaceName,
                                                           std::string_view appLinkName,
                                                           std::string_view formLinkName, std::int64_t subFormCompId,
                                                           std::int64_t fieldCompId) {
  return detail::GeneratedTableNames::lookupDataOfSubForm(workSpaceName, appLinkName, formLinkName, subFormCompId,
                                                          fieldCompId);
}

std::optional<std::string> DynamicLookupTableName::forField(const Form& form, const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field: {
      const std::string& linkName = path.linkName();
      const std::optional<Field> field = form.getField(linkName);
      if (!field) return std::nullopt;
      // The link name comes from the path and the component id from the field found, so the lookup
      // has to succeed before a name can be formed.
      return mainForm(form.workSpaceName, form.appLinkName, linkName, (*field)->formCompId());
    }
    case FieldAccessPath::Case::subFormField: {
      // The template field, then the subform that holds it; the row is not part of the name, so
      // every row of the subform shares the table.
      const std::optional<Field> field = form.getField(path);
      // In a subFormField path linkName() is the subform's own link name, so looking it up as a
      // top-level field yields the subform and its component id.
      const std::optional<Field> subForm = form.getField(path.linkName());
      if (!field || !subForm) return std::nullopt;
      return DynamicLookupTableName::subForm(form.workSpaceName, form.appLinkName, form.linkName(),
                                             (*subForm)->formCompId(), (*field)->formCompId());
    }
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      return std::nullopt;
  }
  return std::nullopt;
}

// Wraps the name in double quotes and doubles each one inside it, as SQL requires: a"b becomes
// "a""b". An empty name gives just the two quotes.
std::string DynamicLookupTableName::quotedIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace omcore
