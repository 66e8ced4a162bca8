#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"

namespace omcore {

class Form;

/// The name of the local table that keeps a dynamic lookup field's choices for offline use. The
/// database layer creates and fills it, the offline form service drops it, the offline lookup
/// search reads it: all three take the name from here, and treat an absent name as an invalid one.
///
/// Names are "om_main_<workspace>_<application>_<field link name>_<field component id>" for a
/// field of the main form and "om_subform_<workspace>_<application>_<form link name>_<subform
/// component id>_<field component id>" for a field of a subform's rows. Every part must consist of
/// ASCII letters, digits, "_" and "-"; any other part (an empty one included) gives no name, so no
/// server text can reach SQL. Inside a part "-" is written "--" and "_" is written "-_", so the
/// single "_" between parts never occurs inside one and two contexts never share a name. A name
/// that the database would refuse as a table name (`isValidSQLIdentifier`: longer than 255 bytes)
/// is no name either. The database layer still quotes the name as an identifier
/// (`quotedIdentifier`).
struct OMCORE_API DynamicLookupTableName {
  DynamicLookupTableName() = delete;

  static std::optional<std::string> mainForm(std::string_view workSpaceName, std::string_view appLinkName,
                                             std::string_view fieldLinkName, std::int64_t fieldCompId);
  static std::optional<std::string> subForm(std::string_view workSpaceName, std::string_view appLinkName,
                                            std::string_view formLinkName, std::int64_t subFormCompId,
                                            std::int64_t fieldCompId);
  /// The name for a top-level field of the form (`FieldAccessPath::field`), by the field's link name
  /// in the path and its component id, or for a template field of a subform
  /// (`FieldAccessPath::subFormField`, any row), by the form's link name and the component ids of
  /// the subform and the field; no name when the form has no such field, and for every other kind
  /// of path (sub-fields of name and address fields have no table).
  static std::optional<std::string> forField(const Form& form, const FieldAccessPath& path);
  /// One name part escaped as above ("-" → "--", "_" → "-_"), or nothing when it is empty or
  /// holds a character outside ASCII letters, digits, "_" and "-". The offline entry tables name
  /// their tables and columns with the same rule.
  static std::optional<std::string> escapedPart(std::string_view part);
  /// The name as a quoted SQL identifier.
  static std::string quotedIdentifier(std::string_view name);
};

}  // namespace omcore
