#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/Button.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/snapshot/SnapshotAssets.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/rules/Rule.h"

// The snapshot of a form in progress: its identity, access mode, next URL, form-level settings,
// the state of every field and the host's own data, kept as one JSON object.

namespace omcore {

/// A snapshot of one form, made at one moment. A value.
///
/// Its JSON object has the members "workSpaceName", "appLinkName", "appDisplayname" (optional),
/// "linkName", "displayName", "formAccessType" (the access type's code), "viewLinkName" and
/// "recordLinkId" (optional), "nextURL" (optional), "isSharedUser", "rulesLibrary" (condition text
/// to its comparisons), "fieldsAssets", "subFormFieldAssets", "successMessage", "buttons" and
/// "clientData" (optional, Base64). Optional members are left out when absent.
struct OMCORE_API CoderFormModel {
  /// Snapshot bytes larger than this are refused before they are read.
  static constexpr std::size_t maximumEncodedSize = std::size_t{256} * 1024 * 1024;

  std::string workSpaceName;
  std::string appLinkName;
  std::optional<std::string> appDisplayname;
  std::string linkName;
  std::string displayName;
  FormAccessType formAccessType = FormAccessType::unknownForm;
  std::optional<std::string> viewLinkName;
  std::optional<std::string> recordLinkId;
  std::optional<CoderOpenURL> nextURL;
  bool isSharedUser = false;
  std::map<std::string, std::vector<RuleCondition>> rulesLibrary;
  std::map<std::string, FieldAssets> fieldsAssets;
  std::map<std::string, SubFormFieldAssets> subFormFieldAssets;
  std::string successMessage;
  std::vector<Button> buttons;
  std::optional<Data> clientData;

  CoderFormModel() = default;
  /// The snapshot of the form's current state; the form is not changed. Name and address fields
  /// give their parts' entries and a blank record of their own; subforms go to
  /// `subFormFieldAssets` only; password fields keep a blank text.
  CoderFormModel(const Form& form, std::optional<std::string> viewLinkName, std::optional<std::string> recordLinkId,
                 std::optional<Data> clientData);

  JSON encodedJSON() const;
  /// Throws `ParsingError::valueNotFound(key)` for a missing or null required member and
  /// `ParsingError::valueTypeMismatch(key)` for a member of another type (an access-type code
  /// outside the six included). A nested record that does not read fails the whole snapshot.
  static CoderFormModel fromEncodedJSON(const JSON& json);

  /// The compact JSON text. Throws `FormError::formCoderError()` when a text of the form is no
  /// UTF-8 and cannot be written as JSON.
  Data encodedData() const;
  /// Reads snapshot bytes, which come from outside the process: bytes over `maximumEncodedSize`,
  /// or nested deeper than JSON readers accept, or that are no JSON throw
  /// `ResponseError::invalidJSON`; then as `fromEncodedJSON`.
  static CoderFormModel decode(const Data& bytes);

  /// Equal stored forms (buttons have no equality of their own).
  friend bool operator==(const CoderFormModel& a, const CoderFormModel& b);
};
OMCORE_API bool operator==(const CoderFormModel& a, const CoderFormModel& b);

/// Puts the snapshot's values into `form`: the form-level members (workspace, app link name, app
/// display name, access type, buttons, shared-user flag, success message and, when stored, the
/// next URL rebuilt by the open-URL parser), then every field's value and states, the parts of
/// name and address fields and their coordinates, and subform rows with their column flags (the
/// row positions rebuilt from the stored order). The form keeps its own rule library: conditions
/// are read again from the form's own rules, never from a file. A field the snapshot does not name,
/// or whose stored value does not fit it, stays as it is. Throws nothing.
OMCORE_API void copyValues(Form& form, const CoderFormModel& model);

}  // namespace omcore
