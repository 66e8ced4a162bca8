#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/CRMFieldValue.h"
#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/LookupPassParamConfiguration.h"
#include "omcore/platform/Export.h"

// The field kinds whose value is picked from options: drop-down, radio, checkbox and multi-select
// lists (with their lookup settings), the decision box, the user pickers, integration and CRM
// fields; and the display columns of advanced lookup searches and integration fields.

namespace omcore {

/// How many columns a radio or checkbox field lays its options out in.
enum class ChoiceColumnLayoutType { oneColumnLayout = 1, twoColumnLayout = 2, threeColumnLayout = 3 };
/// 1, 2 or 3.
OMCORE_API std::int64_t rawValue(ChoiceColumnLayoutType type) noexcept;
/// 1 to 3; nothing for any other integer.
OMCORE_API std::optional<ChoiceColumnLayoutType> choiceColumnLayoutTypeFromRawValue(std::int64_t rawValue) noexcept;

/// One column of a field's advanced lookup search, as the display-field reply describes it.
struct OMCORE_API AdvancedLookupDisplayField {
  /// A search operator offered for a column; the raw value is the text the search shows.
  enum class OperatorType {
    equal,
    notEqual,
    greaterThan,
    lesserThan,
    greaterThanEqualTo,
    lesserThanEqualTo,
    empty,
    notEmpty,
    Contains,
    notContains,
    startsWith,
    endWith,
    unknown,
  };

  /// Exact, case-sensitive ("Not Supported" is `unknown`); nothing for any other text.
  static std::optional<OperatorType> operatorTypeFromRawValue(std::string_view rawValue) noexcept;
  /// Every operator, in order.
  static std::span<const OperatorType> allOperatorTypes() noexcept;

  std::int64_t displayOrder = 0;
  std::string formComponentID;
  std::string fieldLinkName;
  std::string displayName;
  FieldType fieldType = FieldType::unknown;
  std::string separator;

  /// The operators that suit the column's kind, in the order the search offers them: text-like
  /// kinds compare and match text, number-like kinds compare and order, date kinds compare; every
  /// other kind has `unknown` alone.
  std::vector<OperatorType> fieldOperators() const;

  friend bool operator==(const AdvancedLookupDisplayField&, const AdvancedLookupDisplayField&) = default;
};

/// "Equal", "Not equal", "Greater than", "Lesser than", "Greater than or equal to", "Lesser than or
/// equal to", "Empty", "Is not empty", "Contains", "Not contains", "Starts with", "End with",
/// "Not Supported".
OMCORE_API std::string_view rawValue(AdvancedLookupDisplayField::OperatorType type) noexcept;

/// One column an integration field shows for its records.
struct OMCORE_API IntegrationDisplayField {
  /// How the integration's search matches the column.
  enum class OperatorType { startsWith, in, like, unknown };

  /// Exact, case-sensitive; nothing for any other text.
  static std::optional<OperatorType> operatorTypeFromRawValue(std::string_view rawValue) noexcept;
  /// Every operator, in order.
  static std::span<const OperatorType> allOperatorTypes() noexcept;

  std::string displayName;
  std::string labelName;
  OperatorType operatorType = OperatorType::unknown;
  bool isSearchable = false;

  friend bool operator==(const IntegrationDisplayField&, const IntegrationDisplayField&) = default;
};

/// "STARTS WITH", "IN", "LIKE", "unknown".
OMCORE_API std::string_view rawValue(IntegrationDisplayField::OperatorType type) noexcept;

// ---------------------------------------------------------------------------------------------
// Families. Each holds the members its kinds share.

/// Drop-down, radio, checkbox and multi-select fields: their options and, for a lookup field, the
/// form whose records they are.
class OMCORE_API ChoiceFieldProtocol : public FieldProtocol {
 public:
  /// The option count the form meta announces.
  std::int64_t choicesCount = 0;
  /// The options are records of another form (`referenceFormName`).
  bool isLookupField = false;
  bool isDynamicLookup = false;
  /// A record may be added to the referenced form from the field, with this caption.
  bool allowNewEntries = false;
  std::string allowNewEntriesText;
  /// The referenced form's link name and display name.
  std::string referenceFormName;
  std::string referenceFormDisplayName;
  /// The referenced form's application: the production application's link name when the meta
  /// names one, with the meta's other application name beside it.
  std::string referenceApplicationName;
  std::string referenceEnvironmentApplicationName;
  /// Every option has been loaded.
  bool fetchedAllChoices = false;
  /// The link names of the fields whose values filter the options.
  std::vector<std::string> filterFields;
  /// The criteria text restricting a lookup's options.
  std::optional<std::string> criteria;
  /// The kind of each field the criteria names, by the name it is written under.
  std::map<std::string, CriteriaDetails, std::less<>> criteriaFieldDetails;
  /// The parsed criteria; null when there is none (or it did not parse).
  std::shared_ptr<const LogicalCondition> logicalCondition;
  bool enableAdvancedLookupSearch = false;
  bool disableCombinedLookupSearch = false;
  /// The display columns of the advanced lookup search, once fetched.
  std::optional<std::vector<AdvancedLookupDisplayField>> advancedLookupDisplayFields;
  /// Which of the form's fields the lookup passes on.
  std::optional<LookupPassParamConfiguration> lookupPassParamConfiguration;

  using FieldProtocol::FieldProtocol;
};

/// Drop-down and radio: one selection, and perhaps an "other" option.
class OMCORE_API SingleSelectChoiceFieldProtocol : public ChoiceFieldProtocol {
 public:
  bool allowOtherChoice = false;
  SingleSelectChoiceFieldValue fieldValue;

  using ChoiceFieldProtocol::ChoiceFieldProtocol;
};

/// Checkbox and multi-select: several selections.
class OMCORE_API MultiSelectChoiceFieldProtocol : public ChoiceFieldProtocol {
 public:
  MultiSelectChoiceFieldValue fieldValue;

  using ChoiceFieldProtocol::ChoiceFieldProtocol;
};

// ---------------------------------------------------------------------------------------------
// Kinds.

class OMCORE_API DropdownField final : public SingleSelectChoiceFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::dropdown;
  using SingleSelectChoiceFieldProtocol::SingleSelectChoiceFieldProtocol;
};

class OMCORE_API RadioField final : public SingleSelectChoiceFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::radio;
  bool isSearchEnabled = false;
  ChoiceColumnLayoutType columnLayoutType = ChoiceColumnLayoutType::oneColumnLayout;
  using SingleSelectChoiceFieldProtocol::SingleSelectChoiceFieldProtocol;
};

class OMCORE_API CheckboxField final : public MultiSelectChoiceFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::checkbox;
  bool isSearchEnabled = false;
  ChoiceColumnLayoutType columnLayoutType = ChoiceColumnLayoutType::oneColumnLayout;
  using MultiSelectChoiceFieldProtocol::MultiSelectChoiceFieldProtocol;
};

class OMCORE_API MultiselectField final : public MultiSelectChoiceFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::multiselect;
  using MultiSelectChoiceFieldProtocol::MultiSelectChoiceFieldProtocol;
};

/// A yes/no box.
class OMCORE_API DecisionBox final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::decisionBox;
  DecisionFieldValue fieldValue;
  using FieldProtocol::FieldProtocol;
};

/// Picks one user of the application.
class OMCORE_API UserSingleSelectField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::userSingleSelect;
  SingleSelectChoiceFieldValue fieldValue;
  using FieldProtocol::FieldProtocol;
};

/// Picks several users (also a users single-select entry that asks for several selections).
class OMCORE_API UserMultiSelectField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::userMultiSelect;
  MultiSelectChoiceFieldValue fieldValue;
  using FieldProtocol::FieldProtocol;
};

/// Picks one record of an integrated service's module.
class OMCORE_API IntegrationField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::integration;
  SingleSelectChoiceFieldValue fieldValue;
  std::string moduleName;
  std::string serviceName;
  bool isSearchEnabled = false;
  std::vector<IntegrationDisplayField> displayFields;
  using FieldProtocol::FieldProtocol;
};

/// Picks one record of a connected CRM module: `fieldValue` holds the records offered,
/// `selectedValue` the chosen one.
class OMCORE_API CRMField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::crm;
  std::optional<CRMFieldValue> selectedValue;
  std::vector<CRMFieldValue> fieldValue;
  ModuleType moduleType = ModuleType::leads;
  /// The service text of the form meta.
  std::string serviceType;
  using FieldProtocol::FieldProtocol;
};

}  // namespace omcore
