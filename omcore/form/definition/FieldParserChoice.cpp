/*
 * Turns the JSON entry of a choice-type form field into a field object, and reads choice values
 * out of record data. parseChoiceField drives the first task: it gathers the shared settings into
 * one ChoiceParserSettings, reads options and selection with the single-select or multi-select
 * reader, then builds the concrete field for the given field type. Incomplete options and failed
 * criteria are logged and passed over, while a field type outside its family raises an error. A
 * selection may at first show its key as its text, and applyLookupDisplayFix is a separate later
 * step that repairs this for lookup fields.
 */
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/OLog.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/CriteriaError.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/internal/FieldParserReading.h"

// Choice entries: drop-down, radio, multi-select, checkbox and the user pickers, with their
// lookup settings, criteria and pass parameters; and the readers of choice values.

namespace omcore {

namespace {

// Criteria compare fields with values taken from records: release builds log only what kind of
// failure a text met and where, never the text or the values around it.
#ifdef NDEBUG
constexpr bool kChoiceParserLogsCriteriaValues = false;
#else
constexpr bool kChoiceParserLogsCriteriaValues = true;
#endif

/// The choices of a list of objects whose members `keyName` and `valueName` are texts; an element
/// without them is skipped and logged.
std::vector<Choice> choiceParserReadChoices(const std::vector<JSONDictionary>& elements, std::string_view keyName,
                                            std::string_view valueName) {
  std::vector<Choice> choices;
  choices.reserve(elements.size());
  // The order of the list is kept and duplicate keys are not merged, so a later search by key
  // finds the first of them. An empty text still counts as present; only a missing or non-text
  // member drops the element.
  for (const JSONDictionary& element : elements) {
    const auto key = element.text(keyName);
    const auto value = element.text(valueName);
    if (!key || !value) {
      OLog::debugLog("Skipped an option without " + std::string(keyName) + " and " + std::string(valueName) + " texts",
                     __LINE__);
      continue;
    }
    choices.emplace_back(*key, *value);
  }
  return choices;
}

/// A lookup's multi-select "initial" text piece counts when it is a record id: ten characters or
/// more that read wholly as a floating-point number.
bool choiceParserIsRecordId(const std::string& piece) {
  // The length is counted in bytes before any number parsing: "123456789" has nine and is turned
  // down, "1234567890" has ten and goes on to the number check.
  if (piece.size() < 10) return false;
  // strtod skips leading white space by itself, so a piece such as " 1234567890" would otherwise
  // pass. A trailing blank needs no test here, because it keeps strtod from reaching the end of
  // the text.
  if (piece.front() == ' ' || piece.front() == '\t' || piece.front() == '\n') return false;
  char* end = nullptr;
  (void)std::strtod(piece.c_str(), &end);
  // The two pointers meet only when strtod used up the whole text. For "1234567890ab" it stops at
  // the "a", so the piece is no record id.
  return end == piece.c_str() + piece.size();
}

// Splits a dotted link name into a path of one or two parts. "Email" becomes a plain field,
// "Name.first_name" a composite field with the part "first_name", and in "a.b.c" the text from the
// second dot on is dropped, which leaves "a" and "b".
FieldAccessPath choiceParserPathOf(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return FieldAccessPath::field(text);
  const std::size_t secondDot = text.find('.', dot + 1);
  const std::string second =
      text.substr(dot + 1, secondDot == std::string::npos ? std::string::npos : secondDot - dot - 1);
  return FieldAccessPath::compositeField(text.substr(0, dot), second);
}

/// The settings every drop-down, radio, multi-select and checkbox field shares.
struct ChoiceParserSettings {
  bool allowOtherChoice = false;
  std::int64_t choicesCount = 0;
  bool isLookupField = false;
  bool isDynamicLookup = false;
  bool allowNewEntries = false;
  std::string allowNewEntriesText;
  std::string referenceFormName;
  std::string referenceFormDisplayName;
  std::optional<LookupPassParamConfiguration> lookupPassParamConfiguration;
  std::string referenceApplicationName;
  std::string referenceEnvironmentApplicationName;
  bool isSearchEnabled = false;
  bool enableAdvancedLookupSearch = false;
  bool disableCombinedLookupSearch = false;
  ChoiceColumnLayoutType columnLayoutType = ChoiceColumnLayoutType::oneColumnLayout;
  std::vector<std::string> filterFields;
  std::optional<std::string> criteria;
  std::map<std::string, CriteriaDetails, std::less<>> criteriaFieldDetails;
  std::shared_ptr<const LogicalCondition> logicalCondition;

  // Copies the settings that ChoiceFieldProtocol itself holds. The members allowOtherChoice,
  // isSearchEnabled and columnLayoutType are not copied here; parseChoiceField sets them on the
  // field types that take them, so a new field type there has to do the same.
  void applyTo(ChoiceFieldProtocol& field) const {
    field.choicesCount = choicesCount;
    field.isLookupField = isLookupField;
    field.isDynamicLookup = isDynamicLookup;
    field.allowNewEntries = allowNewEntries;
    field.allowNewEntriesText = allowNewEntriesText;
    field.referenceFormName = referenceFormName;
    field.referenceFormDisplayName = referenceFormDisplayName;
    field.referenceApplicationName = referenceApplicationName;
    field.referenceEnvironmentApplicationName = referenceEnvironmentApplicationName;
    // Parsing a definition fetches no further choices, so the flag starts out false whatever the
    // entry says. The display fields of the advanced search are likewise left unset further down.
    field.fetchedAllChoices = false;
    field.filterFields = filterFields;
    field.criteria = criteria;
    field.criteriaFieldDetails = criteriaFieldDetails;
    field.logicalCondition = logicalCondition;
    field.enableAdvancedLookupSearch = enableAdvancedLookupSearch;
    field.disableCombinedLookupSearch = disableCombinedLookupSearch;
    field.advancedLookupDisplayFields = std::nullopt;
    field.lookupPassParamConfiguration = lookupPassParamConfiguration;
  }
};

// Reads each shared setting with a default for a missing key, so a sparse entry still gives a
// complete settings object. The criteria field types must be read before the criteria text,
// because the criteria parser takes the finished type map as its second argument.
ChoiceParserSettings choiceParserReadSettings(const JSONDictionary& dictionary,
                                              const FieldParser::CriteriaParserFunction& criteriaParser) {
  ChoiceParserSettings settings;
  const auto flag = [&](std::string_view key) { return dictionary.boolAcceptingNumberOrText(key).value_or(false); };
  const auto text = [&](std::string_view key) { return dictionary.textAcceptingNumber(key); };
  settings.allowOtherChoice = flag("allow_other_choice");
  settings.choicesCount = dictionary.integerAcceptingBooleanOrText("choicescount").value_or(0);
  settings.isLookupField = flag("is_lookup_field");
  settings.isDynamicLookup = flag("is_dynamic_lookup");
  settings.allowNewEntries = flag("allow_new_entries");
  settings.allowNewEntriesText = text("allow_new_entries_text").value_or("");
  settings.referenceFormName = text("ref_form").value_or("");
  settings.referenceFormDisplayName = text("ref_form_display_name").value_or("");
  // The key "ref_application" changes its meaning with "prod_ref_application". When both are
  // there, the production name becomes the reference application and "ref_application" the
  // environment one; without the production key, "ref_application" is the reference application
  // itself and the environment name stays empty.
  if (auto production = text("prod_ref_application")) {
    settings.referenceApplicationName = *production;
    settings.referenceEnvironmentApplicationName = text("ref_application").value_or("");
  } else {
    settings.referenceApplicationName = text("ref_application").value_or("");
  }
  settings.isSearchEnabled = flag("is_search_enabled");
  settings.enableAdvancedLookupSearch = flag("enable_advanced_lookup_search");
  settings.disableCombinedLookupSearch = flag("disable_combined_lookup_search");
  // The layout is an optional compared directly with 2 and 3. A missing key equals neither, so it
  // keeps the one-column default, as does any other number.
  const auto layout = dictionary.integerAcceptingBooleanOrText("column_layout");
  if (layout == 2) settings.columnLayoutType = ChoiceColumnLayoutType::twoColumnLayout;
  if (layout == 3) settings.columnLayoutType = ChoiceColumnLayoutType::threeColumnLayout;
  settings.filterFields = dictionary.array<std::string>("dynamic_lookup_filter_fields").value_or(std::vector<std::string>{});

  if (auto types = dictionary.object("criteria_field_types")) {
    for (const auto& [name, member] : types->jsonDict().items()) {
      const auto memberObject = JSONDictionary::ifObject(member);
      if (!memberObject) continue;
      const auto code = memberObject->integer("type");
      if (!code) continue;
      // An entry without an integer "type" is left out of the map, but a type number that is not
      // known is kept as single-line text, so the field is still listed for the criteria parser.
      settings.criteriaFieldDetails[name] = CriteriaDetails{fieldTypeFromRawValue(*code).value_or(FieldType::singleLine)};
    }
  }

  // The raw criteria text is stored before parsing and stays on the field even when parsing fails
  // or no parser was supplied; logicalCondition is then null. Code that uses the condition has to
  // tell "no criteria" from "criteria without a condition" by looking at both members.
  settings.criteria = text("criteria");
  if (settings.criteria) {
    if (kChoiceParserLogsCriteriaValues) OLog::debugLog("Criteria String - " + *settings.criteria, __LINE__);
    if (criteriaParser) {
      try {
        settings.logicalCondition = criteriaParser(*settings.criteria, settings.criteriaFieldDetails);
      } catch (const Error& error) {
        // Only failures of type Error end here, and they cost the condition but not the field. The
        // log text goes through criteriaFailureLogText with the same switch that guards the line
        // above, so release builds keep criteria values out of the log.
        OLog::debugLog("Criteria String Parsing Failed - " + criteriaFailureLogText(error, kChoiceParserLogsCriteriaValues),
                       __LINE__);
        settings.logicalCondition = nullptr;
      }
    }
  }

  if (auto params = dictionary.array<JSONDictionary>("param_config")) {
    // The configuration is stored whenever "param_config" is a readable list, even if each of its
    // entries is skipped below. An empty mapping therefore differs from an unset one, which means
    // that there was no such list.
    LookupPassParamConfiguration configuration;
    for (const JSONDictionary& param : *params) {
      const auto base = param.text("base_form_field");
      const auto reference = param.text("reference_form_field");
      if (!base || !reference) continue;
      // The flag is a number (1: pass in the query); a JSON true counts as 1 and false as 0.
      const bool inQuery = param.boolean("is_query_param").value_or(false) || param.number("is_query_param") == 1.0;
      // One base field may feed several reference fields: the first use of a path creates its list
      // and later entries with the same path append to it, in the order of the definition.
      configuration.paramMappingDict[choiceParserPathOf(*base)].push_back(
          ParamFieldInfo{choiceParserPathOf(*reference), inQuery});
    }
    settings.lookupPassParamConfiguration = std::move(configuration);
  }
  return settings;
}

// Key and value being equal is the sign that only the key was known when the selection was read.
// With the selection ("17", "17") and an option ("17", "Blue") the result is ("17", "Blue"). A
// selection that already has its own display text, or whose key matches no option, is left alone.
void choiceParserFixSelection(Choice& selected, const std::vector<Choice>& choices) {
  if (selected.key != selected.value) return;
  for (const Choice& option : choices) {
    if (option.key == selected.key) {
      selected = Choice(selected.key, option.value);
      return;
    }
  }
}

}  // namespace

std::vector<Choice> FieldParser::iterateThroughChoice(std::string_view key, const JSONDictionary& dictionary) {
  return choiceParserReadChoices(dictionary.arrayValue<JSONDictionary>(key), "key", "value");
}

// Tries the sources of the selection in a fixed order and takes the first that fits: a non-empty
// "initial" text, an "initial" object with key and value, one with id and text, and then the
// "value" object. An empty "initial" text falls through to the next source. The text form gives no
// display text, so "red" becomes the choice ("red", "red").
SingleSelectChoiceFieldValue FieldParser::parseSingleSelectChoiceFieldValue(const JSONDictionary& dictionary,
                                                                            bool /*isLookUp*/) {
  std::vector<Choice> choices;
  if (auto elements = dictionary.array<JSONDictionary>("choices")) {
    choices = choiceParserReadChoices(*elements, "key", "value");
  }
  std::optional<Choice> selected;
  const auto initialText = dictionary.text("initial");
  const auto initialObject = dictionary.object("initial");
  if (initialText && !initialText->empty()) {
    selected = Choice(*initialText, *initialText);
  } else if (initialObject && initialObject->text("key") && initialObject->text("value")) {
    selected = Choice(*initialObject->text("key"), *initialObject->text("value"));
  } else if (initialObject && initialObject->text("id") && initialObject->text("text")) {
    selected = Choice(*initialObject->text("id"), *initialObject->text("text"));
  } else if (auto value = dictionary.object("value")) {
    const auto key = value->text("key");
    const auto shown = value->text("value");
    if (key && !key->empty() && shown) selected = Choice(*key, *shown);
  }
  // The two "initial" object forms don't check for an empty key themselves, so a choice without a
  // key is dropped here and counts as nothing selected.
  if (selected && selected->key.empty()) selected.reset();
  return SingleSelectChoiceFieldValue(std::move(choices), std::move(selected));
}

// Builds the selection in three steps. A readable "initial" list comes first, a complete "value"
// list then replaces it, and only when no "value" list could be read is a comma-separated
// "initial" text split into choices. The options are read last and have no influence on the
// selection.
MultiSelectChoiceFieldValue FieldParser::parseMultiSelectChoiceFieldValue(const JSONDictionary& dictionary,
                                                                          bool isLookUp) {
  std::vector<Choice> selected;
  const auto initialObjects = dictionary.array<JSONDictionary>("initial");
  // The whole list is read with one member pair; one element without it gives up that pair.
  const auto readAll = [&](std::string_view keyName, std::string_view valueName) -> std::optional<std::vector<Choice>> {
    if (!initialObjects) return std::nullopt;
    std::vector<Choice> read;
    for (const JSONDictionary& element : *initialObjects) {
      const auto key = element.text(keyName);
      const auto value = element.text(valueName);
      if (!key || !value) return std::nullopt;
      read.emplace_back(*key, *value);
    }
    return read;
  };
  std::optional<std::vector<Choice>> fromInitial;
  // Lookup entries are tried with id and text first and fall back to key and value. An empty list
  // satisfies the first attempt at once, so the second pair is then not tried.
  if (isLookUp) fromInitial = readAll("id", "text");
  if (!fromInitial) fromInitial = readAll("key", "value");
  if (fromInitial) selected = std::move(*fromInitial);

  const auto valueObjects = dictionary.array<JSONDictionary>("value");
  bool valueListRead = false;
  if (valueObjects) {
    std::vector<Choice> read;
    // An empty "value" list counts as read and so clears a selection taken from "initial". A
    // single element without both texts makes the whole list count as unread, and the earlier
    // selection stays.
    valueListRead = true;
    for (const JSONDictionary& element : *valueObjects) {
      const auto key = element.text("key");
      const auto value = element.text("value");
      if (!key || !value) {
        valueListRead = false;
        break;
      }
      read.emplace_back(*key, *value);
    }
    if (valueListRead) selected = std::move(read);
  }
  if (!valueListRead) {
    const auto initialText = dictionary.text("initial");
    if (initialText && !initialText->empty()) {
      std::size_t start = 0;
      while (true) {
        const std::size_t end = initialText->find(',', start);
        const std::string piece = initialText->substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Without a lookup each piece is taken as it stands, untrimmed, so "a,b" gives ("a", "a")
        // and ("b", "b"). For a lookup, pieces that don't look like record ids are left out.
        if (!isLookUp || choiceParserIsRecordId(piece)) selected.emplace_back(piece, piece);
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
  std::vector<Choice> choices;
  if (auto elements = dictionary.array<JSONDictionary>("choices")) {
    choices = choiceParserReadChoices(*elements, "key", "value");
  }
  return MultiSelectChoiceFieldValue(std::move(choices), std::move(selected), {}, false);
}

// Dispatches twice, first on the family and then on the field type. Both user pickers arrive with
// the type usersSingleSelect, and only the family tells them apart.
Field FieldParser::parseChoiceField(ChoiceFamily type, const FieldBase& fieldBase, const JSONDictionary& dictionary) const {
  const ChoiceParserSettings settings = choiceParserReadSettings(dictionary, criteriaParser);
  if (type == ChoiceFamily::singleSelect) {
    SingleSelectChoiceFieldValue value = parseSingleSelectChoiceFieldValue(dictionary, settings.isLookupField);
    switch (fieldBase.fieldType) {
      case FieldType::dropdown: {
        DropdownField field(fieldBase);
        settings.applyTo(field);
        field.allowOtherChoice = settings.allowOtherChoice;
        field.fieldValue = std::move(value);
        return field;
      }
      case FieldType::radio: {
        RadioField field(fieldBase);
        settings.applyTo(field);
        field.allowOtherChoice = settings.allowOtherChoice;
        field.fieldValue = std::move(value);
        field.isSearchEnabled = settings.isSearchEnabled;
        field.columnLayoutType = settings.columnLayoutType;
        return field;
      }
      case FieldType::usersSingleSelect: {
        // A user picker may carry the chosen user's key as a plain "value" text. It overrides the
        // selection read above only when an option has that key, and it takes the display text
        // from this option.
        if (auto user = dictionary.text("value")) {
          for (const Choice& option : value.choices) {
            if (option.key == *user) {
              value.selectedChoice = Choice(*user, option.value);
              break;
            }
          }
        }
        UserSingleSelectField field(fieldBase);
        field.fieldValue = std::move(value);
        return field;
      }
      default:
        detail::throwFieldParsingError(detail::kErrorWhileParsingField);
    }
  }
  MultiSelectChoiceFieldValue value = parseMultiSelectChoiceFieldValue(dictionary, settings.isLookupField);
  switch (fieldBase.fieldType) {
    case FieldType::multiselect: {
      MultiselectField field(fieldBase);
      settings.applyTo(field);
      field.fieldValue = std::move(value);
      return field;
    }
    case FieldType::checkbox: {
      CheckboxField field(fieldBase);
      settings.applyTo(field);
      field.fieldValue = std::move(value);
      field.isSearchEnabled = settings.isSearchEnabled;
      field.columnLayoutType = settings.columnLayoutType;
      return field;
    }
    case FieldType::usersSingleSelect: {
      // The base is passed in as const, so a copy gets the multi-select type before the field is
      // built from it.
      FieldBase base = fieldBase;
      base.fieldType = FieldType::usersMultiSelect;
      UserMultiSelectField field(std::move(base));
      field.fieldValue = std::move(value);
      return field;
    }
    default:
      detail::throwFieldParsingError("Error while parsing - invalid choice");
  }
}

// Reads the value of one field from a record, which may be wrapped in "response" or be the
// dictionary itself. A list gives a choice per element, a single object gives one choice, and
// anything else an empty list. Unlike the option lists of a definition, an element without "key"
// or "value" is an error here and isn't skipped.
std::vector<Choice> FieldParser::parseValueForChoiceField(const JSONDictionary& dictionary,
                                                          std::string_view fieldLinkName) {
  const JSONDictionary record = dictionary.object("response").value_or(dictionary);
  if (auto elements = record.array<std::map<std::string, std::string>>(fieldLinkName)) {
    std::vector<Choice> choices;
    for (const auto& element : *elements) {
      const auto key = element.find("key");
      if (key == element.end()) throw Error(ParsingError::valueNotFound("key"));
      const auto value = element.find("value");
      if (value == element.end()) throw Error(ParsingError::valueNotFound("value"));
      choices.emplace_back(key->second, value->second);
    }
    return choices;
  }
  if (auto object = record.object(fieldLinkName)) return {Choice(*object)};
  return {};
}

// Does nothing unless the field is a choice field marked as a lookup; the read-only view settles
// that before an editable one is asked for. The options must already be in the field value, since
// the display texts come from there.
void FieldParser::applyLookupDisplayFix(Field& field) {
  const auto* choiceField = field.typeCast<ChoiceFieldProtocol>();
  if (choiceField == nullptr || !choiceField->isLookupField) return;
  if (auto* single = field.edit<SingleSelectChoiceFieldProtocol>()) {
    if (single->fieldValue.selectedChoice) choiceParserFixSelection(*single->fieldValue.selectedChoice, single->fieldValue.choices);
  } else if (auto* multi = field.edit<MultiSelectChoiceFieldProtocol>()) {
    for (Choice& selected : multi->fieldValue.selectedChoices) choiceParserFixSelection(selected, multi->fieldValue.choices);
  }
}

}  // namespace omcore
