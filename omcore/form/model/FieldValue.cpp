/*
 * Takes a stored value's kind directly from the variant's index, which is right only while the
 * alternatives and FieldValueType keep the same order.
 */
#include "omcore/form/model/FieldValue.h"

namespace omcore {

// Stops the build if an alternative moves CRMFieldValue off its enumerator's position.
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(FieldValueType::crm), FieldValue>,
                             CRMFieldValue>,
              "the alternatives follow the order of FieldValueType");
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(FieldValueType::decision), FieldValue>,
                             DecisionFieldValue>,
              "the alternatives follow the order of FieldValueType");

FieldValueType fieldValueType(const FieldValue& value) noexcept { return static_cast<FieldValueType>(value.index()); }

}  // namespace omcore
