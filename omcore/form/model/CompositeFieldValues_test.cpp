/*
 * Exercises reading and replacing parts of an address by link name, mostly on one sample address
 * built by `addressWithCityAndCountry`. Tests that need renamed coordinates or further parts edit
 * that box first. Results of `setValue` are read from the returned copy, and some tests read the
 * source field again to show that it did not change. The last test follows the remembered texts of
 * a text part and contrasts `setValue`, which carries them on, with `setInputValue`, which starts
 * them anew.
 */
#include "omcore/form/model/CompositeFieldValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

using IV = InputValues;

const Choice kIndiaCountry = Choice::undecoded("in", "India");

Field addressWithCityAndCountry(std::optional<double> latitude = std::nullopt) {
  // The part order is relied on by index in the tests: 0 is the city, 1 its duplicate and 2 the
  // country. Parts appended by a test start at 3, so a part inserted here would shift those reads.
  AddressField address(FieldBase{.fieldType = FieldType::address, .linkName = "addr"});
  TextSubField city;
  city.linkName = "district_city";
  city.fieldValue = TextFieldValue("Pune");
  TextSubField again;  // a second part with the same link name is never reached
  again.linkName = "district_city";
  again.fieldValue = TextFieldValue("Other");
  SingleSelectChoiceSubField country;
  country.linkName = "country";
  country.fieldValue = SingleSelectChoiceFieldValue({kIndiaCountry}, std::nullopt);
  address.subFields = {city, again, country};
  address.latitude = latitude;
  return address;
}

// The box must hold an `AddressField`, as the cast result is dereferenced unchecked. The reference
// leads into the box and must not outlive it.
const AddressField& asAddress(const Field& field) { return *field.typeCast<AddressField>(); }

TEST(CompositeValues, CoordinatesReadAsTextEvenWhenAbsent) {
  const Field field = addressWithCityAndCountry(12);
  EXPECT_EQ(getValueForText(asAddress(field), "latitude")->value(), "12.0");
  // The arrow is valid although no longitude is set: the result is present and holds an empty
  // text.
  EXPECT_EQ(getValueForText(asAddress(field), "longitude")->value(), "");
  // A renamed coordinate is read under its own link name only.
  Field renamed = field;
  renamed.edit<AddressField>()->latitudeLinkname = "lat";
  EXPECT_EQ(getValueForText(asAddress(renamed), "lat")->value(), "12.0");
  EXPECT_EQ(getValueForText(asAddress(renamed), "latitude"), std::nullopt);
}

TEST(CompositeValues, PartsAreFoundByLinkNameFirstMatchWinning) {
  const Field field = addressWithCityAndCountry();
  EXPECT_EQ(getValueForText(asAddress(field), "district_city")->value(), "Pune");
  // The part exists but is a choice, so the text reader gives nothing; the choice reader does the
  // same for the city. `getValue` tries both and thus finds either.
  EXPECT_EQ(getValueForText(asAddress(field), "country"), std::nullopt);
  EXPECT_EQ(getValueForChoice(asAddress(field), "country")->choices, std::vector<Choice>{kIndiaCountry});
  EXPECT_EQ(getValueForChoice(asAddress(field), "district_city"), std::nullopt);
  const auto country = getValue(asAddress(field), "country");
  ASSERT_TRUE(country);
  EXPECT_EQ(fieldValueType(*country), FieldValueType::singleSelectChoice);
  EXPECT_EQ(getValue(asAddress(field), "zip"), std::nullopt);
}

TEST(CompositeValues, SettingACoordinateParsesOrClearsIt) {
  const Field field = addressWithCityAndCountry(1.5);
  const auto set = setValue(field, "longitude", IV::textFieldValue("12.5"));
  ASSERT_TRUE(set);
  // Only the named coordinate changes: longitude becomes 12.5 while latitude stays 1.5.
  EXPECT_EQ(asAddress(*set).longitude, 12.5);
  EXPECT_EQ(asAddress(*set).latitude, 1.5);
  EXPECT_EQ(asAddress(*set).subFields.size(), 3u);
  EXPECT_EQ(asAddress(field).longitude, std::nullopt);  // the receiver is unchanged
  // A leading blank is enough to make " 12.5" no number. Such texts still give a changed field,
  // with the latitude cleared, and not an absent result.
  for (const char* bad : {"abc", "", " 12.5"}) {
    const auto cleared = setValue(field, "latitude", IV::textFieldValue(bad));
    ASSERT_TRUE(cleared) << bad;
    EXPECT_EQ(asAddress(*cleared).latitude, std::nullopt) << bad;
  }
  // A choice value under a coordinate name looks for a part of that name and finds none.
  EXPECT_EQ(setValue(field, "latitude", IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, {}))),
            std::nullopt);
}

TEST(CompositeValues, ACoordinateNameWinsOverAPartOfTheSameName) {
  Field field = addressWithCityAndCountry(3.0);
  TextSubField shadow;
  shadow.linkName = "latitude";
  shadow.fieldValue = TextFieldValue("part");
  field.edit<AddressField>()->subFields.emplace_back(shadow);
  // The added part has the text "part", so reading "3.0" shows that the coordinate was tested
  // first. The write below must keep to the same order, or reading back would miss the new value.
  EXPECT_EQ(getValueForText(asAddress(field), "latitude")->value(), "3.0");
  const auto set = setValue(field, "latitude", IV::textFieldValue("4"));
  EXPECT_EQ(asAddress(*set).latitude, 4.0);
  EXPECT_EQ(std::get<TextSubField>(asAddress(*set).subFields.back()).fieldValue.value(), "part");
}

TEST(CompositeValues, CanonicallyEquivalentLinkNamesReachTheSamePartOrCoordinate) {
  // "é" as one code point and as "e" with a combining accent.
  const std::string composed = "ville_\xC3\xA9";
  const std::string decomposed = "ville_e\xCC\x81";
  Field field = addressWithCityAndCountry(7.5);
  TextSubField town;
  town.linkName = decomposed;
  town.fieldValue = TextFieldValue("Lyon");
  SingleSelectChoiceSubField region;
  region.linkName = "r\xC3\xA9gion";
  region.fieldValue = SingleSelectChoiceFieldValue({kIndiaCountry}, std::nullopt);
  field.edit<AddressField>()->subFields.emplace_back(town);
  field.edit<AddressField>()->subFields.emplace_back(region);
  field.edit<AddressField>()->latitudeLinkname = "lat_\xC3\xA9";

  const auto townValue = getValueForText(asAddress(field), composed);
  ASSERT_TRUE(townValue.has_value());
  EXPECT_EQ(townValue->value(), "Lyon");
  const auto regions = getValueForChoice(asAddress(field), "re\xCC\x81gion");
  ASSERT_TRUE(regions.has_value());
  EXPECT_EQ(regions->choices, std::vector<Choice>{kIndiaCountry});
  const auto latitude = getValueForText(asAddress(field), "lat_e\xCC\x81");
  ASSERT_TRUE(latitude.has_value());
  EXPECT_EQ(latitude->value(), "7.5");
  const auto set = setValue(field, composed, IV::textFieldValue("Nice"));
  ASSERT_TRUE(set);
  // Index 3 is the town, the first part appended after the three from the helper.
  EXPECT_EQ(std::get<TextSubField>(asAddress(*set).subFields[3]).fieldValue.value(), "Nice");
  const auto moved = setValue(field, "lat_e\xCC\x81", IV::textFieldValue("8.25"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(asAddress(*moved).latitude, 8.25);
  // Letter case still counts.
  EXPECT_EQ(getValueForText(asAddress(field), "VILLE_\xC3\x89"), std::nullopt);
}

TEST(CompositeValues, SettingAPartKeepsItsHistoryAndRefusesValuesOfTheOtherKind) {
  const Field field = addressWithCityAndCountry();
  const auto set = setValue(field, "district_city", IV::textFieldValue("Delhi"));
  ASSERT_TRUE(set);
  const auto& city = std::get<TextSubField>(asAddress(*set).subFields[0]).fieldValue;
  EXPECT_EQ(city.value(), "Delhi");
  // The assignment moves the old text along: "Pune" becomes the previous value when "Delhi" is
  // set. The duplicate at index 1 keeps "Other", since the search stops at the first match.
  EXPECT_EQ(city.previousValue(), "Pune");
  EXPECT_EQ(std::get<TextSubField>(asAddress(*set).subFields[1]).fieldValue.value(), "Other");

  SingleSelectChoiceFieldValue chosen({kIndiaCountry}, kIndiaCountry);
  // Passing a `FieldValue` takes the converting overload, so this also covers the step to
  // `InputValues`.
  const auto country = setValue(field, "country", FieldValue(chosen));
  ASSERT_TRUE(country);
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(asAddress(*country).subFields[2]).fieldValue.selectedChoice,
            kIndiaCountry);

  EXPECT_EQ(setValue(field, "country", IV::textFieldValue("India")), std::nullopt);
  EXPECT_EQ(setValue(field, "district_city", IV::singleSelectChoiceFieldValue(chosen)), std::nullopt);
  EXPECT_EQ(setValue(field, "district_city", IV::decisionFieldValue(true)), std::nullopt);
  EXPECT_EQ(setValue(field, "zip", IV::textFieldValue("1")), std::nullopt);
  // A formula field is not composite, so it is refused before any link name is compared.
  EXPECT_EQ(setValue(Field(FormulaField(FieldBase{.fieldType = FieldType::formula, .linkName = "f"})), "x",
                     IV::textFieldValue("1")),
            std::nullopt);
}

TEST(CompositeValues, AClearedFlagMovesTheRememberedTextAndAFreshValueForgetsIt) {
  Field field = addressWithCityAndCountry();
  // The reference leads into `field` itself, so the calls below prepare the state that `setValue`
  // then copies.
  auto& city = std::get<TextSubField>(field.edit<AddressField>()->subFields[0]).fieldValue;
  city.setValue("Mumbai");  // remembered Mumbai
  city.setShouldSetPreviousValue(false);
  const auto set = setValue(field, "district_city", IV::textFieldValue("Goa"));
  const auto& after = std::get<TextSubField>(asAddress(*set).subFields[0]).fieldValue;
  // With the flag cleared, setting "Goa" gives "Mumbai" as previous value, taken from the
  // remembered text, which itself stays "Mumbai".
  EXPECT_EQ(after.previousValue(), "Mumbai");
  EXPECT_EQ(after.currentValue(), "Mumbai");

  // A copy of the part, so `setInputValue` changes neither `field` nor its history.
  SubField part = asAddress(field).subFields[0];
  setInputValue(part, IV::textFieldValue("Goa"));
  EXPECT_EQ(std::get<TextSubField>(part).fieldValue.previousValue(), "");
  EXPECT_EQ(std::get<TextSubField>(part).fieldValue.currentValue(), "");
  EXPECT_EQ(getValue(part), IV::textFieldValue("Goa"));
  // A decision value does not fit a text part, so "Goa" must survive the call; `setInputValue`
  // returns nothing that would report this.
  setInputValue(part, IV::decisionFieldValue(true));
  EXPECT_EQ(getValue(part), IV::textFieldValue("Goa"));
  SubField choice = asAddress(field).subFields[2];
  setInputValue(choice, IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, kIndiaCountry)));
  EXPECT_EQ(getValue(choice), IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, kIndiaCountry)));
}

}  // namespace
}  // namespace omcore
