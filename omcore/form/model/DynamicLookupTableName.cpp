#include "omcore/form/model/DynamicLookupTableName.h"

#include "omcore/form/model/Form.h"
#include "omcore/storage/SQLValue.h"

namespace omcore {

std::optional<std::string> DynamicLookupTableName::escapedPart(std::string_view part) {
  if (part.empty()) return std::nullopt;
  std::string escaped;
  escaped.reserve(part.size() + 4);
  for (char c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      escaped.push_back(c);
    } else if (c == '-' || c == '_') {
      escaped.push_back('-');
      escaped.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return escaped;
}

namespace {

std::optional<std::string> lookupTableJoin(std::string prefix, std::initializer_list<std::string_view> parts) {
  std::string name = std::move(prefix);
  bool first = true;
  for (std::string_view part : parts) {
    const auto escaped = DynamicLookupTableName::escapedPart(part);
    if (!escaped) return std::nullopt;
    if (!first) name.push_back('_');
    name += *escaped;
    first = false;
  }
  // A name longer than the database takes would only fail later, where the table is made.
  if (!isValidSQLIdentifier(name)) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string> DynamicLookupTableName::mainForm(std::string_view workSpaceName,
                                                            std::string_view appLinkName,
                                                            std::string_view fieldLinkName, std::int64_t fieldCompId) {
  const std::string compId = std::to_string(fieldCompId);
  return lookupTableJoin("om_main_", {workSpaceName, appLinkName, fieldLinkName, compId});
}

std::optional<std::string> DynamicLookupTableName::subForm(std::string_view workSpaceName,
                                                           std::string_view appLinkName,
                                                           std::string_view formLinkName, std::int64_t subFormCompId,
                                                           std::int64_t fieldCompId) {
  const std::string subFormId = std::to_string(subFormCompId);
  const std::string fieldId = std::to_string(fieldCompId);
  return lookupTableJoin("om_subform_", {workSpaceName, appLinkName, formLinkName, subFormId, fieldId});
}

std::optional<std::string> DynamicLookupTableName::forField(const Form& form, const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field: {
      const std::string& linkName = path.linkName();
      const std::optional<Field> field = form.getField(linkName);
      if (!field) return std::nullopt;
      return mainForm(form.workSpaceName, form.appLinkName, linkName, (*field)->formCompId());
    }
    case FieldAccessPath::Case::subFormField: {
      // The template field, then the subform that holds it; the row is not part of the name, so
      // every row of the subform shares the table.
      const std::optional<Field> field = form.getField(path);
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
