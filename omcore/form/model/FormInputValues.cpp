// Form::createInputValue: a text the host holds turned into the transit value of one field's kind.

#include <algorithm>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

namespace omcore {
namespace {

// The result is a view into `text` and is valid only as long as that is. Only ASCII white space is
// cut; a text of nothing else gives an empty view.
std::string_view inputValueTrimmed(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

/// The choices of the field whose keys the comma-separated parts of `text` name, in the order of
/// the field's choices; parts that name no key are dropped, a key named twice selects once.
MultiSelectChoiceFieldValue constructMultiSelectChoiceFieldValue(std::string_view text,
                                                                const MultiSelectChoiceFieldProtocol& field) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // " z , x,\n nope " is cut into "z", "x" and "nope". For the last part `comma` is npos, which
    // makes `substr` take the rest.
    parts.push_back(inputValueTrimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    // After a trailing comma `start` equals the text's length. `substr` still accepts that and
    // yields one last empty part.
    start = comma + 1;
  }
  // Starting from the field's own value keeps its choices; the old selection is cleared, so the
  // text replaces it and does not add to it.
  MultiSelectChoiceFieldValue value = field.fieldValue;
  value.selectedChoices.clear();
  // Looping over the choices rather than the parts is what gives the order of the choices and
  // keeps "x,x" from selecting twice.
  for (const Choice& choice : field.fieldValue.choices) {
    const bool named = std::any_of(parts.begin(), parts.end(),
                                   [&](std::string_view part) { return String::canonicallyEqual(choice.key, part); });
    if (named) value.selectedChoices.push_back(choice);
  }
  return value;
}

// The country is the selected choice's value, or the field's default when nothing is selected. It
// serves texts without a leading "+", and those whose calling code is not recognised.
InputValues inputValueOfPhoneNumber(std::string_view text, const PhoneNumberField& field) {
  const std::string fallbackCountry =
      field.countryFieldValue.selectedChoice ? field.countryFieldValue.selectedChoice->value : field.defaultCountry;
  // True only if "+" is the very first character; a text with a space before it is taken whole as
  // the number.
  if (text.rfind('+', 0) == 0) {
    ParsedPhoneNumber parsed = PhoneCodeAssetHelper::parse(text);
    return InputValues::phoneNumberFieldValue(parsed.callingCode ? parsed.callingCode->value : fallbackCountry,
                                              std::move(parsed.phoneNumber));
  }
  return InputValues::phoneNumberFieldValue(fallbackCountry, std::string(text));
}

// Returns all parts of the field with only the named one changed, so the caller gets a complete
// value. Without a part name, or with one the field does not have, there is no value.
InputValues inputValueOfCompositeField(std::string_view text, const Field& field,
                                       std::optional<std::string_view> subfieldLinkname) {
  const auto* composite = field.typeCast<CompositeFieldProtocol>();
  if (composite == nullptr || !subfieldLinkname || subfieldLinkname->empty()) return InputValues::noValueFound();
  // A copy, because the field itself must stay unchanged.
  std::vector<SubField> subFields = composite->subFields;
  const auto found = std::find_if(subFields.begin(), subFields.end(), [&](const SubField& subField) {
    return String::canonicallyEqual(subFieldProtocol(subField).linkName, *subfieldLinkname);
  });
  if (found == subFields.end()) return InputValues::noValueFound();
  if (auto* textPart = std::get_if<TextSubField>(&*found)) {
    // The text goes in as given, with entities such as "&amp;" left undecoded, unlike for a choice
    // part.
    textPart->fieldValue.setValue(std::string(text));
  } else if (auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&*found)) {
    const std::string decoded = String::decodingHTMLEntities(text);
    const std::string lowered = String::unicodeLowercased(decoded);
    const auto& choices = choicePart->fieldValue.choices;
    // Compares with the choice's value, not its key, and ignores case: "germany" finds the choice
    // "DE" with the value "Germany".
    const auto match = std::find_if(choices.begin(), choices.end(), [&](const Choice& choice) {
      return String::unicodeLowercased(choice.value) == lowered;
    });
    // If nothing matches, or the text is empty, the earlier selection stays and the parts are
    // still returned.
    if (!decoded.empty() && match != choices.end()) {
      // An address's country takes the list's own choice; a name's prefix keeps the text as given.
      choicePart->fieldValue.selectedChoice =
          field->fieldType() == FieldType::address ? *match : Choice::undecoded(decoded, decoded);
    }
  }
  return InputValues::compositeFieldValue(std::move(subFields));
}

}  // namespace

// `field` is only read: its kind picks the conversion, and its choices or country fill in what the
// text does not say. `subfieldLinkname` matters for names and addresses only.
InputValues Form::createInputValue(std::string_view value, const Field& field,
                                   std::optional<std::string_view> subfieldLinkname) {
  const FieldType type = field->fieldType();
  // Must come before the switch, which has no cases for the text kinds and would give them no
  // value.
  if (isTextField(type)) return InputValues::textFieldValue(std::string(value));
  switch (type) {
    case FieldType::decisionBox: {
      // Case is ignored but nothing is trimmed, so "TRUE" is accepted and " true" is not.
      const std::string lowered = String::unicodeLowercased(value);
      if (lowered == "true") return InputValues::decisionFieldValue(true);
      if (lowered == "false") return InputValues::decisionFieldValue(false);
      return InputValues::noValueFound();
    }
    case FieldType::dropdown:
    case FieldType::radio: {
      const auto* choiceField = field.typeCast<SingleSelectChoiceFieldProtocol>();
      if (choiceField == nullptr) return InputValues::noValueFound();
      SingleSelectChoiceFieldValue selection = choiceField->fieldValue;
      const std::string decoded = String::decodingHTMLEntities(value);
      // The text is not looked up among the choices. It becomes both key and value, so "a" selects
      // a choice "a" with the value "a" even if the list has "a" with the value "A". An empty text
      // selects an empty choice.
      selection.selectedChoice = Choice::undecoded(decoded, decoded);
      return InputValues::singleSelectChoiceFieldValue(std::move(selection));
    }
    case FieldType::multiselect:
    case FieldType::checkbox: {
      const auto* choiceField = field.typeCast<MultiSelectChoiceFieldProtocol>();
      if (choiceField == nullptr) return InputValues::noValueFound();
      return InputValues::multiSelectChoiceFieldValue(constructMultiSelectChoiceFieldValue(value, *choiceField));
    }
    case FieldType::url: {
      if (auto elements = URLUtil::url(value)) {
        return InputValues::urlFieldValue(std::move(elements->url), elements->title.value_or(""),
                                          elements->linkName.value_or(""));
      }
      // A text that cannot be parsed is kept whole as the address, without title or link name.
      return InputValues::urlFieldValue(std::string(value), "", "");
    }
    case FieldType::phoneNumber: {
      const auto* phone = field.typeCast<PhoneNumberField>();
      if (phone == nullptr) return InputValues::noValueFound();
      return inputValueOfPhoneNumber(value, *phone);
    }
    case FieldType::name:
    case FieldType::address:
      return inputValueOfCompositeField(value, field, subfieldLinkname);
    default:
      return InputValues::noValueFound();
  }
}

}  // namespace omcore
