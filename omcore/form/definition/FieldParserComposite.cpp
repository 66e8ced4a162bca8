/*
 * Builds name and address fields from the "subfields" list of a form entry. parseNameAddressField
 * walks the list, lets "column_name" decide what each part is, and has parseSubField make a text
 * or choice part from it. Hidden parts are left out, the country part gets the full country list,
 * and latitude and longitude go straight into the address field instead of becoming parts. If a
 * part has a starting value and the field has a formula, the field's path is recorded on the
 * parser's side.
 */
#include <cstdlib>
#include <utility>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/internal/FieldParserReading.h"
#include "omcore/reference/CountryAssetHelper.h"

// Name and address entries: their parts, the country list and the map settings.

namespace omcore {

namespace {

/// The whole text as a floating-point number in the C locale; no blanks around it.
std::optional<double> compositeParserCoordinate(const std::string& text) {
  // strtod would skip leading white space without a word, so it's refused up front. The empty text
  // is refused too, because strtod would stop where it began and the end check below would accept
  // it as 0.
  if (text.empty() || text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
      text.front() == '\r' || text.front() == '\f' || text.front() == '\v') {
    return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Anything left over after the number rejects the text: "12.5" gives 12.5, while "12.5N" and
  // "12.5 " give nothing.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

/// The country of an address entry offers the whole country list, and its starting name picks
/// the country of that name, or none.
void compositeParserCompleteCountry(SingleSelectChoiceSubField& country) {
  // This replaces the options that the entry itself may have brought along.
  country.fieldValue.choices = CountryAssetHelper::countryList();
  if (country.fieldValue.selectedChoice) {
    // parseSubField used the starting text as both key and value, so the key isn't a real one yet.
    // The search therefore goes by name, and a hit supplies the proper key.
    const auto pair = CountryAssetHelper::getCountryPairForValue(country.fieldValue.selectedChoice->value);
    if (pair) {
      country.fieldValue.selectedChoice = Choice(pair->key, pair->value);
    } else {
      country.fieldValue.selectedChoice.reset();
    }
  }
}

// Only "initial" counts here, not "value", although parseSubField may take its starting text from
// either. A missing key and an empty text both give false.
bool compositeParserHasInitial(const JSONDictionary& entry) {
  return !entry.textAcceptingNumber("initial").value_or("").empty();
}

}  // namespace

// The column names are matched within their own field type, so "prefix" in an address entry gives
// unknown, as does a missing column name.
SubFieldType FieldParser::getSubFieldType(const JSONDictionary& dictionary, FieldType fieldType) {
  const auto column = detail::fieldTextForm(dictionary, "column_name");
  if (!column) return SubFieldType::unknown;
  if (fieldType == FieldType::name) {
    if (*column == "first_name") return SubFieldType::firstName;
    if (*column == "last_name") return SubFieldType::lastName;
    if (*column == "prefix") return SubFieldType::prefix;
    if (*column == "suffix") return SubFieldType::suffix;
  } else if (fieldType == FieldType::address) {
    if (*column == "address_line_1") return SubFieldType::addressLine1;
    if (*column == "address_line_2") return SubFieldType::addressLine2;
    if (*column == "country") return SubFieldType::country;
    if (*column == "postal_code") return SubFieldType::postal_code;
    if (*column == "district_city") return SubFieldType::districtCity;
    if (*column == "state_province") return SubFieldType::state;
  }
  return SubFieldType::unknown;
}

// Fills the members that both kinds of part share, then copies them into the concrete type and
// adds the value. The returned variant holds a SingleSelectChoiceSubField whenever the kind isn't
// text, which the country branch of parseNameAddressField relies on.
SubField FieldParser::parseSubField(FieldType fieldType, const JSONDictionary& dictionary, bool shouldShow,
                                    SubFieldValueKind subFieldType) {
  SubFieldProtocol common;
  common.displayName = dictionary.stringValue("display_name");
  common.linkName = dictionary.stringValue("link_name");
  common.isHidden = dictionary.boolAcceptingNumberOrText("is_hidden").value_or(false);
  common.isDisabled = dictionary.boolAcceptingNumberOrText("disable_manual").value_or(false);
  common.compId = detail::fieldTextForm(dictionary, "form_component_id").value_or("");
  common.type = getSubFieldType(dictionary, fieldType);
  common.shouldShow = shouldShow;
  const std::optional<std::string> starting = detail::fieldInitialOrValueText(dictionary);
  if (subFieldType == SubFieldValueKind::text) {
    TextSubField sub;
    // The cast picks the assignment of the base part, so only the shared members are overwritten.
    static_cast<SubFieldProtocol&>(sub) = common;
    sub.fieldValue = detail::fieldStartingTextValue(starting.value_or(""));
    return sub;
  }
  SingleSelectChoiceSubField sub;
  static_cast<SubFieldProtocol&>(sub) = common;
  std::vector<Choice> choices;
  if (auto elements = dictionary.array<JSONDictionary>("choices")) choices = iterateThroughChoice("choices", dictionary);
  std::optional<Choice> selected;
  if (starting) selected = Choice(*starting, *starting);
  sub.fieldValue = SingleSelectChoiceFieldValue(std::move(choices), std::move(selected));
  return sub;
}

Field FieldParser::parseNameAddressField(const FieldBase& fieldBase, const JSONDictionary& dictionary,
                                         const std::optional<std::string>& subFormLinkName) {
  const std::vector<JSONDictionary> entries = dictionary.arrayValue<JSONDictionary>("subfields");
  if (fieldBase.fieldType != FieldType::name && fieldBase.fieldType != FieldType::address) {
    detail::throwFieldParsingError(detail::kErrorWhileParsingField);
  }
  std::vector<SubField> subFields;
  bool hasInitial = false;
  const auto column = [](const JSONDictionary& entry) { return detail::fieldTextForm(entry, "column_name"); };
  // Hidden parts are parsed first and dropped here, since the hidden flag is known only once the
  // part exists.
  const auto append = [&](SubField sub) {
    if (!subFieldProtocol(sub).isHidden) subFields.push_back(std::move(sub));
  };

  if (fieldBase.fieldType == FieldType::name) {
    for (const JSONDictionary& entry : entries) {
      // This stands before the column check, so a starting value counts even when its part turns
      // out hidden or unknown.
      hasInitial = hasInitial || compositeParserHasInitial(entry);
      const auto name = column(entry);
      if (!name || name->empty()) continue;
      if (*name == "prefix") {
        append(parseSubField(FieldType::name, entry, true, SubFieldValueKind::choice));
      } else if (*name == "first_name" || *name == "last_name" || *name == "suffix") {
        append(parseSubField(FieldType::name, entry, true, SubFieldValueKind::text));
      }
    }
    if (hasInitial && fieldBase.formulaExists) recordInitialFormulaPath(fieldBase.linkName, subFormLinkName);
    NameField field(fieldBase);
    field.subFields = std::move(subFields);
    return field;
  }

  AddressMapSettings settings;
  const auto flag = [&](std::string_view key) { return dictionary.boolAcceptingNumberOrText(key); };
  settings.isMapEnabled = flag("is_map_enabled").value_or(false);
  settings.isSearchEnabled = flag("is_search_enabled").value_or(false);
  const auto capture = flag("capture_geo_coordinates");
  settings.isCaptureGeoCoordinates = capture.value_or(false);
  settings.isAdjustLocation = flag("adjust_location").value_or(false);
  // The presence of "capture_geo_coordinates" decides here, not its value: even when it is false,
  // a map switched on by "is_map_enabled" is turned off again.
  if (capture) settings.isMapEnabled = false;

  // The field is made before the loop because the coordinate entries write into it directly, while
  // the parts are collected aside and moved in at the end.
  AddressField field(fieldBase, settings);
  for (const JSONDictionary& entry : entries) {
    hasInitial = hasInitial || compositeParserHasInitial(entry);
    const auto name = column(entry);
    if (!name) continue;
    if (*name == "address_line_1" || *name == "address_line_2" || *name == "district_city" ||
        *name == "state_province" || *name == "postal_code") {
      append(parseSubField(FieldType::address, entry, true, SubFieldValueKind::text));
    } else if (*name == "country") {
      SubField sub = parseSubField(FieldType::address, entry, true, SubFieldValueKind::choice);
      // Hidden countries leave before the country list is attached, so the part can be pushed
      // directly instead of through append.
      if (subFieldProtocol(sub).isHidden) continue;
      compositeParserCompleteCountry(std::get<SingleSelectChoiceSubField>(sub));
      subFields.push_back(std::move(sub));
    } else if (*name == "latitude" || *name == "longitude") {
      const bool isLatitude = *name == "latitude";
      if (auto link = detail::fieldTextForm(entry, "link_name")) {
        (isLatitude ? field.latitudeLinkname : field.longitudeLinkName) = *link;
      }
      if (auto text = detail::fieldTextForm(entry, "value")) {
        // A text that isn't wholly a number leaves the coordinate as it was, and the link name
        // read above is kept all the same.
        if (auto coordinate = compositeParserCoordinate(*text)) (isLatitude ? field.latitude : field.longitude) = coordinate;
      }
    }
  }
  if (hasInitial && fieldBase.formulaExists) recordInitialFormulaPath(fieldBase.linkName, subFormLinkName);
  field.subFields = std::move(subFields);
  return field;
}

}  // namespace omcore
