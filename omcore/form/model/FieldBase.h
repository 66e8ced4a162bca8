#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omcore/form/model/FieldType.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// How the host shows a field's description.
enum class DescriptionType { none = 0, tooltip = 1, helpText = 2 };

OMCORE_API std::int64_t rawValue(DescriptionType type) noexcept;
/// 0, 1 or 2; nothing for any other integer.
OMCORE_API std::optional<DescriptionType> descriptionTypeFromRawValue(std::int64_t rawValue) noexcept;

/// A field's description (tooltip or help text) and how the host shows it.
struct OMCORE_API Description {
  DescriptionType type = DescriptionType::none;
  std::string value{};

  friend bool operator==(const Description&, const Description&) = default;
};

/// The attributes every field has, whatever its kind.
struct OMCORE_API FieldBase {
  bool isHidden = false;
  bool isDisabled = false;
  /// The field's current error text.
  std::string errorMessage{};
  /// Shown to administrators only.
  bool isAdminOnly = false;
  /// The meta gave a non-empty initial value.
  bool hasInitialValue = false;
  FieldType fieldType = FieldType::section;
  /// Mandatory.
  bool fieldRequired = false;
  /// The field's identifier within its form or subform. A field built without one gets a
  /// generated name ("<generatedIdentifier()>_LinkName"); a field built with designated
  /// initialisers that name `linkName` generates nothing.
  std::string linkName = generatedLinkName();
  std::int64_t formCompId = 0;
  /// The label.
  std::string displayName{};
  bool isUnique = false;
  Description description{};
  /// An on-user-input script is attached.
  bool onUserInputExists = false;
  bool formulaExists = false;
  /// Other lookups filter on this field.
  bool dynamicPicklistExists = false;
  bool isReadOnly = false;
  /// The layout column.
  std::int64_t fieldColumn = 1;
  /// The field holds personal data.
  bool isPii = false;
  /// The field takes part in an AI-computed field.
  bool isConnectedToQuva = false;
  /// Its on-user-input also involves AI-computed fields.
  bool hasQuvaInOnUserInput = false;

  void updateAttributeIsHidden(bool value) { isHidden = value; }
  void updateAttributeIsDisabled(bool value) { isDisabled = value; }
  void updateAttributeErrorMessage(std::string value) { errorMessage = std::move(value); }

  /// A made-up link name for a field the meta did not name.
  static std::string generatedLinkName();

  friend bool operator==(const FieldBase&, const FieldBase&) = default;
};

}  // namespace omcore
