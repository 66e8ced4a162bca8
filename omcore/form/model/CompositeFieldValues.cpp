/*
 * Finds one part of a name or address field by link name and reads or replaces its value. Reading
 * goes through `compositePartNamed`, while the `setValue` functions search the unchanged field,
 * refuse a value that does not fit, and only then copy the box and edit the copy. Coordinates are
 * stored outside the parts, so their link names are tested first. Functions that take a single
 * `SubField` skip the search and work on it directly.
 */
#include "omcore/form/model/CompositeFieldValues.h"

#include <utility>

#include "omcore/core/CoordinateText.h"
#include "omcore/core/StringExtensions.h"

namespace omcore {

const SubField* compositePartNamed(const CompositeFieldProtocol& field, std::string_view linkName) {
  for (const SubField& subField : field.subFields) {
    // Canonical equality lets a composed "é" match an "e" with a combining accent; a plain byte
    // comparison would miss that part. Letter case still counts.
    if (String::canonicallyEqual(subFieldProtocol(subField).linkName, linkName)) return &subField;
  }
  return nullptr;
}

SubField* compositePartNamed(CompositeFieldProtocol& field, std::string_view linkName) {
  // `std::as_const` selects the const overload; without it this function would call itself without
  // end. Casting the const away is valid because the caller passed a mutable field.
  return const_cast<SubField*>(compositePartNamed(std::as_const(field), linkName));
}

std::optional<TextFieldValue> getValueForText(const CompositeFieldProtocol& field, std::string_view subFieldLinkName) {
  if (const auto* address = dynamic_cast<const AddressField*>(&field)) {
    if (String::canonicallyEqual(subFieldLinkName, address->latitudeLinkname)) {
      // An absent coordinate gives an empty text, not an absent result, so callers can tell it
      // from an unknown link name. A latitude of 12 reads as "12.0".
      return TextFieldValue(address->latitude ? coordinateText(*address->latitude) : "");
    }
    if (String::canonicallyEqual(subFieldLinkName, address->longitudeLinkName)) {
      return TextFieldValue(address->longitude ? coordinateText(*address->longitude) : "");
    }
  }
  const SubField* part = compositePartNamed(field, subFieldLinkName);
  if (part == nullptr) return std::nullopt;
  if (const auto* text = std::get_if<TextSubField>(part)) return text->fieldValue;
  return std::nullopt;
}

std::optional<SingleSelectChoiceFieldValue> getValueForChoice(const CompositeFieldProtocol& field,
                                                              std::string_view subFieldLinkName) {
  const SubField* part = compositePartNamed(field, subFieldLinkName);
  if (part == nullptr) return std::nullopt;
  if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(part)) return choice->fieldValue;
  return std::nullopt;
}

std::optional<FieldValue> getValue(const CompositeFieldProtocol& field, std::string_view forSubFieldLinkName) {
  // A choice part gives no text, so it falls through to the second lookup.
  if (auto text = getValueForText(field, forSubFieldLinkName)) return FieldValue(std::move(*text));
  if (auto choice = getValueForChoice(field, forSubFieldLinkName)) return FieldValue(std::move(*choice));
  return std::nullopt;
}

std::optional<Field> setValue(const Field& field, std::string_view forSubFieldLinkName, const InputValues& value) {
  if (field.typeCast<CompositeFieldProtocol>() == nullptr) return std::nullopt;
  const auto* text = value.getIf<InputValues::Case::textFieldValue>();
  // Only a text can set a coordinate; any other value goes on to the part search, even under a
  // coordinate's name.
  if (const auto* address = field.typeCast<AddressField>(); address != nullptr && text != nullptr) {
    const bool latitude = String::canonicallyEqual(forSubFieldLinkName, address->latitudeLinkname);
    if (latitude || String::canonicallyEqual(forSubFieldLinkName, address->longitudeLinkName)) {
      Field copy = field;
      // The names were compared on the original, so this edit touches only the copy and `field`
      // keeps its coordinates.
      AddressField* changed = copy.edit<AddressField>();
      (latitude ? changed->latitude : changed->longitude) = coordinateFromText(text->fieldValue);
      return copy;
    }
  }
  // `parts` belongs to the original field. The search keeps an index because the same position is
  // valid in the copy, whereas a pointer found here would still lead to the original.
  const auto& parts = field.typeCast<CompositeFieldProtocol>()->subFields;
  std::size_t index = 0;
  while (index < parts.size() && !String::canonicallyEqual(subFieldProtocol(parts[index]).linkName, forSubFieldLinkName)) {
    ++index;
  }
  if (index == parts.size()) return std::nullopt;

  const auto* choice = value.getIf<InputValues::Case::singleSelectChoiceFieldValue>();
  const bool textFits = text != nullptr && std::holds_alternative<TextSubField>(parts[index]);
  const bool choiceFits = choice != nullptr && std::holds_alternative<SingleSelectChoiceSubField>(parts[index]);
  // Refusing before the copy also guarantees that the `std::get` calls below match the part's
  // type.
  if (!textFits && !choiceFits) return std::nullopt;

  Field copy = field;
  SubField& part = copy.edit<CompositeFieldProtocol>()->subFields[index];
  if (textFits) {
    std::get<TextSubField>(part).fieldValue.setValue(text->fieldValue);
  } else {
    std::get<SingleSelectChoiceSubField>(part).fieldValue = choice->fieldValue;
  }
  return copy;
}

std::optional<Field> setValue(const Field& field, std::string_view forSubFieldLinkName, const FieldValue& value) {
  return setValue(field, forSubFieldLinkName, getValue(value));
}

InputValues getValue(const SubField& subField) {
  if (const auto* text = std::get_if<TextSubField>(&subField)) return InputValues::textFieldValue(text->fieldValue.value());
  if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
    return InputValues::singleSelectChoiceFieldValue(choice->fieldValue);
  }
  return InputValues::noValueFound();
}

void setInputValue(SubField& subField, const InputValues& value) {
  if (auto* text = std::get_if<TextSubField>(&subField)) {
    if (const auto* given = value.getIf<InputValues::Case::textFieldValue>()) text->fieldValue = TextFieldValue(given->fieldValue);
    return;
  }
  if (auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
    if (const auto* given = value.getIf<InputValues::Case::singleSelectChoiceFieldValue>()) {
      choice->fieldValue = given->fieldValue;
    }
  }
}

}  // namespace omcore
