#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/platform/Export.h"

// Name and address fields: one field made of several small parts (sub-fields), each with its own
// link name, visibility and value.

namespace omcore {

class Rule;

/// The kind of a sub-field.
enum class SubFieldType {
  prefix,
  firstName,
  lastName,
  suffix,
  addressLine1,
  addressLine2,
  districtCity,
  state,
  postal_code,
  country,
  unknown,
};

/// "prefix", "first_name", "last_name", "suffix", "address_line_1", "address_line_2",
/// "district_city", "state_province", "postal_code", "country", "unknown".
OMCORE_API std::string_view rawValue(SubFieldType type) noexcept;
/// Exact, case-sensitive; nothing for any other text.
OMCORE_API std::optional<SubFieldType> subFieldTypeFromRawValue(std::string_view rawValue) noexcept;

/// What every sub-field has. Rules are shared and immutable: copies of a form share them.
struct OMCORE_API SubFieldProtocol {
  SubFieldType type = SubFieldType::unknown;
  bool shouldShow = false;
  std::vector<std::shared_ptr<const Rule>> rules;
  std::string displayName;
  std::string linkName;
  bool isHidden = false;
  bool isDisabled = false;
  std::string compId;
};

/// A text part: names, address lines, city, state, postal code.
struct OMCORE_API TextSubField : SubFieldProtocol {
  TextFieldValue fieldValue;
};

/// A choice part: the name prefix and the address country.
struct OMCORE_API SingleSelectChoiceSubField : SubFieldProtocol {
  SingleSelectChoiceFieldValue fieldValue;
};

/// One sub-field, of either kind.
using SubField = std::variant<TextSubField, SingleSelectChoiceSubField>;

/// The members every sub-field has, whatever its kind.
OMCORE_API const SubFieldProtocol& subFieldProtocol(const SubField& subField) noexcept;
OMCORE_API SubFieldProtocol& subFieldProtocol(SubField& subField) noexcept;

/// Name and address fields. Sub-fields keep the meta's order; lookups by link name take the first
/// match.
class OMCORE_API CompositeFieldProtocol : public FieldProtocol {
 public:
  std::vector<SubField> subFields;

  using FieldProtocol::FieldProtocol;
};

class OMCORE_API NameField final : public CompositeFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::name;
  using CompositeFieldProtocol::CompositeFieldProtocol;
};

/// The map settings of an address field, fixed once the field is built.
struct OMCORE_API AddressMapSettings {
  bool isMapEnabled = false;
  bool isSearchEnabled = false;
  bool isCaptureGeoCoordinates = false;
  bool isAdjustLocation = false;
};

/// An address, with its map settings and an optional position read and written under the link
/// names `latitudeLinkname` and `longitudeLinkName`.
class OMCORE_API AddressField final : public CompositeFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::address;

  AddressField() = default;
  explicit AddressField(FieldBase base, AddressMapSettings settings = {});

  bool isMapEnabled() const noexcept { return settings_.isMapEnabled; }
  bool isSearchEnabled() const noexcept { return settings_.isSearchEnabled; }
  bool isCaptureGeoCoordinates() const noexcept { return settings_.isCaptureGeoCoordinates; }
  bool isAdjustLocation() const noexcept { return settings_.isAdjustLocation; }

  std::optional<double> latitude;
  std::optional<double> longitude;
  std::string latitudeLinkname = "latitude";
  std::string longitudeLinkName = "longitude";

 private:
  AddressMapSettings settings_;
};

}  // namespace omcore
