/*
 * Turns the raw entries of a form layout into fields, choosing the reader for each by its type
 * code. parseAllFieldsV2 walks the top level and hands a section's entries to parseFieldsV2; both
 * read the common attributes with parseFieldBase first, and fieldParser then picks the specific
 * reader. While entries are read, the parser object also collects the shared-user flag and the
 * initial-formula paths, which are returned with the fields. isAdminUser therefore has to be set
 * before the first entry is read, because parseFieldBase decides visibility with it.
 */
#include "omcore/form/definition/FieldParser.h"

#include <array>
#include <utility>

#include "omcore/form/model/SectionField.h"
#include "omcore/form/internal/FieldParserReading.h"
#include "omcore/platform/Locale.h"

namespace omcore {

namespace {

/// The region of a locale identifier ("en_US" -> "us", "zh_Hant_TW" -> "tw"): its last part when
/// that is two letters.
std::optional<std::string> fieldParserRegionOfLocale(const std::string& identifier) {
  const std::size_t separator = identifier.find_last_of("_-");
  if (separator == std::string::npos) return std::nullopt;
  std::string region = identifier.substr(separator + 1);
  // Keeps a script or a numeric region from passing as a country: "zh_Hant" and "es_419" both give
  // nothing.
  if (region.size() != 2) return std::nullopt;
  for (char& c : region) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return region;
}

// A missing or unreadable code becomes unknown instead of an error here. What follows depends on
// the caller: parseAllFieldsV2 skips such an entry, while fieldParser throws for it.
FieldType fieldParserTypeOfCode(const JSONDictionary& dictionary) {
  const std::optional<std::int64_t> code = dictionary.integerAcceptingBooleanOrText("type");
  if (!code) return FieldType::unknown;
  return fieldTypeFromCode(*code);
}

}  // namespace

FieldParser::FieldParser()
    : criteriaParser(installedFormLayerParsers().criteriaParser),
      deviceRegionCode(fieldParserRegionOfLocale(Locale::currentIdentifier())) {}

FieldDetails FieldParser::parseAllFieldsV2(const std::vector<JSONDictionary>& rawFieldArray, FormAccessType formType,
                                           const std::optional<std::string>& /*subFormLinkName*/) {
  // Built aside so a failing entry leaves no partial list behind.
  std::vector<Field> parsed;
  // Only sections and subforms are acted on at this level; an entry of another kind falls through
  // both branches, so its own reader never runs and cannot fail the layout. Only the field list is
  // held back until the end: the shared-user flag and formula paths are updated as entries are
  // read.
  for (const JSONDictionary& entry : rawFieldArray) {
    const FieldBase base = parseFieldBase(entry);
    if (base.fieldType == FieldType::subForm) {
      parsed.push_back(parseSubFormField(base, entry, formType));
    } else if (base.fieldType == FieldType::section) {
      std::vector<Field> sectionFields;
      // A section without a readable "fields" list is kept, with no link names and no fields after
      // it.
      if (auto rawSectionFields = entry.array<JSONDictionary>("fields")) {
        sectionFields = parseFieldsV2(*rawSectionFields, formType, std::nullopt);
      }
      const bool isEnabled = entry.boolAcceptingNumberOrText("is_enabled").value_or(false);
      std::vector<std::string> linkNames;
      linkNames.reserve(sectionFields.size());
      // The names are collected while the fields are still intact, since the loop below moves them
      // out. A section with fields A and B adds three entries in order: the section naming A and
      // B, then A, then B.
      for (const Field& field : sectionFields) linkNames.push_back(field->linkName());
      FieldBase sectionBase = base;
      sectionBase.fieldType = FieldType::section;
      parsed.push_back(SectionField(std::move(sectionBase), std::move(linkNames), isEnabled));
      for (Field& field : sectionFields) parsed.push_back(std::move(field));
    }
  }
  // Appends to what the parser already holds, so a second call on the same object would return the
  // first layout's fields as well.
  for (Field& field : parsed) fields.push_back(std::move(field));
  return FieldDetails{fields, isSharedUser, initialFormulaFieldPaths};
}

std::vector<Field> FieldParser::parseFieldsV2(const std::vector<JSONDictionary>& rawFields, FormAccessType formType,
                                              const std::optional<std::string>& subFormLinkName) {
  std::vector<Field> parsed;
  parsed.reserve(rawFields.size());
  for (const JSONDictionary& entry : rawFields) {
    const FieldBase base = parseFieldBase(entry);
    // Skipped only after parseFieldBase has run, so an external link can still influence the
    // shared-user flag. The externalLink case in fieldParser serves callers that pass such an
    // entry directly.
    if (base.fieldType == FieldType::externalLink) continue;
    parsed.push_back(fieldParser(base, entry, formType, subFormLinkName));
  }
  return parsed;
}

FieldBase FieldParser::parseFieldBase(const JSONDictionary& dictionary) {
  FieldBase base{.linkName = dictionary.textAcceptingNumber("link_name").value_or("")};
  base.fieldType = fieldParserTypeOfCode(dictionary);
  // An absent or unreadable flag counts as false, so a sparse entry gives an editable, visible,
  // optional field.
  const auto flag = [&](std::string_view key) { return dictionary.boolAcceptingNumberOrText(key).value_or(false); };
  base.fieldRequired = flag("mandatory");
  base.formCompId = dictionary.integerAcceptingBooleanOrText("form_component_id").value_or(0);
  base.displayName = dictionary.textAcceptingNumber("display_name").value_or("");
  base.isUnique = flag("unique");
  base.onUserInputExists = flag("has_on_user_input");
  base.formulaExists = flag("has_formula");
  base.isAdminOnly = flag("is_admin_only");
  base.isDisabled = flag("disable_manual");
  base.isReadOnly = flag("read_only");
  base.fieldColumn = dictionary.integerAcceptingBooleanOrText("field_column").value_or(1);
  base.isPii = flag("ispii");
  base.isConnectedToQuva = flag("has_quva_field");
  base.hasQuvaInOnUserInput = flag("hasquvainonuserinput");
  // Read as text, so a number or Boolean counts as an initial value too; an empty text counts as
  // none.
  base.hasInitialValue = !dictionary.textAcceptingNumberOrBoolean("initial").value_or("").empty();
  base.dynamicPicklistExists = flag("has_dynamic_picklist");
  if (auto description = dictionary.object("description")) {
    const auto type = description->integerAcceptingBooleanOrText("type");
    const auto descriptionType = type ? descriptionTypeFromRawValue(*type) : std::nullopt;
    // A description of an unknown type is dropped whole, while a known type without a value keeps
    // an empty text.
    if (descriptionType) {
      base.description = Description{*descriptionType, description->textAcceptingNumber("value").value_or("")};
    }
  }
  const bool isHidden = flag("is_hidden");
  // Admin-only hides a field just as is_hidden does, and the block below lifts only the admin-only
  // reason. With admin-only alone, an administrator sees the field and others do not; with both
  // flags set it stays hidden for the administrator too, and isSharedUser is left as it was.
  base.isHidden = isHidden || base.isAdminOnly;
  if (isAdminUser && base.isAdminOnly && !isHidden) {
    // An administrator sees admin-only fields, so the form is not the shared user's view.
    base.isHidden = false;
    isSharedUser = false;
  }
  return base;
}

void FieldParser::recordInitialFormulaPath(const std::string& linkName,
                                           const std::optional<std::string>& subFormLinkName) {
  // A field of a row template needs the subform's name in its path, because a plain field path is
  // looked up among the form's top-level fields only.
  if (subFormLinkName) {
    initialFormulaFieldPaths.push_back(FieldAccessPath::subFormField(*subFormLinkName, "", linkName));
  } else {
    initialFormulaFieldPaths.push_back(FieldAccessPath::field(linkName));
  }
}

Field FieldParser::fieldParser(const FieldBase& fieldBase, const JSONDictionary& dictionary, FormAccessType formType,
                               const std::optional<std::string>& subFormLinkName) {
  // Both conditions are required: an initial value that feeds no formula, or a formula without an
  // initial value, records nothing. Recording precedes the specific reader, so the paths follow
  // entry order.
  if (fieldBase.hasInitialValue && fieldBase.formulaExists) recordInitialFormulaPath(fieldBase.linkName, subFormLinkName);

  switch (fieldBase.fieldType) {
    case FieldType::singleLine:
    case FieldType::email:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
      return parseSingleLineField(fieldBase, parseUserInputProperties(dictionary), dictionary);
    case FieldType::multiLine:
    case FieldType::richText:
      return parseMutiLineField(fieldBase, parseUserInputProperties(dictionary), dictionary);
    case FieldType::date:
    case FieldType::dateTime:
      return parseDateField(fieldBase, dictionary);
    case FieldType::time:
      return parseTimeField(fieldBase, dictionary);
    case FieldType::autoNumber:
    case FieldType::decisionBox:
    case FieldType::fileUpload:
    case FieldType::formula:
    case FieldType::notes:
    case FieldType::signature:
    case FieldType::phoneNumber:
    // Serves a section nested in a field list; top-level sections are built by parseAllFieldsV2
    // and do not come here.
    case FieldType::section:
    case FieldType::integration:
      return parseSectionDecisionAutoFormulaNotes(fieldBase, dictionary);
    case FieldType::dropdown:
    case FieldType::radio: {
      Field field = parseChoiceField(ChoiceFamily::singleSelect, fieldBase, dictionary);
      // Runs on the finished field, because it matches the selected keys against the options that
      // parseChoiceField has just read. The users field below does not get this step.
      applyLookupDisplayFix(field);
      return field;
    }
    case FieldType::multiselect:
    case FieldType::checkbox: {
      Field field = parseChoiceField(ChoiceFamily::multiSelect, fieldBase, dictionary);
      applyLookupDisplayFix(field);
      return field;
    }
    case FieldType::usersSingleSelect: {
      const std::int64_t selectType = dictionary.intValue("field_select_type");
      // The type code alone does not settle the family here: a field_select_type of 14 gives
      // multiSelect and every other value singleSelect.
      return parseChoiceField(selectType == 14 ? ChoiceFamily::multiSelect : ChoiceFamily::singleSelect, fieldBase,
                              dictionary);
    }
    case FieldType::crm:
    case FieldType::externalLink:
      return parseCRMField(fieldBase, dictionary);
    case FieldType::name:
    case FieldType::address:
      // Passes the subform name on because this reader may record an initial-formula path itself.
      return parseNameAddressField(fieldBase, dictionary, subFormLinkName);
    case FieldType::url:
      return parseImageURLField(fieldBase, parseUserInputProperties(dictionary), dictionary);
    case FieldType::image:
      // Shares its reader with url, but passes no user-input properties, so those keys are not
      // read here for an image.
      return parseImageURLField(fieldBase, std::nullopt, dictionary);
    case FieldType::audio:
    case FieldType::video:
      return parseAudioVideoField(fieldBase, dictionary);
    case FieldType::ar:
      return parseARField(fieldBase, parseUserInputProperties(dictionary), dictionary);
    case FieldType::quva:
      return parseQuvaField(fieldBase, dictionary);
    case FieldType::subForm:
      // Reached for a subform inside a section or another field list. This is the only case that
      // uses formType, which decides whether default empty rows are added.
      return parseSubFormField(fieldBase, dictionary, formType);
    // Listed by name because the switch has no default. They leave it and reach the throw, so one
    // such entry inside a section fails the whole layout, and parseAllFieldsV2 then leaves its
    // field list unchanged.
    case FieldType::password:
    case FieldType::picklist:
    case FieldType::newRadio:
    case FieldType::usersMultiSelect:
    case FieldType::unknown:
      break;
  }
  detail::throwFieldParsingError(detail::kErrorWhileParsingField);
}

}  // namespace omcore
