/*
 * Lays the entries of a record's JSON object into the form fields that their keys name.
 * iterateFields looks a key up through the link-name index, parsedValue picks a reader by the
 * field's type, and the reader hands back a changed copy or nothing. Only a returned copy is
 * written to `fields`, so a value of the wrong shape leaves its field as it was. The readers share
 * no state: they take the field by const reference and work on copies. Subform values go to
 * parsedSubFormRows, which builds rows instead of a single value.
 */
#include "omcore/form/definition/FieldValueParser.h"

#include <cstddef>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/form/internal/DecisionValue.h"
#include "omcore/form/internal/RecordValueShapes.h"
#include "omcore/reference/CountryAssetHelper.h"

namespace omcore {

namespace {

using detail::isRecordArrayOfObjectsOfTexts;
using detail::isRecordObjectOfTexts;
using detail::recordText;

// A copy of `field` as `T` with `change` applied, or nothing when the field is not a `T`.
template <class T, class Change>
std::optional<Field> recordChangedCopy(const Field& field, Change&& change) {
  // The type test comes first, so a mismatch costs no copy and the pointer from edit<T>() below is
  // dereferenced only for a field already known to be a T.
  if (field.typeCast<T>() == nullptr) return std::nullopt;
  Field copy = field;
  std::forward<Change>(change)(*copy.edit<T>());
  return copy;
}

// Dropdown, radio and integration fields: a single choice.
std::optional<Field> recordSingleChoice(const Field& field, const JSON& value) {
  if (!isRecordObjectOfTexts(value)) return std::nullopt;
  if (const auto* single = field.typeCast<SingleSelectChoiceFieldProtocol>()) {
    // For a field that is not a lookup, a value that Choice::fromDictionary cannot read leaves the
    // field alone. The lookup branch further down differs: there an unreadable object clears the
    // selection.
    if (!single->isLookupField) {
      std::optional<Choice> choice = Choice::fromDictionary(value);
      if (!choice) return std::nullopt;
      return recordChangedCopy<SingleSelectChoiceFieldProtocol>(field, [&](SingleSelectChoiceFieldProtocol& typed) {
        // The loaded flag and the selection are both set before the append call, which works on
        // the state of this field value and so must see the record's choice and the current fetch
        // state.
        typed.fieldValue.allChoicesLoaded = typed.fetchedAllChoices;
        // Moving out of the captured `choice` is sound because recordChangedCopy runs the change
        // at most once, before it returns.
        typed.fieldValue.selectedChoice = std::move(choice);
        typed.fieldValue.appendSelectedChoiceIfRequired();
      });
    }
    // A lookup's record value is its record id and display text; an object without them is a
    // record with nothing selected.
    return recordChangedCopy<SingleSelectChoiceFieldProtocol>(field, [&](SingleSelectChoiceFieldProtocol& typed) {
      // The optional is assigned even when it is empty, which removes a selection preset by the
      // definition. The list of choices and its loaded flag stay untouched.
      typed.fieldValue.selectedChoice = FieldValueParser::getChoiceFrom(value);
    });
  }
  if (field.typeCast<IntegrationField>() != nullptr) {
    std::optional<Choice> choice = FieldValueParser::getChoiceFrom(value);
    // Unlike a lookup, an integration field keeps its present selection when "id" or "text" is
    // missing.
    if (!choice) return std::nullopt;
    return recordChangedCopy<IntegrationField>(field, [&](IntegrationField& typed) {
      typed.fieldValue.selectedChoice = std::move(choice);
      typed.fieldValue.appendSelectedChoiceIfRequired();
    });
  }
  return std::nullopt;
}

// Keeps the order and any duplicates of the array and drops elements that lack "id" or "text".
// Both callers have checked the array's shape before they call it.
std::vector<Choice> recordIdTextChoices(const JSON& elements) {
  std::vector<Choice> choices;
  for (const JSON& element : elements) {
    if (auto choice = FieldValueParser::getChoiceFrom(element)) choices.push_back(std::move(*choice));
  }
  return choices;
}

// Checkbox and multi-select fields: several choices.
std::optional<Field> recordMultiChoice(const Field& field, const JSON& value) {
  if (!isRecordArrayOfObjectsOfTexts(value)) return std::nullopt;
  const auto* multi = field.typeCast<MultiSelectChoiceFieldProtocol>();
  if (multi == nullptr) return std::nullopt;
  // A lookup's selection is replaced by the id and text pairs alone; nothing is appended to its
  // choices and its loaded flag is not refreshed.
  if (multi->isLookupField) {
    return recordChangedCopy<MultiSelectChoiceFieldProtocol>(field, [&](MultiSelectChoiceFieldProtocol& typed) {
      typed.fieldValue.selectedChoices = recordIdTextChoices(value);
    });
  }
  std::vector<Choice> choices;
  for (const JSON& element : value) {
    // One unreadable element is dropped without rejecting the others. If none can be read, the
    // field still changes and ends with an empty selection, whereas a single choice that cannot be
    // read leaves its field as it was.
    if (auto choice = Choice::fromDictionary(element)) choices.push_back(std::move(*choice));
  }
  return recordChangedCopy<MultiSelectChoiceFieldProtocol>(field, [&](MultiSelectChoiceFieldProtocol& typed) {
    typed.fieldValue.allChoicesLoaded = typed.fetchedAllChoices;
    typed.fieldValue.selectedChoices = std::move(choices);
    typed.fieldValue.appendSelectedChoiceIfRequired();
  });
}

std::optional<Field> recordUserSingle(const Field& field, const JSON& value) {
  if (!isRecordObjectOfTexts(value)) return std::nullopt;
  std::optional<Choice> choice = FieldValueParser::getChoiceFrom(value);
  // Without both "id" and "text" the preset user stays selected.
  if (!choice) return std::nullopt;
  // The user list is the application's, not the record's: a user outside it is selected, never
  // added to it.
  return recordChangedCopy<UserSingleSelectField>(
      field, [&](UserSingleSelectField& typed) { typed.fieldValue.selectedChoice = std::move(choice); });
}

std::optional<Field> recordUserMulti(const Field& field, const JSON& value) {
  if (!isRecordArrayOfObjectsOfTexts(value)) return std::nullopt;
  return recordChangedCopy<UserMultiSelectField>(field, [&](UserMultiSelectField& typed) {
    // The record's users replace the former selection as a whole; they are not merged with it.
    typed.fieldValue.selectedChoices = recordIdTextChoices(value);
    typed.fieldValue.appendSelectedChoiceIfRequired();
  });
}

std::optional<Field> recordUrl(const Field& field, const JSON& value) {
  if (field.typeCast<UrlField>() == nullptr) return std::nullopt;
  // Two shapes are taken: an object with the parts under their own keys, or one string that
  // URLUtil::url splits into the same parts. Parts missing from the object become empty texts, so
  // an old title or link name does not survive beside a new address.
  if (isRecordObjectOfTexts(value)) {
    return setValueFor(field, InputValues::urlFieldValue(recordText(value, "url").value_or(""),
                                                         recordText(value, "title").value_or(""),
                                                         recordText(value, "link_name").value_or("")));
  }
  if (!value.is_string()) return std::nullopt;
  const std::optional<URLUtil::URLElements> elements = URLUtil::url(value.get_ref<const std::string&>());
  // A string that cannot be split leaves the field alone. After a successful split only the title
  // and the link name may still be absent, hence the fallbacks below.
  if (!elements) return std::nullopt;
  return setValueFor(field, InputValues::urlFieldValue(elements->url, elements->title.value_or(""),
                                                       elements->linkName.value_or("")));
}

std::optional<Field> recordImage(const Field& field, const JSON& value) {
  if (field.typeCast<ImageField>() == nullptr || !isRecordObjectOfTexts(value)) return std::nullopt;
  return setValueFor(field, InputValues::imageFieldValue(FieldValueParser::imageValueFromRecord(value)));
}

std::optional<Field> recordMedia(const Field& field, const JSON& value) {
  // The path is stored as it comes, the empty string included; only a value that is not a string
  // is passed over.
  if (!value.is_string()) return std::nullopt;
  // A server file path: the file name is the path's last piece less its upload prefix.
  MediaFieldValue media(std::nullopt, value.get<std::string>(), true, std::nullopt);
  return setValueFor(field, InputValues::mediaFieldValue(std::move(media)));
}

// Needs the whole record besides its own value, because the id sits in a sibling entry. With
// {"Deal": "Big sale", "Deal_ID": "41"}, the key "Deal" gives the value "Big sale" and the id
// "41".
std::optional<Field> recordCRM(const Field& field, std::string_view key, const JSON& value,
                               const JSONDictionary& data) {
  if (!value.is_string()) return std::nullopt;
  // The record's id travels beside the display text, under the link name followed by "_ID".
  std::optional<std::string> id = data.text(std::string(key) + "_ID");
  // Display text without its id is not written at all, so the field never receives half a
  // reference from here.
  if (!id) return std::nullopt;
  CRMFieldValue record;
  record.value = value.get<std::string>();
  record.id = std::move(*id);
  return setValueFor(field, InputValues::crmFieldValue(std::move(record)));
}

std::optional<Field> recordPhone(const Field& field, const JSON& value) {
  if (field.typeCast<PhoneNumberField>() == nullptr || !isRecordObjectOfTexts(value)) return std::nullopt;
  const std::optional<std::string> dialCode = recordText(value, "dial_code");
  std::optional<std::string> number = recordText(value, "value");
  // Both parts are required; a number without a dial code, or the reverse, leaves the field as it
  // was.
  if (!dialCode || !number) return std::nullopt;
  // The number may arrive with the dial code in front, and it is cut off once so that it is not
  // held twice: "+44" with "+44123" gives "123", while "123" stays "123". An empty dial code would
  // match too, but erases zero characters.
  if (number->starts_with(*dialCode)) number->erase(0, dialCode->size());
  return setValueFor(field, InputValues::phoneNumberFieldValue(*dialCode, std::move(*number)));
}

// The value to set on one part of a name or address field.
InputValues recordCompositePartValue(const CompositeFieldProtocol& composite, std::string_view partKey,
                                     const std::string& text) {
  // The value must be of the kind the part holds, so the part is looked up first: a choice part
  // gets a choice value, others get text.
  for (const SubField& subField : composite.subFields) {
    const SubFieldProtocol& part = subFieldProtocol(subField);
    // Canonical comparison lets a link name match when the same accented letter is stored composed
    // on one side and decomposed on the other.
    if (!String::canonicallyEqual(part.linkName, partKey)) continue;
    const auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&subField);
    if (choicePart == nullptr) return InputValues::textFieldValue(text);
    // Starting from the part's own value keeps its choices, and also its selection when the
    // country text is not recognised. A prefix uses the text as both key and value, so "Dr."
    // becomes Choice("Dr.", "Dr."). A choice part of another type goes back with its value
    // unchanged.
    SingleSelectChoiceFieldValue choice = choicePart->fieldValue;
    if (part.type == SubFieldType::country) {
      if (auto country = CountryAssetHelper::getCountryPairForValue(text)) choice.selectedChoice = std::move(country);
    } else if (part.type == SubFieldType::prefix) {
      choice.selectedChoice = Choice(text, text);
    }
    return InputValues::singleSelectChoiceFieldValue(std::move(choice));
  }
  // No part has this link name; the text is passed on and setValue decides whether the key leads
  // anywhere.
  return InputValues::textFieldValue(text);
}

std::optional<Field> recordComposite(const Field& field, const JSON& value) {
  if (field.typeCast<CompositeFieldProtocol>() == nullptr || !isRecordObjectOfTexts(value)) return std::nullopt;
  // Collects the parts one after another: each round sets one part on the result of the rounds
  // before.
  Field working = field;
  for (const auto& member : value.items()) {
    // Fetched anew in each round, because the assignment at the end of the loop replaces the field
    // that the former pointer led into.
    const auto* composite = working.typeCast<CompositeFieldProtocol>();
    // get_ref throws on a member that is not a string; the shape check at the top of the function
    // rules that out.
    const InputValues partValue =
        recordCompositePartValue(*composite, member.key(), member.value().get_ref<const std::string&>());
    std::optional<Field> changed = setValue(working, member.key(), partValue);
    // A result that is no longer a composite field is dropped. This keeps `working` a composite,
    // which the unchecked dereference in the next round relies on.
    if (changed && changed->typeCast<CompositeFieldProtocol>() != nullptr) working = std::move(*changed);
  }
  return working;
}

std::optional<Field> recordQuva(const Field& field, const JSON& value) {
  // A plain string and the "key" member of an object end up as the same text value; an object
  // without "key" changes nothing.
  if (value.is_string()) return setValueFor(field, InputValues::textFieldValue(value.get<std::string>()), true);
  if (!isRecordObjectOfTexts(value)) return std::nullopt;
  std::optional<std::string> key = recordText(value, "key");
  if (!key) return std::nullopt;
  return setValueFor(field, InputValues::textFieldValue(std::move(*key)), true);
}

}  // namespace

// In the initialiser list the inner `fields` is the parameter and the outer one the member. The
// positions in the dictionary are meant for this very list; getIndex checks them on use, not here.
FieldValueParser::FieldValueParser(JSONDictionary data, FieldDictionary fieldDictionary, std::vector<Field> fields)
    : fields(std::move(fields)), fieldDictionary_(std::move(fieldDictionary)), data_(std::move(data)) {}

// Data that is not an object becomes an empty dictionary, so iterateFields then has nothing to
// visit and the fields stay as given.
FieldValueParser::FieldValueParser(const JSON& data, FieldDictionary fieldDictionary, std::vector<Field> fields)
    : FieldValueParser(JSONDictionary::ifObject(data).value_or(JSONDictionary()), std::move(fieldDictionary),
                       std::move(fields)) {}

std::optional<std::int64_t> FieldValueParser::getIndex(std::string_view linkName) const {
  if (fieldDictionary_.empty()) return std::nullopt;
  auto found = fieldDictionary_.find(std::string(linkName));
  // The exact spelling is tried first, so an index with uncomposed keys still works; the composed
  // form is only the second attempt.
  if (found == fieldDictionary_.end()) found = fieldDictionary_.find(String::canonicalComposed(linkName));
  if (found == fieldDictionary_.end()) return std::nullopt;
  // A position outside the fields can only come from an index built from another list; it names
  // no field rather than reading past the list.
  if (found->second < 0 || static_cast<std::size_t>(found->second) >= fields.size()) return std::nullopt;
  return found->second;
}

std::optional<FieldType> FieldValueParser::getFieldType(std::string_view linkName) const {
  const auto position = getIndex(linkName);
  if (!position) return std::nullopt;
  return fields[static_cast<std::size_t>(*position)]->fieldType();
}

std::optional<Field> FieldValueParser::getField(std::string_view fieldLinkName) const {
  const auto position = getIndex(fieldLinkName);
  if (!position) return std::nullopt;
  // This is a copy, so a change made to it reaches the form only through setField.
  return fields[static_cast<std::size_t>(*position)];
}

void FieldValueParser::setField(std::string_view fieldLinkName, Field field) {
  const auto position = getIndex(fieldLinkName);
  if (!position) return;
  // The index is not rebuilt: a replacement with a different link name is still found under the
  // old one.
  fields[static_cast<std::size_t>(*position)] = std::move(field);
}

std::optional<Choice> FieldValueParser::getChoiceFrom(const JSON& dict) {
  const std::optional<std::string> id = recordText(dict, "id");
  const std::optional<std::string> text = recordText(dict, "text");
  // {"id": "7", "text": "Ann"} gives Choice("7", "Ann"), the id as key and the text as value.
  // Without either of them there is no choice, not one with an empty side.
  if (!id || !text) return std::nullopt;
  return Choice(*id, *text);
}

ARFieldValue FieldValueParser::parseARFieldValue(const JSONDictionary& dict) {
  std::optional<ARModel> model;
  std::vector<ARTag> tags;
  if (const std::optional<JSONDictionary> modelObject = dict.object("model")) {
    model = ARModel::fromDictionary(*modelObject);
    // Annotations are read only inside the model branch, so tags are not kept without a model to
    // hang on.
    if (const auto annotation = dict.array<JSONDictionary>("annotation")) {
      for (const JSONDictionary& element : *annotation) {
        if (auto tag = ARTag::fromJSON(element)) tags.push_back(std::move(*tag));
      }
    }
  }
  return ARFieldValue(std::move(model), std::move(tags), ARSaturation{});
}

ARFieldValue FieldValueParser::parseARFieldValue(const JSON& dict) {
  const std::optional<JSONDictionary> object = JSONDictionary::ifObject(dict);
  return object ? parseARFieldValue(*object) : ARFieldValue();
}

// The three texts are passed by position and come from the same helper, so the compiler would not
// notice if two of them were swapped.
ImageFieldValue FieldValueParser::imageValueFromRecord(const JSON& object) {
  // The record reply carries an image's title under "link" and its link under "title".
  return ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, recordText(object, "src_text"),
                         recordText(object, "link"), recordText(object, "title"), std::nullopt);
}

void FieldValueParser::iterateFields() {
  // The loop walks `data_` while setField writes only to `fields`, so the writes do not disturb
  // the iteration.
  for (const auto& entry : data_.jsonDict().items()) {
    const std::string& key = entry.key();
    // A copy is held during parsing; replacing the list's element afterwards therefore does not
    // pull the field away from under the reader.
    const std::optional<Field> field = getField(key);
    if (!field) continue;  // the CRM id companions and keys of no field
    if (std::optional<Field> changed = parsedValue(*field, key, entry.value())) setField(key, std::move(*changed));
  }
}

std::optional<Field> FieldValueParser::parsedValue(const Field& field, std::string_view key, const JSON& value) const {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a field type is added.
  switch (field->fieldType()) {
    case FieldType::dropdown:
    case FieldType::radio:
    case FieldType::integration: return recordSingleChoice(field, value);
    case FieldType::multiselect:
    case FieldType::checkbox: return recordMultiChoice(field, value);
    case FieldType::usersSingleSelect: return recordUserSingle(field, value);
    case FieldType::usersMultiSelect: return recordUserMulti(field, value);
    case FieldType::decisionBox: {
      const std::optional<bool> checked = detail::decisionValue(value);
      // Tests whether the value could be read, not whether the box is ticked: an optional holding
      // false passes, and the field is set to unticked.
      if (!checked) return std::nullopt;
      return setValueFor(field, InputValues::decisionFieldValue(*checked));
    }
    case FieldType::url: return recordUrl(field, value);
    case FieldType::image: return recordImage(field, value);
    case FieldType::fileUpload:
    case FieldType::signature:
    case FieldType::audio:
    case FieldType::video: return recordMedia(field, value);
    case FieldType::subForm: return parsedSubFormRows(field, value);
    case FieldType::crm: return recordCRM(field, key, value, data_);
    case FieldType::phoneNumber: return recordPhone(field, value);
    case FieldType::name:
    case FieldType::address: return recordComposite(field, value);
    case FieldType::quva: return recordQuva(field, value);
    case FieldType::ar:
      // Checked here because parseARFieldValue turns a value that is not an object into an empty
      // AR value, which would overwrite what the field holds.
      if (!value.is_object()) return std::nullopt;
      return setValueFor(field, InputValues::arFieldValue(parseARFieldValue(value)));
    case FieldType::singleLine:
    case FieldType::multiLine:
    case FieldType::email:
    case FieldType::richText:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::autoNumber:
    case FieldType::date:
    case FieldType::dateTime:
    case FieldType::formula:
    case FieldType::externalLink:
    case FieldType::notes:
    case FieldType::section:
    case FieldType::time:
    case FieldType::password:
    case FieldType::picklist:
    case FieldType::newRadio:
    case FieldType::unknown:
      // These kinds take the text unconverted. A JSON string "5" is accepted for a number field, a
      // bare JSON number 5 is passed over.
      if (!value.is_string()) return std::nullopt;
      return setValueFor(field, InputValues::textFieldValue(value.get<std::string>()), true);
  }
  // Reached only by a type value that matches none of the cases above.
  return std::nullopt;
}

}  // namespace omcore
