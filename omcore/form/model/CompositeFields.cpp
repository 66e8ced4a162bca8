/*
 * Maps sub-field types to their texts and back through one table, and gives access to the members
 * shared by both kinds of sub-field.
 */
#include "omcore/form/model/CompositeFields.h"

#include <array>

namespace omcore {

namespace {

// Entries stand in the order of the SubFieldType enumerators, since both lookups use the position
// as the enumerator value; reordering one side alone would shift the texts.
constexpr std::array<std::string_view, 11> kSubFieldTypeTexts{
    "prefix",         "first_name",    "last_name",      "suffix",      "address_line_1", "address_line_2",
    "district_city",  "state_province", "postal_code",   "country",     "unknown"};

}  // namespace

std::string_view rawValue(SubFieldType type) noexcept { return kSubFieldTypeTexts[static_cast<std::size_t>(type)]; }

std::optional<SubFieldType> subFieldTypeFromRawValue(std::string_view rawValue) noexcept {
  for (std::size_t index = 0; index < kSubFieldTypeTexts.size(); ++index) {
    // Index 7 holds "state_province", so that text gives SubFieldType::state.
    if (kSubFieldTypeTexts[index] == rawValue) return static_cast<SubFieldType>(index);
  }
  return std::nullopt;
}

const SubFieldProtocol& subFieldProtocol(const SubField& subField) noexcept {
  return std::visit([](const auto& kind) -> const SubFieldProtocol& { return kind; }, subField);
}

SubFieldProtocol& subFieldProtocol(SubField& subField) noexcept {
  return std::visit([](auto& kind) -> SubFieldProtocol& { return kind; }, subField);
}

AddressField::AddressField(FieldBase base, AddressMapSettings settings)
    : CompositeFieldProtocol(std::move(base)), settings_(settings) {}

}  // namespace omcore
