/*
 * Builds the fields that are neither plain text, choice nor composite: sections, decisions,
 * formulas, notes, phone numbers, media, links, CRM, AR and computed entries. Each parse method
 * checks or switches on the field type, reads its keys with defaults, and returns a finished
 * field. Starting values mostly follow one pattern, "initial" before "value". The phone reader is
 * the most involved, as it weighs several hints about the country before it splits the number. Two
 * CRM readers stand apart and turn records, not definitions, into values.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "omcore/core/OLog.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/form/internal/DecisionValue.h"
#include "omcore/form/internal/FieldParserReading.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

// Section, decision, auto-number, formula, notes, phone, file-upload, signature and integration
// entries; CRM and external links; image, URL, audio, video, AR and AI-computed entries.

namespace omcore {

namespace {

// Signature, file-upload, audio and video entries take their starting media from here, so they
// share one rule for where the text comes from. A missing text stays unset and doesn't become an
// empty one.
MediaFieldValue otherParserServerMedia(const JSONDictionary& dictionary) {
  return MediaFieldValue(std::nullopt, detail::fieldInitialOrValueText(dictionary), true, std::nullopt);
}

// Only spaces and tabs are trimmed. A text made of nothing else gives the empty text, which the
// phone reader uses to tell a blank country list from a filled one.
std::string otherParserTrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Returns at least one piece, as the empty text gives one empty piece. "in,us" gives "in" and
// "us", and "in," gives "in" and an empty piece. Pieces are not trimmed.
std::vector<std::string> otherParserSplitCommas(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(',', start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

// The result points into the given list and is valid only while that list lives unchanged, so
// callers copy the choice before they move or change the list. Null means no match, and among
// equal keys the first wins.
const Choice* otherParserFirstWithKey(const std::vector<Choice>& choices, std::string_view key) {
  for (const Choice& choice : choices) {
    if (choice.key == key) return &choice;
  }
  return nullptr;
}

// Changes only the letters A to Z, independent of the locale; bytes of other characters pass
// through untouched.
std::string otherParserLowercasedASCII(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

/// A text value made member by member: `value` and `currentValue` the text, and `previous`.
TextFieldValue otherParserTextValue(const std::string& value, const std::string& current, const std::string& previous) {
  TextFieldValue text;
  // The current text is only tested for being empty: it decides between constructing from the
  // value and calling setValue. The previous text is set last, so it's the one passed in whatever
  // the earlier step left there.
  if (current.empty()) {
    text = TextFieldValue(value);
  } else {
    text.setValue(value);
  }
  text.setPreviousValue(previous);
  return text;
}

}  // namespace

// One switch for field types that need little reading. Phone numbers are handed on to
// parsePhoneNumberField, and a type without a case ends in a parsing error.
Field FieldParser::parseSectionDecisionAutoFormulaNotes(const FieldBase& fieldBase,
                                                        const JSONDictionary& dictionary) const {
  switch (fieldBase.fieldType) {
    case FieldType::autoNumber:
      return AutoNumberField(fieldBase);
    case FieldType::decisionBox: {
      // "initial", else "value"; a key that holds no decision value leaves the box unchecked.
      std::optional<bool> checked = detail::decisionMember(dictionary.jsonDict(), "initial");
      if (!checked) checked = detail::decisionMember(dictionary.jsonDict(), "value");
      DecisionBox field(fieldBase);
      field.fieldValue = DecisionFieldValue(checked.value_or(false));
      return field;
    }
    case FieldType::formula: {
      FormulaField field(fieldBase);
      field.fieldValue = TextFieldValue(detail::fieldInitialOrValueText(dictionary).value_or(""));
      return field;
    }
    case FieldType::notes: {
      // An empty "initial" counts as missing and gives way to "text". The same text also becomes
      // the previous value, so a fresh notes field starts out unchanged.
      std::string text = detail::fieldTextForm(dictionary, "initial").value_or("");
      if (text.empty()) text = detail::fieldTextForm(dictionary, "text").value_or("");
      NotesField field(fieldBase);
      field.htmlText = text;
      field.previousValue = text;
      return field;
    }
    case FieldType::signature: {
      SignatureField field(fieldBase);
      field.fieldValue = otherParserServerMedia(dictionary);
      return field;
    }
    case FieldType::fileUpload: {
      FileUploadField field(fieldBase);
      // A missing or unreadable upload type counts as 1.
      field.fileUploadType = dictionary.integerAcceptingBooleanOrText("file_upload_type").value_or(1);
      field.fieldValue = otherParserServerMedia(dictionary);
      field.customOCRmodelsDict = dictionary.object("custom_ocr_models");
      if (auto codes = dictionary.array<std::int64_t>("ocr_allowed_file_types")) {
        std::vector<QuvaFileTypes> types;
        for (std::int64_t code : *codes) {
          if (auto type = quvaFileTypesFromRawValue(code)) types.push_back(*type);
        }
        // Codes that aren't known are dropped. If none remains, the member keeps its own default
        // instead of being set to an empty list.
        if (!types.empty()) field.quvaAllowedFileTypes = std::move(types);
      }
      field.standardOCRFieldsAccessPath = std::nullopt;
      return field;
    }
    case FieldType::section: {
      std::vector<std::string> sectionFields = dictionary.arrayValue<std::string>("section_fields");
      const bool isEnabled = dictionary.boolValue("is_enabled");
      return SectionField(fieldBase, std::move(sectionFields), isEnabled);
    }
    case FieldType::integration: {
      IntegrationField field(fieldBase);
      field.moduleName = dictionary.stringValue("module_name");
      field.serviceName = dictionary.stringValue("service_name");
      field.isSearchEnabled = dictionary.boolAcceptingNumberOrText("is_searchable").value_or(false);
      field.fieldValue = parseSingleSelectChoiceFieldValue(dictionary, false);
      if (auto elements = dictionary.array<JSONDictionary>("display_fields")) {
        for (const JSONDictionary& element : *elements) {
          auto displayName = detail::fieldTextForm(element, "display_name");
          auto labelName = detail::fieldTextForm(element, "label_name");
          const auto searchable = element.boolAcceptingNumberOrText("is_searchable");
          // A display field needs both names and the search flag. The flag only has to be present:
          // false is a valid setting and keeps the entry, while a missing one drops it.
          if (!displayName || !labelName || !searchable) continue;
          IntegrationDisplayField display;
          display.displayName = std::move(*displayName);
          display.labelName = std::move(*labelName);
          display.isSearchable = *searchable;
          // A missing or unknown operator doesn't drop the display field; it's kept with the
          // operator type unknown.
          const auto op = detail::fieldTextForm(element, "criteria_operator");
          display.operatorType = op ? IntegrationDisplayField::operatorTypeFromRawValue(*op).value_or(
                                          IntegrationDisplayField::OperatorType::unknown)
                                    : IntegrationDisplayField::OperatorType::unknown;
          field.displayFields.push_back(std::move(display));
        }
      }
      return field;
    }
    case FieldType::phoneNumber:
      return parsePhoneNumberField(fieldBase, dictionary);
    default:
      detail::throwFieldParsingError(detail::kErrorWhileParsingField);
  }
}

// Works out the country in rising order of weight: the default country, then "dial_code", then the
// calling code found in the number itself, each overwriting the one before. Only when all three
// fail do the device region and then the first option step in. The number is split from its code
// only in the first case, when a hint gave the country.
Field FieldParser::parsePhoneNumberField(const FieldBase& fieldBase, const JSONDictionary& dictionary) const {
  const std::string number = detail::fieldInitialOrValueText(dictionary).value_or("");
  const std::string defaultCountry = detail::fieldTextForm(dictionary, "default_country").value_or("");
  const std::string allowed = detail::fieldTextForm(dictionary, "allowed_countries").value_or("");
  const std::vector<Choice>& table = PhoneCodeAssetHelper::phoneCodeChoiceList();

  const std::vector<std::string> allowedCodes =
      otherParserTrimBlanks(allowed).empty() ? std::vector<std::string>{} : otherParserSplitCommas(allowed);
  std::vector<Choice> options;
  if (allowed.empty()) {
    options = table;
  } else {
    for (const std::string& code : allowedCodes) {
      if (const Choice* entry = otherParserFirstWithKey(table, code)) options.push_back(*entry);
    }
  }

  std::optional<Choice> selected;
  // With no allowed countries the first search finds nothing, and the second one, over the full
  // table, lets the default through. A default outside a given list is not selected.
  const bool defaultAllowed = std::find(allowedCodes.begin(), allowedCodes.end(), defaultCountry) != allowedCodes.end() ||
                              otherParserFirstWithKey(options, defaultCountry) != nullptr;
  if (defaultAllowed) {
    if (const Choice* entry = otherParserFirstWithKey(table, defaultCountry)) selected = *entry;
  }
  if (auto dialCode = detail::fieldTextForm(dictionary, "dial_code")) {
    // A code several regions share gives the first of them that takes the number, its main region
    // first, as every calling-code lookup does.
    if (auto region = PhoneCodeAssetHelper::choiceForCallingCode(*dialCode, number)) selected = std::move(region);
  }
  // This comes last on purpose, so that a number with its own calling code wins over the default
  // country and "dial_code".
  if (auto parsed = PhoneCodeAssetHelper::parse(number).callingCode) selected = std::move(parsed);

  PhoneNumberField field(fieldBase);
  if (selected) {
    // The code comes off the number also when its digits stand apart ("+1 876 …").
    if (auto rest = PhoneCodeAssetHelper::numberAfterCallingCode(number, selected->value)) {
      field.numberFieldValue = otherParserTextValue(*rest, *rest, *rest);
    } else {
      // The code couldn't be taken off, so the number is kept whole.
      field.numberFieldValue = otherParserTextValue(number, "", number);
    }
  } else {
    // The option keys are compared exactly, hence the lowercasing: a device region "US" finds the
    // key "us". The search covers only the options on offer, so the region can't bring in a
    // country that the form doesn't allow.
    const Choice* regional = deviceRegionCode && !deviceRegionCode->empty()
                                 ? otherParserFirstWithKey(options, otherParserLowercasedASCII(*deviceRegionCode))
                                 : nullptr;
    if (regional != nullptr) {
      // The choice is copied out of the options here, which has to happen before they are moved
      // into the country value below.
      selected = *regional;
    } else if (!options.empty()) {
      selected = options.front();
    }
    field.numberFieldValue = otherParserTextValue(number, "", number);
  }
  field.countryFieldValue = SingleSelectChoiceFieldValue(std::move(options), std::move(selected), {}, false);
  field.defaultCountry = defaultCountry;
  field.allowedCountries = allowedCodes;
  return field;
}

// An external link needs nothing but its id and returns before the module keys are read, so its
// entry may lack them. A CRM entry must name a known module or parsing fails.
Field FieldParser::parseCRMField(const FieldBase& fieldBase, const JSONDictionary& dictionary) {
  std::optional<std::string> selected = dictionary.textAcceptingNumber("initial");
  // "value" is used only when "initial" is missing; an empty "initial" text still wins. For a link
  // it becomes an empty id, for a CRM field it means nothing selected.
  if (!selected) selected = dictionary.textAcceptingNumber("value");
  if (fieldBase.fieldType == FieldType::externalLink) {
    ExternalLinkField field(fieldBase);
    field.id = selected;
    return field;
  }
  if (fieldBase.fieldType != FieldType::crm) detail::throwFieldParsingError(detail::kErrorWhileParsingField);
  const std::string moduleText = dictionary.stringValue("module_type");
  std::string serviceType = dictionary.stringValue("service_type");
  const auto module = moduleTypeFromRawValue(moduleText);
  if (!module) detail::throwFieldParsingError("Invalid module type");
  CRMField field(fieldBase);
  if (selected && !selected->empty()) {
    CRMFieldValue value;
    value.value = *selected;
    field.selectedValue = std::move(value);
  }
  field.moduleType = *module;
  field.serviceType = std::move(serviceType);
  return field;
}

std::vector<CRMFieldValue> FieldParser::parseValuesForCRMField(const JSONDictionary& dictionary,
                                                               ModuleType moduleType) {
  // Records of the users module are listed under "users", those of the other modules under "data".
  // The values come back in the order of the records.
  const std::string_view listKey = moduleType == ModuleType::users ? "users" : "data";
  const std::vector<JSONDictionary> records = dictionary.arrayValue<JSONDictionary>(listKey);
  std::vector<CRMFieldValue> values;
  values.reserve(records.size());
  for (const JSONDictionary& record : records) values.push_back(parseValueForCRMField(record, moduleType));
  return values;
}

// Flattens one record into key and text pairs plus its id. Texts are taken as they are, booleans
// become "true" or "false", and a nested object adds only its "name", so {"Account": {"name":
// "North", "id": "7"}} gives ("Account", "North"). Keys with a "$" anywhere, nulls, numbers and
// lists leave no pair.
CRMFieldValue FieldParser::parseValueForCRMField(const JSONDictionary& crmFieldDictionary, ModuleType moduleType) {
  std::vector<Choice> pairs;
  for (const auto& [key, value] : crmFieldDictionary.jsonDict().items()) {
    if (key.find('$') != std::string::npos || value.is_null()) continue;
    if (value.is_string()) {
      pairs.emplace_back(key, value.get<std::string>());
    } else if (value.is_boolean()) {
      pairs.emplace_back(key, value.get<bool>() ? "true" : "false");
    } else if (value.is_object()) {
      const auto name = value.find("name");
      if (name != value.end() && name->is_string()) pairs.emplace_back(key, name->get<std::string>());
    }
  }
  std::string id = crmFieldDictionary.stringValue("id");
  return CRMFieldValue(std::move(id), std::move(pairs), moduleType);
}

// Handles URL and image entries, which share only the title flag. A URL field can't be built
// without the user input properties; an image ignores them and reads its camera settings from
// "user_input".
Field FieldParser::parseImageURLField(const FieldBase& fieldBase,
                                      const std::optional<UserInputProperties>& userInputProperties,
                                      const JSONDictionary& dictionary) {
  const bool isTitleRequired = dictionary.boolAcceptingNumberOrText("title_required").value_or(false);
  if (fieldBase.fieldType == FieldType::url) {
    const bool isLinkNameRequired = dictionary.boolAcceptingNumberOrText("link_name_required").value_or(false);
    URLUtil::URLElements initial;
    // If the text can't be decoded, the elements stay at their defaults and the field starts from
    // empty title and link name texts.
    if (auto text = detail::fieldTextForm(dictionary, "initial")) {
      if (auto decoded = URLUtil::url(*text)) initial = std::move(*decoded);
    }
    const std::string initialTitle = initial.title.value_or("");
    const std::string initialLinkName = initial.linkName.value_or("");
    std::string address = initial.url;
    std::string title = initialTitle;
    std::string previousTitle;
    std::string linkName = initialLinkName;
    std::string previousLinkName;
    if (auto value = dictionary.object("value")) {
      // Title and link name in "value" are looked at only when it also has a url. With the initial
      // title "Home" and the value title "Shop", the title is "Shop" and the previous one "Home";
      // without a title in "value" it stays "Home" and the previous one is empty.
      if (auto url = value->textAcceptingNumber("url")) {
        address = *url;
        if (auto link = value->textAcceptingNumber("linkname")) {
          linkName = *link;
          previousLinkName = initialLinkName;
        }
        if (auto shown = value->textAcceptingNumber("title")) {
          title = *shown;
          previousTitle = initialTitle;
        }
      }
    }
    // The optional is dereferenced further down, so this check has to come before the field is
    // filled.
    if (!userInputProperties) detail::throwFieldParsingError("UserInputProperty is missing");
    UrlField field(fieldBase);
    field.urlFieldValue = TextFieldValue(address);
    field.titleFieldValue = otherParserTextValue(title, title, previousTitle);
    field.linkNameFieldValue = otherParserTextValue(linkName, linkName, previousLinkName);
    field.isTitleFieldRequired = isTitleRequired;
    field.isLinkNameFieldRequired = isLinkNameRequired;
    field.userInputProperties = *userInputProperties;
    return field;
  }
  if (fieldBase.fieldType != FieldType::image) detail::throwFieldParsingError(detail::kErrorWhileParsingField);
  const bool isLinkNameRequired = dictionary.boolAcceptingNumberOrText("linkreq").value_or(false);
  const std::int64_t dimension = dictionary.intValue("image_dimension");
  const std::int64_t inputType = dictionary.intValue("image_input_type");
  const bool annotate = dictionary.boolValue("annotate");
  ImageField field(fieldBase);
  field.customOCRmodelsDict = dictionary.object("custom_ocr_models");
  std::string source;
  std::string title;
  std::string link;
  if (auto value = dictionary.object("value")) {
    // Numbers and booleans are accepted as text here, and a missing member becomes an empty text.
    source = value->textAcceptingNumberOrBoolean("src").value_or("");
    title = value->textAcceptingNumberOrBoolean("title").value_or("");
    link = value->textAcceptingNumberOrBoolean("link").value_or("");
  }
  // Source, title and link are stored twice, in the image value and in the three text values
  // below. Both must be filled from the same variables to agree at the start.
  field.imageFieldValue = ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, source, title, link, std::nullopt);
  field.cameraProperties = parseCameraProperties(dictionary.object("user_input").value_or(JSONDictionary()));
  field.urlFieldValue = TextFieldValue(source);
  field.titleFieldValue = TextFieldValue(title);
  field.linkNameFieldValue = TextFieldValue(link);
  field.isTitleFieldRequired = isTitleRequired;
  field.isLinkNameFieldRequired = isLinkNameRequired;
  // A code that isn't known falls back to the original size, and in the next line to all input
  // types, instead of failing the field.
  field.imageDimension = imageDimensionTypeFromRawValue(dimension).value_or(ImageDimensionType::original);
  field.inputType = imageInputTypeFromRawValue(inputType).value_or(ImageInputType::all);
  field.isAnnotateEnabled = annotate;
  field.standardOCRFieldsAccessPath = std::nullopt;
  return field;
}

// Audio and video differ only in the field class. Duration and media are read before the type is
// looked at, and any other type ends in the error at the bottom.
Field FieldParser::parseAudioVideoField(const FieldBase& fieldBase, const JSONDictionary& dictionary) {
  const std::int64_t duration = dictionary.intValue("duration");
  MediaFieldValue value = otherParserServerMedia(dictionary);
  if (fieldBase.fieldType == FieldType::audio) {
    AudioField field(fieldBase);
    field.fieldValue = std::move(value);
    field.mediaDuration = duration;
    return field;
  }
  if (fieldBase.fieldType == FieldType::video) {
    VideoField field(fieldBase);
    field.fieldValue = std::move(value);
    field.mediaDuration = duration;
    return field;
  }
  detail::throwFieldParsingError(detail::kErrorWhileParsingField);
}

Field FieldParser::parseARField(const FieldBase& fieldBase, const UserInputProperties& userInputProperties,
                                const JSONDictionary& dictionary) {
  ARField field(fieldBase);
  if (auto sets = dictionary.array<JSONDictionary>("ar_library")) {
    for (const JSONDictionary& set : *sets) {
      // A set that ARSet can't make sense of is skipped. The ids in "ar_sets" are read on their
      // own below and are not matched against the library, so the two lists may differ in length.
      if (auto arSet = ARSet::fromDictionary(set)) field.arLibrary.push_back(std::move(*arSet));
    }
  }
  field.shouldAnnotate = dictionary.boolAcceptingNumberOrText("annotate").value_or(false);
  field.arSetIds = dictionary.array<std::int64_t>("ar_sets").value_or(std::vector<std::int64_t>{});
  field.fieldValue = ARFieldValue();
  field.userInput = userInputProperties;
  return field;
}

Field FieldParser::parseQuvaField(const FieldBase& fieldBase, const JSONDictionary& dictionary) {
  const auto baseCode = dictionary.integerAcceptingBooleanOrText("quva_base_field_type");
  // A missing base type gives unknown, and a missing "type" gives -1, which can't match the custom
  // kind tested at the end.
  const FieldType baseFieldType = baseCode ? fieldTypeFromCode(*baseCode) : FieldType::unknown;
  const std::int64_t kindCode = dictionary.integerAcceptingBooleanOrText("type").value_or(-1);
  std::string text = detail::fieldInitialOrValueText(dictionary).value_or("");
  const auto currencyType = dictionary.integerAcceptingBooleanOrText("currency_type");
  const auto display = detail::fieldTextForm(dictionary, "currency_display");
  const auto symbol = detail::fieldTextForm(dictionary, "currency_symbol");
  const auto name = detail::fieldTextForm(dictionary, "currency_name");
  if (text.empty()) {
    // When neither "initial" nor "value" gives a text, "value" may still be an object, and its
    // "key" then serves as the text.
    if (auto value = dictionary.object("value")) text = value->text("key").value_or("");
  }
  FieldBase base = fieldBase;
  // The server computes the value; the user never types it.
  base.isDisabled = true;
  QuvaField field(std::move(base));
  field.baseFieldType = baseFieldType;
  field.dependentFields = dictionary.array<std::string>("quva_dependent_fields").value_or(std::vector<std::string>{});
  field.fieldValue = TextFieldValue(text);
  field.customQuvaField = std::nullopt;
  field.dateFormatInfo = std::nullopt;
  // Without these keys the field allows 255 characters and no decimal places.
  field.maxChar = dictionary.integerAcceptingBooleanOrText("max_char").value_or(255);
  field.decimalLength = dictionary.integerAcceptingBooleanOrText("decimal_length").value_or(0);
  field.isCustomQuvaField = false;
  // Currency details are set only when all four parts are there, so currencyInfo is never half
  // filled.
  if (currencyType && display && symbol && name) field.currencyInfo = CurrencyInfo{*currencyType, *display, *symbol, *name};
  const auto format = dictionary.integerAcceptingBooleanOrText("number_format");
  field.numberFormat = format ? numberFormatTypeFromRawValue(*format).value_or(NumberFormatType::default_)
                              : NumberFormatType::default_;
  if (kindCode == 39) {
    field.isCustomQuvaField = true;
    // This call stands last, after the base type, text, lengths, currency and number format are in
    // place, so that it works on a fully filled field. Members added later belong above it.
    field.createCustomQuvaField();
  }
  return field;
}

}  // namespace omcore
